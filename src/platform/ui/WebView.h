// A web view for the HTML reports and pages the screens show, on Qt's rich-text browser: HTML 4
// and CSS 2 subsets, no JavaScript, no network.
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
    explicit WebView(const QRectF& frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }

    void loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl = std::nullopt);
    // Loads a file URL; other URLs fail (see above).
    void loadRequest(const fnd::Url& url);
    void stopLoading();
    bool isLoading() const { return loading_; }
    // The URL of the current document ("about:blank" for strings without a base).
    std::optional<fnd::Url> currentUrl() const { return url_; }
    // Scripts do not run here: always the empty text.
    QString stringByEvaluatingJavaScriptFromString([[maybe_unused]] const QString& script) { return {}; }
    // The document's text without markup.
    QString plainText() const;
    QString selectedText() const;
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    void setOpaque(bool opaque);

    // Acts as a tap on a link to `href` (relative links resolve against the current URL).
    void activateLink(const QString& href);
    QTextBrowser* browser() const;

    void layoutSubviews() override;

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
};

} // namespace ui
