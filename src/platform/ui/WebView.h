// A web view for the HTML reports and pages the screens show. This class is the interface and its
// light engine, Qt's rich-text browser: HTML 4 and CSS 2 subsets, no JavaScript, no network.
// ui::WebEngineView (platform/webengine) is the same interface on Chromium (Qt WebEngine), for
// pages that need a DOM and scripts; see docs/UI.md for when to use which.
//
// Loads (an HTML string, or a file URL) are first offered to the delegate's
// shouldStartLoadWithRequest (navigation type Other); didStartLoad and didFinishLoad follow on a
// later turn of the main loop. A tapped link is offered with the type LinkClicked; an accepted link
// to a file loads it, one to a fragment scrolls, any other fails with didFailLoadWithError
// (NSURLErrorDomain, -1002: this view loads nothing from the network). Images and style sheets are
// read only from data: URLs and from the folder of the base URL, never from elsewhere on disk.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/ui/View.h"

#include <QtCore/QMarginsF>
#include <QtCore/QVariant>
#include <functional>
#include <optional>

class QTextBrowser;

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

inline constexpr auto kUrlErrorDomain = u"NSURLErrorDomain";
inline constexpr qint64 kUrlErrorUnsupportedUrl = -1002;
inline constexpr qint64 kUrlErrorFileDoesNotExist = -1100;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView& /*webView*/, const fnd::Url& /*url*/,
                                            WebViewNavigationType /*type*/) {
        return true;
    }
    virtual void didStartLoad(WebView& /*webView*/) {}
    virtual void didFinishLoad(WebView& /*webView*/) {}
    virtual void didFailLoadWithError(WebView& /*webView*/, const fnd::Error& /*error*/) {}
};

class WebView : public View {
public:
    using ScriptCallback = std::function<void(const QVariant& result)>;

    explicit WebView(const QRectF& frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }

    virtual void loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl = std::nullopt);
    // Loads a file URL; other URLs fail (see above).
    virtual void loadRequest(const fnd::Url& url);
    virtual void stopLoading();
    bool isLoading() const { return loading_; }
    // The URL of the current document ("about:blank" for strings without a base).
    std::optional<fnd::Url> currentUrl() const { return url_; }

    // Scripts. Whether this engine runs them; the callback form answers on a later turn of the main
    // loop (an invalid value when the script did not run or gave nothing), the waiting form runs the
    // main loop until the answer is there (here: at once, the empty text) and gives its text.
    virtual bool runsScripts() const { return false; }
    virtual void evaluateJavaScript(const QString& script, ScriptCallback callback);
    virtual QString stringByEvaluatingJavaScriptFromString(const QString& script);

    // The document's text without markup.
    virtual QString plainText() const;
    virtual QString selectedText() const;
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    virtual void setOpaque(bool opaque);
    // The insets of the page inside the view (the scroll view's content insets), and the offset of
    // the layer on which overlays over the page lie: they stay over the view, so always zero here.
    QMarginsF contentInset() const { return contentInset_; }
    void setContentInset(const QMarginsF& inset) { contentInset_ = inset; }
    virtual QPointF overlayContentOffset() const { return {}; }
    // The widget that receives the page's mouse events (for event filters such as gestures).
    virtual QWidget* contentWidget() const;

    // In-memory pages, answered to engines that load them (the Chromium engine): `url` is
    // "vesquor-page://<host>/<path>", the content served with the MIME type given (from the
    // extension when empty). Pages stay until removed.
    static QString memoryPageScheme() { return QStringLiteral("vesquor-page"); }
    static void setMemoryPage(const QString& url, const QByteArray& content, const QByteArray& mimeType = {});
    static std::optional<QByteArray> memoryPage(const QString& url);
    static QByteArray memoryPageMimeType(const QString& url);
    static void removeMemoryPage(const QString& url);

    // Messages from the application's own scripts to native code (name and dictionary); engines
    // without scripts never send any. See WebEngineView for the Chromium engine's bridge.
    using BridgeHandler = std::function<void(const QString& name, const QVariantMap& data)>;
    virtual void setBridgeHandler(BridgeHandler /*handler*/) {}

    // Acts as a tap on a link to `href` (relative links resolve against the current URL).
    virtual void activateLink(const QString& href);
    // The rich-text browser of this engine; null for other engines.
    QTextBrowser* browser() const;

    void layoutSubviews() override;

protected:
    struct NoBrowser {};
    WebView(const QRectF& frame, NoBrowser);
    void setLoadState(bool loading, const std::optional<fnd::Url>& url) {
        loading_ = loading;
        url_ = url;
    }

private:
    class Browser;
    void startLoad(const QString& content, bool html, const std::optional<fnd::Url>& url);
    void fail(qint64 code, const QString& description);

    Browser* browser_ = nullptr;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::optional<fnd::Url> url_;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool scalesPageToFit_ = false;
    QMarginsF contentInset_;
};

} // namespace ui
