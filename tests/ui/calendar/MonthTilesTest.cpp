// The month grid's tiles without a window: the week numbers of the rows across year ends with
// Sunday, Monday and Saturday as the first weekday, the days an item is shown on, items told apart
// by their objects (a device calendar's copy shares the account event's uid), how many entries a
// tablet tile shows with the count of the rest, and the grid's taps (ends within 15 ms count once,
// the week-number column selects nothing) and its slide out of a four-row February.
#include "CalendarUiTestSupport.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/Animation.h"
#include "ui/calendar/CalendarMonthGridView.h"
#include "ui/calendar/CalendarMonthTileView.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "util/DateDovoAdditions.h"

namespace month_tiles_test {

using namespace calendar_ui_test_support;

namespace {

fnd::Date day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0) {
    fnd::DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = dayOfMonth;
    parts.hour = hour;
    parts.minute = minute;
    return *CalendarSharedCalendar::sharedCalendar().dateFromComponents(parts);
}

class ScopedLocale {
public:
    explicit ScopedLocale(const QString& identifier) {
        fnd::Locale::setCurrentForTesting(fnd::Locale(identifier));
    }
    ~ScopedLocale() { fnd::Locale::setCurrentForTesting(std::nullopt); }
};

class ScopedWeekNumbers {
public:
    explicit ScopedWeekNumbers(bool on)
        : was_(Settings::weekNumberEnabled()) {
        Settings::setWeekNumberEnabled(on);
    }
    ~ScopedWeekNumbers() { Settings::setWeekNumberEnabled(was_); }

private:
    bool was_;
};

// "date:week" of each row's first tile, for the rows in use.
QString rows(const CalendarMonthTileCollectionView& collection, const DovoLogic& logic) {
    QStringList out;
    const unsigned used = CalendarMonthGridView::rowsForLogic(logic);
    for (unsigned row = 0; row < used; ++row) {
        const auto& tile = collection.tiles()[row * 7];
        EXPECT_TRUE(tile->representsFirstWeekDay());
        EXPECT_FALSE(tile->weekNumberLabel()->isHidden());
        out << tile->date()->description() + u':' + tile->weekNumberLabel()->text();
    }
    return out.join(u' ');
}

std::vector<CalendarTileSnapshot> snapshots(const CalendarItem::Items& items) {
    std::vector<CalendarTileSnapshot> out;
    for (const auto& item : items)
        out.push_back(std::make_shared<const CalendarTileDisplayableProperties>(item));
    return out;
}

// The days (d/m) whose tiles hold an item with the subject.
QString daysOf(const CalendarMonthTileCollectionView& collection, const QString& subject) {
    QStringList out;
    for (const auto& tile : collection.tiles()) {
        if (!tile->date())
            continue;
        const auto& held = tile->calendarItems();
        if (std::any_of(held.begin(), held.end(),
                        [&](const CalendarTileSnapshot& s) { return s->subject == subject; }))
            out << u"%1/%2"_s.arg(tile->date()->day()).arg(tile->date()->month());
    }
    return out.join(u' ');
}

class RecordingMonthDelegate : public DovoViewDelegate {
public:
    void showPreviousMonth() override {}
    void showFollowingMonth() override {}
    void didSelectTile(CalendarMonthTileView& tile) override { selected.push_back(*tile.date()); }
    std::vector<DovoDate> selected;
};

} // namespace

