#include "platform/foundation/Paths.h"

#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {
// Folders are made on first use (0700, like every folder made by the file manager); an existing
// folder is left as it is. A failure shows up at the first write into the folder.
QString ensureDirectory(const QString& path) {
    (void)FileManager::createDirectory(path, true);
    return path;
}
} // namespace

QString Paths::join(const QString& directory, const QString& name) {
    if (directory.isEmpty())
        return name;
    if (name.isEmpty())
        return directory;
    const bool dirSlash = directory.endsWith(QLatin1Char('/'));
    const bool nameSlash = name.startsWith(QLatin1Char('/'));
    if (dirSlash && nameSlash)
        return directory + name.mid(1);
    if (dirSlash || nameSlash)
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

QString Paths::dataRoot() {
    QString root = qEnvironmentVariable("VESQUOR_DATA_ROOT");
    if (root.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (!QDir::isAbsolutePath(base)) // relative values are invalid and ignored
            base = join(QDir::homePath(), QStringLiteral(".local/share"));
        root = join(base, QStringLiteral("Vesquor"));
    }
    return ensureDirectory(QDir::cleanPath(root));
}

Status Paths::checkDataRoot() {
    const QString root = dataRoot(); // made when missing
    const QByteArray path = QFile::encodeName(root);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return Error::fromErrno(errno, root);
    if (!S_ISDIR(info.st_mode))
        return Error::fromErrno(ENOTDIR, root);
    // The one sure test of writing is a write: permissions, read-only mounts and special file
    // systems all answer here, and a full disk (or a file size limit) when a block of bytes is
    // written, which creating an empty file alone does not need.
    QByteArray probe = path + "/.vesquor-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return Error::fromErrno(errno, root);
    const QByteArray block(4096, '\0');
    qsizetype written = 0;
    int failure = 0;
    while (written < block.size()) {
        const ssize_t n =
            ::write(fd, block.constData() + written, static_cast<size_t>(block.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    ::unlink(probe.constData());
    if (failure != 0)
        return Error::fromErrno(failure, root);
    return Status::success();
}

void Paths::makeFoldersPrivate() {
    const QString root = dataRoot();
    (void)FileManager::makePrivate(root);
    // Folders only, never through a link: a 0700 folder keeps what it holds from others.
    QDirIterator below(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (below.hasNext())
        (void)FileManager::makePrivate(below.next());
}

QString Paths::documentsDirectory() {
    return ensureDirectory(join(dataRoot(), QStringLiteral("Documents")));
}

QString Paths::libraryDirectory() {
    return ensureDirectory(join(dataRoot(), QStringLiteral("Library")));
}

QString Paths::cachesDirectory() {
    return ensureDirectory(join(libraryDirectory(), QStringLiteral("Caches")));
}

QString Paths::temporaryDirectory() {
    return ensureDirectory(join(dataRoot(), QStringLiteral("tmp")));
}

} // namespace fnd
