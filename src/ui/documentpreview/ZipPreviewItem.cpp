/*
 * Turns the flat entry list of a zip archive into the items of one folder level, and later finds
 * an item's entry again to extract it. Items hold no open reader: the archive path and the decoded
 * name are the link back, so extraction opens the archive afresh and searches for that name. It
 * records the file's path and digest; the MIME type and the document preview item exist only while
 * that path is set.
 */
#include "ui/documentpreview/ZipPreviewItem.h"

#include "logging/TvnLog.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NumberFormatter.h"
#include "ui/toolkit/ImageUtils.h"
#include "util/DateCategory.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>

namespace {

bool isSystemEntry(const QString& name) {
    return name.contains(u"__MACOSX") || name.contains(u".DS_Store");
}

// A name flagged as UTF-8 ignores the candidate converter, so only unflagged names can tell the
// candidate encodings apart. No value means the bytes do not decode.
std::optional<QString> decodedName(const ZipEntry& entry, const fnd::CharsetConverter& converter) {
    if (entry.utf8Name) {
        const auto utf8 = fnd::CharsetConverter::create(fnd::kUTF8StringEncoding);
        if (!utf8)
            return std::nullopt;
        auto name = utf8->decode(entry.rawName);
        return name ? std::optional<QString>(*name) : std::nullopt;
    }
    auto name = converter.decode(entry.rawName);
    return name ? std::optional<QString>(*name) : std::nullopt;
}

// Dropping empty parts makes "docs/" and "docs" the same one-component path, so directory entries
// and made-up folders compare alike.
QStringList componentsOf(const QString& name) {
    return name.split(u'/', Qt::SkipEmptyParts);
}

void tell(const ZipPreviewItem::EncodingReport& report, fnd::StringEncoding encoding) {
    if (report)
        report(encoding);
}

} // namespace

const QString& ZipPreviewItem::obfuscatedTitle() {
    if (obfuscatedTitle_.isEmpty())
        obfuscatedTitle_ = StringUtils::obfuscatedFileName(title);
    return obfuscatedTitle_;
}

// Asks the disk too: the path can still be set after the file was deleted, and mimeType and
// documentPreviewItem then still answer.
bool ZipPreviewItem::isExtracted() const {
    return extractedFilePath && QFileInfo::exists(extractedFilePath->path());
}

ui::Image ZipPreviewItem::image() const {
    if (folder)
        return ui::Image::imageNamed(QStringLiteral("ico_folder"));
    return ImageUtils::imageForFileWithExtension(QFileInfo(title).suffix());
}

QString ZipPreviewItem::sizeAsString() const {
    return fnd::ByteCountFormatter::stringFromByteCount(size, fnd::ByteCountFormatter::CountStyle::File);
}

QString ZipPreviewItem::timeStampAsString() const {
    if (DateCategory::dateType(timeStamp) == DateCategory::kDateTypeToday) {
        // Both formatters are built on first use and kept for the life of the process, so a long
        // list does not build one per row.
        static fnd::DateFormatter* time = [] {
            auto* formatter = new fnd::DateFormatter();
            formatter->setTimeStyle(fnd::DateFormatter::Style::Short);
            formatter->setDateStyle(fnd::DateFormatter::Style::None);
            return formatter;
        }();
        return time->stringFromDate(timeStamp);
    }
    static fnd::DateFormatter* date = [] {
        auto* formatter = new fnd::DateFormatter();
        formatter->setTimeStyle(fnd::DateFormatter::Style::None);
        formatter->setDateStyle(fnd::DateFormatter::Style::Short);
        return formatter;
    }();
    return date->stringFromDate(timeStamp);
}

QString ZipPreviewItem::detailText() const {
    return QStringLiteral("%1, %2").arg(sizeAsString(), timeStampAsString());
}

// Reads the extension from the file on disk, not from the title, so the extraction target has to
// keep the entry's extension.
std::optional<QString> ZipPreviewItem::mimeType() const {
    if (!extractedFilePath)
        return std::nullopt;
    return StringUtils::getMimeType(QFileInfo(extractedFilePath->path()).suffix());
}

