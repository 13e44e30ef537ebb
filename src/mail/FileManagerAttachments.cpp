/*
 * Keeps attachment files in two folders under Documents: a store for mail attachments, and a
 * folder of plain copies under readable names for use outside the store. Files enter the store
 * either as a new empty file to be written through a handle or by moving in a finished file. Both
 * ways give back a path relative to Documents, which absolutePathForRelativePath turns into an
 * absolute one when the file is needed. Copies go the other way, from a source URL into the plain
 * folder, and are removed one hand-over at a time or all together. Failures are logged and
 * reported as a null or empty result, so callers must check what they get before using it.
 */
#include "mail/FileManagerAttachments.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SafeFileName.h"
#include "util/FileManagerUtils.h"
#include "util/StringUtils.h"

#include <QtCore/QFileInfo>

namespace FileManagerAttachments {

namespace {

QString attachmentsDirectory() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(), kMailAttachmentsDirectory);
}

QString unobfuscatedDirectory() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(), kUnobfuscatedAttachmentsDirectory);
}

// Called before each write, since either folder may have been deleted as a whole in the meantime.
// The hand-over copy passes a path two levels deep and relies on this one call to make the parent
// as well.
bool ensureDirectory(const QString& path, std::optional<fnd::FileProtection> protection) {
    const auto created = fnd::FileManager::createDirectory(path, true, protection);
    if (!created) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create directory %@: %@", path, created.error().description());
        return false;
    }
    return true;
}

} // namespace

// An empty string means the path could not be resolved.
QString absolutePathForRelativePath(const QString& relativePath) {
    return FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(relativePath).value_or(QString());
}

// Returns the path relative to Documents, or a null string on failure; absolutePath is optional
// and set only on success.
QString createMailAttachmentFileWithBaseName(const QString& baseName, QString* absolutePath,
                                             std::optional<fnd::FileProtection> protection) {
    // The new UUID is the fallback when the base name yields no usable file name, so this step
    // does not fail for want of a name.
    const QString name = fnd::safeFileName(baseName, fnd::createUuidString());
    if (!ensureDirectory(attachmentsDirectory(), protection))
        return {};
    const QString path = fnd::Paths::join(attachmentsDirectory(), name);
    // An empty file made in place: there is nothing to keep safe through a temporary file and its
    // syncs, which would hold up a download that is about to write the file.
    if (!fnd::FileManager::writeData(path, QByteArray(), protection, false)) {
        TVN_LOG(TVNLOG_ERROR, u"createFileAtPath to path %@ failed", path);
        return {};
    }
    if (absolutePath)
        *absolutePath = path;
    return fnd::Paths::join(kMailAttachmentsDirectory, name);
}

// Takes over the source file: after success it no longer exists at sourceFilePath. The result has
// the same form as that of createMailAttachmentFileWithBaseName.
QString createMailAttachmentWithBaseName(const QString& baseName, const QString& sourceFilePath,
                                         std::optional<fnd::FileProtection> protection,
                                         QString* absolutePath) {
    const QString name = fnd::safeFileName(baseName, fnd::createUuidString());
    if (!ensureDirectory(attachmentsDirectory(), protection))
        return {};
    const QString path = fnd::Paths::join(attachmentsDirectory(), name);
    const auto moved = fnd::FileManager::moveItem(sourceFilePath, path);
    if (!moved) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to move %@ to %@: %@", sourceFilePath, path,
                moved.error().description());
        return {};
    }
    // A file moved in keeps its mode: made owner-only like every attachment written here.
    (void)fnd::FileManager::makePrivate(path);
    // Here the protection is a condition of success: if it cannot be set, the caller gets a null
    // path. Without a requested protection the step is skipped.
    if (protection) {
        const auto protectedFile = fnd::FileManager::setProtection(path, *protection);
        if (!protectedFile) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to set the protection of %@: %@", path,
                    protectedFile.error().description());
            return {};
        }
    }
    if (absolutePath)
        *absolutePath = path;
    return fnd::Paths::join(kMailAttachmentsDirectory, name);
}

std::unique_ptr<QFile>
fileHandleForWritingDataToAttachmentWithDisplayName(const QString& displayName,
                                                    std::optional<fnd::FileProtection> protection,
                                                    QString* relativePath, QString* absolutePath) {
    // The name on disk is derived from the display name and differs from it, so the caller needs
    // relativePath to find the file again later.
    const QString name = StringUtils::obfuscatedFileName(displayName);
    QString path;
    const QString relative = createMailAttachmentFileWithBaseName(name, &path, protection);
    // Null, not empty, is the failure mark of the call above.
    if (relative.isNull())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    // The file was made empty just above: no truncation (after one, closing the file makes the file
    // system write the whole body out at once).
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The empty file is removed again after this, so a failed open leaves nothing behind in
        // the store. Neither output path has been set yet.
        TVN_LOG(TVNLOG_ERROR, u"Failed to open %@ for writing", path);
        (void)fnd::FileManager::removeItem(path);
        return nullptr;
    }
    if (relativePath)
        *relativePath = relative;
    if (absolutePath)
        *absolutePath = path;
    // The caller owns the open handle; destroying it closes the file but leaves it on disk.
    return file;
}

