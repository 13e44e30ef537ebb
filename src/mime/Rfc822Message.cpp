/*
 * Turns an Rfc822Message into mail text, and also re-encodes JPEG files and holds the S/MIME
 * engine's refusing read methods. The two ways in, one returning a string and one writing to a
 * device, each make an Rfc822Output and pass it to writeMessage. That checks the values, then has
 * Rfc822Writer append the headers and after them the body, so output is strictly sequential and
 * nothing written is revised. When a signer or encrypter is set, the body is first built in a
 * second, drainless output and only the engine's result joins the headers. Read and drain failures
 * travel as Rfc822WriteFailure exceptions, which writeMessage turns into an error and a false
 * result.
 */
#include "mime/Rfc822Message.h"

#include "logging/TvnLog.h"
#include "mime/EmailClassificationsManager.h"
#include "mime/EncoderUtil.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Url.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Header, boundary and base64 lines end with this on every platform. The bare line feed that
// buildBodyText adds belongs to the body text, which is base64-encoded afterwards.
const QString kCrlf = QStringLiteral("\r\n");
// Bytes read from an attachment's file at a time (258 KiB, a multiple of 3).
constexpr qsizetype kAttachmentReadChunk = 264192;
// Bytes per base64 line of 76 characters.
constexpr qsizetype kBase64BytesPerLine = 57;

// A failure of the write; carries the error returned to the caller.
struct Rfc822WriteFailure {
    fnd::Error error;
};

// A CR or LF inside a value would end its header line early, and the rest would be read as another
// header or as the body.
bool isUnsafeHeaderValue(const QString& value) {
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    }
    return false;
}

// Shared by the two ways an attachment can fail, a file that does not open and one that breaks off
// while being read, so the caller sees the same code for both.
fnd::Error attachmentReadError() {
    return fnd::Error::withDescription(kRfc822MessageErrorDomain, Rfc822MessageErrorReadFailed,
                                       QStringLiteral("An attachment's file could not be read."));
}

// The text being written, as UTF-8: gathered in a buffer that is handed to the drain each time it
// passes Rfc822Message::kOutputBufferBytes, or, without a drain, kept whole for the caller. A
// drain that fails ends the write (Rfc822WriteFailure).
class Rfc822Output {
public:
    using Drain = std::function<bool(QByteArrayView)>;

    // Without a drain nothing is reserved and the buffer grows with the text. With one, the room
    // is taken up front and reused for each piece.
    explicit Rfc822Output(Drain drain = {})
        : drain_(std::move(drain)) {
        if (drain_)
            buffer_.reserve(Rfc822Message::kOutputBufferBytes + kCrlf.size());
    }

