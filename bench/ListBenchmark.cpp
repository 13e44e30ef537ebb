// The mail list against a re-query, in the same run.
//
// Reported, not asserted: a MessageFetchController over a folder of 10,000 messages in the main
// context; a worker context changes 200 of them (150 read-state changes, 50 new dates that move their
// rows) and saves; the time from the save's notice to the list view's endCellUpdates (the merge into
// the main context, the list's change cycle and the view updates) against re-running the folder's
// query on raw SQLite over the same file and rebuilding the row list. Printed as a ratio (aim: below 1).
#include "BenchmarkSupport.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/MessageItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMessages = 10000;
// Per round, k from 0 to 149 toggles a read state and k from 150 to 199 sets a new date, which
// makes the 200.
constexpr int kChanged = 200;

// An items view that only notes when a cycle's updates end.
class TimingItemsView : public FetchResultsItemsViewInsertDeleteMove {
public:
    void beginCellUpdates() override {}
    void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& p) override {
        operations += qint64(p.size());
    }
    void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& p) override {
        operations += qint64(p.size());
    }
    void moveCellAtIndexPath(const fnd::IndexPath&, const fnd::IndexPath&) override { ++operations; }
    void insertCellSections(const FetchIndexSet&) override {}
    void deleteCellSections(const FetchIndexSet&) override {}
    void endCellUpdates() override { ended = Clock::now(); }
    QObject* viewForIndexPath(const fnd::IndexPath&) override { return nullptr; }
    // Both callbacks run before this returns, so whatever the list does inside a batch is finished
    // when the call comes back and completion always reports success.
    void batchUpdates(std::function<void()> updates, std::function<void(bool)> completion) override {
        updates();
        completion(true);
    }
    // Overwritten at the end of each cycle, so a reader gets the latest one. It uses the same
    // steady clock as the save's timestamp, which makes the two subtractable.
    Clock::time_point ended;
    qint64 operations = 0;
};

// Members are destroyed in reverse order: the list goes before its view, the stack after both, and
// the temporary directory with the store's files last. Keep that order when adding members.
struct Fixture {
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    TKExchangeAccountPtr account;
    FolderPtr inbox;
    std::shared_ptr<TimingItemsView> view;
    std::unique_ptr<MessageFetchController> list;
    std::vector<store::ManagedObjectID> ids;
    // Nanoseconds of the steady clock at the latest save notice. Atomic because the worker's save
    // writes it and the main thread reads it.
    std::atomic<qint64> savedAtNs{0};
    fnd::ObserverToken saveTimer;
    qint64 folderKey = 0;
};
Fixture* gFixture = nullptr;

void buildFixture(Fixture& f) {
    f.stack = std::make_shared<StoreStack>(f.documents.path());
    StoreStack::setSharedInstance(f.stack);
    // Noted on the saving thread before the merge runs (observers are called in registration order).
    f.saveTimer = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [&f](const fnd::Notification&) {
            // The observer is registered for no particular sender, so the fixture's own save can
            // write here too. Later saves replace the value.
            f.savedAtNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        });
    f.stack->registerForSaveMerges();
    auto context = f.stack->managedObjectContext();
    f.account = TKExchangeAccount::createAccountWithHostname(
        QStringLiteral("mail.example.com"), QStringLiteral("https"), 443, QStringLiteral("user"),
        QStringLiteral("CORP"), QString(), false, context);
    f.inbox = Folder::createFolderWithDisplayName(QStringLiteral("Inbox"), QStringLiteral("inbox"),
                                                  QStringLiteral("0"), 2, QStringLiteral("0"), f.account);
    std::vector<std::shared_ptr<MessageItem>> made;
    for (int i = 0; i < kMessages; ++i) {
        auto m = MessageItem::insertInManagedObjectContext(context);
        m->setItemId(QStringLiteral("AAMkAGI2TG93AAA=%1").arg(i));
        m->setSubject(QStringLiteral("Quarterly report %1: figures and next steps").arg(i));
        m->setFromSearchString(QStringLiteral("sender%1@example.com").arg(i % 50));
        m->setRecipientSearchString(QStringLiteral("team%1@example.com").arg(i % 7));
        // Dates lie one minute apart and rise with i: message 0 is at the base time, message 9999
        // is 599,940,000 ms (almost seven days) after it.
        m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1700000000000LL + i * 60000LL));
        m->setIsReadValue(i % 2 == 0);
        m->setParentFolder(f.inbox);
        made.push_back(m);
    }
    // Without stored messages neither benchmark has anything to measure, so the process ends here.
    if (!context->save()) {
        std::fprintf(stderr, "the messages could not be saved\n");
        std::exit(1);
    }
    // Ids are collected after the save, so they belong to stored rows, and in creation order, so
    // ids[i] is message i. The worker needs ids because it loads its own objects in its own
    // context.
    for (const auto& m : made)
        f.ids.push_back(m->objectID());
    // The raw query binds this key to parentFolder, which restricts it to the same folder as the
    // list.
    f.folderKey = f.inbox->objectID().key();
    f.view = std::make_shared<TimingItemsView>();
    f.list = std::make_unique<MessageFetchController>(QStringLiteral("messageFetchControllerCache"),
                                                      f.account, f.inbox, f.view, context);
    (void)f.list->performFetch();
}

