#include "ui/home/SlideOutMenuViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "ui/home/MenuGestures.h"
#include "ui/home/MenuSupport.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtCore/QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool isLandscape(int orientation) {
    return orientation == InterfaceOrientationLandscapeLeft ||
           orientation == InterfaceOrientationLandscapeRight;
}

QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

} // namespace

// ---------------------------------------------------------------- ResizeNotifyView

void ResizeNotifyView::setFrame(const QRectF& frame) {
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
    tab->setUp();
    tab->setDelegate(delegate);
    return tab;
}

void GrabTab::setUp() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<GrabTab>(weak.lock()); };
    // The tap filter consumes the presses it sees: attached first, it sees them last.
    tap_ = ui::TapGestureRecognizer::attach(*this, [self](ui::TapGestureRecognizer&) {
        if (auto tab = self())
            tab->handleTabGesture();
    });
    pan_ = menugestures::PanRecognizer::attach(*this, [self](menugestures::Recognizer& r) {
        if (auto tab = self())
            tab->handleDragGesture(static_cast<menugestures::PanRecognizer&>(r));
    });
    longPress_ = menugestures::LongPressRecognizer::attach(*this, [self](menugestures::Recognizer& r) {
        if (auto tab = self())
            tab->handleLongPressGesture(static_cast<menugestures::LongPressRecognizer&>(r));
    });
}

void GrabTab::handleLongPressGesture(menugestures::LongPressRecognizer& press) {
    if (!dragEnabled_) {
        if (press.state() == menugestures::State::Began) {
            setAlpha(0.5);
            dragEnabled_ = true;
        }
        return;
    }
    if (press.state() == menugestures::State::Ended)
        finishLongPressDrag();
}

void GrabTab::handleDragGesture(menugestures::PanRecognizer& pan) {
    if (!dragEnabled_) {
        if (auto delegate = delegate_.lock())
            delegate->grabTabDragGesture(*this, pan);
        return;
    }
    if (superview())
        GestureUtils::handleDragGesture(*this, pan.locationInView(*superview()));
    if (longPress_)
        longPress_->setEnabled(false);
    const auto state = pan.state();
    if (state == menugestures::State::Ended || state == menugestures::State::Cancelled) {
        if (longPress_)
            longPress_->setEnabled(true);
        finishLongPressDrag();
    }
}

void GrabTab::handleTabGesture() {
    // A press held into repositioning is no tap.
    if (dragEnabled_ || (longPress_ && longPress_->recognizedInTouch()))
        return;
    if (auto delegate = delegate_.lock())
        delegate->grabTabTabGesture(*this);
}

void GrabTab::finishLongPressDrag() {
    if (!dragEnabled_)
        return;
    dragEnabled_ = false;
    setAlpha(1);
    if (auto delegate = delegate_.lock())
        delegate->grabTabRepositionDone(*this);
}

// ---------------------------------------------------------------- SlideOutMenuViewController

SlideOutMenuViewController::SlideOutMenuViewController() = default;

SlideOutMenuViewController::~SlideOutMenuViewController() {
    if (animation_)
        animation_->stop();
}

void SlideOutMenuViewController::loadView() {
    auto view = std::make_shared<ResizeNotifyView>(ui::Screen::mainScreen().bounds());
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
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        setMenuSide(1);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()); };
    auto& center = fnd::NotificationCenter::defaultCenter();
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
    return dynamic_cast<AnimatedMenuProtocol*>(menu_.get());
}

ui::View* SlideOutMenuViewController::menuView() const {
    return menu_ ? menu_->view() : nullptr;
}

unsigned SlideOutMenuViewController::swipeDirectionForMenuSide(unsigned side) {
    switch (side) {
    case 0:
        return menugestures::SwipeLeft;
    case 1:
        return menugestures::SwipeRight;
    case 2:
        return menugestures::SwipeUp;
    case 3:
        return menugestures::SwipeDown;
    default:
        return menugestures::SwipeRight;
    }
}

