// The diagnostics tool run as a user runs it, against the real ActiveSync server (SOGo on loopback):
// the application's start-up builds the window, QTest key events type the server address and the
// credentials into the main screen, a real click taps "Diagnose" (found by its object name), the
// test runs through the engine and the report screen appears with the server passed. Over https with
// "Accept all certificates" tapped on, the self-signed server passes and its report row and report
// say that the certificate was not checked. With push on,
// the overlay shows the push steps (screenshot at the listener registration) and the report the push
// checks, passed or failed at the EWS subscription; a real tap opens the row's report. After a
// restart the user name and domain come back (the password never, nor is it anywhere on disk in the
// clear); repeated runs for one server and user keep one account in the store, another user gets
// a second one, and with push on the second run's test mail is found through its new account.
// An address typed without a scheme is tested with the scheme its probe found, a plain-HTTP port
// typed with https:// is reported as not speaking TLS, and an international name reaches the server
// in its ASCII form.
#include "LogCapture.h"
#include "ManagementTestSupport.h"
#include "PushTestSupport.h"
#include "SetupTestSupport.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "TestMailOnServer.h"
#include "ToolAsAUserFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/AppDelegate.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestManager.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpReadStream.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "push/PushDiagnostics.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QDirIterator>
#include <QtWidgets/QLineEdit>

namespace tool_as_a_user_test {

using namespace Qt::StringLiterals;

class ToolAsAUser : public tool_as_a_user::ToolAsAUserFixture {
protected:
    static QString serverAddress() {
        return u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s;
    }

    // Launches the tool and types the addresses and the real server's credentials.
    void launchAndType(const QStringList& addresses) {
        ToolAsAUserFixture::launchAndType(addresses, sogo::kUser, u"EXAMPLE"_s, sogo::kPassword);
    }

    // Launches the tool, types the server's address and the credentials with key events, taps
    // "Accept all certificates" on when asked and clicks "Diagnose"; `screenshot` names the picture
    // of the filled-in screen.
    void launchTypeAndDiagnose(const QString& screenshot, const QString& address = serverAddress(),
                               bool acceptAll = false) {
        ASSERT_NO_FATAL_FAILURE(launchAndType({address}));
        // The probe's plain GET of the ActiveSync path is refused without credentials (403): the row
        // shows the failed probe, and the run tests it all the same.
        EXPECT_EQ(screen->probeStateAtRow(0), EASTestMainViewController::ProbeState::Failed);
        if (acceptAll) {
            delegate->window()->layoutIfNeeded();
            uitest::tap(screen->acceptAllCertificateSwitch());
            ASSERT_TRUE(screen->acceptAllCertificateSwitch().isOn());
        }
        saveScreenshot(screenshot);
        ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    }

    // The field's text replaced as a user does it: a tap, select all, the new text typed.
    void replaceText(ui::TextField& field, const QString& text) {
        delegate->window()->layoutIfNeeded();
        uitest::tap(field);
        ASSERT_TRUE(field.isFirstResponder());
        QTest::keyClick(field.editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field.editor(), text);
        ASSERT_EQ(field.text(), text);
    }

    // Waits for the report of a run whose one server passed at `stage`; null when it did not.
    ui::NavigationController* waitForThePassedReport(qint64 stage) {
        auto* reportNavigation = waitForTheReport();
        const auto passed = screen->serverTestsPassed();
        EXPECT_EQ(passed.size(), 1u);
        if (!reportNavigation || passed.size() != 1)
            return nullptr;
        EXPECT_EQ(passed.begin()->second->currentStage, stage);
        return reportNavigation;
    }

    // The id of the store's one account; empty (a failure) when it holds none or several.
    QString theOneAccount() {
        const QStringList accounts = accountColumn(u"accountId"_s);
        EXPECT_EQ(accounts.size(), 1) << accounts.join(u' ').toStdString();
        return accounts.size() == 1 ? accounts.front() : QString();
    }

