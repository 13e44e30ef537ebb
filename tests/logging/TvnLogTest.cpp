// The logging entry point, the shared logger's start and its settings.
#include "logging/TvnLog.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogManager.h"
#include "logging/TvnLoggerWrapper.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tvn_log_test {

using testsupport::loggedLinesContaining;

namespace {

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

std::shared_ptr<TvnLogManager> manager() {
    TVN_LOG(TVNLOG_CRITICAL, u"start"); // the first call starts the logger
    return std::dynamic_pointer_cast<TvnLogManager>(TvnLogManager::sharedLogger());
}

bool hasLoggerOfType(const std::type_info& type) {
    for (const auto& logger : logfw::LogFramework::shared().allLoggers()) {
        const auto& object = *logger;
        if (typeid(object) == type)
            return true;
    }
    return false;
}

} // namespace

TEST(TvnLog, DefaultsWriteInfoNotDetailAndTheLevelSurvivesARestart) {
    TVN_LOG(TVNLOG_INFO, u"info line %d", 1);
    TVN_LOG(TVNLOG_DETAIL, u"detail line %d", 1);
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("info line 1")).size(), 1u);
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("detail line 1")).empty());

    EXPECT_TRUE(defaults().boolForKey(kTvnLoggerInitialized));
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyLogLevel), 4);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMode), 3);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMaxFileSize), 2);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMaxFileCount), 5);
    EXPECT_TRUE(defaults().boolForKey(kTvnLoggerDictKeyLogEnabled));

    manager()->setLogLevel(5);
    TVN_LOG(TVNLOG_DETAIL, u"detail line %d", 2);
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("detail line 2")).size(), 1u);

    // A "relaunch": the next start reads the stored level and writes no key.
    TVNLOG_resetForTesting();
    const QByteArray before = *fnd::FileManager::readData(defaults().filePath());
    TVN_LOG(TVNLOG_DETAIL, u"detail line %d", 3);
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("detail line 3")).size(), 1u);
    EXPECT_EQ(*fnd::FileManager::readData(defaults().filePath()), before);
}

TEST(TvnLog, WriteConditionOnLevelKindModuleAndFormat) {
    manager()->setLogLevel(15);
    TVNLOG_logMessage(kTvnModuleApp, 0, 2, __FILE__, __func__, __LINE__, u"level zero");
    TVNLOG_logMessage(kTvnModuleApp, -1, 2, __FILE__, __func__, __LINE__, u"level negative");
    TVNLOG_logMessage(kTvnModuleApp, 6, kTvnLogKindLibrary, __FILE__, __func__, __LINE__, u"kind one debug");
    TVNLOG_logMessage(kTvnModuleApp, 5, kTvnLogKindLibrary, __FILE__, __func__, __LINE__, u"kind one detail");
    TVNLOG_logMessage(kTvnModuleApp, 6, 2, __FILE__, __func__, __LINE__, u"kind two debug");
    TVNLOG_logMessage(QString(), 1, 2, __FILE__, __func__, __LINE__, u"no module");
    TVNLOG_logMessage(kTvnModuleApp, 1, 2, __FILE__, __func__, __LINE__, QStringView());

    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("level zero")).empty());
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("level negative")).empty());
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("kind one debug")).empty());
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("kind one detail")).size(), 1u);
    const auto debug = loggedLinesContaining(QStringLiteral("kind two debug"));
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug.front().fields.at(2), QStringLiteral("DEBUG1 (6)"));
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("no module")).empty());
}

