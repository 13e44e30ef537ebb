// Window levels in one surface: a top-level widget over the main screen that holds several windows
// stacked by level (normal, status bar, alert; equal levels in the order added), drawn together, so
// that a window above another (a menu layer over the content) can let touches through.
//
// A window given a pass-through rule lets a touch fall to the windows below when the rule answers
// true for the widget the touch hit first (the deepest view under the finger, or the window itself):
// the press, and the moves and release that follow it, then go to what lies under the same point in
// the windows below (their own rules applied in turn). Views that ignore touches (hidden, no user
// interaction) are skipped as usual. A touch that nothing below takes is dropped. Wheel and
// touchpad scrolls (angle or pixel deltas) pass the same way: one that first hit such a widget goes
// to the widget under the pointer in the windows below and up its superviews until one takes it
// (a scroll view); the later steps of a touchpad's scroll follow its first.
//
// When the desktop resizes the surface, the windows that covered it follow (Window::resizeFromDesktop);
// the others keep their frames. A back key that no window took goes back in the frontmost window
// that can (Window::goBack).
//
// Windows stay owned by their holders; the surface is only their Qt parent while they are in it and
// lets them go when it is destroyed. Main thread only.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Window;

inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

class WindowSurface : public QWidget {
public:
    // The application's one surface (made on first use, over the main screen's bounds).
    static WindowSurface& mainSurface();
    WindowSurface();
    ~WindowSurface() override;

    // Puts the window into the surface at its frame, above the windows of lower or equal level.
    void addWindow(const std::shared_ptr<Window>& window, double level = kWindowLevelNormal);
    void removeWindow(Window* window);
    std::optional<double> levelOfWindow(const Window* window) const;
    // Back to front.
    std::vector<Window*> windows() const;

    // Whether a touch that first hit `hit` (a widget of the window, or the window) goes below.
    using PassThroughRule = std::function<bool(Window& window, QWidget* hit)>;
    void setPassThroughRule(Window* window, PassThroughRule rule);

    // The widget a touch at the point (surface coordinates) reaches, pass-through rules applied; null
    // when it falls through every window.
    QWidget* widgetAt(const QPointF& point) const;
    // The widget Qt delivers a press at the point to first (before any rule).
    QWidget* firstHitAt(const QPointF& point) const;

    // All windows as drawn now (each laid out first), at the screen's scale.
    QImage snapshot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry;
    Entry* entryOf(const QWidget* widget) const;
    QWidget* hitBelow(const Entry* above, const QPoint& surfacePoint) const;
    // Whether an event at the point, delivered first to `receiver`, falls to the windows below.
    bool passesThrough(QWidget* receiver, const QPoint& surfacePoint) const;
    // Hands a wheel that falls through to what lies below; false when it stays with `receiver`.
    bool forwardWheel(QWidget* receiver, QWheelEvent& wheel);
    void restack();

    std::vector<std::unique_ptr<Entry>> entries_;
    QPointer<QWidget> redirectFrom_;
    QPointer<QWidget> redirectTo_;
    QPointer<QWidget> wheelFrom_;
    QPointer<QWidget> wheelTo_;
    bool forwarding_ = false;
};

} // namespace ui
