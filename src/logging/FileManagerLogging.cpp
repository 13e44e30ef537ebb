/*
 * Builds paths of the form TvnLog_<suffix> under the logs folder and opens those files for
 * writing, either emptied or at their end. Suffix and account id are checked before a folder or
 * file is created. The opener that takes an access mode gets its path, and with it an existing
 * folder, from the path function, then settles the protection class before it opens the file; the
 * appending function is that opener with mode 1 and no account. The function for an account's own
 * file builds its path itself, because there an account id is required. The caller owns the
 * returned handle.
 */
#include "logging/FileManagerLogging.h"

#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "platform/foundation/Paths.h"

namespace {

// One path segment: not empty, no separator, not "." or "..".
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
           name != u"." && name != u"..";
}

} // namespace

std::unique_ptr<QFile> FileManagerLogging::fileHandleForWritingDataToTovrinLogFileWithFileNameSuffix(
    const QString& suffix, fnd::FileProtection protection, const QString& accountId,
    QString* resultantFilePath) {
    const QString fileName = QStringLiteral("TvnLog_") + suffix;
    // An empty account id fails here, whereas absoluteFilePathForLogFileWithFileNameSuffix takes
    // it to mean the logs folder itself.
    if (!isPlainName(suffix) || !isPlainName(accountId))
        return nullptr;
    const QString folder = fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), accountId);
    if (!fnd::FileManager::createDirectory(folder, true))
        return nullptr;
    const QString path = fnd::Paths::join(folder, fileName);
    // Writing no bytes creates the file with its protection class first; QFile, which opens it
    // next, has no parameter for that class.
    if (!fnd::FileManager::writeData(path, QByteArray(), protection, false))
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    // Set only once the file is open, so a failed call leaves the caller's string as it was.
    if (resultantFilePath)
        *resultantFilePath = path;
    return file;
}

QString FileManagerLogging::absoluteFilePathForLogFileWithFileNameSuffix(const QString& suffix,
                                                                         const QString& accountId,
                                                                         QString* resultantDirectoryPath) {
    // Suffix "policy.txt" with no account gives TvnLog_policy.txt directly in the logs folder;
    // account "a/b" gives an empty string.
    if (!isPlainName(suffix) || (!accountId.isEmpty() && !isPlainName(accountId)))
        return {};
    QString folder = TvnLogFileManager::rootLogsDirectory();
    if (!accountId.isEmpty())
        folder = fnd::Paths::join(folder, accountId);
    if (!fnd::FileManager::createDirectory(folder, true))
        return {};
    if (resultantDirectoryPath)
        *resultantDirectoryPath = folder;
    return fnd::Paths::join(folder, QStringLiteral("TvnLog_") + suffix);
}

std::unique_ptr<QFile> FileManagerLogging::logFileHandleForAccessMode(int accessMode,
                                                                      const QString& accountId,
                                                                      const QString& suffix,
                                                                      fnd::FileProtection protection,
                                                                      QString* resultantFilePath) {
    const QString path = absoluteFilePathForLogFileWithFileNameSuffix(suffix, accountId, nullptr);
    if (path.isEmpty())
        return nullptr;
    // Every value but 1 means a fresh file, so 0 and 7 act alike.
    const bool append = accessMode == 1;
    if (append && fnd::FileManager::fileExists(path)) {
        // A file kept from an earlier start (or made by an earlier version without a class) gets the
        // class asked for, as a new one would.
        if (fnd::FileManager::protectionOfItem(path) != protection) {
            // A failure is only logged: the file is still opened, with the class it had, so that
            // logging goes on.
            if (const fnd::Status set = fnd::FileManager::setProtection(path, protection); !set)
                TVN_LOG(TVNLOG_WARNING, u"Could not set the protection class of the log file %@: %@", path,
                        set.error().description());
        }
    } else {
        // Reached in append mode only when the file is missing, in the other modes each time,
        // where it also empties an existing file.
        if (!fnd::FileManager::writeData(path, QByteArray(), protection, false)) {
            if (append)
                TVN_LOG(TVNLOG_ERROR,
                        u"[[NSFileManager defaultManager] createFileAtPath failed at path %@ opening file "
                        u"for append",
                        path);
            else
                TVN_LOG(TVNLOG_ERROR,
                        u"[[NSFileManager defaultManager] createFileAtPath failed at path %@ opening file "
                        u"for write",
                        path);
        }
    }
    auto file = std::make_unique<QFile>(path);
    // The Append flag is what keeps earlier text: QFile truncates on WriteOnly alone.
    if (!file->open(append ? (QIODevice::WriteOnly | QIODevice::Append)
                           : (QIODevice::WriteOnly | QIODevice::Truncate)))
        return nullptr;
    if (resultantFilePath)
        *resultantFilePath = path;
    return file;
}

std::unique_ptr<QFile> FileManagerLogging::fileHandleAppendingDataToTovrinLogFileWithFileNameSuffix(
    const QString& suffix, fnd::FileProtection protection, QString* resultantFilePath) {
    return logFileHandleForAccessMode(1, QString(), suffix, protection, resultantFilePath);
}
