// Remote notifications and background fetch at the application delegate: each delivery completes
// once with its fetch result; the badge reaches the launcher entry on the private bus; the calls into
// push registration and the account controller are recorded.
#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/RemoteWorkCalls.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "store/ListenerServiceItem.h"
#include "util/TimedWorker.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace remote_notifications_test {

using namespace Qt::StringLiterals;

namespace {

// The results as quint64, the type the completions take, so a collected vector compares directly
// with an expected one.
constexpr quint64 kNewData = BackgroundFetchResultNewData;
constexpr quint64 kNoData = BackgroundFetchResultNoData;
constexpr quint64 kFailed = BackgroundFetchResultFailed;

// Replaces the delegate's outgoing calls with stubs that append one line each to `recorded`, so a
// test can compare both which calls were made and their order. The stubs answer their completions
// at once, which lets push() and fetch() return the results directly.
class RemoteNotifications : public notificationtest::NotificationStoreTest {
protected:
    void SetUp() override {
        // The store comes first: the delegate is created with it in place, and the folder stub
        // below reads `inbox`.
        NotificationStoreTest::SetUp();
        delegate = std::make_shared<AppDelegate>();
        auto& calls = RemoteWorkCalls::shared();
        // The stubs read the flags when called, not when installed, so a test can change a flag
        // between two deliveries.
        calls.isPushNotificationEnabled = [this] { return pushEnabled; };
        // The second argument is left out of the record. An empty token shows as "[]".
        calls.performDevicePushSubscription = [this](const QString& account, const QString&,
                                                     const QString& token) {
            recorded << u"subscribe "_s + account + u" ["_s + token + u"]"_s;
        };
        calls.performTimeBoxedDevicePushSubscription = [this](const QString& account, const QString&,
                                                              const QString& token, double time,
                                                              auto completion) {
            recorded << u"timed subscribe "_s + account + u" ["_s + token + u"]"_s;
            // The time passed must be the current time in seconds since 1970, give or take five
            // seconds.
            EXPECT_NEAR(time, fnd::Date::now().timeIntervalSince1970(), 5);
            // No other stub answers with kFailed, so a test that sees it knows the subscription's
            // own result was passed on.
            completion(kFailed);
        };
        calls.retrieveTenantId = [this](auto completion) {
            recorded << u"tenant"_s;
            // A failure hands over an empty tenant id together with an error, a success the id
            // without one.
            if (tenantError)
                completion(QString(), fnd::Error(u"TenantDomain"_s, 7));
            else
                completion(u"tenant-1"_s, std::nullopt);
        };
        calls.validateSubscription = [this](const QString& account, const QString& tenant, const QString&) {
            recorded << u"validate "_s + account + u" "_s + tenant;
        };
        calls.isFolderBeingSynced = [this](const QString& folderId, const QString&) {
            // Only the Inbox can be reported as syncing. Any other folder id is answered with
            // false, whatever the flag says.
            return syncing && folderId == inbox->folderId();
        };
        calls.performBackgroundFetch = [this](const QString& account, fnd::Date, double, int mode,
                                              auto completion) {
            // The mode is recorded because it tells the two ways in apart: 1 for a sync push, 0
            // for a background fetch.
            recorded << u"fetch "_s + account + u" mode "_s + QString::number(mode);
            completion(kNewData);
        };
    }
    void TearDown() override {
        // The stubs capture `this`, so they are removed before the fixture goes away. The
        // scheduler is stopped before the delegate is released, so that no later tick asks for a
        // fetch, and the store goes last.
        RemoteWorkCalls::reset();
        fnd::BackgroundFetchScheduler::shared().stop();
        fnd::Device::setApplicationState(fnd::ApplicationState::Active);
        delegate.reset();
        NotificationStoreTest::TearDown();
    }

    // Delivers the payload (JSON text) in that application state; the results handed to the
    // completion.
    std::vector<quint64> push(const QByteArray& json, fnd::ApplicationState state) {
        // Set before the delivery, because the same payload is handled differently in front and in
        // the background.
        fnd::Device::setApplicationState(state);
        std::vector<quint64> results;
        const QVariantMap userInfo = QJsonDocument::fromJson(json).object().toVariantMap();
        // The completion writes to a local vector by reference, so it has to run before this
        // function returns. Returning the whole vector lets a test notice a completion that is
        // missing or called twice.
        delegate->didReceiveRemoteNotification(userInfo, [&](quint64 result) { results.push_back(result); });
        return results;
    }
    // Collects results in the same way as push(), under the same condition that the completion
    // runs before the return.
    std::vector<quint64> fetch() {
        std::vector<quint64> results;
        delegate->performFetchWithCompletionHandler([&](quint64 result) { results.push_back(result); });
        return results;
    }

    std::shared_ptr<AppDelegate> delegate;
    QStringList recorded;
    bool pushEnabled = true;
    bool syncing = false;
    bool tenantError = false;
};

} // namespace

