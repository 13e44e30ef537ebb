// The standard search bar of the list screens and its two looks.
//
// stockSearchBarWithDelegate<Bar>() makes a bar of the class asked for (a subclass gets its own
// kind): 320 x 44 points, the delegate, the search-bar background colour, the localised "Search"
// placeholder, the primary action colour as tint, the search-bar tint as bar tint, the prominent
// style, and the bordered look (resetBorderWidthToNonZero: a one-point border in the search-bar
// tint). Bars of the toolkit (DynamicTypeSearchBar and its subclasses) may give the bordered look
// a meaning of their own. animateToEnabledState turns touches on or off and fades the bar to full
// or half opacity over 0.3 s. Main thread only.
#pragma once

#include "platform/ui/SearchBar.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <memory>

namespace SearchBarUtils {

void applyStockLook(ui::SearchBar& bar, const std::weak_ptr<ui::SearchBarDelegate>& delegate);

template <class Bar = ui::SearchBar>
std::shared_ptr<Bar> stockSearchBarWithDelegate(const std::weak_ptr<ui::SearchBarDelegate>& delegate = {}) {
    auto bar = std::make_shared<Bar>(QRectF(0, 0, 320, 44));
    applyStockLook(*bar, delegate);
    return bar;
}

// The bar's border in the search-bar tint, one point wide (a toolkit bar's own version first).
void resetBorderWidthToNonZero(ui::SearchBar& bar);
// The plain bar's version: what a toolkit bar's override may fall back to.
void applyNonZeroBorder(ui::SearchBar& bar);
void animateToEnabledState(ui::SearchBar& bar, bool enabled);

} // namespace SearchBarUtils
