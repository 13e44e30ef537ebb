/*
 * Builds, logs and presents the alert that tells the user a move or delete was turned down. The
 * two public functions choose a title key and a message key by the message count and pass them to
 * present(), which does the rest. Nothing is stored between calls; the alert is handed back to the
 * caller.
 */
#include "ui/toolkit/OutboxRefusalAlerts.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace OutboxRefusalAlerts {

namespace {

// The keys are English texts that fnd::localized() looks up, so rewording one at a call site
// changes which entry is looked up. The log gets the localized texts, not the keys.
std::shared_ptr<ui::AlertController> present(ui::ViewController& presenter, const QString& titleKey,
                                             const QString& messageKey) {
    const QString title = fnd::localized(titleKey);
    const QString message = fnd::localized(messageKey);
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Close"_s), ui::AlertActionStyle::Default, {}));
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(presenter, alert);
    return alert;
}

} // namespace

std::shared_ptr<ui::AlertController>
showDidDenyMoveOperationBasedOnOutboxWithMessageCount(ui::ViewController& presenter, quint64 count) {
    if (count == 1)
        return present(presenter, u"Can't Move Message"_s,
                       u"You can't move this message while it's being replied to or forwarded."_s);
    return present(presenter, u"Can't Move Messages"_s,
                   u"You can't move these messages while they're being replied to or forwarded."_s);
}

std::shared_ptr<ui::AlertController>
showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(ui::ViewController& presenter, quint64 count) {
    if (count == 1)
        return present(presenter, u"Can't Delete Message"_s,
                       u"You can't delete this message while it's being replied to or forwarded."_s);
    return present(presenter, u"Can't Delete Messages"_s,
                   u"You can't delete these messages while they're being replied to or forwarded."_s);
}

} // namespace OutboxRefusalAlerts
