/*
 * Writes attachment and sort changes to the store and turns failures into a Status that the
 * calling screen can show. Each write sets values on the objects in memory and then saves through
 * saveOrTakeBack, so a change lasts only if that save succeeds. Two further functions serve the
 * screens directly: one wraps the message screen hook for attached mails, the other presents and
 * logs a failed write.
 */
#include "ui/attachments/AttachmentServices.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ViewController.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace {

fnd::Status attachmentsGone() {
    return fnd::Error::withDescription(u"com.tovrin.mail.attachments"_s, 1,
                                       u"The attachment is no longer in the store."_s);
}

// The context's save; a failed one is logged and its changes taken back.
fnd::Status saveOrTakeBack(const store::ManagedObjectContextPtr& context) {
    // Without a context there is nothing to save through, and that is answered as an error, not as
    // a success.
    if (!context)
        return attachmentsGone();
    return StoreLog::saveOrRollBack(*context);
}

// The first attachment with a context decides for the whole list; null entries are passed over.
// The attachments of one call have to share a context, as only that one is saved.
store::ManagedObjectContextPtr contextOf(const AttachmentChanges::Attachments& attachments) {
    for (const auto& attachment : attachments)
        if (attachment && attachment->managedObjectContext())
            return attachment->managedObjectContext();
    return nullptr;
}

} // namespace

fnd::Status StoredAttachmentChanges::markOffline(const Attachments& attachments) {
    // Returns before contextOf, which finds no context in an empty list and would turn "nothing to
    // do" into an error.
    if (attachments.empty())
        return {};
    // Attachments already marked are not written again: of three with one marked, two are set.
    for (const auto& attachment : attachments)
        if (attachment && !attachment->isMarkedForOfflineValue())
            attachment->setIsMarkedForOfflineValue(true);
    return saveOrTakeBack(contextOf(attachments));
}

fnd::Status StoredAttachmentChanges::unmarkOffline(const Attachments& attachments) {
    if (attachments.empty())
        return {};
    // Taken before the call below, which may delete some of these attachments, so the save need
    // not ask a deleted object for its context.
    const auto context = contextOf(attachments);
    FileAttachmentStateManager::unmarkAndDeleteUnreferenced(attachments, context);
    return saveOrTakeBack(context);
}

fnd::Status StoredAttachmentChanges::clearOfflineMark(const std::shared_ptr<FileAttachment>& attachment) {
    if (!attachment)
        return attachmentsGone();
    if (attachment->isMarkedForOfflineValue())
        attachment->setIsMarkedForOfflineValue(false);
    return saveOrTakeBack(attachment->managedObjectContext());
}

fnd::Status StoredAttachmentChanges::setBrowserSort(TKExchangeAccount& account, const QString& sortKey,
                                                    bool ascending) {
    // Key and direction go into one save, so a failure takes back both.
    account.setFileAttachmentSortKey(sortKey);
    account.setFileAttachmentsSortOrderAscendingValue(ascending);
    return saveOrTakeBack(account.managedObjectContext());
}

std::function<AttachmentServices::ScreenPtr(const std::shared_ptr<MessageItem>&,
                                            const store::ManagedObjectContextPtr&,
                                            const std::shared_ptr<TKExchangeAccount>&)>
attachedMailScreenOpener(std::shared_ptr<const AttachmentServices> attachments) {
    // The returned function shares ownership of the services and may outlive its creator. The hook
    // is tested on each call, but the services pointer itself must not be null.
    return [attachments = std::move(attachments)](const std::shared_ptr<MessageItem>& message,
                                                  const store::ManagedObjectContextPtr& context,
                                                  const std::shared_ptr<TKExchangeAccount>& account) {
        return attachments->messageScreen ? attachments->messageScreen(message, context, account, true)
                                          : AttachmentServices::ScreenPtr();
    };
}

void presentAttachmentChangeFailedAlert(ui::ViewController& screen, const fnd::Error& error) {
    const QString title = fnd::localized(u"Couldn't Save the Change"_s);
    const QString message =
        fnd::localized(u"The change could not be stored on this device; the files show as they are."_s);
    logUserAlert(title, message);
    TVN_LOG(TVNLOG_ERROR, u"A change of the attachments could not be saved: %@", error.description());
    ViewControllerAlertController::presentAlertFromViewController(
        screen, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}
