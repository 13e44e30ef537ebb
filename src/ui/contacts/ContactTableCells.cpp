/*
 * Makes or reuses the rows of the contact lists and fills each with one contact's texts and
 * picture. Both factories ask the table's reuse queue first and build a row only when it yields
 * none of the right type. The shared look is applied once, when a row is built; whatever differs
 * from contact to contact is set on each request, since a reused row still shows its previous
 * contact. Plain rows hand an empty search text to the shared text layout, search rows the real
 * one.
 */
#include "ui/contacts/ContactTableCells.h"

#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/TableUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// The look both kinds of row share when they are made.
void dressNewCell(ui::TableViewCell& cell, double tableWidth) {
    // Insets the content by 16 points on each side: a table 320 wide gives a content view 288
    // wide. This runs only for a new row, so a later change of the table's width is not followed
    // here.
    cell.contentView()->setFrame(QRectF(16, 0, tableWidth - 32, 64));
    cell.setBackgroundColor(ColorUtils::AppBackgroundColor());
    cell.textLabel()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    // The second line's label may be absent, so it is checked before use.
    if (ui::Label* detail = cell.detailTextLabel())
        detail->setBackgroundColor(ColorUtils::AppBackgroundColor());
    cell.contentView()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    cell.setSelectedBackgroundView(TableViewCellUtils::selectedCellBackgroundView());
}

} // namespace

namespace ContactTableViewCell {

double rowHeight() {
    // The result is the larger of the scaled design height and the room the two lines need, the
    // latter rounded up to whole points: lines of 40.5 and 24.2 points need 80.7, so the row
    // becomes 81 high even where the scaled height is 64.
    const double designed = FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        FontUtils::helveticaNeueLightHeadline(), QString::fromUtf16(DynamicTypeHeadline), 64);
    const double lines = FontUtils::helveticaNeueLightHeadline().lineHeight() +
                         FontUtils::helveticaNeueCaption1().lineHeight();
    return std::max(designed, std::ceil(lines + 16));
}

std::shared_ptr<SelectableTableViewCell> makeCell(double tableWidth) {
    auto cell = std::make_shared<SelectableTableViewCell>(ui::TableViewCellStyle::Subtitle,
                                                          QString::fromUtf16(kReuseIdentifier));
    dressNewCell(*cell, tableWidth);
    return cell;
}

void configure(ui::TableViewCell& cell, const QString& title, const QString& subtitle,
               const ui::Image& thumbnail) {
    // A reused row may still carry an accessory, so both the type and the view are reset. The
    // picture is set even when it is empty, or the previous contact's face would stay beside the
    // new name.
    cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell.setAccessoryView(nullptr);
    cell.imageView()->setImage(thumbnail);
    TableViewCellUtils::configureAsContactCell(cell, title, subtitle, QString(), 0);
}

std::shared_ptr<SelectableTableViewCell> cellForTableView(ui::TableView& table, const QString& title,
                                                          const QString& subtitle,
                                                          const ui::Image& thumbnail) {
    // The cast gives null both for an empty queue and for a cell of another class under the same
    // identifier; either way a new row is made.
    auto cell = std::dynamic_pointer_cast<SelectableTableViewCell>(
        table.dequeueReusableCellWithIdentifier(QString::fromUtf16(kReuseIdentifier)));
    if (!cell)
        cell = makeCell(table.bounds().width());
    configure(*cell, title, subtitle, thumbnail);
    return cell;
}

std::shared_ptr<SelectableTableViewCell> cellForTableView(ui::TableView& table, const QString& title,
                                                          const QString& subtitle,
                                                          const QByteArray& thumbnailData) {
    // Empty data becomes an empty image without a decoding attempt; other data is decoded anew on
    // each call.
    return cellForTableView(table, title, subtitle,
                            thumbnailData.isEmpty() ? ui::Image() : ui::Image::imageWithData(thumbnailData));
}

} // namespace ContactTableViewCell

namespace ContactSearchResultTableViewCell {

std::shared_ptr<ScrollableTableViewCell> cellForSearchString(const QString& searchString,
                                                             const QString& title, const QString& subtitle,
                                                             ui::TableView& table,
                                                             const ui::Image& thumbnail) {
    auto cell = std::dynamic_pointer_cast<ScrollableTableViewCell>(
        table.dequeueReusableCellWithIdentifier(QString::fromUtf16(kReuseIdentifier)));
    if (!cell) {
        cell = std::make_shared<ScrollableTableViewCell>(ui::TableViewCellStyle::Subtitle,
                                                         QString::fromUtf16(kReuseIdentifier));
        // Only the new row is dressed; the steps after this block run for reused rows too.
        dressNewCell(*cell, table.bounds().width());
    }
    cell->setAccessoryView(nullptr);
    TableViewCellUtils::configureAsContactCell(*cell, title, subtitle, searchString, 3);
    cell->imageView()->setImage(thumbnail);
    return cell;
}

} // namespace ContactSearchResultTableViewCell
