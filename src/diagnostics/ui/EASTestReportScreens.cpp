/*
 * Builds the HTML report pages of the diagnostics tool and the three screens around them: a page
 * for a configuration failure, a list of tested servers, and the page for one server, pushed by a
 * tap on the list. EASTestResultManager composes the report text and EASTestReportPage frames it
 * before a web view loads it. Both mailing screens ask the mail policy check first, then gather
 * report and logs on a background queue and return to the main queue to present the composer. Link
 * taps on either page go through one shared handler. Button callbacks hold their screen weakly,
 * because the screen owns the button.
 */
#include "diagnostics/ui/EASTestReportScreens.h"

#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/ui/EASTestBarButtonItems.h"
#include "diagnostics/ui/EASTestLook.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace {

// Taken off the bottom of the view by layoutOverSendButton, and only when a button is passed in.
constexpr double kSendButtonHeight = 60;
// A report row with warnings: its text over two lines of warnings.
constexpr double kWarningRowHeight = 68;

// The send button of the two mailing screens: white title and the send image on the accent colour.
std::shared_ptr<ui::Button> makeSendButton(const QString& title, const QString& identifier,
                                           std::function<void()> action) {
    // The action is copied into the button's touch handler and lives as long as the button. A
    // screen that owns the button must therefore capture itself weakly in the action, or the two
    // would keep each other alive. The size from sizeToFit is provisional: layoutOverSendButton
    // sets the final frame.
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setFont(EASTestExt::helveticaNeue17());
    button->setImage(ui::Image::imageNamed(QStringLiteral("ico_send")));
    button->setBackgroundColor(EASTestExt::easTestGenericColor());
    button->setAccessibilityIdentifier(identifier);
    button->sizeToFit();
    button->addAction(ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
    return button;
}

// The web view of the two page screens.
std::shared_ptr<ui::WebView> makePageWebView() {
    auto web = std::make_shared<ui::WebView>(QRectF());
    web->setBackgroundColor(Qt::transparent);
    web->setOpaque(true);
    web->setUserInteractionEnabled(true);
    return web;
}

// The screen's view from top to bottom: `top` over the send button (when there is one).
void layoutOverSendButton(ui::View& view, ui::View& top, ui::View* button) {
    // Works from the current bounds, so it has to run again when they change; the screens call it
    // from viewDidLayoutSubviews. In a view 667 high, top gets 607 and the button starts at y 607;
    // without a button top gets all 667. The max keeps the height of top from going negative in a
    // view lower than the button.
    const QRectF bounds = view.bounds();
    const double buttonHeight = button ? kSendButtonHeight : 0;
    top.setFrame(QRectF(0, 0, bounds.width(), std::max(0.0, bounds.height() - buttonHeight)));
    if (button)
        button->setFrame(QRectF(0, bounds.height() - buttonHeight, bounds.width(), buttonHeight));
}

// Presents an alert the page's link handling produced, on the main queue.
void presentLinkAlert(ui::ViewController& screen, const std::shared_ptr<ui::AlertController>& alert) {
    // No alert means the link has been dealt with already, as when foundLinkActionForRequest
    // handed it to another browser.
    if (!alert)
        return;
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    fnd::DispatchQueue::main()->async([weak, alert] {
        auto self = weak.lock();
        if (!self)
            return;
        // The presenter is looked up when the block runs, since another screen may cover this one
        // by then. The progress indicator goes down once the alert is up; a failed page load
        // relies on this, because didFailLoadWithError does not dismiss the indicator itself.
        ui::ViewController* presenter = EASTestAlerts::visibleViewController(self.get());
        presenter->presentViewController(alert, true, [] { EASProgressIndicator::dismissGlobalHud(); });
    });
}

// A composer whose end the send-logs flow handles (dismissing it, telling of a failure).
std::shared_ptr<ui::MailComposeViewController> makeComposer(const QString& subject, const QString& htmlBody,
                                                            const EASTestSendLogsFlow& flow) {
    auto composer = std::make_shared<ui::MailComposeViewController>();
    composer->setSubject(subject);
    composer->setMessageBody(htmlBody, true);
    // The flow is captured by value: the function that created it has long returned when the user
    // closes the composer.
    composer->didFinish = [flow](ui::MailComposeViewController& shown, ui::MailComposeResult result,
                                 const std::optional<fnd::Error>& error) {
        flow.composerFinished(shown, result, error);
    };
    return composer;
}

void showPlainAlert(ui::ViewController& screen, const QString& title, const QString& message) {
    // The alert appears after the caller has moved on, so title and message are copied into the
    // block, and nothing is shown if the screen has gone in the meantime.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    fnd::DispatchQueue::main()->async([weak, title, message] {
        if (auto self = weak.lock())
            EASTestAlerts::alertOnViewController(
                self.get(), title, message,
                {AlertButton::alertButtonWithTitle(QStringLiteral("OK"), ui::AlertActionStyle::Cancel, {})});
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The page

QString EASTestReportPage::htmlDocument(const QString& body) {
    // The body goes in as markup, unescaped, so callers must escape any plain text they put into
    // it; the font family is escaped here. As the body is the single argument of its own arg call,
    // a marker such as %1 inside it stays as it is.
    const ui::Font font = EASTestExt::easTestWebViewCellFont();
    return QStringList{QStringLiteral("<html> "),
                       QStringLiteral("<head> "),
                       QStringLiteral("<style type=\"text/css\"> "),
                       QStringLiteral("body {font-family: \"%1\"; font-size: %2;}")
                           .arg(font.familyName().toHtmlEscaped())
                           .arg(font.pointSize()),
                       QStringLiteral("</style> "),
                       QStringLiteral("</head> "),
                       QStringLiteral("<body>%1</body> ").arg(body),
                       QStringLiteral("</html>")}
        .join(u'\n');
}

// The counts fill the markers in order, so passed has to come first: 3 and 1 give a subject ending
// in "Passed(3) , Failed(1)".
QString EASTestReportPage::resultsMailSubject(qint64 passed, qint64 failed) {
    return QStringLiteral("Vesquor Diagnostic Report - Passed(%1) , Failed(%2)").arg(passed).arg(failed);
}

// ---------------------------------------------------------------------------------------------
// Management failure screen

namespace {
// Not Performed when the first condition holds, else Failed when the second does, else Succeeded.
QString finalResult(bool notPerformed, bool failed) {
    // The first condition wins over the second: a check held back by an earlier failure reads as
    // not performed even if its own error flag is set, so finalResult(true, true) is not a
    // failure.
    if (notPerformed)
        return QString::fromUtf16(kOperationNotPerformed);
    return QString::fromUtf16(failed ? kOperationFailed : kOperationSuccessful);
}
} // namespace

ZULErrorViewController::ZULErrorViewController(EASTestResultPtr result,
                                               std::shared_ptr<ui::FileSavePanel> savePanel,
                                               desktop::ShowInFolder showInFolder)
    : result_(result ? std::move(result) : std::make_shared<EASTestResult>())
    , savePanel_(std::move(savePanel))
    , showInFolder_(std::move(showInFolder)) {
    detailsWebView_ = makePageWebView();
    // Built once, and the same text then serves the web view, the mail body and the attached file.
    // Policy values are read at this moment, so a later policy change does not show in the report.
    // A null result was replaced by an empty one above, which makes the dereference valid.
    htmlReport_ = htmlForWebView(*result_);
}

// Rows follow the order of the checks: VPN mode, domain, RPB, push listener, push EWS. The first
// argument of finalResult gathers the failures of the checks before a row, so one failure turns
// the later rows to Not Performed. With only the domain check failed, the VPN row reads succeeded,
// the domain row failed and the rest not performed. Policies decide which rows appear, but the
// flags count either way: a check whose row is hidden still holds back the later ones.
QString ZULErrorViewController::summaryTableForResult(const EASTestResult& result) {
    using M = EASTestResultManager;
    const bool tunnelled = EASPolicies::tunneledToInternalNetwork();
    const bool clientCert = EASPolicies::isClientCertAuthentication();
    const bool push = EASPolicies::isPushPolicyEnabled();
    const bool vpnFailed = result.isErrorInPreferredVPNModeValidation();
    const bool domainFailed = result.isErrorInDomainNameValidation();
    const bool ticketFailed = result.isErrorInRPBConfigValidation();
    const bool listenerFailed = result.isErrorInPushListenerValidation();
    QString html = QStringLiteral("<p><b>ZUL Policy Test Summary:</b><br/>") + M::cssAndPrelimHtml();
    // The overall result is a constant and is not derived from the flags, so this table suits only
    // a result that has failed.
    html += M::addTableRowWithKey(QStringLiteral("Test Result "),
                                  QStringLiteral("<font color=\"red\"><b>FAILED</b></font>"), false);
    if (tunnelled && clientCert)
        html += M::addTableRowWithKey(QStringLiteral("Preferred VPN Mode Check"),
                                      finalResult(false, vpnFailed), false);
    if (clientCert && !EASPolicies::tkUserDomain().isEmpty())
        html += M::addTableRowWithKey(QStringLiteral("Domain Name Check"),
                                      finalResult(vpnFailed, domainFailed), false);
    if (tunnelled)
        html += M::addTableRowWithKey(QStringLiteral("RPB Configuration Check"),
                                      finalResult(vpnFailed || domainFailed, ticketFailed), false);
    // The EWS row needs the push policy and configured host names. It comes after the listener row
    // because a listener failure also counts as one that kept the EWS check from running.
    if (push) {
        html += M::addTableRowWithKey(QStringLiteral("Push Notification Listener Check"),
                                      finalResult(vpnFailed || domainFailed || ticketFailed, listenerFailed),
                                      false);
        if (!EASPolicies::pushNotificationEWSHostNames().isEmpty())
            html +=
                M::addTableRowWithKey(QStringLiteral("Push Notification EWS Policy Check"),
                                      finalResult(vpnFailed || domainFailed || ticketFailed || listenerFailed,
                                                  result.isErrorInPushEWSHostnameValidation()),
                                      false);
    }
    // The table closed here is not opened by any literal in this function; the markup relies on
    // cssAndPrelimHtml for that.
    return html + u"</table></p>";
}

// Joins pieces that are markup already: basic information, the summary table, then the
// recommendations. htmlDocument adds the page frame and the font.
QString ZULErrorViewController::htmlForWebView(const EASTestResult& result) {
    const QString content = QStringLiteral("<p><b> Basic Information: </b><br/>") +
                            EASTestResultManager::independentReportDataFromResult(result, true) + u"</p>" +
                            summaryTableForResult(result) +
                            EASTestResultManager::recommendationsFromTestResult(result);
    return EASTestReportPage::htmlDocument(content);
}

// Created on first use and then kept, so later calls return the same item. The screen must already
// be owned by a shared_ptr: during construction weak_from_this gives an empty pointer, and the
// item kept from such a call would ignore its taps.
std::shared_ptr<ui::BarButtonItem> ZULErrorViewController::backButtonItem() {
    if (!backButtonItem_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        backButtonItem_ = EASTestExt::tvnCreateBarButtonItemWithImage(
            EASTestExt::backButtonImage(), EASTestExt::backButtonImage(), [weak] {
                if (auto self = weak.lock())
                    static_cast<ZULErrorViewController*>(self.get())->onBack();
            });
        // Creation may yield null; the item then gets no identifier, and the next call tries
        // again.
        if (backButtonItem_)
            backButtonItem_->setAccessibilityIdentifier(QStringLiteral("EASTestBack"));
    }
    return backButtonItem_;
}

// The returned pointer is for looking at the button only, as sendLogsButton_ keeps the ownership.
// A tap leads to sendLogsChoice and not straight to the mail, so the policy check comes first.
ui::Button* ZULErrorViewController::sendLogsButton() {
    if (!sendLogsButton_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        sendLogsButton_ =
            makeSendButton(QStringLiteral("Mail report"), QString::fromUtf16(kSendButtonIdentifier), [weak] {
                if (auto self = weak.lock())
                    static_cast<ZULErrorViewController*>(self.get())->sendLogsChoice();
            });
    }
    return sendLogsButton_.get();
}

void ZULErrorViewController::viewDidLoad() {
    view()->setBackgroundColor(Qt::white);
    setTitle(QStringLiteral("Error in ZUL Configuration"));
    navigationItem().setLeftBarButtonItem(backButtonItem());
    if (auto* navigation = navigationController())
        EASTestExt::addThinHairLineView(*navigation->navigationBar());
    // Set before the HTML is loaded, so that the callbacks of this first load reach the screen,
    // including the ones that show and dismiss the progress indicator.
    detailsWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
    view()->addSubview(detailsWebView_);
    // Called for its effect: it fills sendLogsButton_, which the next line needs as a shared_ptr.
    // Without it a null subview would be added.
    sendLogsButton();
    view()->addSubview(sendLogsButton_);
    detailsWebView_->loadHTMLString(htmlReport_);
}

// Sets the delegate again at each appearance. viewDidLoad cannot leave this step to the method,
// because it already starts the load.
void ZULErrorViewController::viewWillAppear(bool) {
    detailsWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
}

// Reads the member instead of calling sendLogsButton(), so a layout pass never creates the button.
// While the member is null, the page gets the full height.
void ZULErrorViewController::viewDidLayoutSubviews() {
    layoutOverSendButton(*view(), *detailsWebView_, sendLogsButton_.get());
}

// Returns to the root of the navigation controller, past any screens in between, and does nothing
// outside a navigation controller. The "NO" answer of the load failure alert ends here too.
void ZULErrorViewController::onBack() {
    if (auto* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The policy check decides when the continuation runs. The user may have left the screen by then,
// hence the weak pointer; in that case no report is sent.
void ZULErrorViewController::sendLogsChoice() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    EASTestAlerts::checkForMailComposePolicyOnViewController(this, [weak] {
        if (auto self = weak.lock())
            static_cast<ZULErrorViewController*>(self.get())->sendReportWithLogs(true);
    });
}

void ZULErrorViewController::displayAlertBoxWithTitle(const QString& title, const QString& message) {
    showPlainAlert(*this, title, message);
}

void ZULErrorViewController::sendReportWithLogs(bool withLogs) {
    // Copied out of the screen, so the background work reads none of its members and can finish
    // after the screen has gone.
    const QString report = htmlReport_;
    // Does its work only when called, which lets the caller run it on the background queue. A
    // fresh EASTestResultManager is used because this screen is given no server list or result
    // maps; the report on display is added to its bundle.
    auto bundleWithReport = [report] {
        return EASTestResultManager().attachmentDataWithAddedReport(QStringLiteral("DiagnosticReport.html"),
                                                                    report);
    };
    const EASTestSendLogsFlow flow(shared_from_this(), savePanel_, showInFolder_);
    // Tested before the progress indicator goes up, so this early return has nothing to dismiss.
    // The flow receives the function and not its data; an empty Bundle stands for sending without
    // logs.
    if (!ui::MailComposeViewController::canSendMail()) {
        flow.noMailClient(withLogs ? EASTestSendLogsFlow::Bundle(bundleWithReport)
                                   : EASTestSendLogsFlow::Bundle());
        return;
    }
    // From here on each way out has to take the indicator down again: a vanished screen does it at
    // once, the normal path when the composer is on display.
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(QString(), QString());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::DispatchQueue::global(fnd::DispatchQoS::Background)
        ->async([weak, report, withLogs, flow, bundleWithReport] {
            // Keeps no value when logs are not wanted, and the block on the main queue then
            // attaches nothing. An empty byte array would still be attached.
            std::optional<QByteArray> data;
            if (withLogs)
                data = bundleWithReport();
            // The composer is user interface and so is made and presented on the main queue;
            // report and data are copied into the block for that.
            fnd::DispatchQueue::main()->async([weak, report, data, flow] {
                auto self = weak.lock();
                if (!self) {
                    EASProgressIndicator::dismissGlobalHud();
                    return;
                }
                auto composer = makeComposer(QString::fromUtf16(kMailSubject), report, flow);
                if (data)
                    composer->addAttachmentData(*data, QStringLiteral("application/zip"),
                                                QString::fromUtf16(EASTestSendLogsFlow::kBundleFileName));
                self->presentViewController(composer, true, [] { EASProgressIndicator::dismissGlobalHud(); });
            });
        });
}

std::shared_ptr<ui::AlertController>
ZULErrorViewController::foundLinkActionForRequest(const fnd::Url& url,
                                                  const std::weak_ptr<ui::WebView>& webView) {
    // Returns the alert to present, or null once the link has gone to the managed browser. A
    // managed app offers no choice: the link goes to that browser or, if no application takes its
    // scheme, the alert merely asks for an installation. No member is used, which lets the report
    // detail screen call this as well.
    if (ZulManager::isAppManaged()) {
        // The bare scheme is enough to ask whether an application handles it; the link itself
        // plays no part in the question.
        const auto browserScheme = fnd::Url::fromString(QStringLiteral("tvnmobilebrowser://"));
        if (browserScheme && fnd::UrlOpener::canOpenUrl(*browserScheme)) {
            // The browser's own scheme takes the place of https, which is matched in upper or
            // lower case.
            QString target = url.absoluteString();
            target.remove(QStringLiteral("https://"), Qt::CaseInsensitive);
            if (const auto secure = fnd::Url::fromString(QStringLiteral("tvnmobilebrowser://") + target))
                fnd::DispatchQueue::main()->async([secure] { fnd::UrlOpener::openUrl(*secure); });
            return nullptr;
        }
        auto alert = ui::AlertController::alertControllerWithTitle(
            QStringLiteral("Couldn't Open HyperLink."),
            QStringLiteral("Please install TekuWeb to Open this Hyperlink"), ui::AlertControllerStyle::Alert);
        alert->addAction(
            ui::AlertAction::actionWithTitle(QStringLiteral("OK"), ui::AlertActionStyle::Cancel));
        return alert;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(
        QStringLiteral("Open in Default Browser"),
        QStringLiteral("Do you want to open this in Native Browser?"), ui::AlertControllerStyle::Alert);
    // "Default Browser" is offered only if something on the device opens https links. "Load Here"
    // and "Cancel" are there in either case, so the alert can be answered even without a browser.
    const auto httpsProbe = fnd::Url::fromString(QStringLiteral("https://"));
    if (httpsProbe && fnd::UrlOpener::canOpenUrl(*httpsProbe)) {
        alert->addAction(ui::AlertAction::actionWithTitle(
            QStringLiteral("Default Browser"), ui::AlertActionStyle::Default, [url](ui::AlertAction&) {
                fnd::DispatchQueue::main()->async([url] { fnd::UrlOpener::openUrl(url); });
            }));
    }
    // The web view is held weakly, so an open alert does not keep a closed page alive. The load
    // started here must reach shouldStartLoadWithRequest as something other than a click; reported
    // as a click, it would be refused and raise this alert again.
    alert->addAction(ui::AlertAction::actionWithTitle(
        QStringLiteral("Load Here"), ui::AlertActionStyle::Default, [webView, url](ui::AlertAction&) {
            if (auto web = webView.lock())
                web->loadRequest(url);
        }));
    alert->addAction(
        ui::AlertAction::actionWithTitle(QStringLiteral("Cancel"), ui::AlertActionStyle::Cancel));
    return alert;
}

// Only link clicks are held back, so the load of the report itself goes through. A click is
// refused whatever the user chooses later: the web view needs its answer now, while the alert
// comes up afterwards on the main queue. "Load Here" therefore begins a new load instead of
// resuming this one.
bool ZULErrorViewController::shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                                        ui::WebViewNavigationType type) {
    if (type != ui::WebViewNavigationType::LinkClicked)
        return true;
    presentLinkAlert(*this, foundLinkActionForRequest(
                                url, std::static_pointer_cast<ui::WebView>(webView.shared_from_this())));
    return false;
}

void ZULErrorViewController::didStartLoad(ui::WebView& webView) {
    // A page without a URL is allowed here and gives the indicator an empty detail text.
    const auto url = webView.currentUrl();
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(QStringLiteral("Loading...."),
                                                                  url ? url->absoluteString() : QString());
}

// Ends what didStartLoad began. After a failed load the same is done by presentLinkAlert.
void ZULErrorViewController::didFinishLoad(ui::WebView&) {
    EASProgressIndicator::dismissGlobalHud();
}

void ZULErrorViewController::didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) {
    std::weak_ptr<ui::WebView> weakWeb = std::static_pointer_cast<ui::WebView>(webView.shared_from_this());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    QString reason =
        error.userInfo().value(QString::fromUtf16(fnd::kLocalizedFailureReasonErrorKey)).toString();
    // The failure reason is preferred; if the error carries none, the text is empty and the
    // general description takes its place.
    if (reason.isEmpty())
        reason = error.localizedDescription();
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(QStringLiteral("Error Loading Page!")), reason, ui::AlertControllerStyle::Alert);
    // "YES" asks for the current URL at the moment of the tap, not at the failure, and does
    // nothing if the web view has gone or has no URL. "NO" leaves the screen through onBack.
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(QStringLiteral("YES")), ui::AlertActionStyle::Default, [weakWeb](ui::AlertAction&) {
            auto web = weakWeb.lock();
            if (web && web->currentUrl())
                web->loadRequest(*web->currentUrl());
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(QStringLiteral("NO")), ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
            if (auto self = weak.lock())
                static_cast<ZULErrorViewController*>(self.get())->onBack();
        }));
    // No link is involved, but this helper also finds the visible presenter and dismisses the
    // indicator left over from didStartLoad.
    presentLinkAlert(*this, alert);
}

