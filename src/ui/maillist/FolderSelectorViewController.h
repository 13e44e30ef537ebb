// The folder selector: the mail folders of one account as an indented tree, in one of three uses
// chosen at creation (the disposition):
//
// - AutoRefresh (the settings): the user ticks the folders synchronised in the background (the Inbox
//   is always ticked); each toggle is saved and one background sync of those folders starts 5 s
//   after the last toggle. With background fetch off only the explanation shows.
// - MoveTarget: tapping a folder hands its id to selectedFolderBlock (Inbox, Sent Items, Deleted
//   Items unless the server is a Lotus server, and the user's folders; never Drafts or Outbox).
// - Mailboxes: the mail client's navigation root: the folders with their counts, the Unread,
//   Flagged and VIP views after the Inbox, the "Attachments" entry when an attachments browser is
//   there, and a name search over all mail folders.
//
// Parents (and the Inbox in the mailboxes) collapse and expand by their arrow; the state is stored
// with the folder (`expandedState`) and kept by every later selector. A pull refreshes the folder
// hierarchy from the server (a FolderSync on the global queue) and rebuilds the list from the store;
// so does the "RefreshFoldersListUI" notice. While the mailboxes list is visible it follows the
// Outbox's and Drafts' messages for their counts. The selector never dismisses itself after a
// choice (the block does); presented modally it offers Cancel, whose block runs once the selector
// has gone. presentMoveTargetChooser is the move-target flow every Move shares: the selector in a
// page sheet, closed by a choice or Cancel, then one answer. Main thread only.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewController.h"

#include <QtCore/QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Folder;
class FolderSelectorCell;
class MailListChanges;
class MessageFolderViewController;
class TKExchangeAccount;
struct MailListScreens;
namespace ui {
class NavigationController;
class RefreshControl;
} // namespace ui

class FolderSelectorViewController : public ui::TableViewController, public ui::SearchBarDelegate {
public:
    enum Disposition : int { AutoRefresh = 0, MoveTarget = 1, Mailboxes = 2 };
    using FolderPtr = std::shared_ptr<Folder>;
    using FolderIdBlock = std::function<void(const QString& folderId)>;
    // The account's folder hierarchy from the server (by default the account controller's FolderSync).
    using FolderListSync = std::function<bool(const QString& accountId, fnd::Error* error)>;
    // Schedules the background sync of the account's auto-refresh folders.
    using AutoRefreshSync = std::function<void(const QString& accountId)>;
    // The answer of the move-target chooser: the chosen folder's id, or nothing when cancelled.
    using MoveTargetAnswer = std::function<void(const std::optional<QString>& folderId)>;

    // The selector over the services' main context; its pull and its auto-refresh toggles sync
    // through the services.
    FolderSelectorViewController(int disposition, const QString& accountId, const QString& title,
                                 const MailListScreens& services);
    ~FolderSelectorViewController() override;

    // The mailboxes list as the root of the navigation controller's stack, sliding back from the
    // screen shown now: its folders open in `list` (view type 0), the Unread, Flagged and VIP rows
    // open the Inbox in the smart views 1, 2 and 3, "Attachments" opens the attachments browser of
    // `screens` (no such row without one). Logged and nothing shown for a navigation controller
    // without screens.
    static std::shared_ptr<FolderSelectorViewController> showFolderSelectorViewInNavigationController(
        ui::NavigationController* navigation, const QString& accountId,
        const std::weak_ptr<MessageFolderViewController>& list, const MailListScreens& screens);

    // A move-target selector titled `title`, with `highlightedFolderId`'s row highlighted, as the root
    // of an AppNavigationController presented as a page sheet (animated) from `presenter`'s
    // navigation controller, or from `presenter` when it has none. A tap on a folder or Cancel closes
    // it (animated); once it has gone, `answer` runs once with the chosen folder's id, or with nothing
    // for Cancel. A chooser closed by anything else does not answer.
    static void presentMoveTargetChooser(ui::ViewController& presenter, const MailListScreens& services,
                                         const QString& accountId, const QString& title,
                                         const QString& highlightedFolderId, MoveTargetAnswer answer);

    // The icon style of a folder row: Inbox 1 (2 when it cannot be
    // chosen), Drafts 3, Deleted Items 6, Sent Items 4, Outbox 5, any other 7.
    static int folderIconStyleForFolder(const Folder& folder, bool allowInboxSelection);
    // The icon style of the smart-view rows 1 (Unread, 9), 2 (Flagged, 8) and 3 (VIP, 11); 0 else.
    static int pseudoFolderIconStyleForRow(qsizetype row);
    static QString accessibilityIdentifierForFolder(const Folder& folder);

