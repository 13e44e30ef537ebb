// The settings screen offscreen over a real store with a logged-on account: the rows each section
// shows under policies, flags, the device kind and the account's S/MIME switch (a table); real taps
// on the switches stored (the settings read back, the account's spelling and S/MIME switches read
// back from the store file, S/MIME bringing its two rows); a switch whose save the store file
// refuses shown in an alert and put back (Show Pictures keeping the senders allowed one by one);
// the named notifications the switches post; the sync-period row pushing the picker, a tapped
// period stored on the account and the account's folders synchronised once the picker is left with
// Back, an unchanged period touching nothing; the Account row presenting the account's
// sign-on screen; the screen on the phone, the tablet, right to left and with the largest text.
// The screens the rows push, driven by taps: the contacts orders (stored, the contact list told
// once per change), Labs (the feature switches), notifications with the multiple-choice lists (the
// account's columns read back from the store file, the tone played through the recording player,
// the calendar reminders rescheduled or cancelled through the recording services) and the
// signature (typed in Hebrew and English, each line starting at its direction's edge, stored as
// typed when the screen is left); S/MIME signing
// and encryption with and without a certificate of the openssl peer (the switch stored, the row's
// detail following, the certificate's details from its information button); the out-of-office row
// when its request cannot be issued, fails or is pending (the replies come from the stand-in in the
// settings_ui_sogo cases); the tablet's work-week picker; "Sync with Local Contacts" confirmed,
// cancelled, filling and emptying the device address book (read back by khard); the help request's
// mail with the log bundle (the zip read by python3's zipfile) handed to a recording compose maker.
#include "OpenSslPki.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "ServiceFakes.h"
#include "SettingsAreaServices.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/engine/EasErrors.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageItem.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/settings/ContactsOrderSettingViewController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/settings/MultipleChoiceViewController.h"
#include "ui/settings/NotificationSettingsViewController.h"
#include "ui/settings/SMimeSettingsViewControllers.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignatureViewController.h"
#include "ui/settings/TekuMailLabsViewController.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SelectOptionsViewController.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"
#include "util/DateCalculation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>
#include <stdexcept>

namespace settings_screen_test {

using namespace Qt::StringLiterals;
using R = SettingsRow;
using S = SettingsSection;

// The row lists are worked out from a plain Inputs value, so this case needs no store and no
// screen. Each variant copies `plain` and changes only the flags it is about, so a different list
// can only come from those flags. The lists are compared with their order, which is also the order
// of the rows in the table.
TEST(SettingsRowsRules, SectionsShowTheirRowsByPolicyFlagsDeviceAndSMime) {
    SettingsRows::Inputs plain;
    EXPECT_EQ(SettingsRows::rowsForSection(S::General, plain, false),
              (std::vector<R>{R::Account, R::Notifications, R::AutoRefresh, R::OutOfOffice}));
    // With both flags set only Notifications drops out, and the rows after it move up: AutoRefresh
    // goes from position 2 to 1. Code that needs a row's position therefore has to look it up in
    // the list and not count on a fixed number.
    auto blocked = plain;
    blocked.managed = true;
    blocked.lockScreenNotificationsBlocked = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::General, blocked, false),
              (std::vector<R>{R::Account, R::AutoRefresh, R::OutOfOffice}));
    // Two independent flags together give eleven rows: S/MIME brings signing and encryption
    // directly after its own switch, and offline documents bring OfflineStorage. Without the
    // offline row and those two the section has the 8 rows, and with S/MIME on the 10 rows, that
    // the screen cases below count.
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
    // The last argument says whether a refresh has taken place. With false the section is empty
    // even though the same inputs give three rows with true, so a screen has to refresh before its
    // Support rows can be tapped.
    EXPECT_TRUE(SettingsRows::rowsForSection(S::Support, plain, false).empty()) << "before the first refresh";
    EXPECT_EQ(SettingsRows::rowsForSection(S::Support, plain, true),
              (std::vector<R>{R::SendFeedback, R::RequestMailHelp, R::Labs}));
    // The managed account with disabled features loses both RequestMailHelp and Labs and gains
    // DisabledFeatures, so the section changes its content and not only its length.
    auto managed = plain;
    managed.managed = true;
    managed.hasDisabledFeatures = true;
    EXPECT_EQ(SettingsRows::rowsForSection(S::Support, managed, true),
              (std::vector<R>{R::SendFeedback, R::DisabledFeatures}));
    // Headers are asked for by table index, so this also pins Mail to index 1, the bare number
    // that the S/MIME case passes to the table. Index 6 is the last of the seven sections the
    // screen shows, and it has no header.
    EXPECT_EQ(SettingsRows::headerForSection(1), u"MAIL"_s);
    EXPECT_TRUE(SettingsRows::headerForSection(6).isEmpty());
}

