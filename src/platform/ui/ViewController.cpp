/*
 * Runs the life of a screen controller: lazy view creation, appearance callbacks, parent and child
 * links, and modal presentation with its dismissal. Appearance is a small state machine, moved by
 * a begin call and a later end call, both passed on to children whose views lie inside this one's.
 * Presentation is handled at the root of a containment tree: the root holds the presented
 * controller strongly, the presented one points back weakly, and each gets its own window pointer.
 * Presenting and dismissing both do the will-callbacks and view changes first and leave the
 * did-callbacks and the completion to a finish closure, run at once, on a later main queue turn,
 * or by an animator's context.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace ui {

namespace {
constexpr QSizeF kFormSheetSize(540, 620);

void postPresentationsChanged(Window* window) {
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kWindowPresentationsDidChangeNotification), window);
}

// Follows parent links only, not presenting links, so a presented controller is the root of its
// own tree. That is why presentation stores a window pointer in the presented controller as well.
ViewController* rootOf(const ViewController* controller) {
    auto* c = const_cast<ViewController*>(controller);
    while (ViewController* parent = c->parentViewController())
        c = parent;
    return c;
}

// The dimming view behind sheets and alerts; it places the sheet or alert again when its size changes.
class DimmingView : public View {
public:
    explicit DimmingView(const QRectF& frame, double alpha)
        : View(frame) {
        // The 0 to 1 opacity becomes an 8-bit alpha channel: 0.4 * 255 gives 102.
        setBackgroundColor(QColor(0, 0, 0, int(alpha * 255)));
        setAccessibilityIdentifier(QStringLiteral("PresentationDimmingView"));
    }
    std::function<void()> sizeDidChange;

protected:
    void boundsSizeDidChange(const QSizeF&) override {
        // The callback is assigned after construction, and calling an empty std::function throws,
        // so a size change before then has to be ignored.
        if (sizeDidChange)
            sizeDidChange();
    }
};
} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view may have been handed to another controller since. Its back pointer is cleared only
    // if it still names this one, otherwise the new owner's link would be lost.
    if (view_ && view_->viewController() == this)
        view_->setViewController(nullptr);
}

// ---------------------------------------------------------------- view

View* ViewController::view() {
    // view_ must be set before viewDidLoad() runs, so that overrides can call view() there without
    // loading again. An override of loadView() has no such cover: calling view() before setView()
    // would enter this branch again.
    if (!view_) {
        loadView();
        // An override of loadView() may return without setting a view; a plain one the size of the
        // screen then stands in, so callers get a non-null pointer.
        if (!view_)
            setView(std::make_shared<View>(Screen::mainScreen().bounds()));
        viewDidLoad();
        // The observer token is a member, so capturing a strong pointer would let the controller
        // keep itself alive. In a constructor weak_from_this() is still empty, so a view first
        // loaded there gets an observer that reaches nobody.
        std::weak_ptr<ViewController> weak = weak_from_this();
        textSizeObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kScaleDynamicTypeNotification), nullptr, fnd::DispatchQueue::main(),
            [weak](const fnd::Notification&) {
                if (auto self = weak.lock(); self && self->isViewLoaded())
                    self->scaleDynamicType();
            });
    }
    return view_.get();
}

std::shared_ptr<View> ViewController::sharedView() {
    view();
    return view_;
}

void ViewController::setView(const std::shared_ptr<View>& view) {
    // The old view is unlinked before the new one is linked. With the same view passed again the
    // link is cleared and then restored.
    if (view_ && view_->viewController() == this)
        view_->setViewController(nullptr);
    // A view set before the first access counts as loaded: view() then returns it without calling
    // loadView() or viewDidLoad().
    view_ = view;
    if (view_)
        view_->setViewController(this);
}

void ViewController::loadView() {
    auto view = std::make_shared<View>(Screen::mainScreen().bounds());
    view->setBackgroundColor(Qt::white);
    setView(view);
}

void ViewController::viewWillTransitionToSize(const QSizeF& size) {
    // Iterates over a copy, because an override may add or remove children while being told. The
    // copied shared pointers also keep them alive until the loop ends.
    const auto children = children_;
    for (const auto& child : children)
        child->viewWillTransitionToSize(size);
}

// ---------------------------------------------------------------- appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    animatedTransition_ = animated;
    if (appearing) {
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)
            return;
        appearance_ = Appearance::Appearing;
        // Loads the view before viewWillAppear(), so viewDidLoad() comes first. It is also needed
        // for the children, since childrenForAppearance() finds none while this view is missing.
        view();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing)
            return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    // The list is taken after the callback, so a child whose view was added in viewWillAppear() is
    // included.
    for (ViewController* child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

// Second half: settles whichever direction the last begin chose, with the animated flag stored
// then. Without a begin in progress it returns early, so an extra end call is harmless and does
// not reach the children.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animatedTransition_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animatedTransition_);
    } else {
        return;
    }
    for (ViewController* child : childrenForAppearance())
        child->endAppearanceTransition();
}

std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> result;
    // A child that is attached but whose view is not loaded, or not placed under this view, is
    // left out. Testing isViewLoaded() first avoids loading a view just to ask.
    for (const auto& child : children_)
        if (view_ && child->isViewLoaded() && child->view_->isDescendantOfView(view_.get()))
            result.push_back(child.get());
    return result;
}

// ---------------------------------------------------------------- items

void ViewController::setTitle(const QString& title) {
    title_ = title;
    // An item made by this call already starts with title_; one that existed before needs the
    // explicit update.
    navigationItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_)
        navigationItem_ = std::make_shared<NavigationItem>(title_);
    return *navigationItem_;
}

void ViewController::setToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items, bool) {
    toolbarItems_ = items;
    navigationItemChanged();
}

void ViewController::navigationItemChanged() {
    // Bars follow the stack's top controller only. A change in a covered screen, or in a child
    // nested inside the top screen, does not refresh them here.
    if (NavigationController* nav = navigationController(); nav && nav->topViewController() == this)
        nav->updateBars();
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller finds the one enclosing it and
    // not itself.
    for (ViewController* c = parentViewController(); c; c = c->parentViewController())
        if (auto* nav = dynamic_cast<NavigationController*>(c))
            return nav;
    return nullptr;
}

// ---------------------------------------------------------------- containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this)
        return;
    if (child->parentViewController() == this)
        return;
    // A child has one parent at a time. Leaving the old one first keeps it out of two children_
    // lists.
    if (child->parentViewController())
        child->removeFromParentViewController();
    // The callback runs before the links are made, so parentViewController() still answers null
    // inside it.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parentViewController();
    if (!parent)
        return;
    // The parent's list may hold the last strong reference. Without this copy the erase could
    // destroy the controller before parent_ is reset below.
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
}

Window* ViewController::windowOwner() const {
    return rootOf(this)->window_;
}

// ---------------------------------------------------------------- presentation

QRectF ViewController::frameForPresentation(ModalPresentationStyle style, const QRectF& bounds) const {
    const bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    switch (style) {
    // An alert takes its preferred size, cut to the window in each dimension, on either idiom.
    case ModalPresentationStyle::Alert: {
        QRectF r(QPointF(), preferredContentSize().boundedTo(bounds.size()));
        r.moveCenter(bounds.center());
        return r;
    }
    case ModalPresentationStyle::FormSheet:
        if (pad) {
            // In a 1024 by 768 window the 540 by 620 box lands at x 242, y 74. In a window of 500
            // by 600 both dimensions are cut and it fills the window.
            QRectF r(QPointF(), kFormSheetSize.boundedTo(bounds.size()));
            r.moveCenter(bounds.center());
            return r;
        }
        break;
    case ModalPresentationStyle::PageSheet:
        if (pad) {
            // Full height, at most 768 wide: a 1024 wide window leaves 128 on either side.
            QRectF r(0, 0, std::min(768.0, bounds.width()), bounds.height());
            r.moveCenter(bounds.center());
            return r;
        }
        break;
    default:
        break;
    }
    return bounds;
}

View* ViewController::sheetViewHolding(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        const ViewController* controller = v->viewController();
        // Only a controller's own root view qualifies, and only while it is presented. The style
        // tested is the one actually shown, so a sheet turned into full screen on a phone is not
        // found.
        if (controller && controller->view_.get() == v && controller->presentingViewController() &&
            (controller->presentedStyle_ == ModalPresentationStyle::FormSheet ||
             controller->presentedStyle_ == ModalPresentationStyle::PageSheet))
            return const_cast<View*>(v);
    }
    return nullptr;
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
    if (!ownPopoverPresentation_)
        ownPopoverPresentation_ = PopoverPresentationController::makeOwned(*this);
    return ownPopoverPresentation_;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    ViewController* presenter = rootOf(this);
    Window* window = presenter->windowOwner();
    // The root can present one controller at a time. The one offered must be neither presented
    // already nor contained in a parent. A refused call returns without running the completion.
    if (!controller || !window || presenter->presented_ || controller->presenting_.lock() ||
        controller->parentViewController()) {
        qWarning() << "ViewController: cannot present: not in a window, already presenting, or already shown";
        return;
    }
    const bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    ModalPresentationStyle style = controller->modalStyle_;
    auto self = presenter->shared_from_this();
    if (style == ModalPresentationStyle::Popover) {
        // popoverPresentation_ is the weak link dismissal uses later to find the popover to close.
        // When none is set, the controller's own presentation, which it holds strongly, is used.
        auto popover = controller->popoverPresentation_.lock();
        if (!popover) {
            popover = controller->popoverPresentationController();
            controller->popoverPresentation_ = popover;
        }
        style = popover->adaptedStyle(*window, animated);
        // This value means the content really goes in a popover. Any other answer replaces the
        // style and continues below as an ordinary presentation.
        if (style == kModalPresentationNone) {
            // The links are in place before the popover opens, so code running during the opening
            // already sees the presentation. If opening fails they are undone below, and neither
            // the notification nor the completion follows.
            presenter->presented_ = controller;
            controller->presenting_ = self;
            controller->window_ = window;
            controller->presentedStyle_ = ModalPresentationStyle::Popover;
            controller->beingPresented_ = true;
            const bool shown = popover->showInPopover(animated);
            controller->beingPresented_ = false;
            if (!shown) {
                presenter->presented_.reset();
                controller->presenting_.reset();
                controller->window_ = nullptr;
                return;
            }
            postPresentationsChanged(window);
            if (completion)
                completion();
            return;
        }
    }
    if (!pad && (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet ||
                 style == ModalPresentationStyle::Popover))
        style = ModalPresentationStyle::FullScreen;
    if (style == ModalPresentationStyle::CurrentContext || style == ModalPresentationStyle::Custom ||
        style == ModalPresentationStyle::Popover)
        style = ModalPresentationStyle::FullScreen;
    if (style == ModalPresentationStyle::OverCurrentContext)
        style = ModalPresentationStyle::OverFullScreen;
    // Evaluated after the styles are reduced. Only full screen makes the presenter disappear and
    // be hidden; the over-full-screen style, sheets and alerts leave it appeared.
    const bool coversPresenter = style == ModalPresentationStyle::FullScreen;
    controller->presentedStyle_ = style;

    presenter->presented_ = controller;
    controller->presenting_ = self;
    controller->window_ = window;
    controller->beingPresented_ = true;

    // The will-callbacks run before the view enters the window, the presented controller's first
    // and then the covered one's.
    controller->beginAppearanceTransition(true, animated);
    if (coversPresenter)
        presenter->beginAppearanceTransition(false, animated);

    View* shown = controller->view();
    const QRectF bounds = window->bounds();
    auto transitioning = controller->transitioningDelegate();
    auto animator =
        animated && transitioning
            ? transitioning->animationControllerForPresentedController(*controller, *presenter, *this)
            : nullptr;
    if (animator) {
        // The animator brings the view into a clear container of its own.
        auto container = std::make_shared<View>(bounds);
        container->setAccessibilityIdentifier(QStringLiteral("PresentationTransitionView"));
        container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        window->addSubview(container);
        controller->presentationContainer_ = container;
        // The view gets its final frame here but is not added to the container; that frame is also
        // handed to the animator's context as the end position.
        shown->setFrame(controller->frameForPresentation(style, bounds));
        shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    } else if (style == ModalPresentationStyle::FullScreen ||
               style == ModalPresentationStyle::OverFullScreen) {
        shown->setFrame(bounds);
        shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        window->addSubview(controller->view_);
    } else {
        const double dim = style == ModalPresentationStyle::Alert ? 0.4 : 0.4;
        auto container = std::make_shared<DimmingView>(bounds, dim);
        container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        shown->setFrame(controller->frameForPresentation(style, bounds));
        shown->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                                   AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
        // The controller owns the container and the container owns this callback, so a strong
        // capture would form a cycle. The raw pointer is to the view that holds the callback
        // itself.
        std::weak_ptr<ViewController> weakShown = controller;
        View* dimming = container.get();
        container->sizeDidChange = [weakShown, style, dimming] {
            // The superview test leaves the view alone once it has been taken out of this
            // container or replaced.
            if (auto presented = weakShown.lock();
                presented && presented->isViewLoaded() && presented->view_->superview() == dimming)
                presented->view_->setFrame(presented->frameForPresentation(style, dimming->bounds()));
        };
        container->addSubview(controller->view_);
        window->addSubview(container);
        controller->presentationContainer_ = container;
    }
    shown->layoutIfNeeded();
    postPresentationsChanged(window);

    std::weak_ptr<ViewController> weakPresenter = self;
    // Holds the presented controller strongly, since this may run on a later turn of the main
    // loop, but the presenter weakly. beingPresented_ stays true until after viewDidAppear(), so
    // that callback can still ask about it.
    auto finish = [controller, weakPresenter, coversPresenter, completion] {
        controller->endAppearanceTransition();
        if (auto covered = weakPresenter.lock(); covered && coversPresenter) {
            covered->endAppearanceTransition();
            // A dismissal may come before a deferred finish. Hiding the presenter then would leave
            // it invisible with nothing on top, hence the test that this controller is still the
            // one presented.
            if (covered->presented_ == controller && covered->isViewLoaded())
                covered->view_->setHidden(true); // covered: no need to draw it
        }
        controller->beingPresented_ = false;
        if (completion)
            completion();
    };
    if (animator) {
        auto context = std::make_shared<ViewControllerContextTransitioning>(
            controller->presentationContainer_.get(), presenter, controller.get(), nullptr, shown,
            shown->frame(), true, finish);
        animator->animateTransition(context);
    } else if (animated) {
        fnd::DispatchQueue::main()->async(finish);
    } else {
        finish();
    }
}

void ViewController::popoverDidCloseByUser() {
    // The presenter's link is dropped only if it still names this controller, so a newer
    // presentation is not lost.
    if (auto under = presenting_.lock(); under && under->presented_.get() == this)
        under->presented_.reset();
    presenting_.reset();
    window_ = nullptr;
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    ViewController* root = rootOf(this);
    // What this tree presents goes first. If it presents nothing, the tree itself is dismissed by
    // its presenter, which is how a screen closes itself.
    ViewController* presenter = root->presented_ ? root : root->presentingViewController();
    if (!presenter || !presenter->presented_) {
        // With nothing to dismiss the completion still runs, so callers can chain work on it.
        if (completion)
            completion();
        return;
    }
    auto self = presenter->shared_from_this();
    auto dismissed = presenter->presented_; // the controller this call takes away, with what it presents
    if (dismissed->presentedStyle_ == ModalPresentationStyle::Popover) {
        // What the popover's content presents goes first; the popover closes itself.
        if (dismissed->presented_)
            dismissed->dismissViewControllerAnimated(false);
        dismissed->beingDismissed_ = true;
        presenter->presented_.reset();
        dismissed->presenting_.reset();
        dismissed->window_ = nullptr;
        // The popover may close later than this call, so the window is held by a QPointer, which
        // turns null if the window is destroyed meanwhile.
        auto done = [dismissed, completion, window = QPointer<Window>(presenter->windowOwner())] {
            dismissed->beingDismissed_ = false;
            postPresentationsChanged(window);
            if (completion)
                completion();
        };
        if (auto popover = dismissed->popoverPresentation_.lock())
            popover->closePopover(animated, done);
        else
            done();
        return;
    }
    // Everything above the presenter goes, top first.
    std::vector<std::shared_ptr<ViewController>> chain;
    // If A presents B and B presents C, dismissing from A collects B, C and reverses them to C, B.
    // The vector's strong references keep both alive while the links between them are cut.
    for (auto c = presenter->presented_; c; c = c->presented_)
        chain.push_back(c);
    std::reverse(chain.begin(), chain.end());

    std::vector<std::shared_ptr<ViewController>> uncovered; // controllers shown again
    for (const auto& controller : chain) {
        controller->beingDismissed_ = true;
        // A controller already covered by a full screen one is Disappeared, so this call does
        // nothing for it and it gets no second viewWillDisappear().
        controller->beginAppearanceTransition(false, animated);
    }
    for (const auto& controller : chain) {
        auto under = controller->presenting_.lock();
        const bool covered = under && under->isViewLoaded() && under->view_->isHidden();
        // Picks out controllers that had been covered; a presenter left visible under a sheet
        // needs no appearance calls.
        if (under && (covered || under->appearance_ == Appearance::Disappeared)) {
            if (under->isViewLoaded())
                under->view_->setHidden(false);
            // Views in the middle of the chain are unhidden but leave too, so only the presenter
            // gets viewWillAppear(). With A, B, C above, B is unhidden and A appears.
            if (under.get() == presenter) {
                under->beginAppearanceTransition(true, animated);
                uncovered.push_back(under);
            }
        }
    }
    // Takes the views out and cuts the links, top first. It is apart from finish because a custom
    // animator needs the views in place until its animation ends.
    auto teardown = [chain, window = QPointer<Window>(presenter->windowOwner())] {
        for (const auto& controller : chain) {
            auto under = controller->presenting_.lock();
            if (controller->presentationContainer_) {
                controller->presentationContainer_->removeFromSuperview();
                controller->presentationContainer_.reset();
            }
            if (controller->isViewLoaded())
                controller->view_->removeFromSuperview();
            if (under && under->presented_ == controller)
                under->presented_.reset();
            controller->presenting_.reset();
            controller->window_ = nullptr;
        }
        postPresentationsChanged(window);
    };
    auto finish = [chain, uncovered, completion] {
        for (const auto& controller : chain) {
            // beingDismissed_ is cleared after viewDidDisappear(), so that callback can still read
            // it. Controllers shown again get viewDidAppear() next, and the completion comes last.
            controller->endAppearanceTransition();
            controller->beingDismissed_ = false;
        }
        for (const auto& controller : uncovered)
            controller->endAppearanceTransition();
        if (completion)
            completion();
    };
    // The delegate of the lowest controller removed decides for the whole chain; those above it
    // are not asked for animators.
    auto transitioning = dismissed->transitioningDelegate();
    auto animator = animated && transitioning
                        ? transitioning->animationControllerForDismissedController(*dismissed)
                        : nullptr;
    if (animator && dismissed->isViewLoaded()) {
        View* from = dismissed->view_.get();
        auto context = std::make_shared<ViewControllerContextTransitioning>(
            from->superview(), dismissed.get(), presenter, from, nullptr, QRectF(), true, [teardown, finish] {
                teardown();
                finish();
            });
        animator->animateTransition(context);
        return;
    }
    // Without an animator the views go at once even when animated is true. Only the did-callbacks
    // and the completion wait for the next turn.
    teardown();
    if (animated)
        fnd::DispatchQueue::main()->async(finish);
    else
        finish();
}

ViewController* ViewController::topmostViewController() {
    ViewController* top = this;
    for (;;) {
        // The presented controller is tried before the navigation stack, because presentations
        // made from a stacked screen are stored at the root. Other containers are not entered, so
        // for them the container itself is the answer.
        if (ViewController* presented = top->presentedViewController()) {
            top = presented;
            continue;
        }
        if (auto* nav = dynamic_cast<NavigationController*>(top); nav && nav->topViewController()) {
            top = nav->topViewController();
            continue;
        }
        return top;
    }
}

} // namespace ui
