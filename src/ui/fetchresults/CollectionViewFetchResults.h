// The collection view as a list controller's items view. A collection view always takes a change
// cycle as one batch: `batchUpdates` switches view animations off, hands the cycle to
// performBatchUpdates and switches them on again; the view calls the completion on a later turn of
// the main loop, once it has applied the batch (the list controller holds later cycles until then).
// Begin and end of the cell updates mean nothing to a collection view.
//
// Main thread only. The adapter holds the collection view weakly (the screen owns it); once it is
// gone the view operations do nothing and a batch runs its updates and completes at once, unfinished.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/ui/CollectionView.h"

#include <QtCore/QPointer>

class CollectionViewFetchResults : public FetchResultsItemsViewInsertDeleteMove {
public:
    explicit CollectionViewFetchResults(ui::CollectionView* collectionView);
    static std::shared_ptr<CollectionViewFetchResults> create(ui::CollectionView* collectionView);

    ui::CollectionView* collectionView() const { return collectionView_.data(); }

    void beginCellUpdates() override {}
    void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) override;
    void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) override;
    void moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) override;
    void insertCellSections(const FetchIndexSet& sections) override;
    void deleteCellSections(const FetchIndexSet& sections) override;
    void endCellUpdates() override {}
    QObject* viewForIndexPath(const fnd::IndexPath& indexPath) override;
    void batchUpdates(std::function<void()> updates, std::function<void(bool finished)> completion) override;
    std::optional<bool> requiresBatching() const override { return true; }

private:
    QPointer<ui::CollectionView> collectionView_;
};
