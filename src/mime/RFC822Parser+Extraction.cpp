// RFC822Parser: the body text or HTML and the decoded attachments of a parsed message.
#include "activesync/wbxml/Parser.h"
#include "logging/TvnLog.h"
#include "mime/RFC822Parser.h"
#include "mime/RFC822StringBuffer.h"
#include "platform/foundation/Codec.h"

namespace {

bool isType(const QString& type, QStringView name) {
    return type.compare(name, Qt::CaseInsensitive) == 0;
}

// The extension of a file name's last component, "" when it has none.
QString pathExtension(const QString& name) {
    // Cutting at the last "/" first keeps a dot in a directory name from counting. A name whose
    // one dot comes first has no extension: ".eml" gives "", while "note.EML" gives "EML".
    const QString component = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot <= 0 ? QString() : component.mid(dot + 1);
}

// Text in the part's charset; an unrecognised charset is read as UTF-8, else Windows-1252.
std::optional<QString> textInCharset(QByteArrayView bytes, fnd::StringEncoding encoding) {
    // encodingFromCharset answers kInvalidStringEncoding for a charset it does not know, and the
    // text is then guessed from the bytes. In a known charset a failed decoding stays unset, so
    // callers can tell it from empty text, which is made non-null.
    if (encoding == fnd::kInvalidStringEncoding)
        return Parser::stringWithBytes(bytes.data(), bytes.size());
    auto text = RFC822StringBuffer::decodeText(bytes, encoding);
    if (text && text->isNull())
        return QStringLiteral("");
    return text;
}

enum class LeafRole { None, Text, Html, Attachment };

} // namespace

// Chooses the reading by content type. Both walks call extract() again on sub-parsers one level
// deeper, so the depth test bounds the recursion; a leaf at the limit is still read. A
// multipart/alternative without a boundary finds no part, any other multipart without one is read
// as a leaf.
RFC822Parser::Extracted RFC822Parser::extract() const {
    QString type = contentType_;
    if (type.isNull()) {
        TVN_LOG(TVNLOG_WARNING, u"no content tyype was provided - assuming that this is text/plain");
        type = QStringLiteral("text/plain");
    }
    const bool isMultipart = type.startsWith(u"multipart/", Qt::CaseInsensitive);
    if (isMultipart && depth_ >= kMaximumNestingDepth) {
        TVN_LOG(TVNLOG_ERROR, u"Multipart body nested %d levels deep: its parts are not read", depth_);
        return {};
    }
    if (isType(type, u"multipart/alternative"))
        return extractAlternative();
    // Multipart types not known here are read as multipart/mixed (RFC 2046).
    if (isMultipart && !contentTypeBoundary_.isEmpty())
        return extractRelatedOrMixed();
    return extractLeaf();
}

