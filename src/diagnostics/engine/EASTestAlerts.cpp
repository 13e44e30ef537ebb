#include "diagnostics/engine/EASTestAlerts.h"

#include "diagnostics/engine/EASPolicies.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace {

QString alertsLocalized(const QString& key) {
    const QString text = fnd::localized(key);
    return text.isEmpty() ? key : text;
}

} // namespace

std::shared_ptr<AlertButton> AlertButton::alertButtonWithTitle(const QString& title,
                                                               ui::AlertActionStyle style,
                                                               ui::AlertAction::Handler action) {
    auto button = std::make_shared<AlertButton>();
    if (!action)
        action = [](ui::AlertAction&) {};
    button->alertAction =
        ui::AlertAction::actionWithTitle(title.isNull() ? QString(u""_s) : title, style, std::move(action));
    return button;
}

ui::ViewController* EASTestAlerts::visibleViewController(ui::ViewController* controller) {
    if (!controller)
        return nullptr;
    ui::ViewController* presented = controller->presentedViewController();
    if (!presented)
        return controller;
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(presented)) {
        // What its screens present, the container presents: follow that first.
        if (navigation->presentedViewController())
            return visibleViewController(navigation);
        const auto& stack = navigation->viewControllers();
        if (!stack.empty())
            return visibleViewController(stack.back().get());
    }
    return visibleViewController(presented);
}

std::shared_ptr<ui::AlertController>
EASTestAlerts::alertOnViewController(ui::ViewController* controller, const QString& title,
                                     const QString& message,
                                     const std::vector<std::shared_ptr<AlertButton>>& buttons) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        title.isNull() ? u""_s : title, message.isNull() ? u""_s : message, ui::AlertControllerStyle::Alert);
    if (buttons.empty()) {
        alert->addAction(ui::AlertAction::actionWithTitle(alertsLocalized(u"EASTestAlertOK"_s),
                                                          ui::AlertActionStyle::Cancel));
    } else {
        for (const auto& button : buttons) {
            if (button && button->alertAction)
                alert->addAction(button->alertAction);
        }
    }
    std::weak_ptr<ui::ViewController> weakController =
        controller ? controller->shared_from_this() : std::shared_ptr<ui::ViewController>();
    fnd::DispatchQueue::main()->async([weakController, alert] {
        const auto strong = weakController.lock();
        ui::ViewController* presenter = visibleViewController(strong.get());
        if (!presenter)
            return;
        logUserAlert(alert->title(), alert->message());
        presenter->presentViewController(alert, true);
    });
    return alert;
}

bool EASTestAlerts::checkCondition(bool condition, ui::ViewController* controller,
                                   const std::function<void()>& noAlert, const QString& title,
                                   const QString& message) {
    if (condition) {
        alertOnViewController(controller, alertsLocalized(title), alertsLocalized(message), {});
        return true;
    }
    if (noAlert)
        noAlert();
    return false;
}

QString EASTestAlerts::mailComposePolicyMessage() {
    return u"You will not be able to email Test Report after running the test. \n To enable sending report, "
           u"configure the ZUL policy \"Mail Redirection\" to \"Native Mail\""_s;
}

bool EASTestAlerts::checkForMailComposePolicyOnViewController(ui::ViewController* controller,
                                                              const std::function<void()>& noAlert) {
    return checkCondition(EASPolicies::dontAllowMailCompose(), controller, noAlert, u"AlertWarning"_s,
                          mailComposePolicyMessage());
}

bool EASTestAlerts::checkReachabilityOnViewController(ui::ViewController* controller,
                                                      const std::function<void()>& onReachable) {
    const auto reachability = fnd::Reachability::forInternetConnection();
    const bool unreachable =
        !reachability || reachability->currentStatus() == fnd::Reachability::Status::NotReachable;
    return checkCondition(unreachable, controller, onReachable, u"Connection Error"_s,
                          u"Your Internet access is not currently available."_s);
}