menugestures::SwipeRecognizer* SlideOutMenuViewController::menuSwipeGestureRecognizer() {
    if (!menuSwipe_ && menuView()) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        menuSwipe_ = menugestures::SwipeRecognizer::attach(
            *menuView(),
            [weak](menugestures::Recognizer&) {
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
        overlay_->setHidden(!menuShown_);
        overlay_->setAccessibilityIdentifier(u"SlideOutMenuOverlay"_s);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        auto hide = [weak] {
            if (auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()))
                self->hideMenuIfShown();
        };
        // The tap filter consumes the presses it sees: attached first, it sees them last.
        ui::TapGestureRecognizer::attach(*overlay_, [hide](ui::TapGestureRecognizer&) { hide(); });
        overlaySwipe_ = menugestures::SwipeRecognizer::attach(
            *overlay_, [hide](menugestures::Recognizer&) { hide(); }, swipeDirectionForMenuSide(side_));
    }
    return overlay_;
}

const std::shared_ptr<GrabTab>& SlideOutMenuViewController::grabTab() {
    if (!tab_) {
        tab_ = GrabTab::defaultGrabTab(weakAs<GrabTabDelegate>());
        tab_->setDragOrientation(side_ < 2 ? 2 : 1);
        view()->insertSubviewAboveSubview(tab_, contentViewOverlay().get());
        const double minY = tab_->frame().height() * 0.5 + 20;
        tab_->setDragGestureMinY(minY);
        tab_->setDragGestureMaxY(ui::Screen::mainScreen().bounds().height() - minY);
        tab_->setHidden(grabTabHidden_);
        AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(
            *tab_, homemenu::localized(u"Main Menu"_s), AccessibilityTraitStaticText);
    }
    return tab_;
}

double SlideOutMenuViewController::bottomSettingForOrientation(int orientation) {
    return isLandscape(orientation) ? Settings::sideMenuGrabTabLandscapeBottom()
                                    : Settings::sideMenuGrabTabPortraitBottom();
}

void SlideOutMenuViewController::setMenuViewController(const std::shared_ptr<ui::ViewController>& menu) {
    if (menu == menu_)
        return;
    if (menu_) {
        menu_->willMoveToParentViewController(nullptr);
        if (menuSwipe_) {
            menuSwipe_->detach();
            delete menuSwipe_.data();
        }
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
    positionGrabTabAndMenuView(bottomSettingForOrientation(ApplicationUtils::statusBarOrientation()) - th,
                               kPositionTab | kPositionMenuHidden);
    view()->insertSubviewAboveSubview(menu_->sharedView(), contentViewOverlay().get());
    menu_->didMoveToParentViewController(this);
    if (auto* animated = animatedMenu())
        animated->setSlideOutMenuViewController(
            std::static_pointer_cast<SlideOutMenuViewController>(shared_from_this()));
}

void SlideOutMenuViewController::setMenuSide(unsigned side) {
    side_ = side;
    grabTab()->setDragOrientation(side < 2 ? 2 : 1);
    contentViewOverlay();
    overlaySwipe_->setDirection(swipeDirectionForMenuSide(side));
    if (auto* swipe = menuSwipeGestureRecognizer())
        swipe->setDirection(swipeDirectionForMenuSide(side));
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
    if (ui::Window* window = view()->window())
        window->setAlpha(hidden ? 0 : 1);
}

double SlideOutMenuViewController::percentMenuShown() {
    ui::View* menu = menuView();
    auto* animated = animatedMenu();
    if (!menu || !animated)
        return 0;
    const QRectF v = view()->frame();
    const QRectF m = menu->frame();
    const QRectF t = grabTab()->frame();
    const double w = m.width();
    const double h = m.height();
    switch (side_) {
    case 0:
        return w > 0 ? t.x() / w : 0;
    case 1:
        return w > 0 ? (v.width() - m.x()) / w : 0;
    case 2:
        return h > 0 ? t.y() / h : 0;
    case 3:
        return h > 0 ? (v.height() - m.y()) / h : 0;
    default:
        return 0;
    }
}

void SlideOutMenuViewController::positionGrabTabAndMenuView(double p, unsigned flags) {
    auto* animated = animatedMenu();
    ui::View* menu = menuView();
    if (!animated || !menu)
        return;
    const auto& tab = grabTab();
    const double tabImageWidth = tab->image().size().width();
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
        tabOrigin.setX(rtl && side_ == 1 ? m.x() - tw : m.x() + m.width());
    }
    if (flags & kPositionTab)
        tab->setFrame(QRectF(tabOrigin, tab->frame().size()));
}

