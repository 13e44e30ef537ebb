/*
 * Tracks which user is logged on and tells registered observers when that changes. A refresh asks
 * the management layer for the user name, maps it to an account id and compares that id with the
 * stored one. A change renews the session id and runs the observers before the new name and id are
 * stored. The state is guarded by one lock, which the refresh holds while the notification step
 * takes it again, so it must be a lock that its owning thread can re-enter.
 */
#include "store/TKUserManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Codec.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// A static inside a function is built on first use, so code that runs during the start-up of other
// source files can already reach it.
std::unique_ptr<TKUserManager>& sharedUserManager() {
    static std::unique_ptr<TKUserManager> manager;
    return manager;
}
std::once_flag& sharedUserManagerOnce() {
    static std::once_flag once;
    return once;
}
} // namespace

TKUserManager::TKUserManager()
    : sessionId_(fnd::createUuidString()) {}

TKUserManager& TKUserManager::sharedInstance() {
    // The once flag makes concurrent first callers wait for a single construction, so none of them
    // dereferences an empty pointer.
    std::call_once(sharedUserManagerOnce(), [] { sharedUserManager().reset(new TKUserManager()); });
    return *sharedUserManager();
}

// Clears the one instance in place, because the once flag would not let a second one be built.
// References already held stay valid. clear() leaves the account id null, which the next refresh
// treats as a first login.
void TKUserManager::resetSharedInstanceForTesting() {
    auto& manager = sharedInstance();
    std::lock_guard lock(manager.propertyAccessLock_);
    manager.loggedOnAccountId_.clear();
    manager.loggedOnUsername_.clear();
    manager.sessionId_ = fnd::createUuidString();
    manager.userChangeNotificationBlocks_.clear();
}

QString TKUserManager::loggedOnAccountId() const {
    // The return value is copied while the lock is held, so the caller owns a string that later
    // changes don't touch.
    std::lock_guard lock(propertyAccessLock_);
    return loggedOnAccountId_;
}

// Only replaces the id. Unlike a refresh, it neither renews the session nor calls the observers.
void TKUserManager::setLoggedOnAccountId(const QString& accountId) {
    std::lock_guard lock(propertyAccessLock_);
    loggedOnAccountId_ = accountId;
}

QString TKUserManager::loggedOnUsername() const {
    std::lock_guard lock(propertyAccessLock_);
    return loggedOnUsername_;
}

void TKUserManager::setLoggedOnUsername(const QString& username) {
    std::lock_guard lock(propertyAccessLock_);
    loggedOnUsername_ = username;
}

QString TKUserManager::sessionId() const {
    std::lock_guard lock(propertyAccessLock_);
    return sessionId_;
}

void TKUserManager::refreshLoggedOnUserInformationWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    // Held to the end of the method, so the fetch, the save and the observers all run under it.
    // Other threads that ask for the id or the session wait until then.
    std::lock_guard lock(propertyAccessLock_);
    const auto managementUser = ZulManager::currentLoggedInUserNameWithError();
    // On failure the previous user, account and session all stay in place.
    if (!managementUser) {
        TVN_LOG(TVNLOG_ERROR,
                u"currentLoggedInUserNameWithError failed in "
                u"refreshLoggedOnUserInformationWithManagedObjectContext - invalid user context may be used");
        return;
    }
    const QString newId = getAccountIdForZulUsername(*managementUser, context);
    const QString& oldId = loggedOnAccountId_;
    bool changed = false;
    bool stamp = false;
    // A null old id counts as a change even if no account is found now. From "A" to "B" is a
    // change with a login stamp, from "A" to null is a change without one, and from "A" to "A" is
    // none.
    if (oldId.isNull()) {
        changed = stamp = true;
    } else if (!oldId.isEmpty() && !newId.isEmpty() && oldId != newId) {
        changed = stamp = true;
    } else if (newId.isNull()) {
        changed = true;
    }
    if (changed) {
        if (stamp)
            setLastLoginDateForAccountIdToCurrentDate(newId, context);
        // Renewed before the observers run, so a block that reads sessionId gets the new session.
        // The account id and user name it reads are still the previous ones, as they are assigned
        // last.
        sessionId_ = fnd::createUuidString();
        notifyUserChangeObservers();
    }
    // Stored even without a change, because hasLoggedOnUserAccountChanged compares against this
    // name.
    loggedOnUsername_ = *managementUser;
    loggedOnAccountId_ = newId;
}

