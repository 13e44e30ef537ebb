// The in-app error alerts and the password dialogue with real taps and typing offscreen: the eight
// fixed alerts and what is dropped while one is up, the prompt and the change-your-password alert
// with their lock-screen notices, and the checks that cannot reach a server (no engine, a refused
// connection, a server that never answers and is cancelled). The dialogue against the real server
// is in the "sogo" binary.
#include "ErrorAlertsTestSupport.h"
#include "ManagementTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/engine/DeviceProperties.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ProgressViews.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace in_app_error_notifier_test {

using namespace Qt::StringLiterals;
using erroralertstest::ErrorAlertsTest;

namespace {

void post(const char16_t* name, const QString& accountId = {}) {
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(name), nullptr,
        {{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), accountId}});
}

} // namespace

class InAppErrors : public ErrorAlertsTest {
protected:
    // A stored account (user name and address may be empty); with a port, an engine that talks to
    // 127.0.0.1 there.
    QString makeAccount(const QString& username, const QString& address, int port = 0) {
        const auto context = stack()->managedObjectContext();
        const auto account = TKExchangeAccount::createAccountWithHostname(
            u"127.0.0.1"_s, u"http"_s, port ? port : 9, username, u"CORP"_s, {}, false, context);
        EXPECT_TRUE(account);
        if (!account)
            return {};
        account->setPrimarySMTPAddress(address);
        EXPECT_TRUE(context->save().ok());
        if (port) {
            ServerAccountInfo info(u"127.0.0.1"_s, u"/Microsoft-Server-ActiveSync"_s, u"http"_s,
                                   static_cast<quint64>(port), false, username, u"CORP"_s, u"old"_s);
            auto device = std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s,
                                                             u"en"_s, u"ALERTS01"_s);
            ASController::sharedInstance().createEngineWithAccountId(
                account->accountId(), info, device, u"14.1"_s, u"Sync,FolderSync"_s, {}, {}, u"0"_s, false);
        }
        return account->accountId();
    }
    quint64 errorState(const QString& accountId) {
        const auto account = ASController::sharedInstance().accountWithId(accountId);
        return account ? account->accountErrorState() : 99;
    }
};

