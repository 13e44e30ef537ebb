/*
 * Forwards a list's row and section changes to a collection view through a pointer that turns null
 * when the view is destroyed, which is why each forwarding method tests it first. The changes are
 * expected to arrive from inside the updates function given to batchUpdates, so the view sees them
 * as one batch.
 */
#include "ui/fetchresults/CollectionViewFetchResults.h"

#include "platform/ui/Animation.h"

CollectionViewFetchResults::CollectionViewFetchResults(ui::CollectionView* collectionView)
    : collectionView_(collectionView) {}

std::shared_ptr<CollectionViewFetchResults>
CollectionViewFetchResults::create(ui::CollectionView* collectionView) {
    return std::make_shared<CollectionViewFetchResults>(collectionView);
}

void CollectionViewFetchResults::insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) {
    if (collectionView_)
        collectionView_->insertItemsAtIndexPaths(indexPaths);
}

void CollectionViewFetchResults::deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) {
    if (collectionView_)
        collectionView_->deleteItemsAtIndexPaths(indexPaths);
}

void CollectionViewFetchResults::moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) {
    if (collectionView_)
        collectionView_->moveItemAtIndexPath(from, to);
}

void CollectionViewFetchResults::insertCellSections(const FetchIndexSet& sections) {
    if (collectionView_)
        collectionView_->insertSections(sections);
}

void CollectionViewFetchResults::deleteCellSections(const FetchIndexSet& sections) {
    if (collectionView_)
        collectionView_->deleteSections(sections);
}

QObject* CollectionViewFetchResults::viewForIndexPath(const fnd::IndexPath& indexPath) {
    return collectionView_ ? collectionView_->cellForItemAtIndexPath(indexPath) : nullptr;
}

void CollectionViewFetchResults::batchUpdates(std::function<void()> updates,
                                              std::function<void(bool)> completion) {
    // The updates still run without a view, so work the caller does inside them is not lost; their
    // calls back into this adapter stop at the null tests.
    if (!collectionView_) {
        if (updates)
            updates();
        if (completion)
            completion(false);
        return;
    }
    // The earlier setting is kept, not assumed to be on: if animations were already off, enabled
    // is false and they stay off afterwards.
    const bool enabled = ui::Animation::areAnimationsEnabled();
    ui::Animation::setAnimationsEnabled(false);
    collectionView_->performBatchUpdates(updates, std::move(completion));
    // Restored as soon as the call returns, not in the completion, because the setting is shared
    // by all views.
    ui::Animation::setAnimationsEnabled(enabled);
}
