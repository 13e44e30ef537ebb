// The password dialogue of the notifier: the prompt, the credential check and its outcomes.
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "store/TKExchangeAccount.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/erroralerts/CustomAlertView.h"
#include "ui/erroralerts/InAppErrorNotifier.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ProgressViews.h"

namespace {

// Dismissal indexes of the checking alert after a failed check.
constexpr qsizetype kCheckRejectedIndex = -1;
// Both indexes are negative, so neither can be taken for the Cancel button at 0. CustomAlertView
// hands them to the dismiss handler unchanged.
constexpr qsizetype kCheckNotPossibleIndex = -2;

} // namespace

// Reads the account afresh from the store and saves its id, user name and domain for the later
// steps, which take them from the members. The user name then decides: with one, the user gets a
// prompt; without one, an alert that can only be closed. A missing context or account is logged
// and leaves the saved values as they were.
void InAppErrorNotifier::handleAuthenticationFailureWithAccountId(const QString& accountId) {
    const auto context = services_.mainContext ? services_.mainContext() : nullptr;
    const auto account = context ? TKExchangeAccount::findWithAccountId(accountId, context) : nullptr;
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Didn't find account with ID=%@", accountId);
        return;
    }
    authFailedAccountId_ = accountId;
    authFailedUserName_ = account->exchangeUsername();
    authFailedDomain_ = account->domain();
    const QString address = account->primarySMTPAddress();

    if (!authFailedUserName_.isEmpty()) {
        TVN_LOG(TVNLOG_INFO, u"Received auth failure with non zero length username");
        // With an address the message is this text, a line break and the address; without one it
        // is the text and a full stop.
        const QString ask = fnd::localized(QStringLiteral("Please enter your password"));
        const QString message = address.isEmpty() ? QString(ask + u'.') : QString(ask + u'\n' + address);
        // An alert's message is fixed once made: each failure gets a prompt of its own; one still up
        // (an earlier failure) goes without running the effects of its dismissal.
        if (enterPasswordAlertView_ && enterPasswordAlertView_->isVisible()) {
            // Left in place, the callback could take the Cancel branch of
            // alertViewDidDismissWithButtonIndex and clear the account data saved just above.
            enterPasswordAlertView_->didDismissWithButtonIndex = nullptr;
            enterPasswordAlertView_->dismissWithClickedButtonIndex(
                enterPasswordAlertView_->cancelButtonIndex(), false);
        }
        // The member must point to the alert on screen, because the dismissal callback recognises
        // the prompt by its address.
        enterPasswordAlertView_ = makeDelegatedAlert(fnd::localized(QStringLiteral("Incorrect Password")),
                                                     message, fnd::localized(QStringLiteral("Cancel")),
                                                     {fnd::localized(QStringLiteral("OK"))});
        enterPasswordAlertView_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
        enterPasswordAlertView_->show();
        // The log gets a fixed sentence, so the address in the message is not passed to it.
        logUserAlert(enterPasswordAlertView_->title(), QStringLiteral("Please enter your password."));
        if (services_.notices)
            services_.notices->presentAuthFailedNotificationForAccountId(accountId, address);
        return;
    }
    TVN_LOG(TVNLOG_INFO,
            u"Received auth failure with zero length username - user cannot set password from TekuMail");
    auto terminal = terminalPasswordErrorAlertView();
    terminal->show();
    logUserAlert(terminal->title(), terminal->message());
    if (services_.notices)
        services_.notices->presentAuthFailedNotificationForNoUsernameForAccountId(accountId, address);
}

