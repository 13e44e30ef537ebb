// The registration manager's other paths against the stand-in: subscribing on a push's token, the
// 300 s check of the stored registration (200, 401, 404), the unsubscription, the background
// variant within its budget, the tenant id (the policy's, and the listener service's operation)
// and the parameters text for the logs.
#include "PushTestSupport.h"
#include "push/RetrieveTenantIdOperation.h"
#include "push/UnsubscribeFromPushNotificationsOperation.h"
#include "util/StringUtils.h"

namespace manager_test {

using namespace pushtest;

class Manager : public PushTest {
protected:
    // Read at each call rather than kept, so a test passes the user manager's present session.
    QString session() const { return TKUserManager::sharedInstance().sessionId(); }
};

// The stored token works as the key. With "stored-token$x" in the store, a call carrying
// "another-token" must leave the queue empty and not even start the tenant lookup, while a call
// carrying the same text runs the whole subscription.
TEST_F(Manager, APushSubscribesOnlyWithTheStoredToken) {
    storeToken(u"stored-token$x"_s);
    manager().performDevicePushSubscriptionWithAccountId(accountId, session(), u"another-token"_s);
    // Blocks already posted to the main queue run first, so the two checks below can't pass merely
    // because the work had not started yet.
    testsupport::drainMainQueue();
    EXPECT_FALSE(manager().hasPendingOperations());
    EXPECT_EQ(reports->tenantStarts, 0);
    manager().performDevicePushSubscriptionWithAccountId(accountId, session(), u"stored-token$x"_s);
    // endings() counts failures too, so a failed subscription ends the wait at once and shows up
    // in the successes check instead of as a timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports->endings() > 0; }, 30));
    EXPECT_EQ(reports->successes, 1);
    // The token from the registration reply has replaced the one that let the push through.
    EXPECT_EQ(stored().token, kAuthToken);
}

// Two gates are tested: the age of the last check, with 299 s refused and 301 s let through, and
// the presence of a stored token. After that the HTTP status of the answer decides between keeping
// the registration and subscribing anew.
TEST_F(Manager, TheStatusCheckRunsEveryFiveMinutesAtMost) {
    storeToken(kAuthToken);
    // Before any subscription or check in this process, and within 300 s of the last: nothing.
    manager().validateCurrentPushNotificationSubscriptionWithAccountId(accountId, u"tenant-7"_s, session());
    // One second short of the limit, so the check must still be held back.
    manager().setLastRegistrationCheckDate(fnd::Date::now().addingTimeInterval(-299));
    manager().validateCurrentPushNotificationSubscriptionWithAccountId(accountId, u"tenant-7"_s, session());
    testsupport::drainMainQueue();
    EXPECT_FALSE(manager().isStatusCheckInFlight());
    EXPECT_TRUE(peer().records().empty());

    // movesCheckDate is compared only for rows that don't resubscribe; the value in the 404 and
    // 401 rows is not read.
    struct Case {
        int status;
        bool resubscribes;
        bool movesCheckDate;
    };
    // 200 confirms the registration and moves the check date. 404 and 401 lead to a new
    // subscription. 500 does neither, so the date stays 301 s old. A resubscribing row stores
    // kAuthToken again, which is why the following row can expect that token in its request.
    for (const Case& c :
         std::vector<Case>{{200, false, true}, {404, true, false}, {401, true, false}, {500, false, false}}) {
        SCOPED_TRACE(c.status);
        // clear() also writes an empty plan, so it has to come before setPlan(); the other way
        // round the row would get the default answer.
        peer().clear();
        // The outer "status" names the kind of request, the inner one the HTTP status to answer it
        // with.
        peer().setPlan(QJsonObject{{u"status"_s, QJsonObject{{u"status"_s, c.status}}}});
        reports = std::make_shared<PushReports>();
        manager().setPushConfigDelegate(reports);
        // Kept in a variable because the check below compares the manager's date with exactly this
        // value.
        const fnd::Date old = fnd::Date::now().addingTimeInterval(-301);
        manager().setLastRegistrationCheckDate(old);
        manager().validateCurrentPushNotificationSubscriptionWithAccountId(accountId, u"tenant-7"_s,
                                                                           session());
        // Checked without a wait: the flag must be up by the time the call returns, or the wait on
        // the next line could end before the check had begun.
        EXPECT_TRUE(manager().isStatusCheckInFlight());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !manager().isStatusCheckInFlight(); }, 20));
        const auto check = peer().first(u"status"_s);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->value(u"raw_segments"_s).toArray().at(2).toString(), kAuthToken);
        if (c.resubscribes) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return reports->endings() > 0; }, 30));
            EXPECT_EQ(reports->successes, 1);
            EXPECT_TRUE(peer().first(u"registration"_s).has_value());
        } else {
            // Lets a resubscription posted by the check's completion show itself before its
            // absence is asserted.
            testsupport::drainMainQueue();
            EXPECT_FALSE(manager().hasPendingOperations());
            EXPECT_FALSE(peer().first(u"registration"_s).has_value());
            // Any value other than old counts as moved: true after 200, false after 500.
            EXPECT_EQ(manager().lastRegistrationCheckDate() != std::optional<fnd::Date>(old),
                      c.movesCheckDate);
        }
        // Work left from this row would otherwise write its requests into the next row's record.
        testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, 30);
    }
    // Without a stored registration nothing is checked.
    const auto context = ManagedObjectContextUtils::createContext();
    // The item stays and only its token is emptied, so this covers an existing item without a
    // token, not an account without an item.
    ListenerServiceItem::findWithAccountId(accountId, context)->setListenerServiceToken(QString());
    ASSERT_TRUE(context->save().ok());
    peer().clear();
    // 400 s is past the limit, so the date gate is open and only the empty token can hold the
    // check back.
    manager().setLastRegistrationCheckDate(fnd::Date::now().addingTimeInterval(-400));
    manager().validateCurrentPushNotificationSubscriptionWithAccountId(accountId, u"tenant-7"_s, session());
    EXPECT_FALSE(manager().isStatusCheckInFlight());
}