TEST(TvnLog, SettersClampAndStoreOnlyRealChanges) {
    auto logger = manager();
    ASSERT_TRUE(logger);
    logger->setLogLevel(99);
    EXPECT_EQ(logger->logLevel(), 15);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyLogLevel), 15);
    logger->setMaxLogFileCount(20);
    EXPECT_EQ(logger->maxLogFileCount(), 8);
    EXPECT_EQ(logger->tvnLoggerWrapper()->logFileManager()->maximumNumberOfLogFiles(), 8u);
    logger->setMaxLogFileSizeInMB(9);
    EXPECT_EQ(logger->maxLogFileSizeInMB(), 5);
    EXPECT_EQ(logger->tvnLoggerWrapper()->fileLogger()->maximumFileSize(), 5242880u);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMaxFileSize), 5);

    // A mode without any of the bits 1, 2, 4 changes nothing and writes nothing.
    logger->setLoggingMode(8);
    EXPECT_EQ(logger->loggingMode(), 3);
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMode), 3);

    // 3 -> 1: console and system log go, the file logger stays.
    logger->setLoggingMode(1);
    EXPECT_TRUE(hasLoggerOfType(typeid(logfw::FileLogger)));
    EXPECT_FALSE(hasLoggerOfType(typeid(logfw::ConsoleLogger)));
    EXPECT_FALSE(hasLoggerOfType(typeid(logfw::SystemLogLogger)));
    // 4 ("remote") registers nothing at all.
    logger->setLoggingMode(4);
    EXPECT_TRUE(logfw::LogFramework::shared().allLoggers().empty());
    EXPECT_EQ(defaults().integerForKey(kTvnLoggerDictKeyMode), 4);

    logger->setLogLevel(-3);
    EXPECT_EQ(logger->logLevel(), 0);
    logger->setLoggingMode(1);
    TVN_LOG(TVNLOG_CRITICAL, u"after level zero");
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("after level zero")).empty());
}

TEST(TvnLog, DisabledLoggerWritesNothingAndNothingIsExpanded) {
    auto logger = manager();
    logger->setEnabled(false);
    EXPECT_FALSE(defaults().boolForKey(kTvnLoggerDictKeyLogEnabled));
    TVN_LOG(TVNLOG_CRITICAL, u"while disabled");
    logger->setEnabled(true);
    TVN_LOG(TVNLOG_CRITICAL, u"while enabled");
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("while disabled")).empty());
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("while enabled")).size(), 1u);
}

// The macros test the level before anything else: a line the level keeps out builds none of its
// arguments, and a change of the level or of the logger's state counts from the next line on.
TEST(TvnLog, MacrosEvaluateTheirArgumentsOnlyForLinesTheLevelLetsThrough) {
    auto logger = manager();
    ASSERT_TRUE(logger);
    int built = 0;
    const auto argument = [&built] {
        ++built;
        return QStringLiteral("built");
    };
    struct Case {
        int level;
        bool enabled;
        int lineLevel;
        bool written;
    };
    const Case cases[] = {
        {TVNLOG_INFO, true, TVNLOG_DETAIL, false},       {TVNLOG_INFO, true, TVNLOG_INFO, true},
        {TVNLOG_DETAIL, true, TVNLOG_DETAIL, true},      {TVNLOG_DETAIL, true, TVNLOG_DEBUG1, false},
        {TVNLOG_DEBUG10, true, TVNLOG_DEBUG10, true},    {0, true, TVNLOG_CRITICAL, false},
        {TVNLOG_DEBUG10, false, TVNLOG_CRITICAL, false}, {TVNLOG_INFO, true, 0, false},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(caseNumber);
        logger->setLogLevel(c.level);
        logger->setEnabled(c.enabled);
        built = 0;
        TVN_LOG(c.lineLevel, u"gate %d plain %@", caseNumber, argument());
        TVN_LOG_MODULE(kTvnModuleNetworkTrace, c.lineLevel, u"gate %d module %@", caseNumber, argument());
        TVN_LOG_MODULE_LITERAL(kTvnModuleHttpRequest, c.lineLevel, u"gate %d literal %@", caseNumber,
                               argument());
        // The branches of a conditional expression and of an if without braces.
        const bool even = caseNumber % 2 == 0;
        even ? TVN_LOG(c.lineLevel, u"gate %d even %@", caseNumber, argument())
             : TVN_LOG(c.lineLevel, u"gate %d odd %@", caseNumber, argument());
        if (even)
            TVN_LOG(c.lineLevel, u"gate %d if %@", caseNumber, argument());
        else
            TVN_LOG(c.lineLevel, u"gate %d else %@", caseNumber, argument());
        logger->setEnabled(true);
        EXPECT_EQ(built, c.written ? 5 : 0);
        const auto rows = loggedLinesContaining(fnd::format(u"gate %d ", caseNumber));
        EXPECT_EQ(rows.size(), c.written ? 5u : 0u);
        for (const auto& row : rows)
            EXPECT_TRUE(row.text.endsWith(QStringLiteral(" built"))) << qPrintable(row.text);
        ++caseNumber;
    }
    logger->setLogLevel(TvnLogManager::defaultLogLevel());
}

