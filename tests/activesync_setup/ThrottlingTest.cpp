// Client throttling: the worked example of the attachment service's numbers with its intervals
// scaled down (Retry-After 0.15 s, ticks of 0.05 s), every transition, the ignored reports, the
// timers that run in each state, and the remote flag switched off.
#include "FeatureFlagTestSupport.h"
#include "LogCapture.h"
#include "SetupTestSupport.h"
#include "activesync/throttling/ClientThrottlingHandler.h"
#include "management/features/FeatureManager.h"

#include <gtest/gtest.h>

namespace throttling_test {

using namespace Qt::StringLiterals;

// Drives a ClientThrottlingHandler through its two reports, service unavailable and service
// available, and checks the states, concurrencies, timers, analytics and log lines that follow.
// This delegate records states and concurrencies in two separate lists, so order is known within a
// list but not between them. In the lists 0 is Normal, 1 Throttled and 2 Recovery. The fixture
// must install the flag before a handler gets a report, and makeHandler attaches the delegate
// before handing the handler out, so the first change is recorded too.
class RecordingDelegate : public ClientThrottlingHandlerDelegate {
public:
    void onClientThrottlingStateChanged(ClientThrottlingState state) override {
        std::lock_guard lock(mutex);
        states.push_back(state);
    }
    void onMaxAllowedConcurrentRequestsChanged(quint64 concurrency) override {
        std::lock_guard lock(mutex);
        concurrencies.push_back(concurrency);
    }
    // Returns a copy made under the lock, so a comparison works on a list that a later callback
    // can't change.
    std::vector<quint64> stateList() {
        std::lock_guard lock(mutex);
        return states;
    }
    std::vector<quint64> concurrencyList() {
        std::lock_guard lock(mutex);
        return concurrencies;
    }

