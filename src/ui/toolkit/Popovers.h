// Tablet popovers that stay attached to what they point at. RotatablePopoverController remembers its
// anchor (a table row, the row's text or detail text, or a view made by a block) and points at the
// same anchor again whenever the popover is placed anew (the window changed size or orientation).
// PopoverAnchors holds the row-anchor rule shared by every popover and the right-to-left arrow
// mirroring. Main thread only.
#pragma once

#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <optional>

namespace PopoverAnchors {
// The anchor of a row in the table's coordinates. A row whose text label is centred gets a
// zero-height rectangle on the cell's centre, as wide as the text plus 16. Otherwise the row's x and
// width when the arrows include left or right, else a zero-width line at its horizontal middle; the
// row's y and height when they include up or down, else a zero-height line at its vertical middle.
QRectF rectForIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView, unsigned arrowDirections);
// In a right-to-left layout a left-only arrow set becomes right and a right-only one left (the other
// bits kept); anything else is returned as given.
unsigned adjustForRTLArrowDirection(unsigned arrowDirections);
} // namespace PopoverAnchors

class RotatablePopoverController : public ui::PopoverController, public ui::PopoverControllerDelegate {
public:
    enum CellOrigin : int { CellOriginRow = 0, CellOriginTextLabel = 1, CellOriginDetailTextLabel = 2 };

    using ui::PopoverController::PopoverController;

    // The popover stays its own delegate; the one given here is told what the popover is told.
    void setDelegate(const std::weak_ptr<ui::PopoverControllerDelegate>& delegate) override;
    std::shared_ptr<ui::PopoverControllerDelegate> internalDelegate() const { return internal_.lock(); }

    void presentPopoverFromTextInIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                           unsigned arrowDirections, bool animated);
    void presentPopoverFromDetailTextInIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                                 unsigned arrowDirections, bool animated);
    void presentPopoverFromIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                     unsigned arrowDirections, bool animated);
    // Runs the block inside a 0.3-s animation (none when animateBlock is off) and then presents from
    // the bounds of the view it gave; the block is asked again at every repositioning.
    void presentPopoverFromViewFromBlock(std::function<ui::View*()> viewBlock, bool animateBlock,
                                         unsigned arrowDirections, bool animated);
    // Presenting from a rectangle or a bar item also routes the callbacks through the popover.
    void presentFromRect(const QRectF& rect, ui::View& view, unsigned arrowDirections, bool animated);
    void presentFromBarButtonItem(ui::BarButtonItem& item, unsigned arrowDirections, bool animated);

    std::optional<ui::IndexPath> indexPath() const { return indexPath_; }
    ui::TableView* tableView() const { return tableView_; }
    int cellOrigin() const { return cellOrigin_; }
    unsigned arrowDirections() const { return arrows_; }

    bool popoverControllerShouldDismissPopover(ui::PopoverController& popover) override;
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;
    void popoverControllerWillRepositionPopoverToRect(ui::PopoverController& popover, QRectF& rect,
                                                      ui::View*& view) override;

private:
    void becomeOwnDelegate();
    void storeRow(const ui::IndexPath& indexPath, ui::TableView& tableView, unsigned arrows, int origin);

    std::weak_ptr<ui::PopoverControllerDelegate> internal_;
    std::optional<ui::IndexPath> indexPath_;
    QPointer<ui::TableView> tableView_;
    int cellOrigin_ = CellOriginRow;
    unsigned arrows_ = 0;
    std::function<ui::View*()> viewBlock_;
};
