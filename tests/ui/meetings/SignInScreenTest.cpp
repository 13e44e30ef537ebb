// The meeting service's sign-in screen on the python3 HTTPS stand-in of the service (the vendor's
// service cannot be reached here): its script-free form typed into and submitted with real clicks
// and keys in the web view, the redirect caught before it loads, the code exchanged with the PKCE
// verifier; a wrong password, a code on another page, a refused redirect and a failed exchange;
// Cancel. Screenshots of the form in the four looks (the largest text growing the page's text) and of the
// error page.
#include "LogCapture.h"
#include "MeetingScreensSupport.h"
#include "platform/ui/Application.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/meetings/TovrinAuthSettingsViewController.h"

#include <QtCore/QUrlQuery>

namespace sign_in_screen_test {

using namespace meetingscreens;

class SignInScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        routeStandIn();
        MeetingPeer::shared().clear();
    }
    void TearDown() override {
        uitest::ScreenFixture::TearDown();
        MeetingPeer::unroute();
    }

    // The sign-in screen presented over the root, its form loaded.
    std::shared_ptr<TovrinAuthSettingsViewController> present() {
        auto screen = std::make_shared<TovrinAuthSettingsViewController>(
            TovrinAuthSettingsViewController::applicationClientId());
        screen->trustServerCertificate(MeetingPeer::shared().certificateDer());
        screen->setAccessTokenBlock(
            [this](TovrinAuthSettingsViewController&, const std::shared_ptr<TovrinOAuth>& reply) {
                replies.push_back(reply);
            });
        screen->setAuthCancelledBlock([this] { ++cancels; });
        auto navigation = std::make_shared<AppNavigationController>(screen);
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return screen->webView()->plainText().contains(u"Sign in to your meetings"_s); }, 30.0))
            << screen->webView()->plainText().toStdString();
        return screen;
    }
    static void signIn(TovrinAuthSettingsViewController& screen, const QString& password) {
        typeIntoField(*screen.webView(), u"email"_s, u"organizer@meetings.test"_s);
        typeIntoField(*screen.webView(), u"password"_s, password);
        const std::size_t before = MeetingPeer::shared().records().size();
        clickUntil(*screen.webView(), u"#signin"_s,
                   [&] { return MeetingPeer::shared().records().size() > before; });
    }

    std::vector<std::shared_ptr<TovrinOAuth>> replies;
    int cancels = 0;
};

TEST_F(SignInScreen, TheFormTypedIntoAndSubmittedGivesTheTokenOfTheExchangedCode) {
    auto screen = present();
    ASSERT_FALSE(screen->isShowingErrorPage());

    // A wrong password: the service's form again, nothing exchanged.
    signIn(*screen, u"wrong horse"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->webView()->plainText().contains(u"Wrong e-mail or password."_s); }, 20.0));
    // A page of the service with a "code=" of its own: loaded, never exchanged.
    const auto another = [&] { return screen->webView()->plainText().contains(u"Another page."_s); };
    clickUntil(*screen->webView(), u"#other"_s, another);
    ASSERT_TRUE(testsupport::waitUntil(another, 20.0));
    EXPECT_TRUE(MeetingPeer::shared().last(u"token"_s).isEmpty());

    // Back to the form, the right password.
    screen->webView()->loadRequest(*screen->signIn().authorizationUrl());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->webView()->plainText().contains(u"Sign in to your meetings"_s); }, 20.0));
    signIn(*screen, u"correct horse"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !replies.empty(); }, 30.0)) << [&] {
        std::string kinds;
        for (const QJsonObject& r : MeetingPeer::shared().records())
            kinds += r.value(u"kind"_s).toString().toStdString() + " ";
        return kinds + screen->webView()->plainText().toStdString();
    }();
    ASSERT_EQ(replies.size(), 1u);
    const QString token = replies.front()->accessTokenText();
    EXPECT_TRUE(token.startsWith(u"issued-"_s)) << token.toStdString();
    EXPECT_EQ(cancels, 0);

    // The form went to the service as the page posts it; the redirect never loaded (a private
    // scheme), its code was exchanged once with the verifier of this sign-in.
    const QJsonObject posted = MeetingPeer::shared().last(u"signin"_s);
    EXPECT_EQ(posted.value(u"method"_s).toString(), u"POST"_s);
    const QJsonObject form = posted.value(u"form"_s).toObject();
    EXPECT_EQ(form.value(u"email"_s).toString(), u"organizer@meetings.test"_s);
    EXPECT_EQ(form.value(u"state"_s).toString(), screen->signIn().state());
    const QJsonObject exchange = MeetingPeer::shared().last(u"token"_s);
    const QJsonObject query = exchange.value(u"query"_s).toObject();
    EXPECT_EQ(query.value(u"code_verifier"_s).toString(), screen->signIn().codeVerifier());
    EXPECT_EQ(query.value(u"client_id"_s).toString(),
              TovrinAuthSettingsViewController::applicationClientId());
    // The screen went with its navigation controller.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }, 10.0));
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
    // Neither the token nor the code reached the log.
    EXPECT_TRUE(testsupport::loggedLinesContaining(token).empty());
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"code="_s).empty());
}

