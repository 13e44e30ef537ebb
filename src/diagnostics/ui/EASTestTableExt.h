// Table conveniences of the diagnostics tool: updates that touch only rows on screen, the row that
// holds a view, the titled credential cell, and index-path lists used as ordered sets by the main
// screen. Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableView.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class TextField;
class TextFieldDelegate;
class View;
} // namespace ui
class TextFieldCell;

namespace EASTestExt {

// The position a search answers when it finds nothing.
inline constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();

// --- table views
// Reloads that one section.
void tvnReloadSection(ui::TableView& table, qsizetype section, ui::TableViewRowAnimation animation);
// The index path of the first cell enclosing `view` (walking up its superviews), or nothing when the
// view is null or no cell of this table encloses it.
std::optional<ui::IndexPath> tvnIndexPathForCellContainingView(ui::TableView& table, const ui::View* view);
// The first direct subview of the row's content view that is a text field; null when the row has no
// cell on screen or its cell holds none.
ui::TextField* textFieldAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath);
// Deletes the row (fade, in one update) when its cell is on screen; otherwise nothing happens.
void deleteIndexPathFromVisibility(ui::TableView& table, const std::optional<ui::IndexPath>& indexPath);
// Reloads the row (fade) when its cell is on screen; otherwise nothing happens.
void reloadIndexPath(ui::TableView& table, const std::optional<ui::IndexPath>& indexPath);

// --- the titled credential cell
// A new titled text-field cell: the title in `font` and the grey cell-title colour; the field with
// the default keyboard, no autocorrection or autocapitalisation, return key "Next", the placeholder
// in the light placeholder colour, the text in `font` and black, and `delegate`; the field column at
// `columnWidth`, the title 20 points from the left and 20 points from the field.
std::shared_ptr<TextFieldCell>
allocTextFieldCellWithTitle(const QString& title, const QString& placeholder, const QString& textFieldText,
                            const ui::Font& font, double columnWidth,
                            const std::weak_ptr<ui::TextFieldDelegate>& delegate);

// --- index paths of the server section
// The row in section 0 (the main screen's server section).
ui::IndexPath indexPathInServerSectionForRow(qsizetype row);
// Both given, with equal rows and sections.
bool indexPathEqualsIndexPath(const std::optional<ui::IndexPath>& a, const std::optional<ui::IndexPath>& b);

// --- lists of index paths used as ordered sets
// The position of the first equal index path, or kNotFound.
qsizetype containsIndexPath(const std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath);
// Removes the equal index path when present.
void removeIndexPath(std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath);
// Appends unless an equal index path is present.
void addIndexPath(std::vector<ui::IndexPath>& list, const ui::IndexPath& indexPath);

// The position of the first string equal to `string` when case is ignored, or kNotFound; elements
// that are not strings are skipped.
qsizetype tvnIndexOfCaseInsensitiveString(const QStringList& list, const QString& string);
qsizetype tvnIndexOfCaseInsensitiveString(const QVariantList& list, const QString& string);

} // namespace EASTestExt
