/*
 * Takes the flow layout's attributes and rewrites their centre, transform and alpha from the
 * distance to the middle of the visible bounds. Scrolling moves the bounds, so each bounds change
 * invalidates the layout and the turn and fade are computed again. During a drag the owner sets
 * the selected path and offset. To delete that page it calls willRemoveSelectedIndexPath() before
 * the pager's deletion and didRemoveSelectedIndexPath() after it, so the final attributes know
 * which way the page leaves. The cell makes its preview at first use and stretches it over its
 * content view.
 */
#include "ui/maillist/triage/MessageCollectionViewLayout.h"

#include "logging/TvnLog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {
// Degrees of turn per page of distance from the middle, and the perspective of the turn.
constexpr double kDegreesPerPage = 15;
constexpr double kPerspective = 0.00125;
} // namespace

MessageCollectionViewLayout::MessageCollectionViewLayout() {
    setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
}

void MessageCollectionViewLayout::willRemoveSelectedIndexPath() {
    // Handed over before the reset below, because the sign of the offset is still needed while the
    // deletion is laid out.
    disappearingIndexPath_ = selectedIndexPath_;
    disappearingCenterOffset_ = selectedCenterOffset_;
    selectedIndexPath_.reset();
    selectedCenterOffset_ = {};
}

void MessageCollectionViewLayout::didRemoveSelectedIndexPath() {
    // The offset can stay behind: it is read only while a disappearing path is set.
    disappearingIndexPath_.reset();
}

QSizeF MessageCollectionViewLayout::collectionViewContentSize() const {
    QSizeF size = CollectionViewFlowLayout::collectionViewContentSize();
    if (ui::CollectionView* view = collectionView();
        view && view->numberOfSections() == 1 && view->numberOfItemsInSection(0) == 1)
        size.rwidth() += 1;
    return size;
}

bool MessageCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF&) const {
    return true;
}

QPointF MessageCollectionViewLayout::contentCenter() const {
    ui::CollectionView* view = collectionView();
    if (!view)
        return {};
    const QRectF bounds = view->bounds();
    // The bounds of a scrolling view start at its content offset, so this centre is in the same
    // coordinates as the attributes' centres. A status bar of 20 points lowers the pages by 5.
    return {bounds.center().x(), bounds.center().y() + 0.25 * ApplicationUtils::tkStandardStatusBarHeight()};
}

void MessageCollectionViewLayout::adjustLayoutAttribute(ui::CollectionViewLayoutAttributes& attributes,
                                                        const QPointF& center) const {
    TVN_LOG(TVNLOG_DETAIL, u"MessageCollectionViewLayout adjustLayoutAttribute for indexPath = [%ld, %ld]",
            long(attributes.indexPath.section), long(attributes.indexPath.row));
    // p is the signed distance in pages. With pages 300 wide and no spacing, a centre 150 to the
    // right of the middle gives p = 0.5, a turn of 7.5 degrees and an alpha of 0.75.
    const double page = attributes.frame.width() + minimumLineSpacing();
    const double p = page > 0 ? (attributes.center().x() - center.x()) / page : 0;
    attributes.setCenter(QPointF(attributes.center().x(), center.y()));
    const double turn = std::abs(p) * kDegreesPerPage * std::numbers::pi / 180;
    // The angle has no sign; the side is carried by the sign of the perspective, which mirrors the
    // left and right neighbours.
    attributes.transform =
        turn == 0 ? QTransform() : ui::perspectiveRotationAboutY(turn, p >= 0 ? kPerspective : -kPerspective);
    attributes.alpha = std::clamp((1 - std::abs(p)) * 0.5 + 0.5, 0.0, 1.0);
    // Must follow the setCenter() above, which puts the page on the middle line and would wipe out
    // the drag.
    if (selectedIndexPath_ && attributes.indexPath == *selectedIndexPath_)
        attributes.setCenter(attributes.center() + QPointF(0, selectedCenterOffset_.y()));
}

std::vector<ui::CollectionViewLayoutAttributes>
MessageCollectionViewLayout::layoutAttributesForElementsInRect(const QRectF& rect) const {
    std::vector<ui::CollectionViewLayoutAttributes> out;
    ui::CollectionView* view = collectionView();
    if (!view)
        return out;
    const QPointF center = contentCenter();
    for (auto attributes : CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect)) {
        // Rows past the section's count are stale rows of a batch being applied.
        if (attributes.indexPath.row >= view->numberOfItemsInSection(attributes.indexPath.section))
            continue;
        adjustLayoutAttribute(attributes, center);
        out.push_back(std::move(attributes));
    }
    return out;
}

