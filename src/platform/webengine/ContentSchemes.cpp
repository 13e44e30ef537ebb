#include "platform/webengine/ContentSchemes.h"

#include "platform/webengine/RequestInterceptors.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <atomic>
#include <cstring>
#include <mutex>

namespace ui {

namespace {

QHash<QString, QByteArray>& memoryContents() {
    static QHash<QString, QByteArray> contents;
    return contents;
}

QHash<QString, std::shared_ptr<StreamedDocument>>& memoryStreams() {
    static QHash<QString, std::shared_ptr<StreamedDocument>> streams;
    return streams;
}

QString contentKey(const QString& url) {
    return QUrl(url).adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment).toString();
}

// One part as a page is served it: the one copy that every request of the page for it reads. The
// source's stream fills it on the main thread; the engine reads it from its own thread.
struct ServedPart {
    QByteArray mimeType;
    // Its size when the source knew it at the start.
    std::optional<qint64> size;
    std::unique_ptr<PartStream> source;
    mutable std::mutex mutex;
    QByteArray data;
    bool finished = false;
    // The readers of the requests under way (main thread).
    QList<QPointer<QIODevice>> readers;
};

// What one page has of its message's parts.
struct PageParts {
    std::weak_ptr<MessagePartSource> source;
    // By content id as decoded.
    QHash<QString, std::shared_ptr<ServedPart>> parts;
    // The content ids of parts refused for the bound (not asked of the source again).
    QSet<QString> refused;
    // What the page was promised or given in all (requests of known size count whole when they
    // start, the others as they are read).
    std::atomic<qint64> servedBytes{0};

