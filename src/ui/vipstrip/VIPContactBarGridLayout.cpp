#include "ui/vipstrip/VIPContactBarGridLayout.h"

#include "util/IndexPathUtils.h"

namespace {
bool flag(const ui::CollectionViewLayoutAttributes& attributes, const char16_t* key) {
    return attributes.values.value(QString::fromUtf16(key)).toBool();
}
} // namespace

bool VIPContactBarGridAttributes::pendingDelete(const ui::CollectionViewLayoutAttributes& attributes) {
    return flag(attributes, kPendingDelete);
}
bool VIPContactBarGridAttributes::deleting(const ui::CollectionViewLayoutAttributes& attributes) {
    return flag(attributes, kDeleting);
}
bool VIPContactBarGridAttributes::selectAllContacts(const ui::CollectionViewLayoutAttributes& attributes) {
    return flag(attributes, kSelectAllContacts);
}

VIPContactBarGridLayout::VIPContactBarGridLayout() {
    setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
}

void VIPContactBarGridLayout::setDraggingDestinationIndexPath(const std::optional<IndexPath>& indexPath) {
    draggingDestinationIndexPath_ = indexPath;
    draggingDirection_ = indexPath && draggingIndexPath_
                             ? IndexPathUtils::directionFromIndexPath(*indexPath, *draggingIndexPath_)
                             : 0;
}

void VIPContactBarGridLayout::setSelectAllContacts(bool select) {
    if (select == selectAllContacts_)
        return;
    selectAllContacts_ = select;
    invalidateLayout();
}

void VIPContactBarGridLayout::setCenterCellOffset(double offset) {
    if (offset == centerCellOffset_)
        return;
    centerCellOffset_ = offset;
    invalidateLayout();
}

double VIPContactBarGridLayout::flowContentWidth() const {
    return CollectionViewFlowLayout::collectionViewContentSize().width() + contentInset_.left +
           contentInset_.right;
}

void VIPContactBarGridLayout::adjustCenterCellOffsetForSize(const QSizeF& size) {
    const double width = flowContentWidth();
    setCenterCellOffset(width < size.width() ? (size.width() - width) * 0.5 : 0);
}

void VIPContactBarGridLayout::prepareLayout() {
    CollectionViewFlowLayout::prepareLayout();
    // The centring follows the items' width at once (a VIP added or removed), without a second pass.
    if (ui::CollectionView* view = collectionView()) {
        const double width = flowContentWidth();
        const double frameWidth = view->frame().width();
        centerCellOffset_ = width < frameWidth ? (frameWidth - width) * 0.5 : 0;
    }
}

QSizeF VIPContactBarGridLayout::collectionViewContentSize() const {
    const QSizeF flow = CollectionViewFlowLayout::collectionViewContentSize();
    return QSizeF(flowContentWidth() + centerCellOffset_,
                  flow.height() + contentInset_.top + contentInset_.bottom);
}

QRectF VIPContactBarGridLayout::adjustedFrameForItemAtIndexPath(const IndexPath& indexPath) const {
    return frameForItem(indexPath).translated(centerCellOffset_, 0);
}

void VIPContactBarGridLayout::adjustLayoutAttribute(ui::CollectionViewLayoutAttributes& attributes) const {
    const IndexPath& item = attributes.indexPath;
    attributes.frame.translate(centerCellOffset_, 0);
    const bool isDelete = deleteIndexPath_ && *deleteIndexPath_ == item;
    if (isDelete)
        attributes.zIndex = 1;
    if (draggingIndexPath_ && *draggingIndexPath_ == item) {
        attributes.alpha = 0;
        if (draggingDestinationIndexPath_)
            attributes.frame = adjustedFrameForItemAtIndexPath(*draggingDestinationIndexPath_);
    } else if (draggingDestinationIndexPath_ && draggingIndexPath_ &&
               IndexPathUtils::inRangeForIndexPathIndexPath(item, *draggingDestinationIndexPath_,
                                                            *draggingIndexPath_)) {
        if (const auto next = IndexPathUtils::indexPathForAdjacentRowInDirect(item, -draggingDirection_))
            attributes.frame = adjustedFrameForItemAtIndexPath(*next);
    }
    if (isDelete) {
        attributes.values.insert(QString::fromUtf16(VIPContactBarGridAttributes::kDeleting), true);
        attributes.values.insert(QString::fromUtf16(VIPContactBarGridAttributes::kPendingDelete),
                                 pendingDelete_);
        attributes.alpha = 1;
    }
    attributes.values.insert(QString::fromUtf16(VIPContactBarGridAttributes::kSelectAllContacts),
                             selectAllContacts_);
}

std::vector<ui::CollectionViewLayoutAttributes>
VIPContactBarGridLayout::layoutAttributesForElementsInRect(const QRectF& rect) const {
    // The centring moves the items right: ask the flow for the rectangle as it lays them out.
    auto all =
        CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect.translated(-centerCellOffset_, 0));
    for (auto& attributes : all)
        adjustLayoutAttribute(attributes);
    return all;
}

std::optional<ui::CollectionViewLayoutAttributes>
VIPContactBarGridLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const {
    auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (attributes)
        adjustLayoutAttribute(*attributes);
    return attributes;
}
