// The phone's slide-out menu container. It covers the screen in a window above the content (see
// MailInterface) and holds one menu (the phone home menu), a black overlay that dims the content
// while the menu is out, and the grab tab: a small image on the menu's outer edge. Tapping the tab
// opens or closes the menu; dragging it pulls the menu with the finger and lets it spring open or shut
// by the release velocity; a long press lets the user slide the tab along the edge to another height,
// remembered per orientation in the settings. A swipe or a tap on the dimmed content, or a swipe on
// the menu, closes it. Only the tab, the menu and the visible overlay take touches; the rest falls
// through to the content below.
//
// Sides: 0 left (default), 1 right (right-to-left layouts), 2 top, 3 bottom. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class SlideOutMenuViewController;
namespace ui {
class TapGestureRecognizer;
}

// What the container asks of its menu.
class AnimatedMenuProtocol {
public:
    virtual ~AnimatedMenuProtocol() = default;
    virtual void adjustForParentResize() = 0;
    // The menu's width and height for the side.
    virtual QSizeF sizeForSide(unsigned side) = 0;
    virtual double maxWidth() const = 0;
    virtual void setMaxWidth(double width) = 0;
    virtual std::shared_ptr<SlideOutMenuViewController> slideOutMenuViewController() const = 0;
    virtual void
    setSlideOutMenuViewController(const std::weak_ptr<SlideOutMenuViewController>& container) = 0;
};

// A view that calls its owner back after every change of its frame or bounds.
class ResizeNotifyView : public ui::View {
public:
    using ui::View::View;
    void setResizeAction(std::function<void()> action) { action_ = std::move(action); }
    void setFrame(const QRectF& frame) override;

protected:
    void boundsSizeDidChange(const QSizeF& oldSize) override;

private:
    std::function<void()> action_;
};

class GrabTab;
class GrabTabDelegate {
public:
    virtual ~GrabTabDelegate() = default;
    virtual void grabTabDragGesture(GrabTab& tab, ui::PanGestureRecognizer& pan) = 0;
    virtual void grabTabTabGesture(GrabTab& tab) = 0;
    virtual void grabTabRepositionDone(GrabTab& /*tab*/) {}
};

// The draggable tab on the menu's edge. Normal mode forwards taps and pans to its delegate; after a
// long press (alpha 0.5) a pan moves the tab along `dragOrientation` within [dragGestureMinY,
// dragGestureMaxY] and the end of the press or pan finishes the repositioning. The long press and the
// pan may run together (the tab is their delegate); either one recognizing takes the touch from the
// tap.
class GrabTab : public ui::ImageView, public DragGestureProtocol, public ui::GestureRecognizerDelegate {
public:
    explicit GrabTab(const ui::Image& image);
    static std::shared_ptr<GrabTab> defaultGrabTab(const std::weak_ptr<GrabTabDelegate>& delegate);
    // Attaches the recognizers (after make_shared).
    void setUp();

    bool dragEnabledFlag() const { return dragEnabled_; }
    void setDragEnabled(bool enabled) { dragEnabled_ = enabled; }
    int dragOrientation() const override { return dragOrientation_; }
    void setDragOrientation(int orientation) { dragOrientation_ = orientation; }
    bool dragEnabled() const override { return true; }
    std::optional<double> dragGestureMinY() const override { return minY_; }
    std::optional<double> dragGestureMaxY() const override { return maxY_; }
    void setDragGestureMinY(double y) { minY_ = y; }
    void setDragGestureMaxY(double y) { maxY_ = y; }
    void setDelegate(const std::weak_ptr<GrabTabDelegate>& delegate) { delegate_ = delegate; }

    ui::LongPressGestureRecognizer* longPressGesture() const { return longPress_; }
    ui::PanGestureRecognizer* dragGesture() const { return pan_; }

    void handleDragGesture(ui::PanGestureRecognizer& pan);
    void handleTabGesture();
    void handleLongPressGesture(ui::LongPressGestureRecognizer& press);
    void finishLongPressDrag();

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

private:
    std::weak_ptr<GrabTabDelegate> delegate_;
    ui::LongPressGestureRecognizer* longPress_ = nullptr;
    ui::PanGestureRecognizer* pan_ = nullptr;
    ui::TapGestureRecognizer* tap_ = nullptr;
    std::optional<double> minY_;
    std::optional<double> maxY_;
    int dragOrientation_ = 2;
    bool dragEnabled_ = false;
};

class SlideOutMenuViewController : public ui::ViewController, public GrabTabDelegate {
public:
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kOverlayAlpha = 0.75;
    // Position flags.
    static constexpr unsigned kPositionTab = 1;
    static constexpr unsigned kPositionMenuHidden = 2;

