/*
 * Keeps one folder's sync, pull-to-refresh spinner and status line in step for a screen. Setting a
 * folder or pulling leads to checkAndStartFolderSync, which either starts a sync on a background
 * queue or stops the spinner. The blocking service call runs on the worker, while the spinner, the
 * alerts and the set of running refreshes are handled on the main queue. Notifications about
 * started, stopped and expired syncs then drive the status line and end the spinner, but only
 * between viewWillAppear and viewWillDisappear.
 */
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateFormatterUtils.h"

using namespace Qt::StringLiterals;

namespace {

// The failure alert waits this long after the spinner stopped.
constexpr double kFailureAlertDelay = 0.5;

// Gives a null string when the folder or its account is missing; isValidFolder relies on that
// null.
QString accountIdOf(const std::shared_ptr<Folder>& folder) {
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    return account ? account->accountId() : QString();
}

} // namespace

bool AccountControllerFolderSync::isFolderBeingSynced(const QString& folderId,
                                                      const QString& accountId) const {
    // controller_ is called anew for each question, so no account controller is held between
    // calls.
    return controller_().isFolderBeingSynced(folderId, accountId);
}

bool AccountControllerFolderSync::syncFolderContent(const QString& accountId, const QString& folderId,
                                                    fnd::Error* error) {
    // The service takes a list of folders, so the single id is wrapped in one. This runs on the
    // thread of its caller, which for a refresh is a background worker.
    return controller_().syncFolderContentForAccountId(accountId, {folderId}, nullptr, error);
}

BaseFolderRefreshViewController::BaseFolderRefreshViewController(
    std::shared_ptr<FolderSyncService> syncService)
    : syncService_(std::move(syncService)) {}

BaseFolderRefreshViewController::~BaseFolderRefreshViewController() = default;

// ---- The sync folder

void BaseFolderRefreshViewController::setupBaseViewControllerWithSyncFolder(const FolderPtr& folder) {
    // The folder is set on every call, the observers only on the first. Calling again with another
    // folder changes the folder without registering a second set, which would run the handler
    // twice per notification.
    setSyncFolder(folder);
    if (!timeObservers_.empty())
        return;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto handler =
        ui::weakAction(this, &BaseFolderRefreshViewController::handleLocaleOrSignificantTimeChanged);
    for (const auto* name :
         {fnd::kCurrentLocaleDidChangeNotification, kApplicationSignificantTimeChangeNotification})
        timeObservers_.push_back(center.addObserverForName(QString::fromUtf16(name), nullptr,
                                                           fnd::DispatchQueue::main(), handler));
}

void BaseFolderRefreshViewController::setSyncFolder(const FolderPtr& folder) {
    // The member changes first, so all that follows, the subclass hook included, sees the new
    // folder. The spinner is stopped because it belonged to the old folder's pull, and this must
    // come before the automatic sync is considered. Setting the same folder again goes through all
    // the steps too.
    const FolderPtr oldFolder = std::exchange(syncFolder_, folder);
    stopRefreshAnimation();
    updateStatusToolbar();
    onSyncFolderDidChange(oldFolder, folder);
    checkAndStartFolderSync(SyncTypeAutomatic);
}

bool BaseFolderRefreshViewController::isValidFolder(const FolderPtr& folder) {
    // The test is for null, so an id that is empty but not null passes here and is caught by the
    // isEmpty test in performSyncForFolderId.
    return folder && !folder->folderId().isNull() && !accountIdOf(folder).isNull();
}

// ---- Lazily made parts

ui::RefreshControl* BaseFolderRefreshViewController::refreshControl() {
    if (!refreshControl_) {
        refreshControl_ = std::make_shared<ui::RefreshControl>();
        refreshControl_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        refreshControl_->setTintColor(ColorUtils::AppPrimaryActionColor());
        refreshControl_->addAction(ui::ControlEventValueChanged,
                                   ui::weakAction(this, &BaseFolderRefreshViewController::refresh));
    }
    return refreshControl_.get();
}

