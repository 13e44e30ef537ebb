// The "Personal Calendar" screen: the device-calendar overlay on and off, which device calendars take
// part, and the colour theme of their events.
//
// - Turning the overlay on goes through the access to the device calendars (the manager's event
//   store): asked when not yet decided, refused at once (with the privacy alert that offers the
//   settings) when refused before. Turning it off deletes every copied calendar with its events.
// - With the overlay on the table shows the theme chooser and one section per source: its switch,
//   and while enabled its calendars with check marks (a tap flips one).
// - Every change is saved through the calendar's store writer (the screen's own context) and asks
//   the calendar screen to refresh on the next turn of the main queue (only when the calendar screen
//   has loaded its view; it reads the stored state when it loads). A change whose save fails is
//   undone on the screen and an alert says so.
// - A source's switch names its source by object id; the source is looked up when it is toggled.
// - Made from the calendar's one-time offer, the screen switches the overlay on each time it
//   appears (storing nothing until access is granted).
//
// PersonalCalendarOverlaySettingsRows is the table's row model; PersonalCalendarThemeColorChooserCell
// the theme row of CheckMarkView swatches (the theme's colour as a disc where its swatch image is
// missing). Main thread only, except the access answer, which is moved to the main queue.
#pragma once

#include "calendar/NativeCalendarAccount.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewController.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/PersonalCalendarThemes.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarViewController;
class DynamicTypeLabel;
class SwitchCell;
class SwitchView;

// The sections and rows of the screen for an overlay state and the sources as read from the store.
class PersonalCalendarOverlaySettingsRows {
public:
    enum class Section { Switch, Theme, Source };
    using SourcePtr = std::shared_ptr<NativeCalendarAccountSource>;

    void update(bool overlayEnabled, std::vector<SourcePtr> sources);
    bool overlayEnabled() const { return overlayEnabled_; }
    const std::vector<SourcePtr>& sources() const { return sources_; }

    qsizetype numberOfSections() const;
    Section kindOfSection(qsizetype section) const;
    qsizetype numberOfRowsInSection(qsizetype section) const;
    // The source of a source section (null otherwise); its calendar at a row from 1 (null for row 0).
    SourcePtr sourceForSection(qsizetype section) const;
    // The listed source with that object id (null when it is not listed).
    SourcePtr sourceWithObjectID(const store::ManagedObjectID& id) const;
    std::shared_ptr<NativeCalendarAccount> calendarAtIndexPath(qsizetype section, qsizetype row) const;
    // A source's calendars in the order their set gives.
    static std::vector<std::shared_ptr<NativeCalendarAccount>> calendarsOfSource(const SourcePtr& source);

    static constexpr double kSectionHeaderHeight = 16;
    static constexpr double kFooterHeight = 64;
    static constexpr double kThemeRowHeight = 66;
    // 64 under the switch while the overlay is off, under the theme row; 0 elsewhere.
    double footerHeightForSection(qsizetype section) const;

private:
    bool overlayEnabled_ = false;
    std::vector<SourcePtr> sources_;
};

class PersonalCalendarThemeSelectionDelegate {
public:
    virtual ~PersonalCalendarThemeSelectionDelegate() = default;
    virtual void onThemeSelected(const PersonalCalendarThemePtr& theme) = 0;
};

// A theme's swatch: its image ("picker_red" ...), with a white tick while it is the current theme.
class CheckMarkView : public ui::ImageView {
public:
    explicit CheckMarkView(const PersonalCalendarThemePtr& theme);
    bool isChecked() const { return checked_; }
    void setIsChecked(bool checked);
    ui::ImageView* tickMarkView();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> tickMarkView_;
    bool checked_ = false;
};

class PersonalCalendarThemeColorChooserCell : public ui::TableViewCell {
public:
    static constexpr auto kReuseIdentifier = u"PersonalCalendarThemeColorChooserCell";
    static constexpr int kFirstSwatchTag = 789;

    PersonalCalendarThemeColorChooserCell(std::vector<PersonalCalendarThemePtr> themes,
                                          std::weak_ptr<PersonalCalendarThemeSelectionDelegate> delegate,
                                          const PersonalCalendarThemePtr& currentSelectedTheme);

    const std::vector<std::shared_ptr<CheckMarkView>>& themeColorViews() const { return themeColorViews_; }
    void onCheckMarkViewTapped(CheckMarkView& tapped);
    // The gap between swatches for a content width: (w - (n × 24 + 64)) / (n - 1), at most 100.
    static double gapForContentWidth(double width, qsizetype swatches);
    void layoutSubviews() override;

private:
    std::vector<PersonalCalendarThemePtr> themes_;
    std::vector<std::shared_ptr<CheckMarkView>> themeColorViews_;
    std::weak_ptr<PersonalCalendarThemeSelectionDelegate> delegate_;
};

class PersonalCalendarOverlaySettingsViewController : public ui::TableViewController,
                                                      public PersonalCalendarThemeSelectionDelegate {
public:
    // The calendar screen to refresh after a change (null while there is none).
    using CalendarScreen = std::function<std::shared_ptr<CalendarViewController>()>;

    // The calendar's services (never null) give the store, its writer, the device calendars and the
    // themes.
    PersonalCalendarOverlaySettingsViewController(bool switchOnPersonalCalendarOverlayWhenViewAppears,
                                                  CalendarScreen calendarScreen,
                                                  std::shared_ptr<const CalendarServices> services);

    bool switchOnPersonalCalendarOverlayWhenViewAppears() const { return switchOnWhenAppears_; }
    const store::ManagedObjectContextPtr& managedObjectContext();
    const PersonalCalendarOverlaySettingsRows& rows() const { return rows_; }
    SwitchCell* personalCalendarSwitchCell();
    PersonalCalendarThemeColorChooserCell* themeChooserCell();

    void onPersonalCalendarSwitchToggled(bool on);
    void onNativeCalendarSourceToggled(const store::ManagedObjectID& source, bool on);
    void onThemeSelected(const PersonalCalendarThemePtr& theme) override;
    void refreshNativeCalendars();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& table, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void savePersonalCalendarEnabledValue(bool enabled);
    void onPersonalCalendarSwitchedOn();
    void onCalendarRequestAccessCompletionWithGrantStatus(bool granted);
    void accessGrantedForCalendar();
    void turnOffNativeCalendarAndShowNativeCalendarAccessDeniedError();
    void deleteNativeEventsAndRefreshCalendarOnPersonalCalendarDisabled();
    // Saves the changes through the writer; false (the changes undone, an alert shown) when it fails.
    bool saveContext(const store::ManagedObjectContextPtr& context);
    void asyncRefreshCalendar();
    void reload();
    DynamicTypeLabel* footerLabel(std::shared_ptr<DynamicTypeLabel>& slot, const QString& text);
    // The footer label of a section while the section has one (null otherwise).
    DynamicTypeLabel* footerLabelForSection(qsizetype section);

    bool switchOnWhenAppears_;
    CalendarScreen calendarScreen_;
    std::shared_ptr<const CalendarServices> services_;
    store::ManagedObjectContextPtr context_;
    PersonalCalendarOverlaySettingsRows rows_;
    std::shared_ptr<SwitchCell> switchCell_;
    std::shared_ptr<PersonalCalendarThemeColorChooserCell> themeChooserCell_;
    std::shared_ptr<DynamicTypeLabel> themeChooserFooterView_;
    std::shared_ptr<DynamicTypeLabel> turnOnNativeCalendarView_;
};
