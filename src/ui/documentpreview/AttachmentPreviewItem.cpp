/*
 * Describes one attachment for the preview and sorts it into media, plain text or image by MIME
 * type and file extension. The constructor only stores its values and blocks and runs none of
 * them. The two static factories supply a matching pair of blocks, one making a hand-over copy of
 * the file and the other deleting it.
 */
#include "ui/documentpreview/AttachmentPreviewItem.h"

#include "mail/FileManagerAttachments.h"
#include "management/dataprotection/DataProtectionManager.h"

#include <QtCore/QFileInfo>

AttachmentPreviewItem::AttachmentPreviewItem(fnd::Url attachmentUrl, QString sha256, QString displayName,
                                             QString mimeType, bool shareActionsEnabled,
                                             std::optional<store::ManagedObjectID> attachmentID,
                                             CompletedBlock onDocumentPreviewCompleted,
                                             CreateCopyBlock createUnobfuscatedFile,
                                             DeleteCopyBlock deleteUnobfuscatedFile)
    : attachmentUrl_(std::move(attachmentUrl))
    , sha256_(std::move(sha256))
    , displayName_(std::move(displayName))
    , mimeType_(std::move(mimeType))
    , shareInteractionsEnabled_(shareActionsEnabled)
    , attachmentID_(std::move(attachmentID))
    , completed_(std::move(onDocumentPreviewCompleted))
    , createCopy_(std::move(createUnobfuscatedFile))
    , deleteCopy_(std::move(deleteUnobfuscatedFile)) {}

const QStringList& AttachmentPreviewItem::knownMediaExtensions() {
    // Entries are lower case and without a dot, because the lookup compares them with a
    // lower-cased suffix.
    static const QStringList extensions{QStringLiteral("wma"), QStringLiteral("wav"), QStringLiteral("mp3"),
                                        QStringLiteral("mp4"), QStringLiteral("m4a"), QStringLiteral("mov"),
                                        QStringLiteral("mkv"), QStringLiteral("mid"), QStringLiteral("flac"),
                                        QStringLiteral("avi"), QStringLiteral("3gp"), QStringLiteral("3gpp"),
                                        QStringLiteral("flv"), QStringLiteral("aac")};
    return extensions;
}

bool AttachmentPreviewItem::isKnownMediaFileType() const {
    // An audio type is enough by itself, even for a file without an extension. Everything else,
    // video types included, is decided by the extension in the URL's path.
    if (!mimeType_.isNull() && mimeType_.contains(u"audio/", Qt::CaseInsensitive))
        return true;
    return StringMediaExtension::hasKnownMediaFileExtension(attachmentUrl_.path());
}

bool AttachmentPreviewItem::hasPlainTextMimeType() const {
    // An exact comparison, unlike the two others: a type with parameters, such as "text/plain;
    // charset=utf-8", gives false.
    return mimeType_ == u"text/plain";
}

bool AttachmentPreviewItem::hasImageMimeType() const {
    return !mimeType_.isEmpty() && mimeType_.startsWith(u"image/", Qt::CaseInsensitive);
}

AttachmentPreviewItem::CreateCopyBlock AttachmentPreviewItem::handOverCopyBlock() {
    // Captures nothing, so the block may outlive the item it is given to.
    return [](const fnd::Url& source, const QString& fileName) {
        return FileManagerAttachments::copyFileForHandOverWithSourceURL(
            source, fileName,
            DataProtectionManager::defaultFileProtectionValueForFileCategory(
                FileCategoryUnObfuscatedOpenInAttachment));
    };
}

AttachmentPreviewItem::DeleteCopyBlock AttachmentPreviewItem::handOverCopyDeleteBlock() {
    return [](const std::optional<fnd::Url>& copy) {
        // With no URL there is no copy to remove, and the block does nothing.
        if (copy)
            FileManagerAttachments::deleteHandOverCopyAtURL(*copy);
    };
}

namespace StringMediaExtension {
bool hasKnownMediaFileExtension(const QString& path) {
    // Only the part after the last dot counts: "Song.MP3" gives "mp3" and matches, "song.mp3.zip"
    // gives "zip" and doesn't, and a name without a dot gives an empty suffix, which is not in the
    // list.
    return AttachmentPreviewItem::knownMediaExtensions().contains(QFileInfo(path).suffix().toLower());
}
} // namespace StringMediaExtension
