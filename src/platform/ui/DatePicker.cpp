/*
 * Keeps one date, date_, and shows it as rows of a wheel view; when the user turns a wheel, the
 * rows become a date again. rebuild chooses the wheels in fields_, fills the formatters and ends
 * in showDate, which turns the wheels to date_ through rowForField. On the way back a settled
 * wheel reaches wheelSettled, which joins the rows in wheelComponents, corrects the result, stores
 * it and shows it before telling the listeners. Titles and colours are worked out row by row when
 * the picker view asks. Mode, locale, time zone and minute interval all shape the rows, so a
 * change to one of them must go through rebuild.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/DateFormatter.h"

#include <map>

namespace ui {

namespace {

// Row 0 of the year wheel is year 1, so a row is the year less one.
constexpr qsizetype kYears = 9999;              // years 1 to 9999
constexpr int kFirstWheelYear = 1900;           // the day wheel runs from 1 January 1900 ...
constexpr qsizetype kWheelDays = 300 * 366 - 9; // ... for three hundred years
const QColor kEnabledColor(Qt::black);
const QColor kDisabledColor(0xB4, 0xB4, 0xB4);
constexpr double kTitleSize = 20;
constexpr double kMaximumWheelsWidth = 380;

// Splits a date down to nanoseconds, so that putting the components together again keeps the parts
// no wheel shows.
fnd::CalendarUnits allUnits() {
    return fnd::CalendarUnits(fnd::CalendarUnit::Year) | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day |
           fnd::CalendarUnit::Hour | fnd::CalendarUnit::Minute | fnd::CalendarUnit::Second |
           fnd::CalendarUnit::Nanosecond;
}

} // namespace

// The picker's data source and delegate (the wheels are the picker's own business).
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    explicit Wheels(DatePicker* owner)
        : owner_(owner) {}

    // Refilled by rebuild with an entry for every Field, whatever the mode; titleFor looks them up
    // with at(), which throws for a field that has none.
    std::map<Field, fnd::DateFormatter> formatters;

    qsizetype numberOfComponentsInPickerView(PickerView&) override {
        return qsizetype(owner_->fields_.size());
    }
    qsizetype numberOfRowsInComponent(PickerView&, qsizetype component) override {
        return owner_->rowCount(owner_->fields_[size_t(component)]);
    }
    // Shares the width out by weight. A 320 point picker in Date mode has 320 - 16 - 5 * 2 = 294
    // points for weights 2.4 + 1 + 1.4 = 4.8: month 147, day 61.25, year 85.75. The lower bound of
    // 0 keeps a very narrow picker from giving negative widths.
    std::optional<double> widthForComponent(PickerView& picker, qsizetype component) override {
        double total = 0;
        for (Field field : owner_->fields_)
            total += weight(field);
        // The wheels stay together in the middle of a wide picker.
        const double available = std::clamp(
            picker.bounds().width() - 16 - 5 * double(owner_->fields_.size() - 1), 0.0, kMaximumWheelsWidth);
        return available * weight(owner_->fields_[size_t(component)]) / total;
    }
    std::optional<AttributedString> attributedTitleForRow(PickerView&, qsizetype row,
                                                          qsizetype component) override {
        const Field field = owner_->fields_[size_t(component)];
        TextAttributes attributes;
        attributes.font = Font::systemFontOfSize(kTitleSize);
        attributes.foregroundColor = owner_->rowInRange(field, row) ? kEnabledColor : kDisabledColor;
        return AttributedString(owner_->titleFor(field, row), attributes);
    }
    // Which row settled does not matter: wheelSettled reads all the wheels afresh.
    void didSelectRow(PickerView&, qsizetype, qsizetype) override { owner_->wheelSettled(); }

private:
    // Relative widths: the weekday wheel holds a whole short date and month names run long, while
    // the other wheels hold a few characters.
    static double weight(Field field) {
        switch (field) {
        case Field::Weekday:
            return 3.2;
        case Field::Month:
            return 2.4;
        case Field::Year:
            return 1.4;
        default:
            return 1;
        }
    }
    // Not owning: the DatePicker holds this object through wheels_, and an owning pointer back
    // would keep both alive for good.
    DatePicker* owner_;
};

// An empty frame keeps its corner and takes the default size. wheels_ must exist before rebuild,
// which fills its formatters and hands it to the picker view.
DatePicker::DatePicker(const QRectF& frame)
    : Control(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, PickerView::kDefaultHeight)) : frame)
    , date_(fnd::Date::now()) {
    setAccessibilityIdentifier(QStringLiteral("DatePicker"));
    picker_ = std::make_shared<PickerView>(bounds());
    picker_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    wheels_ = std::make_shared<Wheels>(this);
    addSubview(picker_);
    rebuild();
}

// The picker view is shared and may outlive this object, while Wheels points back here with a
// plain pointer. Detaching it stops later calls from reaching a destroyed owner.
DatePicker::~DatePicker() {
    picker_->setDataSource({});
    picker_->setDelegate({});
}

fnd::Locale DatePicker::locale() const {
    return locale_ ? *locale_ : fnd::Locale::current();
}

fnd::TimeZone DatePicker::timeZone() const {
    return timeZone_ ? *timeZone_ : fnd::TimeZone::systemTimeZone();
}

// The date survives the change of wheels: rebuild touches only the fields and ends by turning the
// new wheels to date_.
void DatePicker::setDatePickerMode(DatePickerMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    rebuild();
}

void DatePicker::setLocale(std::optional<fnd::Locale> locale) {
    locale_ = std::move(locale);
    rebuild();
}

void DatePicker::setTimeZone(std::optional<fnd::TimeZone> timeZone) {
    timeZone_ = std::move(timeZone);
    rebuild();
}

void DatePicker::setMinuteInterval(int interval) {
    // The test for less than 1 comes first, so the remainder is never taken by zero. Only divisors
    // of 60 pass, which keeps 60 / minuteInterval_ in rowCount exact: 15 gives 4 rows, while 7 is
    // refused.
    if (interval < 1 || interval > 30 || 60 % interval != 0 || interval == minuteInterval_)
        return;
    minuteInterval_ = interval;
    rebuild();
}

// The maximum is applied last, so it wins if the limits are the wrong way round. The same order is
// used in wheelSettled.
void DatePicker::setDate(fnd::Date date, bool animated) {
    if (minimum_ && date < *minimum_)
        date = *minimum_;
    if (maximum_ && date > *maximum_)
        date = *maximum_;
    date_ = date;
    showDate(animated);
}

void DatePicker::setMinimumDate(std::optional<fnd::Date> date) {
    minimum_ = date;
    // Setting the present date again brings it within the new limit, and showDate then asks for
    // the row colours anew.
    setDate(date_);
}

void DatePicker::setMaximumDate(std::optional<fnd::Date> date) {
    maximum_ = date;
    setDate(date_);
}

void DatePicker::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // The wheels are a view of their own, so the control's state alone would not stop or dim them.
    picker_->setUserInteractionEnabled(enabled);
    picker_->setAlpha(enabled ? 1 : 0.5);
}

QSizeF DatePicker::sizeThatFits(const QSizeF& size) const {
    // A width of zero or less means no wish, and the present width is kept; the height asked for
    // is ignored.
    return QSizeF(size.width() > 0 ? size.width() : frame().width(), PickerView::kDefaultHeight);
}

void DatePicker::layoutSubviews() {
    picker_->setFrame(bounds());
}

// ---------------------------------------------------------------- fields

void DatePicker::rebuild() {
    // Works out the wheels afresh from the mode, locale, zone and minute interval. The calendar,
    // fields and formatters are all set before the picker view reloads, because its questions
    // about counts and titles are answered from them.
    const fnd::Locale locale = this->locale();
    const fnd::TimeZone zone = timeZone();
    calendar_ = fnd::Calendar(locale, zone);

    fnd::DateFormatter shortTime;
    shortTime.setLocale(locale);
    shortTime.setTimeStyle(fnd::DateFormatter::Style::Short);
    const QString timePattern = shortTime.dateFormat();
    // Position of the first hour letter in the locale's short time pattern, or -1 when it has
    // none.
    const qsizetype hourAt = [&] {
        for (qsizetype i = 0; i < timePattern.size(); ++i)
            if (QStringLiteral("hHkK").contains(timePattern[i]))
                return i;
        return qsizetype(-1);
    }();
    twelveHour_ = timePattern.contains(u'h') || timePattern.contains(u'K');
    paddedHour_ = timePattern.contains(QStringLiteral("HH")) || timePattern.contains(QStringLiteral("hh"));
    const qsizetype meridiemAt = timePattern.indexOf(u'a');
    // The AM/PM wheel stands where the pattern has its letter: "h:mm a" puts it after the minutes,
    // "ah:mm" before the hour. If either position is missing, it goes last.
    const bool meridiemFirst = twelveHour_ && meridiemAt >= 0 && hourAt >= 0 && meridiemAt < hourAt;

    std::vector<Field> time;
    if (twelveHour_ && meridiemFirst)
        time.push_back(Field::Meridiem);
    time.push_back(Field::Hour);
    time.push_back(Field::Minute);
    if (twelveHour_ && !meridiemFirst)
        time.push_back(Field::Meridiem);

    fields_.clear();
    switch (mode_) {
    case DatePickerMode::Time:
        fields_ = time;
        break;
    case DatePickerMode::Date: {
        const QString pattern = fnd::DateFormatter::dateFormatFromTemplate(QStringLiteral("yMMMMd"), locale);
        // Sorts the wheels by where their letters stand in the locale's long date pattern. In
        // "MMMM d, y" the positions are month 0, day 5 and year 8, which gives month, day, year. A
        // letter not found has position -1 and comes first; the stable sort keeps ties in the
        // order year, month, day.
        std::vector<std::pair<qsizetype, Field>> order;
        qsizetype month = pattern.indexOf(u'M');
        if (month < 0)
            month = pattern.indexOf(u'L');
        order.push_back({pattern.indexOf(u'y'), Field::Year});
        order.push_back({month, Field::Month});
        order.push_back({pattern.indexOf(u'd'), Field::Day});
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : order)
            fields_.push_back(entry.second);
        break;
    }
    case DatePickerMode::DateAndTime:
        fields_.push_back(Field::Weekday);
        fields_.insert(fields_.end(), time.begin(), time.end());
        break;
    }

    // A fixed pattern names a single field and is used as written; a template lets the locale
    // choose the order and punctuation of its parts.
    auto formatter = [&](const QString& pattern, bool fromTemplate) {
        fnd::DateFormatter f;
        f.setLocale(locale);
        f.setTimeZone(zone);
        if (fromTemplate)
            f.setLocalizedDateFormatFromTemplate(pattern);
        else
            f.setDateFormat(pattern);
        return f;
    };
    auto& formatters = wheels_->formatters;
    formatters.clear();
    formatters.emplace(Field::Month, formatter(QStringLiteral("LLLL"), false));
    formatters.emplace(Field::Day, formatter(QStringLiteral("d"), false));
    formatters.emplace(Field::Year, formatter(QStringLiteral("y"), false));
    formatters.emplace(Field::Weekday, formatter(QStringLiteral("EEEMMMd"), true));
    formatters.emplace(Field::Hour,
                       formatter(twelveHour_ ? (paddedHour_ ? QStringLiteral("hh") : QStringLiteral("h"))
                                             : (paddedHour_ ? QStringLiteral("HH") : QStringLiteral("H")),
                                 false));
    formatters.emplace(Field::Minute, formatter(QStringLiteral("mm"), false));
    formatters.emplace(Field::Meridiem, formatter(QStringLiteral("a"), false));

    picker_->setDataSource(wheels_);
    picker_->setDelegate(wheels_);
    for (qsizetype i = 0; i < qsizetype(fields_.size()); ++i) {
        const Field field = fields_[size_t(i)];
        picker_->setRepeatsRows(i, field == Field::Month || field == Field::Day || field == Field::Hour ||
                                       field == Field::Minute);
    }
    picker_->reloadAllComponents();
    static const std::map<Field, QString> names = {
        {Field::Month, QStringLiteral("DatePickerMonthWheel")},
        {Field::Day, QStringLiteral("DatePickerDayWheel")},
        {Field::Year, QStringLiteral("DatePickerYearWheel")},
        {Field::Weekday, QStringLiteral("DatePickerDateWheel")},
        {Field::Hour, QStringLiteral("DatePickerHourWheel")},
        {Field::Minute, QStringLiteral("DatePickerMinuteWheel")},
        {Field::Meridiem, QStringLiteral("DatePickerAmPmWheel")},
    };
    // The names go by field and not by position, so a wheel keeps its identifier in locales that
    // order the wheels differently. They are set after the reload, and a component without a wheel
    // is skipped.
    for (qsizetype i = 0; i < qsizetype(fields_.size()); ++i)
        if (View* wheel = picker_->wheelForComponent(i))
            wheel->setAccessibilityIdentifier(names.at(fields_[size_t(i)]));
    showDate(false);
}

// Midnight of the day wheel's row 0 in the picker's calendar. rowForField and applyRow must both
// count from here, or a shown day would come back as another one.
fnd::Date DatePicker::weekdayEpoch() const {
    fnd::DateComponents start;
    start.year = kFirstWheelYear;
    start.month = 1;
    start.day = 1;
    return calendar_.dateFromComponents(start).value_or(fnd::Date());
}

qsizetype DatePicker::rowCount(Field field) const {
    switch (field) {
    case Field::Month:
        return 12;
    case Field::Day:
        return 31;
    case Field::Year:
        return kYears;
    case Field::Weekday:
        return kWheelDays;
    case Field::Hour:
        return twelveHour_ ? 12 : 24;
    case Field::Minute:
        return 60 / minuteInterval_;
    case Field::Meridiem:
        return 2;
    }
    return 0;
}

// The inverse of applyRow for a given date, except that minutes round down and the 12-hour row
// leaves out the half of the day.
qsizetype DatePicker::rowForField(Field field, fnd::Date date) const {
    const fnd::DateComponents c = calendar_.components(allUnits(), date);
    switch (field) {
    case Field::Month:
        return c.month.value_or(1) - 1;
    case Field::Day:
        return c.day.value_or(1) - 1;
    case Field::Year:
        return std::clamp<qsizetype>(c.year.value_or(1) - 1, 0, kYears - 1);
    case Field::Weekday: {
        // Counts whole days between two starts of day, so the time of day cannot shift the row.
        // Dates outside the wheel's run stop at its first or last row.
        const auto days = calendar_.components(fnd::CalendarUnits(fnd::CalendarUnit::Day), weekdayEpoch(),
                                               calendar_.startOfDay(date));
        return std::clamp<qsizetype>(days.day.value_or(0), 0, kWheelDays - 1);
    }
    case Field::Hour:
        // In 12-hour locales row 0 is twelve o'clock: hours 0 and 12 both give row 0, and hour 15
        // gives row 3.
        return twelveHour_ ? c.hour.value_or(0) % 12 : c.hour.value_or(0);
    case Field::Minute:
        // With an interval of 15, minute 37 gives 37 / 15 = row 2, which reads 30.
        return c.minute.value_or(0) / minuteInterval_;
    case Field::Meridiem:
        return c.hour.value_or(0) >= 12 ? 1 : 0;
    }
    return 0;
}

// Writes only the components its field stands for, leaving the others in c alone. The weekday
// wheel sets year, month and day together, and changes nothing if the calendar cannot find the
// day.
void DatePicker::applyRow(Field field, qsizetype row, fnd::DateComponents& c) const {
    switch (field) {
    case Field::Month:
        c.month = int(row) + 1;
        break;
    case Field::Day:
        c.day = int(row) + 1;
        break;
    case Field::Year:
        c.year = int(row) + 1;
        break;
    case Field::Weekday:
        if (const auto day = calendar_.dateByAddingUnit(fnd::CalendarUnit::Day, int(row), weekdayEpoch())) {
            const auto d = calendar_.components(allUnits(), *day);
            c.year = d.year;
            c.month = d.month;
            c.day = d.day;
        }
        break;
    case Field::Hour:
        c.hour = int(row);
        break;
    case Field::Minute:
        c.minute = int(row) * minuteInterval_;
        break;
    case Field::Meridiem:
        // An hour in the middle of each half, enough for a title. wheelComponents leaves this case
        // out, since it would overwrite the hour wheel's value.
        c.hour = row == 0 ? 6 : 18;
        break;
    }
}

QString DatePicker::titleFor(Field field, qsizetype row) const {
    // A date whose field holds the row, written in that field's words: 1 January 2000, 00:00, with
    // a year's title taken mid-year.
    fnd::DateComponents c;
    c.year = 2000;
    // January has 31 days, so each row of the day wheel makes a real date to format.
    c.month = field == Field::Year ? 6 : 1;
    c.day = field == Field::Year ? 15 : 1;
    c.hour = 0;
    c.minute = 0;
    applyRow(field, row, c);
    const std::optional<fnd::Date> date = calendar_.dateFromComponents(c);
    if (!date)
        return {};
    if (field == Field::Weekday && calendar_.isDateInToday(*date))
        return QStringLiteral("Today");
    return wheels_->formatters.at(field).stringFromDate(*date);
}

// Starts from date_, so what has no wheel keeps its value: the day in Time mode, the time of day
// in Date mode. `replaced` lets intervalFor try a row without turning the wheel. The day may lie
// past the month's end; the callers deal with that.
fnd::DateComponents DatePicker::wheelComponents(std::optional<std::pair<Field, qsizetype>> replaced) const {
    fnd::DateComponents c = calendar_.components(allUnits(), date_);
    std::map<Field, qsizetype> rows;
    for (qsizetype i = 0; i < qsizetype(fields_.size()); ++i)
        rows[fields_[size_t(i)]] = picker_->selectedRowInComponent(i);
    if (replaced)
        rows[replaced->first] = replaced->second;
    for (const auto& [field, row] : rows)
        if (field != Field::Meridiem)
            applyRow(field, row, c);
    // Joins the two wheels into a 24-hour value: row 0 with PM is 0 + 12 = 12, row 11 with PM is
    // 23, and row 0 with AM is midnight.
    if (twelveHour_ && rows.count(Field::Meridiem) && rows.count(Field::Hour))
        c.hour = int(rows[Field::Hour]) + (rows[Field::Meridiem] == 1 ? 12 : 0);
    if (mode_ != DatePickerMode::Date) {
        c.second = 0;
        c.nanosecond = 0;
    }
    return c;
}

// The stretch of time a row covers while the other wheels stay as they are: a whole year, month,
// day, half day or hour, or one minute step. With an interval of 15, row 2 at ten o'clock covers
// 10:30 to 10:45. Nullopt means that the row names no real date.
std::optional<fnd::DateInterval> DatePicker::intervalFor(Field field, qsizetype row) const {
    fnd::DateComponents c = wheelComponents(std::make_pair(field, row));
    fnd::DateComponents start;
    start.year = c.year;
    start.month = 1;
    start.day = 1;
    fnd::CalendarUnit unit = fnd::CalendarUnit::Year;
    int length = 1;
    switch (field) {
    case Field::Year:
        break;
    case Field::Month:
        start.month = c.month;
        unit = fnd::CalendarUnit::Month;
        break;
    case Field::Day:
    case Field::Weekday: {
        start.month = c.month;
        fnd::DateComponents first = start;
        const auto monthStart = calendar_.dateFromComponents(first);
        const auto days = monthStart ? calendar_.rangeOfUnitInUnit(fnd::CalendarUnit::Day,
                                                                   fnd::CalendarUnit::Month, *monthStart)
                                     : std::nullopt;
        // Day 31 with the month wheel on April is refused here, as 31 > 30; otherwise the calendar
        // would be asked for a date that does not exist.
        if (!days || c.day.value_or(1) > days->length)
            return std::nullopt; // no such day in that month
        start.day = c.day;
        unit = fnd::CalendarUnit::Day;
        break;
    }
    case Field::Meridiem:
        start.month = c.month;
        start.day = c.day;
        start.hour = c.hour.value_or(0) >= 12 ? 12 : 0;
        unit = fnd::CalendarUnit::Hour;
        length = 12;
        break;
    case Field::Hour:
        start.month = c.month;
        start.day = c.day;
        start.hour = c.hour;
        unit = fnd::CalendarUnit::Hour;
        break;
    case Field::Minute:
        start.month = c.month;
        start.day = c.day;
        start.hour = c.hour;
        start.minute = c.minute;
        unit = fnd::CalendarUnit::Minute;
        length = minuteInterval_;
        break;
    }
    const auto from = calendar_.dateFromComponents(start);
    const auto to = from ? calendar_.dateByAddingUnit(unit, length, *from) : std::nullopt;
    if (!from || !to)
        return std::nullopt;
    return fnd::DateInterval{*from, to->timeIntervalSinceDate(*from)};
}

bool DatePicker::rowInRange(Field field, qsizetype row) const {
    // Without limits only day rows can be out of range, because a short month lacks the last ones;
    // the early answer spares the calendar work for other fields.
    if (!minimum_ && !maximum_ && field != Field::Day)
        return true;
    const auto interval = intervalFor(field, row);
    if (!interval)
        return false;
    // A row counts as in range when any part of it does. With a minimum of 10:20 and an interval
    // of 15, the 10:15 row ends at 10:30 and stays black, while the 10:00 row ends at 10:15 and is
    // grey. The end is exclusive, hence the strict comparison.
    return (!maximum_ || interval->start <= *maximum_) && (!minimum_ || interval->end() > *minimum_);
}

// ---------------------------------------------------------------- showing and settling

void DatePicker::showDate(bool animated) {
    // The rows' colours depend on the other wheels: the titles are asked again.
    for (qsizetype i = 0; i < qsizetype(fields_.size()); ++i)
        picker_->reloadComponent(i);
    // Only wheels off the date turn (one the user still spins keeps spinning).
    for (qsizetype i = 0; i < qsizetype(fields_.size()); ++i)
        if (const qsizetype row = rowForField(fields_[size_t(i)], date_);
            picker_->selectedRowInComponent(i) != row)
            picker_->selectRow(row, i, animated);
}

// Holds the picker for the whole call, since an action sent at the end may drop its last other
// owner.
void DatePicker::wheelSettled() {
    const std::shared_ptr<View> keep = sharedView();
    fnd::DateComponents c = wheelComponents();
    // A day past the month's end is the month's last day.
    fnd::DateComponents first;
    first.year = c.year;
    first.month = c.month;
    first.day = 1;
    // With 31 January shown and the month wheel turned to April, the day becomes min(31, 30) = 30,
    // and showDate later turns the day wheel to match.
    if (const auto monthStart = calendar_.dateFromComponents(first))
        if (const auto days =
                calendar_.rangeOfUnitInUnit(fnd::CalendarUnit::Day, fnd::CalendarUnit::Month, *monthStart))
            c.day = std::min(c.day.value_or(1), days->length);
    std::optional<fnd::Date> date = calendar_.dateFromComponents(c);
    if (!date)
        return;
    if (minimum_ && *date < *minimum_)
        date = *minimum_;
    if (maximum_ && *date > *maximum_)
        date = *maximum_;
    // Compares exact times, not rows: in the modes with a time, 10:20:35 settling on the same rows
    // becomes 10:20:00 and counts as a change.
    const bool changed = *date != date_;
    date_ = *date;
    // Runs even when the date is unchanged, because a wheel left on a corrected row must still
    // turn back. The actions come last, so that listeners find date_ already stored.
    showDate(true);
    if (changed)
        sendActionsForControlEvents(ControlEventValueChanged);
}

} // namespace ui
