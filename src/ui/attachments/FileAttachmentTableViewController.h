// The attachments browser: the file attachments of one account's mail in two lists switched by a
// segmented control in the navigation bar - "Recent Files" (attachments of messages outside Drafts
// and Deleted Items) and "Offline Files" (the files saved for offline access, kept also when their
// message is gone) - each sorted as the account last chose (by size, name or date; the sort picker
// behind the search bar's sort button), searched locally in four scopes, with the empty-list
// placeholder, the offline policy's line in the bottom toolbar while the policy is time-bound, and
// the segment hidden while offline files are not allowed.
//
// A tap opens the file (downloading it first when it is not on the device: it opens by itself when
// the download ends, while it is still the file tapped last): an attached mail in the message
// screen (deleted when that closes), a certificate through its import, this application's settings
// file through the settings import, anything else in the document preview. "Select" starts the
// multi-selection with "Attach" and "Save Offline" (its title follows the selection); a swipe on a
// row opens its sheet: "View Original Email", "Attach to Mail", offline marking.
//
// Two modes, fixed at creation: the normal mode (the mail list's Attachments row; the folder button
// on the left, swipes, Attach asks which message the files go into) and the picker mode (compose's
// "From Mail Attachments": Cancel on the left, no swipes on the list, Attach and a preview's Attach
// hand the files to the callback). Rows and selection follow the store through the list layer and
// are keyed by the attachments' ids.
//
// On the tablet, with the browser's navigation as the primary of a split view, the secondary pane
// is the browser's own preview pane while the browser is shown: "Tap any file" until a file is
// tapped, then that file's screen in place of the last (never pushed); it goes back to "Tap any
// file" when the file shown is deleted or leaves the list switched to, and the pane that was there
// before comes back when the browser leaves its navigation. Main thread only.
#pragma once

#include "mail/EMLFileParser.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ObjectID.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/SortPickerView.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/SwipeRows.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <functional>
#include <memory>
#include <vector>

class AppSplitViewController;
class AttachmentDownloads;
class CustomActionSheet;
class DynamicTypeSegmentedControl;
class FetchedListDataSource;
class FileAttachment;
class FileAttachmentFetchController;
class FileAttachmentSearchBar;
class FileAttachmentSearchDisplayController;
class MessageFolderViewController;
class NavigationItemTitleControl;
class NoAttachmentsSplashScreen;
class TKExchangeAccount;
class WebViewDocumentPreviewController;
struct MailListScreens;
namespace ui {
class TableViewController;
}

// The sort and title rules of the browser, apart from its screen.
namespace FileAttachmentBrowserRules {
// Sort options 0 size, 1 name, 2 date: the attachment attribute sorted by (empty for another option).
QString sortKeyFromSortByEnum(qsizetype option);
// The option of a stored key (an empty or unknown key is the date).
qsizetype currentSortOption(const QString& sortKey);
// The picker's direction row of a state: rows 0 smallest, A-Z, newest.
qsizetype currentSortOrder(qsizetype option, bool ascending);
bool sortOrderFromOrderEnum(qsizetype option, qsizetype row);
// The title of the edit toolbar's offline button for the selection (offline: the selected files
// marked offline; other: those that are not) in the Recent (offlineList false) or Offline list.
QString saveOfflineButtonTitle(bool offlineList, qsizetype offline, qsizetype other);
// The shared-device digest gate: on such an install every downloaded file must still have the
// SHA-256 recorded when it was downloaded before it leaves the application.
bool containsFileAttachmentsWithValidHashValues(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments);
// "Cannot Share File" for a file that failed that gate.
void presentFileChangedSinceDownloadAlert(ui::ViewController& screen);
} // namespace FileAttachmentBrowserRules