// Gives each case one temporary store with one saved, logged-on account, and the settings screen
// over it. A case first prepares the account and the settings, then calls present(), and then
// works through shown(), open() and back(). What the screen asks of its services ends up in the
// recording members at the bottom, while storedColumn() reads what was really saved.
class SettingsScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        // The shared stack is set before the user manager is reset and before the account is made,
        // so what is reached through the shared instances belongs to this case's directory.
        StoreStack::setSharedInstance(stack);
        TKUserManager::resetSharedInstanceForTesting();
        const auto context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
        account->setPrimarySMTPAddress(u"alice@example.test"_s);
        // The filter is the code of a sync period: 2 is shown as "3 Days" on the settings row. The
        // sync-period case starts from this value and moves it to 3, "1 Week".
        account->setEmailSyncFilter(u"2"_s);
        // The account is saved before its id is handed to the user manager, so the logged-on id
        // names a row that is already in the store file, where storedColumn() looks.
        ASSERT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        // These four settings are reached through static functions and outlive the case, so their
        // values are kept here for TearDown. Cases that change another such setting, like Show
        // Pictures, the week number or the local contacts sync, put that one back themselves.
        promptForDelete = Settings::getPromptForDelete();
        organizeByThread = Settings::OrganizeByThread();
        sortFirstLast = Settings::isContactsSortOrderFirstLast();
        displayFirstLast = Settings::isContactsDisplayOrderFirstLast();
    }
    // The settings go back first, then the base class tears down its part, and only then is the
    // screen let go. The screen was built with a context of the stack, so it is released before
    // the shared stack is cleared and the user manager is reset.
    void TearDown() override {
        Settings::setPromptForDelete(promptForDelete);
        Settings::setOrganizeByThread(organizeByThread);
        Settings::setContactsSortOrderFirstLast(sortFirstLast);
        Settings::setContactsDisplayOrderFirstLast(displayFirstLast);
        uitest::ScreenFixture::TearDown();
        screen.reset();
        StoreStack::setSharedInstance(nullptr);
        TKUserManager::resetSharedInstanceForTesting();
    }
    // Builds the screen from the test services, replaces those the cases look at with recording
    // ones, and shows it as the root of a new navigation controller. The returned reference is
    // good only until the next present() or TearDown, as both replace or release `screen`.
    // Anything `account` must hold from the start has to be saved before this call.
    SettingsViewController& present(const std::function<void(SettingsScreens&)>& adjust = {}) {
        SettingsScreens screens = settingstest::accountSettingsScreens();
        screens.accountScreen =
            [](const std::shared_ptr<TKExchangeAccount>& a) -> std::shared_ptr<ui::ViewController> {
            // Default services are enough here: the case that opens this screen only checks which
            // account it was made for and does not sign on.
            SignOnServices quiet;
            return ExchangeAccountViewController::createWithExchangeAccount(a, quiet);
        };
        // The recording lambdas capture the fixture itself. That works because TearDown releases
        // the screen while the fixture's members still exist.
        screens.syncAutoUpdateFolders = [this](const QString& id) { synced.append(id); };
        // The flag tells which of the two orders changed, true for the sort order and false for
        // the display order. It is not the value that was chosen.
        screens.contactsOrderChanged = [this](bool sortOrder) { orderChanges.append(sortOrder); };
        screens.certificateDetailsScreen =
            [](std::shared_ptr<CertificateWrapper> certificate) -> std::shared_ptr<ui::ViewController> {
            return std::make_shared<SMimeCertificateDetailsViewController>(std::move(certificate));
        };
        screens.notifications.tonePlayer = tones;
        screens.notifications.scheduleCalendarNotifications =
            [this](const std::shared_ptr<TKExchangeAccount>& a) {
                // Scheduling and cancelling go into one list, as "schedule:" with the account's id
                // and as "cancel", so a case can check the order between them as well as the
                // number of calls.
                reminderCalls << u"schedule:"_s + a->accountId();
            };
        screens.notifications.cancelCalendarNotifications = [this] { reminderCalls << u"cancel"_s; };
        // `adjust` runs after the recording services are in place, so a case can replace any of
        // them, and before the screen is built, because the screen gets `screens` at construction.
        if (adjust)
            adjust(screens);
        screen = std::make_shared<SettingsViewController>(stack->managedObjectContext(), screens);
        show(std::make_shared<AppNavigationController>(screen));
        // This refresh is what fills the Support section, which is empty until the first one. It
        // also asks for the out-of-office state: the case that counts those requests finds exactly
        // one when present() returns.
        screen->updateSettings();
        window->layoutIfNeeded();
        return *screen;
    }
    // The row's cell brought on screen.
    ui::TableViewCell& shown(S section, R row) {
        // The section's enum value is used directly as the table index, but the row's index is its
        // place in the current list. Hidden rows shift the ones after them: Notifications is at 1
        // in the plain General list, and AutoRefresh takes that place when notifications are
        // blocked.
        const auto& rows = screen->rows(section);
        const auto at = std::find(rows.begin(), rows.end(), row);
        // This is an EXPECT because the fatal assertions of the test library can only be used in
        // functions that return void, and this one returns a reference.
        EXPECT_NE(at, rows.end());
        const ui::IndexPath path{qsizetype(section), qsizetype(at - rows.begin())};
        // The table has cells only for rows near the visible part, so the row is scrolled into
        // view and laid out before its cell is asked for. Scrolling without animation gives the
        // cell its final place, which the tap needs.
        screen->tableView()->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        return screen->cellForRow(row);
    }
    // The cast is unchecked, so the row has to be one that is shown with a SwitchCell. Passing a
    // row that only pushes a screen would read the wrong type.
    void tapSwitch(S section, R row) {
        auto& cell = static_cast<SwitchCell&>(shown(section, row));
        uitest::tap(*cell.enabledSwitch());
    }
    // Taps the row and waits for the screen it pushes.
    template <class Screen> Screen& open(S section, R row) {
        uitest::tap(shown(section, row));
        return waitForTop<Screen>();
    }
    // Waits until the top screen has the wanted type and its view is in a window, so that a tap
    // right afterwards lands on something that is on screen. A screen of the same type that is
    // already on top satisfies the wait at once, so two such screens in a row need a back()
    // between them.
    template <class Screen> Screen& waitForTop() {
        Screen* top = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            top = dynamic_cast<Screen*>(screen->navigationController()->topViewController());
            return top && top->view()->window();
        }));
        if (!top) // ends the case (the test library reports the exception)
            throw std::runtime_error("the screen was not pushed");
        window->layoutIfNeeded();
        return *top;
    }
    // Pops one screen and waits until the stack is really shorter than before. Several screens
    // hand over or store their values when they are left (the signature does), so reading the
    // store file makes sense only after this returns.
    void back() {
        auto* navigation = screen->navigationController();
        const auto depth = navigation->viewControllers().size();
        navigation->popViewControllerAnimated(false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() < depth; }));
        window->layoutIfNeeded();
    }
    // The counterpart of shown() for the pushed lists, which have plain indexes and no
    // SettingsRow. The list must be in a window already, as the layout is asked of its window, and
    // waitForTop() makes sure of that.
    static void tapRow(ui::TableViewController& list, qsizetype section, qsizetype row) {
        list.tableView()->scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
        list.view()->window()->layoutIfNeeded();
        uitest::tap(*list.tableView()->cellForRowAtIndexPath({section, row}));
    }
    // A row without a loaded cell gives an empty text, so a comparison with the expected words
    // fails with a readable message where a null pointer would end the run.
    static QString rowText(ui::TableViewController& list, qsizetype section, qsizetype row) {
        auto* cell = list.tableView()->cellForRowAtIndexPath({section, row});
        return cell ? cell->textLabel()->text() : QString();
    }
    // Writes (`operation`: UPDATE, DELETE) to the table refused by the store file (a trigger, as a
    // full disk or a broken file would refuse them), or allowed again.
    void refuseWrites(bool refuse, const QString& table = u"ExchangeAccount"_s,
                      const QString& operation = u"UPDATE"_s) {
        // The trigger's name is made from the table and the operation, for example
        // refuse_ExchangeAccount_UPDATE. Allowing writes again drops the trigger by that name, so
        // the second call has to pass the same table and operation as the first.
        const QString trigger = u"refuse_"_s + table + u'_' + operation;
        const QString sql =
            refuse ? QString(u"CREATE TRIGGER "_s + trigger + u" BEFORE "_s + operation + u" ON "_s + table +
                             u" BEGIN SELECT RAISE(ABORT, 'writes refused'); END;"_s)
                   : QString(u"DROP TRIGGER "_s + trigger + u';');
        // The trigger is made by another process working on the store file, so the application's
        // own save runs unchanged and meets a real SQLite error. The path and the SQL are passed
        // as program arguments, which spares quoting them inside the Python text.
        const auto result = testsupport::runProgram(
            {u"/usr/bin/python3"_s, u"-c"_s,
             u"import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.close()"_s,
             stack->storePath(), sql},
            60);
        // A trigger that is created twice or dropped when absent makes the script fail, and its
        // error output is shown here. The assertion returns from this helper only and does not end
        // the case that called it.
        ASSERT_TRUE(result && result->exitCode == 0)
            << (result ? result->errors.toStdString() : std::string());
    }
    // Null stands both for nothing presented and for a presented screen that is not an alert. The
    // cases wait for non-null to see an alert come and for null to see it close.
    ui::AlertController* presentedAlert() {
        return dynamic_cast<ui::AlertController*>(screen->navigationController()->presentedViewController());
    }
    // Reads the column from the store file and not from the account object, so a value that was
    // changed in memory but never saved does not pass. There is no WHERE clause: the first row is
    // taken, which is right because the fixture makes a single account. A column without a value
    // comes back as the text "NULL", which the tone case compares with.
    QString storedColumn(const QString& column) {
        const auto rows = testsupport::querySqliteFile(stack->storePath(),
                                                       u"SELECT "_s + column + u" FROM ExchangeAccount"_s);
        return rows && !rows->empty() ? rows->front().value(0) : QString();
    }

    // Members are destroyed in reverse order of declaration. With the directory first, it is
    // removed last, after the fixture has let go of the screen, the account and the stack that use
    // files in it.
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<SettingsViewController> screen;
    QStringList synced;
    QList<bool> orderChanges;
    // The player is shared with the notification services, so the fixture can read the names it
    // was asked to play after the screens that played them are gone.
    std::shared_ptr<uitest::RecordingTonePlayer> tones = std::make_shared<uitest::RecordingTonePlayer>();
    QStringList reminderCalls;
    bool promptForDelete = false, organizeByThread = false, sortFirstLast = true, displayFirstLast = true;
};

