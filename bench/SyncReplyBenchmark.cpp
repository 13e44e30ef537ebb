// A mail Sync reply of 1,000 messages (real-shaped headers, 2 KB bodies), built once, parsed and
// written to the store by the sync cycle's reply processing and the mail sync response handler,
// beside the same bytes read by our WBXML reader into plain rows and then the store's own rows
// written with prepared SQLite statements in one transaction into a file of the store's own schema
// (every table and index the store makes).
//
// The store's own rows: those an untimed round of our side added to a new store or changed in it
// (each table's rows compared with the new store's before the reply), taken once before the
// measured rounds; the raw side inserts the added rows and updates the changed ones with their
// values as the store wrote them (sort keys included). Its file is a copy of a new store made by the
// store (the account and the inbox in it), so that both sides start from the same rows and indexes.
// The raw side's rows were until then the reader's seven fields of each message in one table
// without indexes; that table is still filled and printed beside.
//
// Like with like: the raw side's file is opened as the store opens its own (16 KB pages, WAL,
// synchronous=FULL, the same cache size, SQLite without its allocation statistics), so each commit is as
// durable on both sides; each side opens and closes its file outside the timing (the close's checkpoint of
// the WAL is timed on neither); each runs one untimed round before the measured ones, so that both are warm.
//
// Reported, not asserted: the cost per message of each and their ratio (ours over the raw path;
// the aim is within 2), in elapsed time and in processor time of the whole process.
#include "BenchmarkSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/ProcessHeap.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kMessages = 1000;
const QString kInbox = QStringLiteral("inbox-1");

const QByteArray& syncReply() {
    static const QByteArray bytes = [] {
        const QString body = QString(u'x').repeated(60) + u'\n';
        QString text;
        while (text.size() < 2048)
            text += QStringLiteral("Line of the message body, as people write them. ") + body;
        text.truncate(2048);
        Serializer out;
        out.startTag(astag::SyncSync);
        out.startTag(astag::SyncCollections);
        out.startTag(astag::SyncCollection);
        out.serializeStringWithTag(QStringLiteral("2"), astag::SyncSyncKey);
        out.serializeStringWithTag(kInbox, astag::SyncCollectionId);
        out.serializeIntWithTag(1, astag::SyncStatus);
        out.startTag(astag::SyncCommands);
        for (int i = 0; i < kMessages; ++i) {
            out.startTag(astag::SyncAdd);
            out.serializeStringWithTag(QStringLiteral("1:%1").arg(i), astag::SyncServerId);
            out.startTag(astag::SyncApplicationData);
            out.serializeStringWithTag(QStringLiteral("\"Alice Example\" <alice@example.test>"),
                                       astag::EmailTo);
            out.serializeStringWithTag(QStringLiteral("\"Bob Sender %1\" <bob%1@example.test>").arg(i % 50),
                                       astag::EmailFrom);
            out.serializeStringWithTag(QStringLiteral("Quarterly figures, part %1").arg(i),
                                       astag::EmailSubject);
            out.serializeStringWithTag(QStringLiteral("2026-12-%1T10:%2:00.000Z")
                                           .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                           .arg(i % 60, 2, 10, QChar(u'0')),
                                       astag::EmailDateReceived);
            out.serializeStringWithTag(QStringLiteral("Alice Example"), astag::EmailDisplayTo);
            out.serializeStringWithTag(QStringLiteral("Quarterly figures"), astag::EmailThreadTopic);
            out.serializeIntWithTag(1, astag::EmailImportance);
            out.serializeIntWithTag(i % 3 == 0 ? 1 : 0, astag::EmailRead);
            out.startTag(astag::BaseBody);
            out.serializeIntWithTag(1, astag::BaseType);
            out.serializeIntWithTag(text.size(), astag::BaseEstimatedDataSize);
            out.serializeStringWithTag(text, astag::BaseData);
            out.endTag();
            out.serializeStringWithTag(QStringLiteral("IPM.Note"), astag::EmailMessageClass);
            out.serializeIntWithTag(65001, astag::EmailInternetCPID);
            out.serializeIntWithTag(1, astag::BaseNativeBodyType);
            out.endTag();
            out.endTag();
        }
        out.endTag();
        out.endTag();
        out.endTag();
        out.endTag();
        out.done();
        return out.getDataBuffer();
    }();
    return bytes;
}

