/*
 * Builds paths and URLs below the Documents and temporary folders, removes folders inside
 * Documents and reads the free disk space. Folder locations are asked from fnd::Paths on each
 * call, so nothing is kept between calls. The checks on names work on the text of the path.
 */
#include "util/FileManagerUtils.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>

namespace {

// Compares whole components, so "a/../b" is caught while "a..b" is an ordinary name.
bool hasParentComponent(const QString& path) {
    const QStringList components = path.split(u'/');
    return components.contains(QStringLiteral(".."));
}

} // namespace

namespace FileManagerUtils {

fnd::Url applicationDocumentsDirectory() {
    return fnd::Url::fromFilePath(fnd::Paths::documentsDirectory());
}

std::optional<QString> absoluteFilePathForDocumentsRelativeFilePath(const QString& relativePath) {
    if (relativePath.isEmpty() || hasParentComponent(relativePath))
        return std::nullopt;
    return fnd::Paths::join(fnd::Paths::documentsDirectory(), relativePath);
}

fnd::Url temporaryFileUrlWithExtension(const QString& extension) {
    // A folder of its own for each call keeps files from different calls apart.
    const QString folder = fnd::Paths::join(fnd::Paths::temporaryDirectory(), fnd::createUuidString());
    (void)fnd::FileManager::createDirectory(folder, true);
    QString fileName = fnd::createUuidString();
    // The dot is added here, so the extension is passed without one: "txt" gives a name ending in
    // ".txt".
    if (!extension.isEmpty())
        fileName += u'.' + extension;
    return fnd::Url::fromFilePath(fnd::Paths::join(folder, fileName));
}

void deleteDocumentsSubFolderWithName(const QString& name) {
    if (name.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Attempt to pass empty folder name would result in documents directory being deleted");
        return;
    }
    // Both paths are cleaned before comparing, so that different spellings of one folder match. A
    // name such as "a/.." passes the empty test above but reduces to Documents itself and is
    // refused below.
    const QString documents = QDir::cleanPath(fnd::Paths::documentsDirectory());
    const QString path = fnd::Paths::join(fnd::Paths::documentsDirectory(), name);
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == documents) {
        TVN_LOG(TVNLOG_ERROR,
                u"Attempt to pass empty folder name would result in documents directory being deleted");
        return;
    }
    // The slash is part of the prefix so that a sibling whose name merely begins the same way,
    // such as "Documents2" beside "Documents", does not count as inside.
    if (!cleaned.startsWith(documents + u'/')) {
        TVN_LOG(TVNLOG_ERROR, u"Refusing to delete %@: it is not inside the documents directory", path);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Deleting directory at path %@", path);
    const fnd::Status removed = fnd::FileManager::removeItem(path);
    // A failed removal is only logged; the caller gets no sign of it.
    if (!removed) {
        const fnd::Error& error = removed.error();
        const QVariant userInfo(error.userInfo());
        TVN_LOG(
            TVNLOG_ERROR,
            u"Error in deleting the file attachments directory with error.domain=%@ and error.code = %ld, "
            u"error.userInfo=%@",
            error.domain(), error.code(), userInfo);
    }
}

double freeDiskSpaceInBytes() {
    // A result of 0 can mean a full disk as well as a failed query; callers cannot tell them
    // apart.
    const fnd::Result<qint64> free = fnd::FileManager::freeSpace(fnd::Paths::dataRoot());
    return free ? static_cast<double>(*free) : 0.0;
}

} // namespace FileManagerUtils