    // Each call converts its text on its own, so a surrogate pair must not be split over two
    // calls: neither half could be encoded as the character the pair stands for.
    Rfc822Output& operator+=(const QString& text) {
        buffer_ += text.toUtf8();
        spillWhenFull();
        return *this;
    }
    Rfc822Output& operator+=(QChar c) { return *this += QString(c); }
    // ASCII text (base64) as it stands.
    void appendAscii(QByteArrayView bytes) {
        // The bytes go in without conversion, so they have to be valid UTF-8 already, as ASCII is.
        buffer_.append(bytes);
        spillWhenFull();
    }
    // Appends the base64 of `bytes` in lines of 76 characters (57 bytes each) joined by CR LF, no line
    // break after the last one; `lineOpen` says whether text of this base64 block was written before.
    // Encoded straight into the buffer, as many lines at a time as fit before it is handed on.
    void appendBase64Lines(QByteArrayView bytes, bool& lineOpen) {
        // A call may end in padding and a short line, so when one block is built by several calls,
        // all but the last need a length that is a multiple of 57. Empty input writes nothing and
        // leaves lineOpen as it was.
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        constexpr qsizetype kLineBytes = kBase64BytesPerLine;
        constexpr qsizetype kLineChars = 76 + 2; // with its CR LF
        const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
        qsizetype left = bytes.size();
        while (left > 0) {
            qsizetype take = left;
            if (drain_) {
                // The number of whole lines that still fit below the limit. When none fits, one
                // line is written anyway: otherwise take would be 0 and the loop would never end.
                // The slight excess over the limit is handed on by spillWhenFull.
                const qsizetype room = (Rfc822Message::kOutputBufferBytes - buffer_.size()) / kLineChars;
                take = std::min(left, std::max<qsizetype>(1, room) * kLineBytes);
            }
            // Rounded up, so a short last line counts. A short line can occur only when take is
            // all that is left, since any smaller take is a multiple of 57.
            const qsizetype lines = (take + kLineBytes - 1) / kLineBytes;
            const qsizetype lastLineBytes = take - (lines - 1) * kLineBytes;
            // The exact size, because the loop below writes through a raw pointer. For 100 bytes
            // with lineOpen false: 2 lines, the last of 43 bytes, so 78 + 45 / 3 * 4 = 138
            // characters. With lineOpen true, 2 more for the CR LF in front.
            const qsizetype size =
                (lines - 1) * kLineChars + (lastLineBytes + 2) / 3 * 4 + (lineOpen ? 2 : 0);
            const qsizetype at = buffer_.size();
            buffer_.resize(at + size);
            char* o = buffer_.data() + at;
            for (qsizetype line = 0; line < lines; ++line) {
                // The break goes before a line and not after it, so the block can be continued by
                // a later call and still ends without one. Callers add the closing CR LF
                // themselves.
                if (line > 0 || lineOpen) {
                    *o++ = '\r';
                    *o++ = '\n';
                }
                // A full line of 57 bytes is 19 groups of three and needs no padding, so only the
                // last line can leave bytes over for the branch below.
                const unsigned char* const lineEnd = in + (line + 1 < lines ? kLineBytes : lastLineBytes);
                for (; lineEnd - in >= 3; in += 3) {
                    // Three bytes become one 24-bit number that is cut into four 6-bit indexes.
                    // "Man" is 0x4D616E, which gives 19, 22, 5 and 46, hence "TWFu". The top index
                    // needs no mask because nothing stands above bit 23.
                    const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
                    o[0] = kAlphabet[v >> 18];
                    o[1] = kAlphabet[(v >> 12) & 63];
                    o[2] = kAlphabet[(v >> 6) & 63];
                    o[3] = kAlphabet[v & 63];
                    o += 4;
                }
                if (in < lineEnd) { // one or two bytes left: the text's end, padded
                    const bool two = lineEnd - in == 2;
                    // The missing bytes count as zero bits. "M" gives 0x4D0000 and "TQ==", "Ma"
                    // gives 0x4D6100 and "TWE=".
                    const unsigned v = (unsigned{in[0]} << 16) | (two ? unsigned{in[1]} << 8 : 0u);
                    o[0] = kAlphabet[v >> 18];
                    o[1] = kAlphabet[(v >> 12) & 63];
                    o[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
                    o[3] = '=';
                    o += 4;
                    in = lineEnd;
                }
            }
            lineOpen = true;
            left -= take;
            spillWhenFull();
        }
    }
    // Hands what is left to the drain.
    void finish() {
        // Must be called once after the last append when there is a drain, or the tail below the
        // limit is lost. Without a drain it does nothing and the text waits for takeText.
        if (drain_ && !buffer_.isEmpty())
            spill();
    }
    // The whole text (without a drain).
    QByteArray takeText() { return std::move(buffer_); }

private:
    // Runs after an append, so a long text is taken whole first and reaches the drain as one piece
    // larger than the limit. A drain has to accept pieces of any size.
    void spillWhenFull() {
        if (drain_ && buffer_.size() >= Rfc822Message::kOutputBufferBytes)
            spill();
    }
    void spill() {
        // The drain is given a view of the buffer, which is overwritten by the next append, so it
        // must use or copy the bytes before it returns.
        if (!drain_(buffer_))
            throw Rfc822WriteFailure{
                fnd::Error::withDescription(kRfc822MessageErrorDomain, Rfc822MessageErrorWriteFailed,
                                            QStringLiteral("The message could not be written to its file."))};
        buffer_.resize(0); // keeps its room: the next piece is made in the same memory
    }

    Drain drain_;
    QByteArray buffer_;
};

// Stateless: the static methods append to the output they are given, and the order of calls is the
// order of the text. A method that opens a multipart returns its boundary, and whoever receives it
// must write the parts and the closing boundary.
class Rfc822Writer {
public:
    // Writes the value as it stands, without folding or encoding, and omits the whole header when
    // the value is empty. Callers rely on this to pass optional values without testing them. Raw
    // message values that come here belong in the list of unsafeHeaderValue.
    static void writeUnencodedHeader(const QString& name, const QString& value, Rfc822Output& out) {
        if (value.isEmpty())
            return;
        out += name + QStringLiteral(": ") + value + kCrlf;
    }

    static void writeEncodedHeader(const QString& name, const QString& value, Rfc822Output& out) {
        if (value.isEmpty())
            return;
        // The second argument is the width already used on the first line by the name, the colon
        // and the space, so that folding allows for it: 7 + 2 = 9 for "Subject".
        writeUnencodedHeader(name, MimeUtility::foldAndEncode2(value, static_cast<int>(name.size()) + 2),
                             out);
    }