TEST_F(RemoteNotifications, EachPushEndsInOneResultAndTheCallsItAsksFor) {
    using enum fnd::ApplicationState;
    // One delivery and what it must lead to. An empty `calls` means that no outgoing call is made.
    struct Case {
        const char* payload;
        fnd::ApplicationState state;
        bool inboxSyncing;
        quint64 result;
        QStringList calls;
    };
    const QString id = accountId;
    const Case cases[] = {
        // Ignored: nothing else happens.
        {R"({"Ignore": 1, "aps": {"badge": 9}})", Background, false, kNoData, {}},
        // A badge while in front: no sync.
        {R"({"aps": {"badge": 4}})", Active, false, kNewData, {}},
        {R"({"aps": {"content-available": 1}})", Inactive, false, kNewData, {}},
        // A sync push in the background: the Inbox syncs (mode 1), unless it is syncing already.
        {R"({"aps": {"content-available": 1}})",
         Background,
         false,
         kNewData,
         {u"fetch "_s + id + u" mode 1"_s}},
        {R"({"aps": {"content-available": 1}})", Background, true, kNewData, {}},
        {R"({"aps": {"content-available": 0}})", Background, false, kNewData, {}},
        // Re-registration: time-boxed in the background (its result passed on), at once in front.
        {R"({"Register": "tok$1", "aps": {}})",
         Background,
         false,
         kFailed,
         {u"timed subscribe "_s + id + u" [tok$1]"_s}},
        {R"({"Register": "tok$2"})", Active, false, kNewData, {u"subscribe "_s + id + u" [tok$2]"_s}},
        // An empty or non-text token is a sync push.
        {R"({"Register": "", "aps": {"content-available": 1}})",
         Background,
         false,
         kNewData,
         {u"fetch "_s + id + u" mode 1"_s}},
        {R"({"Register": 5})", Active, false, kNewData, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // Cleared for each case, while the badge is not. The value checked after the loop is thus
        // what all the deliveries together leave behind.
        recorded.clear();
        syncing = c.inboxSyncing;
        // Comparing with a one-element vector checks the number of completions as well as the
        // value.
        EXPECT_EQ(push(c.payload, c.state), std::vector<quint64>{c.result});
        EXPECT_EQ(recorded, c.calls);
    }
    // Only the badge of the one push that was not ignored reached the launcher entry.
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 4);
    // The bus log may lag behind the call, hence the wait. The ignored push with badge 9 is
    // delivered before the one with 4, so once 4 is in the log a 9 that had been sent would be
    // there too, and the check below means something.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus->monitorLog().contains(u"int64 4"_s); }));
    EXPECT_FALSE(bus->monitorLog().contains(u"int64 9"_s));
}

TEST_F(RemoteNotifications, NothingIsStartedBeforeTheStoreOrDuringItsMigration) {
    // During the migration a background re-registration is not made.
    delegate->setDatabaseUpgradeInProgressForTesting(true);
    EXPECT_EQ(push(R"({"Register": "tok"})", fnd::ApplicationState::Background),
              std::vector<quint64>{kNoData});
    EXPECT_EQ(fetch(), std::vector<quint64>{kNoData});
    std::vector<quint64> synced;
    // The sync entry is called directly as well, since it has to refuse by itself and not only
    // through the push and fetch handlers.
    delegate->performBackgroundSync(fnd::Date::now(), 0, 0,
                                    [&](quint64 result) { synced.push_back(result); });
    EXPECT_EQ(synced, std::vector<quint64>{kNoData});
    // Lifted again so that the next results come from the missing logon alone.
    delegate->setDatabaseUpgradeInProgressForTesting(false);
    // Nobody logged on.
    TKUserManager::sharedInstance().setLoggedOnAccountId(QString());
    EXPECT_EQ(push(R"({"Register": "tok"})", fnd::ApplicationState::Background),
              std::vector<quint64>{kNoData});
    EXPECT_EQ(fetch(), std::vector<quint64>{kNoData});
    // `recorded` is not cleared in this test, so this covers both the migration and the logged-off
    // deliveries.
    EXPECT_TRUE(recorded.isEmpty()) << recorded.join(u", "_s).toStdString();

    // No store coordinator yet.
    QTemporaryDir empty;
    // Only constructed: nothing has asked this stack for its coordinator yet.
    auto unbuilt = std::make_shared<StoreStack>(empty.path());
    StoreStack::setSharedInstance(unbuilt);
    EXPECT_EQ(push(R"({"aps": {"badge": 3}})", fnd::ApplicationState::Background),
              std::vector<quint64>{kNoData});
    EXPECT_EQ(fetch(), std::vector<quint64>{kNoData});
    // The push just delivered carried badge 3, so a badge still at 0 shows that it was turned away
    // before the badge was applied.
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 0);
    // A coordinator without a store is dropped, so that the next use builds it again.
    TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    // With an upgrade required, asking for the coordinator creates one that has no store, as the
    // two assertions below confirm. The account is logged on again first, so that the missing
    // logon cannot be what stops the fetch.
    unbuilt->setDatabaseUpgradeRequired(true);
    ASSERT_TRUE(unbuilt->persistentStoreCoordinator());
    ASSERT_FALSE(unbuilt->persistentStoreCoordinator()->hasPersistentStore());
    EXPECT_EQ(fetch(), std::vector<quint64>{kNoData});
    // Asks whether a coordinator exists without building one, which persistentStoreCoordinator()
    // would do.
    EXPECT_FALSE(unbuilt->havePersistentStoreCoordinator());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"persistent store coordinator has no stores"_s).empty());
    // The fixture's stack returns before `empty` goes out of scope, so the shared instance does
    // not keep pointing at a removed directory.
    StoreStack::setSharedInstance(stack);
    EXPECT_TRUE(recorded.isEmpty()) << recorded.join(u", "_s).toStdString();
}

