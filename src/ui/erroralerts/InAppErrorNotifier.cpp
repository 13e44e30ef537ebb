/*
 * Turns error notifications into alerts and routes the dismissal of those alerts. The map of
 * registered names decides both what is observed and which texts are shown. Ordinary errors go to
 * one shared alert, while the authentication failure goes to the password dialogue, whose alerts
 * report back to alertViewDidDismissWithButtonIndex. That method tells them apart by address, so
 * the members must hold the alerts that are on screen. Closures that can outlive the notifier test
 * alive_ before using it.
 */
#include "ui/erroralerts/InAppErrorNotifier.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/erroralerts/CustomAlertView.h"
#include "ui/toolkit/AlertUtils.h"

namespace {

using Texts = InAppErrorNotifier::AlertTexts;

// The constructor observes each key, and receivedErrorNotification shows the texts of the value,
// so an entry here is all a new plain error needs. Texts are kept untranslated and localized when
// shown.
QMap<QString, Texts> buildNotificationMap() {
    using namespace NotificationDispatcher;
    auto name = [](const char16_t* n) { return QString::fromUtf16(n); };
    auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    QMap<QString, Texts> map;
    map.insert(name(kUntrustedServerCertificate),
               {some("Untrusted SSL Certificate"),
                some("Teku Mail cannot safely connect to the server. The server is not trusted.")});
    map.insert(name(kTooManyFoldersBeingSynced),
               {some("Cannot Get Mail"),
                some("Please go to Settings > Auto-Refresh and reduce the number of folders that you "
                     "have selected.")});
    // An empty second value leaves the message unset; the alert then shows the title with an empty
    // message.
    map.insert(name(kUnableToProvision), {some("Could Not Create Exchange Provisioning Profile"), {}});
    // Has no texts because the password dialogue brings its own, but the entry is needed: without
    // the key the notification would not be observed.
    map.insert(name(kAuthFailure), {{}, {}});
    map.insert(name(kAccessDenied), {some("Exchange Server Access Denied"), {}});
    map.insert(name(kSyncError), {some("Cannot Get Mail"), some("Please try again in a few minutes.")});
    map.insert(name(kTooManyDevicePartnerships),
               {some("Too Many Devices"),
                some("You have too many devices paired with Outlook.\nPlease remove unused devices and "
                     "try again.")});
    map.insert(name(kFailedToFetchClientCertificate),
               {some("Cannot Get Mail"), some("The client certificate is expired or revoked.")});
    map.insert(name(kSendMailError),
               {some("Can't Send Mail"),
                some("Your message has been moved to the Outbox. Please go to the Outbox and try again.")});
    return map;
}

} // namespace

void InAppErrorNotifier::createSharedInstance(const ErrorAlertServices& services) {
    // Kept for the process: the observers stay until the end.
    static InAppErrorNotifier* notifier = new InAppErrorNotifier(services);
    (void)notifier;
}

// Built on the first call and unchanged afterwards. Callers may keep iterators into it, as
// receivedErrorNotification does across separate calls.
const QMap<QString, InAppErrorNotifier::AlertTexts>& InAppErrorNotifier::registeredNotificationMap() {
    static const QMap<QString, AlertTexts> map = buildNotificationMap();
    return map;
}

// The services are copied, but the account controller and the notices inside are plain pointers
// and must outlive the notifier.
InAppErrorNotifier::InAppErrorNotifier(const ErrorAlertServices& services)
    : services_(services) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const QString& name : registeredNotificationMap().keys())
        center.addObserver(this, name, nullptr, [this](const fnd::Notification& notification) {
            // Uses this without an alive_ test; the destructor's removeObserver is what ends these
            // calls.
            receivedErrorNotification(notification);
        });
}

// The observers go first, since they hold a raw this. A result of the cancelled check that is
// still queued finds alive_ expired and returns.
InAppErrorNotifier::~InAppErrorNotifier() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (checkHandle_)
        checkHandle_->cancelOperation();
}

// Makes an alert, without showing it, whose dismissal comes to alertViewDidDismissWithButtonIndex.
// The caller must store it in the matching member, or the dismissal will not be recognised.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::makeDelegatedAlert(const QString& title,
                                                                      const QString& message,
                                                                      const QString& cancelTitle,
                                                                      const QStringList& others) {
    auto alert = std::make_shared<ui::AlertView>(title, message, cancelTitle, others);
    std::weak_ptr<int> alive = alive_;
    // The alert may outlive the notifier, so the weak token is tested before this is used.
    alert->didDismissWithButtonIndex = [this, alive](ui::AlertView& view, qsizetype index) {
        if (alive.lock())
            alertViewDidDismissWithButtonIndex(view, index);
    };
    return alert;
}

// Makes an empty alert if no error has come yet, so the result is not null. The next error shown
// replaces the member; a pointer fetched earlier then refers to the old alert.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::genericErrorAlertView() {
    if (!genericErrorAlertView_) {
        // Title and message are set for each error; no delegate.
        genericErrorAlertView_ =
            std::make_shared<ui::AlertView>(QString(), QString(), fnd::localized(QStringLiteral("Close")));
    }
    return genericErrorAlertView_;
}

// Makes a prompt without an account's address if none exists. An authentication failure replaces
// it with one of its own, so fetch it again after each failure.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::enterPasswordAlertView() {
    if (!enterPasswordAlertView_) {
        enterPasswordAlertView_ = makeDelegatedAlert(fnd::localized(QStringLiteral("Incorrect Password")),
                                                     QString(), fnd::localized(QStringLiteral("Cancel")),
                                                     {fnd::localized(QStringLiteral("OK"))});
        enterPasswordAlertView_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    }
    return enterPasswordAlertView_;
}

