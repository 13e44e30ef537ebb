// The delegate of a popover presentation (ui::PopoverPresentationController) that keeps the popover
// attached to what it points at: a bar button item, a view and rectangle, or a table row (the row,
// its text or its detail text). It sets the anchor when the presentation is prepared, points at the
// same row again (scrolled into view) or at the view its block gives whenever the popover is placed
// anew, and reports the adaptive style and the user's dismissal through blocks.
//
// One instance serves one presentation; the presenting side holds it (the presentation holds its
// delegate weakly). Main thread only.
#pragma once

#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class PopoverControllerDelegate : public ui::PopoverPresentationControllerDelegate {
public:
    enum CellOrigin : int { CellOriginRow = 0, CellOriginTextLabel = 1, CellOriginDetailTextLabel = 2 };
    using AdaptiveStyleCallback =
        std::function<void(ui::PopoverPresentationController&, ui::ModalPresentationStyle,
                           const ui::PresentationTransitionCoordinator*)>;
    using DismissBlock = std::function<void()>;
    using ViewBlock = std::function<ui::View*()>;

    static std::shared_ptr<PopoverControllerDelegate>
    delegateForSourceView(ui::View* sourceView, const QRectF& sourceRect, unsigned arrowDirections,
                          AdaptiveStyleCallback adaptiveCallback, DismissBlock onDismiss);
    static std::shared_ptr<PopoverControllerDelegate>
    delegateForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath, int cellOrigin,
                         unsigned arrowDirections, AdaptiveStyleCallback adaptiveCallback,
                         DismissBlock onDismiss);
    // Arrows stay 0 (any direction) unless the caller sets them.
    static std::shared_ptr<PopoverControllerDelegate>
    delegateForBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item);

    // The row anchor rule shared with RotatablePopoverController.
    static QRectF rectForIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView,
                                   unsigned arrowDirections);
    // Scrolls the row into view; the view becomes the table and the rectangle the row's text, detail
    // text (their frames in the table) or row anchor; another origin leaves the rectangle.
    static void repositionPopoverToTableView(ui::TableView& tableView, const ui::IndexPath& indexPath,
                                             int cellOrigin, unsigned arrowDirections, QRectF& rect,
                                             ui::View*& view);
    // Left-only and right-only arrows swapped in a right-to-left layout; anything else unchanged.
    static unsigned adjustForRTLArrowDirection(unsigned arrowDirections);

    std::optional<ui::IndexPath> indexPath;
    ui::TableView* tableView() const { return table_.data(); }
    void setTableView(ui::TableView* tableView);
    std::shared_ptr<ui::BarButtonItem> barButtonItem;
    int cellOrigin = CellOriginRow;
    unsigned arrowDirections = 0;
    ViewBlock viewBlock;
    AdaptiveStyleCallback adaptivePresentationStyleChangeCallback;
    DismissBlock onPopoverDismissBlock;
    ui::View* sourceView() const { return sourceView_.data(); }
    void setSourceView(ui::View* view) { sourceView_ = view; }
    QRectF sourceRect;

    void prepareForPopoverPresentation(ui::PopoverPresentationController& presentation) override;
    void
    popoverPresentationControllerWillRepositionPopoverToRect(ui::PopoverPresentationController& presentation,
                                                             QRectF& rect, ui::View*& view) override;
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PopoverPresentationController& presentation, ui::ModalPresentationStyle style,
        const ui::PresentationTransitionCoordinator* coordinator) override;
    void
    popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController& presentation) override;

private:
    QPointer<ui::TableView> table_;
    std::shared_ptr<ui::View> tableKeep_;
    QPointer<ui::View> sourceView_;
};