// One name that does not decode rules out the whole candidate: if the second of three names fails,
// the next encoding starts again from the first. `chosen` and the report are set only when every
// name decoded, which an archive without entries meets at once.
std::vector<ZipNamedEntry> ZipPreviewItem::enumerateFilesAtPath(const QString& archivePath,
                                                                fnd::StringEncoding* chosen,
                                                                const EncodingReport& reportEncoding) {
    auto opened = ZipReader::open(archivePath);
    if (!opened) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot read the zip file %@: %@", archivePath, opened.error().description());
        return {};
    }
    std::vector<ZipNamedEntry> collected;
    for (const fnd::StringEncoding encoding : LocaleUtils::stringEncodingArray()) {
        auto converter = fnd::CharsetConverter::create(encoding);
        if (!converter)
            continue;
        collected.clear();
        bool all = true;
        for (const ZipEntry& entry : (*opened)->entries()) {
            const std::optional<QString> name = decodedName(entry, *converter);
            if (!name) {
                all = false;
                break;
            }
            // Filtered only after decoding, so system entries too count in the choice of the
            // encoding.
            if (!isSystemEntry(*name))
                collected.push_back({entry, *name});
        }
        if (all) {
            tell(reportEncoding, encoding);
            if (chosen)
                *chosen = encoding;
            return collected;
        }
    }
    return collected;
}

// With level 1 and parent "docs/", the entry "docs/a/b.txt" splits into docs, a, b.txt: the first
// matches the parent, the second is the title, and the third makes it a folder with path "docs/a".
// "docs/c.txt" ends at the title and becomes a file item.
std::vector<ZipPreviewItemPtr> ZipPreviewItem::zipEntriesAtLevel(qint64 level, const QString& archivePath,
                                                                 const QString& parentPath,
                                                                 const EncodingReport& reportEncoding) {
    if (archivePath.isEmpty() || (level > 0 && parentPath.isEmpty()))
        return {};
    const QStringList parent = componentsOf(parentPath).mid(0, level);
    if (parent.size() < level)
        return {};
    std::vector<ZipPreviewItemPtr> items;
    QHash<QString, ZipPreviewItemPtr> folders;
    for (const ZipNamedEntry& named : enumerateFilesAtPath(archivePath, nullptr, reportEncoding)) {
        const QStringList components = componentsOf(named.name);
        // The size test also drops the parent's own entry ("docs/" has one component, too few at
        // level 1) and guards the at(level) below.
        if (components.size() <= level || components.mid(0, level) != parent)
            continue;
        const QString title = components.at(level);
        if (components.size() == level + 1) {
            if (named.entry.isDirectory) {
                // The folder may already have been made from a file listed before it. That item is
                // updated in place, keeping its position, and its path turns from "docs" into
                // "docs/"; both work as a parent path.
                ZipPreviewItemPtr existing = folders.value(title);
                if (!existing) {
                    existing = std::make_shared<ZipPreviewItem>();
                    items.push_back(existing);
                    folders.insert(title, existing);
                }
                existing->title = title;
                existing->path = named.name;
                existing->folder = true;
                existing->timeStamp = named.entry.modified;
                existing->size = named.entry.uncompressedSize;
                existing->sourceZipPath = archivePath;
                existing->reportEncoding = reportEncoding;
                continue;
            }
            auto item = std::make_shared<ZipPreviewItem>();
            item->title = title;
            item->path = named.name;
            item->zipFile = StringUtils::hasZipFileExtension(title);
            item->timeStamp = named.entry.modified;
            item->size = named.entry.uncompressedSize;
            item->passwordProtected = named.entry.encrypted;
            item->sourceZipPath = archivePath;
            item->reportEncoding = reportEncoding;
            items.push_back(item);
            continue;
        }
        // Something deeper: the folder at this level that holds it.
        if (folders.contains(title))
            continue;
        auto made = std::make_shared<ZipPreviewItem>();
        made->title = title;
        made->path = QStringList(components.mid(0, level + 1)).join(u'/');
        // Size and time come from the first entry found beneath the folder, not from a sum; the
        // folder's own entry replaces them if it comes later.
        made->size = named.entry.uncompressedSize;
        made->timeStamp = named.entry.modified;
        made->folder = true;
        made->sourceZipPath = archivePath;
        made->reportEncoding = reportEncoding;
        items.push_back(made);
        folders.insert(title, made);
    }
    return items;
}

