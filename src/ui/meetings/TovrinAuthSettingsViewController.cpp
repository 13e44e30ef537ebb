/*
 * Signs the user in to the meeting service in a web view and hands the resulting token to the
 * access token block. The view loads the authorization address, each navigation is put to signIn_,
 * and a redirect that carries a code is stopped and exchanged for the token. Failures end on a
 * local error page in the same web view. Page loads and the code exchange each keep a flag for
 * their share of the application's network indicator, so that every push is matched by one pop.
 */
#include "ui/meetings/TovrinAuthSettingsViewController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/WebViewUtils.h"

using namespace Qt::StringLiterals;

namespace {
const QString kClientIdKey = u"OnlineMeetingClientId"_s;
// The client id the application is registered under at the service (a setting, so that a
// deployment registered under its own can name it).
const QString kDefaultClientId = u"Qp4nWd8ZkLx2Hc6RtVb9Nm3JsFg7Ye5U"_s;
} // namespace

// Blanks around the setting are dropped, and a setting of blanks alone counts as not set: " abc "
// gives "abc", while "   " gives the default.
QString TovrinAuthSettingsViewController::applicationClientId() {
    const QString set =
        fnd::UserDefaults::standardUserDefaults().stringForKey(kClientIdKey).value_or(QString()).trimmed();
    return set.isEmpty() ? kDefaultClientId : set;
}

TovrinAuthSettingsViewController::TovrinAuthSettingsViewController(QString clientId)
    : signIn_(std::move(clientId)) {}

// Stops what is still running and gives back the network indicator, which is shared by the
// application and would otherwise stay on after the screen is gone.
TovrinAuthSettingsViewController::~TovrinAuthSettingsViewController() {
    cancelNetworkRequests();
}

ui::WebEngineView* TovrinAuthSettingsViewController::webView() {
    if (!webView_) {
        webView_ = std::make_shared<ui::WebEngineView>();
        webView_->setBackgroundColor(Qt::white);
        webView_->setScalesPageToFit(true);
        webView_->setAccessibilityIdentifier(u"TovrinAuthWebView"_s);
        // Passed on once, when the web view is created, and therefore before it loads its first
        // page.
        for (const QByteArray& der : trustedCertificates_)
            webView_->trustServerCertificate(der);
    }
    return webView_.get();
}

void TovrinAuthSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());

    auto title = std::make_shared<ui::Label>();
    title->setText(fnd::localized(u"Authenticate"));
    title->setFont(FontUtils::navigationItemTitleFont());
    title->setAdjustsFontSizeToFitWidth(true);
    title->sizeToFit();
    navigationItem().setTitleView(title);
    auto cancel = BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &TovrinAuthSettingsViewController::onCancelButtonPressed));
    cancel->setAccessibilityIdentifier(u"TovrinAuthCancel"_s);
    navigationItem().setLeftBarButtonItem(cancel);

    // The call creates the web view if needed; from here on the member can be used directly.
    webView()->setFrame(view()->bounds());
    // Set before the first load, so that this request and the redirects after it pass through
    // shouldStartLoadWithRequest().
    webView_->setDelegate(std::static_pointer_cast<TovrinAuthSettingsViewController>(shared_from_this()));
    view()->addSubview(webView_);
    scaleDynamicType();

    const std::optional<fnd::Url> authorization = signIn_.authorizationUrl();
    if (!authorization) {
        // No usable API host setting: nothing to load.
        showErrorPage(fnd::localized(u"The meeting service is not set up."));
        return;
    }
    // Kept for the error page, which is built with this address.
    originalUrl_ = authorization->absoluteString();
    // The service's pages only: its origin, and its own forms posting to it.
    webView_->allowServiceForms(*authorization);
    webView_->loadRequest(*authorization);
}

void TovrinAuthSettingsViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    if (webView_)
        webView_->setFrame(view()->bounds());
}

void TovrinAuthSettingsViewController::scaleDynamicType() {
    // The service's pages are styled by the service: their text grows by the text size's
    // percentage (the error page's with it) and the page keeps the view's width.
    if (webView_)
        webView_->setTextSizePercent(WebViewUtils::currentTextSizeAdjust());
}

bool TovrinAuthSettingsViewController::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                                  ui::WebViewNavigationType) {
    const QString text = url.absoluteString();
    // The error page is loaded under this base address and is let through before signIn_ is asked,
    // as it is not part of the sign-in.
    if (text == QString::fromUtf16(kErrorPageBase))
        return true;
    const TovrinOAuthSignIn::Decision decision = signIn_.decisionForNavigation(text);
    switch (decision.navigation) {
    // The redirect only delivers the code. Its page is not loaded; the exchange goes on in the
    // background while the current page stays.
    case TovrinOAuthSignIn::Navigation::Code:
        getAccessTokenWithCode(decision.code);
        return false;
    case TovrinOAuthSignIn::Navigation::Refused:
        // The redirect with another sign-in's state, without a code, or with the service's refusal.
        TVN_LOG(TVNLOG_WARNING, u"The meeting service's sign-in redirect was refused");
        showErrorPage(decision.error.isEmpty() ? fnd::localized(u"The sign-in was not completed.")
                                               : decision.error);
        return false;
    case TovrinOAuthSignIn::Navigation::Load:
        break;
    }
    // Everything else may load except the blank page, whose failure didFailLoadWithError() ignores
    // in turn.
    return text != u"about:blank"_s;
}

