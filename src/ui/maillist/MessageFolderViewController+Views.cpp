// The folder the list shows and its store changes, the smart views, the flat and conversation views,
// the title with its counts, and the refresh base's hooks (the Outbox's retries and status line).
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/toolkit/NavigationTitles.h"

using namespace Qt::StringLiterals;

// ---- The folder

QString MessageFolderViewController::folderId() {
    // This getter can change state: with no folder chosen yet and a context at hand, it settles on
    // the account's Inbox through setFolderId, which also resets the filters. If there is no Inbox
    // the id stays empty and the next call tries again.
    if (folderId_.isEmpty() && managedObjectContext()) {
        if (const auto inbox = Folder::getFolderForAccountId(accountId_, FolderTypeInbox, context_)) {
            setFolderId(inbox->folderId());
            titlePrefix_ = inbox->displayName();
        }
    }
    return folderId_;
}

// Switches folder and drops the read and flagged filters, even when the id is the same. Callers
// that want a filter must set it after this call.
void MessageFolderViewController::setFolderId(const QString& folderId) {
    if (folderId != folderId_)
        clearPaneMessage();
    folderId_ = folderId;
    setFlaggedState(std::nullopt);
    setReadState(std::nullopt);
    // Without a context the id is merely remembered; no folder object is looked up.
    if (!managedObjectContext())
        return;
    setFolder(Folder::findOrCreateWithFolderId(folderId, accountId_, context_));
    if (MessageFetchController* list = messageFetchController())
        list->setFolder(folder_);
}

// The old folder's observers go before the new folder is put in place. A null folder ends the
// observation and clears the sync folder, but leaves the id, title and toolbar as they were.
void MessageFolderViewController::setFolder(const std::shared_ptr<Folder>& folder) {
    removeKVOForFolder();
    folder_ = folder;
    setSyncFolder(folder);
    addKVOForFolder(folder);
    if (!folder)
        return;
    // Fills the id in when it is empty and doesn't overwrite one, so setFolderId's own value
    // stands.
    if (folderId_.isEmpty())
        folderId_ = folder->folderId();
    titlePrefix_ = folder->displayName();
    if (setUp_)
        applyToolbarItemsForFolder();
    updateSearchView();
    // The queue may start by itself except while the Outbox is the folder on show.
    if (screens_.outbox)
        screens_.outbox->setAllowQueueAutoStart(folder->folderTypeValue() != FolderTypeOutbox);
}

void MessageFolderViewController::applyToolbarItemsForFolder() {
    MessageFolderStatusToolbarController* toolbar = messageFolderStatusToolbarController();
    // While rows are being edited the edit toolbar is in place, and the folder's items mustn't
    // replace it.
    if (!toolbar || (editToolbarController_ && editToolbarController_->editMode()))
        return;
    const qint32 type = folder_ ? folder_->folderTypeValue() : 0;
    if (type == FolderTypeOutbox)
        setToolbarItems(toolbar->composeOnlyPreviewToolbarItems());
    else if (type == FolderTypeDrafts)
        setToolbarItems(toolbar->noPreviewToolbarItems());
    else
        setToolbarItems(toolbar->allToolbarItems());
}

void MessageFolderViewController::addKVOForFolder(const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return;
    // These starting values let folderValueChanged tell a real change from a write of the same
    // value.
    observedDisplayName_ = folder->displayName();
    observedFolderId_ = folder->folderId();
    for (const QString& key : {u"displayName"_s, u"isBeingDeleted"_s, u"inverseMessageItem"_s, u"folderId"_s})
        folderObservers_.push_back(folder->observeValueForKey(
            key, ui::weakAction(this, [](MessageFolderViewController& self, const QString& changed,
                                         fnd::KeyValuePhase phase) {
                // Observers are told both before and after a change. Acting on the first as well
                // would handle each change twice.
                if (phase != fnd::KeyValuePhase::DidChange)
                    return;
                // Reacted to once the change that announced it is over.
                fnd::DispatchQueue::main()->async(
                    ui::weakAction(&self, [changed](MessageFolderViewController& list) {
                        list.folderValueChanged(changed);
                    }));
            })));
}

void MessageFolderViewController::removeKVOForFolder() {
    // The entries in this list own the observations, so clearing it ends them. A reaction already
    // queued can still run afterwards, which is why folderValueChanged checks folder_ and compares
    // with the values noted for the current folder.
    folderObservers_.clear();
}