// Starts the check and puts up the checking alert; the outcome arrives later on the main queue.
// Acceptance hands the password on and ends the dialogue. A failure dismisses the checking alert
// with a negative index, and checkingAlertDismissedWithButtonIndex picks the next alert from it.
void InAppErrorNotifier::validateAccountCredentialsWithUsername(const QString& username,
                                                                const QString& domain,
                                                                const QString& password,
                                                                const QString& accountId) {
    // Expires with the notifier. The callbacks test it before they touch any member, as they hold
    // only a raw this.
    std::weak_ptr<int> alive = alive_;
    // The handle is known only once the call returns; callbacks find it through this cell (weak: the
    // handle's request holds the callbacks).
    auto cell = std::make_shared<std::weak_ptr<AsyncOperationHandle>>();
    fnd::Error error;
    if (!services_.accountController) {
        // With no current handle, callbacks of an earlier check find nothing to match and return.
        checkHandle_.reset();
        auto failed = failedToCheckCredentialsAlertView();
        failed->show();
        logUserAlert(failed->title(), failed->message());
        return;
    }
    checkHandle_ = services_.accountController->checkDomainCredentials(
        username, domain, password, accountId,
        [this, alive, cell, username, domain, password,
         accountId](const std::shared_ptr<void>&, const std::shared_ptr<ServerCapabilities>&) {
            // Queueing on the main queue also settles the order: even if the check ended before
            // checkDomainCredentials returned, this block runs after the cell has been filled
            // below.
            fnd::DispatchQueue::main()->async([this, alive, cell, username, domain, password, accountId] {
                if (!alive.lock())
                    return;
                if (!checkHandle_ || cell->lock() != checkHandle_)
                    return; // cancelled or replaced
                TVN_LOG(TVNLOG_INFO, u"Successfully validated password");
                // Index 0 leads to the quiet branch of checkingAlertDismissedWithButtonIndex, so
                // no failure alert follows. The handler runs inside this call.
                if (checkingPasswordAlertView_)
                    checkingPasswordAlertView_->dismissWithClickedButtonIndex(
                        checkingPasswordAlertView_->cancelButtonIndex(), true);
                checkHandle_.reset();
                services_.accountController->changeCredentialsForEngineWithAccountId(accountId, username,
                                                                                     domain, password);
                if (services_.changeEwsCredentials)
                    services_.changeEwsCredentials(accountId, username, domain, password);
                fnd::Error saveError;
                // A failure to store is only logged; by now the engines have been given the new
                // password.
                if (!SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
                        authFailedAccountId_, password, &saveError))
                    TVN_LOG(TVNLOG_ERROR,
                            u"Failed to save password with error.domain=%@,error.code=%ld,error.userInfo=%@",
                            saveError.domain(), static_cast<long>(saveError.code()),
                            QVariant(saveError.userInfo()));
                // Comes last, because the vault call above still reads authFailedAccountId_.
                clearSavedAccountData();
            });
        },
        [this, alive, cell](const std::shared_ptr<void>&, const fnd::Error& failed) {
            // Worked out before the queueing, so the block carries a bool and not the error.
            const bool rejected = ErrorEasErrors::isAuthFailedError(failed);
            fnd::DispatchQueue::main()->async([this, alive, cell, rejected] {
                if (!alive.lock())
                    return;
                if (!checkHandle_ || cell->lock() != checkHandle_)
                    return;
                if (checkingPasswordAlertView_)
                    checkingPasswordAlertView_->dismissWithClickedButtonIndex(
                        rejected ? kCheckRejectedIndex : kCheckNotPossibleIndex, true);
            });
        },
        &error);
    *cell = checkHandle_;

    // No handle means no check is running and no callback to wait for, so the checking alert is
    // skipped. Closing the failure alert brings the prompt back.
    if (!checkHandle_) {
        auto failed = failedToCheckCredentialsAlertView();
        failed->show();
        logUserAlert(failed->title(), failed->message());
        return;
    }
    // A new object for each check, made by make_shared because showing it calls weak_from_this.
    checkingPasswordAlertView_ =
        std::make_shared<CustomAlertView>(fnd::localized(QStringLiteral("Checking Password...")), QString(),
                                          fnd::localized(QStringLiteral("Cancel")));
    ui::View& content = checkingPasswordAlertView_->contentView();
    auto spinner = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
    const QRectF bounds = content.bounds();
    // In bounds of 238 by 44 the centre is (119, 22), which puts the spinner at (119, 30).
    spinner->setCenter(QPointF(bounds.center().x(), bounds.center().y() + 8));
    content.addSubview(spinner);
    spinner->startAnimating();
    checkingPasswordAlertView_->showWithDismissHandler([this, alive](qsizetype index) {
        if (alive.lock())
            checkingAlertDismissedWithButtonIndex(index);
    });
    logUserAlert(checkingPasswordAlertView_->title(), QString());
}

// Receives the index the checking alert ended with: -1 for a rejected password, 0 for Cancel, and
// anything else, such as -2, for a check that could not be made.
void InAppErrorNotifier::checkingAlertDismissedWithButtonIndex(qsizetype buttonIndex) {
    if (buttonIndex == kCheckRejectedIndex) {
        auto rejected = credentialsRejectedAlertView();
        rejected->show();
        logUserAlert(rejected->title(), rejected->message());
        return;
    }
    if (buttonIndex == 0) {
        if (checkHandle_)
            checkHandle_->cancelOperation();
        // With the handle gone, a result already queued fails its comparison and is ignored.
        checkHandle_.reset();
        return;
    }
    auto failed = failedToCheckCredentialsAlertView();
    failed->show();
    logUserAlert(failed->title(), failed->message());
}

// Ends the dialogue by emptying the typed password and the saved account values. The retry alerts
// need authFailedAccountId_ to open the prompt again, so the failure paths must not call this. The
// prompt may not exist yet or may have no field.
void InAppErrorNotifier::clearSavedAccountData() {
    if (enterPasswordAlertView_)
        if (ui::TextField* field = enterPasswordAlertView_->textFieldAtIndex(0))
            field->setText(QString());
    authFailedDomain_.clear();
    authFailedUserName_.clear();
    authFailedAccountId_.clear();
}
