// The navigation controller of the application's screens (AppNavigationController): one title look,
// a separator line on the toolbar (outside popovers), closing rules that let the top screen refuse
// or prepare its closing, screens pushed with a closing block of their own, and the rule that Back on
// the root of a presented navigation dismisses the whole navigation. AppPortraitNavigationController
// holds its screens in portrait and tells the application before it shows. Main thread only.
#pragma once

#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <vector>

class EmbossedLine;

// A key naming a view controller without keeping it alive. Two keys are equal when both still name
// the same controller.
class ViewControllerKey {
public:
    static ViewControllerKey keyForViewController(const std::shared_ptr<ui::ViewController>& controller);
    std::shared_ptr<ui::ViewController> viewController() const { return controller_.lock(); }
    bool operator==(const ViewControllerKey& other) const;

private:
    std::weak_ptr<ui::ViewController> controller_;
};

class AppNavigationController : public ui::NavigationController {
public:
    explicit AppNavigationController(std::shared_ptr<ui::ViewController> root, bool inPopover = false);

    bool isInPopover() const { return inPopover_; }
    // Whether action sheets of these screens show in popovers: on the tablet, outside popovers.
    bool actionSheetsInPopover() const { return actionSheetsInPopover_; }
    bool toolbarEmbossedLineHidden() const { return toolbarEmbossedLineHidden_; }
    void setToolbarEmbossedLineHidden(bool hidden);
    // The toolbar's separator line (null in a popover, or once the toolbar dropped it).
    std::shared_ptr<EmbossedLine> toolbarEmbossedLine() const { return toolbarEmbossedLine_.lock(); }

    void viewDidLoad() override;

    // Pushes the screen and remembers `closeBlock` as the way to close it: the next pop of this
    // screen runs the block (once) instead of popping.
    void pushViewControllerWithCustomAnimationBlock(const std::shared_ptr<ui::ViewController>& controller,
                                                    bool animated, std::function<void()> closeBlock);
    // Asks the top screen (nothing happens when it refuses), tells it it is closing, then closes it
    // through its block, or pops it; at the root the whole navigation is dismissed.
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    // Pops without asking; when only the root is left it dismisses the navigation and returns the
    // root. Null when there is no screen at all.
    std::shared_ptr<ui::ViewController> popViewControllerWithoutNotificationsAllowedAnimated(bool animated);
    // When closing is allowed: tells the top screen and dismisses the navigation.
    void cancelAction();
    bool allowedToClose();
    void onClose() override;
    // The number of screens with a closing block remembered (for tests).
    size_t customCloseAnimationCount() const { return customCloseAnimation_.size(); }

protected:
    void addEmbossedLineToToolbar();

private:
    void dismissFromRoot(ui::ViewController* root);

    std::vector<std::pair<ViewControllerKey, std::function<void()>>> customCloseAnimation_;
    std::weak_ptr<EmbossedLine> toolbarEmbossedLine_;
    bool inPopover_ = false;
    bool actionSheetsInPopover_ = false;
    bool toolbarEmbossedLineHidden_ = false;
};

// The same question for any navigation controller: action sheets show in popovers on the tablet.
namespace NavigationControllerActionSheets {
bool actionSheetsInPopover(const ui::NavigationController& navigation);
} // namespace NavigationControllerActionSheets

class AppPortraitNavigationController : public AppNavigationController {
public:
    using AppNavigationController::AppNavigationController;
    // Runs before a portrait-only navigation shows (the application shell holds the interface in
    // portrait); none by default.
    static void setWillDisplayLockedViewControllerHandler(std::function<void()> handler);
    static const std::function<void()>& willDisplayLockedViewControllerHandler();
    void viewWillAppear(bool animated) override;
};