TEST(MonthModel, WeekNumbersOfTheRowsAcrossYearEndsAndOtherFirstWeekdays) {
    const ScopedWeekNumbers weekNumbers(true);
    struct Case {
        const char* locale;
        int year, month;
        const char* rows; // first day of each row, and its week number
    };
    const Case cases[] = {
        // Sunday first, the week holding 1 January is week 1: the last row of December 2026 is
        // already week 1 of 2027, and so is the first row of January.
        {"en_US", 2026, 12, "11/29/2026:49 12/6/2026:50 12/13/2026:51 12/20/2026:52 12/27/2026:1"},
        {"en_US", 2027, 1, "12/27/2026:1 1/3/2027:2 1/10/2027:3 1/17/2027:4 1/24/2027:5 1/31/2027:6"},
        // Monday first with ISO weeks: 2026 has a week 53, which runs into January 2027; January
        // 2027 ends on a Sunday, so there are no trailing days.
        {"de_DE", 2026, 12, "11/30/2026:49 12/7/2026:50 12/14/2026:51 12/21/2026:52 12/28/2026:53"},
        {"de_DE", 2027, 1, "12/28/2026:53 1/4/2027:1 1/11/2027:2 1/18/2027:3 1/25/2027:4"},
        // A work week from Saturday: 1 January 2027, a Friday, ends the first row.
        {"ar_EG", 2027, 1, "12/26/2026:1 1/2/2027:2 1/9/2027:3 1/16/2027:4 1/23/2027:5 1/30/2027:6"},
        // 2021 ended on a Friday: ISO puts 1 to 2 January 2022 in week 52 of 2021.
        {"de_DE", 2022, 1, "12/27/2021:52 1/3/2022:1 1/10/2022:2 1/17/2022:3 1/24/2022:4 1/31/2022:5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
        const ScopedLocale locale(QString::fromLatin1(c.locale));
        DovoLogic logic(day(c.year, c.month, 10, 12));
        auto collection = std::make_shared<CalendarMonthTileCollectionView>(CalendarMonthViewStyleCompact);
        collection->configureTilesWithCalendarItemsAndLogic({}, logic);
        EXPECT_EQ(rows(*collection, logic), calendarDigits(QString::fromLatin1(c.rows)));
        // Leading and trailing days are of the adjacent months, the month's own days are not.
        const unsigned leading = unsigned(logic.daysInFinalWeekOfPreviousMonth().size());
        for (unsigned i = 0; i < CalendarMonthGridView::rowsForLogic(logic) * 7; ++i) {
            const auto& tile = collection->tiles()[i];
            const bool adjacent = i < leading || i >= leading + logic.daysInSelectedMonth().size();
            EXPECT_EQ(tile->belongsToAdjacentMonth(), adjacent) << i;
        }
    }
    // Week numbers off: the labels hide.
    Settings::setWeekNumberEnabled(false);
    DovoLogic logic(day(2027, 1, 10));
    auto collection = std::make_shared<CalendarMonthTileCollectionView>(CalendarMonthViewStyleCompact);
    collection->configureTilesWithCalendarItemsAndLogic({}, logic);
    EXPECT_TRUE(collection->tiles()[0]->weekNumberLabel()->isHidden());
    EXPECT_EQ(collection->tiles()[1]->weekNumberLabel(), nullptr) << "only the first column has the label";
}

TEST(MonthTiles, ItemsFallOnTheDaysTheyCoverAndAreKeyedByTheirObjects) {
    const ScopedLocale locale(u"en_US"_s);
    CalendarStore store;
    const CalendarItem::Items items{
        store.addEvent(u"Late deploy"_s, day(2027, 3, 10, 22), day(2027, 3, 11, 2)),
        store.addEvent(u"Until midnight"_s, day(2027, 3, 12, 9), day(2027, 3, 13)),
        store.addEvent(u"Offsite"_s, day(2027, 3, 15), day(2027, 3, 18), true),
        store.addEvent(u"Trip"_s, day(2027, 3, 20, 8), day(2027, 3, 23, 18)),
        // A leading day of the grid (28 February).
        store.addEvent(u"Early"_s, day(2027, 2, 28, 10), day(2027, 2, 28, 11)),
    };
    // A device calendar's copy of the account's event: the same uid, another object.
    const auto copy = store.addEvent(u"Late deploy"_s, day(2027, 3, 10, 22), day(2027, 3, 11, 2));
    copy->setUid(items[0]->uid());
    DovoLogic logic(day(2027, 3, 1));
    auto collection = std::make_shared<CalendarMonthTileCollectionView>(CalendarMonthViewStyleRegular);
    CalendarItem::Items all = items;
    all.push_back(copy);
    collection->configureTilesWithCalendarItemsAndLogic(snapshots(all), logic);
    EXPECT_EQ(daysOf(*collection, u"Late deploy"_s), u"10/3 11/3"_s) << "22:00 to 02:00 on both days";
    EXPECT_EQ(daysOf(*collection, u"Until midnight"_s), u"12/3"_s) << "ending at midnight: not the next day";
    EXPECT_EQ(daysOf(*collection, u"Offsite"_s), u"15/3 16/3 17/3"_s) << "three all-day days, three tiles";
    EXPECT_EQ(daysOf(*collection, u"Trip"_s), u"20/3 21/3 22/3 23/3"_s) << "longer than a day: every day";
    EXPECT_EQ(daysOf(*collection, u"Early"_s), u"28/2"_s);

    CalendarMonthTileView* tenth = collection->tileForDate(DovoDate(10, 3, 2027));
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->calendarItems().size(), 2u) << "the copy stands beside the account's event";
    EXPECT_TRUE(tenth->isMarked());
    EXPECT_FALSE(collection->tileForDate(DovoDate(9, 3, 2027))->isMarked());
    auto* pad = dynamic_cast<CalendarMonthTileViewiPad*>(tenth);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->eventEntries().size(), 2u);
    // The same object twice is one item; removing takes its entry away, the copy stays.
    const auto again = std::make_shared<const CalendarTileDisplayableProperties>(items[0]);
    EXPECT_FALSE(tenth->addCalendarItem(again));
    EXPECT_FALSE(tenth->addCalendarItem(nullptr));
    EXPECT_TRUE(tenth->removeCalendarItem(again));
    EXPECT_FALSE(tenth->removeCalendarItem(again));
    ASSERT_EQ(tenth->calendarItems().size(), 1u);
    EXPECT_EQ(tenth->calendarItems()[0]->object.lock(), copy);
    EXPECT_EQ(pad->eventEntries().size(), 1u);
    EXPECT_EQ(pad->eventEntries()[0]->properties()->object.lock(), copy);
}

