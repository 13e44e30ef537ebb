// Asynchronous commands against the scripted server: one outcome per command whatever the reply,
// where callbacks run, SendMail's forms by version, Ping's time-out, cancelling, and OPTIONS with
// other credentials.
#include "StubTestSupport.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/ServerNameParser.h"

#include <mutex>

namespace async_commands_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

namespace {

// Counts what a request object was told, and on which thread.
struct Outcomes {
    // Callbacks run on another thread than the test's, so the counts and results below are written
    // under this lock. It is not recursive: total() takes it, so code already holding it must not
    // call total().
    std::mutex lock;
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Parser> reply;
    std::optional<fnd::Error> error;
    bool onMainThread = false;

    int total() {
        std::lock_guard guard(lock);
        return successes + failures;
    }
    // The callbacks capture this object by address, so it has to outlive them. Attach before
    // handing the request to the engine, or an early outcome could go uncounted.
    void attach(AsyncOperationRequest& request, bool throwOnSuccess = false) {
        request.setSuccessCallback(
            [this, throwOnSuccess](const auto&, const std::shared_ptr<Parser>& parsed) {
                {
                    std::lock_guard guard(lock);
                    ++successes;
                    reply = parsed;
                    onMainThread = onMainThread || fnd::DispatchQueue::isMainThread();
                }
                // Thrown after the success is counted and the lock released. If the engine
                // answered the exception with a failure callback, total() would reach 2 and
                // settledOnce() would return false.
                if (throwOnSuccess)
                    throw std::runtime_error("the caller's own callback failed");
            });
        request.setFailureCallback([this](const auto&, const fnd::Error& failure) {
            std::lock_guard guard(lock);
            ++failures;
            error = failure;
            onMainThread = onMainThread || fnd::DispatchQueue::isMainThread();
        });
    }
    // Waits for the first outcome, then briefly for a second one that must not come.
    bool settledOnce() {
        if (!testsupport::waitUntil([this] { return total() > 0; }, 20))
            return false;
        // The result is ignored because running into the 0.3 second limit is the good case. The
        // count decides: 1 gives true, while a success followed by a failure gives 2 and therefore
        // false.
        testsupport::waitUntil([this] { return total() > 1; }, 0.3);
        return total() == 1;
    }
};

} // namespace

using AsyncCommands = StubEngineTest;

