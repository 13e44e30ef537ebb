// What the send operation asks of the attachment downloads: which attachments of a message still
// have to be downloaded before it can go out (the attachments of the message replied to or
// forwarded), and the download of one of them. The default finds the undownloaded attachments in
// the mail model and starts no download (the message then fails with the attachment status); the
// attachment download service installs its own with install().
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <vector>

class FileAttachment;
class MessageItem;

// A download in progress; cancel() ends it through its cancel callback.
class OutboxAttachmentDownload {
public:
    virtual ~OutboxAttachmentDownload() = default;
    virtual void cancel() = 0;
};

class OutboxAttachmentDownloads {
public:
    using FailureCallback = std::function<void(const fnd::Error&)>;

    virtual ~OutboxAttachmentDownloads() = default;

    // The attachments of the message that are not on the device yet.
    virtual std::vector<std::shared_ptr<FileAttachment>> unDownloadedAttachments(const MessageItem& message);
    // Starts the download of one attachment of the account; exactly one of the three callbacks runs
    // later, on any thread. Null with `error` set when the download cannot start.
    virtual std::shared_ptr<OutboxAttachmentDownload>
    downloadAttachment(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                       fnd::Block success, FailureCallback failure, fnd::Block cancelled, fnd::Error* error);

    static std::shared_ptr<OutboxAttachmentDownloads> shared();
    // Null puts the default back.
    static void install(std::shared_ptr<OutboxAttachmentDownloads> downloads);
};
