/*
 * Gives the mail tests their store: SetUp opens a stack over the temporary folder, makes it the
 * shared instance, clears cached state, then creates and saves one account with six folders.
 * message() puts unsaved items in that context, while countRows() goes through query() to the
 * store file, so a test must save before it counts. TearDown undoes the shared state for the next
 * test.
 */
#include "MailTestSupport.h"

#include "store/Settings.h"
#include "store/TKUserManager.h"

#include <unicode/locid.h>

namespace mailtest {

void MailTest::SetUp() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU falls back on the process default where no locale is given, so fixing it keeps formatted
    // texts the same on every machine.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ASSERT_TRUE(documents_.isValid());
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    TKUserManager::resetSharedInstanceForTesting();
    Settings::clearCachedSettings();
    context_ = stack_->managedObjectContext();
    account_ = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
        QStringLiteral("CORP"), QString(), false, context_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // account.
    ASSERT_TRUE(account_);
    account_->setPrimarySMTPAddress(QStringLiteral("me@example.test"));
    const auto folder = [&](const QString& id, qint32 type) {
        auto f = Folder::createFolderWithDisplayName(id, id, QStringLiteral("0"), type, QStringLiteral("1"),
                                                     account_);
        f->setFolderExistsOnServerValue(true);
        return f;
    };
    inbox_ = folder(QStringLiteral("inbox"), FolderTypeInbox);
    sent_ = folder(QStringLiteral("sent"), FolderTypeSentItems);
    drafts_ = folder(QStringLiteral("drafts"), FolderTypeDrafts);
    outbox_ = folder(QStringLiteral("outbox"), FolderTypeOutbox);
    trash_ = folder(QStringLiteral("trash"), FolderTypeDeletedItems);
    archive_ = folder(QStringLiteral("archive"), FolderTypeUserCreatedMail);
    ASSERT_TRUE(context_->save());
}

void MailTest::TearDown() {
    StoreStack::setSharedInstance(nullptr);
    context_.reset();
    stack_.reset();
}

qint64 MailTest::countRows(const QString& table) const {
    const auto rows = query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    // A failed or empty query gives -1, which no real count can be, so an expected 0 does not pass
    // by accident.
    return rows && !rows->empty() ? rows->front().front().toLongLong() : -1;
}

MessageItemPtr MailTest::message(const QString& itemId, double offset, const FolderPtr& folder) {
    auto m = MessageItem::insertInManagedObjectContext(context_);
    m->setItemId(itemId);
    m->setSubject(QStringLiteral("Subject of ") + itemId);
    m->setDateTimeReceived(kBase.addingTimeInterval(offset));
    m->setParentFolder(folder ? folder : inbox_);
    m->setExchangeAccount(account_);
    return m;
}

std::shared_ptr<EmailParser> MailTest::email(const QString& from, const QString& to, const QString& subject) {
    auto parsed = std::make_shared<EmailParser>();
    parsed->from = from;
    parsed->to = to;
    parsed->subject = subject;
    parsed->dateReceived = kBase;
    parsed->read = 0;
    return parsed;
}

} // namespace mailtest
