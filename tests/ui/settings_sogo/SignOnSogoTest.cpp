// The sign-on screen against the real server (SOGo on loopback), made by the shell's sign-on factory
// and presented as the shell presents it (page sheet over an empty root): the address, user name and
// password typed with real key events and "Sign On" tapped. Over http the set-up completes: the
// account with its folders and the password in the vault is in the store, a mail delivered to
// alice beforehand (python3's smtplib) arrives through the first download, the mail services start
// and the creator hears the new account id. A wrong password keeps its blanks as typed and ends
// with the "Sign On" alert. Over https with "Accept All Certificates" off the server's self-signed
// certificate brings "Untrusted SSL Certificate"; with the switch tapped on, the sign-on completes
// and the account keeps the rule. On the signed-on account's own screen a new password typed and
// "Save" tapped reaches the vault and the running engine: a wrong one is refused by the server, the
// right one saved again lets the folder list sync. From the e-mail address alone, the autodiscover
// stand-in (SOGo answers no autodiscover) names the real server's https endpoint and the sign-on
// completes there with its certificate checked.
#include "AutodiscoverPeers.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "SettingsAreaServices.h"
#include "SetupTestSupport.h"
#include "SignOnTestSupport.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/HttpReadStream.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <atomic>
#include <gtest/gtest.h>

namespace sign_on_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kPath = u"/Microsoft-Server-ActiveSync"_s;

