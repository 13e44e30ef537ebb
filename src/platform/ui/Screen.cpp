/*
 * Answers for the screen's size and scale by falling through a list of sources, with an explicitly
 * set value first. The rounding helpers at the end use that scale to snap lengths to whole device
 * pixels.
 */
#include "platform/ui/Screen.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <cmath>

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

QRectF Screen::bounds() const {
    if (size_)
        return QRectF(QPointF(), *size_);
    if (followed_ && !followedSize_.isEmpty())
        return QRectF(QPointF(), followedSize_);
    return launchBounds();
}

// Passes over the followed window, so resizing it does not alter this size. "768x1024" gives 768
// by 1024; text without exactly two positive numbers below 10000 gives 375 by 667.
QRectF Screen::launchBounds() const {
    if (size_)
        return QRectF(QPointF(), *size_);
    const QString text = qEnvironmentVariable("VESQUOR_SCREEN_SIZE");
    const auto parts = text.split(u'x');
    if (parts.size() == 2) {
        bool okW = false, okH = false;
        const double w = parts[0].toDouble(&okW), h = parts[1].toDouble(&okH);
        if (okW && okH && w > 0 && h > 0 && w < 10000 && h < 10000)
            return QRectF(0, 0, w, h);
    }
    return QRectF(0, 0, 375, 667);
}

double Screen::scale() const {
    if (scale_)
        return *scale_;
    bool ok = false;
    const double env = qEnvironmentVariable("VESQUOR_SCREEN_SCALE").toDouble(&ok);
    // A value outside 1 to 4, or not a number, is ignored and the primary screen's ratio is used,
    // raised to at least 1.
    if (ok && env >= 1 && env <= 4)
        return env;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::max(1.0, screen->devicePixelRatio());
    return 1.0;
}

void Screen::setBounds(std::optional<QSizeF> size) {
    size_ = size;
}

void Screen::followWindow(QWidget* window, const QSizeF& size) {
    followed_ = window;
    followedSize_ = size;
}

void Screen::setScale(std::optional<double> scale) {
    scale_ = scale;
}

// At scale 2, 10.3 becomes 20.6 pixels, floored to 20, so 10; ceilToScale gives 10.5.
double floorToScale(double length) {
    const double scale = Screen::mainScreen().scale();
    return std::floor(length * scale) / scale;
}

double ceilToScale(double length) {
    const double scale = Screen::mainScreen().scale();
    return std::ceil(length * scale) / scale;
}

} // namespace ui
