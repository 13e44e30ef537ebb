// A window: the top-level view, on the main screen's bounds, with a root view controller.
//
// On the desktop a top-level window can be resized by the user or the window manager: the window
// then takes the widget's new size as its frame (the key window's size becomes the main screen's,
// see Screen), tells its root controller and the controllers it presents
// (ViewController::viewWillTransitionToSize), and lays out again at once, as a tablet application
// does when split view resizes it. Once a top-level window shows, the desktop places it: setting
// its frame changes only its size.
//
// The window lays out its root controller's view over its whole bounds, keeps track of the first
// responder, and holds the views of presented controllers (see ViewController::presentViewController).
// While the first responder has an input view (a date picker in place of the keyboard) or an input
// accessory view, the window docks them at its bottom edge, the accessory above, at the window's
// width and their own heights (216 points for an input view without one), over everything else;
// they slide up and away in 0.25 s, and the keyboard notices go out with their frame as an
// on-screen keyboard's would (Keyboard).
// Views that a screen adds to the window itself (a full-window progress overlay) stay above
// everything added before them. Device motions (MotionEvent) reach the motion handlers, which do
// nothing here; subclasses override them.
//
// A back key (the platform's Back shortcut, Alt+Left here, or a keyboard's Back key) that no view
// took goes back: the screen in front is popped from its navigation controller as by the bar's back
// button (so it is asked shouldAllowClose and onClose first), unless its item hides the back button.
#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <QtGui/QImage>

class QKeyEvent;

namespace ui {

class MotionEvent;
class ViewController;
enum class EventSubtype : int;

// Posted with the window as its object when a window becomes the key window.
inline constexpr auto kWindowDidBecomeKeyNotification = u"UIWindowDidBecomeKeyNotification";

class Window : public View {
public:
    explicit Window(const QRectF& frame = Screen::mainScreen().bounds());
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Puts the controller's view over the window's bounds (and, when the window is shown, makes it
    // appear, the old root disappearing).
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    bool isVisibleWindow() const { return shown_; }

    View* firstResponder() const { return firstResponder_.lock().get(); }
    void setFirstResponder(View* view);
    // Docks the first responder's input views (or takes them away); called when the first
    // responder changes and by View::reloadInputViews.
    void updateInputViews();
    // The view holding the docked input views while they show, else null.
    View* inputViewHost() const { return inputHost_.get(); }

    // The window as drawn now (layout done first), at the screen's scale.
    QImage snapshot();

    void layoutSubviews() override;

    // What a resize by the desktop does (a top-level window calls it on its own; a window surface
    // for the windows that cover it): the size becomes the frame's (and, for the key window, the
    // screen's), the controllers hear of it, and the window lays out.
    void resizeFromDesktop(const QSizeF& size);

    // What a back key does; false when the screen in front has nothing to go back to (it is a
    // navigation root, an alert, or hides its back button).
    bool goBack();
    // Whether the key event is one of the back keys.
    static bool isBackKey(const QKeyEvent& event);

    // Device motions sent to the window (see MotionEvent).
    virtual void motionBegan(EventSubtype subtype, const MotionEvent& event);
    virtual void motionEnded(EventSubtype subtype, const MotionEvent& event);
    virtual void motionCancelled(EventSubtype subtype, const MotionEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ViewController> root_;
    std::weak_ptr<View> firstResponder_;
    std::shared_ptr<View> inputHost_;
    std::shared_ptr<View> dockedInput_;
    std::shared_ptr<View> dockedAccessory_;
    bool shown_ = false;
};

} // namespace ui
