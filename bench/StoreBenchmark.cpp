// The object store against raw SQLite on the same table, in the same run.
//
// Reported, not asserted: inserting and saving 10,000 message-sized objects in one context against a
// loop of prepared-statement inserts of the same rows in one transaction (into a new store file, and
// into a store that stays open), and fetching them back by a predicate with a sort against the same
// SELECT stepped by hand, from files of 10,000 and 100,000 rows; each pair is printed as a ratio.
// Memory: 100,000 rows inserted and saved by each side in a process of its own (the peak resident
// memory of the whole process, and above what it held before the first row).
//
// Like with like: both sides start from the same row values (Qt strings) and the file keeps its text
// as UTF-8. The raw side encodes each text to UTF-8 itself and binds it as UTF-8 (as the store does),
// so SQLite converts nothing; it reads the rows back as UTF-8 and decodes them into Qt strings (as
// the store does). After each fetch's timed loop the last result of each side is compared with the
// rows the predicate and the sort select, value by value. In the memory children the store holds its
// 100,000 objects unsaved until the save, and the raw side holds the same rows until its inserts, as
// plain structs of UTF-8 strings.
//
//   bench_store                            the comparison
//   bench_store --memory store|raw [ROWS]  one side's rows (100,000 unless given) and its memory
//   bench_store --memory-rows=ROWS         the comparison, the memory children with ROWS rows
#include "BenchmarkSupport.h"
#include "platform/foundation/ProcessHeap.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "storebench/StoreBenchModel.h"
#include "storebench/_BenchMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kMemoryRows = 100000;
QTemporaryDir* gRoot = nullptr;
int gFileNumber = 0;

struct RowValues {
    QString itemId, conversationId, subject, fromAddress, toAddresses, preview, folderId;
    qint64 dateMs, size;
    int importance, bodyType;
    bool isRead, isFlagged, hasAttachments;
    double score;
};

RowValues rowValues(int i) {
    return {
        QStringLiteral("AAMkAGI2TG93AAA=%1").arg(i),
        QStringLiteral("conv-%1-0123456789abcdef").arg(i / 4),
        QStringLiteral("Quarterly report %1: figures and next steps").arg(i),
        QStringLiteral("sender%1@example.com").arg(i % 50),
        QStringLiteral("first.person@example.com; second.person@example.com; team%1@example.com").arg(i % 7),
        QString(200, QLatin1Char('a' + i % 26)),
        QStringLiteral("5"),
        1700000000000LL + i * 60000LL,
        1000LL + (i * 37) % 90000,
        i % 3,
        2,
        i % 2 == 0,
        i % 10 == 0,
        i % 5 == 0,
        i * 0.5};
}

// The same row as the raw side keeps it: its texts in UTF-8.
struct Utf8Row {
    std::string itemId, conversationId, subject, fromAddress, toAddresses, preview, folderId;
    qint64 dateMs, size;
    int importance, bodyType;
    bool isRead, isFlagged, hasAttachments;
    double score;
};

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Utf8Row utf8Row(const RowValues& v) {
    return {utf8(v.itemId),
            utf8(v.conversationId),
            utf8(v.subject),
            utf8(v.fromAddress),
            utf8(v.toAddresses),
            utf8(v.preview),
            utf8(v.folderId),
            v.dateMs,
            v.size,
            v.importance,
            v.bodyType,
            v.isRead,
            v.isFlagged,
            v.hasAttachments,
            v.score};
}

QString newPath() {
    return gRoot->filePath(QStringLiteral("bench-%1.sqlite").arg(++gFileNumber));
}

store::PersistentStoreCoordinatorPtr openStore(const QString& path) {
    auto coordinator = store::PersistentStoreCoordinator::create(*StoreBenchManagedObjectModel());
    store::StoreOptions options;
    options.pragmas = {{QStringLiteral("cache_size"), QStringLiteral("10000")}};
    if (!coordinator->addPersistentStore(path, options).ok())
        std::abort();
    return coordinator;
}

void fillWithStore(const store::PersistentStoreCoordinatorPtr& coordinator, int rows = kRows) {
    auto context = store::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    for (int i = 0; i < rows; ++i) {
        const RowValues v = rowValues(i);
        auto m = _BenchMessage::insertInManagedObjectContext(context);
        m->setItemId(v.itemId);
        m->setConversationId(v.conversationId);
        m->setSubject(v.subject);
        m->setFromAddress(v.fromAddress);
        m->setToAddresses(v.toAddresses);
        m->setPreview(v.preview);
        m->setFolderId(v.folderId);
        m->setDateReceived(fnd::Date::fromMSecsSinceEpoch(v.dateMs));
        m->setSizeValue(v.size);
        m->setImportanceValue(static_cast<qint16>(v.importance));
        m->setBodyTypeValue(static_cast<qint16>(v.bodyType));
        m->setIsReadValue(v.isRead);
        m->setIsFlaggedValue(v.isFlagged);
        m->setHasAttachmentsValue(v.hasAttachments);
        m->setScoreValue(v.score);
    }
    if (!context->save().ok())
        std::abort();
}

