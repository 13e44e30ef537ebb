// The calendar screen against the real server (SOGo on loopback): events written into alice's
// calendar through CalDAV with python3's icalendar (two that overlap, one from 22:00 to 02:00, an
// all-day one, a weekly series with a moved exception), synced by the account
// controller that the screen itself asks, then shown by the day view's tiles and the agenda's rows;
// an event deleted on the server leaves the store and the day after the next sync; the month view's
// tiles and day list show them too, and an event moved on the server moves to its new day's tile
// after the next sync. Driven with real taps and swipes offscreen.
#include "CalendarTestServices.h"
#include "CalendarUiTestSupport.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "store/StoreStack.h"
#include "ui/calendar/CalendarAgendaViewController.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/calendar/CalendarMonthViewController.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/calendar/CalendarWeekViewController.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QDateTime>
#include <map>

namespace calendar_sogo_test {

using namespace calendar_ui_test_support;

namespace {

// The events' day, days from today: one the account controller's tests (which share the account)
// leave free, so that no event of theirs joins the overlap groups.
constexpr int kDay = 4;

const QString kEventsScript = QStringLiteral(VESQUOR_CALENDAR_EVENTS_SCRIPT);
const QString kDavScript = QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT);

// "2026-12-19T22:00:00" in UTC, as the events tool takes times.
QString utc(fnd::Date date) {
    return date.toQDateTime().toString(Qt::ISODate).remove(u'Z');
}

class CalendarSogo : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
        accountId = setuptestsupport::makeSogoAccountAtVersion(u"14.1"_s);
        ASSERT_FALSE(accountId.isEmpty());
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        tag = u"vqcalui-"_s + fnd::createUuidString().left(8);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        factories.eventDetails = [](const CalendarItemPtr& item,
                                    EventDetailsScreen::DeletedCallback deleted) {
            auto made = std::make_shared<RecordingDetails>();
            made->reloadWithCalendarItem(item, std::move(deleted), false);
            return made;
        };
    }
    void TearDown() override {
        navigation.reset();
        calendar.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (!tag.isEmpty())
            sogomail::pythonTool(kDavScript, {u"purge"_s, tag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }

    // Writes an event through CalDAV: the events tool's command and its arguments after the uid
    // and the summary (both tagged here).
    QString put(const QString& command, const QString& name, const QStringList& arguments) {
        const QString uid = tag + u'-' + QString(name).replace(u' ', u'-');
        sogomail::pythonTool(kEventsScript, QStringList{command, uid, subject(name)} + arguments);
        return uid;
    }
    QString subject(const QString& name) const { return tag + u' ' + name; }

    // The calendar screen with the account controller's own sync, in its navigation controller.
    void open() {
        calendar = std::make_shared<CalendarViewController>(
            CalendarContextDay, accountId, calendar_test_services::calendarServices(factories));
        navigation = std::make_shared<AppNavigationController>(calendar);
        window->setRootViewController(navigation);
        QCoreApplication::processEvents();
        window->layoutIfNeeded();
    }
    CalendarDayTilesCollectionView* collection() {
        return calendar->dayViewController()->tileCollectionViewController()->tileCollectionView().get();
    }
    CalendarDayGridView* dayGrid() { return collection()->nonAllDayEventsGridViews().front().get(); }
    // The frames of the day's tiles by subject (the tag left off).
    std::map<QString, QRectF> dayTiles() {
        std::map<QString, QRectF> tiles;
        for (const auto& tile : dayGrid()->presentedTiles())
            if (tile->calendarItem()->subject().startsWith(tag))
                tiles[tile->calendarItem()->subject().mid(tag.size() + 1)] = tile->frame();
        return tiles;
    }
    // A real swipe across the day: towards the left shows the next day.
    void swipe(bool towardsTheLeft = true) {
        const QPointF middle = collection()->convertPointToView(collection()->bounds().center(), nullptr);
        const QPointF offset(towardsTheLeft ? 120 : -120, 0);
        uitest::Finger finger(*window, middle + offset);
        finger.moveTo(middle - offset, 4, 16);
    }
    // Swipes day by day from the day shown to `days` from today.
    void swipeTo(int days) {
        while (calendar->selectedDate() != startOfDay(days)) {
            const fnd::Date from = calendar->selectedDate();
            swipe(true);
            ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() != from; }));
            ASSERT_LE(calendar->selectedDate(), startOfDay(days));
        }
    }
    CalendarItemPtr stored(const QString& uid) {
        context = ManagedObjectContextUtils::createContext();
        return CalendarItem::findBaseOrNormalMeetingForUidAccount(
            uid, TKExchangeAccount::findWithAccountId(accountId, context));
    }

    CalendarMonthGridView& monthGrid() {
        auto* month = dynamic_cast<CalendarMonthViewController*>(calendar->monthViewController().get());
        EXPECT_TRUE(month);
        return *month->monthView()->gridView();
    }
    // The tagged subjects (the tag left off) on the month tile of a day, or nothing when the grid
    // does not show the day.
    std::optional<QStringList> monthTile(fnd::Date day) {
        CalendarMonthTileView* tile = monthGrid().tileForDate(DovoDate::dateFromDate(day));
        if (!tile)
            return std::nullopt;
        QStringList subjects;
        for (const auto& item : tile->calendarItems())
            if (item->subject.startsWith(tag))
                subjects << item->subject.mid(tag.size() + 1);
        subjects.sort();
        return subjects;
    }
    // Real swipes up the month grid until it shows the month of `day`.
    void showMonthOf(fnd::Date day) {
        for (int i = 0; i < 2 && calendar->logic().needToMoveLogicMonthForDate(day); ++i) {
            CalendarMonthGridView& grid = monthGrid();
            const QPointF middle = grid.convertPointToView(grid.bounds().center(), nullptr);
            const fnd::Date base = calendar->logic().baseDate();
            {
                uitest::Finger finger(*window, middle + QPointF(0, 90));
                finger.moveTo(middle - QPointF(0, 90), 4, 16);
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->logic().baseDate() != base; }));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !monthGrid().isTransitioning(); }));
        }
        ASSERT_FALSE(calendar->logic().needToMoveLogicMonthForDate(day));
    }

    void dayAndAgendaFlow(const QString& idiom);

    QString accountId;
    QString tag;
    CalendarScreenFactories factories;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CalendarViewController> calendar;
    std::shared_ptr<AppNavigationController> navigation;
    store::ManagedObjectContextPtr context;
};

} // namespace