TEST_F(SignInScreen, RefusedRedirectsAndFailedExchangesShowTheEscapedErrorPageAndCancelEndsIt) {
    auto screen = present();

    // The service's refusal at the redirect, with a text of its own: shown escaped, as text.
    QUrlQuery refusal;
    refusal.addQueryItem(u"error"_s, u"<b>access_denied</b>"_s);
    refusal.addQueryItem(u"state"_s, screen->signIn().state());
    screen->webView()->activateLink(QString::fromUtf16(TovrinOAuthSignIn::kRedirectUri) + u"?"_s +
                                    refusal.toString(QUrl::FullyEncoded));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->webView()->plainText().contains(u"<b>access_denied</b>"_s); }, 20.0))
        << screen->webView()->plainText().toStdString();
    EXPECT_TRUE(screen->isShowingErrorPage());
    EXPECT_TRUE(replies.empty());
    // The error page's text is red: drawn once red shows.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window->layoutIfNeeded();
            const QImage shot = window->snapshot();
            for (int y = 60; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (const QColor c = shot.pixelColor(x, y);
                        c.red() > 200 && c.green() < 80 && c.blue() < 80)
                        return true;
            return false;
        },
        20.0));
    saveScreenshot(u"meeting_sign_in_error_page"_s);
    // The page fits the window's width: nothing runs out at the side to be scrolled to.
    EXPECT_EQ(screen->webView()->stringByEvaluatingJavaScriptFromString(
                  u"String(document.documentElement.scrollWidth <= document.documentElement.clientWidth)"_s),
              u"true"_s)
        << screen->webView()
               ->stringByEvaluatingJavaScriptFromString(
                   u"document.documentElement.scrollWidth + ' > ' + document.documentElement.clientWidth"_s)
               .toStdString();

    // Its retry link leads back to the form; a failing exchange shows the error page, no reply.
    const auto theForm = [&] {
        return screen->webView()->plainText().contains(u"Sign in to your meetings"_s);
    };
    clickUntil(*screen->webView(), u"a"_s, theForm);
    ASSERT_TRUE(testsupport::waitUntil(theForm, 20.0));
    MeetingPeer::shared().setPlan({{u"token"_s, QJsonObject{{u"status"_s, 500}}}});
    signIn(*screen, u"correct horse"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !MeetingPeer::shared().last(u"token"_s).isEmpty(); }, 20.0));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->webView()->plainText().contains(u"An error occurred:"_s); }, 20.0));
    EXPECT_TRUE(replies.empty());

    // A 200 reply that names an error instead of a token is no token either.
    MeetingPeer::shared().setPlan(
        {{u"token"_s, QJsonObject{{u"status"_s, 200}, {u"body"_s, uR"({"error":"invalid_client"})"_s}}}});
    clickUntil(*screen->webView(), u"a"_s, theForm);
    ASSERT_TRUE(testsupport::waitUntil(theForm, 20.0));
    const std::size_t before = MeetingPeer::shared().records().size();
    signIn(*screen, u"correct horse"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return MeetingPeer::shared().records().size() >= before + 2; }, 20.0));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->webView()->plainText().contains(u"An error occurred:"_s); }, 20.0));
    EXPECT_TRUE(replies.empty());

    // Cancel while an exchange is under way: the cancel block, no reply, the screen gone.
    MeetingPeer::shared().setPlan({{u"token"_s, QJsonObject{{u"delay"_s, 2}}}});
    clickUntil(*screen->webView(), u"a"_s, theForm);
    ASSERT_TRUE(testsupport::waitUntil(theForm, 20.0));
    const std::size_t sent = MeetingPeer::shared().records().size();
    signIn(*screen, u"correct horse"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return MeetingPeer::shared().records().size() >= sent + 2; }, 20.0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->signIn().isExchanging(); }, 10.0));
    screen->onCancelButtonPressed();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(screen->signIn().isExchanging());
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }, 10.0));
    EXPECT_TRUE(replies.empty());
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
}

TEST_F(SignInScreen, TheFormInEveryLook) {
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        useLook(wanted);
        auto screen = present();
        // The service's page follows the text size by its text alone: the heading (twice the text's
        // size) at three times its size at the largest text, the page itself not zoomed (the look
        // checks find a page wider than its view or zoomed past the text-size table).
        EXPECT_DOUBLE_EQ(screen->webView()->zoomScale(), 1.0);
        EXPECT_EQ(screen->webView()->textSizePercent(), wanted.largestText ? 300u : 100u);
        const QString heading = u"getComputedStyle(document.querySelector('h1')).fontSize"_s;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return screen->webView()->stringByEvaluatingJavaScriptFromString(heading) ==
                       (wanted.largestText ? u"96px"_s : u"32px"_s);
            },
            10.0))
            << screen->webView()->stringByEvaluatingJavaScriptFromString(heading).toStdString();
        ASSERT_TRUE(uitest::waitForPaintedText(*window, 80));
        saveScreenshot(u"meeting_sign_in_"_s + wanted.name());
        root->dismissViewControllerAnimated(false);
    }
}

} // namespace sign_in_screen_test
