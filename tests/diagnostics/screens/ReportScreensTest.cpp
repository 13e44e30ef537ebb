// The report screens and the management failure screen driven through real taps: the report list
// (passed and failed rows, a row that passed and later failed), a report opened and closed again,
// "Send Logs" through the mail-composer stand-in (the .eml read with python3's email and zipfile),
// the no-mail-account alert, Cancel, the management failure page with its "Mail report" and a
// tapped link; a row with a warning showing it (phone, right to left, tablet) and a report whose
// numbered advice the rich-text view shows line by line. "Send Logs" to the desktop through stand-in
// xdg-email programs: the typed recipient and the bundle handed over; a desktop that cannot take the
// mail (xdg-email failing, missing) told to the user, the bundle saved through the save panel (read
// back with python3's zipfile) and no attachment copies left behind; the saved file asked to be shown
// in its folder, and a desktop that can show it neither through a file manager (a private session
// bus with none on it) nor through xdg-open (a failing stand-in) told to the user. Screenshots:
// "diagnostics-report-list.png", "diagnostics-report-detail.png", "diagnostics-management-failure.png",
// "diagnostics-link-alert.png", "diagnostics-no-mail-alert.png",
// "diagnostics-report-list-warning{,-rtl,-tablet}.png", "diagnostics-report-warning-detail.png",
// "diagnostics-report-recommendations.png", "diagnostics-mail-not-sent-alert-{phone,pad}.png",
// "diagnostics-mail-composer-{phone,pad}.png", "diagnostics-logs-saved-alert.png",
// "diagnostics-folder-not-shown-alert.png".
#include "../reports/ReportTools.h"
#include "DiagnosticsScreen.h"
#include "LogCapture.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileSavePanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TextField.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace report_screens_test {

using namespace ui;
using diagnostics_screen::ScreenFixture;

EASTestResultPtr result(const QString& input, qint64 stage, quint64 status, bool passed) {
    auto r = std::make_shared<EASTestResult>(input);
    r->inputIsEmailAddress = input.contains(u'@');
    r->username = QStringLiteral("alice");
    r->currentStage = stage;
    r->provisionStatus = status;
    r->testSuccessful = passed;
    return r;
}

