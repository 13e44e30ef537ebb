/*
 * Decides whether attachments may be kept offline, carries out the change and tells the user
 * through alerts when it cannot be done. Marking runs the policy and space checks, then the store
 * change, then the missing downloads; a failure at one step keeps the later ones from running.
 * Unmarking goes straight to the store unless an attachment has lost its message, in which case
 * the change waits for the user's answer. Nothing is kept between calls: what the answer needs
 * travels in the alert's handler.
 */
#include "ui/attachments/OfflineAttachmentActions.h"

#include "logging/TvnLog.h"
#include "mail/ErrorOfflineAttachments.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/ViewController.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/toolkit/AlertUtils.h"
#include "util/FileManagerUtils.h"

using namespace Qt::StringLiterals;

namespace OfflineAttachmentActions {

namespace {

void present(ui::ViewController& screen, const std::shared_ptr<ui::AlertController>& alert) {
    logUserAlert(alert->title(), alert->message());
    screen.presentViewController(alert, true);
}

} // namespace

// Walks the list once, adding up the bytes still to fetch while looking for expired files; an
// expired file outranks a lack of space. With 300 and 500 bytes to fetch and 700 free, 700 < 800
// gives the space error; with exactly 800 free the files fit.
std::optional<fnd::Error> markingError(const Attachments& attachments, std::optional<fnd::Date> expiration,
                                       quint64 freeBytes) {
    quint64 needed = 0;
    std::optional<fnd::Error> error;
    for (const auto& attachment : attachments) {
        // A negative estimate counts as 0, because the cast to quint64 would turn it into a huge
        // number.
        if (!attachment->downloadDidCompleteSucessfullyValue())
            needed += quint64(std::max(0, attachment->estimatedDataSizeValue()));
        if (!attachment->attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(expiration)) {
            // The first expired file sets the single-file error and the walk goes on; a second
            // replaces it and ends the walk. The sum may then be incomplete, but it is not read
            // once an error is set.
            if (error) {
                error = ErrorOfflineAttachments::offlineDocumentPolicyMultipleAttachmentExpiredError();
                break;
            }
            error = ErrorOfflineAttachments::offlineDocumentPolicyAttachmentExpiredError();
        }
    }
    if (!error && freeBytes < needed)
        error = ErrorOfflineAttachments::notEnoughFreeSpaceForMarkingAttachmentOfflineError();
    return error;
}

void markAttachmentsAsOffline(ui::ViewController& screen, const Attachments& attachments,
                              AttachmentChanges& changes, AttachmentDownloads& downloads) {
    if (attachments.empty())
        return;
    const std::optional<fnd::Date> expiration =
        FileAttachmentStateManager::isOfflineDocumentTimeBound()
            ? std::optional(FileAttachmentStateManager::attachmentExpirationDateFromOfflineDocumentPolicy())
            : std::nullopt;
    const double free = FileManagerUtils::freeDiskSpaceInBytes();
    // A zero or negative reading counts as no free space. Files that are all downloaded still pass
    // then, because 0 < 0 is false.
    if (const auto error = markingError(attachments, expiration, free > 0 ? quint64(free) : 0)) {
        const QString policy = FileAttachmentStateManager::offlineDocumentPolicyText();
        QString title;
        QString message;
        if (ErrorOfflineAttachments::isOfflineDocumentPolicyAttachmentExpiredError(*error)) {
            title = fnd::localized(u"Can't Save File"_s);
            message = fnd::format(fnd::localized(u"The attachment is more than %@ old."_s), policy);
        } else if (ErrorOfflineAttachments::isOfflineDocumentPolicyMultipleAttachmentExpiredError(*error)) {
            title = fnd::localized(u"Can't Save Files"_s);
            message = fnd::format(fnd::localized(u"Atleast one attachment is more than %@ old."_s), policy);
        } else {
            title = fnd::localized(u"Storage Full"_s);
            message =
                fnd::localized(u"The attachment could not be downloaded because there isn't enough space "
                               "available on your device, You can manage your storage in settings."_s);
        }
        present(screen, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
        return;
    }
    // The store change comes before the downloads, so a refused change starts none of them.
    if (const auto marked = changes.markOffline(attachments); !marked) {
        presentAttachmentChangeFailedAlert(screen, marked.error());
        return;
    }
    for (const auto& attachment : attachments)
        if (!attachment->downloadDidCompleteSucessfullyValue())
            downloads.startDownload(attachment);
}

bool containsOrphanedAttachments(const Attachments& attachments) {
    for (const auto& attachment : attachments)
        if (!attachment->inverseMessageItem())
            return true;
    return false;
}

namespace {

void unmark(ui::ViewController& screen, const Attachments& attachments, AttachmentChanges& changes,
            const std::function<void()>& completion) {
    // After a failed change the completion is not run, so a caller can take its call as proof of
    // removal.
    if (const auto unmarked = changes.unmarkOffline(attachments); !unmarked) {
        presentAttachmentChangeFailedAlert(screen, unmarked.error());
        return;
    }
    if (completion)
        completion();
}

} // namespace

void markAttachmentsAsNotOffline(ui::ViewController& screen, const Attachments& attachments,
                                 const std::shared_ptr<AttachmentChanges>& changes,
                                 std::function<void()> completion) {
    if (attachments.empty() || !changes)
        return;
    if (!containsOrphanedAttachments(attachments)) {
        // No file is lost from the device's list of messages here, so no question is asked; the
        // empty function means the caller's completion is dropped on this path.
        unmark(screen, attachments, *changes, {});
        return;
    }
    const bool one = attachments.size() <= 1;
    auto alert = AlertControllerUtils::alertControllerWithCancelActionFromTitle(
        one ? fnd::localized(u"Remove Offline File?"_s) : fnd::localized(u"Remove Offline Files?"_s),
        one ? fnd::localized(
                  u"You will no longer have access to the file on this device. Do you still want to "
                  "remove it?"_s)
            : fnd::localized(
                  u"You will no longer have access to these files on this device. Do you still want to "
                  "remove them?"_s),
        fnd::localized(u"Remove File"_s),
        [weak = screen.weak_from_this(), attachments, changes,
         completion = std::move(completion)](ui::AlertAction&) {
            // The handler holds the list and the changes service itself but the screen only
            // weakly. If the screen is gone when the user confirms, nothing is unmarked and the
            // completion does not run.
            if (const auto shown = weak.lock())
                unmark(*shown, attachments, *changes, completion);
        });
    present(screen, alert);
}

} // namespace OfflineAttachmentActions
