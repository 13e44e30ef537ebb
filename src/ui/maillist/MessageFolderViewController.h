// The mail list: the messages of one folder of one account, newest first, one row per message (the
// flat view) or per conversation (the conversation view, while the Organize-by-thread setting is
// on), or the smart views Unread, Flagged and VIP over a folder; and, made with a conversation id,
// the conversation's drill-down (always flat, titled by its creator, with the thread topic and count
// in its header).
//
// The rows come from the list layer (a MessageFetchController or ConversationFetchController over
// the table through FetchedListDataSource): whatever reaches the screen's context reaches the rows.
// The screen hands what it opens to MailListScreens (message screen, compose, triage view), keeps a
// message pane beside it on the tablet (a MailListMessageScreen), follows the selection as rows go,
// and offers the swipe sheet, edit mode with the bulk toolbar, pull to refresh (the Outbox's retries
// its failed sends) and the status line (the Outbox's tells whether mail is being sent).
//
// The facets are in files of their own: +Selection (opening mail and following the selection),
// +Actions (the swipe sheets and their operations), +Edit (edit mode), +Views (folder, smart views,
// title, refresh and status), +Vip (the VIP view's strip and empty state). Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ObjectID.h"
#include "store/Folder.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/maillist/MailListRows.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/MessageFolderToolbars.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/SwipeRows.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <QtCore/QPointer>
#include <memory>
#include <optional>

class CustomActionSheet;
class CustomActionSheetAction;
class FetchedListDataSource;
class MessageCell;
class MailListChanges;
class MailboxSearch;
class MessageFetchController;
class MessageSearchDisplayController;
class NavigationItemTitleControl;
class NoVipContactSplashScreen;
class ManagedVIPContact;
class OutboxErrorAlertController;
namespace ui {
class Control;
class Label;
class NavigationController;
} // namespace ui

// Posted when the Organize-by-thread setting changes (no sender).
inline constexpr auto kOrganizeByThreadSettingChangedNotification =
    u"OrganizeByThreadSettingChangedNotification";

