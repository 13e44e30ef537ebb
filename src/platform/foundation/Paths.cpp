#include "platform/foundation/Paths.h"

#include <QtCore/QDir>

#include <sys/stat.h>

namespace fnd {

namespace {
QString ensureDirectory(const QString& path) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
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
        if (base.isEmpty())
            base = join(QDir::homePath(), QStringLiteral(".local/share"));
        root = join(base, QStringLiteral("Vesquor"));
    }
    return ensureDirectory(QDir::cleanPath(root));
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
