/*
 * Parses a message with GMime and reduces its part tree to one body, plain or HTML, and a flat
 * list of attachments. read() gets the tree from parseMessage and hands it to extract(), which
 * merges multiparts itself and passes other objects to extractLeaf. That settles a part's role
 * from disposition, Content-ID and media type before it decodes anything. decodeEveryPart walks
 * the same kind of tree through decodeAll, without choosing or converting. Both entry points
 * return Qt copies and release the GMime message before they return.
 */
#include "GMimeReader.h"

#include <gmime/gmime.h>
#include <mutex>

namespace gmimereader {

namespace {

// The root has depth 0, so multiparts at depths 0 to 31 are opened and one at depth 32 gives an
// empty result. Leaves are not checked: one directly inside a multipart at depth 31 is still read.
constexpr int kMaximumNestingDepth = 32;

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// The flags, not the strings, say what was found: a text part that decodes to nothing still sets
// hasText and so is not empty. At most one of hasText and hasHtml is set in a Result that extract
// returns, and its merge loop relies on this.
struct Result {
    bool hasText = false;
    bool hasHtml = false;
    QString text;
    QString html;
    bool hasAttachments = false;
    QList<Attachment> attachments;
    bool isEmpty() const { return !hasText && !hasHtml && !hasAttachments; }
};

QString lower(const char* text) {
    return text ? QString::fromUtf8(text).toLower() : QString();
}

// The media type ("type/subtype", lower case) of a content type; GMime hands out a string to free.
QString mimeTypeOf(GMimeContentType* contentType) {
    if (!contentType)
        return {};
    gchar* type = g_mime_content_type_get_mime_type(contentType);
    const QString text = lower(type);
    g_free(type);
    return text;
}

// Writing through the data wrapper undoes the transfer encoding but leaves the charset alone. A
// part without content, or with zero bytes, gives an empty array that is not null.
QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return QByteArray("");
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The byte array belongs to the stream, so it has to be copied before the unref.
    QByteArray data(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    g_object_unref(out);
    return data.isNull() ? QByteArray("") : data;
}

// Text in a charset by iconv: strictly, or, for a charset iconv does not know, as UTF-8 else
// Windows-1252.
bool convertText(const QByteArray& bytes, const QString& charset, QString* text) {
    GError* error = nullptr;
    gsize written = 0;
    gchar* converted = g_convert(bytes.constData(), bytes.size(), "UTF-8", charset.toUtf8().constData(),
                                 nullptr, &written, &error);
    if (converted) {
        *text = QString::fromUtf8(converted, static_cast<qsizetype>(written));
        g_free(converted);
        return true;
    }
    // Only an unknown charset goes on to the guesses below. Bytes that are invalid in a charset
    // iconv knows end here with false, and the caller drops the part.
    const bool unknownCharset = error && error->code == G_CONVERT_ERROR_NO_CONVERSION;
    g_clear_error(&error);
    if (!unknownCharset)
        return false;
    // UTF-8 has to be tried first because Windows-1252 accepts nearly any bytes: C3 A9 passes here
    // as one é, where Windows-1252 would make two characters of it. A lone E9 is not valid UTF-8
    // and becomes é below.
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr)) {
        *text = QString::fromUtf8(bytes);
        return true;
    }
    converted =
        g_convert(bytes.constData(), bytes.size(), "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr);
    if (!converted)
        return false;
    *text = QString::fromUtf8(converted, static_cast<qsizetype>(written));
    g_free(converted);
    return true;
}

// Looks only at the part after the last slash. "a.b/c.txt" gives "txt"; "c", "c." and ".eml" give
// an empty string, since a dot in first place does not start an extension.
QString pathExtensionOf(const QString& name) {
    const QString component = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot <= 0 ? QString() : component.mid(dot + 1);
}

Result extract(GMimeObject* object, int depth, bool inMultipart);

Result extractLeaf(GMimeObject* object, bool inMultipart) {
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    const QString type = mimeTypeOf(contentType);
    const QString mediaType = type.isEmpty() ? QStringLiteral("text/plain") : type;
    const bool isText = mediaType == u"text/plain";
    const bool isHtml = mediaType == u"text/html";
    const QString disposition = lower(g_mime_object_get_disposition(object));
    const QString contentId = QString::fromUtf8(g_mime_object_get_content_id(object));
    GMimeContentDisposition* dispositionObject = g_mime_object_get_content_disposition(object);
    QString fileName;
    if (dispositionObject) {
        const char* value = g_mime_content_disposition_get_parameter(dispositionObject, "filename");
        if (value)
            fileName = QString::fromUtf8(value);
    }
    const bool isAttachmentDisposition = disposition == u"attachment";
    const bool isInlineDisposition = disposition == u"inline";

    enum { None, Text, Html, Attach } role = None;
    // With neither disposition, text is body and another type without a Content-ID is ignored. So
    // a bare image/png yields nothing, while the same image with a Content-ID takes the else
    // branch and becomes an attachment.
    if (!isAttachmentDisposition && !isInlineDisposition && (contentId.isEmpty() || isText || isHtml)) {
        if (isText)
            role = Text;
        else if (isHtml)
            role = Html;
        else
            return {};
    } else {
        // Without a disposition, the Content-ID up to its @ replaces the file name:
        // "image1.png@host" gives "image1.png".
        if (disposition.isEmpty() && contentId.contains(u'@'))
            fileName = contentId.left(contentId.indexOf(u'@'));
        // Inline text joins the body only when it has no Content-ID; with one it is an attachment,
        // as is anything whose disposition is "attachment".
        if (!contentId.isEmpty() || !isInlineDisposition)
            role = Attach;
        else if (isText)
            role = Text;
        else if (isHtml)
            role = Html;
        else
            role = Attach;
    }

    QByteArray data;
    bool isMessage = false;
    QString innerSubject;
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) {
            // An enclosed message is a tree rather than encoded content, so its bytes come from
            // writing that tree out again. The string is GMime's to allocate and ours to free.
            gchar* text = g_mime_object_to_string(GMIME_OBJECT(inner), nullptr);
            data = QByteArray(text);
            g_free(text);
            innerSubject = QString::fromUtf8(g_mime_message_get_subject(inner));
        }
        isMessage = true;
    } else if (GMIME_IS_PART(object)) {
        const QString encoding =
            lower(g_mime_object_get_header(object, "Content-Transfer-Encoding")).trimmed();
        // Any other encoding drops the whole part, whatever its role; an absent header passes.
        if (!encoding.isEmpty() && encoding != u"7bit" && encoding != u"8bit" && encoding != u"binary" &&
            encoding != u"base64" && encoding != u"quoted-printable")
            return {};
        // The CR LF added below is left out for base64, whose line ends are not content, and for a
        // root part, which has no delimiter after it.
        data = decodedContent(GMIME_PART(object));
        // The MIME reader's part text ends in the CR LF before the next delimiter; GMime's does not.
        if (inMultipart && encoding != u"base64")
            data += "\r\n";
    } else {
        return {};
    }

    Result result;
    if (role == Text || role == Html) {
        const char* charsetValue =
            contentType ? g_mime_content_type_get_parameter(contentType, "charset") : nullptr;
        // us-ascii is a charset iconv knows, so an unlabelled part gets no guessing: a byte above
        // 0x7F makes the conversion fail and the part is left out.
        const QString charset = charsetValue ? QString::fromUtf8(charsetValue) : QStringLiteral("us-ascii");
        QString text;
        if (!convertText(data, charset, &text))
            return result;
        if (role == Text) {
            result.hasText = true;
            result.text = text;
        } else {
            result.hasHtml = true;
            result.html = text;
        }
        return result;
    }

    Attachment attachment;
    // A Content-ID makes the attachment inline even when its disposition says "attachment".
    attachment.isInline = isInlineDisposition || !contentId.isEmpty();
    if (mediaType == u"message/rfc822") {
        if (fileName.isEmpty())
            fileName = innerSubject;
        if (fileName.isEmpty())
            fileName = QStringLiteral("No subject");
        // The subject "Plan 1.2" has the extension "2" and becomes "Plan 1.2.eml"; "Plan.EML"
        // stays as it is.
        if (pathExtensionOf(fileName).toLower() != u"eml")
            fileName += QStringLiteral(".eml");
    } else if (fileName.isNull()) {
        // These names apply only when no name was found at all, and they take precedence over the
        // Content-Type's name parameter, which is read only while the name is still empty.
        if (mediaType == u"message/delivery-status") {
            fileName = QStringLiteral("Document.txt");
            attachment.isInline = false;
        } else if (mediaType == u"text/calendar") {
            fileName = QStringLiteral("Mail Attachment.ics");
            attachment.isInline = false;
        }
    }
    if (fileName.isEmpty() && contentType) {
        const char* name = g_mime_content_type_get_parameter(contentType, "name");
        fileName = name ? QString::fromUtf8(name) : QString();
    }
    attachment.name = fileName;
    attachment.type = mediaType;
    attachment.data = data;
    attachment.isMessage = isMessage;
    result.hasAttachments = true;
    result.attachments.append(attachment);
    return result;
}

