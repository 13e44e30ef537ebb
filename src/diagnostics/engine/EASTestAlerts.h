// The diagnostics tool's alerts: one alert presented on whatever screen a controller shows on top,
// and the two standard pre-checks (the mail-compose policy, internet reachability) that decide
// between an alert and going on. Texts are looked up in the string table (the text itself when there
// is no entry); every alert shown is logged like the toolkit's alerts. Main thread only.
#pragma once

#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

// One button of an alert: the action it wraps.
class AlertButton {
public:
    // An empty title for a null one, an empty action for a null one.
    static std::shared_ptr<AlertButton> alertButtonWithTitle(const QString& title, ui::AlertActionStyle style,
                                                             ui::AlertAction::Handler action);
    std::shared_ptr<ui::AlertAction> alertAction;
};

namespace EASTestAlerts {

// An alert with the title and message (empty for null ones) and the buttons in order; with no
// button, one cancel-style "EASTestAlertOK" without action. Presented, animated, on a later turn of
// the main queue on visibleViewController(controller). Returns the alert.
std::shared_ptr<ui::AlertController>
alertOnViewController(ui::ViewController* controller, const QString& title, const QString& message,
                      const std::vector<std::shared_ptr<AlertButton>>& buttons);
// What the controller shows on top: following what it presents (into a navigation controller's
// last controller); the controller itself when it presents nothing.
ui::ViewController* visibleViewController(ui::ViewController* controller);
// When `condition` holds, the alert with the looked-up title and message and the default button;
// otherwise `noAlert` runs at once. Returns whether the alert was shown.
bool checkCondition(bool condition, ui::ViewController* controller, const std::function<void()>& noAlert,
                    const QString& title, const QString& message);
// The alert when the management policy forbids composing mail.
bool checkForMailComposePolicyOnViewController(ui::ViewController* controller,
                                               const std::function<void()>& noAlert);
// The alert when the internet cannot be reached.
bool checkReachabilityOnViewController(ui::ViewController* controller,
                                       const std::function<void()>& onReachable);

// The texts of the two pre-checks.
QString mailComposePolicyMessage();

} // namespace EASTestAlerts