void SlideOutMenuViewController::animate(double duration, std::function<void(double)> step,
                                         std::function<void()> completion) {
    lastDuration_ = duration;
    if (animation_) {
        animation_->stop();
        animation_.reset();
    }
    if (duration <= 0) {
        step(1);
        if (completion)
            completion();
        return;
    }
    animation_ = std::make_unique<QVariantAnimation>();
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(std::lround(duration * 1000)));
    QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, animation_.get(),
                     [step](const QVariant& value) { step(value.toDouble()); });
    QVariantAnimation* running = animation_.get();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    QObject::connect(running, &QVariantAnimation::finished, running, [weak, running, completion] {
        auto self = std::static_pointer_cast<SlideOutMenuViewController>(weak.lock());
        if (!self || self->animation_.get() != running)
            return;
        if (completion)
            completion();
        // Released on a later turn: this is the animation's own signal.
        self->animation_.release()->deleteLater();
    });
    animation_->start();
}

void SlideOutMenuViewController::showMenu(bool animated) {
    ui::View* menu = menuView();
    auto* animatedMenuPtr = animatedMenu();
    if (!menu || !animatedMenuPtr)
        return;
    const double fraction = percentMenuShown();
    const double duration = animated ? (1 - fraction) * kAnimationDuration : 0;
    const QRectF v = view()->frame();
    const QRectF m0 = menu->frame();
    const auto& tab = grabTab();
    const QRectF t0 = tab->frame();
    QRectF m1 = m0;
    QRectF t1 = t0;
    const double w = m0.width();
    const double h = m0.height();
    switch (side_) {
    case 0:
        m1.moveLeft(0);
        t1.moveLeft(w);
        break;
    case 1:
        m1.moveLeft(v.width() - w);
        t1.moveLeft(v.width() - w - t0.width());
        break;
    case 2:
        m1.moveTop(0);
        t1.moveTop(h);
        break;
    default:
        m1.moveTop(v.height() - h);
        t1.moveTop(v.height() - h - t0.height());
        break;
    }
    setMenuShown(true);
    const double a0 = contentViewOverlay()->alpha();
    tab->setUserInteractionEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()); };
    animate(
        duration,
        [self, m0, m1, t0, t1, a0](double t) {
            if (auto c = self()) {
                c->menuView()->setFrame(lerp(m0, m1, t));
                c->grabTab()->setFrame(lerp(t0, t1, t));
                c->contentViewOverlay()->setAlpha(a0 + (kOverlayAlpha - a0) * t);
            }
        },
        [self] {
            if (auto c = self()) {
                c->grabTab()->setUserInteractionEnabled(true);
                c->menu_->viewDidAppear(true);
            }
        });
}

void SlideOutMenuViewController::hideMenu(bool animated) {
    ui::View* menu = menuView();
    if (!menu || !animatedMenu())
        return;
    const double fraction = percentMenuShown();
    const double duration = animated ? fraction * kAnimationDuration : 0;
    const QRectF v = view()->frame();
    const QRectF m0 = menu->frame();
    const auto& tab = grabTab();
    const QRectF t0 = tab->frame();
    QRectF m1 = m0;
    QRectF t1 = t0;
    const double w = m0.width();
    const double h = m0.height();
    switch (side_) {
    case 0:
        m1.moveLeft(-(w + 1));
        t1.moveLeft(0);
        break;
    case 1:
        m1.moveLeft(v.width());
        t1.moveLeft(v.width() - t0.width());
        break;
    case 2:
        m1.moveTop(-(h + 1));
        t1.moveTop(0);
        break;
    default:
        m1.moveTop(v.height());
        t1.moveTop(v.height() - t0.height());
        break;
    }
    const double a0 = contentViewOverlay()->alpha();
    tab->setUserInteractionEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SlideOutMenuViewController>(weak.lock()); };
    animate(
        duration,
        [self, m0, m1, t0, t1, a0](double t) {
            if (auto c = self()) {
                c->menuView()->setFrame(lerp(m0, m1, t));
                c->grabTab()->setFrame(lerp(t0, t1, t));
                c->contentViewOverlay()->setAlpha(a0 * (1 - t));
            }
        },
        [self] {
            if (auto c = self()) {
                c->setMenuShown(false);
                c->grabTab()->setUserInteractionEnabled(true);
                c->menu_->viewDidDisappear(true);
            }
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
    if (endFrame.height() <= view()->bounds().height() - (t.y() + t.height()))
        return;
    keyboardPresent_ = true;
    keyboardRect_ = endFrame;
    const QRectF from = t;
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
    keyboardPresent_ = false;
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), duration);
}

