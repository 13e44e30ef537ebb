/*
 * Styles a search bar in place, choosing the border by the bar's runtime class, and fades it
 * between its enabled and disabled states.
 */
#include "ui/toolkit/SearchBarUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "ui/toolkit/ColorUtils.h"

namespace SearchBarUtils {

void applyStockLook(ui::SearchBar& bar, const std::weak_ptr<ui::SearchBarDelegate>& delegate) {
    bar.setFrame(QRectF(0, 0, 320, 44));
    bar.setDelegate(delegate);
    bar.setBackgroundColor(ColorUtils::searchBarBackgroundColor());
    bar.setPlaceholder(fnd::Bundle::mainBundle().localizedString(QStringLiteral("Search"), QString()));
    bar.setTintColor(ColorUtils::AppPrimaryActionColor());
    bar.setBarTintColor(ColorUtils::searchBarTintColor());
    bar.setSearchBarStyle(ui::SearchBarStyle::Prominent);
    // Goes through the dispatching function, so a toolkit bar gets its own border here too.
    resetBorderWidthToNonZero(bar);
}

void applyNonZeroBorder(ui::SearchBar& bar) {
    bar.setBorder(1, ColorUtils::searchBarTintColor());
}

void resetBorderWidthToNonZero(ui::SearchBar& bar) {
    // An override that wants the plain border has to call applyNonZeroBorder; calling this
    // function would dispatch straight back to the override.
    if (auto* toolkitBar = dynamic_cast<DynamicTypeSearchBar*>(&bar))
        toolkitBar->resetBorderWidthToNonZero();
    else
        applyNonZeroBorder(bar);
}

void animateToEnabledState(ui::SearchBar& bar, bool enabled) {
    // Touches switch at once, while the opacity takes 0.3 s to follow.
    bar.setUserInteractionEnabled(enabled);
    ui::Animation(0.3).alpha(bar, enabled ? 1.0 : 0.5).start();
}

} // namespace SearchBarUtils
