// The support screens the settings open: the feedback screen (a text field prefilled with device and
// application facts, sent as an ordinary mail of the user's account to the feedback mailbox through
// the outbox), the legal notices (the bundle's text file as a page) and the privacy policy (the
// maker's page over HTTPS, the only network page the application shows, with a spinner until the
// load starts). Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/store/ObjectID.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/webengine/WebEngineView.h"
#include "store/TKExchangeAccount.h"
#include "ui/support/SupportServices.h"

namespace ui {
class Label;
}
class IndeterminateProgressView;

// The seven lines of device and application facts that start every feedback mail.
namespace SettingsFeedback {
QString getCoreFeedbackMailBodyText();
// The feedback mailbox: the user default "VesquorFeedbackMailbox", else the maker's address.
QString feedbackMailboxAddress();
} // namespace SettingsFeedback

// A text view with a grey placeholder shown while the text is empty.
class FeedbackTextView : public ui::TextView {
public:
    FeedbackTextView();
    void setPlaceholder(const QString& placeholder);
    ui::Label* placeholderLabel() const { return placeholder_.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> placeholder_;
};

class FeedbackViewController : public ui::TableViewController {
public:
    // Send hands the text to `services.sendFeedback`.
    FeedbackViewController(std::shared_ptr<TKExchangeAccount> account, const SupportServices& services);

    FeedbackTextView* feedbackTextView();
    QString feedbackTextDevicePart() const { return feedbackTextDevicePart_; }
    void onSendButtonPressed();
    void onCancelButtonPressed();
    void scaleDynamicType() override;

    void viewDidLoad() override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<TKExchangeAccount> account_;
    SupportServices services_;
    std::shared_ptr<FeedbackTextView> feedbackTextView_;
    QString feedbackTextDevicePart_;
};

class LegalNoticesViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    ui::WebEngineView* licenseView();
    void viewDidLoad() override;
    void scaleDynamicType() override;
    // The page's text at the text size from its load on: the engine does not follow the page's own
    // text-size rule, so the page's function is called once it is there.
    void didFinishLoad(ui::WebView& webView) override;

private:
    std::shared_ptr<ui::WebEngineView> licenseView_;
};

class PrivacyPolicyViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    // The localized string whose key is the policy page's address (each language may have its own).
    QString privacyPolicyUrlString();
    // For a deployment (or a test) with its own policy page; before the view loads.
    void setPrivacyPolicyUrlString(const QString& address) { privacyPolicyUrlString_ = address; }
    // A server certificate (DER) the page may have beyond the system's anchors; before the view loads.
    void trustServerCertificate(const QByteArray& der) { trustedCertificates_.append(der); }
    ui::WebEngineView* policyView();
    IndeterminateProgressView* loadingView();
    void viewDidLoad() override;
    void scaleDynamicType() override;

    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didStartLoad(ui::WebView& webView) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;

private:
    void removeLoadingView();
    std::shared_ptr<ui::WebEngineView> policyView_;
    std::shared_ptr<IndeterminateProgressView> loadingView_;
    QString privacyPolicyUrlString_;
    QList<QByteArray> trustedCertificates_;
};
