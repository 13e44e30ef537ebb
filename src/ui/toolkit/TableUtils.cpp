/*
 * Builds and configures the parts of table rows, measures tables, lists runs of collection items
 * and wires gestures to views. A row slide goes through the interface that scrollView() picks: one
 * kind moves the cell's frame, the other its bounds, and both end in keepRowContentInSight so the
 * labels stay within what still shows. Drags run from a pan recognizer into handleDragGesture,
 * which asks the view for its limits through DragGestureProtocol when the view implements it. The
 * helpers are free functions without state of their own; what lasts is kept in the views, the
 * recognizers and the slide interface objects.
 */
#include "ui/toolkit/TableUtils.h"

#include "platform/foundation/OutsideText.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SwipeRows.h"
#include "ui/toolkit/ViewUtils.h"

#include <limits>

// The two clearances are the positive and the negative part of the offset, so at most one is
// non-zero: 80 gives (80, 0), -80 gives (0, 80), and 0 clears both when the row is back in place.
// A view that is not a table cell is left alone.
void keepRowContentInSight(ui::View& row, double offset) {
    // The row slid left by `offset` (right when negative): what went out of sight at one end, or
    // lies under what the slide uncovers at the other, is kept clear of the row's content.
    if (auto* cell = dynamic_cast<ui::TableViewCell*>(&row))
        cell->setContentClearance(std::max(0.0, offset), std::max(0.0, -offset));
}

// The frame's x is replaced, not added to, so repeated calls do not accumulate: an offset of 80
// puts the row at x = -80 and an offset of 0 puts it at x = 0, which is taken as its resting
// place.
void ScrollableViewInterfaceForCellForiOS6::setContentOffset(const QPointF& offset) {
    offset_ = offset;
    const QRectF frame = view_->frame();
    view_->setFrame(QRectF(-offset.x(), frame.y(), frame.width(), frame.height()));
    keepRowContentInSight(*view_, offset.x());
}

namespace TableViewCellUtils {

std::shared_ptr<ui::View> selectedCellBackgroundView() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ColorUtils::selectedListViewCellColor());
    return view;
}

void configureDeleteCellTitle(ui::TableViewCell& cell, const QString& title) {
    cell.textLabel()->setText(title);
    cell.textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell.textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell.textLabel()->setTextColor(QColor(0xFF, 0x3B, 0x30));
}

std::optional<ui::AttributedString>
contactCellAttributedStringForString(const QString& text, const QString& search, const ui::Font& baseFont) {
    // This test also keeps the loop below finite: it advances by the length of the search string,
    // which would be no advance at all for an empty one.
    if (search.isEmpty())
        return std::nullopt;
    ui::AttributedString result(text);
    bool found = false;
    // The next look-up starts behind the match just found, so matches do not overlap: "aa" in
    // "aaaa" is bolded at 0 and at 2, not at 1.
    for (qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(search, at + search.size(), Qt::CaseInsensitive)) {
        ui::TextAttributes bold;
        bold.font = FontUtils::bold(baseFont);
        result.addAttributes(bold, at, search.size());
        found = true;
    }
    // Returning nothing instead of an unstyled string lets the caller leave the label's plain text
    // as it is.
    if (!found)
        return std::nullopt;
    return result;
}

void configureAsContactCell(ui::TableViewCell& cell, const QString& name, const QString& detailText,
                            const QString& searchString, unsigned searchOptions) {
    // A contact's name and its detail come from outside (the directory, a sender).
    const QString title = fnd::isolatedOutsideText(name);
    const QString subtitle = fnd::isolatedOutsideText(detailText);
    ui::Label* text = cell.textLabel();
    text->setText(title);
    text->setFont(FontUtils::helveticaNeueLightHeadline());
    text->setTextColor(ColorUtils::appPrimaryBlackColor());
    text->setBackgroundColor(Qt::transparent);
    ui::Label* detail = cell.detailTextLabel();
    detail->setText(subtitle);
    detail->setFont(FontUtils::helveticaNeueCaption1());
    detail->setTextColor(ColorUtils::AppTitleColor());
    detail->setBackgroundColor(Qt::transparent);
    // A detail that the default text size shows whole shrinks rather than lose its end at a larger
    // size ("Chief Engineer of the Northern R…").
    detail->setAdjustsFontSizeToFitWidth(true);
    detail->setMinimumScaleFactor(0.5);
    if (searchString.isEmpty())
        return;
    // The search runs over the isolated string that the label shows, not over the raw name, so the
    // bold ranges fit the displayed text even if isolation added characters. The font must already
    // be set on the label, because the bold face is derived from it.
    if (searchOptions & 1)
        if (auto bolded = contactCellAttributedStringForString(title, searchString, text->font()))
            text->setAttributedText(*bolded);
    if (searchOptions & 2)
        if (auto bolded = contactCellAttributedStringForString(subtitle, searchString, detail->font()))
            detail->setAttributedText(*bolded);
}

