// ClientChangePushService: the process-wide service that carries changes made on the device (read
// and flag state, deletions, contact edits, locally answered meetings, pending moves) to the server
// without waiting for the next regular sync, and keeps the ping of the logged-on account alive.
//
// A repeating 10 s timer schedules one tick on the service's serial queue; a tick works for the
// logged-on account only:
//   1. when the client-change flag is set, it clears the flag, sends pending moves and syncs every
//      folder that holds a local change; when that fails the flag is set again, so a change made
//      while the push ran is never lost with the flag;
//   2. the ping watchdog: at most once per 90 s it asks the controller for a ping (ignored there
//      while a ping is outstanding or a sync runs);
//   3. with rights management enabled by policy, at most once per 120 s it purges the body and
//      attachments of every protected message whose licence has expired.
//
// The controller calls go through `Dependencies` (the account controller by default), so that a
// test can watch them.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TKExchangeAccount;
class TKTimer;

namespace ClientChangePushErrors {
inline constexpr auto kDomain = u"com.tovrin.mail.ClientChangePushService.error";
inline constexpr qint64 kAccountNotFound = 0;
} // namespace ClientChangePushErrors

namespace ClientChangePushNotifications {
// Posted on the setter's thread when the client-change flag changes; the new value under "new".
inline constexpr auto kRegisterClientChangeOccurredChanged =
    u"ClientChangePushServiceRegisterClientChangeOccurred";
} // namespace ClientChangePushNotifications

class ClientChangePushService : public std::enable_shared_from_this<ClientChangePushService> {
public:
    // What the service asks of the account controller.
    struct Dependencies {
        std::function<bool(const QString& accountId, const store::ManagedObjectContextPtr&, fnd::Error*)>
            pushPendingMoves;
        std::function<bool(const QString& accountId, const QStringList& folderIds, fnd::Error*)> syncFolders;
        std::function<void(const QString& accountId)> requestPing;
        // The controller's own calls.

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3] = *this;
            list(u"pushPendingMoves", pushPendingMoves);
            list(u"syncFolders", syncFolders);
            list(u"requestPing", requestPing);
        }

        static Dependencies accountController();
    };

    static constexpr double kTimerInterval = 10.0;
    static constexpr double kPingWatchdogInterval = 90.0;
    static constexpr double kIrmExpiryCheckInterval = 120.0;

    // The one instance (the flag set, so that the first tick pushes).
    static ClientChangePushService& sharedInstance();
    // A separate instance (tests).
    static std::shared_ptr<ClientChangePushService> create(Dependencies dependencies);
    const Dependencies& dependencies() const { return dependencies_; }
    ~ClientChangePushService();

    void startClientChangePushService();
    void stopClientChangePushService();
    bool isStarted() const;

    bool registerClientChangeOccurred() const { return registerClientChangeOccurred_.load(); }
    // Posts ClientChangePushNotifications::kRegisterClientChangeOccurredChanged when the value changes.
    void setRegisterClientChangeOccurred(bool value);

    // The timer's action: one tick scheduled on the service queue.
    void onClientPushServiceTimerFired();
    // One tick run on the service queue, waited for (what the timer does, for tests and callers that
    // need the push done).
    void runTickAndWait();

    void performPingWatchdogOperationsForAccountId(const QString& accountId);
    void purgeExpiredIrmMessagesForAllAccountsWithManagedObjectContext(
        const store::ManagedObjectContextPtr& context);

    std::optional<fnd::Date> lastPingWatchdogTime() const;
    void setLastPingWatchdogTime(std::optional<fnd::Date> date);
    std::optional<fnd::Date> lastIRMContentExpiryCheckTime() const;
    void setLastIRMContentExpiryCheckTime(std::optional<fnd::Date> date);

    // Pending moves first, then a sync of every folder holding a local change.
    bool pushClientChangesToServerForAccountId(const QString& accountId,
                                               const store::ManagedObjectContextPtr& context,
                                               fnd::Error* error);
    bool pushClientChangesToServerForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                             fnd::Error* error);
    static void addMailFoldersRequiringSyncForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                      QSet<QString>* folderIds);
    static void addContactFolderIdsRequiringSyncForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                           QSet<QString>* folderIds);
    static void addCalendarFolderIdsRequiringSyncForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                            QSet<QString>* folderIds);

    const fnd::DispatchQueuePtr& clientChangePushServiceDispatchQueue() const { return queue_; }

    struct Private {};
    ClientChangePushService(Private, Dependencies dependencies);

private:
    void tick();
    std::shared_ptr<TKTimer> timer();

    Dependencies dependencies_;
    std::atomic<bool> registerClientChangeOccurred_{true};
    fnd::DispatchQueuePtr queue_;
    mutable std::mutex timerLock_;
    std::shared_ptr<TKTimer> timer_;
    fnd::Guarded<std::optional<fnd::Date>> lastPingWatchdogTime_;
    fnd::Guarded<std::optional<fnd::Date>> lastIRMContentExpiryCheckTime_;
};

// The notifications the mail list and message screens post after read-state changes and deletes;
// each also sets the client-change flag of the shared service.
namespace NotificationCenterUtil {
inline constexpr auto kMailReadStateChangedNotification = u"MailReadStateChangedNotification";
inline constexpr auto kMailDeleteNotification = u"MailDeleteNotification";
void sendMailReadStateChangedNotification();
void sendMailDeletedNotification();
} // namespace NotificationCenterUtil
