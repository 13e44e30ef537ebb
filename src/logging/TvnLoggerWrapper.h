// The framework side of the application's logger: registers the CSV file logger and the console
// and system-log loggers according to the mode bits, and hands each message to the framework.
#pragma once

#include "logging/TvnLogFileManager.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QString>
#include <initializer_list>
#include <memory>
#include <mutex>

class TvnLoggerWrapper {
public:
    TvnLoggerWrapper(const QString& loggerName, const QString& appName, int loggerType);
    TvnLoggerWrapper(const QString& loggerName, const QString& appName, int loggerType,
                     const QString& loggerDirectory);
    TvnLoggerWrapper(const QString& loggerName, const QString& appName, int logLevel, int mode, bool enabled,
                     int maxLogFileSizeInMB, int maxLogFileCount, int loggerType,
                     const QString& loggerDirectoryPath);

    bool isEnabled() const { return enabled_; }
    int maxLogFileCount() const { return maxLogFileCount_; }
    int maxLogFileSizeInMB() const { return maxLogFileSizeInMB_; }
    int loggingMode() const { return loggingMode_; }
    int logLevel() const { return logLevel_; }
    int loggerType() const { return loggerType_; }
    const QString& loggerName() const { return loggerName_; }
    const QString& appName() const { return appName_; }
    std::shared_ptr<logfw::FileLogger> fileLogger() const { return fileLogger_; }
    std::shared_ptr<TvnLogFileManager> logFileManager() const { return fileManager_; }

    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setLogLevel(int level) { logLevel_ = level; }
    void setLoggerType(int type) { loggerType_ = type; }
    void setLoggerName(const QString& name) { loggerName_ = name; }
    void setAppName(const QString& name) { appName_ = name; }
    void setMaxLogFileCount(int count);
    void setMaxLogFileSizeInMB(int sizeInMB);
    void setLoggingMode(int mode);

    // Builds the record on the caller's thread and queues it for the loggers.
    void logMessageFromModule(const QString& module, int level, const char* file, const char* function,
                              unsigned line, QStringView format, std::initializer_list<fnd::FormatArg> args);
    // The same for a format of static storage: when every argument is a number, a pointer or a text,
    // the line is formatted on the logging thread.
    void logMessageWithLiteralFormat(const QString& module, int level, const char* file, const char* function,
                                     unsigned line, QStringView format,
                                     std::initializer_list<fnd::FormatArg> args);
    void rollCurrentLogFile();

private:
    // Fills in the rest of a record whose text (or text to be formatted) is set, and queues it.
    void queueRecord(logfw::LogMessage&& record, const QString& module, int level, const char* file,
                     const char* function, unsigned line);

    std::mutex mutex_;
    bool enabled_ = true;
    int maxLogFileCount_ = 5;
    int maxLogFileSizeInMB_ = 2;
    int loggingMode_ = 1;
    int logLevel_ = 4;
    int loggerType_ = 1;
    QString loggerName_;
    QString appName_;
    std::shared_ptr<TvnLogFileManager> fileManager_;
    std::shared_ptr<logfw::FileLogger> fileLogger_;
    std::shared_ptr<logfw::Logger> ttyLogger_;
    std::shared_ptr<logfw::Logger> aslLogger_;
};

// The text of a log call as the loggers receive it: runs of blanks collapsed to one space, trimmed,
// cut at 10,000 characters with a note of how many were dropped, "<Empty_log_string>" when empty.
QString tvnNormalisedLogText(const QString& text);
