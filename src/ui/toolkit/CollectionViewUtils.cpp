/*
 * Maps touch points and pairs of index paths to items of a collection view; the run between two
 * paths comes from an overload that asks for section sizes through a callback.
 */
#include "ui/toolkit/CollectionViewUtils.h"

#include "ui/toolkit/TableUtils.h"

#include <algorithm>

namespace CollectionViewUtils {

std::optional<ui::IndexPath> indexPathForGestureLocation(ui::CollectionView& view, const QPointF& location) {
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs. With a content width
    // of 300, x 320 becomes 300; y is passed on unchanged.
    const double x = std::clamp(location.x(), 0.0, std::max(0.0, view.contentSize().width()));
    return view.indexPathForItemAtPoint(QPointF(x, location.y()));
}

std::optional<ui::IndexPath> indexPathForGesture(ui::CollectionView& view,
                                                 const ui::GestureRecognizer& gesture) {
    return indexPathForGestureLocation(view, gesture.locationInView(&view));
}

std::vector<ui::IndexPath> indexPathsFromIndexPath(ui::CollectionView& view,
                                                   const std::optional<ui::IndexPath>& from,
                                                   const std::optional<ui::IndexPath>& to) {
    return indexPathsFromIndexPath(from, to, [&view](qsizetype section) {
        // A section outside the view's range counts as empty, so the view is never asked about it.
        return section >= 0 && section < view.numberOfSections() ? view.numberOfItemsInSection(section) : 0;
    });
}

} // namespace CollectionViewUtils
