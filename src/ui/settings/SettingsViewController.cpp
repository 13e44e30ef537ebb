/*
 * Builds the settings table and carries out what its rows do. SettingsRows turns a section and a
 * snapshot of inputs into a row list; the controller keeps these lists in rows_ and one lasting
 * cell per row in cells_, which the table's callbacks read. Because cells are kept, a changed
 * value must be written into its cell or the cell erased, and a change in which rows exist needs
 * rebuild() followed by a table reload. Taps go through didSelectRowAtIndexPath to a screen made
 * here or to a hook in screens_. The Support section stays empty until updateSettings has run,
 * which also starts the out-of-office fetch.
 */
#include "ui/settings/SettingsViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ContactsOrderSettingViewController.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/settings/SMimeSettingsViewControllers.h"
#include "ui/settings/SignatureViewController.h"
#include "ui/settings/TekuMailLabsViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SelectOptionsViewController.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateCalculation.h"

using namespace Qt::StringLiterals;

// ----------------------------------------------------------------------------------------- rows

std::vector<SettingsRow> SettingsRows::rowsForSection(SettingsSection section, const Inputs& in,
                                                      bool withSupport) {
    using R = SettingsRow;
    // The order of insertion is the order on screen. The result depends on the arguments alone, so
    // the lists can be checked without a screen.
    switch (section) {
    case SettingsSection::General: {
        std::vector<R> rows{R::Account};
        // Both conditions must hold to hide the row: an unmanaged app keeps Notifications whatever
        // the policy value says.
        if (!(in.managed && in.lockScreenNotificationsBlocked))
            rows.push_back(R::Notifications);
        rows.insert(rows.end(), {R::AutoRefresh, R::OutOfOffice});
        return rows;
    }
    case SettingsSection::Mail: {
        std::vector<R> rows{R::PromptForDelete,
                            R::OrganizeByThread,
                            R::PrefetchAttachments,
                            R::AutoLoadInlineImages,
                            R::SyncMailPeriod,
                            R::SpellChecking,
                            R::SMime};
        // These two rows come and go with the S/MIME switch, so the section must be rebuilt when
        // it changes. With S/MIME on and offline files allowed the section has 11 rows; with both
        // off it has 8.
        if (in.smimeEnabled)
            rows.insert(rows.end(), {R::SMimeSigning, R::SMimeEncryption});
        if (in.offlineDocumentsAllowed)
            rows.push_back(R::OfflineStorage);
        rows.push_back(R::Signature);
        return rows;
    }
    case SettingsSection::Calendar: {
        std::vector<R> rows{R::WeekNumber};
        if (in.personalCalendarOverlay)
            rows.push_back(R::PersonalCalendar);
        // The work week row appears on tablets, where inputs() leaves iPhone false.
        if (!in.iPhone)
            rows.push_back(R::WorkWeekStartsOn);
        return rows;
    }
    case SettingsSection::Contacts: {
        std::vector<R> rows{R::ContactsSortOrder, R::ContactsDisplayOrder};
        if (in.contactExportEnabled)
            rows.push_back(R::AutoSyncToLocalContacts);
        return rows;
    }
    case SettingsSection::Support: {
        // The section still counts as a section of the table before it is built; it just has no
        // rows.
        if (!withSupport)
            return {};
        std::vector<R> rows{R::SendFeedback};
        // The help mail and Labs need an unmanaged app and a build target other than 1. Feedback
        // does not depend on either.
        if (!in.managed && in.buildTarget != 1)
            rows.insert(rows.end(), {R::RequestMailHelp, R::Labs});
        if (in.hasDisabledFeatures)
            rows.push_back(R::DisabledFeatures);
        return rows;
    }
    case SettingsSection::About:
        return {R::Version, R::LegalNotices, R::PrivacyPolicy};
    case SettingsSection::Export:
        return {R::ExportSettings};
    }
    return {};
}

// The rows whose screens are supplied through screens_.pushed: pushedScreen makes none for them,
// so without an entry in that map a tap opens nothing.
std::vector<SettingsRow> SettingsRows::rowsWithPushedScreens() {
    return {SettingsRow::PersonalCalendar, SettingsRow::DisabledFeatures, SettingsRow::LegalNotices,
            SettingsRow::PrivacyPolicy};
}

QString SettingsRows::titleForRow(SettingsRow row) {
    // The table is built on the first call and holds the keys, not the translations; the lookup
    // below localizes on each call.
    static const std::map<SettingsRow, const char16_t*> titles{
        {SettingsRow::Account, u"Account"},
        {SettingsRow::Notifications, u"Notifications"},
        {SettingsRow::AutoRefresh, u"Auto Refresh"},
        {SettingsRow::OutOfOffice, u"Out of Office"},
        {SettingsRow::PromptForDelete, u"Ask Before Deleting"},
        {SettingsRow::OrganizeByThread, u"Organize By Conversation"},
        {SettingsRow::PrefetchAttachments, u"Load Attachments on Wi-Fi"},
        {SettingsRow::AutoLoadInlineImages, u"Show Pictures"},
        {SettingsRow::SyncMailPeriod, u"Sync Mail Period"},
        {SettingsRow::SpellChecking, u"Check Spelling"},
        {SettingsRow::SMime, u"S/MIME"},
        {SettingsRow::SMimeSigning, u"Signing"},
        {SettingsRow::SMimeEncryption, u"Encrypt by Default"},
        {SettingsRow::OfflineStorage, u"Offline Files"},
        {SettingsRow::Signature, u"Signature"},
        {SettingsRow::WeekNumber, u"Week Number"},
        {SettingsRow::PersonalCalendar, u"Personal Calendar"},
        {SettingsRow::WorkWeekStartsOn, u"Work Week Starts On"},
        {SettingsRow::ContactsSortOrder, u"Sort Order"},
        {SettingsRow::ContactsDisplayOrder, u"Display Order"},
        {SettingsRow::AutoSyncToLocalContacts, u"Sync with Local Contacts"},
        {SettingsRow::SendFeedback, u"Send Feedback to Tovrin"},
        {SettingsRow::RequestMailHelp, u"Request Help via Email"},
        {SettingsRow::Labs, u"Labs"},
        {SettingsRow::DisabledFeatures, u"Disabled Features"},
        {SettingsRow::Version, u"Version"},
        {SettingsRow::LegalNotices, u"Legal Notices"},
        {SettingsRow::PrivacyPolicy, u"Privacy Policy"},
        {SettingsRow::ExportSettings, u"Export Settings"},
    };
    // A row missing from the table gets an empty title instead of an error, so a new row needs an
    // entry above.
    const auto found = titles.find(row);
    return found != titles.end() ? fnd::localized(found->second) : QString();
}

