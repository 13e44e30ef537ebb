// The mail client's settings screen: seven sections (general, mail, calendar, contacts, support,
// about, export) of switches that store a setting at once, rows showing a value and opening a
// screen, and rows starting an action, for the logged-on account.
//
// Which rows each section shows comes from SettingsRows (policies, feature flags, the device kind
// and the account's S/MIME switch), kept per screen. The Account row presents the sign-on screen of
// the account; Sync Mail Period pushes the period picker and stores its choice on the account, then
// has the account's folders synchronised. Rows whose screens other areas make go through
// SettingsScreens; a row without one does nothing. Main thread only.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"
#include "ui/settings/NotificationSettingsViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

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
    // The header ("GENERAL" ...; empty for the export section).
    static QString headerForSection(qsizetype section);
};

// The screens of other areas the rows open (each made anew; null: the row does nothing).
struct SettingsScreens {
    using Maker =
        std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<TKExchangeAccount>&)>;
    std::map<SettingsRow, Maker> pushed;
    // The sign-on screen of the account (presented in a navigation of its own, page sheet).
    Maker accountScreen;
    // The account's folders synchronised after a new sync period.
    std::function<void(const QString& accountId)> syncAutoUpdateFolders;
    // The notification settings' tone player and calendar reminders.
    NotificationSettingsServices notifications;
    // The contact list told of a new name order (`sortOrder`: the sort order, else the display order).
    std::function<void(bool sortOrder)> contactsOrderChanged;

    // The sign-on screen of the account, the account controller's sync and the notification services.
    static SettingsScreens standard();
};

class SettingsViewController : public ui::TableViewController {
public:
    static constexpr auto kAccountCellIdentifier = u"kAccountCellIdentifier";
    static constexpr auto kOrganizeByThreadCellIdentifier = u"kOrganizeByThreadCellIdentifier";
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
    // A contacts order screen's choice (`sortOrder`: the sort order, else the display order).
    void onContactsOrderChanged(bool sortOrder, bool isFirstLast);

    void viewDidLoad() override;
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
    void saveContext();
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
};
