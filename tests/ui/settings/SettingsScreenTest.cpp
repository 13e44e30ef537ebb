// The settings screen offscreen over a real store with a logged-on account: the rows each section
// shows under policies, flags, the device kind and the account's S/MIME switch (a table); real taps
// on the switches stored (the settings read back, the account's spelling and S/MIME switches read
// back from the store file, S/MIME bringing its two rows); the sync-period row pushing the picker,
// a tapped period stored on the account and the account's folders synchronised once the picker is
// left with Back, an unchanged period touching nothing; the Account row presenting the account's
// sign-on screen; the screen on the phone, the tablet, right to left and with the largest text.
#include "ScreenHarness.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace settings_screen_test {

using namespace Qt::StringLiterals;
using R = SettingsRow;
using S = SettingsSection;

TEST(SettingsRowsRules, SectionsShowTheirRowsByPolicyFlagsDeviceAndSMime) {
    SettingsRows::Inputs plain;
    EXPECT_EQ(SettingsRows::rowsForSection(S::General, plain, false),
              (std::vector<R>{R::Account, R::Notifications, R::AutoRefresh, R::OutOfOffice}));
    auto blocked = plain;
    blocked.managed = true;
    blocked.lockScreenNotificationsBlocked = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::General, blocked, false),
              (std::vector<R>{R::Account, R::AutoRefresh, R::OutOfOffice}));
    auto smime = plain;
    smime.smimeEnabled = true;
    smime.offlineDocumentsAllowed = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::Mail, smime, false),
              (std::vector<R>{R::PromptForDelete, R::OrganizeByThread, R::PrefetchAttachments,
                              R::AutoLoadInlineImages, R::SyncMailPeriod, R::SpellChecking, R::SMime,
                              R::SMimeSigning, R::SMimeEncryption, R::OfflineStorage, R::Signature}));
    EXPECT_EQ(SettingsRows::rowsForSection(S::Calendar, plain, false), (std::vector<R>{R::WeekNumber}));
    auto tablet = plain;
    tablet.iPhone = false;
    tablet.personalCalendarOverlay = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::Calendar, tablet, false),
              (std::vector<R>{R::WeekNumber, R::PersonalCalendar, R::WorkWeekStartsOn}));
    EXPECT_TRUE(SettingsRows::rowsForSection(S::Support, plain, false).empty()) << "before the first refresh";
    EXPECT_EQ(SettingsRows::rowsForSection(S::Support, plain, true),
              (std::vector<R>{R::SendFeedback, R::RequestMailHelp, R::Labs}));
    auto managed = plain;
    managed.managed = true;
    managed.hasDisabledFeatures = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::Support, managed, true),
              (std::vector<R>{R::SendFeedback, R::DisabledFeatures}));
    EXPECT_EQ(SettingsRows::headerForSection(1), u"MAIL"_s);
    EXPECT_TRUE(SettingsRows::headerForSection(6).isEmpty());
}

class SettingsScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        StoreStack::setSharedInstance(stack);
        TKUserManager::resetSharedInstanceForTesting();
        const auto context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
        account->setPrimarySMTPAddress(u"alice@example.test"_s);
        account->setEmailSyncFilter(u"2"_s);
        ASSERT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        promptForDelete = Settings::getPromptForDelete();
        organizeByThread = Settings::OrganizeByThread();
    }
    void TearDown() override {
        Settings::setPromptForDelete(promptForDelete);
        Settings::setOrganizeByThread(organizeByThread);
        uitest::ScreenFixture::TearDown();
        screen.reset();
        StoreStack::setSharedInstance(nullptr);
        TKUserManager::resetSharedInstanceForTesting();
    }
    SettingsViewController& present() {
        SettingsScreens screens;
        screens.accountScreen =
            [](const std::shared_ptr<TKExchangeAccount>& a) -> std::shared_ptr<ui::ViewController> {
            SignOnServices quiet;
            return ExchangeAccountViewController::createWithExchangeAccount(a, quiet);
        };
        screens.syncAutoUpdateFolders = [this](const QString& id) { synced.append(id); };
        screen = std::make_shared<SettingsViewController>(stack->managedObjectContext(), screens);
        show(std::make_shared<AppNavigationController>(screen));
        screen->updateSettings();
        window->layoutIfNeeded();
        return *screen;
    }
    // The row's cell brought on screen.
    ui::TableViewCell& shown(S section, R row) {
        const auto& rows = screen->rows(section);
        const auto at = std::find(rows.begin(), rows.end(), row);
        EXPECT_NE(at, rows.end());
        const ui::IndexPath path{qsizetype(section), qsizetype(at - rows.begin())};
        screen->tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        return screen->cellForRow(row);
    }
    void tapSwitch(S section, R row) {
        auto& cell = static_cast<SwitchCell&>(shown(section, row));
        uitest::tap(*cell.enabledSwitch());
    }
    QString storedColumn(const QString& column) {
        const auto rows = testsupport::querySqliteFile(stack->storePath(),
                                                       u"SELECT "_s + column + u" FROM ExchangeAccount"_s);
        return rows && !rows->empty() ? rows->front().value(0) : QString();
    }

    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<SettingsViewController> screen;
    QStringList synced;
    bool promptForDelete = false, organizeByThread = false;
};

