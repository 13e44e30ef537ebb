// What both home menus show of the logged-on account, without a window: the account and its Inbox,
// found in the menu's context once (again while nobody is logged on or the Inbox is missing), the
// Inbox's unread mail as a list of the list layer (FetchedListDataSource, so that any save reaching
// the context tells `onUnreadChange` without the menu asking the store again), the sync of the
// account's auto-refresh folders and whether it runs, and the sync notifications the menus follow.
// Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "ui/home/HomeServices.h"

#include <QtCore/QString>
#include <array>
#include <functional>
#include <memory>

class FetchedListDataSource;
class Folder;
class MailPanes;
class TKExchangeAccount;

namespace homemenu {

class MenuAccount {
public:
    MenuAccount(store::ManagedObjectContextPtr context, HomeServices services);
    ~MenuAccount();

    // The Inbox's folder id, the account and the Inbox resolved on first use; the unread list is made
    // (and fetched once) as soon as the Inbox is known.
    QString inboxFolderId();
    const QString& accountId() const { return accountId_; }
    const std::shared_ptr<TKExchangeAccount>& account() const { return account_; }
    const std::shared_ptr<Folder>& inbox() const { return inbox_; }
    // The Inbox's unread messages now (0 before the Inbox is known).
    qint64 unreadCount();
    // Told after every change of the unread list.
    void setOnUnreadChange(std::function<void()> changed);

    // The account's auto-refresh folders synced, and whether the account syncs now (false without an
    // account or the services' answer).
    void syncAutoUpdateFolders();
    bool isSyncing();

    // The application's panes now (null without).
    std::shared_ptr<MailPanes> panes() const;
    // The screen made the main window's root (nothing without the services' member).
    void showInMainWindow(const std::shared_ptr<ui::ViewController>& screen) const;

    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }

    // The sync notifications (of any account) that the menus follow.
    static const std::array<QString, 3>& syncNotifications();
    static bool isSyncStopped(const QString& notificationName);

private:
    store::ManagedObjectContextPtr context_;
    HomeServices services_;
    QString accountId_;
    QString inboxFolderId_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Folder> inbox_;
    std::shared_ptr<FetchedListDataSource> unread_;
    std::function<void()> onUnreadChange_;
};

} // namespace homemenu
