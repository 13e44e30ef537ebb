// Storing a daily invitation without end that has 2,000 attendees and a 10 KB body: building the
// series, expanding its occurrences over the occurrence window and saving
// (CalendarItem::saveAndUpdate), beside building and saving the same series without expanding it.
//
// Reported, not asserted: the time of each, their ratio (the expansion's cost as a multiple of the
// invitation's own save; about 1.5 in a release build), the occurrences stored, and the attendee
// and body rows the save wrote (the series' own: occurrences read them there).
#include "BenchmarkSupport.h"
#include "calendar/CalendarItem.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace {

constexpr int kAttendees = 2000;

// Set up in main before the benchmarks run, since a benchmark function receives nothing but its
// State.
std::shared_ptr<StoreStack> gStack;
TKExchangeAccountPtr gAccount;
FolderPtr gCalendar;
// The three maps are keyed by the name given to run(), "expanded" or "alone". Each iteration
// overwrites its entry, so main prints the counts of the last one.
std::map<std::string, qint64> gAttendeeRows;
std::map<std::string, qint64> gOccurrences;
std::map<std::string, qint64> gBodies;
// Never reset, so each series gets its own item id, even when the library calls a benchmark
// function several times to settle its iteration count.
int gSeriesNumber = 0;

// Counts through a new context, not the one being measured. A count that fails gives -1.
qint64 rowsOf(const QString& entity, const store::Predicate& predicate = store::Predicate::truePredicate()) {
    auto request = store::FetchRequest::withEntityName(entity);
    request.predicate = predicate;
    return StoreLog::count(ManagedObjectContextUtils::createContext(), request).value_or(-1);
}

// A daily series without end that started a month ago, with kAttendees attendees, in a new context.
CalendarItemPtr newSeries(const store::ManagedObjectContextPtr& context) {
    auto item = CalendarItem::insertInManagedObjectContext(context);
    const QString itemId = QStringLiteral("series-%1").arg(++gSeriesNumber);
    // The integer division drops the part of the hour, so the series starts on a whole hour, 720
    // hours before the current one. For 1,700,000,000,000 ms it gives hour 472,222, less 720 is
    // 471,502, and the start is 1,697,407,200,000 ms.
    const fnd::Date start =
        fnd::Date::fromMSecsSinceEpoch((fnd::Date::now().msecsSinceEpoch() / 3600000 - 30 * 24) * 3600000);
    item->setItemId(itemId);
    item->setUid(QStringLiteral("uid-") + itemId);
    item->setSubject(QStringLiteral("Company all-hands"));
    item->setStart(start);
    item->setEnd(start.addingTimeInterval(1800));
    item->setTimeZoneId(QStringLiteral("UTC"));
    item->setMeetingStatus(3);
    // The account and the calendar were made in main's context. They are looked up again by object
    // id so that the new item is linked to objects of its own context.
    item->setExchangeAccount(
        std::dynamic_pointer_cast<TKExchangeAccount>(context->objectWithID(gAccount->objectID())));
    item->setFolder(std::dynamic_pointer_cast<Folder>(context->objectWithID(gCalendar->objectID())));
    item->setOrganizer(MessageEmailAddress::createWithEmailAddress(QStringLiteral("olga@example.com"),
                                                                   QStringLiteral("Olga"), context));
    // An invitation's HTML body of some 10 KB.
    item->setMeetingNotes(BodyItem::createFromHtml(
        QStringLiteral("<p>Agenda</p>") +
            QStringLiteral("<p>Join the call from the link below.</p>").repeated(250),
        context));
    // Only the type is set, with no end date or number of occurrences, so it is the expansion that
    // has to bound the series.
    MeetingRecurrence::createWithCalendarItem(item, context)->setMeetingReccurrenceType(0);
    for (int i = 0; i < kAttendees; ++i)
        item->addAttendeesObject(
            AttendeeItem::createWithAddress(QStringLiteral("person%1@example.com").arg(i),
                                            QStringLiteral("Person %1").arg(i), 1, 5, context));
    return item;
}