// The day and the agenda in the look of `idiom`: the day's tiles, the agenda's rows, and an event
// deleted on the server gone after the next sync.
void CalendarSogo::dayAndAgendaFlow(const QString& idiom) {
    put(u"put"_s, u"overlap A"_s, {utc(localTime(kDay, 10)), utc(localTime(kDay, 12))});
    const QString second =
        put(u"put"_s, u"overlap B"_s, {utc(localTime(kDay, 11)), utc(localTime(kDay, 13))});
    put(u"put"_s, u"late"_s, {utc(localTime(kDay, 22)), utc(localTime(kDay + 1, 2))});
    put(u"put-all-day"_s, u"holiday"_s,
        {startOfDay(kDay).toQDateTime().toLocalTime().date().toString(Qt::ISODate), u"1"_s});
    const QString series =
        put(u"put-weekly"_s, u"weekly"_s,
            {utc(localTime(kDay, 15)), utc(localTime(kDay, 16)), u"3"_s, subject(u"weekly moved"_s), u"2"_s});

    // The screen syncs as it opens; the day is a few swipes away.
    open();
    ASSERT_NO_FATAL_FAILURE(swipeTo(kDay));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dayTiles().size() == 4; }, 90))
        << "tiles: " << dayTiles().size();
    ASSERT_TRUE(stored(series));
    EXPECT_EQ(stored(series)->subject(), subject(u"weekly"_s));

    // The frames of the worked examples: the overlapping pair in two columns, the rest the width of
    // the day, 22:00 down to the end of the day; a minute is a point, a tile 2 points shorter.
    const double w = dayGrid()->bounds().width();
    const double top = 1.5;
    const std::map<QString, QRectF> expected{
        {u"overlap A"_s, QRectF(0, 600 + top, w / 2, 118)},
        {u"overlap B"_s, QRectF(w / 2, 660 + top, w / 2, 118)},
        {u"weekly"_s, QRectF(0, 900 + top, w, 58)},
        {u"late"_s, QRectF(0, 1320 + top, w, 118)},
    };
    EXPECT_EQ(dayTiles(), expected);
    QStringList allDay;
    for (const CalendarDayTileView* tile : collection()->allDayTiles())
        if (tile->calendarItem()->subject().startsWith(tag))
            allDay << tile->calendarItem()->subject();
    EXPECT_EQ(allDay, QStringList{subject(u"holiday"_s)});
    ASSERT_NO_FATAL_FAILURE(waitForTheReveal(*collection()));
    uitest::saveScreenshot(*window, u"calendar-day-sogo-"_s + idiom);

    // The next day shows the rest of the 22:00 event, to 02:00.
    ASSERT_NO_FATAL_FAILURE(swipeTo(kDay + 1));
    EXPECT_EQ(dayTiles(), (std::map<QString, QRectF>{{u"late"_s, QRectF(0, top, w, 118)}}));

    // The agenda lists the series' occurrences with the moved one under its new name.
    chooseView(*window, u"Agenda"_s);
    ASSERT_TRUE(calendar->agendaViewController()->dataLoaded());
    ui::TableView* table = calendar->agendaViewController()->tableView();
    QStringList rows;
    for (qsizetype section = 0; section < table->numberOfSections(); ++section)
        for (qsizetype row = 0; row < table->numberOfRowsInSection(section); ++row)
            if (const auto item = calendar->agendaViewController()->calendarItemAtIndexPath({section, row});
                item && item->subject().startsWith(tag))
                rows << item->subject().mid(tag.size() + 1);
    EXPECT_EQ(rows.count(u"weekly"_s), 2) << rows.join(u", "_s).toStdString();
    EXPECT_EQ(rows.count(u"weekly moved"_s), 1) << rows.join(u", "_s).toStdString();
    for (const QString& name : {u"overlap A"_s, u"overlap B"_s, u"late"_s, u"holiday"_s})
        EXPECT_TRUE(rows.contains(name)) << name.toStdString() << " in " << rows.join(u", "_s).toStdString();
    uitest::saveScreenshot(*window, u"calendar-agenda-sogo-"_s + idiom);

    // Deleted on the server: after the sync that "Today" starts, gone from the store and the day,
    // where the other of the pair takes the whole width.
    chooseView(*window, u"Day"_s);
    setuptestsupport::waitForTheServersNextSecond();
    sogomail::pythonTool(kDavScript, {u"delete-event"_s, second});
    auto* today = find(*window, u"TodayButtonIdentifier"_s);
    ASSERT_TRUE(today);
    uitest::tap(*today);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !stored(second); }, 90)) << "still in the store";
    ASSERT_NO_FATAL_FAILURE(swipeTo(kDay));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dayTiles().size() == 3; }));
    EXPECT_EQ(dayTiles()[u"overlap A"_s], QRectF(0, 600 + top, w, 118));
    EXPECT_FALSE(dayTiles().contains(u"overlap B"_s));
}

