// The mail client's settings screen: seven sections (general, mail, calendar, contacts, support,
// about, export) of switches that store a setting at once, rows showing a value and opening a
// screen, and rows starting an action, for the logged-on account.
//
// Which rows each section shows comes from SettingsRows (policies, feature flags, the device kind
// and the account's S/MIME switch), kept per screen. The Account row presents the sign-on screen of
// the account; Sync Mail Period pushes the period picker and stores its choice on the account, then
// has the account's folders synchronised. Auto Refresh pushes the folder selector in its
// auto-refresh mode and shows whether background refresh is on (read again when the screen appears
// and when the application returns to the foreground); Send Feedback presents the feedback screen;
// Export Settings offers the export by mail in an action sheet. Rows whose screens other areas make
// go through SettingsScreens; a row without one does nothing. Main thread only.
#pragma once

#include "activesync/ascontroller/ASController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"
#include "ui/settings/NotificationSettingsViewController.h"
#include "ui/settings/SMimeSettingsViewControllers.h"
#include "ui/settings/SettingsSwitches.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class AnalyticsManager;
class AsyncOperationHandle;
class MessageItem;
class OutOfOfficeWrapper;
class SelectOptionsViewController;
class StatusView;
class SwitchCell;
class TKExchangeAccount;

enum class SettingsSection { General = 0, Mail, Calendar, Contacts, Support, About, Export };

// Row kinds in their section's order.
enum class SettingsRow {
    Account,
    Notifications,
    AutoRefresh,
    OutOfOffice,
    PromptForDelete,
    OrganizeByThread,
    PrefetchAttachments,
    AutoLoadInlineImages,
    SyncMailPeriod,
    SpellChecking,
    SMime,
    SMimeSigning,
    SMimeEncryption,
    OfflineStorage,
    Signature,
    WeekNumber,
    PersonalCalendar,
    WorkWeekStartsOn,
    ContactsSortOrder,
    ContactsDisplayOrder,
    AutoSyncToLocalContacts,
    SendFeedback,
    RequestMailHelp,
    Labs,
    DisabledFeatures,
    Version,
    LegalNotices,
    PrivacyPolicy,
    ExportSettings,
};

// The rows' rules without a window.
struct SettingsRows {
    struct Inputs {
        bool managed = false;
        bool lockScreenNotificationsBlocked = false;
        bool smimeEnabled = false;
        bool offlineDocumentsAllowed = false;
        bool personalCalendarOverlay = false;
        bool iPhone = true;
        bool contactExportEnabled = false;
        int buildTarget = 0;
        bool hasDisabledFeatures = false;
    };
    // The rows of a section; Support is empty until `withSupport`.
    static std::vector<SettingsRow> rowsForSection(SettingsSection section, const Inputs& inputs,
                                                   bool withSupport);
    static QString titleForRow(SettingsRow row);
    static bool isSwitchRow(SettingsRow row);
    // The rows whose screen comes from SettingsScreens::pushed (the table makes or presents the
    // others itself or through hooks of their own, or they hold a switch).
    static std::vector<SettingsRow> rowsWithPushedScreens();
    // The header ("GENERAL" ...; empty for the export section).
    static QString headerForSection(qsizetype section);
};

