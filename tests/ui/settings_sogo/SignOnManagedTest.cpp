// The sign-on screen on a managed installation (the fake management library in place, its policies
// and managed user information changed per case): the provisioning parameters the policies give;
// a server address from policy probing for a client certificate as soon as the screen is shown
// (against the scripted ActiveSync stand-in: no credentials sent, the refusal turning the screen to
// all fields without an alert); nothing given showing only the address row. The settings screen
// under sets of policies, on the phone and the tablet: the rows each section shows, with
// screenshots. Runs in a process of its own: the library, once loaded, stays loaded.
#include "EasStub.h"
#include "LogCapture.h"
#include "ManagementTestSupport.h"
#include "ScreenHarness.h"
#include "SettingsAreaServices.h"
#include "SetupTestSupport.h"
#include "SignOnTestSupport.h"
#include "TestSupport.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"
#include "ui/settings/SettingsViewController.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace sign_on_managed_test {

using namespace Qt::StringLiterals;
using Parameters = ExchangeAccountViewControllerProvisioningParameters;

// Installs the fake management library for each case and lets the case set the policies before it
// builds the screen. `window`, `root` and `screen` are filled by present, so a case that doesn't
// call it leaves some or all of them null.
class SignOnManaged : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        bundle.install();
        // Forces a WiFi status, so that the outcome doesn't depend on the network of the machine
        // running the test. TearDown lifts it again with nullopt.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        // Open alerts are closed first, while the screens under them exist. The root is checked
        // for null because the parameter and settings cases never create one. Posted events are
        // delivered after the controllers are released and before the base fixture is torn down.
        signontest::closeAlerts();
        if (root)
            root->dismissViewControllerAnimated(false);
        screen.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }
    // Writes both parts on each call. Leaving out `user` therefore gives an empty set of user
    // information instead of keeping that of the case before.
    void setPolicies(const QJsonObject& policies, const QJsonObject& user = {}) {
        bundle.setData(QJsonObject{{u"policies"_s, policies}, {u"managedUserInformation"_s, user}});
    }
    // The screen as the shell shows it, over an empty root in a window of its own.
    void present(const QString& zulUserName) {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The screen asks this service whether the network is reachable, and the constant answer
        // lets a probe begin without a real check.
        SignOnServices services;
        services.isNetworkReachable = [] { return true; };
        // The parameters are constructed at this moment, so setPolicies has to be called before
        // present. An empty `zulUserName` stands for no user name given.
        screen = ExchangeAccountViewController::createForProvisioning(
            std::make_shared<const Parameters>(zulUserName), stack()->managedObjectContext(), {}, services);
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        // Presented without animation, so the screen has appeared and is laid out when the
        // function returns and its mode can be checked at once.
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
    }

    mgmttest::ManagementBundle bundle;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ExchangeAccountViewController> screen;
};