TEST(TvnLog, CallsWhileProtectedDataIsUnavailableAreLostAndRetried) {
    fnd::Device::setProtectedDataAvailable(false);
    TVN_LOG(TVNLOG_CRITICAL, u"while locked");
    EXPECT_FALSE(TvnLogManager::sharedLogger());
    fnd::Device::setProtectedDataAvailable(true);
    TVN_LOG(TVNLOG_CRITICAL, u"after unlock");
    EXPECT_TRUE(TvnLogManager::sharedLogger());
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("while locked")).empty());
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("after unlock")).size(), 1u);
}

TEST(TvnLog, StartWithAFolderKeepsAnExistingLoggerAndItsFolder) {
    auto first = manager();
    QTemporaryDir other;
    TvnLogManager::TvnLoggerInitializeWithLogsPath(other.path());
    EXPECT_EQ(TvnLogManager::sharedLogger(), first);
    TVN_LOG(TVNLOG_CRITICAL, u"still default folder");
    EXPECT_EQ(loggedLinesContaining(QStringLiteral("still default folder")).size(), 1u);
    EXPECT_FALSE(QDir(other.path() + QStringLiteral("/TovrinLogs")).exists());
}

TEST(TvnLog, LineColumnsFromMainThreadAndFromAQueue) {
    TVNLOG_logMessage(kTvnModuleApp, TVNLOG_WARNING, 2, "file.cpp", "function", 12, u"x=%d", 5);
    auto queue = fnd::DispatchQueue::createSerial(QStringLiteral("com.example.logging"));
    // async: a sync block would run on the calling (main) thread.
    fnd::DispatchGroup group;
    group.async(queue, [] {
        TVNLOG_logMessage(kTvnModuleApp, TVNLOG_WARNING, 2, "file.cpp", "function", 13, u"y=%d", 6);
    });
    ASSERT_TRUE(group.wait(5));

    const auto main = loggedLinesContaining(QStringLiteral("x=5"));
    ASSERT_EQ(main.size(), 1u);
    const QStringList& row = main.front().fields;
    ASSERT_EQ(row.size(), 11);
    EXPECT_TRUE(row.at(0).startsWith(QLatin1Char(' ')) && row.at(0).endsWith(QLatin1Char(' ')));
    EXPECT_EQ(row.at(1), QStringLiteral("Vesquor"));
    EXPECT_EQ(row.at(2), QStringLiteral("WARNING (3)"));
    EXPECT_EQ(row.at(3), QStringLiteral("function"));
    EXPECT_EQ(row.at(4), QStringLiteral("x=5"));
    EXPECT_EQ(row.at(5), QStringLiteral("Active"));
    EXPECT_EQ(row.at(6), QStringLiteral("main"));
    EXPECT_EQ(row.at(8), QStringLiteral("Vesquor"));
    EXPECT_EQ(row.at(9), QStringLiteral("file.cpp"));
    EXPECT_EQ(row.at(10), QStringLiteral("12"));

    const auto queued = loggedLinesContaining(QStringLiteral("y=6"));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().fields.at(5), QStringLiteral("-"));
    EXPECT_EQ(queued.front().fields.at(6), QStringLiteral("com.example.logging"));
    EXPECT_NE(queued.front().fields.at(7), row.at(7)); // another thread id
}

