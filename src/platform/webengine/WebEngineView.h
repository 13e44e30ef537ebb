// The web view on Chromium (Qt WebEngine), for pages that need a DOM and scripts: the same interface
// and delegate calls as ui::WebView, with these rules:
// - Two kinds of page, chosen by what loads (isOwnPage, WebPageKind). The application's own pages
//   are its in-memory pages ("vesquor-page:" URLs: setMemoryPage, loadApplicationPage) and run their
//   scripts. Everything else is outside content: HTML strings, files, pages from the network, mail
//   bodies and attachment pages (loadOutsideContent, loadAttachmentPage). There the page's own
//   scripts never run; the application's scripts (evaluateJavaScript, the bridge) run in a world of
//   their own beside the page's (they see and change its DOM, the page cannot see them).
// - Requests pass the interceptors of RequestInterceptors.h, composed in one chain per view:
//   nothing leaves by default; HTTPS origins the owner allows (allowNetworkOrigin); files only from
//   the folder of the page's own file; remote pictures and style sheets of a mail body only with
//   the user's consent (RemoteContentConsent); form submits never. Main-frame navigations a page
//   starts (links, refreshes) are offered to the delegate as links; other than links they are
//   refused in outside content. Downloads, printing, permission requests and context menus are
//   refused.
// - Outside documents carry a Content-Security-Policy (no scripts, frames, objects or forms; remote
//   pictures and styles only with consent) in their envelope (OutsideContent.h).
// - Results of scripts are asynchronous: evaluateJavaScript answers through its callback on a
//   later turn of the main loop; stringByEvaluatingJavaScriptFromString runs the main loop until
//   the answer is there (at most scriptWaitLimitMs) and gives it as text, also from didFinishLoad
//   (called on a turn of the main loop of its own, outside the engine's callbacks).
// - plainText() is the text of the last finished page, read before didFinishLoad is called.
// - A scroll host: the page's contents size and scroll position are followed (scrollObserver);
//   native views added as riders sit above the page's top inset and move with its scroll (their x
//   pinned between 0 and the page's width beyond the view); the zoom scale is held between 1 and the
//   engine's largest. Riders are part of the scrolled document: a wheel turned over a rider
//   scrolls the page as over the page itself, and on riders added so (RiderDrags::ScrollPage) a
//   drag that starts mostly up or down scrolls it with the finger; a tap on a rider's control
//   stays the control's. Such riders also leave the page's vertical scroll bar uncovered: it spans
//   the whole view, the document's one scroll bar.
//
// One off-the-record profile serves every view of the process: no disk cache, cookies or storage.
// Running as root, Chromium's sandbox cannot start; prepareProcess then adds --no-sandbox to
// QTWEBENGINE_CHROMIUM_FLAGS. On the "offscreen" platform pages are drawn by the software scene
// graph, so snapshots show them. Main thread only.
#pragma once

#include "platform/ui/WebView.h"
#include "platform/webengine/OutsideContent.h"
#include "platform/webengine/RequestInterceptors.h"

#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <utility>

class QWebEngineProfile;
class QWebEngineView;
class QWheelEvent;
class QWebChannel;

namespace ui {

class ContentBridgeEndpoint;
class StreamedDocument;

class WebEngineView : public WebView {
public:
    explicit WebEngineView(const QRectF& frame = {});
    ~WebEngineView() override;

    // Sets up the process for the engine (environment, the layer's URL schemes). The application's
    // and the test binaries' mains call it before the application object is made (the schemes must
    // be known before the engine starts); views call it too, and calling it again does nothing.
    static void prepareProcess();

    // Lets this view load pages and their resources from the origin of `url` (HTTPS only: other
    // schemes are refused and false returned).
    bool allowNetworkOrigin(const fnd::Url& url);
    // A service's own pages (a sign-in): lets this view load the origin of `url` (HTTPS only, as
    // allowNetworkOrigin) and lets its pages submit their forms to that origin and redirect. Those
    // navigations go to the delegate's link rules (a redirect as Other: the delegate catches a
    // sign-in's redirect there) and then to the request rules. Forms to other origins stay refused.
    bool allowServiceForms(const fnd::Url& url);
    // Trusts a server certificate (DER) beyond the system's anchors: a page whose leaf certificate
    // is exactly this one loads despite the chain's errors. For private deployments and test peers.
    // Only before the first load (false after): such a view then has a profile of its own, since
    // the engine remembers accepted certificates per profile.
    bool trustServerCertificate(const QByteArray& der);

