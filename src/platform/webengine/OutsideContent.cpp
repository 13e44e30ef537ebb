/*
 * Buffers a message part as it arrives, remembers consent to remote content, and builds the page
 * text put around an outside body. In PartStream, append adds at the back of one buffer while
 * readData and takeAvailable consume from its front, with `taken_` marking the border between read
 * and unread bytes. The envelope functions nest: the opening carries the policy, the start adds
 * `head`, and the whole document adds the body and the end.
 */
#include "platform/webengine/OutsideContent.h"

#include <QtCore/QUrl>
#include <cstring>
#include <utility>

namespace ui {

PartStream::PartStream(QObject* parent)
    : QIODevice(parent) {
    open(QIODevice::ReadOnly);
}

void PartStream::append(const QByteArray& data) {
    if (finished_ || data.isEmpty())
        return;
    if (taken_ == buffer_.size()) {
        // Nothing is left unread: the piece is kept as it came (shared, not copied).
        buffer_ = data;
        taken_ = 0;
    } else {
        buffer_ += data;
    }
    Q_EMIT readyRead();
}

// With 10 bytes held and 4 read, this returns the last 6; with none read, the buffer itself is
// handed over. Either way the buffer is left empty and the offset at 0, which append relies on to
// keep its next piece unshifted.
QByteArray PartStream::takeAvailable() {
    QByteArray available = taken_ == 0 ? std::exchange(buffer_, QByteArray()) : buffer_.mid(taken_);
    buffer_.clear();
    taken_ = 0;
    return available;
}

void PartStream::finish() {
    if (finished_)
        return;
    // Set before the signals, so a slot that reads at once gets -1 after the last byte instead of
    // 0. readyRead goes out even though no bytes were added, to wake a reader that is waiting.
    finished_ = true;
    Q_EMIT readyRead();
    Q_EMIT readChannelFinished();
}

// Returns 0 while more may still come and -1 once the stream is finished and drained.
qint64 PartStream::readData(char* data, qint64 maxSize) {
    if (taken_ == buffer_.size())
        return finished_ ? -1 : 0;
    // Read from an offset: taking each read off the front would move the rest every time.
    const qint64 count = std::min<qint64>(maxSize, buffer_.size() - taken_);
    std::memcpy(data, buffer_.constData() + taken_, static_cast<size_t>(count));
    taken_ += count;
    if (taken_ == buffer_.size()) {
        buffer_.clear();
        taken_ = 0;
    }
    return count;
}

void RemoteContentConsent::allowMessage(const QString& messageKey) {
    if (!messageKey.isEmpty())
        messages_.insert(messageKey);
}

void RemoteContentConsent::allowSender(const QString& address) {
    // Stored trimmed and in lower case; allows() must shape its address the same way, or a granted
    // sender would not be found.
    if (!address.trimmed().isEmpty())
        senders_.insert(address.trimmed().toLower());
}

bool RemoteContentConsent::allows(const QString& messageKey, const QString& senderAddress) const {
    return (!messageKey.isEmpty() && messages_.contains(messageKey)) ||
           (!senderAddress.trimmed().isEmpty() && senders_.contains(senderAddress.trimmed().toLower()));
}

QString outsideContentSecurityPolicy(bool remoteContentAllowed) {
    // The leading space separates these sources from the one before each %1: "img-src cid: data:"
    // becomes "img-src cid: data: http: https:". The single arg() call fills every %1.
    const QString remote = remoteContentAllowed ? QStringLiteral(" http: https:") : QString();
    return QStringLiteral("default-src 'none'; script-src 'none'; object-src 'none'; frame-src 'none'; "
                          "child-src 'none'; worker-src 'none'; connect-src 'none'; form-action 'none'; "
                          "base-uri 'none'; img-src cid: data:%1; media-src cid: data:%1; "
                          "style-src 'unsafe-inline'%1; font-src data:%1")
        .arg(remote);
}

QString outsideContentEnvelope(const QString& body, bool remoteContentAllowed, const QString& head) {
    return outsideContentEnvelopeStart(remoteContentAllowed, head) + body + outsideContentEnvelopeEnd();
}

QString outsideContentEnvelopeStart(bool remoteContentAllowed, const QString& head) {
    return outsideContentEnvelopeOpening(remoteContentAllowed) + head + QStringLiteral("</head><body>");
}

// Leaves the head element open, so that `head` can follow the policy.
QString outsideContentEnvelopeOpening(bool remoteContentAllowed) {
    // The policy is the first element of the document, before anything of the body is parsed.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           outsideContentSecurityPolicy(remoteContentAllowed) +
           QStringLiteral("\">"
                          "<meta name=\"viewport\" content=\"initial-scale=1.0, maximum-scale=10.0\">");
}

QString outsideContentEnvelopeEnd() {
    return QStringLiteral("</body></html>");
}

std::optional<QString> contentIdOf(const QString& url) {
    const qsizetype colon = url.indexOf(u':');
    if (colon != 3 || url.left(3).compare(u"cid", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Decoded before the brackets are looked for, since they may be escaped themselves:
    // "%3Cabc%3E" becomes "<abc>", then "abc". A bare "cid:" gives an empty id, not nothing.
    QString id = QUrl::fromPercentEncoding(url.mid(colon + 1).toUtf8());
    if (id.startsWith(u'<') && id.endsWith(u'>'))
        id = id.mid(1, id.size() - 2);
    return id;
}

} // namespace ui