void MessageFolderViewController::folderValueChanged(const QString& key) {
    if (!folder_)
        return;
    if (key == u"folderId") {
        const QString newId = folder_->folderId();
        // Acts when one known id gives way to another. An id that was empty before, or has become
        // empty, is just noted.
        if (!newId.isEmpty() && !observedFolderId_.isEmpty() && newId != observedFolderId_) {
            // setFolderId clears both filters, so they are saved before it and put back after it;
            // otherwise an Unread view would turn into the whole folder. The fetch comes last,
            // with everything in place.
            const auto read = readState();
            const auto flagged = flaggedState();
            setFolderId(newId);
            setReadState(read);
            setFlaggedState(flagged);
            performFetch();
        }
        observedFolderId_ = newId;
    } else if (key == u"displayName") {
        const QString name = folder_->displayName();
        // The Unread, Flagged and VIP views have titles of their own, which a renamed folder
        // mustn't overwrite. The new name is still noted below.
        if (name != observedDisplayName_ && !readState() && !flaggedState() && !vipMode_) {
            titlePrefix_ = name;
            updateTitleMessageCount();
        }
        observedDisplayName_ = name;
    } else if (key == u"isBeingDeleted") {
        // The folder on show is going away, so the user is taken to the folder selector to choose
        // another.
        if (folder_->isBeingDeletedValue())
            folderButtonClicked();
    } else if (key == u"inverseMessageItem") {
        // The Outbox title counts all its mail, read or not, so it changes as messages join or
        // leave the folder.
        if (folder_->folderTypeValue() == FolderTypeOutbox)
            updateTitleMessageCount();
    }
}

// Looks the folder up by id instead of reading folder_. Through folderId() this may settle on the
// Inbox first, so the answer is available before a folder has been set.
bool MessageFolderViewController::currentFolderIsFolderOfType(qint32 type) {
    if (!managedObjectContext())
        return false;
    const auto folder = Folder::findOrCreateWithFolderId(folderId(), accountId_, context_);
    return folder && folder->folderTypeValue() == type;
}

void MessageFolderViewController::folderButtonClicked() {
    FolderSelectorViewController::showFolderSelectorViewInNavigationController(
        navigationController(), accountId_,
        std::static_pointer_cast<MessageFolderViewController>(shared_from_this()), screens_);
}

// ---- Filters and views

std::optional<bool> MessageFolderViewController::readState() const {
    // Three-valued: no value means no filter, false means unread mail and true read mail. The
    // fetch controller holds the state, so without one there is no filter.
    const MessageFetchController* list = messageFetchController();
    return list ? list->readState() : std::nullopt;
}

void MessageFolderViewController::setReadState(std::optional<bool> readState) {
    // With no fetch controller the value is dropped, not kept for later.
    if (MessageFetchController* list = messageFetchController())
        list->setReadState(readState);
}

std::optional<bool> MessageFolderViewController::flaggedState() const {
    const MessageFetchController* list = messageFetchController();
    return list ? list->flaggedState() : std::nullopt;
}

void MessageFolderViewController::setFlaggedState(std::optional<bool> flaggedState) {
    if (MessageFetchController* list = messageFetchController())
        list->setFlaggedState(flaggedState);
}

// Turns this one list into a folder or a smart view of it. The folder comes first because
// setFolderId resets the filters; the switch then sets those of the view, and the fetch follows
// once the predicate is marked as out of date.
void MessageFolderViewController::showFolderInNavigationController(ui::NavigationController& navigation,
                                                                   const QString& folderId, unsigned type) {
    navigation.willShowViewController = nullptr;
    // Noted before the switch overwrites it, so that vipModeDidChange runs for a real change.
    const bool wasVip = vipMode_;
    setFolderId(folderId);
    // setFolderId empties the pane when the id changes, but going from the Inbox to its Unread
    // view keeps the id. The change of type has to empty it too.
    if (type != folderType_) {
        clearPaneMessage();
        folderType_ = type;
    }
    // Each view sets both filters, the VIP flag and the title prefix, so nothing is left over from
    // the view before. A new view must do the same.
    switch (type) {
    case ViewTypeFolder:
        setReadState(std::nullopt);
        setFlaggedState(std::nullopt);
        vipMode_ = false;
        titlePrefix_ = folder_ ? folder_->displayName() : QString();
        break;
    case ViewTypeUnread:
        setReadState(false);
        vipMode_ = false;
        setFlaggedState(std::nullopt);
        titlePrefix_ = fnd::localized(u"Unread"_s);
        break;
    case ViewTypeFlagged:
        setFlaggedState(true);
        setReadState(std::nullopt);
        vipMode_ = false;
        titlePrefix_ = fnd::localized(u"Flagged"_s);
        break;
    case ViewTypeVip:
        setReadState(std::nullopt);
        setFlaggedState(std::nullopt);
        vipMode_ = true;
        titlePrefix_ = fnd::localized(u"VIP"_s);
        break;
    default:
        break;
    }
    if (MessageFetchController* list = messageFetchController()) {
        // With VIP mode off, no value is passed instead of false: that lifts the restriction and
        // doesn't ask for mail from people who aren't VIPs.
        list->setAllVipContacts(vipMode_ ? std::optional<bool>(true) : std::nullopt);
        list->setNeedNewPredicate(true);
    }
    performFetch();
    updateSearchView();
    if (wasVip != vipMode_)
        vipModeDidChange();
    manageNoVipSplashScreenVisibility(false);
    // Must follow the fetch: in the VIP conversation view the count is added up from the fetched
    // rows.
    updateTitleMessageCount();
    const auto self = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    // The list becomes the sole screen of the stack, so drill-downs and message screens above it
    // go.
    navigation.setViewControllers({self}, true);
    navigationItem().setLeftBarButtonItem(folderButton());
}