    // All addresses go into one header, separated by a comma and a space. An empty list writes no
    // header.
    static void writeAddressHeader(const QString& name, const QList<Address>& addresses, Rfc822Output& out) {
        if (addresses.isEmpty())
            return;
        QStringList texts;
        for (const Address& address : addresses)
            texts.append(address.toHeader());
        writeUnencodedHeader(name, texts.join(QStringLiteral(", ")), out);
    }

    static void writeRfc822HeadersForMessage(const Rfc822Message& message, Rfc822Output& out) {
        if (message.date) {
            fnd::DateFormatter& formatter = fnd::DateFormatter::threadLocal(
                QStringLiteral("Rfc822Message.date"), [](fnd::DateFormatter& f) {
                    // The day and month names in a mail date are English whatever language the
                    // system is set to, so the locale is fixed.
                    f.setLocale(fnd::Locale(QStringLiteral("en_US")));
                    f.setDateFormat(QStringLiteral("EEE, dd MMM yyyy HH:mm:ss Z"));
                });
            // Set for each message and not in the set-up callback, so the offset that Z writes,
            // such as +0100, follows the system's zone at the time of writing.
            formatter.setTimeZone(fnd::TimeZone::systemTimeZone());
            writeUnencodedHeader(QStringLiteral("Date"), formatter.stringFromDate(*message.date), out);
        }
        writeEncodedHeader(QStringLiteral("Subject"), message.subject, out);
        writeUnencodedHeader(QStringLiteral("Message-ID"), message.messageId, out);
        // One importance gives two headers, in words and as a number: 2 becomes "urgent" and "1",
        // 0 becomes "non-urgent" and "5". Without an importance neither is written.
        if (message.importance) {
            writeUnencodedHeader(
                QStringLiteral("Priority"),
                Rfc822Message::priorityValueStringForActiveSyncPriority(*message.importance, 0), out);
            writeUnencodedHeader(
                QStringLiteral("X-Priority"),
                Rfc822Message::priorityValueStringForActiveSyncPriority(*message.importance, 1), out);
        }
        if (EmailClassificationsManager::isEmailClassificationEnabled() && !message.classification.isEmpty())
            writeUnencodedHeader(QStringLiteral("X-Protective-Marking"), message.classification, out);
        // A reply names the earlier message in both headers, a forward only in References, since
        // it does not answer that message. With an empty replyForwardMessageId the headers are
        // dropped by writeUnencodedHeader.
        switch (message.messageType) {
        case Rfc822MessageTypeSmartForward:
        case Rfc822MessageTypeForward:
            writeUnencodedHeader(QStringLiteral("References"), message.replyForwardMessageId, out);
            break;
        case Rfc822MessageTypeSmartReply:
        case Rfc822MessageTypeReply:
            writeUnencodedHeader(QStringLiteral("References"), message.replyForwardMessageId, out);
            writeUnencodedHeader(QStringLiteral("In-Reply-To"), message.replyForwardMessageId, out);
            break;
        default:
            break;
        }
        // Tests for null, not for empty, and hasInvalidAddress uses the same test. Keep the two
        // alike, or a sender could be written that was not checked.
        if (!message.from.emailAddress.isNull())
            writeUnencodedHeader(QStringLiteral("From"), message.from.toHeader(), out);
        writeAddressHeader(QStringLiteral("To"), message.to, out);
        writeAddressHeader(QStringLiteral("Cc"), message.cc, out);
        writeAddressHeader(QStringLiteral("Bcc"), message.bcc, out);
    }

    // Null and empty differ here: a null text or HTML means that there is no such version, and it
    // stays null so that the later methods can choose the structure by it. An empty one still gets
    // its part. For the message types that are not smart, the body passes through unchanged and
    // previousMessageHeaderText is ignored.
    static void buildBodyText(const Rfc822Body& body, unsigned messageType, QString& textBody,
                              QString& htmlBody) {
        textBody = body.textContent;
        htmlBody = body.htmlContent;
        if (messageType != Rfc822MessageTypeSmartReply && messageType != Rfc822MessageTypeSmartForward)
            return;
        const QString headerText =
            body.previousMessageHeaderText.isNull() ? QStringLiteral("") : body.previousMessageHeaderText;
        if (!textBody.isNull()) {
            textBody += headerText;
            if (messageType == Rfc822MessageTypeSmartForward)
                textBody += u'\n';
        }
        if (!htmlBody.isNull())
            htmlBody += headerText + QStringLiteral("<br>");
    }

    // Ends with the empty line that closes the header section, so boundary lines must follow
    // directly. The subtype may bring parameters of its own: "related;type=..." simply puts them
    // before the boundary parameter.
    static QString writeStartMultipartWithType(const QString& subtype, Rfc822Output& out) {
        const QString boundary = Rfc822Message::uniqueBoundaryName();
        out += QStringLiteral("Content-Type: multipart/") + subtype + QStringLiteral(";boundary=\"") +
               boundary + QStringLiteral("\"") + kCrlf + kCrlf;
        return boundary;
    }

