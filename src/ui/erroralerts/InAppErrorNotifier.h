// The alerts the user sees inside the application when the account controller or the outbox reports
// that the logged-on account is in trouble.
//
// The notifier observes the error notifications of NotificationDispatcher on the default centre
// (posted on the main queue). Eight of them show one shared alert with a fixed title and message;
// another error arriving while that alert, the password prompt or the checking alert is up is
// dropped, not queued. The authentication failure starts the password dialogue:
//
//   prompt ("Incorrect Password", one secure field, Cancel/OK) -- OK --> "Checking Password..."
//     (a spinner; the password is tried with an OPTIONS request of the account's engine)
//       accepted: the engines of both controllers take it and it is stored in the app vault;
//       rejected: "Incorrect Password"/Retry, then the prompt again;
//       not checkable: "Password validation failed." / Close, then the prompt again;
//       Cancel: the check is cancelled, nothing more is shown.
//   Cancel at the prompt clears the account's error state and its lock-screen notice.
//   An account without a user name gets "Cannot Get Mail" instead (Close clears the error state).
//
// Every alert shown is logged under "Vesquor.UserAlert" ("title: message"). What the dialogue needs of
// the store, the engines and the lock-screen notices comes in ErrorAlertServices. Main thread only.
// The mail client's start-up makes the one shared instance; the diagnostics tool makes none.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "ui/erroralerts/ErrorAlertServices.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>

class AsyncOperationHandle;
class CustomAlertView;
namespace ui {
class AlertView;
}

class InAppErrorNotifier {
public:
    // Title and message of a registered notification; none for a missing one.
    struct AlertTexts {
        std::optional<QString> title;
        std::optional<QString> message;
    };

    // Made once, with `services`, and kept for the process; a later call changes nothing.
    static void createSharedInstance(const ErrorAlertServices& services);

    // Observes every registered notification from now on (tests make their own).
    explicit InAppErrorNotifier(const ErrorAlertServices& services);
    ~InAppErrorNotifier();
    InAppErrorNotifier(const InAppErrorNotifier&) = delete;
    InAppErrorNotifier& operator=(const InAppErrorNotifier&) = delete;

    // Notification name -> texts; the authentication failure has none.
    static const QMap<QString, AlertTexts>& registeredNotificationMap();

    void receivedErrorNotification(const fnd::Notification& notification);
    // The alert views' delegate callback.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, qsizetype buttonIndex);

    // ---- The password dialogue ----
    void handleAuthenticationFailureWithAccountId(const QString& accountId);
    void validateAccountCredentialsWithUsername(const QString& username, const QString& domain,
                                                const QString& password, const QString& accountId);
    void clearSavedAccountData();

    // ---- Read by tests ----
    std::shared_ptr<ui::AlertView> genericErrorAlertView();
    std::shared_ptr<ui::AlertView> enterPasswordAlertView();
    std::shared_ptr<ui::AlertView> terminalPasswordErrorAlertView();
    std::shared_ptr<ui::AlertView> credentialsRejectedAlertView();
    std::shared_ptr<ui::AlertView> failedToCheckCredentialsAlertView();
    std::shared_ptr<CustomAlertView> checkingPasswordAlertView() const { return checkingPasswordAlertView_; }
    std::shared_ptr<AsyncOperationHandle> checkPasswordOperationHandle() const { return checkHandle_; }
    QString authFailedAccountId() const { return authFailedAccountId_; }
    QString authFailedUserName() const { return authFailedUserName_; }
    QString authFailedDomain() const { return authFailedDomain_; }

private:
    std::shared_ptr<ui::AlertView> makeDelegatedAlert(const QString& title, const QString& message,
                                                      const QString& cancelTitle, const QStringList& others);
    void showAndLog(ui::AlertView& alert, const QString& logMessage);
    void checkingAlertDismissedWithButtonIndex(qsizetype buttonIndex);
    void credentialCheckSucceeded(const std::shared_ptr<AsyncOperationHandle>& handle);
    void credentialCheckFailed(const std::shared_ptr<AsyncOperationHandle>& handle, bool authFailed);

    ErrorAlertServices services_;
    std::shared_ptr<ui::AlertView> genericErrorAlertView_;
    std::shared_ptr<ui::AlertView> enterPasswordAlertView_;
    std::shared_ptr<ui::AlertView> terminalPasswordErrorAlertView_;
    std::shared_ptr<ui::AlertView> credentialsRejectedAlertView_;
    std::shared_ptr<ui::AlertView> failedToCheckCredentialsAlertView_;
    std::shared_ptr<CustomAlertView> checkingPasswordAlertView_;
    std::shared_ptr<AsyncOperationHandle> checkHandle_;
    QString authFailedAccountId_;
    QString authFailedUserName_;
    QString authFailedDomain_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
