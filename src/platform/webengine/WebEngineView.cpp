#include "platform/webengine/WebEngineView.h"

#include "platform/foundation/Dispatch.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QSslCertificate>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <unistd.h>

namespace ui {

namespace {

class MemoryPageHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString url = job->requestUrl().toString();
        const std::optional<QByteArray> content = WebView::memoryPage(url);
        if (!content) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(*content);
        buffer->open(QIODevice::ReadOnly);
        job->reply(WebView::memoryPageMimeType(url), buffer);
    }
};

// Off the record (no storage name): nothing is kept on disk.
void configureProfile(QWebEngineProfile* profile) {
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->installUrlSchemeHandler(WebEngineView::memoryPageScheme().toLatin1(),
                                     new MemoryPageHandler(profile));
}

QWebEngineProfile* sharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        configureProfile(profile);
    }
    return profile;
}

WebViewNavigationType navigationTypeOf(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebViewNavigationType::Reload;
    default:
        return WebViewNavigationType::Other;
    }
}

// Chromium's network error codes as the URL-loading codes the delegates know.
qint64 urlErrorCodeOf(int chromiumCode) {
    switch (chromiumCode) {
    case -3: // aborted
        return -999;
    case -7:   // timed out
    case -118: // connection timed out
        return -1001;
    case -20:  // blocked by client
    case -301: // disallowed scheme
        return kUrlErrorUnsupportedUrl;
    case -300: // invalid URL
        return -1000;
    case -105: // name not resolved
    case -137: // name resolution failed
        return -1003;
    case -102: // connection refused
    case -104: // connection failed
    case -109: // address unreachable
        return -1004;
    case -100: // connection closed
    case -101: // connection reset
        return -1005;
    case -106: // internet disconnected
        return -1009;
    case -6: // file not found
        return kUrlErrorFileDoesNotExist;
    default:
        if (chromiumCode <= -200 && chromiumCode > -300)
            return -1202; // certificate errors
        return -1;
    }
}

QString scriptResultText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 16);
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}

QString originOf(const QUrl& url) {
    return url.scheme().toLower() + u"://" + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

} // namespace

class WebEngineView::Page : public QWebEnginePage {
public:
    Page(WebEngineView& owner, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
        , owner_(&owner) {}
    WebEngineView* owner_;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return owner_ && owner_->acceptNavigation(url, navigationTypeOf(type), isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

class WebEngineView::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(WebEngineView& owner, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , owner_(&owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!owner_ || !owner_->mayLoad(info.requestUrl()))
            info.block(true);
    }
    WebEngineView* owner_;
};

void WebEngineView::prepareProcess() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Chromium's sandbox refuses to start as root.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(flags + " --no-sandbox").trimmed());
    }
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen" ||
                           (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                            QGuiApplication::platformName() == u"offscreen");
    if (offscreen && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(memoryPageScheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

WebEngineView::WebEngineView(const QRectF& frame)
    : WebView(frame, NoBrowser{}) {
    prepareProcess();
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    makePage(sharedProfile());
    view_->show();
}

void WebEngineView::makePage(QWebEngineProfile* profile) {
    if (page_) {
        page_->owner_ = nullptr;
        interceptor_->owner_ = nullptr;
        page_->setUrlRequestInterceptor(nullptr);
        page_->deleteLater();
    }
    page_ = new Page(*this, profile, view_);
    interceptor_ = new Interceptor(*this, page_);
    page_->setUrlRequestInterceptor(interceptor_);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    view_->setPage(page_);
    QObject::connect(page_, &QWebEnginePage::certificateError, this,
                     [this](QWebEngineCertificateError error) {
                         const QList<QSslCertificate> chain = error.certificateChain();
                         if (!chain.isEmpty() && trustedCertificates_.contains(chain.first().toDer())) {
                             // The engine ends the first attempt with the certificate error and loads again.
                             acceptedCertificateUrl_ = error.url();
                             error.acceptCertificate();
                         } else {
                             error.rejectCertificate();
                         }
                     });
    QObject::connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loadStartedFromEngine();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loadFinishedFromEngine(true, 0, false, {}, info.url());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            loadFinishedFromEngine(false, -3, false, info.errorString(), info.url());
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            loadFinishedFromEngine(false, info.errorCode(),
                                   info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain,
                                   info.errorString(), info.url());
            break;
        }
    });
}