// Adds to the screen fixture what the report tests share: one temporary folder, the navigation
// controller that holds the report list, and records of what the screens called back. GoogleTest
// builds a new object for each test, so the counter and the lists start out empty every time.
class ReportScreens : public ScreenFixture {
protected:
    // The base goes first because the later steps and the tests build on its window and
    // controllers. A failed assertion here keeps the test body from running. The log line is
    // written and flushed before any test asks for a bundle, since some tests look for a .csv file
    // inside it.
    void SetUp() override {
        ScreenFixture::SetUp();
        ASSERT_TRUE(outbox_.isValid());
        TVN_LOG(4, u"a line of the run");
        TVNLOG_flush();
    }
    // PATH and the outbox folder belong to the whole process, not to one test, so they are put
    // back here. GoogleTest runs this even when the body stopped at a failed ASSERT, which spares
    // the tests a restore on every exit path.
    void TearDown() override {
        qputenv("PATH", oldPath_);
        MailComposeViewController::setOutboxFolder(QString());
        ScreenFixture::TearDown();
    }
    // The report list presented as the main screen presents it: a run over two servers where the
    // second passed its first iteration and failed its second. "Show in Folder" records the file it
    // is asked to show (and answers that the file manager showed it), or with `desktopShowInFolder`
    // goes to the desktop's.
    std::shared_ptr<EASTestDiagnosticReportViewController>
    presentReport(std::shared_ptr<FileSavePanel> savePanel = {}, bool desktopShowInFolder = false) {
        // Results are keyed by index path, section then row. Row {0, 1} appears in both maps on
        // purpose: this is what makes the list choose between a pass and a failure for one server,
        // and what makes the mail subject count three results for two servers.
        EASTestResultManager::ResultMap passed{
            {fnd::IndexPath{0, 0}, result(u"mail.example.test"_qs, 19, 1, true)},
            {fnd::IndexPath{0, 1}, result(u"bob@example.test"_qs, 19, 1, true)}};
        // The failed iteration of the second server, with the same key as its passed one above.
        EASTestResultManager::ResultMap failed{
            {fnd::IndexPath{0, 1}, result(u"bob@example.test"_qs, 9, 13, false)}};
        // The empty string at the end stands for the input row, so three strings make two listed
        // rows. The completion and the recording callback both refer to this fixture, which
        // therefore has to outlive the report.
        auto report = std::make_shared<EASTestDiagnosticReportViewController>(
            QStringList{u"mail.example.test"_qs, u"bob@example.test"_qs, QString()}, passed, failed,
            [this] { ++completions_; }, std::move(savePanel),
            desktopShowInFolder ? desktop::ShowInFolder()
                                : [this](const QString& file, const desktop::ShowInFolderDone& done) {
                                      // The answer is given before this callback returns, so a
                                      // test that sees an entry in the list knows that the request
                                      // has been answered or is just being answered.
                                      shownFiles_ << file;
                                      desktop::ShowInFolderResult shown;
                                      shown.way = desktop::ShowInFolderResult::Way::FileManager;
                                      done(shown);
                                  });
        // Kept in a member so that tests can ask which screen is on top. A second call replaces
        // it, so a test that presents several reports closes each one with closeReport() first.
        reportNavigation_ = std::make_shared<NavigationController>(report);
        navigation->presentViewController(reportNavigation_, false);
        // Laid out at once, so that rows and buttons have their frames before a test taps them or
        // measures them.
        window->layoutIfNeeded();
        return report;
    }
    // The composer once it shows (null when it does not).
    MailComposeViewController* waitForComposer() {
        // A borrowed pointer: the composer belongs to whatever presents it, so use the result only
        // while the composer is still up.
        MailComposeViewController* composer = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            // Follows the chain of presented controllers upwards from the main navigation and
            // tests the one that `c` presents. With the report navigation over the main one and
            // the composer over that, the first step finds the report navigation, which is no
            // composer, and the second step finds it. The walk ends at the first match or at the
            // end of the chain, and is repeated on each poll.
            for (ui::ViewController* c = navigation.get(); c && !composer; c = c->presentedViewController())
                composer = dynamic_cast<MailComposeViewController*>(c->presentedViewController());
            return composer != nullptr;
        }));
        return composer;
    }
    // Waits for the composer to show, sends it and returns the written message's parsed form.
    QJsonObject sendComposedMail() {
        // The outbox folder has to be set to outbox_ before this is called, otherwise no .eml
        // lands where it looks. An ASSERT cannot be used in a function that returns a value, so
        // failures are recorded with EXPECT and an empty object is returned. The caller's checks
        // on subject and attachments then fail as well.
        MailComposeViewController* composer = waitForComposer();
        if (!composer)
            return {};
        composer->send();
        // Looked up straight after send() without waiting: the message has to be on disk by the
        // time send() returns.
        const QStringList files = QDir(outbox_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files);
        EXPECT_EQ(files.size(), 1);
        if (files.isEmpty())
            return {};
        const QJsonObject parsed =
            report_tools::run(QStringLiteral("mail"), QDir(outbox_.path()).filePath(files.first()));
        // Removed once parsed, so that a further send in the same test would again find exactly
        // one file.
        QFile::remove(QDir(outbox_.path()).filePath(files.first()));
        return parsed;
    }
    // Turns a JSON array into strings. A value that is no array, such as a missing key, gives an
    // empty list, so a check with contains() on it fails instead of crashing.
    static QStringList names(const QJsonValue& array) {
        QStringList list;
        for (const auto& v : array.toArray())
            list << v.toString();
        return list;
    }

    // The alert on top, once it has the title.
    AlertController* waitForAlert(const QString& title) {
        // Borrowed like the composer's pointer. Callers check it for null before they read the
        // alert.
        AlertController* alert = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            // Asked anew on each poll, so an alert with another title that is still on top only
            // prolongs the wait until the expected one replaces it.
            alert = dynamic_cast<AlertController*>(navigation->topmostViewController());
            return alert && alert->title() == title;
        })) << "no alert "
            << title.toStdString();
        // The title is tested again because after a timeout the pointer may still hold an alert
        // with a different title. Returning null then keeps a test from reading the wrong message.
        return alert && alert->title() == title ? alert : nullptr;
    }
    // Alert buttons are found by a name made of a prefix and their title: "OK" is looked up as
    // "AlertAction:OK". The ASSERT leaves only this helper, so a failed tap is recorded and the
    // test itself goes on to its next line.
    void tapAlertAction(const QString& title) {
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:"_qs + title));
    }
    // A stand-in xdg-email (a shell script, `body` after the "#!/bin/sh" line) alone on PATH.
    void installDesktopMail(const QByteArray& body) { installProgram(QStringLiteral("xdg-email"), body); }
    // A stand-in program `name` (a shell script, `body` after the "#!/bin/sh" line) in bin(), which
    // alone is on PATH.
    void installProgram(const QString& name, const QByteArray& body) {
        // Does nothing when the folder is already there, so a test may install more than one
        // program or install the same one again in a loop.
        QDir().mkpath(bin());
        QFile script(QDir(bin()).filePath(name));
        // Opening for writing alone empties an existing file, so a script installed again replaces
        // the earlier one completely.
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body);
        // Closed before the file is made executable and used, so that the buffered text is on disk
        // when the script is run.
        script.close();
        // Without the execute permission the file would not be taken as a program when PATH is
        // searched.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH is replaced, not extended, so the machine's own mail and folder programs are not
        // found through it. The scripts therefore have to keep to shell built-ins such as echo and
        // printf, or name a program by its full path, as they do with /bin/mv.
        qputenv("PATH", bin().toUtf8());
    }
    QString bin() const { return outbox_.filePath(QStringLiteral("bin")); }
    // What copies of attachments are left: the folders of the system's temporary folder that
    // earlier builds left there, and the hand-over folders under the data root.
    static QStringList systemTemporaryCopies() {
        // The pattern may match folders that were there before the test started. For that reason
        // tests compare this list from before and after instead of expecting it to be empty.
        return QDir(QDir::tempPath()).entryList({QStringLiteral("vesquor-mail-*")}, QDir::Dirs);
    }
    static QString handOverRoot() {
        return fnd::Paths::join(fnd::Paths::temporaryDirectory(), QStringLiteral("MailAttachments"));
    }
    // The "." and ".." entries are left out, otherwise an empty root would not give an empty list.
    // A root that does not exist gives an empty list too.
    static QStringList handOverFolders() {
        return QDir(handOverRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Switches both the device's idiom and the window size, since a layout may depend on either.
    // The idiom is set on the shared device object, so it stays in force for the screens shown
    // next, and callers set it before presenting the report.
    void useIdiom(UserInterfaceIdiom idiom) {
        ui::Device::currentDevice().setUserInterfaceIdiom(idiom);
        window->setFrame(idiom == UserInterfaceIdiom::Pad ? QRectF(0, 0, 768, 1024) : QRectF(0, 0, 375, 667));
        window->layoutIfNeeded();
    }
    // Closes what the report list presented and the list itself.
    void closeReport() {
        // Dismissing from the main navigation takes away everything presented above it, the report
        // list included. The wait lets the next pass of a loop present its report from the root
        // screen again.
        navigation->dismissViewControllerAnimated(false);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return navigation->topmostViewController() == root.get(); }));
    }

    QTemporaryDir outbox_;
    std::shared_ptr<NavigationController> reportNavigation_;
    int completions_ = 0;
    QStringList shownFiles_;
    // Read while the fixture is being constructed, which is before SetUp() and before any test
    // changes PATH.
    const QByteArray oldPath_ = qgetenv("PATH");
};