    // Outside content (its scripts do not run). The base URL, when a file's, lets the page load
    // files of that folder.
    void loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl = std::nullopt) override;
    void loadRequest(const fnd::Url& url) override;
    // One of the application's own pages, whose scripts run: served from memory until its load ends.
    void loadApplicationPage(const QString& html);
    // A mail body, quoted body, event note or invitation text in its envelope; see OutsideContent.
    void loadOutsideContent(OutsideContent content);
    // Loads the last outside content again (after the user's consent to remote content changed).
    // A document still streaming comes again with what it has, and streams on.
    void reloadOutsideContent();
    // Outside content shown while its body is still being made, as a page streams from the network:
    // beginOutsideContent starts the page's navigation with the envelope's opening (its policy
    // first; `content.html` and `content.head` are not read yet), continueOutsideContent gives the
    // head and the body's start (UTF-8), appendOutsideContent the body's next bytes as they come,
    // and finishOutsideContent the whole content. When the whole document begins with what was
    // streamed, the rest is streamed and the document ends; else (a head or body that came out
    // otherwise) the whole content is loaded again as loadOutsideContent would. Any other load
    // ends the stream. Content with a sanitising pass (`normalise`) is not streamed: it loads at
    // the finish.
    void beginOutsideContent(OutsideContent content);
    void continueOutsideContent(const QString& head, QByteArrayView bodyStart);
    void appendOutsideContent(QByteArrayView bodyBytes);
    void finishOutsideContent(OutsideContent content);
    // The document of the last streamed outside content (kept until another load), for inspection.
    std::shared_ptr<const StreamedDocument> streamedDocument() const { return streamedDocument_; }
    // Who decides on remote content; none: never.
    void setRemoteContentConsent(std::shared_ptr<RemoteContentConsent> consent) {
        consent_ = std::move(consent);
    }
    // An HTML attachment saved under the attachment folder (HtmlFileUrlProtocol); other files fail.
    void loadAttachmentPage(const QString& filePath);
    void stopLoading() override;

    bool runsScripts() const override { return true; }
    void evaluateJavaScript(const QString& script, ScriptCallback callback) override;
    QString stringByEvaluatingJavaScriptFromString(const QString& script) override;
    static constexpr int scriptWaitLimitMs = 10000;
    // Whether the current page is one of the application's own (its own scripts run).
    bool isOwnPage() const { return pageKind_ == WebPageKind::Application; }
    WebPageKind pageKind() const { return pageKind_; }

    // The bridge from the application's scripts to native code (a web channel): messages that the
    // application's world sends (`vesquorBridge.post(name, data)`) reach this handler with the name
    // and the data (a dictionary; anything else is dropped). The page's own world cannot reach it.
    void setBridgeHandler(BridgeHandler handler) override { bridgeHandler_ = std::move(handler); }
    // A script of the application's world run on every page this view loads once its document is
    // ready (after the bridge is up): on the application's own pages its listeners see the page's
    // events and can report them through the bridge (outside content runs no listener at all).
    // Replaces the one set before; applies from the next load.
    void setApplicationWorldScript(const QString& source);

    // Continuous spell checking of editable text, for every view of this view's profile, with the
    // dictionaries found in the spelling folder (spellingDictionaryLanguages; none: nothing is
    // checked).
    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const;
    // The languages ("en-US") of the Chromium dictionaries (".bdic") in the folder the engine reads
    // them from: $QTWEBENGINE_DICTIONARIES_PATH, which prepareProcess sets, when unset, to the first
    // existing "qtwebengine_dictionaries" folder of the bundle's resources or the build tree.
    static QStringList spellingDictionaryLanguages();

    // Scroll host.
    QSizeF contentsSize() const { return contentsSize_; }
    QPointF scrollPosition() const { return scrollPosition_; }
    void setScrollObserver(std::function<void()> observer) { scrollObserver_ = std::move(observer); }
    // Leaves `height` points above the page for native views: in an outside document from its first
    // paint, in any page once it has loaded, and at once in the page shown.
    void setTopInset(double height);
    double topInset() const { return topInset_; }
    // Leaves `height` points below the page (a button under the body), re-applied after every load.
    void setBottomInset(double height);
    double bottomInset() const { return bottomInset_; }
    // What a drag that starts on a rider does: whatever the rider does with it (Own), or, mostly up
    // or down, scroll the page with the finger (ScrollPage; the rider then also leaves the page's
    // vertical scroll bar uncovered beside it). Wheels over any rider scroll the page.
    // Either way a part of the rider that scrolls itself (a picker, a list longer than its box)
    // keeps its wheels and drags.
    enum class RiderDrags { Own, ScrollPage };
    // Adds a native view that rides on the page's scroll at `y` in the top inset's coordinates (0:
    // the top of the inset).
    void addRider(const std::shared_ptr<View>& view, double y, RiderDrags drags = RiderDrags::Own);
    // Whether the widget is one of this view's riders.
    bool isRider(const QWidget* widget) const;
    // Moves a rider to another `y` (a view under a page whose height changed).
    void setRiderPosition(const View& view, double y);
    // Scrolls the page to the position in CSS pixels (as scrollPosition reports it); the riders
    // follow once the engine has moved.
    void setScrollPosition(const QPointF& position);
    // The text size of pages whose text the application does not style itself (a service's pages):
    // their text grows by the percentage, the page itself is not zoomed. The engine's default font
    // sizes (16 and, for fixed-width text, 13 pixels at 100) become the percentage of them, which
    // the text in relative sizes, the headings and the form controls follow; above 100 a style of
    // the application's world (one the page's own rules and policy cannot see) lets long words
    // break and keeps form controls and pictures within the page's width, so that a page that fits
    // its view at 100 still fits. Applies to the page shown and to every page after it.
    void setTextSizePercent(unsigned percent);
    unsigned textSizePercent() const { return textSizePercent_; }
    // That fit style whatever the text size: for a page whose text grows by a root size of its own
    // while its HTML, given as it stands, lets no long word break (the legal notices).
    void setKeepsTextWithinWidth(bool keeps);
    // The zoom scale, held between minimumZoomScale and maximumZoomScale.
    void setZoomScale(double scale);
    double zoomScale() const;
    static constexpr double minimumZoomScale = 1.0;
    static constexpr double maximumZoomScale = 5.0; // the engine's largest