// Chooses what the part serves as, decodes its body to text or bytes, and for an attachment
// settles the inline mark and the file name. A failure on the way gives a result with nothing set.
RFC822Parser::Extracted RFC822Parser::extractLeaf() const {
    const QString type = contentType_.isNull() ? QStringLiteral("text/plain") : contentType_;
    const bool isText = isType(type, u"text/plain");
    const bool isHtml = isType(type, u"text/html");
    const QString& disposition = contentDisposition_;
    const bool isAttachmentDisposition = isType(disposition, u"attachment");
    const bool isInlineDisposition = isType(disposition, u"inline");
    QString fileName = contentDispositionFilename_;

    LeafRole role = LeafRole::None;
    // Without either known disposition, plain text and HTML are body text even when they have a
    // content ID. Another type needs an ID to become an attachment; without one it gives nothing,
    // so a bare text/calendar after an HTML alternative leaves that HTML in place.
    if (!isAttachmentDisposition && !isInlineDisposition && (contentId_.isEmpty() || isText || isHtml)) {
        if (isText) {
            TVN_LOG(TVNLOG_DETAIL, u"Plain text");
            role = LeafRole::Text;
        } else if (isHtml) {
            TVN_LOG(TVNLOG_DETAIL, u"Plain html");
            role = LeafRole::Html;
        } else {
            TVN_LOG(TVNLOG_ERROR, u"content-disposition cannot be handled, %@", disposition);
            return {};
        }
    } else {
        TVN_LOG(TVNLOG_DETAIL, u"Attachment or inline attachment");
        // No file name is lost here, as examineContentDispositionHeader reads one only after a
        // disposition. The ID "img1@host" gives the name "img1".
        if (disposition.isNull() && contentId_.contains(u'@'))
            fileName = contentId_.left(contentId_.indexOf(u'@'));
        // Inline text/plain without a content ID becomes body text; the same part with an ID, or
        // with the disposition "attachment", becomes an attachment, and so does an inline image.
        if (!contentId_.isEmpty() || !isInlineDisposition)
            role = LeafRole::Attachment;
        else if (isText)
            role = LeafRole::Text;
        else if (isHtml)
            role = LeafRole::Html;
        else
            role = LeafRole::Attachment;
    }

    // Undefined means that the header was present but unreadable or of an unknown value. Without
    // the header the encoding is 7bit, and the part gets past this test.
    if (contentTransferEncoding_ == ContentTransferEncodingUndefined) {
        TVN_LOG(TVNLOG_ERROR, u"Content cannot be handled because of missing transfer-encoding");
        return {};
    }
    if (bodyOffset_ > static_cast<quint64>(mime_.size())) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot extract part from body");
        return {};
    }
    QByteArrayView body(mime_.constData() + bodyOffset_, mime_.size() - static_cast<qsizetype>(bodyOffset_));
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0)
        body = body.first(nul);

    const bool wantsText = role != LeafRole::Attachment;
    std::optional<QString> text;
    std::optional<QByteArray> data;
    switch (contentTransferEncoding_) {
    case ContentTransferEncodingQuotedPrintable: {
        auto buffer = RFC822StringBuffer::createWithQuotedPrintable(body);
        if (wantsText) {
            if (buffer && buffer->isValid()) {
                if (auto bytes = buffer->getData())
                    text = textInCharset(*bytes, contentTypeCharset_);
            }
            if (!text)
                TVN_LOG(TVNLOG_ERROR, u"Failed to create NSString from quoted-printable data with encoding");
        } else {
            if (buffer)
                data = buffer->getData();
            if (!data)
                TVN_LOG(TVNLOG_ERROR, u"Failed to create NSData from quoted-printable data");
        }
        break;
    }
    case ContentTransferEncodingBase64: {
        auto buffer = RFC822StringBuffer::createWithBase64(body);
        if (wantsText) {
            if (buffer && buffer->isValid()) {
                if (auto bytes = buffer->getData())
                    text = textInCharset(*bytes, contentTypeCharset_);
            }
            if (!text)
                TVN_LOG(TVNLOG_ERROR, u"Failed to create NSString from base-64 data with encoding");
        } else {
            if (buffer)
                data = buffer->getData();
            if (!data)
                TVN_LOG(TVNLOG_ERROR, u"Failed to create NSData from base-64 data");
        }
        break;
    }
    default: // 7bit, 8bit, binary: the bytes themselves, read once in the declared charset
        if (wantsText) {
            text = textInCharset(body, contentTypeCharset_);
            if (!text)
                TVN_LOG(TVNLOG_ERROR, u"Failed to create NSString from binary data with encoding");
        } else {
            // This must be a copy: body is a view into mime_, which in a sub-parser borrows the
            // parent's bytes, while the attachment can outlive both. An empty body still makes an
            // attachment, with empty, non-null data.
            data = body.toByteArray();
            if (data->isNull())
                data = QByteArray("");
        }
        break;
    }

    Extracted result;
    if (role == LeafRole::Text) {
        if (text)
            result.text = std::move(text);
        return result;
    }
    if (role == LeafRole::Html) {
        if (text)
            result.html = std::move(text);
        return result;
    }
    if (!data)
        return result;

    // The disposition is tested before the content ID, so an inline part that has both is recorded
    // as MimeInlineDispositionInline.
    bool isInline = false;
    qint64 inlineKind = MimeInlineDispositionNone;
    if (isInlineDisposition) {
        isInline = true;
        inlineKind = MimeInlineDispositionInline;
        TVN_LOG(TVNLOG_INFO, u"Inline attachment with content-disposition value \"inline\" extracted.");
    } else if (!contentId_.isEmpty()) {
        isInline = true;
        inlineKind = MimeInlineDispositionByContentId;
        TVN_LOG(TVNLOG_INFO, u"Inline attachment without content-disposition value \"inline\" extracted. "
                             u"Treating it as inline attachment based on non-nil content ID.");
    } else {
        TVN_LOG(TVNLOG_INFO, u"Non inline attachment extracted.");
    }

    if (isType(type, u"message/rfc822")) {
        TVN_LOG(TVNLOG_INFO, u"Handling MIME message as attachment");
        if (fileName.isEmpty()) {
            // Building the inner parser reads its headers but does not walk its parts, so nested
            // messages cost no recursion here.
            const auto inner = subParserWithMime(*data);
            fileName = inner->subject();
            if (fileName.isNull())
                TVN_LOG(TVNLOG_ERROR, u"Failed to extract filename from subject line");
        }
        if (fileName.isEmpty()) {
            fileName = QStringLiteral("No subject");
            TVN_LOG(TVNLOG_WARNING, u"Used 'No subject' as filename for .eml attachment");
        }
        if (pathExtension(fileName).toLower() != u"eml") {
            fileName += QStringLiteral(".eml");
            TVN_LOG(TVNLOG_WARNING, u"Added .eml suffix to filename");
        }
        TVN_LOG(TVNLOG_INFO, u"Using %@ as the filename for the attachment", fileName);
    } else if (fileName.isNull()) {
        // These names are for a null file name; an empty filename parameter gets neither. They are
        // set before the content-type name is considered, and so win over it.
        if (isType(type, u"message/delivery-status")) {
            fileName = QStringLiteral("Document.txt");
            isInline = false;
            TVN_LOG(TVNLOG_INFO, u"Using 'Document.txt' as filename for message/delivery-status content");
        } else if (isType(type, u"text/calendar")) {
            fileName = QStringLiteral("Mail Attachment.ics");
            isInline = false;
            TVN_LOG(TVNLOG_INFO, u"Using 'Mail Attachment.ics' as filename for text/calendar content");
        }
    }
    if (fileName.isEmpty())
        fileName = contentTypeFileName_;

    MimeAttachment attachment(QString(), QString(), fileName, contentId_, type, isInline, inlineKind);
    attachment.data = std::move(*data);
    result.attachments = QList<MimeAttachment>{std::move(attachment)};
    TVN_LOG(TVNLOG_DETAIL, u"Created and returned attachment");
    return result;
}