TEST_F(ReportScreens, ListOpensReportsAndBackReturnsToTheList) {
    auto report = presentReport();
    // A reference into the report's own table. It stays usable because `report` is held for the
    // whole test.
    TableView& table = *report->reportsTableView();
    EXPECT_EQ(reportNavigation_->navigationBar()->displayedTitle(), u"Diagnostic Report");
    ASSERT_EQ(table.numberOfRowsInSection(0), 2); // the input row is not listed
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel()->text(), u"mail.example.test");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->imageView()->image(), EASTestExt::checkmarkImage());
    // The second server is in both the passed and the failed map, and the failure decides the
    // icon.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->imageView()->image(), EASTestExt::errorImage());
    EXPECT_EQ(dynamic_cast<ImageView*>(table.cellForRowAtIndexPath({0, 1})->accessoryView().get())->image(),
              EASTestExt::discloseImage());
    EXPECT_EQ(table.headerViewForSection(0) != nullptr, true);
    saveScreenshot(QStringLiteral("diagnostics-report-list"));

    uitest::tap(*table.cellForRowAtIndexPath({0, 1}));
    // The detail screen is pushed in answer to the tap and need not be on top at once, so the test
    // polls for its type before taking the pointer.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<EASTestReportDetailViewController*>(reportNavigation_->topViewController());
    }));
    auto* detail = dynamic_cast<EASTestReportDetailViewController*>(reportNavigation_->topViewController());
    window->layoutIfNeeded();
    EXPECT_EQ(reportNavigation_->navigationBar()->displayedTitle(), u"bob@example.test");
    // The failed iteration's report, in the page envelope.
    EXPECT_EQ(detail->diagnosticReport(), report->reportForIndexPath({0, 1}));
    // Compared up to and including the start of the style sheet, spaces and line breaks included,
    // so a change to the page envelope shows up here.
    EXPECT_TRUE(detail->diagnosticReport().startsWith(
        u"<html> \n<head> \n<style type=\"text/css\"> \nbody {font-family:"));
    // The web view's text is polled, since the page may not be loaded yet when the screen comes
    // up.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return detail->detailsWebView()->plainText().contains(u"FAILED"); }));
    EXPECT_TRUE(detail->detailsWebView()->plainText().contains(u"Cannot connect to ActiveSync Server."));
    saveScreenshot(QStringLiteral("diagnostics-report-detail"));
    ASSERT_TRUE(uitest::activate(*window, u"EASTestBack"_qs));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return reportNavigation_->topViewController() == report.get(); }));
    EXPECT_EQ(navigation->presentedViewController(), reportNavigation_.get()); // still over the main screen
}

TEST_F(ReportScreens, ARowWithAWarningShowsItUnderItsText) {
    // The exact sentence is kept in one place because it is compared twice: as the row's second
    // line and inside the opened report.
    const QString notChecked = u"The server's certificate was not checked: Accept all certificates is on."_qs;
    auto accepted = result(u"https://mail.example.test"_qs, 19, 1, true);
    // The warning is set on a result that passed, so the test covers a row that is successful and
    // still has something to tell.
    accepted->appWarnings = EASTestWarningCertificateNotChecked;
    // The three rows cover the three looks side by side: passed with a warning, passed without
    // one, and failed.
    EASTestResultManager::ResultMap passed{
        {fnd::IndexPath{0, 0}, accepted},
        {fnd::IndexPath{0, 1}, result(u"http://plain.example.test"_qs, 19, 1, true)}};
    EASTestResultManager::ResultMap failed{
        {fnd::IndexPath{0, 2}, result(u"https://self-signed.example.test"_qs, 10, 16, false)}};
    auto report = std::make_shared<EASTestDiagnosticReportViewController>(
        QStringList{u"https://mail.example.test"_qs, u"http://plain.example.test"_qs,
                    u"https://self-signed.example.test"_qs, QString()},
        passed, failed, [] {});
    // Presented by hand and not through presentReport(), because that helper always uses its own
    // two servers.
    reportNavigation_ = std::make_shared<NavigationController>(report);
    navigation->presentViewController(reportNavigation_, false);
    window->layoutIfNeeded();
    TableView& table = *report->reportsTableView();

    // The direction is set on the shared application object. The ASSERTs in the loop below can
    // leave the test early, and the guard then still turns the direction back, so that later tests
    // are not laid out from right to left.
    const auto restoreDirection = qScopeGuard([] {
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    });
    // The warning under the row's text, in the warning colour, whole (two lines at most); other rows
    // as before.
    const auto shots = {std::pair{LayoutDirection::LeftToRight, u"diagnostics-report-list-warning"_qs},
                        std::pair{LayoutDirection::RightToLeft, u"diagnostics-report-list-warning-rtl"_qs}};
    for (const auto& [direction, name] : shots) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        // The rows are built again so that they take up the new direction. Cells are asked for
        // again after each reload and not kept from the pass before.
        table.reloadData();
        reportNavigation_->navigationBar()->setNeedsLayout(); // its items change sides too
        window->layoutIfNeeded();
        TableViewCell* warned = table.cellForRowAtIndexPath({0, 0});
        // Checked with ASSERT because the following lines go through these pointers.
        ASSERT_NE(warned, nullptr);
        ASSERT_NE(warned->detailTextLabel(), nullptr);
        EXPECT_EQ(warned->detailTextLabel()->text(), notChecked);
        EXPECT_EQ(warned->detailTextLabel()->textColor(), EASTestExt::easTestWarningColor());
        const QRectF label = warned->detailTextLabel()->frame();
        // The label's lower edge has to stay inside the row. A label that starts at 30 and is 28
        // high ends at 58, so the content view must be at least 58 high.
        EXPECT_LE(label.bottom(), warned->contentView()->bounds().height());
        // The frame alone does not prove that the text fits, since a label can also cut its text
        // short within its frame.
        EXPECT_FALSE(warned->detailTextLabel()->isTruncated());
        // A row without a warning has no second label at all, not merely an empty one.
        EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->detailTextLabel(), nullptr);
        EXPECT_EQ(table.cellForRowAtIndexPath({0, 2})->imageView()->image(), EASTestExt::errorImage());
        saveScreenshot(name);
    }
    // The loop ends with right to left, and the tablet picture is meant to be taken from left to
    // right.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    window->setFrame(QRectF(0, 0, 768, 1024));
    table.reloadData();
    saveScreenshot(u"diagnostics-report-list-warning-tablet"_qs);
    // Back to the phone before the row is tapped, with a reload and a layout, so that the tap
    // meets a row at its current place.
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    window->setFrame(QRectF(0, 0, 375, 667));
    table.reloadData();
    window->layoutIfNeeded();

    // The passed row's report says it too.
    uitest::tap(*table.cellForRowAtIndexPath({0, 0}));
    // Declared outside the lambda so that the screen found by the last poll can be used after the
    // wait.
    EASTestReportDetailViewController* detail = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        detail = dynamic_cast<EASTestReportDetailViewController*>(reportNavigation_->topViewController());
        // Both conditions in one wait: the screen has to be on top and its page has to be loaded.
        // Until the first holds the pointer is null and the second is not evaluated.
        return detail && detail->detailsWebView()->plainText().contains(u"PASSED");
    }));
    EXPECT_TRUE(detail->detailsWebView()->plainText().contains(notChecked));
    saveScreenshot(u"diagnostics-report-warning-detail"_qs);
    ASSERT_TRUE(uitest::activate(*window, u"EASTestBack"_qs));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return reportNavigation_->topViewController() == report.get(); }));
}

