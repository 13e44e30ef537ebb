#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace fnd {

bool FileManager::fileExists(const QString& path, bool* isDirectory) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (isDirectory)
            *isDirectory = false;
        return false;
    }
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

Status FileManager::writeData(const QString& path, const QByteArray& data, std::optional<FileProtection> protection,
                              bool atomically) {
    // TODO(files): record the protection class.
    (void)protection;
    if (atomically) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Error::fromErrno(EACCES, path);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(data) != data.size() || !file.commit())
            return Error::fromErrno(EIO, path);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Error::fromErrno(EACCES, path);
    if (file.write(data) != data.size())
        return Error::fromErrno(EIO, path);
    return {};
}

Result<QByteArray> FileManager::readData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::fromErrno(ENOENT, path);
    return file.readAll();
}

Status FileManager::createDirectory(const QString& path, bool intermediate, std::optional<FileProtection> protection) {
    (void)protection;
    const bool ok = intermediate ? QDir().mkpath(path) : QDir().mkdir(path);
    if (!ok)
        return Error::fromErrno(EACCES, path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return {};
}

} // namespace fnd