QString htmlOfText(const QString& text) {
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            escaped += QStringLiteral("<br>\n");
            // Skips the LF of a CR LF pair so that the pair makes one break; CR CR LF makes two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            escaped += QStringLiteral("<br>\n");
        } else if (c == u'"') {
            escaped += QStringLiteral("&quot;");
        } else if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'\'') {
            escaped += QStringLiteral("&#39;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'>') {
            escaped += QStringLiteral("&gt;");
        } else if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F ||
                   (c.unicode() >= 0x80 && c.unicode() <= 0x9F)) {
            // Control characters other than tab, CR and LF are left out, the range 0x80 to 0x9F
            // included.
            continue;
        } else {
            escaped += c;
        }
    }
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                          "<div dir=\"auto\">\n") +
           escaped + QStringLiteral("</div>\n");
}

Result extract(GMimeObject* object, int depth, bool inMultipart) {
    if (!GMIME_IS_MULTIPART(object))
        return extractLeaf(object, inMultipart);
    if (depth >= kMaximumNestingDepth)
        return {};
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    const QString type = mimeTypeOf(contentType);
    const int count = g_mime_multipart_get_count(multipart);
    Result result;
    if (type == u"multipart/alternative") {
        // The last alternative that is not empty wins whole, and attachments of earlier ones go
        // with them. An ignored part after the HTML therefore does not wipe the HTML out.
        for (int i = 0; i < count; ++i) {
            Result part = extract(g_mime_multipart_get_part(multipart, i), depth + 1, true);
            if (!part.isEmpty())
                result = part;
        }
        return result;
    }
    for (int i = 0; i < count; ++i) {
        Result part = extract(g_mime_multipart_get_part(multipart, i), depth + 1, true);
        // When plain text and HTML meet, the plain side is converted so that the body keeps one
        // kind and its order. For text A, HTML B, text C, the accumulated A is converted when B
        // arrives, then C on its own arrival, giving HTML A, B, C.
        if (part.hasText && result.hasHtml) {
            part.hasHtml = true;
            part.html = htmlOfText(part.text);
            part.hasText = false;
        }
        if (part.hasHtml && result.hasText) {
            result.hasHtml = true;
            result.html = htmlOfText(result.text);
            result.hasText = false;
            result.text.clear();
        }
        if (part.hasText) {
            result.hasText = true;
            result.text += part.text;
        }
        if (part.hasHtml) {
            result.hasHtml = true;
            result.html += part.html;
        }
        if (part.hasAttachments) {
            result.hasAttachments = true;
            result.attachments += part.attachments;
        }
    }
    return result;
}