TEST(MonthTiles, EachTileHoldsWhatLookingAtEveryItemForItsDayFinds) {
    // Items spread over the grid's days at once hold, on every tile, the items that fall on its
    // day in the order given, the same item once: as found by looking at every item for each day.
    const ScopedLocale locale(u"en_US"_s);
    CalendarStore store;
    CalendarItem::Items items;
    int serial = 0;
    const auto add = [&](fnd::Date start, fnd::Date end, bool allDay = false) {
        items.push_back(store.addEvent(u"Item %1"_s.arg(++serial), start, end, allDay));
    };
    // Every few hours across the grid of March 2027 (28 February to 10 April) and beyond its ends,
    // lasting nothing, half an hour, to midnight, a day, several days.
    const int lengths[] = {0, 30, 24 * 60, 3 * 24 * 60 + 7};
    for (int d = 0; d < 46; d += 2)
        for (int hour : {0, 9, 23}) {
            const fnd::Date start = day(2027, 2, 23, hour).addingTimeInterval(86400.0 * d);
            add(start, start.addingTimeInterval(60.0 * lengths[(d + hour) % 4]));
        }
    add(day(2027, 3, 12, 9), day(2027, 3, 13));      // ends at midnight
    add(day(2027, 3, 15), day(2027, 3, 18), true);   // all-day, three days
    add(day(2027, 3, 20), day(2027, 3, 21), true);   // all-day, one day
    add(day(2027, 3, 25, 10), day(2027, 3, 24, 10)); // ends before it starts
    add(day(2027, 2, 1), day(2027, 5, 1));           // longer than the grid
    std::vector<CalendarTileSnapshot> given = snapshots(items);
    // The same item twice (the later snapshot stays out), and a copy of another object.
    given.push_back(std::make_shared<const CalendarTileDisplayableProperties>(items[4]));
    const auto copy = store.addEvent(u"Copy"_s, day(2027, 3, 10, 22), day(2027, 3, 11, 2));
    copy->setUid(items[0]->uid());
    given.push_back(std::make_shared<const CalendarTileDisplayableProperties>(copy));
    given.insert(given.begin() + 7, nullptr);
    DovoLogic logic(day(2027, 3, 1));
    auto collection = std::make_shared<CalendarMonthTileCollectionView>(CalendarMonthViewStyleCompact);
    collection->configureTilesWithCalendarItemsAndLogic(given, logic);
    size_t days = 0, placed = 0;
    for (const auto& tile : collection->tiles()) {
        if (!tile->date())
            continue;
        ++days;
        SCOPED_TRACE(tile->date()->description().toStdString());
        const fnd::Date midnight = *tile->date()->date();
        const fnd::Date start = *DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(midnight);
        const fnd::Date end = *DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(midnight);
        std::vector<CalendarTileSnapshot> expected;
        for (const auto& item : given)
            if (item && CalendarMonthTileCollectionView::itemFallsOnDay(*item, start, end) &&
                std::none_of(expected.begin(), expected.end(),
                             [&](const CalendarTileSnapshot& held) { return held->isSameItemAs(*item); }))
                expected.push_back(item);
        EXPECT_EQ(tile->calendarItems(), expected);
        EXPECT_EQ(tile->isMarked(), !expected.empty());
        placed += expected.size();
    }
    EXPECT_EQ(days, 35u) << "five weeks";
    EXPECT_GT(placed, 100u) << "more than one item a day";
}

