// The calendar's week view scrolled over a week holding 200 timed events, against the same screen
// over an empty week (another account of the same store, without events), in the same run; the
// ratio of the frame times is reported, not asserted.
// - The week: seven days from three days before today to three after, about 29 events a day
//   between 7:00 and 19:00, half an hour to an hour and a half long, overlapping.
// - A pass: the calendar screen made in the week context and left to settle (its pages shown, the
//   work it queued for the main thread run; not timed), then the frames: the hour column scrolled
//   from midnight to the end of the day and back by a sixth of its height a frame (the days' timed
//   areas follow it), and the strip of days moved a day a frame, three days on, six back, three on;
//   each frame the queued work run, the window laid out and drawn.
#include "CalendarBenchServices.h"
#include "ScreenBenchmark.h"
#include "calendar/CalendarItem.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/calendar/CalendarWeekViewController.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QDateTime>

namespace {

constexpr int kEvents = 200;

struct Store : benchsupport::ScreenStore {
    std::shared_ptr<TKExchangeAccount> emptyAccount;
};

void fill(Store& s) {
    auto context = s.stack->managedObjectContext();
    auto calendar = s.addFolder(u"Calendar"_qs, u"calendar"_qs, FolderTypeCalendar);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kEvents; ++i) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        const QDateTime start(today.addDays(i % 7 - 3), QTime(7 + (i / 7) % 12, (i * 17) % 4 * 15));
        item->setItemId(u"event-%1"_qs.arg(i));
        item->setUid(u"uid-event-%1"_qs.arg(i));
        item->setSubject(u"Meeting %1"_qs.arg(i));
        item->setLocation(u"Room %1"_qs.arg(i % 9));
        item->setStart(fnd::Date::fromMSecsSinceEpoch(start.toMSecsSinceEpoch()));
        item->setEnd(fnd::Date::fromMSecsSinceEpoch(start.addSecs(1800 * (1 + i % 3)).toMSecsSinceEpoch()));
        item->setResponseType(1);
        item->setMeetingStatus(0);
        item->setExchangeAccount(s.account);
        item->setFolder(calendar);
    }
    s.emptyAccount = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.com"_qs, u"https"_qs, 443, u"other"_qs, u"CORP"_qs, QString(), false, context);
    Folder::createFolderWithDisplayName(u"Calendar"_qs, u"calendar-other"_qs, u"0"_qs, FolderTypeCalendar,
                                        u"1"_qs, s.emptyAccount);
    s.saveAndLogOn("events");
}

// Runs what is queued for the main thread, as the event loop between two frames would.
void runQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct Pass {
    double frameMs = 0;
    int frames = 0;
    size_t tiles = 0; // the timed tiles of the visible pages once settled
};

Pass scrollWeek(const std::shared_ptr<TKExchangeAccount>& account) {
    benchsupport::ScreenWindow window;
    auto calendar = std::make_shared<CalendarViewController>(CalendarContextWeek, account->accountId(),
                                                             benchsupport::calendarServices());
    window.show(std::make_shared<AppNavigationController>(calendar));
    auto* week = dynamic_cast<WeekViewController*>(calendar->weekViewController().get());
    if (!week) {
        std::fprintf(stderr, "the calendar shows no week view\n");
        std::exit(1);
    }
    CalendarMultiDayViewController& days = *week->multiDayViewController();
    WeekCollectionViewController& strip = *days.collectionViewController();
    // Settling: the pages shown and the deferred alignment of their all-day strips (0.1 s) run.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300 || strip.visiblePages().empty()) {
        runQueued();
        window.draw();
        if (settling.elapsed() > 10000) {
            std::fprintf(stderr, "the week shows no pages\n");
            std::exit(1);
        }
    }
    Pass pass;
    for (WeekCollectionViewCellContentView* page : strip.visiblePages())
        for (const auto& grid : page->nonAllDayEventsGridViews())
            pass.tiles += grid->presentedTiles().size();

    ui::ScrollView& hours = *days.hoursScrollView();
    ui::CollectionView& pages = *strip.collectionView();
    const double dayHeight = 24 * 60 * days.heightRepresentingAMinute();
    const double step = dayHeight / 6;
    const double maxY = std::max(0.0, hours.contentSize().height() - hours.bounds().height());
    const double dayWidth = strip.widthOfDayColumnInCollectionView();
    const auto frame = [&] {
        runQueued();
        window.draw();
        ++pass.frames;
    };
    QElapsedTimer timer;
    timer.start();
    for (double y = 0; y <= maxY; y += step) {
        hours.setContentOffset(QPointF(0, y));
        frame();
    }
    for (double y = maxY; y >= 0; y -= step) {
        hours.setContentOffset(QPointF(0, y));
        frame();
    }
    for (int move : {1, 1, 1, -1, -1, -1, -1, -1, -1, 1, 1, 1}) {
        pages.setContentOffset(pages.contentOffset() + QPointF(move * dayWidth, 0));
        frame();
    }
    pass.frameMs = benchsupport::elapsedMs(timer) / pass.frames;
    return pass;
}

Store* gStore = nullptr;

void BM_WeekOf200EventsScrolledAgainstAnEmptyWeek(benchmark::State& state) {
    // A pass of each warms the caches (fonts, the store's pages), then the measured ones.
    Pass busy = scrollWeek(gStore->account);
    Pass empty = scrollWeek(gStore->emptyAccount);
    for (auto _ : state) {
        busy = scrollWeek(gStore->account);
        empty = scrollWeek(gStore->emptyAccount);
    }
    if (busy.tiles == 0 || empty.tiles != 0) {
        std::fprintf(stderr, "the busy week shows %zu tiles, the empty one %zu\n", busy.tiles, empty.tiles);
        std::exit(1);
    }
    state.counters["busy_week_tiles"] = double(busy.tiles);
    state.counters["busy_week_ms_per_frame"] = busy.frameMs;
    state.counters["empty_week_ms_per_frame"] = empty.frameMs;
    state.counters["frames"] = busy.frames;
    state.counters["ratio_per_frame"] = empty.frameMs > 0 ? busy.frameMs / empty.frameMs : 0;
}
BENCHMARK(BM_WeekOf200EventsScrolledAgainstAnEmptyWeek)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
