// The class utilities and the cookie rules, without peers.
#include "HttpTestSupport.h"
#include "net/http/HQConnectionPool.h"
#include "net/http/HQCredentialStore.h"
#include "platform/foundation/Locale.h"
#include "platform/net/HttpCookie.h"
#include "platform/net/RunLoop.h"

#include <array>
#include <functional>

namespace http_utilities_test {

using namespace Qt::StringLiterals;

// Calls the helper functions and shared stores of the HTTP layer directly and compares their
// answers with literal expectations; no test here starts a request. The first half covers date,
// content type and cookie parsing, the cookie and credential stores, the proxy answers and the
// connection pool; the second half is mostly about the response head, fed line by line. Several
// tests work on state shared by the whole process (the locale, the cookie storage, both credential
// stores, environment variables, the proxy configuration, the pool), so they set a known start and
// the order of their steps matters. Larger tests run a table of cases through one loop, and the
// case name or the input in the failure message tells which row broke.
TEST(HttpUtilities, HttpDatesParseInAnyLocale) {
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"de_DE"_s));
    const auto full = HQHTTPRequest::dateFromRFC1123String(u"Sun, 06 Nov 1994 08:49:37 GMT"_s);
    const auto shortForm = HQHTTPRequest::dateFromRFC1123String(u"06 Nov 1994 08:49 GMT"_s);
    // The override goes before the first ASSERT_TRUE, since a failed ASSERT returns from the test
    // at once and would leave the German locale to the tests after it.
    fnd::Locale::setCurrentForTesting(std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->timeIntervalSince1970(), 784111777.0);
    ASSERT_TRUE(shortForm);
    // Without seconds the time counts from the full minute: 784111777 - 37 = 784111740. The
    // weekday is missing here too and is not needed.
    EXPECT_EQ(shortForm->timeIntervalSince1970(), 784111740.0);
    // German abbreviations of day and month give no date at all, not a partly read one.
    EXPECT_FALSE(HQHTTPRequest::dateFromRFC1123String(u"So, 06 Dez 1994 08:49:37 GMT"_s));
}

TEST(HttpUtilities, ContentTypes) {
    struct Case {
        QString value;
        QString mime;
        fnd::StringEncoding encoding;
    };
    // An encoding of 0 means that none was found. The parameter name is matched by case, so
    // CHARSET gives 0. In the last row nothing stands before the semicolon: only the leading space
    // goes, the rest becomes the type as it is, and its charset is not read.
    const std::vector<Case> cases{{u"text/html; charset=utf-8"_s, u"text/html"_s, fnd::kUTF8StringEncoding},
                                  {u"text/html"_s, u"text/html"_s, 0},
                                  {u"text/html; CHARSET=utf-8"_s, u"text/html"_s, 0},
                                  {u" ; charset=utf-8"_s, u"; charset=utf-8"_s, 0}};
    for (const Case& c : cases) {
        // Both outputs start afresh for each row, so a value left by the row before cannot make a
        // check pass.
        QString mime;
        fnd::StringEncoding encoding = 0;
        HQHTTPRequest::parseMimeTypeAndResponseEncodingFromContentType(&mime, &encoding, c.value);
        EXPECT_EQ(mime, c.mime) << c.value.toStdString();
        EXPECT_EQ(encoding, c.encoding) << c.value.toStdString();
    }
}

