#include "platform/webengine/WebEngineView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/webengine/ContentBridge.h"
#include "platform/webengine/ContentSchemes.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegion>
#include <QtGui/QWheelEvent>
#include <QtNetwork/QSslCertificate>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInfo>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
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
    profile->installUrlSchemeHandler(RequestInterceptors::outsideDocumentScheme().toLatin1(),
                                     new MemoryCachedProtocol(profile));
    profile->installUrlSchemeHandler(RequestInterceptors::messagePartScheme().toLatin1(),
                                     new CIDProtocol(profile));
    profile->installUrlSchemeHandler(RequestInterceptors::attachmentPageScheme().toLatin1(),
                                     new HtmlFileUrlProtocol(profile));
    // Nothing is saved from a page.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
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

WebRequestNavigation requestNavigationOf(QWebEngineUrlRequestInfo::NavigationType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::NavigationTypeLink:
        return WebRequestNavigation::Link;
    case QWebEngineUrlRequestInfo::NavigationTypeTyped:
        return WebRequestNavigation::Typed;
    case QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted:
        return WebRequestNavigation::FormSubmitted;
    case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        return WebRequestNavigation::BackForward;
    case QWebEngineUrlRequestInfo::NavigationTypeReload:
        return WebRequestNavigation::Reload;
    case QWebEngineUrlRequestInfo::NavigationTypeRedirect:
        return WebRequestNavigation::Redirect;
    default:
        return WebRequestNavigation::Other;
    }
}

WebResourceType resourceTypeOf(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        return WebResourceType::MainFrame;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        return WebResourceType::SubFrame;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return WebResourceType::Stylesheet;
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
        return WebResourceType::Script;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
        return WebResourceType::Image;
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return WebResourceType::Font;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return WebResourceType::Media;
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        return WebResourceType::Object;
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        return WebResourceType::Worker;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        return WebResourceType::Xhr;
    case QWebEngineUrlRequestInfo::ResourceTypePing:
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
        return WebResourceType::Ping;
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return WebResourceType::Favicon;
    default:
        return WebResourceType::Other;
    }
}

// The application's world: its scripts, the bridge and the helpers the layer installs there.
constexpr quint32 kApplicationWorld = QWebEngineScript::ApplicationWorld;
// Set on the riders whose drags scroll the page: they leave its vertical scroll bar uncovered.
constexpr char kUncoversScrollBar[] = "vesquorRiderUncoversScrollBar";

// The bridge's end in the application's world: `vesquorBridge.post(name, data)` reaches the view;
// messages sent before the channel is up are queued. (Outside content runs no event listener, not
// even the application world's: presses are recognised natively and the page asked from there.)
QString bridgeScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (file.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(file.readAll());
    script += QStringLiteral(R"JS(
(function () {
    if (window.vesquorBridge) return;
    var queue = [], endpoint = null;
    window.vesquorBridge = {
        post: function (name, data) {
            if (endpoint) endpoint.post(String(name), data); else queue.push([String(name), data]);
        }
    };
    new QWebChannel(qt.webChannelTransport, function (channel) {
        endpoint = channel.objects.vesquorBridge;
        queue.forEach(function (m) { endpoint.post(m[0], m[1]); });
        queue = [];
    });
})();
)JS");
    return script;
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

} // namespace

