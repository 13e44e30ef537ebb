/*
 * Draws a spinner whose timer advances a phase twelve steps a turn and asks for a repaint. The
 * phase only shifts which spoke is brightest; the spokes themselves stay put. Starting and
 * stopping control both the timer and the visibility.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QtGui/QPainter>
#include <cmath>

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : style_(style) {
    setUserInteractionEnabled(false);
    setStyle(style);
    // Matches the initial state: stopped, with hiding when stopped switched on.
    View::setHidden(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    // Replaces any colour set before, so a custom colour must be set after the style.
    color_ = style == ActivityIndicatorViewStyle::Gray ? QColor(Qt::gray) : QColor(Qt::white);
    setFrame(QRectF(frame().topLeft(), sizeThatFits({})));
    update();
}

void ActivityIndicatorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Takes effect at once only while stopped; during animation the flag waits for stopAnimating.
    if (!animating_)
        View::setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    View::setHidden(false);
    // 83 ms a step, about a second a turn. The phase isn't reset, so the spinner goes on from
    // where it stopped.
    timer_.start(1000 / 12);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    timer_.stop();
    if (hidesWhenStopped_)
        View::setHidden(true);
}

QSizeF ActivityIndicatorView::sizeThatFits(const QSizeF&) const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? QSizeF(37, 37) : QSizeF(20, 20);
}

void ActivityIndicatorView::drawRect(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(rect.width(), rect.height()) / 2;
    const QPointF c = rect.center();
    const double width = std::max(2.0, radius * 0.18);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = color_;
        // The spoke at the phase is faintest (0.25) and the one before it brightest. At phase 3,
        // spoke 3 gives 0/11 and spoke 2 gives 11/11. Adding 12 keeps the remainder from going
        // negative.
        spoke.setAlphaF(color_.alphaF() * (0.25 + 0.75 * (((i - phase_ + 12) % 12) / 11.0)));
        const double angle = i * M_PI / 6;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
        // The outer end stops half a pen width short, so the round cap just reaches the radius.
        painter.drawLine(c + dir * radius * 0.45, c + dir * (radius - width / 2));
    }
}

} // namespace ui
