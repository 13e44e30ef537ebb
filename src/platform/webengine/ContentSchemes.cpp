#include "platform/webengine/ContentSchemes.h"

#include "platform/webengine/RequestInterceptors.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>

namespace ui {

namespace {

QHash<QString, QByteArray>& memoryContents() {
    static QHash<QString, QByteArray> contents;
    return contents;
}

QString contentKey(const QString& url) {
    return QUrl(url).adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment).toString();
}

QHash<QString, std::weak_ptr<MessagePartSource>>& registeredMessages() {
    static QHash<QString, std::weak_ptr<MessagePartSource>> messages;
    return messages;
}

QString& attachmentFolderPath() {
    static QString folder;
    return folder;
}

void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const QByteArray& content) {
    auto* buffer = new QBuffer(job);
    buffer->setData(content);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType, buffer);
}

bool isHtmlFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix == u"html" || suffix == u"htm" || suffix == u"xhtml";
}

// The canonical path of `filePath` when it lies inside the attachment folder.
std::optional<QString> insideAttachmentFolder(const QString& filePath) {
    const QString folder = QFileInfo(attachmentFolderPath()).canonicalFilePath();
    const QString path = QFileInfo(filePath).canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty() || !path.startsWith(folder + u'/'))
        return std::nullopt;
    return path;
}

} // namespace

void MemoryCachedProtocol::setContent(const QString& url, const QByteArray& content) {
    memoryContents().insert(contentKey(url), content);
}

void MemoryCachedProtocol::removeContent(const QString& url) {
    memoryContents().remove(contentKey(url));
}

bool MemoryCachedProtocol::hasContent(const QString& url) {
    return memoryContents().contains(contentKey(url));
}

void MemoryCachedProtocol::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::optional<QByteArray> content = memoryContents().take(contentKey(job->requestUrl().toString()));
    if (!content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    replyWith(job, "text/html", *content);
}

void CIDProtocol::registerMessage(const QString& documentHost, std::weak_ptr<MessagePartSource> parts) {
    registeredMessages().insert(documentHost.toLower(), std::move(parts));
}

void CIDProtocol::unregisterMessage(const QString& documentHost) {
    registeredMessages().remove(documentHost.toLower());
}

void CIDProtocol::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::optional<QString> contentId = contentIdOf(job->requestUrl().toString());
    // Only a page served as an outside document, or an application page that quotes a message (the
    // editor), names the parts it may have: those registered for its own host.
    const QUrl initiator = job->initiator();
    std::shared_ptr<MessagePartSource> parts;
    const QString initiatorScheme = initiator.scheme().toLower();
    if (initiatorScheme == RequestInterceptors::outsideDocumentScheme() ||
        initiatorScheme == RequestInterceptors::applicationPageScheme())
        parts = registeredMessages().value(initiator.host().toLower()).lock();
    if (!contentId || contentId->isEmpty() || !parts) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::optional<MessagePart> part = parts->partForContentId(*contentId);
    if (!part || !part->content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    PartStream* stream = part->content.release();
    stream->setParent(job);
    // A page that goes away before the part has arrived no longer wants it.
    QObject::connect(job, &QObject::destroyed, stream,
                     [weak = std::weak_ptr(parts), id = *contentId, stream] {
                         if (!stream->isFinished())
                             if (auto source = weak.lock())
                                 source->cancelPart(id);
                     });
    job->reply(part->mimeType.isEmpty() ? QByteArray("application/octet-stream") : part->mimeType, stream);
}

void HtmlFileUrlProtocol::setAttachmentFolder(const QString& folder) {
    attachmentFolderPath() = folder;
}

QString HtmlFileUrlProtocol::attachmentFolder() {
    return attachmentFolderPath();
}

std::optional<QUrl> HtmlFileUrlProtocol::urlForFile(const QString& filePath) {
    const std::optional<QString> path = insideAttachmentFolder(filePath);
    if (!path || !isHtmlFileName(*path))
        return std::nullopt;
    const QString folder = QFileInfo(attachmentFolderPath()).canonicalFilePath();
    QUrl url;
    url.setScheme(RequestInterceptors::attachmentPageScheme());
    url.setHost(QStringLiteral("local"));
    url.setPath(path->mid(folder.size()));
    return url;
}

void HtmlFileUrlProtocol::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString folder = QFileInfo(attachmentFolderPath()).canonicalFilePath();
    const std::optional<QString> path = folder.isEmpty() || url.host() != u"local"
                                            ? std::nullopt
                                            : insideAttachmentFolder(folder + url.path());
    if (!path || !isHtmlFileName(*path)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile file(*path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // The policy comes before the file's own text, so it holds before anything of the file.
    const QByteArray policy = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                                  .arg(outsideContentSecurityPolicy(false))
                                  .toUtf8();
    replyWith(job, "text/html", policy + content);
}

} // namespace ui