std::optional<ui::CollectionViewLayoutAttributes>
MessageCollectionViewLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const {
    auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (attributes)
        adjustLayoutAttribute(*attributes, contentCenter());
    return attributes;
}

std::optional<ui::CollectionViewLayoutAttributes> MessageCollectionViewLayout::centeredLayoutAttributes(
    const QPointF& proposed,
    const std::optional<std::vector<ui::CollectionViewLayoutAttributes>>& candidates) const {
    ui::CollectionView* view = collectionView();
    if (!view)
        return std::nullopt;
    const QSizeF size = view->bounds().size();
    // The flow layout's own attributes will do here, since adjustLayoutAttribute() leaves the
    // horizontal centre as it is.
    const auto all =
        candidates ? *candidates
                   : CollectionViewFlowLayout::layoutAttributesForElementsInRect(QRectF(proposed, size));
    const double middle = proposed.x() + size.width() / 2;
    std::optional<ui::CollectionViewLayoutAttributes> nearest;
    double distance = std::numeric_limits<float>::max();
    for (const auto& attributes : all) {
        const double d = std::abs(attributes.center().x() - middle);
        // The strict comparison keeps the first of two pages that are equally near.
        if (d < distance) {
            distance = d;
            nearest = attributes;
        }
    }
    return nearest;
}

QPointF MessageCollectionViewLayout::targetContentOffsetForProposedContentOffset(const QPointF& proposed,
                                                                                 const QPointF&) const {
    ui::CollectionView* view = collectionView();
    if (!view)
        return proposed;
    // With a view 400 wide, pages 334 wide and insets of 33, the centres lie at 200, 534 and 868.
    // A proposal of 450 has its middle at 650, so 534 is nearest and the pager rests at 334.
    if (const auto nearest = centeredLayoutAttributes(proposed, std::nullopt))
        return {nearest->center().x() - view->bounds().width() / 2, proposed.y()};
    // No page in view (an empty pager): the proposal held within the content.
    const double widest = std::max(0.0, collectionViewContentSize().width() - view->bounds().width());
    return {std::clamp(proposed.x(), 0.0, widest), proposed.y()};
}

std::optional<ui::CollectionViewLayoutAttributes>
MessageCollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    const ui::IndexPath& indexPath) const {
    auto attributes =
        CollectionViewFlowLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(indexPath);
    if (!attributes || !disappearingIndexPath_ || indexPath != *disappearingIndexPath_)
        return attributes;
    const double height = attributes->frame.height();
    // Dragged up, the page ends with its bottom edge at 0; otherwise it starts a page height below
    // the screen's height.
    attributes->frame.moveTop(
        disappearingCenterOffset_.y() < 0 ? -height : height + ui::Screen::mainScreen().bounds().height());
    // Stays opaque, so the page is seen to slide out and does not fade on the way.
    attributes->alpha = 1;
    return attributes;
}

// ---- MessagePreviewCell

MessagePreviewCell::MessagePreviewCell(TriagePreviewScreenMaker makePreview, const QRectF& frame)
    : ui::CollectionViewCell(frame)
    , makePreview_(std::move(makePreview)) {
    setBorder(ui::Screen::mainScreen().hairline(), ColorUtils::AppDisabledActionColor());
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    // Every touch goes to the pager's recognizers.
    setUserInteractionEnabled(false);
}

TriagePreviewScreen* MessagePreviewCell::previewScreen() {
    if (!preview_ && makePreview_) {
        // If the maker returns null, nothing is stored and the next call tries again.
        preview_ = makePreview_();
        if (preview_)
            if (auto controller = preview_->viewController()) {
                ui::View* view = controller->view();
                view->setFrame(bounds());
                contentView()->addSubview(view->sharedView());
            }
    }
    return preview_.get();
}

void MessagePreviewCell::setMessageItem(const std::shared_ptr<MessageItem>& message) {
    // Recorded even when there is no preview, so that messageItem() tells the pager's owner what
    // the cell was last given.
    messageItem_ = message;
    if (TriagePreviewScreen* preview = previewScreen())
        preview->setMessage(message);
}

void MessagePreviewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    if (preview_)
        if (auto controller = preview_->viewController())
            controller->view()->setFrame(contentView()->bounds());
}
