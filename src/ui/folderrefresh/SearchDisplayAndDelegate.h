// The search of a list screen: a search bar over the screen's contents and, while searching, one
// results table with the local results (a fetch controller over the store, filtered by the typed
// text) and the server results (a ServerSearchController whose answers land in the store) under a
// section header.
//
// Results table sections, always 5: 0 and 3 empty; 1 the local results (the local fetch controller's
// first section, offset 1); 2 the server results (the server fetch controller's, offset 2), headed
// by serverSectionHeaderString while it has rows or a request runs; 4 one invisible row while the
// server search is not complete, so that the table's "No Results" shows only when nothing is left
// to wait for.
//
// Abstract: subclasses make the bar, the cells, the local fetch controller and the server search
// (the mail search; the attachment search uses local results only). Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/SearchDisplayController.h"
#include "ui/folderrefresh/ServerSearchController.h"
#include "ui/toolkit/SwipeRows.h"

#include <functional>
#include <memory>

class Folder;
class TKExchangeAccount;
class TableViewFetchResults;

class SearchDisplayAndDelegate : public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::SearchBarDelegate,
                                 public ui::SearchDisplayDelegate,
                                 public FetchResultCellDelegate,
                                 public FetchResultsCellInsertDeleteDelegate,
                                 public CellActionSwipeDelegate,
                                 public std::enable_shared_from_this<SearchDisplayAndDelegate> {
public:
    static constexpr qsizetype kLocalSection = 1;
    static constexpr qsizetype kServerSection = 2;
    static constexpr qsizetype kFillerSection = 4;
    static constexpr double kServerHeaderHeight = 32.0;
    // Which sections offer the swipe action.
    enum SwipeSections : unsigned { SwipeLocal = 1, SwipeServer = 2, SwipeAll = 3 };

    using ObjectBlock = std::function<void(const store::ManagedObjectPtr& object)>;
    using SwipeBlock =
        std::function<void(CellActionSwipeGesture& gesture, const store::ManagedObjectPtr& object)>;

    // Made with std::make_shared by a subclass's maker, then setUp() once.
    explicit SearchDisplayAndDelegate(const std::shared_ptr<ui::ViewController>& contentsViewController);
    ~SearchDisplayAndDelegate() override;
    // Makes the bar (makeSearchBar) and the display controller over the contents.
    void setUp();

    ui::SearchBar* searchBar() const { return bar_.get(); }
    const std::shared_ptr<ui::SearchBar>& sharedSearchBar() const { return bar_; }
    ui::SearchDisplayController& searchDisplayController() { return *display_; }
    ui::TableView* tableView() const;

    // ---- Set by the owning screen
    store::ManagedObjectContextPtr managedObjectContext;
    std::shared_ptr<TKExchangeAccount> account;
    const std::shared_ptr<Folder>& folder() const { return folder_; }
    virtual void setFolder(const std::shared_ptr<Folder>& folder) { folder_ = folder; }
    bool searchLocalOnly = false;
    unsigned swipeSections = SwipeAll;
    ObjectBlock rowSelectedForObject;
    // Setting it attaches the swipe gesture to the results table (when it exists, else when made).
    void setLocalRowSwipedForObject(SwipeBlock block);
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // The owner's text-size change.
    void scaleDynamicTypeWithCellHeight(double height);

    // ---- While searching (null otherwise)
    // Made on first read by loadLocalFetchController.
    virtual FetchResultsControllerAndDelegate* localFetchController();
    FetchResultsControllerAndDelegate* existingLocalFetchController() const { return local_.get(); }
    ServerSearchController* serverSearchController() const { return server_.get(); }
    FetchResultsControllerAndDelegate* serverFetchController() const;
    CellActionSwipeGesture* cellActionSwipeGesture() const { return swipe_; }
    std::shared_ptr<TableViewFetchResults> resultsItemsView() const { return itemsView_; }

    // ---- Override points
    virtual QString serverSectionHeaderString() const { return {}; }

    // ---- The results table
    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- The bar and the display
    std::optional<bool> shouldBeginEditing(ui::SearchBar& searchBar) override;
    void textDidChange(ui::SearchBar& searchBar, const QString& searchText) override;
    void willBeginSearch(ui::SearchDisplayController& controller) override;
    void willEndSearch(ui::SearchDisplayController& controller) override;
    void didEndSearch(ui::SearchDisplayController& controller) override;
    void didLoadSearchResultsTableView(ui::SearchDisplayController& controller,
                                       ui::TableView& table) override;

    // ---- The lists
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;
    unsigned implementedCallbacks() const override;
    void didInsertCell(const fnd::IndexPath& indexPath, ItemsView* itemsView,
                       Controller& controller) override;
    void didDeleteCell(const fnd::IndexPath& indexPath, ItemsView* itemsView,
                       Controller& controller) override;

    // ---- Swipes
    std::shared_ptr<DynamicTypeLabel> actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                          const ui::IndexPath& indexPath) override;

protected:
    // The bar (the standard one unless overridden).
    virtual std::shared_ptr<ui::SearchBar> makeSearchBar();
    virtual std::shared_ptr<ui::TableViewCell> cellForLocalIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath);
    virtual std::shared_ptr<ui::TableViewCell> cellForServerIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& indexPath);
    virtual store::ManagedObjectPtr localObjectAtIndexPath(const ui::IndexPath& indexPath);
    virtual store::ManagedObjectPtr serverObjectAtIndexPath(const ui::IndexPath& indexPath);
    // A new local list over the results table's items view (null: no local results).
    virtual std::unique_ptr<FetchResultsControllerAndDelegate> loadLocalFetchController() { return nullptr; }
    // A new server search over the results table with section offset 2 (null: no server section).
    virtual std::unique_ptr<ServerSearchController> loadServerSearchController() { return nullptr; }
    std::weak_ptr<ui::ViewController> contentsViewController_;

private:
    static qsizetype rowsIn(const FetchResultsControllerAndDelegate* list, qsizetype section);
    bool swipeAllowed(qsizetype section) const;
    void attachSwipe();

    std::shared_ptr<ui::SearchBar> bar_;
    std::unique_ptr<ui::SearchDisplayController> display_;
    std::shared_ptr<TableViewFetchResults> itemsView_;
    std::unique_ptr<FetchResultsControllerAndDelegate> local_;
    std::unique_ptr<ServerSearchController> server_;
    std::shared_ptr<Folder> folder_;
    CellActionSwipeGesture* swipe_ = nullptr;
    SwipeBlock localRowSwipedForObject_;
    double rowHeight_ = 44;
};