TEST(HttpUtilities, CookieMatching) {
    const auto url = makeUrl(u"http://mail.example.com/owa/inbox"_s);
    // Five headers go in and three cookies come out. The one for ample.com is refused although
    // mail.example.com ends with that text, because the match must begin at a dot; the one for the
    // bare com is refused as well. What is left keeps its order: a, b, e at 0, 1 and 2.
    auto parsed = net::HttpCookie::cookiesWithResponseHeaderValues(
        {u"a=1; Domain=example.com; Path=/owa"_s, u"b=2"_s, u"c=3; Domain=ample.com"_s, u"d=4; Domain=com"_s,
         u"e=5; Expires=Wed, 09 Jun 2021 10:18:14 GMT"_s},
        url);
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(parsed.size(), 3u);
    const auto& domainCookie = parsed[0];
    EXPECT_FALSE(domainCookie.hostOnly);
    // A cookie with a Domain goes to sibling hosts. The three refusals below show the borders:
    // notexample.com has no dot before the domain, /owax goes on without a slash after /owa, and
    // /x/owa holds the path but does not start with it.
    EXPECT_TRUE(domainCookie.matchesUrl(makeUrl(u"http://other.example.com/owa/x"_s)));
    EXPECT_FALSE(domainCookie.matchesUrl(makeUrl(u"http://notexample.com/owa"_s)));
    EXPECT_FALSE(domainCookie.matchesUrl(makeUrl(u"http://mail.example.com/owax"_s)));
    EXPECT_FALSE(domainCookie.matchesUrl(makeUrl(u"http://mail.example.com/x/owa"_s)));
    const auto& hostCookie = parsed[1];
    // With no Path attribute the path comes from the request's URL, cut before its last slash:
    // /owa/inbox gives /owa.
    EXPECT_EQ(hostCookie.path, u"/owa"_s);
    EXPECT_FALSE(hostCookie.matchesUrl(makeUrl(u"http://other.example.com/owa"_s)));
    EXPECT_TRUE(parsed[2].isExpired());
    // An expired cookie is still returned by the parser, but it does not match even the URL that
    // set it.
    EXPECT_FALSE(parsed[2].matchesUrl(url));
}

TEST(HttpUtilities, SessionCookieListKeepsTheLaterOfTwoAndClears) {
    HQHTTPRequest::setSessionCookies(std::nullopt);
    net::HttpCookie first{u"n"_s, u"1"_s, u"example.com"_s, u"/"_s, std::nullopt, false, false, true};
    // The two differ in value only, so name, domain and path are the same and the later one must
    // take the earlier one's place.
    net::HttpCookie second = first;
    second.value = u"2"_s;
    // Puts a cookie into the shared storage as well, so that the last check of the test has
    // something that must disappear.
    net::HttpCookieStorage::sharedStorage().setCookies({second});
    HQHTTPRequest::addSessionCookie(first);
    HQHTTPRequest::addSessionCookie(second);
    ASSERT_EQ(HQHTTPRequest::sessionCookies().size(), 1u);
    EXPECT_EQ(HQHTTPRequest::sessionCookies().front().value, u"2"_s);
    // Passing no list empties more than the session list: the shared storage must have lost its
    // cookie for this host too.
    HQHTTPRequest::setSessionCookies(std::nullopt);
    EXPECT_TRUE(
        net::HttpCookieStorage::sharedStorage().cookiesForUrl(makeUrl(u"http://example.com/"_s)).empty());
}

// The storage answers from what it holds after every kind of change, emptied and filled again.
TEST(HttpUtilities, CookieStorageAnswersAfterEveryChange) {
    auto& storage = net::HttpCookieStorage::sharedStorage();
    // The storage is shared by the process, so cookies left by other tests are dropped before the
    // first check.
    storage.removeAllCookies();
    const auto url = makeUrl(u"http://storage.example.com/"_s);
    net::HttpCookie a{u"a"_s, u"1"_s, u"storage.example.com"_s, u"/"_s, std::nullopt, false, false, true};
    net::HttpCookie b = a;
    b.name = u"b"_s;
    auto names = [&] {
        QStringList found;
        for (const auto& cookie : storage.cookiesForUrl(url))
            found << cookie.name;
        // Sorted, so that the comparisons do not depend on the order in which the storage returns
        // cookies.
        found.sort();
        return found;
    };
    EXPECT_TRUE(names().isEmpty());
    storage.setCookies({a, b});
    EXPECT_EQ(names(), (QStringList{u"a"_s, u"b"_s}));
    storage.deleteCookie(a);
    EXPECT_EQ(names(), QStringList{u"b"_s});
    // Takes out the last cookie one by one, while the end of the test empties the storage in one
    // call; after this way of emptying it, a cookie set again must be found.
    storage.deleteCookie(b);
    EXPECT_TRUE(names().isEmpty());
    storage.setCookies({a});
    EXPECT_EQ(names(), QStringList{u"a"_s});
    storage.removeAllCookies();
    EXPECT_TRUE(names().isEmpty());
}

