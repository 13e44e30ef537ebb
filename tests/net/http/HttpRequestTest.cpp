// HQHTTPRequest against the scripted python3 server: running, callbacks, time-outs, cancelling,
// redirects, cookies, body and length handling.
#include "HttpTestSupport.h"
#include "LogCapture.h"
#include "platform/foundation/Codec.h"
#include "platform/net/HttpCookie.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <functional>

namespace http_request_test {

using namespace Qt::StringLiterals;

TEST_F(HttpTest, SynchronousGetReadsStatusHeadersAndBody) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    request->addRequestHeader(u"X-Test"_s, u"one"_s);
    auto outcome = watch(request);
    request->startSynchronous();
    ASSERT_FALSE(request->error()) << request->error()->description().toStdString();
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(request->responseStatusMessage(), u"HTTP/1.1 200 OK"_s);
    EXPECT_EQ(request->responseHeaderValue(u"content-type"_s), u"application/json; charset=utf-8"_s);
    EXPECT_EQ(request->responseEncoding(), fnd::kUTF8StringEncoding);
    const QJsonObject echo = echoOf(request);
    EXPECT_EQ(echo[u"method"_s].toString(), u"GET"_s);
    const QJsonObject headers = echo[u"headers"_s].toObject();
    EXPECT_EQ(headers[u"X-Test"_s].toString(), u"one"_s);
    EXPECT_EQ(headers[u"Accept-Encoding"_s].toString(), u"gzip"_s);
    EXPECT_TRUE(headers[u"User-Agent"_s].toString().startsWith(u"TekuMail/"_s));
    // libcurl adds nothing of its own.
    EXPECT_FALSE(headers.contains(u"Accept"_s));
    EXPECT_FALSE(headers.contains(u"Expect"_s));
    // The completion runs on the main thread, which is this one: already delivered.
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_EQ(outcome->failures, 0);
}

// The transport's own fields stay off the wire whatever the method: "Accept" never, "Expect" and
// "Content-Type" neither with a body (where libcurl would add them) nor without one; the caller's
// own "Content-Type" goes as given. The same request is sent twice, so that the second one runs on
// the connection's kept transport handle.
TEST_F(HttpTest, TransportAddsNoFieldsOfItsOwnForAnyMethod) {
    struct Case {
        const char* name;
        QString method;
        QByteArray body;
        QString contentType;
    };
    const Case cases[] = {
        {"GET", u"GET"_s, {}, {}},
        {"PUT without a body", u"PUT"_s, {}, {}},
        {"OPTIONS", u"OPTIONS"_s, {}, {}},
        {"POST without a body", u"POST"_s, {}, {}},
        {"PUT with a body", u"PUT"_s, "payload", {}},
        {"POST with a body and its type", u"POST"_s, "payload", u"text/plain"_s},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
            request->setRequestMethod(c.method);
            if (!c.contentType.isEmpty())
                request->addRequestHeader(u"Content-Type"_s, c.contentType);
            if (!c.body.isEmpty())
                request->appendPostData(c.body);
            request->startSynchronous();
            ASSERT_FALSE(request->error()) << request->error()->description().toStdString();
            const QJsonObject echo = echoOf(request);
            EXPECT_EQ(echo[u"method"_s].toString(), c.method);
            EXPECT_EQ(echo[u"body"_s].toString(), QString::fromUtf8(c.body));
            const QJsonObject headers = echo[u"headers"_s].toObject();
            EXPECT_FALSE(headers.contains(u"Accept"_s));
            EXPECT_FALSE(headers.contains(u"Expect"_s));
            if (c.contentType.isEmpty())
                EXPECT_FALSE(headers.contains(u"Content-Type"_s));
            else
                EXPECT_EQ(headers[u"Content-Type"_s].toString(), c.contentType);
        }
    }
}