// A literal format whose arguments are numbers, pointers and texts is formatted on the logging
// thread: the line must read as the caller's formatting would, whatever happens to the caller's
// texts after the call.
TEST(TvnLog, LiteralFormatLinesReadAsTheCallersFormattingWould) {
    manager()->setLogLevel(TVNLOG_INFO);
    const auto logLiteral = [](const auto&... args) {
        TVNLOG_logLiteralFormat(kTvnModuleHttpRequest, TVNLOG_INFO, kTvnLogKindApplication, "literal.cpp",
                                "literalCaller", 42, u"deferred %@|%d|%u|%p|%.2f|%@|%s|%@", args...);
    };
    // Texts the caller changes or whose buffer it reuses right after the call.
    QString changed = QStringLiteral("before");
    char16_t rawBuffer[] = u"raw text";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(rawBuffer), 8);
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0xbeef});
    const QString expectedFirst = fnd::format(u"deferred %@|%d|%u|%p|%.2f|%@|%s|%@", changed, -7, 7u, pointer,
                                              2.345, raw, raw, QString());
    logLiteral(changed, -7, 7u, pointer, 2.345, raw, raw, QString());
    changed = QStringLiteral("after");
    std::fill(std::begin(rawBuffer), std::end(rawBuffer) - 1, u'x');
    // A UTF-8 argument is formatted by the caller, with the same result.
    const QString expectedUtf8 =
        fnd::format(u"deferred %@|%d|%u|%p|%.2f|%@|%s|%@", 1, 2, 3u, pointer, 4.0, "five", "six", "seven");
    logLiteral(1, 2, 3u, pointer, 4.0, "five", "six", "seven");
    // Only plain values: formatted later; a null and an empty text, a bool and blanks to normalise.
    const QString blanks = QStringLiteral("  two\tblanks  ");
    logLiteral(blanks, true, 0u, nullptr, -0.5, QStringLiteral(""), QString(), QString());
    const QString expectedSecond =
        tvnNormalisedLogText(fnd::format(u"deferred %@|%d|%u|%p|%.2f|%@|%s|%@", blanks, true, 0u, nullptr,
                                         -0.5, QStringLiteral(""), QString(), QString()));

    const auto rows = loggedLinesContaining(QStringLiteral("deferred "));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, expectedFirst);
    EXPECT_TRUE(rows[0].text.contains(QStringLiteral("before"))) << qPrintable(rows[0].text);
    EXPECT_EQ(rows[0].text.count(QStringLiteral("raw text")), 2) << qPrintable(rows[0].text);
    EXPECT_EQ(rows[1].text, expectedUtf8);
    EXPECT_EQ(rows[2].text, expectedSecond);
    EXPECT_EQ(rows[2].text.left(20), QStringLiteral("deferred two blanks "));
    EXPECT_EQ(rows[0].module, kTvnModuleHttpRequest);
    EXPECT_EQ(rows[0].fields.at(3), QStringLiteral("literalCaller"));
    EXPECT_EQ(rows[0].fields.at(9), QStringLiteral("literal.cpp"));
    EXPECT_EQ(rows[0].fields.at(10), QStringLiteral("42"));

    // The filter applies as to any call: nothing above the level is queued.
    TVNLOG_logLiteralFormat(kTvnModuleHttpRequest, TVNLOG_DETAIL, kTvnLogKindApplication, "literal.cpp",
                            "literalCaller", 43, u"deferred detail %d", 1);
    EXPECT_TRUE(loggedLinesContaining(QStringLiteral("deferred detail")).empty());
}

