// The split containers of the tablet panes.
//
// AppSplitViewController: the master/detail split of the mail, contacts, week-view and document
// panes, its own delegate. Its view starts 44 points in (beside the home-menu column) and is that
// much narrower; `setHideMasterView` hides or shows the master pane (the toggle button in the panes'
// bars shows the matching image); `disableViewController`/`enableViewController` lay one
// half-transparent black overlay over a pane (only one exists at a time); `setSecondaryViewController`
// replaces the detail pane.
//
// StaticSplitViewController: two fixed containers, the right one `rightWidth` points wide at the
// screen's right edge, the left one taking the rest; each holds one child filling it.
//
// SizableSplitViewController: a split view whose left pane is `leftPaneWidth` wide, the right pane
// moved and narrowed by the difference.
//
// Main thread only.
#pragma once

#include "platform/ui/SplitViewController.h"

#include <memory>

namespace ui {
class BarButtonItem;
class Button;
class View;
} // namespace ui

class AppSplitViewController : public ui::SplitViewController, public ui::SplitViewControllerDelegate {
public:
    // The width of the home-menu column the split view leaves free.
    static constexpr double kMenuColumnWidth = 44;

    AppSplitViewController(std::shared_ptr<ui::ViewController> master,
                           std::shared_ptr<ui::ViewController> detail);
    // Stores the panes and becomes its own delegate (after make_shared).
    static std::shared_ptr<AppSplitViewController> create(std::shared_ptr<ui::ViewController> master,
                                                          std::shared_ptr<ui::ViewController> detail);

    const std::shared_ptr<ui::ViewController>& masterVC() const { return master_; }
    const std::shared_ptr<ui::ViewController>& detailVC() const { return detail_; }

    bool hideMasterView() const { return hideMasterView_; }
    void setHideMasterView(bool hide);
    void toggleMasterView();

    std::shared_ptr<ui::Button> toggleMasterButton();
    std::shared_ptr<ui::BarButtonItem> toggleMasterViewBarButton();
    // The overlay of a disabled pane (null while none was made or after enabling).
    const std::shared_ptr<ui::View>& disablingView() const { return disablingView_; }

    void disableViewController(qsizetype index);
    void enableViewController(qsizetype index);
    void setSecondaryViewController(const std::shared_ptr<ui::ViewController>& controller);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    std::optional<ui::SplitViewDisplayMode>
    targetDisplayModeForActionInSplitViewController(ui::SplitViewController& split) override;
    std::optional<bool> shouldHideViewController(ui::SplitViewController& split, ui::ViewController& vc,
                                                 int orientation) override;

private:
    std::shared_ptr<ui::View> makeDisablingView();

    std::shared_ptr<ui::ViewController> master_;
    std::shared_ptr<ui::ViewController> detail_;
    std::shared_ptr<ui::Button> toggleButton_;
    std::shared_ptr<ui::BarButtonItem> toggleItem_;
    std::shared_ptr<ui::View> disablingView_;
    bool hideMasterView_ = false;
};

class StaticSplitViewController : public ui::ViewController {
public:
    static QRectF leftContainerFrameWithRightWidth(double width);
    static QRectF rightContainerFrameWithRightWidth(double width);

    double rightWidth() const { return rightWidth_; }
    void setRightWidth(double width);
    const std::shared_ptr<ui::View>& leftContainerView();
    const std::shared_ptr<ui::View>& rightContainerView();
    const std::shared_ptr<ui::ViewController>& leftViewController() const { return left_; }
    const std::shared_ptr<ui::ViewController>& rightViewController() const { return right_; }
    void setLeftViewController(const std::shared_ptr<ui::ViewController>& controller);
    void setRightViewController(const std::shared_ptr<ui::ViewController>& controller);

    void loadView() override;

private:
    std::shared_ptr<ui::ViewController> left_;
    std::shared_ptr<ui::ViewController> right_;
    std::shared_ptr<ui::View> leftContainer_;
    std::shared_ptr<ui::View> rightContainer_;
    double rightWidth_ = 0;
};

class SizableSplitViewController : public ui::SplitViewController {
public:
    double leftPaneWidth() const { return leftPaneWidth_; }
    void setLeftPaneWidth(double width) { leftPaneWidth_ = width; }
    void viewDidLayoutSubviews() override;

private:
    double leftPaneWidth_ = 320;
};
