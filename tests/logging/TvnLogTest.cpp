#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogManager.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

using testsupport::readCsv;

namespace {

QString diagnosticsFolder() {
    return TvnLogFileManager::rootLogsDirectory() + QStringLiteral("/Diagnostics");
}

// The data rows (after the header) of the newest log file.
std::vector<QStringList> writtenRows() {
    TVNLOG_flushForTesting();
    const QStringList files = QDir(diagnosticsFolder()).entryList(QDir::Files, QDir::Time);
    if (files.isEmpty())
        return {};
    auto rows = readCsv(diagnosticsFolder() + QLatin1Char('/') + files.first());
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

std::vector<QStringList> rowsWithText(const QString& text) {
    std::vector<QStringList> found;
    for (const auto& row : writtenRows()) {
        if (row.size() > 4 && row.at(4) == text)
            found.push_back(row);
    }
    return found;
}

} // namespace

TEST(TvnLog, DefaultSettingsWriteInfoButNotDetailAndAreStoredOnFirstStart) {
    TVN_LOG(TVNLOG_INFO, u"info line %d", 1);
    TVN_LOG(TVNLOG_DETAIL, u"detail line %d", 1);
    EXPECT_EQ(rowsWithText(QStringLiteral("info line 1")).size(), 1u);
    EXPECT_TRUE(rowsWithText(QStringLiteral("detail line 1")).empty());

    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(kTvnLoggerInitialized));
    EXPECT_EQ(defaults.integerForKey(kTvnLoggerDictKeyLogLevel), 4);
    EXPECT_EQ(defaults.integerForKey(kTvnLoggerDictKeyMode), 3);
    EXPECT_EQ(defaults.integerForKey(kTvnLoggerDictKeyMaxFileSize), 2);
    EXPECT_EQ(defaults.integerForKey(kTvnLoggerDictKeyMaxFileCount), 5);
    EXPECT_TRUE(defaults.boolForKey(kTvnLoggerDictKeyLogEnabled));
}

TEST(TvnLog, LineColumnsFromMainThreadAndFromAQueue) {
    TVNLOG_logMessage(kTvnModuleApp, TVNLOG_WARNING, 2, "file.cpp", "function", 12, u"x=%d", 5);
    auto queue = fnd::DispatchQueue::createSerial(QStringLiteral("com.example.logging"));
    // async: a sync block would run on the calling (main) thread.
    fnd::DispatchGroup group;
    group.async(queue, [] { TVNLOG_logMessage(kTvnModuleApp, TVNLOG_WARNING, 2, "file.cpp", "function", 13, u"y=%d", 6); });
    ASSERT_TRUE(group.wait(5));

    const auto main = rowsWithText(QStringLiteral("x=5"));
    ASSERT_EQ(main.size(), 1u);
    const QStringList& row = main.front();
    ASSERT_EQ(row.size(), 11);
    EXPECT_EQ(row.at(1), QStringLiteral("Vesquor"));
    EXPECT_EQ(row.at(2), QStringLiteral("WARNING (3)"));
    EXPECT_EQ(row.at(3), QStringLiteral("function"));
    EXPECT_EQ(row.at(5), QStringLiteral("Active"));
    EXPECT_EQ(row.at(6), QStringLiteral("main"));
    EXPECT_EQ(row.at(9), QStringLiteral("file.cpp"));
    EXPECT_EQ(row.at(10), QStringLiteral("12"));

    const auto queued = rowsWithText(QStringLiteral("y=6"));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().at(5), QStringLiteral("-"));
    EXPECT_EQ(queued.front().at(6), QStringLiteral("com.example.logging"));
}

TEST(TvnLog, FieldsWithCommasQuotesAndLineBreaksReadBackWhole) {
    const QString hostile = QStringLiteral("a,b \"quoted\"\nsecond line");
    TVNLOG_logMessage(QStringLiteral("Mod,ule"), TVNLOG_ERROR, 2, "dir/with,comma.cpp", "fn\"name", 7, u"%@", hostile);
    const auto rows = rowsWithText(hostile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().size(), 11);
    EXPECT_EQ(rows.front().at(1), QStringLiteral("Mod,ule"));
    EXPECT_EQ(rows.front().at(3), QStringLiteral("fn\"name"));
    EXPECT_EQ(rows.front().at(9), QStringLiteral("dir/with,comma.cpp"));
}
