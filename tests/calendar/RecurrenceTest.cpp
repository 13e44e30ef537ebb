// The recurrence expansion compared date for date with python3-dateutil's rrule (the same rules
// written as RRULEs), in UTC, Europe/Berlin and Australia/Sydney, across daylight-saving changes,
// 29 February, the 31st and "last weekday"; and rules that must end although they never would.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "calendar/RecurrenceProcessor.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace recurrence_test {

namespace {

// One series written twice: rule for our code and rrule for dateutil, so a change to one needs the
// same change in the other. localStart is wall-clock time in zone and carries no offset, while
// from and to end in Z. An end date stands in rule.until alone; the RRULE text has no UNTIL, and
// the test passes the date to the script separately.
struct Case {
    const char* name;
    const char* zone;
    const char* localStart;
    RecurrenceRule rule;
    const char* rrule;
    const char* from;
    const char* to;
};

// The text must end in Z: Qt reads an ISO string without an offset as the machine's local time,
// and the result would then depend on where the test runs. EXPECT is used because ASSERT needs a
// function that returns void.
fnd::Date utc(const QString& text) {
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    EXPECT_TRUE(dt.isValid()) << text.toStdString();
    return fnd::Date::fromMSecsSinceEpoch(dt.toMSecsSinceEpoch());
}

// T and Z are copied out as plain letters, so the Z is true only if toQDateTime answers in UTC.
// Dates are compared as these strings, so the form has to match the script's output to the
// character.
QString text(fnd::Date date) {
    return date.toQDateTime().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
}

// The types can be read off the table's RRULEs: 0 daily, 1 weekly, 2 monthly by day of month, 3
// monthly by weekday and week, 5 yearly by date, 6 yearly by weekday and week. Zero leaves a field
// unused, and week 5 stands for the last one. So rule(6, 1, kThu, 4, 11, 0, 5) is the fourth
// Thursday of November, five times.
RecurrenceRule rule(qint32 type, qint32 interval, qint32 dayOfWeek = 0, qint32 weekOfMonth = 0,
                    qint32 monthOfYear = 0, qint32 dayOfMonth = 0, std::optional<qint32> count = std::nullopt,
                    const char* until = nullptr, qint32 firstDayOfWeek = 0) {
    RecurrenceRule r;
    r.type = type;
    r.interval = interval;
    r.dayOfWeek = dayOfWeek;
    r.weekOfMonth = weekOfMonth;
    r.monthOfYear = monthOfYear;
    r.dayOfMonth = dayOfMonth;
    r.occurrences = count;
    // Without a text, until stays empty and the series is bounded by its count, or by nothing but
    // the window.
    if (until)
        r.until = utc(QString::fromLatin1(until));
    // 0 starts the week on Sunday and 1 on Monday, as the WKST parts of the table show. With an
    // interval above 1 this decides which days fall into the same counted week.
    r.firstDayOfWeek = firstDayOfWeek;
    return r;
}

// One bit per weekday, joined with |, so a rule can name several days in one number: kWeekdays is
// 2 + 4 + 8 + 16 + 32 = 62.
constexpr qint32 kSun = 1, kMon = 2, kTue = 4, kWed = 8, kThu = 16, kFri = 32, kSat = 64;
constexpr qint32 kWeekdays = kMon | kTue | kWed | kThu | kFri;

} // namespace