// ---------------------------------------------------------------------------------------------
// Report detail

EASTestReportDetailViewController::EASTestReportDetailViewController(QString emailOrServerAddress,
                                                                     QString diagnosticReport)
    : diagnosticReport_(std::move(diagnosticReport))
    , emailOrServerAddress_(std::move(emailOrServerAddress)) {
    // The report passed in has to be a complete HTML document, as reportForIndexPath makes it:
    // viewDidLoad loads it without adding anything.
    detailsWebView_ = makePageWebView();
}

std::shared_ptr<ui::BarButtonItem> EASTestReportDetailViewController::backButtonItem() {
    if (!backButtonItem_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        backButtonItem_ = EASTestExt::tvnCreateBarButtonItemWithImage(
            EASTestExt::backButtonImage(), EASTestExt::backButtonImage(), [weak] {
                if (auto self = weak.lock())
                    static_cast<EASTestReportDetailViewController*>(self.get())->onBack();
            });
        if (backButtonItem_)
            backButtonItem_->setAccessibilityIdentifier(QStringLiteral("EASTestBack"));
    }
    return backButtonItem_;
}

void EASTestReportDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(Qt::white);
    setTitle(emailOrServerAddress_);
    navigationItem().setLeftBarButtonItem(backButtonItem());
    if (auto* navigation = navigationController())
        EASTestExt::addThinHairLineView(*navigation->navigationBar());
    detailsWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
    view()->addSubview(detailsWebView_);
    detailsWebView_->loadHTMLString(diagnosticReport_);
}