class FileAttachmentEditToolbarController : public EditToolbarController {
public:
    FileAttachmentEditToolbarController();
    std::function<void()> attach;
    std::function<void()> saveOffline;
    const std::shared_ptr<ui::BarButtonItem>& attachButton() const { return attach_; }
    const std::shared_ptr<ui::BarButtonItem>& saveOfflineButton() const { return saveOffline_; }
    // Attach at the leading edge and Save Offline at the trailing edge; Attach alone.
    const ui::BarButtonItems& toolbarItems() override { return items_; }
    const ui::BarButtonItems& toolbarItemsWithoutSaveOfflineButton() const {
        return itemsWithoutSaveOffline_;
    }
    void setEnableToolBarButtons(bool enabled);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<ui::BarButtonItem> attach_, saveOffline_;
    ui::BarButtonItems items_, itemsWithoutSaveOffline_;
};

class FileAttachmentTableViewController : public ui::ViewController,
                                          public ui::TableViewDelegate,
                                          public MultiSelectDelegateProtocol,
                                          public EditToolbarControllerDelegate,
                                          public CellActionSwipeDelegate,
                                          public SortPickerViewDelegate,
                                          public EMLFileParserProtocol {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    enum Disposition : unsigned { Normal = 0, Picker = 1 };
    enum List : qsizetype { RecentFiles = 0, OfflineFiles = 1 };

    struct Callbacks {
        // Picker mode: the chosen files (in the store's main context), or Cancel.
        std::function<void(FileAttachmentTableViewController& browser, const Attachments& attachments)> chose;
        std::function<void(FileAttachmentTableViewController& browser)> cancelled;
        // Normal mode: the folder button (the mailboxes in the browser's navigation).
        std::function<void(FileAttachmentTableViewController& browser)> showFolders;
    };

    FileAttachmentTableViewController(QString accountId, unsigned disposition,
                                      const AttachmentServices& services, Callbacks callbacks = {});
    ~FileAttachmentTableViewController() override;

    // The browser as the navigation controller's only screen.
    void showAttachmentFolderInNavigationController(ui::NavigationController& navigation);
    // The mail list's entry: a browser of the logged-on account in place of the folder selector,
    // its folder button showing the mailboxes again; the browser gets `services`.
    static void install(MailListScreens& screens, std::shared_ptr<const AttachmentServices> services);

    const QString& accountId() const { return accountId_; }
    unsigned disposition() const { return disposition_; }
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount();
    FetchedListDataSource& rows();
    FileAttachmentFetchController& fetchController();
    FileAttachmentSearchDisplayController& search();
    MultiSelectController& multiSelectController();
    FileAttachmentEditToolbarController& editToolbarController();
    DynamicTypeSegmentedControl* attachmentSegmentButton();
    NoAttachmentsSplashScreen* noAttachmentsSplashScreen();
    ui::TableView* tableView();
    CellActionSwipeGesture* swipeGesture() const { return swipe_; }
    FolderStatusToolbarController* statusToolbarController() const { return statusToolbar_.get(); }
    const std::shared_ptr<CustomActionSheet>& currentActionSheet() const { return actionSheet_; }
    const std::shared_ptr<SortPickerView>& sortPicker() const { return sortPicker_; }
    bool isAttachmentListEmpty() const { return listEmpty_; }
    qsizetype list() const;

    // ---- Lists and sort
    void attachmentContextChanged();
    void handleOfflineFilesSettingChanged();
    void updateTitleViewAndToolbar();
    void manageNoAttachmentSplashScreenVisibility(bool animated);
    void searchBarSortButtonClicked(FileAttachmentSearchBar& bar);
    void sortPickerViewDidSelect(SortPickerView& picker, qsizetype sortOption,
                                 qsizetype sortOrderOption) override;
    qsizetype currentSortOption() const;
    qsizetype currentSortOrder() const;

    // ---- Selection and actions
    Attachments selectedFileAttachments();
    void editToolbarAttach();
    void editToolbarSaveOffline();
    void cellActionForAttachment(CellActionSwipeGesture& gesture,
                                 const std::shared_ptr<FileAttachment>& attachment);
    // "View Original Email": the message screen with Done, or "Email Not Available".
    void showMessageForAttachment(const std::shared_ptr<FileAttachment>& attachment);
    // "Attach to Mail": behind the shared-device digest gate, the message chooser (new message or a
    // reply to all to the one picked) for the files.
    void attachToMail(const Attachments& attachments, std::function<void()> completion = {});
    void onCancelButtonPressed();

    // ---- Opening
    // The split view whose primary holds the browser's navigation (null on the phone or outside one).
    AppSplitViewController* splitViewController() const;
    // The preview pane's first screen (no item: "Tap any file") and its navigation (made on first
    // use).
    WebViewDocumentPreviewController& documentViewController();
    const std::shared_ptr<ui::NavigationController>& documentViewNavigationController();
    // Inside a split view: the pane back to "Tap any file".
    void showTapAnyFileView();
    void showPreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment, ui::TableView& table,
                                  const ui::IndexPath& indexPath);
    void presentAttachmentViewForAttachment(const std::shared_ptr<FileAttachment>& attachment);
    void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                const QVariant& context) override;
    void emlFileParsingFailedWithError(const fnd::Error& error, const QVariant& context) override;

    // ---- Life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    void willMoveToParentViewController(ui::ViewController* parent) override;
    void scaleDynamicType() override;

    // ---- Table
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void multiSelectNoItemsSelected(MultiSelectController& controller) override;
    void multiSelectHasItemsSelected(MultiSelectController& controller) override;
    void multiSelectItemSelectedOrDeselected(MultiSelectController& controller) override;
    void editToolbarEdit(EditToolbarController& toolbar) override;
    void editToolbarCancel(EditToolbarController& toolbar) override;
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                          const ui::IndexPath& indexPath) override;

