#include "platform/ui/WebView.h"

#include "platform/foundation/Dispatch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

namespace ui {

namespace {
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

struct MemoryPage {
    QByteArray content;
    QByteArray mimeType;
};

QHash<QString, MemoryPage>& memoryPages() {
    static QHash<QString, MemoryPage> pages;
    return pages;
}

QString memoryKey(const QString& url) {
    return QUrl(url).adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment).toString();
}
} // namespace

void WebView::setMemoryPage(const QString& url, const QByteArray& content, const QByteArray& mimeType) {
    QByteArray type = mimeType;
    if (type.isEmpty())
        type = QMimeDatabase()
                   .mimeTypeForFile(QUrl(url).path(), QMimeDatabase::MatchExtension)
                   .name()
                   .toLatin1();
    memoryPages().insert(memoryKey(url), MemoryPage{content, type});
}

std::optional<QByteArray> WebView::memoryPage(const QString& url) {
    const auto found = memoryPages().constFind(memoryKey(url));
    if (found == memoryPages().constEnd())
        return std::nullopt;
    return found->content;
}

QByteArray WebView::memoryPageMimeType(const QString& url) {
    return memoryPages().value(memoryKey(url)).mimeType;
}

void WebView::removeMemoryPage(const QString& url) {
    memoryPages().remove(memoryKey(url));
}

// The browser: no network, no files outside the base folder.
class WebView::Browser : public QTextBrowser {
public:
    explicit Browser(QWidget* parent)
        : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setUndoRedoEnabled(false);
    }
    QString baseFolder;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme() == u"data")
            return QTextBrowser::loadResource(type, name);
        if (baseFolder.isEmpty())
            return {};
        const QUrl resolved =
            name.isRelative() ? QUrl::fromLocalFile(baseFolder + u'/').resolved(name) : name;
        if (!resolved.isLocalFile())
            return {};
        const QString path = QFileInfo(resolved.toLocalFile()).canonicalFilePath();
        const QString base = QFileInfo(baseFolder).canonicalFilePath();
        if (path.isEmpty() || base.isEmpty() || !path.startsWith(base + u'/'))
            return {};
        QFile file(path);
        if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
};

WebView::WebView(const QRectF& frame)
    : View(frame) {
    setBackgroundColor(Qt::white);
    browser_ = new Browser(this);
    browser_->show();
    QObject::connect(browser_, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& url) { activateLink(url.toString()); });
}

WebView::WebView(const QRectF& frame, NoBrowser)
    : View(frame) {
    setBackgroundColor(Qt::white);
}

WebView::~WebView() = default;

QTextBrowser* WebView::browser() const {
    return browser_;
}

QWidget* WebView::contentWidget() const {
    return browser_ ? browser_->viewport() : const_cast<WebView*>(this);
}

void WebView::layoutSubviews() {
    if (browser_)
        browser_->setGeometry(QRectF(QPointF(), bounds().size()).toAlignedRect());
}

void WebView::setOpaque(bool opaque) {
    if (browser_)
        browser_->viewport()->setAutoFillBackground(opaque);
}

QString WebView::plainText() const {
    return browser_ ? browser_->toPlainText() : QString();
}

QString WebView::selectedText() const {
    return browser_ ? browser_->textCursor().selectedText() : QString();
}

void WebView::evaluateJavaScript([[maybe_unused]] const QString& script, ScriptCallback callback) {
    if (!callback)
        return;
    fnd::DispatchQueue::main()->async([callback = std::move(callback)] { callback(QVariant()); });
}

QString WebView::stringByEvaluatingJavaScriptFromString([[maybe_unused]] const QString& script) {
    return {};
}

void WebView::loadHTMLString(const QString& html, const std::optional<fnd::Url>& baseUrl) {
    const fnd::Url request = baseUrl.value_or(*fnd::Url::fromString(QStringLiteral("about:blank")));
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    startLoad(html, true, request);
}

void WebView::loadRequest(const fnd::Url& url) {
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other))
        return;
    if (!url.isFileUrl()) {
        fail(kUrlErrorUnsupportedUrl, QStringLiteral("unsupported URL"));
        return;
    }
    QFile file(url.path());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        fail(kUrlErrorFileDoesNotExist, QStringLiteral("The requested URL was not found on this server."));
        return;
    }
    const QByteArray bytes = file.readAll();
    const QString extension = url.pathExtension().toLower();
    const bool html = extension == u"html" || extension == u"htm" || extension == u"xhtml";
    startLoad(QString::fromUtf8(bytes), html, url);
}

void WebView::startLoad(const QString& content, bool html, const std::optional<fnd::Url>& url) {
    const quint64 generation = ++generation_;
    loading_ = true;
    url_ = url;
    std::weak_ptr<View> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, generation, content, html, url] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation)
            return;
        if (auto delegate = self->delegate())
            delegate->didStartLoad(*self);
        if (self->generation_ != generation)
            return;
        self->browser_->baseFolder =
            url && url->isFileUrl() ? QFileInfo(url->path()).absolutePath() : QString();
        if (html)
            self->browser_->setHtml(content);
        else
            self->browser_->setPlainText(content);
        self->loading_ = false;
        if (auto delegate = self->delegate())
            delegate->didFinishLoad(*self);
    });
}

void WebView::stopLoading() {
    ++generation_;
    loading_ = false;
}

void WebView::fail(qint64 code, const QString& description) {
    const fnd::Error error(QString::fromUtf16(kUrlErrorDomain), code,
                           {{QStringLiteral("NSLocalizedDescription"), description}});
    std::weak_ptr<View> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, error] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->didFailLoadWithError(*self, error);
    });
}

void WebView::activateLink(const QString& href) {
    std::optional<fnd::Url> target = url_ ? fnd::Url::fromString(href, *url_) : fnd::Url::fromString(href);
    if (!target)
        target = fnd::Url::fromString(href);
    if (!target)
        return;
    if (auto delegate = this->delegate();
        delegate && !delegate->shouldStartLoadWithRequest(*this, *target, WebViewNavigationType::LinkClicked))
        return;
    if (href.startsWith(u'#')) {
        browser_->scrollToAnchor(href.mid(1));
        return;
    }
    if (!target->isFileUrl()) {
        fail(kUrlErrorUnsupportedUrl, QStringLiteral("unsupported URL"));
        return;
    }
    QFile file(target->path());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        fail(kUrlErrorFileDoesNotExist, QStringLiteral("The requested URL was not found on this server."));
        return;
    }
    const QString extension = target->pathExtension().toLower();
    startLoad(QString::fromUtf8(file.readAll()), extension == u"html" || extension == u"htm", target);
}

} // namespace ui
