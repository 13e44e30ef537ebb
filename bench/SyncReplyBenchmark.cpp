// A mail Sync reply of 1,000 messages (real-shaped headers, 2 KB bodies), built once, parsed and
// written to the store by the sync cycle's reply processing and the mail sync response handler,
// beside the same bytes read by our WBXML reader into plain rows and inserted with prepared SQLite
// statements in one transaction.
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
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>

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
    QString body;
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
                        row.body = getStringValue();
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
            const QByteArray body = row.body.toUtf8();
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

void BM_RawReaderAndSqlite(benchmark::State& state) {
    measureRounds<RawStore>(state);
}

BENCHMARK(BM_SyncCycleAndMailHandler)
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
    const double raw = perIteration["BM_RawReaderAndSqlite" + suffix];
    const double oursCpu = benchsupport::cpuPerIteration()["BM_SyncCycleAndMailHandler" + suffix];
    const double rawCpu = benchsupport::cpuPerIteration()["BM_RawReaderAndSqlite" + suffix];
    if (ours > 0 && raw > 0) {
        std::printf("\nA Sync reply of %d messages (%lld bytes):\n", kMessages,
                    static_cast<long long>(syncReply().size()));
        std::printf("  sync cycle + mail handler  %8.2f ms  %8.1f us per message  CPU %8.2f ms\n", ours,
                    ours * 1000.0 / kMessages, oursCpu);
        std::printf("  WBXML reader + SQLite      %8.2f ms  %8.1f us per message  CPU %8.2f ms\n", raw,
                    raw * 1000.0 / kMessages, rawCpu);
        std::printf("  ratio (ours / raw) %.2f elapsed, %.2f CPU (aim: within 2)\n", ours / raw,
                    rawCpu > 0 ? oursCpu / rawCpu : 0.0);
    }
    return 0;
}
