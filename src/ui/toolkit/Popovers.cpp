/*
 * Works out where a popover should point and points it there again when it has to move. The
 * present methods first make the controller its own delegate, store the row or view block if there
 * is one, and then present; the reposition callback reads what was stored and computes the anchor
 * afresh. Dismissal callbacks arrive at the controller and are passed on to internal_, the
 * delegate given from outside, which is held weakly.
 */
#include "ui/toolkit/Popovers.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/RTLSupport.h"

#include <QtCore/QTimer>

namespace PopoverAnchors {

QRectF rectForIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView, unsigned arrowDirections) {
    const QRectF row = tableView.rectForRowAtIndexPath(indexPath);
    ui::TableViewCell* cell = tableView.cellForRowAtIndexPath(indexPath);
    // A row that has no cell at the moment skips this case and gets the plain row geometry. With a
    // fitted text width of 84 and the cell's centre at (160, 22), the result is x 110, y 22, width
    // 100, height 0.
    if (cell && cell->textLabel()->textAlignment() == ui::TextAlignment::Center) {
        const double width = cell->textLabel()->sizeThatFits(cell->textLabel()->frame().size()).width() + 16;
        const QPointF centre = cell->frame().center();
        return QRectF(centre.x() - width / 2, centre.y(), width, 0);
    }
    // QRectF::setX() moves the left edge and keeps the right one, which alters the width, so
    // setWidth() has to come after it; setY() and setHeight() pair the same way. For a row at (0,
    // 88) of 320 by 44, no arrows give the point (160, 110), and an up arrow gives x 160, width 0,
    // y 88, height 44.
    QRectF rect;
    if (arrowDirections & (ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight)) {
        rect.setX(row.x());
        rect.setWidth(row.width());
    } else {
        rect.setX(row.center().x());
        rect.setWidth(0);
    }
    if (arrowDirections & (ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionDown)) {
        rect.setY(row.y());
        rect.setHeight(row.height());
    } else {
        rect.setY(row.center().y());
        rect.setHeight(0);
    }
    return rect;
}

unsigned adjustForRTLArrowDirection(unsigned arrows) {
    if (!DeviceRTLSupport::layoutDirectionNeedRTL())
        return arrows;
    const bool left = arrows & ui::PopoverArrowDirectionLeft;
    const bool right = arrows & ui::PopoverArrowDirectionRight;
    // Equal flags mean both sides or neither, where mirroring changes nothing. Otherwise left with
    // up becomes right with up.
    if (left == right)
        return arrows;
    const unsigned others =
        arrows & ~unsigned(ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight);
    return others | (left ? ui::PopoverArrowDirectionRight : ui::PopoverArrowDirectionLeft);
}

} // namespace PopoverAnchors

void RotatablePopoverController::setDelegate(const std::weak_ptr<ui::PopoverControllerDelegate>& delegate) {
    auto given = delegate.lock();
    // With itself as the outside delegate, the forwarding methods below would call themselves
    // without end, so that request is ignored. An empty pointer is accepted and clears the earlier
    // delegate.
    if (given.get() == static_cast<ui::PopoverControllerDelegate*>(this))
        return;
    internal_ = delegate;
}

// The base version of setDelegate() is named explicitly because the override ignores this object.
// shared_from_this() needs the controller to be owned by a shared_ptr already, so this cannot run
// from a constructor.
void RotatablePopoverController::becomeOwnDelegate() {
    auto self = std::static_pointer_cast<RotatablePopoverController>(shared_from_this());
    ui::PopoverController::setDelegate(std::static_pointer_cast<ui::PopoverControllerDelegate>(self));
}

void RotatablePopoverController::storeRow(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                          unsigned arrows, int origin) {
    indexPath_ = indexPath;
    tableView_ = &tableView;
    arrows_ = arrows;
    cellOrigin_ = origin;
}

void RotatablePopoverController::presentPopoverFromTextInIndexPath(const ui::IndexPath& indexPath,
                                                                   ui::TableView& tableView, unsigned arrows,
                                                                   bool animated) {
    becomeOwnDelegate();
    // The row is stored before the cell is looked up, so it is remembered even when there is no
    // cell and nothing is presented. The rectangle is the label's own bounds, which is why the
    // label itself is passed as the view.
    storeRow(indexPath, tableView, arrows, CellOriginTextLabel);
    if (auto* cell = tableView.cellForRowAtIndexPath(indexPath))
        presentPopoverFromRect(cell->textLabel()->bounds(), *cell->textLabel(), arrows, animated);
}