    // The store file's accounts (read by python3's sqlite3), one column per row.
    QStringList accountColumn(const QString& column) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT "_s + column + u" FROM ExchangeAccount ORDER BY "_s + column);
        EXPECT_TRUE(rows);
        QStringList values;
        for (const QStringList& row : rows.value_or(std::vector<QStringList>()))
            values << row.value(0);
        return values;
    }
    qint64 folderCount() {
        const auto rows = testsupport::querySqliteFile(storePath(), u"SELECT COUNT(*) FROM Folder"_s);
        return rows && !rows->empty() ? rows->front().value(0).toLongLong() : -1;
    }
    // Folders left behind by a replaced account (their account row gone or never set).
    qint64 foldersOutsideTheAccounts() {
        const auto rows = testsupport::querySqliteFile(
            storePath(),
            u"SELECT COUNT(*) FROM Folder WHERE exchangeAccount IS NULL OR exchangeAccount NOT IN "
            u"(SELECT _pk FROM ExchangeAccount)"_s);
        return rows && !rows->empty() ? rows->front().value(0).toLongLong() : -1;
    }
    static QString storedPassword(const QString& accountId) {
        fnd::Error error;
        return SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(accountId,
                                                                                            &error);
    }
};

TEST_F(ToolAsAUser, TypesTheServerAndCredentialsTapsDiagnoseAndSeesTheReport) {
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-user-typed"_s));
    auto window = delegate->window();

    // The overlay names the server while the test runs.
    ASSERT_TRUE(testsupport::waitUntil([] { return EASProgressOverlay::isOpenProgressView(); }, 10));
    // The report screen is presented over the main screen when the run ends.
    auto* reportNavigation = waitForTheReport();
    ASSERT_NE(reportNavigation, nullptr);
    ASSERT_NE(reportNavigation->topViewController(), nullptr);
    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed.begin()->second->currentStage, EASTestStageCompletedWithoutPush);
    EXPECT_TRUE(screen->serverTestsFailed().empty());
    saveScreenshot(u"diagnostics-user-report"_s);
}

// What the screen shows is what the run tests, as often as the screen says: the address typed, an
// edit of its row that cannot be an address refused with the address back on screen, a repeat count
// of 5 chosen on its screen and left by the painted back item (the application's own artwork): the
// real server is tested five times at the address shown.
TEST_F(ToolAsAUser, TheRunTestsTheShownAddressAsOftenAsTheScreenSays) {
    const QString address = serverAddress();
    ASSERT_NO_FATAL_FAILURE(launchAndType({address}));
    auto window = delegate->window();
    ui::TextField* row = screen->serverTextFieldAtRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_NO_FATAL_FAILURE(replaceText(*row, u"htp:/x y"_s));
    QTest::keyClick(row->editor(), Qt::Key_Tab);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<ui::AlertController*>(screen->navigationController()->presentedViewController());
    }));
    tapOn(u"OK"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->navigationController()->presentedViewController() == nullptr; }));
    window->layoutIfNeeded();
    EXPECT_EQ(screen->serverTextFieldAtRow(0)->text(), address);

    screen->tableView()->scrollToRowAtIndexPath(
        ui::IndexPath{EASTestMainViewController::RepeatCountSection, 0}, ui::TableViewScrollPosition::Middle,
        false);
    tapOn(u"Repeat Count"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->navigationController()->viewControllers().size() == 2; }));
    tapOn(u"5"_s);
    tapOn(u"EASTestBack"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->navigationController()->viewControllers().size() == 1; }));
    EXPECT_EQ(screen->currentRepeatCount(), 5);
    saveScreenshot(u"diagnostics-user-repeat-count-chosen"_s);

    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ASSERT_NE(waitForThePassedReport(EASTestStageCompletedWithoutPush), nullptr);
    EXPECT_EQ(screen->serverTestsPassed().begin()->second->inputEmailOrServerAddress, address);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Testing "_s + address + u": run "_s).size(), 5u);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Testing "_s + address + u": run 5 of 5"_s).size(), 1u);
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"htp:/x y"_s + u": run"_s).empty());
}

