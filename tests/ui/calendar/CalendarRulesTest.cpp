// The calendar's rules over tables of cases: the month model's days and range for a first weekday,
// the overlay themes, which view a refresh touches, the agenda's nearest day and where its selection
// goes after a deletion, and what an agenda row shows (times, durations, "Multi Day", "All Day",
// colours by answer, icons) for events on real store items.
#include "BidiCases.h"
#include "CalendarUiTestSupport.h"
#include "calendar/CalendarUtils.h"
#include "calendar/MeetingLocation.h"
#include "calendar/NativeCalendarAccount.h"
#include "mail/FileAttachment.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "ui/calendar/CalendarAgendaViewController.h"
#include "ui/calendar/CalendarItemCell.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/calendar/DovoLogic.h"
#include "ui/toolkit/ColorUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace calendar_rules_test {

using namespace calendar_ui_test_support;

namespace {

// Local midnight of a date.
fnd::Date day(int year, int month, int dayOfMonth) {
    fnd::DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = dayOfMonth;
    // Dereferenced without a check, so the parts must form a date the calendar can build. The
    // month test below also passes month 13, for the month after December.
    return *CalendarSharedCalendar::sharedCalendar().dateFromComponents(parts);
}

// Joins the days with single spaces in the form the tables use, such as "2/28/2016 2/29/2016". No
// days give an empty string, which is how the tables write a month without neighbours.
QString text(const std::vector<DovoDate>& days) {
    QStringList out;
    for (const DovoDate& d : days)
        out << d.description();
    return out.join(u' ');
}

// Overrides the current locale for a scope. The destructor clears the override instead of putting
// an earlier one back, so an inner scope would also end the outer one's locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const QString& identifier) {
        fnd::Locale::setCurrentForTesting(fnd::Locale(identifier));
    }
    ~ScopedLocale() { fnd::Locale::setCurrentForTesting(std::nullopt); }
};

} // namespace