TEST(TvnLog, FieldsWithCommasQuotesAndLineBreaksReadBackWhole) {
    const QString hostile = QStringLiteral("a,b \"quoted\"\nsecond line");
    TVNLOG_logMessage(QStringLiteral("Mod,ule"), TVNLOG_ERROR, 2, "dir/with,comma.cpp", "fn\"name", 7, u"%@",
                      hostile);
    TVNLOG_logMessage(kTvnModuleApp, TVNLOG_ERROR, 2, nullptr, nullptr, 8, u"no file");
    const auto rows = loggedLinesContaining(QStringLiteral("second line"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().text, hostile);
    EXPECT_EQ(rows.front().fields.size(), 11);
    EXPECT_EQ(rows.front().module, QStringLiteral("Mod,ule"));
    EXPECT_EQ(rows.front().fields.at(3), QStringLiteral("fn\"name"));
    EXPECT_EQ(rows.front().fields.at(9), QStringLiteral("dir/with,comma.cpp"));
    const auto noFile = loggedLinesContaining(QStringLiteral("no file"));
    ASSERT_EQ(noFile.size(), 1u);
    EXPECT_EQ(noFile.front().fields.at(3), QStringLiteral("(null)"));
    EXPECT_EQ(noFile.front().fields.at(9), QStringLiteral("(null)"));
}

TEST(TvnLogModes, TextsOfModesAndModesOfTexts) {
    struct Case {
        const char* text;
        int mode;
    };
    for (const Case& c : {Case{"CONSOLE", 2}, Case{"Console,FILE", 3}, Case{"file", 1}, Case{"remote", 1},
                          Case{"", 1}, Case{"nothing", 1}}) {
        EXPECT_EQ(TvnLogManager::logTargetFromString(QString::fromLatin1(c.text)), c.mode) << c.text;
    }
    EXPECT_EQ(TvnLogManager::logTargetFromString(QString()), 1);

    const QStringList expected = {QString(),
                                  QStringLiteral("file"),
                                  QStringLiteral("console"),
                                  QStringLiteral("file,console"),
                                  QStringLiteral("remote"),
                                  QStringLiteral("file,remote"),
                                  QStringLiteral("console,remote"),
                                  QStringLiteral("file,console,remote")};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(TvnLogManager::logTargetStringFromMode(mode), expected.at(mode)) << mode;
    EXPECT_EQ(TvnLogManager::defaultLogTargetString(), QStringLiteral("file,console"));
    EXPECT_TRUE(TvnLogManager::logTargetStringFromMode(9).isEmpty());
    EXPECT_EQ(
        loggedLinesContaining(QStringLiteral("+[TvnLogManager logTargetStringFromMode:]: Invalid mode:9"))
            .size(),
        1u);
}

TEST(TvnLogUrlMasking, QueryValuesUserAndPasswordBecomeStars) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"https://user:secret@mail.example.com/Microsoft-Server-ActiveSync?Cmd=Sync&User=alice&DeviceId=ABC",
         "https://***:***@mail.example.com/Microsoft-Server-ActiveSync?Cmd=***&User=***&DeviceId=***"},
        {"https://mail.example.com/path", "https://mail.example.com/path"},
        {"https://mail.example.com/path?flag", "https://mail.example.com/path?flag=***"},
        {"https://alice@mail.example.com/", "https://***@mail.example.com/"},
        {"alice@mail.example.com/path?a=1", "***@mail.example.com/path?a=***"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TvnLogManager::obfuscateQueriesInUrl(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
    }
    EXPECT_FALSE(TvnLogManager::obfuscateQueriesInUrl(std::nullopt));
}

namespace {

// Keeps the text of every record it is given, in the order given.
class RecordingLogger : public logfw::Logger {
public:
    void logMessage(const logfw::LogMessage& message) override {
        std::lock_guard lock(mutex);
        texts.push_back(message.text);
    }
    std::vector<QString> taken() {
        std::lock_guard lock(mutex);
        return texts;
    }

private:
    std::mutex mutex;
    std::vector<QString> texts;
};

} // namespace

