/*
 * Decides whether a composed message may go to the outbox, asking or refusing along the way. A
 * press of Send enters sendMessageValidating with both optional checks on; it looks at recipients,
 * address form, subject and attachment sizes in that order, and stops at the first one that raises
 * an alert. An alert the user may overrule calls the same function again with that check switched
 * off, so nothing is remembered between passes and the remaining checks run on the screen's
 * current state. Only a pass that clears them all reaches handOffToOutbox, directly or through the
 * download sheet.
 */
#include "ui/compose/SendChecks.h"

#include "activesync/setup/ActiveSyncPolicyManager.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mime/Address.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/OutboxHandOff.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/ArrayUtils.h"
#include "util/ReachabilityUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace compose {

namespace {

using Attachments = NewMessageViewController::Attachments;
using Retry = std::function<void(NewMessageViewController& screen)>;

// An action whose handler holds the screen weakly.
std::shared_ptr<ui::AlertAction> retryAction(NewMessageViewController& screen, const QString& title,
                                             Retry retry) {
    // The alert can outlive the screen, so the handler locks a weak reference and does nothing
    // once the screen is gone. The static cast holds because the pointer was taken from a
    // NewMessageViewController.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    return ui::AlertAction::actionWithTitle(
        title, ui::AlertActionStyle::Default, [weak, retry = std::move(retry)](ui::AlertAction&) {
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                retry(*self);
        });
}

// The title and logMessage go to the log, not the alert's own message, so a caller whose message
// holds user data passes a text without it.
void present(NewMessageViewController& screen, const std::shared_ptr<ui::AlertController>& alert,
             const QString& logMessage) {
    logUserAlert(alert->title(), logMessage);
    ViewControllerAlertController::presentAlertFromViewController(screen, alert);
}

void presentNoRecipientsAlertController(NewMessageViewController& screen) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"No Recipients"_s), fnd::localized(u"Enter at least one recipient."_s),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    present(screen, alert, alert->message());
}

void presentInvalidAddressAlertControllerForEmailAddress(NewMessageViewController& screen,
                                                         const QString& address) {
    // Kept apart from the address so that this half alone can be logged. Both values go into one
    // arg call, which fills the places in a single pass: a "%2" typed within the address stays as
    // it is.
    const QString rest =
        fnd::localized(u"doesn't seem to be an actual address. Do you still want to send the message?"_s);
    // The address is shown, not logged.
    auto alert = ui::AlertController::alertControllerWithTitle(fnd::localized(u"Invalid Address"_s),
                                                               u"\"%1\" %2"_s.arg(address, rest),
                                                               ui::AlertControllerStyle::Alert);
    // Goes on with the address check off but the subject check on, so a message that also lacks a
    // subject still raises that question next.
    alert->addAction(retryAction(screen, fnd::localized(u"Send"_s), [](NewMessageViewController& self) {
        sendMessageValidating(self, false, true);
    }));
    AlertControllerUtils::addDefaultCancelAction(*alert);
    present(screen, alert, rest);
}

void presentEmptySubjectAlertController(NewMessageViewController& screen) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Send message with no subject?"_s), QString(), ui::AlertControllerStyle::Alert);
    // Both flags are off here: the address question was passed or answered before this alert could
    // appear, and asking it again would loop the user between the two alerts.
    alert->addAction(retryAction(screen, fnd::localized(u"Send"_s), [](NewMessageViewController& self) {
        sendMessageValidating(self, false, false);
    }));
    AlertControllerUtils::addDefaultCancelAction(*alert);
    present(screen, alert, QString());
}

// Takes the untranslated text and localizes it here, unlike the sheet below, whose title arrives
// already localized. The alert offers no way to send regardless.
void presentCannotSendAlert(NewMessageViewController& screen, const QString& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Can't Send Mail"_s), fnd::localized(message), ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    present(screen, alert, alert->message());
}

void showSendingAttachmentsActionSheetWithTitle(NewMessageViewController& screen, const QString& title) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(title, QString());
    sheet->viewController = screen.weak_from_this();
    // The sheet's handler skips sendMessageValidating, since the sheet is shown only after every
    // check has passed.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    auto action = CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Download and Send"_s), CustomActionSheetAction::StyleDefault,
        [weak](CustomActionSheetAction&) {
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                handOffToOutbox(*self);
        });
    action->animateDismiss = false;
    action->handleAfterDismiss = true;
    sheet->addAction(action);
    // The bar button is the anchor only off the phone and inside a navigation controller;
    // otherwise the sheet covers the navigation's view, or the screen's own when there is none.
    ui::NavigationController* navigation = screen.navigationController();
    if (DeviceUtils::iPhone() || !navigation)
        sheet->showInView(navigation ? *navigation->view() : *screen.view());
    else
        sheet->showFromBarButtonItem(*screen.sendBarButtonItem(), true);
}

struct TypedAddress {
    QString emailAddress;
};

// The row's recipients' addresses as the outgoing message will hold them (trimmed); no address rows
// are made in the store for a check.
std::vector<TypedAddress> rowAddresses(TokenCell* cell) {
    // A missing row gives an empty list, which the caller treats like a row without recipients.
    std::vector<TypedAddress> addresses;
    if (cell)
        for (const auto& token : cell->tokenField()->tokens())
            if (token)
                addresses.push_back({token->recipient().emailAddress().trimmed()});
    return addresses;
}

} // namespace

