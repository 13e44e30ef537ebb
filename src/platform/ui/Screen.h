// The main screen: its size in points and its scale (pixels per point).
//
// On the desktop the screen is the application's window. Its size, first match wins:
// - an explicit size (setBounds: tests, the application shell) — it wins over the window, so a
//   test that pins the screen keeps it whatever happens to its windows;
// - the size of the key window's top-level widget once the desktop or the user resized it
//   (followWindow, called by the window), for as long as that widget lives;
// - $VESQUOR_SCREEN_SIZE ("375x667") when set;
// - 375 x 667 points (a phone).
// The launch size is the same without the window: what the screen was before any window was
// resized (the idiom is decided on it, so resizing the window never turns a phone into a tablet).
// The scale is $VESQUOR_SCREEN_SCALE when set, else the device pixel ratio of Qt's primary screen.
// Tests and the application shell may override it.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>
#include <optional>

namespace ui {

class Screen {
public:
    static Screen& mainScreen();

    QRectF bounds() const;
    // The bounds before any window resize followed (explicit size, environment, default).
    QRectF launchBounds() const;
    double scale() const;
    // One pixel in points.
    double hairline() const { return 1.0 / scale(); }

    void setBounds(std::optional<QSizeF> size);
    void setScale(std::optional<double> scale);

    // The top-level widget of the key window now has `size`: the screen follows it while the
    // widget lives (an explicit size still wins).
    void followWindow(QWidget* window, const QSizeF& size);
    // The widget whose size the screen follows, or null.
    QWidget* followedWindow() const { return followed_.data(); }

private:
    std::optional<QSizeF> size_;
    std::optional<double> scale_;
    QPointer<QWidget> followed_;
    QSizeF followedSize_;
};

// The length floored to the screen's pixel grid.
double floorToScale(double length);
// The length rounded up to the screen's pixel grid.
double ceilToScale(double length);

} // namespace ui