    // A boundary counts only at the start of a line, so the text before it must have ended with CR
    // LF. For a boundary B this writes "--B" before a part and "--B--" after the last one.
    static void writeBoundary(const QString& boundary, bool end, Rfc822Output& out) {
        out += QStringLiteral("--") + boundary;
        if (end)
            out += QStringLiteral("--");
        out += kCrlf;
    }

    // The part header section's end, the text's UTF-8 bytes in base64 lines, and a CR LF.
    static void writeBase64(const QString& text, Rfc822Output& out) {
        out += kCrlf;
        bool lineOpen = false;
        // The whole text goes in one call, so padding and a short line can stand only at its end.
        out.appendBase64Lines(text.toUtf8(), lineOpen);
        out += kCrlf;
    }

    // Writes the body's own headers as well as its content. An empty multiPartBoundary means that
    // the caller has already started the part, or that the body is the whole message; text and
    // HTML then get an alternative multipart opened and closed here. With a boundary given, the
    // parts join the caller's multipart, and the caller closes it.
    static void writeTextBody(const QString& text, const QString& html, const QString& multiPartBoundary,
                              Rfc822Output& out) {
        if (text.isNull()) {
            // Only the empty line that ends the headers, which leaves the body empty.
            out += kCrlf;
            return;
        }
        if (!html.isNull()) {
            QString boundary = multiPartBoundary;
            const bool openedHere = boundary.isEmpty();
            if (openedHere)
                boundary = writeStartMultipartWithType(QStringLiteral("alternative"), out);
            // Plain text comes before HTML because the parts of an alternative run from the
            // simplest to the preferred one, and mail readers show the last that they can display.
            writeBoundary(boundary, false, out);
            writeUnencodedHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8"),
                                 out);
            writeUnencodedHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("base64"), out);
            writeBase64(text, out);
            writeBoundary(boundary, false, out);
            writeUnencodedHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8"),
                                 out);
            writeUnencodedHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("base64"), out);
            writeBase64(html, out);
            if (openedHere)
                writeBoundary(boundary, true, out);
            return;
        }
        if (!multiPartBoundary.isEmpty())
            writeBoundary(multiPartBoundary, false, out);
        writeUnencodedHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8"),
                             out);
        writeUnencodedHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("base64"), out);
        out += kCrlf;
        writeBase64(text, out);
    }

    // The file's bytes in base64 lines of 76 characters, read in chunks into one buffer; bytes that
    // do not fill a line wait at its start for the next read, so no padding appears inside the data.
    static void writeBase64EncodedFromFile(QFile& file, Rfc822Output& out) {
        // At most 56 bytes wait from the read before, so a full chunk behind them always fits.
        QByteArray buffer(kBase64BytesPerLine + kAttachmentReadChunk, Qt::Uninitialized);
        qsizetype pending = 0;
        bool lineOpen = false;
        while (true) {
            const qint64 read = file.read(buffer.data() + pending, kAttachmentReadChunk);
            // A read of 0 bytes counts as the end only when the file agrees that it is there.
            // Otherwise it is a failure, so that an attachment cut short does not pass as
            // complete.
            if (read < 0 || file.error() != QFileDevice::NoError || (read == 0 && !file.atEnd())) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Failed to read from input stream - throwing exception. error.domain=%@, "
                        u"error.code=%ld, "
                        u"error.userInfo=%@",
                        QStringLiteral("NSPOSIXErrorDomain"), static_cast<qint64>(file.error()),
                        file.errorString());
                file.close();
                throw Rfc822WriteFailure{attachmentReadError()};
            }
            if (read == 0)
                break;
            pending += read;
            // Only whole lines are encoded now. A first full read of 264192 bytes holds 4634 lines
            // (264138 bytes) and leaves 54, and the next read is placed behind those.
            const qsizetype whole = pending / kBase64BytesPerLine * kBase64BytesPerLine;
            out.appendBase64Lines(QByteArrayView(buffer).first(whole), lineOpen);
            pending -= whole;
            // After a read too short to fill a line, whole is 0 and source and destination are the
            // same place, which memmove allows and memcpy does not.
            std::memmove(buffer.data(), buffer.constData() + whole, static_cast<size_t>(pending));
        }
        // The last 0 to 56 bytes, the one place where padding can arise. An empty file writes
        // nothing at all.
        out.appendBase64Lines(QByteArrayView(buffer).first(pending), lineOpen);
    }

    static void writeAttachment(const Rfc822Attachment& attachment, Rfc822Output& out) {
        // The name is encoded first and quoted afterwards, and the same result serves both the
        // name and the filename parameter. A null name is passed on as an empty string.
        const QString fileName = EncoderUtil::quote(EncoderUtil::encodeIfNecessary(
            attachment.fileName.isNull() ? QStringLiteral("") : attachment.fileName, EncoderUsageParameter,
            0));
        writeUnencodedHeader(QStringLiteral("Content-Type"),
                             attachment.mimeType + QStringLiteral(";name=") + fileName, out);
        writeUnencodedHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("base64"), out);
        // A calendar part is shown as a version of the message and not offered as a file, so it
        // carries no disposition. The size written for the others is the one stored in the
        // attachment, not a count of the bytes read below.
        if (!(attachment.flags & kRfc822AttachmentFlagCalendarBodyPart)) {
            writeUnencodedHeader(QStringLiteral("Content-Disposition"),
                                 (attachment.isInline ? QStringLiteral("inline;filename=")
                                                      : QStringLiteral("attachment;filename=")) +
                                     fileName + QStringLiteral(";size=") + QString::number(attachment.size),
                                 out);
        }
        // The angle brackets are added here, so contentId has to be kept without them.
        if (!attachment.contentId.isNull())
            writeUnencodedHeader(QStringLiteral("Content-ID"), u'<' + attachment.contentId + u'>', out);
        out += kCrlf + kCrlf;
        // An attachment with neither a path nor a URI is not a failure: its part has headers and
        // no content.
        if (attachment.filePath.isEmpty() && attachment.clientUri.isEmpty())
            return;
        // filePath wins over clientUri. A URI that cannot be parsed leaves the path empty, which
        // the test below treats like a file that does not open.
        QString path = attachment.filePath;
        if (path.isEmpty()) {
            const auto url = fnd::Url::fromString(attachment.clientUri);
            path = url ? url->path() : QString();
        }
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to open attachment file %@ for writing the message", path);
            throw Rfc822WriteFailure{attachmentReadError()};
        }
        writeBase64EncodedFromFile(file, out);
        file.close();
    }

    // An inline picture the HTML names by its content id: it goes beside the HTML in a related part.
    static bool isRelatedPart(const Rfc822Attachment& attachment) {
        return attachment.isInline && !attachment.contentId.isEmpty() &&
               !(attachment.flags & kRfc822AttachmentFlagCalendarBodyPart);
    }

    // The text and HTML with the pictures they show (multipart/related), inside a mixed part with
    // the other attachments when there are any.
    static void writeRelatedBody(const QString& text, const QString& html, const Rfc822Message& message,
                                 Rfc822Output& out) {
        // Holds pointers into message.attachments, which stay valid because the message is const
        // and outlives this call. Both passes sort by isRelatedPart, so each attachment is written
        // exactly once.
        QList<const Rfc822Attachment*> others;
        for (const Rfc822Attachment& attachment : message.attachments)
            if (!isRelatedPart(attachment))
                others.append(&attachment);
        QString mixed;
        if (!others.isEmpty()) {
            mixed = writeStartMultipartWithType(QStringLiteral("mixed"), out);
            writeBoundary(mixed, false, out);
        }
        // The type parameter names the type of the first part. It is true only because the caller
        // makes sure that text and HTML both exist, in which case writeTextBody, given no
        // boundary, opens an alternative multipart.
        const QString related =
            writeStartMultipartWithType(QStringLiteral("related;type=\"multipart/alternative\""), out);
        writeBoundary(related, false, out);
        writeTextBody(text, html, QString(), out);
        for (const Rfc822Attachment& attachment : message.attachments) {
            if (!isRelatedPart(attachment))
                continue;
            writeBoundary(related, false, out);
            writeAttachment(attachment, out);
            out += kCrlf;
        }
        // The inner multipart has to be closed before the other attachments follow, or they would
        // be read as parts of it.
        writeBoundary(related, true, out);
        if (mixed.isEmpty())
            return;
        for (const Rfc822Attachment* attachment : others) {
            writeBoundary(mixed, false, out);
            writeAttachment(*attachment, out);
            out += kCrlf;
        }
        writeBoundary(mixed, true, out);
    }

    // Chooses the structure. No attachments: the body alone. Text, HTML and an inline picture with
    // a content id: writeRelatedBody. A single calendar attachment: one alternative multipart.
    // Anything else: a mixed multipart, in which a message without text has only its attachments.
    static void writeRfc822BodyForMessage(const Rfc822Message& message, Rfc822Output& out) {
        QString text;
        QString html;
        buildBodyText(message.body, message.messageType, text, html);
        if (message.attachments.isEmpty()) {
            writeTextBody(text, html, QString(), out);
            return;
        }
        if (!text.isNull() && !html.isNull() &&
            std::any_of(message.attachments.begin(), message.attachments.end(), isRelatedPart)) {
            writeRelatedBody(text, html, message, out);
            return;
        }
        // A lone calendar part is another form of the same message, so it stands beside text and
        // HTML as an alternative. With a second attachment the multipart is mixed, since an
        // alternative would have the reader show just one of them.
        const bool alternative = message.attachments.size() == 1 &&
                                 (message.attachments.first().flags & kRfc822AttachmentFlagCalendarBodyPart);
        const QString boundary = writeStartMultipartWithType(
            alternative ? QStringLiteral("alternative") : QStringLiteral("mixed"), out);
        if (!text.isNull()) {
            if (alternative) {
                // With the boundary passed on, writeTextBody writes the boundary lines itself. In
                // the other branch the line is written here and an empty boundary is passed, so
                // that text and HTML nest in their own alternative part. Doing both would add an
                // empty part.
                writeTextBody(text, html, boundary, out);
            } else {
                writeBoundary(boundary, false, out);
                writeTextBody(text, html, QString(), out);
            }
        }
        for (const Rfc822Attachment& attachment : message.attachments) {
            writeBoundary(boundary, false, out);
            writeAttachment(attachment, out);
            out += kCrlf;
        }
        writeBoundary(boundary, true, out);
    }

    // The first value that would be written into a header unencoded and holds CR, LF or NUL.
    static std::optional<QString> unsafeHeaderValue(const Rfc822Message& message) {
        // The classification and replyForwardMessageId are checked even when this message's
        // settings would leave them out. A new field that goes into a header as it stands has to
        // be added here. The subject and file names are not listed because they pass through
        // encoders.
        QStringList values = {message.from.emailAddress, message.replyForwardMessageId,
                              message.classification, message.messageId};
        for (const auto* list : {&message.to, &message.cc, &message.bcc}) {
            for (const Address& address : *list)
                values.append(address.emailAddress);
        }
        for (const Rfc822Attachment& attachment : message.attachments) {
            values.append(attachment.mimeType);
            values.append(attachment.contentId);
        }
        for (const QString& value : values) {
            if (isUnsafeHeaderValue(value))
                return value;
        }
        return std::nullopt;
    }

    // Whether the sender (when written) or a recipient is not one mailbox address: each value
    // becomes exactly one mailbox of its header, or the message is not written.
    static bool hasInvalidAddress(const Rfc822Message& message) {
        // A null sender is allowed, since no From header is written for it. An empty one that is
        // not null is tested like any other address.
        if (!message.from.emailAddress.isNull() &&
            !Address::isSingleMailboxAddress(message.from.emailAddress))
            return true;
        for (const auto* list : {&message.to, &message.cc, &message.bcc}) {
            for (const Address& address : *list) {
                if (!Address::isSingleMailboxAddress(address.emailAddress))
                    return true;
            }
        }
        return false;
    }
};