// Decides which cells makeCell builds as SwitchCell. Other methods cast cells to SwitchCell
// without a check, relying on this list, so a row they cast must not be taken out of it.
bool SettingsRows::isSwitchRow(SettingsRow row) {
    switch (row) {
    case SettingsRow::PromptForDelete:
    case SettingsRow::OrganizeByThread:
    case SettingsRow::PrefetchAttachments:
    case SettingsRow::AutoLoadInlineImages:
    case SettingsRow::SpellChecking:
    case SettingsRow::SMime:
    case SettingsRow::WeekNumber:
    case SettingsRow::AutoSyncToLocalContacts:
        return true;
    default:
        return false;
    }
}

QString SettingsRows::headerForSection(qsizetype section) {
    // The order has to follow the numeric order of SettingsSection, since the table's section
    // index is used for both. There are six headers for seven sections: index 5 gives the About
    // header, index 6 an empty string.
    static constexpr const char16_t* kHeaders[] = {u"General",  u"Mail",    u"Calendar",
                                                   u"Contacts", u"Support", u"About"};
    if (section < 0 || section >= qsizetype(std::size(kHeaders)))
        return {};
    return fnd::localized(kHeaders[section]).toUpper();
}

// ---------------------------------------------------------------------------------------- screen

SettingsViewController::SettingsViewController(store::ManagedObjectContextPtr context,
                                               SettingsScreens screens)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , context_(std::move(context))
    , screens_(std::move(screens)) {
    navigationItem().setTitle(fnd::localized(u"Settings"));
}

// Looks the account up on first need and keeps it. A failed lookup leaves account_ empty, so the
// next call tries again; callers have to expect null.
std::shared_ptr<TKExchangeAccount> SettingsViewController::account() {
    if (!account_ && context_ && screens_.loggedOnAccountId)
        account_ = TKExchangeAccount::findWithAccountId(screens_.loggedOnAccountId(), context_);
    return account_;
}

// Takes a fresh snapshot on each call, so rebuild() sees a setting that was changed just before
// it.
SettingsRows::Inputs SettingsViewController::inputs() {
    SettingsRows::Inputs in;
    in.managed = ZulManager::isAppManaged();
    // Just the value 3 counts as blocked. A policy that is not a number converts to 0 and leaves
    // the Notifications row visible.
    in.lockScreenNotificationsBlocked = ZulManager::lockScreenNotificationPolicy().toInt() == 3;
    in.smimeEnabled = account() && account()->smimeEnabledValue();
    // Without the hook, offline files count as not allowed and their row is left out.
    in.offlineDocumentsAllowed = screens_.offlineFiles.allowed && screens_.offlineFiles.allowed();
    in.personalCalendarOverlay = FeatureManager::dqp2621_PersonalCalendarOverlay();
    // Any idiom other than Pad is treated as a phone.
    in.iPhone = ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad;
    in.contactExportEnabled = ZulManager::enableContactExport();
    in.buildTarget = FeatureManager::buildTarget();
    in.hasDisabledFeatures = !FeatureManager::featureFlagsTurnedOffFromOn().isEmpty();
    return in;
}

// A section that has not been built yields a shared empty list, so the table sees zero rows. The
// reference points into rows_, and rebuild() replaces what it refers to, so it should not be held
// across one.
const std::vector<SettingsRow>& SettingsViewController::rows(SettingsSection section) const {
    static const std::vector<SettingsRow> none;
    const auto found = rows_.find(section);
    return found != rows_.end() ? found->second : none;
}

// Replaces just the stored list; the table still shows the old rows until it is reloaded. Reload
// soon after, because the row callbacks already answer from the new list.
void SettingsViewController::rebuild(SettingsSection section) {
    rows_[section] = SettingsRows::rowsForSection(section, inputs(), supportBuilt_);
}

void SettingsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setSectionFooterHeight(0);
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    // Support is missing here on purpose of order: supportBuilt_ is set in updateSettings, which
    // builds that section then.
    for (auto section : {SettingsSection::Mail, SettingsSection::Calendar, SettingsSection::Contacts,
                         SettingsSection::General, SettingsSection::About, SettingsSection::Export})
        rebuild(section);
    // The value may change while the app is in the background, and coming back to the foreground
    // does not call viewWillAppear, so the text is refreshed from here as well.
    foregroundObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification), nullptr,
        fnd::DispatchQueue::main(), ui::weakAction(this, [](SettingsViewController& self) {
            self.updateAutoRefreshText(self.isBackgroundFetchOn());
        }));
}

void SettingsViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true);
    // Screens opened from this one can change both values, so they are read again at each
    // appearance.
    updateAutoRefreshText(isBackgroundFetchOn());
    updateOfflineFileStorageDetailText();
}

