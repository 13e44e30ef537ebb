#include "ui/home/MenuSupport.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "ui/toolkit/ButtonUtils.h"

#include <QtGui/QPainter>

namespace homemenu {

QString localized(const QString& key) {
    const QString text = fnd::Bundle::mainBundle().localizedString(key, QString());
    return text.isEmpty() ? key : text;
}

SpinningButton::SpinningButton(ui::ButtonType type)
    : ui::Button(type) {}

SpinningButton::~SpinningButton() = default;

void SpinningButton::setRotating(bool rotating) {
    if (rotating == rotating_)
        return;
    rotating_ = rotating;
    if (rotating) {
        animation_ = std::make_unique<QVariantAnimation>();
        animation_->setStartValue(0.0);
        animation_->setEndValue(360.0);
        animation_->setDuration(1000);
        animation_->setLoopCount(-1);
        QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, animation_.get(),
                         [this](const QVariant& value) {
                             angle_ = value.toDouble();
                             update();
                         });
        animation_->start();
    } else if (animation_) {
        // One last turn: the loop ends with the current one.
        animation_->setLoopCount(animation_->currentLoop() + 1);
        QObject::connect(animation_.get(), &QVariantAnimation::finished, animation_.get(), [this] {
            angle_ = 0;
            update();
        });
    }
}

void SpinningButton::drawRect(QPainter& painter, const QRectF& rect) {
    if (angle_ == 0) {
        ui::Button::drawRect(painter, rect);
        return;
    }
    painter.save();
    const QPointF c = bounds().center();
    painter.translate(c);
    painter.rotate(angle_);
    painter.translate(-c);
    ui::Button::drawRect(painter, rect);
    painter.restore();
}

void VerticalLabel::drawRect(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    painter.save();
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
    button->setAccessibilityLabel(localized(QStringLiteral("Refresh mail")));
    button->setAccessibilityIdentifier(identifier);
    return button;
}

std::shared_ptr<ui::Button> makeSettingsButton(std::function<void()> action, const QString& identifier) {
    auto button = ButtonUtils::settingsButtonWithTarget(std::move(action));
    ButtonUtils::sizeForTouchGuidelines(*button);
    button->setAccessibilityLabel(localized(QStringLiteral("Settings")));
    button->setAccessibilityIdentifier(identifier);
    return button;
}

} // namespace homemenu