    SlideOutMenuViewController();
    ~SlideOutMenuViewController() override;

    const std::shared_ptr<ui::ViewController>& menuViewController() const { return menu_; }
    void setMenuViewController(const std::shared_ptr<ui::ViewController>& menu);
    unsigned menuSide() const { return side_; }
    void setMenuSide(unsigned side);
    bool menuShown() const { return menuShown_; }
    void setMenuShown(bool shown);
    bool grabTabHidden() const { return grabTabHidden_; }
    void setGrabTabHidden(bool hidden);
    unsigned interfaceOrientationMask() const { return orientationMask_; }
    void setInterfaceOrientationMask(unsigned mask) { orientationMask_ = mask; }
    unsigned supportedInterfaceOrientations() const { return orientationMask_; }
    bool keyboardPresent() const { return keyboardPresent_; }
    QRectF keyboardRect() const { return keyboardRect_; }

    const std::shared_ptr<GrabTab>& grabTab();
    const std::shared_ptr<ui::View>& contentViewOverlay();
    ui::SwipeGestureRecognizer* menuSwipeGestureRecognizer();
    ui::SwipeGestureRecognizer* contentOverlySwipeGestureRecognizer() const { return overlaySwipe_; }

    void showMenu(bool animated);
    void hideMenu(bool animated);
    void hideMenuIfShown();
    double percentMenuShown();
    static unsigned swipeDirectionForMenuSide(unsigned side);
    void positionGrabTabAndMenuView(double position, unsigned flags);
    void positionGrabTabForOrientation(int orientation, double duration);
    double yOriginOfViewForOrientation(int orientation);
    // The duration of the last show, hide or tab move (0 when not animated).
    double lastAnimationDuration() const { return lastDuration_; }

    // Keyboard avoidance: the keyboard's end frame and animation duration.
    void keyboardWillShow(const QRectF& endFrame, double duration);
    void keyboardWillHide(double duration);
    void viewDidResize();
    // Hooks for a change of content screen; they do nothing.
    void willSwitchToViewController(ui::ViewController*) {}
    void didSwitchToViewController(ui::ViewController*) {}
    // A change of the view's size (a turn): tab to its resting place, menu hidden meanwhile.
    void viewWillTransitionToSize(const QSizeF& size) override;

    void grabTabDragGesture(GrabTab& tab, ui::PanGestureRecognizer& pan) override;
    void grabTabTabGesture(GrabTab& tab) override;
    void grabTabRepositionDone(GrabTab& tab) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    AnimatedMenuProtocol* animatedMenu() const;
    ui::View* menuView() const;
    // The bottom setting of the orientation (a y in screen terms).
    static double bottomSettingForOrientation(int orientation);
    // Runs `step` from 0 to 1 over the duration (a ui::Animation), then `completion`; a newer call
    // supersedes a running one, whose steps and completion are then dropped. Zero: both at once.
    void animate(double duration, std::function<void(double)> step, std::function<void()> completion);
    // Shows or hides the menu with the tab and the overlay, over the part of the way still to go.
    void slideMenu(bool show, bool animated);

    std::shared_ptr<ui::ViewController> menu_;
    std::shared_ptr<GrabTab> tab_;
    std::shared_ptr<ui::View> overlay_;
    QPointer<ui::SwipeGestureRecognizer> menuSwipe_;
    ui::SwipeGestureRecognizer* overlaySwipe_ = nullptr;
    quint64 animationGeneration_ = 0;
    std::vector<fnd::ObserverToken> observations_;
    QRectF keyboardRect_;
    double lastDuration_ = 0;
    unsigned side_ = 0;
    unsigned orientationMask_ = 26;
    bool menuShown_ = false;
    bool grabTabHidden_ = false;
    bool keyboardPresent_ = false;
};

// Keyboard notices the container follows (posted on the default centre with the end frame, a
// QRectF, under kKeyboardFrameEndKey and the duration in seconds under kKeyboardAnimationDurationKey).
namespace KeyboardNotices {
inline constexpr auto kWillShow = u"UIKeyboardWillShowNotification";
inline constexpr auto kWillChangeFrame = u"UIKeyboardWillChangeFrameNotification";
inline constexpr auto kWillHide = u"UIKeyboardWillHideNotification";
inline constexpr auto kKeyboardFrameEndKey = u"UIKeyboardFrameEndUserInfoKey";
inline constexpr auto kKeyboardAnimationDurationKey = u"UIKeyboardAnimationDurationUserInfoKey";
} // namespace KeyboardNotices
