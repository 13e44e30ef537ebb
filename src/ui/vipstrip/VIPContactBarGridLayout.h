// The VIP strip's layout: one horizontal row of items (the All cell, the VIPs, the Add cell), centred
// while they do not fill the width, showing the strip's drag state: the dragged item hidden at its
// place (or, while a move animates, at its destination, the items in between shifted by one place)
// and the delete candidate raised and shown with its badge. The strip sets the drag state; the
// layout only shows it. Cells read their flags from the attributes' values under the keys below.
//
// Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"

#include <optional>

namespace VIPContactBarGridAttributes {
// The values a VIP strip cell reads in applyLayoutAttributes.
inline constexpr auto kPendingDelete = u"pendingDelete";
inline constexpr auto kDeleting = u"deleting";
inline constexpr auto kSelectAllContacts = u"selectAllContacts";
bool pendingDelete(const ui::CollectionViewLayoutAttributes& attributes);
bool deleting(const ui::CollectionViewLayoutAttributes& attributes);
bool selectAllContacts(const ui::CollectionViewLayoutAttributes& attributes);
} // namespace VIPContactBarGridAttributes

class VIPContactBarGridLayout : public ui::CollectionViewFlowLayout {
public:
    using IndexPath = ui::IndexPath;

    VIPContactBarGridLayout();

    const std::optional<IndexPath>& draggingIndexPath() const { return draggingIndexPath_; }
    void setDraggingIndexPath(const std::optional<IndexPath>& indexPath) { draggingIndexPath_ = indexPath; }
    const std::optional<IndexPath>& draggingDestinationIndexPath() const {
        return draggingDestinationIndexPath_;
    }
    // Also sets the direction: +1 when the destination comes after the dragged item, -1 before, 0
    // when equal or either is missing.
    void setDraggingDestinationIndexPath(const std::optional<IndexPath>& indexPath);
    int draggingDirection() const { return draggingDirection_; }
    const std::optional<IndexPath>& deleteIndexPath() const { return deleteIndexPath_; }
    void setDeleteIndexPath(const std::optional<IndexPath>& indexPath) { deleteIndexPath_ = indexPath; }
    bool pendingDelete() const { return pendingDelete_; }
    void setPendingDelete(bool pending) { pendingDelete_ = pending; }
    bool selectAllContacts() const { return selectAllContacts_; }
    // Invalidates the layout when the value changes.
    void setSelectAllContacts(bool select);
    double centerCellOffset() const { return centerCellOffset_; }
    // Invalidates the layout when the value changes.
    void setCenterCellOffset(double offset);
    // The layout's own room after the items (left and right count), added to the content size.
    ui::EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const ui::EdgeInsets& insets) { contentInset_ = insets; }

    // Recomputes the centring for a view of that size.
    void adjustCenterCellOffsetForSize(const QSizeF& size);
    // The item's frame as the flow lays it out, moved by the centring.
    QRectF adjustedFrameForItemAtIndexPath(const IndexPath& indexPath) const;

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override;
    std::vector<ui::CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF& rect) const override;
    std::optional<ui::CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const override;

private:
    // The flow's width plus the layout's own left and right room.
    double flowContentWidth() const;
    void adjustLayoutAttribute(ui::CollectionViewLayoutAttributes& attributes) const;

    std::optional<IndexPath> draggingIndexPath_;
    std::optional<IndexPath> draggingDestinationIndexPath_;
    int draggingDirection_ = 0;
    std::optional<IndexPath> deleteIndexPath_;
    bool pendingDelete_ = false;
    bool selectAllContacts_ = false;
    double centerCellOffset_ = 0;
    ui::EdgeInsets contentInset_;
};
