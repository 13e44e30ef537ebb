/*
 * Slides a menu in from one side of a transparent view, with a tab the user taps or drags and a
 * dark overlay behind the menu. The tab's recognizers either pass the gesture to the controller,
 * which moves menu and tab together, or, after a long press, move the tab along its edge and have
 * the new place saved. Frames are set directly, by a drag, by positionGrabTabAndMenuView or by the
 * steps of animate(), where a newer animation silences the older one. The tab and the overlay are
 * made on first use, and menuShown_ decides whether the overlay is there to take touches. Keyboard
 * and size changes reposition the tab.
 */
#include "ui/home/SlideOutMenuViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "ui/home/MenuSupport.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isLandscape(int orientation) {
    return orientation == InterfaceOrientationLandscapeLeft ||
           orientation == InterfaceOrientationLandscapeRight;
}

// t = 0 gives a and t = 1 gives b: an x going from -301 to 0 is at -150.5 halfway.
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

// The menu's side as the axis it moves along: the left and right sides along x, the others along y;
// the right and bottom menus come in from the far end of the axis (any other side counts as bottom).
struct MenuAxis {
    // Side 0 is horizontal and near, 1 horizontal and far, 2 vertical and near, 3 and above
    // vertical and far.
    explicit MenuAxis(unsigned side)
        : horizontal(side < 2)
        , far(side == 1 || side >= 3) {}
    double along(const QPointF& point) const { return horizontal ? point.x() : point.y(); }
    double length(const QSizeF& size) const { return horizontal ? size.width() : size.height(); }
    void moveTo(QRectF& rect, double position) const {
        if (horizontal)
            rect.moveLeft(position);
        else
            rect.moveTop(position);
    }
    bool horizontal;
    bool far;
};

} // namespace

// ---------------------------------------------------------------- ResizeNotifyView

void ResizeNotifyView::setFrame(const QRectF& frame) {
    // The base class goes first, so the action reads the new frame. It runs on each call, even
    // when the frame stays the same.
    ui::View::setFrame(frame);
    if (action_)
        action_();
}

void ResizeNotifyView::boundsSizeDidChange(const QSizeF& oldSize) {
    ui::View::boundsSizeDidChange(oldSize);
    // A bounds change that is not a frame change (setFrame calls back itself).
}

// ---------------------------------------------------------------- GrabTab

GrabTab::GrabTab(const ui::Image& image)
    : ui::ImageView(image) {
    // The frame may be larger than the image. The content mode then keeps the image at the left,
    // or at the right in a right-to-left layout, against the edge the menu comes from.
    setContentMode(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::ContentMode::Right
                                                              : ui::ContentMode::Left);
    QRectF frame(QPointF(0, 0), image.size());
    UIGuidelines::adjustRectForTouchMinimums(frame);
    setFrame(frame);
    setUserInteractionEnabled(true);
    setAccessibilityIdentifier(u"GrabTab"_s);
}

std::shared_ptr<GrabTab> GrabTab::defaultGrabTab(const std::weak_ptr<GrabTabDelegate>& delegate) {
    auto tab = std::make_shared<GrabTab>(ui::Image::imageNamed(u"grabTab"_s));
    // Done after construction, because weak_from_this() gives nothing while the constructor runs
    // and the recognizers need a weak reference to the tab.
    tab->setUp();
    tab->setDelegate(delegate);
    return tab;
}

void GrabTab::setUp() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<GrabTab>(weak.lock()); };
    // A pan or long press that recognizes takes the touch, so the tap never sees its release.
    tap_ = ui::TapGestureRecognizer::attach(*this, [self](ui::TapGestureRecognizer&) {
        if (auto tab = self())
            tab->handleTabGesture();
    });
    pan_ = ui::PanGestureRecognizer::attach(*this, [self](ui::GestureRecognizer& r) {
        if (auto tab = self())
            tab->handleDragGesture(static_cast<ui::PanGestureRecognizer&>(r));
    });
    longPress_ = ui::LongPressGestureRecognizer::attach(*this, [self](ui::GestureRecognizer& r) {
        if (auto tab = self())
            tab->handleLongPressGesture(static_cast<ui::LongPressGestureRecognizer&>(r));
    });
    // Both recognizers need the delegate, whose answer lets this one pair run together.
    const std::weak_ptr<ui::GestureRecognizerDelegate> delegate = self();
    pan_->setDelegate(delegate);
    longPress_->setDelegate(delegate);
}

