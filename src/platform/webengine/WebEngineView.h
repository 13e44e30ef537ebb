// The web view on Chromium (Qt WebEngine), for pages that need a DOM and scripts: the same interface
// and delegate calls as ui::WebView, with these rules:
// - Scripts run only in the application's own pages: HTML strings, files and in-memory pages
//   ("vesquor-page:" URLs, see setMemoryPage). A page from the network runs none of its own; the
//   application's scripts still run there, in a world of their own beside the page's (they see and
//   change its DOM, the page cannot see them).
// - No network but the HTTPS origins the owner allows (allowNetworkOrigin): every other request
//   (plain HTTP, other hosts, subresources of other origins) is blocked by a request interceptor.
//   Files load only from the folder of the page's own file URL; data:, about: and in-memory pages
//   always load. Links to other schemes are offered to the delegate and never handed on.
// - Results of scripts are asynchronous: evaluateJavaScript answers through its callback on a
//   later turn of the main loop; stringByEvaluatingJavaScriptFromString runs the main loop until
//   the answer is there (at most scriptWaitLimitMs) and gives it as text.
// - plainText() is the text of the last finished page, read before didFinishLoad is called.
//
// One off-the-record profile serves every view of the process: no disk cache, cookies or storage.
// Running as root, Chromium's sandbox cannot start; the first view then adds --no-sandbox to
// QTWEBENGINE_CHROMIUM_FLAGS. On the "offscreen" platform pages are drawn by the software scene
// graph, so snapshots show them. Main thread only.
#pragma once

#include "platform/ui/WebView.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QWebEngineProfile;
class QWebEngineView;

namespace ui {

class WebEngineView : public WebView {
public:
    explicit WebEngineView(const QRectF& frame = {});
    ~WebEngineView() override;

    // Sets up the process for the engine (environment, scheme); call before the application object
    // is made for the cleanest start. Views call it themselves; calling it again does nothing.
    static void prepareProcess();

    // Lets this view load pages and their resources from the origin of `url` (HTTPS only: other
    // schemes are refused and false returned).
    bool allowNetworkOrigin(const fnd::Url& url);
    // Trusts a server certificate (DER) beyond the system's anchors: a page whose leaf certificate
    // is exactly this one loads despite the chain's errors. For private deployments and test peers.
    // Only before the first load (false after): such a view then has a profile of its own, since
    // the engine remembers accepted certificates per profile.
    bool trustServerCertificate(const QByteArray& der);

    void loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl = std::nullopt) override;
    void loadRequest(const fnd::Url& url) override;
    void stopLoading() override;

    bool runsScripts() const override { return true; }
    void evaluateJavaScript(const QString& script, ScriptCallback callback) override;
    QString stringByEvaluatingJavaScriptFromString(const QString& script) override;
    static constexpr int scriptWaitLimitMs = 10000;
    // Whether the current page is one of the application's own (its own scripts run).
    bool isOwnPage() const { return ownPage_; }

    QString plainText() const override { return plainText_; }
    QString selectedText() const override;
    void setOpaque(bool opaque) override;
    QWidget* contentWidget() const override;
    void activateLink(const QString& href) override;

    QWebEngineView* engineView() const { return view_; }
    void layoutSubviews() override;

private:
    class Page;
    class Interceptor;
    friend class Page;

    enum class Decision { LoadHere, Refuse };
    bool isOwnUrl(const QUrl& url) const;
    bool mayLoad(const QUrl& url) const;
    bool acceptNavigation(const QUrl& url, WebViewNavigationType type, bool mainFrame);
    void startNavigation(const QUrl& url, bool ownPage, const std::optional<fnd::Url>& reported);
    void failSoon(qint64 code, const QString& description, const QString& failingUrl);
    void loadStartedFromEngine();
    void loadFinishedFromEngine(bool ok, int chromiumCode, bool httpStatusDomain, const QString& errorText,
                                const QUrl& url);

    void makePage(QWebEngineProfile* profile);

    QWebEngineView* view_ = nullptr;
    QWebEngineProfile* privateProfile_ = nullptr;
    bool navigationsStarted_ = false;
    Page* page_ = nullptr;
    Interceptor* interceptor_ = nullptr;
    QSet<QString> allowedOrigins_;
    QSet<QByteArray> trustedCertificates_;
    QUrl acceptedCertificateUrl_;
    QString baseFolder_;
    QString plainText_;
    bool ownPage_ = true;
    int pendingOwnNavigations_ = 0;
    quint64 loadGeneration_ = 0;
};

} // namespace ui
