// A process killed in the middle of large saves: reopening finds exactly the saves that committed.
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "storetest/Message.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <cstdio>

namespace crash_tests {

using namespace store;
using namespace Qt::StringLiterals;

namespace {

constexpr int kBatchSize = 5000;
const char* const kChildVariable = "VESQUOR_STORE_CRASH_CHILD";

} // namespace

// Runs only as the child of the test below: saves batches of messages until it is killed, telling
// the parent on standard output when each save starts and when it has committed.
TEST(StoreCrashChild, SavesUntilKilled) {
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run by StoreCrash.KilledDuringSavesLosesNothingCommitted";
    auto coordinator = storetest::openStore(path);
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    auto request = FetchRequest::withEntityName(u"Message"_s);
    auto existing = context->countForFetchRequest(request);
    ASSERT_TRUE(existing.ok());
    for (qint64 batch = *existing / kBatchSize + 1; batch < 10000; ++batch) {
        for (int i = 0; i < kBatchSize; ++i) {
            auto m = Message::insertInManagedObjectContext(context);
            m->setSubject(u"batch %1 message %2 with some text to make the row longer"_s.arg(batch).arg(i));
            m->setSizeValue(batch);
            m->setReceived(fnd::Date::fromMSecsSinceEpoch(batch * 1000 + i));
        }
        std::printf("saving %lld\n", static_cast<long long>(batch));
        std::fflush(stdout);
        ASSERT_TRUE(context->save().ok());
        std::printf("saved %lld\n", static_cast<long long>(batch));
        std::fflush(stdout);
        context->reset();
    }
}

TEST(StoreCrash, KilledDuringSavesLosesNothingCommitted) {
    const QString path = storetest::storePath(u"crash.sqlite"_s);
    qint64 lastSaved = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=StoreCrashChild.SavesUntilKilled"_s});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Kill it as soon as it starts its second save of this round.
        int savesStarted = 0;
        bool killed = false;
        QByteArray buffer;
        while (!killed && child.state() == QProcess::Running && child.waitForReadyRead(60000)) {
            buffer += child.readAllStandardOutput();
            qsizetype newline;
            while (!killed && (newline = buffer.indexOf('\n')) >= 0) {
                const QByteArray line = buffer.left(newline);
                buffer.remove(0, newline + 1);
                if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toLongLong();
                if (line.startsWith("saving ") && ++savesStarted == 2) {
                    child.kill();
                    killed = true;
                }
            }
        }
        ASSERT_TRUE(killed) << child.readAllStandardError().toStdString();
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }

    // Every batch is whole, the batches run from 1 without a gap, and each save reported as
    // committed is there (the one killed may have committed just before the kill).
    const auto batches =
        storetest::queryFile(path, u"SELECT size, count(*) FROM Message GROUP BY size ORDER BY size"_s);
    ASSERT_TRUE(batches);
    ASSERT_FALSE(batches->empty());
    qint64 expectedBatch = 1;
    for (const auto& row : *batches) {
        EXPECT_EQ(row[0].toLongLong(), expectedBatch);
        EXPECT_EQ(row[1].toLongLong(), kBatchSize) << "batch " << row[0].toStdString();
        ++expectedBatch;
    }
    const qint64 found = expectedBatch - 1;
    EXPECT_GE(found, lastSaved);
    EXPECT_LE(found, lastSaved + 1);
    EXPECT_EQ(storetest::queryFile(path, u"PRAGMA integrity_check"_s)->front().front(), u"ok"_s);

    // And the store opens and reads normally.
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(storetest::openStore(path));
    auto count = context->countForFetchRequest(FetchRequest::withEntityName(u"Message"_s));
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, found * kBatchSize);
}

} // namespace crash_tests