bool GrabTab::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                             ui::GestureRecognizer& other) {
    // The long press arms repositioning and the pan then moves the tab, in one touch.
    const bool pair =
        (&recognizer == pan_ && &other == longPress_) || (&recognizer == longPress_ && &other == pan_);
    return pair;
}

void GrabTab::handleLongPressGesture(ui::LongPressGestureRecognizer& press) {
    // The first press that begins arms repositioning and shows it by making the tab half
    // transparent. Once armed, the end of the press finishes it, which covers a finger that lifts
    // without having moved.
    if (!dragEnabled_) {
        if (press.state() == ui::GestureRecognizerState::Began) {
            setAlpha(0.5);
            dragEnabled_ = true;
        }
        return;
    }
    if (press.state() == ui::GestureRecognizerState::Ended)
        finishLongPressDrag();
}

void GrabTab::handleDragGesture(ui::PanGestureRecognizer& pan) {
    // An unarmed pan belongs to the menu and goes to the delegate; an armed one moves the tab
    // itself.
    if (!dragEnabled_) {
        if (auto delegate = delegate_.lock())
            delegate->grabTabDragGesture(*this, pan);
        return;
    }
    // The tab's frame is in its superview's coordinates, so the finger is measured there too. In
    // the tab's own coordinates the reference would move along with the tab.
    if (superview())
        GestureUtils::handleDragGesture(*this, pan.locationInView(superview()));
    // From the first armed movement the pan owns the touch, and its end or cancellation finishes
    // the repositioning. The long press is turned on again then, ready for the next touch.
    if (longPress_)
        longPress_->setEnabled(false);
    const auto state = pan.state();
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Cancelled) {
        if (longPress_)
            longPress_->setEnabled(true);
        finishLongPressDrag();
    }
}

void GrabTab::handleTabGesture() {
    if (dragEnabled_)
        return;
    if (auto delegate = delegate_.lock())
        delegate->grabTabTabGesture(*this);
}

void GrabTab::finishLongPressDrag() {
    // The long press and the pan can both report the end of one touch. The flag lets only the
    // first through, so the delegate saves the position once.
    if (!dragEnabled_)
        return;
    dragEnabled_ = false;
    setAlpha(1);
    if (auto delegate = delegate_.lock())
        delegate->grabTabRepositionDone(*this);
}

// ---------------------------------------------------------------- SlideOutMenuViewController

SlideOutMenuViewController::SlideOutMenuViewController() = default;

SlideOutMenuViewController::~SlideOutMenuViewController() = default;

void SlideOutMenuViewController::loadView() {
    auto view = std::make_shared<ResizeNotifyView>(ui::Screen::mainScreen().bounds());
    // The controller owns the view and the view owns this action, so a strong reference would keep
    // both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    view->setResizeAction([weak] {
        if (auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
            self->viewDidResize();
    });
    view->setBackgroundColor(Qt::transparent);
    setView(view);
}

void SlideOutMenuViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Runs after loadView has set the view, because setMenuSide makes the tab and the overlay and
    // puts them into it.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        setMenuSide(1);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()); };
    auto& center = fnd::NotificationCenter::defaultCenter();
    // A keyboard that changes its frame while it is up is handled like one that appears.
    for (const auto* name : {KeyboardNotices::kWillShow, KeyboardNotices::kWillChangeFrame})
        observations_.push_back(center.addObserverForName(
            QString::fromUtf16(name), nullptr, nullptr, [self](const fnd::Notification& note) {
                if (auto container = self())
                    container->keyboardWillShow(
                        note.userInfo.value(QString::fromUtf16(KeyboardNotices::kKeyboardFrameEndKey))
                            .toRectF(),
                        note.userInfo
                            .value(QString::fromUtf16(KeyboardNotices::kKeyboardAnimationDurationKey))
                            .toDouble());
            }));
    observations_.push_back(center.addObserverForName(
        QString::fromUtf16(KeyboardNotices::kWillHide), nullptr, nullptr,
        [self](const fnd::Notification& note) {
            if (auto container = self())
                container->keyboardWillHide(
                    note.userInfo.value(QString::fromUtf16(KeyboardNotices::kKeyboardAnimationDurationKey))
                        .toDouble());
        }));
}

void SlideOutMenuViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), 0);
}

AnimatedMenuProtocol* SlideOutMenuViewController::animatedMenu() const {
    // Null without a menu, and also for a menu controller that does not implement the protocol.
    // Such a menu can be a child here, but positioning and sliding skip it.
    return dynamic_cast<AnimatedMenuProtocol*>(menu_.get());
}

ui::View* SlideOutMenuViewController::menuView() const {
    return menu_ ? menu_->view() : nullptr;
}

unsigned SlideOutMenuViewController::swipeDirectionForMenuSide(unsigned side) {
    // The closing swipe goes toward the edge the menu came from, so a menu on side 0 closes with a
    // swipe to the left.
    switch (side) {
    case 0:
        return ui::SwipeDirectionLeft;
    case 1:
        return ui::SwipeDirectionRight;
    case 2:
        return ui::SwipeDirectionUp;
    case 3:
        return ui::SwipeDirectionDown;
    default:
        return ui::SwipeDirectionRight;
    }
}

ui::SwipeGestureRecognizer* SlideOutMenuViewController::menuSwipeGestureRecognizer() {
    // Made only once there is a menu view to attach to. setMenuViewController deletes it together
    // with the old menu and then calls this again for the new one.
    if (!menuSwipe_ && menuView()) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        menuSwipe_ = ui::SwipeGestureRecognizer::attach(
            *menuView(),
            [weak](ui::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
                    self->hideMenuIfShown();
            },
            swipeDirectionForMenuSide(side_));
    }
    return menuSwipe_;
}