    // Guards both lists; read them through the two list methods while a handler may still call
    // back.
    std::mutex mutex;
    std::vector<quint64> states;
    std::vector<quint64> concurrencies;
};

// The remote flags answered by a scripted client: the throttling flag on unless switched off.
class Throttling : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        // The client must exist before useFlag, which writes the flag into it and passes it to the
        // manager.
        client = std::make_shared<mgmttest::ScriptedClient>();
        useFlag(true);
    }
    void TearDown() override {
        // The manager is global, so it is removed here to keep this case's flag from reaching the
        // next one.
        LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
        setuptestsupport::SetupTest::TearDown();
    }
    void useFlag(bool on) {
        client->flags = {{QString::fromUtf16(mgmt::kFlagThrottlingErrorHandling), on}};
        // Installs a new manager on each call, so a case can change the flag after SetUp turned it
        // on, as FlagOffStaysNormal does.
        LaunchDarklyFeatureManager::setGlobalInstance(LaunchDarklyFeatureManager::create(
            u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
        // A failed assertion here leaves just this helper. During SetUp it also keeps the test
        // body from running, but when a test calls useFlag itself, the body goes on.
        ASSERT_EQ(FeatureManager::clientThrottlingHandlerEnhancement(), on);
    }
    // The attachment service's numbers with the tick scaled down.
    std::shared_ptr<ClientThrottlingHandler> makeHandler(double tick, float multiplier = 1.5f) {
        // 4 is the concurrency in Normal, the multiplier is the growth per tick and `tick` the
        // seconds between ticks.
        ClientThrottlingRecoveryConfiguration configuration(4, multiplier, tick);
        // The default is 0, which would allow no request while Throttled; with 1, a single request
        // may still go out.
        configuration.throttledStateConcurrency = 1;
        auto handler = ClientThrottlingHandler::create(u"AttachmentDownloadService"_s, configuration);
        handler->setDelegate(delegate);
        return handler;
    }

    std::shared_ptr<mgmttest::ScriptedClient> client;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST(ClientThrottlingUtils, NamesTransitionsAndDefaults) {
    EXPECT_EQ(ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(0),
              u"ClientThrottlingStateNormal"_s);
    EXPECT_EQ(ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(2),
              u"ClientThrottlingStateRecovery"_s);
    EXPECT_EQ(ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(3), u"Unknown State"_s);
    // 3 is no state, so transitions to or from it must be refused, as must staying in the same
    // state.
    for (quint64 from = 0; from <= 3; ++from) {
        for (quint64 to = 0; to <= 3; ++to) {
            // Throttled has no direct way back to Normal: it must pass through Recovery, which can
            // end in Normal or fall back to Throttled.
            const bool valid = (from == 0 && to == 1) || (from == 1 && to == 2) || (from == 2 && to == 0) ||
                               (from == 2 && to == 1);
            EXPECT_EQ(ClientThrottlingHandlerUtils::isValidStateTransition(from, to), valid)
                << from << "->" << to;
        }
    }
    const ClientThrottlingRecoveryConfiguration configuration(4, 1.5f, 600);
    EXPECT_EQ(configuration.throttledStateConcurrency, 0u);
    EXPECT_EQ(configuration.recoveryStateMinConcurrency, 1u);
    EXPECT_EQ(configuration.description(), u"NormalStateConcurrency - 4 ThrottledStateConcurrency - 0 "
                                           u"RecoveryStateConcurrency - 1 RecoveryTimerInterval - 600.000000 "
                                           u"ConcurrencyMultiplier - 1.500000"_s);
    // An empty module name is replaced by the default one.
    const auto handler = ClientThrottlingHandler::create({}, configuration);
    EXPECT_EQ(handler->moduleName(), u"ClientThrottlingDefaultModule"_s);
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateNormal);
    EXPECT_EQ(handler->maxAllowedConcurrentRequests(), 4u);
}

TEST_F(Throttling, WorkedExampleScaledDown) {
    const auto handler = makeHandler(0.05);
    handler->handleServiceUnavailableWithRetryAfter(0.15, u"ServerBusy"_s);
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateThrottled);
    EXPECT_EQ(handler->maxAllowedConcurrentRequests(), 1u);
    ASSERT_TRUE(handler->throttledStateRecoveryDate());
    EXPECT_TRUE(handler->hasRetryAfterTimer());
    EXPECT_FALSE(handler->hasRecoveryTimer());

    // Reads along the way: 1 (throttled), 1 (recovery), then 1, 2, 3, 4 on the ticks.
    std::vector<quint64> seen;
    // Polling may miss a short-lived value, so `seen` is checked at its two ends and the exact
    // sequence is taken from the delegate.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const quint64 now = handler->maxAllowedConcurrentRequests();
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
            return handler->clientThrottlingState() == ClientThrottlingStateNormal;
        },
        10));
    EXPECT_EQ(seen.front(), 1u);
    EXPECT_EQ(seen.back(), 4u);
    // The concurrencies below are the Throttled 1, Recovery's minimum 1, then 2, 3 and 4. The
    // first tick reaches 1.5, which still allows 1 and is not reported. The fraction must be kept
    // between ticks: cut to 1 each time, the value would never grow. The fourth tick's 5.0625 is
    // capped at 4.
    EXPECT_EQ(delegate->stateList(), (std::vector<quint64>{1, 2, 0}));
    // Normal comes on the tick that reaches 4: the fourth tick, after 1.5, 2.25 and 3.375.
    EXPECT_EQ(delegate->concurrencyList(), (std::vector<quint64>{1, 1, 2, 3, 4}));
    EXPECT_FALSE(handler->throttledStateRecoveryDate());
    EXPECT_FALSE(handler->hasRetryAfterTimer());
    EXPECT_FALSE(handler->hasRecoveryTimer());

    const auto events = analytics->events();
    // One accepted report makes two events: one by module, labelled with the reason, and one by
    // reason, labelled with the interval.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].category, u"ClientThrottlingCategory_Module"_s);
    EXPECT_EQ(events[0].action, u"AttachmentDownloadService"_s);
    EXPECT_EQ(events[0].label, u"ServerBusy"_s);
    EXPECT_EQ(events[1].category, u"ClientThrottlingCategory_Reason"_s);
    EXPECT_EQ(events[1].action, u"ServerBusy"_s);
    EXPECT_EQ(events[1].label, u"0.15"_s);
}

TEST_F(Throttling, ZeroRetryAfterGoesStraightToRecovery) {
    // Built without makeHandler to keep the default Throttled concurrency of 0, and with a 30 s
    // tick so that no tick falls within the test.
    ClientThrottlingRecoveryConfiguration configuration(4, 1.5f, 30);
    auto handler = ClientThrottlingHandler::create(u"M"_s, configuration); // throttled concurrency 0
    handler->setDelegate(delegate);
    handler->handleServiceUnavailableWithRetryAfter(0, u"r"_s);
    // Within the one call: Throttled, its concurrency 0, the minimum 1, Recovery.
    EXPECT_EQ(delegate->stateList(), (std::vector<quint64>{1, 2}));
    EXPECT_EQ(delegate->concurrencyList(), (std::vector<quint64>{0, 1}));
    EXPECT_FALSE(handler->hasRetryAfterTimer());
    EXPECT_TRUE(handler->hasRecoveryTimer());
    EXPECT_FALSE(handler->throttledStateRecoveryDate());
}