TEST_F(ReportScreens, AReportShowsEachPieceOfAdviceOnALineOfItsOwn) {
    // The failed row's report, in the rich-text view: each numbered recommendation on a line of its
    // own (the view takes "</br>" for nothing and would run them together).
    EASTestResultManager::ResultMap failed{
        {fnd::IndexPath{0, 0}, result(u"https://self-signed.example.test"_qs, 10, 16, false)}};
    // The map of passed results is empty, so the single listed row can only come from the failed
    // one.
    auto report = std::make_shared<EASTestDiagnosticReportViewController>(
        QStringList{u"https://self-signed.example.test"_qs, QString()}, EASTestResultManager::ResultMap{},
        failed, [] {});
    reportNavigation_ = std::make_shared<NavigationController>(report);
    navigation->presentViewController(reportNavigation_, false);
    window->layoutIfNeeded();
    TableView& table = *report->reportsTableView();
    EASTestReportDetailViewController* detail = nullptr;
    uitest::tap(*table.cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        detail = dynamic_cast<EASTestReportDetailViewController*>(reportNavigation_->topViewController());
        return detail && detail->detailsWebView()->plainText().contains(u"Recommendations");
    }));
    // The text is cut at line breaks and each line is stripped of outer spaces, with inner runs of
    // spaces made single. The comparison then depends on how lines are divided and not on how the
    // view indents them.
    QStringList lines;
    for (const QString& line : detail->detailsWebView()->plainText().split(u'\n'))
        lines << line.simplified();
    // Asked for with the same status, 16, that the row above was given, so the expected advice is
    // the advice this very report should show.
    const QStringList advice = EASTestResult::recommendationForProvisionStatus(16);
    // The count is fixed first: with an empty list the loop below would check nothing and pass.
    ASSERT_EQ(advice.size(), 3);
    // Numbers start at 1, so advice[0] is expected as "1. " followed by its text. contains() on a
    // list looks for a whole line that is equal, so two pieces of advice run together on one line
    // would match neither.
    for (qsizetype i = 0; i < advice.size(); ++i)
        EXPECT_TRUE(lines.contains(u"%1. %2"_qs.arg(i + 1).arg(advice[i])))
            << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"Recommendations:"_qs)) << lines.join(u'\n').toStdString();
    saveScreenshot(u"diagnostics-report-recommendations"_qs);
}

TEST_F(ReportScreens, SendLogsMailsTheSummaryWithTheLogBundle) {
    // Set before the button is tapped. With an outbox folder the composer writes the message there
    // as an .eml file and needs no mail client.
    MailComposeViewController::setOutboxFolder(outbox_.path());
    auto report = presentReport();
    window->layoutIfNeeded();
    // The button is found by its object name. The identifier is UTF-16 text in the controller, so
    // it is converted to a QString first.
    auto* send = window->findChild<Button*>(
        QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->currentTitle(), u"Send Logs");
    EXPECT_DOUBLE_EQ(send->frame().height(), 60);
    uitest::tap(*send);
    const QJsonObject mail = sendComposedMail();
    // The subject counts results and not servers: the second server has a passed and a failed
    // iteration and is counted in both numbers.
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(),
              u"Vesquor Diagnostic Report - Passed(2) , Failed(1)");
    // Nothing was typed in the composer, and the report suggests no recipient of its own.
    EXPECT_TRUE(mail.value(QStringLiteral("to")).toString().isEmpty());
    const QString html = mail.value(QStringLiteral("html")).toString();
    // Trimmed because only white space around the body may differ. The rest has to be the summary
    // the result manager composes for the same results.
    EXPECT_EQ(html.trimmed(), report->resultManager().composeMailForExchangeResults());
    const QJsonObject outline = mail.value(QStringLiteral("outline")).toObject();
    report_tools::expectBalanced(outline);
    EXPECT_TRUE(outline.value(QStringLiteral("text")).toString().startsWith(u"DIAGNOSIS SUMMARY"));
    const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject zip = attachments[0].toObject();
    EXPECT_EQ(zip.value(QStringLiteral("name")).toString(), u"Logs.zip");
    EXPECT_EQ(zip.value(QStringLiteral("type")).toString(), u"application/zip");
    const QStringList inside = names(zip.value(QStringLiteral("names")));
    // The server number is the row plus one, so row {0, 1} is Server2, and the folder tells the
    // outcome. This is how two reports for one server fit into the same bundle. For the failed
    // e-mail address a separate autodiscovery page is expected too.
    for (const QString& expected :
         {u"SuccessReports/Server1.html"_qs, u"SuccessReports/Server2.html"_qs,
          u"FailureReports/Server2.html"_qs, u"FailureReports/Server2_autodiscovery.html"_qs})
        EXPECT_TRUE(inside.contains(expected))
            << expected.toStdString() << " in " << inside.join(u", ").toStdString();
    // The log file's name is not fixed here, only that at least one .csv file is in the bundle.
    EXPECT_FALSE(inside.filter(QRegularExpression(QStringLiteral("\\.csv$"))).isEmpty());
    // The composer is dismissed once sent; sending again makes a new bundle.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topmostViewController() == report.get(); }));
}

TEST_F(ReportScreens, WithoutLogsEachReportFileIsAttached) {
    MailComposeViewController::setOutboxFolder(outbox_.path());
    auto report = presentReport();
    // Called directly with false, as the "Send Logs" button in the test above leads to the zipped
    // bundle.
    report->sendReport(false);
    const QJsonObject mail = sendComposedMail();
    QStringList attached;
    for (const auto& a : mail.value(QStringLiteral("attachments")).toArray()) {
        EXPECT_EQ(a.toObject().value(QStringLiteral("type")).toString(), u"text/html");
        attached << a.toObject().value(QStringLiteral("name")).toString();
    }
    // The whole list is compared, order included, so an extra attachment fails as well. Without
    // folders the outcome is part of the file name, which keeps the two reports of Server2 apart.
    EXPECT_EQ(attached, (QStringList{u"Server1_success.html"_qs, u"Server2_failed.html"_qs,
                                     u"Server2_success.html"_qs}));
}

