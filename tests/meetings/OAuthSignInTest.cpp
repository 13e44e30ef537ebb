// The sign-in flow against the python3 HTTPS stand-in of the meeting service (the vendor's service
// cannot be reached here): the authorisation page asked for with state and PKCE, the stand-in's
// script-free form posted as a page view would post it, the redirect recognised only with this
// sign-in's state, and the token exchange with the code verifier.
#include "HostileReplies.h"
#include "LogCapture.h"
#include "MeetingPeer.h"
#include "TestSupport.h"
#include "meetings/service/TovrinOAuthSignIn.h"
#include "meetings/service/TovrinParlaneRestApiController.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQRequestBounds.h"

#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

namespace oauth_sign_in_test {

using namespace Qt::StringLiterals;
using meetingpeer::MeetingPeer;

namespace {
struct Page {
    int status = 0;
    QString body;
    QString location;
};

// One exchange through the HTTP layer, redirects not followed.
Page load(const QString& url, const QByteArray& form = {}) {
    HQHTTPRequestPtr request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(url));
    request->changeSettings([](HQHTTPRequestSettings& settings) { settings.shouldRedirect = false; });
    if (!form.isEmpty()) {
        request->setRequestMethod(u"POST"_s);
        request->addRequestHeader(u"Content-Type"_s, u"application/x-www-form-urlencoded"_s);
        request->appendPostData(form);
    }
    bool done = false;
    request->setCompletionBlock([&] { done = true; });
    request->setFailedBlock([&] { done = true; });
    request->startAsynchronous();
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 20.0));
    Page page;
    page.status = request->responseStatusCode();
    page.body = QString::fromUtf8(request->responseData().value_or(QByteArray()));
    const auto headers = request->responseHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(u"Location"_s, Qt::CaseInsensitive) == 0)
            page.location = it.value();
    }
    return page;
}

// The value of a hidden field of the form.
QString hidden(const QString& page, const QString& name) {
    const QString marker = u"name=\""_s + name + u"\" value=\""_s;
    const qsizetype start = page.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    return page.mid(from, page.indexOf(u'"', from) - from);
}

class OAuthSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        MeetingPeer::shared().route();
        MeetingPeer::shared().clear();
    }
    void TearDown() override { MeetingPeer::unroute(); }

    // The code of a completed sign-in form.
    static QString signInAndTakeRedirect(const TovrinOAuthSignIn& signIn, const QString& password,
                                         QString* location) {
        const Page form = load(signIn.authorizationUrl()->absoluteString());
        EXPECT_EQ(form.status, 200);
        EXPECT_FALSE(form.body.contains(u"<script"_s, Qt::CaseInsensitive));
        // The form as a page view posts it (the page's values are HTML-escaped: unescape "&amp;").
        QStringList fields;
        auto add = [&fields](const QString& name, const QString& value) {
            fields << name + u"="_s + fnd::percentEncode(value, fnd::UrlCharacterSet::alphanumerics());
        };
        for (const QString& name : {u"client_id"_s, u"redirect_uri"_s, u"state"_s, u"code_challenge"_s})
            add(name, QString(hidden(form.body, name)).replace(u"&amp;"_s, u"&"_s));
        add(u"email"_s, u"organizer@meetings.test"_s);
        add(u"password"_s, password);
        const QString base = u"https://"_s + meetingpeer::kApiHost;
        const Page posted = load(base + u"/oauth/authorize"_s, fields.join(u'&').toUtf8());
        *location = posted.location;
        return posted.body;
    }
};
} // namespace

