// The log-file manager of one logger: its folder (TovrinLogs/<logger name>), the names and header
// of new CSV files, and pruning to the maximum number of files.
#pragma once

#include "logging/framework/LogFramework.h"
#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

// The folder of every logger's folder (under Documents, or under a folder given at start-up).
inline const QString kTvnLogsFolderName = QStringLiteral("TovrinLogs");
// The name of a logger started without one.
inline const QString kTvnDefaultLoggerName = QStringLiteral("DefaultLogger");

class TvnLogFileManager : public logfw::LogFileManager {
public:
    // The time new file names are stamped with.
    using Clock = std::function<fnd::Date()>;

    TvnLogFileManager();
    explicit TvnLogFileManager(const QString& logsDirectory);
    TvnLogFileManager(const QString& loggerName, qint64 loggerType, const QString& appName);
    // An empty `clock` is fnd::Date::now.
    TvnLogFileManager(const QString& loggerName, qint64 loggerType, const QString& appName,
                      const QString& loggerDirectoryPath, Clock clock = {});

    // YES when the path names an existing folder.
    static bool checkLogsDirectoryPath(const QString& path);
    // Documents/TovrinLogs, computed once.
    static QString rootLogsDirectory();
    // The text without surrounding white space and line breaks; nothing when that leaves nothing.
    static std::optional<QString> trimPath(const QString& text);

    std::optional<QString> createNewLogFile() override;
    QString headersForLogFile() const;
    void deleteOldLogFiles();
    bool isLogFile(const QString& fileName) const override;

    // The clock's time, formatted as in file names.
    QString currentTimeStamp() const;
    static QString formattedStringFromDate(const fnd::Date& date);
    // "TvnLog_<sanitised app name>_<time>.csv"
    QString newLogFileName() const;

    const QString& logsDirectoryPath() const { return logsDirectoryPath_; }
    const QString& loggerName() const { return loggerName_; }
    qint64 loggerType() const { return loggerType_; }
    QString appName() const;

private:
    static QString folderFor(const QString& loggerName, const QString& loggerDirectoryPath);

    QString logsDirectoryPath_;
    QString loggerName_;
    qint64 loggerType_ = 0;
    QString appName_;
    Clock clock_;
};