class WebEngineView::Page : public QWebEnginePage {
public:
    Page(WebEngineView& owner, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
        , owner_(&owner) {}
    WebEngineView* owner_;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return owner_ && owner_->acceptNavigation(url, navigationTypeOf(type), isMainFrame,
                                                  type == NavigationTypeRedirect);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

class WebEngineView::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(WebEngineView& owner, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , owner_(&owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!owner_ || !owner_->mayLoad(info.requestUrl(), resourceTypeOf(info.resourceType()),
                                        requestNavigationOf(info.navigationType())))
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
    // The spelling dictionaries: the bundle's, else the build tree's (tests and runs from it).
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH")) {
        const QStringList candidates{QDir(fnd::Bundle::mainBundle().resourcePath())
                                         .filePath(QStringLiteral("qtwebengine_dictionaries")),
                                     QStringLiteral(VESQUOR_BUILD_SPELLING_DICTIONARIES_DIR)};
        for (const QString& candidate : candidates) {
            if (QDir(candidate).exists()) {
                qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(candidate));
                break;
            }
        }
    }
    // The application's pages and the outside documents have hosts of their own (origins the
    // message parts are served by); parts and attachment pages are paths.
    const auto registerScheme = [](const QString& name, QWebEngineUrlScheme::Syntax syntax,
                                   QWebEngineUrlScheme::Flags flags) {
        QWebEngineUrlScheme scheme(name.toLatin1());
        scheme.setSyntax(syntax);
        scheme.setFlags(flags);
        QWebEngineUrlScheme::registerScheme(scheme);
    };
    // Not a local scheme: the engine gives a page of a local scheme no "cid:" parts, and the editor
    // shows its pictures through them. Outside pages still cannot take these pages' resources: the
    // request rules let them only navigate to them (RequestInterceptors::localContent).
    registerScheme(memoryPageScheme(), QWebEngineUrlScheme::Syntax::Host,
                   QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    // Not local and not secure: an outside document with consent may show HTTP pictures.
    registerScheme(RequestInterceptors::outsideDocumentScheme(), QWebEngineUrlScheme::Syntax::Host, {});
    registerScheme(RequestInterceptors::attachmentPageScheme(), QWebEngineUrlScheme::Syntax::Host, {});
    registerScheme(RequestInterceptors::messagePartScheme(), QWebEngineUrlScheme::Syntax::Path, {});
}

WebEngineView::WebEngineView(const QRectF& frame)
    : WebView(frame, NoBrowser{}) {
    prepareProcess();
    chain_.add(RequestInterceptors::formSubmitsOnlyTo([this] { return formOrigins_; }));
    chain_.add(RequestInterceptors::refuseOutsideActiveContent);
    chain_.add(RequestInterceptors::localContent);
    chain_.add(RequestInterceptors::pageFolder([this] { return baseFolder_; }));
    chain_.add(RequestInterceptors::allowedOrigins([this] { return allowedOrigins_; }));
    chain_.add(RequestInterceptors::remoteContentOnConsent([this] { return remoteContentAllowed(); }));
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    makePage(sharedProfile());
    view_->show();
}

void WebEngineView::makePage(QWebEngineProfile* profile) {
    if (page_) {
        page_->owner_ = nullptr;
        interceptor_->owner_ = nullptr;
        endpoint_->handler = nullptr;
        page_->setUrlRequestInterceptor(nullptr);
        page_->deleteLater();
    }
    page_ = new Page(*this, profile, view_);
    interceptor_ = new Interceptor(*this, page_);
    page_->setUrlRequestInterceptor(interceptor_);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, pageKind_ == WebPageKind::Application);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    applyUnknownSchemePolicy();
    view_->setPage(page_);

    // The bridge lives in the application's world only.
    channel_ = new QWebChannel(page_);
    endpoint_ = new ContentBridgeEndpoint(page_);
    endpoint_->handler = [this](const QString& name, const QVariant& data) { bridgeMessage(name, data); };
    channel_->registerObject(QStringLiteral("vesquorBridge"), endpoint_);
    page_->setWebChannel(channel_, kApplicationWorld);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("vesquor-bridge"));
    bridge.setWorldId(kApplicationWorld);
    bridge.setInjectionPoint(QWebEngineScript::DocumentReady);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridgeScript());
    page_->scripts().insert(bridge);
    insertApplicationWorldScript();
    applyTextSize();

    QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                     [page = page_](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page_, &QWebEnginePage::contentsSizeChanged, this, [this](const QSizeF& size) {
        contentsSize_ = size;
        measureScrollBars();
        placeRiders();
        if (scrollObserver_)
            scrollObserver_();
    });
    QObject::connect(page_, &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF& position) {
        scrollPosition_ = position;
        placeRiders();
        if (scrollObserver_)
            scrollObserver_();
    });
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

namespace {
const QString kApplicationWorldScriptName = QStringLiteral("vesquor-application-script");
} // namespace

void WebEngineView::insertApplicationWorldScript() {
    for (const QWebEngineScript& old : page_->scripts().find(kApplicationWorldScriptName))
        page_->scripts().remove(old);
    if (applicationWorldScript_.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(kApplicationWorldScriptName);
    script.setWorldId(kApplicationWorld);
    // Inserted after the bridge at the same point, so it runs after it.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(applicationWorldScript_);
    page_->scripts().insert(script);
}

namespace {
const QString kTextFitScriptName = QStringLiteral("vesquor-text-fit");
// The engine's default font sizes at 100 (Chromium's).
constexpr double kDefaultFontPixels = 16;
constexpr double kDefaultFixedFontPixels = 13;

// Adds (or, when `fit` is false, takes away) the fit style of larger text in the document, through
// a constructed sheet: the page's policy on style elements does not apply to it, and the page's own
// scripts never see the reference it is kept by (a property of this world's window).
QString textFitScript(bool fit) {
    return QStringLiteral(R"((function () {
  var fit = %1;
  var sheets = Array.prototype.slice.call(document.adoptedStyleSheets || []);
  var own = window.vesquorTextFitSheet;
  if (own) sheets = sheets.filter(function (sheet) { return sheet !== own; });
  if (fit) {
    if (!own) {
      own = new CSSStyleSheet();
      own.replaceSync('html { overflow-wrap: break-word; } ' +
                      'img, video, canvas, svg, iframe, embed, object, input, select, textarea, button ' +
                      '{ max-width: 100%; box-sizing: border-box; }');
      window.vesquorTextFitSheet = own;
    }
    sheets.push(own);
  }
  document.adoptedStyleSheets = sheets;
  return true;
})())")
        .arg(fit ? QStringLiteral("true") : QStringLiteral("false"));
}
} // namespace