TEST(RecurrenceProcessor, AgreesWithDateutilAcrossZonesAndCalendarEdges) {
    // A count covers real occurrences, not periods tried. Monthly on the 31st with count 8 gives
    // January, March, May, July, August, October and December 2024 and then January 2025.
    // Wall-clock time is what stays fixed across a clock change: 09:00 in Berlin is 08:00Z on 30
    // March 2024 and 07:00Z on 31 March.
    const Case cases[] = {
        {"daily over the EU spring change", "Europe/Berlin", "2024-03-28T09:00:00",
         rule(0, 1, 0, 0, 0, 0, 10), "FREQ=DAILY;INTERVAL=1;COUNT=10", "2024-01-01T00:00:00Z",
         "2025-01-01T00:00:00Z"},
        {"every third day over the Sydney autumn change", "Australia/Sydney", "2024-03-30T08:30:00",
         rule(0, 3, 0, 0, 0, 0, std::nullopt, "2024-04-20T00:00:00Z"), "FREQ=DAILY;INTERVAL=3",
         "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"weekdays", "UTC", "2024-02-26T07:15:00", rule(0, 1, kWeekdays, 0, 0, 0, 15),
         "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=15", "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"every other week Mon/Wed/Fri, weeks from Monday, over the EU autumn change", "Europe/Berlin",
         "2024-10-14T18:00:00", rule(1, 2, kMon | kWed | kFri, 0, 0, 0, 12, nullptr, 1),
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;WKST=MO;COUNT=12", "2024-01-01T00:00:00Z",
         "2025-06-01T00:00:00Z"},
        {"every other week Sun/Sat, weeks from Sunday", "Europe/Berlin", "2024-06-01T10:00:00",
         rule(1, 2, kSun | kSat, 0, 0, 0, 10, nullptr, 0),
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,SA;WKST=SU;COUNT=10", "2024-01-01T00:00:00Z",
         "2025-01-01T00:00:00Z"},
        {"Tuesdays over the Sydney spring change", "Australia/Sydney", "2024-09-17T09:00:00",
         rule(1, 1, kTue, 0, 0, 0, std::nullopt, "2024-11-30T00:00:00Z"), "FREQ=WEEKLY;BYDAY=TU",
         "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"monthly on the 31st (short months passed over)", "Europe/Berlin", "2024-01-31T12:00:00",
         rule(2, 1, 0, 0, 0, 31, 8), "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=8", "2024-01-01T00:00:00Z",
         "2026-01-01T00:00:00Z"},
        {"every second month on the 15th", "Australia/Sydney", "2024-01-15T09:00:00",
         rule(2, 2, 0, 0, 0, 15, std::nullopt, "2025-03-01T00:00:00Z"),
         "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15", "2024-01-01T00:00:00Z", "2026-01-01T00:00:00Z"},
        {"29 February", "UTC", "2024-02-29T09:00:00", rule(5, 1, 0, 0, 2, 29, 3),
         "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;COUNT=3", "2024-01-01T00:00:00Z", "2033-01-01T00:00:00Z"},
        {"second Tuesday", "Australia/Sydney", "2024-01-09T14:00:00", rule(3, 1, kTue, 2, 0, 0, 10),
         "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2;COUNT=10", "2024-01-01T00:00:00Z", "2025-06-01T00:00:00Z"},
        {"last weekday of the month", "Europe/Berlin", "2024-01-31T16:00:00",
         rule(3, 1, kWeekdays, 5, 0, 0, 12), "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=12",
         "2024-01-01T00:00:00Z", "2025-06-01T00:00:00Z"},
        {"last Friday", "UTC", "2024-01-26T09:00:00", rule(3, 1, kFri, 5, 0, 0, 6),
         "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;COUNT=6", "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"fourth Thursday of November", "UTC", "2024-11-28T12:00:00", rule(6, 1, kThu, 4, 11, 0, 5),
         "FREQ=YEARLY;BYMONTH=11;BYDAY=TH;BYSETPOS=4;COUNT=5", "2024-01-01T00:00:00Z",
         "2030-01-01T00:00:00Z"},
        {"last Sunday of March (the change day itself)", "Europe/Berlin", "2024-03-31T09:00:00",
         rule(6, 1, kSun, 5, 3, 0, 4), "FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1;COUNT=4",
         "2024-01-01T00:00:00Z", "2029-01-01T00:00:00Z"},
        {"window inside a long series", "Europe/Berlin", "2023-01-02T08:00:00", rule(0, 1, kWeekdays),
         "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "2024-10-21T00:00:00Z", "2024-11-08T23:59:59Z"},
        {"count reached before the window", "UTC", "2023-01-01T08:00:00", rule(0, 1, 0, 0, 0, 0, 5),
         "FREQ=DAILY;COUNT=5", "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        // Series without end that began centuries before the window: more days than kMaxPeriods
        // lie before it, and the steps must still land where the series' start puts them.
        {"daily since 1400", "UTC", "1400-03-01T09:00:00", rule(0, 1), "FREQ=DAILY", "2024-10-21T00:00:00Z",
         "2024-11-08T23:59:59Z"},
        {"every third day since 1400", "UTC", "1400-03-01T09:00:00", rule(0, 3), "FREQ=DAILY;INTERVAL=3",
         "2024-10-21T00:00:00Z", "2024-11-08T23:59:59Z"},
        {"weekdays since 1400", "UTC", "1400-03-03T09:00:00", rule(0, 1, kWeekdays),
         "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "2024-10-21T00:00:00Z", "2024-11-08T23:59:59Z"},
        {"every third week Tue/Thu since 1400, weeks from Monday", "UTC", "1400-03-04T09:00:00",
         rule(1, 3, kTue | kThu, 0, 0, 0, std::nullopt, nullptr, 1),
         "FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,TH;WKST=MO", "2024-10-01T00:00:00Z", "2024-12-01T00:00:00Z"},
        {"every other day since 2020 in Sydney, across its changes", "Australia/Sydney",
         "2020-01-01T08:30:00", rule(0, 2), "FREQ=DAILY;INTERVAL=2", "2024-03-25T00:00:00Z",
         "2024-04-15T00:00:00Z"},
    };

    QJsonArray input;
    for (const Case& c : cases) {
        QJsonObject o;
        o[u"zone"_s] = QString::fromLatin1(c.zone);
        o[u"start"_s] = QString::fromLatin1(c.localStart);
        o[u"rrule"_s] = QString::fromLatin1(c.rrule);
        // A missing until is sent as JSON null, so the script receives the same keys for each
        // case.
        o[u"until"_s] = c.rule.until ? QJsonValue(text(*c.rule.until)) : QJsonValue();
        o[u"from"_s] = QString::fromLatin1(c.from);
        o[u"to"_s] = QString::fromLatin1(c.to);
        input.append(o);
    }
    // The file is deleted when this object goes out of scope, so it has to live until the script
    // has read it.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QJsonDocument(input).toJson());
    // The file stays open while another process reads it by name. Without the flush, part of the
    // JSON could still sit in the write buffer.
    file.flush();
    const auto run = testsupport::runProgram(
        {u"/usr/bin/python3"_s, testsupport::testDataPath(u"calendar/rrule_expand.py"_s), file.fileName()});
    ASSERT_TRUE(run && run->exitCode == 0) << (run ? run->errors.toStdString() : "python3 did not run");
    const QJsonArray expected = QJsonDocument::fromJson(run->output).array();
    // The loop below uses one index for both lists, so their sizes must agree. Output that is not
    // JSON parses to an empty array and stops here too.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(cases)));

    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QJsonObject reference = expected[i].toObject();
        const auto zone = fnd::TimeZone::withName(QString::fromLatin1(c.zone));
        ASSERT_TRUE(zone);
        // The start comes back from the script as a UTC instant, worked out from the local time
        // and zone, so both sides expand from the same moment.
        const fnd::Date start = utc(reference[u"start"_s].toString());
        QStringList ours;
        for (const fnd::Date d : RecurrenceProcessor::occurrenceStarts(
                 c.rule, start, *zone, utc(QString::fromLatin1(c.from)), utc(QString::fromLatin1(c.to))))
            ours << text(d);
        QStringList theirs;
        for (const auto& d : reference[u"dates"_s].toArray())
            theirs << d.toString();
        // Two empty lists would agree without proving anything, so dateutil must find at least one
        // date. The exception is the series of five that ends on 5 January 2023, before its window
        // opens. It is recognised by its name, so renaming that case means changing this text as
        // well.
        EXPECT_FALSE(theirs.isEmpty() && std::string(c.name) != "count reached before the window");
        // Comparing whole lists checks order and number as well as each instant.
        EXPECT_EQ(ours, theirs);
    }
}

// The expected numbers here are worked out by hand, without dateutil.
TEST(RecurrenceProcessor, RulesThatNeverEndOrNeverComeStillReturn) {
    const auto berlin = fnd::TimeZone::withName(u"Europe/Berlin"_s);
    ASSERT_TRUE(berlin);
    // 1 January 2024 is a Monday, and the weekly counts below rest on that: the Mondays 1, 8, 15,
    // 22 and 29 make five.
    const fnd::Date start = utc(u"2024-01-01T09:00:00Z"_s);
    // A hundred years of range leaves plenty of room for a match, so an empty answer means that
    // the rule has none.
    const fnd::Date farEnd = utc(u"2124-01-01T00:00:00Z"_s);
    // No end: stops at the end of the range asked for.
    EXPECT_EQ(RecurrenceProcessor::occurrenceStarts(rule(0, 1), start, *berlin, start,
                                                    utc(u"2024-01-10T23:00:00Z"_s))
                  .size(),
              10u);
    // Interval 0 counts as 1.
    EXPECT_EQ(RecurrenceProcessor::occurrenceStarts(rule(1, 0, kMon), start, *berlin, start,
                                                    utc(u"2024-01-31T23:00:00Z"_s))
                  .size(),
              5u);
    // 30 February, 31 April and the fifth... none of them ever comes: nothing, but an answer.
    EXPECT_TRUE(RecurrenceProcessor::occurrenceStarts(rule(5, 1, 0, 0, 2, 30), start, *berlin, start, farEnd)
                    .empty());
    // Empty also rules out moving the date to the nearest real day: 30 April would turn up 100
    // times, from 2024 to 2123.
    EXPECT_TRUE(RecurrenceProcessor::occurrenceStarts(rule(5, 1, 0, 0, 4, 31), start, *berlin, start, farEnd)
                    .empty());
    // A weekly rule without weekday bits repeats on the start's weekday; unknown types give nothing.
    EXPECT_EQ(RecurrenceProcessor::occurrenceStarts(rule(1, 1), start, *berlin, start,
                                                    utc(u"2024-01-29T23:00:00Z"_s))
                  .size(),
              5u);
    // 4 is the gap between the monthly and yearly types used above, and 9 lies beyond the highest
    // of them.
    EXPECT_TRUE(RecurrenceProcessor::occurrenceStarts(rule(4, 1), start, *berlin, start, farEnd).empty());
    EXPECT_TRUE(RecurrenceProcessor::occurrenceStarts(rule(9, 1), start, *berlin, start, farEnd).empty());
    // A range that ends before it begins.
    EXPECT_TRUE(RecurrenceProcessor::occurrenceStarts(rule(0, 1), start, *berlin, farEnd, start).empty());
}

} // namespace recurrence_test