TEST_F(HttpTest, ActivityIndicatorHidesHalfASecondAfterTheLastTransferEnds) {
    // Requests in a row keep it shown; it goes half a second after the last one, not before.
    for (int i = 0; i < 5; ++i) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/%1"_s.arg(i)));
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        EXPECT_TRUE(HQHTTPRequest::isNetworkActivityIndicatorVisible());
    }
    QElapsedTimer sinceLast;
    sinceLast.start();
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !HQHTTPRequest::isNetworkActivityIndicatorVisible(); }, 5));
    EXPECT_GE(sinceLast.elapsed(), 400);

    // A transfer that starts and ends again while a hide is pending moves the hide along.
    auto first = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/a"_s));
    first->startSynchronous();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sinceFirst.elapsed() >= 300; }, 5));
    auto second = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/b"_s));
    second->startSynchronous();
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !HQHTTPRequest::isNetworkActivityIndicatorVisible(); }, 5));
    EXPECT_GE(sinceSecond.elapsed(), 400);
}

TEST_F(HttpTest, AsynchronousRequestsCallBackOnceOnTheMainThread) {
    std::vector<HQHTTPRequestPtr> requests;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 6; ++i) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/%1"_s.arg(i)));
        outcomes.push_back(watch(request));
        requests.push_back(request);
        request->startAsynchronous();
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(),
                               [](const auto& o) { return o->total() > 0; });
        },
        20));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(outcomes[i]->completions, 1);
        EXPECT_EQ(outcomes[i]->failures, 0);
        EXPECT_TRUE(outcomes[i]->onMainThread);
        EXPECT_EQ(echoOf(requests[i])[u"path"_s].toString(), u"/echo/%1"_s.arg(i));
    }
}

TEST_F(HttpTest, PostSendsTheBodyWithItsLengthOnAFreshConnection) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    request->appendPostData("0123456789");
    auto outcome = runAsync(request);
    ASSERT_EQ(outcome->completions, 1);
    const QJsonObject echo = echoOf(request);
    EXPECT_EQ(echo[u"method"_s].toString(), u"POST"_s); // a GET with a body goes as POST
    EXPECT_EQ(echo[u"body"_s].toString(), u"0123456789"_s);
    EXPECT_EQ(echo[u"headers"_s].toObject()[u"Content-Length"_s].toString(), u"10"_s);
    EXPECT_FALSE(echo[u"headers"_s].toObject().contains(u"Content-Type"_s));
    EXPECT_FALSE(request->connectionID());
}

TEST_F(HttpTest, CompressedBodyIsSentGzipped) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldCompressRequestBody = true; });
    request->appendPostData(QByteArray(1000, 'x'));
    request->startSynchronous();
    const QJsonObject headers = echoOf(request)[u"headers"_s].toObject();
    EXPECT_EQ(headers[u"Content-Encoding"_s].toString(), u"gzip"_s);
    EXPECT_LT(headers[u"Content-Length"_s].toString().toInt(), 100);
}

TEST_F(HttpTest, StalledServerTimesOutWithCodeTwoAfterRetries) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = 0.6;
        settings.numberOfTimesToRetryOnTimeout = 1;
    });
    int starts = 0;
    request->setStartedBlock([&] { ++starts; });
    auto outcome = runAsync(request);
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->completions, 0);
    EXPECT_EQ(request->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_EQ(request->error()->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(starts, 2);
}

TEST_F(HttpTest, SynchronousRequestTimesOutToo) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
    request->changeSettings([&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = 0.5; });
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_FALSE(request->inProgress());
}

// The status checks behind the time-outs are shared by the requests running on a loop and stay on
// a while after one ends: requests at once and requests right after a finished one are each checked.
TEST_F(HttpTest, RequestsAtOnceAndInARowEachTimeOut) {
    const auto stalled = [](double timeOut) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
        request->changeSettings([&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = timeOut; });
        return request;
    };
    auto quick = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    quick->startSynchronous();
    EXPECT_EQ(quick->responseStatusCode(), 200);
    auto afterQuick = stalled(0.5);
    afterQuick->startSynchronous();
    ASSERT_TRUE(afterQuick->error());
    EXPECT_EQ(afterQuick->error()->code(), HQRequestTimedOutErrorType);

    // The shorter time-out, of the request started second, ends it while the first still waits.
    auto longer = stalled(3.0);
    auto shorter = stalled(0.5);
    auto longerOutcome = watch(longer);
    auto shorterOutcome = watch(shorter);
    QElapsedTimer elapsed;
    elapsed.start();
    longer->startAsynchronous();
    shorter->startAsynchronous();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shorterOutcome->total() > 0; }, 20));
    EXPECT_EQ(longerOutcome->total(), 0);
    EXPECT_LT(elapsed.elapsed(), 2500);
    ASSERT_TRUE(testsupport::waitUntil([&] { return longerOutcome->total() > 0; }, 20));
    EXPECT_EQ(shorterOutcome->failures, 1);
    EXPECT_EQ(longerOutcome->failures, 1);
    EXPECT_EQ(shorter->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_EQ(longer->error()->code(), HQRequestTimedOutErrorType);
    EXPECT_GE(elapsed.elapsed(), 2900);
}

