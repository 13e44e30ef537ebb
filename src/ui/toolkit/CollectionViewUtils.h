// Collection-view helpers: cell classes registered and dequeued under their own class name, the item
// under a gesture with its x clamped into the content, and runs of items counted from the collection
// view itself. Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/Gestures.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace CollectionViewUtils {

// The reuse identifier of a cell class: its class name.
template <class C> QString reuseIdentifierForClass() {
    return QString::fromLatin1(typeid(C).name());
}

// Registers C (made with its default constructor) for cells under its class name.
template <class C> void registerForReuseInCollectionView(ui::CollectionView& view) {
    view.registerCellFactory(reuseIdentifierForClass<C>(), [] { return std::make_shared<C>(); });
}

// A cell of class C dequeued under its class name (made by the registered factory when the queue is
// empty); null when C was never registered.
template <class C>
std::shared_ptr<C> dequeueReusableCellFromCollectionView(ui::CollectionView& view,
                                                         const ui::IndexPath& indexPath) {
    return std::dynamic_pointer_cast<C>(
        view.dequeueReusableCellWithReuseIdentifier(reuseIdentifierForClass<C>(), indexPath));
}

// The item under a point of the collection view (bounds coordinates), the x clamped to 0 ... the
// content width first, so a finger beyond the side edges still finds its item.
std::optional<ui::IndexPath> indexPathForGestureLocation(ui::CollectionView& view, const QPointF& location);
// The item under the gesture's location.
std::optional<ui::IndexPath> indexPathForGesture(ui::CollectionView& view,
                                                 const ui::GestureRecognizer& gesture);

// The run of items between two index paths (either may be missing), each section's count taken
// from the collection view.
std::vector<ui::IndexPath> indexPathsFromIndexPath(ui::CollectionView& view,
                                                   const std::optional<ui::IndexPath>& from,
                                                   const std::optional<ui::IndexPath>& to);

} // namespace CollectionViewUtils