TEST_F(OAuthSignIn, CodeFromTheRedirectExchangedWithTheVerifier) {
    TovrinOAuthSignIn signIn(u"vesquor client"_s);
    EXPECT_NE(signIn.state(), TovrinOAuthSignIn(u"x"_s).state());
    EXPECT_EQ(signIn.codeVerifier().size(), 43);

    QString location;
    signInAndTakeRedirect(signIn, u"correct horse"_s, &location);
    const QJsonObject authorize = MeetingPeer::shared().last(u"authorize"_s);
    EXPECT_EQ(authorize.value(u"query"_s).toObject().value(u"client_id"_s).toString(), u"vesquor client"_s);
    EXPECT_EQ(authorize.value(u"query"_s).toObject().value(u"code_challenge_method"_s).toString(), u"S256"_s);
    EXPECT_EQ(authorize.value(u"query"_s).toObject().value(u"state"_s).toString(), signIn.state());
    ASSERT_TRUE(location.startsWith(QString::fromUtf16(TovrinOAuthSignIn::kRedirectUri)))
        << location.toStdString();

    // Codes on other pages, the redirect with another state, or with an error, give no exchange.
    using Navigation = TovrinOAuthSignIn::Navigation;
    const QString redirect = QString::fromUtf16(TovrinOAuthSignIn::kRedirectUri);
    const struct {
        QString url;
        Navigation navigation;
    } navigations[] = {
        {u"https://api.meetings.test/oauth/other?code=not-for-you"_s, Navigation::Load},
        {u"https://evil.test/?zipcode=12345&code=abc&state="_s + signIn.state(), Navigation::Load},
        {redirect + u"?code=abc&state=someone-else"_s, Navigation::Refused},
        {redirect + u"?code=abc"_s, Navigation::Refused},
        {redirect + u"?code=&state="_s + signIn.state(), Navigation::Refused},
        {redirect + u"?error=access_denied&state="_s + signIn.state(), Navigation::Refused},
        {u"vesquor-meetings-oauth://elsewhere?code=abc&state="_s + signIn.state(), Navigation::Refused},
        {u"about:blank"_s, Navigation::Load},
    };
    for (const auto& n : navigations)
        EXPECT_EQ(signIn.decisionForNavigation(n.url).navigation, n.navigation) << n.url.toStdString();

    const TovrinOAuthSignIn::Decision decision = signIn.decisionForNavigation(location);
    ASSERT_EQ(decision.navigation, Navigation::Code);

    std::shared_ptr<TovrinOAuth> reply;
    std::optional<fnd::Error> error;
    int calls = 0;
    signIn.exchangeCode(decision.code,
                        [&](const std::shared_ptr<TovrinOAuth>& r, const std::optional<fnd::Error>& e) {
                            ++calls;
                            reply = r;
                            error = e;
                        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 20.0));
    ASSERT_FALSE(error) << error->description().toStdString();
    const QString token = reply->accessTokenText();
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject exchange = MeetingPeer::shared().last(u"token"_s);
    EXPECT_EQ(exchange.value(u"query"_s).toObject().value(u"code_verifier"_s).toString(),
              signIn.codeVerifier());
    EXPECT_FALSE(exchange.value(u"headers"_s).toObject().contains(u"authorization"_s));

    // The token opens the service's API.
    struct Lists : ParlaneResponseDelegate {
        int calls = 0;
        std::optional<fnd::Error> error;
        void didReceiveGetScheduledMeetingsResponseWithMeetings(
            const std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>& list,
            const std::shared_ptr<TovrinPLNGetMeetingsRequest>&) override {
            ++calls;
            error = list.empty() ? std::nullopt : list.front()->error();
        }
    };
    auto lists = std::make_shared<Lists>();
    auto client = TovrinParlaneRestApiController::create(token, lists);
    client->getMeetings(std::make_shared<TovrinPLNGetMeetingsRequest>());
    ASSERT_TRUE(testsupport::waitUntil([&] { return lists->calls > 0; }, 20.0));
    EXPECT_FALSE(lists->error);

    // A code is good once; the second exchange is refused by the service.
    calls = 0;
    signIn.exchangeCode(decision.code,
                        [&](const std::shared_ptr<TovrinOAuth>& r, const std::optional<fnd::Error>& e) {
                            ++calls;
                            reply = r;
                            error = e;
                        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 20.0));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TovrinOAuthErrorHttpStatus);

    EXPECT_TRUE(testsupport::loggedLinesContaining(token).empty());
    EXPECT_TRUE(testsupport::loggedLinesContaining(decision.code).empty());
    EXPECT_TRUE(testsupport::loggedLinesContaining(signIn.codeVerifier()).empty());
}