// Building the series is timed in both variants, along with the save. The ratio main prints
// therefore compares whole invitations, not the two save calls alone.
void run(benchmark::State& state, const std::string& name, bool expand) {
    for (auto _ : state) {
        state.PauseTiming();
        // The counts before and after are taken with the timer paused, because they query the
        // store and are no part of storing an invitation.
        const qint64 before = rowsOf(AttendeeItem::entityName());
        const qint64 bodiesBefore = rowsOf(BodyItem::entityName());
        const auto context = ManagedObjectContextUtils::createContext();
        state.ResumeTiming();
        auto item = newSeries(context);
        const bool saved = expand ? item->saveAndUpdate().ok() : context->save().ok();
        // A failed save ends the process, so its time can't enter the results.
        if (!saved)
            std::abort();
        state.PauseTiming();
        gAttendeeRows[name] = rowsOf(AttendeeItem::entityName()) - before;
        gBodies[name] = rowsOf(BodyItem::entityName()) - bodiesBefore;
        // No count from before is needed here, as the item id is unique to this iteration. The
        // condition on the instance date leaves out the series' own row, which has none.
        gOccurrences[name] = rowsOf(CalendarItem::entityName(),
                                    store::key(_CalendarItemAttributes::itemId) == item->itemId() &&
                                        store::key(_CalendarItemAttributes::instanceIdAsDate).isNotNil());
        // Removes the series and its occurrences so that the next iteration doesn't start with a
        // fuller store. The deletion takes effect with the save below.
        CalendarItem::deleteAllCalendarItemsWithServerIdFolder(item->itemId(), item->folder());
        if (!context->save().ok())
            std::abort();
        // The library expects a running timer when an iteration ends, so the pause above has to be
        // matched here.
        state.ResumeTiming();
    }
}

void BM_SeriesExpandedAndSaved(benchmark::State& state) {
    run(state, "expanded", true);
}

void BM_SeriesSavedAlone(benchmark::State& state) {
    run(state, "alone", false);
}

// No iteration count is fixed, so the names carry no suffix and main can look them up as plain
// function names.
BENCHMARK(BM_SeriesExpandedAndSaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesSavedAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);
    gStack =
        std::make_shared<StoreStack>(QDir(environment.root().path()).filePath(QStringLiteral("Documents")));
    // Done before any benchmark runs, since those make their contexts through
    // ManagedObjectContextUtils without naming a stack.
    StoreStack::setSharedInstance(gStack);
    const auto context = gStack->managedObjectContext();
    gAccount = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("https"), 443, QStringLiteral("me"),
        QStringLiteral("CORP"), QString(), false, QString(), context);
    gCalendar = Folder::createFolderWithDisplayName(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                                    QStringLiteral("0"), FolderTypeCalendar,
                                                    QStringLiteral("5"), gAccount);
    // The save puts the account and the calendar in the store, where the benchmarks' own contexts
    // can find them by object id.
    if (!gAccount || !gCalendar || !context->save().ok())
        return 1;

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const double expanded = perIteration["BM_SeriesExpandedAndSaved"];
    const double alone = perIteration["BM_SeriesSavedAlone"];
    // Both times are needed. If a command-line filter leaves one benchmark out, nothing is printed
    // and the ratio never divides by zero.
    if (expanded > 0 && alone > 0) {
        std::printf("\nA daily series without end with %d attendees:\n", kAttendees);
        // Each tuple holds the printed label, the key into the three maps and the time. The key
        // has to be the name that benchmark passes to run().
        for (const auto& [label, name, time] : {std::tuple{"expanded and saved", "expanded", expanded},
                                                std::tuple{"saved alone", "alone", alone}})
            std::printf("  %-18s  %9.2f ms  %5lld occurrences  %8lld attendee rows  %5lld body rows\n", label,
                        time, static_cast<long long>(gOccurrences[name]),
                        static_cast<long long>(gAttendeeRows[name]), static_cast<long long>(gBodies[name]));
        std::printf("  ratio (expanded and saved / saved alone) %.2f\n", expanded / alone);
    }
    StoreStack::setSharedInstance(nullptr);
    return 0;
}
