/*
 * Shows one alert around a content view of the caller's and reports its end through one handler. A
 * tap and a dismissal in code both end in finish, which takes the alert down at most once.
 * controller_ is the state all methods go by: set while the alert is up, null otherwise.
 */
#include "ui/erroralerts/CustomAlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QtCore/QDebug>

CustomAlertView::CustomAlertView(const QString& title, const QString& message,
                                 const QString& cancelButtonTitle)
    : title_(title)
    , message_(message)
    , cancelTitle_(cancelButtonTitle)
    , contentView_(std::make_shared<ui::View>(QRectF(0, 0, 238, 44))) {}

void CustomAlertView::showWithDismissHandler(DismissHandler handler) {
    if (controller_)
        return;
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    ui::ViewController* presenter = window ? window->rootViewController().get() : nullptr;
    while (presenter && presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    if (!presenter) {
        qWarning() << "CustomAlertView: no key window to show the alert in";
        return;
    }
    handler_ = std::move(handler);
    controller_ =
        ui::AlertController::alertControllerWithTitle(title_, message_, ui::AlertControllerStyle::Alert);
    controller_->setContentView(contentView_);
    if (!cancelTitle_.isEmpty()) {
        // The controller, which this object holds, keeps the action, so a shared pointer here
        // would be a cycle. weak_from_this needs an object owned by a shared_ptr.
        std::weak_ptr<CustomAlertView> weak = weak_from_this();
        controller_->addAction(ui::AlertAction::actionWithTitle(cancelTitle_, ui::AlertActionStyle::Cancel,
                                                                [weak](ui::AlertAction&) {
                                                                    if (auto self = weak.lock())
                                                                        self->finish(0, false);
                                                                }));
    }
    presenter->presentViewController(controller_, false);
    // A presentation that did not take place is undone: isVisible turns false and the handler is
    // dropped uncalled.
    if (!controller_->presentingViewController()) {
        controller_.reset();
        handler_ = nullptr;
    }
}

void CustomAlertView::dismissWithClickedButtonIndex(qsizetype index, bool) {
    finish(index, true);
}

void CustomAlertView::finish(qsizetype index, bool dismissInCode) {
    if (!controller_)
        return;
    // The handler may release the last outside reference to this object.
    auto keep = shared_from_this();
    // Emptied before the handler runs, so that a second finish returns early and the handler may
    // show the alert again.
    auto controller = std::move(controller_);
    controller_.reset();
    // A tap has dismissed the alert already.
    if (dismissInCode)
        controller->dismissViewControllerAnimated(false);
    auto handler = std::move(handler_);
    handler_ = nullptr;
    if (handler)
        handler(index);
}