TEST(MonthTiles, ATabletTileShowsTheEntriesThatFitAndCountsTheRest) {
    const ScopedLocale locale(u"en_US"_s);
    CalendarStore store;
    CalendarItem::Items items;
    for (int i = 0; i < 12; ++i)
        items.push_back(
            store.addEvent(u"Meeting %1"_s.arg(i), day(2027, 3, 10, 8 + i / 2), day(2027, 3, 10, 9 + i / 2)));
    struct Case {
        double height;
        size_t held;
        int shown;
        QString more; // empty: no more-events line
    };
    const Case cases[] = {
        {150, 6, 6, {}},            // capacity 6, filled exactly
        {150, 7, 5, u"2 more"_s},   // one line stays for the count
        {150, 3, 3, {}},            // room to spare
        {300, 12, 10, u"2 more"_s}, // capacity 15, but ten entries at most
        {40, 2, 0, u"2 more"_s},    // no room for an entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.held));
        auto tile = std::make_shared<CalendarMonthTileViewiPad>(false, nullptr);
        tile->setDate(DovoDate(10, 3, 2027));
        for (size_t i = 0; i < c.held; ++i)
            EXPECT_TRUE(
                tile->addCalendarItem(std::make_shared<const CalendarTileDisplayableProperties>(items[i])));
        tile->setFrame(QRectF(0, 0, 140, c.height));
        tile->layoutIfNeeded();
        int visible = 0;
        for (const auto& entry : tile->eventEntries())
            visible += entry->isHidden() ? 0 : 1;
        EXPECT_EQ(visible, c.shown);
        EXPECT_LE(tile->eventEntries().size(), CalendarMonthTileViewiPad::kMaximumEntries);
        ui::Label* more = tile->moreEventsIndicatorLabel();
        EXPECT_EQ(more->isHidden(), c.more.isEmpty());
        if (!c.more.isEmpty())
            EXPECT_EQ(more->text(), c.more);
    }
}

TEST(MonthGrid, TapEndsWithin15MsCountOnceTheColumnSelectsNothingAndAFourRowFebruarySlides) {
    const ScopedLocale locale(u"en_US"_s);
    const ScopedWeekNumbers weekNumbers(true);
    // February 2015 starts on a Sunday and has 28 days: four rows.
    DovoLogic logic(day(2015, 2, 10));
    RecordingMonthDelegate delegate;
    auto grid = std::make_shared<CalendarMonthGridView>(&logic, &delegate, CalendarMonthViewStyleCompact);
    grid->setFrame(QRectF(0, 0, 375, grid->heightForAvailableWidth(375)));
    grid->layoutIfNeeded();
    grid->markTilesForEvents({});
    CalendarMonthTileCollectionView* front = grid->frontMonthTilesCollectionView();
    EXPECT_EQ(front->numWeeks(), 4u);
    const double tile = grid->tileWidth();
    EXPECT_NEAR(grid->frame().height(), 4 * tile, 0.01);
    auto centre = [&](int index) {
        return QPointF(kMonthWeekNumberColumnWidth + (index % 7 + 0.5) * tile, (index / 7 + 0.5) * tile);
    };
    grid->tapEndedAt(centre(3));
    grid->tapEndedAt(centre(9));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.selected.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.selected, std::vector<DovoDate>{DovoDate(10, 2, 2015)}) << "the later of the two";
    // In the week-number column, beside the first day of the second row: nothing.
    grid->tapEndedAt(QPointF(10, 1.5 * tile));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !grid->hasPendingTouches(); }));
    EXPECT_EQ(delegate.selected.size(), 1u);
    grid->selectTileRepresentingDate(DovoDate(10, 2, 2015));
    grid->selectTileRepresentingDate(DovoDate(10, 5, 2015));
    EXPECT_EQ(grid->selectedDate(), DovoDate(10, 2, 2015)) << "a day the grid does not show changes nothing";

    // To March 2015, which also starts on a Sunday: no shared row, five rows, in from below.
    logic.moveToMonthForDate(day(2015, 3, 1));
    grid->slideUp();
    EXPECT_TRUE(grid->isTransitioning());
    EXPECT_NEAR(grid->frontMonthTilesCollectionView()->frame().y(), 4 * tile, 0.01) << "the new month below";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !grid->isTransitioning(); }));
    grid->markTilesForEvents({});
    EXPECT_EQ(grid->frontMonthTilesCollectionView()->numWeeks(), 5u);
    EXPECT_NEAR(grid->frontMonthTilesCollectionView()->frame().y(), 0, 0.01);
    EXPECT_TRUE(grid->backMonthTilesCollectionView()->isHidden());
    EXPECT_TRUE(grid->tileForDate(DovoDate(31, 3, 2015)));
}

} // namespace month_tiles_test