// Returns the error it was given, so that it can be logged and passed to setError in one
// expression.
fnd::Error logWriteFailure(fnd::Error error) {
    TVN_LOG(TVNLOG_ERROR,
            u"Failed to create RFC2822 string. %@ error.domain=%@, error.code=%ld, Error message=%@",
            error.description(), error.domain(), error.code(), error.localizedDescription());
    return error;
}

} // namespace

Rfc822Attachment::Rfc822Attachment(const FileAttachmentDataSource& dataSource)
    : fileName(dataSource.attachmentDisplayName())
    , mimeType(dataSource.attachmentMimeType())
    , contentId(dataSource.attachmentContentId())
    , filePath(dataSource.attachmentAbsoluteFilePath())
    , isInline(dataSource.attachmentIsInline())
    , size(dataSource.attachmentFileSize())
    , flags(dataSource.attachmentFlags()) {
    // The URI is derived from the path, so the two name the same file. Without a path it is not
    // set here.
    if (!filePath.isEmpty())
        clientUri = fnd::Url::fromFilePath(filePath).absoluteString();
}

// Covers only these fields. The others, such as messageId, importance, messageType, attachments
// and sMimeOperationData, are set on the object afterwards when they are needed.
Rfc822Message::Rfc822Message(std::optional<fnd::Date> date, QString subject, Address from, QList<Address> to,
                             QList<Address> cc, QList<Address> bcc, Rfc822Body body)
    : date(date)
    , subject(std::move(subject))
    , from(std::move(from))
    , to(std::move(to))
    , cc(std::move(cc))
    , bcc(std::move(bcc))
    , body(std::move(body)) {}

