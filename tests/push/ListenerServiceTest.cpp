// The listener service's client: the URLs (scheme and host only from the policy, tenant and token as
// one escaped path segment each), the bodies as the stand-in reads them (hashes checked there with
// hashlib), the replies and every way an exchange fails (status codes, empty and partial bodies,
// numbers sent as text, dropped connections).
#include "push/ListenerService.h"

#include "HostileReplies.h"
#include "LogCapture.h"
#include "PushTestSupport.h"
#include "net/http/HQRequestBounds.h"

#include <QtCore/QCryptographicHash>

namespace listener_service_test {

using namespace pushtest;

// Each row gives one host, tenant and token to both builders. The registration URL carries the
// tenant alone and the status URL adds the token. A rejected host or an empty tenant must leave
// both without a URL. QString treats null and empty as equal in a comparison, so the rows
// expecting no URL would also accept an empty string; the isNull checks further down are the
// stricter ones.
TEST(ListenerServiceUrls, SchemeAndHostOnlyAndEscapedSegments) {
    struct Case {
        QString host;
        QString tenant;
        QString token;
        QString registration; // null: no URL
        QString status;
    };
    const std::vector<Case> cases{
        {u"listener.example"_s, u"t1"_s, u"abc$def"_s,
         u"https://listener.example/tenant/t1/registration/?version=v1"_s,
         u"https://listener.example/tenant/t1/abc$def/?version=v1"_s},
        {u"http://listener.example"_s, u"t1"_s, u"tok"_s,
         u"http://listener.example/tenant/t1/registration/?version=v1"_s,
         u"http://listener.example/tenant/t1/tok/?version=v1"_s},
        {u" HTTPS://listener.example:8443/base/path?x=1 "_s, u"t1"_s, u"tok"_s,
         u"https://listener.example/tenant/t1/registration/?version=v1"_s,
         u"https://listener.example/tenant/t1/tok/?version=v1"_s},
        // Characters that would change the request stay inside their segment.
        {u"listener.example"_s, u"a/b?c#d"_s, u"../x y"_s,
         u"https://listener.example/tenant/a%2Fb%3Fc%23d/registration/?version=v1"_s,
         u"https://listener.example/tenant/a%2Fb%3Fc%23d/..%2Fx%20y/?version=v1"_s},
        {u"listener.example"_s, u".."_s, u"."_s,
         u"https://listener.example/tenant/%2E%2E/registration/?version=v1"_s,
         u"https://listener.example/tenant/%2E%2E/%2E/?version=v1"_s},
        {u""_s, u"t1"_s, u"tok"_s, QString(), QString()},
        {u"ftp://listener.example"_s, u"t1"_s, u"tok"_s, QString(), QString()},
        {u"listener.example"_s, u""_s, u"tok"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " " + c.tenant.toStdString() + " " + c.token.toStdString());
        EXPECT_EQ(ListenerServiceURIBuilder::listenerServiceURLForRequestType(
                      ListenerServiceRequestTypeRegistration, c.tenant, c.host, u"v1"_s),
                  c.registration);
        EXPECT_EQ(ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(c.host, c.tenant,
                                                                                          c.token, u"v1"_s),
                  c.status);
    }
    // The request type changes only the word after the tenant: "update" here where the table has
    // "registration".
    EXPECT_EQ(ListenerServiceURIBuilder::listenerServiceURLForRequestType(
                  ListenerServiceRequestTypeUpdate, u"t1"_s, u"listener.example"_s, u"v1"_s),
              u"https://listener.example/tenant/t1/update/?version=v1"_s);
    // 7 stands for a request type the builder does not know. It must give null and not fall back
    // to one of the known paths.
    EXPECT_TRUE(ListenerServiceURIBuilder::listenerServiceURLForRequestType(7, u"t1"_s, u"listener.example"_s,
                                                                            u"v1"_s)
                    .isNull());
    // The app id is lower-cased, the port and path of the host are dropped as in the table, and os
    // and version are added by the builder itself, as no argument supplies them.
    EXPECT_EQ(ListenerServiceURIBuilder::tenantIdURLForHostName(u"listener.example:444/x"_s,
                                                                u"Com.Tovrin.Vesquor"_s),
              u"https://listener.example/app/?appId=com.tovrin.vesquor&os=ios&version=v1"_s);
    EXPECT_TRUE(ListenerServiceURIBuilder::tenantIdURLForHostName(u"listener.example"_s, u""_s).isNull());
    // The text is cut at the first "$", so "head$secret$more" gives "head" and nothing after it. A
    // token without "$" comes back whole.
    EXPECT_EQ(listenerTokenLogPart(u"head$secret$more"_s), u"head"_s);
    EXPECT_EQ(listenerTokenLogPart(u"nodollar"_s), u"nodollar"_s);
}

TEST(ListenerServiceReplies, RegistrationValuesAsTheServiceSendsThem) {
    const auto read = [](const QByteArray& body) { return ListenerServiceDeviceRegistrationResponse(body); };
    // An empty body still makes a usable object. Each value falls back to null or zero, and the
    // expiry becomes the epoch, so a reader has to test the token for null to learn that none
    // arrived.
    const auto empty = read(QByteArray());
    EXPECT_TRUE(empty.tokenFromServer().isNull());
    EXPECT_EQ(empty.statusTimeOut(), 0);
    EXPECT_TRUE(empty.callbackURL().isNull());
    EXPECT_EQ(empty.tokenExpiry().msecsSinceEpoch(), 0);
    // The timeout is a JSON string here and the expiry a JSON number; both have to be read. The
    // expiry 1893456000000 in milliseconds becomes 1893456000.0 in seconds.
    const auto full = read(
        R"({"authToken":"a$b","statusTimeOut":"30","callbackURL":"https://cb","tokenExpiry":1893456000000})");
    EXPECT_EQ(full.tokenFromServer(), u"a$b"_s);
    EXPECT_EQ(full.statusTimeOut(), 30);
    EXPECT_EQ(full.callbackURL(), u"https://cb"_s);
    // Milliseconds, not seconds.
    EXPECT_EQ(full.tokenExpiry().timeIntervalSince1970(), 1893456000.0);
}

class ListenerServiceExchanges : public PushTest {
protected:
    // What the callbacks of one request report. The counters show a doubled or missing answer. A
    // status of -1 means success never ran, and 0 means it ran without a request object.
    struct Outcome {
        int successes = 0;
        int failures = 0;
        int status = -1;
        std::shared_ptr<TovrinRestParser> response;
        std::optional<fnd::Error> error;
        bool onMain = false;
    };
    // Shared with the callbacks, which copy the pointer when success() or failure() is called. A
    // test that makes several requests must put a new Outcome here before the next one starts; a
    // late callback of an earlier request then writes to its own old object and cannot disturb the
    // new counts.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    ListenerServiceManager::SuccessCallback success() {
        return
            [o = outcome](const std::shared_ptr<TovrinRestParser>& response, const HQHTTPRequestPtr& http) {
                ++o->successes;
                o->response = response;
                o->status = http ? http->responseStatusCode() : 0;
                o->onMain = fnd::DispatchQueue::isMainThread();
            };
    }
    ListenerServiceManager::FailureCallback failure() {
        return [o = outcome](const fnd::Error& error) {
            ++o->failures;
            o->error = error;
            o->onMain = fnd::DispatchQueue::isMainThread();
        };
    }
    // Waits for the first callback, then drains the main queue so that a second one already queued
    // there is counted too. The result is true only for exactly one callback, so a request
    // answered by both success and failure fails here.
    bool waitForOne() {
        const bool ended =
            testsupport::waitUntil([&] { return outcome->successes + outcome->failures > 0; }, 20);
        testsupport::drainMainQueue();
        return ended && outcome->successes + outcome->failures == 1;
    }
    // The error of a request that could not start stays local, so a caller sees that case only as
    // a null handle.
    std::shared_ptr<AsyncOperationHandle> registerDevice(const QString& tenant = u"tenant-7"_s) {
        fnd::Error error;
        auto handle = ListenerServiceManager::registerNewDeviceForAPNSWithTenantId(
            tenant, kListenerHost, kDeviceTokenHex, u"com.tovrin.vesquor"_s, u"v1"_s, kAddress, kDeviceId,
            success(), failure(), engine, &error);
        return handle;
    }
    ListenerServiceEngine engine;
};

TEST_F(ListenerServiceExchanges, RegistrationBodyAndReplyFaults) {
    // The body as the service reads it: hashes of the device id and the address (case kept).
    {
        auto handle = registerDevice(u"tenant/7"_s);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(waitForOne());
        EXPECT_TRUE(outcome->onMain);
        ASSERT_EQ(outcome->successes, 1);
        // The callback hands over the base type. The cast proves that the reply was read by the
        // registration parser.
        const auto reply =
            std::dynamic_pointer_cast<ListenerServiceDeviceRegistrationResponse>(outcome->response);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->tokenFromServer(), kAuthToken);
        EXPECT_EQ(reply->statusTimeOut(), 30);
        const auto record = peer().first(u"registration"_s);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value(u"method"_s).toString(), u"PUT"_s);
        EXPECT_EQ(record->value(u"host"_s).toString(), kListenerHost);
        EXPECT_EQ(record->value(u"segments"_s).toArray().at(1).toString(), u"tenant/7"_s);
        EXPECT_EQ(record->value(u"query"_s).toObject().value(u"version"_s).toString(), u"v1"_s);
        EXPECT_EQ(record->value(u"headers"_s).toObject().value(u"accept"_s).toString(),
                  u"application/json"_s);
        EXPECT_FALSE(record->value(u"headers"_s).toObject().contains(u"authorization"_s));
        const QJsonObject body = record->value(u"json"_s).toObject();
        // SHA-256 over the UTF-8 bytes, written as lower-case hex. The address goes in unchanged,
        // so a client that lower-cased it before hashing would fail the comparison if it held a
        // capital letter.
        const auto hex = [](const QString& text) {
            return QString::fromLatin1(
                QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
        };
        EXPECT_EQ(body.value(u"deviceActiveSyncId"_s).toString(), hex(kDeviceId));
        EXPECT_EQ(body.value(u"emailId"_s).toString(), hex(kAddress));
        EXPECT_EQ(body.value(u"deviceNotificationId"_s).toString(), kDeviceTokenHex);
        EXPECT_EQ(body.value(u"OS"_s).toString(), u"iOS"_s);
        EXPECT_EQ(body.value(u"appId"_s).toString(), u"com.tovrin.vesquor"_s);
        EXPECT_FALSE(body.value(u"OSVersion"_s).toString().isEmpty());
        // The exact size makes sure that nothing beyond the six fields checked above is sent, such
        // as the address or device id in the clear.
        EXPECT_EQ(body.size(), 6);
    }
    struct Case {
        const char* name;
        QJsonObject plan;
        bool succeeds;
        qint64 code;
    };
    // The error code tells two kinds of failure apart. A complete reply with the wrong status
    // gives that status, for example 500, while an exchange that broke off gives 0, even if a
    // status line had arrived. Only 201 counts as registered.
    const std::vector<Case> cases{
        {"200 is not 201", QJsonObject{{u"status"_s, 200}}, false, 200},
        {"server error", QJsonObject{{u"status"_s, 500}}, false, 500},
        {"401", QJsonObject{{u"status"_s, 401}}, false, 401},
        {"201 with an empty body", QJsonObject{{u"body"_s, u""_s}}, true, 0},
        // A body cut short is a network failure whatever the status line said.
        {"201 with a partial body", QJsonObject{{u"partial"_s, true}}, false, 0},
        {"dropped connection", QJsonObject{{u"drop"_s, true}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer().setPlan(QJsonObject{{u"registration"_s, c.plan}});
        outcome = std::make_shared<Outcome>();
        auto handle = registerDevice();
        ASSERT_TRUE(handle);
        ASSERT_TRUE(waitForOne());
        if (c.succeeds) {
            EXPECT_EQ(outcome->successes, 1);
            const auto reply =
                std::dynamic_pointer_cast<ListenerServiceDeviceRegistrationResponse>(outcome->response);
            // Success with an empty body means a response object without a token, not a null
            // response. Code that uses the registration must check the token itself.
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->tokenFromServer().isNull());
            EXPECT_EQ(reply->tokenExpiry().msecsSinceEpoch(), 0);
        } else {
            ASSERT_EQ(outcome->failures, 1);
            EXPECT_EQ(outcome->error->domain(), kListenerServiceErrorDomain);
            EXPECT_EQ(outcome->error->code(), c.code);
        }
    }
    // "statusTimeOut" as text.
    peer().setPlan(QJsonObject{
        {u"registration"_s, QJsonObject{{u"json"_s, QJsonObject{{u"statusTimeOut"_s, u"45"_s}}}}}});
    outcome = std::make_shared<Outcome>();
    auto handle = registerDevice();
    ASSERT_TRUE(waitForOne());
    const auto reply =
        std::dynamic_pointer_cast<ListenerServiceDeviceRegistrationResponse>(outcome->response);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->statusTimeOut(), 45);
}