void EASTestReportDetailViewController::viewWillAppear(bool) {
    detailsWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
}

void EASTestReportDetailViewController::viewDidLayoutSubviews() {
    // A null button lets the page fill the whole view, since this screen has no mailing of its
    // own.
    layoutOverSendButton(*view(), *detailsWebView_, nullptr);
}

// Pops to the root and not by one level, so the report list is left as well if it is not the root
// itself.
void EASTestReportDetailViewController::onBack() {
    if (auto* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// Uses the failure screen's link handling, so links behave alike on both pages. This screen's own
// web view is passed along, which makes "Load Here" act on the page that was tapped.
bool EASTestReportDetailViewController::shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                                                   ui::WebViewNavigationType type) {
    if (type != ui::WebViewNavigationType::LinkClicked)
        return true;
    presentLinkAlert(*this, ZULErrorViewController::foundLinkActionForRequest(
                                url, std::static_pointer_cast<ui::WebView>(webView.shared_from_this())));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Report list

EASTestDiagnosticReportViewController::EASTestDiagnosticReportViewController(
    QStringList servers, EASTestResultManager::ResultMap successfulServers,
    EASTestResultManager::ResultMap failedServers, std::function<void()> completion,
    std::shared_ptr<ui::FileSavePanel> savePanel, desktop::ShowInFolder showInFolder)
    : resultManager_(std::make_shared<EASTestResultManager>(servers, std::move(successfulServers),
                                                            std::move(failedServers)))
    , servers_(std::move(servers))
    , completionBlock_(std::move(completion))
    , savePanel_(std::move(savePanel))
    , showInFolder_(std::move(showInFolder)) {}

ui::TableView* EASTestDiagnosticReportViewController::reportsTableView() {
    // Called for its effect: the table is created in loadView, so the view has to be loaded before
    // the member is read. Without this the first call could return null.
    view();
    return reportsTable_.get();
}

std::shared_ptr<ui::BarButtonItem> EASTestDiagnosticReportViewController::cancelButtonItem() {
    if (!cancelButtonItem_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        cancelButtonItem_ = EASTestExt::tvnCreateBarButtonItemWithTitle(
            fnd::localized(QStringLiteral("EASTestCancel")), ui::BarButtonItemStyle::Plain, [weak] {
                if (auto self = weak.lock())
                    static_cast<EASTestDiagnosticReportViewController*>(self.get())->cancel();
            });
        // The identifier goes on the item's custom view, unlike the back items, which carry it
        // themselves. The item therefore has to be one with a custom view.
        cancelButtonItem_->customView()->setAccessibilityIdentifier(QString::fromUtf16(kCancelIdentifier));
    }
    return cancelButtonItem_;
}

ui::Button* EASTestDiagnosticReportViewController::sendLogsButton() {
    if (!sendLogsButton_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        sendLogsButton_ = makeSendButton(
            fnd::localized(QStringLiteral("Send Logs")), QString::fromUtf16(kSendButtonIdentifier), [weak] {
                if (auto self = weak.lock())
                    static_cast<EASTestDiagnosticReportViewController*>(self.get())->sendLogs();
            });
    }
    return sendLogsButton_.get();
}

// Builds the view tree by hand. The size of 375 by 667 is only a start, as viewDidLayoutSubviews
// sets the real frames. The table exists from here on, and code that may run earlier has to go
// through reportsTableView().
void EASTestDiagnosticReportViewController::loadView() {
    auto root = std::make_shared<ui::View>(QRectF(QPointF(0, 0), QSizeF(375, 667)));
    root->setBackgroundColor(Qt::white);
    reportsTable_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Grouped);
    reportsTable_->setDataSource(sharedAs<ui::TableViewDataSource>());
    reportsTable_->setDelegate(sharedAs<ui::TableViewDelegate>());
    reportsTable_->setTableFooterView(std::make_shared<ui::View>());
    root->addSubview(reportsTable_);
    setView(root);
}

void EASTestDiagnosticReportViewController::viewDidLoad() {
    setTitle(fnd::localized(QStringLiteral("Diagnostic Report")));
    navigationItem().setLeftBarButtonItem(cancelButtonItem());
    // Fills sendLogsButton_ before it is added as a subview, as on the failure screen.
    sendLogsButton();
    view()->addSubview(sendLogsButton_);
}

void EASTestDiagnosticReportViewController::viewDidLayoutSubviews() {
    layoutOverSendButton(*view(), *reportsTable_, sendLogsButton_.get());
}

// The last entry of the server list gets no row: 4 entries give 3 rows. An empty list gives 0,
// where the plain subtraction would give -1.
qsizetype EASTestDiagnosticReportViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return std::max<qsizetype>(0, servers_.size() - 1);
}

