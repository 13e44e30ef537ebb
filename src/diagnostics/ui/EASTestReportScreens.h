// The diagnostics tool's report screens:
// - ZULErrorViewController: pushed when a management-policy check fails; a page with the test's
//   basic facts, the table of policy checks and the recommendations, and "Mail report", which mails
//   that page with the zipped logs.
// - EASTestDiagnosticReportViewController: after a run, the tested rows marked passed or failed,
//   a row with warnings showing them under its text (two lines at most, in the warning colour);
//   a row opens its report; "Send Logs" mails the results (the summary, or the one report, as HTML
//   body) with the zipped log bundle "Logs.zip" through the mail composer. When the desktop cannot
//   take the mail (or has no mail client), the user is told so and offered to save the bundle
//   (EASTestSendLogsFlow; the save panel and the folder display are given to the constructor).
// - EASTestReportDetailViewController: one row's report in a web view.
//
// Links in the pages are never loaded in place: the user is asked (open in the browser, load here,
// or cancel), or, when managed, the link goes to the maker's secure browser. Reports and bundles
// are built on a background queue; every view is made and changed on the main queue.
#pragma once

#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "diagnostics/ui/EASTestSendLogsFlow.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WebView.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>

namespace ui {
class AlertController;
class Button;
} // namespace ui

namespace EASTestReportPage {
// The HTML document around a report: the body in the tool's web-view font family and size.
QString htmlDocument(const QString& body);
// The subject of the results mail.
QString resultsMailSubject(qint64 passed, qint64 failed);
} // namespace EASTestReportPage

// ---------------------------------------------------------------------------------------------

class ZULErrorViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr auto kMailSubject =
        u"Diagnostic Report from \"Vesquor\" App - Failure Validating ZUL Policies";
    static constexpr auto kSendButtonIdentifier = u"EASTestMailReport";

    explicit ZULErrorViewController(EASTestResultPtr result,
                                    std::shared_ptr<ui::FileSavePanel> savePanel = {},
                                    desktop::ShowInFolder showInFolder = {});

    const EASTestResultPtr& result() const { return result_; }
    ui::WebView* detailsWebView() const { return detailsWebView_.get(); }
    std::shared_ptr<ui::BarButtonItem> backButtonItem();
    ui::Button* sendLogsButton();
    // The page, built once when the screen was made.
    const QString& htmlReport() const { return htmlReport_; }
    QString defaultDiagnosticReport() const { return htmlReport_; }

    // The page of a failed policy check (also what the tests read).
    static QString htmlForWebView(const EASTestResult& result);
    static QString summaryTableForResult(const EASTestResult& result);

    void onBack();
    // The mail-compose policy first; then sendReportWithLogs(true).
    void sendLogsChoice();
    void sendReportWithLogs(bool withLogs);
    void displayAlertBoxWithTitle(const QString& title, const QString& message);

    // What a tapped link leads to: an alert to present, or nothing (the link went to the secure
    // browser). `webView` loads the link when the user picks "Load Here".
    static std::shared_ptr<ui::AlertController>
    foundLinkActionForRequest(const fnd::Url& url, const std::weak_ptr<ui::WebView>& webView);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didStartLoad(ui::WebView& webView) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const fnd::Error& error) override;

private:
    EASTestResultPtr result_;
    std::shared_ptr<ui::WebView> detailsWebView_;
    std::shared_ptr<ui::BarButtonItem> backButtonItem_;
    std::shared_ptr<ui::Button> sendLogsButton_;
    QString htmlReport_;
    std::shared_ptr<ui::FileSavePanel> savePanel_;
    desktop::ShowInFolder showInFolder_;
};

// ---------------------------------------------------------------------------------------------

class EASTestReportDetailViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    EASTestReportDetailViewController(QString emailOrServerAddress, QString diagnosticReport);

    const QString& diagnosticReport() const { return diagnosticReport_; }
    const QString& emailOrServerAddress() const { return emailOrServerAddress_; }
    ui::WebView* detailsWebView() const { return detailsWebView_.get(); }
    std::shared_ptr<ui::BarButtonItem> backButtonItem();
    void onBack();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;

private:
    QString diagnosticReport_;
    QString emailOrServerAddress_;
    std::shared_ptr<ui::WebView> detailsWebView_;
    std::shared_ptr<ui::BarButtonItem> backButtonItem_;
};

// ---------------------------------------------------------------------------------------------

class EASTestDiagnosticReportViewController : public ui::ViewController,
                                              public ui::TableViewDataSource,
                                              public ui::TableViewDelegate {
public:
    static constexpr auto kSendButtonIdentifier = u"EASTestSendLogs";
    static constexpr auto kCancelIdentifier = u"EASTestReportCancel";

    // `servers`: the main screen's row texts (the last one stands for the input row); the maps: the
    // run's passed and failed results by row.
    EASTestDiagnosticReportViewController(QStringList servers,
                                          EASTestResultManager::ResultMap successfulServers,
                                          EASTestResultManager::ResultMap failedServers,
                                          std::function<void()> completion,
                                          std::shared_ptr<ui::FileSavePanel> savePanel = {},
                                          desktop::ShowInFolder showInFolder = {});

    const EASTestResultManager& resultManager() const { return *resultManager_; }
    std::shared_ptr<ui::BarButtonItem> cancelButtonItem();
    ui::Button* sendLogsButton();
    ui::TableView* reportsTableView();

    // The row's report inside the HTML document.
    QString reportForIndexPath(const ui::IndexPath& indexPath) const;
    QString defaultDiagnosticReport() const { return reportForIndexPath(ui::IndexPath{0, 0}); }

    // Restarts the client-certificate probe and, when it ends, runs the completion.
    void cancel();
    // The mail-compose policy first; then sendReport(true).
    void sendLogs();
    void sendReport(bool attachLogs);
    void displayAlertBoxWithTitle(const QString& title, const QString& message);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    QString titleForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Taller for a row with warnings.
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

    // The warnings of the row's report, as its row shows them (empty: none).
    QString warningTextForRow(qsizetype row) const;

private:
    std::shared_ptr<EASTestResultManager> resultManager_;
    QStringList servers_;
    std::function<void()> completionBlock_;
    std::shared_ptr<ui::BarButtonItem> cancelButtonItem_;
    std::shared_ptr<ui::Button> sendLogsButton_;
    std::shared_ptr<ui::TableView> reportsTable_;
    std::shared_ptr<ui::FileSavePanel> savePanel_;
    desktop::ShowInFolder showInFolder_;
};