class SignOnSogo : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        tag = u"vqsignon-"_s + fnd::createUuidString().left(8);
    }
    void TearDown() override {
        EXPECT_TRUE(testsupport::waitUntil([&] { return downloadsRunning.load() == 0; }, 120));
        signontest::closeAlerts();
        root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        sogomail::mailboxTool({u"purge"_s, tag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        net::HttpReadStream::setTrustedCertificatesFile({});
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }

    // The application's services with the mail services and the notification question recorded;
    // each run of the set-up gets a device id of this case's own (other checkouts share the server).
    SignOnServices services() {
        auto s = settingstest::engineSignOnServices();
        s.startMailServices = [this] { ++servicesStarted; };
        s.registerForBackgroundFetch = [this] { ++backgroundFetchRegistered; };
        s.requestUserConsentForNotifications = [this] { ++consentAsked; };
        // The application's first download on a worker queue, waited for at the end of the case.
        s.startFirstDownload = [this](const QString& id) {
            ++downloadsRunning;
            fnd::DispatchQueue::global()->async([this, id] {
                SignOnServices::firstDownload(ASController::sharedInstance(), id);
                --downloadsRunning;
            });
        };
        return s;
    }
    // What the shell does: the factory's screen presented over the empty root, page sheet, at once.
    ExchangeAccountViewController& present() {
        auto made = signOnScreenFactory(std::make_shared<const SignOnServices>(services()))(
            QString(), [this](const QString& id) { completed.append(id); });
        made->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(made, false);
        window->layoutIfNeeded();
        auto* navigation = dynamic_cast<ui::NavigationController*>(made.get());
        screen =
            std::dynamic_pointer_cast<ExchangeAccountViewController>(navigation->viewControllers().front());
        return *screen;
    }
    void signOn(const QString& address, const QString& password) {
        signontest::typeAndSignOn(*window, *screen, address, sogo::kUser, password);
    }
    void closeAlert(const std::shared_ptr<ui::AlertView>& alert) {
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        QCoreApplication::sendPostedEvents();
    }
    // After "Sign On": the callback's account id, the screen dismissed, the account in the store.
    std::shared_ptr<TKExchangeAccount> waitForSignedOn() {
        EXPECT_TRUE(testsupport::waitUntil([&] { return !completed.isEmpty(); }, 180))
            << "last status " << screen->lastProvisionStatus();
        if (completed.isEmpty())
            return nullptr;
        accountId = completed.front();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(screen->progressHud(), nullptr);
        EXPECT_EQ(servicesStarted, 1);
        EXPECT_EQ(backgroundFetchRegistered, 1);
        EXPECT_EQ(consentAsked, 1);
        const auto account =
            TKExchangeAccount::findWithAccountId(accountId, ManagedObjectContextUtils::createContext());
        EXPECT_TRUE(account);
        if (!account)
            return nullptr;
        EXPECT_EQ(account->primarySMTPAddress(), sogo::kAddress);
        EXPECT_EQ(account->exchangeUsername(), sogo::kUser);
        EXPECT_TRUE(account->postUpgradeBrandingChangeAlertShownValue());
        EXPECT_EQ(
            SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(accountId, nullptr),
            sogo::kPassword);
        EXPECT_TRUE(Folder::inboxForAccountId(accountId, ManagedObjectContextUtils::createContext()));
        return account;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ExchangeAccountViewController> screen;
    QStringList completed;
    QString accountId, tag;
    int servicesStarted = 0, backgroundFetchRegistered = 0, consentAsked = 0;
    std::atomic<int> downloadsRunning{0};
};

} // namespace

TEST_F(SignOnSogo, OverHttpTypedAndTappedTheAccountIsStoredAndTheFirstDownloadBringsTheMailSentBefore) {
    sogomail::mailboxTool({u"deliver"_s, tag, u"1"_s});
    present();
    EXPECT_EQ(screen->exchangeViewControllerMode(), ExchangeViewControllerModePromptForAllParameters);
    EXPECT_FALSE(screen->loginSaveBarBtnItem()->isEnabled());
    EXPECT_EQ(screen->loginSaveBarBtnItem()->title(), u"Sign On"_s);
    signontest::typeCredentials(*window, u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath,
                                sogo::kUser, sogo::kPassword);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());
    uitest::saveScreenshot(*window, u"sign-on-sogo-typed"_s);
    signontest::tapSignOn(*screen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->progressHud() != nullptr; }));
    const auto account = waitForSignedOn();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->easTransport(), u"http"_s);
    EXPECT_FALSE(account->acceptAllSslCertificatesValue());
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(
            u"Starting provisioning based on the user tapping the Login button. An email address has not "
            u"been specified as the server address meaning that we'll directly validated against the "
            u"provided server address"_s)
            .empty());
    // The first download, on its worker queue, brings the mail delivered before the sign-on.
    const QString storePath = stack()->storePath();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const auto rows = testsupport::querySqliteFile(
                storePath, u"SELECT subject FROM MessageItem WHERE subject = '"_s + tag + u" 1'"_s);
            return rows && !rows->empty();
        },
        120));
}

TEST_F(SignOnSogo, AWrongPasswordKeepsItsBlanksAndEndsWithTheSignOnAlert) {
    present();
    const QString typed = u" "_s + sogo::kPassword + u" "_s;
    signOn(u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath, typed);
    const auto alert = signontest::waitForAlert(120);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Sign On"_s);
    EXPECT_EQ(alert->message(), u"Please verify your credentials\nand try again."_s);
    EXPECT_EQ(screen->lastProvisionStatus(), 19u);
    EXPECT_EQ(screen->password(), typed);
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());
    closeAlert(alert);
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(SignOnSogo, OverHttpsTheUntrustedCertificateIsRefusedUntilAcceptAllIsTappedOn) {
    present();
    signOn(u"https://localhost:"_s + QString::number(sogo::kHttpsPort) + kPath, sogo::kPassword);
    const auto alert = signontest::waitForAlert(120);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Untrusted SSL Certificate"_s);
    EXPECT_EQ(alert->message(),
              u"Teku Mail cannot safely connect to the server. The server is not trusted."_s);
    EXPECT_EQ(screen->lastProvisionStatus(), 16u);
    uitest::saveScreenshot(*window, u"sign-on-sogo-untrusted-certificate"_s);
    closeAlert(alert);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());

    auto* acceptAll = signontest::shownNamed<SwitchView>(
        *window, QString::fromUtf16(ExchangeAccountViewController::kAcceptAllSwitchIdentifier));
    ASSERT_NE(acceptAll, nullptr);
    uitest::tap(*acceptAll);
    ASSERT_TRUE(acceptAll->isOn());
    signontest::tapSignOn(*screen);
    const auto account = waitForSignedOn();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->easTransport(), u"https"_s);
    EXPECT_TRUE(account->acceptAllSslCertificatesValue());
}

