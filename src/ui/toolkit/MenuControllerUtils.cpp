/*
 * Finds, adds and removes edit menu items by exact title, with all three operations resting on one
 * search helper.
 */
#include "ui/toolkit/MenuControllerUtils.h"

#include <algorithm>

namespace MenuControllerUtils {

namespace {
// The iterator points into `items`, so the caller must keep that vector alive while using it.
auto firstWithTitle(const std::vector<ui::MenuItem>& items, const QString& title) {
    return std::find_if(items.begin(), items.end(),
                        [&](const ui::MenuItem& item) { return item.title == title; });
}
} // namespace

std::optional<ui::MenuItem> itemWithTitle(const ui::MenuController& menu, const QString& title) {
    const auto& items = menu.menuItems();
    const auto it = firstWithTitle(items, title);
    return it == items.end() ? std::nullopt : std::optional<ui::MenuItem>(*it);
}

void addMenuItemWithTitle(ui::MenuController& menu, const QString& title, const QString& action) {
    if (!itemWithTitle(menu, title))
        menu.addItem({title, action});
}

void removeMenuItemWithTitle(ui::MenuController& menu, const QString& title) {
    // Edits a copy and writes the whole list back, which happens only when an item was found.
    std::vector<ui::MenuItem> items = menu.menuItems();
    const auto it = firstWithTitle(items, title);
    if (it == items.end())
        return;
    items.erase(it);
    menu.setMenuItems(std::move(items));
}

} // namespace MenuControllerUtils