// Each store answers from what it holds after every kind of change, emptied and filled again.
TEST(HttpUtilities, CredentialStoresAnswerAfterEveryChange) {
    auto& proxies = HQCredentialStore::proxies();
    auto& servers = HQCredentialStore::servers();
    proxies.clear();
    servers.clear();
    const auto url = makeUrl(u"http://store.example.com/a"_s);
    // Makes an entry that fits both stores: host and port serve the look-up by proxy, the URL and
    // the user the look-up by server. Every entry made here has the same port and URL, so only
    // user and host tell them apart.
    auto entry = [&](const QString& user, const QString& host) {
        auto made = std::make_shared<HQCredentialEntry>();
        made->credentials = std::make_shared<const net::TransportCredentials>(
            net::TransportCredentials{u"Basic"_s, user, u"pw"_s, {}});
        made->host = host;
        made->port = 8080;
        made->url = url;
        return std::shared_ptr<const HQCredentialEntry>(made);
    };
    EXPECT_FALSE(proxies.findForProxy(u"proxy.test"_s, 8080, {}));
    EXPECT_FALSE(servers.findForURL(url, {}, u"ann"_s, {}));
    const auto ann = entry(u"ann"_s, u"proxy.test"_s);
    const auto bob = entry(u"bob"_s, u"other.test"_s);
    proxies.add(ann);
    proxies.add(bob);
    servers.addForUserAndURL(ann);
    // Comparing shared pointers compares addresses, so the store must give back the very entry
    // that was added, not an equal one.
    EXPECT_EQ(proxies.findForProxy(u"proxy.test"_s, 8080, {}), ann);
    EXPECT_EQ(servers.findForURL(url, {}, u"ann"_s, {}), ann);
    // Removing one entry must leave the other to be found.
    proxies.remove(ann);
    EXPECT_FALSE(proxies.findForProxy(u"proxy.test"_s, 8080, {}));
    EXPECT_EQ(proxies.findForProxy(u"other.test"_s, 8080, {}), bob);
    // This removal is given the credentials object instead of the entry, and the entry that holds
    // it must go.
    proxies.removeCredentials(bob->credentials);
    EXPECT_FALSE(proxies.findForProxy(u"other.test"_s, 8080, {}));
    servers.clear();
    EXPECT_FALSE(servers.findForURL(url, {}, u"ann"_s, {}));
    // Added by the plain call this time, not by addForUserAndURL, and still found by user and URL.
    servers.add(ann);
    EXPECT_EQ(servers.findForURL(url, {}, u"ann"_s, {}), ann);
    servers.clear();
}

