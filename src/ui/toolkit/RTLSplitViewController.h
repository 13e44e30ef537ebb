// A split view laid out right to left (the calendar agenda's, used in place of ui::SplitViewController
// when the application lays out right to left): its view is forced right to left, the panes are laid
// out left to right within the split view's own bounds, and after each layout every child whose view
// is in a superview is mirrored inside it (x = superview width - x - width), so the primary column
// ends at the right edge of the split view whatever its width. Main thread only.
#pragma once

#include "platform/ui/SplitViewController.h"

class RTLSplitViewController : public ui::SplitViewController {
public:
    void loadView() override;
    void viewDidLayoutSubviews() override;

protected:
    bool panesRightToLeft() const override { return false; }
};