void RotatablePopoverController::presentPopoverFromDetailTextInIndexPath(const ui::IndexPath& indexPath,
                                                                         ui::TableView& tableView,
                                                                         unsigned arrows, bool animated) {
    becomeOwnDelegate();
    storeRow(indexPath, tableView, arrows, CellOriginDetailTextLabel);
    if (auto* cell = tableView.cellForRowAtIndexPath(indexPath); cell && cell->detailTextLabel())
        presentPopoverFromRect(cell->detailTextLabel()->bounds(), *cell->detailTextLabel(), arrows, animated);
}

void RotatablePopoverController::presentPopoverFromIndexPath(const ui::IndexPath& indexPath,
                                                             ui::TableView& tableView, unsigned arrows,
                                                             bool animated) {
    becomeOwnDelegate();
    storeRow(indexPath, tableView, arrows, CellOriginRow);
    presentPopoverFromRect(PopoverAnchors::rectForIndexPath(indexPath, tableView, arrows), tableView, arrows,
                           animated);
}

void RotatablePopoverController::presentPopoverFromViewFromBlock(std::function<ui::View*()> viewBlock,
                                                                 bool animateBlock, unsigned arrows,
                                                                 bool animated) {
    becomeOwnDelegate();
    viewBlock_ = std::move(viewBlock);
    // The block's changes take effect at once here; the presentation follows the animation's length.
    ui::View* view = viewBlock_ ? viewBlock_() : nullptr;
    // The wait can outlast both the view and the controller, so the timer keeps neither alive: if
    // one is gone, or the block gave null, no popover appears. Even a delay of 0 runs later from
    // the event loop, after this method has returned.
    QPointer<ui::View> anchor = view;
    std::weak_ptr<ui::PopoverController> weak = shared_from_this();
    QTimer::singleShot(animateBlock ? 300 : 0, [weak, anchor, arrows, animated] {
        auto self = weak.lock();
        if (self && anchor)
            self->presentPopoverFromRect(anchor->bounds(), *anchor, arrows, animated);
    });
}

void RotatablePopoverController::presentFromRect(const QRectF& rect, ui::View& view, unsigned arrows,
                                                 bool animated) {
    becomeOwnDelegate();
    presentPopoverFromRect(rect, view, arrows, animated);
}

void RotatablePopoverController::presentFromBarButtonItem(ui::BarButtonItem& item, unsigned arrows,
                                                          bool animated) {
    becomeOwnDelegate();
    presentPopoverFromBarButtonItem(item, arrows, animated);
}

bool RotatablePopoverController::popoverControllerShouldDismissPopover(ui::PopoverController& popover) {
    // lock() keeps the delegate alive during the call; with none left, dismissal is allowed.
    if (auto delegate = internal_.lock())
        return delegate->popoverControllerShouldDismissPopover(popover);
    return true;
}

void RotatablePopoverController::popoverControllerDidDismissPopover(ui::PopoverController& popover) {
    if (auto delegate = internal_.lock())
        delegate->popoverControllerDidDismissPopover(popover);
}

void RotatablePopoverController::popoverControllerWillRepositionPopoverToRect(ui::PopoverController&,
                                                                              QRectF& rect, ui::View*& view) {
    // The view passed in is kept and the new rectangle is converted into its coordinates. A
    // missing cell or label leaves the rectangle unchanged.
    if (indexPath_ && tableView_) {
        tableView_->scrollToRowAtIndexPath(*indexPath_, ui::TableViewScrollPosition::None, false);
        tableView_->layoutIfNeeded();
        ui::TableViewCell* cell = tableView_->cellForRowAtIndexPath(*indexPath_);
        if (cellOrigin_ == CellOriginTextLabel || cellOrigin_ == CellOriginDetailTextLabel) {
            ui::Label* label = !cell                                ? nullptr
                               : cellOrigin_ == CellOriginTextLabel ? cell->textLabel()
                                                                    : cell->detailTextLabel();
            if (label && view)
                rect = label->convertRectToView(label->bounds(), view);
        } else if (cellOrigin_ == CellOriginRow && view) {
            rect = tableView_->convertRectToView(
                PopoverAnchors::rectForIndexPath(*indexPath_, *tableView_, arrows_), view);
        }
    }
    // This runs after the row step, so when both a row and a block are stored, a view from the
    // block wins.
    if (viewBlock_) {
        if (ui::View* anchor = viewBlock_()) {
            view = anchor;
            rect = anchor->bounds();
        }
    }
}
