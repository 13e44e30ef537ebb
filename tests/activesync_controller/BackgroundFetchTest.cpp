// Background fetch: a call whose time is spent, a call during a foreground sync, an account without
// auto-refresh folders; the CSV log and its size limit.
#include "ControllerTestSupport.h"
#include "LogCapture.h"
#include "activesync/engine/Eas.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <functional>
#include <thread>

namespace background_fetch_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;

// The controller is one shared instance for all these tests, so the fixture works on the
// controller's own log file. Rows written by fetch() can be read with logRows() as soon as it
// returns.
class BackgroundFetch : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASController::sharedInstance().reopenBackgroundFetchLog();
    }
    // Runs one fetch and waits for its completion on the main queue.
    std::optional<BackgroundFetchResult> fetch(double secondsAgo, BackgroundModeType mode) {
        // The completion shares ownership of the result. If the wait below gives up first, a late
        // completion still writes to live memory instead of to a finished stack frame.
        auto result = std::make_shared<std::optional<BackgroundFetchResult>>();
        // Dating the call back spends budget without waiting: 40 means a call made 40 seconds ago.
        // The date and the seconds value passed below come from this one instant, so they agree.
        const auto called = fnd::Date::now().addingTimeInterval(-secondsAgo);
        ASController::sharedInstance().asyncPerformBackgroundFetchForAccount(
            accountId, called, called.timeIntervalSince1970(), mode,
            [result](BackgroundFetchResult value) { *result = value; });
        // After 40 seconds without an answer the optional stays empty. It then equals none of the
        // expected results, so the caller's comparison fails instead of reading a missing value.
        testsupport::waitUntil([&] { return result->has_value(); }, 40);
        // The log is flushed before returning, so that a test reading the file next finds the row
        // of this fetch.
        ASController::sharedInstance().flushBackgroundFetchLog();
        return *result;
    }
    std::vector<QStringList> logRows() {
        return testsupport::readCsv(ASController::backgroundFetchLogFilePath());
    }
};

TEST_F(BackgroundFetch, ASpentBudgetFailsAtOnceAndNoFoldersMeansNoData) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    EXPECT_EQ(fetch(40, BackgroundModeTypeBackgroundFetch), BackgroundFetchResultFailed);
    EXPECT_TRUE(easstub::requests().empty());
    // No auto-refresh folder: nothing to fetch.
    {
        const auto context = stack()->managedObjectContext();
        // The inbox is switched off and saved in a scope of its own, so the change is in the store
        // before the next fetch looks for folders.
        folder(kInboxId, context)->setIsUsingBackgroundSyncValue(false);
        ASSERT_TRUE(context->save().ok());
    }
    EXPECT_EQ(fetch(0, BackgroundModeTypePushNotification), BackgroundFetchResultNoData);
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at(0), u"BackgroundFetch"_s);
    EXPECT_EQ(rows[0].at(4), u"UIBackgroundFetchResultFailed"_s);
    // Column 3 holds the elapsed seconds. The call was dated 40 seconds back, and 39 leaves one
    // second for rounding.
    EXPECT_GE(rows[0].at(3).toInt(), 39);
    EXPECT_EQ(rows[1].at(0), u"Remote Notification"_s);
    EXPECT_EQ(rows[1].at(4), u"UIBackgroundFetchResultNoData"_s);
    EXPECT_TRUE(rows[1].at(1).contains(u" ("_s)) << rows[1].at(1).toStdString();
}

TEST_F(BackgroundFetch, ACallDuringAForegroundSyncGivesWayAndSwitchesThatSyncToBackgroundSettings) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto slow = controllertestsupport::httpReply(u"Sync"_s, 200);
    // The reply is held back for 4 seconds, which keeps the foreground sync running while the
    // fetch below is called.
    slow.delay = 4;
    easstub::enqueue(slow);
    std::atomic<bool> synced{false};
    // The sync call returns only when the sync is over, so it needs a thread of its own. The flag
    // is atomic because that thread sets it and this one reads it.
    std::thread foreground([&] {
        ASController::sharedInstance().syncFolderContentForAccountId(accountId, {kInboxId}, nullptr, nullptr);
        synced = true;
    });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return ASController::sharedInstance().isAccountBeingSynced(accountId); }));
    // Two seconds of budget left.
    EXPECT_EQ(fetch(Eas::defaultBackgroundFetchTimeQuantum() - 2, BackgroundModeTypeBackgroundFetch),
              BackgroundFetchResultNewData);
    EXPECT_EQ(ASController::sharedInstance().accountWithId(accountId)->backgroundFetchCallbackCount(), 1u);
    foreground.join();
    EXPECT_TRUE(synced);
    // One Sync request in all means that the fetch sent none of its own beside the foreground one.
    EXPECT_EQ(controllertestsupport::received(u"Sync"_s).size(), 1u);
}

