// A navigation controller: a stack of screens under a navigation bar, with an optional toolbar.
//
// Only the top controller's view is in the hierarchy. Pushing and popping run the appearance calls
// of the controllers that come and go (when the navigation controller is on screen) and the
// containment calls (will/did move to parent). A pop (the back button, or popViewControllerAnimated)
// first asks the top controller shouldAllowClose (a false answer keeps it) and then calls its
// onClose. The bar is white, not translucent, with a hairline; the content lies between it and the
// toolbar (hidden by default; each hidden or shown on demand), reaching under a translucent bar when
// its screen extends its layout at the top edge. The toolbar shows the top controller's items.
//
// Made with std::make_shared; a root given to the constructor is installed on first use.
#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController : public ViewController {
public:
    using ViewControllers = std::vector<std::shared_ptr<ViewController>>;

    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);

    const ViewControllers& viewControllers();
    void setViewControllers(const ViewControllers& controllers, bool animated = false);
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller, or null when the stack holds one controller or the top refused.
    // Virtual: the back button pops through it, so a subclass sees every pop.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    ViewControllers popToRootViewControllerAnimated(bool animated);
    ViewControllers popToViewController(const ViewController* controller, bool animated);

    ViewController* topViewController();
    // The controller presented over this one, else the top controller.
    ViewController* visibleViewController();

    NavigationBar* navigationBar();
    Toolbar* toolbar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // Called as a controller is about to be shown and once it is shown (push, pop, set).
    std::function<void(ViewController&, bool animated)> willShowViewController;
    std::function<void(ViewController&, bool animated)> didShowViewController;

    void loadView() override;
    std::vector<ViewController*> childrenForAppearance() const override;

    // Refreshes the bars from the top controller (after its items changed).
    void updateBars();
    // The frame of the content (between the bars), in the navigation controller's view.
    QRectF contentFrame();

private:
    void installPendingRoot();
    void show(ViewController* incoming, ViewController* outgoing, bool animated,
              const std::function<void()>& finish);
    void layoutContainer();

    std::shared_ptr<ViewController> pendingRoot_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;

    friend class NavigationContainerView;
};

} // namespace ui