QString EASTestDiagnosticReportViewController::titleForHeaderInSection(ui::TableView&, qsizetype) {
    return fnd::localized(QStringLiteral("SERVERS"));
}

QString EASTestDiagnosticReportViewController::warningTextForRow(qsizetype row) const {
    // The lookup goes by position in section 0, not by server name, so entries with the same
    // address keep separate results. The result maps must therefore follow the order of servers_.
    // A row without a result gives an empty text, just like a result without warnings.
    const EASTestResultPtr result = resultManager_->resultForIndexPath(fnd::IndexPath{0, row});
    return result ? result->warnings().join(u' ') : QString();
}

std::optional<double>
EASTestDiagnosticReportViewController::heightForRowAtIndexPath(ui::TableView&,
                                                               const ui::IndexPath& indexPath) {
    // Uses the same test as cellForRowAtIndexPath, so the taller row and the subtitle style go
    // together. No value leaves the height to the table.
    if (warningTextForRow(indexPath.row).isEmpty())
        return std::nullopt;
    return kWarningRowHeight;
}

std::shared_ptr<ui::TableViewCell>
EASTestDiagnosticReportViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const QString warning = warningTextForRow(indexPath.row);
    auto cell = std::make_shared<ui::TableViewCell>(warning.isEmpty() ? ui::TableViewCellStyle::Default
                                                                      : ui::TableViewCellStyle::Subtitle);
    // An index outside the list gives an empty label here, because value() falls back to an empty
    // string.
    cell->textLabel()->setText(servers_.value(indexPath.row));
    cell->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
    if (!warning.isEmpty()) {
        cell->detailTextLabel()->setText(warning);
        // Several warnings share one text joined by spaces, and what does not fit into two lines
        // is cut; kWarningRowHeight leaves room for just these two.
        cell->detailTextLabel()->setNumberOfLines(2);
        cell->detailTextLabel()->setTextColor(EASTestExt::easTestWarningColor());
    }
    // The row's position is the key, as for the warnings. The check mark says only that the row is
    // not among the failed ones; warnings do not change the image, so a passed server can show a
    // check mark above warning text.
    const bool failed = resultManager_->failedServers().count(fnd::IndexPath{0, indexPath.row}) > 0;
    cell->imageView()->setImage(failed ? EASTestExt::errorImage() : EASTestExt::checkmarkImage());
    cell->setAccessoryView(std::make_shared<ui::ImageView>(EASTestExt::discloseImage()));
    return cell;
}