TEST_F(ReportScreens, NoMailAccountShowsTheAlertAndBuildsNothing) {
    // No outbox and no desktop mail client to hand the message to (whatever this machine has).
    const QByteArray oldPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    // The temporary folder exists but holds no programs, so a search through PATH finds no mail
    // client.
    qputenv("PATH", outbox_.path().toUtf8());
    // Checks the precondition itself: if mail could still be sent, the composer would come up and
    // the alert would never show.
    ASSERT_FALSE(MailComposeViewController::canSendMail());
    auto report = presentReport();
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(
        *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AlertController*>(navigation->topmostViewController()); }));
    auto* alert = dynamic_cast<AlertController*>(navigation->topmostViewController());
    EXPECT_EQ(alert->title(), u"No Mail Account");
    saveScreenshot(QStringLiteral("diagnostics-no-mail-alert"));
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("AlertAction:OK")));
    // Once the alert is gone the report list has to be on top again, with no composer over it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topmostViewController() == report.get(); }));
}

TEST_F(ReportScreens, CancelRestartsTheProbeThenRunsTheCompletion) {
    // Points the probe at the local machine before Cancel is tapped, so that the test does not
    // depend on a server in the network.
    ClientCertDetect::setClientCertProbeAddress(QStringLiteral("127.0.0.1:9"));
    auto report = presentReport();
    ASSERT_TRUE(uitest::activate(
        *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kCancelIdentifier)));
    // The completion is counted by the callback passed in presentReport(). It need not have run
    // when the tap returns, so the test waits for it, with a limit of its own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions_ == 1; }, 30));
}

TEST_F(ReportScreens, ManagementFailurePageMailsItselfAndAsksBeforeLinks) {
    MailComposeViewController::setOutboxFolder(outbox_.path());
    // The server name contains mark-up on purpose. If it were put into the page as it is, it would
    // become a bold element instead of text.
    auto failed = result(u"<b>mail</b>.example.test"_qs, 4, 46, false);
    auto screen = std::make_shared<ZULErrorViewController>(failed);
    const QString page = screen->htmlReport();
    failed->username = u"changed later"_qs; // the page was built once
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    EXPECT_EQ(navigation->navigationBar()->displayedTitle(), u"Error in ZUL Configuration");
    // Still the page from before the username was changed, so what is shown and what is mailed
    // later are the same text.
    EXPECT_EQ(screen->htmlReport(), page);
    const QJsonObject parsed = report_tools::outline(page);
    report_tools::expectBalanced(parsed);
    // Each table row comes back as its cells joined by '|', so label and value are checked
    // together.
    const QStringList rows = report_tools::rowTexts(parsed);
    EXPECT_TRUE(rows.contains(u"Username|alice"_qs));
    // The tags are found here as readable text after the page was parsed, which means that the
    // name was escaped when it was written into the page.
    EXPECT_TRUE(rows.contains(u"Server|<b>mail</b>.example.test"_qs));
    EXPECT_TRUE(rows.contains(u"Test Result|FAILED"_qs));
    // Fails only if the page has a <b> element and lacks its own "<b> Basic Information" heading.
    // With that heading present a <b> element is expected, and the check on the server row above
    // carries the proof of the escaping.
    EXPECT_FALSE(parsed.value(QStringLiteral("starts")).toObject().contains(QStringLiteral("b")) &&
                 !page.contains(u"<b> Basic Information"));
    EXPECT_TRUE(parsed.value(QStringLiteral("text")).toString().contains(u"Recommendations: 1. Ensure that"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->detailsWebView()->plainText().contains(u"ZUL Policy Test Summary"); }));
    saveScreenshot(QStringLiteral("diagnostics-management-failure"));

    // A tapped link is not loaded: the user is asked first (no browser here: load here or cancel).
    screen->detailsWebView()->activateLink(u"https://docs.example.test/push"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AlertController*>(navigation->topmostViewController()); }));
    auto* ask = dynamic_cast<AlertController*>(navigation->topmostViewController());
    EXPECT_EQ(ask->title(), u"Open in Default Browser");
    // With no browser registered there are two choices, "Load Here" and "Cancel". The test with a
    // registered browser expects a third one, placed first.
    ASSERT_EQ(ask->actions().size(), 2u);
    EXPECT_EQ(ask->actions()[0]->title(), u"Load Here");
    saveScreenshot(QStringLiteral("diagnostics-link-alert"));
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("AlertAction:Cancel")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topmostViewController() == screen.get(); }));
    // Cancelling leaves the report itself in the view; the link has not replaced it.
    EXPECT_TRUE(screen->detailsWebView()->plainText().contains(u"ZUL Policy Test Summary"));

    window->layoutIfNeeded();
    auto* mail =
        window->findChild<Button*>(QString::fromUtf16(ZULErrorViewController::kSendButtonIdentifier));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->currentTitle(), u"Mail report");
    uitest::tap(*mail);
    const QJsonObject sent = sendComposedMail();
    EXPECT_EQ(sent.value(QStringLiteral("subject")).toString(),
              u"Diagnostic Report from \"Vesquor\" App - Failure Validating ZUL Policies");
    // The mail carries the same page the screen shows, apart from white space at either end.
    EXPECT_EQ(sent.value(QStringLiteral("html")).toString().trimmed(), page.trimmed());
    const QJsonArray attachments = sent.value(QStringLiteral("attachments")).toArray();
    // One attachment, the bundle, and the report is expected inside it under a name of its own.
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_TRUE(names(attachments[0].toObject().value(QStringLiteral("names")))
                    .contains(u"DiagnosticReport.html"_qs));

    // Back returns to the root.
    ASSERT_TRUE(uitest::activate(*window, u"EASTestBack"_qs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == root.get(); }));
}