// One message as the raw path keeps it.
struct RawRow {
    QString serverId;
    QString from;
    QString to;
    QString subject;
    QString received;
    qint64 read = 0;
    ReplyText body; // left in the reply, as our side's reader leaves it, until it is read
};

// Our WBXML reader walking the reply straight into rows.
class RawRowsReader : public Parser {
public:
    using Parser::Parser;
    void parse() override {
        while (nextTag(0) != kEnd)
            walk(tag());
    }
    std::vector<RawRow> rows;

private:
    void walk(qint64 parent) {
        while (nextTag(parent) != kEnd) {
            switch (tag()) {
            case astag::SyncCollections:
            case astag::SyncCollection:
            case astag::SyncCommands:
                walk(tag());
                break;
            case astag::SyncAdd:
                rows.emplace_back();
                readAdd();
                break;
            default:
                skipTag();
            }
        }
    }
    void readAdd() {
        RawRow& row = rows.back();
        while (nextTag(astag::SyncAdd) != kEnd) {
            if (tag() == astag::SyncServerId)
                row.serverId = getStringValue();
            else if (tag() == astag::SyncApplicationData)
                readData(row);
            else
                skipTag();
        }
    }
    void readData(RawRow& row) {
        while (nextTag(astag::SyncApplicationData) != kEnd) {
            switch (tag()) {
            case astag::EmailFrom:
                row.from = getStringValue();
                break;
            case astag::EmailTo:
                row.to = getStringValue();
                break;
            case astag::EmailSubject:
                row.subject = getStringValue();
                break;
            case astag::EmailDateReceived:
                row.received = getStringValue();
                break;
            case astag::EmailRead:
                row.read = getIntValue();
                break;
            case astag::BaseBody:
                while (nextTag(astag::BaseBody) != kEnd) {
                    if (tag() == astag::BaseData)
                        row.body = getTextValue();
                    else
                        skipTag();
                }
                break;
            default:
                skipTag();
            }
        }
    }
};

// A new store with the account and its inbox, as the sync cycle finds them.
struct OurStore {
    QTemporaryDir dir;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<store::ManagedObjectContext> context;
    std::shared_ptr<TKExchangeAccount> account;
    ASController::SyncMap map;

    bool open() {
        stack = std::make_shared<StoreStack>(dir.path());
        StoreStack::setSharedInstance(stack);
        context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("alice"), {},
            {}, false, context);
        const auto inbox =
            Folder::createFolderWithDisplayName(QStringLiteral("Inbox"), kInbox, QStringLiteral("0"),
                                                FolderTypeInbox, QStringLiteral("1"), account);
        inbox->setFolderExistsOnServerValue(true);
        inbox->setFolderSyncKey(QStringLiteral("1"));
        map[kInbox] = std::make_shared<EmailSyncRequest>(SyncRequestFolder(), EmailFolderClientChanges());
        return context->save().ok();
    }
    // Reads and stores the reply.
    bool process(const QByteArray& bytes) {
        SyncResponse response(bytes, 14.1);
        response.parse();
        bool more = false;
        QStringList completed;
        fnd::Error error;
        ASController::sharedInstance().processSyncResponse(response, {kInbox}, map, account, &more,
                                                           &completed, &error);
        benchmark::DoNotOptimize(completed);
        return true; // what was stored is checked by storedWhole()
    }
    bool storedWhole() const {
        const auto stored = ManagedObjectContextUtils::createContext()->executeFetchRequest(
            store::FetchRequest::withEntityName(QStringLiteral("MessageItem")));
        return stored && stored->size() == static_cast<size_t>(kMessages);
    }
    ~OurStore() { StoreStack::setSharedInstance(nullptr); }
};

// ---- The store's own rows, taken once ----

// A column's value as SQLite holds it.
struct StoredValue {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;
    bool operator==(const StoredValue&) const = default;
};

struct StoredRow {
    std::vector<StoredValue> values;
    bool operator==(const StoredRow&) const = default;
};

// A table's rows the reply added (inserted) and changed (updated by their first column, the key).
struct TableRows {
    std::string name;
    std::vector<std::string> columns;
    bool keyed = false; // its first column is the row's key `_pk`
    std::vector<StoredRow> added, changed;
    qint64 rowsAfter = 0;
};

