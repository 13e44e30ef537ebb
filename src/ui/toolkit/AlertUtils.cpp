/*
 * Builds the application's standard alerts, either as alert views that show at once or as alert
 * controllers that go over a given screen. Each alert view is shown and logged when it is created,
 * and comes back as null when it did not become visible. Alert controllers are either returned
 * unpresented and unlogged for the caller, or go through one presenting step that normally logs
 * the text and then puts the alert over the topmost screen. The titles and messages for denied
 * privacy access live in one pair of lookups that serves both kinds. No state is kept here between
 * calls; what a button does travels with the alert as its handler.
 */
#include "ui/toolkit/AlertUtils.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "util/URLUtils.h"

namespace {

// An alert view with a cancel button and other buttons, shown and logged.
std::shared_ptr<ui::AlertView> showAndLogAlertView(const QString& title, const QString& message,
                                                   const QString& cancelTitle, const QStringList& others,
                                                   const QString& logTitle, const QString& logMessage) {
    // The title and message the user sees are separate from the ones logged, so a caller can log
    // different text from what it shows.
    auto alert = std::make_shared<ui::AlertView>(title, message, cancelTitle, others);
    alert->show();
    // Logged whether or not the alert became visible: a log entry means the alert was asked for,
    // not that the user saw it.
    logUserAlert(logTitle, logMessage);
    // Visibility is read after show(), so a non-null result is an alert that was on screen at that
    // moment, and null tells the caller that nothing is showing.
    return alert->isVisible() ? alert : nullptr;
}

// The one-button form most alert views here use. Title and message must already be localized, as
// only the button's title is looked up here, and the same two texts go to the log.
std::shared_ptr<ui::AlertView> showOkAlertView(const QString& title, const QString& message) {
    return showAndLogAlertView(title, message, fnd::localized(QStringLiteral("OK")), {}, title, message);
}

// Only builds the alert; presenting and logging are left to the caller. Its Close button has the
// Default style, while addDefaultCloseAction gives its Close button the Cancel style. Without a
// handler the action is created with an empty one.
std::shared_ptr<ui::AlertController> closeAlert(const QString& title, const QString& message,
                                                ui::AlertAction::Handler handler = {}) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("Close")),
                                                      ui::AlertActionStyle::Default, std::move(handler)));
    return alert;
}

// Used by the store and Settings buttons. Whatever openURL reports is not looked at, so a URL that
// fails to open gives the user no further message from here.
void openUrlWithSystem(const fnd::Url& url) {
    ui::Application::sharedApplication().openURL(url);
}

// Takes unlocalized keys and looks them up itself, unlike closeAlert, which expects finished text.
// Callers must therefore pass the raw strings, or the lookup would run on text that is already
// translated.
std::shared_ptr<ui::AlertController> storeAlert(const QString& title, const QString& managedMessage,
                                                const QString& storeMessage) {
    // Message, button and target all follow this one flag, so they cannot disagree. An App Store
    // build gives false without asking isAppManaged(), even on a managed device, and gets
    // storeMessage, "Go to App Store" and the App Store address. Any other build gets the managed
    // trio only when the app is managed.
    const bool managedStore =
        FeatureManager::buildTarget() != mgmt::BuildTargetAppStore && ZulManager::isAppManaged();
    const QString message = fnd::localized(managedStore ? managedMessage : storeMessage);
    const QString button =
        fnd::localized(managedStore ? QStringLiteral("Go to Store") : QStringLiteral("Go to App Store"));
    const fnd::Url target =
        managedStore ? URLUtils::tekuStoreUrl() : AlertControllerUtils::ombrelAppStoreUrl();
    auto alert = ui::AlertController::alertControllerWithTitle(fnd::localized(title), message,
                                                               ui::AlertControllerStyle::Alert);
    // The target is captured by value because the button is tapped after this function has
    // returned and its locals are gone.
    alert->addAction(ui::AlertAction::actionWithTitle(
        button, ui::AlertActionStyle::Default, [target](ui::AlertAction&) { openUrlWithSystem(target); }));
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("Cancel")),
                                                      ui::AlertActionStyle::Default));
    return alert;
}