// Runs a table of policy sets through the parameters object alone, without a screen. Each row
// gives the policies, the managed user's values and the user name, followed by the fields, locks
// and error codes expected from them.
TEST_F(SignOnManaged, PoliciesAndTheManagedUserGiveTheParameters) {
    ASSERT_TRUE(ZulManager::isAppManaged());
    // The rows are filled by position, so a new field has to be added at the same place in each
    // row. An empty pair of braces means no policies, no text or no errors, depending on the
    // field.
    struct Case {
        const char* name;
        QJsonObject policies;
        QJsonObject user;
        QString zulUserName;
        QString address, username, domain, filter;
        bool addressLocked, domainLocked;
        std::vector<qint64> errors;
    };
    // In the first row the address loses its surrounding spaces, "CORP\ops\alice" is cut after the
    // last backslash to "alice", and both address and domain are locked. With the mechanism set to
    // "1" the managed mail address wins over the server, and without one the server is used,
    // unlocked, with an error. Preferred credentials "1" take the user principal name and lock an
    // empty domain, although the policy gives "CORP". When that name is missing, the user name
    // stays empty and doesn't fall back to "alice".
    const Case cases[] = {
        {"ServerAndDomainFromPolicy",
         {{u"ExchangeServer"_s, u" mail.example.test "_s}, {u"MailDomain"_s, u"CORP"_s}},
         {},
         u"CORP\\ops\\alice"_s,
         u"mail.example.test"_s,
         u"alice"_s,
         u"CORP"_s,
         u"2"_s,
         true,
         true,
         {}},
        {"AutodiscoverWithTheManagedMail",
         {{u"ftuPreferredProvisioningMechanism"_s, u"1"_s}, {u"ExchangeServer"_s, u"mail.example.test"_s}},
         {{u"mail"_s, u" alice@example.test "_s}},
         u"alice"_s,
         u"alice@example.test"_s,
         u"alice"_s,
         {},
         u"2"_s,
         false,
         false,
         {}},
        {"AutodiscoverWithoutAMailFallsBackToTheServer",
         {{u"ftuPreferredProvisioningMechanism"_s, u"1"_s}, {u"ExchangeServer"_s, u"mail.example.test"_s}},
         {},
         u"alice"_s,
         u"mail.example.test"_s,
         u"alice"_s,
         {},
         u"2"_s,
         false,
         false,
         {Parameters::kErrorNoMailAddress}},
        {"UpnLocksTheEmptyDomain",
         {{u"ftuPreferredCredentials"_s, u"1"_s}, {u"MailDomain"_s, u"CORP"_s}},
         {{u"userprincipalname"_s, u"alice@corp.example.test"_s}},
         u"alice"_s,
         {},
         u"alice@corp.example.test"_s,
         {},
         u"2"_s,
         false,
         true,
         {}},
        {"NoUpn",
         {{u"ftuPreferredCredentials"_s, u"1"_s}},
         {},
         u"alice"_s,
         {},
         {},
         {},
         u"2"_s,
         false,
         false,
         {Parameters::kErrorNoUserPrincipalName}},
        {"NoSamAccountName",
         {{u"ftuPreferredCredentials"_s, u"2"_s}},
         {},
         u"alice"_s,
         {},
         {},
         {},
         u"2"_s,
         false,
         false,
         {Parameters::kErrorNoSamAccountName}},
        {"NoUserNameWhenNotToBeFilledIn",
         {{u"autoPopulateUsername"_s, u"false"_s},
          {u"defaultSyncInterval"_s, u"5"_s},
          {u"maxSyncInterval"_s, u"3"_s}},
         {},
         u"alice"_s,
         {},
         {},
         {},
         u"3"_s,
         false,
         false,
         {}},
        {"DefaultWinsOverNoLimit",
         {{u"defaultSyncInterval"_s, u"4"_s}, {u"maxSyncInterval"_s, u"0"_s}},
         {},
         {},
         {},
         {},
         {},
         u"4"_s,
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the constructor in the next line, which works from the policies in
        // force at that time.
        setPolicies(c.policies, c.user);
        const Parameters p(c.zulUserName);
        EXPECT_EQ(p.address(), c.address);
        EXPECT_EQ(p.username(), c.username);
        EXPECT_EQ(p.domain(), c.domain);
        // The filter follows the two interval policies. A default of 5 with a maximum of 3 gives
        // "3", a default of 4 with a maximum of 0 stays "4" because 0 sets no limit, and without
        // either policy "2" is expected.
        EXPECT_EQ(p.emailSyncFilter(), c.filter);
        EXPECT_EQ(p.addressFieldReadOnly(), c.addressLocked);
        EXPECT_EQ(p.domainFieldReadOnly(), c.domainLocked);
        // The codes are compared as a list, so an extra error fails the case as well as a missing
        // one. The texts are left to the log check after the loop.
        std::vector<qint64> codes;
        for (const auto& error : p.errors())
            codes.push_back(error.code());
        EXPECT_EQ(codes, c.errors);
        EXPECT_TRUE(p.password().isEmpty()) << "the vault holds none";
    }
    // The warnings of the missing credentials, word for word.
    for (const char* line : {"UPN name was specified as username but UPN name was returned as nil",
                             "SamAccountName name was specified as username but SamAccountName name was "
                             "returned as nil"})
        EXPECT_FALSE(testsupport::loggedLinesContaining(QString::fromUtf8(line)).empty()) << line;
}

// The scripted server refuses the one request it is prepared for, and the screen has to take that
// as a sign that it needs the user's input. It does so quietly: the mode changes, the progress
// display goes away and the save button can be used.
TEST_F(SignOnManaged, AServerFromPolicyIsProbedWithoutCredentialsAndARefusalAsksForAll) {
    easstub::reset();
    // Queued before the screen is presented, because the probe starts by itself and its OPTIONS
    // request could otherwise arrive before there is an answer for it.
    easstub::Reply refused;
    refused.match = u"OPTIONS"_s;
    refused.status = 401;
    easstub::enqueue(refused);
    const QString server =
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
    setPolicies(QJsonObject{{u"ExchangeServer"_s, server}});
    present(u"alice"_s);
    // Checked right after presenting, before any waiting lets the refusal arrive and change the
    // mode.
    EXPECT_EQ(screen->exchangeViewControllerMode(), ExchangeViewControllerModeProbeForClientCerts);
    // The probe started by itself on appearing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->autoDiscoverProvisionController() != nullptr; }));
    // Waits for the status that the refusal leads to. The mode, display and button checks below
    // describe the state after it, so they must not run earlier.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->lastProvisionStatus() == 19u; }, 60))
        << screen->lastProvisionStatus();
    EXPECT_FALSE(screen->autoDiscoverProvisionController()->useCredentials());
    EXPECT_EQ(screen->exchangeViewControllerMode(), ExchangeViewControllerModePromptForAllParameters);
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty()) << "no password: no retry and no alert";
    EXPECT_EQ(screen->progressHud(), nullptr);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());
    for (const auto& request : easstub::requests())
        EXPECT_TRUE(request.header(u"Authorization"_s).isEmpty());
    uitest::saveScreenshot(*window, u"sign-on-mode1-after-probe"_s);
}

