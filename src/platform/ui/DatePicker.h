// A date picker: wheels for a date, a time, or a day and a time, in the order and the words of its
// locale, in its calendar's time zone.
//
// Modes: Time (hour, minute and, for 12-hour locales, AM/PM), Date (month, day and year, ordered as
// the locale writes dates) and DateAndTime (the day as "Wed 5 Jun", "Today" for today, then the
// time wheels). Hours, minutes, months and days turn round without end. The minute wheel steps by
// the minute interval (a divisor of 60 from 1 to 30; other values are ignored); a set date is
// shown with its minute rounded down to the step, and keeps its exact value until the user turns
// a wheel.
//
// Every time a wheel the user turned settles, the picker puts the date together from its wheels
// (seconds 0 in the modes with a time; the date mode keeps the time of day it had), turns a day
// past the month's end back to the last day, keeps it within the minimum and maximum dates (rows
// out of range are grey; a wheel settled there turns back) and, when the date changed, sends
// ValueChanged. Setting the date, the limits or the mode in code sends nothing.
//
// An empty frame gives 320 x 216 points; sizeThatFits answers 216 points high. Main thread only.
#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

#include <optional>

namespace ui {

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2 };

class DatePicker : public Control {
public:
    explicit DatePicker(const QRectF& frame = {});
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);

    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date, bool animated = false);
    // Nullopt: no limit.
    std::optional<fnd::Date> minimumDate() const { return minimum_; }
    void setMinimumDate(std::optional<fnd::Date> date);
    std::optional<fnd::Date> maximumDate() const { return maximum_; }
    void setMaximumDate(std::optional<fnd::Date> date);
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int interval);

    // Nullopt: the current locale and the system time zone.
    fnd::Locale locale() const;
    void setLocale(std::optional<fnd::Locale> locale);
    fnd::TimeZone timeZone() const;
    void setTimeZone(std::optional<fnd::TimeZone> timeZone);

    // The wheels.
    PickerView* pickerView() const { return picker_.get(); }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void setEnabled(bool enabled) override;

private:
    class Wheels;
    friend class Wheels;
    enum class Field { Month, Day, Year, Weekday, Hour, Minute, Meridiem };

    void rebuild();
    void showDate(bool animated);
    qsizetype rowForField(Field field, fnd::Date date) const;
    qsizetype rowCount(Field field) const;
    QString titleFor(Field field, qsizetype row) const;
    // The component the field's row stands for (the hour wheel's row as the hour of a 24-hour day).
    void applyRow(Field field, qsizetype row, fnd::DateComponents& components) const;
    bool rowInRange(Field field, qsizetype row) const;
    // The date the wheels show, with `field` at `row` when given.
    fnd::DateComponents wheelComponents(std::optional<std::pair<Field, qsizetype>> replaced = {}) const;
    std::optional<fnd::DateInterval> intervalFor(Field field, qsizetype row) const;
    void wheelSettled();
    fnd::Date weekdayEpoch() const;

    std::shared_ptr<PickerView> picker_;
    std::shared_ptr<Wheels> wheels_;
    std::vector<Field> fields_;
    fnd::Calendar calendar_;
    std::optional<fnd::Locale> locale_;
    std::optional<fnd::TimeZone> timeZone_;
    fnd::Date date_;
    std::optional<fnd::Date> minimum_;
    std::optional<fnd::Date> maximum_;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    int minuteInterval_ = 1;
    bool twelveHour_ = false;
    bool paddedHour_ = false;
};

} // namespace ui