// What the settings screen's rows need: the logged-on account, the switches' settings service, the
// account controller's requests, and the screens of other areas the rows open (each made anew; null:
// the row does nothing). The application's composition fills it once; tests give recording ones.
struct SettingsScreens {
    using Maker =
        std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<TKExchangeAccount>&)>;
    // The screens pushed for Personal Calendar, Disabled Features, Legal Notices and Privacy Policy.
    std::map<SettingsRow, Maker> pushed;
    // The logged-on account's id (null: the screen has no account).
    std::function<QString()> loggedOnAccountId;
    // What the switch rows show and change (null: the switches show off and change nothing).
    SettingsSwitches switches;
    // The process's usage-event sender as it is now (null, or answering null: no event is sent).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;
    // Export Settings: the account's settings exported by mail.
    std::function<void(const std::shared_ptr<TKExchangeAccount>&)> exportSettings;
    // Auto Refresh: the folder selector in its auto-refresh mode for the account, told whether
    // background refresh is on (pushed).
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<TKExchangeAccount>&,
                                                      bool backgroundRefreshOn)>
        autoRefreshFolders;
    // Whether the application's background refresh is available now. Null: the application has no
    // answer, and the account's autoRefresh says.
    std::function<bool()> backgroundRefreshAvailable;
    // Send Feedback: the feedback screen (presented in a navigation of its own, page sheet).
    Maker feedbackScreen;
    // The sign-on screen of the account (presented in a navigation of its own, page sheet).
    Maker accountScreen;
    // The account's folders synchronised after a new sync period.
    std::function<void(const QString& accountId)> syncAutoUpdateFolders;
    // The notification settings' tone player and calendar reminders.
    NotificationSettingsServices notifications;
    // The account's out-of-office settings asked of its server (callbacks on the main queue).
    std::function<std::shared_ptr<AsyncOperationHandle>(ASController::SettingsCallback,
                                                        ASController::SettingsFailureCallback,
                                                        const QString& accountId, fnd::Error* error)>
        requestOutOfOffice;
    // The out-of-office screen for the loaded settings (presented in a navigation of its own, page
    // sheet); it calls `saved` with what it stored. Null: the loaded row opens nothing.
    using OutOfOfficeSaved = std::function<void(const OutOfOfficeWrapper&)>;
    std::function<std::shared_ptr<ui::ViewController>(
        const QString& accountId, const OutOfOfficeWrapper& settings, OutOfOfficeSaved saved)>
        outOfOfficeScreen;
    // The help request's mail: the device's description and the compose screen for a prepared message.
    struct HelpRequest {
        std::function<QString()> coreBodyText;
        std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MessageItem>&,
                                                          const store::ManagedObjectContextPtr&)>
            composeWithMessage;
        ui::ModalPresentationStyle presentationStyle = ui::ModalPresentationStyle::PageSheet;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3] = *this;
            list(u"coreBodyText", coreBodyText);
            list(u"composeWithMessage", composeWithMessage);
            // Not hooks: `presentationStyle` (values).
        }
    } helpRequest;
    // The details screen of an S/MIME certificate (the certificate screens' area makes it).
    SMimeOperationSettingsVC::DetailsMaker certificateDetailsScreen;
    // The contact list told of a new name order (`sortOrder`: the sort order, else the display order).
    std::function<void(bool sortOrder)> contactsOrderChanged;
    // Offline files (the attachments area's): whether the policy allows them (null: the row is not
    // offered), and the removal of all of the logged-on account's (`done` on the main queue).
    struct OfflineFiles {
        std::function<bool()> allowed;
        std::function<void(std::function<void()> done)> purgeAll;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2] = *this;
            list(u"allowed", allowed);
            list(u"purgeAll", purgeAll);
        }
    } offlineFiles;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,
                                      _17] = *this;
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"switches", switches);
        list(u"analytics", analytics);
        list(u"exportSettings", exportSettings);
        list(u"autoRefreshFolders", autoRefreshFolders);
        list(u"backgroundRefreshAvailable", backgroundRefreshAvailable);
        list(u"feedbackScreen", feedbackScreen);
        list(u"accountScreen", accountScreen);
        list(u"syncAutoUpdateFolders", syncAutoUpdateFolders);
        list(u"notifications", notifications);
        list(u"requestOutOfOffice", requestOutOfOffice);
        list(u"outOfOfficeScreen", outOfOfficeScreen);
        list(u"helpRequest", helpRequest);
        list(u"certificateDetailsScreen", certificateDetailsScreen);
        list(u"contactsOrderChanged", contactsOrderChanged);
        list(u"offlineFiles", offlineFiles);
        // The screens of the rows whose screens come from the map (the table makes the others).
        for (const SettingsRow row : SettingsRows::rowsWithPushedScreens()) {
            const auto made = pushed.find(row);
            const QString name = u"pushed[" + SettingsRows::titleForRow(row) + u']';
            list(name, made != pushed.end() && made->second);
        }
    }
};

class SettingsViewController : public ui::TableViewController {
public:
    static constexpr auto kAccountCellIdentifier = u"kAccountCellIdentifier";
    static constexpr auto kOrganizeByThreadCellIdentifier = u"kOrganizeByThreadCellIdentifier";
    static constexpr auto kOutOfOfficeCellIdentifier = u"kOutOfOfficeCellIdentifier";
    static constexpr auto kPrivacyPolicyCellIdentifier = u"kPrivacyPolicyCellIdentifier";
    // Attachments prefetch is stored this long after the last toggle.
    static constexpr double kPrefetchDelay = 2.0;