TEST_F(ToolAsAUser, ASelfSignedServerPassesWithAcceptAllAndSaysItWasNotChecked) {
    const QString address =
        u"https://127.0.0.1:"_s + QString::number(sogo::kHttpsPort) + u"/Microsoft-Server-ActiveSync"_s;
    const QString notChecked = u"The server's certificate was not checked: Accept all certificates is on."_s;
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-user-accept-all-typed"_s, address, true));
    auto* reportNavigation = waitForTheReport();
    ASSERT_NE(reportNavigation, nullptr);
    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_TRUE(screen->serverTestsFailed().empty());
    EXPECT_NE(passed.begin()->second->appWarnings & EASTestWarningCertificateNotChecked, 0u);

    // The row says it under the address; its report says it too.
    auto* list = dynamic_cast<EASTestDiagnosticReportViewController*>(reportNavigation->topViewController());
    ASSERT_NE(list, nullptr);
    delegate->window()->layoutIfNeeded();
    ui::TableViewCell* row = list->reportsTableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->detailTextLabel(), nullptr);
    EXPECT_EQ(row->detailTextLabel()->text(), notChecked);
    saveScreenshot(u"diagnostics-user-accept-all-report"_s);
    uitest::tap(*row);
    EASTestReportDetailViewController* detail = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        detail = dynamic_cast<EASTestReportDetailViewController*>(reportNavigation->topViewController());
        return detail && detail->detailsWebView()->plainText().contains(u"PASSED"_s);
    }));
    EXPECT_TRUE(detail->detailsWebView()->plainText().contains(notChecked));
    saveScreenshot(u"diagnostics-user-accept-all-report-detail"_s);
}

// After Diagnose and a restart the user name and domain come back from the keychain item; the
// password does not, and no file under the data root holds it in the clear (nor the basic
// credentials the requests carried). Typing the server and the password again is all the next run
// needs; its account replaces the first run's.
TEST_F(ToolAsAUser, ARestartBringsBackTheUserNameAndDomainButNotThePassword) {
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-kept-typed"_s));
    ASSERT_NE(waitForThePassedReport(EASTestStageCompletedWithoutPush), nullptr);
    const QString firstAccount = theOneAccount();
    ASSERT_FALSE(firstAccount.isEmpty());

    quit();
    AppSingleton::sharedSingleton().resetForTesting();
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(screen->usernameCell().textField()->text(), sogo::kUser);
    EXPECT_EQ(screen->domainCell().textField()->text(), u"EXAMPLE"_s);
    EXPECT_TRUE(screen->passwordCell().textField()->text().isEmpty());
    saveScreenshot(u"diagnostics-kept-restarted"_s);

    const QByteArray secrets[] = {
        sogo::kPassword.toUtf8(),
        QByteArray(reinterpret_cast<const char*>(sogo::kPassword.utf16()), sogo::kPassword.size() * 2),
        (sogo::kUser + u":"_s + sogo::kPassword).toUtf8().toBase64(),
        (u"EXAMPLE\\"_s + sogo::kUser + u":"_s + sogo::kPassword).toUtf8().toBase64(),
    };
    // The data root, and the store's folder (which this fixture keeps apart).
    QStringList files;
    for (const QString& root : {testsupport::dataRoot(), QFileInfo(storePath()).absolutePath()}) {
        for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            files << QFileInfo(path).fileName();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QByteArray content = file.readAll();
            for (const QByteArray& secret : secrets)
                EXPECT_FALSE(content.contains(secret))
                    << path.toStdString() << " holds " << secret.toStdString();
        }
    }
    // The search covered the keychain, the store and the logs.
    EXPECT_TRUE(files.contains(u"keychain.db"_s)) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QFileInfo(storePath()).fileName())) << files.join(u' ').toStdString();
    EXPECT_FALSE(files.filter(u"TvnLog_"_s).isEmpty()) << files.join(u' ').toStdString();

    // Only the server and the password are typed again.
    ui::TextField* input = screen->serverTextFieldAtRow(0);
    ASSERT_NE(input, nullptr);
    typeInto(*input, serverAddress());
    QTest::keyClick(input->editor(), Qt::Key_Return);
    typeInto(*screen->passwordCell().textField(), sogo::kPassword);
    QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ASSERT_NE(waitForThePassedReport(EASTestStageCompletedWithoutPush), nullptr);
    const QString secondAccount = theOneAccount();
    ASSERT_FALSE(secondAccount.isEmpty());
    EXPECT_NE(secondAccount, firstAccount) << "the new run's account replaced the first";

    // A restart on a tablet: the screen in its form sheet shows them as well.
    quit();
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen().setBounds(QSizeF(768, 1024));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(screen->usernameCell().textField()->text(), sogo::kUser);
    EXPECT_EQ(screen->domainCell().textField()->text(), u"EXAMPLE"_s);
    EXPECT_TRUE(screen->passwordCell().textField()->text().isEmpty());
    saveScreenshot(u"diagnostics-kept-restarted-tablet"_s);
}

