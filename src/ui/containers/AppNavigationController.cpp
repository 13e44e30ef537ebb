/*
 * Runs the two ways of closing a screen: one step back, or the whole navigation at once. Both
 * first ask the top screen, then notify it, and only then act. A step back next looks for a
 * closing block remembered at push time, and without one falls through to the plain pop, which
 * turns into a dismissal at the root. The portrait variant adds one process-wide handler, run at
 * each appearance.
 */
#include "ui/containers/AppNavigationController.h"

#include "platform/ui/View.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/ViewUtils.h"

#include <algorithm>

ViewControllerKey
ViewControllerKey::keyForViewController(const std::shared_ptr<ui::ViewController>& controller) {
    ViewControllerKey key;
    key.controller_ = controller;
    return key;
}

// The null check makes an expired key equal to nothing, itself included. Without it, two keys
// whose controllers are gone would compare equal, and a pop with no visible screen could pick up a
// stale closing block.
bool ViewControllerKey::operator==(const ViewControllerKey& other) const {
    const auto mine = controller_.lock();
    return mine && mine == other.controller_.lock();
}

AppNavigationController::AppNavigationController(std::shared_ptr<ui::ViewController> root, bool inPopover)
    : ui::NavigationController(std::move(root))
    , inPopover_(inPopover) {
    actionSheetsInPopover_ = !inPopover && DeviceUtils::iPad();
    if (inPopover)
        setEdgesForExtendedLayout(ui::RectEdgeNone);
}

void AppNavigationController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    ui::TextAttributes title;
    title.foregroundColor = ColorUtils::navigationItemTitleColor();
    title.font = FontUtils::helveticaNeueMediumFixed20();
    navigationBar()->setTitleTextAttributes(title);
    // The back button and the items without a tint of their own take the palette's accent, as under
    // the application's window, in whatever window the controller shows.
    navigationBar()->setTintColor(ColorUtils::AppPrimaryActionColor());
    NavigationBarUtils::styleWithGradientBackground(*navigationBar(), inPopover_);
    if (!inPopover_)
        addEmbossedLineToToolbar();
}

void AppNavigationController::addEmbossedLineToToolbar() {
    // The line is held weakly, so this check prevents a second line while the first one lives and
    // lets a new one be made after it is gone.
    if (toolbarEmbossedLine_.lock())
        return;
    auto line = EmbossedLine::addEmbossedLineToView(*toolbar(), 1, true);
    if (!line)
        return;
    // The flag may have been set before the view loaded, when there was no line to hide; it is
    // applied here.
    line->setHidden(toolbarEmbossedLineHidden_);
    toolbarEmbossedLine_ = line;
}

void AppNavigationController::setToolbarEmbossedLineHidden(bool hidden) {
    toolbarEmbossedLineHidden_ = hidden;
    if (auto line = toolbarEmbossedLine_.lock())
        line->setHidden(hidden);
}

void AppNavigationController::pushViewControllerWithCustomAnimationBlock(
    const std::shared_ptr<ui::ViewController>& controller, bool animated, std::function<void()> closeBlock) {
    // Recorded before the push, so that the block can already be found if the screen is closed
    // while the push is under way.
    customCloseAnimation_.emplace_back(ViewControllerKey::keyForViewController(controller),
                                       std::move(closeBlock));
    pushViewController(controller, animated);
}

bool AppNavigationController::allowedToClose() {
    ui::ViewController* top = topViewController();
    return top ? top->shouldAllowClose() : true;
}

void AppNavigationController::onClose() {
    if (ui::ViewController* top = topViewController())
        top->onClose();
}

std::shared_ptr<ui::ViewController> AppNavigationController::popViewControllerAnimated(bool animated) {
    ui::ViewController* visible = visibleViewController();
    std::shared_ptr<ui::ViewController> visibleShared = visible ? visible->shared_from_this() : nullptr;
    // Key and strong pointer are taken before onClose runs, so whatever the screen does while
    // closing, the lookup and the returned pointer still name the screen that was visible at the
    // start.
    const ViewControllerKey key = ViewControllerKey::keyForViewController(visibleShared);
    if (!allowedToClose())
        return nullptr;
    onClose();
    const auto entry = std::find_if(customCloseAnimation_.begin(), customCloseAnimation_.end(),
                                    [&](const auto& pair) { return pair.first == key; });
    if (entry != customCloseAnimation_.end()) {
        // The block is copied and its entry erased before it runs. The block may push or pop here
        // itself, which can change the vector, and a pop from inside it must not find the same
        // entry again.
        const std::function<void()> block = entry->second;
        customCloseAnimation_.erase(entry);
        if (block)
            block();
        return visibleShared;
    }
    return popViewControllerWithoutNotificationsAllowedAnimated(animated);
}

std::shared_ptr<ui::ViewController>
AppNavigationController::popViewControllerWithoutNotificationsAllowedAnimated(bool animated) {
    const ViewControllers& stack = viewControllers();
    if (stack.empty())
        return nullptr;
    if (stack.size() >= 2) {
        // Copied before the pop, because `stack` refers to the live list. With screens A, B, C it
        // pops to index 1, B, and returns C.
        std::shared_ptr<ui::ViewController> top = stack.back();
        popToViewController(stack[stack.size() - 2].get(), animated);
        return top;
    }
    std::shared_ptr<ui::ViewController> root = stack.front();
    dismissFromRoot(root.get());
    (void)animated;
    return root;
}

void AppNavigationController::dismissFromRoot(ui::ViewController* root) {
    // The presenter is asked when there is one, otherwise the root itself. The dismissal is
    // animated whatever the caller of the pop passed.
    ui::ViewController* presenter = root->presentingViewController();
    (presenter ? presenter : root)->dismissViewControllerAnimated(true);
}

void AppNavigationController::cancelAction() {
    if (!allowedToClose())
        return;
    // Closing blocks play no part here: however deep the stack is, only its top screen is told and
    // everything goes at once.
    onClose();
    const ViewControllers& stack = viewControllers();
    if (!stack.empty())
        dismissFromRoot(stack.front().get());
}

namespace {
std::function<void()>& lockedViewControllerHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

void AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(
    std::function<void()> handler) {
    lockedViewControllerHandler() = std::move(handler);
}

const std::function<void()>& AppPortraitNavigationController::willDisplayLockedViewControllerHandler() {
    return lockedViewControllerHandler();
}

void AppPortraitNavigationController::viewWillAppear(bool animated) {
    if (const auto& handler = lockedViewControllerHandler())
        handler();
    AppNavigationController::viewWillAppear(animated);
}

bool NavigationControllerActionSheets::actionSheetsInPopover(const ui::NavigationController& navigation) {
    // An application navigation answers with its own flag, so one inside a popover says no even on
    // the tablet; other navigation controllers are judged by the device alone.
    if (const auto* app = dynamic_cast<const AppNavigationController*>(&navigation))
        return app->actionSheetsInPopover();
    return DeviceUtils::iPad();
}