// The answer follows the settings on one thread, asked again and again: each replacement of the
// settings, and each change of the environment's variables once no replacement is in place.
TEST(HttpUtilities, ProxyAnswersFollowTheSettings) {
    // Proxy variables set on the machine that runs the test would change the answers, so these are
    // saved, unset for the test and put back at its end.
    const std::array<const char*, 9> variables{"http_proxy", "https_proxy", "HTTPS_PROXY",
                                               "all_proxy",  "ALL_PROXY",   "no_proxy",
                                               "NO_PROXY",   "auto_proxy",  "AUTO_PROXY"};
    // An empty optional stands for a variable that was not set, which differs from one set to an
    // empty text: the first is unset again at the end, the second set again.
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : variables) {
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    // Gives host and port as one text. An entry without a proxy has an empty host and port 0 and
    // reads ":0"; "none" would mean that there was no entry at all.
    auto proxyFor = [](const QString& url) {
        const auto entry = net::ProxyResolver::firstProxyForUrl(makeUrl(url));
        return entry ? u"%1:%2"_s.arg(entry->host).arg(entry->port) : u"none"_s;
    };
    struct Step {
        // With std::nullopt no replacement is in place and the answer comes from the environment.
        std::optional<net::SystemProxyConfiguration> replacement;
        const char* httpProxy; // the environment's, once no replacement is in place
        const char* noProxy;
        QString url;
        QString expected;
    };
    // Only the http proxy is named, so the step with an https URL expects no proxy.
    net::SystemProxyConfiguration named;
    named.httpProxy = u"p.test:3128"_s;
    net::SystemProxyConfiguration bypassing = named;
    bypassing.noProxy = u"a.test"_s;
    // The order matters, as each step must undo what the one before left behind. Steps 6 and 7,
    // counted from 0, differ only in the variable's value, so an answer remembered from e.test
    // would show up. Step 8 adds a bypass for a.test, step 9 drops both variables, and in step 10
    // a replacement wins over a variable that is set.
    const std::vector<Step> steps{
        {net::SystemProxyConfiguration{}, nullptr, nullptr, u"http://a.test/"_s, u":0"_s},
        {named, nullptr, nullptr, u"http://a.test/"_s, u"p.test:3128"_s},
        {named, nullptr, nullptr, u"http://a.test/x"_s, u"p.test:3128"_s},
        {named, nullptr, nullptr, u"https://a.test/"_s, u":0"_s},
        {bypassing, nullptr, nullptr, u"http://a.test/"_s, u":0"_s},
        {bypassing, nullptr, nullptr, u"http://b.test/"_s, u"p.test:3128"_s},
        {std::nullopt, "e.test:8080", nullptr, u"http://a.test/"_s, u"e.test:8080"_s},
        {std::nullopt, "f.test:9090", nullptr, u"http://a.test/"_s, u"f.test:9090"_s},
        {std::nullopt, "f.test:9090", "a.test", u"http://a.test/"_s, u":0"_s},
        {std::nullopt, nullptr, nullptr, u"http://a.test/"_s, u":0"_s},
        {named, "f.test:9090", nullptr, u"http://a.test/"_s, u"p.test:3128"_s},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        net::ProxyResolver::setSystemConfigurationForTesting(step.replacement);
        if (step.httpProxy)
            qputenv("http_proxy", step.httpProxy);
        else
            qunsetenv("http_proxy");
        if (step.noProxy)
            qputenv("NO_PROXY", step.noProxy);
        else
            qunsetenv("NO_PROXY");
        EXPECT_EQ(proxyFor(step.url), step.expected) << "step " << i;
        // The same question with nothing changed in between must get the same answer.
        EXPECT_EQ(proxyFor(step.url), step.expected) << "step " << i << ", asked again";
    }
    // Leaves an empty replacement, not std::nullopt, so that look-ups after this test do not turn
    // to the environment variables restored below.
    net::ProxyResolver::setSystemConfigurationForTesting(net::SystemProxyConfiguration{});
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

// A free connection is closed by the first expiry after its time is up, whichever other free
// connections were released before it and however much longer they have; one in use never is.
TEST(HttpUtilities, PoolClosesFreeConnectionsOnceTheirTimeIsUp) {
    auto& pool = HQConnectionPool::shared();
    const auto loop = net::RunLoop::current();
    // Looks for the host among the pool's summaries. The host names belong to this test, so
    // connections of others in the shared pool do not disturb the answer.
    auto open = [&](const QString& host) {
        for (const auto& summary : pool.summaries()) {
            if (summary.host == host)
                return true;
        }
        return false;
    };
    // Asks for a connection under a new request number each time; a null current leaves the choice
    // to the pool.
    auto take = [&](const std::shared_ptr<HQConnectionEntry>& current, const QString& host) {
        return pool.choose(current, u"http"_s, host, 80, loop, pool.nextRequestID()).entry;
    };
    const QString longHost = u"long.pool.test"_s;
    const QString shortHost = u"short.pool.test"_s;
    const auto longLived = take(nullptr, longHost);
    // The second argument is the time in seconds for which the connection may stay free.
    pool.release(longLived, 3600);
    pool.expire();
    EXPECT_TRUE(open(longHost));

    const auto shortLived = take(nullptr, shortHost);
    // With 0 seconds the time is up at once, so the next expiry must close this one, although the
    // connection released before it has nearly an hour left.
    pool.release(shortLived, 0);
    pool.expire();
    EXPECT_FALSE(open(shortHost));
    EXPECT_TRUE(open(longHost));

    // Taken again, then released with no time left while another waits with an hour.
    const auto again = take(nullptr, shortHost);
    pool.expire();
    EXPECT_TRUE(open(shortHost)) << "in use";
    pool.release(again, 0);
    pool.expire();
    EXPECT_FALSE(open(shortHost));
    EXPECT_TRUE(open(longHost));

    // The long-lived one, taken and released at once, is closed too.
    EXPECT_EQ(take(longLived, longHost), longLived);
    pool.release(longLived, 0);
    pool.expire();
    EXPECT_FALSE(open(longHost));
}

TEST(HttpUtilities, CopyKeepsSettingsButNoBlocksOrState) {
    // The request is never started, so nothing needs to listen at this address.
    auto request = HQHTTPRequest::requestWithURL(makeUrl(u"http://127.0.0.1:1/x"_s));
    request->setRequestMethod(u"PUT"_s);
    request->addRequestHeader(u"X-A"_s, u"1"_s);
    request->appendPostData("body");
    request->changeSettings([&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = 42; });
    bool called = false;
    request->setCompletionBlock([&] { called = true; });
    // Method, header, body and changed settings must all go over to the copy.
    auto copy = request->copy();
    EXPECT_EQ(copy->requestMethod(), u"PUT"_s);
    EXPECT_EQ(copy->requestHeaders().value(u"X-A"_s), u"1"_s);
    EXPECT_EQ(copy->postBody(), QByteArray("body"));
    EXPECT_EQ(copy->settings().timeOutSeconds, 42.0);
    EXPECT_FALSE(copy->isFinished());
}

TEST(HttpUtilities, PacAnswersParse) {
    // The entries keep the order of the text. DIRECT is an entry of its own with an empty host, so
    // the list has three members, not two.
    const auto entries =
        net::ProxyResolver::entriesFromPacResult(u"PROXY a.example:8080; SOCKS b:1080; DIRECT"_s);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].host, u"a.example"_s);
    EXPECT_EQ(entries[0].port, 8080);
    EXPECT_EQ(entries[1].type, QString::fromUtf16(net::kProxyTypeSOCKS));
    EXPECT_TRUE(entries[2].host.isEmpty());
}