// Without an address from policy there is nothing to probe, so no provisioning controller may
// exist and the screen begins with its single address section.
TEST_F(SignOnManaged, NothingGivenAsksOnlyForTheAddress) {
    setPolicies({});
    present({});
    EXPECT_EQ(screen->exchangeViewControllerMode(), ExchangeViewControllerModePromptForAddress);
    EXPECT_EQ(screen->sections(), std::vector<ExchangeAccountSection>{ExchangeAccountSection::Address});
    EXPECT_EQ(screen->autoDiscoverProvisionController(), nullptr);
    uitest::saveScreenshot(*window, u"sign-on-managed-mode2"_s);
}

// The settings screen of a signed-on account under sets of policies: the General, Contacts and
// Support rows follow the lock-screen notification and contact export policies and the managed
// installation (Support offers feedback only); the tablet adds the work-week row.
TEST_F(SignOnManaged, TheSettingsRowsFollowThePolicies) {
    // Stops at once if the fake library was not taken up. The expected rows, such as no contact
    // export by default, hold for a managed installation.
    ASSERT_TRUE(ZulManager::isAppManaged());
    const auto context = stack()->managedObjectContext();
    auto account = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
    account->setPrimarySMTPAddress(u"alice@example.test"_s);
    ASSERT_TRUE(context->save());
    // Makes the saved account the signed-on one, so that the settings screens created below have
    // an account whose rows they can show.
    TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
    using R = SettingsRow;
    using S = SettingsSection;
    // Just the General and Contacts rows differ between the sets. The Support and Calendar
    // expectations don't depend on the policies and are written in the loop.
    struct Case {
        const char* name;
        QJsonObject policies;
        std::vector<R> general;
        std::vector<R> contacts;
    };
    // The Notifications row disappears with a lock-screen value of "3" and stays with "1" or with
    // no policy. The AutoSyncToLocalContacts row needs an explicit "YES" for contact export. The
    // lists are compared in order, so they fix the sequence of the rows too.
    const Case cases[] = {
        // Managed, contact export is off unless a policy turns it on.
        {"no-policies",
         {},
         {R::Account, R::Notifications, R::AutoRefresh, R::OutOfOffice},
         {R::ContactsSortOrder, R::ContactsDisplayOrder}},
        {"notifications-blocked-no-export",
         {{u"LockScreenNotifications"_s, u"3"_s}, {u"EnableContactExport"_s, u"NO"_s}},
         {R::Account, R::AutoRefresh, R::OutOfOffice},
         {R::ContactsSortOrder, R::ContactsDisplayOrder}},
        {"notifications-shown-export-on",
         {{u"LockScreenNotifications"_s, u"1"_s}, {u"EnableContactExport"_s, u"YES"_s}},
         {R::Account, R::Notifications, R::AutoRefresh, R::OutOfOffice},
         {R::ContactsSortOrder, R::ContactsDisplayOrder, R::AutoSyncToLocalContacts}},
    };
    for (const Case& c : cases) {
        setPolicies(c.policies);
        for (const auto& look : {uitest::kScreenLooks[0], uitest::kScreenLooks[1]}) {
            SCOPED_TRACE(std::string(c.name) + " " + look.name().toStdString());
            // Applies the look for the length of this scope and has to exist before the settings
            // screen is created. Being declared first, it is destroyed after `settings`.
            uitest::LookSetUp setUp(look);
            auto settings =
                std::make_shared<SettingsViewController>(context, settingstest::accountSettingsScreens());
            window = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
            window->setRootViewController(std::make_shared<AppNavigationController>(settings));
            window->makeKeyAndVisible();
            // Called once the window is shown, followed by a layout pass, so that both the rows
            // and the pictures below reflect the policies of this case.
            settings->updateSettings();
            window->layoutIfNeeded();
            EXPECT_EQ(settings->rows(S::General), c.general);
            EXPECT_EQ(settings->rows(S::Contacts), c.contacts);
            EXPECT_EQ(settings->rows(S::Support), std::vector<R>{R::SendFeedback});
            const auto& calendar = settings->rows(S::Calendar);
            // Compares two booleans, so it fails when the work-week row is missing on the tablet
            // and also when it turns up on the phone.
            EXPECT_EQ(std::find(calendar.begin(), calendar.end(), R::WorkWeekStartsOn) != calendar.end(),
                      look.idiom == ui::UserInterfaceIdiom::Pad);
            // The row list and the table are asked separately, which catches a table that still
            // shows the rows of an earlier state.
            EXPECT_EQ(settings->tableView()->numberOfRowsInSection(qsizetype(S::General)),
                      qsizetype(c.general.size()));
            uitest::saveScreenshot(*window, u"settings-policies-"_s + QString::fromLatin1(c.name) + u"-"_s +
                                                look.name());
            // The contacts section further down.
            settings->tableView()->scrollToRowAtIndexPath({qsizetype(S::Contacts), 0},
                                                          ui::TableViewScrollPosition::Top, false);
            // Lays out again after the scrolling, so that the second picture has the cells of the
            // contacts section in place.
            window->layoutIfNeeded();
            uitest::saveScreenshot(*window, u"settings-policies-"_s + QString::fromLatin1(c.name) + u"-"_s +
                                                look.name() + u"-contacts"_s);
            // Lets go of the window and its navigation controller while the look is still applied,
            // so the next round starts without a window from this one.
            window.reset();
        }
    }
}

} // namespace sign_on_managed_test