const std::shared_ptr<ui::TableViewController>& BaseFolderRefreshViewController::tableViewController() {
    if (!tableViewControllerMade_) {
        // A separate flag is needed because createTableViewController may return null, which must
        // not lead to another try. It is set before the call, so a nested request during creation
        // gets the still empty pointer instead of recursing.
        tableViewControllerMade_ = true;
        tableViewController_ = createTableViewController();
        if (tableViewController_ && shouldAddRefreshControlForTableViewController(*tableViewController_)) {
            // Called for its effect: it fills refreshControl_, which the next lines use directly.
            refreshControl();
            tableViewController_->tableView()->setRefreshControl(refreshControl_);
            // The control has a superview only if the table has already placed it in one;
            // otherwise there is nothing to reorder.
            if (ui::View* scroller = refreshControl_->superview())
                scroller->bringSubviewToFront(refreshControl_.get());
        }
    }
    return tableViewController_;
}

const std::shared_ptr<FolderStatusToolbarController>&
BaseFolderRefreshViewController::statusToolbarController() {
    // Here the pointer itself is the flag, so a subclass that returns null is asked again on the
    // next call.
    if (!statusToolbarController_)
        statusToolbarController_ = createStatusToolbarController();
    return statusToolbarController_;
}

// ---- Syncing

void BaseFolderRefreshViewController::refresh() {
    checkAndStartFolderSync(SyncTypePull);
}

void BaseFolderRefreshViewController::checkAndStartFolderSync(int syncType) {
    TVN_LOG(TVNLOG_INFO, u"Folder sync requested with type - %ld", static_cast<long>(syncType));
    // The folder set again before this screen's own sync of it began: one automatic sync is enough.
    if (syncType == SyncTypeAutomatic && syncFolder_ && refreshesInFlight_.contains(syncFolder_->folderId()))
        return;
    // Every request ends in a started sync or a stopped spinner. A pull has already set the
    // control spinning, so a refused one has to be ended here.
    if (isValidFolder(syncFolder_) && shouldSyncFolder(syncFolder_, syncType))
        startAsynchronousRefresh();
    else
        stopRefreshAnimation();
}

bool BaseFolderRefreshViewController::shouldSyncFolder(const FolderPtr& folder, int syncType) {
    // A pull goes ahead whatever the folder's state, even while a sync of it is running.
    if (syncType == SyncTypePull)
        return true;
    // An automatic sync is only for a folder that was never synced and that nobody is syncing now.
    // A folder with a sync date gets none and waits for a pull.
    return folder && !folder->itemSyncDate() && syncService_ &&
           !syncService_->isFolderBeingSynced(folder->folderId(), accountIdOf(folder));
}

void BaseFolderRefreshViewController::startAsynchronousRefresh() {
    if (!isValidFolder(syncFolder_)) {
        stopRefreshAnimation();
        return;
    }
    // The worker gets copies of the ids, not the folder, because syncFolder_ may be replaced on
    // the main thread while the sync runs.
    const QString folderId = syncFolder_->folderId();
    const QString accountId = accountIdOf(syncFolder_);
    // The screen stays alive until the sync returned, and is let go of on the main queue, where the
    // refresh-control behaviour is asked of the sync folder of that moment.
    auto self = std::static_pointer_cast<BaseFolderRefreshViewController>(shared_from_this());
    // Entered before the worker is queued, so an automatic request that follows at once already
    // finds it. The folder id is the key, so a change of folder in the meantime still removes the
    // right entry.
    refreshesInFlight_.insert(folderId);
    // The lambda is mutable so that self can be moved on into the main queue block. In a const
    // closure std::move would only copy, and the worker could be left with the last reference and
    // destroy the screen off the main thread.
    fnd::DispatchQueue::global()->async([self = std::move(self), folderId, accountId]() mutable {
        self->performSyncForFolderId(folderId, accountId);
        fnd::DispatchQueue::main()->async([self = std::move(self), folderId] {
            // From here on an automatic sync of this folder may start again. With the default
            // behaviour, KeepSpinningUntilSyncEnds, the spinner is left for the sync notification
            // to end.
            self->refreshesInFlight_.remove(folderId);
            if (self->folderRefreshControlBehaviourForFolder(self->syncFolder_) == StopWhenSyncReturns)
                self->stopRefreshAnimation();
        });
    });
}