// Returns the alert it was given even when it could not be presented, because the result of
// presentAlertFromViewController is dropped. A non-null return therefore does not prove that the
// alert is on screen. The alert must not be null when log is true, since its title and message are
// read first.
std::shared_ptr<ui::AlertController>
presentLogged(ui::ViewController& presenter, std::shared_ptr<ui::AlertController> alert, bool log = true) {
    if (log)
        logUserAlert(alert->title(), alert->message());
    ViewControllerAlertController::presentAlertFromViewController(presenter, alert);
    return alert;
}

} // namespace

// Both texts are passed as arguments to a fixed format, giving one "title: message" entry at info
// level under the user alert module. An alert without a message still logs its title and the
// colon.
void logUserAlert(const QString& title, const QString& message) {
    TVN_LOG_MODULE(kTvnModuleUserAlert, TVNLOG_INFO, u"%@: %@", title, message);
}

// ---------------------------------------------------------------------------------------------------
namespace ApplicationUtils {

// An unknown resource gives no title, which callers take as "show nothing". A new resource needs a
// case both here and in privacyAccessDeniedMessageForResource: with only one of the two, the alert
// builders return null.
std::optional<QString> accessDeniedTitleForResource(int resource) {
    switch (resource) {
    case PrivacyResourcePhotos:
        return fnd::localized(QStringLiteral("Cannot Access Photos"));
    case PrivacyResourceCamera:
        return fnd::localized(QStringLiteral("Cannot Access Camera"));
    case PrivacyResourceContacts:
        return fnd::localized(QStringLiteral("Cannot Access Contacts"));
    case PrivacyResourcePersonalCalendar:
        return fnd::localized(QStringLiteral("Cannot Access Personal Calendar"));
    default:
        return std::nullopt;
    }
}

// Covers the same four resources as the title lookup. Each text tells the user to tap Settings, so
// it belongs on an alert that has a Settings button.
std::optional<QString> privacyAccessDeniedMessageForResource(int resource) {
    switch (resource) {
    case PrivacyResourcePhotos:
        return fnd::localized(QStringLiteral("Change your photo privacy settings by tapping on Settings."));
    case PrivacyResourceCamera:
        return fnd::localized(QStringLiteral("Change your camera privacy settings by tapping on Settings."));
    case PrivacyResourceContacts:
        return fnd::localized(QStringLiteral("Change your contact privacy settings by tapping on Settings."));
    case PrivacyResourcePersonalCalendar:
        return fnd::localized(
            QStringLiteral("Change your Calendar privacy settings by tapping on Settings."));
    default:
        return std::nullopt;
    }
}

// The parsed result is dereferenced without a test, so the constant has to remain a string that
// parses as a URL.
fnd::Url openSettingsUrl() {
    return *fnd::Url::fromString(QString::fromUtf16(kApplicationOpenSettingsURLString));
}

} // namespace ApplicationUtils