TEST_F(SettingsScreen, TappedSwitchesAreStoredAndSMimeBringsItsRows) {
    present();
    // The expected value is taken as the opposite of what was there before, because the setting is
    // not reset by SetUp and may start either way.
    const bool before = Settings::getPromptForDelete();
    tapSwitch(S::Mail, R::PromptForDelete);
    EXPECT_EQ(Settings::getPromptForDelete(), !before);
    const bool threads = Settings::OrganizeByThread();
    tapSwitch(S::Mail, R::OrganizeByThread);
    EXPECT_EQ(Settings::OrganizeByThread(), !threads);

    tapSwitch(S::Mail, R::SpellChecking);
    // This switch belongs to the account, so it is checked in the store file. The two above are
    // application settings and are read back through Settings.
    EXPECT_EQ(storedColumn(u"isContinuousSpellCheckingEnabled"_s), u"1"_s);
    // Eight rows is the Mail section without S/MIME and without offline documents. The next tap
    // adds the signing and encryption rows, which makes ten.
    EXPECT_EQ(screen->rows(S::Mail).size(), 8u);
    tapSwitch(S::Mail, R::SMime);
    EXPECT_EQ(storedColumn(u"smimeEnabled"_s), u"1"_s);
    EXPECT_EQ(screen->rows(S::Mail).size(), 10u);
    // The list of rows and the table are checked separately: the table must have been told about
    // the two new rows, or it would still show eight.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 10);
    EXPECT_EQ(screen->cellForRow(R::SMimeSigning).detailTextLabel()->text(), u"Off"_s);
    saveScreenshot(u"settings-smime-on"_s);
    tapSwitch(S::Mail, R::SMime);
    EXPECT_EQ(storedColumn(u"smimeEnabled"_s), u"0"_s);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 8);
}

// A switch whose save the store refuses shows the error in an alert and goes back to the stored
// value (the account in memory too); once the store takes writes again the same tap is stored.
TEST_F(SettingsScreen, ARefusedSwitchSaveIsShownAndTheSwitchGoesBack) {
    // Each case names one switch in three ways: its row on the screen, its column in the store
    // file and its value on the account in memory. A refused save has to leave the last two
    // agreeing with what the switch shows.
    struct Case {
        R row;
        QString column;
        std::function<bool(const TKExchangeAccount&)> value;
    };
    const std::vector<Case> cases{
        {R::SpellChecking, u"isContinuousSpellCheckingEnabled"_s,
         [](const TKExchangeAccount& a) { return a.isContinuousSpellCheckingEnabledValue(); }},
        {R::SMime, u"smimeEnabled"_s, [](const TKExchangeAccount& a) { return a.smimeEnabledValue(); }},
    };
    present();
    for (const auto& c : cases) {
        SCOPED_TRACE(SettingsRows::titleForRow(c.row).toStdString());
        // The same switch object is looked at after the refusal, which shows that the visible
        // switch itself was turned back. It must be off at the start, because the checks below
        // expect it to return to off.
        auto& toggle = *static_cast<SwitchCell&>(shown(S::Mail, c.row)).enabledSwitch();
        ASSERT_FALSE(toggle.isOn());
        // The column is read before the tap and not assumed to be "0", so the comparison holds
        // whatever an untouched switch has in the file.
        const QString stored = storedColumn(c.column);
        refuseWrites(true);
        uitest::tap(toggle);
        ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() != nullptr; }));
        EXPECT_EQ(presentedAlert()->title(), u"Can't Save Setting"_s);
        EXPECT_FALSE(presentedAlert()->message().isEmpty()) << "the store's error is shown";
        EXPECT_FALSE(toggle.isOn()) << "back to the stored value";
        EXPECT_FALSE(c.value(*account)) << "the account keeps its stored value";
        EXPECT_EQ(storedColumn(c.column), stored) << "the row is unchanged";
        EXPECT_EQ(screen->rows(S::Mail).size(), 8u) << "S/MIME's rows come only with a stored switch";
        saveScreenshot(u"settings-switch-refused"_s);
        // Alert buttons are found in the window by their object name, "AlertAction:" and the
        // title. The button is waited for on its own, as the alert can be presented before its
        // views are in the window.
        ui::Button* close = nullptr;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (close = window->findChild<ui::Button*>(u"AlertAction:Close"_s)) != nullptr; }));
        uitest::tap(*close);
        ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() == nullptr; }));

        refuseWrites(false);
        // The cell is fetched again, since the table may have rebuilt or moved it since the first
        // tap.
        auto& again = *static_cast<SwitchCell&>(shown(S::Mail, c.row)).enabledSwitch();
        uitest::tap(again);
        EXPECT_EQ(storedColumn(c.column), u"1"_s);
        EXPECT_TRUE(c.value(*account));
        EXPECT_EQ(presentedAlert(), nullptr) << "a stored switch shows no alert";
        // A further tap turns the switch off again. For S/MIME this also takes its two rows away,
        // so each round of the loop ends with the section at eight rows and the switch off, as the
        // next one would need it.
        uitest::tap(*static_cast<SwitchCell&>(shown(S::Mail, c.row)).enabledSwitch());
        EXPECT_EQ(storedColumn(c.column), u"0"_s);
    }
}

// Show Pictures on removes the senders allowed one by one; when the store refuses that, the senders
// stay, the setting stays off and the switch goes back; allowed again, the same tap removes them.
TEST_F(SettingsScreen, ARefusedShowPicturesKeepsTheAllowedSenders) {
    const bool pictures = Settings::autoLoadInlineImages();
    // Show Pictures is forced off before the screen is built, so the tap is certain to turn it on,
    // which is the direction that removes the allowed senders.
    Settings::setAutoLoadInlineImages(false);
    const auto context = stack->managedObjectContext();
    ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(u"bob@example.test"_s, account, context));
    // The sender is saved first. An unsaved one would have no row in the store file, and the
    // DELETE trigger would then have nothing to refuse.
    ASSERT_TRUE(context->save());
    // Asks through a new context each time, so the answer comes from what was saved and not from a
    // deletion that is still pending in the screen's own context. The screen's context is checked
    // separately after the refusal.
    const auto allowedInStore = [&] {
        return AllowedInlineSender::isAllowedInlineSender(u"bob@example.test"_s, account,
                                                          ManagedObjectContextUtils::createContext());
    };
    present();
    auto& toggle = *static_cast<SwitchCell&>(shown(S::Mail, R::AutoLoadInlineImages)).enabledSwitch();
    // Removing the senders deletes rows of another table, so the trigger has to be on DELETE of
    // AllowedInlineSender. The default arguments would refuse only updates of the account.
    refuseWrites(true, u"AllowedInlineSender"_s, u"DELETE"_s);
    uitest::tap(toggle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() != nullptr; }));
    EXPECT_EQ(presentedAlert()->title(), u"Can't Save Setting"_s);
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(Settings::autoLoadInlineImages()) << "the setting follows only a stored removal";
    EXPECT_TRUE(allowedInStore());
    EXPECT_TRUE(AllowedInlineSender::isAllowedInlineSender(u"bob@example.test"_s, account, context))
        << "the sender is kept in the screen's context too";
    ui::Button* close = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (close = window->findChild<ui::Button*>(u"AlertAction:Close"_s)) != nullptr; }));
    uitest::tap(*close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() == nullptr; }));

    refuseWrites(false, u"AllowedInlineSender"_s, u"DELETE"_s);
    uitest::tap(*static_cast<SwitchCell&>(shown(S::Mail, R::AutoLoadInlineImages)).enabledSwitch());
    // The second tap does both halves together: the setting is on and the sender is gone from the
    // store, with no alert in between.
    EXPECT_TRUE(Settings::autoLoadInlineImages());
    EXPECT_FALSE(allowedInStore());
    EXPECT_EQ(presentedAlert(), nullptr);
    Settings::setAutoLoadInlineImages(pictures);
}

