// CSV lines, console lines, log-file names, rolling and pruning.
#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogMessageFormatter.h"
#include "logging/TvnLoggerWrapper.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace log_files_test {

namespace {

// Builds a complete message for a formatter or file logger to take. The context has to equal the
// formatter's logger type, or the formatter gives no line, so tests of type 2 pass 2. Level 3 is
// printed as WARNING and application state 0 as Active.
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
    // The real time is used, so a test that compares a whole line has to work out the expected
    // stamp from this same record.
    m.timestamp = fnd::Date::now();
    m.applicationState = 0;
    m.threadId = QStringLiteral("1a2b");
    m.queueLabel = QStringLiteral("main");
    return m;
}

// Gives bare names sorted by name, so callers put the folder in front to get a path. A folder that
// does not exist gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A clock for log-file names that moves only when told to.
class SteppingClock {
public:
    TvnLogFileManager::Clock function() {
        // The lambda holds its own share of the value. A manager that was given the clock
        // therefore sees later calls of advance(), and its clock stays valid even if it outlives
        // this object.
        return [now = now_] { return fnd::Date::fromTimeIntervalSince1970(*now); };
    }
    void advance(double seconds) { *now_ += seconds; }

private:
    // A whole second, so that steps below one second stay within it.
    std::shared_ptr<double> now_ = std::make_shared<double>(1'700'000'000.0);
};

} // namespace

TEST(LogLines, HeadersOfBothLoggerTypes) {
    // Message is the fifth column, which is why the file tests below read the text of a row with
    // at(4).
    EXPECT_EQ(
        TvnLogMessageFormatter::headerForLoggerType(1),
        QStringLiteral("Timestamp,Module,Message Class (Log Level),Function,Message,Application state,Queue,"
                       "Thread ID,App,File,Line\n"));
    // Ten commas make eleven columns. Type 2 has three event columns more, placed before Message,
    // so there the text moves from index 4 to index 7.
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
    // This is exactly the longest text that is kept whole. With one character more, the text is
    // cut back to 10000 and the note counts what was dropped, here 1.
    const QString tenThousand(10000, QLatin1Char('x'));
    // Runs of blanks and tabs shrink to one space and the ends are trimmed, line breaks included,
    // but a line break inside the text stays. A text with nothing left gets a placeholder, so that
    // the message column is not empty.
    const Case cases[] = {
        {QStringLiteral("two\t   words"), QStringLiteral("two words")},
        {QStringLiteral("  \n padded \t\n"), QStringLiteral("padded")},
        {QStringLiteral("keeps\nline breaks"), QStringLiteral("keeps\nline breaks")},
        {QStringLiteral(" \t "), QStringLiteral("<Empty_log_string>")},
        {QString(), QStringLiteral("<Empty_log_string>")},
        {tenThousand, tenThousand},
        {tenThousand + QLatin1Char('y'), tenThousand + QStringLiteral("...[stripped next 1 characters]")},
    };
    // Only the first 40 characters are printed on failure, as two of the texts have 10000
    // characters or more.
    for (const Case& c : cases)
        EXPECT_EQ(tvnNormalisedLogText(c.in), c.out) << c.in.left(40).toStdString();
}

TEST(LogLines, ATabOrTwoBlanksAreFoundWhereverTheyStand) {
    // Texts of up to three blocks of eight characters and more, with a tab, two spaces or one space at
    // every place but the ends: the first two are replaced wherever they stand (at a block's end too),
    // the lone space is kept.
    for (qsizetype length = 3; length <= 27; ++length) {
        const QString plain(length, QLatin1Char('x'));
        // The first and last places are left out because blanks there are trimmed, which would
        // change the expected text.
        for (qsizetype at = 1; at + 1 < length; ++at) {
            QString single = plain;
            single[at] = QLatin1Char(' ');
            // A lone space is the case in which nothing may change. The same string then serves as
            // the expected result for the tab.
            EXPECT_EQ(tvnNormalisedLogText(single), single) << length << " " << at;
            QString tab = plain;
            tab[at] = QLatin1Char('\t');
            EXPECT_EQ(tvnNormalisedLogText(tab), single) << length << " " << at;
            // Keeps the second blank off the last place, where it would be trimmed. With length 3
            // there is no such case. With length 4 and place 1, "x", two blanks and "x" must
            // become "x x".
            if (at + 2 < length) {
                QString twoBlanks = single;
                twoBlanks[at + 1] = QLatin1Char(' ');
                QString collapsed = single;
                // Takes out the character that twoBlanks holds as its second blank, so the
                // expected text is one shorter than the input.
                collapsed.remove(at + 1, 1);
                EXPECT_EQ(tvnNormalisedLogText(twoBlanks), collapsed) << length << " " << at;
            }
        }
    }
}