void WebEngineView::setTextSizePercent(unsigned percent) {
    if (percent == 0 || percent == textSizePercent_)
        return;
    textSizePercent_ = percent;
    applyTextSize();
    // The page shown now follows at once.
    page_->runJavaScript(textFitScript(textSizePercent_ > 100 || keepsTextWithinWidth_), kApplicationWorld);
}

void WebEngineView::setKeepsTextWithinWidth(bool keeps) {
    if (keeps == keepsTextWithinWidth_)
        return;
    keepsTextWithinWidth_ = keeps;
    applyTextSize();
    page_->runJavaScript(textFitScript(textSizePercent_ > 100 || keepsTextWithinWidth_), kApplicationWorld);
}

void WebEngineView::applyTextSize() {
    QWebEngineSettings* settings = page_->settings();
    const double scale = textSizePercent_ / 100.0;
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, qRound(kDefaultFontPixels * scale));
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, qRound(kDefaultFixedFontPixels * scale));
    for (const QWebEngineScript& old : page_->scripts().find(kTextFitScriptName))
        page_->scripts().remove(old);
    if (textSizePercent_ <= 100 && !keepsTextWithinWidth_)
        return;
    QWebEngineScript fit;
    fit.setName(kTextFitScriptName);
    fit.setWorldId(kApplicationWorld);
    // Before the page lays out: its first frame is already the one that fits.
    fit.setInjectionPoint(QWebEngineScript::DocumentCreation);
    fit.setRunsOnSubFrames(false);
    fit.setSourceCode(textFitScript(true));
    page_->scripts().insert(fit);
}

void WebEngineView::setApplicationWorldScript(const QString& source) {
    applicationWorldScript_ = source;
    insertApplicationWorldScript();
}

void WebEngineView::setContinuousSpellCheckingEnabled(bool enabled) {
    QWebEngineProfile* profile = page_->profile();
    const QStringList languages = spellingDictionaryLanguages();
    profile->setSpellCheckLanguages(languages);
    profile->setSpellCheckEnabled(enabled && !languages.isEmpty());
}

bool WebEngineView::isContinuousSpellCheckingEnabled() const {
    return page_->profile()->isSpellCheckEnabled();
}

QStringList WebEngineView::spellingDictionaryLanguages() {
    const QString folder = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
    if (folder.isEmpty())
        return {};
    QStringList languages;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList({QStringLiteral("*.bdic")}, QDir::Files, QDir::Name))
        languages << file.completeBaseName();
    return languages;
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
    forgetOutsideDocument();
    forgetApplicationPage();
    // The page goes before the view that holds it, and both before this object's members.
    if (page_) {
        page_->owner_ = nullptr;
        interceptor_->owner_ = nullptr;
        endpoint_->handler = nullptr;
        page_->setUrlRequestInterceptor(nullptr);
    }
    delete view_;
}

void WebEngineView::layoutSubviews() {
    view_->setGeometry(QRectF(QPointF(), bounds().size()).toAlignedRect());
    measureScrollBars();
    placeRiders();
}

bool WebEngineView::allowNetworkOrigin(const fnd::Url& url) {
    const QUrl parsed(url.absoluteString());
    if (parsed.scheme().toLower() != u"https" || parsed.host().isEmpty())
        return false;
    allowedOrigins_.insert(RequestInterceptors::originOf(parsed));
    return true;
}

bool WebEngineView::allowServiceForms(const fnd::Url& url) {
    if (!allowNetworkOrigin(url))
        return false;
    formOrigins_.insert(RequestInterceptors::originOf(QUrl(url.absoluteString())));
    applyUnknownSchemePolicy();
    return true;
}

void WebEngineView::applyUnknownSchemePolicy() {
    // A service's redirect to a private scheme (a sign-in's) reaches acceptNavigation only when the
    // engine may hand unknown schemes on; acceptNavigation then never lets one go out.
    page_->settings()->setUnknownUrlSchemePolicy(
        formOrigins_.isEmpty() ? QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction
                               : QWebEngineSettings::AllowAllUnknownUrlSchemes);
}

namespace {
// The schemes the engine loads itself; any other goes to another application.
bool isLoadedScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"data" || scheme == u"about" ||
           scheme == u"blob" || scheme == u"file" || scheme == WebView::memoryPageScheme() ||
           scheme == RequestInterceptors::outsideDocumentScheme() ||
           scheme == RequestInterceptors::messagePartScheme() ||
           scheme == RequestInterceptors::attachmentPageScheme();
}
} // namespace

