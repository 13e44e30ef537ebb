// The shared alerts of the screens.
//
// - AlertViewUtils: alert views shown at once (over the key window's topmost screen) and logged.
// - AlertControllerUtils: alert-style controllers built for the caller to present, and the three
//   standard buttons.
// - ViewControllerAlertController and ViewControllerURLErrors: the alert of one failure of a screen,
//   built, logged and presented from that screen (from the top of its presentation chain) when its
//   view is in a window; callers go on without waiting for it.
// - ApplicationUtils: the texts of a privacy refusal.
//
// Every alert shown to the user is logged under the module "Vesquor.UserAlert" at level 4 with
// "%@: %@", its title and message. Texts are looked up in the main bundle's strings with the English
// text as key and an empty default, so a missing translation shows the key. Main thread only.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/ui/AlertController.h"

#include <memory>
#include <optional>

// The resource a privacy refusal names.
enum PrivacyResource : int {
    PrivacyResourcePhotos = 0,
    PrivacyResourceCamera = 1,
    PrivacyResourceContacts = 2,
    PrivacyResourcePersonalCalendar = 3,
};

// The address that opens the application's own page of the desktop's settings.
inline constexpr auto kApplicationOpenSettingsURLString = u"app-settings:";

namespace ApplicationUtils {
// The localised title and message of a refusal of the resource; nothing for a value outside 0 to 3.
std::optional<QString> accessDeniedTitleForResource(int resource);
std::optional<QString> privacyAccessDeniedMessageForResource(int resource);
// The URL of kApplicationOpenSettingsURLString.
fnd::Url openSettingsUrl();
} // namespace ApplicationUtils

// Writes the line every alert shown to the user leaves in the log.
void logUserAlert(const QString& title, const QString& message);

namespace AlertViewUtils {

QString networkUnavailableErrorTitle();
QString networkUnavailableErrorMessage();
QString networkUnavailableErrorMessageWithWillRetryPrompt();

// Each shows an alert view at once (no delegate) and returns it (null when nothing was shown).
std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessageCancelButtonTitle(const QString& title,
                                                                              const QString& message,
                                                                              const QString& cancelTitle);
std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessage(const QString& title, const QString& message);
// Shows title and message, logs the log texts in their place.
std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessageLogTitleLogMessage(const QString& title,
                                                                               const QString& message,
                                                                               const QString& logTitle,
                                                                               const QString& logMessage);
// Nothing for no error. Code 1560 (several validation errors) reports the first detailed error.
// The title is the description, the message the recovery suggestion, else the failure reason;
// without a description the recovery suggestion is the title and there is no message.
std::shared_ptr<ui::AlertView> reportError(const std::optional<fnd::Error>& error);
std::shared_ptr<ui::AlertView> showNetworkUnavailableAlert();
std::shared_ptr<ui::AlertView> showNetworkUnavailableAlertWithRetryPrompt();
std::shared_ptr<ui::AlertView> showNetworkTimeoutAlert();
std::shared_ptr<ui::AlertView> showPhotosZULAccessDeniedError();
std::shared_ptr<ui::AlertView> showCameraZULAccessDeniedError();
// One ordinary "Close" button, no cancel button.
std::shared_ptr<ui::AlertView> showDisableExchangeSyncForContactsExportError();
// "Cancel", and "Settings" opening the application's settings page. Null for an unknown resource.
std::shared_ptr<ui::AlertView> showPrivacyAccessDeniedToResourceErrorForResource(int resource);
std::shared_ptr<ui::AlertView> showPhotosPrivacyDeniedError();
std::shared_ptr<ui::AlertView> showCameraPrivacyDeniedError();
std::shared_ptr<ui::AlertView> showContactsPrivacyDeniedError();
std::shared_ptr<ui::AlertView> showPersonalCalendarPrivacyDeniedError();

} // namespace AlertViewUtils