void SlideOutMenuViewController::viewDidResize() {
    if (auto* animated = animatedMenu())
        animated->adjustForParentResize();
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), 0);
}

void SlideOutMenuViewController::viewWillTransitionToSize(const QSizeF&) {
    positionGrabTabForOrientation(ApplicationUtils::statusBarOrientation(), 0);
    if (!menuShown_ && menuView()) {
        menuView()->setAlpha(0);
        grabTab()->setUserInteractionEnabled(false);
    }
    // The turn completes at once here: everything back.
    if (menuView())
        menuView()->setAlpha(1);
    grabTab()->setUserInteractionEnabled(true);
    grabTab()->setDragGestureMaxY(ui::Screen::mainScreen().bounds().height() - *grabTab()->dragGestureMinY());
}

void SlideOutMenuViewController::grabTabTabGesture(GrabTab&) {
    if (!menu_)
        return;
    if (menuShown_) {
        menu_->viewWillDisappear(true);
        hideMenu(true);
    } else {
        menu_->viewWillAppear(true);
        showMenu(true);
    }
}

void SlideOutMenuViewController::grabTabDragGesture(GrabTab& tab, menugestures::PanRecognizer& pan) {
    ui::View* menu = menuView();
    if (!menu)
        return;
    const auto state = pan.state();
    if (state == menugestures::State::Began) {
        if (menuShown_)
            menu_->viewWillDisappear(true);
        else
            menu_->viewWillAppear(true);
    }
    if (state == menugestures::State::Began || state == menugestures::State::Changed) {
        const QPointF at = pan.locationInView(*view());
        const QRectF v = view()->frame();
        QRectF m = menu->frame();
        QRectF t = tab.frame();
        const double w = m.width();
        const double h = m.height();
        bool inside = false;
        switch (side_) {
        case 0:
            if ((inside = at.x() >= 0 && at.x() <= w)) {
                setMenuShown(at.x() != 0);
                t.moveLeft(at.x());
                m.moveLeft(at.x() - w);
            }
            break;
        case 1:
            if ((inside = at.x() >= v.width() - w && at.x() <= v.width())) {
                setMenuShown(at.x() != v.width());
                t.moveLeft(at.x() - t.width());
                m.moveLeft(at.x());
            }
            break;
        case 2:
            if ((inside = at.y() >= 0 && at.y() <= h)) {
                setMenuShown(at.y() != 0);
                t.moveTop(at.y());
                m.moveTop(at.y() - h);
            }
            break;
        case 3:
            if ((inside = at.y() >= v.height() - h && at.y() <= v.height())) {
                setMenuShown(at.y() != v.height());
                t.moveTop(at.y() - t.height());
                m.moveTop(at.y());
            }
            break;
        default:
            break;
        }
        if (inside) {
            tab.setFrame(t);
            menu->setFrame(m);
        }
        contentViewOverlay()->setAlpha(percentMenuShown() * kOverlayAlpha);
        return;
    }
    if (state != menugestures::State::Ended)
        return;
    const QPointF velocity = pan.velocity();
    bool open = false;
    switch (side_) {
    case 0:
        open = velocity.x() > 0;
        break;
    case 1:
        open = velocity.x() < 0;
        break;
    case 2:
        open = velocity.y() > 0;
        break;
    case 3:
        open = velocity.y() < 0;
        break;
    default:
        break;
    }
    if (open)
        showMenu(true);
    else
        hideMenu(true);
}

void SlideOutMenuViewController::grabTabRepositionDone(GrabTab& tab) {
    const int bottom = int(view()->frame().y() + tab.frame().y() + tab.frame().height());
    if (isLandscape(ApplicationUtils::statusBarOrientation()))
        Settings::setSideMenuGrabTabLandscapeBottom(bottom);
    else
        Settings::setSideMenuGrabTabPortraitBottom(bottom);
}