class MessageFolderViewController : public BaseFolderRefreshViewController,
                                    public ui::TableViewDelegate,
                                    public FetchResultsCellInsertDeleteDelegate,
                                    public MultiSelectDelegateProtocol,
                                    public EditToolbarControllerDelegate,
                                    public MessageEditToolbarControllerDelegate,
                                    public CellActionSwipeDelegate {
public:
    // The view shown (folderType).
    enum ViewType : unsigned { ViewTypeFolder = 0, ViewTypeUnread = 1, ViewTypeFlagged = 2, ViewTypeVip = 3 };
    using MessagePtr = std::shared_ptr<MessageItem>;
    using Object = store::ManagedObjectPtr;

    // The list of the account; it sets itself up once the view loads (and again on each appearance
    // until it has an account id). Its context is the services' main context unless one is set
    // before it is first used; it syncs, searches, sends and saves through the services.
    MessageFolderViewController(const QString& accountId, const MailListScreens& services);
    ~MessageFolderViewController() override;

    // ---- What creators set before the view loads (a drill-down is made this way)
    const std::shared_ptr<Folder>& folder() const { return folder_; }
    void setFolder(const std::shared_ptr<Folder>& folder);
    void setFolderId(const QString& folderId);
    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& conversationId) { conversationId_ = conversationId; }
    bool isDrillDown() const { return !conversationId_.isEmpty(); }
    // The tablet's message pane (a MailListMessageScreen); null on the phone.
    const std::shared_ptr<ui::ViewController>& messageViewController() const {
        return messageViewController_;
    }
    void setMessageViewController(const std::shared_ptr<ui::ViewController>& pane);
    void setManagedObjectContext(const store::ManagedObjectContextPtr& context) { context_ = context; }
    const MailListScreens& screens() const { return screens_; }
    const MailListScreens& mailListServices() const override { return screens_; }

    // ---- The folder and the views (+Views)
    // Shows the folder in the view of the type and puts this screen alone on the navigation controller.
    void showFolderInNavigationController(ui::NavigationController& navigation, const QString& folderId,
                                          unsigned folderType);
    unsigned folderType() const { return folderType_; }
    const QString& titlePrefix() const { return titlePrefix_; }
    bool vipMode() const { return vipMode_; }
    std::optional<bool> readState() const;
    void setReadState(std::optional<bool> readState);
    std::optional<bool> flaggedState() const;
    void setFlaggedState(std::optional<bool> flaggedState);
    bool currentFolderIsFolderOfType(qint32 type);
    bool currentFolderIsOutboxFolder() { return currentFolderIsFolderOfType(FolderTypeOutbox); }
    bool currentFolderIsDraftFolder() { return currentFolderIsFolderOfType(FolderTypeDrafts); }
    // The count the title shows; nullopt when the count failed.
    std::optional<qint64> messageCountForReadState(std::optional<bool> readState, std::optional<bool> flagged,
                                                   bool vipContact);
    void updateTitleMessageCount();
    void switchToConversationMode(bool conversationMode);
    void performFetch();
    // Opens the folder selector in place of the list.
    void folderButtonClicked();

    // ---- The VIP view (+Vip)
    // The strip while the VIP view is on (null otherwise, or when the screens make none).
    VipContactStrip* vipContactStrip() const { return vipStrip_.get(); }
    // The empty state, made on first use.
    NoVipContactSplashScreen* noVipContactSplashScreen();
    // Outside the VIP view the empty state goes; in it, it shows exactly while the account has no VIP.
    void manageNoVipSplashScreenVisibility(bool animated);
    // The title's action in the VIP view: the strip shows the chosen contact.
    void showVipContact(ui::Control& sender);
    // Loads the objects into the list's context before a worker's save of them is merged.
    void faultInObjectForObjectIDs(const std::vector<store::ManagedObjectID>& objectIds);

    // ---- Opening mail and the selection (+Selection)
    void displayMessageAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView);
    virtual void displayMessage(const MessagePtr& message, const QString& title, bool addUpDownController);
    void presentComposeWithContentViewControllerWithMessage(const MessagePtr& message);
    // Shows the message in the list and the pane (tablet, with a pane).
    void selectMessage(const MessagePtr& message);
    void selectMessageAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView);
    MessagePtr currentlySelectedMessageForTableView(ui::TableView& tableView);
    void adjustMessageViewControllerAndSelectionForNewFetchController();
    // The position handed to the message screen pushed last (null when none).
    const std::shared_ptr<MessageListPosition>& upDownSelectorController() const {
        return upDownSelectorController_;
    }

    // ---- Swipe actions (+Actions)
    void cellActionTableViewDidSelectActionForMessageOrConversation(CellActionSwipeGesture& gesture,
                                                                    const Object& item);
    std::shared_ptr<CustomActionSheet> actionSheetForOutboxFolder(CellActionSwipeGesture& gesture,
                                                                  const Object& item);
    std::shared_ptr<CustomActionSheet> actionSheetForNonOutboxFolder(CellActionSwipeGesture& gesture,
                                                                     const Object& item);
    void showIncludeAttachmentsActionSheet(const MessagePtr& message, const Object& item);
    void showDeleteMessageActionSheet(const Object& item, const QString& title);
    void composeMessage(const MessagePtr& message, ComposeType type,
                        bool includeAttachmentsFromOriginalMessage);
    void moveMessage(const Object& item);
    void deleteMessage(const Object& item);
    void setReadStateForMessageOrConversation(const Object& item, bool read);
    void setFlagStateForMessageOrConversation(const Object& item, bool flagged);

    // ---- Edit mode (+Edit)
    void clearEditSelection();
    const std::shared_ptr<MessageFolderEditToolbarController>& editToolbarController();

    // ---- Parts
    FetchedListDataSource* listAdapter() const { return listAdapter_.get(); }
    MessageFetchController* messageFetchController() const;
    NavigationItemTitleControl* titleView();
    // The list's search (its bar is the table's header), made once the list is set up.
    MessageSearchDisplayController* messageSearchDisplayController() const { return search_.get(); }
    std::shared_ptr<ui::BarButtonItem> folderButton();
    CellActionSwipeGesture* tableCellActionSwipeGesture();
    ui::TableView* tableView();
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount();

    // ---- MessageEditToolbarControllerDelegate (and what the status toolbar reads)
    MultiSelectController* multiSelectController() override;
    store::ManagedObjectPtr objectAtIndexPath(const fnd::IndexPath& indexPath) override;
    store::ManagedObjectContextPtr managedObjectContext() override;
    QString accountId() override { return accountId_; }
    // The Inbox when unset.
    QString folderId() override;
    bool conversationMode() const override { return conversationMode_; }
    std::shared_ptr<ui::TableViewController> tableViewController() override {
        return BaseFolderRefreshViewController::tableViewController();
    }
    void toolbarControllerDidDenyMoveOperationBasedOnOutboxWithMessageCount(quint64 count) override;
    void toolbarControllerDidDenyDeleteOperationBasedOnOutboxWithMessageCount(quint64 count) override;
    void toolbarControllerDidFailToSaveChanges(const fnd::Error& error) override;

    // ---- Life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void scaleDynamicType() override;
    void viewWillTransitionToSize(const QSizeF& size) override;

    // ---- ui::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void willBeginEditingRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- FetchResultsCellInsertDeleteDelegate
    unsigned implementedCallbacks() const override;
    void didDeleteCell(const fnd::IndexPath& indexPath, ItemsView* itemsView,
                       Controller& controller) override;
    void didDeleteObject(const store::ManagedObjectPtr& object, Controller& controller) override;
    void endUpdatesForItemsView(ItemsView* itemsView, Controller& controller) override;

    // ---- MultiSelectDelegateProtocol
    void multiSelectNoItemsSelected(MultiSelectController& controller) override;
    void multiSelectHasItemsSelected(MultiSelectController& controller) override;
    void multiSelectItemSelectedOrDeselected(MultiSelectController& controller) override;

    // ---- EditToolbarControllerDelegate
    void editToolbarEdit(EditToolbarController& toolbar) override;
    void editToolbarCancel(EditToolbarController& toolbar) override;
    void editToolbarSelectAll(EditToolbarController& toolbar) override;
    void editToolbarClearAll(EditToolbarController& toolbar) override;

    // ---- CellActionSwipeDelegate
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                          const ui::IndexPath& indexPath) override;