TEST_F(RemoteNotifications, BackgroundFetchSyncsOrRegistersAgainWhenARegistrationIsPending) {
    // Nothing pending: a background sync (mode 0).
    EXPECT_EQ(fetch(), std::vector<quint64>{kNewData});
    // Pending, but no listener item: still an ordinary sync.
    account->setHasPendingReRegistration(true);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(fetch(), std::vector<quint64>{kNewData});
    // Pending with a listener item: a time-boxed subscription without a token, its result passed on.
    auto item = ListenerServiceItem::findOrCreateWithWithAccountId(accountId, context);
    // The stored token is not empty, yet the call expected below shows "[]": a background fetch
    // subscribes without passing it on.
    item->setListenerServiceToken(u"stored$token"_s);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(fetch(), std::vector<quint64>{kFailed});
    // The record runs over all three fetches, so its order shows that only the third, with both
    // the flag and the listener item, took the subscription path.
    EXPECT_EQ(recorded,
              (QStringList{u"fetch "_s + accountId + u" mode 0"_s, u"fetch "_s + accountId + u" mode 0"_s,
                           u"timed subscribe "_s + accountId + u" []"_s}));

    // The timer of this platform calls the same entry on the main thread with a completion.
    recorded.clear();
    // With the flag still set and the listener item present, the timer's fetch would subscribe
    // again and end in kFailed.
    account->setHasPendingReRegistration(false);
    ASSERT_TRUE(context->save());
    // Written before registering, so the short interval is in place when the scheduler starts.
    fnd::UserDefaults::standardUserDefaults().setDoubleForKey(
        0.2, fnd::BackgroundFetchScheduler::kIntervalDefaultsKey);
    delegate->registerForBackgroundFetch();
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !fnd::BackgroundFetchScheduler::shared().results().empty(); }));
    fnd::BackgroundFetchScheduler::shared().stop();
    // The timer may have fired more than once by now, so only the first result and the first call
    // are checked.
    EXPECT_EQ(fnd::BackgroundFetchScheduler::shared().results().front(), kNewData);
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(recorded.front(), u"fetch "_s + accountId + u" mode 0"_s);
}

TEST_F(RemoteNotifications, TheSubscriptionCheckRegistersValidatesOrReportsTheTenantFailure) {
    // The state to set up before one check, and the calls it must make, in order.
    struct Step {
        bool enabled;
        bool withItem;
        bool pending;
        bool tenantFails;
        QStringList calls;
    };
    // The order matters: a listener item made in the third step stays for the later ones, so the
    // steps without an item come first. From top to bottom: push disabled does nothing, no item
    // subscribes with an empty token, a pending registration subscribes with the stored token, and
    // otherwise the tenant is fetched and the subscription validated. If the tenant lookup fails,
    // validation is left out.
    const Step steps[] = {
        {false, false, false, false, {}},
        {true, false, false, false, {u"subscribe "_s + accountId + u" []"_s}},
        {true, true, true, false, {u"subscribe "_s + accountId + u" [stored$token]"_s}},
        {true, true, false, false, {u"tenant"_s, u"validate "_s + accountId + u" tenant-1"_s}},
        {true, true, false, true, {u"tenant"_s}},
    };
    for (const auto& step : steps) {
        recorded.clear();
        pushEnabled = step.enabled;
        tenantError = step.tenantFails;
        // Created only when missing, so the fourth and fifth steps reuse the item and its token.
        if (step.withItem && !ListenerServiceItem::findWithAccountId(accountId, context))
            ListenerServiceItem::findOrCreateWithWithAccountId(accountId, context)
                ->setListenerServiceToken(u"stored$token"_s);
        account->setHasPendingReRegistration(step.pending);
        ASSERT_TRUE(context->save());
        delegate->asyncValidateListenerServiceSubscription();
        // Compared straight after the call, without waiting, so the check has to make its calls
        // before it returns.
        EXPECT_EQ(recorded, step.calls);
    }
    // Only the last step lets the tenant lookup fail, so the log line comes from there.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Failed to obtain the tenantId with error"_s).empty());
}

} // namespace remote_notifications_test
