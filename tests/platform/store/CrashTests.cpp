// A process killed, or its power cut, anywhere in a large save (writing, committing, checkpointing):
// reopening finds exactly the saves that committed, and a sound file.
//
// The points are chosen by a seed the tests print; VESQUOR_STORE_CRASH_SEED=<seed> repeats them.
#include "PeerProcess.h"
#include "PowerLossVfs.h"
#include "StoreTestSupport.h"
#include "storetest/Message.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace crash_tests {

using namespace store;
using namespace Qt::StringLiterals;

namespace {

constexpr int kBatchSize = 5000;
constexpr int kRounds = 6;
// The store file the child saves into.
const char* const kChildVariable = "VESQUOR_STORE_CRASH_CHILD";
// When set, the child's power is cut after this fraction of the writes of its longest save of the
// first two, counted from the start of its third save.
const char* const kPowerCutVariable = "VESQUOR_STORE_POWER_CUT";
const char* const kSeedVariable = "VESQUOR_STORE_CRASH_SEED";

std::uint32_t crashSeed() {
    bool ok = false;
    const std::uint32_t given = qEnvironmentVariable(kSeedVariable).toUInt(&ok);
    const std::uint32_t seed = ok ? given : std::random_device{}();
    std::printf("crash test seed %u (%s=%u repeats it)\n", seed, kSeedVariable, seed);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

// A child run of this binary saving into `path` until it is stopped.
std::unique_ptr<testsupport::PeerProcess> startChild(const QString& path,
                                                     const QStringList& environment = {}) {
    return std::make_unique<testsupport::PeerProcess>(
        u"store crash child"_s,
        QStringList{QCoreApplication::applicationFilePath(),
                    u"--gtest_filter=StoreCrashChild.SavesUntilStopped"_s},
        QString(), testsupport::PeerProcess::Mode::Child,
        QStringList{u"%1=%2"_s.arg(QString::fromLatin1(kChildVariable), path)} + environment);
}

// The batch number of a "saving <n>" or "saved <n>" line, or nothing.
std::optional<qint64> batchOf(const QByteArray& line, const char* prefix) {
    if (!line.startsWith(prefix))
        return std::nullopt;
    return line.mid(qsizetype(std::strlen(prefix))).toLongLong();
}

// Every batch is whole, the batches run from 1 without a gap, each save reported as committed is
// there and at most the one that was interrupted beside them; the file passes its integrity check
// (read by python3's sqlite3, an independent reader) and the store opens and counts the same.
// Returns the number of batches.
qint64 expectCommittedState(const QString& path, qint64 lastSaved) {
    const auto batches =
        storetest::queryFile(path, u"SELECT size, count(*) FROM Message GROUP BY size ORDER BY size"_s);
    EXPECT_TRUE(batches);
    if (!batches)
        return lastSaved;
    qint64 expectedBatch = 1;
    for (const auto& row : *batches) {
        EXPECT_EQ(row[0].toLongLong(), expectedBatch);
        EXPECT_EQ(row[1].toLongLong(), kBatchSize) << "batch " << row[0].toStdString();
        ++expectedBatch;
    }
    const qint64 found = expectedBatch - 1;
    EXPECT_GE(found, lastSaved);
    EXPECT_LE(found, lastSaved + 1);
    const auto integrity = storetest::queryFile(path, u"PRAGMA integrity_check"_s);
    EXPECT_TRUE(integrity && !integrity->empty() && integrity->front().front() == u"ok"_s);

    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(storetest::openStore(path));
    const auto count = context->countForFetchRequest(FetchRequest::withEntityName(u"Message"_s));
    EXPECT_TRUE(count.ok());
    if (count.ok()) {
        EXPECT_EQ(*count, found * kBatchSize);
    }
    return found;
}

} // namespace

// Runs only as the child of the tests below: saves batches of messages until it is stopped, telling
// the parent on standard output when each save starts and when it has committed. The checkpoint
// threshold is about one and a half saves: every other commit also checkpoints, so saves are
// writing and committing, and some of them checkpointing too.
TEST(StoreCrashChild, SavesUntilStopped) {
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run by the StoreCrash tests";
    const QString powerCut = qEnvironmentVariable(kPowerCutVariable);
    if (!powerCut.isEmpty())
        storetest::PowerLossVfs::install();
    StoreOptions options;
    options.pragmas = {{u"wal_autocheckpoint"_s, u"400"_s}};
    auto coordinator = storetest::openStore(path, options);
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    auto existing = context->countForFetchRequest(FetchRequest::withEntityName(u"Message"_s));
    ASSERT_TRUE(existing.ok());
    std::int64_t longestSaveWrites = 0;
    for (qint64 batch = *existing / kBatchSize + 1, saves = 0; batch < 1000000; ++batch, ++saves) {
        for (int i = 0; i < kBatchSize; ++i) {
            auto m = Message::insertInManagedObjectContext(context);
            m->setSubject(u"batch %1 message %2 with some text to make the row longer"_s.arg(batch).arg(i));
            m->setSizeValue(batch);
            m->setReceived(fnd::Date::fromMSecsSinceEpoch(batch * 1000 + i));
        }
        if (!powerCut.isEmpty() && saves == 2)
            storetest::PowerLossVfs::cutPowerAfter(
                std::llround(powerCut.toDouble() * double(longestSaveWrites)));
        const std::int64_t writesBefore = storetest::PowerLossVfs::writeCount();
        std::printf("saving %lld\n", static_cast<long long>(batch));
        std::fflush(stdout);
        ASSERT_TRUE(context->save().ok());
        std::printf("saved %lld\n", static_cast<long long>(batch));
        std::fflush(stdout);
        longestSaveWrites = std::max(longestSaveWrites, storetest::PowerLossVfs::writeCount() - writesBefore);
        context->reset();
    }
}

TEST(StoreCrash, KilledAnywhereInASaveLosesNothingCommitted) {
    std::mt19937 random(crashSeed());
    std::uniform_real_distribution<double> point(0.0, 1.1);
    const QString path = storetest::storePath(u"crash.sqlite"_s);
    qint64 lastSaved = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The child's first two saves run undisturbed and tell how long a save takes here; the third
        // is killed at a point chosen over the longer one's length (and a little beyond).
        const double fraction = point(random);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", killed at " << fraction << " of a save");
        auto child = startChild(path);
        using Clock = std::chrono::steady_clock;
        Clock::time_point saveStarted;
        Clock::duration longestSave{};
        int saves = 0;
        bool killed = false;
        while (!killed) {
            const auto line = child->readLine(testsupport::loadScaledTimeout(120));
            ASSERT_TRUE(line) << "the child ended or stopped talking before it was killed";
            if (const auto saved = batchOf(*line, "saved ")) {
                lastSaved = *saved;
                longestSave = std::max(longestSave, Clock::now() - saveStarted);
                ++saves;
            } else if (batchOf(*line, "saving ")) {
                saveStarted = Clock::now();
                if (saves == 2) {
                    std::this_thread::sleep_until(
                        saveStarted + std::chrono::duration_cast<Clock::duration>(longestSave * fraction));
                    ::kill(child->pid(), SIGKILL);
                    killed = true;
                }
            }
        }
        // It may have reported a commit just before the kill.
        while (const auto line = child->readLine(testsupport::loadScaledTimeout(30))) {
            if (const auto saved = batchOf(*line, "saved "))
                lastSaved = *saved;
        }
        EXPECT_EQ(child->waitForExit(30), -1);
        lastSaved = expectCommittedState(path, lastSaved);
        if (HasFailure())
            return;
    }
}

TEST(StoreCrash, PowerCutAnywhereInASaveKeepsExactlyWhatWasSynced) {
    std::mt19937 random(crashSeed());
    std::uniform_real_distribution<double> point(0.0, 1.1);
    const QString path = storetest::storePath(u"power.sqlite"_s);
    qint64 lastSaved = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double fraction = point(random);
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ", power cut after " << fraction << " of a save's writes");
        auto child = startChild(
            path, {u"%1=%2"_s.arg(QString::fromLatin1(kPowerCutVariable)).arg(fraction, 0, 'f', 6)});
        while (const auto line = child->readLine(testsupport::loadScaledTimeout(120))) {
            if (const auto saved = batchOf(*line, "saved "))
                lastSaved = *saved;
        }
        EXPECT_EQ(child->waitForExit(30), storetest::PowerLossVfs::kPowerCutExitCode);
        lastSaved = expectCommittedState(path, lastSaved);
        if (HasFailure())
            return;
    }
}

} // namespace crash_tests