// A synchronous request holds its worker until the server answers: when the workers stop (the end
// of the process) one waiting for a stalled server ends as cancelled, and one that a queued block
// starts while they stop fails as cancelled at once; the stop leaves no block running.
TEST_F(HttpTest, SynchronousRequestsEndCancelledWhenTheWorkersStop) {
    struct Runs {
        std::shared_ptr<HQHTTPRequest> waiting =
            HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
        std::shared_ptr<HQHTTPRequest> queued =
            HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
        std::atomic<int> ended{0};
    };
    const auto runs = std::make_shared<Runs>();
    const auto queue = fnd::DispatchQueue::createSerial(u"com.example.synchronous-requests"_s);
    queue->async([runs] {
        runs->waiting->startSynchronous();
        ++runs->ended;
    });
    queue->async([runs] {
        runs->queued->startSynchronous();
        ++runs->ended;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs->waiting->inProgress(); }));

    fnd::stopDispatchWorkers();
    EXPECT_FALSE(fnd::dispatchWorkLeftRunning());
    EXPECT_EQ(runs->ended.load(), 2);
    for (const auto& request : {runs->waiting, runs->queued}) {
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), HQRequestCancelledErrorType);
        EXPECT_FALSE(request->inProgress());
    }
    // After the stop, synchronous requests run again.
    auto later = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    later->startSynchronous();
    EXPECT_EQ(later->responseStatusCode(), 200);
}

TEST_F(HttpTest, CancelReportsCodeFourOnceAndClearDelegatesReportsNothing) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
    auto outcome = watch(request);
    request->startAsynchronous();
    request->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->total() > 0; }));
    EXPECT_EQ(request->error()->code(), HQRequestCancelledErrorType);
    request->cancel(); // after the end: nothing
    fnd::MainLoop::runFor(0.2);
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->completions, 0);

    auto silent = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
    auto silentOutcome = watch(silent);
    silent->startAsynchronous();
    silent->clearDelegatesAndCancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent->isFinished(); }));
    fnd::MainLoop::runFor(0.2);
    EXPECT_EQ(silentOutcome->total(), 0);
}

TEST_F(HttpTest, CallbacksThatCancelOrFailAgainDoNotReportTwice) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    int completions = 0;
    int failures = 0;
    request->setCompletionBlock([&] {
        ++completions;
        request->cancel();
        request->failWithError(HQHTTPRequest::sharedError(HQConnectionFailureErrorType));
    });
    request->setFailedBlock([&] { ++failures; });
    request->startAsynchronous();
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions > 0; }));
    fnd::MainLoop::runFor(0.3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, 0);
}

TEST_F(HttpTest, ConnectionRefusedFailsWithCodeOne) {
    auto request = HQHTTPRequest::requestWithURL(makeUrl(u"http://127.0.0.1:1/x"_s));
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQConnectionFailureErrorType);
}

TEST_F(HttpTest, ClosedConnectionIsRetriedOnceWhenAsynchronousOnly) {
    const QString path = u"/close"_s;
    auto request = HQHTTPRequest::requestWithURL(httpUrl(path));
    auto outcome = runAsync(request);
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(request->error()->code(), HQConnectionFailureErrorType);
    EXPECT_EQ(request->status().retryCount, 1);

    auto sync = HQHTTPRequest::requestWithURL(httpUrl(path));
    sync->startSynchronous();
    ASSERT_TRUE(sync->error());
    EXPECT_EQ(sync->status().retryCount, 0);
}