bool WebEngineView::trustServerCertificate(const QByteArray& der) {
    if (navigationsStarted_)
        return false;
    if (!privateProfile_) {
        // Accepted certificates are remembered by the profile: a view that trusts one gets a
        // profile of its own, so that no other view loads with it.
        privateProfile_ = new QWebEngineProfile(this);
        configureProfile(privateProfile_);
        makePage(privateProfile_);
    }
    trustedCertificates_.insert(der);
    return true;
}

WebEngineView::~WebEngineView() {
    // The page goes before the view that holds it, and both before this object's members.
    if (page_) {
        page_->owner_ = nullptr;
        interceptor_->owner_ = nullptr;
        page_->setUrlRequestInterceptor(nullptr);
    }
    delete view_;
}

void WebEngineView::layoutSubviews() {
    view_->setGeometry(QRectF(QPointF(), bounds().size()).toAlignedRect());
}

bool WebEngineView::allowNetworkOrigin(const fnd::Url& url) {
    const QUrl parsed(url.absoluteString());
    if (parsed.scheme().toLower() != u"https" || parsed.host().isEmpty())
        return false;
    allowedOrigins_.insert(originOf(parsed));
    return true;
}

bool WebEngineView::isOwnUrl(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    return scheme == u"file" || scheme == u"data" || scheme == u"about" || scheme == memoryPageScheme();
}

bool WebEngineView::mayLoad(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"about" || scheme == u"blob" || scheme == memoryPageScheme())
        return true;
    if (scheme == u"https")
        return allowedOrigins_.contains(originOf(url));
    if (scheme == u"file") {
        if (baseFolder_.isEmpty())
            return false;
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        const QString base = QFileInfo(baseFolder_).canonicalFilePath();
        return !path.isEmpty() && !base.isEmpty() && (path == base || path.startsWith(base + u'/'));
    }
    return false;
}

bool WebEngineView::acceptNavigation(const QUrl& url, WebViewNavigationType type, bool mainFrame) {
    if (!mainFrame)
        return mayLoad(url);
    if (pendingOwnNavigations_ > 0) {
        // The navigation this view started itself: the delegate has been asked already.
        --pendingOwnNavigations_;
        return true;
    }
    const std::optional<fnd::Url> reported = fnd::Url::fromString(url.toString(QUrl::FullyEncoded));
    if (auto delegate = this->delegate();
        delegate && reported && !delegate->shouldStartLoadWithRequest(*this, *reported, type))
        return false;
    const QUrl current = page_->url();
    if (url.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment) && url.hasFragment())
        return true;
    if (!mayLoad(url)) {
        failSoon(kUrlErrorUnsupportedUrl, QStringLiteral("unsupported URL"), url.toString());
        return false;
    }
    ownPage_ = isOwnUrl(url);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, ownPage_);
    setLoadState(true, reported);
    return true;
}

void WebEngineView::startNavigation(const QUrl& url, bool ownPage, const std::optional<fnd::Url>& reported) {
    navigationsStarted_ = true;
    ++loadGeneration_;
    ownPage_ = ownPage;
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, ownPage);
    pendingOwnNavigations_ = 1;
    setLoadState(true, reported);
    page_->load(url);
}

void WebEngineView::loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl) {
    const fnd::Url request = baseUrl.value_or(*fnd::Url::fromString(QStringLiteral("about:blank")));
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    baseFolder_.clear();
    QUrl base;
    if (baseUrl) {
        base = QUrl(baseUrl->absoluteString());
        if (base.isLocalFile()) {
            const QString path = base.toLocalFile();
            baseFolder_ = path.endsWith(u'/') ? path : QFileInfo(path).absolutePath();
        }
    }
    ++loadGeneration_;
    navigationsStarted_ = true;
    ownPage_ = true;
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    pendingOwnNavigations_ = 1;
    setLoadState(true, request);
    page_->setHtml(html, base);
}

void WebEngineView::loadRequest(const fnd::Url& url) {
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other))
        return;
    const QUrl target(url.absoluteString());
    const QString scheme = target.scheme().toLower();
    if (scheme == u"file") {
        const QFileInfo file(target.toLocalFile());
        if (!file.isFile()) {
            failSoon(kUrlErrorFileDoesNotExist,
                     QStringLiteral("The requested URL was not found on this server."), url.absoluteString());
            return;
        }
        baseFolder_ = file.absolutePath();
        startNavigation(target, true, url);
        return;
    }
    if (scheme == memoryPageScheme() || scheme == u"about") {
        baseFolder_.clear();
        startNavigation(target, true, url);
        return;
    }
    if (scheme == u"https" && mayLoad(target)) {
        baseFolder_.clear();
        startNavigation(target, false, url);
        return;
    }
    failSoon(kUrlErrorUnsupportedUrl, QStringLiteral("unsupported URL"), url.absoluteString());
}