// The stored token and its expiry go together, and only after the listener confirms the deletion;
// any doubt about the outcome keeps both for a later attempt.
TEST_F(Manager, UnsubscriptionForgetsTheTokenOnlyWhenDeleted) {
    // No stored token: nothing is queued.
    manager().unSubscribeForAccountId(accountId, session());
    EXPECT_FALSE(manager().hasPendingOperations());
    storeToken(kAuthToken);
    struct Case {
        int status;
        bool cleared;
    };
    // The order of the rows matters: 404 leaves the token in place for the 204 row, whereas after
    // 204 there would be no token left to unsubscribe with.
    for (const Case& c : std::vector<Case>{{404, false}, {204, true}}) {
        SCOPED_TRACE(c.status);
        peer().clear();
        peer().setPlan(QJsonObject{{u"delete"_s, QJsonObject{{u"status"_s, c.status}}}});
        manager().unSubscribeForAccountId(accountId, session());
        // Waiting for the recorded request first makes the idle queue below mean that the deletion
        // is over, not that it has yet to start.
        ASSERT_TRUE(testsupport::waitUntil([&] { return peer().first(u"delete"_s).has_value(); }, 20));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, 20));
        // The completion block runs after the queue let go of the operation.
        testsupport::waitUntil([&] { return stored().token.isEmpty() == c.cleared; }, 5);
        // One snapshot for both checks, so token and expiry come from the same read of the store.
        const Stored s = stored();
        EXPECT_EQ(s.token.isEmpty(), c.cleared);
        EXPECT_EQ(!s.expiry.has_value(), c.cleared);
        EXPECT_EQ(peer().first(u"delete"_s)->value(u"segments"_s).toArray().at(1).toString(), u"tenant-7"_s);
    }
    // An unsubscription cancelled while queued completes with 2.
    UnsubscribeFromPushNotificationsOperation operation(kAuthToken, kListenerHost, u"tenant-7"_s, session());
    auto queued = std::make_shared<UnsubscribeFromPushNotificationsOperation>(kAuthToken, kListenerHost,
                                                                              u"tenant-7"_s, session());
    queued->cancel();
    fnd::OperationQueue queue;
    // The operation is already cancelled here; the queue must still bring it to finished, or
    // whoever waits for it would hang.
    queue.addOperation(queued);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued->isFinished(); }));
    EXPECT_EQ(queued->completionStatus(), UnsubscribeStatusCancelled);
    EXPECT_EQ(UnsubscribeFromPushNotificationsOperation::completionStatusAsStringForStatus(1),
              u"UnsubscribeStatusFailed"_s);
}

