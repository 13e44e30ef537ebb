// A split view: a container controller that shows two children side by side, the primary (master)
// column and the secondary (detail) pane, and forwards appearance to both.
//
// - The primary column sits at the leading edge; a one-point divider shows the split view's
//   background between the two. Its width is the preferred fraction of the split view's width when
//   one is set, else the preferred width (320 by default), held between the minimum and maximum
//   column widths (0 and no limit by default) and never wider than the split view. With the
//   primary hidden (display mode PrimaryHidden) the secondary takes the whole width.
// - In a right-to-left layout the primary column's x is counted from the right edge of the main
//   screen, as the platform places it; a split view narrower than the screen corrects its primary's
//   x in viewDidLayoutSubviews.
// - The display-mode button item asks the delegate for the mode its action should reach (primary
//   hidden, all visible), else it toggles; sending its action twice with a delegate that answers the
//   same mode leaves that mode.
// - On the phone idiom the split view is collapsed: only the secondary is shown.
//
// Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class BarButtonItem;
class SplitViewController;

enum class SplitViewDisplayMode { Automatic = 0, PrimaryHidden = 1, AllVisible = 2, PrimaryOverlay = 3 };

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // The mode the display-mode button's action should reach; none: toggle.
    virtual std::optional<SplitViewDisplayMode>
    targetDisplayModeForActionInSplitViewController(SplitViewController& /*split*/) {
        return std::nullopt;
    }
    // Whether the controller (the primary) is hidden in the orientation.
    virtual std::optional<bool> shouldHideViewController(SplitViewController& /*split*/,
                                                         ViewController& /*vc*/, int /*orientation*/) {
        return std::nullopt;
    }
};

class SplitViewController : public ViewController {
public:
    SplitViewController();
    ~SplitViewController() override;

    // Primary first, then secondary (at most two are shown).
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return panes_; }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers);

    std::weak_ptr<SplitViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    SplitViewDisplayMode displayMode() const;
    SplitViewDisplayMode preferredDisplayMode() const { return preferred_; }
    void setPreferredDisplayMode(SplitViewDisplayMode mode);
    // The item whose action changes the display mode (see above); made once.
    std::shared_ptr<BarButtonItem> displayModeButtonItem();

    // The width the primary column has at the split view's present width.
    double primaryColumnWidth() const;
    // The width asked for when no fraction is set.
    double preferredPrimaryColumnWidth() const { return primaryWidth_; }
    void setPrimaryColumnWidth(double width);
    // A fraction of the split view's width (0 to 1); negative: none (the preferred width counts).
    double preferredPrimaryColumnWidthFraction() const { return fraction_; }
    void setPreferredPrimaryColumnWidthFraction(double fraction);
    double minimumPrimaryColumnWidth() const { return minimumWidth_; }
    void setMinimumPrimaryColumnWidth(double width);
    // Negative: no limit.
    double maximumPrimaryColumnWidth() const { return maximumWidth_; }
    void setMaximumPrimaryColumnWidth(double width);
    // The primary column's width within a split view `width` points wide.
    double primaryColumnWidthForWidth(double width) const;
    bool presentsWithGesture() const { return presentsWithGesture_; }
    void setPresentsWithGesture(bool on) { presentsWithGesture_ = on; }
    // True on the phone idiom: only the secondary is shown.
    bool isCollapsed() const;

    void loadView() override;
    // Places the panes' views (called from the view's layout, before viewDidLayoutSubviews).
    virtual void layoutPanes();

protected:
    // Whether layoutPanes places the primary on the right (the application's direction by default);
    // a subclass that mirrors the panes itself answers false.
    virtual bool panesRightToLeft() const;

private:
    void installPanes();

    std::vector<std::shared_ptr<ViewController>> panes_;
    std::weak_ptr<SplitViewControllerDelegate> delegate_;
    std::shared_ptr<BarButtonItem> displayModeItem_;
    SplitViewDisplayMode preferred_ = SplitViewDisplayMode::Automatic;
    double primaryWidth_ = 320;
    double fraction_ = -1;
    double minimumWidth_ = 0;
    double maximumWidth_ = -1;
    bool presentsWithGesture_ = false;
};

} // namespace ui