// Only compares names and updates nothing, so it keeps returning true until a refresh stores the
// new name. An unmanaged app and a failed name lookup both give false.
bool TKUserManager::hasLoggedOnUserAccountChanged() {
    if (!ZulManager::isAppManaged())
        return false;
    const auto managementUser = ZulManager::currentLoggedInUserNameWithError();
    if (!managementUser) {
        TVN_LOG(TVNLOG_ERROR, u"Call to [ZulManager currentLoggedInUserNameWithError] failed with error - "
                              u"assuming that there was no user change!");
        return false;
    }
    const QString stored = loggedOnUsername();
    const QString& current = *managementUser;
    // "ann" against an empty name is a change in either direction, two empty names are not, and
    // "ann" against "Ann" is, since the comparison respects case.
    const bool changed = !current.isEmpty() ? (stored.isEmpty() || stored != current) : !stored.isEmpty();
    // Puts a hash in the log instead of the user name. Equal names still show equal values.
    const auto digest = [](const QString& name) {
        return name.isEmpty() ? u"nil"_s : StringUtils::sha256Hash(name);
    };
    TVN_LOG(TVNLOG_INFO,
            u"Current TekuMail username sha1=%@, current ZUL username sha1=%@, user changed = %@",
            digest(stored), digest(current), changed ? u"YES"_s : u"NO"_s);
    return changed;
}

QString TKUserManager::getAccountIdForZulUsername(const QString& username,
                                                  const store::ManagedObjectContextPtr& context) {
    auto request = store::FetchRequest::withEntityName(TKExchangeAccount::entityName());
    request.predicate = store::key(_TKExchangeAccountAttributes::zulUserName) == username;
    const auto accounts = StoreLog::fetch<TKExchangeAccount>(context, request);
    // A failed fetch and a missing account both return a null string, which the refresh reads as
    // no account for this user.
    if (!accounts || accounts->empty())
        return QString();
    // Duplicates are logged and the first is used. The request sets no sort order, so callers
    // can't rely on which one that is.
    if (accounts->size() > 1)
        TVN_LOG(TVNLOG_ERROR, u"More than one account was found for a given username");
    return accounts->front()->accountId();
}

void TKUserManager::setLastLoginDateForAccountIdToCurrentDate(const QString& accountId,
                                                              const store::ManagedObjectContextPtr& context) {
    if (const auto account = TKExchangeAccount::findWithAccountId(accountId, context))
        account->setLastLoginDate(fnd::Date::now());
    // Saves the whole context, including other pending changes in it, and does so even when no
    // account has the id.
    StoreLog::saveContext(context);
}

void TKUserManager::registerUserChangeNotificationBlock(const UserChangeNotificationBlock& block) {
    if (!block)
        return;
    std::lock_guard lock(propertyAccessLock_);
    // Blocks are compared by pointer, so registering the same one twice still gives one call. To
    // unregister, a caller has to keep the pointer it registered.
    if (std::find(userChangeNotificationBlocks_.begin(), userChangeNotificationBlocks_.end(), block) ==
        userChangeNotificationBlocks_.end())
        userChangeNotificationBlocks_.push_back(block);
}

void TKUserManager::unregisterUserChangeNotificationBlock(const UserChangeNotificationBlock& block) {
    std::lock_guard lock(propertyAccessLock_);
    std::erase(userChangeNotificationBlocks_, block);
}

void TKUserManager::notifyUserChangeObservers() {
    std::vector<UserChangeNotificationBlock> blocks;
    {
        std::lock_guard lock(propertyAccessLock_);
        // The calls below run over a copy, so a block may register or unregister others without
        // disturbing the loop. A block removed during the round is still called once more.
        blocks = userChangeNotificationBlocks_;
    }
    for (const auto& block : blocks)
        (*block)();
}
