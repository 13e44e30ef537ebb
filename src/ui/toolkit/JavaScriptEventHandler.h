// What the user presses in outside content (a message body, a quoted body, an event note) becomes
// the application's own action sheet, handed with the screen point of the press to the screen that
// shows it.
//
// JavaScriptEventHandler listens on a web view two ways: a long press on a link there
// (WebViewLongPressGesture: the page itself runs no script, so presses are recognised natively and
// the page asked from the application's world) and the bridge of the application's world, whose
// messages "onUrlLongTap" ("url", "text", "screenX", "screenY") and "onMapAddressLongTap"
// ("mapAddress", "screenX", "screenY") it answers the same way. Data that is not a dictionary, an
// empty address or a link without a sheet give nothing.
//
// Which links get actions (DetectedTextActions): http, https, mailto, tel, sms and the
// application's own schemes are offered at once; file: links never; any other scheme first asks
// whether to open the link in another application. Main thread only.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/ui/WebView.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/WebViewLongPressGesture.h"

#include <QtCore/QVariantMap>
#include <functional>
#include <memory>

namespace DetectedTextActions {

enum class Treatment { Offer, AskFirst, Never };

Treatment treatmentForUrl(const fnd::Url& url);

using ComposeDelegate = std::shared_ptr<CustomActionSheetMessageComposeProtocol>;

// The sheet for a link found in outside content: the scheme's own sheet when offered (for sms: open
// and copy), a sheet titled "Open this link in another application?" with the link and "Open" when
// the scheme asks first, and none for file: links or links without any action.
std::shared_ptr<CustomActionSheet> actionSheetForContentLink(const fnd::Url& url, const QString& text,
                                                             const ComposeDelegate& delegate);

} // namespace DetectedTextActions

class JavaScriptEventHandler : public WebViewLongPressDelegate,
                               public std::enable_shared_from_this<JavaScriptEventHandler> {
public:
    using ShowActionSheetCallback =
        std::function<void(const std::shared_ptr<CustomActionSheet>& sheet, unsigned x, unsigned y)>;

    // Installs the bridge handler and the long press on `webView`; the caller keeps the handler as
    // long as the view.
    static std::shared_ptr<JavaScriptEventHandler>
    handlerWithWebView(const std::shared_ptr<ui::WebView>& webView, ShowActionSheetCallback callback,
                       DetectedTextActions::ComposeDelegate presentMessageDelegate);
    ~JavaScriptEventHandler() override;

    void showActionSheetForLongPressOnURLWithDictionary(const QVariantMap& data);
    void showActionSheetForLongPressOnMapAddressWithDictionary(const QVariantMap& data);

    void webViewLongPressed(WebViewLongPressGesture& gesture, const QString& href, bool mailTo) override;

private:
    JavaScriptEventHandler() = default;
    std::weak_ptr<ui::WebView> webView_;
    ShowActionSheetCallback callback_;
    std::weak_ptr<CustomActionSheetMessageComposeProtocol> presentMessageDelegate_;
    std::unique_ptr<WebViewLongPressGesture> longPress_;
};