TEST_F(HttpTest, ContentLengthIsDecimal) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/length?value=010"_s));
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    EXPECT_EQ(request->status().contentLength, 10u);
    EXPECT_EQ(request->responseData()->size(), 10);
}

// Redirects -----------------------------------------------------------------------------------------

TEST_F(HttpTest, RedirectOfAPostBecomesAGetWithOnlyUserAgentAndAccept) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/redirect?code=302&to=/echo"_s));
    request->appendPostData("body");
    request->addRequestHeader(u"Accept"_s, u"text/plain"_s);
    request->addRequestHeader(u"X-Other"_s, u"1"_s);
    int redirected = 0;
    request->setRequestRedirectedBlock([&] { ++redirected; });
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    const QJsonObject echo = echoOf(request);
    EXPECT_EQ(echo[u"method"_s].toString(), u"GET"_s);
    EXPECT_EQ(echo[u"body"_s].toString(), QString());
    const QJsonObject headers = echo[u"headers"_s].toObject();
    EXPECT_EQ(headers[u"Accept"_s].toString(), u"text/plain"_s);
    EXPECT_FALSE(headers.contains(u"X-Other"_s));
    EXPECT_EQ(request->url()->absoluteString(), httpUrl(u"/echo"_s).absoluteString());
    EXPECT_EQ(redirected, 1);
}

TEST_F(HttpTest, RedirectRulesPerStatusAndMode) {
    struct Case {
        int code;
        bool rfc2616;
        bool follows;
        QString method;
    };
    const std::vector<Case> cases{{307, false, true, u"POST"_s}, {302, true, true, u"POST"_s},
                                  {303, true, true, u"GET"_s},   {301, false, true, u"GET"_s},
                                  {304, false, false, {}},       {305, false, false, {}},
                                  {308, false, false, {}}};
    for (const Case& c : cases) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/redirect?code=%1&to=/echo"_s.arg(c.code)));
        request->changeSettings(
            [&](HQHTTPRequestSettings& settings) { settings.shouldUseRFC2616RedirectBehaviour = c.rfc2616; });
        request->appendPostData("b");
        request->addRequestHeader(u"X-Kept"_s, u"yes"_s);
        request->startSynchronous();
        SCOPED_TRACE(c.code);
        ASSERT_FALSE(request->error());
        if (!c.follows) {
            EXPECT_EQ(request->responseStatusCode(), c.code);
            continue;
        }
        const QJsonObject echo = echoOf(request);
        EXPECT_EQ(echo[u"method"_s].toString(), c.method);
        EXPECT_EQ(echo[u"headers"_s].toObject().contains(u"X-Kept"_s), c.method == u"POST");
    }
}

TEST_F(HttpTest, TenRedirectsAreFollowedAndTheEleventhFails) {
    auto ten = HQHTTPRequest::requestWithURL(httpUrl(u"/chain/10"_s));
    ten->startSynchronous();
    ASSERT_FALSE(ten->error());
    EXPECT_EQ(ten->responseString(), u"end of chain"_s);
    auto eleven = HQHTTPRequest::requestWithURL(httpUrl(u"/chain/11"_s));
    eleven->startSynchronous();
    ASSERT_TRUE(eleven->error());
    EXPECT_EQ(eleven->error()->code(), HQTooMuchRedirectionErrorType);
}

TEST_F(HttpTest, ShouldRedirectOffDeliversTheRedirect) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/redirect?code=302&to=/echo"_s));
    request->changeSettings([&](HQHTTPRequestSettings& settings) { settings.shouldRedirect = false; });
    request->startSynchronous();
    EXPECT_EQ(request->responseStatusCode(), 302);
    EXPECT_EQ(request->responseHeaderValue(u"Location"_s), u"/echo"_s);
}

// The fields of an echo whose name is `name` ignoring case, as "name: value".
QStringList echoedFields(const QJsonObject& echo, const QString& name) {
    QStringList found;
    const QJsonObject headers = echo[u"headers"_s].toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            found << it.key() + u": "_s + it.value().toString();
    }
    return found;
}

