// The triage view's pager: a horizontal flow layout that rests one message page in the middle with
// a strip of its neighbours on both sides, turns each page about its vertical axis by 15 degrees per
// page of distance from the middle and fades it (half transparent one page away, gone two pages
// away), moves the page being dragged up or down with the finger, comes to rest with a page in the
// middle, and throws a removed page off through the top or the bottom, the way it was dragged.
//
// MessagePreviewCell: one page; shows its message through a preview-mode message screen of its own,
// given each new message when the cell is reused. Touches pass through it to the pager's
// recognizers. Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "ui/maillist/triage/TriagePreviewScreen.h"

#include <optional>

class MessageCollectionViewLayout : public ui::CollectionViewFlowLayout {
public:
    MessageCollectionViewLayout();

    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    void setSelectedIndexPath(const std::optional<ui::IndexPath>& path) { selectedIndexPath_ = path; }
    QPointF selectedCenterOffset() const { return selectedCenterOffset_; }
    void setSelectedCenterOffset(const QPointF& offset) { selectedCenterOffset_ = offset; }
    const std::optional<ui::IndexPath>& disappearingIndexPath() const { return disappearingIndexPath_; }

    // The dragged page is about to be deleted: it leaves the way its offset points.
    void willRemoveSelectedIndexPath();
    void didRemoveSelectedIndexPath();

    // One point wider with exactly one item, so the single page can still be dragged sideways.
    QSizeF collectionViewContentSize() const override;
    bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;
    std::vector<ui::CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF& rect) const override;
    std::optional<ui::CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;
    // The offset that centres the page nearest the middle of the proposed view (velocity unused);
    // with no page there, the proposal within the content.
    QPointF targetContentOffsetForProposedContentOffset(const QPointF& proposed,
                                                        const QPointF& velocity) const override;
    std::optional<ui::CollectionViewLayoutAttributes>
    finalLayoutAttributesForDisappearingItemAtIndexPath(const ui::IndexPath& indexPath) const override;

    // Turn, fade and drag offset of one page, around the content centre.
    void adjustLayoutAttribute(ui::CollectionViewLayoutAttributes& attributes,
                               const QPointF& contentCenter) const;
    // The attributes nearest the middle of a view at the proposed offset (from `candidates`, else
    // those of the items in that view).
    std::optional<ui::CollectionViewLayoutAttributes> centeredLayoutAttributes(
        const QPointF& proposed,
        const std::optional<std::vector<ui::CollectionViewLayoutAttributes>>& candidates) const;

private:
    QPointF contentCenter() const;

    std::optional<ui::IndexPath> selectedIndexPath_;
    QPointF selectedCenterOffset_;
    std::optional<ui::IndexPath> disappearingIndexPath_;
    QPointF disappearingCenterOffset_;
};

class MessagePreviewCell : public ui::CollectionViewCell {
public:
    static constexpr auto kReuseIdentifier = u"reuseCellIdentifier";

    explicit MessagePreviewCell(TriagePreviewScreenMaker makePreview, const QRectF& frame = {});

    const std::shared_ptr<MessageItem>& messageItem() const { return messageItem_; }
    void setMessageItem(const std::shared_ptr<MessageItem>& message);
    // The cell's message screen (made at first use).
    TriagePreviewScreen* previewScreen();
    void layoutSubviews() override;

private:
    TriagePreviewScreenMaker makePreview_;
    std::shared_ptr<TriagePreviewScreen> preview_;
    std::shared_ptr<MessageItem> messageItem_;
};