void onSendButtonPressed(NewMessageViewController& screen) {
    sendMessageValidating(screen, true, true);
}

void sendMessageValidating(NewMessageViewController& screen, bool checkAddresses, bool checkSubject) {
    // The order of the rows decides which bad address is named first: To, then Cc, then Bcc.
    TokenCell* const rows[] = {screen.toTokenFieldCell(), screen.ccTokenCell(), screen.bccTokenCell()};
    // Must come before the addresses are read, because rowAddresses sees only tokens and not text
    // still standing in a field.
    for (TokenCell* cell : rows)
        if (cell)
            cell->tokenField()->tokenizeText();
    std::vector<std::vector<TypedAddress>> addresses;
    for (TokenCell* cell : rows)
        addresses.push_back(rowAddresses(cell));
    // One recipient in any row is enough, so a message with Bcc alone passes. This check has no
    // flag and runs on each retry too.
    if (std::all_of(addresses.begin(), addresses.end(), [](const auto& list) { return list.empty(); })) {
        presentNoRecipientsAlertController(screen);
        return;
    }
    // Only the first bad address is named. With two bad ones, Send in the alert turns the whole
    // check off, and the second is never shown.
    if (checkAddresses)
        for (const auto& list : addresses) {
            std::optional<QString> invalid = ArrayUtils::firstInvalidEmailAddress(list);
            // The message writer's own rule besides: one value is one mailbox address (a value
            // holding a second one is named here, not refused later by the outbox).
            for (auto it = list.begin(); !invalid && it != list.end(); ++it)
                if (!Address::isSingleMailboxAddress(it->emailAddress))
                    invalid = it->emailAddress;
            if (invalid) {
                presentInvalidAddressAlertControllerForEmailAddress(screen, *invalid);
                return;
            }
        }
    if (checkSubject && screen.subjectText().isEmpty()) {
        presentEmptySubjectAlertController(screen);
        return;
    }

    // Worked out once and used for both the size check and the download prompt, so the two agree
    // on whether the server supplies the original's attachments.
    const bool smart = shouldUseSmartOperation(smartOperationInputs(screen));
    const Attachments attachments = resultantFileAttachments(
        screen.localMessageAttachments(), screen.messageType(), screen.message().get(), smart);
    std::vector<AttachmentSizes> sizes;
    // The file's size once it is on the device; before, the server's estimate (the stored client
    // size is 0 until then and would let any attachment pass).
    for (const auto& attachment : attachments)
        sizes.push_back(AttachmentSizes{attachment->downloadDidCompleteSucessfullyValue()
                                            ? std::optional<qint64>(attachment->clientSizeValue())
                                            : std::nullopt,
                                        attachment->estimatedDataSizeValue()});
    // Without an account there is no policy to ask, and the sizes count as acceptable.
    const unsigned outcome = screen.account()
                                 ? ActiveSyncPolicyManager::maxAttachmentSizePolicyOutcomeForFileAttachments(
                                       sizes, *screen.account())
                                 : AttachmentSizeAllOK;
    switch (outcome) {
    case AttachmentSizeSumExceeds:
        presentCannotSendAlert(screen,
                               u"The total size of all attachments is too large. Try sending attachments "
                               u"in separate messages."_s);
        return;
    case AttachmentSizeIndividualFileExceeds:
        presentCannotSendAlert(screen,
                               u"One or more attachments are too large. Try dividing into smaller files "
                               u"and sending with separate messages."_s);
        return;
    case AttachmentSizeAllOK:
        break;
    // An outcome without its own case stops the send, so a new one must be added above to let a
    // message through.
    default:
        return;
    }
    if (shouldPresentDownloadAttachmentPrompt(screen, smart))
        showSendingAttachmentsActionSheetWithTitle(
            screen, fnd::localized(u"Attachments need to be downloaded to send. Downloading attachments may "
                                   u"consume your data plan."_s));
    else
        handOffToOutbox(screen);
}

bool shouldPresentDownloadAttachmentPrompt(NewMessageViewController& screen, bool smart) {
    // The prompt is about the data plan only; on Wi-Fi the message goes straight to the outbox,
    // downloaded attachments or not.
    if (ReachabilityUtils::isOnWifi())
        return false;
    // Stays empty for anything but a forward, so the smart exception below then excuses nothing.
    const Attachments sourceAttachments = screen.message() && screen.messageType() == ComposeType::Forward
                                              ? screen.message()->fileAttachments()
                                              : Attachments{};
    // One attachment that needs fetching is enough. A smart forward carrying just the original's
    // undownloaded file gives false; add another undownloaded file that is not inline and not from
    // the original, and it gives true.
    return std::any_of(screen.localMessageAttachments().begin(), screen.localMessageAttachments().end(),
                       [&](const auto& attachment) {
                           if (!attachment || attachment->downloadDidCompleteSucessfullyValue() ||
                               attachment->isInlineValue())
                               return false;
                           // The server adds the forwarded message's own to a smart forward.
                           return !(smart && std::ranges::find(sourceAttachments, attachment) !=
                                                 sourceAttachments.end());
                       });
}

} // namespace compose