const std::shared_ptr<ui::View>& SlideOutMenuViewController::contentViewOverlay() {
    if (!overlay_) {
        overlay_ = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
        overlay_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        view()->addSubview(overlay_);
        overlay_->setBackgroundColor(Qt::black);
        overlay_->setAlpha(0);
        // Hidden as well as transparent: a visible overlay would be the widget hit across the
        // whole screen and would keep touches from the content below.
        overlay_->setHidden(!menuShown_);
        overlay_->setAccessibilityIdentifier(u"SlideOutMenuOverlay"_s);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        auto hide = [weak] {
            if (auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
                self->hideMenuIfShown();
        };
        ui::TapGestureRecognizer::attach(*overlay_, [hide](ui::TapGestureRecognizer&) { hide(); });
        overlaySwipe_ = ui::SwipeGestureRecognizer::attach(
            *overlay_, [hide](ui::GestureRecognizer&) { hide(); }, swipeDirectionForMenuSide(side_));
    }
    return overlay_;
}

const std::shared_ptr<GrabTab>& SlideOutMenuViewController::grabTab() {
    if (!tab_) {
        tab_ = GrabTab::defaultGrabTab(weakAs<GrabTabDelegate>());
        tab_->setDragOrientation(side_ < 2 ? 2 : 1);
        // The tab sits above the overlay, so it can still be tapped or dragged to close the menu.
        view()->insertSubviewAboveSubview(tab_, contentViewOverlay().get());
        // Keeps the tab away from both ends of the screen. A tab 60 high gives a minimum of 50,
        // and on a screen 800 high a maximum of 750.
        const double minY = tab_->frame().height() * 0.5 + 20;
        tab_->setDragGestureMinY(minY);
        tab_->setDragGestureMaxY(ui::Screen::mainScreen().bounds().height() - minY);
        tab_->setHidden(grabTabHidden_);
        AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(
            *tab_, fnd::localized(u"Main Menu"_s), AccessibilityTraitStaticText);
    }
    return tab_;
}

double SlideOutMenuViewController::bottomSettingForOrientation(int orientation) {
    // Landscape and portrait each have their own saved place. The value is the tab's bottom edge,
    // so callers subtract the tab's height to get its top.
    return isLandscape(orientation) ? Settings::sideMenuGrabTabLandscapeBottom()
                                    : Settings::sideMenuGrabTabPortraitBottom();
}

void SlideOutMenuViewController::setMenuViewController(const std::shared_ptr<ui::ViewController>& menu) {
    if (menu == menu_)
        return;
    if (menu_) {
        // The old menu leaves in order: it is told first, then loses its swipe recognizer and its
        // view, and last its parent. A view that was never loaded is not loaded just to be
        // removed.
        menu_->willMoveToParentViewController(nullptr);
        delete menuSwipe_.data();
        if (menu_->isViewLoaded())
            menu_->view()->removeFromSuperview();
        menu_->removeFromParentViewController();
    }
    menu_ = menu;
    if (!menu_)
        return;
    addChildViewController(menu_);
    menuSwipeGestureRecognizer();
    const double th = grabTab()->frame().height();
    // Places the menu outside the view before it is inserted, so it does not appear in its old
    // frame. A saved bottom of 500 and a tab 60 high put the tab's top at 440.
    positionGrabTabAndMenuView(bottomSettingForOrientation(ApplicationUtils::statusBarOrientation()) - th,
                               kPositionTab | kPositionMenuHidden);
    // The tab is already above the overlay, so inserting the menu directly above the overlay puts
    // it between the two.
    view()->insertSubviewAboveSubview(menu_->sharedView(), contentViewOverlay().get());
    menu_->didMoveToParentViewController(this);
    if (auto* animated = animatedMenu())
        animated->setSlideOutMenuViewController(
            std::static_pointer_cast<SlideOutMenuViewController>(shared_from_this()));
}

void SlideOutMenuViewController::setMenuSide(unsigned side) {
    side_ = side;
    grabTab()->setDragOrientation(side < 2 ? 2 : 1);
    // Called for its side effect: it makes the overlay, and with it the swipe recognizer used on
    // the next line.
    contentViewOverlay();
    overlaySwipe_->setDirection(swipeDirectionForMenuSide(side));
    if (auto* swipe = menuSwipeGestureRecognizer())
        swipe->setDirection(swipeDirectionForMenuSide(side));
    // Keeps the tab's place along its edge, which is y for the left and right sides and x for the
    // others. The menu itself starts again hidden on the new side.
    const double position = side < 2 ? grabTab()->frame().y() : grabTab()->frame().x();
    positionGrabTabAndMenuView(position, kPositionTab | kPositionMenuHidden);
}

void SlideOutMenuViewController::setMenuShown(bool shown) {
    if (shown != menuShown_)
        contentViewOverlay()->setHidden(!shown);
    menuShown_ = shown;
}

void SlideOutMenuViewController::setGrabTabHidden(bool hidden) {
    grabTabHidden_ = hidden;
    grabTab()->setHidden(hidden);
    // The whole menu window goes transparent with the tab, taking the menu and the overlay along.
    // Before the view is in a window, only the tab changes.
    if (ui::Window* window = view()->window())
        window->setAlpha(hidden ? 0 : 1);
}

double SlideOutMenuViewController::percentMenuShown() {
    ui::View* menu = menuView();
    if (!menu || !animatedMenu() || side_ > 3)
        return 0;
    const MenuAxis axis(side_);
    const QRectF m = menu->frame();
    const double length = axis.length(m.size());
    // A menu without extent counts as closed, which also avoids a division by zero.
    if (length <= 0)
        return 0;
    // Near side: how far the tab has come out; far side: how much of the menu is inside the view.
    return axis.far ? (axis.length(view()->frame().size()) - axis.along(m.topLeft())) / length
                    : axis.along(grabTab()->frame().topLeft()) / length;
}

void SlideOutMenuViewController::positionGrabTabAndMenuView(double p, unsigned flags) {
    // p is the tab's place along its edge, not its distance from it. kPositionMenuHidden moves the
    // menu out of sight and kPositionTab applies the tab's frame. Without an animated menu nothing
    // is moved, the tab included.
    auto* animated = animatedMenu();
    ui::View* menu = menuView();
    if (!animated || !menu)
        return;
    const auto& tab = grabTab();
    const double tabImageWidth = tab->image().size().width();
    // Leaves room for the tab's image beside an open menu: a screen 400 wide and an image 20 wide
    // allow 380. Set before sizeForSide, so the menu can take the limit into account.
    animated->setMaxWidth(ScreenUtils::mainScreenBoundsForOrientation(0).width() - tabImageWidth);
    const QSizeF size = animated->sizeForSide(side_);
    const double w = size.width();
    const double h = size.height();
    const QRectF v = view()->frame();
    const double tw = tab->frame().width();
    const double th = tab->frame().height();
    QPointF menuOrigin;
    QPointF tabOrigin;
    switch (side_) {
    case 0:
        // One point beyond the edge: a menu 300 wide hides at x = -301.
        menuOrigin = {-(w + 1), 0};
        tabOrigin = {0, p};
        break;
    case 1:
        menuOrigin = {v.width(), 0};
        tabOrigin = {v.width() - tw, p};
        break;
    case 2:
        menuOrigin = {0, -(h + 1)};
        tabOrigin = {p, 0};
        break;
    default:
        menuOrigin = {0, v.height()};
        tabOrigin = {p, v.height() - th};
        break;
    }
    if (flags & kPositionMenuHidden) {
        setMenuShown(false);
        menu->setFrame(QRectF(menuOrigin, QSizeF(w, h)));
    } else {
        const QRectF m = menu->frame();
        const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
        // The menu stays where it is and the tab is put against its inner edge. An open menu at 0
        // with width 300 puts the tab at x = 300; on the right in a right-to-left layout, a menu
        // at 100 and a tab 44 wide give 56.
        tabOrigin.setX(rtl && side_ == 1 ? m.x() - tw : m.x() + m.width());
    }
    if (flags & kPositionTab)
        tab->setFrame(QRectF(tabOrigin, tab->frame().size()));
}

void SlideOutMenuViewController::animate(double duration, std::function<void(double)> step,
                                         std::function<void()> completion) {
    lastDuration_ = duration;
    // Each call takes a new number, and steps or completions carrying an older one do nothing. A
    // superseded animation therefore stops where it is and its completion is not run.
    const quint64 generation = ++animationGeneration_;
    // Finishes before returning, so after hideMenu(false) the menu is already in its final place
    // and marked as hidden. It still supersedes an animation under way.
    if (duration <= 0) {
        step(1);
        if (completion)
            completion();
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto current = [weak, generation] {
        auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock());
        return self && self->animationGeneration_ == generation;
    };
    ui::Animation(duration)
        .step([current, step = std::move(step)](double t) {
            if (current())
                step(t);
        })
        .start([current, completion = std::move(completion)](bool) {
            if (current() && completion)
                completion();
        });
}

void SlideOutMenuViewController::showMenu(bool animated) {
    slideMenu(true, animated);
}

void SlideOutMenuViewController::hideMenu(bool animated) {
    slideMenu(false, animated);
}

void SlideOutMenuViewController::slideMenu(bool show, bool animated) {
    ui::View* menu = menuView();
    if (!menu || !animatedMenu())
        return;
    const double fraction = percentMenuShown();
    // Only the remaining way takes time, which keeps the speed even after a drag. With 40% of the
    // menu out, showing takes 0.6 of kAnimationDuration and hiding 0.4.
    const double duration = animated ? (show ? 1 - fraction : fraction) * kAnimationDuration : 0;
    const MenuAxis axis(side_);
    const double extent = axis.length(view()->frame().size());
    const QRectF m0 = menu->frame();
    const auto& tab = grabTab();
    const QRectF t0 = tab->frame();
    const double length = axis.length(m0.size());
    QRectF m1 = m0;
    QRectF t1 = t0;
    if (axis.far) {
        // In a view 400 wide, a menu of 300 goes to 100 when shown and to 400 when hidden. A tab
        // 44 wide stays directly before it, at 56 or 356.
        const double menuAt = show ? extent - length : extent;
        axis.moveTo(m1, menuAt);
        axis.moveTo(t1, menuAt - axis.length(t0.size()));
    } else {
        // On the near side a menu of 300 goes to 0 with the tab at 300, or to -301 with the tab
        // back at 0.
        axis.moveTo(m1, show ? 0 : -(length + 1));
        axis.moveTo(t1, show ? length : 0);
    }
    // Showing unhides the overlay before the fade so that it can be seen darkening. Hiding waits
    // for the completion, so the overlay stays visible while it fades out.
    if (show)
        setMenuShown(true);
    // Starts from the present alpha, so a slide that follows a drag does not jump.
    const double a0 = contentViewOverlay()->alpha();
    const double a1 = show ? kOverlayAlpha : 0;
    // The tab takes no touches during the slide; the completion turns them on again.
    tab->setUserInteractionEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()); };
    animate(
        duration,
        [self, m0, m1, t0, t1, a0, a1](double t) {
            if (auto c = self()) {
                c->menuView()->setFrame(lerp(m0, m1, t));
                c->grabTab()->setFrame(lerp(t0, t1, t));
                c->contentViewOverlay()->setAlpha(a0 + (a1 - a0) * t);
            }
        },
        [self, show] {
            auto c = self();
            if (!c)
                return;
            if (!show)
                c->setMenuShown(false);
            c->grabTab()->setUserInteractionEnabled(true);
            // The tab's tap and drag handlers send the matching viewWillAppear or
            // viewWillDisappear before the slide starts.
            if (show)
                c->menu_->viewDidAppear(true);
            else
                c->menu_->viewDidDisappear(true);
        });
}