void BM_ListCycleAfterWorkerSave(benchmark::State& state) {
    Fixture& f = *gFixture;
    int round = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        const int r = round++;
        std::thread worker([&] {
            auto context = ManagedObjectContextUtils::createContext();
            for (int k = 0; k < kChanged; ++k) {
                // 47 shares no factor with 10,000, so the 200 values of k pick 200 different
                // messages and no toggle undoes another in the same round. The 997 shifts the
                // start: round 0 begins at 0, 47, 94, round 1 at 997, 1044.
                const auto id = f.ids[size_t((r * 997 + k * 47) % kMessages)];
                auto m = std::static_pointer_cast<MessageItem>(context->objectWithID(id));
                // Toggling guarantees a real change whatever earlier rounds did. The 59999 ms step
                // keeps new dates off the original minute grid: in round 0, k = 150 gives
                // 8,999,850 ms past the base, between messages 149 and 150.
                if (k < 150)
                    m->setIsReadValue(!m->isReadValue());
                else
                    m->setDateTimeReceived(
                        fnd::Date::fromMSecsSinceEpoch(1700000000000LL + (r * 31 + k) * 59999LL));
            }
            (void)context->save();
            done = true;
        });
        // The main thread keeps handling events instead of joining at once, since a blocked main
        // thread could not run work queued to it. The 1 ms limit lets the flag be checked again
        // soon.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worker.join();
        const auto saved = Clock::time_point(std::chrono::nanoseconds(f.savedAtNs.load()));
        // Manual time leaves out starting the thread, loading and changing the objects, and
        // whatever the save does before its notice.
        state.SetIterationTime(std::chrono::duration<double>(f.view->ended - saved).count());
    }
    state.counters["rows"] = double(f.list->count());
}

// Owns copies of its values, so rows outlive the statement they were read from.
struct RawRow {
    qint64 key;
    QString itemId, subject, from;
    qint64 dateMs;
    bool isRead;
};

void BM_RawSqliteRequeryAndRowList(benchmark::State& state) {
    Fixture& f = *gFixture;
    sqlite3* db = nullptr;
    // The connection is opened once, outside the timed part; preparing the statement is repeated
    // and timed in each iteration.
    sqlite3_open_v2(f.stack->storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT _pk, itemId, subject, fromSearchString, dateTimeReceived, isRead FROM MessageItem "
            "WHERE _entity = 'MessageItem' AND parentFolder = ?1 ORDER BY dateTimeReceived DESC, _pk",
            -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, f.folderKey);
        std::vector<RawRow> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite's text pointer is valid only until the next step or finalize, so the QString
            // copies it. The byte count is halved to get UTF-16 units: 10 bytes are 5 characters.
            const auto text = [&](int c) {
                return QString(static_cast<const QChar*>(sqlite3_column_text16(st, c)),
                               sqlite3_column_bytes16(st, c) / 2);
            };
            out.push_back({sqlite3_column_int64(st, 0), text(1), text(2), text(3),
                           sqlite3_column_int64(st, 4), sqlite3_column_int(st, 5) != 0});
        }
        sqlite3_finalize(st);
        rows = qint64(out.size());
        benchmark::DoNotOptimize(out.data());
        // Covers prepare, stepping, building the rows and finalize. Freeing the vector comes after
        // this and is not counted.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}

// The fixed iteration count and manual time become part of the reported name, which main looks up,
// so changing 20 here means changing the keys there.
BENCHMARK(BM_ListCycleAfterWorkerSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_RawSqliteRequeryAndRowList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);
    Fixture fixture;
    // Benchmark functions receive just their state, so they reach the fixture through this
    // pointer; it must be set before the run.
    gFixture = &fixture;
    buildFixture(fixture);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const double list = perIteration["BM_ListCycleAfterWorkerSave/iterations:20/manual_time"];
    const double raw = perIteration["BM_RawSqliteRequeryAndRowList/iterations:20/manual_time"];
    // Skips the report when either figure is absent or zero, for instance when a filter ran one
    // benchmark, and so avoids dividing by zero. With 6 ms against 12 ms the ratio printed is
    // 0.50.
    if (list > 0 && raw > 0) {
        std::printf("\nA mail list of %d messages, a worker save changing %d (same run):\n", kMessages,
                    kChanged);
        std::printf("  merge + list cycle to endCellUpdates  %8.2f ms\n", list);
        std::printf("  raw SQLite re-query + row list        %8.2f ms\n", raw);
        std::printf("  ratio (list / re-query) %.2f (aim: below 1)\n", list / raw);
    }
    gFixture = nullptr;
    // The list is released while the shared stack is still set, ahead of the fixture's own
    // destruction.
    fixture.list.reset();
    StoreStack::setSharedInstance(nullptr);
    return 0;
}
