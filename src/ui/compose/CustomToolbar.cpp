/*
 * Lays buttons out from a bar's right edge and, in the keyboard form, refits the bar's height to
 * the device orientation when the keyboard is about to show. The offset rightButtonMargin_ starts
 * at the right margin and addButtonItem moves it on, so buttons stand from right to left in the
 * order they are added.
 */
#include "ui/compose/CustomToolbar.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"

CustomToolbar::CustomToolbar(double rightMargin)
    : ui::View(QRectF(0, 0, ui::Screen::mainScreen().bounds().width(), 44))
    , rightMargin_(rightMargin)
    , rightButtonMargin_(rightMargin) {}

std::shared_ptr<CustomToolbar> CustomToolbar::create(double rightMargin, bool forKeyboard) {
    // The constructor is private, so std::make_shared cannot call it.
    std::shared_ptr<CustomToolbar> bar(new CustomToolbar(rightMargin));
    bar->setBackgroundColor(ColorUtils::AppBackgroundColor());
    if (forKeyboard) {
        bar->separatorLine_ = std::make_shared<ui::View>(
            QRectF(0, 0, bar->frame().width(), ui::Screen::mainScreen().hairline()));
        bar->separatorLine_->setBackgroundColor(ColorUtils::separatorLineColor());
        bar->separatorLine_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        bar->addSubview(bar->separatorLine_);
        // The bar owns the observer's token, so the handler holds the bar weakly; a strong pointer
        // could keep both alive for good.
        std::weak_ptr<View> weak = bar;
        bar->keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(ui::kKeyboardWillShowNotification), nullptr, fnd::DispatchQueue::main(),
            [weak](const fnd::Notification&) {
                if (auto self = std::static_pointer_cast<CustomToolbar>(weak.lock()))
                    self->keyboardWillShow();
            });
    }
    return bar;
}

void CustomToolbar::keyboardWillShow() {
    const ui::DeviceOrientation orientation = DeviceUtils::orientation();
    const bool landscape = orientation == ui::DeviceOrientation::LandscapeLeft ||
                           orientation == ui::DeviceOrientation::LandscapeRight;
    const double height = landscape ? 32 : 44;
    const QRectF old = frame();
    // With y 100 and height 44 the bottom is 144; at height 32 the bar moves to y 112.
    setFrame(QRectF(old.x(), old.bottom() - height, old.width(), height));
}

void CustomToolbar::addButtonItem(const std::shared_ptr<ui::Button>& button) {
    button->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleHeight);
    // The width is read here once, so the button must be sized before it is added.
    const double width = button->frame().width();
    button->setFrame(QRectF(0, 0, width, frame().height()));
    button->setCenter(QPointF(frame().width() - rightButtonMargin_ - width / 2, frame().height() / 2));
    addSubview(button);
    // With margin 8 and widths 30 and 40 the offset runs 8, 54, 110, and widthWithButtons gives
    // 110 - 16 + 8 = 102.
    rightButtonMargin_ += width + 16;
}