std::optional<QString> Rfc822Message::rfc822MessageAsStringWithImageQuality(qint64 imageQuality,
                                                                            bool allowSMIMESoftCerts,
                                                                            unsigned smimeSigningAlgorithm,
                                                                            fnd::Error* error) const {
    return createRfc822MessageStringFromMessage(*this, imageQuality, allowSMIMESoftCerts,
                                                smimeSigningAlgorithm, error);
}

namespace {

// Writes the whole message into `out`: false with `error` set (what was written then is no message).
bool writeMessage(const Rfc822Message& message, bool allowSMIMESoftCerts, unsigned smimeSigningAlgorithm,
                  Rfc822Output& out, fnd::Error* error) {
    // Both checks come before the first append, so a message refused by them leaves the device and
    // the digest untouched. Later failures can leave part of the text behind.
    if (Rfc822Writer::unsafeHeaderValue(message)) {
        fnd::setError(error, logWriteFailure(fnd::Error::withDescription(
                                 kRfc822MessageErrorDomain, Rfc822MessageErrorUnsafeHeaderValue,
                                 QStringLiteral("A header value holds a line break or a NUL character."))));
        return false;
    }
    if (Rfc822Writer::hasInvalidAddress(message)) {
        fnd::setError(error, logWriteFailure(fnd::Error::withDescription(
                                 kRfc822MessageErrorDomain, Rfc822MessageErrorInvalidAddress,
                                 QStringLiteral("A recipient's address is not one valid e-mail address."))));
        return false;
    }
    // Either engine may be absent. With no S/MIME data both are null and the body goes straight to
    // the output.
    const auto signer = message.sMimeOperationData ? message.sMimeOperationData->signer : nullptr;
    const auto encrypter = message.sMimeOperationData ? message.sMimeOperationData->encrypter : nullptr;
    try {
        Rfc822Writer::writeRfc822HeadersForMessage(message, out);
        if (!signer && !encrypter) {
            out += QStringLiteral("MIME-Version: 1.0") + kCrlf;
            Rfc822Writer::writeRfc822BodyForMessage(message, out);
        } else {
            // The engines sign and encrypt a whole text: the body is made in memory first.
            Rfc822Output bodyOutput;
            Rfc822Writer::writeRfc822BodyForMessage(message, bodyOutput);
            const QString body = QString::fromUtf8(bodyOutput.takeText());
            QString wrapped;
            if (signer) {
                // Asked only when there is a signer; encryption alone does not depend on it.
                if (!allowSMIMESoftCerts) {
                    const QString description =
                        QStringLiteral("S/MIME signing failed. ActiveSync policy doesn't "
                                       "allow use of software certificates for S/MIME");
                    TVN_LOG(TVNLOG_ERROR, u"%@", description);
                    fnd::setError(error, logWriteFailure(fnd::Error::withDescription(kSMimeGeneralErrorDomain,
                                                                                     0, description)));
                    return false;
                }
                auto signedText =
                    signer->signMessage(body, message.from.emailAddress, false,
                                        message.sMimeOperationData->sMimeCertVerificationType,
                                        Rfc822Message::shouldVerifySignature(), smimeSigningAlgorithm);
                if (!signedText) {
                    fnd::setError(error, logWriteFailure(signedText.error()));
                    return false;
                }
                wrapped = std::move(signedText.value());
                if (encrypter) {
                    // Signing comes first and encryption is applied to the signed text, so the
                    // signature itself is hidden until the message is decrypted.
                    auto encrypted = encrypter->encryptMessage(wrapped, true);
                    if (!encrypted) {
                        fnd::setError(error, logWriteFailure(encrypted.error()));
                        return false;
                    }
                    wrapped = std::move(encrypted.value());
                }
            } else {
                auto encrypted = encrypter->encryptMessage(body, true);
                if (!encrypted) {
                    fnd::setError(error, logWriteFailure(encrypted.error()));
                    return false;
                }
                wrapped = std::move(encrypted.value());
            }
            // Follows the message headers directly, with no empty line and no MIME-Version written
            // here, so the engine's text has to begin with the headers that describe it.
            out += wrapped;
        }
        // Stays inside the try block because handing on the last piece can fail like any earlier
        // one.
        out.finish();
    } catch (const Rfc822WriteFailure& failure) {
        TVN_LOG(TVNLOG_ERROR,
                u"Caught exception writing RFC2822 message file. exception.name=%@,exception.reason=%@,"
                u"exception.userInfo=%@",
                QStringLiteral("Rfc822Exception"),
                failure.error.code() == Rfc822MessageErrorWriteFailed ? QStringLiteral("WriteFailedException")
                                                                      : QStringLiteral("ReadFailedException"),
                QString());
        fnd::setError(error, logWriteFailure(failure.error));
        return false;
    }
    return true;
}

} // namespace

