// The notification settings of an account: whether new mail raises notifications (for all mail or
// only mail from VIP contacts) and with which alert tone, and whether calendar reminders do and with
// which tone. Every change is written to the account at once: by this screen, or, for the calendar
// values that reschedule the reminders, by the calendar scheduler's pass. Switching a kind off
// hides its type and tone rows. The tones are the fixed table below; a tapped tone is played once.
// Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

class AnalyticsManager;
class SwitchCell;
class TKExchangeAccount;
namespace media {
class TonePlayer;
}

// What the screen asks of other areas: the tone player, the calendar reminders and the analytics.
struct NotificationSettingsServices {
    std::shared_ptr<media::TonePlayer> tonePlayer;
    // Schedules the account's calendar reminders afresh (the pass saves the account's context).
    std::function<void(const std::shared_ptr<TKExchangeAccount>&)> scheduleCalendarNotifications;
    std::function<void()> cancelCalendarNotifications;
    // The process's usage-event sender as it is now (null, or answering null: no event is sent).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
        list(u"tonePlayer", tonePlayer);
        list(u"scheduleCalendarNotifications", scheduleCalendarNotifications);
        list(u"cancelCalendarNotifications", cancelCalendarNotifications);
        list(u"analytics", analytics);
    }
};

class NotificationSettingsViewController : public ui::TableViewController {
public:
    enum class Row { MailSwitch, MailType, MailSound, CalendarSwitch, CalendarSound };
    struct Tone {
        const char16_t* displayName; // the string-table key
        const char16_t* fileName;    // null: no sound
    };
    // The alert tones in row order.
    static const std::vector<Tone>& tones();
    // The values of showEmailNotificationSettings / showCalendarNotificationSettings.
    static constexpr int kAllMail = 0, kVipOnly = 1, kOff = 2;

    // `account` null: no account, nothing is stored.
    NotificationSettingsViewController(std::shared_ptr<TKExchangeAccount> account,
                                       NotificationSettingsServices services);

    std::shared_ptr<TKExchangeAccount> account();
    // The rows of a section (0 mail, 1 calendar).
    const std::vector<Row>& rows(qsizetype section) const;
    static QString headerForSection(qsizetype section);
    // The display name of a stored tone ("None" for none or an unknown name).
    static QString displayNameForSoundName(const QString& fileName);
    // The row of a stored tone (0, "None", for none or an unknown name).
    static qint64 soundRowForSoundName(const QString& fileName);

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;

private:
    void rebuildRows();
    void onMailSwitchChanged(bool on);
    void onCalendarSwitchChanged(bool on);
    void onMailTypeCellTapped(const QString& title);
    void onSoundSelectionCellTapped(bool calendar, const QString& title);
    void onSoundChosen(bool calendar, qint64 row);
    void saveContext();

    std::shared_ptr<TKExchangeAccount> account_;
    NotificationSettingsServices services_;
    std::vector<Row> mailRows_;
    std::vector<Row> calendarRows_;
    std::shared_ptr<SwitchCell> mailSwitchCell_;
    std::shared_ptr<SwitchCell> calendarSwitchCell_;
};
