/*
 * Turns a press on a link or a map address in a web view into an action sheet and hands it to the
 * callback given at creation. Link presses arrive either as a bridge message or from the native
 * long press, and webViewLongPressed builds the same dictionary a bridge message carries, so both
 * end in one method. There the link's scheme decides through treatmentForUrl whether a sheet is
 * built and which one. The web view and the compose delegate are held weakly, so they are locked
 * at each use and may be gone by then.
 */
#include "ui/toolkit/JavaScriptEventHandler.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/CustomActionSheetFactory.h"
#include "ui/toolkit/WebViewUtils.h"

namespace DetectedTextActions {

namespace {
// The application's own URL schemes.
bool isApplicationScheme(const QString& scheme) {
    return scheme == u"tvnmail" || scheme == u"tvninternalmail" || scheme == u"tvnmailex" ||
           scheme == u"tvnmailex2";
}
} // namespace

// The scheme is lowercased before it is compared, so "HTTPS" and "https" are treated alike. A url
// without a scheme, such as a relative link, falls in with file: and gets no sheet.
Treatment treatmentForUrl(const fnd::Url& url) {
    const QString scheme = url.scheme().value_or(QString()).toLower();
    if (scheme.isEmpty() || scheme == u"file")
        return Treatment::Never;
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel" ||
        scheme == u"sms" || isApplicationScheme(scheme))
        return Treatment::Offer;
    return Treatment::AskFirst;
}

// Follows the answer of treatmentForUrl and reads the scheme again only to choose between two
// offered sheets: sms and the application's own schemes get one built here, while web, mail and
// phone links go to the factory along with `text` and `delegate`. The result can be null, so
// callers test it before showing it.
std::shared_ptr<CustomActionSheet> actionSheetForContentLink(const fnd::Url& url, const QString& text,
                                                             const ComposeDelegate& delegate) {
    const QString scheme = url.scheme().value_or(QString()).toLower();
    switch (treatmentForUrl(url)) {
    case Treatment::Never:
        return nullptr;
    case Treatment::Offer:
        if (scheme == u"sms" || isApplicationScheme(scheme)) {
            auto sheet = std::make_shared<CustomActionSheet>();
            sheet->addAction(CustomActionSheetAction::openActionForURL(url.absoluteString()));
            sheet->addAction(CustomActionSheetAction::copyActionForUrlTarget(url.absoluteString()));
            sheet->addCancelAction();
            return sheet;
        }
        return CustomActionSheetFactory::customActionSheetForURL(url, text, delegate);
    case Treatment::AskFirst: {
        auto sheet = CustomActionSheet::alertControllerWithTitle(
            fnd::localized(QStringLiteral("Open this link in another application?")), url.absoluteString());
        sheet->addAction(CustomActionSheetAction::openActionForURL(url.absoluteString()));
        sheet->addCancelAction();
        return sheet;
    }
    }
    return nullptr;
}

} // namespace DetectedTextActions

std::shared_ptr<JavaScriptEventHandler>
JavaScriptEventHandler::handlerWithWebView(const std::shared_ptr<ui::WebView>& webView,
                                           ShowActionSheetCallback callback,
                                           DetectedTextActions::ComposeDelegate presentMessageDelegate) {
    // The constructor is private, so std::make_shared cannot reach it. The shared pointer must
    // exist before the weak copy for the bridge and the delegate registration below can be made
    // from it.
    std::shared_ptr<JavaScriptEventHandler> handler(new JavaScriptEventHandler());
    handler->webView_ = webView;
    handler->callback_ = std::move(callback);
    handler->presentMessageDelegate_ = presentMessageDelegate;
    std::weak_ptr<JavaScriptEventHandler> weak = handler;
    // The bridge captures the handler weakly. A strong capture would let the view's callback keep
    // the handler alive after its owner dropped it, and the destructor, which clears the bridge,
    // would not run then. Messages with other names are ignored.
    webView->setBridgeHandler([weak](const QString& name, const QVariantMap& data) {
        auto self = weak.lock();
        if (!self)
            return;
        if (name == u"onUrlLongTap")
            self->showActionSheetForLongPressOnURLWithDictionary(data);
        else if (name == u"onMapAddressLongTap")
            self->showActionSheetForLongPressOnMapAddressWithDictionary(data);
    });
    handler->longPress_ = std::make_unique<WebViewLongPressGesture>(webView);
    handler->longPress_->setLongPressDelegate(handler);
    return handler;
}

JavaScriptEventHandler::~JavaScriptEventHandler() {
    if (auto webView = webView_.lock())
        webView->setBridgeHandler({});
}

void JavaScriptEventHandler::showActionSheetForLongPressOnURLWithDictionary(const QVariantMap& data) {
    const std::optional<fnd::Url> url = fnd::Url::fromString(data.value(QStringLiteral("url")).toString());
    if (!url || !callback_)
        return;
    const auto sheet = DetectedTextActions::actionSheetForContentLink(
        *url, data.value(QStringLiteral("text")).toString(), presentMessageDelegate_.lock());
    if (sheet)
        callback_(sheet, data.value(QStringLiteral("screenX")).toUInt(),
                  data.value(QStringLiteral("screenY")).toUInt());
}

void JavaScriptEventHandler::showActionSheetForLongPressOnMapAddressWithDictionary(const QVariantMap& data) {
    const QString address = data.value(QStringLiteral("mapAddress")).toString();
    // Trimming serves this test only; the address goes to the factory as it was received.
    if (address.trimmed().isEmpty() || !callback_)
        return;
    if (const auto sheet = CustomActionSheetFactory::customActionSheetForStreetAddress(address))
        callback_(sheet, data.value(QStringLiteral("screenX")).toUInt(),
                  data.value(QStringLiteral("screenY")).toUInt());
}

// Recognises nothing itself: it fills in what a bridge message would have carried (link, text,
// screen point) and passes it to the url method, so both ways share the same checks and sheets.
void JavaScriptEventHandler::webViewLongPressed(WebViewLongPressGesture& gesture, const QString& href, bool) {
    const auto webView = webView_.lock();
    if (!webView || href.isEmpty())
        return;
    const QPoint screen = webView->mapToGlobal(gesture.initialPoint().toPoint());
    // The link's own text, asked in the application's world of the element the press found (near
    // the point, as WebViewLongPressGesture looks); the link itself when it has none.
    QString text = WebViewUtils::webPageScriptForElementAtViewLocation(
                       *webView, gesture.initialPoint(),
                       QStringLiteral("%1; (function(){var e=findElementWithHRefFromPoint(%d,%d,0);"
                                      "return e&&e.href?e.textContent:'';})()")
                           .arg(WebViewUtils::javaScriptFindElementWithHRefFromPoint))
                       .simplified();
    // After simplified(), a link around an image or white space alone has an empty text, and its
    // address stands in.
    if (text.isEmpty())
        text = href;
    // The receiving method reads the coordinates with toUInt(), so a point left of or above the
    // screen origin, say x = -3, is raised to 0 first.
    showActionSheetForLongPressOnURLWithDictionary({{QStringLiteral("url"), href},
                                                    {QStringLiteral("text"), text},
                                                    {QStringLiteral("screenX"), std::max(0, screen.x())},
                                                    {QStringLiteral("screenY"), std::max(0, screen.y())}});
}