    QString plainText() const override { return plainText_; }
    QString selectedText() const override;
    // Opaque: the page's background is white; not opaque: it is the view's background colour (the
    // colour the page would show through to). The page is never drawn translucent: on the desktop's
    // OpenGL composition (X11) a translucent page is drawn above every widget of its window, so
    // alerts, sheets and menus laid over it would show its text through them. A view whose own
    // background is not opaque gives the page white.
    void setOpaque(bool opaque) override;
    void setBackgroundColor(const QColor& color) override;
    QWidget* contentWidget() const override;
    void activateLink(const QString& href) override;

    QWebEngineView* engineView() const { return view_; }
    void layoutSubviews() override;

private:
    class Page;
    class Interceptor;
    class RiderScrolling;
    friend class Page;

    bool mayLoad(const QUrl& url, WebResourceType resource, WebRequestNavigation navigation) const;
    bool acceptNavigation(const QUrl& url, WebViewNavigationType type, bool mainFrame, bool redirect);
    void startNavigation(const QUrl& url, WebPageKind kind, const std::optional<fnd::Url>& reported);
    void setPageKind(WebPageKind kind);
    void failSoon(qint64 code, const QString& description, const QString& failingUrl);
    void loadStartedFromEngine();
    void beginLoad(const std::optional<fnd::Url>& reported);
    void loadFinishedFromEngine(bool ok, int chromiumCode, bool httpStatusDomain, const QString& errorText,
                                const QUrl& url);
    void bridgeMessage(const QString& name, const QVariant& data);
    void placeRiders();
    // Asks the page where its scroll bars are; riders then leave them uncovered.
    void measureScrollBars();
    // Clips the rider off the page's vertical scroll bar, which stays visible and usable over it.
    void uncoverScrollBar(View& rider);
    // A wheel event over a rider, handed to the page at the same point.
    void scrollPageByWheel(const QWheelEvent& wheel);
    // The top and bottom insets in CSS pixels (points over the zoom).
    std::pair<double, double> cssInsets() const;
    // The head's rule that sets them in the document.
    QString insetsRule() const;
    void applyInsets();
    bool remoteContentAllowed() const;
    void forgetOutsideDocument();
    void endOutsideStream();
    void forgetApplicationPage();

    void makePage(QWebEngineProfile* profile);
    // The text size on the page's settings and its fit style in the application's world.
    void applyTextSize();
    void applyUnknownSchemePolicy();
    void insertApplicationWorldScript();

    QWebEngineView* view_ = nullptr;
    QWebEngineProfile* privateProfile_ = nullptr;
    bool navigationsStarted_ = false;
    Page* page_ = nullptr;
    bool opaque_ = true;
    Interceptor* interceptor_ = nullptr;
    QWebChannel* channel_ = nullptr;
    ContentBridgeEndpoint* endpoint_ = nullptr;
    RequestInterceptorChain chain_;
    QSet<QString> allowedOrigins_;
    QSet<QString> formOrigins_;
    QSet<QByteArray> trustedCertificates_;
    QUrl acceptedCertificateUrl_;
    QString baseFolder_;
    QString plainText_;
    WebPageKind pageKind_ = WebPageKind::Outside;
    int pendingOwnNavigations_ = 0;
    bool startReported_ = false;
    bool refusedPageNavigation_ = false;
    quint64 loadGeneration_ = 0;
    std::optional<OutsideContent> outside_;
    QString outsideDocumentHost_;
    // The outside document being streamed (beginOutsideContent): the insets' rule of its head
    // (once given), and the body's bytes so far.
    struct OutsideStream {
        std::shared_ptr<StreamedDocument> document;
        std::optional<QString> insets;
        QByteArray body;
    };
    std::optional<OutsideStream> stream_;
    std::shared_ptr<const StreamedDocument> streamedDocument_;
    QString applicationPageUrl_;
    std::shared_ptr<RemoteContentConsent> consent_;
    BridgeHandler bridgeHandler_;
    QString applicationWorldScript_;
    QSizeF contentsSize_;
    QPointF scrollPosition_;
    std::function<void()> scrollObserver_;
    unsigned textSizePercent_ = 100;
    bool keepsTextWithinWidth_ = false;
    double topInset_ = 0;
    double bottomInset_ = 0;
    // The widths of the page's vertical scroll bar on the left and on the right (points; 0: none).
    double scrollBarLeft_ = 0;
    double scrollBarRight_ = 0;
    std::vector<std::pair<std::weak_ptr<View>, double>> riders_;
};

} // namespace ui
