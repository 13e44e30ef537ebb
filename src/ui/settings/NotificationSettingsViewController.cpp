/*
 * Shows the notification settings of one account in two sections, mail and calendar, and writes
 * each change straight to the account. Row lists built from the account's settings decide which
 * rows exist; the table methods read only those lists, so they must be rebuilt before a reload
 * whenever a switch changes. Mail type and tones are picked in a pushed
 * MultipleChoiceViewController, whose callback stores the tapped row and reloads this table. A
 * change is saved first, and calendar changes are then handed to the scheduling services.
 */
#include "ui/settings/NotificationSettingsViewController.h"

#include "contacts/ManagedVIPContact.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/TonePlayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/TKExchangeAccount.h"
#include "ui/settings/MultipleChoiceViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"

using namespace Qt::StringLiterals;

// The position in this table is the row in the tone picker, while the account stores the file
// name. Display name and file name can differ ("Trumpet" plays Horn.caf, "Paper" plays
// Crumple.caf), so neither can be worked out from the other. Row 0 has no file and stands for no
// tone.
const std::vector<NotificationSettingsViewController::Tone>& NotificationSettingsViewController::tones() {
    static const std::vector<Tone> table{
        {u"None", nullptr},         {u"Default", u"default.caf"}, {u"Lighthouse", u"Lighthouse.caf"},
        {u"Bell", u"Bell.caf"},     {u"Trumpet", u"Horn.caf"},    {u"Accordion", u"Accordion.caf"},
        {u"Drops", u"Drops.caf"},   {u"Sticks", u"Sticks.caf"},   {u"Boomerang", u"boomerang.caf"},
        {u"Paper", u"Crumple.caf"}, {u"Sonar", u"Sonar.caf"},     {u"Symbol", u"Symbol.caf"},
    };
    return table;
}

NotificationSettingsViewController::NotificationSettingsViewController(
    std::shared_ptr<TKExchangeAccount> account, NotificationSettingsServices services)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , account_(std::move(account))
    , services_(std::move(services)) {}

std::shared_ptr<TKExchangeAccount> NotificationSettingsViewController::account() {
    return account_;
}

QString NotificationSettingsViewController::headerForSection(qsizetype section) {
    if (section == 0)
        return fnd::localized(u"MAIL").toUpper();
    if (section == 1)
        return fnd::localized(u"CALENDAR").toUpper();
    return {};
}

// Turns a stored file name back into its row: "Horn.caf" gives 4, and an empty or unknown name
// gives 0, which is "None". The comparison is case-sensitive, so names must be spelled exactly as
// in the table, as in "boomerang.caf".
qint64 NotificationSettingsViewController::soundRowForSoundName(const QString& fileName) {
    if (fileName.isEmpty())
        return 0;
    const auto& table = tones();
    // The null test skips the "None" entry, which has no file name to compare with.
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].fileName && fileName == QStringView(table[row].fileName))
            return qint64(row);
    return 0;
}

// The row lookup returns a valid index for every input, so the table access needs no check of its
// own.
QString NotificationSettingsViewController::displayNameForSoundName(const QString& fileName) {
    return fnd::localized(tones()[size_t(soundRowForSoundName(fileName))].displayName);
}

const std::vector<NotificationSettingsViewController::Row>&
NotificationSettingsViewController::rows(qsizetype section) const {
    // The result is returned by reference, so the empty list for other sections has to outlive the
    // call.
    static const std::vector<Row> none;
    return section == 0 ? mailRows_ : section == 1 ? calendarRows_ : none;
}

// With notifications off a section shrinks to its switch; otherwise mail has three rows and
// calendar two. Without an account the full set is shown, matching the switches, which then start
// as on.
void NotificationSettingsViewController::rebuildRows() {
    const auto a = account();
    mailRows_ = {Row::MailSwitch};
    if (!a || a->showEmailNotificationSettingsValue() != kOff)
        mailRows_.insert(mailRows_.end(), {Row::MailType, Row::MailSound});
    calendarRows_ = {Row::CalendarSwitch};
    if (!a || a->showCalendarNotificationSettingsValue() != kOff)
        calendarRows_.push_back(Row::CalendarSound);
}

void NotificationSettingsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    table->setSectionFooterHeight(0);
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    setTitle(fnd::localized(u"Notifications"));
    // The lists start out empty, so this has to run before the table first asks for its rows.
    rebuildRows();
}

void NotificationSettingsViewController::scaleDynamicType() {
    // The switch cells are kept between reloads and would stay at the old text size; dropping them
    // makes the reload build new ones. The other cells are made anew on each request.
    mailSwitchCell_.reset();
    calendarSwitchCell_.reset();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

qsizetype NotificationSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

qsizetype NotificationSettingsViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return qsizetype(rows(section).size());
}