bool WebEngineView::mayLoad(const QUrl& url, WebResourceType resource,
                            WebRequestNavigation navigation) const {
    return chain_.allows({url, resource, navigation, pageKind_});
}

bool WebEngineView::remoteContentAllowed() const {
    return outside_ && consent_ && consent_->allows(outside_->messageKey, outside_->senderAddress);
}

void WebEngineView::setPageKind(WebPageKind kind) {
    pageKind_ = kind;
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, kind == WebPageKind::Application);
}

namespace {
WebPageKind pageKindOf(const QUrl& url) {
    return url.scheme().toLower() == WebView::memoryPageScheme() ? WebPageKind::Application
                                                                 : WebPageKind::Outside;
}
} // namespace

bool WebEngineView::acceptNavigation(const QUrl& url, WebViewNavigationType type, bool mainFrame,
                                     bool redirect) {
    if (!mainFrame)
        return mayLoad(url, WebResourceType::SubFrame, WebRequestNavigation::Other);
    if (!formOrigins_.isEmpty() && !isLoadedScheme(url)) {
        // A service's page going to a scheme of another application (a sign-in's redirect to its
        // private scheme): offered to the link rules, which catch it, and never opened from here.
        const std::optional<fnd::Url> reported = fnd::Url::fromString(url.toString(QUrl::FullyEncoded));
        if (auto delegate = this->delegate(); delegate && reported)
            delegate->shouldStartLoadWithRequest(*this, *reported, type);
        refusedPageNavigation_ = isLoading();
        return false;
    }
    if (pendingOwnNavigations_ > 0 && !redirect) {
        // The navigation this view started itself: the delegate has been asked already.
        --pendingOwnNavigations_;
        return true;
    }
    const bool form =
        type == WebViewNavigationType::FormSubmitted || type == WebViewNavigationType::FormResubmitted;
    // A service's own pages (allowServiceForms) post their forms to it and redirect: those
    // navigations go to the link rules and the request rules like a tapped link.
    const bool serviceNavigation =
        !formOrigins_.isEmpty() && (redirect || (form && url.scheme().toLower() == u"https" &&
                                                 formOrigins_.contains(RequestInterceptors::originOf(url))));
    if (form && !serviceNavigation)
        return false;
    const QUrl current = page_->url();
    const bool sameDocument =
        url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
    // Outside content starts no navigation of its own (refreshes, redirects): only a tapped link
    // goes on, to the link rules.
    if (pageKind_ == WebPageKind::Outside && type != WebViewNavigationType::LinkClicked && !sameDocument &&
        !serviceNavigation) {
        // The engine stops the current load when such a navigation begins: not a failure.
        refusedPageNavigation_ = true;
        return false;
    }
    const std::optional<fnd::Url> reported = fnd::Url::fromString(url.toString(QUrl::FullyEncoded));
    if (auto delegate = this->delegate();
        delegate && reported && !delegate->shouldStartLoadWithRequest(*this, *reported, type)) {
        // A refused redirect stops the load under way: the page stays as it was.
        if (redirect)
            refusedPageNavigation_ = true;
        return false;
    }
    if (sameDocument)
        return true;
    if (!mayLoad(url, WebResourceType::MainFrame,
                 form ? WebRequestNavigation::FormSubmitted
                      : (redirect ? WebRequestNavigation::Redirect : WebRequestNavigation::Link))) {
        failSoon(kUrlErrorUnsupportedUrl, QStringLiteral("unsupported URL"), url.toString());
        return false;
    }
    forgetOutsideDocument();
    outside_.reset();
    setPageKind(pageKindOf(url));
    beginLoad(reported);
    return true;
}

void WebEngineView::startNavigation(const QUrl& url, WebPageKind kind,
                                    const std::optional<fnd::Url>& reported) {
    navigationsStarted_ = true;
    ++loadGeneration_;
    setPageKind(kind);
    pendingOwnNavigations_ = 1;
    beginLoad(reported);
    page_->load(url);
}

void WebEngineView::beginLoad(const std::optional<fnd::Url>& reported) {
    startReported_ = false;
    refusedPageNavigation_ = false;
    setLoadState(true, reported);
}

void WebEngineView::forgetApplicationPage() {
    if (!applicationPageUrl_.isEmpty())
        removeMemoryPage(applicationPageUrl_);
    applicationPageUrl_.clear();
}

void WebEngineView::endOutsideStream() {
    if (!stream_)
        return;
    // A reader still under way ends with what it has: its page is being replaced.
    if (stream_->document)
        stream_->document->finish();
    stream_.reset();
}