TEST_F(HttpTest, CredentialsDoNotFollowARedirectToAnotherOriginWhateverTheirSpelling) {
    // 127.0.0.1 and localhost are different origins on the same server.
    const QString target = u"http://localhost:%1/echo"_s.arg(peers::httpPort());
    for (const QString& spelling : {u"Authorization"_s, u"authorization"_s, u"AUTHORIZATION"_s}) {
        SCOPED_TRACE(spelling.toStdString());
        auto request = HQHTTPRequest::requestWithURL(
            httpUrl(u"/redirect?code=307&to=%1"_s.arg(QString::fromUtf8(QUrl::toPercentEncoding(target)))));
        request->addRequestHeader(spelling, u"Basic c2VjcmV0OnNlY3JldA=="_s);
        request->addRequestHeader(u"X-Kept"_s, u"yes"_s);
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        EXPECT_EQ(echoedFields(echoOf(request), u"X-Kept"_s), QStringList{u"X-Kept: yes"_s});
        EXPECT_TRUE(echoedFields(echoOf(request), u"Authorization"_s).isEmpty());

        auto same = HQHTTPRequest::requestWithURL(httpUrl(u"/redirect?code=307&to=/echo"_s));
        same->addRequestHeader(spelling, u"Basic c2VjcmV0OnNlY3JldA=="_s);
        same->startSynchronous();
        EXPECT_EQ(echoedFields(echoOf(same), u"Authorization"_s).size(), 1);
    }
}

TEST_F(HttpTest, HeaderNamesAreOneFieldWhateverTheirSpelling) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    request->addRequestHeader(u"x-test"_s, u"first"_s);
    request->addRequestHeader(u"X-Test"_s, u"second"_s);
    request->setRequestHeaders([&] {
        auto headers = request->requestHeaders();
        headers.insert(u"user-agent"_s, u"Mine/1"_s); // replaces the default, not beside it
        return headers;
    }());
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    const QJsonObject echo = echoOf(request);
    EXPECT_EQ(echoedFields(echo, u"X-Test"_s), QStringList{u"X-Test: second"_s});
    EXPECT_EQ(echoedFields(echo, u"User-Agent"_s), QStringList{u"user-agent: Mine/1"_s});
    EXPECT_EQ(request->requestHeaders().size(), 3); // X-Test, user-agent, Accept-Encoding
}

// The response head as the request gives it: one field per name whatever its spelling, under the
// spelling first received (a common name sent in another case included), repeated fields joined
// with ", " in the order received; look-ups ignore case.
TEST_F(HttpTest, ResponseFieldsAreOnePerNameJoinedInOrder) {
    struct Case {
        const char* name;
        QString fields; // "Name:value|name:value", sent in that order
        QString key;    // the one key of the name in responseHeaders
        QString lookUp; // another spelling for responseHeaderValue
        QString value;
    };
    const Case cases[] = {
        {"a common name in another case", u"content-type:text/x-mine"_s, u"content-type"_s, u"Content-Type"_s,
         u"text/x-mine"_s},
        {"a field sent twice", u"X-Twice:a|X-Twice:b"_s, u"X-Twice"_s, u"x-twice"_s, u"a, b"_s},
        {"one name in three spellings", u"X-Mixed:1|x-MIXED:2|x-mixed:3"_s, u"X-Mixed"_s, u"X-MIXED"_s,
         u"1, 2, 3"_s},
        {"a common name sent twice, the second time in another case", u"Vary:Accept|vary:Cookie"_s, u"Vary"_s,
         u"VARY"_s, u"Accept, Cookie"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString query = QString::fromUtf8(QUrl::toPercentEncoding(c.fields));
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/fields?f=%1"_s.arg(query)));
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        const HQHeaderMap headers = request->responseHeaders();
        QStringList spellings;
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
            if (it.key().compare(c.key, Qt::CaseInsensitive) == 0)
                spellings.append(it.key());
        }
        EXPECT_EQ(spellings, QStringList{c.key});
        EXPECT_EQ(headers.value(c.key), c.value);
        EXPECT_EQ(request->responseHeaderValue(c.lookUp), c.value);
        EXPECT_EQ(request->responseHeaderValue(u"Content-Length"_s), u"6"_s); // "fields"
    }
}