std::optional<fnd::Url>
copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(const fnd::Url& sourceUrl, const QString& fileName,
                                                      std::optional<fnd::FileProtection> protection) {
    // No fallback name is given here, unlike in the store: the copy is meant to carry a readable
    // name, so an unusable one ends the call instead of being replaced by a UUID.
    const QString name = fnd::safeFileName(fileName, QString());
    if (name.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No usable file name to copy the attachment under");
        return std::nullopt;
    }
    if (!ensureDirectory(unobfuscatedDirectory(), protection))
        return std::nullopt;
    // The copy lies directly in the plain folder, so two attachments with the same name map to the
    // same path. deleteHandOverCopyAtURL leaves such a copy alone; it goes with the whole folder.
    const QString path = fnd::Paths::join(unobfuscatedDirectory(), name);
    const auto copied = fnd::FileManager::copyItem(sourceUrl.path(), path);
    if (!copied) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to copy %@ to %@: %@", sourceUrl.path(), path,
                copied.error().description());
        return std::nullopt;
    }
    if (protection)
        (void)fnd::FileManager::setProtection(path, *protection);
    return fnd::Url::fromFilePath(path);
}

std::optional<fnd::Url> copyFileForHandOverWithSourceURL(const fnd::Url& sourceUrl, const QString& fileName,
                                                         std::optional<fnd::FileProtection> protection) {
    const QString name = fnd::safeFileName(fileName, QString());
    if (name.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No usable file name to copy the attachment under");
        return std::nullopt;
    }
    // A folder of its own for each hand-over lets two files called "report.pdf" exist side by side
    // with their names unchanged, and lets one be deleted without touching the other.
    const QString folder = fnd::Paths::join(unobfuscatedDirectory(), fnd::createUuidString());
    if (!ensureDirectory(folder, protection))
        return std::nullopt;
    const QString path = fnd::Paths::join(folder, name);
    const auto copied = fnd::FileManager::copyItem(sourceUrl.path(), path);
    if (!copied) {
        // The folder was made for this copy alone, so it is removed again when the copy fails.
        TVN_LOG(TVNLOG_ERROR, u"Failed to copy %@ to %@: %@", sourceUrl.path(), path,
                copied.error().description());
        (void)fnd::FileManager::removeItem(folder);
        return std::nullopt;
    }
    (void)fnd::FileManager::makePrivate(path);
    if (protection)
        (void)fnd::FileManager::setProtection(path, *protection);
    return fnd::Url::fromFilePath(path);
}

void deleteHandOverCopyAtURL(const fnd::Url& copyUrl) {
    // Canonical paths resolve symbolic links and ".." parts, so both sides compare in the same
    // form. They are empty for a path that does not exist, which ends the call below.
    const QString root = QFileInfo(unobfuscatedDirectory()).canonicalFilePath();
    // For <plain folder>/<UUID>/report.pdf this is the UUID folder, whose parent is the root, so
    // it is removed with its content. For <plain folder>/report.pdf it is the root itself, whose
    // parent is Documents, so nothing is removed.
    const QString folder = QFileInfo(QFileInfo(copyUrl.path()).path()).canonicalFilePath();
    // Only a hand-over's own folder, directly inside the folder of plain copies.
    if (root.isEmpty() || folder.isEmpty() || QFileInfo(folder).path() != root)
        return;
    if (const auto removed = fnd::FileManager::removeItem(folder); !removed)
        TVN_LOG(TVNLOG_ERROR, u"Failed to remove the hand-over folder %@: %@", folder,
                removed.error().description());
}

void deleteFileAttachmentsDirectory() {
    FileManagerUtils::deleteDocumentsSubFolderWithName(kMailAttachmentsDirectory);
}

// Returns before the deletion has run, so a caller cannot count on the folder being gone. A copy
// made shortly after the call may be deleted with it.
void deleteUnobfuscatedAttachmentsDirectory() {
    fnd::DispatchQueue::global()->async([] {
        // Made only when a file is handed to another application: at most starts there is none, and
        // nothing to delete (its removal would fail with "No such file or directory").
        if (!QFileInfo::exists(unobfuscatedDirectory()))
            return;
        FileManagerUtils::deleteDocumentsSubFolderWithName(kUnobfuscatedAttachmentsDirectory);
    });
}

} // namespace FileManagerAttachments