// ---------------------------------------------------------------------------------------------------
namespace AlertViewUtils {

QString networkUnavailableErrorTitle() {
    return fnd::localized(QStringLiteral("Connection Error"));
}
QString networkUnavailableErrorMessage() {
    return fnd::localized(QStringLiteral("Your Internet access is not currently available."));
}
// The two sentences are looked up separately and joined with a line break, so each has its own
// translation and a joined string would not be found as a key.
QString networkUnavailableErrorMessageWithWillRetryPrompt() {
    return fnd::localized(QStringLiteral("The server is not reachable.")) + u'\n' +
           fnd::localized(QStringLiteral("Teku Mail will try to reconnect in a few moments."));
}

std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessageCancelButtonTitle(const QString& title,
                                                                              const QString& message,
                                                                              const QString& cancelTitle) {
    return showAndLogAlertView(title, message, cancelTitle, {}, title, message);
}

std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessage(const QString& title, const QString& message) {
    return showOkAlertView(title, message);
}

// For text that should appear one way to the user and another way in the log; logTitle and
// logMessage replace the shown texts in the log entry.
std::shared_ptr<ui::AlertView> showAlertViewWithTitleMessageLogTitleLogMessage(const QString& title,
                                                                               const QString& message,
                                                                               const QString& logTitle,
                                                                               const QString& logMessage) {
    return showAndLogAlertView(title, message, fnd::localized(QStringLiteral("OK")), {}, logTitle,
                               logMessage);
}

// Turns an error into an OK alert. Null comes back both when there is no error, in which case
// nothing is shown or logged, and when the alert did not become visible.
std::shared_ptr<ui::AlertView> reportError(const std::optional<fnd::Error>& given) {
    if (!given)
        return nullptr;
    // A copy, because the error may be replaced below by one nested inside it while the caller's
    // stays as it was.
    fnd::Error error = *given;
    // Only for this code is the list of detailed errors consulted, and only its first entry is
    // reported. If the list is empty, or that entry is not an Error, the outer error is kept. With
    // two nested errors the user sees the first and the second is not mentioned.
    if (error.code() == 1560) {
        const QVariantList details =
            error.userInfo().value(QString::fromUtf16(fnd::kDetailedErrorsKey)).toList();
        if (!details.isEmpty() && details.first().canConvert<fnd::Error>())
            error = details.first().value<fnd::Error>();
    }
    // Read after the replacement above, so all three texts come from the same error, nested or
    // outer. The reference is into that error's data, so error must not be reassigned from here
    // on.
    const QVariantMap& info = error.userInfo();
    const QString description = info.value(QString::fromUtf16(fnd::kLocalizedDescriptionKey)).toString();
    const QString suggestion =
        info.value(QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey)).toString();
    const QString reason = info.value(QString::fromUtf16(fnd::kLocalizedFailureReasonErrorKey)).toString();
    // An alert needs a title, so without a description the suggestion moves up into its place, the
    // message stays empty and the reason is not used.
    if (description.isEmpty())
        return showOkAlertView(suggestion, QString());
    // The suggestion wins over the reason as the message. With description "A", suggestion "B" and
    // reason "C" the alert reads A / B; without the suggestion it reads A / C.
    return showOkAlertView(description, suggestion.isEmpty() ? reason : suggestion);
}

std::shared_ptr<ui::AlertView> showNetworkUnavailableAlert() {
    return showOkAlertView(networkUnavailableErrorTitle(), networkUnavailableErrorMessage());
}

std::shared_ptr<ui::AlertView> showNetworkUnavailableAlertWithRetryPrompt() {
    return showOkAlertView(networkUnavailableErrorTitle(),
                           networkUnavailableErrorMessageWithWillRetryPrompt());
}

std::shared_ptr<ui::AlertView> showNetworkTimeoutAlert() {
    return showOkAlertView(
        fnd::localized(QStringLiteral("Teku Mail")),
        fnd::localized(
            QStringLiteral("The connection to the server timed out. Please try again in a few minutes.")));
}

// For a block set by the administrator, as opposed to the user's own privacy settings. It offers
// only OK, where showPhotosPrivacyDeniedError also offers a way to Settings.
std::shared_ptr<ui::AlertView> showPhotosZULAccessDeniedError() {
    return showOkAlertView(
        fnd::localized(QStringLiteral("Cannot Attach Photos")),
        fnd::localized(QStringLiteral("Your IT administrator has blocked access to photos.")));
}

std::shared_ptr<ui::AlertView> showCameraZULAccessDeniedError() {
    return showOkAlertView(
        fnd::localized(QStringLiteral("Cannot Access Camera")),
        fnd::localized(QStringLiteral("Your IT administrator has blocked access to the camera.")));
}

std::shared_ptr<ui::AlertView> showDisableExchangeSyncForContactsExportError() {
    // The key contains the typographic apostrophe U+2019. Typing a straight one here would make it
    // a different key for the lookup.
    const QString title = fnd::localized(u"Can\u2019t Sync Contacts"_qs);
    const QString message = fnd::localized(QStringLiteral(
        "To add these contacts, first go to Settings > Mail, Contacts, Calendars on your device, "
        "select any Exchange or Hotmail accounts, and turn off Contacts."));
    // Close is passed as one of the other buttons, with no text for the cancel title, so this
    // alert does not go through showOkAlertView.
    return showAndLogAlertView(title, message, QString(), {fnd::localized(QStringLiteral("Close"))}, title,
                               message);
}