// The switches that others follow post their named notifications (with the new value where the
// followers read one).
TEST_F(SettingsScreen, SwitchesPostTheirNamedNotifications) {
    struct Case {
        S section;
        R row;
        QString name;
        QString key; // empty: the notification carries no value
    };
    const std::vector<Case> cases{
        {S::Mail, R::OrganizeByThread, QString::fromUtf16(kOrganizeByThreadSettingChangedNotification), {}},
        {S::Mail, R::AutoLoadInlineImages,
         QString::fromUtf16(MessageViewController::kShowPicturesSettingsChangedNotification),
         QString::fromUtf16(MessageViewController::kShowPicturesSettingKey)},
        {S::Calendar, R::WeekNumber, QString::fromUtf16(kCalendarWeekNumberSettingChangedNotification), {}},
    };
    // Both values are kept because each switch is tapped only once and so stays changed. TearDown
    // puts the threads setting back but does not know these two.
    const bool pictures = Settings::autoLoadInlineImages(), weekNumber = Settings::weekNumberEnabled();
    present();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QList<QVariantMap> posted;
        // No queue is given, so the block has run by the time the tap returns and the count can be
        // checked without waiting. The work-week case asks for the main queue and has to wait for
        // its notification.
        const auto observer = fnd::NotificationCenter::defaultCenter().addObserverForName(
            c.name, nullptr, nullptr, [&](const fnd::Notification& n) { posted.append(n.userInfo); });
        auto& toggle = *static_cast<SwitchCell&>(shown(c.section, c.row)).enabledSwitch();
        // The new value is worked out from the switch before the tap: a switch that was off must
        // post true. This keeps the case independent of the stored setting it starts from.
        const bool before = toggle.isOn();
        uitest::tap(toggle);
        // Exactly one is required, so that followers do not do their work twice for one tap. The
        // assertion is fatal because front() below needs a list that is not empty.
        ASSERT_EQ(posted.size(), 1);
        if (!c.key.isEmpty())
            EXPECT_EQ(posted.front().value(c.key), QVariant(!before));
    }
    Settings::setAutoLoadInlineImages(pictures);
    Settings::setWeekNumberEnabled(weekNumber);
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
    // Row 2 is the period kept as 3 and shown as "1 Week", so the row index is not the code that
    // is stored. The account is at 2, "3 Days", which makes this a real change.
    uitest::tap(*picker->tableView()->cellForRowAtIndexPath({0, 2}));
    EXPECT_TRUE(synced.isEmpty()) << "nothing before the picker reports";
    // Leaving the picker is what reports the period. The wait is for the recorded synchronisation
    // and not only for the shorter stack, since that call is the last effect the case is after.
    screen->navigationController()->popViewControllerAnimated(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !synced.isEmpty(); }));
    EXPECT_EQ(synced, QStringList{account->accountId()});
    EXPECT_EQ(storedColumn(u"emailSyncFilter"_s), u"3"_s);
    EXPECT_EQ(screen->cellForRow(R::SyncMailPeriod).detailTextLabel()->text(), u"1 Week"_s);
    // The same period again changes nothing.
    screen->onSyncPeriodClosed(3, 3);
    // An old and a new period of 3 are equal, so the count stays at the one synchronisation from
    // the first change.
    EXPECT_EQ(synced.size(), 1);
}

TEST_F(SettingsScreen, TheAccountRowPresentsTheAccountsSignOnScreen) {
    present();
    uitest::tap(shown(S::General, R::Account));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->navigationController()->presentedViewController() != nullptr; }));
    // The sign-on screen is presented inside its own navigation controller and not pushed on the
    // settings stack, so it is looked for as the top screen of the presented wrapper.
    auto* wrapper =
        dynamic_cast<ui::NavigationController*>(screen->navigationController()->presentedViewController());
    ASSERT_NE(wrapper, nullptr);
    auto* signOn = dynamic_cast<ExchangeAccountViewController*>(wrapper->topViewController());
    ASSERT_NE(signOn, nullptr);
    // The id is compared to show that the row handed its own account to the screen factory.
    EXPECT_EQ(signOn->accountId(), account->accountId());
}

