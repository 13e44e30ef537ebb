/*
 * Draws an on/off switch and turns touches into value changes. A press starts tracking, moves set
 * the state live, and the release hands the final state to setNotifyOnValue, which sends the event
 * only when it differs from the last reported value. Two fields carry this: on_ is what is shown
 * and notifyOnValue_ is what targets were last told. Touch code that calls setOn must therefore
 * put notifyOnValue_ back afterwards, or the change would go unreported.
 */
#include "ui/toolkit/SwitchView.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {
constexpr QSizeF kPlainSwitchSize(51, 31);
}

SwitchView::SwitchView(const QRectF& frame)
    : ui::Control(frame) {
    notifyOnValue_ = false;
    // Only the origin of the given frame is kept; the size comes from the artwork or the plain
    // size.
    const QSizeF size =
        hasArtwork() ? QSizeF(backgroundBar()->frame().width(), knob()->frame().height()) : kPlainSwitchSize;
    setFrame(QRectF(frame.topLeft(), size));
    // The getters create the views on first use, and the bar goes in first so that the knob lies
    // over it. Both must exist before setOn, which uses them unchecked.
    addSubview(bar_ ? bar_ : (backgroundBar(), bar_));
    addSubview(knob_ ? knob_ : (knob(), knob_));
    setOn(false);
}

bool SwitchView::hasArtwork() const {
    return !ImageViewUtils::switchBackgroundImageView()->image().isNull() &&
           !ImageViewUtils::switchKnobImageView()->image().isNull();
}

ui::ImageView* SwitchView::backgroundBar() {
    if (!bar_) {
        bar_ = ImageViewUtils::switchBackgroundImageView();
        ImageViewUtils::setRenderModeForImage(*bar_, ui::ImageRenderingMode::AlwaysTemplate);
        bar_->setCenter(bounds().center());
        bar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin |
                                  ui::AutoresizingFlexibleBottomMargin);
    }
    return bar_.get();
}

ui::ImageView* SwitchView::knob() {
    if (!knob_)
        knob_ = ImageViewUtils::switchKnobImageView();
    return knob_.get();
}

// The knob touches the end it rests at. At the plain 51 by 31 size, k is 31, so in left-to-right
// layout on gives x = 51 - 15.5 = 35.5 and off gives 15.5; right-to-left swaps them.
QPointF SwitchView::knobCenter(bool on) const {
    const QRectF b = bounds();
    const double k = knob_ && !knob_->image().isNull() ? knob_->frame().width() : b.height();
    const bool atRight = on != DeviceRTLSupport::layoutDirectionNeedRTL();
    return {atRight ? b.width() - k / 2 : k / 2, b.height() / 2};
}

void SwitchView::layoutSubviews() {
    bar_->setCenter(bounds().center());
    knob_->setCenter(knobCenter(on_));
}

void SwitchView::setOn(bool on, bool /*animated*/) {
    on_ = on;
    bar_->setTintColor(on ? ColorUtils::AppPrimaryActionColor() : ColorUtils::AppDisabledActionColor());
    knob_->setHighlighted(on);
    knob_->setCenter(knobCenter(on));
    accessibilityValue_ = fnd::localized(on ? QStringLiteral("On") : QStringLiteral("Off"));
    // A state set by code counts as reported, with or without animation, so that the next touch
    // compares against what is shown.
    notifyOnValue_ = on;
    update();
}

void SwitchView::setEnabled(bool enabled) {
    ui::Control::setEnabled(enabled);
    // The bar paled (the knob stays opaque over it), so that a switch that cannot change never
    // looks as if it could.
    bar_->setAlpha(enabled ? 1.0 : kDisabledAlpha);
    update();
}

void SwitchView::setOn(bool on) {
    setOn(on, false);
}

void SwitchView::setNotifyOnValue(bool value) {
    if (value == notifyOnValue_)
        return;
    // Stored before sending, so a target that calls setOn from its handler has its value kept as
    // the reported one.
    notifyOnValue_ = value;
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

// A tap from off keeps false as reported while on_ becomes true, so the event goes out. A drag out
// and back ends equal to the reported value and sends nothing.
void SwitchView::completeTracking() {
    if (!swipedToSet_) {
        const bool reported = notifyOnValue_;
        setOn(!on_, true);
        notifyOnValue_ = reported;
    }
    setNotifyOnValue(on_);
}

void SwitchView::mousePressEvent(QMouseEvent* event) {
    ui::Control::mousePressEvent(event);
    if (!isEnabled())
        return;
    swipedToSet_ = false;
    tracking_ = true;
    event->accept();
}

void SwitchView::mouseMoveEvent(QMouseEvent* event) {
    ui::Control::mouseMoveEvent(event);
    if (!tracking_)
        return;
    const double x = event->position().x() + bounds().x();
    const double half = bounds().width() / 2;
    // The exact middle counts as off in both layout directions.
    const bool on = DeviceRTLSupport::layoutDirectionNeedRTL() ? x < half : x > half;
    const bool reported = notifyOnValue_;
    setOn(on, true);
    notifyOnValue_ = reported;
    // After any move, the release keeps the side last under the finger instead of toggling.
    swipedToSet_ = true;
}

void SwitchView::mouseReleaseEvent(QMouseEvent* event) {
    ui::Control::mouseReleaseEvent(event);
    if (!tracking_)
        return;
    tracking_ = false;
    completeTracking();
}

void SwitchView::drawRect(QPainter& painter, const QRectF& rect) {
    if (!bar_->image().isNull() && !knob_->image().isNull())
        return;
    // The plain look: a rounded bar in the state's colour and a white knob.
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = rect.height();
    painter.setPen(Qt::NoPen);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledAlpha);
    painter.setBrush(on_ ? ColorUtils::AppPrimaryActionColor() : ColorUtils::AppDisabledActionColor());
    painter.drawRoundedRect(rect, h / 2, h / 2);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::white);
    const QPointF c = knobCenter(on_);
    painter.drawEllipse(c, h / 2 - 2, h / 2 - 2);
}
