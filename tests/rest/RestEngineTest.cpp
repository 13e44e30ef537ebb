// The REST engine base against the scripted peer: headers, methods and time-outs on the wire, every
// reply reaching the caller's factory whatever its status, and transport failures set into a reply.
#include "HostileReplies.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "net/http/HQRequestBounds.h"
#include "rest/RestAPIEngine.h"
#include "rest/TovrinRestParser.h"

#include <gtest/gtest.h>

namespace rest_engine_test {

using namespace Qt::Literals::StringLiterals;

namespace {
// Hands the engine one fixed Authorization value. A null QString plays the delegate that has
// nothing to give, which the wire test uses to show that the header is then left out.
class TokenDelegate : public TovrinRestEngineAuthorizationDelegate {
public:
    explicit TokenDelegate(QString value)
        : value_(std::move(value)) {}
    QString authorizationHeaderValue() const override { return value_; }

private:
    QString value_;
};

// Records what a call with one reply object did. The blocks from allocate() and completion()
// capture this, so a Single must stay in place until its call has completed; the tests therefore
// wait before it goes out of scope.
struct Single {
    int calls = 0;
    int allocations = 0;
    // Empty both before the factory runs and after it runs with no data. Read allocations as well
    // to tell the two apart. An engaged but empty array means that a reply of zero bytes arrived.
    std::optional<QByteArray> allocatedWith;
    // Shares ownership with the pointer handed to the engine, so an error the engine sets into the
    // reply later can be read here.
    std::shared_ptr<TovrinRestParser> object;
    bool gotObject = false;
    HQHTTPRequestPtr request;

    // Builds the factory the engine calls for the reply object. With noData it makes the variant
    // that takes an empty body as success, as the DELETE test needs.
    RestAPIEngine::AllocateObjectBlock allocate(bool noData = false) {
        return [this, noData](const std::optional<QByteArray>& data) -> RestAPIEngine::ResponsePtr {
            ++allocations;
            allocatedWith = data;
            object = noData ? std::make_shared<TovrinRestParserNoData>(data)
                            : std::make_shared<TovrinRestParser>(data);
            return object;
        };
    }
    RestAPIEngine::CompletionBlock completion() {
        return [this](const RestAPIEngine::ResponsePtr& response, const HQHTTPRequestPtr& r) {
            ++calls;
            // Completion may come with a null response, as for a compressed body that cannot be
            // inflated, so the presence of the object is recorded apart from the call itself.
            gotObject = response != nullptr;
            request = r;
        };
    }
    // Stops at the first completion and then demands that the count is exactly one. A second
    // completion fails the test if it has arrived by then; a later one goes unseen here.
    bool wait() const {
        return testsupport::waitUntil([this] { return calls > 0; }, 10.0) && calls == 1;
    }
};

// The list counterpart of Single. Its two factories are static because they keep no record; just
// the completion block captures this, so here too the object must outlive its call.
struct Multiple {
    int calls = 0;
    RestAPIEngine::ResponseList list;
    RestAPIEngine::ArrayCompletionBlock completion() {
        return [this](const RestAPIEngine::ResponseList& responses, const HQHTTPRequestPtr&) {
            ++calls;
            list = responses;
        };
    }
    // Copies the parsers one at a time because the engine's list type holds its own response
    // pointers. Bytes that are not JSON give an empty list, not a null or an error.
    static RestAPIEngine::ResponseList buildArray(const QByteArray& data) {
        RestAPIEngine::ResponseList list;
        for (auto& object : TovrinRestParser::buildArrayFromData<TovrinRestParser>(data))
            list.push_back(object);
        return list;
    }
    // Makes the lone object a list call still needs when there is no list to build, such as the
    // carrier of a transport error.
    static RestAPIEngine::ResponsePtr allocateOne(const std::optional<QByteArray>& data) {
        return std::make_shared<TovrinRestParser>(data);
    }
    bool wait() const {
        return testsupport::waitUntil([this] { return calls > 0; }, 10.0) && calls == 1;
    }
};

// Turns a path into a full URL on the shared peer. The tests keep the bare path too, because
// lastRequest() looks a request up by path and not by URL.
QString peer(const QString& path) {
    return testsupport::ScriptedPeer::shared().url(path);
}

// The cast is unchecked and holds because the factories here make nothing but TovrinRestParser
// objects. The reference stays good for as long as the caller's list owns the reply.
TovrinRestParser& parserOf(const RestAPIEngine::ResponsePtr& response) {
    return *std::static_pointer_cast<TovrinRestParser>(response);
}
} // namespace

// The HTTP status decides nothing by itself: the 500 gives code 8 from its error member, the 404
// gives 21 because it has no bytes, and a 200 still fails with 7 when its body is not a JSON
// object or array.
TEST(RestAPIEngine, EveryStatusReachesTheFactoryAndTheBodyDecides) {
    struct Case {
        const char* name;
        QString path;
        std::optional<qint64> code; // in "TovrinOnLineRestError"
    };
    // A path reads as status, then the file to send as the body; a dash in place of the file sends
    // none. An empty code means that the reply must carry no error.
    const std::vector<Case> cases{
        {"500 with an error member", u"/reply/500/rest/server-unavailable.json"_s, 8},
        {"200 object", u"/reply/200/rest/subscription.json"_s, std::nullopt},
        {"404 without bytes", u"/reply/404/-"_s, 21},
        {"200 not JSON", u"/reply/200/rest/ok-text.json"_s, 7},
        {"200 truncated JSON", u"/reply/200/rest/truncated.json"_s, 7},
        {"200 JSON fragment", u"/reply/200/rest/fragment.json"_s, 7},
        {"403 numeric internal code", u"/reply/403/rest/int-err-500.json"_s, 19},
    };
    RestAPIEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, since wait() insists on a count of one.
        Single single;
        engine.postAsyncGetRequestForSingleObjectWithUrlString(peer(c.path), single.allocate(),
                                                               single.completion());
        ASSERT_TRUE(single.wait());
        ASSERT_TRUE(single.gotObject);
        const auto error = single.object->error();
        // Must be an ASSERT: it ties the presence of the error to that of the expected code, so
        // the dereferences below cannot meet an empty optional. An unexpected error prints its
        // description.
        ASSERT_EQ(error.has_value(), c.code.has_value()) << (error ? error->description().toStdString() : "");
        if (c.code) {
            EXPECT_EQ(error->domain(), u"TovrinOnLineRestError"_s);
            EXPECT_EQ(error->code(), *c.code);
        }
    }
}