TEST_F(SettingsScreen, ContactsOrdersAreStoredAndTheListToldOncePerChange) {
    // The two orders start out different, so a screen that read or wrote the wrong one would be
    // noticed. In both lists row 0 is "First, Last" and row 1 is "Last, First", hence the
    // checkmark expected on row 1 of the sort list.
    Settings::setContactsSortOrderFirstLast(false);
    Settings::setContactsDisplayOrderFirstLast(true);
    present();
    auto& sort = open<ContactsOrderSettingViewController>(S::Contacts, R::ContactsSortOrder);
    EXPECT_EQ(sort.tableView()->cellForRowAtIndexPath({0, 1})->accessoryType(),
              ui::TableViewCellAccessoryType::Checkmark);
    tapRow(sort, 0, 0);
    EXPECT_TRUE(Settings::isContactsSortOrderFirstLast());
    EXPECT_EQ(orderChanges, QList<bool>{true});
    // Both rows are checked, because moving the choice has to clear the old checkmark as well as
    // set the new one.
    EXPECT_EQ(sort.tableView()->cellForRowAtIndexPath({0, 0})->accessoryType(),
              ui::TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(sort.tableView()->cellForRowAtIndexPath({0, 1})->accessoryType(),
              ui::TableViewCellAccessoryType::None);
    tapRow(sort, 0, 0);
    EXPECT_EQ(orderChanges.size(), 1) << "the current row reports nothing";
    tapRow(sort, 0, 1);
    tapRow(sort, 0, 0);
    // One report came from the first tap, none from tapping the current row, and one each from
    // going to row 1 and back to row 0, which makes three.
    EXPECT_EQ(orderChanges.size(), 3);
    EXPECT_TRUE(Settings::isContactsSortOrderFirstLast());
    back();
    EXPECT_EQ(screen->cellForRow(R::ContactsSortOrder).detailTextLabel()->text(), u"First, Last"_s);

    auto& display = open<ContactsOrderSettingViewController>(S::Contacts, R::ContactsDisplayOrder);
    EXPECT_EQ(display.sectionTitle(), u"Display Order"_s);
    tapRow(display, 0, 1);
    EXPECT_FALSE(Settings::isContactsDisplayOrderFirstLast());
    EXPECT_TRUE(Settings::isContactsSortOrderFirstLast()) << "the other order untouched";
    EXPECT_EQ(orderChanges.last(), false) << "told as the display order";
    saveScreenshot(u"settings-contacts-order"_s);
    back();
    EXPECT_EQ(screen->cellForRow(R::ContactsDisplayOrder).detailTextLabel()->text(), u"Last, First"_s);
}

TEST_F(SettingsScreen, LabsListsTheFeatureSwitchesWithTheirValues) {
    present();
    auto& labs = open<TekuMailLabsViewController>(S::Support, R::Labs);
    QStringList names;
    // The count comes from the feature manager, which fills `names` during the same call. The
    // names are then compared row by row, so the table has to keep the manager's order too.
    ASSERT_EQ(labs.tableView()->numberOfRowsInSection(0), FeatureManager::featureCount(&names));
    ASSERT_EQ(names.size(), 10);
    for (qsizetype row = 0; row < names.size(); ++row) {
        auto* cell = labs.tableView()->cellForRowAtIndexPath({0, row});
        // Rows further down have no cell until they are scrolled into view, so a null cell here is
        // normal and only a second null is a failure. The scrolling happens only when it is
        // needed.
        if (!cell) {
            labs.tableView()->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            cell = labs.tableView()->cellForRowAtIndexPath({0, row});
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->textLabel()->text().startsWith(u"dqp"_s))
            << cell->textLabel()->text().toStdString();
        EXPECT_EQ(cell->textLabel()->text(), names[row]);
        EXPECT_EQ(cell->detailTextLabel()->text(),
                  FeatureManager::valueForFeatureName(names[row]) ? u"On"_s : u"Off"_s);
    }
    EXPECT_FALSE(names.contains(u"buildTarget"_s));
    // The loop may have left the table scrolled down, so it goes back to the top for the tap on
    // the first row and the screenshot.
    labs.tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    tapRow(labs, 0, 0);
    EXPECT_EQ(screen->navigationController()->topViewController(), &labs) << "a tap opens nothing";
    saveScreenshot(u"settings-labs"_s);
}

// Calls the list's own methods on a table that is in no window. The list does not filter repeated
// choices and reports each with the selection it was created with, leaving the owner to decide
// what counts as a change. The tone lists depend on this, as tapping the checked tone again plays
// it and reschedules the reminders.
TEST(MultipleChoiceList, EveryTapIsReportedWithTheOriginalRow) {
    std::vector<std::pair<qint64, qint64>> reported;
    auto shared = std::make_shared<MultipleChoiceViewController>(
        QStringList{u"All Mail"_s, u"VIP Only"_s}, QString(), QString(), 0,
        [&](qint64 original, qint64 row) { reported.emplace_back(original, row); });
    MultipleChoiceViewController& list = *shared;
    ui::TableView& table = *list.tableView();
    table.setFrame(QRectF(0, 0, 320, 400));
    for (qsizetype row : {1, 0, 0})
        list.didSelectRowAtIndexPath(table, {0, row});
    // The taps on rows 1, 0 and 0 give the pairs (0,1), (0,0) and (0,0): the first number stays at
    // the row selected at creation while the checkmark moves.
    EXPECT_EQ(reported, (std::vector<std::pair<qint64, qint64>>{{0, 1}, {0, 0}, {0, 0}}));
    EXPECT_EQ(list.checkedRow(), 0);
    EXPECT_EQ(list.originalSelection(), 0);
    EXPECT_EQ(list.viewForFooterInSection(table, 0), nullptr);
    EXPECT_EQ(list.heightForFooterInSection(table, 0), 0.0);
    EXPECT_EQ(list.heightForHeaderInSection(table, 0), MultipleChoiceViewController::kNoHeaderHeight);
    // A list with a footer text gives a footer view and a height above 32, where the one without
    // gives null and 0. No callback is passed because nothing is tapped in this list.
    auto footed = std::make_shared<MultipleChoiceViewController>(QStringList{u"All Mail"_s}, u"HEADER"_s,
                                                                 u"A footer text"_s, 0, nullptr);
    EXPECT_NE(footed->viewForFooterInSection(table, 0), nullptr);
    EXPECT_GT(*footed->heightForFooterInSection(table, 0), 32.0);
}

TEST_F(SettingsScreen, NotificationSwitchesTypesAndTonesAreStoredAtOnce) {
    // The notification codes seen in this case are 0 for on (for mail: all mail), 1 for VIP only
    // and 2 for off. Both groups start at 0, so the mail group has its switch, type and tone rows
    // and the calendar group its switch and tone.
    account->setShowEmailNotificationSettingsValue(0);
    account->setShowCalendarNotificationSettingsValue(0);
    ASSERT_TRUE(stack->managedObjectContext()->save());
    present();
    auto& notifications = open<NotificationSettingsViewController>(S::General, R::Notifications);
    ui::TableView& table = *notifications.tableView();
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.numberOfRowsInSection(1), 2);
    ASSERT_TRUE(static_cast<SwitchCell&>(*table.cellForRowAtIndexPath({0, 0})).enabledSwitch()->isOn());

    // Mail off hides the type and tone; on again shows all mail without a tone.
    uitest::tap(*static_cast<SwitchCell&>(*table.cellForRowAtIndexPath({0, 0})).enabledSwitch());
    EXPECT_EQ(storedColumn(u"showEmailNotificationSettings"_s), u"2"_s);
    EXPECT_EQ(table.numberOfRowsInSection(0), 1);
    uitest::tap(*static_cast<SwitchCell&>(*table.cellForRowAtIndexPath({0, 0})).enabledSwitch());
    EXPECT_EQ(storedColumn(u"showEmailNotificationSettings"_s), u"0"_s);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), u"All Mail"_s);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 2})->detailTextLabel()->text(), u"None"_s);

    // The type list: no VIP contacts, so the footer explains; VIP Only then All Mail leaves All Mail.
    tapRow(notifications, 0, 1);
    auto& type = waitForTop<MultipleChoiceViewController>();
    EXPECT_EQ(type.title(), u"Mail Type"_s);
    EXPECT_TRUE(type.footerTitle().startsWith(u"You do not have any VIPs yet."_s));
    saveScreenshot(u"settings-notifications-mail-type"_s);
    tapRow(type, 0, 1);
    EXPECT_EQ(storedColumn(u"showEmailNotificationSettings"_s), u"1"_s);
    tapRow(type, 0, 0);
    EXPECT_EQ(storedColumn(u"showEmailNotificationSettings"_s), u"0"_s);
    back();

    // The mail tone: played when tapped and stored; "None" stores no tone and plays nothing.
    tapRow(notifications, 0, 2);
    auto& mailTones = waitForTop<MultipleChoiceViewController>();
    EXPECT_EQ(mailTones.headerTitle(), u"ALERT TONES"_s);
    EXPECT_EQ(mailTones.checkedRow(), 0);
    // Twelve rows are "None" at row 0 and eleven tones after it. The row numbers tapped below
    // follow from this: 3 is Bell.caf and 4 is Horn.caf.
    EXPECT_EQ(mailTones.tableView()->numberOfRowsInSection(0), 12);
    tapRow(mailTones, 0, 3);
    EXPECT_EQ(tones->played, QStringList{u"Bell.caf"_s});
    EXPECT_EQ(storedColumn(u"emailNotificationSoundName"_s), u"Bell.caf"_s);
    saveScreenshot(u"settings-notifications-tones"_s);
    tapRow(mailTones, 0, 0);
    // The player still holds only the one name from the tap before, so choosing "None" played
    // nothing.
    EXPECT_EQ(tones->played.size(), 1);
    EXPECT_EQ(storedColumn(u"emailNotificationSoundName"_s), u"NULL"_s) << "no tone stored";
    tapRow(mailTones, 0, 4);
    back();
    // The row shows the display name, which is not always the file's name: Horn.caf is listed as
    // "Trumpet", while the account keeps "Horn.caf".
    EXPECT_EQ(notifications.tableView()->cellForRowAtIndexPath({0, 2})->detailTextLabel()->text(),
              u"Trumpet"_s);
    EXPECT_EQ(storedColumn(u"emailNotificationSoundName"_s), u"Horn.caf"_s);

    // Calendar off cancels the reminders; on sets the default tone and reschedules them, and so does
    // the tone already checked when tapped again.
    uitest::tap(
        *static_cast<SwitchCell&>(*notifications.tableView()->cellForRowAtIndexPath({1, 0})).enabledSwitch());
    EXPECT_EQ(storedColumn(u"showCalendarNotificationSettings"_s), u"2"_s);
    EXPECT_EQ(reminderCalls, QStringList{u"cancel"_s});
    uitest::tap(
        *static_cast<SwitchCell&>(*notifications.tableView()->cellForRowAtIndexPath({1, 0})).enabledSwitch());
    EXPECT_EQ(storedColumn(u"showCalendarNotificationSettings"_s), u"0"_s);
    EXPECT_EQ(storedColumn(u"calendarNotificationSoundName"_s), u"default.caf"_s);
    EXPECT_EQ(reminderCalls.last(), u"schedule:"_s + account->accountId());
    tapRow(notifications, 1, 1);
    auto& calendarTones = waitForTop<MultipleChoiceViewController>();
    // Row 1 is default.caf, the tone that turning the calendar switch on has just stored, so the
    // next tap is on the row that is already checked.
    EXPECT_EQ(calendarTones.checkedRow(), 1);
    tapRow(calendarTones, 0, 1);
    // The three calls are the cancel from switching off, the schedule from switching on and the
    // schedule from tapping the checked tone.
    EXPECT_EQ(reminderCalls.size(), 3);
    EXPECT_EQ(tones->played.last(), u"default.caf"_s);
    back();
    saveScreenshot(u"settings-notifications"_s);
}