// Flat and conversation views hold different kinds of rows, so the list is rebuilt and fetched
// again, not just filtered. Before a list exists, the mode is merely recorded.
void MessageFolderViewController::switchToConversationMode(bool conversationMode) {
    conversationMode_ = conversationMode;
    if (!listAdapter_)
        return;
    makeList();
    performFetch();
}

// Follows the setting if it has changed. A drill-down is left alone, as it shows single messages
// whatever the setting says.
void MessageFolderViewController::updateConversationMode() {
    if (!isDrillDown() && Settings::OrganizeByThread() != conversationMode_) {
        switchToConversationMode(Settings::OrganizeByThread());
        updateTitleMessageCount();
    }
}

// ---- Title and counts

std::optional<qint64> MessageFolderViewController::messageCountForReadState(std::optional<bool> read,
                                                                            std::optional<bool> flagged,
                                                                            bool vip) {
    // No value means the count isn't known for lack of a folder, as distinct from 0.
    if (!folder_)
        return std::nullopt;
    if (!vip)
        return folder_->messageCountWithFlaggedState(flagged, read);
    // Adds up the unread counts of the conversations in the list, so rows with 2, 0 and 3 unread
    // give 5. The read and flagged arguments aren't used on this path.
    if (conversationMode_) {
        qint64 unread = 0;
        if (listAdapter_)
            for (const auto& object : listAdapter_->list().fetchedObjects())
                if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object))
                    unread += conversation->unreadCount();
        return unread;
    }
    // In the flat VIP view the count comes from the store, with a predicate from the same class
    // that builds the list's, given no search text.
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = MessageFetchController::searchPredicateWithSearchString(
        QString(), folder_, read, flagged, QString(), nullptr, true,
        MessageFetchController::SearchSubjectSenderAndRecipients, QString(), {}, exchangeAccount());
    return StoreLog::count(managedObjectContext(), request);
}

// While rows are picked the title tells how many messages they hold; otherwise it is the folder's
// or view's name with a count. The picked case is tested first, so it applies in a drill-down too,
// whose title is otherwise left alone.
void MessageFolderViewController::updateTitleMessageCount() {
    if (!listAdapter_)
        return;
    NavigationItemTitleControl* title = titleView();
    if (multiSelectController_ && multiSelectController_->selectedCount() > 0) {
        qsizetype count = 0;
        for (const auto& path : multiSelectController_->selectedIndexPaths()) {
            const auto object = objectAtIndexPath(path);
            const auto conversation =
                conversationMode_ ? std::dynamic_pointer_cast<ManagedObjectConversation>(object) : nullptr;
            // Counts messages, not rows: a conversation of 4 picked along with one of 1 gives 5.
            // In the flat view each row counts as 1.
            count += conversation ? qsizetype(conversation->messageCount()) : 1;
        }
        if (title)
            title->setTitle(MailListRules::selectedTitle(count), 0);
        return;
    }
    if (isDrillDown() || !title)
        return;
    // For the Outbox, Drafts and flagged mail, being unread says little, so all their messages are
    // counted. Other views count unread mail.
    const bool countAll =
        currentFolderIsOutboxFolder() || currentFolderIsDraftFolder() || flaggedState().has_value();
    // In the VIP view the count is of the VIP mail (the chosen contact's is on the minor line).
    const auto count = messageCountForReadState(countAll ? std::nullopt : std::optional<bool>(false),
                                                flaggedState(), vipMode_);
    // A negative count is raised to 0 before the cast, since as an unsigned number it would become
    // enormous. An unknown count is passed as 0 too.
    title->setTitle(MailListRules::localeDigits(titlePrefix_),
                    count ? (unsigned long)(std::max<qint64>(0, *count)) : 0);
    updateVipMinorTitle();
}

void MessageFolderViewController::onSyncWindowCompletedForFolder(const fnd::Notification& notification) {
    const auto& info = notification.userInfo;
    // One notification can cover several folders, so the title is refreshed if this list's account
    // matches and its folder is among them.
    if (info.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey)).toString() == accountId_ &&
        info.value(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey))
            .toStringList()
            .contains(folderId()))
        updateTitleMessageCount();
}

// ---- The refresh base's hooks