// Does the showing and logging itself instead of calling showAndLogAlertView, because the button
// handler has to be set before the alert shows. An unknown resource returns null with nothing
// shown or logged.
std::shared_ptr<ui::AlertView> showPrivacyAccessDeniedToResourceErrorForResource(int resource) {
    const auto title = ApplicationUtils::accessDeniedTitleForResource(resource);
    const auto message = ApplicationUtils::privacyAccessDeniedMessageForResource(resource);
    if (!title || !message)
        return nullptr;
    auto alert = std::make_shared<ui::AlertView>(*title, *message, fnd::localized(QStringLiteral("Cancel")),
                                                 QStringList{fnd::localized(QStringLiteral("Settings"))});
    // The alert reaches the handler as a parameter. Capturing the shared pointer instead would
    // make the alert own itself through its own handler and never be freed. Settings is the only
    // button besides Cancel, so any index other than the cancel one means Settings.
    alert->clickedButtonAtIndex = [](ui::AlertView& view, qsizetype index) {
        if (index != view.cancelButtonIndex())
            openUrlWithSystem(ApplicationUtils::openSettingsUrl());
    };
    alert->show();
    logUserAlert(*title, *message);
    return alert->isVisible() ? alert : nullptr;
}

std::shared_ptr<ui::AlertView> showPhotosPrivacyDeniedError() {
    return showPrivacyAccessDeniedToResourceErrorForResource(PrivacyResourcePhotos);
}
std::shared_ptr<ui::AlertView> showCameraPrivacyDeniedError() {
    return showPrivacyAccessDeniedToResourceErrorForResource(PrivacyResourceCamera);
}
std::shared_ptr<ui::AlertView> showContactsPrivacyDeniedError() {
    return showPrivacyAccessDeniedToResourceErrorForResource(PrivacyResourceContacts);
}
std::shared_ptr<ui::AlertView> showPersonalCalendarPrivacyDeniedError() {
    return showPrivacyAccessDeniedToResourceErrorForResource(PrivacyResourcePersonalCalendar);
}

} // namespace AlertViewUtils

// ---------------------------------------------------------------------------------------------------
namespace AlertControllerUtils {

// Forwards to the alert view text, so both kinds of alert word a lost connection the same way.
QString networkUnavailableErrorTitle() {
    return AlertViewUtils::networkUnavailableErrorTitle();
}
QString networkUnavailableErrorMessage() {
    return AlertViewUtils::networkUnavailableErrorMessage();
}

// The three default actions differ only in title: each has the Cancel style and no handler, so
// tapping it runs no code from here. Add one of them to an alert, not several, as they all fill
// the same Cancel role.
void addDefaultCancelAction(ui::AlertController& alert) {
    alert.addAction(ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("Cancel")),
                                                     ui::AlertActionStyle::Cancel));
}
void addDefaultCloseAction(ui::AlertController& alert) {
    alert.addAction(ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("Close")),
                                                     ui::AlertActionStyle::Cancel));
}
void addDefaultOKAction(ui::AlertController& alert) {
    alert.addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("OK")), ui::AlertActionStyle::Cancel));
}

std::shared_ptr<ui::AlertController> alertControllerWithCloseActionFromTitle(const QString& title,
                                                                             const QString& message,
                                                                             ActionHandler closeHandler) {
    return closeAlert(title, message, std::move(closeHandler));
}

// All three texts are used as given, so the caller localizes them. The caller's action is added
// first and Cancel second; only the first one has a handler.
std::shared_ptr<ui::AlertController>
alertControllerWithCancelActionFromTitle(const QString& title, const QString& message,
                                         const QString& actionButtonTitle, ActionHandler actionHandler) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(actionButtonTitle, ui::AlertActionStyle::Default,
                                                      std::move(actionHandler)));
    addDefaultCancelAction(*alert);
    return alert;
}

// Like the other alertControllerFor… functions, this only builds the alert. The caller presents
// it, for example with presentAlertFromViewController, which does not log.
std::shared_ptr<ui::AlertController> alertControllerForEmptyEventTitleError() {
    return closeAlert(fnd::localized(QStringLiteral("Please Enter an Event Title")), QString());
}

