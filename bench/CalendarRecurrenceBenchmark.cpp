// Calendar work beside libical, in the same run.
//
// Recurrence: expanding 1,000 recurring series over an 18-month window, beside libical's
// icalrecur_iterator expanding the same rules (written as RRULEs, parsed once before the timed loop
// as ours are) in the same zone. The series mix daily (every 1 to 3 days and weekdays), weekly on
// several days, monthly on a day, on the nth and on the last weekday, and yearly rules, starting in
// 2023 at 09:00 Europe/Berlin, expanded from 2024-01-01 to 2025-07-01.
//
// iCalendar reading: files of 100, 1,000 and 10,000 events (zoned, UTC and all-day starts, a
// VTIMEZONE, organizer, three to five attendees, an alarm, every fifth with a rule, folded and
// escaped text) read by ICSFileParser::parseEvents, beside libical's icalparser_parse_string with
// every event's summary, start (as an instant, through the file's VTIMEZONE) and attendees read.
// Both sides' results are checked against what the file holds (events, attendees, a summary and
// a start).
//
// Reported, not asserted: each pair's times and their ratio (libical's time over ours: above 1
// means ours is faster).
#include "BenchmarkSupport.h"
#include "calendar/ICalendar.h"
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

// One recurrence held twice: rule is what RecurrenceProcessor expands, rrule is what libical
// parses. The two must describe the same dates, or the benchmarks would time different work; a
// change to one field in series() needs the matching change in the other.
struct Series {
    RecurrenceRule rule;
    std::string rrule;
    // Runs from 0 to 299, so the series start between 2023-01-02 and 2023-10-28, all before the
    // window opens.
    int dayOffset = 0; // days after 2023-01-02
};

// Indexed by bit position in a dayOfWeek mask: bit 0 is Sunday, bit 6 is Saturday.
const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Turns a weekday mask into the value of a BYDAY part, in order from Sunday. 62 is 2+4+8+16+32,
// bits 1 to 5, and gives "MO,TU,WE,TH,FR"; a mask of 0 gives an empty string.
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