TEST(TvnLogQueue, AFullQueueDropsInsteadOfBlockingTheCaller) {
    // A logger that holds the logging thread until released: the queue fills up behind it.
    class BlockingLogger : public logfw::Logger {
    public:
        void logMessage(const logfw::LogMessage&) override {
            std::unique_lock lock(mutex);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false;
        bool released = false;
    };
    auto blocker = std::make_shared<BlockingLogger>();
    auto& framework = logfw::LogFramework::shared();
    framework.addLogger(blocker);
    framework.log(logfw::LogMessage{});
    {
        std::unique_lock lock(blocker->mutex);
        blocker->cv.wait(lock, [&] { return blocker->entered; });
    }
    const std::size_t droppedBefore = framework.droppedMessageCount();
    for (std::size_t i = 0; i < logfw::LogFramework::kMaxQueuedMessages + 10; ++i)
        framework.log(logfw::LogMessage{});
    EXPECT_EQ(framework.droppedMessageCount() - droppedBefore, 10u);
    {
        std::lock_guard lock(blocker->mutex);
        blocker->released = true;
    }
    blocker->cv.notify_all();
    framework.flush();
    framework.removeLogger(blocker);
}

TEST(TvnLogQueue, LinesOfManyThreadsAreWrittenOnceInTheirThreadsOrderWhileOthersFlush) {
    auto recorder = std::make_shared<RecordingLogger>();
    auto& framework = logfw::LogFramework::shared();
    framework.addLogger(recorder);
    const std::size_t droppedBefore = framework.droppedMessageCount();
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    constexpr int kFlushEvery = 500;
    auto text = [](int thread, int line) { return QStringLiteral("%1 %2").arg(thread).arg(line); };
    std::atomic<bool> done{false};
    std::thread flusher([&] {
        while (!done.load()) {
            framework.flush();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::atomic<int> unwrittenAtFlush{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const QString shared = QString::number(t); // a text each of the thread's records holds
            for (int i = 0; i < kLines; ++i) {
                logfw::LogMessage message;
                message.text = text(t, i);
                message.threadId = shared;
                framework.log(std::move(message));
                if (i % kFlushEvery == kFlushEvery - 1) {
                    // The thread's own flush returns once its lines so far are written.
                    framework.flush();
                    const auto texts = recorder->taken();
                    if (std::find(texts.begin(), texts.end(), text(t, i)) == texts.end())
                        ++unwrittenAtFlush;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    done = true;
    flusher.join();
    framework.flush();
    framework.removeLogger(recorder);

    EXPECT_EQ(unwrittenAtFlush.load(), 0);
    EXPECT_EQ(framework.droppedMessageCount(), droppedBefore);
    std::vector<int> next(kThreads, 0);
    for (const QString& line : recorder->taken()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const int t = parts.at(0).toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.toStdString();
        ASSERT_EQ(parts.at(1).toInt(), next[t]) << "thread " << t; // neither lost, repeated nor reordered
        ++next[t];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST(TvnLogQueue, ALongTextIsReleasedOnceWrittenAndAFlushFromALoggerReturns) {
    // A logger that flushes from the logging thread (waiting there for its own batch would never end).
    class FlushingLogger : public logfw::Logger {
    public:
        void logMessage(const logfw::LogMessage&) override {
            logfw::LogFramework::shared().flush();
            ++calls;
        }
        std::atomic<int> calls{0};
    };
    auto flushing = std::make_shared<FlushingLogger>();
    auto& framework = logfw::LogFramework::shared();
    framework.addLogger(flushing);
    const QString longText(20000, QLatin1Char('x'));
    logfw::LogMessage message;
    message.text = longText;
    framework.log(std::move(message));
    framework.flush();
    framework.removeLogger(flushing);
    EXPECT_EQ(flushing->calls.load(), 1);
    // The written record does not keep a long text alive until its slot is taken again.
    EXPECT_TRUE(longText.isDetached());
}

} // namespace tvn_log_test