TEST_F(AsyncCommands, EveryReplyGivesExactlyOneOutcomeOffTheMainThread) {
    struct Case {
        const char* name;
        easstub::Reply reply;
        bool success;
        // Empty for the successful case. Calling an empty std::function throws, so the loop uses
        // it only when success is false.
        std::function<bool(const fnd::Error&)> expected;
    };
    // The length is given because the data holds a zero byte: without it the array would end
    // there, after 3 bytes instead of 6.
    const QByteArray garbage("\x03\x01\x6a\x00\x45\x99", 6);
    auto plain = [&](int status, QMap<QString, QString> headers = {}, QByteArray body = {}) {
        return reply(u"Settings"_s, status, std::move(headers), std::move(body));
    };
    easstub::Reply dropped = plain(200);
    dropped.close = true;
    const QMap<QString, QString> wbxml{{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}};
    // Status alone does not decide the error. A 200 fails when its body is empty, has another
    // content type or cannot be parsed, and a 451 is a redirect only when X-MS-Location is
    // present; otherwise it counts as an invalid response.
    const Case cases[] = {
        {"200 WBXML",
         easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-user-information.xml"_s),
         true,
         {}},
        {"200 WBXML empty", plain(200, wbxml), false, isActiveSyncInvalidResponseError},
        {"200 HTML", plain(200, {{u"Content-Type"_s, u"text/html"_s}}, "<p>hi</p>"), false,
         isActiveSyncInvalidResponseError},
        {"200 unreadable", plain(200, wbxml, garbage), false,
         [](const fnd::Error& e) {
             return e.code() == 8 && e.domain() == QStringView(kActiveSyncErrorDomain);
         }},
        {"403", plain(403), false, isActiveSyncProvisionError},
        {"409", plain(409), false, isActiveSyncConflictResponseError},
        {"449", plain(449), false, isActiveSyncProvisionError},
        {"451 redirect",
         plain(451, {{u"X-MS-Location"_s, u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s}}),
         false, [](const fnd::Error& e) { return serverNameParserFromRedirectError(e) != nullptr; }},
        {"451 without location", plain(451), false, isActiveSyncInvalidResponseError},
        {"500 with X-MS-RP", plain(500, {{u"X-MS-RP"_s, u"1"_s}}), false, isActiveSyncInvalidResponseError},
        {"503 throttled", plain(503, {{u"X-MS-ASThrottle"_s, u"x"_s}}), false,
         isActiveSyncInvalidResponseError},
        {"connection dropped", dropped, false, isNetworkStackNetworkError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::enqueue(c.reply);
        // A connection closed without a reply is tried once more on a new connection.
        if (c.reply.close)
            easstub::enqueue(c.reply);
        Outcomes outcomes;
        auto request = std::make_shared<AsyncSettingsRequest>();
        request->requestUserInformation = true;
        outcomes.attach(*request);
        // A reply that will be rejected still gives a handle here; the error arrives only through
        // the failure callback.
        ASSERT_TRUE(engine->asyncSettingsCommand(request));
        ASSERT_TRUE(outcomes.settledOnce());
        EXPECT_FALSE(outcomes.onMainThread);
        EXPECT_EQ(outcomes.successes, c.success ? 1 : 0);
        if (c.success) {
            ASSERT_TRUE(std::dynamic_pointer_cast<SettingsResponse>(outcomes.reply));
            EXPECT_EQ(std::dynamic_pointer_cast<SettingsResponse>(outcomes.reply)->status(), 1);
        } else {
            ASSERT_TRUE(outcomes.error);
            EXPECT_TRUE(c.expected(*outcomes.error)) << outcomes.error->description().toStdString();
        }
    }
}

// A caller's success callback that throws does not get a failure callback after it.
TEST_F(AsyncCommands, ThrowingSuccessCallbackIsNotFollowedByAFailure) {
    easstub::enqueue(
        easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-user-information.xml"_s));
    Outcomes outcomes;
    auto request = std::make_shared<AsyncSettingsRequest>();
    outcomes.attach(*request, true);
    engine->asyncSettingsCommand(request);
    // The 0.3 second wait inside settledOnce() gives a wrong second callback time to show up;
    // checking the counts at once could miss it.
    ASSERT_TRUE(outcomes.settledOnce());
    EXPECT_EQ(outcomes.successes, 1);
    EXPECT_EQ(outcomes.failures, 0);
}

// Version 12.1 posts the raw MIME text and puts its options in the URL; 14.0 wraps the message in
// WBXML, so the client id and the save-in-sent flag move into the body. Each case sets the version
// on the engine, then checks the path, content type and body that the server received.
TEST_F(AsyncCommands, SendMailFormsFollowTheVersion) {
    const QString mime = u"Subject: hi\r\n\r\nbody\r\n"_s;
    struct Case {
        QString version;
        qint32 type;
        // The id 5:1&Cmd=Delete must arrive as 5%3A1%26Cmd%3DDelete; unescaped, it would add a
        // second Cmd parameter to the query. The collection id mail%2FINBOX is given already
        // escaped and must not turn into mail%252FINBOX.
        QString itemId;
        QString pathStart;
        QString contentType;
    };
    const Case cases[] = {
        {u"12.1"_s,
         0,
         {},
         u"/Microsoft-Server-ActiveSync?Cmd=SendMail&SaveInSent=T&User=alice&"_s,
         u"message/rfc822"_s},
        {u"12.1"_s, MESSAGE_TYPE_SMARTREPLY, u"5:1&Cmd=Delete"_s,
         u"/Microsoft-Server-ActiveSync?Cmd=SmartReply&User=alice&DeviceId=STUB0001&DeviceType=Linuxbox"
         u"&ItemId=5%3A1%26Cmd%3DDelete&CollectionId=mail%2FINBOX&SaveInSent=T"_s,
         u"message/rfc822"_s},
        {u"14.0"_s,
         0,
         {},
         u"/Microsoft-Server-ActiveSync?Cmd=SendMail&User=alice&"_s,
         u"application/vnd.ms-sync.wbxml"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathStart.toStdString());
        // Clears the requests recorded so far, so that the size check below counts this case's
        // request alone.
        easstub::reset();
        ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
            ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(c.version,
                                                                                       u"SendMail"_s)));
        easstub::enqueue(reply(u"*"_s, 200));
        Outcomes outcomes;
        auto request = std::make_shared<AsyncSendMailRequest>(mime, c.type, c.itemId, u"mail%2FINBOX"_s,
                                                              QString(), u"client-1"_s, QString(), false);
        outcomes.attach(*request);
        engine->sendMailAsynchronous(request, 30);
        ASSERT_TRUE(outcomes.settledOnce());
        EXPECT_EQ(outcomes.successes, 1);
        // An empty 200 is a success without a parsed reply here, while an empty WBXML 200 to
        // Settings is a failure.
        EXPECT_FALSE(outcomes.reply);
        const auto sent = easstub::requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].path.startsWith(c.pathStart)) << sent[0].path.toStdString();
        EXPECT_EQ(sent[0].header(u"Content-Type"_s), c.contentType);
        if (c.version == u"12.1")
            EXPECT_EQ(sent[0].body, mime.toUtf8());
        else
            EXPECT_TRUE(
                wbxmlToXmlOrEmpty(sent[0].body)
                    .startsWith(
                        u"<SendMail xmlns=\"ComposeMail:\"><ClientId>client-1</ClientId><SaveInSentItems/>"_s))
                << wbxmlToXmlOrEmpty(sent[0].body).toStdString();
    }
    // A 200 reply with a non-WBXML body is an invalid response, also for SendMail.
    easstub::enqueue(reply(u"*"_s, 200, {{u"Content-Type"_s, u"text/html"_s}}, "<p>no</p>"));
    // The engine still has version 14.0 from the last case, so this message goes out in the WBXML
    // form.
    Outcomes outcomes;
    auto request = std::make_shared<AsyncSendMailRequest>(mime, 0, QString(), QString(), QString(), u"c"_s,
                                                          QString(), false);
    outcomes.attach(*request);
    engine->sendMailAsynchronous(request, 30);
    ASSERT_TRUE(outcomes.settledOnce());
    ASSERT_TRUE(outcomes.error);
    EXPECT_TRUE(isActiveSyncInvalidResponseError(*outcomes.error));
}