// Every passed run for one server and user leaves exactly one account: the run's fresh account
// replaces the earlier one, whose folders, engine registration and password go with it. Another
// user of the same server gets an account of their own.
TEST_F(ToolAsAUser, RepeatedRunsKeepOneAccountPerServerAndUser) {
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-kept-first-run"_s));
    QStringList replaced;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        if (run > 1)
            ASSERT_NO_FATAL_FAILURE(clickDiagnose());
        auto* reportNavigation = waitForThePassedReport(EASTestStageCompletedWithoutPush);
        ASSERT_NE(reportNavigation, nullptr);
        const QString current = theOneAccount();
        ASSERT_FALSE(current.isEmpty());
        ASSERT_FALSE(replaced.contains(current));
        // The folders of one FolderSync, not one set per run: every folder belongs to the one
        // account. (Their number is not compared across runs: other binaries create folders in the
        // same mailbox on the shared server meanwhile.)
        EXPECT_GT(folderCount(), 0);
        EXPECT_EQ(foldersOutsideTheAccounts(), 0);
        EXPECT_TRUE(ASController::sharedInstance().engineInstanceForAccountId(current));
        EXPECT_EQ(storedPassword(current), sogo::kPassword);
        for (const QString& earlier : replaced) {
            EXPECT_FALSE(ASController::sharedInstance().accountWithId(earlier)) << "its engine is withdrawn";
            EXPECT_TRUE(storedPassword(earlier).isEmpty()) << "its password is removed";
        }
        replaced << current;
        ASSERT_NO_FATAL_FAILURE(closeTheReport(*reportNavigation));
    }

    // Another user of the same server: a second account beside the first.
    ASSERT_NO_FATAL_FAILURE(replaceText(*screen->usernameCell().textField(), sogo::kSecondUser));
    ASSERT_NO_FATAL_FAILURE(replaceText(*screen->passwordCell().textField(), sogo::kSecondPassword));
    QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ASSERT_NE(waitForThePassedReport(EASTestStageCompletedWithoutPush), nullptr);
    EXPECT_EQ(accountColumn(u"exchangeUsername"_s), (QStringList{sogo::kUser, sogo::kSecondUser}));
    EXPECT_TRUE(accountColumn(u"accountId"_s).contains(replaced.back())) << "alice's account stays";
}

// "127.0.0.1:<plain port>" typed without a scheme: the row's probe finds https refused and http
// answering, and the run tests the address over http (the real server passes it). The same port
// typed with "https://" fails, and the result, its report and the log say that the port does not
// speak TLS: never that a certificate is untrusted.
TEST_F(ToolAsAUser, AnAddressWithoutASchemeIsTestedWithTheSchemeItsProbeFound) {
    const QString hostPort = u"127.0.0.1:"_s + QString::number(sogo::kHttpPort);
    ASSERT_NO_FATAL_FAILURE(launchAndType({hostPort, u"https://"_s + hostPort}));
    EXPECT_EQ(screen->probeStateAtRow(0), EASTestMainViewController::ProbeState::Answered);
    EXPECT_EQ(screen->probeStateAtRow(1), EASTestMainViewController::ProbeState::Failed);
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    auto* reportNavigation = waitForTheReport();
    ASSERT_NE(reportNavigation, nullptr);
    saveScreenshot(u"diagnostics-user-plain-port-report"_s);

    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed.begin()->first, 0);
    EXPECT_EQ(passed.begin()->second->inputEmailOrServerAddress, u"http://"_s + hostPort);
    EXPECT_EQ(passed.begin()->second->currentStage, EASTestStageCompletedWithoutPush);

    const auto failed = screen->serverTestsFailed();
    ASSERT_EQ(failed.size(), 1u);
    const auto& result = failed.begin()->second;
    EXPECT_EQ(result->provisionStatus, quint64(ProvisionStatusFailedServerNotSpeakingTls));
    const QString message = u"The server at "_s + hostPort + u" does not speak TLS (HTTPS); try http://."_s;
    EXPECT_EQ(result->errorDescription(), message);
    const EASTestResultManager reports(screen->servers(), {}, {{fnd::IndexPath{0, 1}, result}});
    const QString report = reports.formattedReportForFailedServerAtIndexPath(fnd::IndexPath{0, 1});
    EXPECT_TRUE(report.contains(message)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"untrusted"_s, Qt::CaseInsensitive));
    EXPECT_FALSE(testsupport::loggedLinesContaining(message).empty());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"does not speak TLS on the port of request"_s).empty());
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"determined to be an untrusted SSL error"_s).empty());

    // The failed row's report page, opened with a real tap, says so too.
    auto* detail = openReport(*reportNavigation, message, 1);
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->detailsWebView()->plainText().contains(u"untrusted"_s, Qt::CaseInsensitive));
    saveScreenshot(u"diagnostics-user-plain-port-report-detail"_s);
}

