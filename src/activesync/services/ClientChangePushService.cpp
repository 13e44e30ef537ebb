#include "activesync/services/ClientChangePushService.h"

#include "activesync/ascontroller/ASController.h"
#include "calendar/CalendarItem.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/TKTimer.h"

using namespace Qt::StringLiterals;

namespace {

void addFolderId(QSet<QString>* folderIds, const std::shared_ptr<Folder>& folder) {
    if (folder && !folder->folderId().isEmpty())
        folderIds->insert(folder->folderId());
}

void addFolderId(QSet<QString>* folderIds, const QString& folderId) {
    if (!folderId.isEmpty())
        folderIds->insert(folderId);
}

} // namespace

ClientChangePushService::Dependencies ClientChangePushService::Dependencies::accountController() {
    Dependencies dependencies;
    dependencies.pushPendingMoves = [](const QString& accountId,
                                       const store::ManagedObjectContextPtr& context, fnd::Error* error) {
        return ASController::sharedInstance().pushPendingMoveItemRequestsForAccountId(accountId, context,
                                                                                      error);
    };
    dependencies.syncFolders = [](const QString& accountId, const QStringList& folderIds, fnd::Error* error) {
        return ASController::sharedInstance().syncFolderContentForAccountId(accountId, folderIds, nullptr,
                                                                            error);
    };
    dependencies.requestPing = [](const QString& accountId) {
        ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
    };
    return dependencies;
}

ClientChangePushService& ClientChangePushService::sharedInstance() {
    static const auto instance = create(Dependencies::accountController());
    return *instance;
}

std::shared_ptr<ClientChangePushService> ClientChangePushService::create(Dependencies dependencies) {
    return std::make_shared<ClientChangePushService>(Private{}, std::move(dependencies));
}

ClientChangePushService::ClientChangePushService(Private, Dependencies dependencies)
    : dependencies_(std::move(dependencies))
    , queue_(fnd::DispatchQueue::createSerial(u"com.tovrin.mail.ClientChangePushService"_s)) {}

ClientChangePushService::~ClientChangePushService() {
    std::lock_guard lock(timerLock_);
    if (timer_)
        timer_->cancel();
}

std::shared_ptr<TKTimer> ClientChangePushService::timer() {
    std::lock_guard lock(timerLock_);
    if (!timer_) {
        const std::weak_ptr<ClientChangePushService> weakSelf = weak_from_this();
        timer_ = TKTimer::create(
            [weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->onClientPushServiceTimerFired();
            },
            kTimerInterval, TKTimerDispositionRepeating);
    }
    return timer_;
}

void ClientChangePushService::startClientChangePushService() {
    TVN_LOG(TVNLOG_INFO, u"Starting ClientChangePushService timer");
    timer()->start();
}

void ClientChangePushService::stopClientChangePushService() {
    TVN_LOG(TVNLOG_INFO, u"Cancelling ClientChangePushService timer");
    timer()->cancel();
}

bool ClientChangePushService::isStarted() const {
    std::lock_guard lock(timerLock_);
    return timer_ && !timer_->isCancelled();
}

void ClientChangePushService::onClientPushServiceTimerFired() {
    const std::weak_ptr<ClientChangePushService> weakSelf = weak_from_this();
    queue_->async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->tick();
    });
}

void ClientChangePushService::runTickAndWait() {
    queue_->sync([this] { tick(); });
}

void ClientChangePushService::tick() {
    TVN_LOG(TVNLOG_INFO, u"onClientPushServiceTimerFired");
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (accountId.isNull())
        TVN_LOG(TVNLOG_WARNING, u"Client change push service timer fired without a logged on user account");
    if (accountId.isEmpty())
        return;
    const auto context = ManagedObjectContextUtils::createContext();
    // Cleared before the changes are collected: a change made while the push runs sets it again and
    // is pushed by a later tick.
    if (registerClientChangeOccurred_.exchange(false)) {
        TVN_LOG(TVNLOG_INFO, u"Clearing client change occurred flag");
        fnd::Error error;
        if (!pushClientChangesToServerForAccountId(accountId, context, &error)) {
            TVN_LOG(TVNLOG_WARNING, u"Client change push failed with error.domain=%@, error.code=%ld",
                    error.domain(), static_cast<long>(error.code()));
            setRegisterClientChangeOccurred(true);
        }
    }
    performPingWatchdogOperationsForAccountId(accountId);
    purgeExpiredIrmMessagesForAllAccountsWithManagedObjectContext(context);
    if (context->hasChanges()) {
        const auto saved = context->save();
        if (!saved.ok()) {
            const fnd::Error& error = saved.error();
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
        }
    }
}

bool ClientChangePushService::pushClientChangesToServerForAccountId(
    const QString& accountId, const store::ManagedObjectContextPtr& context, fnd::Error* error) {
    if (dependencies_.pushPendingMoves && !dependencies_.pushPendingMoves(accountId, context, error))
        return false;
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        TVN_LOG(TVNLOG_WARNING, u"TKExchangeAccount object could not be found for accountId=%@", accountId);
        fnd::setError(
            error,
            fnd::Error(
                QString::fromUtf16(ClientChangePushErrors::kDomain), ClientChangePushErrors::kAccountNotFound,
                {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                  u"TKExchangeAccount object with accountID=%1 could not be found"_s.arg(accountId)}}));
        return false;
    }
    return pushClientChangesToServerForAccount(account, error);
}