TEST_F(Throttling, ReportsThatMatchNoTransitionAreIgnored) {
    // The long tick holds the handler in Recovery for the last report; only the 0.2 s Retry-After
    // runs out during the test.
    const auto handler = makeHandler(30);
    handler->handleServiceAvailable(); // Normal: nothing
    handler->handleServiceUnavailableWithRetryAfter(0.2, u"first"_s);
    const auto date = handler->throttledStateRecoveryDate();
    handler->handleServiceUnavailableWithRetryAfter(30, u"second"_s); // Throttled: ignored
    // Had the second report been taken, the date would have moved some 30 s later.
    EXPECT_EQ(handler->throttledStateRecoveryDate(), date);
    // Both events belong to the first report; an ignored one adds none.
    EXPECT_EQ(analytics->events().size(), 2u);
    // The first Retry-After still decides when Recovery begins.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return handler->clientThrottlingState() == ClientThrottlingStateRecovery; }, 5));
    handler->handleServiceAvailable(); // Recovery: nothing
    EXPECT_EQ(delegate->stateList(), (std::vector<quint64>{1, 2}));
}

TEST_F(Throttling, RecoveryCanBeThrottledAgainAndSuccessEndsThrottled) {
    const auto handler = makeHandler(30);
    // With 30 s to wait, the timer can't be what starts Recovery below; it has to be the success.
    handler->handleServiceUnavailableWithRetryAfter(30, u"a"_s);
    // A success while Throttled: Recovery at once, the Retry-After timer gone.
    handler->handleServiceAvailable();
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateRecovery);
    EXPECT_FALSE(handler->hasRetryAfterTimer());
    EXPECT_TRUE(handler->hasRecoveryTimer());
    // Throttled again from Recovery: the recovery timer stops, a new Retry-After timer runs.
    handler->handleServiceUnavailableWithRetryAfter(30, u"b"_s);
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateThrottled);
    // Recovery's minimum is 1 as well, so this number alone doesn't prove the change; the state
    // and the timers do.
    EXPECT_EQ(handler->maxAllowedConcurrentRequests(), 1u);
    EXPECT_TRUE(handler->hasRetryAfterTimer());
    EXPECT_FALSE(handler->hasRecoveryTimer());
    EXPECT_EQ(delegate->stateList(), (std::vector<quint64>{1, 2, 1}));
    // Two accepted reports with two events each; the success between them adds none.
    EXPECT_EQ(analytics->events().size(), 4u);
}

TEST_F(Throttling, AMultiplierOfOneNeverRecovers) {
    // 1 times 1.0 stays 1 and never reaches the 4 that ends Recovery. At 0.02 s a tick, the 0.3 s
    // wait leaves room for about fifteen ticks.
    const auto handler = makeHandler(0.02, 1.0f);
    handler->handleServiceUnavailableWithRetryAfter(0, u"r"_s);
    // Ticks keep coming without changing anything.
    testsupport::waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateRecovery);
    EXPECT_TRUE(handler->hasRecoveryTimer());
    EXPECT_EQ(handler->maxAllowedConcurrentRequests(), 1u);
    // The logged line proves that the timer fired; without it, a timer that never ran would look
    // the same.
    EXPECT_FALSE(testsupport::loggedLinesContaining(
                     u"Recovery timer fired. Current state - ClientThrottlingStateRecovery"_s)
                     .empty());
}

TEST_F(Throttling, FlagOffStaysNormal) {
    useFlag(false);
    // Made after the flag went off, with the usual numbers, so the flag is what keeps the state
    // Normal.
    const auto handler = makeHandler(0.05);
    handler->handleServiceUnavailableWithRetryAfter(0.1, u"r"_s);
    EXPECT_EQ(handler->clientThrottlingState(), ClientThrottlingStateNormal);
    EXPECT_EQ(handler->maxAllowedConcurrentRequests(), 4u);
    EXPECT_TRUE(delegate->stateList().empty());
    // With the flag off, a report isn't counted in the analytics either.
    EXPECT_TRUE(analytics->events().empty());
    // The report is still logged with its interval, followed by the reason why nothing came of it.
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"Service is unavailable with RetryAfter interval - 0.100000"_s)
            .size(),
        1u);
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"Client throttling handler feature is not enabled"_s).size(), 1u);
}

} // namespace throttling_test