TEST_F(SettingsScreen, TappedSwitchesAreStoredAndSMimeBringsItsRows) {
    present();
    const bool before = Settings::getPromptForDelete();
    tapSwitch(S::Mail, R::PromptForDelete);
    EXPECT_EQ(Settings::getPromptForDelete(), !before);
    const bool threads = Settings::OrganizeByThread();
    tapSwitch(S::Mail, R::OrganizeByThread);
    EXPECT_EQ(Settings::OrganizeByThread(), !threads);

    tapSwitch(S::Mail, R::SpellChecking);
    EXPECT_EQ(storedColumn(u"isContinuousSpellCheckingEnabled"_s), u"1"_s);
    EXPECT_EQ(screen->rows(S::Mail).size(), 8u);
    tapSwitch(S::Mail, R::SMime);
    EXPECT_EQ(storedColumn(u"smimeEnabled"_s), u"1"_s);
    EXPECT_EQ(screen->rows(S::Mail).size(), 10u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 10);
    EXPECT_EQ(screen->cellForRow(R::SMimeSigning).detailTextLabel()->text(), u"Off"_s);
    saveScreenshot(u"settings-smime-on"_s);
    tapSwitch(S::Mail, R::SMime);
    EXPECT_EQ(storedColumn(u"smimeEnabled"_s), u"0"_s);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 8);
}

TEST_F(SettingsScreen, APeriodTappedInThePickerIsStoredAndSyncedWhenThePickerIsLeft) {
    present();
    EXPECT_EQ(screen->cellForRow(R::SyncMailPeriod).detailTextLabel()->text(), u"3 Days"_s);
    uitest::tap(shown(S::Mail, R::SyncMailPeriod));
    MailPeriodViewController* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        picker = dynamic_cast<MailPeriodViewController*>(screen->navigationController()->topViewController());
        return picker && picker->view()->window();
    }));
    window->layoutIfNeeded();
    uitest::tap(*picker->tableView()->cellForRowAtIndexPath({0, 2}));
    EXPECT_TRUE(synced.isEmpty()) << "nothing before the picker reports";
    screen->navigationController()->popViewControllerAnimated(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !synced.isEmpty(); }));
    EXPECT_EQ(synced, QStringList{account->accountId()});
    EXPECT_EQ(storedColumn(u"emailSyncFilter"_s), u"3"_s);
    EXPECT_EQ(screen->cellForRow(R::SyncMailPeriod).detailTextLabel()->text(), u"1 Week"_s);
    // The same period again changes nothing.
    screen->onSyncPeriodClosed(3, 3);
    EXPECT_EQ(synced.size(), 1);
}

TEST_F(SettingsScreen, TheAccountRowPresentsTheAccountsSignOnScreen) {
    present();
    uitest::tap(shown(S::General, R::Account));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->navigationController()->presentedViewController() != nullptr; }));
    auto* wrapper =
        dynamic_cast<ui::NavigationController*>(screen->navigationController()->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    auto* signOn = dynamic_cast<ExchangeAccountViewController*>(wrapper->topViewController());
    ASSERT_NE(signOn, nullptr);
    EXPECT_EQ(signOn->accountId(), account->accountId());
}

TEST_F(SettingsScreen, InTheFourLooks) {
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        present();
        EXPECT_EQ(screen->tableView()->numberOfSections(), 7);
        saveScreenshot(u"settings-"_s + look.name());
    }
}

} // namespace settings_screen_test