// The hook decides when there is one, even if it answers false; the account's own column is the
// fallback, and no account reads as off.
bool SettingsViewController::isBackgroundFetchOn() {
    if (screens_.backgroundRefreshAvailable)
        return screens_.backgroundRefreshAvailable();
    const auto a = account();
    return a && a->autoRefreshValue();
}

void SettingsViewController::updateAutoRefreshText(bool on) {
    // cellForRow makes the cell if needed, so the text can be set before the table has asked for
    // the row.
    cellForRow(SettingsRow::AutoRefresh).detailTextLabel()->setText(onOff(on));
}

// Brings the screen up to date with the account and the server. Row lists are rebuilt first, then
// the cells that could show old values are corrected or dropped, and the reload comes last so that
// the table picks up both.
void SettingsViewController::updateSettings() {
    updateOfflineFileStorageDetailText();
    requestOooSettingsFromServer();
    // Must be set before the loop, because rebuild() passes it on and would otherwise leave
    // Support empty.
    supportBuilt_ = true;
    for (auto section : {SettingsSection::Mail, SettingsSection::Contacts, SettingsSection::Support})
        rebuild(section);
    // The switch cell is kept and corrected in place, unlike the cells below, which makeCell
    // builds again with current values.
    if (auto it = cells_.find(SettingsRow::SMime); it != cells_.end())
        static_cast<SwitchCell&>(*it->second)
            .enabledSwitch()
            ->setOn(account() && account()->smimeEnabledValue());
    // Erasing is enough to refresh these rows: the next request from the table finds no cell and
    // makes a new one.
    cells_.erase(SettingsRow::SMimeSigning);
    cells_.erase(SettingsRow::SMimeEncryption);
    cells_.erase(SettingsRow::SyncMailPeriod);
    // Before the view exists there is nothing to reload; the table asks for its rows once it is
    // loaded.
    if (isViewLoaded())
        tableView()->reloadData();
}

// Drops every cell and lets them be made again, so that they take on the current text size. Most
// rows read their values back from the store, but the out-of-office text came from a server reply
// and would be lost.
void SettingsViewController::forceReloadTableView() {
    // The refresh and out-of-office values survive the rebuilt cells.
    QString autoRefresh, outOfOffice;
    std::shared_ptr<ui::View> outOfOfficeAccessory;
    if (auto it = cells_.find(SettingsRow::AutoRefresh); it != cells_.end())
        autoRefresh = it->second->detailTextLabel()->text();
    if (auto it = cells_.find(SettingsRow::OutOfOffice); it != cells_.end()) {
        outOfOffice = it->second->detailTextLabel()->text();
        outOfOfficeAccessory = it->second->accessoryView();
    }
    // Noted before the clear, and restored just for cells that existed, so that no cell is made
    // here without need.
    const bool hadOutOfOffice = cells_.count(SettingsRow::OutOfOffice) > 0;
    const bool hadAutoRefresh = cells_.count(SettingsRow::AutoRefresh) > 0;
    cells_.clear();
    if (hadAutoRefresh)
        cellForRow(SettingsRow::AutoRefresh).detailTextLabel()->setText(autoRefresh);
    if (hadOutOfOffice) {
        // makeCell gives this row an empty text, so both the text and the accessory view are put
        // back by hand.
        auto& cell = cellForRow(SettingsRow::OutOfOffice);
        cell.detailTextLabel()->setText(outOfOffice);
        cell.setAccessoryView(outOfOfficeAccessory);
    }
    if (!isViewLoaded())
        return;
    // Both heights follow the text size, so they are computed again before the reload lays out the
    // rows.
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
}

void SettingsViewController::scaleDynamicType() {
    forceReloadTableView();
}

QString SettingsViewController::onOff(bool on) {
    return fnd::localized(on ? u"On" : u"Off");
}

QString SettingsViewController::firstLastText(bool isFirstLast) {
    return fnd::localized(isFirstLast ? u"First, Last" : u"Last, First");
}