TEST_F(ReportScreens, DefaultBrowserIsOfferedWhenOneIsRegistered) {
    QStringList opened;
    // The first handler says yes to every address, which makes the alert offer the browser. The
    // second one records the address and reports success, so no real browser is started. It refers
    // to the local list `opened`.
    fnd::UrlOpener::setHandlers([](const fnd::Url&) { return true; },
                                [&](const fnd::Url& url) {
                                    opened << url.absoluteString();
                                    return true;
                                });
    // The detail screen is pushed on the main navigation by itself; the question about links does
    // not need a report list beneath it.
    auto detail = std::make_shared<EASTestReportDetailViewController>(
        u"mail.example.test"_qs, EASTestReportPage::htmlDocument(u"<p>x</p>"_qs));
    navigation->pushViewController(detail, false);
    window->layoutIfNeeded();
    detail->detailsWebView()->activateLink(u"https://docs.example.test/a"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AlertController*>(navigation->topmostViewController()); }));
    auto* ask = dynamic_cast<AlertController*>(navigation->topmostViewController());
    ASSERT_EQ(ask->actions().size(), 3u);
    EXPECT_EQ(ask->actions()[0]->title(), u"Default Browser");
    ASSERT_TRUE(uitest::activate(*window, QStringLiteral("AlertAction:Default Browser")));
    // The address may be handed over only after the alert has closed, hence the wait before the
    // list is compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{u"https://docs.example.test/a"_qs});
    // Empty handlers take the place of the ones above, so that nothing keeps calling into a list
    // that ends with this test.
    fnd::UrlOpener::setHandlers({}, {});
}

TEST_F(ReportScreens, SendLogsHandsTheTypedRecipientAndTheBundleToTheDesktop) {
    // A stand-in xdg-email that records its arguments and takes the mail (exit code 0).
    const QString record = outbox_.filePath(QStringLiteral("args.txt"));
    // The script writes one argument to a line, first into a ".tmp" file which it then renames.
    // The test waits for the final name to exist, so it cannot read a half-written list. Each "%1"
    // is replaced by the record's path, while "%s" stays as it is because no digit follows the
    // percent sign.
    installDesktopMail(QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                      "/bin/mv '%1.tmp' '%1'\n")
                           .arg(record)
                           .toUtf8());
    const QStringList copiesBefore = systemTemporaryCopies();
    for (const auto& [idiom, name] :
         {std::pair{UserInterfaceIdiom::Phone, u"phone"_qs}, std::pair{UserInterfaceIdiom::Pad, u"pad"_qs}}) {
        SCOPED_TRACE(name.toStdString());
        // The record of the pass before has to go, otherwise the wait below would end at once and
        // the old arguments would be checked.
        QFile::remove(record);
        useIdiom(idiom);
        presentReport();
        ASSERT_TRUE(uitest::activate(
            *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier)));
        MailComposeViewController* composer = waitForComposer();
        ASSERT_NE(composer, nullptr);
        window->layoutIfNeeded();
        // The To field takes the keyboard when tapped, and what is typed is the recipient.
        auto* to = window->findChild<TextField*>(QStringLiteral("MailComposeTo"));
        // Checked before use, as the tap below dereferences it.
        ASSERT_NE(to, nullptr);
        uitest::tap(*to);
        // Two waits on purpose: the field first reports that it is being edited, and only then is
        // the keyboard focus checked. Keys sent before the focus arrives would go to another
        // widget or to none.
        ASSERT_TRUE(testsupport::waitUntil([&] { return to->isEditing(); }));
        // The keyboard goes to the field (once the window is active).
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == to->editor(); }));
        QTest::keyClicks(QApplication::focusWidget(), u"admin@example.test"_qs);
        EXPECT_EQ(to->text(), u"admin@example.test");
        // What the field displays and what the composer will send are checked separately, since a
        // field could show text that never reaches the message.
        EXPECT_EQ(composer->toRecipients(), QStringList{u"admin@example.test"_qs});
        auto* body = window->findChild<WebView*>(QStringLiteral("MailComposeBody"));
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return body->plainText().contains(u"DIAGNOSIS SUMMARY"); }));
        saveScreenshot(u"diagnostics-mail-composer-"_qs + name);

        ASSERT_TRUE(uitest::activate(*window, QStringLiteral("MailComposeSend")));
        // The program runs as a process of its own, so its record appears some time after the tap.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(record); }, 20));
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The last line break would leave an empty string at the end. Skipping empty parts drops
        // it, so that last() is really the last argument, the recipient.
        const QStringList args = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(args.last(), u"admin@example.test");
        // Gives -1 when the option is missing, which the next check catches. Otherwise the path is
        // expected as the argument right after it.
        const qsizetype attach = args.indexOf(u"--attach"_qs);
        ASSERT_GE(attach, 0);
        // value() gives an empty string when nothing follows the option, so the checks below fail
        // without reading past the end.
        const QString zip = args.value(attach + 1);
        EXPECT_TRUE(zip.endsWith(u"/Logs.zip")) << zip.toStdString();
        // The attachment stays for the mail client, in the application's own folder.
        EXPECT_TRUE(zip.startsWith(handOverRoot() + u'/')) << zip.toStdString();
        const QJsonObject listing = report_tools::run(QStringLiteral("zip"), zip);
        // Null has to be present as a value: for a missing key isNull() is false, so an empty
        // answer from the tool fails here too.
        EXPECT_TRUE(listing.value(QStringLiteral("bad")).isNull());
        EXPECT_TRUE(
            names(listing.value(QStringLiteral("names"))).contains(u"SuccessReports/Server1.html"_qs));
        // Taken: the composer goes and no alert follows.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // Either the report's navigation controller or the list inside it may be reported as
            // topmost, and both mean that the composer is gone.
            return navigation->topmostViewController() == reportNavigation_.get() ||
                   navigation->topmostViewController() == reportNavigation_->topViewController();
        }));
        // Work still waiting in the main queue is run first, so that an alert raised late would be
        // on screen before its absence is checked.
        testsupport::drainMainQueue();
        EXPECT_EQ(dynamic_cast<AlertController*>(navigation->topmostViewController()), nullptr);
        closeReport();
    }
    // One folder for each of the two mails sent, phone and pad. Closing the report did not remove
    // them.
    EXPECT_EQ(handOverFolders().size(), 2);
    EXPECT_EQ(systemTemporaryCopies(), copiesBefore);
    // Removes the kept copies of both sends at once, which also leaves the folder empty for the
    // tests that expect no copies.
    MailComposeViewController::removeHandedOverAttachments();
    EXPECT_TRUE(handOverFolders().isEmpty());
}