TEST_F(InAppErrors, EachErrorShowsItsAlertAndAnotherWhileItIsUpIsDropped) {
    using namespace NotificationDispatcher;
    struct Case {
        const char16_t* name;
        QString title;
        QString message;
    };
    const std::vector<Case> cases = {
        {kUntrustedServerCertificate, u"Untrusted SSL Certificate"_s,
         u"Teku Mail cannot safely connect to the server. The server is not trusted."_s},
        {kTooManyFoldersBeingSynced, u"Cannot Get Mail"_s,
         u"Please go to Settings > Auto-Refresh and reduce the number of folders that you have selected."_s},
        {kUnableToProvision, u"Could Not Create Exchange Provisioning Profile"_s, {}},
        {kAccessDenied, u"Exchange Server Access Denied"_s, {}},
        {kSyncError, u"Cannot Get Mail"_s, u"Please try again in a few minutes."_s},
        {kTooManyDevicePartnerships, u"Too Many Devices"_s,
         u"You have too many devices paired with Outlook.\nPlease remove unused devices and try again."_s},
        {kFailedToFetchClientCertificate, u"Cannot Get Mail"_s,
         u"The client certificate is expired or revoked."_s},
        {kSendMailError, u"Can't Send Mail"_s,
         u"Your message has been moved to the Outbox. Please go to the Outbox and try again."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        post(c.name);
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), c.title);
        EXPECT_EQ(topAlert()->message(), c.message);
        EXPECT_TRUE(userAlertLines().contains(QString(c.title + u": "_s + c.message).simplified()));
        // A second error while this one is up is dropped, not queued.
        post(c.name == kSyncError ? kAccessDenied : kSyncError);
        EXPECT_EQ(topAlert()->title(), c.title);
        EXPECT_EQ(topAlert()->message(), c.message);
        if (c.name == kSendMailError)
            saveScreenshot(u"error_alert_send_mail"_s);
        tapButton(u"Close"_s);
        EXPECT_EQ(topAlert(), nullptr);
    }
    // Names outside the table are not observed.
    post(kSyncStartedForFolders);
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(InAppErrors, AuthFailurePromptsWithTheAddressAndPresentsOneNoticePerAccount) {
    const QString withAddress = makeAccount(u"alice"_s, u"alice@example.test"_s);
    const QString without = makeAccount(u"bob"_s, {});

    // An error alert up goes when the failure arrives.
    post(NotificationDispatcher::kSyncError);
    ASSERT_EQ(topTitle(), u"Cannot Get Mail"_s);
    post(NotificationDispatcher::kAuthFailure, withAddress);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);
    EXPECT_EQ(topAlert()->message(), u"Please enter your password\nalice@example.test"_s);
    ASSERT_EQ(topAlert()->textFields().size(), 1u);
    EXPECT_TRUE(topAlert()->textFields().front()->isSecureTextEntry());
    EXPECT_EQ(ui::AlertView::visibleAlertViews().size(), 1u);
    EXPECT_EQ(notifier->authFailedUserName(), u"alice"_s);
    EXPECT_EQ(notifier->authFailedDomain(), u"CORP"_s);
    EXPECT_TRUE(userAlertLines().contains(u"Incorrect Password: Please enter your password."_s));
    saveScreenshot(u"password_prompt"_s);

    // Errors while the prompt is up are dropped.
    post(NotificationDispatcher::kAccessDenied);
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);

    // A failure of another account fills the prompt again for that one.
    post(NotificationDispatcher::kAuthFailure, without);
    EXPECT_EQ(topAlert()->message(), u"Please enter your password."_s);
    EXPECT_EQ(notifier->authFailedAccountId(), without);
    EXPECT_EQ(ui::AlertView::visibleAlertViews().size(), 1u);
    // And a second failure of the first replaces its notice instead of adding one.
    post(NotificationDispatcher::kAuthFailure, withAddress);
    ASSERT_EQ(presenter->presented.size(), 3u);
    EXPECT_EQ(presenter->presented[0].alertBody, u"Enter password for alice@example.test"_s);
    EXPECT_EQ(presenter->presented[0].userInfo,
              (QVariantMap{{u"AuthFailedNotificationAccountId"_s, withAddress}}));
    EXPECT_EQ(presenter->presented[1].alertBody, u"Enter password for "_s);
    ASSERT_EQ(presenter->cancelled.size(), 1u);
    EXPECT_EQ(presenter->cancelled[0].identifier, presenter->presented[0].identifier);
    EXPECT_EQ(AuthFailedNotificationHandler::sharedInstance().currentAuthFailedNotifications().size(), 2);

    // Cancel at the prompt withdraws the account's notice and forgets the account.
    tapButton(u"Cancel"_s);
    EXPECT_EQ(topAlert(), nullptr);
    ASSERT_EQ(presenter->cancelled.size(), 2u);
    EXPECT_EQ(presenter->cancelled[1].identifier, presenter->presented[2].identifier);
    EXPECT_TRUE(notifier->authFailedAccountId().isEmpty());
    EXPECT_TRUE(notifier->authFailedUserName().isEmpty());

    // An unknown account: logged, nothing shown.
    post(NotificationDispatcher::kAuthFailure, u"no-such-account"_s);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Didn't find account with ID=no-such-account"_s).empty());
}

TEST_F(InAppErrors, AnAccountWithoutUserNameGetsTheTerminalAlertAndCloseClearsItsErrorState) {
    const QString accountId = makeAccount({}, u"carol@example.test"_s, 9);
    ASController::sharedInstance().accountWithId(accountId)->setAccountErrorState(AccountErrorStateAuthError);
    post(NotificationDispatcher::kAuthFailure, accountId);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topTitle(), u"Cannot Get Mail"_s);
    EXPECT_EQ(topAlert()->message(), u"Please change your account password to continue using Teku Mail."_s);
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->presented[0].alertBody,
              u"Please change your account password for carol@example.test to continue using Teku Mail."_s);
    saveScreenshot(u"password_terminal"_s);
    tapButton(u"Close"_s);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(errorState(accountId), quint64(AccountErrorStateNormal));
    // The notice stays until the user or the system removes it.
    EXPECT_TRUE(presenter->cancelled.empty());
}

