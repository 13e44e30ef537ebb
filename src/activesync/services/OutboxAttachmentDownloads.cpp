/*
 * Holds the one process-wide downloads object that the send operation uses, with a mutex guarding
 * the pointer to it. shared() builds the default on first use and again after install(nullptr).
 */
#include "activesync/services/OutboxAttachmentDownloads.h"

#include "activesync/ascontroller/ASController.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"

#include <mutex>

namespace {

std::mutex outboxDownloadsMutex;
std::shared_ptr<OutboxAttachmentDownloads> outboxDownloadsInstalled;

} // namespace

std::vector<std::shared_ptr<FileAttachment>>
OutboxAttachmentDownloads::unDownloadedAttachments(const MessageItem& message) {
    return message.unDownloadedAttachments();
}

// Ends at once with null and an error, so none of the three callbacks runs.
std::shared_ptr<OutboxAttachmentDownload>
OutboxAttachmentDownloads::downloadAttachment(const QString&, const std::shared_ptr<FileAttachment>&,
                                              fnd::Block, FailureCallback, fnd::Block, fnd::Error* error) {
    fnd::setError(error, ASControllerErrors::controllerFileAttachmentDownloadError());
    return nullptr;
}

std::shared_ptr<OutboxAttachmentDownloads> OutboxAttachmentDownloads::shared() {
    std::lock_guard lock(outboxDownloadsMutex);
    if (!outboxDownloadsInstalled)
        outboxDownloadsInstalled = std::make_shared<OutboxAttachmentDownloads>();
    // The copy keeps the object alive for its caller even if install() replaces it meanwhile.
    return outboxDownloadsInstalled;
}

void OutboxAttachmentDownloads::install(std::shared_ptr<OutboxAttachmentDownloads> downloads) {
    std::lock_guard lock(outboxDownloadsMutex);
    outboxDownloadsInstalled = std::move(downloads);
}