bool MessageFolderViewController::shouldSyncFolder(const FolderPtr& folder, int syncType) {
    // The Outbox takes part in a pull and in no other type of sync. What a pull does there is
    // decided in performSyncForFolderId.
    if (folder && folder->folderTypeValue() == FolderTypeOutbox)
        return syncType == SyncTypePull;
    return BaseFolderRefreshViewController::shouldSyncFolder(folder, syncType);
}

// Serves a refresh of either kind: an ordinary folder goes on to the base class, while for the
// Outbox the failed mails are tried again.
void MessageFolderViewController::performSyncForFolderId(const QString& folderId, const QString& accountId) {
    if (folderId.isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Can't perform sync. Invalid folderId provided");
    if (accountId.isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Can't perform sync. Invalid accountId provided");
    if (folderId.isEmpty() || accountId.isEmpty()) {
        // No sync will start, so nothing later would end the animation.
        stopRefreshAnimation();
        return;
    }
    // The folder is looked up in a context of its own, apart from the list's. The lookup finds
    // existing folders and doesn't create one for an unknown id. A folder that isn't found is
    // logged, and the request still goes on to the base class.
    const auto worker = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, worker);
    const auto folder = account ? Folder::findExistingFolderWithId(folderId, account) : nullptr;
    if (!folder)
        TVN_LOG(TVNLOG_ERROR, u"Can't perform sync. Failed to retrive folder object for folderId - %@",
                folderId);
    if (folder && folder->folderTypeValue() == FolderTypeOutbox) {
        if (screens_.outbox)
            screens_.outbox->retryAllFailed();
        return;
    }
    BaseFolderRefreshViewController::performSyncForFolderId(folderId, accountId);
}

int MessageFolderViewController::folderRefreshControlBehaviourForFolder(const FolderPtr& folder) {
    // A pull on the Outbox just hands failed mail back to the queue and returns, with no folder
    // sync to wait for.
    if (folder && folder->folderTypeValue() == FolderTypeOutbox)
        return StopWhenSyncReturns;
    return BaseFolderRefreshViewController::folderRefreshControlBehaviourForFolder(folder);
}

// Watches the send queue while the Outbox is the folder on show. Acting on the change alone means
// that going from Outbox to Outbox keeps the present observer.
void MessageFolderViewController::onSyncFolderDidChange(const FolderPtr& oldFolder,
                                                        const FolderPtr& newFolder) {
    const bool wasOutbox = oldFolder && oldFolder->folderTypeValue() == FolderTypeOutbox;
    const bool isOutbox = newFolder && newFolder->folderTypeValue() == FolderTypeOutbox;
    if (isOutbox && !wasOutbox) {
        if (screens_.outbox)
            outboxQueueObserver_ = screens_.outbox->observeSends([weak = weak_from_this()] {
                // The update is passed to the main queue, where the interface is changed. Both
                // steps hold the list weakly, so a pending report doesn't keep a closed list
                // alive.
                fnd::DispatchQueue::main()->async([weak] {
                    if (auto strong = weak.lock())
                        static_cast<MessageFolderViewController&>(*strong).handleOutboxOperationsChanged();
                });
            });
        // Called once by hand, as the observer reports later events: an Outbox opened in the
        // middle of a send then shows it at once.
        handleOutboxOperationsChanged();
    } else if (wasOutbox && !isOutbox) {
        outboxQueueObserver_.reset();
    }
}

void MessageFolderViewController::handleOutboxOperationsChanged() {
    const auto& folder = syncFolder();
    // A report queued before the folder was switched can arrive after it, and mustn't set the
    // status of another folder.
    if (!folder || folder->folderTypeValue() != FolderTypeOutbox)
        return;
    updateStatusToolbarMessageForStatus(screens_.outbox && screens_.outbox->isSending() ? StatusSendingMail
                                                                                        : StatusNone);
}

void MessageFolderViewController::updateStatusToolbarMessageForStatus(int status) {
    const auto& folder = syncFolder();
    // In the Outbox the status line is kept for sending. A sync status that arrives while it is on
    // show is turned into no status.
    if (folder && folder->folderTypeValue() == FolderTypeOutbox && status != StatusSendingMail)
        status = StatusNone;
    BaseFolderRefreshViewController::updateStatusToolbarMessageForStatus(status);
}

QString MessageFolderViewController::statusToolbarMessageStringForStatus(int status) {
    // Replaces the base class's text for this one status; the others keep theirs.
    if (status == StatusSyncing)
        return fnd::localized(u"Checking for Mail..."_s);
    return BaseFolderRefreshViewController::statusToolbarMessageStringForStatus(status);
}

QString MessageFolderViewController::folderSyncFailedErrorMessageTitleForFolder(const FolderPtr&) {
    return fnd::localized(u"Can't Sync Mail"_s);
}
