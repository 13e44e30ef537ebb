// An asynchronous logging framework: message records, loggers with formatters, a file logger
// with size-based rolling over a log-file manager, a console logger and a system-log logger.
//
// `LogFramework::log` builds nothing itself: the caller hands it a finished record. Records wait in
// one bounded queue (at most kMaxQueuedMessages); a record that finds the queue full is dropped at
// once, so callers never wait. One logging thread hands every record to each registered logger in
// the order the records were queued. A written record is released by the caller whose record takes
// its place in the queue, not by the logging thread: with one thread logging, its texts are freed on
// the thread that made them (where the allocator reuses their memory), and the counts of the texts it
// shares with that thread's next records are changed on one processor only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringConverter>
#include <QtCore/QStringList>
#include <QtCore/QVarLengthArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace logfw {

// A line's text still to be formatted: a format of static storage (a literal) and its arguments held
// by value. The logging thread formats it, so that the caller pays for neither the formatting nor the
// text; only numbers, pointers and texts are held (any other argument is formatted by the caller).
class DeferredText {
public:
    // `finish` turns the formatted text into the line's text (a logger's normalisation), or null.
    using Finish = QString (*)(const QString&);

    // Nothing when an argument is of another kind. `literalFormat` must outlive the record.
    static std::optional<DeferredText> capture(QStringView literalFormat,
                                               std::initializer_list<fnd::FormatArg> args, Finish finish);
    QString render() const;

private:
    struct Arg {
        fnd::FormatArg::Type type = fnd::FormatArg::Type::Null;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        double d = 0;
        QString text;
    };
    QStringView format_;
    QVarLengthArray<Arg, 4> args_;
    Finish finish_ = nullptr;
};

struct LogMessage {
    QString text; // made from `deferredText` on the logging thread when that is set
    std::optional<DeferredText> deferredText;
    int level = 0;
    int flag = 0;
    int context = 0;
    QByteArray file;     // as the caller passed it; empty when none was given
    QByteArray function; // idem
    bool hasFile = false;
    bool hasFunction = false;
    unsigned line = 0;
    QString tag;
    fnd::Date timestamp;
    int applicationState = -1; // 0 active, 1 inactive, 2 background; -1 off the main thread
    QString threadId;          // kernel thread id, lower-case hexadecimal
    QString queueLabel;
};

class LogFormatter {
public:
    virtual ~LogFormatter() = default;
    // The line to write, or nothing when this formatter's logger writes nothing for the record.
    virtual std::optional<QString> formatLogMessage(const LogMessage& message) = 0;
    // Appends the line's UTF-8 bytes (without a line break) to `out` and returns true, or returns
    // false and leaves `out` alone when this formatter's logger writes nothing for the record. The
    // bytes are those of formatLogMessage's line through `encoder` (a stateless UTF-8 encoder);
    // by default that is how they are made, and a formatter that can write them directly does.
    virtual bool appendLogLine(const LogMessage& message, QByteArray& out, QStringEncoder& encoder);
    virtual void didAddToLogger() {}
    virtual void willRemoveFromLogger() {}
};

class Logger {
public:
    virtual ~Logger() = default;
    void setLogFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> logFormatter() const;
    // Called on the logging thread, one record at a time.
    virtual void logMessage(const LogMessage& message) = 0;
    // A run of records in queue order, as the logging thread takes them from the queue; by default
    // one logMessage call each. A logger that writes in batches overrides it.
    virtual void logMessages(const LogMessage* messages, std::size_t count);
    virtual void flush() {}

protected:
    std::optional<QString> format(const LogMessage& message) const;
    // The formatter's line, or the text when there is no formatter; for a formatter taken once per batch.
    static std::optional<QString> format(LogFormatter* formatter, const LogMessage& message);

private:
    mutable std::mutex formatterMutex_;
    std::shared_ptr<LogFormatter> formatter_;
};

class LogFramework {
public:
    static constexpr std::size_t kMaxQueuedMessages = 50000;

    static LogFramework& shared();

    void addLogger(const std::shared_ptr<Logger>& logger);
    void removeLogger(const std::shared_ptr<Logger>& logger);
    void removeAllLoggers();
    std::vector<std::shared_ptr<Logger>> allLoggers() const;

    // Queues the record for the loggers; returns false when it was dropped because the queue is full.
    bool log(LogMessage&& message);
    // Waits until every record queued before the call has been written and the loggers flushed.
    // For tests and for taking a snapshot of the files; never called on the logging path. Called by a
    // logger (on the logging thread) it returns at once: the records it would wait for are the ones
    // that thread is writing.
    void flush();

