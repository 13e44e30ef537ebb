/*
 * A search bar that can carry a header view above its own controls, in one frame as tall as both.
 * Setting a header resizes the bar and requests a layout; the layout lets the base class arrange
 * its controls as if there were no header, then moves them below it. One-point lines mark the top
 * edge, unless a header is set, and the bottom.
 */
#include "ui/maillist/HeaderSearchBar.h"

#include "ui/toolkit/ColorUtils.h"

HeaderSearchBar::HeaderSearchBar(const QRectF& frame)
    : DynamicTypeSearchBar(frame)
    , headerBorderLine_(std::make_shared<ui::View>(QRectF()))
    , bottomBorderLine_(std::make_shared<ui::View>(QRectF())) {
    for (const auto& line : {headerBorderLine_, bottomBorderLine_}) {
        line->setBackgroundColor(ColorUtils::searchBarTintColor());
        addSubview(line);
    }
}

double HeaderSearchBar::headerHeight() const {
    return header_ ? header_->frame().height() : 0;
}

void HeaderSearchBar::setHeader(const std::shared_ptr<ui::View>& header) {
    if (header_ && header_ != header)
        header_->removeFromSuperview();
    QRectF frame = this->frame();
    // The base class's height is asked for because the override would add the height of the
    // outgoing header, still in header_.
    frame.setHeight(DynamicTypeSearchBar::sizeThatFits(frame.size()).height() +
                    (header ? header->frame().height() : 0));
    header_ = header;
    if (header) {
        header->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        addSubview(header);
    }
    headerBorderLine_->setHidden(header != nullptr);
    setFrame(frame);
    setNeedsLayout();
}

QSizeF HeaderSearchBar::sizeThatFits(const QSizeF& size) const {
    QSizeF fitted = DynamicTypeSearchBar::sizeThatFits(size);
    fitted.setHeight(fitted.height() + headerHeight());
    return fitted;
}

void HeaderSearchBar::layoutSubviews() {
    // Keeps a layout triggered by the temporary frame below from shifting the controls twice.
    if (laying_)
        return;
    laying_ = true;
    const QRectF frame = this->frame();
    const double h = headerHeight();
    // With a 40-point header over a 56-point bar, the controls are laid out in 56, moved down 40,
    // and the 96-point frame is then restored.
    if (header_)
        setFrame(QRectF(QPointF(0, 0), DynamicTypeSearchBar::sizeThatFits(frame.size())));
    DynamicTypeSearchBar::layoutSubviews();
    if (header_) {
        for (const auto& view : subviews())
            if (view != header_ && view != headerBorderLine_ && view != bottomBorderLine_)
                view->setCenter(view->center() + QPointF(0, h));
        header_->setFrame(QRectF(0, 0, bounds().width(), header_->bounds().height()));
        setFrame(frame);
    }
    headerBorderLine_->setFrame(QRectF(0, 0, bounds().width(), 1));
    bottomBorderLine_->setFrame(QRectF(0, frame.height() - 1, bounds().width(), 1));
    bringSubviewToFront(headerBorderLine_.get());
    bringSubviewToFront(bottomBorderLine_.get());
    laying_ = false;
}

void HeaderSearchBar::resetBorderWidthToNonZero() {
    setBorder(0, QColor());
}
