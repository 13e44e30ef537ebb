// The day grid's overlap layout over tables of events, the tile frames of the worked examples on a
// real store's items, and the tiles: their colours by answer, source and state, the single tap
// (reported 0.35 s after the finger lifts, deselecting the other tiles) and the double tap that
// reports nothing, through real Qt events.
#include "CalendarUiTestSupport.h"
#include "calendar/NativeCalendarAccount.h"
#include "management/features/FeatureManager.h"
#include "platform/ui/Screen.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"

namespace day_grid_test {

using namespace calendar_ui_test_support;

namespace {

// Tomorrow at that wall-clock time. The grids under test are built for `startOfDay(1)`, so an item
// made with `at` falls on the day they show; the days before and after need `localTime` with
// another offset.
fnd::Date at(int hour, int minute = 0) {
    return localTime(1, hour, minute);
}

// Plain minutes keep the tables readable: {540, 600} is 9:00 to 10:00.
struct Span {
    int from;  // minutes after midnight
    int until; // minutes after midnight
};

// Turns each span into dates by adding seconds to tomorrow's midnight, so 540 becomes 32400 s
// after it. The list keeps the order of the spans, which the layout test relies on when it
// compares results by index.
std::vector<CalendarEvent> events(std::initializer_list<Span> spans) {
    std::vector<CalendarEvent> list;
    for (const Span& span : spans)
        list.push_back(
            {at(0).addingTimeInterval(span.from * 60.0), at(0).addingTimeInterval(span.until * 60.0)});
    return list;
}

// Stands in for the screen that shows a tapped item. Both lists grow together, so the same index
// in each belongs to one report. The views are bare pointers, good only for comparison while the
// grid that holds them lives.
class RecordingDisplay : public EventDetailsDisplayDelegate {
public:
    void displayCalendarItemWhileTheViewPresentingCalendarItemIs(const CalendarItemPtr& item,
                                                                 ui::View* view) override {
        shown.push_back(item);
        presenting.push_back(view);
    }
    std::vector<CalendarItemPtr> shown;
    std::vector<ui::View*> presenting;
};

// Each test gets a fresh store and theme manager, as both are members of the fixture. `store` is
// declared first, so it is ready before `themes` is built and outlives it.
class DayGrid : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // At scale 1 a pixel is one point, which the expected frames count on for the hour lines'
        // thickness and the tiles' offset. The override is process-wide, so `TearDown` takes it
        // away again for the tests that follow.
        ui::Screen::mainScreen().setScale(1.0);
    }
    void TearDown() override {
        ui::Screen::mainScreen().setScale(std::nullopt);
        uitest::ScreenFixture::TearDown();
    }
    // A grid of the day view's size holding the items.
    std::shared_ptr<CalendarDayGridView> grid(const CalendarItem::Items& items, fnd::Date day,
                                              std::weak_ptr<EventDetailsDisplayDelegate> display = {}) {
        auto view = std::make_shared<CalendarDayGridView>(
            std::weak_ptr<CalendarDayViewEventConflictProtocol>(), display, CalendarContextDay, drawing());
        // The height is a whole day of minutes plus 36 points, so the line at 24:00 still lies
        // inside the grid. The origin (60, 10) does not show up in the expected tile frames, since
        // those are in the grid's own coordinates.
        view->setFrame(QRectF(60, 10, 300, 1440 * view->heightPresentingAMinute() + 36));
        add(view);
        // Sets up the tiles for the items on that day; the layout pass after it settles their
        // frames, so callers can read them at once without running the event loop.
        view->resetPresentedCalendarItemsForDateUsingCalendarItems(day, items);
        view->layoutIfNeeded();
        return view;
    }
    // An item without a tile gives an empty rectangle, so a missing tile shows up as a failed
    // comparison instead of a null dereference.
    QRectF frameOf(const CalendarDayGridView& view, const CalendarItemPtr& item) {
        const CalendarDayTileView* tile = view.eventTilePresentingCalendarItem(item);
        return tile ? tile->frame() : QRectF();
    }

    // What the calendar's services give the views: the themes and the build's attachments feature.
    CalendarEventDrawing drawing() const {
        return {themes, FeatureManager::isCalendarAttachmentsFeatureEnabled()};
    }