void BaseFolderRefreshViewController::performSyncForFolderId(const QString& folderId,
                                                             const QString& accountId) {
    // Runs on the worker, so the early exits go through stopRefreshAnimation, which moves to the
    // main queue by itself.
    if (!syncService_) {
        TVN_LOG(TVNLOG_ERROR, u"Can't perform sync. The screen was given no sync service");
        stopRefreshAnimation();
        return;
    }
    if (folderId.isEmpty() || accountId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Can't perform sync. Invalid folderId or accountId. FolderId - %@ accountId - %@", folderId,
                accountId);
        stopRefreshAnimation();
        return;
    }
    // The call blocks until the service returns, and false means that error describes the failure.
    // Success needs no action here: the main queue block and the sync notifications do the rest.
    fnd::Error error;
    if (!syncService_->syncFolderContent(accountId, folderId, &error))
        handleSyncFailedWithError(error);
}

int BaseFolderRefreshViewController::folderRefreshControlBehaviourForFolder(const FolderPtr& /*folder*/) {
    return KeepSpinningUntilSyncEnds;
}

bool BaseFolderRefreshViewController::shouldAddRefreshControlForTableViewController(
    ui::TableViewController& /*controller*/) {
    return true;
}

void BaseFolderRefreshViewController::onSyncFolderDidChange(const FolderPtr& /*oldFolder*/,
                                                            const FolderPtr& /*newFolder*/) {}

void BaseFolderRefreshViewController::stopRefreshAnimation() {
    // On the main thread at once, so that a stop asked for before a pull cannot end that pull.
    if (fnd::DispatchQueue::isMainThread()) {
        if (refreshControl_)
            refreshControl_->endRefreshing();
        return;
    }
    // Only a weak reference travels with the block, so a pending stop does not keep the screen
    // alive. refreshControl_ is read inside the block, on the main thread, where it is made.
    fnd::DispatchQueue::main()->async([weak = weak_from_this()] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto& self = static_cast<BaseFolderRefreshViewController&>(*strong);
        if (self.refreshControl_)
            self.refreshControl_->endRefreshing();
    });
}

void BaseFolderRefreshViewController::handleSyncFailedWithError(const fnd::Error& error) {
    stopRefreshAnimation();
    // The error is captured by value, because the caller's own is a local variable that is gone
    // when the alert is due.
    fnd::DispatchQueue::main()->asyncAfter(kFailureAlertDelay, [weak = weak_from_this(), error] {
        if (auto strong = weak.lock())
            static_cast<BaseFolderRefreshViewController&>(*strong).showSyncFailure(error);
    });
}

void BaseFolderRefreshViewController::showSyncFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"Sync failed for folder %@ with error - %@",
            syncFolder_ ? syncFolder_->folderId() : QString(), error.description());
    // Being offline is checked first, since it explains the failure better than the error does.
    // With a connection only a throttling error brings up an alert; other failures end with the
    // log line above.
    if (!ActiveSyncEngine::isInternetReachable()) {
        AlertViewUtils::showNetworkUnavailableAlertWithRetryPrompt();
        return;
    }
    if (ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error))
        AlertViewUtils::showAlertViewWithTitleMessage(
            folderSyncFailedErrorMessageTitleForFolder(syncFolder_),
            error.userInfo().value(QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey)).toString());
}

QString
BaseFolderRefreshViewController::folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& /*folder*/) {
    TVN_LOG(TVNLOG_ERROR, u"Subclass should provide the error message title");
    return QString();
}

// ---- The status line

void BaseFolderRefreshViewController::updateStatusToolbar() {
    // Without a folder the status line keeps the text it has.
    if (!syncFolder_)
        return;
    int status = StatusUpdated;
    // A running sync wins over a missing date: during a folder's first sync itemSyncDate is still
    // empty, yet the status is StatusSyncing and not StatusNeverSynced.
    if (syncService_ && syncService_->isFolderBeingSynced(syncFolder_->folderId(), accountIdOf(syncFolder_)))
        status = StatusSyncing;
    else if (!syncFolder_->itemSyncDate())
        status = StatusNeverSynced;
    updateStatusToolbarMessageForStatus(status);
}

