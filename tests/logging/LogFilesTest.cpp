// CSV lines, console lines, log-file names, rolling and pruning.
#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogMessageFormatter.h"
#include "logging/TvnLoggerWrapper.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace log_files_test {

namespace {

logfw::LogMessage record(const QString& text, int level = 3, int context = 1) {
    logfw::LogMessage m;
    m.text = text;
    m.level = level;
    m.context = context;
    m.tag = QStringLiteral("Vesquor");
    m.function = "fn";
    m.hasFunction = true;
    m.file = "src/a.cpp";
    m.hasFile = true;
    m.line = 42;
    m.timestamp = fnd::Date::now();
    m.applicationState = 0;
    m.threadId = QStringLiteral("1a2b");
    m.queueLabel = QStringLiteral("main");
    return m;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A clock for log-file names that moves only when told to.
class SteppingClock {
public:
    TvnLogFileManager::Clock function() {
        return [now = now_] { return fnd::Date::fromTimeIntervalSince1970(*now); };
    }
    void advance(double seconds) { *now_ += seconds; }

private:
    // A whole second, so that steps below one second stay within it.
    std::shared_ptr<double> now_ = std::make_shared<double>(1'700'000'000.0);
};

} // namespace

TEST(LogLines, HeadersOfBothLoggerTypes) {
    EXPECT_EQ(
        TvnLogMessageFormatter::headerForLoggerType(1),
        QStringLiteral("Timestamp,Module,Message Class (Log Level),Function,Message,Application state,Queue,"
                       "Thread ID,App,File,Line\n"));
    EXPECT_EQ(TvnLogMessageFormatter::headerForLoggerType(1).count(QLatin1Char(',')), 10);
    EXPECT_EQ(TvnLogMessageFormatter::headerForLoggerType(2),
              QStringLiteral("Timestamp,Module,Message Class (Log Level),Function,Event name,Event type,"
                             "Event context,Message,Application state,Queue,Thread ID,App,File,Line\n"));
}

TEST(LogLines, MessageTextIsNormalisedBeforeItIsQueued) {
    struct Case {
        QString in;
        QString out;
    };
    const QString tenThousand(10000, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral("two\t   words"), QStringLiteral("two words")},
        {QStringLiteral("  \n padded \t\n"), QStringLiteral("padded")},
        {QStringLiteral("keeps\nline breaks"), QStringLiteral("keeps\nline breaks")},
        {QStringLiteral(" \t "), QStringLiteral("<Empty_log_string>")},
        {QString(), QStringLiteral("<Empty_log_string>")},
        {tenThousand, tenThousand},
        {tenThousand + QLatin1Char('y'), tenThousand + QStringLiteral("...[stripped next 1 characters]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvnNormalisedLogText(c.in), c.out) << c.in.left(40).toStdString();
}

TEST(LogLines, LevelNamesAndPerformanceEvents) {
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(0), QStringLiteral("DEBUG1"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(5), QStringLiteral("DETAIL"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(6), QStringLiteral("DEBUG1"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(15), QStringLiteral("DEBUG10"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(16), QStringLiteral("DEBUG1"));

    const QVariantMap perf =
        TvnLogMessageFormatter::perfArgsFromMessage(QStringLiteral("load donetvnPerfArgs:sync:1:77"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnActualLogMsg")).toString(), QStringLiteral("load done"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventName")).toString(), QStringLiteral("sync"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventType")).toString(), QStringLiteral("Stop"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong(), 77);

    TvnLogMessageFormatter type2(2, QStringLiteral("App"), TvnLogMessageFormatter::ModeFile);
    const QString line = *type2.formatLogMessage(record(QStringLiteral("tvnPerfArgs:fetch:0:5"), 4, 2));
    EXPECT_TRUE(line.contains(QStringLiteral(",fetch,Start,5,\"\",Active,"))) << line.toStdString();
    // A record of another logger type is not this formatter's.
    EXPECT_FALSE(type2.formatLogMessage(record(QStringLiteral("x"), 4, 1)));
}

TEST(LogLines, ConsoleLinesOfTheConsoleAndSystemLogLoggers) {
    TvnLogMessageFormatter console(1, QStringLiteral("App"), TvnLogMessageFormatter::ModeConsole);
    console.setConsoleType(TvnLogMessageFormatter::ConsoleTypeConsole);
    TvnLogMessageFormatter systemLog(1, QStringLiteral("App"), TvnLogMessageFormatter::ModeConsole);
    systemLog.setConsoleType(TvnLogMessageFormatter::ConsoleTypeSystemLog);
    const logfw::LogMessage m = record(QStringLiteral("hello"));

    const QString consoleLine = *console.formatLogMessage(m);
    const QString stamp = TvnLogMessageFormatter::formattedStringFromDate(m.timestamp);
    EXPECT_EQ(consoleLine, stamp + QStringLiteral(" App[Vesquor:WARNING:main:1a2b]A:fn: hello"));
    EXPECT_EQ(*systemLog.formatLogMessage(m), QStringLiteral("[Vesquor:WARNING:main:1a2b]A:fn: hello"));
}

TEST(LogFiles, NamesCarryTheSanitisedAppNameAndNewFilesStartWithTheHeader) {
    QTemporaryDir base;
    TvnLogFileManager manager(QStringLiteral("Diagnostics"), 1, QStringLiteral("My App/(v2)"), base.path());
    EXPECT_EQ(manager.logsDirectoryPath(), base.path() + QStringLiteral("/TovrinLogs/Diagnostics"));
    EXPECT_TRUE(manager.newLogFileName().startsWith(QStringLiteral("TvnLog_My_App__v2__")));
    EXPECT_TRUE(manager.newLogFileName().endsWith(QStringLiteral(".csv")));

    // A second roll within the same second continues that file; a roll a second later makes a new one.
    SteppingClock clock;
    TvnLogFileManager stamped(QStringLiteral("Stamped"), 1, QStringLiteral("App"), base.path(),
                              clock.function());
    const auto path = stamped.createNewLogFile();
    ASSERT_TRUE(path);
    EXPECT_EQ(QString::fromUtf8(*fnd::FileManager::readData(*path)), stamped.headersForLogFile());
    EXPECT_EQ(fnd::FileManager::protectionOfItem(*path), fnd::FileProtection::None);
    clock.advance(0.9);
    EXPECT_EQ(stamped.createNewLogFile(), path);
    EXPECT_EQ(QString::fromUtf8(*fnd::FileManager::readData(*path)), stamped.headersForLogFile());
    clock.advance(0.1);
    const auto next = stamped.createNewLogFile();
    ASSERT_TRUE(next);
    EXPECT_NE(next, path);
    EXPECT_EQ(filesIn(stamped.logsDirectoryPath()).size(), 2);

    // A folder that does not exist is not used as the base.
    TvnLogFileManager fallback(QStringLiteral(" Other "), 1, QString(),
                               base.path() + QStringLiteral("/missing"));
    EXPECT_EQ(fallback.logsDirectoryPath(),
              TvnLogFileManager::rootLogsDirectory() + QStringLiteral("/Other"));
}

TEST(LogFiles, RollingBySizeKeepsTheCurrentFileAndTheNewestArchivedOnes) {
    QTemporaryDir base;
    SteppingClock clock;
    auto manager = std::make_shared<TvnLogFileManager>(QStringLiteral("Roll"), 1, QStringLiteral("App"),
                                                       base.path(), clock.function());
    manager->setMaximumNumberOfLogFiles(2);
    logfw::FileLogger logger(manager);
    logger.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    logger.setMaximumFileSize(600);

    // Each file holds the header and a few lines; make four rolls, one second apart in name.
    QStringList created;
    for (int roll = 0; roll < 4; ++roll) {
        for (int i = 0; i < 3; ++i)
            logger.logMessage(record(QStringLiteral("line %1 of roll %2 ").arg(i).arg(roll) +
                                     QString(100, QLatin1Char('z'))));
        logger.rollLogFileNow();
        clock.advance(1); // file names carry whole seconds
    }
    logger.logMessage(record(QStringLiteral("current")));
    const QStringList files = filesIn(manager->logsDirectoryPath());
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    // The current file is not archived; the other two are the newest archived ones.
    const QStringList sorted = manager->sortedLogFilePaths();
    EXPECT_FALSE(logfw::LogFileManager::isArchived(sorted.at(0)));
    EXPECT_TRUE(logfw::LogFileManager::isArchived(sorted.at(1)));
    EXPECT_TRUE(logfw::LogFileManager::isArchived(sorted.at(2)));
    const auto rows = testsupport::readCsv(sorted.at(0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(1).at(4), QStringLiteral("current"));
}

TEST(LogFiles, ZeroFilesKeepsEverythingAndZeroSizeNeverRolls) {
    QTemporaryDir base;
    auto manager =
        std::make_shared<TvnLogFileManager>(QStringLiteral("Keep"), 1, QStringLiteral("App"), base.path());
    manager->setMaximumNumberOfLogFiles(0);
    logfw::FileLogger logger(manager);
    logger.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    logger.setMaximumFileSize(0);
    for (int i = 0; i < 200; ++i)
        logger.logMessage(record(QString(100, QLatin1Char('a'))));
    EXPECT_EQ(filesIn(manager->logsDirectoryPath()).size(), 1);

    // A relaunch continues the newest unarchived file below the maximum size.
    logfw::FileLogger relaunched(manager);
    relaunched.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    relaunched.setMaximumFileSize(0);
    relaunched.logMessage(record(QStringLiteral("after relaunch")));
    const QStringList files = filesIn(manager->logsDirectoryPath());
    ASSERT_EQ(files.size(), 1);
    const auto rows = testsupport::readCsv(manager->logsDirectoryPath() + QLatin1Char('/') + files.first());
    EXPECT_EQ(rows.size(), 202u);
    EXPECT_EQ(rows.back().at(4), QStringLiteral("after relaunch"));
}

} // namespace log_files_test