void WebEngineView::forgetOutsideDocument() {
    endOutsideStream();
    streamedDocument_.reset();
    if (outsideDocumentHost_.isEmpty())
        return;
    CIDProtocol::unregisterMessage(outsideDocumentHost_);
    MemoryCachedProtocol::removeContent(
        QStringLiteral("%1://%2/body.html")
            .arg(RequestInterceptors::outsideDocumentScheme(), outsideDocumentHost_));
    outsideDocumentHost_.clear();
}

void WebEngineView::loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl) {
    const fnd::Url request = baseUrl.value_or(*fnd::Url::fromString(QStringLiteral("about:blank")));
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    forgetOutsideDocument();
    outside_.reset();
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
    setPageKind(WebPageKind::Outside);
    pendingOwnNavigations_ = 1;
    beginLoad(request);
    page_->setHtml(html, base);
}

void WebEngineView::loadApplicationPage(const QString& html) {
    forgetApplicationPage();
    const QString url = QUrl(QStringLiteral("%1://app-%2/page.html")
                                 .arg(memoryPageScheme(), QUuid::createUuid().toString(QUuid::Id128)))
                            .toString();
    setMemoryPage(url, html.toUtf8(), "text/html");
    loadRequest(*fnd::Url::fromString(url));
    // Kept until the load ends (the engine may ask for it more than once while loading).
    applicationPageUrl_ = url;
}

void WebEngineView::loadOutsideContent(OutsideContent content) {
    outside_ = std::move(content);
    endOutsideStream();
    reloadOutsideContent();
}

void WebEngineView::beginOutsideContent(OutsideContent content) {
    // A sanitising pass reads the whole body: such content waits for its finish.
    if (content.normalise)
        return;
    content.html.clear();
    content.head.clear();
    outside_ = std::move(content);
    endOutsideStream();
    stream_ = OutsideStream{};
    reloadOutsideContent();
}

void WebEngineView::continueOutsideContent(const QString& head, QByteArrayView bodyStart) {
    if (!stream_ || stream_->insets || !outside_)
        return;
    outside_->head = head;
    stream_->insets = insetsRule();
    stream_->body = bodyStart.toByteArray();
    if (stream_->document) {
        // The opening was served already; what follows it is the same under either policy.
        const QString start = outsideContentEnvelopeStart(false, *stream_->insets + head);
        stream_->document->append(
            QStringView(start).sliced(outsideContentEnvelopeOpening(false).size()).toUtf8());
        stream_->document->append(stream_->body);
    }
}

void WebEngineView::appendOutsideContent(QByteArrayView bodyBytes) {
    if (!stream_ || !stream_->insets || bodyBytes.isEmpty())
        return;
    stream_->body += bodyBytes;
    if (stream_->document)
        stream_->document->append(bodyBytes);
}

void WebEngineView::finishOutsideContent(OutsideContent content) {
    if (!stream_ || !stream_->document || content.normalise) {
        loadOutsideContent(std::move(content));
        return;
    }
    const QString insets = stream_->insets.value_or(insetsRule());
    const QByteArray whole =
        outsideContentEnvelope(content.html, remoteContentAllowed(), insets + content.head).toUtf8();
    outside_ = std::move(content);
    const auto document = stream_->document;
    const QByteArray streamed = document->written();
    if (!whole.startsWith(streamed)) {
        // The head or the body came out otherwise than it started (a later style sheet coloured
        // the body, say): the whole document, as it is, is loaded.
        loadOutsideContent(std::move(*outside_));
        return;
    }
    stream_.reset();
    document->append(QByteArrayView(whole).sliced(streamed.size()));
    document->finish();
}

QString WebEngineView::insetsRule() const {
    const auto [top, bottom] = cssInsets();
    return QStringLiteral("<style>html { overflow-anchor: none !important; padding-top: %1px "
                          "!important; padding-bottom: %2px !important; }</style>")
        .arg(top, 0, 'f', 2)
        .arg(bottom, 0, 'f', 2);
}

