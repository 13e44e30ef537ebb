// Offline files: the offline-document policy and its rules, and the clean-up of offline files.
//
// The policy ("allowOfflineDocuments", ZulManager::offlineDocumentPolicyValue) is 1 (not allowed),
// 2, 3 or 4 (kept 30, 60 or 90 days after the mail was received) or 5 (no time limit; also an
// unmanaged install). An offline file received before the policy's expiration date is expired.
//
// A clean-up unmarks the logged-on account's offline files (all of them, or the expired ones only)
// and deletes those that nothing refers to any more (no message, no calendar item or exception).
// Clean-ups run one at a time, in the order asked, on the manager's own queue with a worker context
// of their own. The expired ones are cleaned up when the application starts and each time it
// becomes active (startPurgingExpiredOfflineAttachments), once the store is there. The application's
// composition makes the one manager, with what tells whether the store is there; the settings
// screen's removal of every offline file goes to it.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileAttachment;
namespace store {
class ManagedObjectContext;
}

enum OfflineFileCleanupReason : unsigned {
    OfflineFileCleanupAll = 0,
    OfflineFileCleanupExpired = 1,
};

class FileAttachmentStateManager : public std::enable_shared_from_this<FileAttachmentStateManager> {
public:
    // `storeIsThere` answers whether the store was built (a purge alone does not build it);
    // `workerContext` makes the context of one clean-up (null: the clean-up does nothing).
    FileAttachmentStateManager(std::function<bool()> storeIsThere,
                               std::function<store::ManagedObjectContextPtr()> workerContext);
    ~FileAttachmentStateManager();

    static bool isOfflineDocumentAllowed();
    static bool isOfflineDocumentTimeBound();
    // Distant future (not allowed), now minus 30/60/90 days, distant past (no limit).
    static fnd::Date attachmentExpirationDateFromOfflineDocumentPolicy();
    // "30 days", "60 days", "90 days", else empty.
    static QString offlineDocumentPolicyText();

    // Every offline file; `completion` runs on the main queue afterwards.
    void purgeAllOfflineFilesWithCompletionBlock(std::function<void()> completion);
    // The expired offline files; nothing under a policy without a time limit.
    void purgeAllExpiredOfflineAttachments();
    // The purge of expired files now (when the store is there) and whenever the application
    // becomes active.
    void startPurgingExpiredOfflineAttachments();
    // Waits until the clean-ups queued so far have run (tests); on the main thread it serves the main
    // loop meanwhile (for at most a minute).
    void waitUntilCleanupsAreDone();

    // The attachments a clean-up takes from `context`'s logged-on account.
    static std::vector<std::shared_ptr<FileAttachment>>
    attachmentsForSubmissionReason(unsigned reason,
                                   const std::shared_ptr<store::ManagedObjectContext>& context);
    // Unmarks the attachments and deletes those nothing refers to from `context`, unsaved.
    static void unmarkAndDeleteUnreferenced(const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                            const std::shared_ptr<store::ManagedObjectContext>& context);

private:
    void queueCleanup(unsigned reason, std::function<void()> completion);

    std::function<bool()> storeIsThere_;
    std::function<store::ManagedObjectContextPtr()> workerContext_;
    fnd::OperationQueue operationQueue_;
    fnd::ObserverToken becomeActiveToken_;
};
