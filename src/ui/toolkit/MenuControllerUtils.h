// The edit menu's custom items by title (on the shared ui::MenuController): look one up, add one
// unless the title is already there, remove the first with a title. Main thread only.
#pragma once

#include "platform/ui/MenuController.h"

#include <optional>

namespace MenuControllerUtils {

// The first item whose title equals `title`.
std::optional<ui::MenuItem> itemWithTitle(const ui::MenuController& menu, const QString& title);
// Appends an item unless one has the title (an existing one is left as it is).
void addMenuItemWithTitle(ui::MenuController& menu, const QString& title, const QString& action);
// Removes the first item with the title; nothing when none has it.
void removeMenuItemWithTitle(ui::MenuController& menu, const QString& title);

} // namespace MenuControllerUtils
