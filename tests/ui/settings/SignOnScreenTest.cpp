// The sign-on screen offscreen without a server: its rules as tables (sections per mode and kind of
// screen, the Sign On rule, the first mode), the parameters of an unmanaged installation, the screen
// in the four looks in modes 0 and 2 and with its overlay, the status table's outcomes (alerts, mode
// changes, the try-again dialog and its Cancel, statuses that change nothing), the sync-period row
// opening the picker whose tapped row comes back, and Save on an existing account storing the
// certificate rule. Runs against the real server are in the settings_ui_sogo binary.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace sign_on_screen_test {

using namespace Qt::StringLiterals;
using Section = ExchangeAccountSection;

// The lists are compared as whole vectors, so a section in the wrong place fails just as a missing
// or extra one does. Modes 0 and 1 give the same sections for the same flags.
TEST(SignOnRules, SectionsFollowModeKindOfScreenAndManagement) {
    struct Case {
        ExchangeAccountRules::SectionInputs in;
        std::vector<Section> shown;
    };
    // The inputs are filled by position, and four of the five are plain flags, so reordering the
    // fields of SectionInputs would still compile and change what the rows mean. Neighbouring rows
    // isolate one input each: turning the second value on in the first row drops AcceptAll, mode 2
    // in its place leaves only Address, and turning the last value off in the fifth row drops
    // Credentials.
    const Case cases[] = {
        {{0, false, true, false, false},
         {Section::Address, Section::Credentials, Section::SyncPeriod, Section::AcceptAll}},
        {{1, false, true, false, false},
         {Section::Address, Section::Credentials, Section::SyncPeriod, Section::AcceptAll}},
        {{0, true, true, false, false}, {Section::Address, Section::Credentials, Section::SyncPeriod}},
        {{2, false, true, false, false}, {Section::Address}},
        {{0, false, false, true, true},
         {Section::Address, Section::Credentials, Section::Server, Section::AcceptAll}},
        {{0, true, false, false, true}, {Section::Credentials, Section::Server}},
        {{0, false, false, true, false}, {Section::Address, Section::Server, Section::AcceptAll}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExchangeAccountRules::sections(c.in), c.shown)
            << "mode " << c.in.mode << " managed " << c.in.managed << " first use " << c.in.firstUse;
}

// After the mode come the address, the user name and the password. With the first argument false
// nothing is demanded, so even three empty texts pass.
TEST(SignOnRules, SignOnNeedsAnAddressAndUnlessOnlyTheAddressIsAskedCredentials) {
    using ExchangeAccountRules::textFieldsContainValidInput;
    EXPECT_FALSE(textFieldsContainValidInput(true, 0, {}, u"alice"_s, u"pw"_s));
    EXPECT_FALSE(textFieldsContainValidInput(true, 0, u"   "_s, u"alice"_s, u"pw"_s));
    EXPECT_FALSE(textFieldsContainValidInput(true, 0, u"host"_s, u" "_s, u"pw"_s));
    EXPECT_FALSE(textFieldsContainValidInput(true, 0, u"host"_s, u"alice"_s, {}));
    // Blanks alone count as empty for the address and the user name, but a single space is a valid
    // password because passwords are not trimmed.
    EXPECT_TRUE(textFieldsContainValidInput(true, 0, u"host"_s, u"alice"_s, u" "_s)) << "a password as typed";
    // Mode 2 asks for the address alone, so empty credentials pass, while a blank address still
    // fails on the next line.
    EXPECT_TRUE(textFieldsContainValidInput(true, 2, u"host"_s, {}, {}));
    EXPECT_FALSE(textFieldsContainValidInput(true, 2, u" "_s, {}, {}));
    EXPECT_TRUE(textFieldsContainValidInput(false, 0, {}, {}, {}));
    // A false first argument gives mode 0. With true the text decides: empty gives 2 (ask for the
    // address), a bare host name gives 1, and a mail address gives 0.
    EXPECT_EQ(ExchangeAccountRules::initialMode(false, {}), 0u);
    EXPECT_EQ(ExchangeAccountRules::initialMode(true, {}), 2u);
    EXPECT_EQ(ExchangeAccountRules::initialMode(true, u"mail.example.test"_s), 1u);
    EXPECT_EQ(ExchangeAccountRules::initialMode(true, u"alice@example.test"_s), 0u);
}

TEST(SignOnRules, AnUnmanagedInstallationGivesAlmostEmptyParametersAndThreeDays) {
    ExchangeAccountViewControllerProvisioningParameters p(QString{});
    EXPECT_TRUE(p.address().isEmpty());
    EXPECT_TRUE(p.username().isEmpty());
    EXPECT_TRUE(p.domain().isEmpty());
    EXPECT_TRUE(p.password().isEmpty());
    EXPECT_TRUE(p.ewsHostName().isEmpty());
    // The filter is text here and a number on the screen. The value 2 is the one the sync-period
    // row shows as "3 Days".
    EXPECT_EQ(p.emailSyncFilter(), u"2"_s);
    EXPECT_FALSE(p.addressFieldReadOnly());
    EXPECT_FALSE(p.domainFieldReadOnly());
    EXPECT_EQ(p.requestedPreferredProvisioningMechanism(), 0u);
    EXPECT_EQ(p.requestedPreferredProvisioningCredentials(), 0u);
    EXPECT_TRUE(p.errors().empty());
}

// Texts are looked up by filter value, not by picker row. Filter 0 is "All" but sits in the last
// row, 5, so rows and filters must be converted in both directions. A filter past the known ones,
// such as 6, has an empty text.
TEST(SignOnRules, ThePeriodPickerMapsRowsAndFilters) {
    EXPECT_EQ(MailPeriodViewController::getSyncMailPeriodText(0), u"All"_s);
    EXPECT_EQ(MailPeriodViewController::getSyncMailPeriodText(5), u"1 Month"_s);
    EXPECT_TRUE(MailPeriodViewController::getSyncMailPeriodText(6).isEmpty());
    EXPECT_EQ(MailPeriodViewController::getSyncWindowForRow(5), 0);
    // Values out of range fall back instead of failing: row 9 does not exist and gives filter 2,
    // and the unknown filter -1 selects row 0.
    EXPECT_EQ(MailPeriodViewController::getSyncWindowForRow(9), 2);
    EXPECT_EQ(MailPeriodViewController::getIndexForSyncPeriod(0), 5);
    EXPECT_EQ(MailPeriodViewController::getIndexForSyncPeriod(-1), 0);
}

// Cases for a new account call present(). The case for an existing account fills the screen member
// itself and then calls presentWrapped(), which needs that member set.
class SignOnScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // The forced status is shared by the whole process and makes the outcome independent of
        // the machine's network. TearDown has to clear it again for the tests that follow.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    }
    // The base class tears down while this fixture still holds its reference, so the screen
    // outlives that step and is released afterwards.
    void TearDown() override {
        uitest::ScreenFixture::TearDown();
        screen.reset();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    // Recording services: nothing of the application's starts.
    static SignOnServices quietServices() {
        SignOnServices s;
        s.isNetworkReachable = [] { return true; };
        return s;
    }
    // Each call makes a new screen and replaces the previous one, so references to an earlier
    // screen or its cells must not be kept across calls. The empty text gives the parameters of an
    // unmanaged installation.
    ExchangeAccountViewController& present() {
        auto parameters =
            std::make_shared<const ExchangeAccountViewControllerProvisioningParameters>(QString{});
        screen =
            ExchangeAccountViewController::createForProvisioning(parameters, nullptr, {}, quietServices());
        presentWrapped();
        return *screen;
    }
    // Presenting without animation and laying out at once means the cells can be tapped and
    // captured as soon as this returns.
    void presentWrapped() {
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
    }
    // Null stands for no alert and also for more than one, so a non-null result proves that
    // exactly one is visible.
    std::shared_ptr<ui::AlertView> onlyAlert() {
        const auto alerts = ui::AlertView::visibleAlertViews();
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }
    // Each alert is answered as if its cancel button had been pressed. Delivering the posted
    // events then lets the follow-up work of the dismissal run before the next case begins.
    void closeAlerts() {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        QCoreApplication::sendPostedEvents();
    }
    std::shared_ptr<ExchangeAccountViewController> screen;
};

TEST_F(SignOnScreen, InTheFourLooksWithAllRowsOnlyTheAddressAndTheOverlay) {
    for (const auto& look : uitest::kScreenLooks) {
        // The look is set before the screen is made, so the screen is built for it from the start.
        useLook(look);
        present();
        EXPECT_EQ(screen->sections().size(), 4u);
        saveScreenshot(u"sign-on-mode0-"_s + look.name());
        screen->setExchangeViewControllerMode(ExchangeViewControllerModePromptForAddress);
        window->layoutIfNeeded();
        // This is the table's mode 2 row seen on the real screen: the four sections shrink to the
        // address alone.
        EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
        saveScreenshot(u"sign-on-mode2-"_s + look.name());
        screen->showProgressIndicator();
        screen->setProgressIndicatorText(u"Verifying..."_s);
        window->layoutIfNeeded();
        saveScreenshot(u"sign-on-overlay-"_s + look.name());
        screen->dismissProgressIndicator();
        // The sheet must be gone before the next look, because the same root controller presents
        // the next screen.
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(SignOnScreen, TypingEnablesSignOnAndClearingThePasswordDisablesIt) {
    present();
    EXPECT_FALSE(screen->loginSaveBarBtnItem()->isEnabled());
    // The tap gives the field the focus first, then the keys go to the line edit inside it, so the
    // screen learns of the text through its own editing path.
    const auto type = [&](TextFieldCell& cell, const QString& text) {
        uitest::tap(*cell.textField());
        uitest::typeText(cell.textField()->editor(), text);
    };
    type(screen->addressCell(), u"mail.example.test"_s);
    type(screen->usernameCell(), u"alice"_s);
    EXPECT_FALSE(screen->loginSaveBarBtnItem()->isEnabled());
    // The blanks around the password are deliberate: the text must come back exactly as typed,
    // four characters long.
    type(screen->passwordCell(), u" pw "_s);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());
    EXPECT_EQ(screen->password(), u" pw "_s);
    EXPECT_EQ(screen->address(), u"mail.example.test"_s);
    // Return on the address moves to the user name.
    uitest::tap(*screen->addressCell().textField());
    QTest::keyClick(screen->addressCell().textField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(screen->usernameCell().textField()->isFirstResponder());
    uitest::tap(*screen->passwordCell().textField());
    // Four key presses remove the four characters of " pw ", blanks included. One fewer would
    // leave a blank, which counts as a password and keeps Sign On enabled.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(screen->password().isEmpty());
    EXPECT_FALSE(screen->loginSaveBarBtnItem()->isEnabled());
}

TEST_F(SignOnScreen, ATextSizeChangeKeepsTheTypedTextsAndTheSwitch) {
    present();
    uitest::tap(*screen->addressCell().textField());
    uitest::typeText(screen->addressCell().textField()->editor(), u"mail.example.test"_s);
    uitest::tap(*screen->acceptAllCertificatesCell().enabledSwitch());
    // This pointer is kept only to compare addresses. The cell behind it may be gone after the
    // size change, so it must not be dereferenced.
    const TextFieldCell* before = &screen->addressCell();
    {
        // The larger text applies within the lifetime of this object, so the checks stay inside
        // the block.
        uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
        window->layoutIfNeeded();
        EXPECT_NE(&screen->addressCell(), before) << "the cells are made again at the new size";
        EXPECT_EQ(screen->addressCell().textField()->text(), u"mail.example.test"_s);
        EXPECT_TRUE(screen->acceptAllCertificatesCell().enabledSwitch()->isOn());
        EXPECT_EQ(screen->syncMailPeriodCell().detailTextLabel()->text(), u"3 Days"_s);
        // The table must show the same new cell that the accessor returns. Otherwise typed text
        // would go to one cell while another was visible.
        EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath({0, 0}), &screen->addressCell());
    }
}

TEST_F(SignOnScreen, StatusesBringTheirAlertsModesAndDialogs) {
    present();
    struct Case {
        quint64 mode;
        quint64 status;
        QString title; // empty: no alert
        quint64 modeAfter;
    };
    // A row reads as mode before, status, alert title, mode after. Status 18 alerts in mode 0
    // only; in modes 1 and 2 it silently moves the screen to mode 0, which asks for everything.
    // Statuses 34 and 66 leave mode 2 as it was.
    const Case cases[] = {
        {0, 18, u"Account Not Created"_s, 0},
        {2, 18, {}, 0},
        {1, 18, {}, 0},
        {0, 19, u"Sign On"_s, 0},
        {2, 19, {}, 0},
        {0, 4, u"Teku Mail"_s, 0},
        {0, 16, u"Untrusted SSL Certificate"_s, 0},
        {0, 17, u"Secure Connection Failed"_s, 0},
        {1, 20, u"Invalid Certificate"_s, 0},
        {0, 22, u"Teku Mail"_s, 0},
        {0, 24, u"Account Not Created"_s, 0},
        {0, 25, u"Too Many Devices"_s, 0},
        {0, 26, u"Account Disabled"_s, 0},
        {0, 27, u"Sync Not Permitted"_s, 0},
        {0, 28, u"Sync Not Permitted"_s, 0},
        {0, 30, u"Teku Mail"_s, 0},
        {0, 32, u"S/MIME Error"_s, 0},
        {0, 33, u"Can't Configure Teku Mail"_s, 0},
        {0, 13, u"Connection Error"_s, 0},
        {0, 14, u"Teku Mail"_s, 0},
        {0, 15, u"Teku Mail"_s, 0},
        {2, 34, {}, 2},
        {2, 66, {}, 2},
    };
    // One screen serves all the rows, so each row sets the mode, overlay and button afresh and
    // clears up after itself.
    for (const auto& c : cases) {
        screen->setExchangeViewControllerMode(c.mode);
        screen->showProgressIndicator();
        // The button starts disabled and the overlay starts visible, so finding them the other way
        // round after an alert shows that handling the status changed them.
        screen->loginSaveBarBtnItem()->setEnabled(false);
        screen->handleProvisionStatus(c.status);
        const auto alert = onlyAlert();
        if (c.title.isEmpty()) {
            EXPECT_FALSE(alert) << c.status;
        } else {
            // This check has to be fatal because the alert is dereferenced on the next lines.
            ASSERT_TRUE(alert) << c.status;
            EXPECT_EQ(alert->title(), c.title) << c.status;
            EXPECT_EQ(alert->numberOfButtons(), 1) << c.status;
            EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled()) << c.status;
            EXPECT_EQ(screen->progressHud(), nullptr) << c.status;
        }
        EXPECT_EQ(screen->exchangeViewControllerMode(), c.modeAfter) << c.status;
        EXPECT_EQ(screen->lastProvisionStatus(), c.status);
        closeAlerts();
        // Rows without an alert make no demand on the overlay, so it is taken down here whatever
        // the status did.
        screen->dismissProgressIndicator();
    }
    // Labels on the overlay.
    screen->showProgressIndicator();
    screen->handleProvisionStatus(8);
    EXPECT_EQ(screen->progressHud()->progressLabel()->text(), u"Verifying..."_s);
    screen->handleProvisionStatus(11);
    EXPECT_EQ(screen->progressHud()->progressLabel()->text(), u"Downloading folders..."_s);
    screen->dismissProgressIndicator();

    // A time-out while probing for a client certificate: the try-again dialog; Cancel asks for all.
    screen->setExchangeViewControllerMode(ExchangeViewControllerModeProbeForClientCerts);
    screen->loginSaveBarBtnItem()->setEnabled(false);
    // The same status gives a one-button alert in mode 0, as in the table above. While probing it
    // gives a dialog with a second button at index 1.
    screen->handleProvisionStatus(14);
    auto dialog = onlyAlert();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), u"Teku Mail"_s);
    EXPECT_EQ(dialog->message(),
              u"The connection to the server timed out. Please try again in a few minutes."_s);
    EXPECT_EQ(dialog->buttonTitleAtIndex(1), u"Try Again"_s);
    EXPECT_FALSE(screen->loginSaveBarBtnItem()->isEnabled()) << "the dialog leaves the button alone";
    uitest::saveScreenshot(*window, u"sign-on-try-again"_s);
    ASSERT_NE(dialog->controller(), nullptr);
    auto* cancel = window->findChild<ui::Button*>(u"AlertAction:Cancel"_s);
    ASSERT_NE(cancel, nullptr);
    uitest::tap(*cancel);
    // The dialog may take a moment to close, so the mode is read only once no alert is visible.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::AlertView::visibleAlertViews().empty(); }));
    EXPECT_EQ(screen->exchangeViewControllerMode(), ExchangeViewControllerModePromptForAllParameters);
}