// Made on first use and kept, as its texts do not depend on the account. The two alerts below work
// the same way.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::terminalPasswordErrorAlertView() {
    if (!terminalPasswordErrorAlertView_)
        terminalPasswordErrorAlertView_ =
            makeDelegatedAlert(fnd::localized(QStringLiteral("Cannot Get Mail")),
                               fnd::localized(QStringLiteral(
                                   "Please change your account password to continue using Teku Mail.")),
                               fnd::localized(QStringLiteral("Close")), {});
    return terminalPasswordErrorAlertView_;
}

// Retry is the cancel button and the only one; dismissing the alert leads back to the prompt.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::credentialsRejectedAlertView() {
    if (!credentialsRejectedAlertView_)
        credentialsRejectedAlertView_ = makeDelegatedAlert(
            fnd::localized(QStringLiteral("Incorrect Password")),
            fnd::localized(QStringLiteral("Please resolve expired or locked passwords before continuing.")),
            fnd::localized(QStringLiteral("Retry")), {});
    return credentialsRejectedAlertView_;
}

// The whole text is the title, and the message is empty.
std::shared_ptr<ui::AlertView> InAppErrorNotifier::failedToCheckCredentialsAlertView() {
    if (!failedToCheckCredentialsAlertView_)
        failedToCheckCredentialsAlertView_ = makeDelegatedAlert(
            fnd::localized(QStringLiteral("Password validation failed.\nPlease try again later.")), QString(),
            fnd::localized(QStringLiteral("Close")), {});
    return failedToCheckCredentialsAlertView_;
}

void InAppErrorNotifier::showAndLog(ui::AlertView& alert, const QString& logMessage) {
    alert.show();
    logUserAlert(alert.title(), logMessage);
}

// An authentication failure takes the screen from the shared alert, while other errors give way to
// an alert that is already up. A name outside the map is ignored, which matters when this is
// called directly.
void InAppErrorNotifier::receivedErrorNotification(const fnd::Notification& notification) {
    TVN_LOG(TVNLOG_INFO, u"Received error notification with name=%@", notification.name);
    const auto found = registeredNotificationMap().find(notification.name);
    if (found == registeredNotificationMap().end())
        return;
    if (notification.name == QString::fromUtf16(NotificationDispatcher::kAuthFailure)) {
        // Has no dismissal callback, so taking it down has no further effect here.
        if (genericErrorAlertView_ && genericErrorAlertView_->isVisible())
            genericErrorAlertView_->dismissWithClickedButtonIndex(0, false);
        if (enterPasswordAlertView_ && enterPasswordAlertView_->isVisible() &&
            terminalPasswordErrorAlertView_ && terminalPasswordErrorAlertView_->isVisible())
            return;
        // A notification without the account id passes an empty string on to the account lookup.
        handleAuthenticationFailureWithAccountId(
            notification.userInfo.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey))
                .toString());
        return;
    }
    // Showing another error now would replace the member while its alert is on screen, and a later
    // authentication failure could no longer take that alert down.
    const bool busy = (genericErrorAlertView_ && genericErrorAlertView_->isVisible()) ||
                      (enterPasswordAlertView_ && enterPasswordAlertView_->isVisible()) ||
                      (checkingPasswordAlertView_ && checkingPasswordAlertView_->isVisible());
    if (busy)
        return;
    // The shared alert takes the texts of this error (it is made anew: an alert's texts are fixed).
    const auto& texts = found.value();
    const QString title = texts.title ? fnd::localized(*texts.title) : QString();
    const QString message = texts.message ? fnd::localized(*texts.message) : QString();
    genericErrorAlertView_ =
        std::make_shared<ui::AlertView>(title, message, fnd::localized(QStringLiteral("Close")));
    showAndLog(*genericErrorAlertView_, message);
}

// Compares the address of the alert with the members to find the step of the dialogue. An alert
// that no member holds any longer, such as a replaced prompt, matches nothing.
void InAppErrorNotifier::alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, qsizetype buttonIndex) {
    if (&alertView == enterPasswordAlertView_.get()) {
        if (buttonIndex == alertView.cancelButtonIndex()) {
            TVN_LOG(TVNLOG_INFO,
                    u"Auth failed alert view was cancelled - clearing auth state for accountId=%@",
                    authFailedAccountId_);
            // A copy, so both calls below get the same id even if the member changes in between.
            const QString accountId = authFailedAccountId_;
            if (services_.accountController)
                services_.accountController->clearAuthErrorStateForAccountId(accountId);
            if (services_.notices)
                services_.notices->cancelAuthFailedNotificationForAccountId(accountId);
            clearSavedAccountData();
            return;
        }
        ui::TextField* field = alertView.textFieldAtIndex(0);
        // Read before the field is emptied; the prompt object stays in its member and would
        // otherwise keep the typed password. Without a field the password is empty.
        const QString password = field ? field->text() : QString();
        if (field)
            field->setText(QString());
        validateAccountCredentialsWithUsername(authFailedUserName_, authFailedDomain_, password,
                                               authFailedAccountId_);
        return;
    }
    if (&alertView == failedToCheckCredentialsAlertView_.get() ||
        &alertView == credentialsRejectedAlertView_.get()) {
        // Reads the account again, so a user name changed in the meantime counts, and builds a new
        // prompt. This relies on the saved id, which a failed check leaves in place.
        handleAuthenticationFailureWithAccountId(authFailedAccountId_);
        return;
    }
    // Closing this alert ends the matter for now: there is no password to check, so only the
    // account's error state is cleared.
    if (&alertView == terminalPasswordErrorAlertView_.get() && services_.accountController)
        services_.accountController->clearAuthErrorStateForAccountId(authFailedAccountId_);
}