// Unlike the listing, this needs only one name to match: the first candidate under which an entry
// decodes to exactly the item's path wins, even if other names fail. The path must therefore stay
// as the listing made it.
std::optional<ZipPreviewItem::FoundEntry>
ZipPreviewItem::archiveEntryForPreviewItem(const ZipPreviewItem& item, const ZipLimits& limits) {
    for (const fnd::StringEncoding encoding : LocaleUtils::stringEncodingArray()) {
        auto converter = fnd::CharsetConverter::create(encoding);
        if (!converter)
            continue;
        auto opened = ZipReader::open(item.sourceZipPath, limits);
        if (!opened)
            return std::nullopt;
        for (const ZipEntry& entry : (*opened)->entries()) {
            const std::optional<QString> name = decodedName(entry, *converter);
            if (name && *name == item.path) {
                tell(item.reportEncoding, encoding);
                // Moving passes on ownership only; the reader itself stays in place, so `entry` is
                // still valid when it is copied here.
                return FoundEntry{std::move(*opened), entry};
            }
        }
    }
    return std::nullopt;
}

// `level` has to be the number of components in this folder's path, so 2 for "docs/a"; a larger
// one gives an empty list.
std::vector<ZipPreviewItemPtr> ZipPreviewItem::childItemsAtLevel(qint64 level) const {
    if (sourceZipPath.isEmpty())
        return {};
    auto children = zipEntriesAtLevel(level, sourceZipPath, path, reportEncoding);
    for (const auto& child : children)
        child->shareInteractionsEnabled = shareInteractionsEnabled;
    return children;
}

// Passes on the digest recorded at extraction, which the preview compares with its own copy on
// shared-device installs.
AttachmentPreviewItemPtr ZipPreviewItem::documentPreviewItem() const {
    if (!extractedFilePath)
        return nullptr;
    return std::make_shared<AttachmentPreviewItem>(
        *extractedFilePath, sha256, title, mimeType().value_or(QString()), shareInteractionsEnabled,
        std::nullopt, nullptr, AttachmentPreviewItem::handOverCopyBlock(),
        AttachmentPreviewItem::handOverCopyDeleteBlock());
}

// Shared by both public extractions; an empty `secret` stands for no password. Path and digest are
// stored only after the write succeeded. A failure clears the path, so no preview item can be made
// from an earlier extraction, while sha256 keeps its old value.
fnd::Status ZipPreviewItem::extract(const fnd::Url& target, const QString& secret, const ZipLimits& limits) {
    auto found = archiveEntryForPreviewItem(*this, limits);
    if (!found) {
        TVN_LOG(TVNLOG_ERROR, u"archiveEntryForPreviewItem failed - cannot extract this file");
        extractedFilePath.reset();
        return fnd::Error(kZipFileErrorDomain, ZipFileErrorEntryNotFound, {});
    }
    QString digest;
    const auto written = found->reader->extractEntryToFile(found->entry, secret, target.path(), &digest);
    if (!written) {
        extractedFilePath.reset();
        return written;
    }
    // Comes after the write because the protection is set on the file at its final path. The
    // result is discarded and does not change the outcome of the extraction.
    if (const auto protection = DataProtectionManager::defaultFileProtectionValueForFileCategory(
            FileCategoryExtractedZipFileItem))
        (void)fnd::FileManager::setProtection(target.path(), *protection);
    sha256 = digest;
    extractedFilePath = target;
    return {};
}

fnd::Status ZipPreviewItem::extractContentsToURL(const fnd::Url& target, const ZipLimits& limits) {
    const auto result = extract(target, QString(), limits);
    if (!result)
        TVN_LOG(TVNLOG_ERROR, u"Unarchiving %@ failed with error:%@", title, result.error().description());
    return result;
}

bool ZipPreviewItem::extractPasswordProtectedContentsToURL(const std::optional<fnd::Url>& target,
                                                           fnd::Error* error, const ZipLimits& limits) {
    // Rejected before the archive is opened, so extractedFilePath keeps its value here, unlike
    // after a failed extraction.
    if (!target || password.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"No password or target path passed to function - cannot extract");
        if (error)
            *error = fnd::Error(kZipFileErrorDomain, ZipFileErrorNoPasswordOrTarget, {});
        return false;
    }
    const auto result = extract(*target, password, limits);
    // On success `error` is left as it was, so callers must go by the returned bool.
    if (!result && error)
        *error = result.error();
    return result.ok();
}

namespace ZipPreviewItems {
// An empty list and a list of empty files both give nothing. Items must not be null.
std::optional<QString> sizeAsString(const std::vector<ZipPreviewItemPtr>& items) {
    qint64 total = 0;
    for (const auto& item : items)
        total += item->size;
    if (total == 0)
        return std::nullopt;
    return fnd::ByteCountFormatter::stringFromByteCount(total, fnd::ByteCountFormatter::CountStyle::File);
}
} // namespace ZipPreviewItems