TEST_F(CalendarSogo, ServerEventsShowInTheDayAndTheAgendaAndGoWhenDeletedThere) {
    dayAndAgendaFlow(u"phone"_s);
}

TEST_F(CalendarSogo, OnTheTabletServerEventsShowInTheDayAndTheAgendaAndGoWhenDeletedThere) {
    const uitest::Look tablet{ui::UserInterfaceIdiom::Pad, false, false};
    uitest::LookSetUp look(tablet);
    window = std::make_shared<ui::Window>(QRectF(QPointF(0, 0), tablet.screenSize()));
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    dayAndAgendaFlow(u"tablet"_s);
}

TEST_F(CalendarSogo, ServerEventsShowInTheMonthTilesAndAMovedOneMovesAfterTheNextSync) {
    const fnd::Date first = startOfDay(kDay);
    const fnd::Date later = startOfDay(kDay + 2);
    const QString meeting =
        put(u"put"_s, u"month meeting"_s, {utc(localTime(kDay, 10)), utc(localTime(kDay, 11))});
    put(u"put-weekly"_s, u"month weekly"_s,
        {utc(localTime(kDay, 15)), utc(localTime(kDay, 16)), u"3"_s, subject(u"month weekly moved"_s),
         u"2"_s});

    open();
    chooseView(*window, u"Month"_s);
    ASSERT_NO_FATAL_FAILURE(showMonthOf(first));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return monthTile(first) == QStringList({u"month meeting"_s, u"month weekly"_s});
        },
        90))
        << monthTile(first).value_or(QStringList{u"(not shown)"_s}).join(u", "_s).toStdString();
    // The series' next occurrences on their own days, the moved one under its new name.
    if (const auto week = monthTile(startOfDay(kDay + 7)))
        EXPECT_EQ(*week, QStringList{u"month weekly moved"_s});
    if (const auto fortnight = monthTile(startOfDay(kDay + 14)))
        EXPECT_EQ(*fortnight, QStringList{u"month weekly"_s});
    EXPECT_EQ(monthTile(later), QStringList{});

    // A real tap on the day lists its two events below the grid.
    uitest::tap(*monthGrid().tileForDate(DovoDate::dateFromDate(first)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == first; }));
    auto* month = dynamic_cast<CalendarMonthViewController*>(calendar->monthViewController().get());
    QStringList listed;
    for (const auto& item : month->listOfSelectedDayCalendarItems())
        if (item->subject().startsWith(tag))
            listed << item->subject().mid(tag.size() + 1);
    EXPECT_EQ(listed, (QStringList{u"month meeting"_s, u"month weekly"_s}));
    uitest::saveScreenshot(*window, u"calendar-month-sogo-phone"_s);

    // Moved on the server to two days later: after the sync that "Today" starts, the tile of the
    // new day holds it and the old day's tile no longer does.
    setuptestsupport::waitForTheServersNextSecond();
    put(u"put"_s, u"month meeting"_s, {utc(localTime(kDay + 2, 9)), utc(localTime(kDay + 2, 10))});
    uitest::tap(*find(*window, u"TodayButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto item = stored(meeting);
            return item && item->start() == localTime(kDay + 2, 9);
        },
        90))
        << "not moved in the store";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !monthGrid().isTransitioning(); }));
    ASSERT_NO_FATAL_FAILURE(showMonthOf(later));
    ASSERT_TRUE(testsupport::waitUntil([&] { return monthTile(later) == QStringList{u"month meeting"_s}; }))
        << monthTile(later).value_or(QStringList{u"(not shown)"_s}).join(u", "_s).toStdString();
    if (const auto old = monthTile(first))
        EXPECT_EQ(*old, QStringList{u"month weekly"_s});
}