TEST_F(SignOnSogo, SaveOnTheAccountsScreenGivesTheRunningEngineTheNewPassword) {
    present();
    signOn(u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath, sogo::kPassword);
    const auto account = waitForSignedOn();
    ASSERT_TRUE(account);
    // The engine's folder list sync, on a worker as the application runs it.
    const auto syncFolderList = [&] {
        std::atomic<int> result{-1};
        fnd::DispatchQueue::global()->async([&result, id = accountId] {
            fnd::Error error;
            result = ASController::sharedInstance().syncFolderListForAccountId(id, &error) ? 1 : 0;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.load() >= 0; }, 120));
        return result.load() == 1;
    };
    const auto saveWithPassword = [&](const QString& password) {
        auto existing = ExchangeAccountViewController::createWithExchangeAccount(account, services());
        auto navigation = std::make_shared<AppNavigationController>(existing);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
        EXPECT_EQ(existing->loginSaveBarBtnItem()->title(), u"Save"_s);
        auto* field = signontest::shownNamed<ui::TextField>(
            *window, QString::fromUtf16(ExchangeAccountViewController::kPasswordFieldIdentifier));
        ASSERT_NE(field, nullptr);
        uitest::tap(*field);
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        uitest::typeText(field->editor(), password);
        signontest::tapSignOn(*existing);
        ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }, 30));
        EXPECT_EQ(
            SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(accountId, nullptr),
            password);
    };
    saveWithPassword(u"not-"_s + sogo::kPassword);
    EXPECT_FALSE(syncFolderList()) << "the server refuses the new, wrong password";
    saveWithPassword(sogo::kPassword);
    EXPECT_TRUE(syncFolderList()) << "the right password saved again";
}

TEST_F(SignOnSogo, FromTheAddressAloneAutodiscoveryFindsTheServerAndTheSignOnCompletes) {
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.reset();
    stub.install({sogo::kCertificatePath});
    autodiscoverpeers::Dnsmasq::shared().install();
    // SOGo answers no autodiscover: the stand-in gives its https endpoint (autodiscovery takes no
    // other), whose certificate the stand-in's installation trusts.
    autodiscoverpeers::StubReply endpoint;
    endpoint.method = u"POST"_s;
    endpoint.body = autodiscoverpeers::mobileSyncEndpointResponse(u"https://localhost:"_s +
                                                                  QString::number(sogo::kHttpsPort) + kPath);
    endpoint.sticky = true;
    stub.enqueue(endpoint);
    present();
    signOn(sogo::kAddress, sogo::kPassword);
    const auto account = waitForSignedOn();
    autodiscoverpeers::AutodiscoverStub::uninstall();
    autodiscoverpeers::Dnsmasq::uninstall();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->hostPort().value_or(0), qint32(sogo::kHttpsPort));
    EXPECT_EQ(account->easTransport(), u"https"_s);
    EXPECT_FALSE(account->acceptAllSslCertificatesValue()) << "the certificate was checked";
    bool asked = false;
    for (const auto& request : stub.requests())
        asked = asked || (request.method == u"POST" && request.body.contains(sogo::kAddress));
    EXPECT_TRUE(asked) << "the address went to autodiscovery";
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(
            u"Starting provisioning based on the user tapping the Login button. An email address has been "
            u"specified as the server address meaning that we'll use ActiveSync AutoDiscover"_s)
            .empty());
}

} // namespace sign_on_sogo_test