TEST_F(AsyncCommands, PingTimesOutAfterItsHeartbeatAndAnswersOnThePingQueue) {
    easstub::enqueue(easstub::Reply{
        u"Ping"_s,
        200,
        {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}},
        testsupport::xmlToWbxml(testsupport::readFixture(u"activesync/ping/reply-changes.xml"_s))
            .value_or(QByteArray()),
        {},
        0,
        false});
    std::atomic<int> outcomes{0};
    std::atomic<bool> onPingQueue{false};
    auto ping = std::make_shared<AsyncPingRequest>(
        std::vector<PingRequestFolder>{PingRequestFolder(u"mail%2FINBOX"_s, u"Email"_s)}, 480,
        [&](const auto&, const std::shared_ptr<Parser>& reply) {
            // Set before the count is raised: the test waits for outcomes and then reads this
            // flag, so the other order could let it read a stale false. It is true only for the
            // right queue together with a PingResponse, and stays false if the failure callback
            // ran instead.
            onPingQueue = engine->pingCallbackDispatchQueue()->isCurrent() &&
                          std::dynamic_pointer_cast<PingResponse>(reply);
            ++outcomes;
        },
        [&](const auto&, const fnd::Error&) { ++outcomes; });
    const auto handle = engine->pingAsynchronous(ping);
    ASSERT_TRUE(handle && handle->httpRequest());
    // The client waits 15 seconds longer than the heartbeat: 480 + 15 = 495. With a limit below
    // 480, a ping with nothing to report would time out locally before the server's answer was
    // due.
    EXPECT_DOUBLE_EQ(handle->httpRequest()->settings().timeOutSeconds, 495);
    EXPECT_EQ(handle->operationName(), u"Ping"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 20));
    EXPECT_TRUE(onPingQueue);
    const auto sent = received(u"Ping"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header(u"Connection"_s), u"close"_s);
    EXPECT_TRUE(sent[0].header(u"X-MS-PolicyKey"_s).isEmpty());
    EXPECT_EQ(
        wbxmlToXmlOrEmpty(sent[0].body),
        u"<Ping "
        u"xmlns=\"Ping:\"><HeartbeatInterval>480</HeartbeatInterval><Folders><Folder><Id>mail%2FINBOX</Id>"
        u"<Class>Email</Class></Folder></Folders></Ping>"_s);
}