TEST(NotificationTones, OnlyTheTablesNamesAreShownAsTones) {
    using N = NotificationSettingsViewController;
    // A stored name has to match the table exactly. A path in front of a known file or another
    // case of the letters gives "None", and so does an empty name, so the name is not cut down to
    // its last part or compared loosely.
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), u"None"_s},        {u"Bell.caf"_s, u"Bell"_s}, {u"Horn.caf"_s, u"Trumpet"_s},
        {u"../Bell.caf"_s, u"None"_s}, {u"bell.caf"_s, u"None"_s}, {u"sounds/Bell.caf"_s, u"None"_s},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(N::displayNameForSoundName(stored), shown) << stored.toStdString();
    // The row index counts "None" as row 0, so it can be used directly as the checked row of the
    // tone list.
    EXPECT_EQ(N::soundRowForSoundName(u"Crumple.caf"_s), 9);
}

TEST_F(SettingsScreen, TheSignatureIsStoredAsTypedWhenTheScreenIsLeft) {
    // The account starts with a text and with the signature in use, so both the editor and the
    // switch have something to show and something to change.
    account->setSignature(u"Old"_s);
    account->setAppendSignatureValue(true);
    ASSERT_TRUE(stack->managedObjectContext()->save());
    present();
    auto& signature = open<SignatureViewController>(S::Mail, R::Signature);
    EXPECT_TRUE(signature.useSignature());
    DynamicTypeTextView& editor = signature.signatureTextView();
    EXPECT_EQ(editor.text(), u"Old"_s);
    uitest::tap(editor);
    QPlainTextEdit* edit = editor.editor();
    edit->selectAll();
    const QString typed = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\nAlice Example"_s;
    // The text goes in as a user would type it: the part before the line break, a real Return key,
    // then the rest. The new paragraph is therefore made by the editor's own key handling and not
    // by pasted text.
    uitest::typeText(edit, typed.section(u'\n', 0, 0));
    QTest::keyClick(edit, Qt::Key_Return);
    uitest::typeText(edit, typed.section(u'\n', 1));
    ASSERT_EQ(editor.text(), typed);
    // The typed Hebrew line starts at the right edge, the English one at the left.
    const auto hebrew = uitest::paragraphMargins(*edit, 0);
    // The margins are the free space on each side of a line. Both lines are much shorter than the
    // editor, so the side the line starts at has almost no space and the other side has plenty,
    // which tells the direction without relying on exact widths.
    const auto english = uitest::paragraphMargins(*edit, 1);
    EXPECT_LT(hebrew.right, 2.0);
    EXPECT_GT(hebrew.left, 40.0);
    EXPECT_LT(english.left, 2.0);
    EXPECT_GT(english.right, 40.0);
    uitest::tap(*signature.enabledCell().enabledSwitch());
    EXPECT_FALSE(signature.useSignature());
    // A new text size rebuilds the switch row from the choice.
    signature.scaleDynamicType();
    // The choice was made but not stored yet, so the rebuilt row has to take it from the screen.
    // Reading the account here would turn the switch on again.
    EXPECT_FALSE(signature.enabledCell().enabledSwitch()->isOn());
    saveScreenshot(u"settings-signature"_s);
    EXPECT_EQ(storedColumn(u"signature"_s), u"Old"_s) << "nothing stored while typing";
    back();
    // Text and switch are both stored by leaving the screen, with the Hebrew, the line break and
    // the English line unchanged.
    EXPECT_EQ(storedColumn(u"signature"_s), typed);
    EXPECT_EQ(storedColumn(u"appendSignature"_s), u"0"_s);

    // Cleared and left: the empty text is stored.
    auto& again = open<SignatureViewController>(S::Mail, R::Signature);
    again.signatureTextView().setText(QString());
    back();
    EXPECT_EQ(storedColumn(u"signature"_s), QString());
}

TEST_F(SettingsScreen, SMimeOperationsNeedACertificateAndStoreTheirSwitch) {
    // Certificates are kept outside the temporary store, so the cache and both operations are
    // cleared first, or certificates left by another case could show up. Operation 1 is signing
    // and 2 is encryption.
    SMimeCertsManager::sharedInstance().clearCache();
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(1);
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(2);
    account->setSmimeEnabledValue(true);
    // Encryption is turned on while no certificate for it exists. This gives the combination
    // looked at in the second half, a switch that is on but cannot be used.
    account->setSmimeEncryptMessagesValue(true);
    ASSERT_TRUE(stack->managedObjectContext()->save());
    // Both certificates are set for operation 1 and the same address, Alice's first and Bob's
    // second. The order matters because the list below is expected to show the one set last.
    SMimeCertsManager::setCertData(opensslpeer::read(u"alice.p12"_s), 1, account->primarySMTPAddress(),
                                   u"secret"_s, u"alice.p12"_s);
    SMimeCertsManager::setCertData(opensslpeer::read(u"bob.p12"_s), 1, account->primarySMTPAddress(),
                                   u"secret"_s, u"bob.p12"_s);
    present();

    // Signing: two certificates stored, only the first (the one sending uses) listed once on.
    auto& signing = open<SMimeSigningSettingsVC>(S::Mail, R::SMimeSigning);
    ASSERT_EQ(signing.certsArray().size(), 1u);
    EXPECT_EQ(signing.tableView()->numberOfSections(), 1) << "off with a certificate: the switch alone";
    uitest::tap(*signing.switchCell().enabledSwitch());
    EXPECT_EQ(storedColumn(u"smimeSignMessages"_s), u"1"_s);
    ASSERT_EQ(signing.tableView()->numberOfSections(), 2);
    // The table has just gained the certificate section, and its cells exist only after a layout,
    // so this has to come before the row's text is read.
    window->layoutIfNeeded();
    EXPECT_EQ(rowText(signing, 1, 0), u"bob.p12"_s) << "the certificate set last comes first";
    // The settings screen underneath already shows the new value while the signing screen is still
    // on top, so the row does not wait for the screen to be left.
    EXPECT_EQ(screen->cellForRow(R::SMimeSigning).detailTextLabel()->text(), u"On"_s);
    saveScreenshot(u"settings-smime-signing-certificate"_s);
    const auto info = signing.tableView()->cellForRowAtIndexPath({1, 0})->accessoryView();
    ASSERT_NE(info, nullptr);
    uitest::tap(*info);
    auto& details = waitForTop<SMimeCertificateDetailsViewController>();
    ASSERT_NE(details.certificateInfo(), nullptr) << "the container opened with its password";
    // Two screens are open at this point, the certificate's details over the signing settings, so
    // it takes two steps to get back to the settings screen.
    back();
    back();

    // Encryption: no certificate, the switch (on from before) cannot change and says so.
    auto& encryption = open<SMimeEncryptionSettingsVC>(S::Mail, R::SMimeEncryption);
    EXPECT_TRUE(encryption.certsArray().empty());
    // Without a certificate the second section is there to hold the message row. Signing, which
    // has a certificate but is off, shows the switch section alone.
    EXPECT_EQ(encryption.tableView()->numberOfSections(), 2);
    EXPECT_TRUE(encryption.switchCell().enabledSwitch()->isOn());
    EXPECT_FALSE(encryption.switchCell().enabledSwitch()->isEnabled());
    EXPECT_EQ(rowText(encryption, 1, 0), u"No valid certificates found"_s);
    uitest::tap(*encryption.switchCell().enabledSwitch());
    EXPECT_EQ(storedColumn(u"smimeEncryptMessages"_s), u"1"_s) << "a disabled switch changes nothing";
    saveScreenshot(u"settings-smime-encryption-no-certificate"_s);
    back();
    // Takes the signing certificates away again so that later cases do not find them. Nothing was
    // set for encryption, so there is nothing to remove for operation 2.
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(1);
}