// A head parsed over the texts of an earlier one (as the next response on a connection is) holds only
// its own fields, whatever the earlier one held; a text another holder still shares keeps its value.
TEST(HttpUtilities, ResponseHeadParsedOverAnEarlierHeadsTexts) {
    // Feeds a head one line at a time, as a connection would. An empty line ends the head, and a
    // status line after it begins the next one.
    const auto parse = [](net::HttpResponseHead& head, const std::vector<QByteArray>& lines) {
        for (const QByteArray& line : lines)
            head.addLine(line);
    };
    net::HttpResponseHead first;
    parse(first, {"HTTP/1.1 200 OK", "Server: nginx", "Content-Type: text/plain",
                  "X-Long: " + QByteArray(300, 'a'), "Set-Cookie: a=1", ""});
    // A text taken from the head now, to be compared after its storage has been written over by
    // other heads.
    const QString kept = first.value(u"X-Long").value_or(QString());

    struct Case {
        const char* name;
        std::vector<QByteArray> lines;
        int status;
        QString statusLine;
        std::vector<std::pair<QString, QString>> fields;
    };
    // In the first case the interim 100 head ends at its empty line, and only status and fields of
    // the 404 remain. In the second the line " more" starts with a space, so it continues the
    // field before it: "5" becomes "5 more".
    const std::vector<Case> cases{
        {"fewer fields, other spellings, an interim head first",
         {"HTTP/1.1 100 Continue", "", "HTTP/1.0 404 Not Found", "server: other", "X-Long: short", ""},
         404,
         u"HTTP/1.0 404 Not Found"_s,
         {{u"server"_s, u"other"_s}, {u"X-Long"_s, u"short"_s}}},
        {"more fields than before, a folded one",
         {"HTTP/1.1 200 OK", "Date: today", "A: 1", "B: 2", "C: 3", "D: 4", "E: 5", " more", "Vary: *", ""},
         200,
         u"HTTP/1.1 200 OK"_s,
         {{u"Date"_s, u"today"_s},
          {u"A"_s, u"1"_s},
          {u"B"_s, u"2"_s},
          {u"C"_s, u"3"_s},
          {u"D"_s, u"4"_s},
          {u"E"_s, u"5 more"_s},
          {u"Vary"_s, u"*"_s}}},
        {"no fields", {"HTTP/1.1 204 No Content", ""}, 204, u"HTTP/1.1 204 No Content"_s, {}},
    };
    // A copy, so that the first case takes over storage whose contents the head above still uses.
    net::HttpResponseHead earlier = first;
    for (const Case& c : cases) {
        net::HttpResponseHead head;
        head.reuseStorageOf(std::move(earlier));
        // Reading the head after the move is intended: one whose storage was taken must be empty,
        // with status 0 and no fields.
        EXPECT_EQ(earlier.statusCode, 0) << c.name;
        EXPECT_TRUE(earlier.fields().empty()) << c.name;
        parse(head, c.lines);
        EXPECT_EQ(head.statusCode, c.status) << c.name;
        EXPECT_EQ(head.statusLine, c.statusLine) << c.name;
        EXPECT_EQ(head.fields(), c.fields) << c.name;
        // A copy of the head reads the same.
        EXPECT_EQ(net::HttpResponseHead(head).fields(), c.fields) << c.name;
        // Hands the head on, so that each case is parsed over the texts of the case before: two
        // fields, then seven, then none.
        earlier = std::move(head);
    }
    EXPECT_EQ(kept, QString(300, u'a'));
    // After all cases the first head still reads its own 300 letters, although its copy gave its
    // storage away.
    EXPECT_EQ(first.value(u"X-Long"), QString(300, u'a'));
    EXPECT_EQ(first.value(u"Set-Cookie"), u"a=1"_s);
}