protected:
    // ---- The refresh base's hooks (+Views)
    std::shared_ptr<ui::TableViewController> createTableViewController() override;
    std::shared_ptr<FolderStatusToolbarController> createStatusToolbarController() override;
    bool shouldSyncFolder(const FolderPtr& folder, int syncType) override;
    void performSyncForFolderId(const QString& folderId, const QString& accountId) override;
    int folderRefreshControlBehaviourForFolder(const FolderPtr& folder) override;
    void onSyncFolderDidChange(const FolderPtr& oldFolder, const FolderPtr& newFolder) override;
    void updateStatusToolbarMessageForStatus(int status) override;
    QString statusToolbarMessageStringForStatus(int status) override;
    QString folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& folder) override;
    void onLocaleOrSignificantTimeChanged(const fnd::Notification& notification) override;

    // The status toolbar as the list's own kind.
    MessageFolderStatusToolbarController* messageFolderStatusToolbarController();
    // Subclasses (the message chooser) leave out parts of the bottom bar.
    virtual std::shared_ptr<MessageFolderStatusToolbarController> makeStatusToolbarController();
    // The chooser has no edit mode.
    virtual bool allowsEditing() const { return true; }
    // Whether the screen is the top screen of its navigation controller.
    bool isTopViewController();
    // Drops a swiped row's uncovered label back.
    void returnSwipedRow();
    // A change could not be saved: the rows show what the store holds again, and the user is told.
    void reportFailedSave(const fnd::Error& error);
    // The store writes of the services (one that only saves when the services have none).
    const MailListChanges& changes() const;