// Holds the whole message in memory, first as UTF-8 and then also as a string. For large
// attachments writeToDevice avoids this, as long as no S/MIME engine is involved.
std::optional<QString> Rfc822Message::createRfc822MessageStringFromMessage(const Rfc822Message& message,
                                                                           qint64 /*imageQuality*/,
                                                                           bool allowSMIMESoftCerts,
                                                                           unsigned smimeSigningAlgorithm,
                                                                           fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"createRfc822MessageStringFromMessage: entry");
    Rfc822Output out;
    if (!writeMessage(message, allowSMIMESoftCerts, smimeSigningAlgorithm, out, error))
        return std::nullopt;
    QString result = QString::fromUtf8(out.takeText());
    TVN_LOG(TVNLOG_INFO, u"Created RFC2822 document with length %ld", static_cast<qint64>(result.size()));
    return result;
}

// The device must be open for writing; it is neither flushed nor closed here. After a failure it
// may hold the beginning of a message, which the caller has to discard.
bool Rfc822Message::writeToDevice(QIODevice& device, bool allowSMIMESoftCerts, unsigned smimeSigningAlgorithm,
                                  QCryptographicHash* digest, fnd::Error* error) const {
    TVN_LOG(TVNLOG_INFO, u"writeToDevice: entry");
    qint64 written = 0;
    Rfc822Output out([&](QByteArrayView bytes) {
        // A short write counts as a failure, because the rest of the piece is not offered again.
        if (device.write(bytes.data(), bytes.size()) != bytes.size()) {
            TVN_LOG(TVNLOG_ERROR, u"Writing the message failed after %ld bytes: %@", written,
                    device.errorString());
            return false;
        }
        // Fed only after the piece was written in full, so the digest covers exactly the bytes of
        // the successful writes. It is not reset here: data added earlier by the caller counts
        // too.
        if (digest)
            digest->addData(bytes);
        written += bytes.size();
        return true;
    });
    if (!writeMessage(*this, allowSMIMESoftCerts, smimeSigningAlgorithm, out, error))
        return false;
    TVN_LOG(TVNLOG_INFO, u"Wrote RFC2822 document of %ld bytes", written);
    return true;
}

