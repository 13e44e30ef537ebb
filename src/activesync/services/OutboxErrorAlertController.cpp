/*
 * Maps a numeric send status to an alert kind and a text key, builds the matching alert and logs
 * it. The kind picks title and buttons: the plain and S/MIME kinds offer only Close, while the
 * mailbox-space kind adds an Empty button that starts the purge of the Deleted Items folder. The
 * purge runs asynchronously; its handle and the progress overlay are set once it has started and
 * cleared together by whichever callback arrives. A purge that cannot start or fails ends in a
 * second alert.
 */
#include "activesync/services/OutboxErrorAlertController.h"

#include "activesync/ascontroller/ASController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "ui/toolkit/AlertUtils.h"

using namespace Qt::StringLiterals;

namespace {

// Selects the builder in showOutboxErrorForOutboxErrorState; a new kind needs a case there too, or
// `alert` stays null and is dereferenced.
enum class OutboxAlertKind { Generic, SMime, EmptyDeletedItems };

struct OutboxAlertChoice {
    OutboxAlertKind kind;
    QString message; // the string-table key
};

// Gives a result for any number: a status without a case of its own, such as 5 or a negative one,
// gets the general text. Status 22 yields EmptyDeletedItems, which ends as the title "Can't Send
// Mail" with Empty and Close, whereas 36 stays Generic with Close alone.
OutboxAlertChoice outboxAlertForState(qint64 state) {
    using K = OutboxAlertKind;
    switch (state) {
    case 2:
        return {K::Generic, u"The server is not configured correctly."_s};
    case 3:
        return {K::Generic, u"A connection error occurred. Please try again later."_s};
    case 4:
    case 7:
        return {K::Generic, u"Login failure. Please check your password under your account settings."_s};
    case 6:
        return {K::Generic, u"A server error occurred. Please try again later."_s};
    case 8:
        return {K::Generic, u"Try Again"_s};
    case 9:
        return {K::Generic, u"The client certificate is expired or revoked."_s};
    case 10:
        return {K::SMime, u"Unable to sign message"_s};
    case 11:
        return {K::SMime, u"Unable to verify message"_s};
    case 12:
        return {K::SMime, u"Unable to encrypt message"_s};
    case 13:
        return {K::SMime, u"Unable to decrypt message"_s};
    case 14:
        return {K::SMime, u"SMimeCertificateExpiredForOutbox"_s};
    case 15:
        return {K::SMime, u"Certificate validation failed"_s};
    case 19:
        return {K::Generic, u"Teku Mail failed to attach a file to the outgoing message."_s};
    case 22:
        return {K::EmptyDeletedItems,
                u"To free up space, divide into smaller messages, remove attachments, or "
                u"empty your Deleted Items folder."_s};
    case 23:
        return {K::EmptyDeletedItems, u"To send your message, first empty your Deleted Items folder."_s};
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
        return {K::Generic, u"It doesn't meet your organization's security standards."_s};
    case 33:
        return {K::SMime, u"SMimeEmailAddressMismatchForOutbox"_s};
    case 34:
    case 35:
        return {K::SMime, u"SMimeInvalidCertificateForOutbox"_s};
    case 36:
        return {K::Generic,
                u"One or more attachments are too large. Try dividing into smaller files and sending "
                u"with separate messages."_s};
    case 37:
        return {K::Generic,
                u"The total size of all attachments is too large. Try sending attachments in separate "
                u"messages."_s};
    case 39:
        return {K::Generic,
                u"A recipient's address is not a valid e-mail address. Check the recipients and send "
                u"the message again."_s};
    default:
        return {K::Generic,
                u"Sorry, something went wrong. Please try again. If the problem persists, contact IT."_s};
    }
}

// Shared by the alerts whose only action is Close. They need no controller, which lets the generic
// and S/MIME builders be static.
std::shared_ptr<ui::AlertController> outboxAlertWithClose(const QString& title, const QString& message) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return alert;
}

} // namespace

// The private constructor rules out make_shared, hence the explicit new. Ownership by a shared_ptr
// matters: weak_from_this() yields an empty pointer for an object no shared_ptr owns, and the
// Empty button and the purge callbacks would then do nothing.
std::shared_ptr<OutboxErrorAlertController>
OutboxErrorAlertController::initWithAccountId(const QString& accountId,
                                              std::shared_ptr<ui::ViewController> viewController) {
    auto controller = std::shared_ptr<OutboxErrorAlertController>(new OutboxErrorAlertController());
    controller->accountId_ = accountId;
    controller->viewController_ = std::move(viewController);
    return controller;
}

void OutboxErrorAlertController::showAlert(const ui::AlertController& alert) {
    logUserAlert(alert.title(), alert.message());
}

std::shared_ptr<ui::AlertController>
OutboxErrorAlertController::genericSendFailureAlertControllerWithMessage(const QString& message) {
    return outboxAlertWithClose(fnd::localized(u"Can't Send Mail"_s), message);
}

std::shared_ptr<ui::AlertController>
OutboxErrorAlertController::smimeAlertControllerWithMessage(const QString& message) {
    return outboxAlertWithClose(fnd::localized(u"S/MIME Error"_s), message);
}