void SlideOutMenuViewController::hideMenuIfShown() {
    if (menuShown_)
        hideMenu(true);
}

double SlideOutMenuViewController::yOriginOfViewForOrientation(int) {
    return view()->frame().y();
}

void SlideOutMenuViewController::positionGrabTabForOrientation(int orientation, double duration) {
    if (!menu_)
        return;
    // While a keyboard is in the way its top edge replaces the saved bottom: a view 800 high with
    // a keyboard of 300 gives 500. A tab 60 high then has its top at 440, less the view's own y
    // origin.
    const double bottom = keyboardPresent_ ? view()->frame().height() - keyboardRect_.height()
                                           : bottomSettingForOrientation(orientation);
    const double th = grabTab()->frame().height();
    const double y = bottom - yOriginOfViewForOrientation(orientation) - th;
    const QRectF from = grabTab()->frame();
    positionGrabTabAndMenuView(y, kPositionTab);
    const QRectF to = grabTab()->frame();
    if (duration <= 0) {
        lastDuration_ = 0;
        return;
    }
    // The tab was moved to its target only to learn the frame. It goes back to the start and the
    // animation carries it over.
    grabTab()->setFrame(from);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    animate(duration,
            [weak, from, to](double t) {
                if (auto c = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
                    c->grabTab()->setFrame(lerp(from, to, t));
            },
            {});
}

void SlideOutMenuViewController::keyboardWillShow(const QRectF& endFrame, double duration) {
    const QRectF t = grabTab()->frame();
    // A keyboard that stays below the tab is ignored. In a view 800 high with the tab's bottom at
    // 500, one up to 300 high changes nothing.
    if (endFrame.height() <= view()->bounds().height() - (t.y() + t.height()))
        return;
    keyboardPresent_ = true;
    keyboardRect_ = endFrame;
    const QRectF from = t;
    // Rests the tab on the keyboard: 800 - (350 + 60) puts its top at 390 and its bottom at 450,
    // where a keyboard 350 high begins.
    positionGrabTabAndMenuView(view()->bounds().height() - (endFrame.height() + t.height()), kPositionTab);
    const QRectF to = grabTab()->frame();
    if (duration <= 0)
        return;
    grabTab()->setFrame(from);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    animate(duration,
            [weak, from, to](double s) {
                if (auto c = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
                    c->grabTab()->setFrame(lerp(from, to, s));
            },
            {});
}

void SlideOutMenuViewController::keyboardWillHide(double duration) {
    // Cleared first, because positionGrabTabForOrientation reads it and would otherwise place the
    // tab above the keyboard again.
    keyboardPresent_ = false;
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), duration);
}

