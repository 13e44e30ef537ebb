// A view controller: one screen (or a part of one), with its view, its navigation item and toolbar
// items, its children, and the controller it presents.
//
// Lifecycle. The view is made on first access of view(): loadView() (a plain white view unless
// overridden), then viewDidLoad(). Appearance runs will-appear, did-appear, will-disappear and
// did-disappear as the controller goes on and off screen (in a window, a navigation stack, a
// presentation); containers forward them to the children they show. viewWillLayoutSubviews and
// viewDidLayoutSubviews bracket each layout of the view.
//
// Presentation. presentViewController puts a controller over this one (over the root-most
// ancestor, which becomes its presenting controller). Styles: full screen, page sheet and form
// sheet (sheets only on the tablet idiom; on a phone they cover the screen like full screen), over
// full screen, the popover style, and the alert style used by alert controllers. Full screen makes
// the presenting controller disappear; the others leave it visible under a dimming view, and keep
// their size and stay centred when the window is resized. The popover style goes through the
// controller's popover presentation (PopoverPresentationController): in a popover at its anchor
// where the width is regular, else in the style its delegate's adaptive answer names (full screen
// by default). A transitioning delegate may animate presentation and dismissal with animators of
// its own (ViewControllerTransitioning). Animated transitions
// finish on a later turn of the main loop (then did-appear runs and the completion is called);
// transitions without animation finish before the call returns.
//
// Controllers are always made with std::make_shared. Parents hold children strongly, a presenting
// controller holds its presented one; the other links are weak. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Geometry.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class PopoverPresentationController;
class View;
class ViewControllerTransitioningDelegate;
class Window;

enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    Alert = 100, // the centred box of alert controllers
};

// Posted (on the main thread) once the fonts follow a new text size: every controller whose view is
// loaded hears it through scaleDynamicType().
inline constexpr auto kScaleDynamicTypeNotification = u"TovrinAppsNotification_ScaleDynamicType";

// Posted on the default centre (main thread, object: the window) when a controller is presented in
// a window (as its presentation begins) and when a dismissal in it has taken its controllers away:
// what covers a window's content has changed.
inline constexpr auto kWindowPresentationsDidChangeNotification = u"VesquorWindowPresentationsDidChange";

enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1,
    RectEdgeLeft = 2,
    RectEdgeBottom = 4,
    RectEdgeRight = 8,
    RectEdgeAll = 15
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();

    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // --- the view
    View* view();
    std::shared_ptr<View> sharedView();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (before or after loading).
    void setView(const std::shared_ptr<View>& view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The text size changed and the fonts follow it (kScaleDynamicTypeNotification): the screen refits
    // its fonts, row heights and cells. Sent on the main queue while the view is loaded; the base
    // does nothing. Screens override this instead of observing the notification themselves.
    virtual void scaleDynamicType() {}
    // The view is about to take a new size: the window was resized on the desktop (as split view
    // resizes a tablet application). The layout at the new size follows at once. The base passes
    // the size on to the children; overrides call it.
    virtual void viewWillTransitionToSize(const QSizeF& size);

    // Whether the view is on screen (appeared, or appearing).
    bool isVisible() const {
        return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
    }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Appearance, driven by containers: begin calls will-appear/-disappear, end calls did-.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // --- title, navigation item, toolbar items
    QString title() const { return title_; }
    void setTitle(const QString& title);
    NavigationItem& navigationItem();
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items, bool animated = false);
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
    QSizeF preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(const QSizeF& size) { preferredContentSize_ = size; }

    // The closest navigation controller among this controller and its ancestors (a navigation
    // controller's own navigationController() is its parent's), or null.
    NavigationController* navigationController() const;

    // --- containment
    ViewController* parentViewController() const { return parent_.lock().get(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Adds the child (calls willMoveToParentViewController; the caller adds its view and then calls
    // the child's didMoveToParentViewController).
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Removes this controller from its parent (the caller called willMoveToParentViewController(null)
    // and removed the view).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // The children whose appearance follows this controller's (those whose views are in this view).
    virtual std::vector<ViewController*> childrenForAppearance() const;

    // --- presentation
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_.lock().get(); }
    // The view of the controller shown as a form or page sheet (on the tablet: a box over the dimmed
    // window) that holds `view`, the view itself when it is one; null when no sheet holds it.
    static View* sheetViewHolding(const View& view);
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // The popover presentation used with the popover style (made on first use).
    std::shared_ptr<PopoverPresentationController> popoverPresentationController();
    // Hands out the animators of this controller's presentation and dismissal (held weakly).
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const {
        return transitioningDelegate_.lock();
    }
    void setTransitioningDelegate(const std::weak_ptr<ViewControllerTransitioningDelegate>& delegate) {
        transitioningDelegate_ = delegate;
    }
    // Dismisses the controller this one presents (with everything above it); when it presents
    // nothing, asks its presenting controller to dismiss it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // The controller shown on top of this one's presentation chain (follows presented controllers
    // and, into navigation controllers, their visible controllers).
    ViewController* topmostViewController();

    // --- closing (navigation controllers ask before a pop)
    // Whether the screen may be closed now; a navigation controller keeps a screen that answers false.
    virtual bool shouldAllowClose() { return true; }
    // Called before the screen is popped or its navigation is cancelled.
    virtual void onClose() {}

    // The window this controller's view is in (the root's window for controllers off screen), or null.
    Window* windowOwner() const;
    void setWindowOwner(Window* window) { window_ = window; }

    // This controller as a shared_ptr of one of its types (an interface such as a table data source).
    template <class T> std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T> std::weak_ptr<T> weakAs() { return sharedAs<T>(); }

protected:
    // Called once the navigation item changed (title, items), so the bar showing it can follow.
    void navigationItemChanged();

private:
    friend class NavigationController;
    friend class PopoverPresentationController;
    friend class Window;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void setParent(ViewController* parent);
    // The popover closed by the user's press outside: the presentation links go.
    void popoverDidCloseByUser();
    // Where the view of a controller presented with the style lies in a window of these bounds
    // (sheets and alerts centred at their sizes, the others over the whole window).
    QRectF frameForPresentation(ModalPresentationStyle style, const QRectF& bounds) const;

    std::shared_ptr<View> view_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<View> presentationContainer_; // dimming view of a sheet or alert, if any
    std::shared_ptr<PopoverPresentationController> ownPopoverPresentation_;
    std::weak_ptr<PopoverPresentationController> popoverPresentation_; // the one presenting this
    std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
    fnd::ObserverToken textSizeObserver_;
    Window* window_ = nullptr;
    QString title_;
    QSizeF preferredContentSize_;
    unsigned edgesForExtendedLayout_ = RectEdgeAll;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    ModalPresentationStyle presentedStyle_ = ModalPresentationStyle::FullScreen; // as shown
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedTransition_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
};

} // namespace ui