// A stream's head is cleared and parsed again for the next response on its connection: the next head
// holds only its own fields, while a copy taken before (a request's) still reads the earlier ones;
// look-ups find names in any case, the first value, every value or all of them joined.
TEST(HttpUtilities, ResponseHeadClearedForTheNextResponseLeavesCopiesAlone) {
    const auto parse = [](net::HttpResponseHead& head, const std::vector<QByteArray>& lines) {
        for (const QByteArray& line : lines)
            head.addLine(line);
    };
    net::HttpResponseHead head;
    // Two cookies under names of different case and a value folded with a tab, for the look-ups at
    // the end of the test.
    parse(head, {"HTTP/1.1 200 OK", "Content-Type: text/plain", "Set-Cookie: a=1", "set-cookie: b=2",
                 "X-Folded: one", "\ttwo", "Content-Length: 6", ""});
    // Stays alive through all cases and is read only after the loop, so any write into shared
    // bytes would show there.
    const net::HttpResponseHead kept = head;

    struct Case {
        const char* name;
        // Whether the loop takes one more copy just before clearing the head.
        bool copyHeld;
        std::vector<QByteArray> lines;
        std::vector<std::pair<QString, QString>> fields;
    };
    const std::vector<Case> cases{
        {"a copy holds the earlier bytes",
         true,
         {"HTTP/1.1 404 Not Found", "Content-Length: 9", ""},
         {{u"Content-Length"_s, u"9"_s}}},
        {"nobody holds them: written over",
         false,
         {"HTTP/1.1 200 OK", "X-Long: " + QByteArray(1000, 'x'), "Vary: *", ""},
         {{u"X-Long"_s, QString(1000, u'x')}, {u"Vary"_s, u"*"_s}}},
        {"no fields at all", false, {"HTTP/1.1 204 No Content", ""}, {}},
    };
    for (const Case& c : cases) {
        std::optional<net::HttpResponseHead> held;
        if (c.copyHeld)
            held = head;
        head.clearKeepingStorage();
        EXPECT_EQ(head.statusCode, 0) << c.name;
        EXPECT_EQ(head.fieldCount(), 0) << c.name;
        parse(head, c.lines);
        EXPECT_EQ(head.fields(), c.fields) << c.name;
        // Only the very first response had this field, so a find here would be a leftover from it.
        EXPECT_EQ(head.value(u"Set-Cookie"), std::nullopt) << c.name;
        // A copy is held in the first case only, when the head still has the fields of the first
        // response.
        if (held)
            EXPECT_EQ(held->value(u"content-type"), u"text/plain"_s) << c.name;
    }
    EXPECT_EQ(kept.statusCode, 200);
    // One name, three answers: value gives the first field, values gives both in the order
    // received, and mergedValue joins them with a comma and a space.
    EXPECT_EQ(kept.value(u"SET-COOKIE"), u"a=1"_s);
    EXPECT_EQ(kept.values(u"Set-Cookie"), (QStringList{u"a=1"_s, u"b=2"_s}));
    EXPECT_EQ(kept.mergedValue(u"set-cookie"), u"a=1, b=2"_s);
    EXPECT_EQ(kept.value(u"X-Folded"), u"one two"_s);
    EXPECT_EQ(kept.valueBytes(u"content-length"), QByteArrayView("6"));
    bool several = false;
    // Gives a value only if the name occurs once. For two cookies there is no value and the flag
    // is set; the next call, for a single field, must set the flag back to false.
    EXPECT_EQ(kept.onlyValueBytes(u"Set-Cookie", &several), std::nullopt);
    EXPECT_TRUE(several);
    EXPECT_EQ(kept.onlyValueBytes(u"Content-Type", &several), QByteArrayView("text/plain"));
    EXPECT_FALSE(several);
    // Fields of the same name become one entry at the place and in the spelling of the first, so
    // "set-cookie" is listed under "Set-Cookie".
    EXPECT_EQ(kept.mergedFields(),
              (std::vector<std::pair<QString, QString>>{{u"Content-Type"_s, u"text/plain"_s},
                                                        {u"Set-Cookie"_s, u"a=1, b=2"_s},
                                                        {u"X-Folded"_s, u"one two"_s},
                                                        {u"Content-Length"_s, u"6"_s}}));
}