// RFC 2046 puts the preferred alternative last, so each part that gave something replaces the
// whole result before it: text/plain followed by text/html gives the HTML alone. A part that gave
// nothing leaves the earlier result standing.
RFC822Parser::Extracted RFC822Parser::extractAlternative() const {
    TVN_LOG(TVNLOG_DETAIL, u"Handling multipart/alternative");
    Extracted result;
    quint64 index = 0;
    for (;; ++index) {
        // A null sub-parser ends the walk: either the index is past the last part or the part has
        // no closing delimiter. The sub-parser is dropped after each round, so its result must own
        // its data.
        const auto sub = subParserForBodyPart(index);
        if (!sub)
            break;
        Extracted partResult = sub->extract();
        if (partResult.isEmpty()) {
            TVN_LOG(TVNLOG_WARNING,
                    u"No text, html or attachments extracted from body part #%d in "
                    u"multipart/alternative",
                    index);
            continue;
        }
        result = std::move(partResult);
    }
    TVN_LOG(TVNLOG_DETAIL, u"No body part #%d in multipart/alternative", index);
    return result;
}

// Joins all parts in order. After each part the result holds text or HTML, not both: gathered text
// is converted when the first HTML arrives, and later text is converted before it is appended.
// Text "a", HTML "b" and text "c" give one HTML string in that order.
RFC822Parser::Extracted RFC822Parser::extractRelatedOrMixed() const {
    TVN_LOG(TVNLOG_DETAIL, u"Handling multipart/related and multipart/mixed");
    Extracted result;
    quint64 index = 0;
    for (;; ++index) {
        const auto sub = subParserForBodyPart(index);
        if (!sub)
            break;
        Extracted partResult = sub->extract();
        // Assigning html in these two conversions overwrites nothing, because a part's result also
        // holds at most one of the two forms.
        if (partResult.text && result.html) {
            TVN_LOG(TVNLOG_INFO, u"Converting text to html so we can concatenate it");
            partResult.html = htmlFromPlainText(*partResult.text);
            partResult.text.reset();
        }
        if (partResult.html && result.text) {
            TVN_LOG(TVNLOG_INFO, u"Converting text to html so we can concatenate it");
            result.html = htmlFromPlainText(*result.text);
            result.text.reset();
        }
        if (partResult.text) {
            if (result.text)
                TVN_LOG(TVNLOG_INFO, u"Concatenating two plain text items");
            // Nothing is put between the pieces. The range of a part includes the CR LF before the
            // next delimiter, which keeps lines of unencoded text apart.
            result.text = result.text.value_or(QString()) + *partResult.text;
        }
        if (partResult.html) {
            if (result.html)
                TVN_LOG(TVNLOG_INFO, u"Concatenating two htm items");
            result.html = result.html.value_or(QString()) + *partResult.html;
        }
        if (partResult.attachments) {
            if (!result.attachments)
                result.attachments.emplace();
            for (auto& attachment : *partResult.attachments) {
                TVN_LOG(TVNLOG_INFO, u"Found attachment #%d", result.attachments->size() + 1);
                result.attachments->append(std::move(attachment));
            }
        }
    }
    TVN_LOG(TVNLOG_DETAIL, u"No body part #%d in multipart/mixed", index);
    return result;
}

// An output is written when something was found for it; otherwise the caller's value stays as it
// was, so callers must initialise it. A null pointer means that the output is not wanted.
void RFC822Parser::extractText(QString* text, QString* html, QList<MimeAttachment>* attachments) const {
    Extracted result = extract();
    if (text && result.text)
        *text = std::move(*result.text);
    if (html && result.html)
        *html = std::move(*result.html);
    if (attachments && result.attachments)
        *attachments = std::move(*result.attachments);
}

