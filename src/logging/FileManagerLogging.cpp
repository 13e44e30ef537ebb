#include "logging/FileManagerLogging.h"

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
    if (!isPlainName(suffix) || !isPlainName(accountId))
        return nullptr;
    const QString folder = fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), accountId);
    if (!fnd::FileManager::createDirectory(folder, true))
        return nullptr;
    const QString path = fnd::Paths::join(folder, fileName);
    if (!fnd::FileManager::writeData(path, QByteArray(), protection, false))
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    if (resultantFilePath)
        *resultantFilePath = path;
    return file;
}