// The budget counts from the moment the system called, not from the start of the work. A
// callbackAgo of 27 leaves 29 - 27 = 2 s, and 40 leaves none. The outcome for the caller and the
// subscription itself are separate: the callback may answer while the operation goes on.
TEST_F(Manager, TheBackgroundVariantAnswersWithinItsBudget) {
    struct Case {
        const char* name;
        bool pending;
        QString token;
        QString tokenSource;
        double callbackAgo; // seconds before now the system called
        BackgroundFetchResult result;
        bool subscribes;
    };
    // This has to match the "same token" row; the loop stores it again because a row that
    // subscribes successfully overwrites it with kAuthToken.
    storeToken(u"stored$x"_s);
    const std::vector<Case> cases{
        {"another token, nothing pending", false, u"other"_s, u"ok"_s, 0, BackgroundFetchResultNewData,
         false},
        {"pending: subscribes whatever the token", true, u"other"_s, u"ok"_s, 0, BackgroundFetchResultNewData,
         true},
        {"same token, token refused", false, u"stored$x"_s, u"error"_s, 0, BackgroundFetchResultFailed, true},
        {"budget gone before the worker starts", true, u"other"_s, u"ok"_s, 40, BackgroundFetchResultFailed,
         false},
        // 2 s left and no token: the runner answers when the budget ends.
        {"budget runs out while waiting", true, u"other"_s, u"nothing"_s, 27, BackgroundFetchResultNewData,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer().clear();
        setTokenSource(c.tokenSource);
        setPending(c.pending);
        storeToken(u"stored$x"_s);
        reports = std::make_shared<PushReports>();
        manager().setPushConfigDelegate(reports);
        manager().setTenantRetrievalEASTestDelegate(reports);
        std::optional<BackgroundFetchResult> result;
        bool onMain = false;
        const fnd::Date started = fnd::Date::now();
        // The system's call time goes in as seconds since 1970, so a row uses up part of its
        // budget by placing that time in the past.
        manager().performDevicePushSubscriptionWithAccountId(
            accountId, session(), c.token, fnd::Date::now().timeIntervalSince1970() - c.callbackAgo,
            [&](BackgroundFetchResult r) {
                result = r;
                onMain = fnd::DispatchQueue::isMainThread();
            });
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 40));
        EXPECT_EQ(*result, c.result);
        EXPECT_TRUE(onMain);
        // The bound is what is left of the budget plus 5 s of slack, before load scaling: 34 s for
        // a fresh call, 7 s for 27 s ago, and 5 s for 40 s ago, where max() keeps the remainder
        // from going negative.
        EXPECT_LT(fnd::Date::now().timeIntervalSinceDate(started),
                  testsupport::loadScaledTimeout(std::max(29 - c.callbackAgo, 0.0) + 5));
        // The tenant lookup opens a subscription, so its start count tells whether one was begun,
        // whatever the callback answered.
        EXPECT_EQ(reports->tenantStarts > 0, c.subscribes);
        DeviceTokenHandOver::sharedInstance().stopTokenSource();
        testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, 30);
        if (c.tokenSource == u"nothing"_s) {
            // The operation still waits for its token: end it through the hand-over.
            DeviceTokenHandOver::sharedInstance().didFailToRegisterForRemoteNotificationsWithError(
                fnd::Error(u"t"_s, 1));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, 30));
        }
    }
}