TEST_F(AsyncCommands, CancellingEndsWithNoOutcomeOrWithOneCancellationFailure) {
    for (const bool withDelegates : {false, true}) {
        SCOPED_TRACE(withDelegates);
        easstub::Reply slow =
            easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-user-information.xml"_s);
        // Holds the reply back long enough for the cancel to hit a request that is still in
        // flight.
        slow.delay = 1.5;
        easstub::enqueue(slow);
        Outcomes outcomes;
        auto request = std::make_shared<AsyncSettingsRequest>();
        outcomes.attach(*request);
        const auto handle = engine->asyncSettingsCommand(request);
        // Wait until the server has the request; cancelling earlier might stop it before it was
        // sent, which is a different path.
        ASSERT_TRUE(testsupport::waitUntil([] { return !received(u"Settings"_s).empty(); }, 10));
        if (withDelegates) {
            handle->cancelOperationWithCancelDelegateInvoked();
            ASSERT_TRUE(outcomes.settledOnce());
            ASSERT_TRUE(outcomes.error);
            EXPECT_EQ(outcomes.error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
            EXPECT_EQ(outcomes.error->code(), HQRequestCancelledErrorType);
        } else {
            handle->cancelOperation();
            // 2.5 seconds is longer than the reply's 1.5 second delay, so a reply that slipped
            // through after the cancel would still be counted here.
            EXPECT_FALSE(testsupport::waitUntil([&] { return outcomes.total() > 0; }, 2.5));
        }
        EXPECT_TRUE(handle->isCancelled());
        // Without this the second round would find the first round's Settings request, pass its
        // wait at once and could cancel too early.
        easstub::reset();
    }
}

// The empty QString is the missing value. The error arrives through the failure callback, as a
// server error would, and the returned handle exists but has no HTTP request behind it.
TEST_F(AsyncCommands, RequestWithoutARequiredValueIsNotSent) {
    Outcomes outcomes;
    auto request = std::make_shared<AsyncEmptyFolderContentsRequest>(QString(), false);
    outcomes.attach(*request);
    const auto handle = engine->emptyFolderContentsWithRequest(request);
    ASSERT_TRUE(outcomes.settledOnce());
    ASSERT_TRUE(outcomes.error);
    EXPECT_EQ(outcomes.error->code(), 8);
    EXPECT_FALSE(handle->httpRequest());
    EXPECT_TRUE(received(u"ItemOperations"_s).empty());
}

TEST_F(AsyncCommands, OptionsWithOtherCredentials) {
    std::atomic<int> successes{0};
    std::shared_ptr<ServerCapabilities> capabilities;
    // Sends one OPTIONS request and returns the Authorization header the server saw. If no request
    // arrived it returns a marker that is not empty, so a request that was never sent cannot pass
    // for one sent without the header.
    auto check = [&](const QString& user) {
        easstub::reset();
        successes = 0;
        engine->sendHttpOptionsAsynchronousWithUsername(
            user, {}, u"pw"_s,
            [&](const auto&, const std::shared_ptr<ServerCapabilities>& caps) {
                // Stored before the count goes up, because the test reads it once it has seen the
                // count reach 1.
                capabilities = caps;
                ++successes;
            },
            [](const auto&, const fnd::Error&) {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return successes.load() == 1; }, 10));
        const auto sent = received(u"OPTIONS"_s);
        return sent.empty() ? u"<none>"_s : sent[0].header(u"Authorization"_s);
    };
    EXPECT_EQ(check(u"bob"_s), u"Basic "_s + QString::fromLatin1(QByteArray("bob:pw").toBase64()));
    // With no user name the header is left out, although a password is still passed.
    EXPECT_TRUE(check({}).isEmpty());
    ASSERT_TRUE(capabilities);
    EXPECT_TRUE(capabilities->serverSupportsCommand(u"Sync"_s));
    // The engine's own credentials stay.
    EXPECT_EQ(engine->authorizationHeaderValue(),
              u"Basic "_s + QString::fromLatin1(QByteArray("alice:secret").toBase64()));
}

} // namespace async_commands_test