TEST(LogLines, LevelNamesAndPerformanceEvents) {
    // The numbered debug names run from level 6 to level 15, as the level less five: 6 gives
    // DEBUG1 and 15 gives DEBUG10. Levels 0 and 16 have no name of their own and fall back to
    // DEBUG1.
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(0), QStringLiteral("DEBUG1"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(5), QStringLiteral("DETAIL"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(6), QStringLiteral("DEBUG1"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(15), QStringLiteral("DEBUG10"));
    EXPECT_EQ(TvnLogMessageFormatter::messageClassForLevel(16), QStringLiteral("DEBUG1"));

    // Performance data travels inside the message text, after the marker tvnPerfArgs: and as name,
    // type and context with colons between. What stands before the marker is the real message.
    // Type 1 reads as Stop, and type 0 in the line below as Start.
    const QVariantMap perf =
        TvnLogMessageFormatter::perfArgsFromMessage(QStringLiteral("load donetvnPerfArgs:sync:1:77"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnActualLogMsg")).toString(), QStringLiteral("load done"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventName")).toString(), QStringLiteral("sync"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventType")).toString(), QStringLiteral("Stop"));
    EXPECT_EQ(perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong(), 77);

    TvnLogMessageFormatter type2(2, QStringLiteral("App"), TvnLogMessageFormatter::ModeFile);
    const QString line = *type2.formatLogMessage(record(QStringLiteral("tvnPerfArgs:fetch:0:5"), 4, 2));
    // With nothing before the marker the message column is an empty quoted field. The placeholder
    // for empty text is not seen here, because it comes from tvnNormalisedLogText(), which this
    // record did not pass through.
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
    // Taken from the record's own timestamp, so the comparison holds whatever the time of the run.
    const QString stamp = TvnLogMessageFormatter::formattedStringFromDate(m.timestamp);
    // The console line starts with the time and the app name. The system log line has neither and
    // starts at the bracket. Otherwise the two are the same: module, level, queue and thread, then
    // the function and the text.
    EXPECT_EQ(consoleLine, stamp + QStringLiteral(" App[Vesquor:WARNING:main:1a2b]A:fn: hello"));
    EXPECT_EQ(*systemLog.formatLogMessage(m), QStringLiteral("[Vesquor:WARNING:main:1a2b]A:fn: hello"));
}

// The file logger takes each line's bytes from the formatter directly; they must be the bytes of the
// formatter's line through a UTF-8 encoder, whatever the texts hold, and texts that change from one
// line to the next (in place, at the same address and size) must show in the next line.
TEST(LogLines, FileLineBytesAreTheLineEncoded) {
    // A writable array and not a literal, because the loop further down changes its last letter in
    // place.
    char16_t moduleBuffer[] = u"ModA";
    QByteArray function = "first";
    // The first half of a pair is followed by a quote and the second half stands at the end, so
    // neither can be joined to a character. The quote next to it also has to be doubled for CSV
    // while the broken unit is handled.
    const char16_t loneSurrogate[] = {u'a', 0xd800, u'"', u'b', 0xdc00};
    struct Case {
        const char* what;
        QString text;
        QString tag;
        QByteArray function;
        bool hasFunction;
        QByteArray file;
        QString queue;
        int context;
    };
    // Each row puts trouble into several columns at once, as module, function, file and queue need
    // quoting and encoding just like the message. Only the last row has context 2, so the type 1
    // formatter refuses that one and the type 2 formatter refuses the others.
    const Case cases[] = {
        {"plain", QStringLiteral("Sync of Inbox finished"), QStringLiteral("Vesquor"), "fn", true,
         "src/a.cpp", QStringLiteral("main"), 1},
        {"quotes, commas, breaks", QStringLiteral("a,\"b\"\nc\r"), QStringLiteral("Mod,ule"), "fn\"q", true,
         "dir/with,comma.cpp", QStringLiteral("q\"ueue"), 1},
        {"non-ASCII", QStringLiteral("caf\u00e9 \U0001F600 \"x\" \u00fc"), QStringLiteral("M\u00f6d"),
         "f\xc3\xbcnc", true, "s\xc3\xa9/a.cpp", QStringLiteral("\u00e9,q"), 1},
        {"lone surrogates", QString(reinterpret_cast<const QChar*>(loneSurrogate), 5),
         QString(reinterpret_cast<const QChar*>(loneSurrogate), 2), "bad\xff\xfe", true, "\xc3", QString(),
         1},
        {"empty and null", QString(), QString(), QByteArray(), false, QByteArray(), QString(), 1},
        {"performance line", QStringLiteral("done \u00e9tvnPerfArgs:sync,x:1:77"), QStringLiteral("Vesquor"),
         "fn", true, "src/a.cpp", QStringLiteral("main"), 2},
    };
    // Stateless, so that one text ending in half a surrogate pair does not carry over into the
    // next call. The same encoder serves both the formatter and the expected bytes.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    for (const int loggerType : {1, 2}) {
        // One formatter is used for both rounds and for the in-place changes after them, so
        // whatever it remembers from earlier lines is put to the test.
        TvnLogMessageFormatter formatter(loggerType, QStringLiteral("App"), TvnLogMessageFormatter::ModeFile);
        for (int round = 0; round < 2; ++round) { // the second round after the first's texts were seen
            for (const Case& c : cases) {
                logfw::LogMessage m = record(c.text, 4, c.context);
                m.tag = c.tag;
                m.function = c.function;
                m.hasFunction = c.hasFunction;
                m.file = c.file;
                m.queueLabel = c.queue;
                const std::optional<QString> line = formatter.formatLogMessage(m);
                // Starts with some bytes in it, to show that the line is appended after what is
                // there and that a refused record leaves the buffer as it was.
                QByteArray out("kept");
                // The two ways of making a line have to agree on whether there is one, not only on
                // its bytes.
                ASSERT_EQ(formatter.appendLogLine(m, out, encoder), line.has_value()) << c.what;
                const QByteArray expected =
                    line ? QByteArray("kept") + QByteArray(encoder.encode(*line)) : QByteArray("kept");
                EXPECT_EQ(out, expected) << c.what << " (logger type " << loggerType << ")";
            }
        }
        // The same module and function memory, changed in place between two lines.
        for (const char16_t first : {u'A', u'B', u'C'}) {
            moduleBuffer[3] = first;
            function[0] = static_cast<char>(first);
            // The context follows the logger type, so both formatters accept the record and the
            // ASSERT below can hold.
            logfw::LogMessage m = record(QStringLiteral("x"), 4, loggerType);
            // fromRawData() does not copy, so the module keeps its address and its length of 4
            // while the letters change from ModA to ModB to ModC. A formatter that recognised a
            // text by address and size alone would print ModA again.
            m.tag = QString::fromRawData(reinterpret_cast<const QChar*>(moduleBuffer), 4);
            // The function name is shared in the same way and changes from Airst to Birst to
            // Cirst.
            m.function = QByteArray::fromRawData(function.constData(), function.size());
            QByteArray out;
            ASSERT_TRUE(formatter.appendLogLine(m, out, encoder));
            EXPECT_EQ(out, encoder.encode(*formatter.formatLogMessage(m)));
            const QByteArray letter(1, static_cast<char>(first));
            // These two checks look for the letters themselves. Comparing with formatLogMessage()
            // is not enough, as both calls could repeat the same outdated text.
            EXPECT_TRUE(out.contains(QByteArray(",Mod" + letter + ','))) << out.constData();
            // The closing parenthesis ends the column with the level, so the match can only be the
            // function column right after it.
            EXPECT_TRUE(out.contains(QByteArray(")," + letter + "irst,"))) << out.constData();
        }
    }
    // A console formatter's bytes are its line's too; a record of another logger type gives none.
    TvnLogMessageFormatter console(1, QStringLiteral("App"), TvnLogMessageFormatter::ModeConsole);
    console.setConsoleType(TvnLogMessageFormatter::ConsoleTypeSystemLog);
    QByteArray out;
    ASSERT_TRUE(console.appendLogLine(record(QStringLiteral("hello \u00e9")), out, encoder));
    EXPECT_EQ(out, QStringLiteral("[Vesquor:WARNING:main:1a2b]A:fn: hello \u00e9").toUtf8());
    // The buffer still holds the line from above, and the comparison that follows shows that the
    // refused record added nothing to it.
    EXPECT_FALSE(console.appendLogLine(record(QStringLiteral("x"), 3, 2), out, encoder));
    EXPECT_EQ(out, QStringLiteral("[Vesquor:WARNING:main:1a2b]A:fn: hello \u00e9").toUtf8());
}

TEST(LogLines, TimestampsMadeFromTheCachedSecondMatchTheDateFormatter) {
    // Within one second, across second boundaries and before 1970 (where the second rounds down).
    const qint64 cases[] = {1'700'000'000'000,
                            1'700'000'000'001,
                            1'700'000'000'999,
                            1'700'000'001'000,
                            1'700'000'000'567,
                            0,
                            -1,
                            -999,
                            -1000,
                            -1001,
                            1'719'792'000'042};
    // The order of the rows matters: after the step to the next second the fifth row goes back to
    // the one before, so a remembered second must not be used just because the time is close.
    // Before 1970, -1 belongs to second -1 with 999 milliseconds and -1001 to second -2, also with
    // 999. Division that rounds toward zero would put -1 into second 0.
    for (const qint64 ms : cases) {
        const fnd::Date date = fnd::Date::fromMSecsSinceEpoch(ms);
        EXPECT_EQ(TvnLogMessageFormatter::formattedStringFromDate(date),
                  TvnLogMessageFormatter::formattedStringFromDateUncached(date))
            << ms;
    }
}

TEST(LogFiles, AShortWriteLeavesOnlyWholeLinesInTheFile) {
    QTemporaryDir base;
    auto manager =
        std::make_shared<TvnLogFileManager>(QStringLiteral("Full"), 1, QStringLiteral("App"), base.path());
    logfw::FileLogger logger(manager);
    logger.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    // A maximum of 0 turns rolling by size off, so the path taken next stays the current file for
    // the whole test.
    logger.setMaximumFileSize(0);
    const QString path = *logger.currentLogFile();
    logger.logMessage(record(QStringLiteral("before the disk filled up")));
    // Measured after the first line is written, so the limit below is counted from a file that
    // ends with a whole line.
    const qint64 sizeBefore = QFileInfo(path).size();

    // The file may grow by 1000 bytes more: a batch of 200-byte lines ends in the middle of a line.
    std::vector<logfw::LogMessage> batch;
    // Each text alone has more than 160 characters, so the 20 lines come to over 3200 bytes and
    // cannot fit into the 1000 that will be allowed.
    for (int i = 0; i < 20; ++i)
        batch.push_back(record(QStringLiteral("batch line %1 ").arg(i) + QString(150, QLatin1Char('b'))));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write comes back short or with an error, as on a full disk.
    auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again without special rights.
    limited.rlim_cur = static_cast<rlim_t>(sizeBefore + 1000);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit applies to each file the process writes, so it is lifted straight after this call.
    // No assertion stands between, as a failing one would leave the test with the limit in force.
    logger.logMessages(batch.data(), batch.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored only after the limit is lifted, so that no write can meet the default action of the
    // signal.
    std::signal(SIGXFSZ, previousHandler);

    const QByteArray bytes = *fnd::FileManager::readData(path);
    // The part of a line that still fitted must be gone from the file, or the next line would be
    // joined to it.
    EXPECT_TRUE(bytes.endsWith('\n'));
    EXPECT_LE(bytes.size(), sizeBefore + 1000);
    const auto rows = testsupport::readCsv(path);
    ASSERT_GE(rows.size(), 3u); // header, the first line and at least one of the batch
    // A header, the first line and all 20 of the batch would make 22 rows, so fewer than that
    // proves the limit was really met.
    EXPECT_LT(rows.size(), 22u);
    // Rows 0 and 1 are the header and the first line, so row i holds batch line i - 2. The lines
    // kept are thus the first of the batch, in order and without a gap.
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_EQ(rows.at(i).at(4),
                  QStringLiteral("batch line %1 ").arg(i - 2) + QString(150, QLatin1Char('b')));

    // Once there is room again, lines follow the last whole one.
    logger.logMessage(record(QStringLiteral("after")));
    const auto after = testsupport::readCsv(path);
    // Exactly one row more: the new line is complete, and the lines lost from the batch are not
    // written later.
    ASSERT_EQ(after.size(), rows.size() + 1);
    EXPECT_EQ(after.back().at(4), QStringLiteral("after"));
}

TEST(LogFiles, NamesCarryTheSanitisedAppNameAndNewFilesStartWithTheHeader) {
    QTemporaryDir base;
    TvnLogFileManager manager(QStringLiteral("Diagnostics"), 1, QStringLiteral("My App/(v2)"), base.path());
    EXPECT_EQ(manager.logsDirectoryPath(), base.path() + QStringLiteral("/TovrinLogs/Diagnostics"));
    // The blank, the slash and both parentheses each become one underscore, which turns "My
    // App/(v2)" into My_App__v2_. The last underscore of the prefix then separates the name from
    // the time.
    EXPECT_TRUE(manager.newLogFileName().startsWith(QStringLiteral("TvnLog_My_App__v2__")));
    EXPECT_TRUE(manager.newLogFileName().endsWith(QStringLiteral(".csv")));

    // A second roll within the same second continues that file; a roll a second later makes a new one.
    SteppingClock clock;
    TvnLogFileManager stamped(QStringLiteral("Stamped"), 1, QStringLiteral("App"), base.path(),
                              clock.function());
    const auto path = stamped.createNewLogFile();
    ASSERT_TRUE(path);
    // A new file holds the header and nothing else, so the header is written when the file is made
    // and not with the first line.
    EXPECT_EQ(QString::fromUtf8(*fnd::FileManager::readData(*path)), stamped.headersForLogFile());
    EXPECT_EQ(fnd::FileManager::protectionOfItem(*path), fnd::FileProtection::None);
    // The name carries whole seconds, so 0.9 of a second gives the same name and the existing file
    // is returned. Its content is read again because a second header would be the likely mistake.
    clock.advance(0.9);
    EXPECT_EQ(stamped.createNewLogFile(), path);
    EXPECT_EQ(QString::fromUtf8(*fnd::FileManager::readData(*path)), stamped.headersForLogFile());
    // Together with the 0.9 before, this reaches the next whole second, so the name differs and a
    // second file is made.
    clock.advance(0.1);
    const auto next = stamped.createNewLogFile();
    ASSERT_TRUE(next);
    EXPECT_NE(next, path);
    EXPECT_EQ(filesIn(stamped.logsDirectoryPath()).size(), 2);

    // A folder that does not exist is not used as the base.
    TvnLogFileManager fallback(QStringLiteral(" Other "), 1, QString(),
                               base.path() + QStringLiteral("/missing"));
    // The missing base is passed over in favour of the default root folder, and the blanks around
    // the folder's name are trimmed.
    EXPECT_EQ(fallback.logsDirectoryPath(),
              TvnLogFileManager::rootLogsDirectory() + QStringLiteral("/Other"));
}

TEST(LogFiles, RollingBySizeKeepsTheCurrentFileAndTheNewestArchivedOnes) {
    QTemporaryDir base;
    SteppingClock clock;
    auto manager = std::make_shared<TvnLogFileManager>(QStringLiteral("Roll"), 1, QStringLiteral("App"),
                                                       base.path(), clock.function());
    // The limit counts archived files only. The current file comes on top, which is why three
    // files are left below.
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
        // Archives the current file. The clock moves only after this, so the next line opens a
        // file with a new name. Without the step the roll would continue the same file.
        logger.rollLogFileNow();
        clock.advance(1); // file names carry whole seconds
    }
    // Opens the fifth file. Of the four archived before it, the two oldest have to be deleted.
    logger.logMessage(record(QStringLiteral("current")));
    const QStringList files = filesIn(manager->logsDirectoryPath());
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    // The current file is not archived; the other two are the newest archived ones.
    const QStringList sorted = manager->sortedLogFilePaths();
    // The paths are sorted with the newest first, so index 0 is the file being written and the
    // archived ones follow.
    EXPECT_FALSE(logfw::LogFileManager::isArchived(sorted.at(0)));
    EXPECT_TRUE(logfw::LogFileManager::isArchived(sorted.at(1)));
    EXPECT_TRUE(logfw::LogFileManager::isArchived(sorted.at(2)));
    const auto rows = testsupport::readCsv(sorted.at(0));
    // The header and the single line logged after the last roll. More rows would mean that lines
    // of an earlier roll had ended up here.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(1).at(4), QStringLiteral("current"));
}

TEST(LogFiles, RollsWithinOneSecondContinueTheFileWithEveryLine) {
    QTemporaryDir base;
    SteppingClock clock;
    auto manager = std::make_shared<TvnLogFileManager>(QStringLiteral("Busy"), 1, QStringLiteral("App"),
                                                       base.path(), clock.function());
    logfw::FileLogger logger(manager);
    logger.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    logger.setMaximumFileSize(600);
    // Forty lines of more than 100 characters make over 4000 bytes, several times the maximum of
    // 600, so the size calls for a roll again and again within the batch.
    std::vector<logfw::LogMessage> batch;
    for (int i = 0; i < 40; ++i)
        batch.push_back(record(QStringLiteral("busy %1 ").arg(i) + QString(100, QLatin1Char('y'))));
    logger.logMessages(batch.data(), batch.size());
    logger.logMessage(record(QStringLiteral("last")));

    // The clock stood still: one file, every line in order, and it is still the current one.
    const QStringList files = filesIn(manager->logsDirectoryPath());
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    const QString path = manager->logsDirectoryPath() + QLatin1Char('/') + files.first();
    // A file that is continued after a roll must not stay marked as archived, or it could be
    // pruned while it is still written to.
    EXPECT_FALSE(logfw::LogFileManager::isArchived(path));
    const auto rows = testsupport::readCsv(path);
    // One header, the 40 lines of the batch and the last line. Continuing the file therefore
    // neither repeats the header nor drops the line at which a roll fell due.
    ASSERT_EQ(rows.size(), 42u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(rows.at(static_cast<std::size_t>(i) + 1).at(4),
                  QStringLiteral("busy %1 ").arg(i) + QString(100, QLatin1Char('y')));
    EXPECT_EQ(rows.back().at(4), QStringLiteral("last"));

    // A second later the next roll makes a new file.
    clock.advance(1);
    logger.logMessages(batch.data(), batch.size());
    // The second batch asks for many rolls as well, but they all fall into the one new second and
    // share one new file.
    EXPECT_EQ(filesIn(manager->logsDirectoryPath()).size(), 2);
}

TEST(LogFiles, ZeroFilesKeepsEverythingAndZeroSizeNeverRolls) {
    QTemporaryDir base;
    auto manager =
        std::make_shared<TvnLogFileManager>(QStringLiteral("Keep"), 1, QStringLiteral("App"), base.path());
    // Here 0 means no limit on the number of files, not that none may be kept.
    manager->setMaximumNumberOfLogFiles(0);
    logfw::FileLogger logger(manager);
    logger.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    logger.setMaximumFileSize(0);
    // The texts alone come to 20,000 bytes, and they all have to stay in one file.
    for (int i = 0; i < 200; ++i)
        logger.logMessage(record(QString(100, QLatin1Char('a'))));
    EXPECT_EQ(filesIn(manager->logsDirectoryPath()).size(), 1);

    // A relaunch continues the newest unarchived file below the maximum size.
    logfw::FileLogger relaunched(manager);
    relaunched.setLogFormatter(std::make_shared<TvnLogMessageFormatter>(1, QStringLiteral("App"), 1));
    // With no maximum size the long file still counts as having room, so it is continued.
    relaunched.setMaximumFileSize(0);
    relaunched.logMessage(record(QStringLiteral("after relaunch")));
    const QStringList files = filesIn(manager->logsDirectoryPath());
    ASSERT_EQ(files.size(), 1);
    const auto rows = testsupport::readCsv(manager->logsDirectoryPath() + QLatin1Char('/') + files.first());
    // The header, the 200 earlier lines and the new one. A header written again on reopening would
    // make it 203.
    EXPECT_EQ(rows.size(), 202u);
    EXPECT_EQ(rows.back().at(4), QStringLiteral("after relaunch"));
}

} // namespace log_files_test