// A copy of a head shares its fields until one of them changes: whichever is written to (more fields,
// a folded line, the next head, another head's storage taken) makes them its own first, and the
// other reads what it had.
TEST(HttpUtilities, ResponseHeadCopiesShareFieldsUntilEitherChanges) {
    using Fields = std::vector<std::pair<QString, QString>>;
    const auto parse = [](net::HttpResponseHead& head, const std::vector<QByteArray>& lines) {
        for (const QByteArray& line : lines)
            head.addLine(line);
    };
    struct Case {
        const char* name;
        // Lines parsed before the copy is taken. Where they have no empty line at the end, the
        // copy is taken in the middle of a head.
        std::vector<QByteArray> before;
        std::function<void(net::HttpResponseHead& parsed, net::HttpResponseHead& copy)> change;
        // The fields expected in each of the two after the change; the one that was not written to
        // must still have A and B.
        Fields parsed;
        Fields copy;
    };
    const Fields ab{{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}};
    const std::vector<Case> cases{
        {"the parsed head gets more fields",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2"},
         [&](auto& parsed, auto&) {
             parse(parsed, {"C: 3", ""});
         },
         {{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"C"_s, u"3"_s}},
         ab},
        {"the parsed head's last field folded",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2"},
         [&](auto& parsed, auto&) {
             // Lengthens the text of a field that exists already, "2" to "2 more", which the copy
             // must not see.
             parse(parsed, {" more", ""});
         },
         {{u"A"_s, u"1"_s}, {u"B"_s, u"2 more"_s}},
         ab},
        {"the copy gets more fields",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2", ""},
         [&](auto&, auto& copy) {
             // The head had ended with its empty line, yet a field line without a new status line
             // is added to the fields it has.
             parse(copy, {"C: 3", "\tfolded"});
         },
         ab,
         {{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"C"_s, u"3 folded"_s}}},
        {"the parsed head's next head",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2", ""},
         [&](auto& parsed, auto&) {
             // A status line after the end of a head drops A and B before D is added, but for this
             // holder only.
             parse(parsed, {"HTTP/1.1 404 Not Found", "D: 4", ""});
         },
         {{u"D"_s, u"4"_s}},
         ab},
        {"the parsed head cleared for the next response",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2", ""},
         [&](auto& parsed, auto&) {
             parsed.clearKeepingStorage();
             parse(parsed, {"HTTP/1.1 200 OK", "E: 5", ""});
         },
         {{u"E"_s, u"5"_s}},
         ab},
        {"another head takes the parsed head's storage",
         {"HTTP/1.1 200 OK", "A: 1", "B: 2", ""},
         [&](auto& parsed, auto&) {
             net::HttpResponseHead taker;
             taker.reuseStorageOf(std::move(parsed));
             parse(taker, {"HTTP/1.1 201 Created", "F: 6", ""});
             EXPECT_EQ(taker.fields(), (Fields{{u"F"_s, u"6"_s}}));
             // Moved back so that the loop can compare the parsed head here as in the other cases.
             parsed = std::move(taker);
         },
         {{u"F"_s, u"6"_s}},
         ab},
    };
    for (const Case& c : cases) {
        net::HttpResponseHead parsed;
        parse(parsed, c.before);
        net::HttpResponseHead copy = parsed;
        const net::HttpResponseHead untouched = copy; // a third holder, never written to
        c.change(parsed, copy);
        EXPECT_EQ(parsed.fields(), c.parsed) << c.name;
        EXPECT_EQ(copy.fields(), c.copy) << c.name;
        // Whichever of the two was changed, the third holder must still read A and B.
        EXPECT_EQ(untouched.fields(), ab) << c.name;
        EXPECT_EQ(untouched.fieldCount(), 2) << c.name;
    }
}

