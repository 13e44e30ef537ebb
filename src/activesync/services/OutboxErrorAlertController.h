// OutboxErrorAlertController: turns the send error of a message stuck in the outbox into a user
// alert (title, a message chosen by the send status, the actions the user can take). A full mailbox
// or an exceeded send quota offers to empty the Deleted Items folder, which the controller runs on
// the server with a progress overlay, reporting a failure with a second alert.
//
// Alerts are not put on the screen here: every alert built is recorded under the log module
// "Vesquor.UserAlert" ("%@: %@", title and message), and that is the whole of showing it. The
// overlay likewise is only kept as state. Main thread only; the emptying's callbacks arrive on the
// main queue.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/AlertController.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class AsyncOperationHandle;
namespace store {
class ManagedObjectContext;
}

// The overlay shown while the Deleted Items folder is emptied.
struct OutboxProgressOverlay {
    int style = 1;
    QString detailsText;
};

class OutboxErrorAlertController : public std::enable_shared_from_this<OutboxErrorAlertController> {
public:
    static std::shared_ptr<OutboxErrorAlertController>
    initWithAccountId(const QString& accountId, std::shared_ptr<ui::ViewController> viewController);

    QString accountId() const { return accountId_; }
    const std::shared_ptr<ui::ViewController>& viewController() const { return viewController_; }
    const std::optional<OutboxProgressOverlay>& progressHUD() const { return progressHUD_; }
    const std::shared_ptr<AsyncOperationHandle>& emptyDeletedItemsOperationHandle() const {
        return emptyDeletedItemsOperationHandle_;
    }

    // The alert for the message's (or conversation's) outbox error state; null when none was built.
    template <typename MessageData>
    std::shared_ptr<ui::AlertController> showOutboxErrorForMessageData(const MessageData& data) {
        const auto state = data.outboxErrorState();
        return showOutboxErrorForOutboxErrorState(state ? std::optional<qint64>(*state) : std::nullopt);
    }
    // Builds the alert for the send status and shows (records) it; nothing for no state.
    std::shared_ptr<ui::AlertController> showOutboxErrorForOutboxErrorState(std::optional<qint64> state);

    static std::shared_ptr<ui::AlertController>
    genericSendFailureAlertControllerWithMessage(const QString& message);
    static std::shared_ptr<ui::AlertController> smimeAlertControllerWithMessage(const QString& message);
    // "Empty" (destructive: empties the account's Deleted Items folder), then "Close".
    std::shared_ptr<ui::AlertController> emptyDeletedItemsAlertControllerWithTitle(const QString& title,
                                                                                   const QString& message);

    // ---- Deleted Items ----
    void
    purgeDeletedItemsFolderContentsForAccountId(const QString& accountId,
                                                const std::shared_ptr<store::ManagedObjectContext>& context);
    void showProgressDialog();
    void dismissProgressDialog();
    std::shared_ptr<ui::AlertController> presentFailedToEmptyDeletedItemsAlertController();

private:
    OutboxErrorAlertController() = default;
    static void showAlert(const ui::AlertController& alert);

    QString accountId_;
    std::shared_ptr<ui::ViewController> viewController_;
    std::optional<OutboxProgressOverlay> progressHUD_;
    std::shared_ptr<AsyncOperationHandle> emptyDeletedItemsOperationHandle_;
};