// Each kind has its own idea of success: 202 for an update, 204 for a delete. The status query
// also takes 401 and 404 as valid answers, so its caller has to read the HTTP status to know what
// the service said.
TEST_F(ListenerServiceExchanges, UpdateStatusAndDeleteCodes) {
    struct Case {
        const char* name;
        QString kind;
        int status;
        bool succeeds;
        QString message; // the failure's description
    };
    const std::vector<Case> cases{
        {"update 202", u"update"_s, 202, true, {}},
        {"update 200", u"update"_s, 200, false,
         u"Listener service update request failed with HTTP status 200"_s},
        {"status 200", u"status"_s, 200, true, {}},
        {"status 401", u"status"_s, 401, true, {}},
        {"status 404", u"status"_s, 404, true, {}},
        {"status 500", u"status"_s, 500, false,
         u"Listener service registration status request failed with HTTP status 500"_s},
        {"delete 204", u"delete"_s, 204, true, {}},
        {"delete 404", u"delete"_s, 404, false,
         u"Listener service delete request failed with HTTP status 404"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kinds repeat in the table, so the records of earlier cases must go; otherwise
        // first(c.kind) would return the request of a previous row.
        peer().clear();
        peer().setPlan(QJsonObject{{c.kind, QJsonObject{{u"status"_s, c.status}}}});
        outcome = std::make_shared<Outcome>();
        fnd::Error error;
        std::shared_ptr<AsyncOperationHandle> handle;
        if (c.kind == u"update"_s)
            handle = ListenerServiceManager::updateRegisterDeviceForAPNSWithTenantId(
                u"tenant-7"_s, kListenerHost, kAuthToken, u"v1"_s, u"sub-1"_s, {u"inbox-id"_s, u"other-id"_s},
                {}, success(), failure(), engine, &error);
        else if (c.kind == u"status"_s)
            handle = ListenerServiceManager::deviceRegistrationStatusWithTenantId(
                u"tenant-7"_s, kListenerHost, kAuthToken, u"v1"_s, success(), failure(), engine, &error);
        else
            handle = ListenerServiceManager::deleteDeviceForAPNSWithTenantId(
                u"tenant-7"_s, kListenerHost, kAuthToken, u"v1"_s, success(), failure(), engine, &error);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(waitForOne());
        if (c.succeeds) {
            EXPECT_EQ(outcome->successes, 1);
            // The status is taken from the request object passed to the success callback, which is
            // how a caller tells a 200 from a 404.
            EXPECT_EQ(outcome->status, c.status);
        } else {
            ASSERT_EQ(outcome->failures, 1);
            EXPECT_EQ(outcome->error->code(), c.status);
            EXPECT_EQ(outcome->error->localizedDescription(), c.message);
        }
        // The request is checked for the failing rows too, since what is sent must not depend on
        // the reply.
        const auto record = peer().first(c.kind);
        ASSERT_TRUE(record);
        if (c.kind == u"update"_s) {
            // Only the first badge folder travels; the whole token does.
            const QJsonObject body = record->value(u"json"_s).toObject();
            // Comparing the whole object also shows that the second folder and the empty list add
            // no key of their own.
            EXPECT_EQ(body, (QJsonObject{{u"authToken"_s, kAuthToken},
                                         {u"subscriptionId"_s, u"sub-1"_s},
                                         {u"badgeFolderId"_s, u"inbox-id"_s}}));
        } else {
            // The token is one segment, "$" kept.
            EXPECT_EQ(record->value(u"raw_segments"_s).toArray().at(2).toString(), kAuthToken);
        }
    }
}

TEST_F(ListenerServiceExchanges, TheTokenInTheStatusAndDeleteUrlsNeverReachesTheLog) {
    // The transport's lines name these requests by the URL with the SHA-256 of the token's part
    // before "$" in the token's place; neither part of the token itself is written.
    for (const QString& kind : {u"status"_s, u"delete"_s}) {
        SCOPED_TRACE(kind.toStdString());
        outcome = std::make_shared<Outcome>();
        fnd::Error error;
        const auto handle =
            kind == u"status"_s
                ? ListenerServiceManager::deviceRegistrationStatusWithTenantId(
                      u"tenant-7"_s, kListenerHost, kAuthToken, u"v1"_s, success(), failure(), engine, &error)
                : ListenerServiceManager::deleteDeviceForAPNSWithTenantId(u"tenant-7"_s, kListenerHost,
                                                                          kAuthToken, u"v1"_s, success(),
                                                                          failure(), engine, &error);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(waitForOne());
        EXPECT_EQ(outcome->successes, 1);
        // The request went out with the whole token.
        ASSERT_TRUE(peer().first(kind));
        // This keeps the log check below meaningful: the token really was in the request, so its
        // absence from the log comes from masking.
        EXPECT_EQ(peer().first(kind)->value(u"raw_segments"_s).toArray().at(2).toString(), kAuthToken);
    }
    // (Query values are masked as in every URL the transport logs.)
    const QString masked =
        u"https://listener.push.test/tenant/tenant-7/"_s + listenerTokenLogHash(kAuthToken) + u"/?version="_s;
    std::size_t maskedLines = 0;
    // The two parts of the token are searched for separately, because a line that split it at "$"
    // would pass a search for the whole.
    for (const auto& line : testsupport::loggedLines()) {
        EXPECT_FALSE(line.text.contains(u"listener-token-7f3a"_s)) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(u"secret-part"_s)) << line.text.toStdString();
        if (line.text.contains(masked))
            ++maskedLines;
    }
    // Started, headers, finished... for each of the two requests.
    EXPECT_GE(maskedLines, 4u);
}