    CalendarStore store;
    std::shared_ptr<PersonalCalendarOverlayThemeManager> themes =
        std::make_shared<PersonalCalendarOverlayThemeManager>(
            UserDefaultsTKUtils::personalCalendarThemeIdentifier());
};

} // namespace

// Checks the pure column calculation, without views or a store. An event takes the lowest column
// free at its start, and the events of a group linked by overlaps all report the group's full
// column count, even those that overlap fewer events themselves.
TEST(DayGridLayout, OverlapGroupsShareTheirColumnCount) {
    struct Case {
        const char* name;
        std::vector<CalendarEvent> events;
        std::vector<std::pair<qint64, qint64>> placed; // column, group columns
    };
    // In the A, B, C row, A (9:00 to 10:00) takes column 0 and B (9:30 to 11:00) column 1. C
    // starts at 10:00, just as A ends, so column 0 is free again, but B still runs and keeps C in
    // the group of 2. In the row with the long event, columns 1 and 2 are both free at 10:00 and
    // the fourth event takes the lower, 1, in a group that stays 3 wide.
    const Case cases[] = {
        {"touching items do not overlap", events({{540, 600}, {600, 660}}), {{0, 1}, {0, 1}}},
        {"A, B, C: C takes A's column once A ended",
         events({{540, 600}, {570, 660}, {600, 630}}),
         {{0, 2}, {1, 2}, {0, 2}}},
        {"equal start and end", events({{600, 660}, {600, 660}}), {{0, 2}, {1, 2}}},
        {"a new group after the last member ends",
         events({{540, 600}, {570, 630}, {630, 700}}),
         {{0, 2}, {1, 2}, {0, 1}}},
        {"three at once, then one beside the long one",
         events({{540, 720}, {540, 600}, {540, 600}, {600, 660}}),
         {{0, 3}, {1, 3}, {2, 3}, {1, 3}}},
        {"nothing", events({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = CalendarDayGridView::calculateIndexAndColumnForEvents(c.events);
        // Stops the test on a wrong count, since the loop below indexes three lists with one `i`.
        // For the empty row the loop does not run and this is the whole check.
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].indexOfCurrentEventInConflictingEvents, c.placed[i].first) << i;
            EXPECT_EQ(placed[i].maxConflictingEvents, c.placed[i].second) << i;
            EXPECT_EQ(placed[i].startDate, c.events[i].startDate) << "input order kept";
        }
    }
    // More than 32 at once: every one gets a column of its own.
    std::vector<CalendarEvent> crowd;
    for (int i = 0; i < 40; ++i)
        crowd.push_back({at(9), at(10)});
    const auto placed = CalendarDayGridView::calculateIndexAndColumnForEvents(crowd);
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].indexOfCurrentEventInConflictingEvents, qint64(i));
        EXPECT_EQ(placed[i].maxConflictingEvents, 40);
    }
}

