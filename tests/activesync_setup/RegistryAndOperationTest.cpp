// The account registry the set-up hands its engine to, and the operation base of the autodiscovery
// steps: the order of its announcements and a cancel before start.
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "activesync/engine/ActiveSyncEngine.h"

#include <gtest/gtest.h>

namespace registry_and_operation_test {

using namespace Qt::StringLiterals;

namespace {

// Each caller needs an engine object of its own: the registry test tells two engines with equal
// settings apart by pointer alone.
std::shared_ptr<ActiveSyncEngine> engine() {
    return ActiveSyncEngine::create(
        ServerAccountInfo(u"h.test"_s, {}, u"https"_s, 443, false, {}, {}, {}),
        std::make_shared<DeviceProperties>(u"m"_s, u"t"_s, u"os"_s, u"en"_s, u"ID1"_s), {}, {}, {}, false);
}

// Completes by hand: start() only executes, finish() completes.
class ManualOperation : public NetworkRequestOperation {
public:
    // The queue also starts a cancelled operation, so start() has to complete it itself; otherwise
    // it would never finish and its completion block would not run.
    void start() override {
        if (isCancelled()) {
            // Set before completing, because completion releases the waiting test, which then
            // reads this flag.
            cancelledInStart = true;
            coreCompleteOperation();
            return;
        }
        moveToExecutingState();
    }
    void finish() { coreCompleteOperation(); }
    std::atomic<bool> cancelledInStart{false};
};

} // namespace

// A second registration under the same id replaces the first, and a withdrawal must name the
// engine registered at that moment. A late withdrawal of `first` therefore cannot remove `second`.
TEST(AccountRegistry, RegistrationLookupAndWithdrawal) {
    auto& controller = ASController::sharedInstance();
    // The controller is shared by the whole process, so the registry is emptied before and after
    // the test to keep accounts from leaking between tests.
    controller.removeAllAccountsForTesting();
    const auto first = engine();
    const auto second = engine();
    controller.registerEngineInstanceForAccountId(u"A"_s, first);
    controller.registerEngineInstanceForAccountId(u"A"_s, second);
    const auto account = controller.accountWithId(u"A"_s);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->engine(), second);
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateNormal);
    EXPECT_FALSE(controller.accountWithId({}));
    EXPECT_FALSE(controller.accountWithId(u"B"_s));
    EXPECT_DOUBLE_EQ(controller.activeSyncProtocolVersionForExchangeAccountId(u"A"_s), 2.5);
    // An unknown id answers 0 instead of failing, so 0 stands for no registered account.
    EXPECT_DOUBLE_EQ(controller.activeSyncProtocolVersionForExchangeAccountId(u"B"_s), 0);
    // Only the registration of that engine is taken back.
    EXPECT_FALSE(controller.withdrawEngineInstanceForAccountId(u"A"_s, first));
    EXPECT_TRUE(controller.withdrawEngineInstanceForAccountId(u"A"_s, second));
    EXPECT_FALSE(controller.accountWithId(u"A"_s));
    controller.removeAllAccountsForTesting();
}

// The operation is completed by hand, which lets the test look at it while it is executing and
// then again once it has finished.
TEST(NetworkRequestOperationBase, AnnouncementsInQueueOrder) {
    auto operation = std::make_shared<ManualOperation>();
    std::vector<QString> heard;
    std::mutex mutex;
    // The announcements may come from the queue's thread or from the one calling finish(), so the
    // list is guarded by the mutex.
    auto record = [&](const QString& key, fnd::KeyValuePhase phase) {
        std::lock_guard lock(mutex);
        heard.push_back((phase == fnd::KeyValuePhase::WillChange ? u"will "_s : u"did "_s) + key);
    };
    const auto executing = operation->observeValueForKey(u"isExecuting", record);
    const auto finished = operation->observeValueForKey(u"isFinished", record);
    std::atomic<bool> completed{false};
    operation->setCompletionBlock([&] { completed = true; });
    fnd::OperationQueue queue;
    queue.addOperation(operation);
    // finish() must not come before start() has moved the operation to executing, or the two state
    // changes would no longer be in a fixed order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isExecuting(); }));
    EXPECT_FALSE(operation->isFinished());
    operation->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed.load(); }));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    std::lock_guard lock(mutex);
    // One state change announces both keys, with isFinished nested inside isExecuting, even when a
    // key keeps its value: isFinished is still false after the first change. Start and finish make
    // two such groups, eight entries in all.
    const std::vector<QString> once = {u"will isExecuting"_s, u"will isFinished"_s, u"did isFinished"_s,
                                       u"did isExecuting"_s};
    std::vector<QString> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(heard, twice);
}

TEST(NetworkRequestOperationBase, CancelledBeforeStartFinishesWithoutExecuting) {
    auto operation = std::make_shared<ManualOperation>();
    std::atomic<bool> everExecuting{false};
    const auto token =
        operation->observeValueForKey(u"isExecuting", [&](const QString&, fnd::KeyValuePhase phase) {
            // The value is checked as well as the phase, since completing announces isExecuting
            // even when the operation never executed. The bare announcement would prove nothing.
            if (phase == fnd::KeyValuePhase::DidChange && operation->isExecuting())
                everExecuting = true;
        });
    std::atomic<bool> completed{false};
    operation->setCompletionBlock([&] { completed = true; });
    operation->cancel(); // no request: only marked cancelled
    fnd::OperationQueue queue;
    queue.addOperation(operation);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed.load(); }));
    EXPECT_TRUE(operation->cancelledInStart);
    EXPECT_FALSE(everExecuting);
}

} // namespace registry_and_operation_test