// Cookies -------------------------------------------------------------------------------------------

TEST_F(HttpTest, CookiesAreStoredAndSentAsRfc6265Says) {
    HQHTTPRequest::setSessionCookies(std::nullopt);
    const QString cookies = QString::fromUtf8(QUrl::toPercentEncoding(
        u"plain=1|scoped=2; Path=/echo/a|secure=3; Secure|gone=4; Max-Age=0|foreign=5; Domain=example.com"_s));
    auto set = HQHTTPRequest::requestWithURL(httpUrl(u"/setcookie?c=%1"_s.arg(cookies)));
    set->startSynchronous();
    ASSERT_FALSE(set->error());
    EXPECT_EQ(set->responseCookies().size(), 4u); // the foreign domain is refused

    auto check = [&](const QString& path) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(path));
        request->startSynchronous();
        return echoOf(request)[u"headers"_s].toObject()[u"Cookie"_s].toString();
    };
    EXPECT_EQ(check(u"/echo"_s), u"plain=1"_s);
    EXPECT_EQ(check(u"/echo/a/b"_s), u"scoped=2; plain=1"_s);
    // A path that merely contains the cookie's path does not match, nor a Secure cookie over http.
    EXPECT_EQ(check(u"/echo/xa"_s), u"plain=1"_s);
    EXPECT_EQ(check(u"/x/echo/a"_s), QString());
}

// The session cookies the storage does not hold are sent from their own list after every change of
// it: added one by one, replaced, emptied and cleared.
TEST_F(HttpTest, SessionCookiesAreSentAfterEveryChangeOfTheirList) {
    HQHTTPRequest::setSessionCookies(std::nullopt);
    net::HttpCookieStorage::sharedStorage().removeAllCookies();
    const QString host = httpUrl(u"/"_s).host().value_or(QString());
    const auto cookie = [&](const QString& name, const QString& value) {
        return net::HttpCookie{name, value, host, u"/"_s, std::nullopt, false, false, true};
    };
    const auto sent = [&] {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
        request->startSynchronous();
        return echoOf(request)[u"headers"_s].toObject()[u"Cookie"_s].toString();
    };
    const struct {
        const char* step;
        std::function<void()> change;
        QString expected;
    } steps[] = {
        {"none yet", [] {}, QString()},
        {"one added", [&] { HQHTTPRequest::addSessionCookie(cookie(u"a"_s, u"1"_s)); }, u"a=1"_s},
        {"another added", [&] { HQHTTPRequest::addSessionCookie(cookie(u"b"_s, u"2"_s)); }, u"a=1; b=2"_s},
        {"replaced", [&] { HQHTTPRequest::setSessionCookies(std::vector{cookie(u"c"_s, u"3"_s)}); },
         u"c=3"_s},
        {"emptied", [] { HQHTTPRequest::setSessionCookies(std::vector<net::HttpCookie>{}); }, QString()},
        {"added after emptied", [&] { HQHTTPRequest::addSessionCookie(cookie(u"d"_s, u"4"_s)); }, u"d=4"_s},
        {"cleared", [] { HQHTTPRequest::setSessionCookies(std::nullopt); }, QString()},
        {"read after cleared", [] { (void)HQHTTPRequest::sessionCookies(); }, QString()},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        EXPECT_EQ(sent(), s.expected);
    }
    net::HttpCookieStorage::sharedStorage().removeAllCookies();
}

// Keep-alive and connections (python server, HTTP/1.1) ----------------------------------------------

TEST_F(HttpTest, KeepAliveHeaderDecidesReuse) {
    auto first = HQHTTPRequest::requestWithURL(httpUrl(u"/keepalive?value=timeout%3D5%2C%20max%3D100"_s));
    first->startSynchronous();
    EXPECT_TRUE(first->status().connectionCanBeReused);
    EXPECT_EQ(first->settings().persistentConnectionTimeoutSeconds, 5.0);
    auto few = HQHTTPRequest::requestWithURL(httpUrl(u"/keepalive?value=timeout%3D5%2C%20max%3D5"_s));
    few->startSynchronous();
    EXPECT_FALSE(few->status().connectionCanBeReused);
}