void configureTextLabelWithText(ui::TableViewCell& cell, const QString& text, const QColor& color,
                                const ui::Font& font, ui::TextAlignment alignment) {
    cell.textLabel()->setText(text);
    cell.textLabel()->setTextColor(color);
    cell.textLabel()->setFont(font);
    cell.textLabel()->setTextAlignment(alignment);
}

// The oversized inset goes into the second slot in a right-to-left layout and into the fourth
// otherwise, so the effect is mirrored with the layout direction.
void hideSeparatorMargin(ui::TableViewCell& cell) {
    const double max = std::numeric_limits<double>::max();
    cell.setSeparatorInset(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::EdgeInsets{0, max, 0, 0}
                                                                      : ui::EdgeInsets{0, 0, 0, max});
}

void addSeparator(ui::TableViewCell& cell) {
    ui::View* content = cell.contentView();
    // Cells are reused, so this may run again on a cell that already has its line; the tag is how
    // that line is recognized. Another direct subview of the content with the same tag would stop
    // the line from being added.
    for (const auto& subview : content->subviews())
        if (subview->tag() == kSeparatorTag)
            return;
    // One device pixel in points. On a screen of scale 2 with a 375 by 44 content view, the line
    // is 0.5 high and 343 wide, at x = 16 and y = 43.5.
    const double pixel = 1.0 / ui::Screen::mainScreen().scale();
    const QSizeF size = content->frame().size();
    auto line =
        std::make_shared<SeparatorLineView>(QRectF(16, size.height() - pixel, size.width() - 32, pixel));
    line->setTag(kSeparatorTag);
    line->setBackgroundColor(ColorUtils::AppDisabledActionColor());
    // The flexible top margin holds the line to the bottom edge and the flexible width keeps the
    // 16 points at both sides when the content is resized after this call.
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    content->addSubview(line);
}

ui::TableView* tableView(const ui::TableViewCell& cell) {
    return cell.firstSuperviewOfKind<ui::TableView>();
}

// The returned object holds a plain pointer to the cell and must not outlive it. The frame-moving
// kind also remembers the offset itself and starts at zero, wherever the cell stands, so one
// object should be kept for the whole of a slide rather than fetched again midway.
std::unique_ptr<ScrollableViewInterfaceForCell> scrollView(ui::TableViewCell& cell) {
    if (dynamic_cast<ScrollableTableViewCell*>(&cell))
        return std::make_unique<ScrollableViewInterfaceForScrollingCell>(&cell);
    return std::make_unique<ScrollableViewInterfaceForCellForiOS6>(&cell);
}

void showActivityIndicator(ui::TableViewCell& cell) {
    auto spinner = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
    spinner->startAnimating();
    cell.setAccessoryView(spinner);
}

// Clears whatever accessory the cell has, not just a spinner; the cast merely decides whether
// there is an animation to stop first, and a missing accessory passes through it as null.
void hideActivityIndicator(ui::TableViewCell& cell) {
    if (auto* spinner = dynamic_cast<ui::ImageView*>(cell.accessoryView().get()))
        spinner->stopAnimating();
    cell.setAccessoryView(nullptr);
}

} // namespace TableViewCellUtils