void SlideOutMenuViewController::viewDidResize() {
    // The menu adapts first, since placing the tab reads the menu's size and frame. No animation
    // is used, as the view already has its new size.
    if (auto* animated = animatedMenu())
        animated->adjustForParentResize();
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), 0);
}

void SlideOutMenuViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::ViewController::viewWillTransitionToSize(size);
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), 0);
    if (!menuShown_ && menuView()) {
        menuView()->setAlpha(0);
        grabTab()->setUserInteractionEnabled(false);
    }
    // The turn completes at once here: everything back.
    if (menuView())
        menuView()->setAlpha(1);
    grabTab()->setUserInteractionEnabled(true);
    // The lower limit depends on the screen height and is worked out again by the rule in
    // grabTab(), which also set the minimum read here.
    grabTab()->setDragGestureMaxY(ui::Screen::mainScreen().bounds().height() - *grabTab()->dragGestureMinY());
}

void SlideOutMenuViewController::grabTabTabGesture(GrabTab&) {
    if (!menu_)
        return;
    if (menuShown_) {
        // Tells the menu before anything moves; slideMenu sends the matching did call when the
        // slide completes.
        menu_->viewWillDisappear(true);
        hideMenu(true);
    } else {
        menu_->viewWillAppear(true);
        showMenu(true);
    }
}