// Makes a new cell with the row's current value and does not store it; cellForRow does that.
// Switch rows are handled first, then rows with a value text, and the default covers rows that
// show a title alone.
std::shared_ptr<ui::TableViewCell> SettingsViewController::makeCell(SettingsRow row) {
    const QString title = SettingsRows::titleForRow(row);
    const auto a = account();
    if (SettingsRows::isSwitchRow(row)) {
        // Without the hook the switch shows off.
        const bool value = screens_.switches.stored && screens_.switches.stored(row, a);
        auto cell = SwitchCell::settingsSwitchCellWithText(
            title, value, ui::weakAction(this, [row](SettingsViewController& self, SwitchView& view) {
                // The row is captured by value, and the position is read from the view at the
                // moment of the change.
                self.switchChanged(row, view.isOn());
            }));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // Other switches are identified by prefix and title, such as "settingsSwitch:Show
        // Pictures" in English. The title is localized, so these identifiers change with the
        // language, while the conversation switch has a fixed one.
        cell->enabledSwitch()->setAccessibilityIdentifier(
            row == SettingsRow::OrganizeByThread ? QString::fromUtf16(kOrganizeByThreadCellIdentifier)
                                                 : u"settingsSwitch:"_s + title);
        return cell;
    }
    switch (row) {
    case SettingsRow::SyncMailPeriod: {
        auto cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title,
            MailPeriodViewController::getSyncMailPeriodText(a ? a->emailSyncFilter().toLongLong() : 0));
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        return cell;
    }
    case SettingsRow::SMimeSigning:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title, onOff(a && a->smimeSignMessagesValue()));
    case SettingsRow::SMimeEncryption:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title, onOff(a && a->smimeEncryptMessagesValue()));
    case SettingsRow::AutoRefresh:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(title,
                                                                               onOff(isBackgroundFetchOn()));
    case SettingsRow::OfflineStorage: // its size text follows once made
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(title, QString());
    // The text stays empty until requestOooSettingsFromServer or one of its reply handlers fills
    // it.
    case SettingsRow::OutOfOffice: {
        auto cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(title, {});
        cell->setAccessibilityIdentifier(QString::fromUtf16(kOutOfOfficeCellIdentifier));
        return cell;
    }
    case SettingsRow::WorkWeekStartsOn: {
        // Without an account the day shown is 2, which is also the fallback of
        // selectedIndexForWeekday.
        auto cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title, DateCalculation::stringForCalendarWeekday(a ? a->initialWorkWeekStartsOnDay() : 2));
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        return cell;
    }
    case SettingsRow::ContactsSortOrder:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title, firstLastText(Settings::isContactsSortOrderFirstLast()));
    case SettingsRow::ContactsDisplayOrder:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            title, firstLastText(Settings::isContactsDisplayOrderFirstLast()));
    case SettingsRow::Version: {
        const QString key =
            FeatureManager::isDebugBuild() ? u"CFBundleShortVersionString"_s : u"CFBundleVersion"_s;
        auto cell = TableViewCellStyleFactories::settingsCellWithTextDetailText(
            title, fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).toString());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    default: {
        auto cell = TableViewCellStyleFactories::settingsPushCellWithText(title);
        if (row == SettingsRow::Account)
            cell->setAccessibilityIdentifier(QString::fromUtf16(kAccountCellIdentifier));
        else if (row == SettingsRow::PrivacyPolicy)
            cell->setAccessibilityIdentifier(QString::fromUtf16(kPrivacyPolicyCellIdentifier));
        return cell;
    }
    }
}

ui::TableViewCell& SettingsViewController::cellForRow(SettingsRow row) {
    // The lookup inserts an empty entry for an unknown row, which is filled at once. The returned
    // reference is valid while the entry stays in cells_, so do not keep it across updateSettings
    // or forceReloadTableView.
    auto& cell = cells_[row];
    if (!cell) {
        cell = makeCell(row);
        // Done after the cell has been stored, because the update looks it up in cells_. Called
        // from within makeCell it would find an empty entry and return.
        if (row == SettingsRow::OfflineStorage)
            updateOfflineFileStorageDetailText();
    }
    return *cell;
}

void SettingsViewController::saveContext() {
    if (!context_)
        return;
    // A failed save is logged and nothing more: the caller is not told, and the change stays in
    // memory. The switch rows use their own save, which does undo and report.
    if (const auto saved = context_->save(); !saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), saved.error().code());
}

// Sends a toggle down one of three ways: delayed for attachments, through a confirmation for local
// contacts, and straight to applySwitch for the rest.
void SettingsViewController::switchChanged(SettingsRow row, bool on) {
    switch (row) {
    case SettingsRow::PrefetchAttachments:
        // Only the last of quick toggles is stored, once; also when the screen has gone by then.
        pendingPrefetch_.cancel();
        // Each toggle cancels the one waiting and starts the delay again. On, off, on in quick
        // succession gives two cancelled blocks and one write of on. The hook and the account are
        // captured now, because neither can be fetched from a screen that has gone.
        pendingPrefetch_ = fnd::DispatchQueue::main()->asyncAfter(
            kPrefetchDelay, [weak = std::weak_ptr<SettingsViewController>(
                                 std::static_pointer_cast<SettingsViewController>(shared_from_this())),
                             change = screens_.switches.change, a = account(), on] {
                // A living screen goes through applySwitch, which can show a refusal. Otherwise
                // the copied hook stores the value and its outcome is dropped, as there is no
                // screen left to show it.
                if (const auto self = weak.lock())
                    self->applySwitch(SettingsRow::PrefetchAttachments, on);
                else if (change)
                    (void)change(SettingsRow::PrefetchAttachments, on, a);
            });
        break;
    case SettingsRow::AutoSyncToLocalContacts:
        onAutoSyncToLocalContactsSwitchChanged(on);
        break;
    default:
        applySwitch(row, on);
        break;
    }
}

// Hands the new value to the change hook and then makes the screen agree with the outcome: a
// refusal moves the switch back and explains why, a success refreshes the rows that depend on it.
void SettingsViewController::applySwitch(SettingsRow row, bool on) {
    if (!screens_.switches.change)
        return;
    const auto a = account();
    if (const fnd::Status changed = screens_.switches.change(row, on, a); !changed) {
        // The value is read back from the store instead of being taken as the opposite of `on`, so
        // the switch shows what is really kept. The cast holds for the rows that reach this
        // method, which all have a SwitchCell.
        if (const auto cell = cells_.find(row); cell != cells_.end() && screens_.switches.stored)
            static_cast<SwitchCell&>(*cell->second)
                .enabledSwitch()
                ->setOn(screens_.switches.stored(row, a), true);
        ViewControllerAlertController::presentAlertFromViewController(
            *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                       fnd::localized(u"Can't Save Setting"), changed.error().localizedDescription()));
        return;
    }
    switch (row) {
    case SettingsRow::SMime:
        // The Signing and Encrypt rows appear or vanish with this switch. The hook has already
        // written the account, so inputs() sees the new value; the reload must follow, as the
        // number of rows has changed.
        rebuild(SettingsSection::Mail);
        tableView()->reloadData();
        break;
    case SettingsRow::WeekNumber:
        tableView()->reloadData();
        break;
    default:
        break;
    }
}

