// Expanding 1,000 recurring series over an 18-month window, beside libical's icalrecur_iterator
// expanding the same rules (written as RRULEs) in the same zone.
//
// Reported, not asserted: occurrences per second of each and their ratio (libical's time over
// ours: above 1 means ours is faster). The series mix daily (every 1 to 3 days and weekdays),
// weekly on several days, monthly on a day, on the nth and on the last weekday, and yearly rules,
// starting in 2023 at 09:00 Europe/Berlin, expanded from 2024-01-01 to 2025-07-01.
#include "BenchmarkSupport.h"
#include "calendar/RecurrenceProcessor.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Series {
    RecurrenceRule rule;
    std::string rrule;
    int dayOffset = 0; // days after 2023-01-02
};

const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::string byDay(int mask) {
    std::string out;
    for (int i = 0; i < 7; ++i) {
        if (mask & (1 << i)) {
            if (!out.empty())
                out += ',';
            out += kDays[i];
        }
    }
    return out;
}

const std::vector<Series>& series() {
    static const std::vector<Series> all = [] {
        std::vector<Series> out;
        for (int i = 0; i < 1000; ++i) {
            Series s;
            s.dayOffset = i % 300;
            RecurrenceRule& r = s.rule;
            switch (i % 8) {
            case 0:
                r.type = 0;
                r.interval = 1 + i % 3;
                s.rrule = "FREQ=DAILY;INTERVAL=" + std::to_string(r.interval);
                break;
            case 1:
                r.type = 0;
                r.dayOfWeek = 62;
                s.rrule = "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR";
                break;
            case 2:
            case 3:
                r.type = 1;
                r.interval = 1 + i % 2;
                r.dayOfWeek = (i % 3 == 0) ? (2 | 8 | 32) : (4 | 16);
                r.firstDayOfWeek = 1;
                s.rrule = "FREQ=WEEKLY;INTERVAL=" + std::to_string(r.interval) +
                          ";BYDAY=" + byDay(r.dayOfWeek) + ";WKST=MO";
                break;
            case 4:
                r.type = 2;
                r.dayOfMonth = 1 + i % 28;
                s.rrule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(r.dayOfMonth);
                break;
            case 5:
                r.type = 3;
                r.weekOfMonth = 1 + i % 4;
                r.dayOfWeek = 1 << (i % 7);
                s.rrule =
                    "FREQ=MONTHLY;BYDAY=" + byDay(r.dayOfWeek) + ";BYSETPOS=" + std::to_string(r.weekOfMonth);
                break;
            case 6:
                r.type = 3;
                r.weekOfMonth = 5;
                r.dayOfWeek = 62;
                s.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
                break;
            default:
                r.type = 5;
                r.monthOfYear = 1 + i % 12;
                r.dayOfMonth = 1 + i % 28;
                s.rrule = "FREQ=YEARLY;BYMONTH=" + std::to_string(r.monthOfYear) +
                          ";BYMONTHDAY=" + std::to_string(r.dayOfMonth);
                break;
            }
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

const fnd::Date kFrom =
    fnd::Date::fromMSecsSinceEpoch(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
const fnd::Date kTo =
    fnd::Date::fromMSecsSinceEpoch(QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());

fnd::Date seriesStart(const fnd::TimeZone& zone, int dayOffset) {
    // 09:00 in the zone on 2023-01-02 + dayOffset (Berlin is UTC+1 or +2; the wall clock is what counts).
    const QDate day = QDate(2023, 1, 2).addDays(dayOffset);
    const qint64 wall = QDateTime(day, QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.icu().getOffset(static_cast<UDate>(wall), true, raw, dst, status);
    return fnd::Date::fromMSecsSinceEpoch(wall - raw - dst);
}

std::map<std::string, double> gOccurrencesPerRun;

void BM_Ours(benchmark::State& state) {
    const auto zone = fnd::TimeZone::withName(QStringLiteral("Europe/Berlin"));
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const Series& s : series())
            count += RecurrenceProcessor::occurrenceStarts(s.rule, seriesStart(*zone, s.dayOffset), *zone,
                                                           kFrom, kTo)
                         .size();
        benchmark::DoNotOptimize(count);
    }
    gOccurrencesPerRun["ours"] = static_cast<double>(count);
    state.counters["occurrences"] = static_cast<double>(count);
}

void BM_Libical(benchmark::State& state) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone("Europe/Berlin");
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    const time_t from = static_cast<time_t>(kFrom.msecsSinceEpoch() / 1000);
    const time_t to = static_cast<time_t>(kTo.msecsSinceEpoch() / 1000);
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const Series& s : series()) {
            const QDate day = QDate(2023, 1, 2).addDays(s.dayOffset);
            icaltimetype start = icaltime_null_time();
            start.year = day.year();
            start.month = day.month();
            start.day = day.day();
            start.hour = 9;
            start = icaltime_set_timezone(&start, zone);
            const icalrecurrencetype rule = icalrecurrencetype_from_string(s.rrule.c_str());
            icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
            for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next);
                 next = icalrecur_iterator_next(it)) {
                const time_t when = icaltime_as_timet_with_zone(next, zone);
                if (when > to)
                    break;
                if (when >= from)
                    ++count;
            }
            icalrecur_iterator_free(it);
        }
        benchmark::DoNotOptimize(count);
    }
    (void)utc;
    gOccurrencesPerRun["libical"] = static_cast<double>(count);
    state.counters["occurrences"] = static_cast<double>(count);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libical)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::QuietEnvironment environment(argc, argv);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const double ours = perIteration["BM_Ours"];
    const double libical = perIteration["BM_Libical"];
    if (ours > 0 && libical > 0) {
        std::printf("\n1,000 series over 18 months (Europe/Berlin):\n");
        std::printf("  ours     %8.2f ms  %10.0f occurrences  %12.0f occurrences/s\n", ours,
                    gOccurrencesPerRun["ours"], gOccurrencesPerRun["ours"] / (ours / 1000.0));
        std::printf("  libical  %8.2f ms  %10.0f occurrences  %12.0f occurrences/s\n", libical,
                    gOccurrencesPerRun["libical"], gOccurrencesPerRun["libical"] / (libical / 1000.0));
        std::printf("  ratio (libical time / ours) %.2f (%s)\n", libical / ours,
                    libical >= ours ? "ours faster" : "libical faster");
    }
    return 0;
}
