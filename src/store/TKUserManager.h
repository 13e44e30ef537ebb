// The logged-on user: the user name as the management layer knows it, the id of that user's account
// and a session id (a UUID string renewed at every user change). One instance for the process.
//
// Every getter and setter is atomic under one recursive lock; a refresh holds the lock from its
// first step to its last (the store fetch, the save and the observer calls included), so a reader on
// another thread never sees a new session id with an old account id. Observers are registered on the
// main thread and called on the refreshing thread, under the lock (the list itself is guarded too).
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TKUserManager {
public:
    using UserChangeNotificationBlock = std::shared_ptr<const std::function<void()>>;

    static TKUserManager& sharedInstance();

    QString loggedOnAccountId() const;
    void setLoggedOnAccountId(const QString& accountId);
    QString loggedOnUsername() const;
    void setLoggedOnUsername(const QString& username);
    QString sessionId() const;

    // Brings the user fields in line with the management layer's current user, in the context given
    // on the calling thread: a changed user stamps its account's lastLoginDate (saving the context),
    // renews the session id and tells the observers, before the new name and id are stored. A
    // management-layer failure changes nothing.
    void
    refreshLoggedOnUserInformationWithManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // Whether the management layer's user differs from loggedOnUsername (false when unmanaged or
    // when the management layer fails). Logs digests of the two names, never the names.
    bool hasLoggedOnUserAccountChanged();

    // The accountId of the (first) account whose zulUserName equals the name.
    static QString getAccountIdForZulUsername(const QString& username,
                                              const store::ManagedObjectContextPtr& context);
    static void setLastLoginDateForAccountIdToCurrentDate(const QString& accountId,
                                                          const store::ManagedObjectContextPtr& context);

    // The same callback object is registered once.
    void registerUserChangeNotificationBlock(const UserChangeNotificationBlock& block);
    void unregisterUserChangeNotificationBlock(const UserChangeNotificationBlock& block);
    void notifyUserChangeObservers();

    // Tests: a manager as at creation.
    static void resetSharedInstanceForTesting();

private:
    TKUserManager();

    mutable std::recursive_mutex propertyAccessLock_;
    QString loggedOnAccountId_;
    QString loggedOnUsername_;
    QString sessionId_;
    std::vector<UserChangeNotificationBlock> userChangeNotificationBlocks_;
};