TEST_F(OAuthSignIn, RepliesWithoutATokenAndCancelledExchanges) {
    TovrinOAuthSignIn signIn(u"vesquor"_s);
    MeetingPeer::shared().setPlan(
        {{u"token"_s,
          QJsonObject{{u"status"_s, 200}, {u"json"_s, QJsonObject{{u"error"_s, u"invalid_client"_s}}}}}});
    std::optional<fnd::Error> error;
    int calls = 0;
    signIn.exchangeCode(u"any"_s,
                        [&](const std::shared_ptr<TovrinOAuth>&, const std::optional<fnd::Error>& e) {
                            ++calls;
                            error = e;
                        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 20.0));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), TovrinOAuthErrorNoAccessToken);
    EXPECT_EQ(error->userInfo().value(u"error"_s).toString(), u"invalid_client"_s);

    MeetingPeer::shared().setPlan({{u"token"_s, QJsonObject{{u"delay"_s, 1}}}});
    calls = 0;
    signIn.exchangeCode(
        u"any"_s, [&](const std::shared_ptr<TovrinOAuth>&, const std::optional<fnd::Error>&) { ++calls; });
    EXPECT_TRUE(signIn.isExchanging());
    signIn.cancel();
    EXPECT_FALSE(signIn.isExchanging());
    // A later exchange that waits as long ends after the cancelled one would have.
    TovrinOAuthSignIn later(u"vesquor"_s);
    int laterCalls = 0;
    later.exchangeCode(u"any"_s, [&](const std::shared_ptr<TovrinOAuth>&, const std::optional<fnd::Error>&) {
        ++laterCalls;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return laterCalls > 0; }, 20.0));
    EXPECT_EQ(calls, 0);
}

// Hostile answers to the token exchange (the stand-in plays them): an XML body of 2 MiB with no
// length to refuse it by, 1 GiB of zeros gzip-compressed (about 1 MB on the wire), one byte every
// 200 ms forever. Each ends at its bound with the bound's error, long before the body would have:
// the exchange is bounded in reply size (1 MB) and in its whole duration (60 s, shortened to 2 s
// through its setting here; the trickle keeps the idle time-out from ever ending it).
TEST_F(OAuthSignIn, HostileTokenRepliesEndAtTheirBoundsWithAClearError) {
    testsupport::BoundSettings settings;
    settings.set(hq_bounds::kMeetingSignInTimeLimitKey, 2);
    const QString tooLarge =
        u"The server's reply is larger than the limit of 1 MB for the meeting sign-in."_s;
    const struct {
        const char* what;
        QJsonObject plan;
        qint64 code;
        QString message;
    } cases[] = {
        {"oversized XML", QJsonObject{{u"status"_s, 200}, {u"oversized"_s, 2}}, HQResponseTooLargeErrorType,
         tooLarge},
        {"gzip bomb", QJsonObject{{u"status"_s, 200}, {u"gzip_zeros"_s, 1024}}, HQResponseTooLargeErrorType,
         tooLarge},
        {"endless trickle", QJsonObject{{u"status"_s, 200}, {u"trickle"_s, 0.2}}, HQRequestTimedOutErrorType,
         u"The server took longer than the limit of 2 seconds for the meeting sign-in."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeetingPeer::shared().setPlan({{u"token"_s, c.plan}});
        TovrinOAuthSignIn signIn(u"vesquor"_s);
        std::shared_ptr<TovrinOAuth> reply;
        std::optional<fnd::Error> error;
        int calls = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        signIn.exchangeCode(u"any"_s,
                            [&](const std::shared_ptr<TovrinOAuth>& r, const std::optional<fnd::Error>& e) {
                                ++calls;
                                reply = r;
                                error = e;
                            });
        ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, 20.0)) << "the exchange did not end";
        EXPECT_FALSE(reply);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), c.message);
        EXPECT_FALSE(signIn.isExchanging());
    }
    MeetingPeer::shared().setPlan({});
}

TEST(OAuthErrorPage, OutsideTextIsEscaped) {
    const QString page = TovrinOAuthSignIn::errorPageHtml(
        u"<script>alert(1)</script> & 'x'"_s, u"https://api.meetings.test/oauth/authorize?a=1&b='2'"_s);
    EXPECT_FALSE(page.contains(u"<script>"_s));
    EXPECT_TRUE(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &#39;x&#39;"_s) ||
                page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &#x27;x&#x27;"_s))
        << page.toStdString();
    EXPECT_FALSE(page.contains(u"b='2'"_s));
}

} // namespace oauth_sign_in_test