TEST_F(ReportScreens, DesktopThatCannotTakeTheMailIsToldAndTheBundleSaved) {
    // The two flags place the failure at different moments. Without a client at the start no
    // composer comes up; with one, the mail fails only on Send, either because the program refuses
    // or because it has gone by then.
    struct Case {
        const char* name;
        bool clientAtStart; // an xdg-email when "Send Logs" is tapped
        bool clientAtSend;  // still there when the composer's Send is tapped
        const char16_t* title;
        UserInterfaceIdiom idiom;
        const char16_t* screenshot;
    };
    const Case cases[] = {
        {"xdg-email has no method", true, true, u"Mail Not Sent", UserInterfaceIdiom::Phone,
         u"diagnostics-mail-not-sent-alert-phone"},
        {"xdg-email gone by Send", true, false, u"Mail Not Sent", UserInterfaceIdiom::Pad,
         u"diagnostics-mail-not-sent-alert-pad"},
        {"no xdg-email at all", false, false, u"No Mail Account", UserInterfaceIdiom::Phone, nullptr},
    };
    const QStringList copiesBefore = systemTemporaryCopies();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useIdiom(c.idiom);
        // What xdg-email says when the desktop has no mail client.
        installDesktopMail(
            "echo \"xdg-email: no method available for opening 'mailto:?attach=x'\" >&2\nexit 3\n");
        if (!c.clientAtStart)
            QFile::remove(QDir(bin()).filePath(QStringLiteral("xdg-email")));
        // A new folder for each pass, "chosen-1" to "chosen-3". The suggested name is the same
        // each time, and in a shared folder the save panel would meet the file of the pass before.
        const QString folder = outbox_.filePath(QStringLiteral("chosen-%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto report = presentReport(FileSavePanel::desktop(folder));
        ASSERT_TRUE(uitest::activate(
            *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier)));
        if (c.clientAtStart) {
            ASSERT_NE(waitForComposer(), nullptr);
            // Deleted between the composer showing and the tap on Send, so the client was found
            // when it was looked for and is missing when it is needed.
            if (!c.clientAtSend)
                QFile::remove(QDir(bin()).filePath(QStringLiteral("xdg-email")));
            ASSERT_TRUE(uitest::activate(*window, QStringLiteral("MailComposeSend")));
        }
        AlertController* alert = waitForAlert(QString::fromUtf16(c.title));
        ASSERT_NE(alert, nullptr);
        // Only after a failed Send does the message speak of the desktop; without any client the
        // alert has a different title and text.
        if (c.clientAtStart)
            EXPECT_TRUE(alert->message().startsWith(u"The desktop could not take the mail"))
                << alert->message().toStdString();
        // Saving is offered next to simply closing the alert, in all three cases.
        ASSERT_EQ(alert->actions().size(), 2u);
        // Not handed over, so nothing is kept: no copy of the attachment anywhere.
        EXPECT_TRUE(handOverFolders().isEmpty());
        EXPECT_EQ(systemTemporaryCopies(), copiesBefore);
        if (c.screenshot)
            saveScreenshot(QString::fromUtf16(c.screenshot));

        // Save: the panel, then the bundle written where it was accepted.
        tapAlertAction(u"Save Logs…"_qs);
        // The save panel is a window of its own and not a child of the test's window, so it is
        // searched for among the application's top-level widgets.
        QFileDialog* panel = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QString::fromUtf16(kFileSavePanelObjectName) && w->isVisible())
                    panel = qobject_cast<QFileDialog*>(w);
            return panel != nullptr;
        }));
        // The name field inside Qt's own file dialog, found by the object name that Qt gives it.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), u"Logs.zip");
        EXPECT_EQ(panel->directory().path(), folder);
        QTest::keyClick(name, Qt::Key_Return); // the suggested name, in the folder it opened in
        const QString target = QDir(folder).filePath(QStringLiteral("Logs.zip"));
        AlertController* saved = waitForAlert(u"Logs Saved"_qs);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->message(), u"The logs were saved as "_qs + target + u'.');
        // The alert looks alike in every pass, so one picture, from the first, is enough.
        if (n == 1)
            saveScreenshot(QStringLiteral("diagnostics-logs-saved-alert"));
        // The saved file is opened and listed, so the test proves a readable archive and not just
        // a file with the right name.
        const QJsonObject listing = report_tools::run(QStringLiteral("zip"), target);
        EXPECT_TRUE(listing.value(QStringLiteral("bad")).isNull());
        const QStringList inside = names(listing.value(QStringLiteral("names")));
        EXPECT_TRUE(inside.contains(u"SuccessReports/Server1.html"_qs)) << inside.join(u", ").toStdString();
        EXPECT_FALSE(inside.filter(QRegularExpression(QStringLiteral("\\.csv$"))).isEmpty());
        // Then it can be shown in its folder: the saved file is asked for.
        shownFiles_.clear();
        // The list of shown files was emptied just before, so an entry from an earlier pass cannot
        // satisfy the wait that follows.
        tapAlertAction(u"Show in Folder"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shownFiles_.isEmpty(); }));
        EXPECT_EQ(shownFiles_, QStringList{target});
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return navigation->topmostViewController() == report.get(); }));
        closeReport();
    }
}

// Saves through a panel that answers at once with a chosen path (or a cancel).
class AnsweringSavePanel : public FileSavePanel {
public:
    // Empty by default, which is the answer for a cancelled panel. A test sets a path here to have
    // the save go ahead.
    std::optional<QString> answer;
    // One entry for each time the panel was asked, in the form "title|suggested name", for example
    // "Save Logs|Logs.zip".
    QStringList asked;
    void chooseSavePath(ViewController&, const QString& title, const QString& suggestedName,
                        Done done) override {
        // Recorded before the answer is given, because done() runs the rest of the save before it
        // returns and may lead to further calls.
        asked << title + u'|' + suggestedName;
        done(answer);
    }
};

TEST_F(ReportScreens, ManagementFailurePageSavesItsReportWithTheLogs) {
    // The folder exists but has no programs in it, so the button leads to the alert that offers
    // saving.
    qputenv("PATH", outbox_.path().toUtf8()); // no mail client
    auto panel = std::make_shared<AnsweringSavePanel>();
    // The panel answers with this path without showing anything, which keeps this test to the
    // contents of the bundle; the real panel is driven in the test above.
    panel->answer = outbox_.filePath(QStringLiteral("management.zip"));
    auto screen =
        std::make_shared<ZULErrorViewController>(result(u"mail.example.test"_qs, 4, 46, false), panel);
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, QString::fromUtf16(ZULErrorViewController::kSendButtonIdentifier)));
    ASSERT_NE(waitForAlert(u"No Mail Account"_qs), nullptr);
    tapAlertAction(u"Save Logs…"_qs);
    ASSERT_NE(waitForAlert(u"Logs Saved"_qs), nullptr);
    const QJsonObject listing = report_tools::run(QStringLiteral("zip"), *panel->answer);
    EXPECT_TRUE(listing.value(QStringLiteral("bad")).isNull());
    EXPECT_TRUE(names(listing.value(QStringLiteral("names"))).contains(u"DiagnosticReport.html"_qs));
    // The tool's answer also holds the text of the HTML files by name. The saved report has to
    // equal the page on screen exactly, with no trimming.
    EXPECT_EQ(listing.value(QStringLiteral("html"))
                  .toObject()
                  .value(QStringLiteral("DiagnosticReport.html"))
                  .toString(),
              screen->htmlReport());
}

