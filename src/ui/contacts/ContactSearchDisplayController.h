// The search of the contact list: a search bar over the list that, while searching, shows a results
// table of the matching local contacts (section 1) and the matching entries of the company directory
// under "COMPANY DIRECTORY" (section 2). A directory entry without a local contact carries an import
// button that copies it into the account's Contacts folder (and into the device address book when the
// setting and the policy allow); in VIP selection mode the rows carry an add-VIP button instead.
//
// Local rows follow every keystroke; the directory is asked 1.0 s after the last one
// (ContactServerSearchController: up to 100 entries a window, the next window asked for when the
// last entry shows unless the search failed or is complete, the entries stored as directory results
// of the search's own id and listed from the store). Selecting a row and swiping a local row go back to the
// list through the blocks it sets.
//
// Results table sections: 0 and 3 empty, 1 local, 2 directory (its header while it has rows or its
// search runs), 4 one zero-height row unless the directory search failed, so that "No Results" shows
// only when nothing is left to wait for. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/SearchDisplayController.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/SelectSingleContact.h"
#include "ui/folderrefresh/ServerSearchController.h"
#include "ui/toolkit/SwipeRows.h"

#include <functional>
#include <memory>

class CellActionSwipeGesture;
class Folder;
class ManagedObjectContact;
class ManagedObjectContactSearchResult;
class TKExchangeAccount;
class TableViewFetchResults;

// The directory half of the search: the shared server search (ServerSearchController) over the
// company directory, started on any network 1.0 s after the last keystroke, 100 entries a window with
// no bound on the windows; the entries are stored as directory results of the search's own id and
// listed from the store. The display draws the state itself (its directory header and its placeholder
// row), told through `onChange`: the controller has no table, so no footer of its own.
class ContactServerSearchController : public ServerSearchController, public ServerSearchDelegate {
public:
    static constexpr qint64 kMaxSearchResults = 100;

    ContactServerSearchController(QString accountId, std::shared_ptr<ContactDirectory> directory,
                                  std::shared_ptr<FetchResultsItemsViewInsertDeleteMove> itemsView,
                                  quint64 sectionOffset, store::ManagedObjectContextPtr context);
    ~ContactServerSearchController() override;

    // ServerSearchDelegate
    std::shared_ptr<AsyncOperationHandle>
    issueSearchRequestToServerWithSearchTarget(const QString& searchTarget, quint64 startOffset,
                                               quint64 endOffset, Success success, Failure failure,
                                               fnd::Error* error) override;
    // The stored entries of the current search (none between searches); one list for the
    // controller's life, so that the cell delegate set on it stays.
    ContactSearchResultFetchController& fetchController() override;
    FetchResultsControllerAndDelegate* existingFetchController() const override;
    void resetFetchController() override;
    // No bound on the windows asked for.
    quint64 maxSearchResults() const override;

private:
    std::shared_ptr<ContactDirectory> directory_;
    std::unique_ptr<ContactSearchResultFetchController> fetchController_;
};

class ContactSearchDisplayController : public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate,
                                       public ui::SearchDisplayDelegate,
                                       public FetchResultCellDelegate,
                                       public FetchResultsCellInsertDeleteDelegate,
                                       public CellActionSwipeDelegate,
                                       public std::enable_shared_from_this<ContactSearchDisplayController> {
public:
    using ObjectBlock = std::function<void(const store::ManagedObjectPtr& object)>;
    using SwipeBlock =
        std::function<void(CellActionSwipeGesture& gesture, const store::ManagedObjectPtr& object)>;

    static std::shared_ptr<ContactSearchDisplayController>
    create(const std::shared_ptr<ui::ViewController>& contentsController, ContactScreenServicesPtr services);
    ~ContactSearchDisplayController() override;

    ui::SearchBar* searchBar() const;
    ui::SearchDisplayController& displayController() { return *display_; }

    // Set by the list.
    store::ManagedObjectContextPtr managedObjectContext;
    std::shared_ptr<Folder> folder;
    std::shared_ptr<TKExchangeAccount> account;
    bool searchLocalOnly = false;
    bool vipSelectionMode = false;
    double rowHeight = 64;
    std::weak_ptr<SelectSingleContact> selectSingleContactDelegate;
    ObjectBlock rowSelectedForObject;
    SwipeBlock localRowSwipedForObject;

    // While searching (null otherwise).
    ContactFetchController* localFetchController() const { return local_.get(); }
    ContactServerSearchController* serverSearchController() const { return server_.get(); }

    store::ManagedObjectPtr localObjectAtIndexPath(const ui::IndexPath& indexPath) const;
    // The local contact matching a directory row, else the entry itself.
    store::ManagedObjectPtr serverObjectAtIndexPath(const ui::IndexPath& indexPath) const;
    std::shared_ptr<ManagedObjectContact> localContactForIndexPath(const ui::IndexPath& indexPath) const;
    // Copies the entry into the account's default Contacts folder (and the device address book
    // when allowed); the push sends it as a new contact.
    void importButtonTappedForRowWithIndexPath(const ui::IndexPath& indexPath);
    void scaleDynamicTypeWithCellHeight(double height);

    // ---- the results table
    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& table, qsizetype section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    // ---- the bar and the display
    void textDidChange(ui::SearchBar& searchBar, const QString& searchText) override;
    void didBeginSearch(ui::SearchDisplayController& controller) override;
    void didEndSearch(ui::SearchDisplayController& controller) override;
    void didLoadSearchResultsTableView(ui::SearchDisplayController& controller,
                                       ui::TableView& table) override;

    // ---- the lists
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;
    unsigned implementedCallbacks() const override;
    void didInsertCell(const fnd::IndexPath& indexPath, ItemsView* itemsView,
                       FetchResultsControllerAndDelegate& controller) override;
    void didDeleteObject(const store::ManagedObjectPtr& object,
                         FetchResultsControllerAndDelegate& controller) override;

    // ---- swipes
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                          const ui::IndexPath& indexPath) override;

    ContactSearchDisplayController(ContactScreenServicesPtr services);

private:
    void dressRow(ui::TableViewCell& cell, const ui::IndexPath& indexPath);
    void beginSearch();
    void endSearch();
    ui::TableView* resultsTable() const;

    ContactScreenServicesPtr services_;
    std::shared_ptr<ui::SearchBar> bar_;
    std::unique_ptr<ui::SearchDisplayController> display_;
    std::shared_ptr<TableViewFetchResults> itemsView_;
    std::unique_ptr<ContactFetchController> local_;
    std::unique_ptr<ContactServerSearchController> server_;
    CellActionSwipeGesture* swipe_ = nullptr;
};