    // Takes `count` bytes of the page's bound; false (nothing taken) when they do not fit.
    bool take(qint64 count) {
        qint64 served = servedBytes.load();
        do {
            if (count > CIDProtocol::kMaxPartBytesPerPage - served)
                return false;
        } while (!servedBytes.compare_exchange_weak(served, served + count));
        return true;
    }
};

QHash<QString, std::shared_ptr<PageParts>>& registeredMessages() {
    static QHash<QString, std::shared_ptr<PageParts>> messages;
    return messages;
}

// One request's view of a served part: reads the shared copy from where this request is, and waits
// for the rest while the part arrives. Read by the engine on its own thread.
class PartReader : public QIODevice {
public:
    // `paid`: the bytes already taken from the page's bound for this request (its known size).
    PartReader(std::shared_ptr<ServedPart> part, std::shared_ptr<PageParts> page, qint64 paid,
               QObject* parent)
        : QIODevice(parent)
        , part_(std::move(part))
        , page_(std::move(page))
        , paid_(paid) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        const std::lock_guard lock(part_->mutex);
        return ended_ ? 0 : part_->data.size() - offset_;
    }
    bool atEnd() const override {
        const std::lock_guard lock(part_->mutex);
        return ended_ || (part_->finished && offset_ == part_->data.size());
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const std::lock_guard lock(part_->mutex);
        const qint64 available = part_->data.size() - offset_;
        if (ended_ || available == 0)
            return ended_ || part_->finished ? -1 : 0;
        qint64 count = std::min(maxSize, available);
        // Beyond what was paid for at the start, each read takes its bytes from the page's bound;
        // past the bound the part ends here.
        const qint64 unpaid = count - std::min(count, paid_);
        if (unpaid > 0 && !page_->take(unpaid)) {
            ended_ = true;
            return -1;
        }
        paid_ -= count - unpaid;
        std::memcpy(data, part_->data.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<ServedPart> part_;
    std::shared_ptr<PageParts> page_;
    qint64 offset_ = 0;
    qint64 paid_ = 0;
    bool ended_ = false;
};

// Moves what the source's stream has into the shared copy and tells the readers.
void drainSource(ServedPart& part) {
    bool finished = false;
    {
        const std::lock_guard lock(part.mutex);
        const QByteArray piece = part.source->takeAvailable();
        if (part.data.isEmpty())
            part.data = piece; // the first piece as it came: no copy
        else
            part.data += piece;
        part.finished = finished = part.source->isFinished();
    }
    for (const QPointer<QIODevice>& reader : std::as_const(part.readers)) {
        if (!reader)
            continue;
        Q_EMIT reader->readyRead();
        if (finished)
            Q_EMIT reader->readChannelFinished();
    }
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

// One request's view of a streamed document: reads it from where this request is, and waits for the
// rest while it is written. Read by the engine on its own thread.
class StreamedDocumentReader : public QIODevice {
public:
    StreamedDocumentReader(std::shared_ptr<StreamedDocument> document, QObject* parent)
        : QIODevice(parent)
        , document_(std::move(document)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        const std::lock_guard lock(document_->mutex_);
        return document_->data_.size() - offset_;
    }
    bool atEnd() const override {
        const std::lock_guard lock(document_->mutex_);
        return document_->finished_ && offset_ == document_->data_.size();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const std::lock_guard lock(document_->mutex_);
        const qint64 count = std::min(maxSize, document_->data_.size() - offset_);
        if (count == 0)
            return document_->finished_ ? -1 : 0;
        std::memcpy(data, document_->data_.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<StreamedDocument> document_;
    qint64 offset_ = 0;
};

void StreamedDocument::append(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    {
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
        data_.append(bytes);
    }
    for (const QPointer<QIODevice>& reader : std::as_const(readers_)) {
        if (reader)
            Q_EMIT reader->readyRead();
    }
}

void StreamedDocument::finish() {
    {
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
    }
    for (const QPointer<QIODevice>& reader : std::as_const(readers_)) {
        if (!reader)
            continue;
        Q_EMIT reader->readyRead();
        Q_EMIT reader->readChannelFinished();
    }
}

bool StreamedDocument::isFinished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

QByteArray StreamedDocument::written() const {
    const std::lock_guard lock(mutex_);
    return data_;
}

void MemoryCachedProtocol::setContent(const QString& url, const QByteArray& content) {
    memoryStreams().remove(contentKey(url));
    memoryContents().insert(contentKey(url), content);
}

void MemoryCachedProtocol::setStream(const QString& url, std::shared_ptr<StreamedDocument> document) {
    memoryContents().remove(contentKey(url));
    memoryStreams().insert(contentKey(url), std::move(document));
}

void MemoryCachedProtocol::removeContent(const QString& url) {
    memoryContents().remove(contentKey(url));
    memoryStreams().remove(contentKey(url));
}

bool MemoryCachedProtocol::hasContent(const QString& url) {
    return memoryContents().contains(contentKey(url)) || memoryStreams().contains(contentKey(url));
}

void MemoryCachedProtocol::requestStarted(QWebEngineUrlRequestJob* job) {
    const QString key = contentKey(job->requestUrl().toString());
    if (const std::shared_ptr<StreamedDocument> stream = memoryStreams().take(key)) {
        auto* reader = new StreamedDocumentReader(stream, job);
        stream->readers_.removeAll(nullptr);
        stream->readers_.append(reader);
        job->reply("text/html", reader);
        return;
    }
    const std::optional<QByteArray> content = memoryContents().take(key);
    if (!content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    replyWith(job, "text/html", *content);
}

void CIDProtocol::registerMessage(const QString& documentHost, std::weak_ptr<MessagePartSource> parts) {
    auto page = std::make_shared<PageParts>();
    page->source = std::move(parts);
    registeredMessages().insert(documentHost.toLower(), std::move(page));
}

void CIDProtocol::unregisterMessage(const QString& documentHost) {
    registeredMessages().remove(documentHost.toLower());
}

qint64 CIDProtocol::servedBytes(const QString& documentHost) {
    const auto page = registeredMessages().value(documentHost.toLower());
    return page ? page->servedBytes.load() : 0;
}

void CIDProtocol::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::optional<QString> contentId = contentIdOf(job->requestUrl().toString());
    // Only a page served as an outside document, or an application page that quotes a message (the
    // editor), names the parts it may have: those registered for its own host.
    const QUrl initiator = job->initiator();
    std::shared_ptr<PageParts> page;
    const QString initiatorScheme = initiator.scheme().toLower();
    if (initiatorScheme == RequestInterceptors::outsideDocumentScheme() ||
        initiatorScheme == RequestInterceptors::applicationPageScheme())
        page = registeredMessages().value(initiator.host().toLower());
    std::shared_ptr<MessagePartSource> source = page ? page->source.lock() : nullptr;
    if (!contentId || contentId->isEmpty() || !source) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (page->refused.contains(*contentId)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::shared_ptr<ServedPart> served = page->parts.value(*contentId);
    qint64 paid = 0;
    if (!served) {
        std::optional<MessagePart> part = source->partForContentId(*contentId);
        if (!part || !part->content) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // A part whose size is known is refused before it is read when it does not fit.
        if (part->size && !page->take(*part->size)) {
            page->refused.insert(*contentId);
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        paid = part->size.value_or(0);
        served = std::make_shared<ServedPart>();
        served->size = part->size;
        served->mimeType = part->mimeType.isEmpty() ? QByteArray("application/octet-stream") : part->mimeType;
        served->source = std::move(part->content);
        ServedPart* raw = served.get();
        QObject::connect(served->source.get(), &QIODevice::readyRead, served->source.get(),
                         [raw] { drainSource(*raw); });
        drainSource(*served);
        page->parts.insert(*contentId, served);
    } else {
        // Another spelling (or another request) of a part the page has: its known size counts again.
        std::optional<qint64> size = served->size;
        if (!size) {
            const std::lock_guard lock(served->mutex);
            if (served->finished)
                size = served->data.size();
        }
        const bool known = size.has_value();
        if (known && !page->take(*size)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        paid = size.value_or(0);
    }
    auto* reader = new PartReader(served, page, paid, job);
    served->readers.append(reader);
    // A page that goes away before the part has arrived no longer wants it: once no request reads
    // it (the reader goes with its request), the part is let go and its download may be cancelled.
    QObject::connect(reader, &QObject::destroyed, reader,
                     [weakPage = std::weak_ptr(page), weakSource = std::weak_ptr(source),
                      weakServed = std::weak_ptr(served), id = *contentId] {
                         const auto served = weakServed.lock();
                         const auto page = weakPage.lock();
                         if (!served || !page)
                             return;
                         served->readers.removeAll(nullptr);
                         if (!served->readers.isEmpty() || served->source->isFinished())
                             return;
                         if (auto source = weakSource.lock())
                             source->cancelPart(id);
                         page->parts.remove(id);
                     });
    job->reply(served->mimeType, reader);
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