void SettingsViewController::onSyncPeriodClosed(int original, int chosen) {
    // Closing the picker without a new choice neither saves nor starts a sync.
    if (original == chosen)
        return;
    const auto a = account();
    if (!a)
        return;
    TVN_LOG(TVNLOG_INFO, u"Sync period changed from %d to %d - reissuing ping to start sync on inbox",
            original, chosen);
    // The filter is kept as text and read back with toLongLong. It is written and saved before the
    // folders are synchronized, so that the sync can find the new period.
    a->setEmailSyncFilter(QString::number(chosen));
    saveContext();
    if (screens_.syncAutoUpdateFolders)
        screens_.syncAutoUpdateFolders(a->accountId());
    cellForRow(SettingsRow::SyncMailPeriod)
        .detailTextLabel()
        ->setText(MailPeriodViewController::getSyncMailPeriodText(chosen));
}

// Serves both order screens; sortOrder chooses which of the two settings is read, written and
// reported.
void SettingsViewController::onContactsOrderChanged(bool sortOrder, bool isFirstLast) {
    const bool stored =
        sortOrder ? Settings::isContactsSortOrderFirstLast() : Settings::isContactsDisplayOrderFirstLast();
    // Listeners and analytics hear of real changes only, while the row's text below is set in
    // either case.
    if (isFirstLast != stored) {
        if (sortOrder)
            Settings::setContactsSortOrderFirstLast(isFirstLast);
        else
            Settings::setContactsDisplayOrderFirstLast(isFirstLast);
        if (screens_.contactsOrderChanged)
            screens_.contactsOrderChanged(sortOrder);
        // Either the hook may be missing or it may return null; both mean that nothing is sent.
        if (const auto analytics = screens_.analytics ? screens_.analytics() : nullptr) {
            if (sortOrder)
                analytics->sendContactsSortOrder(isFirstLast);
            else
                analytics->sendContactsDisplayOrder(isFirstLast);
        }
    }
    cellForRow(sortOrder ? SettingsRow::ContactsSortOrder : SettingsRow::ContactsDisplayOrder)
        .detailTextLabel()
        ->setText(firstLastText(isFirstLast));
}

// ----------------------------------------------------------------------------------- out of office

void SettingsViewController::requestOooSettingsFromServer() {
    // Starts the out-of-office fetch, or leaves a running one alone. The row is cleared first, so
    // an old value is not taken for the current one.
    auto& cell = cellForRow(SettingsRow::OutOfOffice);
    cell.detailTextLabel()->setText(QString());
    cell.setSelected(false);
    // The handle doubles as the mark of a running fetch, so two calls in a row lead to one
    // request. Every way a fetch can end must therefore reset it, or the row could not be fetched
    // again.
    if (asyncOperationHandle_)
        return; // a fetch is running; its reply fills the row
    TableViewCellUtils::showActivityIndicator(cell);
    // While this state lasts, taps on the row are ignored.
    outOfOfficeState_ = OutOfOfficeState::Loading;
    const auto a = account();
    fnd::Error error;
    if (a && screens_.requestOutOfOffice) {
        // The callbacks hold the screen until they have run.
        auto self = std::static_pointer_cast<SettingsViewController>(shared_from_this());
        // Both callbacks move to the main queue before they touch the screen. That also settles
        // the order: even a callback that runs before this call returns has its reset queued until
        // after the assignment here, so a finished request cannot leave its handle behind.
        asyncOperationHandle_ = screens_.requestOutOfOffice(
            [self](const std::shared_ptr<AsyncOperationRequest>&,
                   const std::shared_ptr<SettingsResponse>& reply) {
                TVN_LOG(TVNLOG_DETAIL, u"SuccessCallback entry");
                fnd::DispatchQueue::main()->async([self, reply] {
                    // Reset before the reply is handled, so that the row is free for a new fetch
                    // from then on.
                    self->asyncOperationHandle_.reset();
                    self->onOutOfOfficeReply(reply);
                });
            },
            [self](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failure) {
                TVN_LOG(TVNLOG_ERROR, u"In failure callback errorDomain=%@, errorCode=%ld", failure.domain(),
                        failure.code());
                fnd::DispatchQueue::main()->async([self] {
                    self->asyncOperationHandle_.reset();
                    self->onOutOfOfficeFailedForReason(fnd::localized(u"Unavailable"));
                });
            },
            a->accountId(), &error);
    }
    // The request counts as issued when there is a handle and no error domain. A missing account
    // or hook leaves the handle empty and ends in the failure below.
    if (asyncOperationHandle_ && error.domain().isEmpty()) {
        TVN_LOG(TVNLOG_INFO, u"Issued request for OOO information to server, waiting for response");
        return;
    }
    asyncOperationHandle_.reset();
    TVN_LOG(TVNLOG_ERROR, u"Failed to issue OOO request with errorDomain=%@, errorCode=%ld", error.domain(),
            error.code());
    // A missing network is named as such; other failures to issue the request read as unavailable.
    // In both cases the row can be tapped to try again.
    onOutOfOfficeFailedForReason(
        fnd::localized(ErrorEasErrors::isActiveSyncNoNetworkError(error) ? u"Offline" : u"Unavailable"));
}