// Composes the report anew on each call and returns a full page, which the detail screen can load
// as it is.
QString EASTestDiagnosticReportViewController::reportForIndexPath(const ui::IndexPath& indexPath) const {
    return EASTestReportPage::htmlDocument(
        resultManager_->diagnosticReportForIndexPath(fnd::IndexPath{0, indexPath.row}));
}

void EASTestDiagnosticReportViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The report is composed during the tap, while the push waits for a later turn of the main
    // queue. Title and document are copied into the block, which then needs the screen only to
    // find its navigation controller.
    const QString document = reportForIndexPath(indexPath);
    const QString title = servers_.value(indexPath.row);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, title, document] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto* navigation = self->navigationController())
            navigation->pushViewController(
                std::make_shared<EASTestReportDetailViewController>(title, document), true);
    });
}

// Resets the client certificate test first and runs the owner's completion only when the reset
// reports back. The screen does not close itself: with an empty completion only the reset takes
// place, and if the screen has gone by then, the completion is not run.
void EASTestDiagnosticReportViewController::cancel() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ClientCertDetect::resetClientCertTestWithCompletionBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        auto* screen = static_cast<EASTestDiagnosticReportViewController*>(self.get());
        if (screen->completionBlock_)
            screen->completionBlock_();
    });
}

