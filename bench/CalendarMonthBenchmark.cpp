// The calendar's month view over a month holding about 2,000 occurrences (65 daily series, each
// expanded into stored occurrences for every day of the month, as a sync stores them), in the same
// run as the recurrence expansion alone of the same series over the same month; the ratio is reported,
// not asserted. Ours: the calendar screen made in the month context, its month's items fetched, the
// grid's tiles laid out and the window drawn once. The reference: the series' occurrences for the month
// made as objects, as the store makes them when a series is synced (the bare occurrence dates are
// reported beside it). Each side is measured in several passes made in turn, their medians compared.
// Aim: at most 3x.
#include "CalendarBenchServices.h"
#include "ScreenBenchmark.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/RecurrenceProcessor.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QDateTime>

namespace {

constexpr int kSeries = 65;

struct Store : benchsupport::ScreenStore {
    std::shared_ptr<Folder> calendar;
    std::vector<CalendarItemPtr> series;
    fnd::Date monthStart;
    fnd::Date monthEnd;
    int occurrences = 0;
};

void fill(Store& s) {
    auto context = s.stack->managedObjectContext();
    s.calendar = s.addFolder(u"Calendar"_qs, u"calendar"_qs, FolderTypeCalendar);
    // This month, in local time: the screen opens on today.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    s.monthStart = fnd::Date::fromMSecsSinceEpoch(first.startOfDay().toMSecsSinceEpoch());
    s.monthEnd = fnd::Date::fromMSecsSinceEpoch(first.addMonths(1).startOfDay().toMSecsSinceEpoch());
    const int days = first.daysInMonth();
    for (int i = 0; i < kSeries; ++i) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        const QDateTime start(first, QTime(7 + (i % 12), (i / 12) * 10));
        item->setItemId(u"series-%1"_qs.arg(i));
        item->setUid(u"uid-series-%1"_qs.arg(i));
        item->setSubject(u"Daily check-in %1"_qs.arg(i));
        item->setLocation(u"Room %1"_qs.arg(i % 9));
        item->setStart(fnd::Date::fromMSecsSinceEpoch(start.toMSecsSinceEpoch()));
        item->setEnd(fnd::Date::fromMSecsSinceEpoch(start.addSecs(1800).toMSecsSinceEpoch()));
        item->setResponseType(1);
        item->setMeetingStatus(0);
        auto recurrence = MeetingRecurrence::insertInManagedObjectContext(context);
        recurrence->setMeetingReccurrenceType(0); // daily
        recurrence->setInterval(1);
        recurrence->setOccurences(days);
        item->setRecurrence(recurrence);
        item->setExchangeAccount(s.account);
        item->setFolder(s.calendar);
        item->generateOccurrences();
        s.series.push_back(item);
    }
    s.saveAndLogOn("series");
}

double monthViewMs(Store& s) {
    QElapsedTimer timer;
    timer.start();
    benchsupport::ScreenWindow window;
    auto calendar = std::make_shared<CalendarViewController>(CalendarContextMonth, s.account->accountId(),
                                                             benchsupport::calendarServices());
    window.show(std::make_shared<AppNavigationController>(calendar));
    const double ms = benchsupport::elapsedMs(timer);
    // What the screen queued for the main thread runs before the next pass, as an event loop would.
    QCoreApplication::sendPostedEvents();
    int shown = 0;
    for (const auto& item : calendar->monthlyItems())
        if (item->start() && *item->start() >= s.monthStart && *item->start() < s.monthEnd &&
            item->isOccurrence())
            ++shown;
    if (shown != s.occurrences) {
        std::fprintf(stderr, "the month view holds %d of the month's %d occurrences\n", shown, s.occurrences);
        std::exit(1);
    }
    return ms;
}

// The expansion as the store makes it: every series' occurrences for the month made as objects in a
// context of their own (not saved), from the series' rule.
double expansionMs(Store& s, int* count) {
    const auto context = ManagedObjectContextUtils::createContext();
    std::vector<CalendarItemPtr> series;
    for (const auto& item : s.series)
        series.push_back(
            std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(item->objectID())));
    const size_t before = context->insertedObjects().size();
    QElapsedTimer timer;
    timer.start();
    for (const auto& item : series)
        item->generateOccurrences();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *count = int(context->insertedObjects().size() - before);
    return ms;
}

// The occurrence starts alone, without objects.
double startsMs(Store& s) {
    QElapsedTimer timer;
    timer.start();
    size_t total = 0;
    for (const auto& item : s.series)
        total += RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(
                     *item, s.monthStart, s.monthEnd)
                     .size();
    benchmark::DoNotOptimize(total);
    return double(timer.nsecsElapsed()) / 1e6;
}

Store* gStore = nullptr;

void BM_MonthViewOf2000OccurrencesAgainstTheExpansion(benchmark::State& state) {
    expansionMs(*gStore, &gStore->occurrences);
    if (gStore->occurrences < 2000) {
        std::fprintf(stderr, "the month holds %d occurrences\n", gStore->occurrences);
        std::exit(1);
    }
    // A first pass warms the caches (fonts, the store's pages), then the measured ones.
    (void)monthViewMs(*gStore);
    std::vector<double> months, expansions, startTimes;
    int count = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < benchsupport::kFirstScreenPasses; ++pass) {
            months.push_back(monthViewMs(*gStore));
            expansions.push_back(expansionMs(*gStore, &count));
            startTimes.push_back(startsMs(*gStore));
        }
    }
    const double month = benchsupport::median(months);
    const double expansion = benchsupport::median(expansions);
    const double starts = benchsupport::median(startTimes);
    state.counters["occurrences"] = count;
    state.counters["month_view_ms"] = month;
    state.counters["expansion_ms"] = expansion;
    state.counters["starts_only_ms"] = starts;
    state.counters["ratio"] = expansion > 0 ? month / expansion : 0;
}
BENCHMARK(BM_MonthViewOf2000OccurrencesAgainstTheExpansion)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