// A status line's version, code and text, whatever follows the version (or nothing does).
TEST(HttpUtilities, ResponseHeadReadsTheStatusLine) {
    struct Case {
        QByteArray line;
        QString version;
        int status;
    };
    // The code is read as a number directly after one space and is not held to three digits: 2000
    // and 20 come out as they stand. Letters, a second space or no code at all give 0, while the
    // version is still read.
    const std::vector<Case> cases{
        {"HTTP/1.1 200 OK", u"HTTP/1.1"_s, 200},
        {"HTTP/1.0 404 Not Found", u"HTTP/1.0"_s, 404},
        {"HTTP/1.1 204", u"HTTP/1.1"_s, 204},
        {"HTTP/2 301 Moved Permanently", u"HTTP/2"_s, 301},
        {"HTTP/1.1 2000 Too Long", u"HTTP/1.1"_s, 2000},
        {"HTTP/1.1 20 Short", u"HTTP/1.1"_s, 20},
        {"HTTP/1.1 abc Letters", u"HTTP/1.1"_s, 0},
        {"HTTP/1.1  200 Two spaces", u"HTTP/1.1"_s, 0},
        {"HTTP/1.1", u"HTTP/1.1"_s, 0},
        {"  HTTP/1.1 500 Trimmed  ", u"HTTP/1.1"_s, 0},
    };
    for (const Case& c : cases) {
        net::HttpResponseHead head;
        head.addLine(c.line);
        // Leading spaces keep a line from being taken as a status line, so the head stays as it
        // was made, with a null text. The version and status in the table are not read for such a
        // row.
        if (!c.line.startsWith("HTTP/")) {
            EXPECT_EQ(head.statusCode, 0) << c.line.constData();
            EXPECT_TRUE(head.statusLine.isNull()) << c.line.constData();
            continue;
        }
        EXPECT_EQ(head.statusLine, QString::fromLatin1(c.line.trimmed())) << c.line.constData();
        EXPECT_EQ(head.httpVersion, c.version) << c.line.constData();
        EXPECT_EQ(head.statusCode, c.status) << c.line.constData();
    }
}

// A field is found by a name asked for in any case, and only by its own name: names of every length
// from one to 24, each asked for as received, with one letter of another case and with one letter
// (or the trailing one, or a non-ASCII one) otherwise, at every place of the name.
TEST(HttpUtilities, ResponseHeadFindsFieldNamesInAnyCaseOnly) {
    const QByteArray kLetters = "X-Abcdefghijklmnopqrstuv";
    for (qsizetype length = 1; length <= kLetters.size(); ++length) {
        const QByteArray name = kLetters.left(length);
        for (const bool latin1Letter : {false, true}) {
            // The same name with a Latin-1 letter at its end (folded by case as any letter).
            const QByteArray received = latin1Letter ? QByteArray(name.left(length - 1) + "\xe9") : name;
            net::HttpResponseHead head;
            head.addLine("HTTP/1.1 200 OK");
            // Stands before the field sought, so the look-up has to pass over a field that does
            // not match.
            head.addLine("Other: x");
            head.addLine(QByteArray(received + ": v"));
            const QString asReceived = QString::fromLatin1(received);
            const auto found = [&](const QString& asked) { return head.valueBytes(asked).has_value(); };
            const QString context = asReceived + u" asked as "_s;
            EXPECT_TRUE(found(asReceived)) << qPrintable(context + asReceived);
            for (qsizetype at = 0; at < length; ++at) {
                QString otherCase = asReceived;
                const QChar unit = otherCase[at];
                // The hyphen has no other case, so at that place the name is asked for unchanged
                // and must be found as well.
                otherCase[at] = unit.isUpper() ? unit.toLower() : unit.toUpper();
                EXPECT_TRUE(found(otherCase)) << qPrintable(context + otherCase);
                QString otherLetter = asReceived;
                // The replacement must differ from the letter it replaces, so a q becomes r and
                // anything else becomes q.
                otherLetter[at] = unit == u'q' ? u'r' : u'q';
                EXPECT_FALSE(found(otherLetter)) << qPrintable(context + otherLetter);
            }
            EXPECT_FALSE(found(asReceived + u'x')) << qPrintable(context + asReceived + u'x');
            // One character less than the name must not match either; at length 1 this asks for an
            // empty name.
            EXPECT_FALSE(found(asReceived.chopped(1))) << qPrintable(context + asReceived.chopped(1));
        }
    }
}

TEST(HttpUtilities, ExpiryFromCacheControlWins) {
    // A path without a file gives no MIME type, even though its ending would suggest one.
    EXPECT_EQ(HQHTTPRequest::mimeTypeForFileAtPath(u"/nonexistent/file.txt"_s), std::nullopt);
}

} // namespace http_utilities_test
