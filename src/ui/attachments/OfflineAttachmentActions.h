// Marking attachments as offline files and unmarking them, on the screen that asks (the browser, the
// document preview's toolbar): the policy and free-space checks with their alerts, the downloads
// the marked files still need, and the question before an offline file whose message is gone is
// removed from the device. The store writes go to the attachment screens' changes service; one that
// fails is told with its alert. Main thread, with the main context of the attachments given.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AttachmentChanges;
class AttachmentDownloads;
class FileAttachment;
namespace ui {
class ViewController;
}

namespace OfflineAttachmentActions {

using Attachments = std::vector<std::shared_ptr<FileAttachment>>;

// Why the attachments cannot be marked: one (code 1) or a second (code 2) attachment older than the
// policy allows, else too little free space for those not yet downloaded (code 0); nothing when
// they can. `expiration` is nothing without a time limit.
std::optional<fnd::Error> markingError(const Attachments& attachments, std::optional<fnd::Date> expiration,
                                       quint64 freeBytes);
// Marks them (with the downloads they still need), or presents the alert of the error.
void markAttachmentsAsOffline(ui::ViewController& screen, const Attachments& attachments,
                              AttachmentChanges& changes, AttachmentDownloads& downloads);
// Unmarks them; asks first when one has no message (removing it then deletes it), and runs
// `completion` only after such a confirmed removal.
void markAttachmentsAsNotOffline(ui::ViewController& screen, const Attachments& attachments,
                                 const std::shared_ptr<AttachmentChanges>& changes,
                                 std::function<void()> completion = {});
// Whether one of them has no message.
bool containsOrphanedAttachments(const Attachments& attachments);

} // namespace OfflineAttachmentActions
