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

} // namespace FileManagerLogging