TEST_F(InAppErrors, ChecksThatCannotRunOrReachTheServerLeadBackToThePrompt) {
    // No engine: the check does not start.
    const QString unregistered = makeAccount(u"dave"_s, u"dave@example.test"_s);
    post(NotificationDispatcher::kAuthFailure, unregistered);
    typeIntoField(u"secret"_s);
    tapButton(u"OK"_s);
    EXPECT_EQ(topTitle(), u"Password validation failed.\nPlease try again later."_s);
    EXPECT_EQ(notifier->checkPasswordOperationHandle(), nullptr);
    tapButton(u"Close"_s);
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);
    ASSERT_FALSE(topAlert()->textFields().empty());
    EXPECT_TRUE(topAlert()->textFields().front()->text().isEmpty());
    tapButton(u"Cancel"_s);

    // A port nobody listens on: the check fails without an authentication error.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    const QString refused = makeAccount(u"erin"_s, u"erin@example.test"_s, closedPort);
    post(NotificationDispatcher::kAuthFailure, refused);
    typeIntoField(u"secret"_s);
    tapButton(u"OK"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return topTitle() == u"Password validation failed.\nPlease try again later."_s; }, 30));
    EXPECT_EQ(notifier->authFailedAccountId(), refused);
    tapButton(u"Close"_s);
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);
    EXPECT_EQ(topAlert()->message(), u"Please enter your password\nerin@example.test"_s);
}

TEST_F(InAppErrors, CancelWhileCheckingStopsTheCheckAndShowsNothingMore) {
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString accountId = makeAccount(u"frank"_s, u"frank@example.test"_s, silent.serverPort());
    post(NotificationDispatcher::kAuthFailure, accountId);
    typeIntoField(u"pa55word"_s);
    tapButton(u"OK"_s);
    ASSERT_EQ(topTitle(), u"Checking Password..."_s);
    const auto checking = notifier->checkingPasswordAlertView();
    ASSERT_TRUE(checking && checking->isVisible());
    auto* spinner = dynamic_cast<IndeterminateProgressView*>(
        checking->contentView().subviews().empty() ? nullptr
                                                   : checking->contentView().subviews().front().get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_DOUBLE_EQ(spinner->center().x(), checking->contentView().bounds().center().x());
    EXPECT_DOUBLE_EQ(spinner->center().y(), checking->contentView().bounds().center().y() + 8);
    // Errors while it checks are dropped.
    post(NotificationDispatcher::kSyncError);
    EXPECT_EQ(topTitle(), u"Checking Password..."_s);
    const auto handle = notifier->checkPasswordOperationHandle();
    ASSERT_TRUE(handle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.hasPendingConnections(); }, 30));
    QTcpSocket* connection = silent.nextPendingConnection();
    saveScreenshot(u"password_checking"_s);

    tapButton(u"Cancel"_s);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(notifier->checkPasswordOperationHandle(), nullptr);
    // The request is gone from the wire, and nothing more appears.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return connection->state() == QAbstractSocket::UnconnectedState || !connection->isValid(); },
        30));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(topAlert(), nullptr);
}

// Under a lock-screen policy other than "allow" no notice is presented; the alerts still show.
TEST_F(InAppErrors, ManagedLockScreenPolicyBlocksTheNoticeButNotTheAlerts) {
    mgmttest::ManagementBundle bundle;
    bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"LockScreenNotifications"_s, u"block"_s}}}});
    bundle.install();
    const QString named = makeAccount(u"gina"_s, u"gina@example.test"_s);
    const QString unnamed = makeAccount({}, u"hal@example.test"_s);
    post(NotificationDispatcher::kAuthFailure, named);
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);
    tapButton(u"Cancel"_s);
    post(NotificationDispatcher::kAuthFailure, unnamed);
    EXPECT_EQ(topTitle(), u"Cannot Get Mail"_s);
    EXPECT_TRUE(presenter->presented.empty());
    EXPECT_TRUE(AuthFailedNotificationHandler::sharedInstance().currentAuthFailedNotifications().isEmpty());
}

} // namespace in_app_error_notifier_test
