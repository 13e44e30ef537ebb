#include "ui/messageview/MessageViewServices.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/AlertUtils.h"

namespace {

void showRefusal(ui::ViewController& presenter, const char16_t* title, const char16_t* message) {
    const QString localizedTitle = fnd::localized(title);
    const QString localizedMessage = fnd::localized(message);
    logUserAlert(localizedTitle, localizedMessage);
    ViewControllerAlertController::presentAlertFromViewController(
        presenter,
        AlertControllerUtils::alertControllerWithCloseActionFromTitle(localizedTitle, localizedMessage));
}

} // namespace

MessageViewServices& MessageViewServices::shared() {
    static MessageViewServices services;
    return services;
}

MessageViewServices MessageViewServices::standard() {
    MessageViewServices services = shared();
    if (!services.showMoveRefusedByOutbox)
        services.showMoveRefusedByOutbox = &MessageViewServices::moveRefusedAlert;
    if (!services.showDeleteRefusedByOutbox)
        services.showDeleteRefusedByOutbox = &MessageViewServices::deleteRefusedAlert;
    return services;
}

void MessageViewServices::moveRefusedAlert(ui::ViewController& presenter, qsizetype messageCount) {
    if (messageCount == 1)
        showRefusal(presenter, u"Can't Move Message",
                    u"You can't move this message while it's being replied to or forwarded.");
    else
        showRefusal(presenter, u"Can't Move Messages",
                    u"You can't move these messages while they're being replied to or forwarded.");
}

void MessageViewServices::deleteRefusedAlert(ui::ViewController& presenter, qsizetype messageCount) {
    if (messageCount == 1)
        showRefusal(presenter, u"Can't Delete Message",
                    u"You can't delete this message while it's being replied to or forwarded.");
    else
        showRefusal(presenter, u"Can't Delete Messages",
                    u"You can't delete these messages while they're being replied to or forwarded.");
}
