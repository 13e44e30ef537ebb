/*
 * Keeps one password notice per account and passes it to whichever presenter is installed. The
 * methods that build a text end in the one that takes a message, which checks the policy,
 * withdraws the account's old notice, then presents and records the new one. Cancelling uses that
 * record to hand the presenter the same notification again. The mutex guards only the presenter
 * pointer, not the recorded notices.
 */
#include "ui/erroralerts/AuthFailedNotificationHandler.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"

#include <mutex>

namespace {

std::mutex& presenterMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or replace this only with presenterMutex held.
std::shared_ptr<AuthFailedNotificationPresenter>& installedPresenter() {
    static std::shared_ptr<AuthFailedNotificationPresenter> presenter;
    return presenter;
}

} // namespace

AuthFailedNotificationHandler& AuthFailedNotificationHandler::sharedInstance() {
    static AuthFailedNotificationHandler* handler = new AuthFailedNotificationHandler;
    return *handler;
}

// Recorded notices stay, so a new presenter can be asked to cancel one it never showed.
void AuthFailedNotificationHandler::setPresenter(std::shared_ptr<AuthFailedNotificationPresenter> presenter) {
    std::lock_guard lock(presenterMutex());
    installedPresenter() = std::move(presenter);
}

// Returns a shared copy, so the presenter outlives its replacement during a call and the lock is
// not held while calling it.
std::shared_ptr<AuthFailedNotificationPresenter> AuthFailedNotificationHandler::presenter() {
    std::lock_guard lock(presenterMutex());
    return installedPresenter();
}

void AuthFailedNotificationHandler::presentAuthFailedNotificationForAccountId(const QString& accountId,
                                                                              const QString& emailAddress) {
    presentAuthFailedNotificationForAccountIdWithMessage(
        accountId, fnd::localized(QStringLiteral("Enter password for")) + u' ' + emailAddress);
}

void AuthFailedNotificationHandler::presentAuthFailedNotificationForNoUsernameForAccountId(
    const QString& accountId, const QString& emailAddress) {
    presentAuthFailedNotificationForAccountIdWithMessage(
        accountId, fnd::localized(QStringLiteral("Please change your account password for")) + u' ' +
                       emailAddress + u' ' + fnd::localized(QStringLiteral("to continue using Teku Mail.")));
}

void AuthFailedNotificationHandler::presentAuthFailedNotificationForAccountIdWithMessage(
    const QString& accountId, const QString& message) {
    const int policy = StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
        ZulManager::lockScreenNotificationPolicy());
    // Leaves before the cancel below, so under another policy an earlier notice of the account
    // stays as it is.
    if (policy != mgmt::AccountLockScreenNotificationPolicyAllow)
        return;
    const auto shown = presenter();
    // Has to come before the insert at the end, which would overwrite the old identifier needed
    // for withdrawing.
    cancelAuthFailedNotificationForAccountId(accountId);
    AuthFailedLocalNotification notification;
    notification.identifier = fnd::createUuidString();
    notification.alertBody = message;
    notification.userInfo.insert(QString::fromUtf16(kAuthFailedNotificationAccountIdKey), accountId);
    if (shown)
        shown->presentLocalNotificationNow(notification);
    else
        TVN_LOG(TVNLOG_INFO,
                u"No local notifications here; the password notice for accountId=%@ is kept only", accountId);
    current_.insert(accountId, notification);
}

void AuthFailedNotificationHandler::cancelAuthFailedNotificationForAccountId(const QString& accountId) {
    const auto found = current_.find(accountId);
    if (found == current_.end())
        return;
    // Copied first because erasing invalidates `found`; the record is gone before the presenter is
    // called.
    const AuthFailedLocalNotification notification = found.value();
    current_.erase(found);
    if (const auto shown = presenter())
        shown->cancelLocalNotification(notification);
}