void SettingsViewController::onOutOfOfficeReply(const std::shared_ptr<SettingsResponse>& reply) {
    const auto& oof = reply ? reply->oof() : nullptr;
    // The data is used when the reply and its out-of-office part both have status 1 and the part
    // carries settings. Every other branch falls out of the chain to the failure at the end,
    // including a good reply with no such part, which is not logged.
    if (!reply || reply->status() != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get OOO object in settings");
    } else if (oof && oof->status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get OOO core settings");
    } else if (oof && !oof->get) {
        TVN_LOG(TVNLOG_ERROR, u"OOO part of settings request failed with status %ld", oof->status);
    } else if (oof) {
        // Kept for the out-of-office screen, which a tap opens only when the state is Loaded and
        // this object exists.
        oooSettings_ = std::make_shared<OutOfOfficeWrapper>(*oof->get);
        auto& cell = cellForRow(SettingsRow::OutOfOffice);
        TableViewCellUtils::hideActivityIndicator(cell);
        cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
        outOfOfficeState_ = OutOfOfficeState::Loaded;
        cell.detailTextLabel()->setText(onOff(oooSettings_->currentlyOutOfOffice()));
        return;
    }
    onOutOfOfficeFailedForReason(fnd::localized(u"Unavailable"));
}

void SettingsViewController::onOutOfOfficeFailedForReason(const QString& reason) {
    auto& cell = cellForRow(SettingsRow::OutOfOffice);
    TableViewCellUtils::hideActivityIndicator(cell);
    cell.detailTextLabel()->setText(reason);
    // Makes the next tap on the row start a new fetch instead of opening the screen.
    outOfOfficeState_ = OutOfOfficeState::Failed;
}

void SettingsViewController::onOutOfOfficeSaved(const OutOfOfficeWrapper& saved) {
    // The row follows the saved object directly, without asking the server again.
    cellForRow(SettingsRow::OutOfOffice).detailTextLabel()->setText(onOff(saved.currentlyOutOfOffice()));
    if (const auto analytics = screens_.analytics ? screens_.analytics() : nullptr)
        analytics->sendSettingMailOutofOfficeEventWithStatus(saved.currentlyOutOfOffice());
    // Replaces the fetched settings, so that opening the screen again starts from what was just
    // saved.
    oooSettings_ = std::make_shared<OutOfOfficeWrapper>(saved);
}

void SettingsViewController::onClose() {
    ui::TableViewController::onClose();
    // The callbacks hold the screen through a shared_ptr, so a fetch left running would keep a
    // closed screen alive until it ended.
    if (asyncOperationHandle_) {
        TVN_LOG(TVNLOG_DETAIL, u"Cancelling http request for ooo settings");
        asyncOperationHandle_->cancelOperation();
        asyncOperationHandle_.reset();
    }
}

// ---------------------------------------------------------------------------------- offline files

void SettingsViewController::updateOfflineFileStorageDetailText() {
    // Looks the cell up without making it: cellForRow calls this method itself, and the row may
    // not be on screen at all.
    const auto found = cells_.find(SettingsRow::OfflineStorage);
    if (found == cells_.end() || !found->second)
        return; // built with its text when first shown
    ui::TableViewCell& cell = *found->second;
    const auto a = account();
    cell.detailTextLabel()->setText(FileAttachment::totalOfflineFileAttachmentSizeForAccount(a));
    // A failed query counts as no files, which leaves the row looking disabled.
    const bool any =
        !FileAttachment::offlineFileAttachmentsForAccount(a).value_or(FileAttachment::Attachments()).empty();
    // Without files the row neither highlights nor uses the action colour, matching the tap
    // handler, which then shows no sheet.
    cell.setSelectionStyle(any ? ui::TableViewCellSelectionStyle::Default
                               : ui::TableViewCellSelectionStyle::None);
    cell.detailTextLabel()->setTextColor(any ? ColorUtils::AppPrimaryActionColor()
                                             : ColorUtils::AppDisabledActionColor());
}

void SettingsViewController::onOfflineStorageCellTapped(const ui::IndexPath& indexPath,
                                                        ui::TableView& tableView) {
    const auto a = account();
    ui::NavigationController* navigation = navigationController();
    // Asked again at the tap, because the files may have changed since the row was drawn.
    const bool any =
        !FileAttachment::offlineFileAttachmentsForAccount(a).value_or(FileAttachment::Attachments()).empty();
    if (any && navigation && screens_.offlineFiles.purgeAll) {
        auto sheet = CustomActionSheet::alertControllerWithTitle(
            fnd::localized(
                u"Attachments that were saved as Offline Files are using %@ of storage on your device.")
                .replace(u"%@"_s, FileAttachment::totalOfflineFileAttachmentSizeForAccount(a)),
            QString());
        std::weak_ptr<SettingsViewController> weak =
            std::static_pointer_cast<SettingsViewController>(shared_from_this());
        // The hook is copied into the action, so the files are removed even if the screen has gone
        // by then. Just the refresh of the row's text depends on the weak pointer.
        const auto purgeAll = screens_.offlineFiles.purgeAll;
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Remove All Offline Files"), CustomActionSheetAction::StyleDestructive,
            [weak, purgeAll](CustomActionSheetAction&) {
                purgeAll([weak] {
                    if (const auto self = weak.lock())
                        self->updateOfflineFileStorageDetailText();
                });
            }));
        // A phone shows the sheet over the whole navigation view; elsewhere it is a popover that
        // points at the tapped row.
        if (DeviceUtils::iPhone())
            sheet->showInView(*navigation->view());
        else
            sheet->showFromIndexPath(indexPath, tableView, ui::PopoverArrowDirectionAny, true);
    }
    // Runs whether or not a sheet was shown, so the row does not stay highlighted.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// ------------------------------------------------------------------------------------- work week

qint64 SettingsViewController::selectedIndexForWeekday(qint64 weekday) {
    // Translates a weekday into its position in the picker, whose options are listed as 7, 1, 2.
    // Day 7 is position 0, day 1 position 1 and day 2 position 2; the two lists have to be changed
    // together.
    switch (weekday) {
    case 7:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    // Any other day, for example 5, is logged and selects position 2, the same as day 2.
    default:
        TVN_LOG(TVNLOG_ERROR, u"Invalid work week starts day %ld received. Restoring the index to Monday",
                weekday);
        return 2;
    }
}

