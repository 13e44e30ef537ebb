// One row of the application's action sheet (CustomActionSheet): a title, a style, a section number,
// an enabled flag, a handler and the flags that decide how the sheet leaves when the row is chosen.
// Main thread only; handlers run on the main thread when the sheet calls them.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

// Adopted by the screens that offer "Send Message": they open a text-message composer for the
// recipient (ui::MessageComposer on the desktop).
class CustomActionSheetMessageComposeProtocol {
public:
    virtual ~CustomActionSheetMessageComposeProtocol() = default;
    virtual void presentMFMessageComposeViewControllerForRecipient(const QString& recipient) = 0;
};

class CustomActionSheetAction : public std::enable_shared_from_this<CustomActionSheetAction> {
public:
    enum Style : int { StyleDefault = 0, StyleCancel = 1, StyleDestructive = 2 };
    using Handler = std::function<void(CustomActionSheetAction&)>;

    // Enabled, section 0; the sheet slides out when chosen on a phone (animateDismiss) and leaves at
    // once elsewhere; the handler runs at once (handleAfterDismiss off).
    static std::shared_ptr<CustomActionSheetAction> actionWithTitle(const QString& title, int style,
                                                                    Handler handler);
    // "Cancel", the cancel style: never a row, run when the sheet is cancelled.
    static std::shared_ptr<CustomActionSheetAction> cancelActionWithHandler(Handler handler);
    // Ready-made rows: the text to the clipboard ("Copy", "Copy Link"), a link opened by the system
    // ("Open").
    static std::shared_ptr<CustomActionSheetAction> copyActionForText(const QString& text);
    static std::shared_ptr<CustomActionSheetAction> copyActionForUrlTarget(const QString& link);
    static std::shared_ptr<CustomActionSheetAction> openActionForURL(const QString& url);

    // Communication (CustomActionSheetAction+Categories.cpp): "Call" opens the tel URL; "FaceTime"
    // and "FaceTime Audio" open "facetime://" and "facetime-audio://" with the target (its
    // characters outside a URL's plain set escaped); "Send Message" asks the screen to compose a text
    // message to the recipient; "Send Mail" opens the compose screen on the mailto URL (on a tablet
    // only once the popover has gone), or hands the URL to the system when no compose screen is
    // installed.
    static std::shared_ptr<CustomActionSheetAction> dialActionForTelUrl(const fnd::Url& url);
    static std::shared_ptr<CustomActionSheetAction> faceTimeActionForTarget(const QString& target);
    static std::shared_ptr<CustomActionSheetAction> faceTimeAudioActionForTarget(const QString& target);
    static std::shared_ptr<CustomActionSheetAction>
    sendMessageActionForTarget(const QString& recipient,
                               const std::shared_ptr<CustomActionSheetMessageComposeProtocol>& delegate);
    static std::shared_ptr<CustomActionSheetAction> composeMessageActionForURL(const fnd::Url& url);
    // Addresses: "Open in Maps" and "Open in Google Maps" open the maps URL when the system can.
    static std::shared_ptr<CustomActionSheetAction> openInAppleMapsActionForURL(const fnd::Url& url);
    static std::shared_ptr<CustomActionSheetAction> openInGoogleMapsActionForURL(const fnd::Url& url);

    QString title;
    int style = StyleDefault;
    bool enabled = true;
    int section = 0;
    Handler handler;
    bool animateDismiss = true;
    bool handleAfterDismiss = false;
    bool preventFirstResponder = false;
};
