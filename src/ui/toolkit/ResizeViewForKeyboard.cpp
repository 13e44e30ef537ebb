/*
 * Two notifications drive the resizing: each passes through a handler that does nothing unless
 * listening, then sets the view's height and leaves its origin and width alone. Both static resize
 * functions measure in the coordinates of the view's superview, so callers convert first or the
 * function does it. The view and its screen are handled independently, and either may be unset.
 */
#include "ui/toolkit/ResizeViewForKeyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

ResizeViewForKeyboardController::~ResizeViewForKeyboardController() {
    // The registered handlers capture this as a raw pointer, so they must be gone before the
    // object is.
    removeObserver();
}

void ResizeViewForKeyboardController::addObserver() {
    // A second registration would run each handler twice per notification.
    if (listeningToEvents_)
        return;
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromUtf16(ui::kKeyboardDidShowNotification), nullptr,
                       [this](const fnd::Notification& n) { keyboardDidShow(n.userInfo); });
    center.addObserver(this, QString::fromUtf16(ui::kKeyboardWillHideNotification), nullptr,
                       [this](const fnd::Notification&) { keyboardWillHide(); });
    listeningToEvents_ = true;
}

void ResizeViewForKeyboardController::removeObserver() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(this, QString::fromUtf16(ui::kKeyboardDidShowNotification));
    center.removeObserver(this, QString::fromUtf16(ui::kKeyboardWillHideNotification));
    listeningToEvents_ = false;
}

void ResizeViewForKeyboardController::keyboardDidShow(const QVariantMap& userInfo) {
    if (!listeningToEvents_)
        return;
    const QRectF keyboard = ui::Keyboard::frameEnd(userInfo);
    // The view's frame is expressed in its superview, so the keyboard is converted there before
    // the two are compared.
    if (resizeView_ && resizeView_->superview())
        resizeViewForKeyboard(*resizeView_, resizeView_->superview()->convertRectFromView(keyboard, nullptr));
    if (auto* screen = dynamic_cast<ResizeForKeyboard*>(viewController_.get()))
        screen->keyboardDidShow(viewController_->view()->convertRectFromView(keyboard, nullptr));
}

void ResizeViewForKeyboardController::keyboardWillHide() {
    if (!listeningToEvents_)
        return;
    if (resizeView_ && viewController_)
        resizeViewForHiddenKeyboard(*resizeView_, *viewController_);
    if (auto* screen = dynamic_cast<ResizeForKeyboard*>(viewController_.get()))
        screen->keyboardWillHide();
}

void ResizeViewForKeyboardController::resizeViewForKeyboard(ui::View& view, const QRectF& keyboardRect) {
    // With the view at y 64 and the keyboard's top at y 400, the height becomes 336 and the bottom
    // lands on 400.
    const QRectF f = view.frame();
    view.setFrame(QRectF(f.x(), f.y(), f.width(), keyboardRect.y() - f.y()));
}

void ResizeViewForKeyboardController::resizeViewForHiddenKeyboard(ui::View& view,
                                                                  ui::ViewController& controller) {
    ui::NavigationController* navigation = controller.navigationController();
    // Without a navigation controller or a superview there is no bar position to measure against,
    // and the view keeps its current frame.
    if (!navigation || !view.superview())
        return;
    ui::Toolbar* toolbar = navigation->toolbar();
    // The toolbar's frame is in the navigation view's coordinates, not those of the resized view's
    // superview.
    const QRectF bar = navigation->view()->convertRectToView(toolbar->frame(), view.superview());
    const QRectF f = view.frame();
    view.setFrame(QRectF(f.x(), f.y(), f.width(), bar.y() - f.y()));
}
