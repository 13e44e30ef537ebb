/*
 * Runs one search session over a list screen, from setUp through willBeginSearch, textDidChange
 * and willEndSearch. The session's state is the pair local_ and server_: beginning a search fills
 * them through the subclass's loaders, typing hands both the same string, and ending it drops
 * them. The table callbacks read that pair afresh on every call, so row counts, headers and cells
 * follow whatever the lists hold at that moment. Swipes and taps take the opposite path, from an
 * index path back to a stored object and on to the owner's block.
 */
#include "ui/folderrefresh/SearchDisplayAndDelegate.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/SearchBar.h"
#include "ui/fetchresults/TableViewFetchResults.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/SectionHeaders.h"

using namespace Qt::StringLiterals;

SearchDisplayAndDelegate::SearchDisplayAndDelegate(
    const std::shared_ptr<ui::ViewController>& contentsViewController)
    : contentsViewController_(contentsViewController) {}

// Covers a screen that goes away in the middle of a search; after a normal end willEndSearch has
// already cancelled and cleared server_.
SearchDisplayAndDelegate::~SearchDisplayAndDelegate() {
    if (server_)
        server_->cancelCurrentServerSearch();
}

// Cannot be folded into the constructor: weak_from_this() is empty until a shared_ptr owns the
// object, and makeSearchBar is virtual, so a subclass's override would not be reached from there.
// The bar comes first because the display controller is built around it.
void SearchDisplayAndDelegate::setUp() {
    bar_ = makeSearchBar();
    bar_->setDelegate(weak_from_this());
    display_ = std::make_unique<ui::SearchDisplayController>(bar_, contentsViewController_.lock());
    display_->setDelegate(weak_from_this());
    display_->setSearchResultsDataSource(weak_from_this());
    display_->setSearchResultsDelegate(weak_from_this());
}

std::shared_ptr<ui::SearchBar> SearchDisplayAndDelegate::makeSearchBar() {
    return SearchBarUtils::stockSearchBarWithDelegate<DynamicTypeSearchBar>();
}

// Null before setUp, which is why callers test the result before using it.
ui::TableView* SearchDisplayAndDelegate::tableView() const {
    return display_ ? display_->searchResultsTableView() : nullptr;
}

void SearchDisplayAndDelegate::setRowHeight(double height) {
    // Kept even when there is no table yet; didLoadSearchResultsTableView applies it to the table
    // once that is made, and heightForRowAtIndexPath answers with it.
    rowHeight_ = height;
    if (display_)
        if (ui::TableView* table = tableView())
            table->setRowHeight(height);
}

void SearchDisplayAndDelegate::scaleDynamicTypeWithCellHeight(double height) {
    setRowHeight(height);
    // A subclass may return another kind of bar from makeSearchBar; the cast then gives null and
    // the bar is left as it is.
    if (auto* bar = dynamic_cast<DynamicTypeSearchBar*>(bar_.get()))
        bar->scaleDynamicType();
    if (server_)
        server_->scaleDynamicType();
    if (swipe_)
        swipe_->scaleDynamicType();
}

void SearchDisplayAndDelegate::setLocalRowSwipedForObject(SwipeBlock block) {
    localRowSwipedForObject_ = std::move(block);
    attachSwipe();
}

void SearchDisplayAndDelegate::attachSwipe() {
    // With no display yet the block is merely stored, and didLoadSearchResultsTableView does the
    // attaching when the table arrives.
    if (swipe_ || !localRowSwipedForObject_ || !display_)
        return;
    if (ui::TableView* table = tableView()) {
        swipe_ = CellActionSwipeGesture::attach(*table);
        swipe_->setCellActionDelegate(weak_from_this());
    }
}

void SearchDisplayAndDelegate::didLoadSearchResultsTableView(ui::SearchDisplayController&,
                                                             ui::TableView& table) {
    table.setTableFooterView(std::make_shared<ui::View>(QRectF()));
    table.setRowHeight(rowHeight_);
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The items view has to exist before the local list is loaded, since the subclass's loader
    // builds its list over it.
    itemsView_ = TableViewFetchResults::create(&table);
    if (localRowSwipedForObject_ && !swipe_) {
        swipe_ = CellActionSwipeGesture::attach(table);
        swipe_->setCellActionDelegate(weak_from_this());
    }
}

// Creates the list on demand, so calling it outside a search would bring one into being. Code that
// only wants to look uses local_ directly, as numberOfRowsInSection does. If the loader returns
// null, nothing is remembered and the next call asks it again.
FetchResultsControllerAndDelegate* SearchDisplayAndDelegate::localFetchController() {
    if (!local_) {
        (void)tableView();
        local_ = loadLocalFetchController();
        if (local_) {
            local_->setCellInsDelDelegate(weak_from_this());
            // Shifts the list's own section 0 to table section 1, so the index paths it reports
            // and accepts are the table's.
            local_->setSectionOffset(kLocalSection);
        }
    }
    return local_.get();
}