void SettingsViewController::presentWorkWeekStartsViewController() {
    ui::NavigationController* navigation = navigationController();
    const auto a = account();
    if (!navigation || !a)
        return;
    auto picker = std::make_shared<SelectOptionsViewController>();
    picker->setTitle(fnd::localized(u"Work Week Starts On"));
    std::vector<RowOption> options;
    // The order is what selectedIndexForWeekday counts on. Each option carries its weekday as the
    // value, so the result does not depend on the position.
    for (int weekday : {7, 1, 2})
        options.push_back(
            RowOption::optionWithText(DateCalculation::stringForCalendarWeekday(weekday), weekday));
    picker->setRowOptions(std::move(options));
    // The stored value itself, so that an invalid one is seen (and logged) here.
    picker->setSelectedIndex(selectedIndexForWeekday(a->calendarWorkWeekStartsOnDayValue()));
    // The choice is taken over when the picker is left, not at each tap in it, and through a weak
    // action, so the picker does not keep this screen alive.
    picker->setPopTarget(weak_from_this(), ui::weakAction(this, [](SettingsViewController& self,
                                                                   SelectOptionsViewController& closed) {
                             self.selectWorkWeekStartsDay(closed);
                         }));
    navigation->pushViewController(picker, true);
}

void SettingsViewController::selectWorkWeekStartsDay(SelectOptionsViewController& picker) {
    // This is the weekday number, not the position: choosing the first option gives 7, not 0. An
    // invalid or null value leaves the account as it is.
    const QVariant value = picker.valueForSelectedIndex();
    if (!value.isValid() || value.isNull()) {
        TVN_LOG(TVNLOG_ERROR, u"Start day returned for is nil");
        return;
    }
    const int day = value.toInt();
    if (!DateCalculation::isValidWorkWeekStartsOnDay(day)) {
        TVN_LOG(TVNLOG_ERROR, u"Start day returned invalid value %ld", qint64(day));
        return;
    }
    const auto a = account();
    // Compared with the same accessor that makeCell uses for the row's text, so picking the day
    // already shown saves and posts nothing.
    if (!a || day == a->initialWorkWeekStartsOnDay())
        return;
    a->setCalendarWorkWeekStartsOnDayValue(day);
    saveContext();
    cellForRow(SettingsRow::WorkWeekStartsOn)
        .detailTextLabel()
        ->setText(DateCalculation::stringForCalendarWeekday(day));
    // Posted after the account has the new day, so an observer that reads it gets the new value.
    fnd::NotificationCenter::defaultCenter().post(u"CalendarWorkWeekStartsOnSettingChanged"_s);
}

// Makes the screens that need nothing beyond this class and its hooks. Null means that the row has
// none of these, and didSelectRowAtIndexPath then looks in screens_.pushed.
std::shared_ptr<ui::ViewController> SettingsViewController::pushedScreen(SettingsRow row) {
    switch (row) {
    case SettingsRow::ContactsSortOrder:
    case SettingsRow::ContactsDisplayOrder: {
        // One screen class serves both rows. The flag is captured in the callback, so the answer
        // goes back to the right setting.
        const bool sortOrder = row == SettingsRow::ContactsSortOrder;
        return std::make_shared<ContactsOrderSettingViewController>(
            ui::TableViewStyle::Grouped,
            sortOrder ? Settings::isContactsSortOrderFirstLast()
                      : Settings::isContactsDisplayOrderFirstLast(),
            SettingsRows::titleForRow(row),
            ui::weakAction(this, [sortOrder](SettingsViewController& self, bool isFirstLast) {
                self.onContactsOrderChanged(sortOrder, isFirstLast);
            }));
    }
    case SettingsRow::Labs:
        return std::make_shared<TekuMailLabsViewController>(ui::TableViewStyle::Grouped);
    case SettingsRow::Signature:
        return std::make_shared<SignatureViewController>(account());
    case SettingsRow::SMimeSigning:
        return std::make_shared<SMimeSigningSettingsVC>(
            account(),
            ui::weakAction(this,
                           [](SettingsViewController& self) {
                               // The callback carries no value, so the account is read again; the
                               // row then shows what is stored, including after a change that was
                               // not kept.
                               const auto a = self.account();
                               self.cellForRow(SettingsRow::SMimeSigning)
                                   .detailTextLabel()
                                   ->setText(onOff(a && a->smimeSignMessagesValue()));
                           }),
            screens_.certificateDetailsScreen);
    case SettingsRow::SMimeEncryption:
        return std::make_shared<SMimeEncryptionSettingsVC>(
            account(),
            ui::weakAction(this,
                           [](SettingsViewController& self) {
                               const auto a = self.account();
                               self.cellForRow(SettingsRow::SMimeEncryption)
                                   .detailTextLabel()
                                   ->setText(onOff(a && a->smimeEncryptMessagesValue()));
                           }),
            screens_.certificateDetailsScreen);
    case SettingsRow::Notifications:
        return std::make_shared<NotificationSettingsViewController>(account(), screens_.notifications);
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------------------------------------ table

qsizetype SettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Has to match the number of SettingsSection values, because the callbacks below cast the
    // section index straight to that type.
    return 7;
}

qsizetype SettingsViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return qsizetype(rows(static_cast<SettingsSection>(section)).size());
}

std::shared_ptr<ui::TableViewCell>
SettingsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto& list = rows(static_cast<SettingsSection>(indexPath.section));
    // An index outside the current list gets a blank cell instead of reading past its end.
    if (indexPath.row < 0 || indexPath.row >= qsizetype(list.size()))
        return std::make_shared<ui::TableViewCell>();
    // The first call makes the cell if needed, the second line fetches the shared_ptr that the
    // table takes. The same cell object is returned each time; cells are not recycled between
    // rows.
    cellForRow(list[size_t(indexPath.row)]);
    return cells_[list[size_t(indexPath.row)]];
}