// A hostile listener service (the push stand-in plays one): a registration reply of 1 GiB of zeros
// gzip-compressed to about 1 MB and made as it is sent, and one that trickles a byte every 200 ms
// forever. Each fails the registration as a network failure (status 0) in bounded time, the REST
// request's bound logged in words; the time limit is shortened to 2 s through its setting.
TEST_F(ListenerServiceExchanges, HostileRepliesFailTheRegistrationAtTheirBounds) {
    // Set before the loop so that both registrations run under it. The 2 is also the number
    // expected in the logged sentence of the second case.
    testsupport::BoundSettings settings;
    settings.set(hq_bounds::kRestTimeLimitKey, 2);
    struct Case {
        const char* name;
        QJsonObject plan;
        QString logged;
    };
    // Both cases end with the same error, so only the logged sentence shows which bound stopped
    // them. The first passes the size limit once unpacked. The second stays tiny, about ten bytes
    // in 2 seconds at one every 0.2, and keeps making progress, so only a limit on the total time
    // can end it.
    const Case cases[] = {
        {"gzip bomb", QJsonObject{{u"gzip_bomb"_s, 1024}},
         u"The server's reply is larger than the limit of 1 MB for the REST request."_s},
        {"endless trickle", QJsonObject{{u"trickle"_s, 0.2}},
         u"The server took longer than the limit of 2 seconds for the REST request."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer().setPlan(QJsonObject{{u"registration"_s, c.plan}});
        outcome = std::make_shared<Outcome>();
        // The returned handle is dropped at once; the exchange must still run to its end and
        // report.
        ASSERT_TRUE(registerDevice());
        ASSERT_TRUE(waitForOne());
        ASSERT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error->domain(), kListenerServiceErrorDomain);
        EXPECT_EQ(outcome->error->code(), 0);
        EXPECT_FALSE(testsupport::loggedLinesContaining(c.logged).empty());
    }
}

// A request without a URL fails before it starts: the handle is null and the reason comes through
// the error argument, not through the callbacks. A caller that only waits for a callback would
// wait forever.
TEST_F(ListenerServiceExchanges, NoUrlNoRequest) {
    fnd::Error error;
    auto handle = ListenerServiceManager::deviceRegistrationStatusWithTenantId(
        u"tenant-7"_s, u"ftp://nowhere"_s, kAuthToken, u"v1"_s, success(), failure(), engine, &error);
    EXPECT_FALSE(handle);
    // -1 keeps this case apart from a network failure, which has code 0, and from the HTTP
    // statuses.
    EXPECT_EQ(error.code(), -1);
    EXPECT_TRUE(error.localizedDescription().contains(u"device status registration query"_s));
    // Draining first gives a wrongly queued callback the chance to run, so that the zero count
    // below means something.
    testsupport::drainMainQueue();
    EXPECT_EQ(outcome->successes + outcome->failures, 0);
    EXPECT_TRUE(peer().records().empty());
}

} // namespace listener_service_test
