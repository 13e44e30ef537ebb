#include "platform/webengine/ContentSchemes.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Escaping.h"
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

// One part as a page is served it: the one copy that every request of the page for it reads, which
// the source's stream fills on the main thread.
struct ServedPart {
    QByteArray mimeType;
    // Its size when the source knew it at the start.
    std::optional<qint64> size;
    std::unique_ptr<PartStream> source;
    std::shared_ptr<StreamedDocument> copy = std::make_shared<StreamedDocument>();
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

// Answers a part request past the page's bound with the part's placeholder.
void replyWithRefusedPartPicture(QWebEngineUrlRequestJob* job) {
    auto* buffer = new QBuffer(job);
    buffer->setData(CIDProtocol::refusedPartPicture());
    buffer->open(QIODevice::ReadOnly);
    job->reply("image/svg+xml", buffer);
}

} // namespace

QByteArray CIDProtocol::refusedPartPicture() {
    static const QByteArray picture = [] {
        // The picture file type's icon, as the attachment rows show a picture that is not on the
        // device, with the reason beside it.
        QByteArray icon;
        const QString path = fnd::Bundle::mainBundle().pathForResource(
            QStringLiteral("images/ico_filetype_img@2x"), QStringLiteral("png"));
        if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly))
            icon = file.readAll();
        const QString text = fnd::htmlEscaped(
            fnd::localized(u"Picture not shown: this message's pictures are more than a page shows."));
        const QString svg =
            QStringLiteral(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                "<rect x=\"0.5\" y=\"0.5\" width=\"%3\" height=\"%4\" rx=\"6\" fill=\"#f2f2f7\" "
                "stroke=\"#c7c7cc\"/>"
                "<image x=\"8\" y=\"10\" width=\"40\" height=\"40\" xlink:href=\"data:image/png;base64,%5\"/>"
                "<foreignObject x=\"56\" y=\"6\" width=\"%6\" height=\"%7\">"
                "<div xmlns=\"http://www.w3.org/1999/xhtml\" style=\"font: 12px sans-serif; color: "
                "#3c3c43\">%8</div>"
                "</foreignObject></svg>")
                .arg(kRefusedPartPictureWidth)
                .arg(kRefusedPartPictureHeight)
                .arg(kRefusedPartPictureWidth - 1)
                .arg(kRefusedPartPictureHeight - 1)
                .arg(QString::fromLatin1(icon.toBase64()))
                .arg(kRefusedPartPictureWidth - 64)
                .arg(kRefusedPartPictureHeight - 12)
                .arg(text);
        return svg.toUtf8();
    }();
    return picture;
}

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
        return ended_ ? 0 : document_->data_.size() - offset_;
    }
    bool atEnd() const override {
        const std::lock_guard lock(document_->mutex_);
        return ended_ || (document_->finished_ && offset_ == document_->data_.size());
    }

protected:
    // Whether `count` more bytes may be read (under the document's lock); false ends this reader
    // there.
    virtual bool mayRead(qint64 /*count*/) { return true; }
    qint64 readData(char* data, qint64 maxSize) override {
        const std::lock_guard lock(document_->mutex_);
        const qint64 available = document_->data_.size() - offset_;
        if (ended_ || available == 0)
            return ended_ || document_->finished_ ? -1 : 0;
        const qint64 count = std::min(maxSize, available);
        if (!mayRead(count)) {
            ended_ = true;
            return -1;
        }
        std::memcpy(data, document_->data_.constData() + offset_, size_t(count));
        offset_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<StreamedDocument> document_;
    qint64 offset_ = 0;
    bool ended_ = false;
};

namespace {

// One request's view of a served part, within the page's bound.
class PartReader : public StreamedDocumentReader {
public:
    // `paid`: the bytes already taken from the page's bound for this request (its known size).
    PartReader(const ServedPart& part, std::shared_ptr<PageParts> page, qint64 paid, QObject* parent)
        : StreamedDocumentReader(part.copy, parent)
        , page_(std::move(page))
        , paid_(paid) {}

protected:
    // Beyond what was paid for at the start, each read takes its bytes from the page's bound; past
    // the bound the part ends here.
    bool mayRead(qint64 count) override {
        const qint64 unpaid = count - std::min(count, paid_);
        if (unpaid > 0 && !page_->take(unpaid))
            return false;
        paid_ -= count - unpaid;
        return true;
    }

private:
    std::shared_ptr<PageParts> page_;
    qint64 paid_ = 0;
};

// Moves what the source's stream has into the shared copy and tells the readers.
void drainSource(ServedPart& part) {
    part.copy->append(part.source->takeAvailable());
    if (part.source->isFinished())
        part.copy->finish();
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

void StreamedDocument::append(QByteArrayView bytes) {
    write(bytes, nullptr);
}

void StreamedDocument::append(const QByteArray& bytes) {
    write(bytes, &bytes);
}

void StreamedDocument::write(QByteArrayView bytes, const QByteArray* whole) {
    if (bytes.isEmpty())
        return;
    {
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
        if (whole && data_.isEmpty())
            data_ = *whole; // the first piece as it came: no copy
        else
            data_.append(bytes);
    }
    tellReaders();
}

void StreamedDocument::tellReaders() {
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

void StreamedDocument::addReader(QIODevice* reader) {
    readers_.removeAll(nullptr);
    readers_.append(reader);
}

bool StreamedDocument::hasReaders() {
    readers_.removeAll(nullptr);
    return !readers_.isEmpty();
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
        stream->addReader(reader);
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
        replyWithRefusedPartPicture(job);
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
            replyWithRefusedPartPicture(job);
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
        if (!size && served->copy->isFinished())
            size = served->copy->written().size();
        const bool known = size.has_value();
        if (known && !page->take(*size)) {
            replyWithRefusedPartPicture(job);
            return;
        }
        paid = size.value_or(0);
    }
    auto* reader = new PartReader(*served, page, paid, job);
    served->copy->addReader(reader);
    // A page that goes away before the part has arrived no longer wants it: once no request reads
    // it (the reader goes with its request), the part is let go and its download may be cancelled.
    QObject::connect(reader, &QObject::destroyed, reader,
                     [weakPage = std::weak_ptr(page), weakSource = std::weak_ptr(source),
                      weakServed = std::weak_ptr(served), id = *contentId] {
                         const auto liveServed = weakServed.lock();
                         const auto livePage = weakPage.lock();
                         if (!liveServed || !livePage)
                             return;
                         if (liveServed->copy->hasReaders() || liveServed->source->isFinished())
                             return;
                         if (auto liveSource = weakSource.lock())
                             liveSource->cancelPart(id);
                         livePage->parts.remove(id);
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