std::shared_ptr<ui::TableViewCell>
NotificationSettingsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto& list = rows(indexPath.section);
    // An index outside the current list gets an empty cell, since the list can be shorter than it
    // was before a switch was turned off.
    if (indexPath.row < 0 || indexPath.row >= qsizetype(list.size()))
        return std::make_shared<ui::TableViewCell>();
    const auto a = account();
    const auto makeSwitch = [this](const QString& title, bool on, bool calendar) {
        // The controller holds these cells in its members, so the handler refers back to it
        // weakly; a strong reference would form a cycle.
        auto cell = SwitchCell::settingsSwitchCellWithText(
            title, on,
            ui::weakAction(this, [calendar](NotificationSettingsViewController& self, SwitchView& view) {
                if (calendar)
                    self.onCalendarSwitchChanged(view.isOn());
                else
                    self.onMailSwitchChanged(view.isOn());
            }));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->enabledSwitch()->setAccessibilityIdentifier(u"settingsSwitch:"_s + title);
        return cell;
    };
    switch (list[size_t(indexPath.row)]) {
    case Row::MailSwitch:
        // The setting is read only when the cell is made. Later reloads return the same cell, so
        // the switch the user has just moved is not replaced by a new one during the reload its
        // own handler triggers.
        if (!mailSwitchCell_)
            mailSwitchCell_ = makeSwitch(fnd::localized(u"Mail Notifications"),
                                         !a || a->showEmailNotificationSettingsValue() != kOff, false);
        return mailSwitchCell_;
    case Row::MailType: {
        const int type = a ? a->showEmailNotificationSettingsValue() : kAllMail;
        // Every value other than kVipOnly is shown as "All Mail", also when there is no account.
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            fnd::localized(u"Mail Type"), fnd::localized(type == kVipOnly ? u"VIP Only" : u"All Mail"));
    }
    case Row::MailSound:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            fnd::localized(u"Mail Sound"),
            displayNameForSoundName(a ? a->emailNotificationSoundName() : QString()));
    case Row::CalendarSwitch:
        if (!calendarSwitchCell_)
            calendarSwitchCell_ = makeSwitch(fnd::localized(u"Calendar Notifications"),
                                             !a || a->showCalendarNotificationSettingsValue() != kOff, true);
        return calendarSwitchCell_;
    case Row::CalendarSound:
        return TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            fnd::localized(u"Calendar Sound"),
            displayNameForSoundName(a ? a->calendarNotificationSoundName() : QString()));
    }
    return std::make_shared<ui::TableViewCell>();
}

void NotificationSettingsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    const auto& list = rows(indexPath.section);
    if (indexPath.row < 0 || indexPath.row >= qsizetype(list.size()))
        return;
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::TableViewCell* cell = tableView.cellForRowAtIndexPath(indexPath);
    // The pushed screen takes its title from the tapped row's own label, so the two read the same.
    // The title is empty if the table has no cell for that row.
    const QString title = cell && cell->textLabel() ? cell->textLabel()->text() : QString();
    switch (list[size_t(indexPath.row)]) {
    case Row::MailType:
        onMailTypeCellTapped(title);
        break;
    case Row::MailSound:
        onSoundSelectionCellTapped(false, title);
        break;
    case Row::CalendarSound:
        onSoundSelectionCellTapped(true, title);
        break;
    // The switch rows do nothing when tapped; their own handlers react to the switch.
    default:
        break;
    }
}

std::shared_ptr<ui::View> NotificationSettingsViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                     qsizetype section) {
    return std::make_shared<TableSectionHeader>(&tableView, headerForSection(section));
}

std::optional<double> NotificationSettingsViewController::heightForHeaderInSection(ui::TableView&,
                                                                                   qsizetype) {
    return TableSectionHeader::heightForStandardHeader();
}

// Does nothing without an account or a context. A failed save is logged and not reported to the
// caller, which carries on with its remaining steps.
void NotificationSettingsViewController::saveContext() {
    const auto a = account();
    const auto context = a ? a->managedObjectContext() : nullptr;
    if (!context)
        return;
    if (const auto saved = context->save(); !saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), saved.error().code());
}

// Turning the switch on always selects all mail, so an earlier "VIP Only" choice is not restored,
// and the tone goes back to "None". Without an account nothing changes.
void NotificationSettingsViewController::onMailSwitchChanged(bool on) {
    const auto a = account();
    if (!a)
        return;
    a->setShowEmailNotificationSettingsValue(on ? kAllMail : kOff);
    // Mail notifications start without a tone either way.
    a->setEmailNotificationSoundName(QString());
    saveContext();
    // The analytics service is asked for at the moment of use, and both the provider and what it
    // returns may be null.
    if (const auto analytics = services_.analytics ? services_.analytics() : nullptr)
        analytics->sendEmailNotificationEventForStatus(on);
    // The type and sound rows appear or vanish with the switch, so the lists must be rebuilt
    // before the table counts its rows again.
    rebuildRows();
    tableView()->reloadData();
}