TEST(MonthModel, DaysAndRangeOfAMonthGrid) {
    // `leading` and `trailing` are the days borrowed from the neighbouring months, in the form
    // text() gives. `from` and `to` are the midnights of the first and last day in the grid,
    // borrowed days included.
    struct Case {
        const char* locale;
        int year, month;
        const char* leading;
        const char* trailing;
        size_t monthDays;
        fnd::Date from, to;
    };
    const Case cases[] = {
        // March 2016 starts on a Tuesday: Sunday first, two February days and two April days.
        {"en_US", 2016, 3, "2/28/2016 2/29/2016", "4/1/2016 4/2/2016", 31, day(2016, 2, 28), day(2016, 4, 2)},
        // Monday first: one February day, three April days.
        {"de_DE", 2016, 3, "2/29/2016", "4/1/2016 4/2/2016 4/3/2016", 31, day(2016, 2, 29), day(2016, 4, 3)},
        // February 2015 starts on a Sunday and has 28 days: four rows, nothing around it.
        {"en_US", 2015, 2, "", "", 28, day(2015, 2, 1), day(2015, 2, 28)},
        // January carries December of the year before; December January of the year after.
        {"en_US", 2022, 1, "12/26/2021 12/27/2021 12/28/2021 12/29/2021 12/30/2021 12/31/2021",
         "2/1/2022 2/2/2022 2/3/2022 2/4/2022 2/5/2022", 31, day(2021, 12, 26), day(2022, 2, 5)},
        {"en_US", 2021, 12, "11/28/2021 11/29/2021 11/30/2021", "1/1/2022", 31, day(2021, 11, 28),
         day(2022, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
        // In place before the model is built and until its last query, since the first weekday,
        // and with it the borrowed days, depends on the locale.
        ScopedLocale locale(QString::fromLatin1(c.locale));
        // The 15th at 13:00, so that the base date checked below has to be worked out: a model
        // that kept the day or the time it was given would fail.
        DovoLogic logic(day(c.year, c.month, 15).addingTimeInterval(3600 * 13));
        EXPECT_EQ(text(logic.daysInFinalWeekOfPreviousMonth()), QString::fromLatin1(c.leading));
        EXPECT_EQ(text(logic.daysInFirstWeekOfFollowingMonth()), QString::fromLatin1(c.trailing));
        EXPECT_EQ(logic.daysInSelectedMonth().size(), c.monthDays);
        // Borrowed days fill the first and last week. March 2016 gives 2 + 31 + 2 = 35 with Sunday
        // first and 1 + 31 + 3 = 35 with Monday first; January 2022 needs six rows, 6 + 31 + 5 =
        // 42.
        const size_t total = logic.daysInFinalWeekOfPreviousMonth().size() +
                             logic.daysInSelectedMonth().size() +
                             logic.daysInFirstWeekOfFollowingMonth().size();
        EXPECT_EQ(total % 7, 0u) << "whole weeks";
        EXPECT_EQ(logic.baseDate(), day(c.year, c.month, 1));
        EXPECT_EQ(logic.fromDate(), c.from);
        // The range ends on the last second of the last day: 86399 is 24 * 3600 - 1, so March 2016
        // in en_US runs to 2 April, 23:59:59. An event late on that day still falls inside.
        EXPECT_EQ(logic.toDate(), c.to.addingTimeInterval(86399));
        // The 1st plus 20 days is the 21st, still in the month shown, so the model can stay.
        EXPECT_FALSE(
            logic.needToMoveLogicMonthForDate(day(c.year, c.month, 1).addingTimeInterval(86400 * 20)));
        // The first of the next month must move the model even where the grid already shows it as
        // a borrowed day, as with 1 April 2016. For December the month passed is 13, which relies
        // on the calendar carrying it into January.
        EXPECT_TRUE(logic.needToMoveLogicMonthForDate(day(c.year, c.month + 1, 1)));
    }
    // The arguments are day, month, year. The year has to decide first: compared by day or month,
    // 31 December would come after 1 January.
    EXPECT_TRUE(DovoDate(31, 12, 2015) < DovoDate(1, 1, 2016));
    // 7 March and 7 April share day and year, so equality has to look at the month too.
    EXPECT_FALSE(DovoDate(7, 3, 2016) == DovoDate(7, 4, 2016));
}

TEST(OverlayThemes, FiveThemesAndTheStoredChoice) {
    struct Case {
        std::optional<qint64> stored;
        unsigned current;
    };
    // Identifiers 0 to 4 exist. No stored value, 7 and -1 all fall back to theme 0, so both ends
    // of the range are covered.
    const Case cases[] = {{std::nullopt, 0}, {2, 2}, {4, 4}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // The case without a value removes the key, so that the default is read and not a choice
        // left by an earlier test.
        if (c.stored)
            UserDefaultsTKUtils::setPersonalCalendarThemeIdentifier(*c.stored);
        else
            fnd::UserDefaults::standardUserDefaults().removeObjectForKey(
                QString::fromUtf16(UserDefaultsTKUtils::kPersonalCalendarThemeIdentifierKey));
        // The manager as the composition makes it, from the stored choice.
        const PersonalCalendarOverlayThemeManager manager(
            UserDefaultsTKUtils::personalCalendarThemeIdentifier());
        EXPECT_EQ(manager.currentTheme()->themeIdentifier(), c.current) << c.stored.value_or(-99);
        // Falling back must not write: with 7 stored the manager uses theme 0, but the defaults
        // still hold 7.
        if (c.stored)
            EXPECT_EQ(UserDefaultsTKUtils::personalCalendarThemeIdentifier(), *c.stored)
                << "the stored value stays";
    }
    // Made while the last case's -1 is still stored. That does not matter here, since the checks
    // below read the theme list and not the current theme.
    const PersonalCalendarOverlayThemeManager manager(UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    // These three arrays are indexed by theme identifier, so their order is part of the test:
    // identifier 4 is "picker_blue" with bar 0x5CCCE6 and background 0xCEF0F7.
    const char* const assets[] = {"picker_red", "picker_orange", "picker_yellow", "picker_green",
                                  "picker_blue"};
    const unsigned bars[] = {0xF95B5D, 0xFD894F, 0xF2CA40, 0x76D56C, 0x5CCCE6};
    const unsigned backgrounds[] = {0xFDCDCE, 0xFEDBCA, 0xFBEFC5, 0xD6F2D3, 0xCEF0F7};
    // Fatal on a mismatch, because the loop below indexes the list from 0 to 4.
    ASSERT_EQ(manager.availableThemes().size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        const auto& theme = manager.availableThemes()[i];
        EXPECT_EQ(theme->themeIdentifier(), i);
        EXPECT_EQ(theme->barColor(), ColorUtils::UIColorFromRGB(bars[i]));
        EXPECT_EQ(theme->backgroundColor(), ColorUtils::UIColorFromRGB(backgrounds[i]));
        EXPECT_EQ(PersonalCalendarTheme::checkMarkViewBackgrountAssetNameForThemeIdentifier(i),
                  QString::fromLatin1(assets[i]));
        // The lookup must lead back to the entry in the list, so position and identifier stay
        // interchangeable.
        EXPECT_EQ(manager.themeForThemeIdentifier(i), theme);
    }
    EXPECT_TRUE(PersonalCalendarTheme::checkMarkViewBackgrountAssetNameForThemeIdentifier(5).isEmpty());
}

TEST(CalendarScreenRefresh, WhichViewsARefreshTouches) {
    using R = CalendarViewController::ViewRefresh;
    // `trigger` is the view that caused the refresh, with None for a cause outside the views.
    // `updated` is true for a move to another month, and also for the sync notice and the
    // time-zone change; picking a day in the same month leaves it false.
    struct Case {
        const char* name;
        CalendarContext trigger;
        bool updated;
        CalendarContext current;
        bool fromNotification;
        CalendarViewController::RefreshPlan plan; // day, month, week, agenda
    };
    // Within the same month the triggering view is left untouched, as it already shows the change,
    // and hidden views wait as pending. The day rows refresh the week at once, because the week
    // view stays under the day view. The sync notice and the time-zone change differ in the
    // notification flag alone, and that decides whether the visible agenda is refreshed.
    const Case cases[] = {
        {"another day of the month picked in the month view",
         CalendarContextMonth,
         false,
         CalendarContextMonth,
         false,
         {R::Pending, R::Untouched, R::Pending, R::Pending}},
        {"a day of another month picked in the day view",
         CalendarContextDay,
         true,
         CalendarContextDay,
         false,
         {R::Now, R::Pending, R::Now, R::Pending}},
        {"a day picked in the day view, same month",
         CalendarContextDay,
         false,
         CalendarContextDay,
         false,
         {R::Untouched, R::Pending, R::Now, R::Pending}},
        {"a sync notice while the agenda shows",
         CalendarContextNone,
         true,
         CalendarContextAgenda,
         true,
         {R::Pending, R::Pending, R::Pending, R::Untouched}},
        {"a time-zone change while the agenda shows",
         CalendarContextNone,
         true,
         CalendarContextAgenda,
         false,
         {R::Pending, R::Pending, R::Pending, R::Now}},
        {"an agenda scroll",
         CalendarContextAgenda,
         false,
         CalendarContextAgenda,
         false,
         {R::Pending, R::Pending, R::Pending, R::Untouched}},
        {"the week view moves within the month",
         CalendarContextWeek,
         false,
         CalendarContextWeek,
         false,
         {R::Pending, R::Pending, R::Untouched, R::Pending}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarViewController::refreshPlan(c.trigger, c.updated, c.current, c.fromNotification),
                  c.plan)
            << c.name;
}

TEST(AgendaRules, NearestDayAndTheSelectionAfterADeletion) {
    const fnd::Date d3 = day(2024, 5, 3), d7 = day(2024, 5, 7), d12 = day(2024, 5, 12);
    // One entry per agenda section, holding the start time of an event and not the day's midnight:
    // 3 May 9:00, 7 May 8:00 and 12 May 10:00.
    const std::vector<fnd::Date> starts{d3.addingTimeInterval(9 * 3600), d7.addingTimeInterval(8 * 3600),
                                        d12.addingTimeInterval(10 * 3600)};
    struct Nearest {
        fnd::Date date;
        std::optional<qsizetype> section;
    };
    // The expected section is the first start at or after the date, not the closest one: midnight
    // of 5 May is 39 hours after section 0 and 56 hours before section 1, yet gives 1. 20 May lies
    // after them all and gives 3, the number of sections, which is no valid index into them.
    const Nearest nearest[] = {{day(2024, 5, 5), 1}, {day(2024, 5, 20), 3}, {day(2024, 5, 1), 0}, {d7, 1}};
    for (const Nearest& n : nearest)
        EXPECT_EQ(CalendarAgendaViewController::indexOfNearestSectionForDate(starts, n.date), n.section);
    // An empty agenda gives no section at all, which keeps it apart from section 0.
    EXPECT_EQ(CalendarAgendaViewController::indexOfNearestSectionForDate({}, d3), std::nullopt);

    // `rows` holds the row count of each section after the deletion. A day that lost its only
    // event is no longer in it, so the sections after that day have moved down by one.
    struct Deletion {
        const char* name;
        ui::IndexPath deleted;
        std::vector<qsizetype> rows;
        std::optional<ui::IndexPath> selection;
    };
    // The deleted path is kept if it still names a row, otherwise the selection steps back. With
    // {1, 2} deleted and two rows left in section 1, row 2 is gone and row 1 is taken. With {2, 0}
    // deleted and two sections left, it goes to section 1's last row, {1, 2}. With {1, 0} deleted
    // along with its day, the same path already names the next day's first event.
    const Deletion deletions[] = {
        {"the second of three: the one moved into its row", {1, 1}, {2, 2, 1}, ui::IndexPath{1, 1}},
        {"the last of a day: the day's new last", {1, 2}, {2, 2, 1}, ui::IndexPath{1, 1}},
        {"the first of a day that has more", {0, 0}, {1, 2}, ui::IndexPath{0, 0}},
        {"the only event of the last day: the day before's last", {2, 0}, {2, 3}, ui::IndexPath{1, 2}},
        {"the only event of a middle day: the next day's first", {1, 0}, {2, 1}, ui::IndexPath{1, 0}},
        {"the last event of all", {0, 0}, {}, std::nullopt},
    };
    for (const Deletion& d : deletions)
        EXPECT_EQ(CalendarAgendaViewController::selectionAfterDeletingRow(d.deleted, d.rows), d.selection)
            << d.name;
}

// Gives each test a store, a theme manager and a way to build a laid-out row. The locale is fixed
// to en_US because the expected texts are English and the times are formatted by locale.
class AgendaRow : public ::testing::Test {
protected:
    void SetUp() override { locale_.emplace(u"en_US"_s); }
    void TearDown() override { locale_.reset(); }
    // Returns a finished row for `item` as listed under the day `shownOn`, which need not be the
    // day it starts. The layout runs at once, so that callers can check frames as well as texts.
    // The width of 375 is the one the icon positions below are computed from.
    std::shared_ptr<CalendarItemCell> configured(const CalendarItemPtr& item, fnd::Date shownOn) {
        auto cell = std::make_shared<CalendarItemCell>();
        cell->setFrame(QRectF(0, 0, 375, CalendarItemCell::height()));
        cell->configureWithCalendarItem(
            item, shownOn, {sharedThemes, FeatureManager::isCalendarAttachmentsFeatureEnabled()});
        cell->layoutIfNeeded();
        return cell;
    }
    std::optional<ScopedLocale> locale_;
    CalendarStore store;
    std::shared_ptr<PersonalCalendarOverlayThemeManager> sharedThemes =
        std::make_shared<PersonalCalendarOverlayThemeManager>(
            UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    // Refers to the manager that configured() hands to the cells, so a theme set through it
    // reaches the rows built afterwards. It must stay declared after `sharedThemes`, since members
    // are initialised in that order.
    PersonalCalendarOverlayThemeManager& themes = *sharedThemes;
};

TEST_F(AgendaRow, StartTimeDurationAndTheDayItIsShownOn) {
    // The expected times come from the formatter and not from literals, so the test does not
    // depend on how the locale spaces or writes a short time.
    fnd::DateFormatter shortTime;
    shortTime.setTimeStyle(fnd::DateFormatter::Style::Short);
    const auto meeting =
        store.addEvent(u"  Review &amp; plan "_s, localTime(1, 10), localTime(1, 11, 30), false, 3);
    // Runs from day 1 to day 3, so day 2 lies wholly inside it and has neither a start nor an end
    // to show.
    const auto threeDays = store.addEvent(u"Conference"_s, localTime(1, 9), localTime(3, 17));
    const auto allDay = store.addEvent(u"Holiday"_s, startOfDay(1), startOfDay(2), true);
    // Over a month's end: 31 January to 2 February, shown on 2 March's day number would match the
    // day of the month only.
    const auto monthEnd = store.addEvent(u"Offsite"_s, day(2027, 1, 31).addingTimeInterval(9 * 3600),
                                         day(2027, 2, 2).addingTimeInterval(17 * 3600));
    struct Case {
        const char* name;
        CalendarItemPtr item;
        fnd::Date shownOn;
        QString start;
        QString duration;
    };
    // A row shows a start time when the event begins on the shown day. On a later day the start
    // stays empty and the duration reads "Multi Day". The Offsite event, on 31 January, shows its
    // start and its whole length even though it ends two days later. An all-day event puts its
    // text in the start label and leaves the duration empty.
    const Case cases[] = {
        {"on its start day", meeting, startOfDay(1), shortTime.stringFromDate(localTime(1, 10)),
         CalendarStrings::getDurationFromStartTimeAndEndTime(localTime(1, 10), localTime(1, 11, 30))},
        {"a three-day event on its second day", threeDays, startOfDay(2), QString(), u"Multi Day"_s},
        {"all day", allDay, startOfDay(1), u"All Day"_s, QString()},
        {"across a month's end, on 2 March (same day number as 2 February)", monthEnd, day(2027, 3, 2),
         QString(), u"Multi Day"_s},
        {"across a month's end, on 31 January", monthEnd, day(2027, 1, 31),
         shortTime.stringFromDate(day(2027, 1, 31).addingTimeInterval(9 * 3600)),
         CalendarStrings::getDurationFromStartTimeAndEndTime(*monthEnd->start(), *monthEnd->end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cell = configured(c.item, c.shownOn);
        EXPECT_EQ(cell->startingTimeLabel()->text(), c.start);
        EXPECT_EQ(cell->durationLabel()->text(), c.duration);
    }
    const auto first = configured(meeting, startOfDay(1));
    // The stored title has spaces at both ends and "&amp;" in the middle, so decoding and trimming
    // are checked together.
    EXPECT_EQ(first->subjectLabel()->text(), u"Review & plan"_s) << "entities decoded, trimmed";
    EXPECT_EQ(first->subjectLabel()->textColor(), ColorUtils::UIColorFromRGB(0x333333));
    EXPECT_EQ(first->startingTimeLabel()->textColor(), ColorUtils::UIColorFromRGB(0x333333));
    EXPECT_TRUE(first->eventResponsePendingStatusIndicator()->isHidden());
    // Start time and duration share one baseline.
    EXPECT_NEAR(first->startingTimeLabel()->frame().y() + first->startingTimeLabel()->font().ascender(),
                first->durationLabel()->frame().y() + first->durationLabel()->font().ascender(), 1.0);
    // "All Day" goes into the label meant for a time, so its font has to shrink to the width there
    // is.
    EXPECT_TRUE(configured(allDay, startOfDay(1))->startingTimeLabel()->adjustsFontSizeToFitWidth());
}

// An event's title and location with bidirectional controls: the agenda row shows each isolated,
// its controls removed.
TEST_F(AgendaRow, OutsideTitlesAndLocationsAreShownIsolated) {
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        // The same raw text is used as title and as location, so both labels are held to one
        // expected result, `c.shown`.
        const auto event = store.addEvent(c.outside, localTime(1, 10), localTime(1, 11));
        auto location = MeetingLocation::insertInManagedObjectContext(store.context);
        location->setDisplayName(c.outside);
        event->setMeetingLocation(location);
        // Fatal on failure, so a row is not judged on an event whose location was not stored.
        ASSERT_TRUE(store.context->save());
        const auto cell = configured(event, startOfDay(1));
        EXPECT_EQ(cell->subjectLabel()->text(), c.shown);
        EXPECT_EQ(cell->locationLabel()->text(), c.shown);
    }
}

TEST_F(AgendaRow, ColoursByAnswerSourceAndIcons) {
    struct Case {
        const char* name;
        qint32 response;
        bool cancelled;
        bool device;
        unsigned colour;
        bool pattern;
    };
    // Grey 0x999999 covers tentative, declined and unanswered alike; the pattern sets the
    // unanswered ones (5 and 0) apart. Cancelled outranks the answer: response 3 would be dark,
    // but the row is 0xCCCCCC. A device event ignores the answer: response 5 stays dark and has no
    // pattern.
    const Case cases[] = {
        {"accepted", 3, false, false, 0x333333, false},
        {"organizer", 1, false, false, 0x333333, false},
        {"tentative", 2, false, false, 0x999999, false},
        {"not responded", 5, false, false, 0x999999, true},
        {"no answer yet", 0, false, false, 0x999999, true},
        {"declined", 4, false, false, 0x999999, false},
        {"cancelled", 3, true, false, 0xCCCCCC, false},
        {"device calendar", 5, false, true, 0x333333, false},
    };
    auto device = NativeCalendarAccount::insertInManagedObjectContext(store.context);
    device->setEnabledValue(true);
    themes.setCurrentTheme(themes.blueTheme());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = store.addEvent(QString::fromLatin1(c.name), localTime(1, 10), localTime(1, 11),
                                         false, c.response);
        if (c.cancelled)
            item->setMeetingStatus(7);
        // The event leaves the Exchange account for the device one, so its source is unambiguous
        // when the bar colour is checked.
        if (c.device) {
            item->setExchangeAccount(nullptr);
            item->setNativeCalendarAccount(device);
        }
        // Set for each case, so the private icon is shown to be independent of answer,
        // cancellation and source.
        item->setSensitivity(u"2"_s);
        const auto cell = configured(item, startOfDay(1));
        EXPECT_EQ(cell->subjectLabel()->textColor(), ColorUtils::UIColorFromRGB(c.colour));
        EXPECT_EQ(cell->eventResponsePendingStatusIndicator()->isHidden(), !c.pattern);
        // The first character stands for the title: struck through when cancelled, and not for a
        // declined event.
        EXPECT_EQ(cell->subjectLabel()->attributedText().attributesAtIndex(0).strikethrough, c.cancelled);
        // The bar tells the source and not the answer: the theme's colour for a device event, the
        // application's own for the rest, cancelled ones included.
        EXPECT_EQ(cell->eventSourceIndicator()->backgroundColor(),
                  c.device ? themes.blueTheme()->barColor() : ColorUtils::AppPrimaryActionColor());
        EXPECT_FALSE(cell->privateIndicatorView()->isHidden());
        // Selected, the bar keeps its colour.
        const QColor bar = cell->eventSourceIndicator()->backgroundColor();
        cell->setSelected(true);
        EXPECT_EQ(cell->eventSourceIndicator()->backgroundColor(), bar);
    }
    themes.setCurrentTheme(themes.redTheme());

    // A private event with an attachment (the attachment feature on): the attachment icon sits the
    // private icon's width further left.
    if (FeatureManager::isCalendarAttachmentsFeatureEnabled()) {
        const auto item = store.addEvent(u"With file"_s, localTime(1, 10), localTime(1, 11));
        item->setSensitivity(u"2"_s);
        auto file = FileAttachment::insertInManagedObjectContext(store.context);
        file->setDisplayName(u"agenda.pdf"_s);
        item->addAttachmentsObject(file);
        const auto cell = configured(item, startOfDay(1));
        // Fatal if hidden, since the positions below mean something only for an icon that is laid
        // out.
        ASSERT_FALSE(cell->attachmentIconView()->isHidden());
        const double p = cell->privateIndicatorView()->frame().width();
        const double a = cell->attachmentIconView()->frame().width() / 2;
        // `a` is half the attachment icon's width and `p` the private icon's whole width, because
        // centres are compared. An attachment icon 20 wide beside a private icon 12 wide is
        // centred at 375 - 16 - 10 - 12 = 337, and the private icon at 375 - 23 - 6 = 346.
        EXPECT_DOUBLE_EQ(cell->attachmentIconView()->center().x(), 375 - 16 - a - p);
        EXPECT_DOUBLE_EQ(cell->privateIndicatorView()->center().x(), 375 - 23 - p / 2);
    }
    // The height is asked of the item without building a cell; even a one-letter title without a
    // location must get 44 points.
    EXPECT_GE(
        CalendarItemCell::heightForCalendarItem(*store.addEvent(u"x"_s, localTime(1, 1), localTime(1, 2))),
        44.0);
}

} // namespace calendar_rules_test