// An international name is converted to ASCII (IDNA) before the probe and the test connect. The
// real server has no international name: the HTTP layer's connect-to map sends only the ASCII name
// "mail.xn--bcher-kva.example" to it, so the row answers and the test passes only when that form
// reached the network (the name as typed matches no entry and resolves nowhere).
TEST_F(ToolAsAUser, AnInternationalNameReachesTheServerInAscii) {
    const QString port = QString::number(sogo::kHttpPort);
    const QStringList previousMap = net::HttpReadStream::connectToMap();
    net::HttpReadStream::setConnectToMap({u"mail.xn--bcher-kva.example:"_s + port + u":127.0.0.1:"_s + port});
    const QString typed = u"mail.bücher.example:"_s + port;
    launchAndType({typed});
    const bool typedAll = !HasFatalFailure();
    if (typedAll) {
        EXPECT_EQ(screen->probeStateAtRow(0), EASTestMainViewController::ProbeState::Answered);
        saveScreenshot(u"diagnostics-user-idn-typed"_s);
        clickDiagnose();
        EXPECT_NE(waitForTheReport(), nullptr);
    }
    net::HttpReadStream::setConnectToMap(previousMap);
    ASSERT_TRUE(typedAll);
    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u) << "failed: " << screen->serverTestsFailed().size();
    EXPECT_EQ(passed.begin()->second->inputEmailOrServerAddress,
              u"http://mail.xn--bcher-kva.example:"_s + port);
    EXPECT_EQ(screen->servers().first(), typed) << "the row shows what was typed";
}

// With push on (the fake management library, each case in a process of its own): the listener and
// EWS stand-ins of the push tests answer the push steps and the token source gives the token.
class ToolAsAUserWithPush : public ToolAsAUser {
protected:
    void SetUp() override {
        ToolAsAUser::SetUp();
        pushtest::PushPeer::shared().route();
        pushtest::PushPeer::shared().clear();
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"/usr/bin/python3 "_s + QStringLiteral(VESQUOR_TOKEN_SOURCE_SCRIPT) + u" ok"_s,
            kDeviceTokenSourceDefaultsKey);
        bundle.setData(QJsonObject{
            {u"policies"_s, QJsonObject{
                                {u"PushNotificationsEnabled"_s, u"true"_s},
                                {u"PushNotificationsListenerServiceHostName"_s, pushtest::kListenerHost},
                                {u"PushNotificationsTenantId"_s, u"tenant-ui"_s},
                                {u"PushNotificationsEWSHostName"_s, u"ews1.push.test,ews2.push.test"_s},
                                {u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s},
                            }}});
        bundle.install();
    }
    void TearDown() override {
        testsupport::waitUntil(
            [] { return !PushRegistrationNotificationManager::sharedInstance().hasPendingOperations(); }, 30);
        PushDiagnostics::uninstall();
        SendMailService::resetSharedInstanceForTesting();
        PushRegistrationNotificationManager::sharedInstance().resetForTesting();
        DeviceTokenHandOver::sharedInstance().stopTokenSource();
        EWSController::sharedInstance().resetForTesting();
        pushtest::PushPeer::unroute();
        ToolAsAUser::TearDown();
    }

    // The overlay's subtitle as shown (colons dropped, three words a line), or null.
    static QString overlaySubtitle() {
        for (const auto& view : EASProgressOverlay::openProgressViews()) {
            if (view->accessibilityIdentifier() == QStringView(EASProgressOverlay::kSubtitleIdentifier))
                if (const auto label = std::dynamic_pointer_cast<ui::Label>(view))
                    return label->text().simplified();
        }
        return {};
    }

    // Whether the test mail the last probe did not find is in the server's INBOX read (\Seen; its
    // copy in Sent always is). The probe looks for the unread test mail, and other binaries' clients
    // work in alice's inbox at the same time: in a run beside them the server held a run's test mail
    // \Seen though this client had sent no read change, and the probe rightly missed it.
    bool theMissedTestMailWasReadElsewhere() const {
        const QString subject = delegate->testManager()->currentRandomTestMailSubjectLine();
        for (const QJsonObject& copy : diagnosticstestsupport::testMailOnServer(subject)) {
            if (copy.value(u"mailbox"_s).toString() == u"INBOX"_s &&
                copy.value(u"flags"_s).toArray().contains(u"\\Seen"_s))
                return true;
        }
        return false;
    }

    mgmttest::ManagementBundle bundle;
};

