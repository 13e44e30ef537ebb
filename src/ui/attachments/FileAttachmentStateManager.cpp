/*
 * Decides which offline attachments the current policy lets stay and clears out the others in the
 * background. The policy number becomes a count of days, the days a cut-off date, and the date
 * picks the attachments. Both purges go through one queued job that selects, unmarks, deletes,
 * saves once and then reports on the main queue. The policy is read again at each use, so a queued
 * clean-up follows the value in force when it runs.
 */
#include "ui/attachments/FileAttachmentStateManager.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/DateCalculation.h"

using namespace Qt::StringLiterals;

namespace {

// Zero means only that no day count applies: policies 1 and 5 both give it, as does an unknown
// value, so callers that must tell "not allowed" apart test for 1 themselves.
int daysKept(int policy) {
    switch (policy) {
    case 2:
        return 30;
    case 3:
        return 60;
    case 4:
        return 90;
    default:
        return 0;
    }
}

} // namespace

FileAttachmentStateManager::FileAttachmentStateManager(
    std::function<bool()> storeIsThere, std::function<store::ManagedObjectContextPtr()> workerContext)
    : storeIsThere_(std::move(storeIsThere))
    , workerContext_(std::move(workerContext)) {
    // One operation at a time keeps two clean-ups from changing the same attachments in separate
    // contexts.
    operationQueue_.setMaxConcurrentOperationCount(1);
}

FileAttachmentStateManager::~FileAttachmentStateManager() = default;

bool FileAttachmentStateManager::isOfflineDocumentAllowed() {
    return ZulManager::offlineDocumentPolicyValue() != 1;
}

bool FileAttachmentStateManager::isOfflineDocumentTimeBound() {
    return daysKept(ZulManager::offlineDocumentPolicyValue()) > 0;
}

// Mail received before the returned date is expired, so distant future expires everything and
// distant past nothing. Under policy 2, 30 June gives 31 May.
fnd::Date FileAttachmentStateManager::attachmentExpirationDateFromOfflineDocumentPolicy() {
    const int policy = ZulManager::offlineDocumentPolicyValue();
    if (policy == 1)
        return fnd::Date::distantFuture();
    if (const int days = daysKept(policy))
        return DateCalculation::dateByAddingDaysToDateInCalendar(-days, fnd::Date::now())
            .value_or(fnd::Date::now());
    return fnd::Date::distantPast();
}

QString FileAttachmentStateManager::offlineDocumentPolicyText() {
    const int days = daysKept(ZulManager::offlineDocumentPolicyValue());
    return days ? fnd::localized(u"%1 days"_s).arg(days) : QString();
}

void FileAttachmentStateManager::purgeAllOfflineFilesWithCompletionBlock(std::function<void()> completion) {
    queueCleanup(OfflineFileCleanupAll, std::move(completion));
}

void FileAttachmentStateManager::purgeAllExpiredOfflineAttachments() {
    // The cut-off under policy 5 would select nothing anyway; returning here spares a worker
    // context and a fetch.
    if (ZulManager::offlineDocumentPolicyValue() == 5)
        return;
    queueCleanup(OfflineFileCleanupExpired, nullptr);
}

void FileAttachmentStateManager::startPurgingExpiredOfflineAttachments() {
    // The store is built by its first user; a purge alone does not build it.
    const auto purgeWhenStored = [weak = weak_from_this()] {
        // The weak pointer lets the manager go away while the observer is registered. The store is
        // checked again at each activation, so a purge skipped at launch can run later.
        const auto manager = weak.lock();
        if (manager && manager->storeIsThere_ && manager->storeIsThere_())
            manager->purgeAllExpiredOfflineAttachments();
    };
    purgeWhenStored();
    becomeActiveToken_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), nullptr, fnd::DispatchQueue::main(),
        [purgeWhenStored](const fnd::Notification&) { purgeWhenStored(); });
}

// On the main thread a return after the 60-second limit does not mean the queue is empty; other
// threads wait without a limit.
void FileAttachmentStateManager::waitUntilCleanupsAreDone() {
    // A clean-up's save is merged into the main context on the main thread: waiting there serves it.
    if (fnd::DispatchQueue::isMainThread())
        fnd::MainLoop::runUntil([this] { return operationQueue_.operationCount() == 0; }, 60);
    else
        operationQueue_.waitUntilAllOperationsAreFinished();
}

std::vector<std::shared_ptr<FileAttachment>>
FileAttachmentStateManager::attachmentsForSubmissionReason(unsigned reason,
                                                           const store::ManagedObjectContextPtr& context) {
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    if (!account)
        return {};
    auto offline =
        FileAttachment::offlineFileAttachmentsForAccount(account).value_or(FileAttachment::Attachments());
    if (reason == OfflineFileCleanupAll)
        return offline;
    // An unknown reason selects nothing, so a wrong value cannot delete files.
    if (reason != OfflineFileCleanupExpired)
        return {};
    const fnd::Date expiration = attachmentExpirationDateFromOfflineDocumentPolicy();
    std::vector<std::shared_ptr<FileAttachment>> expired;
    // An attachment without a received date is kept, and so is one received exactly at the
    // cut-off.
    for (const auto& attachment : offline)
        if (const auto received = attachment->dateTimeReceived(); received && *received < expiration)
            expired.push_back(attachment);
    return expired;
}

void FileAttachmentStateManager::unmarkAndDeleteUnreferenced(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments,
    const store::ManagedObjectContextPtr& context) {
    for (const auto& attachment : attachments) {
        // The flag is written only where it is set, so an attachment already unmarked is not
        // written to.
        if (attachment->isMarkedForOfflineValue())
            attachment->setIsMarkedForOfflineValue(false);
        // An attachment that is still referred to loses only its mark. Without a context nothing
        // is deleted.
        if (!attachment->hasActiveRelationships() && context)
            context->deleteObject(attachment);
    }
}

void FileAttachmentStateManager::queueCleanup(unsigned reason, std::function<void()> completion) {
    // The job copies the context maker and calls only static functions, so it does not depend on
    // the manager's members.
    operationQueue_.addOperationWithBlock(
        [reason, make = workerContext_, completion = std::move(completion)] {
            // The context is made inside the job, on the queue that uses it, not on the caller's
            // thread.
            const auto context = make ? make() : nullptr;
            if (context) {
                unmarkAndDeleteUnreferenced(attachmentsForSubmissionReason(reason, context), context);
                if (context->hasChanges())
                    StoreLog::saveContext(context);
            }
            // Runs after the save, and also when there was no context: it tells that the clean-up
            // is over, not that files were removed.
            if (completion)
                fnd::dispatchMainAsyncSafe(completion);
        });
}
