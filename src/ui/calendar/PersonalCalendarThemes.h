// The colour themes of the events copied from the device's calendars (the personal-calendar
// overlay): five themes of a saturated bar colour (source indicators, side bars, selected tiles) and
// a light background colour (unselected tiles), and the one manager holding the theme in use.
//
// The composition makes the one manager of the application with the stored identifier
// ("personalCalendarThemeIdentifier" through UserDefaultsTKUtils) and hands it to the calendar's
// screens in their services; any identifier outside 0 to 4 reads as red. Setting the current theme
// does not store it: the overlay settings screen stores the identifier itself. Views ask the manager
// for the current theme each time they draw a device-calendar event and keep no colour. The manager
// may be reached from any thread; the themes never change.
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <memory>
#include <mutex>
#include <vector>

class PersonalCalendarTheme {
public:
    PersonalCalendarTheme(QColor barColor, QColor backgroundColor, unsigned themeIdentifier)
        : barColor_(barColor)
        , backgroundColor_(backgroundColor)
        , themeIdentifier_(themeIdentifier) {}

    QColor barColor() const { return barColor_; }
    QColor backgroundColor() const { return backgroundColor_; }
    unsigned themeIdentifier() const { return themeIdentifier_; }

    // The swatch image of the theme chooser: "picker_red" to "picker_blue"; empty for other values.
    static QString checkMarkViewBackgrountAssetNameForThemeIdentifier(qint64 identifier);

private:
    QColor barColor_;
    QColor backgroundColor_;
    unsigned themeIdentifier_;
};

using PersonalCalendarThemePtr = std::shared_ptr<const PersonalCalendarTheme>;
class PersonalCalendarOverlayThemeManager;
// What the views that draw device-calendar events hold: the manager, to ask for the current theme.
using PersonalCalendarThemesPtr = std::shared_ptr<const PersonalCalendarOverlayThemeManager>;

class PersonalCalendarOverlayThemeManager {
public:
    // The five themes, the one of `currentThemeIdentifier` current.
    explicit PersonalCalendarOverlayThemeManager(qint64 currentThemeIdentifier);

    const PersonalCalendarThemePtr& redTheme() const { return themes_[0]; }
    const PersonalCalendarThemePtr& orangeTheme() const { return themes_[1]; }
    const PersonalCalendarThemePtr& yellowTheme() const { return themes_[2]; }
    const PersonalCalendarThemePtr& greenTheme() const { return themes_[3]; }
    const PersonalCalendarThemePtr& blueTheme() const { return themes_[4]; }
    // The five in identifier order, so an index is an identifier.
    const std::vector<PersonalCalendarThemePtr>& availableThemes() const { return themes_; }
    // 1 orange, 2 yellow, 3 green, 4 blue; 0 and any other value red.
    PersonalCalendarThemePtr themeForThemeIdentifier(qint64 identifier) const;

    PersonalCalendarThemePtr currentTheme() const;
    void setCurrentTheme(PersonalCalendarThemePtr theme);

private:
    std::vector<PersonalCalendarThemePtr> themes_;
    mutable std::mutex mutex_;
    PersonalCalendarThemePtr current_;
};
