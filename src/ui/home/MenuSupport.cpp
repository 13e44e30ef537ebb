/*
 * Supplies the menus' two buttons and the custom drawing of a spinning button and a vertical
 * label. The spin is a chain of single turns, each started from the completion of the one before
 * for as long as rotating_ is set.
 */
#include "ui/home/MenuSupport.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "ui/toolkit/ButtonUtils.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

namespace homemenu {

SpinningButton::SpinningButton(ui::ButtonType type)
    : ui::Button(type) {}

double SpinningButton::angle() const {
    return ui::Animation::rotationOf(*this);
}

void SpinningButton::setRotating(bool rotating) {
    if (rotating == rotating_)
        return;
    rotating_ = rotating;
    // turning_ outlasts rotating_ until the current turn ends. Switching off and on again within
    // that second continues the running chain instead of starting a second one.
    if (rotating && !turning_)
        turn();
}

void SpinningButton::turn() {
    turning_ = true;
    ui::Animation::setRotation(*this, 0);
    // The animation may finish after the button is gone.
    QPointer<SpinningButton> self(this);
    ui::Animation(1.0, 0, QEasingCurve::Linear).rotation(*this, 360).start([self](bool) {
        if (!self)
            return;
        self->turning_ = false;
        if (self->rotating_)
            self->turn();
        else
            ui::Animation::setRotation(*self, 0);
    });
}

void SpinningButton::drawRect(QPainter& painter, const QRectF& rect) {
    const double angle = this->angle();
    // Both angles look the same as no rotation, so the painter is left untouched.
    if (angle == 0 || angle == 360) {
        ui::Button::drawRect(painter, rect);
        return;
    }
    painter.save();
    const QPointF c = bounds().center();
    // Moves the origin to the centre and back, so the button turns about its middle and not its
    // corner.
    painter.translate(c);
    painter.rotate(angle);
    painter.translate(-c);
    ui::Button::drawRect(painter, rect);
    painter.restore();
}

void VerticalLabel::drawRect(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    painter.save();
    // With the origin at the bottom left and a turn of -90 degrees, x runs up and y runs right. A
    // box 20 wide and 100 high thus gives the text a rectangle of 100 by 20.
    painter.translate(b.left(), b.bottom());
    painter.rotate(-90);
    painter.setFont(font().qfont());
    painter.setPen(textColor());
    painter.drawText(QRectF(0, 0, b.height(), b.width()), Qt::AlignCenter, text());
    painter.restore();
}

std::shared_ptr<SpinningButton> makeSyncButton(std::function<void()> action, const QString& identifier) {
    auto button = ButtonUtils::syncButtonWithTarget<SpinningButton>(std::move(action));
    ButtonUtils::sizeForTouchGuidelines(*button);
    button->setAccessibilityLabel(fnd::localized(QStringLiteral("Refresh mail")));
    button->setAccessibilityIdentifier(identifier);
    return button;
}

std::shared_ptr<ui::Button> makeSettingsButton(std::function<void()> action, const QString& identifier) {
    auto button = ButtonUtils::settingsButtonWithTarget(std::move(action));
    ButtonUtils::sizeForTouchGuidelines(*button);
    button->setAccessibilityLabel(fnd::localized(QStringLiteral("Settings")));
    button->setAccessibilityIdentifier(identifier);
    return button;
}

} // namespace homemenu