// Null in three cases: no search is running, the server search has no delegate, or that delegate
// has no list yet. Callers treat all three as no server rows.
FetchResultsControllerAndDelegate* SearchDisplayAndDelegate::serverFetchController() const {
    return server_ && server_->serverSearchDelegate()
               ? server_->serverSearchDelegate()->existingFetchController()
               : nullptr;
}

// ---------------------------------------------------------------- the bar and the display

std::optional<bool> SearchDisplayAndDelegate::shouldBeginEditing(ui::SearchBar&) {
    return true;
}

void SearchDisplayAndDelegate::willBeginSearch(ui::SearchDisplayController&) {
    // The border is taken away for the length of the search; willEndSearch puts it back.
    if (bar_)
        bar_->setBorder(0, QColor());
    (void)tableView();
    if (FetchResultsControllerAndDelegate* local = localFetchController()) {
        // A new search starts with a null string, so no text from an earlier one filters the first
        // fetch.
        local->setSearchString(QString());
        (void)local->performFetch();
    }
    // searchLocalOnly is read here only, so changing it during a search has no effect on a server
    // search already made.
    if (!searchLocalOnly && !server_)
        server_ = loadServerSearchController();
}

void SearchDisplayAndDelegate::textDidChange(ui::SearchBar&, const QString& searchText) {
    // Text of nothing but blanks counts as no search: "   " becomes a null string. Other text goes
    // on untrimmed, so " ann" keeps its leading blank.
    const QString text = searchText.trimmed().isEmpty() ? QString() : searchText;
    if (server_)
        server_->setSearchString(text);
    if (FetchResultsControllerAndDelegate* local = localFetchController()) {
        local->setSearchString(text);
        (void)local->performFetch();
    }
}

// Both lists are let go before the table reloads, so the reload finds sections 1 and 2 empty and
// asks for no cells from lists that are gone. The server request is cancelled while server_ still
// exists to be told.
void SearchDisplayAndDelegate::willEndSearch(ui::SearchDisplayController&) {
    local_.reset();
    if (bar_) {
        bar_->sizeToFit();
        SearchBarUtils::resetBorderWidthToNonZero(*bar_);
    }
    if (server_)
        server_->cancelCurrentServerSearch();
    server_.reset();
    if (ui::TableView* table = display_ ? tableView() : nullptr)
        table->reloadData();
}

void SearchDisplayAndDelegate::didEndSearch(ui::SearchDisplayController&) {
    if (bar_)
        bar_->sizeToFit();
}

// ---------------------------------------------------------------- the results table

qsizetype SearchDisplayAndDelegate::rowsIn(const FetchResultsControllerAndDelegate* list, qsizetype section) {
    // The section is the table's number, not the list's own: with offset 1 the local rows are
    // looked up at index 1 of sections(). A missing list, an index out of range or a null entry
    // all count as 0 rows.
    if (!list)
        return 0;
    const auto sections = list->sections();
    if (section < 0 || section >= qsizetype(sections.size()) || !sections[size_t(section)])
        return 0;
    return qsizetype(sections[size_t(section)]->numberOfObjects());
}

qsizetype SearchDisplayAndDelegate::numberOfSectionsInTableView(ui::TableView&) {
    return 5;
}

qsizetype SearchDisplayAndDelegate::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    switch (section) {
    case kLocalSection:
        return rowsIn(local_.get(), section);
    case kServerSection:
        return rowsIn(serverFetchController(), section);
    case kFillerSection:
        // Without a server_ the answer is 1 as well, the same as for a search still under way.
        return server_ && server_->searchStatus() == ServerSearchController::Complete ? 0 : 1;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell>
SearchDisplayAndDelegate::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    std::shared_ptr<ui::TableViewCell> cell;
    if (indexPath.section == kLocalSection)
        cell = cellForLocalIndexPath(table, indexPath);
    else if (indexPath.section == kServerSection)
        cell = cellForServerIndexPath(table, indexPath);
    // A null cell, from the filler section or from a subclass that has none to give, falls through
    // to a blank reusable one, so the table never receives null.
    if (cell)
        return cell;
    auto filler = table.dequeueReusableCellWithIdentifier(u"noResultFixCell"_s);
    return filler
               ? filler
               : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"noResultFixCell"_s);
}

std::optional<double> SearchDisplayAndDelegate::heightForRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
    // Height 0 is what hides the filler row while it still counts as a row.
    return indexPath.section == kLocalSection || indexPath.section == kServerSection ? rowHeight_ : 0.0;
}

std::optional<double> SearchDisplayAndDelegate::heightForHeaderInSection(ui::TableView& table,
                                                                         qsizetype section) {
    if (section != kServerSection || !server_)
        return 0.0;
    // The header appears before the first answer: 0 rows while Running gives 32, 0 rows once
    // Complete gives 0.
    const bool shown = numberOfRowsInSection(table, section) > 0 ||
                       server_->searchStatus() == ServerSearchController::Running;
    return shown ? kServerHeaderHeight : 0.0;
}