private:
    class ListPosition;
    friend class ListPosition;

    void setupViewController();
    void vipModeDidChange();
    void addVipContactBarToSearchBar();
    void removeVipContactBarFromSearchBar();
    void showNoVipSplashScreen(bool animated);
    void hideNoVipSplashScreen(bool animated);
    void selectedAllVipContacts();
    void selectedVipContact(const std::shared_ptr<ManagedVIPContact>& contact);
    // The strip's VIP row as the list's context holds it (null when it is gone).
    std::shared_ptr<ManagedVIPContact>
    vipContactInListContext(const std::shared_ptr<ManagedVIPContact>& contact);
    // The chosen VIP's name and unread count as the title's minor line (none for all VIPs).
    void updateVipMinorTitle();
    // A text-size change: the strip leaves the search bar's header and comes back at its new height.
    void readdVipContactBar();
    void observeWorkerUpdatesForVipView();
    // A save of any context (the store's did-save notice, on the main queue): in the VIP view, one
    // that deletes a VIP or changes a VIP's mail reloads the title's counts and the empty state, one
    // that adds a VIP while the empty state shows checks it again; other saves change nothing.
    void monitorManagedObjectChanges(const fnd::Notification& notification);
    void makeSearch();
    void updateSearchView();
    void makeList();
    void applyToolbarItemsForFolder();
    void configureCell(ui::TableViewCell& cell, const Object& object);
    void listDidChange();
    void addKVOForFolder(const std::shared_ptr<Folder>& folder);
    void removeKVOForFolder();
    void folderValueChanged(const QString& key);
    void onSyncWindowCompletedForFolder(const fnd::Notification& notification);
    void updateConversationMode();
    void handleOutboxOperationsChanged();
    MailListMessageScreen* pane() const;
    void clearPaneMessage();
    void hideTapAnyMessageView(bool hide);
    std::optional<ui::IndexPath> indexPathForObject(const Object& object) const;
    void showSheet(CustomActionSheet& sheet, CellActionSwipeGesture& gesture);
    std::shared_ptr<CustomActionSheetAction>
    sheetAction(const QString& title, int style, bool afterDismiss,
                std::function<void(MessageFolderViewController&)> run);

    QString accountId_;
    MailListScreens screens_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
    std::shared_ptr<Folder> folder_;
    QString folderId_;
    QString conversationId_;
    QString titlePrefix_;
    unsigned folderType_ = ViewTypeFolder;
    bool vipMode_ = false;
    bool conversationMode_ = false;
    bool setUp_ = false;
    std::shared_ptr<FetchedListDataSource> listAdapter_;
    std::shared_ptr<NavigationItemTitleControl> titleView_;
    std::shared_ptr<ui::BarButtonItem> folderButton_;
    std::shared_ptr<ui::BarButtonItem> postEditRestoreLeftButton_;
    bool showBackButtonOnRestore_ = false;
    std::shared_ptr<MessageFolderEditToolbarController> editToolbarController_;
    std::unique_ptr<MultiSelectController> multiSelectController_;
    CellActionSwipeGesture* swipeGesture_ = nullptr;
    // The gesture whose row the sheet shown last was opened for (the list's or the search's).
    QPointer<CellActionSwipeGesture> sheetGesture_;
    std::shared_ptr<ui::ViewController> messageViewController_;
    std::shared_ptr<MessageListPosition> upDownSelectorController_;
    // The message screen pushed last.
    std::weak_ptr<ui::ViewController> messageScreen_;
    QPointer<ui::Label> conversationSectionMessageCountLabel_;
    // The rows by their objects' keys with the state kept per row: the row last seen selected, the
    // row an edit began on while selected, the swipe's target, the Outbox deletes handed over. Its
    // identity (the list adapter's index) is the select mode's and the swipe gesture's too.
    MailListRows rows_;
    // A change batch ended or the list was fetched: the deletes handed over whose rows went are told,
    // and an open swipe whose row went closes.
    void reloadRows();
    // The row the list layer deleted last, with the table's selection then (the table still shows
    // the rows from before the change), until its object's deletion follows.
    struct Deletion {
        fnd::IndexPath at;
        std::optional<ui::IndexPath> selected;
    };
    std::optional<Deletion> deletion_;
    // The key of the row's object now (empty for none).
    MailListRows::Key rowKeyAt(const ui::IndexPath& indexPath) const;
    std::shared_ptr<OutboxErrorAlertController> outboxErrorAlertController_;
    std::shared_ptr<MessageSearchDisplayController> search_;
    std::shared_ptr<VipContactStrip> vipStrip_;
    std::shared_ptr<NoVipContactSplashScreen> noVipSplash_;
    // What a worker's will-update notice reads of the VIP view, on the worker's thread.
    struct VipPreload;
    std::shared_ptr<VipPreload> vipPreload_;
    fnd::ObserverToken willUpdateObserver_;
    std::vector<fnd::ObserverToken> folderObservers_;
    QString observedDisplayName_;
    QString observedFolderId_;
    fnd::ObserverToken outboxQueueObserver_;
    std::vector<fnd::ObserverToken> observers_;
    fnd::ObserverToken organizeByThreadObserver_;
};