// Unlike mail, turning this on selects the default tone, and the calendar reminders have to follow
// the setting: they are scheduled for this account when it goes on and cancelled when it goes off.
void NotificationSettingsViewController::onCalendarSwitchChanged(bool on) {
    const auto a = account();
    if (!a)
        return;
    a->setShowCalendarNotificationSettingsValue(on ? kAllMail : kOff);
    if (on) {
        a->setCalendarNotificationSoundName(u"default.caf"_s);
        // Stored here too: the scheduler's pass saves only when it changed reminders.
        saveContext();
        if (services_.scheduleCalendarNotifications)
            services_.scheduleCalendarNotifications(a);
    } else {
        a->setCalendarNotificationSoundName(QString());
        // Saved before the cancellation, so the setting is already off in the store when the
        // reminders are removed.
        saveContext();
        TVN_LOG(TVNLOG_INFO, u"Cancelling all calendar notifications");
        if (services_.cancelCalendarNotifications)
            services_.cancelCalendarNotifications();
    }
    rebuildRows();
    tableView()->reloadData();
}

void NotificationSettingsViewController::onMailTypeCellTapped(const QString& title) {
    const auto a = account();
    ui::NavigationController* navigation = navigationController();
    if (!a || !navigation)
        return;
    // The hint appears only when the account has no VIPs, the case in which "VIP Only" would match
    // no one. An empty footer leaves the list without one.
    const QString footer =
        ManagedVIPContact::countForAccount(a) == 0
            ? fnd::localized(u"You do not have any VIPs yet. To get notifications from your most important "
                             u"contacts, add them as VIPs by tapping the VIP folder under Inbox.")
            : QString();
    // The stored setting is passed as the checked row and the tapped row is stored as the setting,
    // so the order of these two entries must follow the numeric values of the setting. Reordering
    // them would change the meaning of what is saved.
    auto list = std::make_shared<MultipleChoiceViewController>(
        QStringList{u"All Mail"_s, u"VIP Only"_s}, QString(), footer, a->showEmailNotificationSettingsValue(),
        ui::weakAction(this, [](NotificationSettingsViewController& self, qint64, qint64 row) {
            const auto account = self.account();
            // Compared with the stored value and not with the original selection that the list
            // also passes. After opening on 0 and tapping 1, a tap back on 0 equals the original
            // but still has to be stored. A tap on the value already stored saves nothing.
            if (!account || row == account->showEmailNotificationSettingsValue())
                return;
            account->setShowEmailNotificationSettingsValue(qint32(row));
            self.saveContext();
            self.tableView()->reloadData();
        }));
    list->setTitle(title);
    navigation->pushViewController(list, true);
}

void NotificationSettingsViewController::onSoundSelectionCellTapped(bool calendar, const QString& title) {
    const auto a = account();
    ui::NavigationController* navigation = navigationController();
    if (!a || !navigation)
        return;
    // The names are passed in table order, so a tapped row can be used directly as an index into
    // tones(). They are left untranslated because the list looks each one up itself.
    QStringList names;
    for (const auto& tone : tones())
        names << QString::fromUtf16(tone.displayName);
    const QString stored = calendar ? a->calendarNotificationSoundName() : a->emailNotificationSoundName();
    // A stored name that is not in the table opens the list with "None" checked.
    auto list = std::make_shared<MultipleChoiceViewController>(
        names, fnd::localized(u"ALERT TONES"), QString(), soundRowForSoundName(stored),
        ui::weakAction(this, [calendar](NotificationSettingsViewController& self, qint64, qint64 row) {
            self.onSoundChosen(calendar, row);
        }));
    list->setTitle(title);
    navigation->pushViewController(list, true);
}

// Runs on every tap in the tone list, also on the checked row, so a tone can be heard again by
// tapping it once more. Row 4 plays and stores "Horn.caf"; row 0 plays nothing and stores an empty
// name.
void NotificationSettingsViewController::onSoundChosen(bool calendar, qint64 row) {
    const auto a = account();
    if (!a || row < 0 || row >= qsizetype(tones().size()))
        return;
    // Only the table's own names are ever stored or played.
    const auto* file = tones()[size_t(row)].fileName;
    // An empty string is the stored form of "None", the same value the switches write when they
    // clear a tone.
    const QString fileName = file ? QString::fromUtf16(file) : QString();
    if (!fileName.isEmpty() && services_.tonePlayer)
        services_.tonePlayer->playSoundWithName(fileName);
    if (calendar) {
        a->setCalendarNotificationSoundName(fileName);
        saveContext();
        TVN_LOG(TVNLOG_INFO, u"Reschedule all calendar notifications");
        // Reminders are scheduled again after a new tone is chosen, once the tone has been saved.
        // A mail tone needs only the save.
        if (services_.scheduleCalendarNotifications)
            services_.scheduleCalendarNotifications(a);
    } else {
        a->setEmailNotificationSoundName(fileName);
        saveContext();
    }
    // Refreshes the tone name in the sound row. The set of rows does not depend on the tone, so
    // the lists are not rebuilt.
    tableView()->reloadData();
}