// Like the failure screen, puts the policy check before the mail; sendReport(true) then asks for
// the log bundle.
void EASTestDiagnosticReportViewController::sendLogs() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    EASTestAlerts::checkForMailComposePolicyOnViewController(this, [weak] {
        if (auto self = weak.lock())
            static_cast<EASTestDiagnosticReportViewController*>(self.get())->sendReport(true);
    });
}

void EASTestDiagnosticReportViewController::displayAlertBoxWithTitle(const QString& title,
                                                                     const QString& message) {
    showPlainAlert(*this, title, message);
}

void EASTestDiagnosticReportViewController::sendReport(bool attachLogs) {
    // A shared pointer of its own lets the background block and the bundle function use the
    // manager even after the screen has been released.
    std::shared_ptr<EASTestResultManager> manager = resultManager_;
    const EASTestSendLogsFlow flow(shared_from_this(), savePanel_, showInFolder_);
    if (!ui::MailComposeViewController::canSendMail()) {
        flow.noMailClient(attachLogs
                              ? EASTestSendLogsFlow::Bundle([manager] { return manager->attachmentData(); })
                              : EASTestSendLogsFlow::Bundle());
        return;
    }
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(QString(), QString());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::DispatchQueue::global(fnd::DispatchQoS::Background)->async([weak, manager, attachLogs, flow] {
        // Body, report files and bundle are all made on this background queue, so the main queue
        // only has to fill in the composer.
        const QString body = manager->composeMailForExchangeResults();
        const EASTestResultManager::ReportFiles files = manager->allReportFiles();
        std::optional<QByteArray> bundle;
        if (attachLogs)
            bundle = manager->attachmentData();
        // Separate report files are attached only without the bundle and only if there are
        // several. With logs the mail carries one zip; without logs, 3 files give 3 HTML
        // attachments and a single file gives none, leaving just the body.
        const bool attachFiles = !attachLogs && files.size() > 1;
        const QString subject = EASTestReportPage::resultsMailSubject(manager->successServerCount(),
                                                                      manager->failedServerCount());
        fnd::DispatchQueue::main()->async([weak, body, files, bundle, attachFiles, subject, flow] {
            auto self = weak.lock();
            // The indicator does not belong to the screen, so it has to be dismissed even when
            // there is no screen left to present on.
            if (!self) {
                EASProgressIndicator::dismissGlobalHud();
                return;
            }
            auto composer = makeComposer(subject, body, flow);
            if (bundle) {
                composer->addAttachmentData(*bundle, QStringLiteral("application/zip"),
                                            QString::fromUtf16(EASTestSendLogsFlow::kBundleFileName));
            } else if (attachFiles) {
                // The map's key serves as the attachment's file name and its value as the HTML
                // text, encoded as UTF-8.
                for (auto it = files.cbegin(); it != files.cend(); ++it)
                    composer->addAttachmentData(it.value().toUtf8(), QStringLiteral("text/html"), it.key());
            }
            self->presentViewController(composer, true, [] { EASProgressIndicator::dismissGlobalHud(); });
        });
    });
}