bool ClientChangePushService::pushClientChangesToServerForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, fnd::Error* error) {
    QSet<QString> folderIds;
    addMailFoldersRequiringSyncForAccount(account, &folderIds);
    addContactFolderIdsRequiringSyncForAccount(account, &folderIds);
    addCalendarFolderIdsRequiringSyncForAccount(account, &folderIds);
    if (folderIds.isEmpty())
        return true;
    const QStringList folders(folderIds.begin(), folderIds.end());
    if (dependencies_.syncFolders && !dependencies_.syncFolders(account->accountId(), folders, error)) {
        TVN_LOG(TVNLOG_INFO, u"Detected error during sync of a folder in %@", folders.join(u", "_s));
        return false;
    }
    return true;
}

void ClientChangePushService::addMailFoldersRequiringSyncForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, QSet<QString>* folderIds) {
    for (const auto& message : MessageItem::fetchClientChangedMessagesWithAccount(account))
        addFolderId(folderIds, message->parentFolder());
    for (const auto& tombstone : account->inverseDeletedMessage())
        addFolderId(folderIds, tombstone->folderId());
}

void ClientChangePushService::addContactFolderIdsRequiringSyncForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, QSet<QString>* folderIds) {
    if (const auto contacts =
            ManagedObjectContact::arrayOfClientModifiedOrCreatedContactsInAccount(account)) {
        for (const auto& contact : *contacts)
            addFolderId(folderIds, contact->folder());
    }
    if (const auto tombstones = ManagedObjectDeletedContact::deletedContactsWithAccount(account)) {
        for (const auto& tombstone : *tombstones)
            addFolderId(folderIds, tombstone->folderId());
    }
}

void ClientChangePushService::addCalendarFolderIdsRequiringSyncForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, QSet<QString>* folderIds) {
    QStringList calendarFolderIds;
    for (const auto& folder : Folder::unsortedCalendarFoldersForAccount(account)) {
        if (folder && !folder->folderId().isEmpty())
            calendarFolderIds.append(folder->folderId());
    }
    if (calendarFolderIds.isEmpty())
        return;
    for (const auto& item : CalendarItem::touchedMeetingsWithAccountFolderIds(account, calendarFolderIds))
        addFolderId(folderIds, item->folder());
}

void ClientChangePushService::performPingWatchdogOperationsForAccountId(const QString& accountId) {
    const auto last = lastPingWatchdogTime_.get();
    const auto now = fnd::Date::now();
    if (!last) {
        lastPingWatchdogTime_.set(now);
        return;
    }
    // A time in the future (the clock was set back) asks at once.
    if (*last <= now && now.timeIntervalSinceDate(*last) <= kPingWatchdogInterval)
        return;
    TVN_LOG(TVNLOG_INFO, u"performPingWatchdogOperationsForAccountId: requesting Ping");
    if (dependencies_.requestPing)
        dependencies_.requestPing(accountId);
    lastPingWatchdogTime_.set(fnd::Date::now());
}

void ClientChangePushService::purgeExpiredIrmMessagesForAllAccountsWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    if (!ZulManager::isIRMEnabled())
        return;
    const auto last = lastIRMContentExpiryCheckTime_.get();
    if (last && *last <= fnd::Date::now() &&
        fnd::Date::now().timeIntervalSinceDate(*last) <= kIrmExpiryCheckInterval)
        return;
    TVN_LOG(TVNLOG_INFO, u"Checking IRM protected messages for content expiry");
    for (const auto& message : MessageItem::fetchContentExpiredMessagesWithManagedObjectContext(context)) {
        TVN_LOG(TVNLOG_INFO, u"Purging message body and attachments for IRM protected message with id=%@",
                message->itemId());
        message->purgeMessageBodyAndAttachments();
    }
    lastIRMContentExpiryCheckTime_.set(fnd::Date::now());
}

std::optional<fnd::Date> ClientChangePushService::lastPingWatchdogTime() const {
    return lastPingWatchdogTime_.get();
}
void ClientChangePushService::setLastPingWatchdogTime(std::optional<fnd::Date> date) {
    lastPingWatchdogTime_.set(date);
}
std::optional<fnd::Date> ClientChangePushService::lastIRMContentExpiryCheckTime() const {
    return lastIRMContentExpiryCheckTime_.get();
}
void ClientChangePushService::setLastIRMContentExpiryCheckTime(std::optional<fnd::Date> date) {
    lastIRMContentExpiryCheckTime_.set(date);
}

namespace NotificationCenterUtil {

void sendMailReadStateChangedNotification() {
    fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(kMailReadStateChangedNotification));
    ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true);
}

void sendMailDeletedNotification() {
    fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(kMailDeleteNotification));
    ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true);
}

} // namespace NotificationCenterUtil

void ClientChangePushService::setRegisterClientChangeOccurred(bool value) {
    if (registerClientChangeOccurred_.exchange(value) == value)
        return;
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(ClientChangePushNotifications::kRegisterClientChangeOccurredChanged), this,
        {{QStringLiteral("new"), value}});
}