TEST_F(SignOnScreen, TheSyncPeriodRowOpensThePickerAndTheTappedPeriodComesBack) {
    present();
    EXPECT_EQ(screen->emailSyncFilterIntValue(), 2);
    EXPECT_EQ(screen->syncMailPeriodCell().detailTextLabel()->text(), u"3 Days"_s);
    uitest::tap(screen->syncMailPeriodCell());
    MailPeriodViewController* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        picker = dynamic_cast<MailPeriodViewController*>(screen->navigationController()->topViewController());
        return picker != nullptr;
    }));
    // The picker can be the top controller before its view is in the window, and a tap needs the
    // view there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->view()->window() != nullptr; }));
    window->layoutIfNeeded();
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 6);
    // Row 2 is the third period and maps to filter 3, "1 Week", so the row index and the stored
    // filter differ by one here.
    auto* week = picker->tableView()->cellForRowAtIndexPath({0, 2});
    ASSERT_NE(week, nullptr);
    uitest::tap(*week);
    EXPECT_EQ(week->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
    // The picker is still open at this point: the choice reaches the sign-on screen at the tap,
    // not when the user goes back.
    EXPECT_EQ(screen->emailSyncFilterIntValue(), 3);
    EXPECT_EQ(screen->syncMailPeriodCell().detailTextLabel()->text(), u"1 Week"_s);
    saveScreenshot(u"sign-on-sync-period"_s);
}

