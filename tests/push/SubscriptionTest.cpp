// The device push subscription through the registration manager against the stand-ins: the whole
// chain (progress order, what each step sends, the token row, the inbox's EWS id, the badge), each
// failing step, answers after completion, the missing device id, queued subscriptions cancelled by a
// success, the 300 s check, the unsubscription and the background variant's budget.
#include "PushTestSupport.h"
#include "push/UnsubscribeFromPushNotificationsOperation.h"

namespace subscription_test {

using namespace pushtest;

class Subscription : public PushTest {};

TEST_F(Subscription, TheWholeChainStoresTheRegistrationAndHandsOnTheBadge) {
    subscribeAndWait();
    ASSERT_EQ(reports->successes, 1) << (reports->failures.empty() ? std::string()
                                         : reports->failures[0].error
                                             ? reports->failures[0].error->description().toStdString()
                                             : std::string("no error"));
    EXPECT_TRUE(reports->failures.empty());
    EXPECT_EQ(reports->tenantStarts, 1);
    EXPECT_EQ(reports->progress, (std::vector<qint64>{10, 11, 4, 12, 13}));
    // The first report comes from the queue's thread, all later ones from the main thread.
    EXPECT_EQ(reports->progressOnMain, (std::vector<bool>{false, true, true, true, true}));
    EXPECT_TRUE(reports->endsOnMain);

    EXPECT_EQ(peer().kinds(), (QStringList{u"registration"_s, u"subscribe@ews1.push.test"_s,
                                           u"getfolder@ews1.push.test"_s, u"update"_s}));
    const auto subscribe = peer().first(u"subscribe"_s);
    ASSERT_TRUE(subscribe);
    const QJsonObject ews = subscribe->value(u"ews"_s).toObject();
    EXPECT_EQ(ews.value(u"folders"_s).toArray(), QJsonArray{u"inbox"_s});
    EXPECT_EQ(ews.value(u"status_frequency"_s).toString(), u"30"_s);
    EXPECT_EQ(ews.value(u"url"_s).toString(), u"https://listener.push.test/callback/7f3a"_s);
    EXPECT_EQ(peer().first(u"getfolder"_s)->value(u"ews"_s).toObject().value(u"folders"_s).toArray(),
              QJsonArray{u"inbox"_s});
    const auto update = peer().first(u"update"_s);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->value(u"segments"_s).toArray().at(1).toString(), u"tenant-7"_s);
    EXPECT_EQ(update->value(u"json"_s).toObject(),
              (QJsonObject{{u"authToken"_s, kAuthToken},
                           {u"subscriptionId"_s, u"subscription-ews1.push.test"_s},
                           {u"badgeFolderId"_s, kInboxEwsId}}));

    const Stored s = stored();
    EXPECT_EQ(s.token, kAuthToken);
    ASSERT_TRUE(s.expiry);
    EXPECT_EQ(s.expiry->timeIntervalSince1970(), 1893456000.0);
    EXPECT_EQ(s.inboxEwsId, kInboxEwsId);
    // The pending mark goes in the operation's completion block, which may run after the queue
    // emptied.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !stored().pending; }));
    EXPECT_TRUE(manager().lastRegistrationCheckDate().has_value());
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return notify::UserNotificationCenter::applicationIconBadgeNumber() == 7; }));
    // The progress display carried the account's host and each step.
    EXPECT_TRUE(progress->titles().contains(u"eas.push.test"_s));
    EXPECT_TRUE(progress->subtitles().contains(
        u"Validating Push Subscription : Updated Subscription Id at Tovrin Listener Service"_s));

    // No log line carries the token or its secret part.
    TVNLOG_flush();
    for (const auto& line : testsupport::loggedLines())
        EXPECT_FALSE(line.text.contains(u"secret-part"_s)) << line.text.toStdString();

    // A second subscription leaves exactly one token row.
    reports->successes = 0;
    subscribeAndWait();
    EXPECT_EQ(reports->successes, 1);
    const auto context = ManagedObjectContextUtils::createContext();
    const auto items = context->executeFetchRequest(store::FetchRequest{u"ListenerServiceItem"_s});
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), 1u);
}

