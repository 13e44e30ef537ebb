// The entries of one folder level of a zip archive, as the zip browser lists them: files and folders
// (folders the archive lists only through their files are made up), with the choice of the encoding of
// entry names, the look-up of an entry for extraction, and extraction with or without a password.
//
// - Names: the archive's UTF-8 flag, else the first candidate of LocaleUtils::stringEncodingArray()
//   under which every name decodes (reported to analytics); "__MACOSX" entries and ".DS_Store" files
//   are left out.
// - Levels: level 0 is the archive's root; level n lists what lies directly inside the folder whose
//   path (n components) is given, compared component by component, so two folders of one name at one
//   depth keep their own contents; a folder listed both through its own entry and through its files is
//   one item.
// - Extraction streams the entry through ZipReader's limits (entry size, total size, compression
//   ratio, free space) into a temporary file renamed into place: a cut, a wrong password or a failure
//   leaves nothing at the target. The extracted bytes' SHA-256 is recorded.
#pragma once

#include "logging/ZipArchive.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Image.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

inline const QString kZipFileErrorDomain = QStringLiteral("com.tovrin.mail.zipfile");
enum ZipFileErrorCode : qint64 {
    ZipFileErrorNoPasswordOrTarget = 1,
    ZipFileErrorEntryNotFound = 2,
};

// An entry of an archive with its name decoded.
struct ZipNamedEntry {
    ZipEntry entry;
    QString name;
};

class ZipPreviewItem;
using ZipPreviewItemPtr = std::shared_ptr<ZipPreviewItem>;

class ZipPreviewItem {
public:
    using EncodingReport = std::function<void(fnd::StringEncoding encoding)>;

    QString title;
    QString path; // the entry's name; for a made-up folder, its path inside the archive
    QString sourceZipPath;
    bool folder = false;
    bool zipFile = false;
    bool passwordProtected = false;
    qint64 size = 0;
    fnd::Date timeStamp;
    QString password;
    std::optional<fnd::Url> extractedFilePath;
    QString sha256;
    bool shareInteractionsEnabled = true;
    // Told the encoding the archive's names were read in (the analytics' ZIP encoding event; none:
    // not told). Handed on to the items of the levels below and used when the entry is extracted.
    EncodingReport reportEncoding;

    // A fresh name (a new UUID with the title's extension) for the entry on disk, made once.
    const QString& obfuscatedTitle();
    bool isExtracted() const;
    ui::Image image() const;
    QString sizeAsString() const;
    QString timeStampAsString() const;
    QString detailText() const;
    // The MIME type of the extracted file's extension; nothing before extraction.
    std::optional<QString> mimeType() const;

    // The items of one level; empty when the path is empty, the archive cannot be read or lists
    // nothing. `parentPath` is the folder's path (ignored at level 0).
    // `reportEncoding` is told the encoding the names were read in, and given to the items.
    static std::vector<ZipPreviewItemPtr> zipEntriesAtLevel(qint64 level, const QString& archivePath,
                                                            const QString& parentPath,
                                                            const EncodingReport& reportEncoding = {});
    // The archive's entries (without the system folders) decoded with the chosen encoding (told
    // to `reportEncoding` too).
    static std::vector<ZipNamedEntry> enumerateFilesAtPath(const QString& archivePath,
                                                           fnd::StringEncoding* chosen = nullptr,
                                                           const EncodingReport& reportEncoding = {});
    // The entry whose decoded name is the item's path, with the reader that has it open.
    struct FoundEntry {
        std::unique_ptr<ZipReader> reader;
        ZipEntry entry;
    };
    static std::optional<FoundEntry> archiveEntryForPreviewItem(const ZipPreviewItem& item,
                                                                const ZipLimits& limits = {});

    // The items directly inside this folder (this folder's path as the parent), sharing its switch.
    std::vector<ZipPreviewItemPtr> childItemsAtLevel(qint64 level) const;
    // The preview item of the extracted entry; null before extraction.
    AttachmentPreviewItemPtr documentPreviewItem() const;

    // Extracts the entry (without a password) to `target`, with the protection of extracted zip
    // items; sets extractedFilePath and sha256 on success, clears extractedFilePath on failure.
    fnd::Status extractContentsToURL(const fnd::Url& target, const ZipLimits& limits = {});
    // The same with `password`: code 1 without a password or a target, code 2 when the entry is not
    // found, else the reader's error (ZipErrorWrongPassword for a wrong password).
    bool extractPasswordProtectedContentsToURL(const std::optional<fnd::Url>& target, fnd::Error* error,
                                               const ZipLimits& limits = {});

private:
    fnd::Status extract(const fnd::Url& target, const QString& password, const ZipLimits& limits);
    QString obfuscatedTitle_;
};

namespace ZipPreviewItems {
// The items' sizes added up as a file size ("1.2 MB"); nothing when they add up to 0.
std::optional<QString> sizeAsString(const std::vector<ZipPreviewItemPtr>& items);
} // namespace ZipPreviewItems