    SettingsViewController(store::ManagedObjectContextPtr context, SettingsScreens screens);

    std::shared_ptr<TKExchangeAccount> account();
    const std::vector<SettingsRow>& rows(SettingsSection section) const;
    // The row's cell (made on first use).
    ui::TableViewCell& cellForRow(SettingsRow row);
    // The refresh the home menus send when the settings are shown.
    void updateSettings();
    void forceReloadTableView();
    void onSyncPeriodClosed(int original, int chosen);
    // The out-of-office row: 0 loading, 1 loaded (its settings kept), 2 failed.
    enum class OutOfOfficeState { Loading = 0, Loaded = 1, Failed = 2 };
    OutOfOfficeState outOfOfficeState() const { return outOfOfficeState_; }
    const std::shared_ptr<OutOfOfficeWrapper>& oooSettings() const { return oooSettings_; }
    void requestOooSettingsFromServer();
    // The out-of-office screen's save: the row and the kept settings follow.
    void onOutOfOfficeSaved(const OutOfOfficeWrapper& saved);
    // The Offline Files row: the size the account's offline files take, selectable only when there
    // are some; a tap on it offers to remove them all.
    void updateOfflineFileStorageDetailText();
    void onOfflineStorageCellTapped(const ui::IndexPath& indexPath, ui::TableView& tableView);
    // The work-week picker's row of a weekday (7, 1, 2; anything else Monday's row).
    static qint64 selectedIndexForWeekday(qint64 weekday);
    void selectWorkWeekStartsDay(SelectOptionsViewController& picker);
    void onClose() override;
    // Background refresh as the Auto Refresh row shows it, and the row's detail set to it.
    bool isBackgroundFetchOn();
    void updateAutoRefreshText(bool on);
    // Request Help via Email: the log bundle zipped on a worker, then the prepared mail in compose.
    void presentRequestHelpEmail();
    void presentRequestHelpEmailWithLogInformation(const QVariantMap& info, quint64 size,
                                                   const QString& body);
    // A contacts order screen's choice (`sortOrder`: the sort order, else the display order).
    void onContactsOrderChanged(bool sortOrder, bool isFirstLast);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    SettingsRows::Inputs inputs();
    void rebuild(SettingsSection section);
    std::shared_ptr<ui::TableViewCell> makeCell(SettingsRow row);
    void switchChanged(SettingsRow row, bool on);
    // The switch's change handed to SettingsScreens::switches; a refused one is shown in an alert
    // and the switch goes back to the stored value.
    void applySwitch(SettingsRow row, bool on);
    void saveContext();
    void onOutOfOfficeFailedForReason(const QString& reason);
    void onOutOfOfficeReply(const std::shared_ptr<SettingsResponse>& reply);
    void presentWorkWeekStartsViewController();
    // Export Settings: the sheet whose one action exports the account's settings by mail.
    void presentExportSettingsSheet(const ui::IndexPath& indexPath, ui::TableView& tableView);
    // A screen presented in a navigation of its own (page sheet) by this screen's navigation.
    void presentInNavigation(const std::shared_ptr<ui::ViewController>& screen);
    // Sync with Local Contacts (confirmed; the export or the removal of the device's copies).
    void onAutoSyncToLocalContactsSwitchChanged(bool on);
    void exportToLocalContactsWithAnimation();
    void exportToLocalContacts(const std::shared_ptr<StatusView>& overlay);
    void deleteLocalTekuMailContacts();
    void setLocalContactsSwitch(bool on);
    static QString onOff(bool on);
    static QString firstLastText(bool isFirstLast);
    // The screens of this area a row pushes; null for the others.
    std::shared_ptr<ui::ViewController> pushedScreen(SettingsRow row);

    store::ManagedObjectContextPtr context_;
    SettingsScreens screens_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::map<SettingsSection, std::vector<SettingsRow>> rows_;
    bool supportBuilt_ = false;
    std::map<SettingsRow, std::shared_ptr<ui::TableViewCell>> cells_;
    fnd::DispatchWorkItem pendingPrefetch_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
    OutOfOfficeState outOfOfficeState_ = OutOfOfficeState::Loading;
    std::shared_ptr<OutOfOfficeWrapper> oooSettings_;
    fnd::ObserverToken foregroundObserver_;
};
