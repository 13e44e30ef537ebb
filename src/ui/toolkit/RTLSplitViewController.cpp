/*
 * Leaves loading and pane layout to the base class, then mirrors each loaded child view after
 * every layout pass.
 */
#include "ui/toolkit/RTLSplitViewController.h"

#include "platform/ui/View.h"

void RTLSplitViewController::loadView() {
    ui::SplitViewController::loadView();
    view()->setLayoutDirection(Qt::RightToLeft);
}

void RTLSplitViewController::viewDidLayoutSubviews() {
    ui::SplitViewController::viewDidLayoutSubviews();
    for (const auto& child : childViewControllers()) {
        if (!child->isViewLoaded())
            continue;
        ui::View* childView = child->view();
        ui::View* superview = childView->superview();
        if (!superview)
            continue;
        // In a superview 1000 wide, a pane at x 0 and 320 wide moves to 1000 - 0 - 320 = 680.
        const QRectF frame = childView->frame();
        childView->setFrame(QRectF(superview->frame().width() - frame.x() - frame.width(), frame.y(),
                                   frame.width(), frame.height()));
    }
}