private:
    void makeRows();
    void configureCell(ui::TableViewCell& cell, const std::shared_ptr<FileAttachment>& attachment);
    void listChanged();
    void openAttachmentWithID(const store::ManagedObjectID& id);
    void applyToolbarItems(const ui::BarButtonItems& items, bool animated);
    ui::BarButtonItems toolbarArray();
    void setSortKeyAndAscending(const QString& key, bool ascending);
    void showSheet(const std::shared_ptr<CustomActionSheet>& sheet, CellActionSwipeGesture* gesture,
                   ui::BarButtonItem* fromItem);
    void resetSwipe();
    ui::ViewController& presenter();
    // Inside a split view the screen becomes the preview pane's only one, else it is pushed.
    void pushOrShow(const std::shared_ptr<ui::ViewController>& screen);
    void updateDocumentPreviewAndSelectionForAttachmentContext(qsizetype list);
    void dismissPresented();

    QString accountId_;
    unsigned disposition_;
    Callbacks callbacks_;
    AttachmentServices services_;
    bool allowOfflineFiles_;
    bool listEmpty_ = false;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<ui::TableViewController> tableViewController_;
    std::shared_ptr<FetchedListDataSource> rows_;
    std::shared_ptr<FileAttachmentSearchDisplayController> search_;
    std::shared_ptr<DynamicTypeSegmentedControl> segment_;
    std::shared_ptr<NavigationItemTitleControl> titleView_;
    std::shared_ptr<FileAttachmentEditToolbarController> editToolbar_;
    std::shared_ptr<MultiSelectController> multiSelect_;
    std::shared_ptr<FolderStatusToolbarController> statusToolbar_;
    CellActionSwipeGesture* swipe_ = nullptr;
    std::shared_ptr<ui::BarButtonItem> folderButton_, cancelButton_;
    std::shared_ptr<NoAttachmentsSplashScreen> splash_;
    std::shared_ptr<CustomActionSheet> actionSheet_;
    std::shared_ptr<SortPickerView> sortPicker_;
    std::shared_ptr<WebViewDocumentPreviewController> documentViewController_;
    std::shared_ptr<ui::NavigationController> documentViewNavigationController_;
    // The split's secondary pane before the browser's own took its place.
    std::shared_ptr<ui::ViewController> replacedSecondary_;
    std::shared_ptr<EMLFileParser> emlFileParser_;
    std::shared_ptr<void> pending_;
    store::ManagedObjectID selectedAttachmentID_;
    std::vector<fnd::ObserverToken> observers_;
};