std::vector<std::string> tablesOf(sqlite3* db) {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

std::string quotedName(const std::string& name) {
    return '"' + name + '"';
}

// Every row of a table, keyed by its first column's text (the key, or the whole row for tables
// keyed otherwise), with the table's column names.
std::map<std::string, StoredRow> rowsOf(sqlite3* db, const std::string& table,
                                        std::vector<std::string>* columns) {
    std::map<std::string, StoredRow> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM " + quotedName(table)).c_str(), -1, &st, nullptr);
    const int count = sqlite3_column_count(st);
    std::vector<std::string> names;
    for (int c = 0; c < count; ++c)
        names.emplace_back(sqlite3_column_name(st, c));
    const bool keyed = !names.empty() && names.front() == "_pk";
    if (columns)
        *columns = names;
    while (sqlite3_step(st) == SQLITE_ROW) {
        StoredRow row;
        std::string key;
        for (int c = 0; c < count; ++c) {
            StoredValue v;
            v.type = sqlite3_column_type(st, c);
            if (v.type == SQLITE_INTEGER)
                v.integer = sqlite3_column_int64(st, c);
            else if (v.type == SQLITE_FLOAT)
                v.real = sqlite3_column_double(st, c);
            else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB)
                v.bytes.assign(static_cast<const char*>(sqlite3_column_blob(st, c)),
                               static_cast<size_t>(sqlite3_column_bytes(st, c)));
            key += std::to_string(v.type) + ':' + std::to_string(v.integer) + ':' + v.bytes + '\x1f';
            row.values.push_back(std::move(v));
        }
        const std::string first = key.substr(0, key.find('\x1f'));
        rows.emplace(keyed ? first : key, std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

struct StoreRows {
    QTemporaryDir dir;
    QString newStoreCopy;          // a new store's file, as the store made it
    std::vector<TableRows> tables; // the rows the reply added and changed
    qint64 added = 0, changed = 0;
};

// A new SQLite file opened as the store opens its own, with the message table.
struct RawStore {
    QTemporaryDir dir;
    sqlite3* db = nullptr;

    bool open() {
        // SQLite set up as the store sets it up for the process (no allocation statistics); refused,
        // and then not needed, once the store's side has opened its file.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        if (sqlite3_open(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        const QByteArray settings =
            "PRAGMA page_size=" + QByteArray::number(store::PersistentStoreCoordinator::kNewFilePageSize) +
            "; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=10000";
        return sqlite3_exec(db, settings.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_exec(db,
                            "CREATE TABLE message (id INTEGER PRIMARY KEY, serverId TEXT, sender TEXT, "
                            "recipients TEXT, subject TEXT, received TEXT, isRead INTEGER, body TEXT)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Reads the reply into rows and inserts them in one transaction.
    bool process(const QByteArray& bytes) {
        RawRowsReader reader(bytes);
        reader.parse();
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO message (serverId, sender, recipients, subject, received, isRead, body) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            -1, &insert, nullptr);
        for (const RawRow& row : reader.rows) {
            const QByteArray fields[] = {row.serverId.toUtf8(), row.from.toUtf8(), row.to.toUtf8(),
                                         row.subject.toUtf8(), row.received.toUtf8()};
            for (int i = 0; i < 5; ++i)
                sqlite3_bind_text(insert, i + 1, fields[i].constData(), static_cast<int>(fields[i].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, row.read);
            const QByteArray body = row.body.toString().toUtf8();
            sqlite3_bind_text(insert, 7, body.constData(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool storedWhole() const {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM message", -1, &count, nullptr);
        const bool whole = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == kMessages;
        sqlite3_finalize(count);
        return whole;
    }
    ~RawStore() { sqlite3_close(db); }
};

void bindStored(sqlite3_stmt* st, int index, const StoredValue& v) {
    switch (v.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(st, index, v.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(st, index, v.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(st, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(st, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_null(st, index);
    }
}

// A new store's file and the rows one round of our side adds to it and changes in it; null when a
// step failed.
const StoreRows* storeRows() {
    static const StoreRows* made = []() -> const StoreRows* {
        auto* rows = new StoreRows;
        OurStore ours;
        if (!ours.open())
            return nullptr;
        sqlite3* db = nullptr;
        const QByteArray storeFile = ours.dir.filePath(QStringLiteral("Brastel.sqlite")).toUtf8();
        if (sqlite3_open_v2(storeFile.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "the store's file could not be read: %s\n", sqlite3_errmsg(db));
            return nullptr;
        }
        rows->newStoreCopy = rows->dir.filePath(QStringLiteral("new-store.sqlite"));
        const QByteArray copy = "VACUUM INTO '" + rows->newStoreCopy.toUtf8().replace('\'', "''") + "'";
        if (sqlite3_exec(db, copy.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "copying the new store failed: %s\n", sqlite3_errmsg(db));
            return nullptr;
        }
        std::map<std::string, std::map<std::string, StoredRow>> before;
        for (const std::string& table : tablesOf(db))
            before[table] = rowsOf(db, table, nullptr);
        if (!ours.process(syncReply()) || !ours.storedWhole()) {
            std::fprintf(stderr, "the round that shows the store's rows failed\n");
            return nullptr;
        }
        for (const std::string& table : tablesOf(db)) {
            TableRows t;
            t.name = table;
            const auto after = rowsOf(db, table, &t.columns);
            t.keyed = !t.columns.empty() && t.columns.front() == "_pk";
            t.rowsAfter = static_cast<qint64>(after.size());
            const auto& old = before[table];
            for (const auto& [key, row] : after) {
                const auto found = old.find(key);
                if (found == old.end())
                    t.added.push_back(row);
                else if (!(found->second == row))
                    t.changed.push_back(row);
            }
            rows->added += static_cast<qint64>(t.added.size());
            rows->changed += static_cast<qint64>(t.changed.size());
            rows->tables.push_back(std::move(t));
        }
        sqlite3_close(db);
        return rows;
    }();
    return made;
}

// A copy of a new store's file (the store's schema, its indexes, the account and the inbox), opened
// as the store opens its own; the reply read by the same reader, then the store's own rows written.
struct StoreSchemaRawStore {
    QTemporaryDir dir;
    sqlite3* db = nullptr;

    bool open() {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        const StoreRows* rows = storeRows();
        const QString path = dir.filePath(QStringLiteral("raw.sqlite"));
        if (!rows || !QFile::copy(rows->newStoreCopy, path))
            return false;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=10000",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Reads the reply into rows, then writes the store's rows in one transaction.
    bool process(const QByteArray& bytes) {
        RawRowsReader reader(bytes);
        reader.parse();
        benchmark::DoNotOptimize(reader.rows.data());
        if (reader.rows.size() != static_cast<size_t>(kMessages))
            return false;
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const TableRows& table : storeRows()->tables) {
            if (!table.added.empty()) {
                // A table keyed otherwise than by `_pk` (the sequence, the metadata, the join tables) holds a
                // changed row as an added one: it replaces the row of its key.
                std::string sql = (table.keyed ? "INSERT INTO " : "INSERT OR REPLACE INTO ") +
                                  quotedName(table.name) + " (";
                std::string marks;
                for (size_t c = 0; c < table.columns.size(); ++c) {
                    sql += (c ? ", " : "") + quotedName(table.columns[c]);
                    marks += c ? ", ?" : "?";
                }
                sql += ") VALUES (" + marks + ")";
                ok = ok && writeRows(sql, table.added, false);
            }
            if (!table.changed.empty()) {
                std::string sql;
                if (table.keyed) {
                    sql = "UPDATE " + quotedName(table.name) + " SET ";
                    for (size_t c = 1; c < table.columns.size(); ++c)
                        sql += (c > 1 ? ", " : "") + quotedName(table.columns[c]) + " = ?";
                    sql += " WHERE _pk = ?";
                } else {
                    sql = "INSERT OR REPLACE INTO " + quotedName(table.name) + " VALUES (";
                    for (size_t c = 0; c < table.columns.size(); ++c)
                        sql += c ? ", ?" : "?";
                    sql += ")";
                }
                ok = ok && writeRows(sql, table.changed, table.keyed);
            }
        }
        return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
    // Each row through one prepared statement; `keyLast` binds the first column (the key) after the others.
    bool writeRows(const std::string& sql, const std::vector<StoredRow>& rows, bool keyLast) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        bool ok = true;
        for (const StoredRow& row : rows) {
            const int n = static_cast<int>(row.values.size());
            for (int c = 0; c < n; ++c) {
                const int index = keyLast ? (c == 0 ? n : c) : c + 1;
                bindStored(st, index, row.values[static_cast<size_t>(c)]);
            }
            if (ok && sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "writing a store row failed: %s\n", sqlite3_errmsg(db));
                ok = false;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        return ok;
    }
    bool storedWhole() const {
        bool whole = true;
        for (const TableRows& table : storeRows()->tables) {
            sqlite3_stmt* count = nullptr;
            sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + quotedName(table.name)).c_str(), -1, &count,
                               nullptr);
            whole = whole && sqlite3_step(count) == SQLITE_ROW &&
                    sqlite3_column_int64(count, 0) == table.rowsAfter;
            sqlite3_finalize(count);
        }
        return whole;
    }
    ~StoreSchemaRawStore() { sqlite3_close(db); }
};

// One side's rounds: a new file opened before each and closed after it, outside the timing, after one
// untimed round that warms the side up.
template <typename Side> void measureRounds(benchmark::State& state) {
    const QByteArray& bytes = syncReply();
    {
        Side warmUp;
        if (!warmUp.open() || !warmUp.process(bytes)) {
            state.SkipWithError("the warm-up round failed");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<Side>();
        if (!side->open()) {
            state.SkipWithError("opening the file failed");
            break;
        }
        state.ResumeTiming();

        const bool processed = side->process(bytes);

        state.PauseTiming();
        if (!processed || !side->storedWhole()) {
            state.SkipWithError("the reply was not stored whole");
            break;
        }
        side.reset(); // closes the file
        state.ResumeTiming();
    }
}

void BM_SyncCycleAndMailHandler(benchmark::State& state) {
    measureRounds<OurStore>(state);
}

void BM_RawReaderAndStoreRows(benchmark::State& state) {
    measureRounds<StoreSchemaRawStore>(state);
}

void BM_RawReaderAndSqlite(benchmark::State& state) {
    measureRounds<RawStore>(state);
}

BENCHMARK(BM_SyncCycleAndMailHandler)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RawReaderAndStoreRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RawReaderAndSqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    // The heap behaves as in the application, which sets it up first thing (both sides run under it).
    fnd::ProcessHeap::configureForApplication();
    benchsupport::ApplicationEnvironment environment(argc, argv);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const std::string suffix = "/iterations:5/process_time/real_time";
    const double ours = perIteration["BM_SyncCycleAndMailHandler" + suffix];
    const double raw = perIteration["BM_RawReaderAndStoreRows" + suffix];
    const double oneTable = perIteration["BM_RawReaderAndSqlite" + suffix];
    const double oursCpu = benchsupport::cpuPerIteration()["BM_SyncCycleAndMailHandler" + suffix];
    const double rawCpu = benchsupport::cpuPerIteration()["BM_RawReaderAndStoreRows" + suffix];
    const double oneTableCpu = benchsupport::cpuPerIteration()["BM_RawReaderAndSqlite" + suffix];
    const StoreRows* rows = storeRows();
    if (ours > 0 && raw > 0 && oneTable > 0 && rows) {
        std::printf("\nA Sync reply of %d messages (%lld bytes). Ours: the sync cycle's reply processing and "
                    "the mail handler into the store. The reference: the same WBXML reader into plain rows, "
                    "then the rows the store writes for the reply (%lld added, %lld changed, in %zu of the "
                    "file's %zu "
                    "tables, "
                    "taken from an untimed round of ours) written with prepared statements in one "
                    "transaction into a copy of a new store's file (its schema and indexes):\n",
                    kMessages, static_cast<long long>(syncReply().size()),
                    static_cast<long long>(rows->added), static_cast<long long>(rows->changed),
                    static_cast<size_t>(std::count_if(
                        rows->tables.begin(), rows->tables.end(),
                        [](const TableRows& t) { return !t.added.empty() || !t.changed.empty(); })),
                    rows->tables.size());
        std::printf("  sync cycle + mail handler          %8.2f ms  %8.1f us per message  CPU %8.2f ms\n",
                    ours, ours * 1000.0 / kMessages, oursCpu);
        std::printf("  reader + the store's rows, SQLite  %8.2f ms  %8.1f us per message  CPU %8.2f ms\n",
                    raw, raw * 1000.0 / kMessages, rawCpu);
        std::printf("  reader + one table, no indexes     %8.2f ms  %8.1f us per message  CPU %8.2f ms\n",
                    oneTable, oneTable * 1000.0 / kMessages, oneTableCpu);
        std::printf("  ratio (ours / the store's rows) %.2f elapsed, %.2f CPU (aim: within 2); ours / one "
                    "table %.2f elapsed, %.2f CPU\n",
                    ours / raw, rawCpu > 0 ? oursCpu / rawCpu : 0.0, ours / oneTable,
                    oneTableCpu > 0 ? oursCpu / oneTableCpu : 0.0);
    }
    return 0;
}