namespace TableViewUtils {

void setEnableCellLayoutMarginsForReadableWidth(ui::TableView& table, bool enable) {
    table.setCellLayoutMarginsFollowReadableWidth(enable);
}

// Adds up the section rectangles, so a header or footer view of the table itself is not part of
// the result. A table without sections gives 0.
double heightForTableView(ui::TableView& table) {
    double height = 0;
    for (qsizetype s = 0; s < table.numberOfSections(); ++s)
        height += table.rectForSection(s).height();
    return height;
}

std::shared_ptr<ui::View> footerViewOfHeight(ui::TableView& table, double height, double lineHeight,
                                             const QColor& lineColor) {
    const double width = table.frame().width();
    auto footer = std::make_shared<ui::View>(QRectF(0, 0, width, height));
    footer->setBackgroundColor(Qt::transparent);
    footer->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleLeftMargin |
                                ui::AutoresizingFlexibleRightMargin);
    // With a height of 10 and a line height of 1 the line starts at y = 9. Its flexible top margin
    // keeps it at the bottom if the footer grows.
    auto line = std::make_shared<ui::View>(QRectF(0, height - lineHeight, width, lineHeight));
    line->setBackgroundColor(lineColor);
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    footer->addSubview(line);
    return footer;
}

std::optional<ui::IndexPath> indexPathForGestureLocation(ui::TableView& table, const QPointF& location) {
    // The right edge of a rectangle lies just outside it, hence the 1 taken off: in bounds 320
    // wide starting at 0, x = 400 becomes 319 and x = -5 becomes 0. A finger that has strayed
    // sideways thus still finds its row; y is passed on unchanged.
    const double x = std::clamp(location.x(), table.bounds().left(), table.bounds().right() - 1);
    return table.indexPathForRowAtPoint(QPointF(x, location.y()));
}

double visibleContentHeight(const ui::TableView& table) {
    return table.isHidden() ? 0 : table.contentSize().height();
}

std::unique_ptr<ScrollableViewInterfaceForCell> scrollViewForRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath) {
    // A row for which the table has no cell at the moment gives a null interface, so callers must
    // test the result.
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(indexPath);
    return cell ? TableViewCellUtils::scrollView(*cell) : nullptr;
}

} // namespace TableViewUtils

namespace CollectionViewUtils {

std::vector<ui::IndexPath>
indexPathsFromIndexPath(const std::optional<ui::IndexPath>& from, const std::optional<ui::IndexPath>& to,
                        const std::function<qsizetype(qsizetype)>& itemsInSection) {
    if (!from && !to)
        return {};
    // With one end missing the run is just the end that is there.
    if (!from || !to)
        return {from ? *from : *to};
    // The two ends come first and the items between them follow, so the result is not in ascending
    // order: {0,1} to {0,4} gives {0,1}, {0,4}, {0,2}, {0,3}.
    std::vector<ui::IndexPath> result{*from, *to};
    // The ends may come in either order. The loops below need them ascending, while the result has
    // already kept them as given.
    const bool fromFirst =
        from->section < to->section || (from->section == to->section && from->row <= to->row);
    ui::IndexPath first = fromFirst ? *from : *to;
    ui::IndexPath last = fromFirst ? *to : *from;
    // The loops stop before last.row, so an end beyond its section is pulled back to the count,
    // one past the last item: with 5 items and an end at row 9 the run still takes in row 4. This
    // changes the local copies, not the ends already in the result.
    const qsizetype n = itemsInSection(last.section);
    if (last.row >= n) {
        const bool same = first == last;
        last.row = n;
        if (same)
            first.row = n;
    }
    if (first.section == last.section) {
        for (qsizetype row = first.row + 1; row < last.row; ++row)
            result.push_back({first.section, row});
        return result;
    }
    // Across sections the run has three stretches: the rest of the first section, the whole of
    // those between, and the start of the last. With 5 items in each section, {0,3} to {2,1} adds
    // {0,4}, then {1,0} to {1,4}, then {2,0}.
    for (qsizetype row = first.row + 1; row < itemsInSection(first.section); ++row)
        result.push_back({first.section, row});
    for (qsizetype section = first.section + 1; section < last.section; ++section)
        for (qsizetype row = 0; row < itemsInSection(section); ++row)
            result.push_back({section, row});
    for (qsizetype row = 0; row < last.row; ++row)
        result.push_back({last.section, row});
    return result;
}

} // namespace CollectionViewUtils