// A new UUID for each call keeps nested multiparts apart. The base64 alphabet has neither "-" nor
// "_", so no encoded line can be mistaken for a boundary.
QString Rfc822Message::uniqueBoundaryName() {
    return QStringLiteral("_com.tovrin.email_") + fnd::createUuidString().toUpper();
}

// A serverType of 0 selects the wording of the Priority header, any other value the number for
// X-Priority.
QString Rfc822Message::priorityValueStringForActiveSyncPriority(qint64 priority, int serverType) {
    switch (priority) {
    case 0:
        return serverType == 0 ? QStringLiteral("non-urgent") : QStringLiteral("5");
    case 2:
        return serverType == 0 ? QStringLiteral("urgent") : QStringLiteral("1");
    default:
        return QStringLiteral("normal");
    }
}

// Decodes the picture and encodes it anew at the given quality, where 1.0 is the best. Returns
// false, with the reason logged, when a step fails.
bool JPEGCompressor::transcodeJpegFileAtPath(const QString& inputPath, const QString& outputPath,
                                             double destinationQuality) {
    if (inputPath.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"input path is zero length");
        return false;
    }
    if (outputPath.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"output path is zero length");
        return false;
    }
    QImageReader reader(inputPath, "jpeg");
    if (!reader.canRead()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create provider for inputPath=%@", inputPath);
        return false;
    }
    // canRead only looks at the start of the file, so damage further on shows up here as a null
    // image. The output is not opened before this has succeeded, so such an input leaves it as it
    // was.
    const QImage image = reader.read();
    if (image.isNull()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create CGImage using JPEG source provider");
        return false;
    }
    QImageWriter writer(outputPath, "jpeg");
    // Maps the fraction to the writer's scale of 0 to 100, rounded and limited: 0.75 gives 75.5,
    // cut to 75, while 1.5 gives 100 and a negative value 0.
    writer.setQuality(qBound(0, static_cast<int>(destinationQuality * 100.0 + 0.5), 100));
    if (!writer.write(image)) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create destination image");
        return false;
    }
    return true;
}

// Looks at none of its arguments and reports an error for any input, as decryptMessage does, so a
// caller has to test the result's error before using its other fields.
SMimeReadResult SMIME::verifySMIME(const QByteArray&, const QString&, bool) {
    SMimeReadResult result;
    result.error = fnd::Error::withDescription(kSMimeGeneralErrorDomain, 20,
                                               QStringLiteral("This S/MIME engine cannot verify."));
    return result;
}

SMimeReadResult SMIME::decryptMessage(const QByteArray&, const QString&) {
    SMimeReadResult result;
    result.error = fnd::Error::withDescription(kSMimeGeneralErrorDomain, 20,
                                               QStringLiteral("This S/MIME engine cannot decrypt."));
    return result;
}