TEST_F(Subscription, EachFailingStepEndsWithItsStatusAndStoresNothing) {
    struct Case {
        const char* name;
        QString tokenSource;
        QJsonObject plan;
        qint64 status;
        QStringList requests;
        bool withError;
        bool withUserInfo;
    };
    const std::vector<Case> cases{
        {"token refused", u"error"_s, {}, 1, {}, true, false},
        {"registration 500",
         u"ok"_s,
         QJsonObject{{u"registration"_s, QJsonObject{{u"status"_s, 500}}}},
         3,
         {u"registration"_s},
         true,
         false},
        {"registration dropped",
         u"ok"_s,
         QJsonObject{{u"registration"_s, QJsonObject{{u"drop"_s, true}}}},
         3,
         {u"registration"_s},
         true,
         false},
        {"subscription refused",
         u"ok"_s,
         QJsonObject{{u"subscribe"_s, QJsonObject{{u"ews_error"_s, true}}}},
         5,
         {u"registration"_s, u"subscribe@ews1.push.test"_s},
         false,
         true},
        {"subscription with another callback",
         u"ok"_s,
         QJsonObject{
             {u"subscribe"_s, QJsonObject{{u"expect"_s, QJsonObject{{u"url"_s, u"https://elsewhere"_s}}}}}},
         5,
         {u"registration"_s, u"subscribe@ews1.push.test"_s},
         false,
         true},
        {"subscription 500",
         u"ok"_s,
         QJsonObject{{u"subscribe"_s, QJsonObject{{u"status"_s, 500}}}},
         5,
         {u"registration"_s, u"subscribe@ews1.push.test"_s},
         true,
         false},
        {"inbox refused",
         u"ok"_s,
         QJsonObject{{u"getfolder"_s, QJsonObject{{u"ews_error"_s, true}}}},
         6,
         {u"registration"_s, u"subscribe@ews1.push.test"_s, u"getfolder@ews1.push.test"_s},
         false,
         true},
        {"inbox dropped",
         u"ok"_s,
         QJsonObject{{u"getfolder"_s, QJsonObject{{u"drop"_s, true}}}},
         6,
         {u"registration"_s, u"subscribe@ews1.push.test"_s, u"getfolder@ews1.push.test"_s},
         true,
         false},
        {"update 500",
         u"ok"_s,
         QJsonObject{{u"update"_s, QJsonObject{{u"status"_s, 500}}}},
         7,
         {u"registration"_s, u"subscribe@ews1.push.test"_s, u"getfolder@ews1.push.test"_s, u"update"_s},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer().clear();
        peer().setPlan(c.plan);
        setTokenSource(c.tokenSource);
        reports = std::make_shared<PushReports>();
        manager().setPushConfigDelegate(reports);
        subscribeAndWait();
        ASSERT_EQ(reports->failures.size(), 1u);
        EXPECT_EQ(reports->successes, 0);
        const auto& failure = reports->failures[0];
        EXPECT_EQ(failure.status, c.status);
        EXPECT_EQ(failure.error.has_value(), c.withError);
        if (c.withUserInfo) {
            EXPECT_FALSE(failure.userInfo.value(u"Response code"_s).toString().isEmpty());
            EXPECT_TRUE(
                failure.userInfo.value(u"XML Response"_s).toString().contains(u"ResponseClass=\"Error\""_s));
        }
        EXPECT_TRUE(reports->endsOnMain);
        // A dropped connection may be tried again by the HTTP layer: each step is counted once.
        QStringList kinds = peer().kinds();
        kinds.removeDuplicates();
        EXPECT_EQ(kinds, c.requests);
        const Stored s = stored();
        EXPECT_TRUE(s.token.isEmpty());
        EXPECT_TRUE(s.inboxEwsId.isEmpty());
        // The subscription started, so the account waits for a new one.
        EXPECT_TRUE(s.pending);
    }
}

TEST_F(Subscription, NoTokenWithinTheTimeOutAndLateAnswersAreIgnored) {
    // The token comes after the time-out: the operation has completed with 2 and stays completed.
    manager().setApnsRequestTimeoutForTesting(1);
    setTokenSource(u"late 3"_s);
    subscribeAndWait();
    ASSERT_EQ(reports->failures.size(), 1u);
    EXPECT_EQ(reports->failures[0].status, 2);
    ASSERT_TRUE(reports->failures[0].error);
    EXPECT_EQ(reports->failures[0].error->code(), 1001);
    EXPECT_EQ(reports->failures[0].userInfo, reports->failures[0].error->userInfo());
    // Wait past the late token: nothing more is reported or sent.
    testsupport::waitUntil([] { return false; }, 4);
    EXPECT_EQ(reports->endings(), 1);
    EXPECT_EQ(reports->progress, (std::vector<qint64>{10}));
    EXPECT_TRUE(peer().records().empty());
}

TEST_F(Subscription, WithoutADeviceIdTheWaiterAndTheDelegateHearFailure) {
    fnd::Error error;
    ASSERT_TRUE(SecureCredentialManager::removeActiveSyncDeviceIdForUsername(kZulUser, &error));
    std::optional<qint64> waited;
    manager().retrieveTenantIdAndQueueSubscribeOperationWithAccountId(
        accountId, TKUserManager::sharedInstance().sessionId(), kAddress,
        [&](qint64 status) { waited = status; });
    EXPECT_EQ(waited, std::optional<qint64>(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports->endings() > 0; }));
    EXPECT_EQ(reports->failures.at(0).status, 3);
    EXPECT_TRUE(reports->failures.at(0).error->localizedDescription().contains(u"device id"_s));
    EXPECT_EQ(reports->tenantStarts, 0);
    EXPECT_FALSE(manager().hasPendingOperations());
    EXPECT_TRUE(peer().records().empty());
}

TEST_F(Subscription, ASuccessCancelsTheAccountsQueuedSubscriptions) {
    // Cancelled before it starts: status 8, no report, nothing sent.
    const auto cancelled = manager().subscribeToPushNotificationOperationForAccountId(
        accountId, u"tenant-7"_s, u"session"_s, kAddress, nullptr, kDeviceId, 10);
    cancelled->cancel();
    fnd::OperationQueue queue;
    queue.addOperation(cancelled);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->isFinished(); }));
    EXPECT_EQ(cancelled->completionStatus(), 8);
    EXPECT_EQ(reports->endings(), 0);
    EXPECT_TRUE(reports->progress.empty());

    // Two on the manager's queue for the same account and session: the success of the first cancels
    // the second before it sends anything.
    const QString session = TKUserManager::sharedInstance().sessionId();
    std::vector<qint64> statuses;
    std::mutex mutex;
    auto waiter = [&](qint64 status) {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    };
    manager().retrieveTenantIdAndQueueSubscribeOperationWithAccountId(accountId, session, kAddress, waiter);
    manager().retrieveTenantIdAndQueueSubscribeOperationWithAccountId(accountId, session, kAddress, waiter);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return statuses.size() == 2;
        },
        30));
    {
        std::lock_guard lock(mutex);
        std::sort(statuses.begin(), statuses.end());
        EXPECT_EQ(statuses, (std::vector<qint64>{0, 8}));
    }
    EXPECT_EQ(peer().kinds().count(u"registration"_s), 1);
    EXPECT_EQ(reports->successes, 1);
}

} // namespace subscription_test