// The list is built on the first call and then shared, so both benchmarks expand the same 1,000
// series. Everything derives from the index, which keeps the list identical from run to run.
const std::vector<Series>& series() {
    static const std::vector<Series> all = [] {
        std::vector<Series> out;
        for (int i = 0; i < 1000; ++i) {
            Series s;
            s.dayOffset = i % 300;
            RecurrenceRule& r = s.rule;
            // The remainder picks the kind of rule, so each of the eight cases gets 125 series.
            switch (i % 8) {
            case 0:
                r.type = 0;
                r.interval = 1 + i % 3;
                s.rrule = "FREQ=DAILY;INTERVAL=" + std::to_string(r.interval);
                break;
            case 1:
                r.type = 0;
                // Monday to Friday. The interval is left at the rule's default here, and the RRULE
                // likewise leaves out INTERVAL, which means 1.
                r.dayOfWeek = 62;
                s.rrule = "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR";
                break;
            case 2:
            case 3:
                // The two cases share this code but differ in interval: i is even in case 2,
                // giving every week, and odd in case 3, giving every second week.
                r.type = 1;
                r.interval = 1 + i % 2;
                // Monday, Wednesday and Friday when i divides by three, otherwise Tuesday and
                // Thursday.
                r.dayOfWeek = (i % 3 == 0) ? (2 | 8 | 32) : (4 | 16);
                // Pairs with WKST=MO below. With an interval of 2 the first day of the week
                // decides which days belong to the same week, so both sides need the same one.
                r.firstDayOfWeek = 1;
                s.rrule = "FREQ=WEEKLY;INTERVAL=" + std::to_string(r.interval) +
                          ";BYDAY=" + byDay(r.dayOfWeek) + ";WKST=MO";
                break;
            case 4:
                r.type = 2;
                // Stays within 1 to 28, days that every month has, so no month is skipped for
                // being too short.
                r.dayOfMonth = 1 + i % 28;
                s.rrule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(r.dayOfMonth);
                break;
            case 5:
                r.type = 3;
                // In this case i % 4 is 1, so the position is 2. For i = 5 the mask is 1 << 5,
                // Friday, and the rule reads BYDAY=FR;BYSETPOS=2: the second Friday of the month.
                r.weekOfMonth = 1 + i % 4;
                r.dayOfWeek = 1 << (i % 7);
                s.rrule =
                    "FREQ=MONTHLY;BYDAY=" + byDay(r.dayOfWeek) + ";BYSETPOS=" + std::to_string(r.weekOfMonth);
                break;
            case 6:
                r.type = 3;
                // Week 5 stands for the last one and is written as BYSETPOS=-1 for libical. With
                // Monday to Friday in the mask, that is the last working day of the month.
                r.weekOfMonth = 5;
                r.dayOfWeek = 62;
                s.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
                break;
            default:
                r.type = 5;
                // For i = 7 this gives month 8 and day 8, so 8 August each year. The day is again
                // at most 28, which keeps February valid.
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

// Both bounds are midnight UTC. Occurrences at 09:00 in Berlin fall at 07:00 or 08:00 UTC, so none
// lands on a bound, and whether a side counts the bounds themselves cannot change its total.
const fnd::Date kFrom =
    fnd::Date::fromMSecsSinceEpoch(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
const fnd::Date kTo =
    fnd::Date::fromMSecsSinceEpoch(QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());

// Day offset 0 is in winter: 09:00 less one hour gives 08:00 UTC. Offset 180 is 2023-07-01: raw
// and dst are an hour each, giving 07:00 UTC.
fnd::Date seriesStart(const fnd::TimeZone& zone, int dayOffset) {
    // 09:00 in the zone on 2023-01-02 + dayOffset (Berlin is UTC+1 or +2; the wall clock is what counts).
    const QDate day = QDate(2023, 1, 2).addDays(dayOffset);
    // The local date and time written as if they were UTC, the form getOffset takes when its
    // second argument says the time is local.
    const qint64 wall = QDateTime(day, QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.icu().getOffset(static_cast<UDate>(wall), true, raw, dst, status);
    return fnd::Date::fromMSecsSinceEpoch(wall - raw - dst);
}

// Occurrences found by one run, under "ours" and "libical". The benchmarks fill it after their
// timed loops, and main reads it for the rates.
std::map<std::string, double> gOccurrencesPerRun;

// Times our expansion of all series. Each start is computed inside the timed work, as the libical
// side also builds its start times there.
void BM_Ours(benchmark::State& state) {
    const auto zone = fnd::TimeZone::withName(QStringLiteral("Europe/Berlin"));
    size_t count = 0;
    const auto expand = [&] {
        // Reset at every run, so the figure kept after the loop is that of a single run and not a
        // sum over the iterations.
        count = 0;
        for (const Series& s : series())
            count += RecurrenceProcessor::occurrenceStarts(s.rule, seriesStart(*zone, s.dayOffset), *zone,
                                                           kFrom, kTo)
                         .size();
        benchmark::DoNotOptimize(count);
    };
    benchsupport::warmUp(0.5, expand);
    for (auto _ : state)
        expand();
    gOccurrencesPerRun["ours"] = static_cast<double>(count);
    state.counters["occurrences"] = static_cast<double>(count);
}

// Times the same expansion with libical. Its iterator begins at the series start in 2023, so
// occurrences before the window are stepped through and not counted.
void BM_Libical(benchmark::State& state) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone("Europe/Berlin");
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    // The window's milliseconds become seconds, the unit of time_t.
    const time_t from = static_cast<time_t>(kFrom.msecsSinceEpoch() / 1000);
    const time_t to = static_cast<time_t>(kTo.msecsSinceEpoch() / 1000);
    // Parallel to series(): rules[i] is the parsed form of series()[i].rrule.
    std::vector<icalrecurrencetype> rules;
    for (const Series& s : series())
        rules.push_back(icalrecurrencetype_from_string(s.rrule.c_str()));
    size_t count = 0;
    const auto expand = [&] {
        count = 0;
        for (size_t i = 0; i < series().size(); ++i) {
            const Series& s = series()[i];
            const QDate day = QDate(2023, 1, 2).addDays(s.dayOffset);
            // Begins with all fields zero, so minute and second stay 0 once the date and hour are
            // set.
            icaltimetype start = icaltime_null_time();
            start.year = day.year();
            start.month = day.month();
            start.day = day.day();
            start.hour = 9;
            // Attaches the zone without converting, so the hour remains 09:00 on the Berlin wall
            // clock.
            start = icaltime_set_timezone(&start, zone);
            icalrecur_iterator* it = icalrecur_iterator_new(rules[i], start);
            for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next);
                 next = icalrecur_iterator_next(it)) {
                const time_t when = icaltime_as_timet_with_zone(next, zone);
                // The rules carry neither COUNT nor UNTIL, so leaving at the window's end is what
                // stops the iteration. This relies on occurrences arriving in ascending order.
                if (when > to)
                    break;
                if (when >= from)
                    ++count;
            }
            // Reached after the break too, so each iterator is released within the run that made
            // it.
            icalrecur_iterator_free(it);
        }
        benchmark::DoNotOptimize(count);
    };
    benchsupport::warmUp(0.5, expand);
    for (auto _ : state)
        expand();
    (void)utc;
    gOccurrencesPerRun["libical"] = static_cast<double>(count);
    state.counters["occurrences"] = static_cast<double>(count);
}

// The unit matters to main, which prints the times as milliseconds and divides them by 1000 for
// the rates per second.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libical)->Unit(benchmark::kMillisecond);

// ---- iCalendar reading ----

const char kBerlinTimezone[] = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
                               "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
                               "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                               "END:DAYLIGHT\r\n"
                               "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
                               "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                               "END:STANDARD\r\nEND:VTIMEZONE\r\n";

// What a file of `events` events holds, for checking both readers.
struct IcsFile {
    QByteArray text;
    int events = 0;
    int attendees = 0;
    // Kept unescaped, as a reader should return it, so comparing it also tests the unescaping.
    QString lastSummary;
    qint64 checkedStartSeconds = 0; // the start of event 1 (zoned, in summer time) as an instant
};

// Cycles through 3, 4 and 5. A file of 100 events holds 33 full cycles of 12 and a last event with
// 3, so 399 attendees.
int attendeesOf(int i) {
    return 3 + i % 3;
}

// Builds the text and the expected figures together, from the index alone. Of every ten events
// eight are zoned, one is in UTC and one lasts all day.
IcsFile icsFile(int events) {
    IcsFile file;
    file.events = events;
    QByteArray& out = file.text;
    out += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Planner 4.2//EN\r\nMETHOD:PUBLISH\r\n";
    out += kBerlinTimezone;
    for (int i = 0; i < events; ++i) {
        // The dates repeat after 400 events: event 400 falls on 2026-01-05 again, like event 0.
        const QDate day = QDate(2026, 1, 5).addDays(i % 400);
        const QByteArray date = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        const QByteArray n = QByteArray::number(i);
        out += "BEGIN:VEVENT\r\nUID:" + n + "-4f1c2a7e-93b1-4d2e-8a55-0c3f@example.test\r\n";
        out += "DTSTAMP:20260101T120000Z\r\n";
        if (i % 10 == 9) {
            out += "DTSTART;VALUE=DATE:" + date + "\r\nDTEND;VALUE=DATE:" + date + "\r\n";
        } else if (i % 10 == 8) {
            out += "DTSTART:" + date + "T080000Z\r\nDTEND:" + date + "T090000Z\r\n";
        } else {
            // Hours run from 8 to 16 and are padded to two digits, as the time format requires.
            // Event 1 gets "09" and starts at T093000, the start recorded in checkedStartSeconds
            // below; changing this formula means changing that too.
            const QByteArray hour = QByteArray::number(8 + i % 9).rightJustified(2, '0');
            out += "DTSTART;TZID=Europe/Berlin:" + date + "T" + hour + "3000\r\n";
            out += "DTEND;TZID=Europe/Berlin:" + date + "T" + hour + "5500\r\n";
        }
        const QString summary = QStringLiteral("Project review %1, room change; bring the figures").arg(i);
        file.lastSummary = summary;
        // The summary contains a comma and a semicolon, both of which iCalendar text must escape.
        out += "SUMMARY:" + ICSWriter::escapeText(summary).toUtf8() + "\r\n";
        out += "LOCATION:Room " + n + "\\, second floor\r\n";
        // Folded across two lines: a reader drops the line break and the one space after it. The
        // space before the break belongs to the text and keeps "the" and "team" apart.
        out += "DESCRIPTION:The agenda: figures of the quarter\\, the plan for the next one and what the \r\n"
               " team needs.\\nPlease send your notes before the meeting.\r\n";
        out += "CLASS:PUBLIC\r\nSTATUS:CONFIRMED\r\n";
        out += "ORGANIZER;CN=Anna Berg:mailto:anna.berg@example.test\r\n";
        for (int a = 0; a < attendeesOf(i); ++a) {
            // Draws on 40 people, wrapping round: event 39 invites 39, 0 and 1. At most five
            // consecutive numbers are used, so nobody appears twice in an event.
            const QByteArray who = QByteArray::number((i + a) % 40);
            out += "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=" +
                   QByteArray(a == 2 ? "OPT-PARTICIPANT" : "REQ-PARTICIPANT") +
                   ";PARTSTAT=" + QByteArray(a % 2 ? "ACCEPTED" : "NEEDS-ACTION") + ";RSVP=TRUE;CN=Person " +
                   who + ":mailto:person" + who + "@example.test\r\n";
            ++file.attendees;
        }
        // A recurring event still counts once in file.events, as the checks expect one result per
        // VEVENT, not one per occurrence.
        if (i % 5 == 0)
            out += "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO\r\n";
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
        out += "END:VEVENT\r\n";
    }
    out += "END:VCALENDAR\r\n";
    // Event 1: 2026-01-06 09:30 in Berlin (winter time, UTC+1).
    file.checkedStartSeconds = QDateTime(QDate(2026, 1, 6), QTime(8, 30), Qt::UTC).toMSecsSinceEpoch() / 1000;
    return file;
}

// Makes each size once and keeps it, so both readers get the same text and building it stays
// outside the timed loops. The reference remains valid when other sizes are added, since a
// std::map does not move its elements.
const IcsFile& icsFileOf(int events) {
    static std::map<int, IcsFile> files;
    auto found = files.find(events);
    if (found == files.end())
        found = files.emplace(events, icsFile(events)).first;
    return found->second;
}

// Times parseEvents on the text, then checks the result of the last run after the loop, so the
// checking is not timed.
void BM_IcsOurs(benchmark::State& state) {
    const IcsFile& file = icsFileOf(static_cast<int>(state.range(0)));
    // Lives outside the lambda so that the last result can be checked. Each assignment replaces
    // the result of the run before it.
    fnd::Result<QList<ICSEvent>> events = QList<ICSEvent>();
    const auto read = [&] {
        events = ICSFileParser::parseEvents(file.text);
        benchmark::DoNotOptimize(events);
    };
    benchsupport::warmUp(0.2, read);
    for (auto _ : state)
        read();
    int attendees = 0;
    if (events.ok())
        for (const ICSEvent& e : *events)
            attendees += static_cast<int>(e.attendees.size());
    // The order of the tests matters: ok() comes before any access, the size check (100 or more)
    // makes last() and at(1) valid, and start is tested before it is dereferenced.
    if (!events.ok() || events->size() != file.events || attendees != file.attendees ||
        events->last().summary != file.lastSummary || !events->at(1).start ||
        events->at(1).start->msecsSinceEpoch() / 1000 != file.checkedStartSeconds)
        state.SkipWithError("our reader's events differ from the file's");
    state.counters["events"] = events.ok() ? static_cast<double>(events->size()) : 0;
}

void BM_IcsLibical(benchmark::State& state) {
    const IcsFile& file = icsFileOf(static_cast<int>(state.range(0)));
    // A null-terminated copy for libical's C interface, made before timing starts.
    const std::string text = file.text.toStdString();
    int events = 0;
    int attendees = 0;
    std::string lastSummary;
    time_t checkedStart = 0;
    const auto read = [&] {
        // The counts build up inside the lambda, so they restart with each run; otherwise the
        // final check would see the sum of several.
        events = 0;
        attendees = 0;
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            // Points into the parsed tree, so the text is copied into lastSummary before the tree
            // is freed.
            const char* summary = icalcomponent_get_summary(event);
            const icaltimetype start = icalcomponent_get_dtstart(event);
            const time_t when = icaltime_as_timet_with_zone(start, start.zone);
            for (icalproperty* attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY);
                 attendee; attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
                // Passing the values on keeps the compiler from discarding reads whose results are
                // otherwise unused.
                benchmark::DoNotOptimize(icalproperty_get_attendee(attendee));
                icalparameter* name = icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER);
                benchmark::DoNotOptimize(name ? icalparameter_get_cn(name) : nullptr);
                ++attendees;
            }
            // Here events still counts the ones before this, so 1 means the second event, the same
            // one our reader's check takes with at(1).
            if (events == 1)
                checkedStart = when;
            // A std::string cannot be made from a null pointer, so an absent summary becomes an
            // empty one.
            lastSummary = summary ? summary : "";
            ++events;
        }
        // Frees the whole tree with its events and properties. It is part of the timed work.
        icalcomponent_free(calendar);
    };
    benchsupport::warmUp(0.2, read);
    for (auto _ : state)
        read();
    if (events != file.events || attendees != file.attendees ||
        QString::fromStdString(lastSummary) != file.lastSummary || checkedStart != file.checkedStartSeconds)
        state.SkipWithError("libical's events differ from the file's");
    state.counters["events"] = events;
}

