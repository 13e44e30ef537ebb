/*
 * Translates a list's change cycle into table view calls, with beginCellUpdates and endCellUpdates
 * bracketing the row and section changes between them. Each call is passed on at once and nothing
 * is stored here but the table pointer, which is tested before use because the table may be gone.
 */
#include "ui/fetchresults/TableViewFetchResults.h"

TableViewFetchResults::TableViewFetchResults(ui::TableView* tableView)
    : tableView_(tableView) {}

std::shared_ptr<TableViewFetchResults> TableViewFetchResults::create(ui::TableView* tableView) {
    return std::make_shared<TableViewFetchResults>(tableView);
}

void TableViewFetchResults::beginCellUpdates() {
    if (tableView_)
        tableView_->beginUpdates();
}

void TableViewFetchResults::insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) {
    if (tableView_)
        tableView_->insertRowsAtIndexPaths(indexPaths, ui::TableViewRowAnimation::Top);
}

void TableViewFetchResults::deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) {
    if (tableView_)
        tableView_->deleteRowsAtIndexPaths(indexPaths, ui::TableViewRowAnimation::Top);
}

void TableViewFetchResults::moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) {
    if (!tableView_)
        return;
    // Moving row 4 to row 1 takes row 4 out and puts a new row in at 1. Between the two calls the
    // table is one row short, so a move belongs inside a begin and end pair.
    tableView_->deleteRowsAtIndexPaths({from}, ui::TableViewRowAnimation::Top);
    tableView_->insertRowsAtIndexPaths({to}, ui::TableViewRowAnimation::Top);
}

void TableViewFetchResults::insertCellSections(const FetchIndexSet& sections) {
    if (tableView_)
        tableView_->insertSections(sections, ui::TableViewRowAnimation::Fade);
}

void TableViewFetchResults::deleteCellSections(const FetchIndexSet& sections) {
    if (tableView_)
        tableView_->deleteSections(sections, ui::TableViewRowAnimation::Fade);
}

void TableViewFetchResults::endCellUpdates() {
    if (tableView_)
        tableView_->endUpdates();
}

QObject* TableViewFetchResults::viewForIndexPath(const fnd::IndexPath& indexPath) {
    return tableView_ ? tableView_->cellForRowAtIndexPath(indexPath) : nullptr;
}

void TableViewFetchResults::batchUpdates(std::function<void()> updates,
                                         std::function<void(bool)> completion) {
    // No begin or end is added here, so updates has to call them itself. The completion gets true
    // before batchUpdates returns, whether or not the table still exists.
    if (updates)
        updates();
    if (completion)
        completion(true);
}