    int disposition() const { return disposition_; }
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return account_; }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    bool showSearchBar() const { return showSearchBar_; }
    void setShowSearchBar(bool show);
    bool isAutoRefreshEnabled() const { return isAutoRefreshEnabled_; }
    void setIsAutoRefreshEnabled(bool enabled) { isAutoRefreshEnabled_ = enabled; }
    const QString& highlightedFolderId() const { return highlightedFolderId_; }
    void setHighlightedFolderId(const QString& folderId) { highlightedFolderId_ = folderId; }
    void setSelectedFolderBlock(FolderIdBlock block) { selectedFolderBlock_ = std::move(block); }
    void setSelectedUnreadFolderBlock(FolderIdBlock block) { selectedUnreadFolderBlock_ = std::move(block); }
    void setSelectedFlaggedFolderBlock(FolderIdBlock block) {
        selectedFlaggedFolderBlock_ = std::move(block);
    }
    void setSelectedVipFolderBlock(FolderIdBlock block) { selectedVipFolderBlock_ = std::move(block); }
    void setSelectedAttachmentFolderBlock(std::function<void()> block) {
        selectedAttachmentFolderBlock_ = std::move(block);
    }
    // Cancel of a presented selector: run once the selector has gone.
    void setCancelledBlock(std::function<void()> block) { cancelledBlock_ = std::move(block); }

    ui::SearchBar* searchBar();
    // The shown folder rows (made on first read) and the account's mail folders.
    const std::vector<FolderPtr>& folders();
    const std::vector<FolderPtr>& allMailFolders();
    const std::vector<FolderPtr>& searchFolders() const { return searchFolders_; }
    // Whether a parent (or the Inbox) shows its children now.
    bool isExpanded(const Folder& folder);
    bool pseudoFoldersVisible();

    // A pull: the FolderSync on the global queue, then the completion on the main queue.
    void refresh();
    // Ends the spinner and rebuilds the list from the store.
    void folderRefreshComplete();
    // Collapses or expands the folder row's children (the arrow's tap).
    void toggleExpansionForFolder(const FolderPtr& folder);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void textDidBeginEditing(ui::SearchBar& searchBar) override;
    void textDidEndEditing(ui::SearchBar& searchBar) override;
    void textDidChange(ui::SearchBar& searchBar, const QString& searchText) override;
    void cancelButtonClicked(ui::SearchBar& searchBar) override;

private:
    enum class RowKind { Attachments, SearchResult, Pseudo, Folder, None };
    struct Row {
        RowKind kind = RowKind::None;
        FolderPtr folder;     // the folder, or the Inbox for a pseudo row
        qsizetype pseudo = 0; // 1 Unread, 2 Flagged, 3 VIP
    };
    bool hasAttachmentsSection() const;
    qsizetype logicalSection(qsizetype section) const;
    Row rowAt(const ui::IndexPath& indexPath);
    qsizetype folderRowCount();
    bool hasSubfolders(const Folder& folder);
    std::optional<qint64> folderCount(const Folder& folder);
    std::optional<qint64> pseudoCount(qsizetype row);
    int accessoryStyleForFolder(const Folder& folder);
    QHash<QString, bool>& parentFolderStatus();
    FolderPtr inboxFolder();
    FolderPtr outboxFolder();
    FolderPtr draftsFolder();
    void resetFolders();
    // Saves the selector's change of a folder; false (the change taken back, the user told) when the
    // save failed.
    bool saveFolderChange();
    void toggleBackgroundSync(const FolderPtr& folder, const ui::IndexPath& indexPath);
    void startWatchingOutboxAndDrafts();
    QString autoRefreshHeaderText() const;
    void dismissSelf();

    int disposition_;
    QString accountId_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    FolderListSync folderListSync_;
    AutoRefreshSync autoRefreshSync_;
    // The store writes: a toggle or an expansion is saved through them, a failed save told.
    std::shared_ptr<const MailListChanges> changes_;
    bool showSearchBar_ = false;
    bool isAutoRefreshEnabled_ = false;
    QString highlightedFolderId_;
    FolderIdBlock selectedFolderBlock_, selectedUnreadFolderBlock_, selectedFlaggedFolderBlock_,
        selectedVipFolderBlock_;
    std::function<void()> selectedAttachmentFolderBlock_;
    std::function<void()> cancelledBlock_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::vector<FolderPtr> searchFolders_;
    std::optional<std::vector<FolderPtr>> folders_;
    std::optional<std::vector<FolderPtr>> allMailFolders_;
    std::optional<QHash<QString, bool>> parentFolderStatus_;
    std::optional<FolderPtr> inbox_, outbox_, drafts_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    fnd::DispatchWorkItem pendingAutoRefresh_;
    std::vector<fnd::ObserverToken> watches_;
    fnd::ObserverToken refreshObserver_;
};