void WebEngineView::reloadOutsideContent() {
    if (!outside_)
        return;
    // A document still streaming is made again with what it has so far and streams on.
    std::optional<OutsideStream> stream;
    if (stream_)
        stream = OutsideStream{nullptr, stream_->insets, std::move(stream_->body)};
    forgetOutsideDocument();
    // A host of its own per document: the message parts are served to this document only.
    const QString host = QStringLiteral("m") + QUuid::createUuid().toString(QUuid::Id128);
    const QString url =
        QStringLiteral("%1://%2/body.html").arg(RequestInterceptors::outsideDocumentScheme(), host);
    const fnd::Url reported = *fnd::Url::fromString(url);
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, reported, WebViewNavigationType::Other))
        return;
    // The insets are in the document from its first paint (a rule of the head): set only once the
    // load has finished, they would come after the engine had painted the page under the riders.
    const QString insets = insetsRule();
    if (stream) {
        stream->document = std::make_shared<StreamedDocument>();
        if (stream->insets) {
            stream->insets = insets;
            stream->document->append(
                outsideContentEnvelopeStart(remoteContentAllowed(), insets + outside_->head).toUtf8());
            stream->document->append(stream->body);
        } else {
            stream->document->append(outsideContentEnvelopeOpening(remoteContentAllowed()).toUtf8());
        }
        MemoryCachedProtocol::setStream(url, stream->document);
        streamedDocument_ = stream->document;
        stream_ = std::move(stream);
    } else {
        const QString body = outside_->normalise ? outside_->normalise(outside_->html) : outside_->html;
        MemoryCachedProtocol::setContent(
            url, outsideContentEnvelope(body, remoteContentAllowed(), insets + outside_->head).toUtf8());
    }
    outsideDocumentHost_ = host;
    if (outside_->parts)
        CIDProtocol::registerMessage(host, outside_->parts);
    baseFolder_.clear();
    startNavigation(QUrl(url), WebPageKind::Outside, reported);
}

void WebEngineView::loadAttachmentPage(const QString& filePath) {
    const std::optional<QUrl> url = HtmlFileUrlProtocol::urlForFile(filePath);
    if (!url) {
        failSoon(kUrlErrorFileDoesNotExist, QStringLiteral("The requested URL was not found on this server."),
                 QUrl::fromLocalFile(filePath).toString());
        return;
    }
    const fnd::Url reported = *fnd::Url::fromString(url->toString(QUrl::FullyEncoded));
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, reported, WebViewNavigationType::Other))
        return;
    forgetOutsideDocument();
    outside_.reset();
    baseFolder_.clear();
    startNavigation(*url, WebPageKind::Outside, reported);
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
        forgetOutsideDocument();
        outside_.reset();
        baseFolder_ = file.absolutePath();
        startNavigation(target, WebPageKind::Outside, url);
        return;
    }
    if (scheme == memoryPageScheme() || scheme == u"about" ||
        (scheme == u"https" && allowedOrigins_.contains(RequestInterceptors::originOf(target)))) {
        forgetOutsideDocument();
        outside_.reset();
        baseFolder_.clear();
        startNavigation(target, pageKindOf(target), url);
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
    if (!acceptNavigation(target, WebViewNavigationType::LinkClicked, true, false))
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
    if (!isLoading() || startReported_)
        return;
    startReported_ = true;
    if (auto delegate = this->delegate())
        delegate->didStartLoad(*this);
}

