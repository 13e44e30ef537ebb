/*
 * Answers the home menus' questions about the logged-on account from state that is looked up
 * lazily. inboxFolderId() is the one place that fills the account, its Inbox and the unread list,
 * so unreadCount(), the sync call and isSyncing() run it first and then read the members. Changes
 * travel the other way: the list calls the stored callback, which a menu sets through
 * setOnUnreadChange().
 */
#include "ui/home/HomeMenuAccount.h"

#include "activesync/ascontroller/ControllerServices.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/fetchresults/FetchedListDataSource.h"

using namespace Qt::StringLiterals;

namespace homemenu {

MenuAccount::MenuAccount(store::ManagedObjectContextPtr context, HomeServices services)
    : context_(std::move(context))
    , services_(std::move(services)) {}

MenuAccount::~MenuAccount() = default;

QString MenuAccount::inboxFolderId() {
    // An empty folder id means not resolved yet, so the lookup runs again on the next call; once
    // it is set, the account and Inbox stay as found. With an account but no Inbox, accountId_ is
    // already filled, so the sync calls have their id while unreadCount() still answers 0.
    if (inboxFolderId_.isEmpty()) {
        const QString logged = services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString();
        if (!logged.isEmpty() && context_) {
            if (auto account = TKExchangeAccount::findWithAccountId(logged, context_)) {
                account_ = account;
                accountId_ = account->accountId();
                if (auto inbox = Folder::inboxForAccountId(accountId_, context_)) {
                    inbox_ = inbox;
                    inboxFolderId_ = inbox->folderId();
                }
            }
        }
    }
    if (!inboxFolderId_.isEmpty() && !unread_) {
        // The list is this object's: the maker and the change call run while it lives.
        unread_ =
            FetchedListDataSource::withoutView([this](FetchResultsControllerAndDelegate::ItemsViewPtr view) {
                auto list = std::make_unique<MessageFetchController>(u"homeMenuUnreadCache"_s, account_,
                                                                     inbox_, std::move(view), context_);
                list->setReadState(false);
                return list;
            });
        // The wrapper reads onUnreadChange_ when a change arrives, so the callback may be set or
        // replaced after the list was made.
        unread_->setOnChange([this] {
            if (onUnreadChange_)
                onUnreadChange_();
        });
        if (const auto fetched = unread_->performFetch(); !fetched)
            TVN_LOG(TVNLOG_ERROR, u"The Inbox's unread count could not be fetched: %@",
                    fetched.error().localizedDescription());
    }
    return inboxFolderId_;
}

qint64 MenuAccount::unreadCount() {
    // Called for its effect: it may make unread_, which the next line tests.
    inboxFolderId();
    return unread_ ? unread_->list().count() : 0;
}

void MenuAccount::setOnUnreadChange(std::function<void()> changed) {
    onUnreadChange_ = std::move(changed);
}

void MenuAccount::syncAutoUpdateFolders() {
    inboxFolderId();
    if (services_.syncAutoUpdateFolders)
        services_.syncAutoUpdateFolders(accountId_);
}

bool MenuAccount::isSyncing() {
    inboxFolderId();
    return !accountId_.isEmpty() && services_.isAccountBeingSynced &&
           services_.isAccountBeingSynced(accountId_);
}

std::shared_ptr<MailPanes> MenuAccount::panes() const {
    return services_.panes ? services_.panes() : nullptr;
}

void MenuAccount::showInMainWindow(const std::shared_ptr<ui::ViewController>& screen) const {
    if (services_.showInMainWindow)
        services_.showInMainWindow(screen);
}

const std::array<QString, 3>& MenuAccount::syncNotifications() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::array<QString, 3> names{
        QString::fromUtf16(NotificationDispatcher::kSyncWindowDeliveredForFolders),
        QString::fromUtf16(NotificationDispatcher::kSyncLastWindowArrivedForFolders),
        QString::fromUtf16(NotificationDispatcher::kSyncStoppedForFolders)};
    return names;
}

bool MenuAccount::isSyncStopped(const QString& notificationName) {
    return notificationName == QString::fromUtf16(NotificationDispatcher::kSyncStoppedForFolders);
}

} // namespace homemenu