// Unlike extract, this descends into enclosed messages and ignores roles. Sizes are taken before
// charset conversion, and a null object fails the three type checks and counts 0.
qint64 decodeAll(GMimeObject* object) {
    if (GMIME_IS_MULTIPART(object)) {
        qint64 total = 0;
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            total += decodeAll(g_mime_multipart_get_part(multipart, i));
        return total;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner ? decodeAll(g_mime_message_get_mime_part(inner)) : 0;
    }
    if (GMIME_IS_PART(object))
        return decodedContent(GMIME_PART(object)).size();
    return 0;
}

// The caller owns the returned message and must unref it. GMime has to be initialised before the
// parser is made, hence the first call.
GMimeMessage* parseMessage(const QByteArray& message) {
    initialise();
    GMimeStream* stream =
        g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return parsed;
}

} // namespace

Digest read(const QByteArray& message) {
    Digest digest;
    GMimeMessage* parsed = parseMessage(message);
    if (!parsed)
        return digest;
    digest.parsed = true;
    const char* subject = g_mime_message_get_subject(parsed);
    if (subject)
        digest.subject = QString::fromUtf8(subject);
    // The body is borrowed from the message, so it gets no unref of its own and must not be used
    // after the one below.
    GMimeObject* body = g_mime_message_get_mime_part(parsed);
    if (body) {
        const Result result = extract(body, 0, false);
        if (result.hasHtml) {
            digest.bodyKind = QStringLiteral("html");
            digest.body = result.html;
        } else if (result.hasText) {
            digest.bodyKind = QStringLiteral("text");
            digest.body = result.text;
        }
        digest.attachments = result.attachments;
    }
    g_object_unref(parsed);
    return digest;
}

qint64 decodeEveryPart(const QByteArray& message) {
    GMimeMessage* parsed = parseMessage(message);
    if (!parsed)
        return -1;
    GMimeObject* body = g_mime_message_get_mime_part(parsed);
    const qint64 total = body ? decodeAll(body) : 0;
    g_object_unref(parsed);
    return total;
}

} // namespace gmimereader