std::shared_ptr<ui::AlertController> alertControllerForInvalidEventDurationError() {
    return closeAlert(
        fnd::localized(QStringLiteral("Invalid Event Duration")),
        fnd::localized(QStringLiteral("The duration of the calendar event must be shorter than how "
                                      "frequently it occurs.")));
}

std::shared_ptr<ui::AlertController> alertControllerForInvalidOccuranceStartDateError() {
    return closeAlert(
        fnd::localized(u"Can\u2019t Change Event"_qs),
        fnd::localized(
            u"A repeating event can\u2019t overlap or jump another occurrence of the same series."_qs));
}

std::shared_ptr<ui::AlertController>
alertControllerForCalendarResponseChangedNotificationWithCancelActionHandler(ActionHandler handler) {
    return closeAlert(
        fnd::localized(QStringLiteral("Responses Changed")),
        fnd::localized(QStringLiteral("Some responses changed while you were editing this event. To see "
                                      "the changes, close this window and open the event again.")),
        std::move(handler));
}

// The lookup runs before the name is inserted, because the keys name templates; text with the name
// already in it would match no key. The name goes into both the title and the message.
std::shared_ptr<ui::AlertController> alertControllerForAppNotInstalledErrorForApp(const QString& appName) {
    return closeAlert(fnd::format(fnd::localized(QStringLiteral("InstallAppTitle")), appName),
                      fnd::format(fnd::localized(QStringLiteral("InstallAppMessage")), appName));
}

// The strings are passed unlocalized because storeAlert looks them up, and only the message it
// chooses is used.
std::shared_ptr<ui::AlertController> alertControllerForOmbrelNotInstalledError() {
    return storeAlert(QStringLiteral("Ombrel Not Found"),
                      QStringLiteral("Go to Teku Hub and install Ombrel from the Store."),
                      QStringLiteral("Please install Ombrel from the App Store"));
}

std::shared_ptr<ui::AlertController> alertControllerForOldOmbrelAppInstalledError() {
    return storeAlert(
        QStringLiteral("Ombrel Upgrade Needed"),
        QStringLiteral("Go to Teku Hub and upgrade to the latest version of Ombrel."),
        QStringLiteral("Please go to the App Store and upgrade to the latest version of Ombrel."));
}

// The controller counterpart of showPrivacyAccessDeniedToResourceErrorForResource, with the same
// texts and the same null for an unknown resource, so callers must test the result before using
// it. Unlike the alert view, it is neither shown nor logged here.
std::shared_ptr<ui::AlertController>
alertControllerForPrivacyAccessDeniedToResourceErrorForResource(int resource) {
    const auto title = ApplicationUtils::accessDeniedTitleForResource(resource);
    const auto message = ApplicationUtils::privacyAccessDeniedMessageForResource(resource);
    if (!title || !message)
        return nullptr;
    auto alert =
        ui::AlertController::alertControllerWithTitle(*title, *message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(QStringLiteral("Cancel")),
                                                      ui::AlertActionStyle::Default));
    // Captures nothing: the Settings URL is made when the button is tapped.
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(QStringLiteral("Settings")), ui::AlertActionStyle::Default,
        [](ui::AlertAction&) { openUrlWithSystem(ApplicationUtils::openSettingsUrl()); }));
    return alert;
}

std::shared_ptr<ui::AlertController> alertControllerForContactsPrivacyDeniedError() {
    return alertControllerForPrivacyAccessDeniedToResourceErrorForResource(PrivacyResourceContacts);
}

// Also the target of storeAlert's button whenever the managed store does not apply.
fnd::Url ombrelAppStoreUrl() {
    return *fnd::Url::fromString(QStringLiteral("https://apps.apple.com/app/ombrel"));
}

} // namespace AlertControllerUtils