// A tile's top is its start in minutes plus one pixel plus 0.5, and its height is its length less
// 2: 10:00 to 11:00 gives y 601.5 and height 58. This holds because the grid draws a minute as one
// point.
TEST_F(DayGrid, TileFramesOfTheWorkedExamples) {
    ASSERT_EQ(ui::Screen::mainScreen().scale(), 1.0);
    const double t = 1.0; // one pixel at scale 1
    const auto hour = store.addEvent(u"Hour"_s, at(10), at(11));
    const auto quarter = store.addEvent(u"Quarter"_s, at(13), at(13, 15));
    const auto a = store.addEvent(u"A"_s, at(15), at(16));
    const auto b = store.addEvent(u"B"_s, at(15, 30), at(17));
    const auto c = store.addEvent(u"C"_s, at(16), at(16, 30));
    const auto late = store.addEvent(u"Late"_s, at(22), localTime(2, 2));
    const auto early = store.addEvent(u"Early"_s, localTime(0, 20), at(8));
    const auto allDay = store.addEvent(u"Holiday"_s, startOfDay(1), startOfDay(2), true);
    // The items of the day as the calendar screen orders them: by start, then by end descending.
    const CalendarItem::Items items{early, hour, quarter, a, b, c, late, allDay};
    const auto view = grid(items, startOfDay(1));
    const double w = 300;
    struct Expected {
        CalendarItemPtr item;
        QRectF frame;
    };
    // Quarter lasts 15 minutes but is as tall as a half-hour item, 30 - 2. A, B and C form one
    // group of two columns, each 150 wide, with C back in A's column. Late and Early are cut at
    // the day's edges: Late keeps 22:00 to 24:00, 120 minutes, and Early keeps 00:00 to 08:00, 480
    // minutes.
    const Expected expected[] = {
        {hour, QRectF(0, 600 + t + 0.5, w, 58)},     {quarter, QRectF(0, 780 + t + 0.5, w, 30 - 2)},
        {a, QRectF(0, 900 + t + 0.5, w / 2, 58)},    {b, QRectF(w / 2, 930 + t + 0.5, w / 2, 88)},
        {c, QRectF(0, 960 + t + 0.5, w / 2, 28)},    {late, QRectF(0, 1320 + t + 0.5, w, 120 - 2)},
        {early, QRectF(0, 0 + t + 0.5, w, 480 - 2)},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(frameOf(*view, e.item), e.frame) << e.item->subject().toStdString();
    EXPECT_EQ(view->eventTilePresentingCalendarItem(allDay), nullptr) << "all-day items get no tile";
    EXPECT_EQ(view->presentedTiles().size(), 7u);

    // The next day: the item from 22:00 shows from 00:00 down to 02:00; one that covers the whole day
    // (also one ending exactly at the next midnight) fills it.
    const auto wholeDay = store.addEvent(u"Whole"_s, localTime(1, 23), localTime(3, 1));
    const auto toMidnight = store.addEvent(u"To midnight"_s, startOfDay(2), startOfDay(3));
    // All three are under way at 00:00, so each gets a third of the width, 100 points, in the
    // order given. The whole-day item runs from 23:00 the day before to 01:00 the day after and is
    // cut at both ends to 1440 minutes.
    const auto next = grid({late, wholeDay, toMidnight}, startOfDay(2));
    EXPECT_EQ(frameOf(*next, late), QRectF(0, 0 + t + 0.5, w / 3, 120 - 2));
    EXPECT_EQ(frameOf(*next, wholeDay), QRectF(w / 3, 0 + t + 0.5, w / 3, 1440 - 2));
    EXPECT_EQ(frameOf(*next, toMidnight), QRectF(2 * w / 3, 0 + t + 0.5, w / 3, 1440 - 2));
    // Index 24 is the line that closes the day, at 24 × 60 = 1440.
    EXPECT_EQ(next->hourlyHorizontalLines()[24]->frame(), QRectF(0, 1440, w, t));
}

// A tile's subject wraps at word boundaries only and, where the tile is too narrow for a word or
// too short for the lines, ends in an ellipsis: no word is split over two lines and no line is left
// out of a label laid out to show it (the look checks find nothing).
TEST_F(DayGrid, TileSubjectsBreakAtWordsAndEndInAnEllipsis) {
    const ui::Font font = FontUtils::helveticaNeueMediumSubHeadline();
    // Rounded up, so a width taken from a text is never a fraction too small for that same text.
    const auto advance = [&](const QString& text) {
        return std::ceil(font.metrics().horizontalAdvance(text));
    };
    // The height of a single line in this font. It sizes the one-line tile and turns a label's
    // height back into a number of lines.
    const double line = ui::TextRendering::boundingSize(u"Design"_s, ui::TextStyle{font}, QSizeF()).height();
    struct Case {
        const char* name;
        QString subject;
        double textWidth; // the tile's width less its 20 points of insets
        double height;
        int lines;
        bool cut;
    };
    // The widths are measured from pieces of the subjects, so the breaks don't depend on the
    // font's exact metrics. "Desig" is narrower than the word "Design", which forces a cut;
    // "Design revi" has room for either word but not for both, which gives two full lines.
    const Case cases[] = {
        {"a word wider than the tile", u"Design review"_s, advance(u"Desig"_s), 88, 1, true},
        {"the words on their own lines", u"Design review"_s, advance(u"Design revi"_s), 88, 2, false},
        {"one line fits", u"Lunch"_s, advance(u"Lunch"_s) + 4, 88, 1, false},
        {"a tile of one line", u"One-to-one with the new manager"_s, advance(u"One-to-one with"_s), line + 4,
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = store.addEvent(c.subject, at(10), at(11));
        auto tile = std::make_shared<CalendarDayTileView>(
            QRectF(20, 100, c.textWidth + 20, c.height), item,
            std::weak_ptr<CalendarDayViewEventConflictProtocol>(),
            std::weak_ptr<EventDetailsDisplayDelegate>(), CalendarContextDay, drawing());
        add(tile);
        window->layoutIfNeeded();
        const ui::Label& subject = *tile->subjectLabel();
        // The label's height is expected to fit the lines it shows, so dividing by one line's
        // height and rounding gives their number.
        EXPECT_EQ(int(std::lround(subject.frame().height() / line)), c.lines) << subject.frame().height();
        EXPECT_LE(subject.frame().right(), tile->contentView()->bounds().width());
        EXPECT_EQ(subject.isTruncated(), c.cut);
        EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
        // `c` refers into the array, so the pointer difference is the row's index, 0 to 3, and
        // each case gets a picture of its own.
        uitest::saveScreenshot(*window, u"calendar-tile-subject-%1"_s.arg(&c - cases));
        // Clears the window, so the next case's layout findings and picture cover its own tile
        // only.
        tile->removeFromSuperview();
    }
}

TEST_F(DayGrid, TilesAreTiedToTheirObjectsNotTheirUid) {
    // A device-calendar copy of the account's event carries the same uid.
    const auto event = store.addEvent(u"Planning"_s, at(9), at(10));
    auto device = NativeCalendarAccount::insertInManagedObjectContext(store.context);
    device->setCalendarIdentifier(u"home/personal"_s);
    device->setEnabledValue(true);
    auto copy = CalendarItem::insertInManagedObjectContext(store.context);
    // With equal uids, a lookup by uid could not tell the two items apart and would give both the
    // same tile. The copy is built by hand because `addEvent` gives each item a new uid.
    copy->setUid(event->uid());
    copy->setSubject(u"Planning (device)"_s);
    copy->setStart(at(9, 30));
    copy->setEnd(at(11));
    copy->setNativeCalendarAccount(device);
    ASSERT_TRUE(store.context->save());
    const auto view = grid({event, copy}, startOfDay(1));
    const QRectF first = frameOf(*view, event);
    const QRectF second = frameOf(*view, copy);
    EXPECT_EQ(first.width(), 150);
    EXPECT_EQ(second.x(), 150) << "the copy has its own tile in the second column";
    // 9:30 to 11:00 is 90 minutes, less 2.
    EXPECT_EQ(second.height(), 88);
    EXPECT_NE(first, second);
}

TEST_F(DayGrid, TileColoursFollowAnswerSourceAndSelection) {
    const auto accepted = store.addEvent(u"Accepted"_s, at(8), at(9), false, 3);
    const auto organizer = store.addEvent(u"Mine"_s, at(8), at(9), false, 1);
    const auto tentative = store.addEvent(u"Tentative"_s, at(8), at(9), false, 2);
    const auto pending = store.addEvent(u"Pending"_s, at(8), at(9), false, 5);
    const auto cancelled = store.addEvent(u"Cancelled"_s, at(8), at(9), false, 3);
    // The answer is 3, as for the accepted event, so the colour checked below shows that a
    // cancelled meeting overrides the answer.
    cancelled->setMeetingStatus(5);
    auto device = NativeCalendarAccount::insertInManagedObjectContext(store.context);
    device->setEnabledValue(true);
    const auto copied = store.addEvent(u"Device"_s, at(8), at(9));
    // `addEvent` ties every item to the logged-on account; moving this one to the device account
    // is what makes its tile follow the theme instead of the answer.
    copied->setExchangeAccount(nullptr);
    copied->setNativeCalendarAccount(device);
    ASSERT_TRUE(store.context->save());
    // Builds a new tile on each call and never puts it in the window: the colours must be right
    // from construction, without a layout pass.
    const auto tile = [this](const CalendarItemPtr& item) {
        return std::make_shared<CalendarDayTileView>(
            QRectF(0, 0, 200, 60), item, std::weak_ptr<CalendarDayViewEventConflictProtocol>(),
            std::weak_ptr<EventDetailsDisplayDelegate>(), CalendarContextDay, drawing());
    };
    EXPECT_EQ(tile(accepted)->contentView()->backgroundColor(),
              ColorUtils::dayEventEntryBackgroundColorAccepted());
    EXPECT_EQ(tile(organizer)->contentView()->backgroundColor(),
              ColorUtils::dayEventEntryBackgroundColorAccepted());
    EXPECT_EQ(tile(tentative)->contentView()->backgroundColor(),
              ColorUtils::dayEventEntryBackgroundColorTentative());
    // A pattern is a brush with a texture, which a comparison of plain colours would not reveal.
    EXPECT_FALSE(tile(pending)->contentView()->backgroundBrush().textureImage().isNull())
        << "the striped pattern";
    const auto cancelledTile = tile(cancelled);
    EXPECT_EQ(cancelledTile->contentView()->backgroundColor(),
              ColorUtils::dayEventEntryBackgroundColorCancellled());
    EXPECT_TRUE(cancelledTile->subjectLabel()->attributedText().attributesAtIndex(0).strikethrough);
    EXPECT_TRUE(cancelledTile->locationLabel()->attributedText().string().isEmpty());

    themes->setCurrentTheme(themes->greenTheme());
    const auto deviceTile = tile(copied);
    EXPECT_EQ(deviceTile->contentView()->backgroundColor(), themes->greenTheme()->backgroundColor());
    EXPECT_EQ(deviceTile->entrySideBar()->backgroundColor(), themes->greenTheme()->barColor());
    // A selected device tile takes the theme's bar colour, where an account's tile takes the app's
    // action colour. Deselecting must bring back the theme's background.
    deviceTile->setSelected(true);
    EXPECT_EQ(deviceTile->contentView()->backgroundColor(), themes->greenTheme()->barColor());
    deviceTile->setSelected(false);
    EXPECT_EQ(deviceTile->contentView()->backgroundColor(), themes->greenTheme()->backgroundColor());
}

TEST_F(DayGrid, SingleTapSelectsOneTileAndShowsItsItemDoubleTapDoesNothing) {
    // Both within the window's 667 points.
    const auto first = store.addEvent(u"First"_s, at(7), at(8));
    const auto second = store.addEvent(u"Second"_s, at(8, 30), at(9, 30));
    const auto display = std::make_shared<RecordingDisplay>();
    // The grid gets only a weak reference to the display, so the test's own `display` keeps it
    // alive until the last report.
    const auto view = grid({first, second}, startOfDay(1), display);
    // Bare pointers into the grid's tiles, valid while `view` lives and its items are not set
    // again.
    CalendarDayTileView* a = view->eventTilePresentingCalendarItem(first);
    CalendarDayTileView* b = view->eventTilePresentingCalendarItem(second);
    ASSERT_TRUE(a && b);

    uitest::tap(*a);
    EXPECT_TRUE(display->shown.empty()) << "reported only after the double-tap delay";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !display->shown.empty(); }));
    EXPECT_EQ(display->shown.back(), first);
    EXPECT_EQ(display->presenting.back(), a);
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(a->contentView()->backgroundColor(), ColorUtils::AppPrimaryActionColor());

    uitest::tap(*b);
    // The first tap's report is still in the list, so the second one is awaited by count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return display->shown.size() == 2; }));
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected()) << "the other tile went back to its answer's colour";
    EXPECT_EQ(a->contentView()->backgroundColor(), ColorUtils::dayEventEntryBackgroundColorAccepted());

    // Two taps within the interval: no single tap, nothing shown.
    uitest::tap(*a);
    uitest::tap(*a);
    // Waits well past the 0.35 s after which a single tap would be reported, then handles what is
    // still queued, so a wrongly reported tap would be in the list before the checks. The count of
    // 2 comes from the two earlier single taps.
    uitest::pause(600);
    QCoreApplication::processEvents();
    EXPECT_EQ(display->shown.size(), 2u);
    EXPECT_FALSE(a->isSelected());
}

} // namespace day_grid_test