TEST_F(SettingsScreen, TheOutOfOfficeRowShowsAFailedRequestAndATapAsksAgain) {
    // `issueError` steers the request service: while it holds an error the request cannot be
    // issued, and once it is reset the request stays pending until the case calls
    // `pendingFailure`. `issued` counts the attempts of both kinds.
    int issued = 0;
    std::optional<fnd::Error> issueError = ErrorEasErrors::activeSyncNoNetworkError();
    ASController::SettingsFailureCallback pendingFailure;
    present([&](SettingsScreens& screens) {
        screens.requestOutOfOffice = [&](ASController::SettingsCallback,
                                         ASController::SettingsFailureCallback failure,
                                         const QString& accountId, fnd::Error* error) {
            ++issued;
            EXPECT_EQ(accountId, account->accountId());
            // A request that cannot be issued fills in the error and returns a null handle. The
            // callbacks are not called in that case, so the screen has to take the failure from
            // the return alone.
            if (issueError) {
                *error = *issueError;
                return std::shared_ptr<AsyncOperationHandle>();
            }
            // The failure callback is kept so that the case decides when the pending request ends.
            // The success callback is ignored, as no reply arrives in this case.
            pendingFailure = std::move(failure);
            return std::make_shared<AsyncOperationHandle>(nullptr, u"OOO"_s);
        };
    });
    EXPECT_EQ(issued, 1);
    EXPECT_EQ(screen->outOfOfficeState(), SettingsViewController::OutOfOfficeState::Failed);
    // "Offline" appears when the request could not be issued for lack of a network. Another error
    // at issue gives "Unavailable", and so does the same no-network error when it arrives later
    // through the failure callback, as the last checks show.
    EXPECT_EQ(screen->cellForRow(R::OutOfOffice).detailTextLabel()->text(), u"Offline"_s);

    // A tap on the failed row asks again; while that request is pending, a refresh asks nothing new.
    issueError = fnd::Error(u"com.example.other"_s, 7);
    uitest::tap(shown(S::General, R::OutOfOffice));
    EXPECT_EQ(issued, 2);
    EXPECT_EQ(screen->cellForRow(R::OutOfOffice).detailTextLabel()->text(), u"Unavailable"_s);
    issueError.reset();
    uitest::tap(shown(S::General, R::OutOfOffice));
    EXPECT_EQ(issued, 3);
    EXPECT_EQ(screen->outOfOfficeState(), SettingsViewController::OutOfOfficeState::Loading);
    // The count stays at 3 through this refresh and the tap after it: present() made the first
    // request and the two taps on a failed row the others. The row asks again only from the failed
    // state.
    screen->updateSettings();
    EXPECT_EQ(issued, 3) << "one request at a time";
    uitest::tap(shown(S::General, R::OutOfOffice));
    EXPECT_EQ(issued, 3) << "a loading row does nothing";
    ASSERT_TRUE(pendingFailure);
    pendingFailure(nullptr, ErrorEasErrors::activeSyncNoNetworkError());
    // The state is waited for, since the failure may reach the screen later than the callback's
    // return.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->outOfOfficeState() == SettingsViewController::OutOfOfficeState::Failed; }));
    EXPECT_EQ(screen->cellForRow(R::OutOfOffice).detailTextLabel()->text(), u"Unavailable"_s);
    // A new text size keeps the row's value.
    screen->forceReloadTableView();
    EXPECT_EQ(screen->cellForRow(R::OutOfOffice).detailTextLabel()->text(), u"Unavailable"_s);
}

TEST_F(SettingsScreen, TheTabletsWorkWeekPickerStoresANewFirstDayOnce) {
    // The look has to be chosen before present(), as the work-week row is shown only on the
    // tablet. The row is also checked in the list before it is opened, which separates a missing
    // row from a picker that did not come up.
    useLook(uitest::kScreenLooks[1]);
    account->setCalendarWorkWeekStartsOnDayValue(3);
    ASSERT_TRUE(stack->managedObjectContext()->save());
    int posted = 0;
    // Delivery goes through the main queue, so the block runs later than the tap. The first check
    // waits for it, and the second runs the posted events before it looks at the count.
    const auto observer = fnd::NotificationCenter::defaultCenter().addObserverForName(
        u"CalendarWorkWeekStartsOnSettingChanged"_s, nullptr, fnd::DispatchQueue::main(),
        [&](const fnd::Notification&) { ++posted; });
    present();
    ASSERT_NE(
        std::find(screen->rows(S::Calendar).begin(), screen->rows(S::Calendar).end(), R::WorkWeekStartsOn),
        screen->rows(S::Calendar).end());
    auto& picker = open<SelectOptionsViewController>(S::Calendar, R::WorkWeekStartsOn);
    EXPECT_EQ(picker.selectedIndex(), 2) << "an invalid stored day opens on Monday";
    ASSERT_EQ(picker.rowOptions().size(), 3u);
    // The options carry the day as data and their index is something else: row 0 holds 7, row 1 is
    // stored as 1 and row 2 is Monday. Tapping row 1 below therefore has to store "1".
    EXPECT_EQ(picker.rowOptions()[0].data.toInt(), 7);
    saveScreenshot(u"settings-work-week-tablet"_s);
    tapRow(picker, 0, 1);
    // The picker may close itself on a tap. back() is called only while it is still on top, so
    // that it never pops or waits for a screen that has already gone.
    if (screen->navigationController()->topViewController() == &picker)
        back();
    ASSERT_TRUE(testsupport::waitUntil([&] { return posted == 1; }));
    EXPECT_EQ(storedColumn(u"calendarWorkWeekStartsOnDay"_s), u"1"_s);
    EXPECT_EQ(screen->cellForRow(R::WorkWeekStartsOn).detailTextLabel()->text(),
              DateCalculation::stringForCalendarWeekday(1));
    // The day already stored again: nothing posted.
    auto& again = open<SelectOptionsViewController>(S::Calendar, R::WorkWeekStartsOn);
    EXPECT_EQ(again.selectedIndex(), 1);
    tapRow(again, 0, 1);
    if (screen->navigationController()->topViewController() == &again)
        back();
    // A second notification would still be waiting in the event queue, so the queue is run before
    // the count is checked. Without this the check could pass too early.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(posted, 1);
}

