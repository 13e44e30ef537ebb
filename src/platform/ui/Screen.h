// The main screen: its size in points and its scale (pixels per point).
//
// The size is that of the application's one window: $VESQUOR_SCREEN_SIZE ("375x667") when set,
// else 375 x 667 points (a phone). The scale is $VESQUOR_SCREEN_SCALE when set, else the device
// pixel ratio of Qt's primary screen. Tests and the application shell may override both.
#pragma once

#include <QtCore/QRectF>
#include <optional>

namespace ui {

class Screen {
public:
    static Screen& mainScreen();

    QRectF bounds() const;
    double scale() const;
    // One pixel in points.
    double hairline() const { return 1.0 / scale(); }

    void setBounds(std::optional<QSizeF> size);
    void setScale(std::optional<double> scale);

private:
    std::optional<QSizeF> size_;
    std::optional<double> scale_;
};

// The length floored to the screen's pixel grid.
double floorToScale(double length);
// The length rounded up to the screen's pixel grid.
double ceilToScale(double length);

} // namespace ui