// The sizes must match the list in main, which looks the times up under names such as
// "BM_IcsOurs/1000".
BENCHMARK(BM_IcsOurs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcsLibical)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const double ours = perIteration["BM_Ours"];
    const double libical = perIteration["BM_Libical"];
    // Printed when both times are above zero, which also keeps the divisions below from dividing
    // by zero.
    if (ours > 0 && libical > 0) {
        std::printf("\n1,000 series over 18 months (Europe/Berlin):\n");
        // The rate divides by seconds: 100,000 occurrences in 20 ms would be 5,000,000 a second.
        std::printf("  ours     %8.2f ms  %10.0f occurrences  %12.0f occurrences/s\n", ours,
                    gOccurrencesPerRun["ours"], gOccurrencesPerRun["ours"] / (ours / 1000.0));
        std::printf("  libical  %8.2f ms  %10.0f occurrences  %12.0f occurrences/s\n", libical,
                    gOccurrencesPerRun["libical"], gOccurrencesPerRun["libical"] / (libical / 1000.0));
        // Equal times give a ratio of 1.00 and are labelled as ours being faster.
        std::printf("  ratio (libical time / ours) %.2f (%s)\n", libical / ours,
                    libical >= ours ? "ours faster" : "libical faster");
    }
    std::printf("\niCalendar reading (parseEvents beside icalparser_parse_string with summary, start and "
                "attendees read):\n");
    for (const int events : {100, 1000, 10000}) {
        const std::string args = "/" + std::to_string(events);
        const double icsOurs = perIteration["BM_IcsOurs" + args];
        const double icsLibical = perIteration["BM_IcsLibical" + args];
        // Each size is decided separately, so a size lacking one of its two times is left out
        // while the others are still printed.
        if (icsOurs > 0 && icsLibical > 0)
            std::printf(
                "  %6d events  ours %9.3f ms  libical %9.3f ms  ratio (libical time / ours) %.2f (%s)\n",
                events, icsOurs, icsLibical, icsLibical / icsOurs,
                icsLibical >= icsOurs ? "ours faster" : "libical faster");
    }
    return 0;
}
