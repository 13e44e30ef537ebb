// What a screen that lists attachments hands to the document previews: the file to show, the digest
// recorded with it, the name the user sees, its MIME type, whether it may leave the application, the
// row behind it, and the blocks for attaching, closing and the plain-named copy handed to another
// application. Preview dispositions say where the preview was opened from.
//
// The media test decides between the media preview and the document preview: an audio MIME type
// (any case, anywhere in the type), else one of the media extensions; a video MIME type alone does
// not count.
#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

// Where a preview was opened from.
enum DocumentPreviewDisposition : unsigned {
    DocumentPreviewDispositionAttachmentList =
        0,                                 // a message's, event's or compose's list, or the zip browser
    DocumentPreviewDispositionBrowser = 1, // the attachments browser's own preview
    DocumentPreviewDispositionPicker = 2,  // the browser picking a file for compose ("Attach")
};

// The codes the preview reports to onDocumentPreviewCompletedBlock.
enum DocumentPreviewCompletion : unsigned {
    DocumentPreviewCompletionAttach = 0, // the user asked to attach this file
    DocumentPreviewCompletionClosed = 1, // the preview closed
};

class AttachmentPreviewItem {
public:
    using CompletedBlock = std::function<void(unsigned code)>;
    // Makes a copy of the file under `fileName` for handing to another application; its URL or
    // nothing.
    using CreateCopyBlock =
        std::function<std::optional<fnd::Url>(const fnd::Url& source, const QString& fileName)>;
    // Removes what the create block made for that copy.
    using DeleteCopyBlock = std::function<void(const std::optional<fnd::Url>& copy)>;

    AttachmentPreviewItem(fnd::Url attachmentUrl, QString sha256, QString displayName, QString mimeType,
                          bool shareActionsEnabled, std::optional<store::ManagedObjectID> attachmentID,
                          CompletedBlock onDocumentPreviewCompleted, CreateCopyBlock createUnobfuscatedFile,
                          DeleteCopyBlock deleteUnobfuscatedFile);

    const fnd::Url& attachmentUrl() const { return attachmentUrl_; }
    const QString& sha256() const { return sha256_; }
    void setSha256(const QString& sha256) { sha256_ = sha256; }
    const QString& displayName() const { return displayName_; }
    void setDisplayName(const QString& name) { displayName_ = name; }
    const QString& mimeType() const { return mimeType_; }
    void setMimeType(const QString& type) { mimeType_ = type; }
    bool shareInteractionsEnabled() const { return shareInteractionsEnabled_; }
    void setShareInteractionsEnabled(bool enabled) { shareInteractionsEnabled_ = enabled; }
    const std::optional<store::ManagedObjectID>& attachmentID() const { return attachmentID_; }
    const CompletedBlock& onDocumentPreviewCompletedBlock() const { return completed_; }
    const CreateCopyBlock& createUnobfuscatedFileBlock() const { return createCopy_; }
    const DeleteCopyBlock& deleteUnobfuscatedFileBlock() const { return deleteCopy_; }

    bool isKnownMediaFileType() const;
    // Exactly "text/plain" (case matters; a charset parameter makes it another type here).
    bool hasPlainTextMimeType() const;
    // Starts with "image/", any case.
    bool hasImageMimeType() const;

    // The 14 media extensions, lower case.
    static const QStringList& knownMediaExtensions();

    // The blocks every caller gives: a copy in a folder of its own per hand-over (with the
    // protection of plain copies handed to other applications), and the removal of that folder.
    static CreateCopyBlock handOverCopyBlock();
    static DeleteCopyBlock handOverCopyDeleteBlock();

private:
    fnd::Url attachmentUrl_;
    QString sha256_;
    QString displayName_;
    QString mimeType_;
    bool shareInteractionsEnabled_ = true;
    std::optional<store::ManagedObjectID> attachmentID_;
    CompletedBlock completed_;
    CreateCopyBlock createCopy_;
    DeleteCopyBlock deleteCopy_;
};

using AttachmentPreviewItemPtr = std::shared_ptr<AttachmentPreviewItem>;

namespace StringMediaExtension {
// Whether the lower-cased extension of the path or file name is a media extension.
bool hasKnownMediaFileExtension(const QString& path);
} // namespace StringMediaExtension
