/*
 * Gives each test its own store in a temporary folder and runs python3 scripts whose output the
 * tests compare with. SetUp installs the new stack as the shared instance before it resets the
 * user manager and the cached settings, then saves the account and folders that contact() takes
 * its ids from. TearDown clears the shared slot before it releases the context and the stack.
 * savedContact() is contact() followed by a save of everything pending in the context.
 */
#include "ContactsTestSupport.h"

#include "PeerProcess.h"
#include "store/Settings.h"
#include "store/TKUserManager.h"

#include <QtCore/QFile>
#include <unicode/locid.h>

namespace contactstest {

void ContactsTest::SetUp() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // A fatal failure here makes googletest skip the test body, so no test runs on a half-built
    // store.
    ASSERT_TRUE(documents_.isValid());
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    TKUserManager::resetSharedInstanceForTesting();
    Settings::clearCachedSettings();
    context_ = stack_->managedObjectContext();
    account_ = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
        QStringLiteral("CORP"), QString(), false, context_);
    ASSERT_TRUE(account_);
    contacts_ = Folder::createFolderWithDisplayName(QStringLiteral("Contacts"), QStringLiteral("contacts"),
                                                    QStringLiteral("0"), FolderTypeContacts,
                                                    QStringLiteral("1"), account_);
    inbox_ = Folder::createFolderWithDisplayName(QStringLiteral("Inbox"), QStringLiteral("inbox"),
                                                 QStringLiteral("0"), FolderTypeInbox, QStringLiteral("1"),
                                                 account_);
    ASSERT_TRUE(context_->save());
}

void ContactsTest::TearDown() {
    StoreStack::setSharedInstance(nullptr);
    context_.reset();
    stack_.reset();
}

ManagedObjectContactPtr ContactsTest::contact(const QString& first, const QString& last) {
    auto c =
        ManagedObjectContact::createWithAccountId(account_->accountId(), contacts_->folderId(), context_);
    c->setFirstName(first);
    c->setLastName(last);
    return c;
}

ManagedObjectContactPtr ContactsTest::savedContact(const QString& first, const QString& last) {
    auto c = contact(first, last);
    EXPECT_TRUE(context_->save());
    return c;
}

QByteArray runPython(const QString& script, const QStringList& arguments) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.py"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the script";
        return {};
    }
    file.write(script.toUtf8());
    // Closing flushes the script to disk before the interpreter opens the path.
    file.close();
    const auto result =
        testsupport::runProgram(QStringList{QStringLiteral("/usr/bin/python3"), path} + arguments, 120);
    if (!result) {
        ADD_FAILURE() << "python3 did not run";
        return {};
    }
    // A non-zero exit is recorded without stopping, and the output still goes back to the caller.
    EXPECT_EQ(result->exitCode, 0) << result->errors.constData();
    return result->output;
}

} // namespace contactstest