TEST_F(ReportScreens, BundleThatCannotBeWrittenIsTold) {
    qputenv("PATH", outbox_.path().toUtf8()); // no mail client
    // An ordinary file that is used further down as if it were a folder. Creating something
    // beneath it fails whatever rights the user running the test has.
    QFile plain(outbox_.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // No answer is set yet, so the first round through the panel is a cancel.
    auto panel = std::make_shared<AnsweringSavePanel>();
    auto report = presentReport(panel);
    // Goes through the whole path from the button to the panel, and is used for both rounds. An
    // ASSERT inside it ends only the lambda, so the checks after each call still run.
    auto sendLogs = [&] {
        ASSERT_TRUE(uitest::activate(
            *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier)));
        ASSERT_NE(waitForAlert(u"No Mail Account"_qs), nullptr);
        tapAlertAction(u"Save Logs…"_qs);
    };
    // Cancelled: nothing written, nothing more said.
    sendLogs();
    // This waits until the panel has really been asked. The list could be on top before that, and
    // the following checks would then prove nothing about cancelling.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->asked.size() == 1; }));
    EXPECT_EQ(panel->asked.first(), u"Save Logs|Logs.zip");
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topmostViewController() == report.get(); }));
    // Gives a late alert the chance to appear before the list is checked once more.
    testsupport::drainMainQueue();
    EXPECT_EQ(navigation->topmostViewController(), report.get());
    // A path inside a plain file cannot be written: the user is told where and why.
    panel->answer = plain.fileName() + u"/Logs.zip"_qs;
    // The same report and the same panel again, so this also shows that a cancelled save does not
    // stand in the way of another try.
    sendLogs();
    AlertController* alert = waitForAlert(u"Logs Not Saved"_qs);
    ASSERT_NE(alert, nullptr);
    // The path is compared exactly, while the reason after the colon is left open because its
    // wording does not come from this test.
    EXPECT_TRUE(alert->message().startsWith(*panel->answer + u" could not be written: "_qs))
        << alert->message().toStdString();
    EXPECT_FALSE(QFile::exists(*panel->answer));
}

TEST_F(ReportScreens, AFolderTheDesktopCannotShowIsToldWithItsPathAndTheReasons) {
    // The desktop's way, on a private session bus with no file manager on it, and an xdg-open that
    // records its arguments and fails as it does where no handler takes folders.
    testsupport::PrivateSessionBus bus;
    testsupport::ScopedEnvironment environment{"DBUS_SESSION_BUS_ADDRESS"};
    // Set before "Show in Folder" is tapped, so that the desktop's way looks for a file manager on
    // the private bus and not on the one of the user running the test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString record = outbox_.filePath(QStringLiteral("xdg-open-args.txt"));
    // Records its arguments through a renamed file, like the mail script, but then writes an error
    // and ends with status 3. The record is complete before the script exits, so no wait is needed
    // once the failure has been told.
    installProgram(QStringLiteral("xdg-open"),
                   QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                  "/bin/mv '%1.tmp' '%1'\n"
                                  "echo 'xdg-open: no method available for opening' >&2\nexit 3\n")
                       .arg(record)
                       .toUtf8());
    // The name contains a space on purpose: a path that is split at spaces or changed on its way
    // to the program would not match the record below.
    const QString folder = outbox_.filePath(QStringLiteral("Saved Logs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto panel = std::make_shared<AnsweringSavePanel>();
    panel->answer = QDir(folder).filePath(QStringLiteral("Logs.zip"));
    // The second argument passes an empty function in place of the recording one, and the report
    // then uses the desktop's own way.
    auto report = presentReport(panel, true);
    ASSERT_TRUE(uitest::activate(
        *window, QString::fromUtf16(EASTestDiagnosticReportViewController::kSendButtonIdentifier)));
    ASSERT_NE(waitForAlert(u"No Mail Account"_qs), nullptr); // no xdg-email on PATH
    tapAlertAction(u"Save Logs…"_qs);
    ASSERT_NE(waitForAlert(u"Logs Saved"_qs), nullptr);
    // The save itself succeeded; what fails from here on is only showing the folder.
    ASSERT_TRUE(QFile::exists(*panel->answer));

    tapAlertAction(u"Show in Folder"_qs);
    AlertController* alert = waitForAlert(u"Folder Not Shown"_qs);
    ASSERT_NE(alert, nullptr);
    const QString message = alert->message();
    // The message names the folder and not the saved file, so that the user can find it without
    // help.
    EXPECT_TRUE(message.startsWith(u"The folder "_qs + folder + u" could not be shown. Open it yourself"_qs))
        << message.toStdString();
    // Both ways were tried, so the message has to give a reason for each: the program's exit
    // status here and the missing file manager below.
    EXPECT_TRUE(message.contains(u"xdg-open ended with exit status 3."_qs)) << message.toStdString();
    // The reason in words; the D-Bus error's name stays in the log.
    EXPECT_TRUE(message.contains(u"No file manager answers on the session bus."_qs)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"org.freedesktop.DBus.Error.ServiceUnknown"_qs)) << message.toStdString();
    // Counterpart of the check above: the technical name that is kept from the user has to be in
    // the log.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"org.freedesktop.DBus.Error.ServiceUnknown"_qs).empty());
    saveScreenshot(QStringLiteral("diagnostics-folder-not-shown-alert"));
    // xdg-open was given the folder, and the outcome was logged.
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The whole file is compared, so xdg-open was given exactly one argument, the folder with its
    // space intact and not the path of the zip.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), folder + u'\n');
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"could not be shown: xdg-open ended with exit status 3"_qs)
            .empty());
    // There is nothing left to choose, so the alert can only be closed, and the report list comes
    // back.
    ASSERT_EQ(alert->actions().size(), 1u);
    tapAlertAction(u"OK"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topmostViewController() == report.get(); }));
}

} // namespace report_screens_test