void WebEngineView::loadFinishedFromEngine(bool ok, int chromiumCode, bool httpStatusDomain,
                                           const QString& errorText, const QUrl& url) {
    const quint64 generation = loadGeneration_;
    forgetApplicationPage();
    if (!ok && chromiumCode == -3 && refusedPageNavigation_ && isLoading()) {
        // Stopped by a navigation of the page that this view refused (a refresh): the document
        // stays as it is.
        ok = true;
    }
    if (ok || httpStatusDomain) {
        applyInsets();
        measureScrollBars();
        // The page's text is read before the delegate hears of the finished load. The delegate
        // hears of it on a turn of the main loop of its own, not inside the engine's answer: the
        // engine runs none of its tasks in a loop nested in one of its own, so a delegate that waits
        // for a script's answer there (stringByEvaluatingJavaScriptFromString) would wait out the
        // limit and get nothing.
        std::weak_ptr<View> weak = weak_from_this();
        page_->toPlainText([weak, generation](const QString& text) {
            fnd::DispatchQueue::main()->async([weak, generation, text] {
                auto self = std::static_pointer_cast<WebEngineView>(weak.lock());
                if (!self || self->loadGeneration_ != generation)
                    return;
                self->plainText_ = text;
                self->setLoadState(false, self->currentUrl());
                if (auto delegate = self->delegate())
                    delegate->didFinishLoad(*self);
            });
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

void WebEngineView::bridgeMessage(const QString& name, const QVariant& data) {
    if (!bridgeHandler_ || data.typeId() != QMetaType::QVariantMap)
        return;
    bridgeHandler_(name, data.toMap());
}

void WebEngineView::setTopInset(double height) {
    topInset_ = std::max(0.0, height);
    applyInsets();
    placeRiders();
}

void WebEngineView::setBottomInset(double height) {
    bottomInset_ = std::max(0.0, height);
    applyInsets();
}

std::pair<double, double> WebEngineView::cssInsets() const {
    const double zoom = std::max(0.01, view_->zoomFactor());
    return {topInset_ / zoom, bottomInset_ / zoom};
}

void WebEngineView::applyInsets() {
    // Before the page's first navigation there is no document of ours to set them on (a script
    // would only reach the blank page, at the cost of a round to the engine): the first document has
    // them in its head (outside content) or gets them when its load ends, as every document does.
    if (!navigationsStarted_)
        return;
    // The page's own style is left alone; the application's world sets the root's top and bottom
    // padding in CSS pixels (points over the zoom). Without scroll anchoring: the engine would
    // otherwise scroll the page by the padding it gains, and the top of a page that loaded before
    // the inset stayed under whatever the inset makes room for.
    const auto [top, bottom] = cssInsets();
    page_->runJavaScript(
        QStringLiteral("document.documentElement && "
                       "(document.documentElement.style.setProperty('overflow-anchor', 'none', 'important'), "
                       "document.documentElement.style.setProperty('padding-top', '%1px', 'important'), "
                       "document.documentElement.style.setProperty('padding-bottom', '%2px', 'important'));")
            .arg(top, 0, 'f', 2)
            .arg(bottom, 0, 'f', 2),
        kApplicationWorld);
}

// Scrolling the page from its riders: one application filter takes each wheel event that lands on
// a rider or inside one (wherever it lands: a wheel the window system sends travels up from the
// widget under it, one sent by the application does not) to the rider's page; a pan on a rider whose
// drags scroll the page moves it up and down with the finger. What scrolls itself inside a rider
// (a picker's wheel, a list longer than its box) keeps its wheels and drags.
class WebEngineView::RiderScrolling : public QObject {
public:
    static void install() {
        static QPointer<RiderScrolling> filter;
        if (!filter && QCoreApplication::instance()) {
            filter = new RiderScrolling(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(filter);
        }
    }

    // The rider of a page that `widget` is or lies in, unless something on the way scrolls itself.
    static std::pair<WebEngineView*, QWidget*> riderOf(QWidget* widget) {
        for (; widget; widget = widget->parentWidget()) {
            if (qobject_cast<QWebEngineView*>(widget) || scrollsItself(widget))
                return {}; // the page itself (or a wheel handed to it), or a view that scrolls
            auto* page = dynamic_cast<WebEngineView*>(widget->parentWidget());
            if (page && page->isRider(widget))
                return {page, widget};
        }
        return {};
    }

    // A pan that starts mostly up or down moves the page up or down with the finger (sideways the
    // riders stay pinned, so a sideways drag over them moves nothing).
    class Pan : public PanGestureRecognizer {
    public:
        Pan(View& rider, WebEngineView& page)
            : PanGestureRecognizer(rider)
            , page_(&page) {
            addTarget([this](GestureRecognizer&) { follow(); });
        }
        bool shouldReceiveTouch(const QPointF& windowPoint, View* touchedView) override {
            return page_ && riderOf(touchedView).first == page_ &&
                   PanGestureRecognizer::shouldReceiveTouch(windowPoint, touchedView);
        }
        bool shouldBegin() override {
            const QPointF moved = translationInView(nullptr);
            return page_ && std::abs(moved.y()) > std::abs(moved.x()) && PanGestureRecognizer::shouldBegin();
        }

    private:
        void follow() {
            if (!page_)
                return;
            if (state() == State::Began)
                startY_ = page_->scrollPosition().y();
            if (state() != State::Began && state() != State::Changed && state() != State::Ended)
                return;
            const double moved = translationInView(nullptr).y() / std::max(0.01, page_->zoomScale());
            page_->setScrollPosition(QPointF(page_->scrollPosition().x(), startY_ - moved));
        }
        QPointer<WebEngineView> page_;
        double startY_ = 0;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (auto* page = dynamic_cast<WebEngineView*>(widget->parentWidget());
                page && page->isRider(widget))
                page->uncoverScrollBar(*static_cast<View*>(widget));
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto [page, rider] = riderOf(static_cast<QWidget*>(watched));
        if (!page)
            return false;
        page->scrollPageByWheel(*static_cast<QWheelEvent*>(event));
        return true;
    }

private:
    using QObject::QObject;

    static bool scrollsItself(QWidget* widget) {
        if (dynamic_cast<PickerView*>(widget))
            return true;
        if (auto* scroll = dynamic_cast<ScrollView*>(widget))
            return scroll->isScrollEnabled() && scroll->maximumOffsetY() > 0;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            return area->verticalScrollBar() && area->verticalScrollBar()->maximum() > 0;
        return false;
    }
};

void WebEngineView::addRider(const std::shared_ptr<View>& view, double y, RiderDrags drags) {
    riders_.emplace_back(view, y);
    addSubview(view);
    view->raise();
    RiderScrolling::install();
    if (drags == RiderDrags::ScrollPage) {
        new RiderScrolling::Pan(*view, *this);
        view->setProperty(kUncoversScrollBar, true);
    }
    placeRiders();
}

bool WebEngineView::isRider(const QWidget* widget) const {
    return std::any_of(riders_.begin(), riders_.end(),
                       [widget](const auto& rider) { return rider.first.lock().get() == widget; });
}

void WebEngineView::scrollPageByWheel(const QWheelEvent& wheel) {
    QWidget* target = contentWidget();
    const QPointF global = wheel.globalPosition();
    QWheelEvent handed(target->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
                       wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
                       wheel.pointingDevice());
    handed.setTimestamp(wheel.timestamp());
    QCoreApplication::sendEvent(target, &handed);
}

void WebEngineView::setRiderPosition(const View& view, double y) {
    for (auto& [weak, riderY] : riders_) {
        if (weak.lock().get() == &view)
            riderY = y;
    }
    placeRiders();
}

void WebEngineView::placeRiders() {
    const double zoom = view_ ? view_->zoomFactor() : 1.0;
    std::erase_if(riders_, [](const auto& rider) { return rider.first.expired(); });
    for (const auto& [weak, y] : riders_) {
        const auto rider = weak.lock();
        QRectF frame = rider->frame();
        frame.moveTop(y - scrollPosition_.y() * zoom);
        rider->setFrame(frame);
    }
    for (const auto& [weak, y] : riders_)
        uncoverScrollBar(*weak.lock());
    // Over the page in the order they were added: a view put over the page after its riders (a
    // recipient field's suggestions lifted over the screen) stays over them.
    for (const auto& subview : subviews())
        subview->raise();
}

void WebEngineView::measureScrollBars() {
    if (!page_)
        return;
    QPointer<WebEngineView> self(this);
    page_->runJavaScript(
        QStringLiteral("(function () { var d = document.documentElement; if (!d) return [0, 0];"
                       " var left = d.clientLeft;"
                       " return [left, Math.max(0, window.innerWidth - d.clientWidth - left)]; })()"),
        kApplicationWorld, [self](const QVariant& result) {
            const QVariantList widths = result.toList();
            if (!self || widths.size() != 2)
                return;
            // In CSS pixels (points over the zoom); the bar itself keeps its size in points.
            const double zoom = self->zoomScale();
            const double left = std::max(0.0, widths[0].toDouble() * zoom);
            const double right = std::max(0.0, widths[1].toDouble() * zoom);
            if (left == self->scrollBarLeft_ && right == self->scrollBarRight_)
                return;
            self->scrollBarLeft_ = left;
            self->scrollBarRight_ = right;
            self->placeRiders();
        });
}

void WebEngineView::uncoverScrollBar(View& rider) {
    if (!rider.property(kUncoversScrollBar).toBool())
        return;
    const QRectF frame = rider.frame();
    const int left = int(std::ceil(std::max(0.0, scrollBarLeft_ - frame.left())));
    const int right = int(std::ceil(std::max(0.0, frame.right() - (bounds().width() - scrollBarRight_))));
    if (left == 0 && right == 0) {
        if (!rider.mask().isEmpty())
            rider.clearMask();
        return;
    }
    // As high as any rider may grow: a taller frame later is not cut before this runs again.
    const QRegion uncovered(left, 0, std::max(0, int(std::ceil(frame.width())) - left - right), 1 << 20);
    if (rider.mask() != uncovered)
        rider.setMask(uncovered);
}

void WebEngineView::setScrollPosition(const QPointF& position) {
    // The engine reports the new position back (scrollPositionChanged), which moves the riders.
    page_->runJavaScript(QStringLiteral("window.scrollTo(%1, %2);")
                             .arg(std::max(0.0, position.x()), 0, 'f', 2)
                             .arg(std::max(0.0, position.y()), 0, 'f', 2),
                         kApplicationWorld);
}

void WebEngineView::setZoomScale(double scale) {
    view_->setZoomFactor(std::clamp(scale, minimumZoomScale, maximumZoomScale));
    applyInsets();
    measureScrollBars();
    placeRiders();
}

double WebEngineView::zoomScale() const {
    return view_->zoomFactor();
}

void WebEngineView::evaluateJavaScript(const QString& script, ScriptCallback callback) {
    const quint32 world = isOwnPage() ? quint32(QWebEngineScript::MainWorld) : kApplicationWorld;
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
    opaque_ = opaque;
    const QColor behind = backgroundColor();
    page_->setBackgroundColor(!opaque && behind.isValid() && behind.alpha() == 255 ? behind
                                                                                   : QColor(Qt::white));
}

void WebEngineView::setBackgroundColor(const QColor& color) {
    WebView::setBackgroundColor(color);
    if (page_)
        setOpaque(opaque_);
}

QWidget* WebEngineView::contentWidget() const {
    return view_->focusProxy() ? view_->focusProxy() : view_;
}

} // namespace ui
