// The meeting service's sign-in screen: the service's own authorisation pages in a web view (the
// service's origin only, its forms posting to it), the registered redirect caught before it loads
// (TovrinOAuthSignIn decides: this sign-in's state, PKCE, the code only from the private-scheme
// redirect), the code exchanged for a token and the reply handed to the caller's block; Cancel tells
// the caller's other block. A failed page or exchange shows an error page (its text escaped, a retry
// link to the authorisation page) served under a private base of its own.
//
// Presented by the online-meeting controller's screens as the root of an AppNavigationController; it
// dismisses itself. No code, token or URL of the flow is logged. Main thread only.
#pragma once

#include "meetings/service/TovrinOAuthSignIn.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <functional>
#include <memory>

namespace ui {
class WebEngineView;
}

class TovrinAuthSettingsViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    using AccessTokenBlock = std::function<void(TovrinAuthSettingsViewController& screen,
                                                const std::shared_ptr<TovrinOAuth>& reply)>;

    // The service's OAuth client id of this application (the setting "OnlineMeetingClientId").
    static QString applicationClientId();
    // The private base of the error page (never a page of the service or a file).
    static constexpr auto kErrorPageBase = u"vesquor-meetings-error://sign-in/";

    explicit TovrinAuthSettingsViewController(QString clientId);
    ~TovrinAuthSettingsViewController() override;

    // Called once per successful exchange; the screen then dismisses its navigation controller.
    void setAccessTokenBlock(AccessTokenBlock block) { accessTokenBlock_ = std::move(block); }
    // Called when the user taps Cancel, before the screen stops its work and goes.
    void setAuthCancelledBlock(std::function<void()> block) { authCancelledBlock_ = std::move(block); }
    // A server certificate (DER) the service's pages may have beyond the system's anchors (a private
    // deployment, a test's stand-in); before the view loads.
    void trustServerCertificate(const QByteArray& der) { trustedCertificates_.append(der); }

    const TovrinOAuthSignIn& signIn() const { return signIn_; }
    // The last token reply, or none.
    const std::shared_ptr<TovrinOAuth>& tovrinOAuth() const { return tovrinOAuth_; }
    ui::WebEngineView* webView();
    bool isShowingErrorPage() const { return showingErrorPage_; }

    void onCancelButtonPressed();
    void cancelNetworkRequests();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;

    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didStartLoad(ui::WebView& webView) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;

private:
    void getAccessTokenWithCode(const QString& code);
    // The error page; an empty description shows only the retry link.
    void showErrorPage(const QString& description);
    void setPageLoading(bool loading);

    TovrinOAuthSignIn signIn_;
    AccessTokenBlock accessTokenBlock_;
    std::function<void()> authCancelledBlock_;
    std::shared_ptr<TovrinOAuth> tovrinOAuth_;
    std::shared_ptr<ui::WebEngineView> webView_;
    QString originalUrl_;
    QList<QByteArray> trustedCertificates_;
    bool bLoadingWebPage_ = false;
    bool exchangeIndicator_ = false;
    bool showingErrorPage_ = false;
};