void bindText(sqlite3_stmt* st, int index, const std::string& text) {
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The reference's inserts over an open connection, in one transaction.
struct RawWriter {
    explicit RawWriter(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=10000", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO BenchMessage (_pk, _entity, itemId, conversationId, subject, fromAddress, "
            "toAddresses, "
            "preview, "
            "folderId, dateReceived, size, importance, bodyType, isRead, isFlagged, hasAttachments, score) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            -1, &st, nullptr);
    }
    ~RawWriter() {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // The rows made as the store's side makes them, each encoded to UTF-8 and inserted.
    void fill(int rows = kRows) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < rows; ++i)
            insert(i + 1, utf8Row(rowValues(i)));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Rows held beforehand.
    void fill(const std::vector<Utf8Row>& rows) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < rows.size(); ++i)
            insert(static_cast<qint64>(i) + 1, rows[i]);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    void insert(qint64 key, const Utf8Row& v) {
        sqlite3_bind_int64(st, 1, key);
        sqlite3_bind_text(st, 2, "BenchMessage", -1, SQLITE_STATIC);
        bindText(st, 3, v.itemId);
        bindText(st, 4, v.conversationId);
        bindText(st, 5, v.subject);
        bindText(st, 6, v.fromAddress);
        bindText(st, 7, v.toAddresses);
        bindText(st, 8, v.preview);
        bindText(st, 9, v.folderId);
        sqlite3_bind_int64(st, 10, v.dateMs);
        sqlite3_bind_int64(st, 11, v.size);
        sqlite3_bind_int64(st, 12, v.importance);
        sqlite3_bind_int64(st, 13, v.bodyType);
        sqlite3_bind_int64(st, 14, v.isRead);
        sqlite3_bind_int64(st, 15, v.isFlagged);
        sqlite3_bind_int64(st, 16, v.hasAttachments);
        sqlite3_bind_double(st, 17, v.score);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(st);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
};

void fillRaw(const QString& path) {
    RawWriter(path).fill();
}

// Empties the table through a connection of its own, as another writer would.
void emptyTable(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (sqlite3_exec(db, "DELETE FROM BenchMessage", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
}

// Both sides write into an empty table made by the store (same columns, indexes and settings).
void BM_StoreInsertAndSave(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = openStore(newPath());
        state.ResumeTiming();
        fillWithStore(coordinator);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = newPath();
        openStore(path);
        state.ResumeTiming();
        fillRaw(path);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows into a store that stays open between saves, as the application's does: each side keeps
// its store (the reference its connection and statement) and the table is emptied between iterations,
// outside the timing. Opening a store file per save also times the heap: the pages behind SQLite's
// page cache and the saved objects are freed when a store closes (the application's heap settings keep
// them in the process rather than faulting them in again for the next store).
void BM_StoreInsertAndSaveOpen(benchmark::State& state) {
    const QString path = newPath();
    auto coordinator = openStore(path);
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable(path);
        state.ResumeTiming();
        fillWithStore(coordinator);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteInsertOpen(benchmark::State& state) {
    const QString path = newPath();
    openStore(path);
    RawWriter writer(path);
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable(path);
        state.ResumeTiming();
        writer.fill();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A store file of `rows` rows for the fetches, made once.
const QString& fetchPath(int rows) {
    static std::map<int, QString> paths;
    auto found = paths.find(rows);
    if (found == paths.end()) {
        found = paths.emplace(rows, newPath()).first;
        fillWithStore(openStore(found->second), rows);
    }
    return found->second;
}

// The rows the fetches select from a file of `rows` rows (unread, larger than 1,000 bytes), newest
// first, made once.
const std::vector<RowValues>& expectedFetch(int rows) {
    static std::map<int, std::vector<RowValues>> expected;
    auto found = expected.find(rows);
    if (found == expected.end()) {
        std::vector<RowValues> selected;
        for (int i = rows - 1; i >= 0; --i) { // dates rise with i
            RowValues v = rowValues(i);
            if (!v.isRead && v.size > 1000)
                selected.push_back(std::move(v));
        }
        found = expected.emplace(rows, std::move(selected)).first;
    }
    return found->second;
}

bool sameRow(const RowValues& a, const RowValues& b) {
    return a.itemId == b.itemId && a.conversationId == b.conversationId && a.subject == b.subject &&
           a.fromAddress == b.fromAddress && a.toAddresses == b.toAddresses && a.preview == b.preview &&
           a.folderId == b.folderId && a.dateMs == b.dateMs && a.size == b.size &&
           a.importance == b.importance && a.bodyType == b.bodyType && a.isRead == b.isRead &&
           a.isFlagged == b.isFlagged && a.hasAttachments == b.hasAttachments && a.score == b.score;
}

// The values of a fetched object, through its generated getters.
RowValues valuesOf(const _BenchMessage& m) {
    const auto date = m.dateReceived();
    return {m.itemId(),         m.conversationId(),
            m.subject(),        m.fromAddress(),
            m.toAddresses(),    m.preview(),
            m.folderId(),       date ? date->msecsSinceEpoch() : -1,
            m.sizeValue(),      m.importanceValue(),
            m.bodyTypeValue(),  m.isReadValue(),
            m.isFlaggedValue(), m.hasAttachmentsValue(),
            m.scoreValue()};
}

void BM_StoreFetchSorted(benchmark::State& state) {
    const int fileRows = static_cast<int>(state.range(0));
    auto coordinator = openStore(fetchPath(fileRows));
    // Each fetch's objects and context are released when the next one's are kept (timed), the last
    // ones after the check; the raw side's rows likewise.
    std::vector<store::ManagedObjectPtr> last;
    store::ManagedObjectContextPtr lastContext;
    for (auto _ : state) {
        auto context = store::ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        auto request = store::FetchRequest::withEntityName(QStringLiteral("BenchMessage"));
        request.predicate =
            store::key(QStringLiteral("isRead")) == false && store::key(QStringLiteral("size")) > 1000;
        request.sortDescriptors = {{QStringLiteral("dateReceived"), false}};
        auto result = context->executeFetchRequest(request);
        if (!result.ok())
            std::abort();
        benchmark::DoNotOptimize(result->data());
        last = std::move(*result);
        lastContext = std::move(context);
    }
    // The last result, row by row, against the rows the predicate and the sort select.
    const auto& expected = expectedFetch(fileRows);
    bool same = last.size() == expected.size();
    for (size_t i = 0; same && i < last.size(); ++i) {
        const auto* m = dynamic_cast<const _BenchMessage*>(last[i].get());
        same = m && sameRow(valuesOf(*m), expected[i]);
    }
    if (!same)
        state.SkipWithError("the store's rows differ from those the fetch selects");
    state.counters["rows"] = static_cast<double>(last.size());
}

void BM_RawSqliteSelectSorted(benchmark::State& state) {
    const int fileRows = static_cast<int>(state.range(0));
    sqlite3* db = nullptr;
    sqlite3_open_v2(fetchPath(fileRows).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=10000", nullptr, nullptr, nullptr);
    std::vector<RowValues> last;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT _pk, _entity, itemId, conversationId, subject, fromAddress, toAddresses, "
                           "preview, folderId, "
                           "dateReceived, size, importance, bodyType, isRead, isFlagged, hasAttachments, "
                           "score FROM BenchMessage "
                           "WHERE isRead = ? AND size > ? ORDER BY dateReceived DESC, _pk",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, 0);
        sqlite3_bind_int64(st, 2, 1000);
        std::vector<RowValues> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            RowValues v;
            // The file's UTF-8, decoded by Qt as the store decodes it.
            const auto text = [&](int c) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         sqlite3_column_bytes(st, c));
            };
            v.itemId = text(2);
            v.conversationId = text(3);
            v.subject = text(4);
            v.fromAddress = text(5);
            v.toAddresses = text(6);
            v.preview = text(7);
            v.folderId = text(8);
            v.dateMs = sqlite3_column_int64(st, 9);
            v.size = sqlite3_column_int64(st, 10);
            v.importance = sqlite3_column_int(st, 11);
            v.bodyType = sqlite3_column_int(st, 12);
            v.isRead = sqlite3_column_int(st, 13);
            v.isFlagged = sqlite3_column_int(st, 14);
            v.hasAttachments = sqlite3_column_int(st, 15);
            v.score = sqlite3_column_double(st, 16);
            out.push_back(std::move(v));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(out.data());
        last = std::move(out);
    }
    sqlite3_close(db);
    const auto& expected = expectedFetch(fileRows);
    bool same = last.size() == expected.size();
    for (size_t i = 0; same && i < last.size(); ++i)
        same = sameRow(last[i], expected[i]);
    if (!same)
        state.SkipWithError("raw SQLite's rows differ from those the fetch selects");
    state.counters["rows"] = static_cast<double>(last.size());
}

BENCHMARK(BM_StoreInsertAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreInsertAndSaveOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqliteInsertOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreFetchSorted)->Arg(kRows)->Arg(kMemoryRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqliteSelectSorted)
    ->Arg(kRows)
    ->Arg(kMemoryRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Memory: each side in a process of its own ----

// One side's rows into a new file; prints "BASE <KiB> PEAK <KiB>". The store holds its objects unsaved
// until the save; the raw side holds the same rows as plain structs of UTF-8 strings until its inserts.
int runMemoryChild(const QByteArray& side, int rows) {
    const QString path = newPath();
    openStore(path); // the table, as the store makes it
    const long base = benchsupport::statusKiB("VmRSS");
    if (side == "store") {
        fillWithStore(openStore(path), rows);
    } else if (side == "raw") {
        std::vector<Utf8Row> held;
        held.reserve(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            held.push_back(utf8Row(rowValues(i)));
        RawWriter(path).fill(held);
    } else {
        return 2;
    }
    std::printf("BASE %ld PEAK %ld\n", base, benchsupport::statusKiB("VmHWM"));
    return 0;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The median of the repetitions when there are several (fsync times vary a lot).
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            perIteration[run.run_name.function_name +
                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    // The heap behaves as in the application, which sets it up first thing (both sides run under it).
    fnd::ProcessHeap::configureForApplication();
    QTemporaryDir root;
    gRoot = &root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--memory")
        return runMemoryChild(argv[2], argc == 4 ? QByteArray(argv[3]).toInt() : kMemoryRows);
    // `--memory-rows=N`, taken out before the benchmark library sees the arguments.
    int memoryRows = kMemoryRows;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--memory-rows=")) {
            memoryRows = std::max(1, QByteArray(argv[i]).mid(14).toInt());
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    benchsupport::startApplicationLogging();
    fetchPath(kRows);
    fetchPath(kMemoryRows);

    // Five repetitions in random interleaving unless asked otherwise (a change in the machine's load
    // falls on the store and raw SQLite alike); the ratios use their medians.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(interleaving.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ratio = [&](const char* store, const char* raw, const char* what) {
        const double s = reporter.perIteration[store];
        const double r = reporter.perIteration[raw];
        if (r > 0)
            std::printf("  %-38s store %8.2f ms, raw SQLite %8.2f ms, ratio %.2f\n", what, s, r, s / r);
    };
    std::printf("\nObject store against raw SQLite, %d message-sized rows (same run). Both sides make the "
                "same row values as Qt strings; the store sets them on new objects and saves, the raw side "
                "encodes each text to UTF-8 and binds it as UTF-8 in prepared inserts, one transaction:\n",
                kRows);
    ratio("BM_StoreInsertAndSave", "BM_RawSqliteInsert", "insert and save, new file (aim: 1.5x)");
    ratio("BM_StoreInsertAndSaveOpen", "BM_RawSqliteInsertOpen", "insert and save, open store (aim: 1.5x)");
    std::printf("Fetches by predicate with a sort: the store's objects, and the raw side's SELECT stepped "
                "by hand into structs of Qt strings decoded from the file's UTF-8; each side's last result "
                "compared row by row with the rows selected:\n");
    ratio("BM_StoreFetchSorted/10000", "BM_RawSqliteSelectSorted/10000",
          "fetch by predicate, sorted (aim: 1.3x)");
    std::printf("From a file of %d rows:\n", kMemoryRows);
    ratio("BM_StoreFetchSorted/100000", "BM_RawSqliteSelectSorted/100000",
          "fetch by predicate, sorted (aim: 1.3x)");

    const QByteArray rowsArgument = QByteArray::number(memoryRows);
    const auto storeMemory = benchsupport::memoryOfChild(argv[0], "store", rowsArgument.constData());
    const auto rawMemory = benchsupport::memoryOfChild(argv[0], "raw", rowsArgument.constData());
    if (storeMemory && rawMemory) {
        std::printf(
            "\n%d rows inserted and saved, each side in a process of its own: the store holds its new "
            "objects until the save, the raw side the same rows as structs of UTF-8 strings until the "
            "same inserts:\n",
            memoryRows);
        const auto line = [](const char* what, const benchsupport::MemoryFigures& m) {
            std::printf(
                "  %-11s peak RSS %7.1f MiB, %7.1f MiB above the %5.1f MiB held before the first row\n", what,
                m.peakKiB / 1024.0, (m.peakKiB - m.baseKiB) / 1024.0, m.baseKiB / 1024.0);
        };
        line("store", *storeMemory);
        line("raw SQLite", *rawMemory);
        std::printf(
            "  ratio (store / raw) %.2f of the peak, %.2f above the base (aim: at most 2x); %.0f bytes "
            "per object above raw SQLite\n",
            static_cast<double>(storeMemory->peakKiB) / static_cast<double>(rawMemory->peakKiB),
            static_cast<double>(storeMemory->peakKiB - storeMemory->baseKiB) /
                static_cast<double>(std::max(1L, rawMemory->peakKiB - rawMemory->baseKiB)),
            (storeMemory->peakKiB - rawMemory->peakKiB) * 1024.0 / memoryRows);
    } else {
        std::printf("\n(the memory children failed)\n");
    }
    return 0;
}