// Runs one call of each method and shape against the peer, then compares the request the engine
// returned and the one the peer received with the row.
TEST(RestAPIEngine, HeadersMethodsBodiesAndTimeOutsOnTheWire) {
    auto delegate = std::make_shared<TokenDelegate>(u"OAuth oauth_token=abc"_s);
    RestAPIEngine engine(delegate);
    const QByteArray body = R"({"a":"b"})";
    struct Call {
        const char* name;
        // Receives both recorders and uses the one that fits its shape, so calls for one object
        // and for a list can share a table. The list flag says which recorder to wait on.
        std::function<HQHTTPRequestPtr(Single&, Multiple&, const QString&)> send;
        QString method;
        bool hasBody;
        double timeOut;
        bool list;
    };
    // Read from the setting rather than written as a number, so the rows follow the default in
    // force when the test runs.
    const double defaultTimeOut = HQHTTPRequest::defaultTimeOutSeconds();
    const std::vector<Call> calls{
        {"POST one",
         [&](Single& s, Multiple&, const QString& u) {
             // The one row with a limit of its own: a POST for a single object expects 180
             // seconds, while the other six rows, the list POST among them, expect the default.
             return engine.postAsyncPostRequestForSingleObjectWithUrlString(u, body, s.allocate(),
                                                                            s.completion());
         },
         u"POST"_s, true, 180.0, false},
        {"POST list",
         [&](Single&, Multiple& m, const QString& u) {
             return engine.postAsyncPostRequestForMultipleObjectsWithUrlString(
                 u, body, Multiple::buildArray, Multiple::allocateOne, m.completion());
         },
         u"POST"_s, true, defaultTimeOut, true},
        {"PUT one",
         [&](Single& s, Multiple&, const QString& u) {
             return engine.postAsyncPutRequestForSingleObjectWithUrlString(u, body, s.allocate(),
                                                                           s.completion());
         },
         u"PUT"_s, true, defaultTimeOut, false},
        {"PUT list",
         [&](Single&, Multiple& m, const QString& u) {
             return engine.postAsyncPutRequestForMultipleObjectsWithUrlString(
                 u, body, Multiple::buildArray, Multiple::allocateOne, m.completion());
         },
         u"PUT"_s, true, defaultTimeOut, true},
        {"DELETE",
         [&](Single& s, Multiple&, const QString& u) {
             // Takes no body argument and answers through the single-object blocks, so it is
             // checked like a GET for one object.
             return engine.postAsyncDeleteRequestWithUrlString(u, s.allocate(), s.completion());
         },
         u"DELETE"_s, false, defaultTimeOut, false},
        {"GET one",
         [&](Single& s, Multiple&, const QString& u) {
             return engine.postAsyncGetRequestForSingleObjectWithUrlString(u, s.allocate(), s.completion());
         },
         u"GET"_s, false, defaultTimeOut, false},
        {"GET list",
         [&](Single&, Multiple& m, const QString& u) {
             return engine.postAsyncGetRequestForMultipleObjectsWithUrlString(
                 u, Multiple::buildArray, Multiple::allocateOne, m.completion());
         },
         u"GET"_s, false, defaultTimeOut, true},
    };
    // Runs on into the second loop: the table uses 0 to 6 and the two anonymous calls 7 and 8, so
    // no number comes twice.
    int index = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The query does not change which file is sent, but it makes the path unique, so
        // lastRequest(path) finds this very request and not an earlier one for the same file.
        const QString path = u"/reply/200/rest/two-meetings.json?call=%1"_s.arg(index++);
        Single single;
        Multiple multiple;
        // The request comes back at once, before the reply, so its settings can be checked without
        // waiting.
        const HQHTTPRequestPtr request = call.send(single, multiple, peer(path));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->settings().timeOutSeconds, call.timeOut);
        EXPECT_FALSE(request->settings().zulUseClientCertificateIfPresent);
        // Has to come before the end of the loop body, where both recorders are destroyed while
        // the engine's blocks still point into them.
        ASSERT_TRUE(call.list ? multiple.wait() : single.wait());
        // One body with two elements serves both shapes: a list call yields two objects, while a
        // single object reads the first element, whose id is m1.
        if (call.list)
            EXPECT_EQ(multiple.list.size(), 2u);
        else
            EXPECT_EQ(single.object->jsonDictionary().value(u"id"_s).toString(), u"m1"_s);

        const auto sent = testsupport::ScriptedPeer::shared().lastRequest(path);
        EXPECT_EQ(sent.method, call.method);
        EXPECT_EQ(sent.headers.value(u"accept"_s), u"application/json"_s);
        // Content-Type is expected on GET and DELETE too, although those calls send no body.
        EXPECT_EQ(sent.headers.value(u"content-type"_s), u"application/json"_s);
        EXPECT_EQ(sent.headers.value(u"authorization"_s), u"OAuth oauth_token=abc"_s);
        EXPECT_EQ(sent.body, call.hasBody ? body : QByteArray());
    }

    // No delegate, or one that gives nothing: no Authorization header.
    const auto emptyDelegate = std::make_shared<TokenDelegate>(QString());
    // The elements of a braced list are const, so the loop copies each engine to get one it may
    // modify. The copy must behave like the engine it came from.
    for (auto& other : {RestAPIEngine(), RestAPIEngine(emptyDelegate)}) {
        auto engineCopy = other;
        Single single;
        const QString path = u"/reply/200/rest/subscription.json?anonymous=%1"_s.arg(index++);
        engineCopy.postAsyncGetRequestForSingleObjectWithUrlString(peer(path), single.allocate(),
                                                                   single.completion());
        ASSERT_TRUE(single.wait());
        const auto sent = testsupport::ScriptedPeer::shared().lastRequest(path);
        // Tests that the header is absent, which is stricter than finding an empty value.
        EXPECT_FALSE(sent.headers.contains(u"authorization"_s));
        EXPECT_EQ(sent.headers.value(u"content-type"_s), u"application/json"_s);
    }
}

