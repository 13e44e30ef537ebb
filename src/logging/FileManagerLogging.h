// Log files beside the CSV logs: a text file that one part of the application rewrites whole (the
// server policy of an account, say), kept in the logs folder so that it travels with the log bundle.
#pragma once

#include "platform/foundation/FileManager.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <memory>

namespace FileManagerLogging {

// Creates, replacing any earlier file, "TvnLog_<suffix>" in the folder named by `accountId` under
// the logs folder (TvnLogFileManager::rootLogsDirectory(); the folder is made when missing), with
// `protection`, and opens it for writing. Null when the folder or the file cannot be made, or when
// the suffix or account id is empty or not a plain file name (no "/", no "..").
// `resultantFilePath` (may be null) receives the file's path.
std::unique_ptr<QFile> fileHandleForWritingDataToTovrinLogFileWithFileNameSuffix(
    const QString& suffix, fnd::FileProtection protection, const QString& accountId,
    QString* resultantFilePath);

// The path of "TvnLog_<suffix>" in the logs folder, or in its sub-folder `accountId` when one is
// given; the folder (made when missing) goes to `resultantDirectoryPath`. Empty when the suffix or
// account id is not a plain file name or the folder cannot be made.
QString absoluteFilePathForLogFileWithFileNameSuffix(const QString& suffix, const QString& accountId,
                                                     QString* resultantDirectoryPath);

// Opens "TvnLog_<suffix>" (in the account's sub-folder when `accountId` is not empty) for writing:
// access mode 1 appends (the file is created empty only when missing, and the handle is positioned at
// its end); any other mode creates it anew. The file gets `protection`, an existing one too. Null
// when the folder, the file or the handle cannot be made; `resultantFilePath` then stays untouched.
std::unique_ptr<QFile> logFileHandleForAccessMode(int accessMode, const QString& accountId,
                                                  const QString& suffix, fnd::FileProtection protection,
                                                  QString* resultantFilePath);

// Mode 1 without account.
std::unique_ptr<QFile> fileHandleAppendingDataToTovrinLogFileWithFileNameSuffix(
    const QString& suffix, fnd::FileProtection protection, QString* resultantFilePath);

} // namespace FileManagerLogging