std::shared_ptr<ui::View> SettingsViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                         qsizetype section) {
    return std::make_shared<TableSectionHeader>(&tableView, SettingsRows::headerForSection(section));
}

// Deals with the rows that need special handling one after another, each ending in a return, then
// tries pushedScreen and last the map of supplied screens. The order matters just at the end: a
// screen made by pushedScreen wins over an entry in the map.
void SettingsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) {
    const auto& list = rows(static_cast<SettingsSection>(indexPath.section));
    if (indexPath.row < 0 || indexPath.row >= qsizetype(list.size()))
        return;
    // Copied by value, so it stays right even if the section's list is replaced while the tap is
    // handled.
    const SettingsRow row = list[size_t(indexPath.row)];
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (row == SettingsRow::Account) {
        if (screens_.accountScreen && account())
            presentInNavigation(screens_.accountScreen(account()));
        return;
    }
    if (row == SettingsRow::OutOfOffice) {
        // The row acts by the state of the fetch: a tap does nothing while it is loading, starts
        // it again after a failure, and opens the settings once they are there.
        switch (outOfOfficeState_) {
        case OutOfOfficeState::Loading:
            return;
        case OutOfOfficeState::Failed:
            requestOooSettingsFromServer();
            return;
        case OutOfOfficeState::Loaded: {
            const auto a = account();
            if (!screens_.outOfOfficeScreen || !a || !oooSettings_)
                return;
            // The screen is given the settings already fetched, and reports a save back through a
            // weak action, which updates the row and the kept object.
            auto screen = screens_.outOfOfficeScreen(
                a->accountId(), *oooSettings_,
                ui::weakAction(this, [](SettingsViewController& self, const OutOfOfficeWrapper& saved) {
                    self.onOutOfOfficeSaved(saved);
                }));
            presentInNavigation(screen);
            return;
        }
        }
    }
    if (row == SettingsRow::OfflineStorage) {
        onOfflineStorageCellTapped(indexPath, tableView);
        return;
    }
    if (row == SettingsRow::WorkWeekStartsOn) {
        presentWorkWeekStartsViewController();
        return;
    }
    if (row == SettingsRow::RequestMailHelp) {
        presentRequestHelpEmail();
        return;
    }
    if (row == SettingsRow::AutoRefresh) {
        if (!screens_.autoRefreshFolders || !account())
            return;
        // The hook may return null, in which case the tap opens nothing.
        if (auto screen = screens_.autoRefreshFolders(account(), isBackgroundFetchOn()))
            navigation->pushViewController(screen, true);
        return;
    }
    if (row == SettingsRow::SendFeedback) {
        if (screens_.feedbackScreen)
            presentInNavigation(screens_.feedbackScreen(account()));
        return;
    }
    if (row == SettingsRow::ExportSettings) {
        presentExportSettingsSheet(indexPath, tableView);
        return;
    }
    if (row == SettingsRow::SyncMailPeriod) {
        const auto a = account();
        // Unlike the picker's other inputs, the account is essential here: both the current filter
        // and the limit on the choices are taken from it.
        if (!a) {
            TVN_LOG(TVNLOG_ERROR, u"Account returned nil when trying to set mail sync period");
            return;
        }
        auto picker = std::make_shared<MailPeriodViewController>(
            a->emailSyncFilter().toLongLong(), MailPeriodViewController::syncFilterLimitForAccount(a),
            nullptr, ui::weakAction(this, [](SettingsViewController& self, int original, int chosen) {
                self.onSyncPeriodClosed(original, chosen);
            }));
        picker->setTitle(SettingsRows::titleForRow(row));
        navigation->pushViewController(picker, true);
        return;
    }
    if (auto screen = pushedScreen(row)) {
        navigation->pushViewController(screen, true);
        return;
    }
    // Switch rows and the version row also get this far when tapped. They have no screen, so they
    // end here unless the map holds an entry for them.
    const auto maker = screens_.pushed.find(row);
    if (maker == screens_.pushed.end() || !maker->second)
        return;
    if (auto screen = maker->second(account()))
        navigation->pushViewController(screen, true);
}

// Accepts null, so callers can pass on the result of a hook without checking it. The screen is
// wrapped in a navigation controller of its own, because it is presented over this one instead of
// being pushed.
void SettingsViewController::presentInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
    ui::NavigationController* navigation = navigationController();
    if (!screen || !navigation)
        return;
    auto wrapper = std::make_shared<AppNavigationController>(screen);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    navigation->presentViewController(wrapper, true);
}

void SettingsViewController::presentExportSettingsSheet(const ui::IndexPath& indexPath,
                                                        ui::TableView& tableView) {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto sheet =
        CustomActionSheet::alertControllerWithTitle(fnd::localized(u"SettingsExportDescription"), QString());
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Export"), CustomActionSheetAction::StyleDefault,
        ui::weakAction(this, [](SettingsViewController& self) {
            // The hook is checked when Export is tapped, so the sheet appears even if there is
            // none, and the action then does nothing.
            if (self.screens_.exportSettings)
                self.screens_.exportSettings(self.account());
        })));
    // A popover needs an anchor and takes the tapped row; otherwise the sheet is shown in the
    // navigation controller's view.
    if (NavigationControllerActionSheets::actionSheetsInPopover(*navigation))
        sheet->showFromIndexPath(indexPath, tableView, ui::PopoverArrowDirectionAny, true);
    else
        sheet->showInView(*navigation->view());
}