// Acts on changes only, so the counts stay balanced: two starts in a row push once, and a cancel
// after the page has finished does not pop a second time.
void TovrinAuthSettingsViewController::setPageLoading(bool loading) {
    if (loading == bLoadingWebPage_)
        return;
    bLoadingWebPage_ = loading;
    if (loading)
        ui::Application::sharedApplication().pushNetworkActivity();
    else
        ui::Application::sharedApplication().popNetworkActivity();
}

void TovrinAuthSettingsViewController::didStartLoad(ui::WebView&) {
    setPageLoading(true);
}

void TovrinAuthSettingsViewController::didFinishLoad(ui::WebView& webView) {
    setPageLoading(false);
    // Its text size is the view's (scaleDynamicType): a root size of ours on top would grow the
    // text twice over.
    WebViewUtils::webPageDisableLinkLongPress(webView);
    // On the iPad the page's viewport is set to the web view's width once the page is there to be
    // changed.
    if (DeviceUtils::iPad())
        WebViewUtils::webPageChangeViewPortWithWidth(webView, webView.bounds().width());
}

void TovrinAuthSettingsViewController::didFailLoadWithError(ui::WebView&, const fnd::Error& error) {
    // Comes before the early return below, so the indicator also goes off for failures that are
    // not shown.
    setPageLoading(false);
    const QString failing = error.userInfo().value(u"NSErrorFailingURLStringKey"_s).toString();
    // Code -999 is Foundation's code for a cancelled request, as when stopLoading() ends a load.
    // Neither that nor the blank page is a failure to tell the user about.
    if (failing == u"about:blank"_s || error.code() == -999)
        return;
    TVN_LOG(TVNLOG_ERROR, u"The meeting service's sign-in page failed: error.domain=%@, error.code=%ld",
            error.domain(), static_cast<long>(error.code()));
    showErrorPage(error.localizedDescription());
}

void TovrinAuthSettingsViewController::showErrorPage(const QString& description) {
    showingErrorPage_ = true;
    // Uses the accessor, so the web view exists even if nothing has been loaded yet. The base
    // address is the one shouldStartLoadWithRequest() recognises.
    webView()->loadHTMLString(TovrinOAuthSignIn::errorPageHtml(description, originalUrl_),
                              fnd::Url::fromString(QString::fromUtf16(kErrorPageBase)));
}

void TovrinAuthSettingsViewController::getAccessTokenWithCode(const QString& code) {
    // Counted apart from page loading, since both can be under way at once and end in either
    // order.
    if (!exchangeIndicator_) {
        exchangeIndicator_ = true;
        ui::Application::sharedApplication().pushNetworkActivity();
    }
    // The reply may arrive after the screen has gone; it is then ignored, and the destructor has
    // already given back the indicator.
    std::weak_ptr<TovrinAuthSettingsViewController> weak =
        std::static_pointer_cast<TovrinAuthSettingsViewController>(shared_from_this());
    signIn_.exchangeCode(
        code, [weak](const std::shared_ptr<TovrinOAuth>& reply, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // cancelNetworkRequests() may have cleared the flag and popped already; the test
            // prevents a second pop.
            if (self->exchangeIndicator_) {
                self->exchangeIndicator_ = false;
                ui::Application::sharedApplication().popNetworkActivity();
            }
            // Dropped before the outcome is checked, so a failed exchange does not leave an
            // earlier token in place.
            self->tovrinOAuth_.reset();
            // A missing reply counts as a failure even without an error. Domain and code go to the
            // log, not to the page.
            if (error || !reply) {
                TVN_LOG(TVNLOG_ERROR, u"Error Getting Access Token (error.domain=%@, error.code=%ld)",
                        error ? error->domain() : QString(), static_cast<long>(error ? error->code() : 0));
                self->showErrorPage(QString());
                return;
            }
            self->tovrinOAuth_ = reply;
            // The block gets the token first, then the remaining requests are stopped and the
            // screen closes. Without a block the token is just kept and the screen stays open.
            if (self->accessTokenBlock_) {
                self->accessTokenBlock_(*self, reply);
                self->cancelNetworkRequests();
                if (ui::NavigationController* navigation = self->navigationController())
                    navigation->dismissViewControllerAnimated(true);
                else
                    self->dismissViewControllerAnimated(true);
            }
        });
}

// May be called repeatedly, and is: after success, on Cancel and from the destructor. Each
// indicator is popped only if its flag is still set. As the destructor calls it, it must not use
// shared_from_this().
void TovrinAuthSettingsViewController::cancelNetworkRequests() {
    signIn_.cancel();
    if (exchangeIndicator_) {
        exchangeIndicator_ = false;
        ui::Application::sharedApplication().popNetworkActivity();
    }
    if (webView_)
        webView_->stopLoading();
    setPageLoading(false);
}

void TovrinAuthSettingsViewController::onCancelButtonPressed() {
    // The owner is told first, while the screen is still up; the requests are stopped and the
    // screen closed after that.
    if (authCancelledBlock_)
        authCancelledBlock_();
    cancelNetworkRequests();
    // Detached after the stop, so late events from the web view no longer reach this screen while
    // it is closing.
    if (webView_)
        webView_->setDelegate({});
    dismissViewControllerAnimated(true);
}