TEST_F(BackgroundFetch, ALogFileOverTheLimitIsEmptiedAtOpening) {
    const QString path = ASController::backgroundFetchLogFilePath();
    // The limit is 100 * 1024 = 102400 bytes and is itself allowed: a file of exactly that size is
    // kept, one byte more empties it.
    for (const qint64 size : {qint64(102400), qint64(102401)}) {
        {
            // The inner scope closes the file, so its bytes are on disk before the log is reopened
            // and measured.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(size, 'x'));
        }
        ASController::sharedInstance().reopenBackgroundFetchLog();
        EXPECT_EQ(QFile(path).size(), size == 102400 ? size : 0);
    }
}

// The log file carries its category's protection class, which its opening checks: made new, kept
// from an earlier start, or left by an earlier version without a class (as a plain file), and made
// anew when over the limit, it is opened without a "Mismatched data protection key" line.
TEST_F(BackgroundFetch, TheLogFileIsOpenedWithTheProtectionItsCheckExpects) {
    const QString path = ASController::backgroundFetchLogFilePath();
    const auto expected =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryBackgroundSyncLogFile);
    // Without an expected class the comparison in the loop would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(expected);
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    // The order matters: the cases share one path, and the second does nothing because it uses the
    // file that the first one's opening has made.
    const Case cases[] = {{"none there", [&] { QFile::remove(path); }},
                          {"kept from an earlier start", [] {}},
                          {"a plain file of an earlier version",
                           [&] {
                               QFile::remove(path);
                               QFile file(path);
                               ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                               file.write("BackgroundFetch,a,b,0,UIBackgroundFetchResultNoData\n");
                           }},
                          {"over the limit", [&] {
                               QFile file(path);
                               ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                               file.write(QByteArray(102401, 'x'));
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        // Captured lines add up over the cases, so the count before the opening is compared with
        // the count after it.
        const size_t before = testsupport::loggedLinesContaining(u"Mismatched data protection key"_s).size();
        ASController::sharedInstance().reopenBackgroundFetchLog();
        EXPECT_EQ(testsupport::loggedLinesContaining(u"Mismatched data protection key"_s).size(), before);
        EXPECT_EQ(fnd::FileManager::protectionOfItem(path), expected);
        EXPECT_LE(QFile(path).size(), 102400);
    }
}

} // namespace background_fetch_test

namespace background_fetch_test {

TEST_F(BackgroundFetch, TheSchedulerCallsTheFetchEntryAtTheIntervalOfTheUserDefault) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    {
        const auto context = stack()->managedObjectContext();
        folder(kInboxId, context)->setIsUsingBackgroundSyncValue(false);
        ASSERT_TRUE(context->save().ok());
    }
    // One second replaces the default of 900, so that two rounds fit into the wait of 15 seconds
    // below.
    fnd::UserDefaults::standardUserDefaults().setDoubleForKey(
        1.0, fnd::BackgroundFetchScheduler::kIntervalDefaultsKey);
    EXPECT_DOUBLE_EQ(fnd::BackgroundFetchScheduler::interval(), 1.0);
    auto& scheduler = fnd::BackgroundFetchScheduler::shared();
    // The scheduler is shared and may already hold results, so only those added after this point
    // count.
    const size_t before = scheduler.results().size();
    scheduler.start([this](fnd::Date called, std::function<void(quint64)> completion) {
        ASController::sharedInstance().asyncPerformBackgroundFetchForAccount(
            accountId, called, called.timeIntervalSince1970(), BackgroundModeTypeBackgroundFetch,
            [completion](BackgroundFetchResult result) { completion(result); });
    });
    // Two new results show that the scheduler repeats the call and does not stop after the first.
    EXPECT_TRUE(testsupport::waitUntil([&] { return scheduler.results().size() >= before + 2; }, 15));
    // The callback holds this fixture's pointer, so the scheduler has to be stopped before the
    // test ends.
    scheduler.stop();
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(scheduler.results().back(), static_cast<quint64>(BackgroundFetchResultNoData));
    // The stored default would outlive the test. With it removed, the interval reads 900 seconds
    // again.
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey(
        fnd::BackgroundFetchScheduler::kIntervalDefaultsKey);
    EXPECT_DOUBLE_EQ(fnd::BackgroundFetchScheduler::interval(), 900.0);
}

} // namespace background_fetch_test