TEST_F(SignOnScreen, SaveOnAnExistingAccountStoresTheCertificateRuleAndDismisses) {
    // Declared before the stack so that the directory is destroyed after this function's own
    // reference to the stack.
    QTemporaryDir documents;
    auto stack = std::make_shared<StoreStack>(documents.path());
    StoreStack::setSharedInstance(stack);
    const auto context = stack->managedObjectContext();
    auto account = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
    account->setPrimarySMTPAddress(u"alice@example.test"_s);
    // The account has to be in the store, not just in this context, for the lookup through a
    // separate context at the end to find it.
    ASSERT_TRUE(context->save());
    screen = ExchangeAccountViewController::createWithExchangeAccount(account, quietServices());
    presentWrapped();
    EXPECT_EQ(screen->loginSaveBarBtnItem()->title(), u"Save"_s);
    // These are the sections of the fifth row in the rules table, now reached through a stored
    // account.
    EXPECT_EQ(screen->sections(), (std::vector<Section>{Section::Address, Section::Credentials,
                                                        Section::Server, Section::AcceptAll}));
    saveScreenshot(u"sign-on-existing-account"_s);
    auto* acceptAll = dynamic_cast<ui::View*>(screen->acceptAllCertificatesCell().enabledSwitch().get());
    uitest::tap(*acceptAll);
    ASSERT_TRUE(screen->acceptAllCertificatesCell().enabledSwitch()->isOn());
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled()) << "the switch's change enables Save";
    auto* save = dynamic_cast<ui::Button*>(screen->loginSaveBarBtnItem()->barView().get());
    ASSERT_NE(save, nullptr);
    uitest::tap(*save);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // A new context reads what was stored. Asking the account object at hand could show a change
    // that was never saved.
    const auto stored = TKExchangeAccount::findWithAccountId(account->accountId(),
                                                             ManagedObjectContextUtils::createContext());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->acceptAllSslCertificatesValue());
    // The screen works on an account from this stack, so it is released before the shared stack is
    // taken away.
    screen.reset();
    StoreStack::setSharedInstance(nullptr);
}

} // namespace sign_on_screen_test