namespace AlertControllerUtils {

using ActionHandler = ui::AlertAction::Handler;

QString networkUnavailableErrorTitle();
QString networkUnavailableErrorMessage();

// One cancel-style action without handler titled "Cancel", "Close" or "OK".
void addDefaultCancelAction(ui::AlertController& alert);
void addDefaultCloseAction(ui::AlertController& alert);
void addDefaultOKAction(ui::AlertController& alert);

std::shared_ptr<ui::AlertController> alertControllerWithCloseActionFromTitle(const QString& title,
                                                                             const QString& message,
                                                                             ActionHandler closeHandler = {});
std::shared_ptr<ui::AlertController>
alertControllerWithCancelActionFromTitle(const QString& title, const QString& message,
                                         const QString& actionButtonTitle, ActionHandler actionHandler = {});
std::shared_ptr<ui::AlertController> alertControllerForEmptyEventTitleError();
std::shared_ptr<ui::AlertController> alertControllerForInvalidEventDurationError();
std::shared_ptr<ui::AlertController> alertControllerForInvalidOccuranceStartDateError();
std::shared_ptr<ui::AlertController>
alertControllerForCalendarResponseChangedNotificationWithCancelActionHandler(ActionHandler handler);
std::shared_ptr<ui::AlertController> alertControllerForAppNotInstalledErrorForApp(const QString& appName);
// The store the buttons open: the management application's store for a managed enterprise build,
// else the public store page of the file-sharing application.
std::shared_ptr<ui::AlertController> alertControllerForOmbrelNotInstalledError();
std::shared_ptr<ui::AlertController> alertControllerForOldOmbrelAppInstalledError();
// Null for an unknown resource.
std::shared_ptr<ui::AlertController>
alertControllerForPrivacyAccessDeniedToResourceErrorForResource(int resource);
std::shared_ptr<ui::AlertController> alertControllerForContactsPrivacyDeniedError();

// The public store page of the file-sharing application.
fnd::Url ombrelAppStoreUrl();

} // namespace AlertControllerUtils

namespace ViewControllerAlertController {
// Each builds the alert, logs it (all but the account alert) and presents it from `presenter`
// when its view is in a window; returns the alert.
std::shared_ptr<ui::AlertController> presentNetworkUnavailableAlertController(ui::ViewController& presenter);
std::shared_ptr<ui::AlertController>
presentCannotOpenAttachmentAlertController(ui::ViewController& presenter);
std::shared_ptr<ui::AlertController>
presentCannotOpenAndroidSettingsAttachmentAlertController(ui::ViewController& presenter);
std::shared_ptr<ui::AlertController>
presentAttachmentDownloadFailedDeniedByCompanyPolicyAlertController(ui::ViewController& presenter);
std::shared_ptr<ui::AlertController> presentEmailNotAvailableAlertController(ui::ViewController& presenter);
std::shared_ptr<ui::AlertController> presentAccountNotFoundAlertController(ui::ViewController& presenter);
// Presents `alert` from the top of the presenter's chain when the presenter's view is in a window;
// true when it was presented.
bool presentAlertFromViewController(ui::ViewController& presenter,
                                    const std::shared_ptr<ui::AlertController>& alert);
} // namespace ViewControllerAlertController

namespace ViewControllerURLErrors {
// The load-request action of a web-view link the system could not open.
inline constexpr int kLoadRequestActionSystemFailedToOpen = 3;
// The navigation type of a tapped link.
inline constexpr int kNavigationTypeLinkClicked = 0;
// "No Browser Installed" for a tapped http(s) link that the system failed to open (action 3,
// navigation type 0): built, logged and presented; null for any other combination.
std::shared_ptr<ui::AlertController> showOptionalFailureMessageForURL(ui::ViewController& presenter,
                                                                      const fnd::Url& url,
                                                                      int loadRequestAction,
                                                                      int navigationType);
} // namespace ViewControllerURLErrors
