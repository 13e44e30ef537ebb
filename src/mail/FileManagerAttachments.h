// NSFileManager(Attachments): the attachment store, Documents/"mailattachments" (files under names
// that do not reveal the attachments'), and the folder of plain copies under their display names,
// Documents/"mailattachmentsunobfuscated", that other applications are handed.
//
// Names that come from outside (a sender's file name, a display name) are made one safe file name
// first (fnd::safeFileName: no control or bidirectional characters, no path separators, at most 255
// UTF-8 bytes); a base name with nothing usable left gets a new UUID. Every file is created with the
// protection class given.
#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <memory>
#include <optional>

namespace FileManagerAttachments {

inline const QString kMailAttachmentsDirectory = QStringLiteral("mailattachments");
inline const QString kUnobfuscatedAttachmentsDirectory = QStringLiteral("mailattachmentsunobfuscated");

// The absolute path of a Documents-relative path; "" for an empty path or one that leaves Documents.
QString absolutePathForRelativePath(const QString& relativePath);

// An empty file named after the base name (a fresh unique name when it is empty or unusable) in the
// attachment store; its Documents-relative path ("mailattachments/NAME"), the absolute path in
// `absolutePath`. Null (logged "createFileAtPath to path %@ failed") when it cannot be created.
QString createMailAttachmentFileWithBaseName(const QString& baseName, QString* absolutePath,
                                             std::optional<fnd::FileProtection> protection);
// Moves the file into the attachment store under the base name and gives it the protection; its
// relative path, or null (logged) when the move or the protection fails.
QString createMailAttachmentWithBaseName(const QString& baseName, const QString& sourceFilePath,
                                         std::optional<fnd::FileProtection> protection,
                                         QString* absolutePath);
// An empty protected file under an obfuscated name (StringUtils::obfuscatedFileName: a new UUID with
// the display name's extension when it has one of at most fnd::kMaxFileNameExtensionLength units),
// opened for writing; null when it cannot be created or opened (a new file that cannot be opened is
// removed again).
std::unique_ptr<QFile>
fileHandleForWritingDataToAttachmentWithDisplayName(const QString& displayName,
                                                    std::optional<fnd::FileProtection> protection,
                                                    QString* relativePath, QString* absolutePath);
// A plain copy of the file under its display name, made safe, in the folder of plain copies; nothing
// (logged) when no usable name is left or the copy fails, also when a file of that name is already
// there.
std::optional<fnd::Url>
copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(const fnd::Url& sourceUrl, const QString& fileName,
                                                      std::optional<fnd::FileProtection> protection);
// A plain copy for one hand-over to another application: the file under its display name, made
// safe, in a folder of its own (a new UUID) inside the folder of plain copies, so that hand-overs
// never share or remove each other's copies. Nothing (logged) when no usable name is left or the
// copy fails.
std::optional<fnd::Url> copyFileForHandOverWithSourceURL(const fnd::Url& sourceUrl, const QString& fileName,
                                                         std::optional<fnd::FileProtection> protection);
// Removes the folder of one hand-over's copy, at once; a URL that names no such copy is left alone.
void deleteHandOverCopyAtURL(const fnd::Url& copyUrl);
void deleteFileAttachmentsDirectory();
// Removes the folder of plain copies on a global queue.
void deleteUnobfuscatedAttachmentsDirectory();

} // namespace FileManagerAttachments