void BaseFolderRefreshViewController::updateStatusToolbarMessageForStatus(int status) {
    // Asking for the toolbar makes it on first use. A subclass may have none, and then no text is
    // built.
    if (const auto& toolbar = statusToolbarController())
        toolbar->setStatusSyncMessage(statusToolbarMessageStringForStatus(status));
}

QString BaseFolderRefreshViewController::statusToolbarMessageStringForStatus(int status) {
    switch (status) {
    case StatusNone:
        return u""_s;
    case StatusUpdated:
        return DateFormatterUtils::stringByFormattingToolbarStatusDate(
            syncFolder_ ? syncFolder_->itemSyncDate() : std::nullopt);
    case StatusNeverSynced:
        return fnd::localized(u"Pull to refresh this folder."_s);
    case StatusSendingMail:
        return fnd::localized(u"Sending Mail..."_s);
    // StatusSyncing has no case of its own, so a subclass that shows a text for it must handle it
    // before passing the rest on to this method.
    default:
        TVN_LOG(TVNLOG_ERROR, u"Subclass should override this methods for other types");
        return u""_s;
    }
}

// ---- Notifications

void BaseFolderRefreshViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    startMonitoring();
}

void BaseFolderRefreshViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    stopMonitoring();
}

void BaseFolderRefreshViewController::startMonitoring() {
    // Clearing first keeps one set of observers when this is called twice in a row; otherwise each
    // notification would be handled twice.
    stopMonitoring();
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto handler = ui::weakAction(this, &BaseFolderRefreshViewController::handleSyncNotification);
    for (const auto* name :
         {NotificationDispatcher::kSyncStartedForFolders, NotificationDispatcher::kSyncStoppedForFolders,
          NotificationDispatcher::kPingExpiredForFolders})
        syncObservers_.push_back(center.addObserverForName(QString::fromUtf16(name), nullptr,
                                                           fnd::DispatchQueue::main(), handler));
    // Catches up with syncs that started or ended while nothing was observed.
    updateStatusToolbar();
}

void BaseFolderRefreshViewController::stopMonitoring() {
    // Only the sync observers are dropped. The ones in timeObservers_ stay, so a change of locale
    // or day also reaches a screen that is not showing.
    syncObservers_.clear();
}

bool BaseFolderRefreshViewController::concernsSyncFolder(const fnd::Notification& notification) const {
    if (!syncFolder_)
        return false;
    const auto& info = notification.userInfo;
    // Account and folder must both match. For folder 7 of account A, a notification from A listing
    // 5 and 7 counts, while the same list from account B does not. A missing folder list reads as
    // empty and matches nothing.
    return info.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey)).toString() ==
               accountIdOf(syncFolder_) &&
           info.value(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey))
               .toStringList()
               .contains(syncFolder_->folderId());
}

void BaseFolderRefreshViewController::handleSyncNotification(const fnd::Notification& notification) {
    if (!concernsSyncFolder(notification))
        return;
    if (notification.name == QString::fromUtf16(NotificationDispatcher::kSyncStartedForFolders)) {
        updateStatusToolbarMessageForStatus(StatusSyncing);
        return;
    }
    // A ping expiry while the user's pull spins leaves both as they are.
    if (notification.name == QString::fromUtf16(NotificationDispatcher::kPingExpiredForFolders) &&
        refreshControl_ && refreshControl_->isRefreshing())
        return;
    // Reached when a sync stopped, or when a ping expired with no spinner showing.
    if (refreshControl_)
        refreshControl_->endRefreshing();
    // The date is read again because the sync may just have set it: a successful first sync moves
    // the status to StatusUpdated, while one that left no date shows the pull hint again.
    // syncFolder_ is not null here, since concernsSyncFolder has tested it.
    updateStatusToolbarMessageForStatus(syncFolder_->itemSyncDate() ? StatusUpdated : StatusNeverSynced);
}

void BaseFolderRefreshViewController::handleLocaleOrSignificantTimeChanged(
    const fnd::Notification& notification) {
    // The status text holds a formatted date, which goes stale when the locale or the day changes.
    // It is rebuilt before the subclass hook runs.
    updateStatusToolbar();
    onLocaleOrSignificantTimeChanged(notification);
}

void BaseFolderRefreshViewController::onLocaleOrSignificantTimeChanged(
    const fnd::Notification& /*notification*/) {}
