// The search bar of the mail list: it can carry a header view above its own search field (the list
// puts its strip of VIP contacts there, so the strip scrolls with the table header and stays part of
// the bar). The bar draws its top and bottom edges as two hairline views in the search-bar tint in
// place of a border; the top one is hidden while a header is set. Main thread only.
#pragma once

#include "ui/toolkit/DynamicTypeViews.h"

#include <memory>

class HeaderSearchBar : public DynamicTypeSearchBar {
public:
    explicit HeaderSearchBar(const QRectF& frame = {});

    // The old header leaves the bar; the bar grows (or shrinks) by the header's height.
    void setHeader(const std::shared_ptr<ui::View>& header);
    const std::shared_ptr<ui::View>& header() const { return header_; }
    ui::View* headerBorderLine() const { return headerBorderLine_.get(); }
    ui::View* bottomBorderLine() const { return bottomBorderLine_.get(); }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    // No layer border: the two lines take its place.
    void resetBorderWidthToNonZero() override;

private:
    double headerHeight() const;

    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::View> headerBorderLine_;
    std::shared_ptr<ui::View> bottomBorderLine_;
    bool laying_ = false;
};
