/*
 * Sets up the store that the list tests run against, and turns items-view calls into text that a
 * test can compare. SetUp has to run first, because the main context and the worker contexts both
 * depend on the stack it creates and shares. makeAccount then has to come before addInboxMessages,
 * which files its mail under the inbox made there. onWorker returns only after the other thread
 * has ended, so a test can go straight on to check the result.
 */
#include "ListTestSupport.h"

#include "mail/MessageItem.h"
#include "store/Settings.h"
#include "store/TKUserManager.h"

#include <atomic>
#include <thread>
#include <unicode/locid.h>

namespace listtest {

void ListTest::SetUp() {
    UErrorCode status = U_ZERO_ERROR;
    // The ICU default locale belongs to the whole process. Fixing it keeps locale-dependent
    // results the same on every machine.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ASSERT_TRUE(documents_.isValid());
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    TKUserManager::resetSharedInstanceForTesting();
    Settings::clearCachedSettings();
    stack_->registerForSaveMerges();
}

void ListTest::TearDown() {
    // Done while stack_ still holds the stack; after the reset there would be nothing to call this
    // on.
    stack_->unregisterForSaveMerges();
    StoreStack::setSharedInstance(nullptr);
    stack_.reset();
}

void ListTest::makeAccount() {
    auto context = mainContext();
    account_ = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("https"), 443, QStringLiteral("user"),
        QStringLiteral("CORP"), QString(), false, context);
    ASSERT_TRUE(account_);
    auto folder = [&](const QString& id, qint32 type) {
        return Folder::createFolderWithDisplayName(id, id, QStringLiteral("0"), type, QStringLiteral("0"),
                                                   account_);
    };
    inbox_ = folder(QStringLiteral("inbox"), 2);
    drafts_ = folder(QStringLiteral("drafts"), 3);
    deleted_ = folder(QStringLiteral("deleted"), 4);
    contacts_ = folder(QStringLiteral("contacts"), 9);
    // Saved so that contexts on other threads can look these folders up in the store.
    ASSERT_TRUE(context->save().ok());
}

void ListTest::addInboxMessages(int count) {
    for (int i = 0; i < count; ++i) {
        auto m = MessageItem::insertInManagedObjectContext(mainContext());
        m->setSubject(QStringLiteral("m%1").arg(i));
        // With a count of 5, m0 is received at 1000 ms and m4 at 5000 ms. A message added at 2500
        // ms therefore lands between m1 (2000) and m2 (3000).
        m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1000 * (i + 1)));
        m->setParentFolder(inbox_);
    }
    ASSERT_TRUE(mainContext()->save().ok());
}

void ListTest::onWorker(const std::function<void(const store::ManagedObjectContextPtr&)>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto context = ManagedObjectContextUtils::createContext();
        work(context);
        EXPECT_TRUE(context->save().ok());
        // Set after the save, so the wait below cannot end before the worker has stored its
        // changes.
        done = true;
    });
    // EXPECT rather than ASSERT: on a timeout the code still reaches the join, which must happen
    // before the thread object is destroyed and while `work` is still valid.
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30));
    worker.join();
}

QString pathText(const fnd::IndexPath& path) {
    return QStringLiteral("%1.%2").arg(path.section).arg(path.row);
}

void RecordingItemsView::insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) {
    for (const auto& p : paths)
        calls << QStringLiteral("insert ") + pathText(p);
}

void RecordingItemsView::deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) {
    for (const auto& p : paths)
        calls << QStringLiteral("delete ") + pathText(p);
}

// A move from row 2 to row 0 of section 0 reads "move 0.2 0.0".
void RecordingItemsView::moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) {
    calls << QStringLiteral("move %1 %2").arg(pathText(from), pathText(to));
}

void RecordingItemsView::insertCellSections(const FetchIndexSet& sections) {
    for (auto s : sections)
        calls << QStringLiteral("insertSection %1").arg(s);
}

void RecordingItemsView::deleteCellSections(const FetchIndexSet& sections) {
    for (auto s : sections)
        calls << QStringLiteral("deleteSection %1").arg(s);
}

QObject* RecordingItemsView::viewForIndexPath(const fnd::IndexPath& path) {
    calls << QStringLiteral("cell ") + pathText(path);
    return &cell;
}

void RecordingItemsView::batchUpdates(std::function<void()> updates, std::function<void(bool)> completion) {
    calls << QStringLiteral("batch");
    heldUpdates = std::move(updates);
    heldCompletion = std::move(completion);
    if (!deferBatches) {
        runHeldUpdates();
        completeHeldBatch();
    }
}

void RecordingItemsView::runHeldUpdates() {
    // The held function is cleared before it runs, so a second call does nothing.
    if (auto updates = std::exchange(heldUpdates, nullptr))
        updates();
}

void RecordingItemsView::completeHeldBatch() {
    // Recorded before the completion runs, and even when none is held, so calls made by the
    // completion come after it in the list.
    calls << QStringLiteral("completed");
    if (auto completion = std::exchange(heldCompletion, nullptr))
        completion(true);
}

} // namespace listtest