namespace GestureUtils {

ui::TapGestureRecognizer* registerViewForTap(ui::View& view, std::function<void()> action, int numberOfTaps) {
    return ui::TapGestureRecognizer::attach(
        view,
        [action = std::move(action)](ui::TapGestureRecognizer&) {
            if (action)
                action();
        },
        numberOfTaps);
}

void handleDragGesture(ui::View& view, const QPointF& location) {
    // A view that does not implement the protocol is dragged freely and without limits.
    const auto* drag = dynamic_cast<const DragGestureProtocol*>(&view);
    if (drag && !drag->dragEnabled())
        return;
    const int orientation = drag ? drag->dragOrientation() : 0;
    double x = location.x();
    double y = location.y();
    if (drag) {
        // The lower limit is tested first, so it wins if the two limits cross. A limit that is not
        // given leaves its side open.
        if (drag->dragGestureMinX() && x < *drag->dragGestureMinX())
            x = *drag->dragGestureMinX();
        else if (drag->dragGestureMaxX() && x > *drag->dragGestureMaxX())
            x = *drag->dragGestureMaxX();
        if (drag->dragGestureMinY() && y < *drag->dragGestureMinY())
            y = *drag->dragGestureMinY();
        else if (drag->dragGestureMaxY() && y > *drag->dragGestureMaxY())
            y = *drag->dragGestureMaxY();
    }
    // The axis that the orientation locks keeps the old centre; the clamped value for that axis is
    // simply dropped.
    const QPointF old = view.center();
    switch (orientation) {
    case 0:
        view.setCenter(QPointF(x, y));
        break;
    case 1:
        view.setCenter(QPointF(x, old.y()));
        break;
    case 2:
        view.setCenter(QPointF(old.x(), y));
        break;
    default:
        break;
    }
}

ui::PanGestureRecognizer* registerViewForDragging(ui::View& view, ui::GestureRecognizer::Action action) {
    auto* pan = ui::PanGestureRecognizer::attach(view);
    pan->addTarget([](ui::GestureRecognizer& r) {
        ui::View* dragged = r.view();
        // A centre is expressed in the superview's coordinates, so the finger has to be read in
        // that same space, and a view without a superview cannot be dragged.
        if (dragged && dragged->superview())
            handleDragGesture(*dragged, r.locationInView(dragged->superview()));
    });
    // Added after the drag target, so that the caller's action comes second and can read the
    // position the view has been moved to.
    if (action)
        pan->addTarget(std::move(action));
    return pan;
}

ui::SwipeGestureRecognizer*
registerViewForSwiping(ui::View& view, ui::GestureRecognizer::Action action,
                       const std::weak_ptr<ui::GestureRecognizerDelegate>& delegate, unsigned direction) {
    auto* swipe = ui::SwipeGestureRecognizer::attach(view, std::move(action), direction);
    swipe->setDelegate(delegate);
    return swipe;
}

std::vector<ui::SwipeGestureRecognizer*>
addMultiTouchVerticalSwipeToView(ui::View& view, ui::GestureRecognizer::Action action,
                                 const std::weak_ptr<ui::GestureRecognizerDelegate>& delegate,
                                 unsigned direction) {
    std::vector<ui::SwipeGestureRecognizer*> added;
    const int most = direction == ui::SwipeDirectionDown ? 3 : 4;
    for (int touches = 1; touches <= most; ++touches) {
        // The action is copied here, not moved, because the next recognizer in the loop needs it
        // too.
        auto* swipe = registerViewForSwiping(view, action, delegate, direction);
        swipe->setNumberOfTouchesRequired(touches);
        added.push_back(swipe);
    }
    return added;
}

void resetGesture(ui::GestureRecognizer& recognizer) {
    // Without this test a recognizer that had been switched off on purpose would come out of the
    // cycle enabled.
    if (!recognizer.isEnabled())
        return;
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
}

} // namespace GestureUtils