std::shared_ptr<ui::AlertController>
OutboxErrorAlertController::emptyDeletedItemsAlertControllerWithTitle(const QString& title,
                                                                      const QString& message) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    // A weak pointer, so an alert that is kept around does not keep the controller alive. Whoever
    // shows the alert has to hold the controller, or pressing Empty has no effect.
    const std::weak_ptr<OutboxErrorAlertController> weak = weak_from_this();
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Empty"_s), ui::AlertActionStyle::Destructive, [weak](ui::AlertAction&) {
            if (const auto controller = weak.lock())
                controller->purgeDeletedItemsFolderContentsForAccountId(
                    controller->accountId_, StoreStack::sharedInstance()->managedObjectContext());
        }));
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return alert;
}

std::shared_ptr<ui::AlertController>
OutboxErrorAlertController::showOutboxErrorForOutboxErrorState(std::optional<qint64> state) {
    // An absent status differs from an unknown number: the latter still gives an alert through the
    // default case.
    if (!state) {
        TVN_LOG(TVNLOG_ERROR, u"Need an error state in this function");
        return nullptr;
    }
    const auto choice = outboxAlertForState(*state);
    const QString message = fnd::localized(choice.message);
    std::shared_ptr<ui::AlertController> alert;
    switch (choice.kind) {
    case OutboxAlertKind::Generic:
        alert = genericSendFailureAlertControllerWithMessage(message);
        break;
    case OutboxAlertKind::SMime:
        alert = smimeAlertControllerWithMessage(message);
        break;
    case OutboxAlertKind::EmptyDeletedItems:
        alert = emptyDeletedItemsAlertControllerWithTitle(fnd::localized(u"Can't Send Mail"_s), message);
        break;
    }
    showAlert(*alert);
    return alert;
}

// Two failures are reported here directly, a missing folder and an operation that does not start;
// later ones come through the second callback. Neither direct path has opened the overlay, so
// neither dismisses it.
void OutboxErrorAlertController::purgeDeletedItemsFolderContentsForAccountId(
    const QString& accountId, const std::shared_ptr<store::ManagedObjectContext>& context) {
    const auto folder = Folder::deletedItemsFolderForAccountId(accountId, context);
    if (!folder) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find deleted items folder for accountId=%@", accountId);
        presentFailedToEmptyDeletedItemsAlertController();
        return;
    }
    // The callbacks may find the controller gone, in which case they skip even the log line.
    const std::weak_ptr<OutboxErrorAlertController> weak = weak_from_this();
    fnd::Error error;
    // The stored handle doubles as the start check below: null means the operation did not start,
    // and `error` is logged.
    emptyDeletedItemsOperationHandle_ = ASController::sharedInstance().emptyFolderContentsForFolderId(
        folder->folderId(), accountId, true,
        [weak](const auto&, const auto&) {
            const auto controller = weak.lock();
            if (!controller)
                return;
            TVN_LOG(TVNLOG_INFO, u"Successfully emptied deleted items folder");
            // Clearing the handle and overlay here relies on the callbacks arriving after this
            // method returns. Were one run inside the emptyFolderContentsForFolderId call, the
            // assignment would put the handle back and showProgressDialog() would open an overlay
            // with nothing left to close it.
            controller->emptyDeletedItemsOperationHandle_.reset();
            controller->dismissProgressDialog();
        },
        [weak](const auto&, const fnd::Error& failed) {
            const auto controller = weak.lock();
            if (!controller)
                return;
            TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                    u"Failed to empty deleted items folder."_s, failed.domain(),
                    static_cast<long>(failed.code()), QVariant(failed.userInfo()));
            controller->emptyDeletedItemsOperationHandle_.reset();
            controller->dismissProgressDialog();
            controller->presentFailedToEmptyDeletedItemsAlertController();
        },
        &error);
    if (!emptyDeletedItemsOperationHandle_) {
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to start purge of deleted items folder, error.domain=%@, error.code=%ld, "
                u"error.userInfo=%@",
                error.domain(), static_cast<long>(error.code()), QVariant(error.userInfo()));
        presentFailedToEmptyDeletedItemsAlertController();
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Starting to purge deleted items folder");
    showProgressDialog();
}

void OutboxErrorAlertController::showProgressDialog() {
    progressHUD_ = OutboxProgressOverlay{1, fnd::localized(u"Emptying Deleted Items folder"_s)};
}

void OutboxErrorAlertController::dismissProgressDialog() {
    progressHUD_.reset();
}

// Joins two separately localized sentences with a line break. The alert is recorded here and also
// returned; the purge ignores the result.
std::shared_ptr<ui::AlertController>
OutboxErrorAlertController::presentFailedToEmptyDeletedItemsAlertController() {
    auto alert = outboxAlertWithClose(
        fnd::localized(u"Can't Empty Folder"_s),
        fnd::localized(u"An error occurred while emptying your Deleted Items folder."_s) + u'\n' +
            fnd::localized(u"Please try again later."_s));
    showAlert(*alert);
    return alert;
}