// ---------------------------------------------------------------------------------------------------
namespace ViewControllerAlertController {

// Returns false without presenting when there is no alert or the presenter is not on screen. True
// means that presentation was requested from a screen in a window.
bool presentAlertFromViewController(ui::ViewController& presenter,
                                    const std::shared_ptr<ui::AlertController>& alert) {
    // The order matters: the null alert is ruled out first, and view() is reached only once the
    // view is known to be loaded. A loaded view outside any window still counts as off screen.
    if (!alert || !presenter.isViewLoaded() || !presenter.view()->window())
        return false;
    // Presents from whatever is topmost above the presenter, so an alert raised while a sheet is
    // open goes over that sheet. The presenter itself is used when there is no topmost controller.
    ui::ViewController* top = presenter.topmostViewController();
    (top ? *top : presenter).presentViewController(alert, true);
    return true;
}

std::shared_ptr<ui::AlertController> presentNetworkUnavailableAlertController(ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        AlertViewUtils::networkUnavailableErrorTitle(), AlertViewUtils::networkUnavailableErrorMessage(),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return presentLogged(presenter, alert);
}

std::shared_ptr<ui::AlertController>
presentCannotOpenAttachmentAlertController(ui::ViewController& presenter) {
    // The key holds a no-break space (U+00A0) between "Could" and "Not", which keeps the two words
    // on one line. An ordinary space would make it a different key.
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(u"Sorry, Teku Mail Could\u00A0Not Open the attachment"_qs), QString(),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return presentLogged(presenter, alert);
}

std::shared_ptr<ui::AlertController>
presentCannotOpenAndroidSettingsAttachmentAlertController(ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(QStringLiteral("Can't Import Android Settings")),
        fnd::localized(QStringLiteral("Please open the file with an Android device.")),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return presentLogged(presenter, alert);
}

std::shared_ptr<ui::AlertController>
presentAttachmentDownloadFailedDeniedByCompanyPolicyAlertController(ui::ViewController& presenter) {
    // One text serves as title and message, so the log entry carries it twice, as in "Cannot
    // Download Attachment: Cannot Download Attachment".
    const QString text = fnd::localized(QStringLiteral("Cannot Download Attachment"));
    auto alert = ui::AlertController::alertControllerWithTitle(text, text, ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultCloseAction(*alert);
    return presentLogged(presenter, alert);
}

std::shared_ptr<ui::AlertController> presentEmailNotAvailableAlertController(ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(QStringLiteral("Email Not Available")),
        fnd::localized(
            u"This attachment\u2019s original email has either been deleted or is restricted by your "
            u"organization\u2019s policies."_qs),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultOKAction(*alert);
    return presentLogged(presenter, alert);
}

std::shared_ptr<ui::AlertController> presentAccountNotFoundAlertController(ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        fnd::localized(QStringLiteral("Account Not Found")),
        fnd::localized(QStringLiteral(
            "To use Teku Mail, you must first set up an account in Teku Hub to enroll in Korvane.")),
        ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultOKAction(*alert);
    // The one alert presented here that is kept out of the user alert log, through the false
    // argument.
    return presentLogged(presenter, alert, false);
}

} // namespace ViewControllerAlertController

// ---------------------------------------------------------------------------------------------------
namespace ViewControllerURLErrors {

// Shows the alert only when the system failed to open a web link that the user clicked. In all
// other cases it returns null and shows nothing, so it can be called after any load request.
std::shared_ptr<ui::AlertController> showOptionalFailureMessageForURL(ui::ViewController& presenter,
                                                                      const fnd::Url& url,
                                                                      int loadRequestAction,
                                                                      int navigationType) {
    if (loadRequestAction != kLoadRequestActionSystemFailedToOpen ||
        navigationType != kNavigationTypeLinkClicked)
        return nullptr;
    // Lowercased so that "HTTPS" matches as well as "https". A URL without a scheme becomes an
    // empty string and, like "mailto", fails the test below, since installing a browser would not
    // help there.
    const QString scheme = url.scheme().value_or(QString()).toLower();
    if (scheme != u"http" && scheme != u"https")
        return nullptr;
    return presentLogged(
        presenter, closeAlert(fnd::localized(QStringLiteral("No Browser Installed")),
                              fnd::localized(QStringLiteral(
                                  "Please install Teku Web or another web browser to open this link."))));
}

} // namespace ViewControllerURLErrors
