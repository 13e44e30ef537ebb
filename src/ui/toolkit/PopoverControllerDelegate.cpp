/*
 * Anchors one popover and keeps the anchor right while it is up. A factory function fills the
 * fields for a view, a table row or a bar button item; prepareForPopoverPresentation() later hands
 * them to the presentation, and the reposition callback measures the anchor afresh. Both callbacks
 * measure rows with the same helpers, so a popover placed anew follows the same rule as the first
 * placement. Table and source view are watched through guarded pointers that turn null when the
 * object is destroyed, so they are tested before use.
 */
#include "ui/toolkit/PopoverControllerDelegate.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/Popovers.h"

namespace {

// The frame of the row's text (1) or detail text (2) label, from the cell into the table.
std::optional<QRectF> labelFrameInTable(ui::TableView& tableView, const ui::IndexPath& indexPath,
                                        int origin) {
    ui::TableViewCell* cell = tableView.cellForRowAtIndexPath(indexPath);
    if (!cell)
        return std::nullopt;
    // An origin other than CellOriginTextLabel falls to the detail label here, CellOriginRow
    // included, so callers test isLabelOrigin() first. An empty result tells them to leave the
    // rectangle as it is.
    ui::Label* label = origin == PopoverControllerDelegate::CellOriginTextLabel ? cell->textLabel()
                                                                                : cell->detailTextLabel();
    if (!label)
        return std::nullopt;
    return cell->convertRectToView(label->frame(), &tableView);
}

bool isLabelOrigin(int origin) {
    return origin == PopoverControllerDelegate::CellOriginTextLabel ||
           origin == PopoverControllerDelegate::CellOriginDetailTextLabel;
}

} // namespace

// The delegate does not keep the source view alive. If the view is destroyed before the
// presentation is prepared, sourceView_ is null and no anchor is set from it.
std::shared_ptr<PopoverControllerDelegate> PopoverControllerDelegate::delegateForSourceView(
    ui::View* sourceView, const QRectF& sourceRect, unsigned arrowDirections,
    AdaptiveStyleCallback adaptiveCallback, DismissBlock onDismiss) {
    auto delegate = std::make_shared<PopoverControllerDelegate>();
    delegate->setSourceView(sourceView);
    delegate->sourceRect = sourceRect;
    delegate->arrowDirections = arrowDirections;
    delegate->adaptivePresentationStyleChangeCallback = std::move(adaptiveCallback);
    delegate->onPopoverDismissBlock = std::move(onDismiss);
    return delegate;
}

std::shared_ptr<PopoverControllerDelegate> PopoverControllerDelegate::delegateForTableView(
    ui::TableView& tableView, const ui::IndexPath& indexPath, int cellOrigin, unsigned arrowDirections,
    AdaptiveStyleCallback adaptiveCallback, DismissBlock onDismiss) {
    auto delegate = std::make_shared<PopoverControllerDelegate>();
    delegate->setTableView(&tableView);
    delegate->indexPath = indexPath;
    delegate->cellOrigin = cellOrigin;
    delegate->arrowDirections = arrowDirections;
    delegate->adaptivePresentationStyleChangeCallback = std::move(adaptiveCallback);
    delegate->onPopoverDismissBlock = std::move(onDismiss);
    return delegate;
}

// No blocks are set here, so the adaptive style and the dismissal go unreported unless the caller
// assigns them afterwards.
std::shared_ptr<PopoverControllerDelegate>
PopoverControllerDelegate::delegateForBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item) {
    auto delegate = std::make_shared<PopoverControllerDelegate>();
    delegate->barButtonItem = item;
    return delegate;
}

// lock() gives null for a table that no shared_ptr owns; table_ then merely watches it. Setting
// another table, or null, releases the share held on the former one.
void PopoverControllerDelegate::setTableView(ui::TableView* tableView) {
    table_ = tableView;
    // Held for as long as the delegate lives, when the table is shared.
    tableKeep_ = tableView ? tableView->weak_from_this().lock() : nullptr;
}

QRectF PopoverControllerDelegate::rectForIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                                   unsigned arrowDirections) {
    return PopoverAnchors::rectForIndexPath(indexPath, tableView, arrowDirections);
}

unsigned PopoverControllerDelegate::adjustForRTLArrowDirection(unsigned arrowDirections) {
    return PopoverAnchors::adjustForRTLArrowDirection(arrowDirections);
}

void PopoverControllerDelegate::repositionPopoverToTableView(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath, int cellOrigin,
                                                             unsigned arrowDirections, QRectF& rect,
                                                             ui::View*& view) {
    // The order matters: the row is brought into view without animation and laid out first,
    // because the code below reads the cell and its label frames, which must already be at their
    // final place.
    tableView.scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::None, false);
    tableView.layoutIfNeeded();
    view = &tableView;
    if (isLabelOrigin(cellOrigin)) {
        if (const auto frame = labelFrameInTable(tableView, indexPath, cellOrigin))
            rect = *frame;
    } else if (cellOrigin == CellOriginRow) {
        rect = rectForIndexPath(indexPath, tableView, arrowDirections);
    }
}

void PopoverControllerDelegate::prepareForPopoverPresentation(
    ui::PopoverPresentationController& presentation) {
    // The first anchor found wins: table, then bar button item, then source view. A table with no
    // index path sets the view but no rectangle.
    if (table_) {
        presentation.setSourceView(table_.data());
        if (indexPath && isLabelOrigin(cellOrigin)) {
            if (const auto frame = labelFrameInTable(*table_, *indexPath, cellOrigin))
                presentation.setSourceRect(*frame);
        } else if (indexPath && cellOrigin == CellOriginRow) {
            presentation.setSourceRect(rectForIndexPath(*indexPath, *table_, arrowDirections));
        }
    } else if (barButtonItem) {
        presentation.setBarButtonItem(barButtonItem);
    } else if (sourceView_) {
        presentation.setSourceView(sourceView_.data());
        presentation.setSourceRect(sourceRect);
    }
    presentation.setPermittedArrowDirections(arrowDirections);
}

void PopoverControllerDelegate::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController&, QRectF& rect, ui::View*& view) {
    // A stored index path ends the method even when the table is gone, and rect and view then stay
    // as they came in. The view block is therefore asked only for popovers without a row; a null
    // view from it also changes nothing.
    if (indexPath) {
        if (table_)
            repositionPopoverToTableView(*table_, *indexPath, cellOrigin, arrowDirections, rect, view);
        return;
    }
    if (viewBlock) {
        if (ui::View* anchor = viewBlock()) {
            view = anchor;
            rect = anchor->bounds();
        }
    }
}

void PopoverControllerDelegate::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PopoverPresentationController& presentation, ui::ModalPresentationStyle style,
    const ui::PresentationTransitionCoordinator* coordinator) {
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (adaptivePresentationStyleChangeCallback)
        adaptivePresentationStyleChangeCallback(presentation, style, coordinator);
}

void PopoverControllerDelegate::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    if (onPopoverDismissBlock)
        onPopoverDismissBlock();
}