void SlideOutMenuViewController::grabTabDragGesture(GrabTab& tab, ui::PanGestureRecognizer& pan) {
    ui::View* menu = menuView();
    if (!menu)
        return;
    const auto state = pan.state();
    // Sent once per drag, by the state the menu had at its start. The later moves change
    // menuShown_, so it could not be asked afterwards.
    if (state == ui::GestureRecognizerState::Began) {
        if (menuShown_)
            menu_->viewWillDisappear(true);
        else
            menu_->viewWillAppear(true);
    }
    const MenuAxis axis(side_);
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        // The tab follows the finger along the axis while the finger is within the menu's reach.
        const double at = axis.along(pan.locationInView(view()));
        const double extent = axis.length(view()->frame().size());
        QRectF m = menu->frame();
        QRectF t = tab.frame();
        const double length = axis.length(m.size());
        const bool inside =
            side_ <= 3 && (axis.far ? at >= extent - length && at <= extent : at >= 0 && at <= length);
        if (inside) {
            // The menu counts as hidden only when the finger is exactly on the edge, which is 0 on
            // the near side and the view's extent on the far side.
            setMenuShown(at != (axis.far ? extent : 0));
            // The finger marks the menu's inner edge. On the near side with a menu of 300, a
            // finger at 120 puts the tab at 120 and the menu at -180. On the far side of a view
            // 400 wide, a finger at 250 puts the menu at 250 and a tab 44 wide at 206.
            axis.moveTo(t, axis.far ? at - axis.length(t.size()) : at);
            axis.moveTo(m, axis.far ? at : at - length);
            tab.setFrame(t);
            menu->setFrame(m);
        }
        // The overlay darkens with the menu: 120 of 300 points out gives 0.4 of kOverlayAlpha.
        contentViewOverlay()->setAlpha(percentMenuShown() * kOverlayAlpha);
        return;
    }
    if (state != ui::GestureRecognizerState::Ended)
        return;
    // Let go moving out of the edge: open; resting or moving back: close.
    const double velocity = axis.along(pan.velocityInView(view()));
    // Only the direction at release decides, not how far the menu was dragged. A velocity of
    // exactly 0 closes it.
    const bool open = side_ <= 3 && (axis.far ? velocity < 0 : velocity > 0);
    if (open)
        showMenu(true);
    else
        hideMenu(true);
}

void SlideOutMenuViewController::grabTabRepositionDone(GrabTab& tab) {
    // Saves the tab's bottom edge with the view's origin added, the two amounts
    // positionGrabTabForOrientation takes off again. Fractions are cut: a top of 440.6 and a
    // height of 60 are saved as 500.
    const int bottom = int(view()->frame().y() + tab.frame().y() + tab.frame().height());
    if (isLandscape(ApplicationUtils::statusBarOrientation()))
        Settings::setSideMenuGrabTabLandscapeBottom(bottom);
    else
        Settings::setSideMenuGrabTabPortraitBottom(bottom);
}