// The first half covers the tenant from the settings, the second the operation that asks the
// listener service. In the first, surrounding spaces are trimmed ("  tenant-9  " gives
// "tenant-9"), a space inside fails with 7, and no setting at all gives the built-in tenant.
TEST_F(Manager, TenantIdFromThePolicyOrTheListenerService) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const QString key = QStringView(mgmt::kDefaultPushTenantIdKey).toString();
    struct Case {
        QString policy; // null: the unmanaged default
        QString tenant; // null: failure 7
    };
    const std::vector<Case> cases{
        {u"  tenant-9  "_s, u"tenant-9"_s},
        {u"ten ant"_s, QString()},
        {QString(), u"B3A9D2E40C7B15A8F9E62D0B4A8C3E71"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy.toStdString());
        // Null, not empty, is the sign for removing the key; an empty string would be stored as a
        // value.
        if (c.policy.isNull())
            defaults.removeObjectForKey(key);
        else
            defaults.setStringForKey(c.policy, key);
        reports = std::make_shared<PushReports>();
        manager().setTenantRetrievalEASTestDelegate(reports);
        std::optional<QString> tenant;
        // The block is called before the method returns, since the results are checked without a
        // wait. On failure it is not called at all: the delegate alone hears of it.
        manager().retrieveTenantIdWithCompletionBlock(
            [&](const QString& id, const std::optional<fnd::Error>& error) {
                EXPECT_FALSE(error);
                tenant = id;
            });
        if (c.tenant.isNull()) {
            EXPECT_FALSE(tenant);
            ASSERT_EQ(reports->tenantFailures.size(), 1u);
            EXPECT_EQ(reports->tenantFailures[0].status, 7);
            EXPECT_EQ(reports->tenantFailures[0].error->domain(), kPushRegistrationManagerErrorDomain);
        } else {
            EXPECT_EQ(tenant, std::optional<QString>(c.tenant));
            EXPECT_TRUE(reports->tenantFailures.empty());
        }
    }

    // The listener service's operation (the store build's way).
    struct Query {
        QJsonObject plan;
        quint64 status;
    };
    // An empty tenantId and an absent one end in the same status, while an HTTP error and a
    // dropped connection are told apart.
    const std::vector<Query> queries{
        {{}, RetrieveTenantIdCompletionStatusSuccess},
        {QJsonObject{{u"tenant"_s, QJsonObject{{u"json"_s, QJsonObject{{u"tenantId"_s, u""_s}}}}}},
         RetrieveTenantIdCompletionStatusFailedNoTenantIdReturned},
        {QJsonObject{{u"tenant"_s, QJsonObject{{u"json"_s, QJsonObject{}}}}},
         RetrieveTenantIdCompletionStatusFailedNoTenantIdReturned},
        {QJsonObject{{u"tenant"_s, QJsonObject{{u"status"_s, 503}}}},
         RetrieveTenantIdCompletionStatusFailedInvalidHttpResponse},
        {QJsonObject{{u"tenant"_s, QJsonObject{{u"drop"_s, true}}}},
         RetrieveTenantIdCompletionStatusFailedNetworkError},
    };
    fnd::OperationQueue queue;
    for (const Query& q : queries) {
        SCOPED_TRACE(q.status);
        peer().clear();
        peer().setPlan(q.plan);
        // The mixed-case app id must arrive in lower case, as the query check below shows.
        auto operation = std::make_shared<RetrieveTenantIdOperation>(u"Com.Tovrin.Vesquor"_s, kListenerHost);
        queue.addOperation(operation);
        ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 20));
        EXPECT_EQ(operation->completionStatus(), q.status);
        // Success is status 0, and only then may the operation hold a tenant id.
        EXPECT_EQ(operation->tenantId().isEmpty(), q.status != 0);
        const auto record = peer().first(u"tenant"_s);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value(u"query"_s).toObject(),
                  (QJsonObject{
                      {u"appId"_s, u"com.tovrin.vesquor"_s}, {u"os"_s, u"ios"_s}, {u"version"_s, u"v1"_s}}));
    }
    auto cancelled = std::make_shared<RetrieveTenantIdOperation>(u"com.tovrin.vesquor"_s, kListenerHost);
    cancelled->cancel();
    queue.addOperation(cancelled);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->isFinished(); }));
    EXPECT_EQ(cancelled->completionStatus(), RetrieveTenantIdCompletionStatusCancelled);
    // With no host the operation must still finish, with a status of its own, rather than stay in
    // the queue.
    auto noHost = std::make_shared<RetrieveTenantIdOperation>(u"com.tovrin.vesquor"_s, QString());
    queue.addOperation(noHost);
    ASSERT_TRUE(testsupport::waitUntil([&] { return noHost->isFinished(); }));
    EXPECT_EQ(noHost->completionStatus(), RetrieveTenantIdCompletionStatusFailedInvalidParameters);
    EXPECT_EQ(RetrieveTenantIdOperation::descriptionForStatus(4),
              u"RetrieveTenantIdCompletionStatusFailedInvalidHttpResponse"_s);
    // A number outside the known statuses gives a null string, not a made-up name.
    EXPECT_TRUE(RetrieveTenantIdOperation::descriptionForStatus(8).isNull());
}

// The tenant may appear in the text only as its SHA-256 hash, while the listener host stays
// readable. Double quotes are kept out altogether.
TEST_F(Manager, ParametersTextForTheLogs) {
    const QString text = PushRegistrationNotificationManager::pushNotificationParametersString();
    EXPECT_FALSE(text.contains(u'"'));
    EXPECT_TRUE(text.contains(StringUtils::sha256Hash(u"tenant-7"_s)));
    EXPECT_FALSE(text.contains(u"tenant-7"_s));
    EXPECT_TRUE(text.contains(kListenerHost));
    // Unmanaged, push is off in this build.
    EXPECT_FALSE(PushRegistrationNotificationManager::isPushNotificationEnabled());
}

} // namespace manager_test