TEST_F(ToolAsAUserWithPush, TheOverlayShowsThePushStepsAndTheReportThePassedPushChecks) {
    // The listener takes its time over the registration: long enough to see that step on screen.
    pushtest::PushPeer::shared().setPlan(QJsonObject{{u"registration"_s, QJsonObject{{u"delay"_s, 4}}}});
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-push-typed"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([] { return overlaySubtitle().contains(u"Registering with Tovrin"_s); }, 120))
        << overlaySubtitle().toStdString();
    saveScreenshot(u"diagnostics-push-registering"_s);

    auto* reportNavigation = waitForTheReport();
    ASSERT_NE(reportNavigation, nullptr);
    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed.begin()->second->currentStage, EASTestStageTestMail);
    EXPECT_TRUE(screen->serverTestsFailed().empty());
    saveScreenshot(u"diagnostics-push-report"_s);
    auto* detail = openReport(*reportNavigation, u"Push Mail Configuration Check"_s);
    ASSERT_NE(detail, nullptr);
    saveScreenshot(u"diagnostics-push-report-detail"_s);
}

// A second run with push on replaces the first run's account before its push steps; the test mail
// goes out through the new account and its probe sync finds it. A run whose test mail another
// client read before the probe (see theMissedTestMailWasReadElsewhere) is made again: each run after
// the first replaces the account.
TEST_F(ToolAsAUserWithPush, ASecondRunReplacesTheAccountAndFindsItsTestMail) {
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-push-kept-typed"_s));
    QString previous;
    for (int run = 1, attempt = 1; run <= 2; ++attempt) {
        SCOPED_TRACE(run);
        ASSERT_LE(attempt, 4) << "every run's test mail was read by another client";
        if (attempt > 1)
            ASSERT_NO_FATAL_FAILURE(clickDiagnose());
        auto* reportNavigation = waitForThePassedReport(EASTestStageTestMail);
        ASSERT_NE(reportNavigation, nullptr);
        const QString account = theOneAccount();
        ASSERT_FALSE(account.isEmpty());
        if (attempt > 1)
            EXPECT_NE(account, previous);
        previous = account;
        const bool missed =
            screen->serverTestsPassed().begin()->second->appWarnings & EASTestWarningTestMailNotFound;
        const bool readElsewhere = missed && theMissedTestMailWasReadElsewhere();
        EXPECT_FALSE(missed && !readElsewhere)
            << "the probe missed the run's test mail, which the server holds unread or not at all";
        ASSERT_NO_FATAL_FAILURE(closeTheReport(*reportNavigation));
        if (!readElsewhere)
            ++run;
    }
}

TEST_F(ToolAsAUserWithPush, AFailedEwsSubscriptionIsReportedAtItsStep) {
    pushtest::PushPeer::shared().setPlan(
        QJsonObject{{u"subscribe@ews2.push.test"_s, QJsonObject{{u"ews_error"_s, true}}}});
    ASSERT_NO_FATAL_FAILURE(launchTypeAndDiagnose(u"diagnostics-push-failing-typed"_s));
    auto* reportNavigation = waitForTheReport();
    ASSERT_NE(reportNavigation, nullptr);
    const auto failed = screen->serverTestsFailed();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.begin()->second->currentStage, EASTestStageEwsSubscription);
    EXPECT_TRUE(failed.begin()->second->isErrorInPushMailConfiguration());
    saveScreenshot(u"diagnostics-push-failed-report"_s);
    auto* detail = openReport(*reportNavigation, u"Subscribing with EWS"_s);
    ASSERT_NE(detail, nullptr);
    saveScreenshot(u"diagnostics-push-failed-report-detail"_s);
}

} // namespace tool_as_a_user_test
