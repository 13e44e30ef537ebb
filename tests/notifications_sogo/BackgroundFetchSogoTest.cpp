// Background fetch and the sync push against the real server (SOGo): mail delivered with python3's
// smtplib is found by the delegate's fetch entry (the timer's entry point) and by a "content-available"
// push in the background, each completing once with new data; the new mail is stored and notified.
#include "SogoInboxFixture.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/Device.h"
#include "store/StoreLog.h"
#include "util/TimedWorker.h"

namespace background_fetch_sogo_test {

using namespace Qt::StringLiterals;

namespace {

class BackgroundFetchSogo : public sogo_inbox_fixture::SogoInboxTest {
protected:
    BackgroundFetchSogo()
        : SogoInboxTest({.tagPrefix = u"vqfetch-"_s}) {}

    void SetUp() override {
        SogoInboxTest::SetUp();
        if (HasFatalFailure())
            return;
        delegate = std::make_shared<AppDelegate>();
        fnd::Device::setApplicationState(fnd::ApplicationState::Background);
        bus->clearCalls();
    }
    void TearDown() override {
        fnd::Device::setApplicationState(fnd::ApplicationState::Active);
        SogoInboxTest::TearDown();
    }
    void releaseAfterDrain() override { delegate.reset(); }

    // Runs the entry until this case's `count` messages are stored (the server may take a moment to
    // show delivered mail); every run must complete exactly once. The results, in order.
    std::vector<quint64> runUntilStored(int count,
                                        const std::function<void(AppDelegate::FetchCompletion)>& entry) {
        std::vector<quint64> results;
        testsupport::waitUntil(
            [&] {
                auto calls = std::make_shared<std::vector<quint64>>();
                entry([calls](quint64 result) { calls->push_back(result); });
                if (!testsupport::waitUntil([&] { return !calls->empty(); }, 60))
                    return true;
                testsupport::drainMainQueue();
                EXPECT_EQ(calls->size(), 1u);
                results.push_back(calls->front());
                return storedCount() == count;
            },
            120);
        return results;
    }
    // The Notify calls of this case's messages.
    size_t ownNotifications() {
        size_t own = 0;
        for (const auto& call : bus->notifyCalls())
            own += call.body.startsWith(tag) ? 1 : 0;
        return own;
    }

    std::shared_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(BackgroundFetchSogo, TheFetchEntryFindsNewMailAndCompletesWithNewData) {
    deliverPastTheMark(tag, 2);
    const auto results = runUntilStored(2, [&](AppDelegate::FetchCompletion completion) {
        delegate->performFetchWithCompletionHandler(completion);
    });
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(storedCount(), 2);
    // The run that stored the mail had new data.
    EXPECT_EQ(results.back(), static_cast<quint64>(BackgroundFetchResultNewData));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ownNotifications() == 2; }));
}

TEST_F(BackgroundFetchSogo, ASyncPushInTheBackgroundFetchesTheInbox) {
    deliverPastTheMark(tag, 1);
    const QVariantMap push{{u"aps"_s, QVariantMap{{u"content-available"_s, 1}, {u"badge"_s, 1}}}};
    const auto results = runUntilStored(1, [&](AppDelegate::FetchCompletion completion) {
        delegate->didReceiveRemoteNotification(push, completion);
    });
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(results.back(), static_cast<quint64>(BackgroundFetchResultNewData));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ownNotifications() == 1; }));
}

} // namespace background_fetch_sogo_test
