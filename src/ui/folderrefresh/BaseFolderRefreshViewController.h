// The base of the folder screens (the mail list, the calendar, the contact list): the folder whose
// synchronisation the screen shows (the sync folder), pull to refresh on the table view controller
// the subclass makes, and the status line of the subclass's status toolbar kept in step with the
// folder (being synchronised, last updated, never synchronised, sending mail).
//
// - Setting the sync folder stops the spinner, recomputes the status line, calls
//   onSyncFolderDidChange and checks for an automatic sync: a folder never synchronised and not
//   being synchronised now is synchronised once by itself (setting it again before that sync began
//   starts no second one).
// - A pull always synchronises a valid folder (one with a folder id and an account id). The sync
//   runs on the global queue through the FolderSyncService given to the constructor; the screen is
//   kept alive until the sync call returns and let go of on the main queue. The spinner keeps
//   turning until the folder's sync-ended notice, unless folderRefreshControlBehaviourForFolder
//   answers StopWhenSyncReturns.
// - While the screen is visible (will appear to will disappear) it follows the sync-started,
//   sync-stopped and ping-expired notices of NotificationDispatcher for its folder and account; a
//   ping expiry is ignored while the user's pull is still spinning. Locale changes and significant
//   time changes recompute the status line and call onLocaleOrSignificantTimeChanged.
// - A failed sync stops the spinner and, half a second later on the main queue (if the screen still
//   exists), shows the offline alert when the internet is not reachable (whatever the error) or,
//   for a throttling reply, an alert titled by folderSyncFailedErrorMessageTitleForFolder with the
//   error's recovery suggestion; other failures show nothing.
//
// Subclasses make the table view controller and the status toolbar controller (both required, so a
// screen without them does not build), give the status texts of Syncing (and of SubclassStatus if
// they use it), and may override the other hooks below. Everything but the sync itself runs on the
// main thread: the sync folder is an object of the main context and is read there only.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewController.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class Folder;
class FolderStatusToolbarController;

// Posted when the day changes or the clock is set (no sender): screens that show relative dates
// ("Yesterday") redraw them.
inline constexpr auto kApplicationSignificantTimeChangeNotification =
    u"UIApplicationSignificantTimeChangeNotification";

// What the refresh base asks of the account controller. The real one is the shared ASController;
// tests give a recording one.
class FolderSyncService {
public:
    virtual ~FolderSyncService() = default;
    // Any thread.
    virtual bool isFolderBeingSynced(const QString& folderId, const QString& accountId) const = 0;
    // A synchronous content sync of one folder (never on the main thread); false with the error.
    virtual bool syncFolderContent(const QString& accountId, const QString& folderId, fnd::Error* error) = 0;
};

class ASController;

// The folder syncs of an account controller, reached when a sync is asked (so the controller is made
// no earlier than before).
class AccountControllerFolderSync : public FolderSyncService {
public:
    using Controller = std::function<ASController&()>;
    explicit AccountControllerFolderSync(Controller controller)
        : controller_(std::move(controller)) {}
    bool isFolderBeingSynced(const QString& folderId, const QString& accountId) const override;
    bool syncFolderContent(const QString& accountId, const QString& folderId, fnd::Error* error) override;

private:
    Controller controller_;
};

class BaseFolderRefreshViewController : public ui::ViewController {
public:
    // What the status line shows.
    enum Status : int {
        StatusNone = 0,
        StatusSyncing = 1,     // the subclass's text
        StatusSubclass = 2,    // free for subclasses
        StatusUpdated = 3,     // "Updated" and the last item sync date
        StatusNeverSynced = 4, // "Pull to refresh this folder."
        StatusSendingMail = 5, // "Sending Mail..."
    };
    enum SyncType : int {
        SyncTypePull = 0,
        SyncTypeAutomatic = 1,
    };
    enum RefreshControlBehaviour : int {
        KeepSpinningUntilSyncEnds = 0,
        StopWhenSyncReturns = 1,
    };
    using FolderPtr = std::shared_ptr<Folder>;

