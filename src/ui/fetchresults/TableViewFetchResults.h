// The table view as a list controller's items view: row changes slide in from the top, section
// changes fade, a move is a deletion and an insertion (the table has no animated move), and a batch
// runs at once and completes at once. A table view answers nothing about batching, so its screen
// decides the mode (plain unless it asks for batches).
//
// Main thread only. The adapter holds the table weakly (the screen owns it); once the table is gone
// every operation does nothing.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/ui/TableView.h"

#include <QtCore/QPointer>

class TableViewFetchResults : public FetchResultsItemsViewInsertDeleteMove {
public:
    explicit TableViewFetchResults(ui::TableView* tableView);
    static std::shared_ptr<TableViewFetchResults> create(ui::TableView* tableView);

    ui::TableView* tableView() const { return tableView_.data(); }

    void beginCellUpdates() override;
    void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) override;
    void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) override;
    void moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) override;
    void insertCellSections(const FetchIndexSet& sections) override;
    void deleteCellSections(const FetchIndexSet& sections) override;
    void endCellUpdates() override;
    QObject* viewForIndexPath(const fnd::IndexPath& indexPath) override;
    void batchUpdates(std::function<void()> updates, std::function<void(bool finished)> completion) override;

private:
    QPointer<ui::TableView> tableView_;
};
