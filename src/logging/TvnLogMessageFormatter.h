// Turns message records into the lines of the CSV log files and of the console.
//
// File line columns: Timestamp, Module, Message Class (Log Level), Function, [Event name, Event type,
// Event context for logger type 2], Message, Application state, Queue, Thread ID, App, File, Line.
// Fields that hold a comma, a double quote or a line break are quoted (RFC 4180), so every line
// reads back whole with a CSV reader; the message is always quoted.
#pragma once

#include "logging/framework/LogFramework.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <optional>

class TvnLogMessageFormatter : public logfw::LogFormatter {
public:
    enum Mode { ModeFile = 1, ModeConsole = 2 };
    enum ConsoleType { ConsoleTypeNone = 0, ConsoleTypeConsole = 1, ConsoleTypeSystemLog = 2 };

    TvnLogMessageFormatter(int loggerType, const QString& appName, int mode);

    std::optional<QString> formatLogMessage(const logfw::LogMessage& message) override;
    // A file line is written as UTF-8 bytes directly, without its text (the same bytes).
    bool appendLogLine(const logfw::LogMessage& message, QByteArray& out, QStringEncoder& encoder) override;
    void didAddToLogger() override;
    void willRemoveFromLogger() override;

    QString fileMessageFromMessage(const logfw::LogMessage& message) const;
    QString consoleMessageFromMessage(const logfw::LogMessage& message) const;

    // Splits "<text>tvnPerfArgs:<name>:<kind>:<context>" into "tvnActualLogMsg", "tvnPerfEventName",
    // "tvnPerfEventType" and "tvnPerfEventContext" (a number).
    static QVariantMap perfArgsFromMessage(const QString& text);
    // "Start", "Stop", "Timestamp", or nothing.
    static std::optional<QString> eventKind(int kind);
    // The level's name; every value outside 1...5 and 7...15 gives "DEBUG1".
    static QString messageClassForLevel(int level);
    // "yyyy-MM-dd'T'HH:mm:ss.SSSZ" in "en_US@calendar=gregorian" and the current time zone.
    static QString formattedStringFromDate(const fnd::Date& date);
    // The same through the date formatter for every call (formattedStringFromDate keeps its second).
    static QString formattedStringFromDateUncached(const fnd::Date& date);
    // The header line of a new log file (ends with a line break).
    static QString headerForLoggerType(int loggerType);

    int loggerType() const { return loggerType_; }
    int loggingMode() const { return loggingMode_; }
    int atomicLoggerCount() const { return atomicLoggerCount_.load(); }
    qint64 consoleType() const { return consoleType_; }
    void setConsoleType(qint64 type) { consoleType_ = type; }
    // The stored name, else the bundle's display name (looked up once).
    QString appName() const;

private:
    int loggerType_;
    int loggingMode_;
    std::atomic<int> atomicLoggerCount_{0};
    qint64 consoleType_ = ConsoleTypeNone;
    QString appName_;
};

// The application name the logging library writes: the bundle's "CFBundleDisplayName", else its
// "CFBundleName", looked up once.
QString tvnDefaultAppName();

// A CSV field in double quotes, inner double quotes doubled.
QString quotedCsvField(const QString& value);