    explicit BaseFolderRefreshViewController(std::shared_ptr<FolderSyncService> syncService);
    ~BaseFolderRefreshViewController() override;

    // Sets the sync folder (with the change handling) and starts following locale and significant
    // time changes.
    void setupBaseViewControllerWithSyncFolder(const FolderPtr& folder);
    const FolderPtr& syncFolder() const { return syncFolder_; }
    void setSyncFolder(const FolderPtr& folder);

    // Made on first use: the control (the application's background and primary action colours,
    // refresh() on a pull), the subclass's table view controller (with the control unless the
    // subclass says no), the subclass's status toolbar controller.
    ui::RefreshControl* refreshControl();
    const std::shared_ptr<ui::TableViewController>& tableViewController();
    const std::shared_ptr<FolderStatusToolbarController>& statusToolbarController();

    // The control's action: a sync of the pull kind.
    void refresh();
    void checkAndStartFolderSync(int syncType);
    // Status Syncing while the account controller syncs the folder, else Updated or NeverSynced.
    void updateStatusToolbar();
    // Whether the sync notices are followed now.
    bool isMonitoringSyncNotifications() const { return !syncObservers_.empty(); }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    // Whether to start a sync: a pull always; an automatic check only for a folder never
    // synchronised that is not being synchronised.
    virtual bool shouldSyncFolder(const FolderPtr& folder, int syncType);
    // On the global queue, once per started refresh: the synchronous sync of the folder; a failure
    // goes to handleSyncFailedWithError. Empty ids: logged, the spinner stops.
    virtual void performSyncForFolderId(const QString& folderId, const QString& accountId);
    // Asked on the main queue right after the sync call returned, with the sync folder of that
    // moment.
    virtual int folderRefreshControlBehaviourForFolder(const FolderPtr& folder);
    virtual bool shouldAddRefreshControlForTableViewController(ui::TableViewController& controller);
    virtual void onSyncFolderDidChange(const FolderPtr& oldFolder, const FolderPtr& newFolder);
    // Sets the status toolbar's line to statusToolbarMessageStringForStatus of the status.
    virtual void updateStatusToolbarMessageForStatus(int status);
    virtual void onLocaleOrSignificantTimeChanged(const fnd::Notification& notification);
    // The title of the throttling alert (the base: an error logged and an empty title).
    virtual QString folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& folder);
    virtual std::shared_ptr<ui::TableViewController> createTableViewController() = 0;
    virtual std::shared_ptr<FolderStatusToolbarController> createStatusToolbarController() = 0;
    // None: empty; Updated: the sync date; NeverSynced and SendingMail: their texts. Syncing,
    // SubclassStatus and anything else: logged as missing and empty.
    virtual QString statusToolbarMessageStringForStatus(int status);

    // From any thread: stops the spinner (now on the main thread, else on the main queue if the
    // screen still exists).
    void stopRefreshAnimation();
    // From the sync's thread: the spinner stops, the failure is handled 0.5 s later on the main queue.
    void handleSyncFailedWithError(const fnd::Error& error);
    FolderSyncService& syncService() const { return *syncService_; }

private:
    static bool isValidFolder(const FolderPtr& folder);
    void startAsynchronousRefresh();
    void startMonitoring();
    void stopMonitoring();
    void handleSyncNotification(const fnd::Notification& notification);
    bool concernsSyncFolder(const fnd::Notification& notification) const;
    void handleLocaleOrSignificantTimeChanged(const fnd::Notification& notification);
    void showSyncFailure(const fnd::Error& error);

    std::shared_ptr<FolderSyncService> syncService_;
    FolderPtr syncFolder_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    std::shared_ptr<ui::TableViewController> tableViewController_;
    bool tableViewControllerMade_ = false;
    std::shared_ptr<FolderStatusToolbarController> statusToolbarController_;
    // The folders whose sync this screen started and that has not returned yet.
    QSet<QString> refreshesInFlight_;
    std::vector<fnd::ObserverToken> syncObservers_;
    std::vector<fnd::ObserverToken> timeObservers_;
};