std::shared_ptr<ui::View> SearchDisplayAndDelegate::viewForHeaderInSection(ui::TableView& table,
                                                                           qsizetype section) {
    // Asks the height method instead of repeating its test, so a view is made exactly when there
    // is room for it.
    if (section != kServerSection || heightForHeaderInSection(table, section).value_or(0) <= 0)
        return nullptr;
    return std::make_shared<TableSectionHeader>(&table, serverSectionHeaderString());
}

// Paging: showing the last server row asks for the next window. With 20 rows, row 19 triggers it
// (19 + 1 == 20) and row 18 does not. After a failure scrolling asks for nothing more, otherwise
// each showing of the last row would repeat the failed request.
void SearchDisplayAndDelegate::willDisplayCell(ui::TableView& table, ui::TableViewCell&,
                                               const ui::IndexPath& indexPath) {
    if (indexPath.section == kServerSection && server_ &&
        indexPath.row + 1 == numberOfRowsInSection(table, kServerSection) &&
        server_->searchStatus() != ServerSearchController::Failed)
        server_->fetchNextSearchWindowFromServer();
}

void SearchDisplayAndDelegate::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    store::ManagedObjectPtr object;
    if (indexPath.section == kLocalSection)
        object = localObjectAtIndexPath(indexPath);
    else if (indexPath.section == kServerSection)
        object = serverObjectAtIndexPath(indexPath);
    else
        return;
    // The object may be null, as the base lookups return null, so the block has to cope with that.
    if (rowSelectedForObject)
        rowSelectedForObject(object);
}

// ---------------------------------------------------------------- override points' defaults

std::shared_ptr<ui::TableViewCell> SearchDisplayAndDelegate::cellForLocalIndexPath(ui::TableView&,
                                                                                   const ui::IndexPath&) {
    return nullptr;
}

std::shared_ptr<ui::TableViewCell> SearchDisplayAndDelegate::cellForServerIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath&) {
    return nullptr;
}

store::ManagedObjectPtr SearchDisplayAndDelegate::localObjectAtIndexPath(const ui::IndexPath&) {
    return nullptr;
}

store::ManagedObjectPtr SearchDisplayAndDelegate::serverObjectAtIndexPath(const ui::IndexPath&) {
    return nullptr;
}

// ---------------------------------------------------------------- the lists

void SearchDisplayAndDelegate::configureCell(QObject*, const store::ManagedObjectPtr&,
                                             FetchResultsControllerAndDelegate&) {}

void SearchDisplayAndDelegate::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                          FetchResultsControllerAndDelegate&) {
    // The lists can report a change when no display exists, hence the test.
    if (ui::TableView* table = display_ ? tableView() : nullptr)
        table->reloadData();
}

unsigned SearchDisplayAndDelegate::implementedCallbacks() const {
    // Only insertions and deletions are asked for; both are passed to the swipe gesture, which
    // refers to rows by index path.
    return DidInsertCell | DidDeleteCell;
}

void SearchDisplayAndDelegate::didInsertCell(const fnd::IndexPath& indexPath, ItemsView*, Controller&) {
    if (swipe_)
        swipe_->didInsertCellAtIndexPath(indexPath);
}

void SearchDisplayAndDelegate::didDeleteCell(const fnd::IndexPath& indexPath, ItemsView*, Controller&) {
    if (swipe_)
        swipe_->didDeleteCellAtIndexPath(indexPath);
}

// ---------------------------------------------------------------- swipes

bool SearchDisplayAndDelegate::swipeAllowed(qsizetype section) const {
    // The setting is compared as a whole value, not bit by bit: 3 matches SwipeAll, and 0 allows
    // no section.
    switch (swipeSections) {
    case SwipeLocal:
        return section == kLocalSection;
    case SwipeServer:
        return section == kServerSection;
    case SwipeAll:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<DynamicTypeLabel>
SearchDisplayAndDelegate::actionLabelForRowAtIndexPath(CellActionSwipeGesture&,
                                                       const ui::IndexPath& indexPath) {
    return swipeAllowed(indexPath.section) ? CellActionSwipeGesture::defaultActionLabel() : nullptr;
}

void SearchDisplayAndDelegate::didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                                const ui::IndexPath& indexPath) {
    // Applies the same test that decided whether the row got a label.
    if (!swipeAllowed(indexPath.section))
        return;
    if (bar_)
        bar_->resignFirstResponder();
    if (!localRowSwipedForObject_)
        return;
    store::ManagedObjectPtr object;
    // Reads local_ rather than localFetchController(), so a swipe does not create a list. When the
    // list is missing, object stays null and the block is still called with it.
    if (indexPath.section == kLocalSection && local_)
        object = local_->objectAtIndexPath(indexPath);
    else if (indexPath.section == kServerSection)
        if (FetchResultsControllerAndDelegate* list = serverFetchController())
            object = list->objectAtIndexPath(indexPath);
    localRowSwipedForObject_(gesture, object);
}