// Goes straight to the walk, without the type and depth tests that extract() makes at this level;
// the parts themselves still go through extract().
void RFC822Parser::extractFromMultipartAlternativeText(QString* text, QString* html,
                                                       QList<MimeAttachment>* attachments) const {
    Extracted result = extractAlternative();
    if (text && result.text)
        *text = std::move(*result.text);
    if (html && result.html)
        *html = std::move(*result.html);
    if (attachments && result.attachments)
        *attachments = std::move(*result.attachments);
}

void RFC822Parser::extractFromMultipartRelatedOrMixedText(QString* text, QString* html,
                                                          QList<MimeAttachment>* attachments) const {
    Extracted result = extractRelatedOrMixed();
    if (text && result.text)
        *text = std::move(*result.text);
    if (html && result.html)
        *html = std::move(*result.html);
    if (attachments && result.attachments)
        *attachments = std::move(*result.attachments);
}

// Found HTML goes out as it is, plain text is converted, and a message with attachments alone gets
// a page showing its inline ones. That page is made even if none of them is inline. With nothing
// found, html stays untouched.
void RFC822Parser::extractHtml(QString* html, QList<MimeAttachment>* attachments) const {
    TVN_LOG(TVNLOG_DETAIL, u"Extracting text, html, and attachments");
    Extracted result = extract();
    if (!result.text && !result.html && result.attachments && !result.attachments->isEmpty()) {
        QString body = QStringLiteral("<html><body>");
        for (auto& attachment : *result.attachments) {
            if (!attachment.isInline)
                continue;
            // The new ID is stored in the attachment, so the list handed out below and the "cid:"
            // reference in the page agree.
            if (attachment.contentId.isEmpty())
                attachment.contentId = fnd::createUuidString();
            // File name "a.png" and ID "x1" give alt="a.png" and src="cid:x1", the quotes coming
            // from prefix and suffix. One arg() call takes both values, so a "%2" in a file name
            // is not replaced by the ID.
            body += QStringLiteral("<img alt=%1 src=%2>")
                        .arg(htmlFromPlainText(attachment.fileName, "\"", "\""),
                             htmlFromPlainText(attachment.contentId, "\"cid:", "\""));
        }
        body += QStringLiteral("</body></html>");
        TVN_LOG(TVNLOG_INFO, u"Found %d attachments but no text", result.attachments->size());
        result.html = body;
    } else if (result.text && !result.html) {
        TVN_LOG(TVNLOG_INFO, u"Converting text to html");
        result.html = htmlFromPlainText(*result.text);
    }
    if (html && result.html)
        *html = std::move(*result.html);
    if (attachments && result.attachments)
        *attachments = std::move(*result.attachments);
}

QString RFC822Parser::htmlFromPlainText(const QString& text) {
    return htmlFromPlainText(text,
                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                             "<div dir=\"auto\">\n",
                             "</div>\n");
}

// Going byte by byte cannot split a character: what is replaced is ASCII, apart from the control
// pair below, and longer UTF-8 sequences use bytes from 0x80 up. Quotes are escaped too, since
// extractHtml puts results inside quoted attributes. Prefix and suffix are not escaped.
QString RFC822Parser::htmlFromPlainText(const QString& text, QByteArrayView prefix, QByteArrayView suffix) {
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(prefix.size() + suffix.size() + bytes.size() + bytes.size() / 8 + 16);
    out.append(prefix);
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\r':
            out.append("<br>\n");
            // CR LF makes one line break, as does a lone CR. The pointer is advanced here, so
            // continue has to bypass the ++p below, which would skip a character.
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        case '\n':
            out.append("<br>\n");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '&':
            out.append("&amp;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            // U+0080 to U+009F are control characters, in UTF-8 0xC2 and one more byte. Both bytes
            // are dropped, as half a pair would be broken UTF-8; U+00A0 (0xC2 0xA0) is kept.
            if (c == 0xC2 && p + 1 < end && static_cast<unsigned char>(p[1]) >= 0x80 &&
                static_cast<unsigned char>(p[1]) <= 0x9F) {
                TVN_LOG(TVNLOG_WARNING, u"Text contains illegal character %d, ignored",
                        static_cast<int>(static_cast<unsigned char>(p[1])));
                p += 2;
                continue;
            }
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                TVN_LOG(TVNLOG_WARNING, u"Text contains illegal character %d; ignored", static_cast<int>(c));
                break;
            }
            out.append(static_cast<char>(c));
            break;
        }
        ++p;
    }
    out.append(suffix);
    return QString::fromUtf8(out);
}