TEST_F(CalendarSogo, ServerEventsShowInTheWeekColumnsAndAMovedOneMovesAfterTheNextSync) {
    const QString meeting =
        put(u"put"_s, u"week meeting"_s, {utc(localTime(kDay, 10)), utc(localTime(kDay, 11))});
    put(u"put"_s, u"week lunch"_s, {utc(localTime(kDay + 1, 12)), utc(localTime(kDay + 1, 13))});
    open();
    chooseView(*window, u"Week"_s);
    auto* week = dynamic_cast<WeekViewController*>(calendar->weekViewController().get());
    ASSERT_TRUE(week);
    WeekCollectionViewController& strip = *week->multiDayViewController()->collectionViewController();
    // The subjects (the tag left off) in the grid of a day of the strip's visible pages.
    const auto column = [&](fnd::Date day) {
        QStringList subjects;
        window->layoutIfNeeded();
        if (WeekCollectionViewCellContentView* page = strip.collectionViewCellContentContainingDate(day))
            for (const auto& grid : page->nonAllDayEventsGridViews())
                if (grid->presentedDate() == day)
                    for (const auto& tile : grid->presentedTiles())
                        if (tile->calendarItem()->subject().startsWith(tag))
                            subjects << tile->calendarItem()->subject().mid(tag.size() + 1);
        return subjects;
    };
    // Real drags of two days each, released still, until the page starts on the events' first day. A
    // drag that meets the pages being made again for a sync's refresh is dropped: it is made again.
    const auto dragToTheEventsDay = [&] {
        for (int dropped = 0; calendar->selectedDate() < startOfDay(kDay);) {
            const fnd::Date from = calendar->selectedDate();
            ui::CollectionView& view = *strip.collectionView();
            const QPointF middle = view.convertPointToView(view.bounds().center(), nullptr);
            const QPointF by(2 * strip.widthOfDayColumnInCollectionView(), 0);
            {
                uitest::Finger finger(*window, middle + by / 2);
                finger.moveTo(middle - by / 2, 16, 16);
                finger.hold(200);
            }
            if (!testsupport::waitUntil([&] { return calendar->selectedDate() > from; }))
                ASSERT_LT(++dropped, 3) << "three drags in a row did not move the days";
        }
        ASSERT_EQ(calendar->selectedDate(), startOfDay(kDay));
    };
    // The first sync's refresh makes the pages again: the drags wait for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(meeting) != nullptr; }, 90)) << "not synced";
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(dragToTheEventsDay());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return column(startOfDay(kDay)) == QStringList{u"week meeting"_s} &&
                   column(startOfDay(kDay + 1)) == QStringList{u"week lunch"_s};
        },
        90))
        << column(startOfDay(kDay)).join(u", "_s).toStdString();
    uitest::saveScreenshot(*window, u"calendar-week-sogo-phone"_s);

    // Moved on the server to the next day: after the sync that "Today" starts, the next day's
    // column holds it beside the lunch and its old day's column no longer does.
    setuptestsupport::waitForTheServersNextSecond();
    put(u"put"_s, u"week meeting"_s, {utc(localTime(kDay + 1, 9)), utc(localTime(kDay + 1, 10))});
    uitest::tap(*find(*window, u"TodayButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto item = stored(meeting);
            return item && item->start() == localTime(kDay + 1, 9);
        },
        90))
        << "not moved in the store";
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == startOfDay(0); }));
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(dragToTheEventsDay());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return column(startOfDay(kDay + 1)) == (QStringList{u"week meeting"_s, u"week lunch"_s});
    })) << column(startOfDay(kDay + 1)).join(u", "_s).toStdString();
    EXPECT_EQ(column(startOfDay(kDay)), QStringList{});
}

} // namespace calendar_sogo_test