void WebEngineView::stopLoading() {
    ++loadGeneration_;
    setLoadState(false, currentUrl());
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebEngineView::activateLink(const QString& href) {
    const QUrl base = page_->url();
    const QUrl target = base.isValid() ? base.resolved(QUrl(href)) : QUrl(href);
    if (!target.isValid())
        return;
    pendingOwnNavigations_ = 0;
    if (!acceptNavigation(target, WebViewNavigationType::LinkClicked, true))
        return;
    ++loadGeneration_;
    pendingOwnNavigations_ = 1;
    page_->load(target);
}

void WebEngineView::failSoon(qint64 code, const QString& description, const QString& failingUrl) {
    const fnd::Error error(QString::fromUtf16(kUrlErrorDomain), code,
                           {{QStringLiteral("NSLocalizedDescription"), description},
                            {QStringLiteral("NSErrorFailingURLStringKey"), failingUrl}});
    std::weak_ptr<View> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, error] {
        auto self = std::static_pointer_cast<WebEngineView>(weak.lock());
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->didFailLoadWithError(*self, error);
    });
}

void WebEngineView::loadStartedFromEngine() {
    // A navigation this view refused still starts and stops in the engine: not a load.
    if (!isLoading())
        return;
    if (auto delegate = this->delegate())
        delegate->didStartLoad(*this);
}

void WebEngineView::loadFinishedFromEngine(bool ok, int chromiumCode, bool httpStatusDomain,
                                           const QString& errorText, const QUrl& url) {
    const quint64 generation = loadGeneration_;
    if (ok || httpStatusDomain) {
        // The page's text is read before the delegate hears of the finished load.
        std::weak_ptr<View> weak = weak_from_this();
        page_->toPlainText([weak, generation](const QString& text) {
            auto self = std::static_pointer_cast<WebEngineView>(weak.lock());
            if (!self || self->loadGeneration_ != generation)
                return;
            self->plainText_ = text;
            self->setLoadState(false, self->currentUrl());
            if (auto delegate = self->delegate())
                delegate->didFinishLoad(*self);
        });
        return;
    }
    if (chromiumCode == -3 && !isLoading())
        return; // stopped by stopLoading: nothing to report
    if (chromiumCode <= -200 && chromiumCode > -300 && !acceptedCertificateUrl_.isEmpty() &&
        url.adjusted(QUrl::RemoveFragment) == acceptedCertificateUrl_.adjusted(QUrl::RemoveFragment)) {
        acceptedCertificateUrl_.clear();
        return; // the attempt before a trusted certificate was accepted: the load goes on
    }
    setLoadState(false, currentUrl());
    const fnd::Error error(QString::fromUtf16(kUrlErrorDomain), urlErrorCodeOf(chromiumCode),
                           {{QStringLiteral("NSLocalizedDescription"), errorText},
                            {QStringLiteral("NSErrorFailingURLStringKey"), url.toString()},
                            {QStringLiteral("WebEngineErrorCode"), chromiumCode}});
    if (auto delegate = this->delegate())
        delegate->didFailLoadWithError(*this, error);
}

void WebEngineView::evaluateJavaScript(const QString& script, ScriptCallback callback) {
    const quint32 world = ownPage_ ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    if (!callback) {
        page_->runJavaScript(script, world);
        return;
    }
    page_->runJavaScript(script, world,
                         [callback = std::move(callback)](const QVariant& result) { callback(result); });
}

QString WebEngineView::stringByEvaluatingJavaScriptFromString(const QString& script) {
    struct Wait {
        QEventLoop loop;
        QString result;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<Wait> weak = wait;
    evaluateJavaScript(script, [weak](const QVariant& value) {
        if (auto state = weak.lock()) {
            state->result = scriptResultText(value);
            state->done = true;
            state->loop.quit();
        }
    });
    if (!wait->done) {
        QTimer::singleShot(scriptWaitLimitMs, &wait->loop, [state = wait.get()] { state->loop.quit(); });
        wait->loop.exec();
    }
    return wait->result;
}

QString WebEngineView::selectedText() const {
    return page_->selectedText();
}

void WebEngineView::setOpaque(bool opaque) {
    page_->setBackgroundColor(opaque ? QColor(Qt::white) : QColor(Qt::transparent));
}

QWidget* WebEngineView::contentWidget() const {
    QWidget* proxy = view_->focusProxy();
    return proxy ? proxy : view_;
}

} // namespace ui