// Requests in a row on one kept-alive connection carry on with the stream of the one before: each
// reads its own head and body whatever the last one had (more fields, fewer, a HEAD's), fields an
// earlier request kept stay as they were (they share the bytes the stream received them in), a
// reply's size bound is its request's only, and after a cancelled or failed exchange the next
// request on that host gets its whole reply.
TEST_F(HttpTest, RequestsInARowOnOneConnectionEachReadTheirOwnReply) {
    const auto fields = [](const QString& list, const QString& method = u"GET"_s) {
        auto request = HQHTTPRequest::requestWithURL(
            httpUrl(u"/fields?f="_s + QString::fromUtf8(QUrl::toPercentEncoding(list))));
        request->setRequestMethod(method);
        runAsync(request);
        return request;
    };
    auto first = fields(u"X-First:one|X-Shared:a"_s);
    auto second = fields(u"X-Shared:b"_s);
    auto head = fields(u"X-Head:h"_s, u"HEAD"_s);
    auto afterHead = fields(u"X-After:1"_s);
    ASSERT_TRUE(first->connectionID());
    for (const auto& request : {second, head, afterHead})
        EXPECT_EQ(request->connectionID(), first->connectionID());
    EXPECT_EQ(first->responseHeaderValue(u"X-First"_s), u"one"_s);
    EXPECT_EQ(first->responseHeaderValue(u"X-Shared"_s), u"a"_s);
    EXPECT_EQ(second->responseHeaderValue(u"X-Shared"_s), u"b"_s);
    EXPECT_EQ(second->responseHeaderValue(u"X-First"_s), std::nullopt);
    EXPECT_EQ(second->responseString(), u"fields"_s);
    EXPECT_EQ(head->responseHeaderValue(u"X-Head"_s), u"h"_s);
    EXPECT_EQ(head->responseString(), QString());
    EXPECT_EQ(afterHead->responseHeaderValue(u"X-Head"_s), std::nullopt);
    EXPECT_EQ(afterHead->responseHeaderValue(u"X-After"_s), u"1"_s);
    EXPECT_EQ(afterHead->responseString(), u"fields"_s);

    // A bound on the size of one reply is that request's only: the next request on the connection
    // takes a longer reply without one, and one after that is held to a bound of its own.
    const auto bounded = [&](const QString& path, qint64 bound) {
        auto request = HQHTTPRequest::requestWithURL(httpUrl(path));
        request->changeSettings(
            [bound](HQHTTPRequestSettings& settings) { settings.maximumResponseBytes = bound; });
        runAsync(request);
        return request;
    };
    auto withinItsBound = bounded(u"/fields?f=X-Bound:6"_s, 6);
    EXPECT_FALSE(withinItsBound->error());
    EXPECT_EQ(withinItsBound->responseString(), u"fields"_s);
    auto unbounded = bounded(u"/echo"_s, 0);
    EXPECT_EQ(unbounded->connectionID(), first->connectionID());
    ASSERT_FALSE(unbounded->error());
    EXPECT_GT(unbounded->responseString().size(), 6);
    auto pastItsBound = bounded(u"/echo"_s, 10);
    ASSERT_TRUE(pastItsBound->error());
    EXPECT_EQ(pastItsBound->error()->code(), HQResponseTooLargeErrorType);

    // Cancelled on the wire, then failed by the server's closing without a reply: each time the next
    // request gets its own reply.
    auto stalled = HQHTTPRequest::requestWithURL(httpUrl(u"/stall?seconds=20"_s));
    auto stalledOutcome = watch(stalled);
    stalled->startAsynchronous();
    fnd::MainLoop::runFor(0.3);
    stalled->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stalledOutcome->total() > 0; }));
    EXPECT_EQ(stalled->error()->code(), HQRequestCancelledErrorType);
    auto afterCancel = fields(u"X-Next:n"_s);
    EXPECT_EQ(afterCancel->responseHeaderValue(u"X-Next"_s), u"n"_s);
    EXPECT_EQ(afterCancel->responseString(), u"fields"_s);
    auto closed = HQHTTPRequest::requestWithURL(httpUrl(u"/close"_s));
    runAsync(closed);
    EXPECT_TRUE(closed->error());
    auto afterFailure = fields(u"X-Last:z"_s);
    EXPECT_FALSE(afterFailure->error());
    EXPECT_EQ(afterFailure->responseHeaderValue(u"X-Last"_s), u"z"_s);
    EXPECT_EQ(afterFailure->responseHeaderValue(u"X-Next"_s), std::nullopt);
    EXPECT_EQ(afterFailure->responseString(), u"fields"_s);
}

