// The ready-made actions for phone numbers, FaceTime, text messages, mail and maps.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/MessageComposer.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/WebViewUtils.h"
#include "util/MapUtil.h"

namespace {

// Builds the action for the dial and FaceTime rows: the key is localized into the title, and the
// handler keeps its own copy of the URL, because the reference passed in may be gone by the time
// the row is chosen.
std::shared_ptr<CustomActionSheetAction> openingAction(const QString& key,
                                                       const std::optional<fnd::Url>& url) {
    return CustomActionSheetAction::actionWithTitle(
        fnd::localized(key), CustomActionSheetAction::StyleDefault, [url](CustomActionSheetAction&) {
            // An empty optional still yields a row with its title, but choosing it opens nothing.
            if (url)
                fnd::UrlOpener::openUrl(*url);
        });
}

std::optional<fnd::Url> faceTimeUrl(const QString& scheme, const QString& target) {
    return fnd::Url::fromString(scheme + QStringLiteral("://") +
                                ui::MessageComposer::escapeUrlTarget(target));
}

} // namespace

std::shared_ptr<CustomActionSheetAction> CustomActionSheetAction::dialActionForTelUrl(const fnd::Url& url) {
    // The URL is a plain reference here, so the optional is always filled and the handler always
    // reaches the opener.
    return openingAction(QStringLiteral("Call"), url);
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::faceTimeActionForTarget(const QString& target) {
    return openingAction(QStringLiteral("FaceTime"), faceTimeUrl(QStringLiteral("facetime"), target));
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::faceTimeAudioActionForTarget(const QString& target) {
    return openingAction(QStringLiteral("FaceTime Audio"),
                         faceTimeUrl(QStringLiteral("facetime-audio"), target));
}

std::shared_ptr<CustomActionSheetAction> CustomActionSheetAction::sendMessageActionForTarget(
    const QString& recipient, const std::shared_ptr<CustomActionSheetMessageComposeProtocol>& delegate) {
    // The handler shares ownership of the delegate, keeping it alive as long as the handler
    // exists. A null delegate is tested only on choosing, so the row appears regardless.
    return actionWithTitle(fnd::localized(QStringLiteral("Send Message")), StyleDefault,
                           [recipient, delegate](CustomActionSheetAction&) {
                               if (delegate)
                                   delegate->presentMFMessageComposeViewControllerForRecipient(recipient);
                           });
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::composeMessageActionForURL(const fnd::Url& url) {
    auto action = actionWithTitle(fnd::localized(QStringLiteral("Send Mail")), StyleDefault,
                                  [url](CustomActionSheetAction&) {
                                      // The opener is the fallback, reached only when the in-app
                                      // compose attempt returns false.
                                      if (!WebViewRequestHandler::openMailToInCompose(url))
                                          fnd::UrlOpener::openUrl(url);
                                  });
    if (DeviceUtils::iPad()) {
        // Both flags are needed: with just one, the sheet would run the handler while it is still
        // leaving. Elsewhere the action keeps the values it was created with.
        action->handleAfterDismiss = true;
        action->animateDismiss = true;
    }
    return action;
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::openInAppleMapsActionForURL(const fnd::Url& url) {
    return actionWithTitle(fnd::localized(QStringLiteral("Open in Maps")), StyleDefault,
                           [url](CustomActionSheetAction&) { MapUtil::viewLocationInMapsForURL(url); });
}

std::shared_ptr<CustomActionSheetAction>
CustomActionSheetAction::openInGoogleMapsActionForURL(const fnd::Url& url) {
    return actionWithTitle(fnd::localized(QStringLiteral("Open in Google Maps")), StyleDefault,
                           [url](CustomActionSheetAction&) { MapUtil::viewLocationInMapsForURL(url); });
}