TEST_F(SettingsScreen, SyncWithLocalContactsFillsAndEmptiesTheDeviceAddressBook) {
    QTemporaryDir book;
    ASSERT_TRUE(book.isValid());
    // The address book's folder and access status are static and outlive the case, so both are
    // kept here and put back at the end together with the sync setting.
    const QString root = IOSAddressBook::rootPath();
    const int access = IOSAddressBook::authorizationStatus();
    IOSAddressBook::setRootPath(book.path());
    IOSAddressBook::setAuthorizationStatus(3);
    const bool autoSync = Settings::autoSyncToLocalContacts();
    // The setting is turned off before the screen is built, so the first tap turns it on and
    // brings up the question.
    Settings::setAutoSyncToLocalContacts(false);
    for (const auto& [first, last] : {std::pair{u"Anna"_s, u"Smith"_s}, std::pair{u"Ben"_s, u"Jones"_s}}) {
        auto contact = ManagedObjectContact::createWithAccountId(account->accountId(), u"contacts"_s,
                                                                 stack->managedObjectContext());
        contact->setFirstName(first);
        contact->setLastName(last);
    }
    ASSERT_TRUE(stack->managedObjectContext()->save());
    present();
    // Answers the alert on screen by its button title and waits until nothing is presented any
    // more. Without that wait the next tap on the switch could meet an alert that is still
    // closing.
    const auto answer = [&](const QString& title) {
        ui::Button* button = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            button = window->findChild<ui::Button*>(u"AlertAction:"_s + title);
            return button != nullptr;
        })) << title.toStdString();
        if (button)
            uitest::tap(*button);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return !screen->navigationController()->presentedViewController(); }));
    };
    // The names khard lists from the group's folder.
    const auto khardNames = [&] {
        const auto run =
            testsupport::runKhard(book.filePath(u"teku-mail"_s), {u"list"_s, u"--parsable"_s}, book.path());
        return run ? QString::fromUtf8(run->output) : QString();
    };
    auto& toggle = *static_cast<SwitchCell&>(shown(S::Contacts, R::AutoSyncToLocalContacts)).enabledSwitch();

    // Cancel puts switch and setting back.
    uitest::tap(toggle);
    EXPECT_TRUE(Settings::autoSyncToLocalContacts()) << "stored at once";
    auto* alert =
        dynamic_cast<ui::AlertController*>(screen->navigationController()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), u"Sync with Local Contacts"_s);
    answer(u"Cancel"_s);
    // The setting was stored as soon as the switch was tapped, so cancelling has to undo the
    // stored value as well as the switch.
    EXPECT_FALSE(Settings::autoSyncToLocalContacts());
    EXPECT_FALSE(toggle.isOn());

    // OK exports both contacts into the group.
    uitest::tap(toggle);
    answer(u"OK"_s);
    QString listed;
    // The export goes on after the alert has closed, so the folder is read again until both names
    // are listed. Each try starts khard anew, which is why the limit is as long as 30 seconds.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            listed = khardNames();
            return listed.contains(u"Anna"_s) && listed.contains(u"Ben"_s);
        },
        30))
        << listed.toStdString();
    EXPECT_TRUE(Settings::autoSyncToLocalContacts());
    // The overlay's success message shows, then the overlay goes.
    const auto overlayShown = [&] {
        for (const auto& view : screen->navigationController()->view()->subviews())
            if (std::dynamic_pointer_cast<StatusView>(view))
                return true;
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return !overlayShown(); }, 30));

    // Off and "Yes, Delete" empties the group.
    uitest::tap(toggle);
    auto* removal =
        dynamic_cast<ui::AlertController*>(screen->navigationController()->presentedViewController());
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->title(), u"Delete Teku Mail Contacts from Local Contacts?"_s);
    answer(u"Yes, Delete"_s);
    // Deleting runs on after the answer too, so the folder is polled until the name is gone, and
    // the setting is off afterwards.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !khardNames().contains(u"Anna"_s); }, 30));
    EXPECT_FALSE(Settings::autoSyncToLocalContacts());

    Settings::setAutoSyncToLocalContacts(autoSync);
    IOSAddressBook::setAuthorizationStatus(access);
    IOSAddressBook::setRootPath(root);
}

TEST_F(SettingsScreen, TheHelpRequestOpensComposeWithTheZippedLogsAttached) {
    // An entry is written before the request, so the log bundle has something to hold.
    TVN_LOG(TVNLOG_ERROR, u"A line for the help request's log bundle");
    std::shared_ptr<MessageItem> composed;
    present([&](SettingsScreens& screens) {
        screens.helpRequest.coreBodyText = [] { return u"Device: test"_s; };
        // Compose is replaced by a maker that keeps the message and returns an empty screen. The
        // returned screen is still presented, which the last line of the case checks.
        screens.helpRequest.composeWithMessage = [&](const std::shared_ptr<MessageItem>& message,
                                                     const store::ManagedObjectContextPtr&) {
            composed = message;
            return std::make_shared<ui::ViewController>();
        };
    });
    uitest::tap(shown(S::Support, R::RequestMailHelp));
    // The message is composed only after the logs have been zipped, so a long wait is allowed and
    // everything below can count on the attachment being there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return composed != nullptr; }, 30));
    EXPECT_EQ(composed->subject(), u"Requesting help with Tovrin Teku Mail for iOS"_s);
    EXPECT_TRUE(composed->toRecipients().empty());
    EXPECT_EQ(composed->exchangeAccount(), account);
    const auto attachments = composed->fileAttachments();
    ASSERT_EQ(attachments.size(), 1u);
    const auto& zip = *attachments.begin();
    EXPECT_EQ(zip->displayName(), u"TekuMail_Logs.zip"_s);
    EXPECT_FALSE(zip->mimeType().isEmpty());
    // The attachment keeps a relative path, which has to be resolved before the file can be opened
    // or its size compared with the recorded one.
    const QString path = FileManagerAttachments::absolutePathForRelativePath(zip->clientFilePath());
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(zip->clientSizeValue(), QFileInfo(path).size());
    // Python's testzip reads each member and returns None only when its checksum is right;
    // otherwise the assert gives a non-zero exit code. The number of members is printed, so an
    // archive that is valid but empty fails on the count below.
    const auto read = testsupport::runProgram(
        {u"/usr/bin/python3"_s, u"-c"_s,
         u"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(len(z.namelist()))"_s,
         path});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->exitCode, 0) << read->errors.constData();
    EXPECT_GT(QString::fromUtf8(read->output).trimmed().toInt(), 0);
    EXPECT_TRUE(screen->navigationController()->presentedViewController() != nullptr);
}

// Makes a new screen for each look, because present() builds the views after the look has been
// chosen. Each pushed screen is left before the next is opened, as open() scrolls and taps in the
// settings table itself.
TEST_F(SettingsScreen, InTheFourLooks) {
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        present();
        EXPECT_EQ(screen->tableView()->numberOfSections(), 7);
        saveScreenshot(u"settings-"_s + look.name());
        open<NotificationSettingsViewController>(S::General, R::Notifications);
        saveScreenshot(u"settings-notifications-"_s + look.name());
        back();
        auto& signature = open<SignatureViewController>(S::Mail, R::Signature);
        // Leaving the screen stores this text, so from the second look on the signature is already
        // there when the editor opens. It is set again each time and the screenshots show the same
        // text.
        signature.signatureTextView().setText(u"\u05E9\u05DC\u05D5\u05DD\nAlice"_s);
        saveScreenshot(u"settings-signature-"_s + look.name());
        back();
        open<ContactsOrderSettingViewController>(S::Contacts, R::ContactsSortOrder);
        saveScreenshot(u"settings-contacts-order-"_s + look.name());
        back();
        open<TekuMailLabsViewController>(S::Support, R::Labs);
        saveScreenshot(u"settings-labs-"_s + look.name());
        back();
    }
}

} // namespace settings_screen_test