    std::size_t droppedMessageCount() const { return dropped_.load(); }

private:
    LogFramework() = default;
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    // Swapped with the logging thread's batch: both keep their capacity. The first queued_ slots hold
    // the queued records; the slots after them hold records already written, whose memory the next
    // records take over (at most kKeptRecords of them, none with a long text).
    std::vector<LogMessage> queue_;
    std::size_t queued_ = 0;
    static constexpr std::size_t kKeptRecords = 1024;
    static constexpr qsizetype kKeptTextCapacity = 1024;
    std::vector<std::shared_ptr<Logger>> loggers_;
    std::atomic<std::size_t> dropped_{0};
    quint64 enqueued_ = 0;
    quint64 written_ = 0;
    bool started_ = false;
    // The logging thread sleeps until a record comes (Idle), then gathers for a moment (Gathering)
    // so that a burst of records is written in batches: callers wake it only from Idle, or once
    // kWakeBatch records wait, not for every record. A batch is small enough that the logging thread
    // writes the first lines of a burst while the caller is still logging the next ones, rather than
    // all of them once the caller has finished (or flushes).
    enum class ConsumerState { Busy, Idle, Gathering };
    static constexpr std::size_t kWakeBatch = 64;
    ConsumerState consumerState_ = ConsumerState::Busy;
    int flushWaiters_ = 0;
};

// The manager of one folder of log files: which files count, their order, their archive mark and
// how a new one is made.
class LogFileManager {
public:
    explicit LogFileManager(QString logsDirectory);
    virtual ~LogFileManager() = default;

    // The folder, created with its parents when missing.
    QString logsDirectory() const;

    unsigned maximumNumberOfLogFiles() const { return maxFiles_.load(); }
    void setMaximumNumberOfLogFiles(unsigned count) { maxFiles_.store(count); }

    virtual bool isLogFile(const QString& fileName) const;
    // Full paths of the folder's log files, in no particular order.
    virtual QStringList unsortedLogFilePaths() const;
    // Full paths, newest creation first.
    QStringList sortedLogFilePaths() const;
    // Makes a new, empty current file and returns its path, or nothing on failure.
    virtual std::optional<QString> createNewLogFile();

    // The archive mark travels with the file (an extended attribute), so it survives a relaunch.
    static bool isArchived(const QString& path);
    static void setArchived(const QString& path, bool archived);

private:
    QString logsDirectory_;
    std::atomic<unsigned> maxFiles_{5};
};

// Appends formatted lines to the current file of a log-file manager; rolls by size.
//
// The file stays open between lines. A batch from the logging thread is written with as few write
// calls as its size needs, each holding whole lines only; a single logMessage call is written at once.
// When a write comes up short (a full disk), the file is cut back to the end of the last whole line
// written and the remaining lines of the batch are dropped and reported on the console: a file never
// ends in a torn line. A roll that the manager answers with the file just archived (a second roll
// within the same second) continues that file and tries again only after another maximum size of
// lines, so the folder is listed once per roll, never per line.
class FileLogger : public Logger {
public:
    explicit FileLogger(std::shared_ptr<LogFileManager> manager);
    ~FileLogger() override;

    std::shared_ptr<LogFileManager> logFileManager() const { return manager_; }
    // Bytes at which the current file is archived; 0 never rolls.
    void setMaximumFileSize(quint64 bytes) { maxFileSize_.store(bytes); }
    quint64 maximumFileSize() const { return maxFileSize_.load(); }
    // No rolling by age is done; the value is kept for callers that set it.
    void setRollingFrequency(double seconds) { rollingFrequency_.store(seconds); }

    // Opens the current file, continuing the newest one when it may be continued; its path or nothing.
    std::optional<QString> currentLogFile();
    // Closes and archives the current file; the next record starts a new one.
    void rollLogFileNow();

    void logMessage(const LogMessage& message) override;
    void logMessages(const LogMessage* messages, std::size_t count) override;
    void flush() override;

private:
    bool openCurrentLocked();
    void closeAndArchiveLocked();
    // Formats the record and adds its line to the pending bytes; rolls when the file is full.
    void appendLocked(LogFormatter* formatter, const LogMessage& message);
    // Writes the pending lines; whole lines only (see the class comment).
    void writePendingLocked();

    static constexpr qsizetype kWriteChunk = 64 * 1024;

    std::shared_ptr<LogFileManager> manager_;
    std::atomic<quint64> maxFileSize_{1024 * 1024};
    std::atomic<double> rollingFrequency_{0};
    std::mutex mutex_;
    int fd_ = -1;
    quint64 written_ = 0;   // bytes in the current file
    quint64 rollFloor_ = 0; // no roll below this size (a file handed back by a roll)
    QByteArray pending_;    // whole lines not yet written
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString currentPath_;
    QString lastArchivedPath_;
};

// Writes formatted lines to standard error.
class ConsoleLogger : public Logger {
public:
    static std::shared_ptr<ConsoleLogger> shared();
    void logMessage(const LogMessage& message) override;
};

// Writes formatted lines to the system log (syslog).
class SystemLogLogger : public Logger {
public:
    static std::shared_ptr<SystemLogLogger> shared();
    void logMessage(const LogMessage& message) override;
};

// Writes a line to the system console directly, bypassing every logger (the logging library's own
// start-up and failure texts).
void consoleLog(const QString& text);

} // namespace logfw
