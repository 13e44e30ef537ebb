// The contact list: the contacts of one account's default Contacts folder in letter sections with a
// section index, the search over local contacts and the company directory, pull to refresh and the
// sync status line (the folder refresh base), the "+" button for a new contact, a swipe action per row
// (share, attach to a new mail, delete) and multi-selection with Delete, Attach and Share. A
// selection shows the contact: pushed on the phone, in the split view's detail pane on the tablet
// (where the first contact is shown when the list first appears).
//
// The same screen picks one contact for others (singleContactSelectMode, with localContactSelectMode
// for the contact screen's "Add to Existing Contact", the search then local only, or
// vipSelectionMode for the VIP strip, where contacts that are VIPs already or have no address are
// greyed out): a selection goes to the delegate, which accepts it or refuses it with an alert.
//
// Rows come from the list adapter (FetchedListDataSource over a ContactFetchController sorted and
// sectioned by the contacts sort order); selections are kept by the contacts' ids. The settings
// screen reaches the live list through the shell: updateSortSettings after the sort order changed,
// updateTableViewDisplay after the display order did. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/SelectSingleContact.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/SwipeRows.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <memory>

class CellActionSwipeGesture;
class ContactEditToolbarController;
class ContactFolderToolbarController;
class ContactSearchDisplayController;
class ContactShareSheet;
class ContactViewController;
class ContentModeLabel;
class CustomActionSheet;
class FetchedListDataSource;
class ManagedObjectContact;
class StatusView;
class TKExchangeAccount;

class ContactFolderViewController : public BaseFolderRefreshViewController,
                                    public ui::TableViewDelegate,
                                    public MultiSelectDelegateProtocol,
                                    public EditToolbarControllerDelegate,
                                    public CellActionSwipeDelegate {
public:
    using ContactPtr = std::shared_ptr<ManagedObjectContact>;

    // The list's pull to refresh runs the services' folder sync.
    ContactFolderViewController(QString accountId, ContactScreenServicesPtr services);
    ~ContactFolderViewController() override;

    // ---- Modes (set before the view loads)
    bool singleContactSelectMode() const { return singleContactSelectMode_; }
    // With YES, Cancel at the right of the navigation bar.
    void setSingleContactSelectMode(bool mode);
    bool localContactSelectMode() const { return localContactSelectMode_; }
    void setLocalContactSelectMode(bool mode) { localContactSelectMode_ = mode; }
    bool vipSelectionMode() const { return vipSelectionMode_; }
    void setVipSelectionMode(bool mode) { vipSelectionMode_ = mode; }
    void setSelectSingleContactDelegate(const std::weak_ptr<SelectSingleContact>& delegate) {
        delegate_ = delegate;
    }
    bool selectMode() const;
    void onUserCancel();

    // ---- For the settings and others
    void updateSortSettings();
    void updateTableViewDisplay();
    // The contact screen to fill: the split view's detail screen when it is one (isNew false), else a
    // new one.
    std::shared_ptr<ContactViewController> contactViewControllerToDisplayContact(bool* isNew);
    void selectContact(const ContactPtr& contact);
    // A directory result saved from the search's contact screen: the local rows of the search follow.
    void contactViewControllerSaved();

    // ---- Parts
    const QString& exchangeAccountID() const { return accountId_; }
    const std::shared_ptr<Folder>& contactFolder();
    const store::ManagedObjectContextPtr& managedObjectContext();
    FetchedListDataSource& rows();
    const std::shared_ptr<FetchedListDataSource>& rowsPointer() { return rows_; }
    ContactSearchDisplayController& search();
    MultiSelectController& multiSelectController();
    ContactEditToolbarController& editToolbarController();
    ContactFolderToolbarController& folderToolbarController();
    CellActionSwipeGesture* swipeGesture() const { return swipe_; }
    ui::TableView* tableView();
    // The empty state (the table's background view while there is no contact).
    ui::View* tapToAddContactsView();
    const std::shared_ptr<CustomActionSheet>& cellSwipeActionSheet() const { return swipeSheet_; }
    const std::shared_ptr<ContactShareSheet>& shareSheet() const { return shareSheet_; }

    // ---- The rows' section index
    QStringList sectionIndexTitles() const;
    qsizetype sectionForSectionIndexTitle(const QString& title) const;

    // ---- Life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void scaleDynamicType() override;

    // ---- ui::TableViewDelegate
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- Multi-selection
    void multiSelectNoItemsSelected(MultiSelectController& controller) override;
    void multiSelectHasItemsSelected(MultiSelectController& controller) override;
    void multiSelectItemSelectedOrDeselected(MultiSelectController& controller) override;
    void editToolbarEdit(EditToolbarController& toolbar) override;
    void editToolbarCancel(EditToolbarController& toolbar) override;
    void editToolbarSelectAll(EditToolbarController& toolbar) override;
    void editToolbarClearAll(EditToolbarController& toolbar) override;
    void setEditToolBarTitleToSelectedCount();

    // ---- Swipes
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                          const ui::IndexPath& indexPath) override;
    void cellActionSelectedForContact(CellActionSwipeGesture& gesture, const ContactPtr& contact);

protected:
    std::shared_ptr<ui::TableViewController> createTableViewController() override;
    std::shared_ptr<FolderStatusToolbarController> createStatusToolbarController() override;
    QString statusToolbarMessageStringForStatus(int status) override;
    QString folderSyncFailedErrorMessageTitleForFolder(const FolderPtr& folder) override;

private:
    void makeRows();
    void updateDataDependantUIForDataChange();
    void setEditButton(const std::shared_ptr<ui::BarButtonItem>& button);
    void configureContactCell(ui::TableViewCell& cell, const ContactPtr& contact);
    void displayFirstContactIfSplit(bool animated);
    void displayContactDetailsAtIndexPath(const ui::IndexPath& indexPath);
    void updateSortNamesIfNeeded();
    void presentAlert(const QString& title, const QString& message);
    bool isInSplitView();

    QString accountId_;
    ContactScreenServicesPtr services_;
    std::shared_ptr<Folder> folder_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<FetchedListDataSource> rows_;
    std::shared_ptr<ContactSearchDisplayController> search_;
    std::shared_ptr<MultiSelectController> multiSelect_;
    std::shared_ptr<ContactEditToolbarController> editToolbar_;
    CellActionSwipeGesture* swipe_ = nullptr;
    std::shared_ptr<CustomActionSheet> swipeSheet_;
    std::shared_ptr<ContactShareSheet> shareSheet_;
    std::shared_ptr<ui::BarButtonItem> editButton_;
    std::shared_ptr<ui::View> emptyView_;
    std::shared_ptr<ContentModeLabel> noContactsLabel_, tapPlusLabel_;
    std::shared_ptr<StatusView> progress_;
    std::weak_ptr<SelectSingleContact> delegate_;
    store::ManagedObjectID restoreSelectedContact_;
    bool singleContactSelectMode_ = false;
    bool localContactSelectMode_ = false;
    bool vipSelectionMode_ = false;
    bool firstAppearanceDone_ = false;
};
