// Outside content shown by the Chromium web view (WebEngineView::loadOutsideContent): a mail body, a
// quoted body, an event note or invitation text, with what the page may draw on.
//
// - The body goes into an envelope (outsideContentEnvelope) whose first element is a
//   Content-Security-Policy: no scripts, frames, objects, workers, connections, form targets or
//   base address; pictures from the message's own parts (cid:) and data: URLs; inline styles;
//   remote (HTTP(S)) pictures, style sheets, fonts and media only when remote content is allowed.
//   The caller's sanitising pass, when it has one (`normalise`), runs on the body before.
// - `cid:` URLs are answered from `parts`, the shown message's own parts, and from nothing else:
//   a content id of another message is not found (MessagePartSource). A page asks its source for
//   each part once, however its body spells the content id, and is served at most
//   CIDProtocol::kMaxPartBytesPerPage in all (ContentSchemes.h).
// - Remote content needs the user's consent for the message (`messageKey`) or its sender
//   (`senderAddress`): RemoteContentConsent keeps the answers the message view's prompt gives.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

// A part's content as it arrives: a sequential device that the source fills (append) and ends
// (finish), or fails. The page layer takes what is there (takeAvailable, or reads it) and waits
// for the rest, so a picture that is still downloading streams into the page. Main thread only.
class PartStream : public QIODevice {
public:
    explicit PartStream(QObject* parent = nullptr);
    void append(const QByteArray& data);
    void finish();
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return buffer_.size() - taken_ + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return finished_ && buffer_.size() == taken_; }
    bool isFinished() const { return finished_; }
    // What has arrived and was not read yet, at once (without a copy when nothing was read).
    QByteArray takeAvailable();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray buffer_;
    // How much of buffer_ was read already.
    qsizetype taken_ = 0;
    bool finished_ = false;
};

struct MessagePart {
    QByteArray mimeType;
    // Filled as the part arrives (already finished, or filled on the next turns of the main loop,
    // when the part is on the device).
    std::unique_ptr<PartStream> content;
    // The part's size when known before it arrives (a file on the device): a page whose bound it
    // would pass is refused the part before any of it is read (ContentSchemes.h).
    std::optional<qint64> size = std::nullopt;
};

// The parts of one shown message, looked up by content id (without "cid:" and angle brackets).
class MessagePartSource {
public:
    virtual ~MessagePartSource() = default;
    // Nothing when the message has no part with that id.
    virtual std::optional<MessagePart> partForContentId(const QString& contentId) = 0;
    // The page stopped wanting a part it asked for (a download may be cancelled).
    virtual void cancelPart(const QString& /*contentId*/) {}
};

// The user's consent to remote content, per message or per sender (addresses compared without
// case). Kept in memory; the message view's prompt grants it.
class RemoteContentConsent {
public:
    virtual ~RemoteContentConsent() = default;
    void allowMessage(const QString& messageKey);
    void allowSender(const QString& address);
    virtual bool allows(const QString& messageKey, const QString& senderAddress) const;

private:
    QSet<QString> messages_;
    QSet<QString> senders_;
};

struct OutsideContent {
    QString html;
    QString messageKey;
    QString senderAddress;
    std::shared_ptr<MessagePartSource> parts;
    // The sanitising pass of the caller; none: the body as it is (the policy still holds).
    std::function<QString(const QString&)> normalise;
    // Head text of the application (styles), put after the policy; the application's own.
    QString head;
};

// The policy text for the envelope's meta element.
QString outsideContentSecurityPolicy(bool remoteContentAllowed);
// The whole document: the policy first, the viewport (scale 1 to 10), `head`, then the body.
QString outsideContentEnvelope(const QString& body, bool remoteContentAllowed, const QString& head = {});
// The envelope's text before the body and after it (the whole document is the one, the body, the
// other); the start is its opening (the policy and the viewport), `head`, then "</head><body>".
QString outsideContentEnvelopeStart(bool remoteContentAllowed, const QString& head = {});
QString outsideContentEnvelopeOpening(bool remoteContentAllowed);
QString outsideContentEnvelopeEnd();

// The content id of a "cid:" URL (any case of the scheme; angle brackets dropped); nothing for
// other URLs.
std::optional<QString> contentIdOf(const QString& url);

} // namespace ui