TEST(RestAPIEngine, TransportFailuresAreSetIntoAReplyUnchanged) {
    RestAPIEngine engine;
    // Nothing listens on port 9: a list call completes with one object carrying the transport error.
    Multiple refused;
    engine.postAsyncGetRequestForMultipleObjectsWithUrlString(
        u"http://127.0.0.1:9/list"_s, Multiple::buildArray, Multiple::allocateOne, refused.completion());
    ASSERT_TRUE(refused.wait());
    // An ASSERT, because element 0 is read next.
    ASSERT_EQ(refused.list.size(), 1u);
    auto error = parserOf(refused.list[0]).error();
    ASSERT_TRUE(error);
    // The domain constant is UTF-16 text, hence the conversion before comparing it with the
    // error's QString.
    EXPECT_EQ(error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(error->code(), HQConnectionFailureErrorType);

    // A URL that does not parse still gives a request, which the transport fails.
    Single unparseable;
    // The caller gets a request object even for a URL that cannot be used. The failure arrives
    // through the completion block, so callers have one place to handle errors.
    EXPECT_NE(engine.postAsyncGetRequestForSingleObjectWithUrlString(u"http://[bad"_s, unparseable.allocate(),
                                                                     unparseable.completion()),
              nullptr);
    ASSERT_TRUE(unparseable.wait());
    ASSERT_TRUE(unparseable.gotObject);
    EXPECT_EQ(unparseable.object->error()->code(), HQUnableToCreateRequestErrorType);

    // A PUT that times out.
    HQHTTPRequest::setDefaultTimeOutSeconds(0.5);
    Single timedOut;
    engine.postAsyncPutRequestForSingleObjectWithUrlString(
        peer(u"/slow/3000/reply/200/rest/subscription.json"_s), "{}", timedOut.allocate(),
        timedOut.completion());
    ASSERT_TRUE(timedOut.wait());
    ASSERT_TRUE(timedOut.gotObject);
    EXPECT_FALSE(timedOut.allocatedWith.has_value()); // made with no data
    error = timedOut.object->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(error->code(), HQRequestTimedOutErrorType);
}

// Replies of a hostile server (the scripted peer stands in for one): a gzip body inflating to
// 1 GiB, an XML body of 3 MiB without a length to refuse it by, and one byte every 200 ms forever.
// Each ends with the bound's clear error, set into the reply, long before the body would have; the
// time limit is shortened to 2 s through its setting, the trickle would never end on its own. With
// the size bound raised, the bomb meets the inflation bound instead.
TEST(RestAPIEngine, HostileRepliesEndAtTheirBoundsWithAClearError) {
    // Lives for the whole test, so the short time limit covers each case, while the size limit is
    // set per case further down.
    testsupport::BoundSettings settings;
    settings.set(hq_bounds::kRestTimeLimitKey, 2);
    // The three replies at the default bounds, and the bomb once more with the size bound raised.
    std::vector<std::pair<testsupport::HostileReply, double>> cases;
    // Pairs each reply with the size limit to set, where 0 leaves the default alone. The 2 repeats
    // the time limit set above, so the two numbers have to change together.
    for (const auto& reply : testsupport::hostileReplies(u"the REST request"_s, 1, 2))
        cases.emplace_back(reply, 0);
    // front() picks the gzip body. The 64 is given twice, once for the expected outcome and once
    // as the limit to set, and both must agree.
    cases.emplace_back(testsupport::hostileReplies(u"the REST request"_s, 64, 2).front(), 64);
    RestAPIEngine engine;
    for (const auto& [c, replyLimitMB] : cases) {
        SCOPED_TRACE(c.name);
        testsupport::BoundSettings limit;
        if (replyLimitMB > 0)
            limit.set(hq_bounds::kRestReplyLimitMBKey, replyLimitMB);
        Single single;
        engine.postAsyncGetRequestForSingleObjectWithUrlString(peer(c.path), single.allocate(),
                                                               single.completion());
        // Does not use wait(), whose limit of 10 is half the 20 allowed here. It asks for a first
        // completion but does not count them.
        ASSERT_TRUE(testsupport::waitUntil([&] { return single.calls > 0; }, 20));
        ASSERT_TRUE(single.gotObject);
        EXPECT_FALSE(single.allocatedWith.has_value()); // nothing of the body reaches the parser
        const auto error = single.object->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
        EXPECT_EQ(error->code(), c.code);
        // Compares the whole text, so the transport's message has to reach the caller word for
        // word.
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
}

// The recorder is declared outside the inner block because its callbacks run after that block has
// ended. The completion must not depend on the engine object being alive.
TEST(RestAPIEngine, FailuresStillReachTheCallerWhenTheEngineIsGone) {
    Single single;
    {
        RestAPIEngine engine;
        engine.postAsyncGetRequestForSingleObjectWithUrlString(u"http://127.0.0.1:9/gone"_s,
                                                               single.allocate(), single.completion());
    }
    ASSERT_TRUE(single.wait());
    ASSERT_TRUE(single.gotObject);
    EXPECT_EQ(single.object->error()->code(), HQConnectionFailureErrorType);
}

// DELETE replies use the parser variant that accepts an empty body; the plain parser would report
// code 21 for the same bytes.
TEST(RestAPIEngine, DeleteRepliesWithAndWithoutABody) {
    RestAPIEngine engine;
    Single empty;
    engine.postAsyncDeleteRequestWithUrlString(peer(u"/reply/204/-"_s), empty.allocate(true),
                                               empty.completion());
    ASSERT_TRUE(empty.wait());
    ASSERT_EQ(empty.allocations, 1);
    // A 204 reaches the factory as an engaged, empty array. After a transport failure the optional
    // itself is empty, so the two cases stay distinct.
    ASSERT_TRUE(empty.allocatedWith.has_value());
    EXPECT_TRUE(empty.allocatedWith->isEmpty());
    EXPECT_FALSE(empty.object->error()); // an empty reply is a success for these replies

    // A compressed reply that cannot be inflated gives no body at all: no object, the factory
    // is not called; or the transport fails it, and the failure carries its error.
    Single broken;
    engine.postAsyncDeleteRequestWithUrlString(peer(u"/brokengzip/200"_s), broken.allocate(true),
                                               broken.completion());
    // Whichever way the broken body is handled, the completion must come exactly once. The
    // branches below then accept either outcome, but not an object without an error.
    ASSERT_TRUE(broken.wait());
    if (broken.gotObject) {
        ASSERT_TRUE(broken.object->error());
        EXPECT_EQ(broken.object->error()->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    } else {
        EXPECT_EQ(broken.allocations, 0);
    }
}

} // namespace rest_engine_test