TEST_F(HttpTest, AuthorizationIsNeverLogged) {
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    request->addRequestHeader(u"Authorization"_s, u"Basic dG9wOnNlY3JldA=="_s);
    request->startSynchronous();
    const auto lines = testsupport::loggedLinesContaining(u"Authorization header"_s);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : testsupport::loggedLines()) {
        EXPECT_FALSE(line.text.contains(u"dG9wOnNlY3JldA"_s));
        EXPECT_FALSE(line.text.contains(fnd::sha256Hex("Basic dG9wOnNlY3JldA==")));
    }
    EXPECT_TRUE(lines.front().text.contains(u"scheme=Basic"_s));
}

TEST_F(HttpTest, UrlsInLogLinesShowNeitherPasswordsNorQueryValues) {
    auto request = HQHTTPRequest::requestWithURL(makeUrl(
        u"http://alice:pw-5512@127.0.0.1:%1/redirect?code=302&to=%2"_s.arg(peers::httpPort())
            .arg(QString::fromUtf8(QUrl::toPercentEncoding(u"/echo?User=alice&DeviceId=DEV-8841"_s)))));
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    EXPECT_EQ(echoOf(request)[u"path"_s].toString(), u"/echo?User=alice&DeviceId=DEV-8841"_s);
    const auto lines = testsupport::loggedLines();
    ASSERT_FALSE(testsupport::loggedLinesContaining(u"User=***&DeviceId=***"_s).empty());
    for (const auto& line : lines) {
        for (const QString& secret : {u"pw-5512"_s, u"code=302"_s, u"User=alice"_s, u"DEV-8841"_s})
            EXPECT_FALSE(line.text.contains(secret)) << line.text.toStdString();
    }
}

TEST_F(HttpTest, TheOwnersUrlTextStandsInForTheUrlInLogLinesUntilARedirect) {
    // A path that carries a secret: the log lines show the owner's text (query values still masked).
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/token-secret-77?v=1"_s));
    request->changeSettings([](HQHTTPRequestSettings& settings) {
        settings.loggedURLString = u"http://127.0.0.1/echo/masked-token-a1?v=1"_s;
    });
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    EXPECT_EQ(echoOf(request)[u"path"_s].toString(), u"/echo/token-secret-77?v=1"_s);
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"/echo/masked-token-a1?v=***"_s).empty());

    // The text named the URL being left: after a redirect the lines show the server's target.
    auto redirected = HQHTTPRequest::requestWithURL(
        httpUrl(u"/redirect?code=302&to=%1"_s.arg(u"/echo/after-redirect-b2"_s)));
    redirected->changeSettings(
        [](HQHTTPRequestSettings& settings) { settings.loggedURLString = u"http://127.0.0.1/masked-b2"_s; });
    redirected->startSynchronous();
    ASSERT_FALSE(redirected->error());
    EXPECT_TRUE(redirected->settings().loggedURLString.isEmpty());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"/masked-b2"_s).empty());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"[STATUS] Request finished: "_s).empty());
    bool finishedAtTarget = false;
    for (const auto& line : testsupport::loggedLines()) {
        EXPECT_FALSE(line.text.contains(u"token-secret-77"_s)) << line.text.toStdString();
        if (line.text.contains(u"Request finished: "_s) && line.text.contains(u"/echo/after-redirect-b2"_s))
            finishedAtTarget = true;
    }
    EXPECT_TRUE(finishedAtTarget);
}

} // namespace http_request_test
