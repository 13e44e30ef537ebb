// The rows of the contact lists: a contact's name over its job title (or a directory entry's name
// over its address), white, with the application's selected background. The list and the directory
// picker use ContactTableViewCell (a row with the multi-selection circle); the search results
// ContactSearchResultTableViewCell, which bolds the search text in both lines. Both slide for the
// row swipe. Main thread only.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/MultiSelect.h"

#include <QtCore/QByteArray>
#include <memory>

namespace ContactTableViewCell {
inline constexpr auto kReuseIdentifier = u"Cell";
std::shared_ptr<SelectableTableViewCell> cellForTableView(ui::TableView& table, const QString& title,
                                                          const QString& subtitle,
                                                          const ui::Image& thumbnail = {});
std::shared_ptr<SelectableTableViewCell> cellForTableView(ui::TableView& table, const QString& title,
                                                          const QString& subtitle,
                                                          const QByteArray& thumbnailData);
// A new row (not dequeued) as the factory makes it.
std::shared_ptr<SelectableTableViewCell> makeCell(double tableWidth);
// Fills a row with its texts and picture.
void configure(ui::TableViewCell& cell, const QString& title, const QString& subtitle,
               const ui::Image& thumbnail);
// The rows' height at the current text size: 64 points scaled for the name's category (which only
// ever shrinks it), but never less than the name's line and the line under it with 8 points above
// and below (at the largest text sizes the two lines need more than 64 points).
double rowHeight();
} // namespace ContactTableViewCell

namespace ContactSearchResultTableViewCell {
inline constexpr auto kReuseIdentifier = u"ContactSearchResultTableViewCell";
std::shared_ptr<ScrollableTableViewCell> cellForSearchString(const QString& searchString,
                                                             const QString& title, const QString& subtitle,
                                                             ui::TableView& table,
                                                             const ui::Image& thumbnail = {});
} // namespace ContactSearchResultTableViewCell
