/*
 * Splits a MIME entity into headers and body and reads from the headers what is needed to extract
 * its content. This happens in the constructor: parseHeaders fills two parallel lists of names and
 * contents, and the examining methods then look headers up in them. Body parts are located when
 * one is first asked for, and their ranges are kept for later calls. A sub-parser for a part is of
 * the same class, one level deeper, and works on bytes borrowed from its parent, which must
 * outlive it.
 */
#include "mime/RFC822Parser.h"

#include "activesync/wbxml/Parser.h"
#include "logging/TvnLog.h"
#include "mime/RFC822StringBuffer.h"

#include <QtCore/QByteArrayMatcher>
#include <cstring>
#include <map>

namespace {

// Null means that the bytes could not be decoded; empty input gives a non-null "", so parseHeaders
// can keep a header without content.
QString utf8OrNull(QByteArrayView bytes) {
    auto text = RFC822StringBuffer::decodeText(bytes, fnd::kUTF8StringEncoding);
    if (!text)
        return {};
    return text->isNull() ? QStringLiteral("") : *text;
}

// Text in a charset whose bytes come from an RFC 2231 value: strictly in a known charset, else as
// UTF-8, else as Windows-1252.
QString rfc2231Text(const QByteArray& bytes, const QString& charset) {
    const fnd::StringEncoding encoding =
        charset.isEmpty() ? fnd::kInvalidStringEncoding : RFC822Parser::encodingFromCharset(charset);
    // In a known charset a failed decoding gives null and nothing else is tried; the guess below
    // serves a charset that is absent or not recognised.
    if (encoding != fnd::kInvalidStringEncoding) {
        auto text = RFC822StringBuffer::decodeText(bytes, encoding);
        if (!text)
            return {};
        return text->isNull() ? QStringLiteral("") : *text;
    }
    return Parser::stringWithBytes(bytes.constData(), bytes.size());
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// %XX sequences decoded; a "%" without two hexadecimal digits stays as it is.
QByteArray percentDecoded(const QString& text) {
    // The result is bytes, not text, because one character can take several escapes: "%e2%82%ac"
    // gives the three bytes of the euro sign. A "%" with fewer than two characters after it is
    // copied.
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int high = hexDigit(bytes[i + 1]);
            const int low = hexDigit(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(bytes[i]);
    }
    return decoded;
}

// The pieces of one RFC 2231 parameter ("filename*", "filename*0*", "filename*1", ...), joined in
// the order of their numbers. The first encoded piece names the charset (and a language, which is
// passed over); encoded pieces are percent-decoded, plain ones taken as they stand.
class Rfc2231Value {
public:
    // Whether `name` is a piece of parameter `base`; records it.
    bool take(const QString& name, const QString& base, const QString& value) {
        // With the base "filename", "filename*1*" leaves "1*": encoded, number 1. "filename*"
        // leaves nothing and counts as encoded piece 0, the same slot as "filename*0*"; a repeated
        // number replaces the earlier piece. The encoded mark has to be read before the final "*"
        // is chopped off.
        if (!name.startsWith(base + u'*', Qt::CaseInsensitive))
            return false;
        QString rest = name.mid(base.size() + 1);
        const bool encoded = rest.endsWith(u'*') || rest.isEmpty();
        if (rest.endsWith(u'*'))
            rest.chop(1);
        int number = 0;
        if (!rest.isEmpty()) {
            bool ok = false;
            number = rest.toInt(&ok);
            if (!ok || number < 0 || number > 999)
                return true; // a malformed piece: taken and ignored
        }
        pieces_[number] = {encoded, value};
        return true;
    }
    bool isEmpty() const { return pieces_.empty(); }
    QString text() const {
        // All pieces are joined as bytes before the charset is applied, since a character may be
        // split between two pieces. The map is ordered by number, so the order in which they stood
        // in the header does not matter.
        QByteArray bytes;
        QString charset;
        bool first = true;
        for (const auto& [number, piece] : pieces_) {
            QString value = piece.value;
            if (piece.encoded && first) {
                // charset'language'text
                const qsizetype quote = value.indexOf(u'\'');
                // For "utf-8'en'%e2%82%ac" the quotes are at 5 and 8, giving the charset "utf-8"
                // and the value "%e2%82%ac". Without two quotes the value is kept whole and the
                // charset stays empty, so rfc2231Text guesses.
                const qsizetype secondQuote = quote >= 0 ? value.indexOf(u'\'', quote + 1) : -1;
                if (quote >= 0 && secondQuote >= 0) {
                    charset = value.left(quote);
                    value = value.mid(secondQuote + 1);
                }
            }
            first = false;
            bytes += piece.encoded ? percentDecoded(value) : value.toUtf8();
        }
        return rfc2231Text(bytes, charset);
    }

private:
    struct Piece {
        bool encoded;
        QString value;
    };
    std::map<int, Piece> pieces_;
};

// Where an over-long header's content (more than RFC822Parser::kMaximumHeaderLength bytes) is cut:
// at its last space or tab within the line length limit before the maximum, so that no encoded-word
// or address is split, else at the start of the UTF-8 sequence the maximum falls in, so that the
// content stays UTF-8.
qsizetype headerCutPosition(QByteArrayView content) {
    constexpr qsizetype kSpaceSearch = 998; // the longest line RFC 5322 allows
    // content[limit] is read, so the content must be longer than the limit; parseHeaders gathers
    // one byte more for this. If that byte is a space, the cut keeps the full maximum. The space
    // itself is cut off.
    const qsizetype limit = RFC822Parser::kMaximumHeaderLength;
    for (qsizetype at = limit; at > 0 && at >= limit - kSpaceSearch; --at) {
        if (content[at] == ' ' || content[at] == '\t')
            return at;
    }
    qsizetype at = limit;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence. Stepping back over them reaches the
    // byte that starts it, and cutting there drops the character whole.
    while (at > 0 && (static_cast<unsigned char>(content[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// A parameter value that may hold RFC 2047 encoded-words, decoded as unstructured text.
QString decodedParameterValue(const QString& value) {
    RFC822HeaderParser parser(QStringLiteral("filename"), value);
    QString decoded = parser.parseUnstructuredText();
    // parseUnstructuredText answers null at the end of the content, so an empty value needs this
    // to stay distinct from an absent parameter.
    if (decoded.isNull() && value.isEmpty())
        decoded = QStringLiteral("");
    return decoded;
}

} // namespace

RFC822Parser::RFC822Parser(QByteArray mime, std::shared_ptr<SMIME> smimeEngine)
    : RFC822Parser(std::move(mime), std::move(smimeEngine), 0) {}

RFC822Parser::RFC822Parser(const QString& mime, std::shared_ptr<SMIME> smimeEngine)
    : RFC822Parser(mime.toUtf8(), std::move(smimeEngine), 0) {}

// The headers must be parsed before they are examined. The depth is 0 for a parser made through
// the public constructors and grows by one with each sub-parser; extract() compares it with its
// limit.
RFC822Parser::RFC822Parser(QByteArray mime, std::shared_ptr<SMIME> smimeEngine, int depth)
    : mime_(std::move(mime))
    , smimeEngine_(std::move(smimeEngine))
    , depth_(depth) {
    TVN_LOG(TVNLOG_DETAIL, u"Creating mime parser");
    parseHeaders();
    examineHeaders();
}

std::unique_ptr<RFC822Parser> RFC822Parser::subParserWithMime(QByteArray mime) const {
    TVN_LOG(TVNLOG_DETAIL, u"Creating mime subparser");
    return std::unique_ptr<RFC822Parser>(new RFC822Parser(std::move(mime), smimeEngine_, depth_ + 1));
}

// Takes one header per round, folded lines included, until an empty line or a line without an end.
// In "A: b", CR LF, CR LF, "hi" the first line ends at 4, the empty line is found at 6 and the
// body starts at 8. A line break is CR LF; a lone LF does not end a line. An entity that begins
// with CR LF has no headers.
void RFC822Parser::parseHeaders() {
    TVN_LOG(TVNLOG_DETAIL, u"Parsing mime headers");
    if (mime_.isNull())
        TVN_LOG(TVNLOG_ERROR, u"Mime data to be parsed is null");
    const char* const data = mime_.constData();
    const qsizetype size = mime_.size();
    qsizetype pos = 0;
    while (true) {
        if (pos + 1 < size && data[pos] == '\r' && data[pos + 1] == '\n') {
            bodyOffset_ = static_cast<quint64>(pos + 2);
            return;
        }
        // The line ends at a CR LF that no space or tab follows.
        qsizetype lineEnd = -1;
        for (qsizetype scan = pos; scan < size;) {
            const void* found = std::memchr(data + scan, '\r', static_cast<size_t>(size - scan));
            if (!found)
                break;
            const qsizetype cr = static_cast<const char*>(found) - data;
            if (cr + 1 < size && data[cr + 1] == '\n' &&
                !(cr + 2 < size && (data[cr + 2] == ' ' || data[cr + 2] == '\t'))) {
                lineEnd = cr;
                break;
            }
            scan = cr + 1;
        }
        // A last line without its CR LF is taken as the start of the body, not as a header. Empty
        // data also ends here, with offset 0.
        if (lineEnd < 0) {
            bodyOffset_ = static_cast<quint64>(pos);
            return;
        }
        const qsizetype lineStart = pos;
        // Moved on before the line is examined, so that each continue below goes to the next line
        // and the loop ends.
        pos = lineEnd + 2;

        // The name, lower-cased, up to the colon.
        QByteArray name;
        qsizetype i = lineStart;
        bool isHeader = false;
        while (i < lineEnd) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (c == ':') {
                isHeader = !name.isEmpty();
                break;
            }
            if (c == '\r' && i + 1 < lineEnd && data[i + 1] == '\n') {
                i += 2;
                continue;
            }
            // A space before the colon breaks the name off: "Subject : x" is logged and dropped,
            // and reading goes on with the next line.
            if (c <= 0x20 || c == 0x7F) {
                if (!name.isEmpty())
                    TVN_LOG(TVNLOG_WARNING, u"Missing colon after headername %@", utf8OrNull(name));
                break;
            }
            // Names are stored in lower case because the look-ups compare exactly, with names such
            // as "content-type".
            name.append(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
        }
        if (!isHeader)
            continue;
        // Unfolded, and gathered only to one byte past the limit: that byte tells whether the cut
        // falls on a space.
        QByteArray content;
        content.reserve(qMin(lineEnd - i, kMaximumHeaderLength + 1));
        for (qsizetype k = i + 1; k < lineEnd && content.size() <= kMaximumHeaderLength; ++k) {
            // Unfolding removes the CR LF but keeps the space or tab behind it, so words on both
            // sides stay apart.
            if (data[k] == '\r' && k + 1 < lineEnd && data[k + 1] == '\n') {
                ++k;
                continue;
            }
            content.append(data[k]);
        }
        if (content.size() > kMaximumHeaderLength) {
            content.truncate(headerCutPosition(content));
            TVN_LOG(TVNLOG_WARNING, u"Header %@ longer than %lu bytes, cut to %lu bytes", utf8OrNull(name),
                    static_cast<quint64>(kMaximumHeaderLength), static_cast<quint64>(content.size()));
        }
        const QString nameText = utf8OrNull(name);
        const QString contentText = utf8OrNull(content);
        // A header that could not be decoded is dropped whole. Name and content are appended
        // together, as one index serves both lists.
        if (nameText.isNull() || contentText.isNull())
            continue;
        TVN_LOG(TVNLOG_DETAIL, u"Header = %@, content = %@", nameText, contentText);
        headerNames_.append(nameText);
        headerContents_.append(contentText);
    }
}

// The name must be in lower case. Of repeated headers the first is used. Its index is noted so
// that examineHeaders can log the headers nobody asked for; null means that there is no such
// header.
std::unique_ptr<RFC822HeaderParser> RFC822Parser::parserForHeaderNamed(const QString& name) {
    const qsizetype index = headerNames_.indexOf(name);
    if (index < 0)
        return nullptr;
    parsedHeaders_.insert(index);
    return std::make_unique<RFC822HeaderParser>(name, headerContents_.at(index));
}

QString RFC822Parser::valueForHeaderNamed(const QString& name) const {
    const qsizetype index = headerNames_.indexOf(name);
    if (index < 0)
        return {};
    return headerContents_.at(index).trimmed();
}

void RFC822Parser::examineHeaders() {
    examineContentTypeHeader();
    examineContentIdHeader();
    examineContentTransferEncodingHeader();
    examineContentDispositionHeader();
    examineEmailHeaders();
    for (qsizetype i = 0; i < headerNames_.size(); ++i) {
        if (!parsedHeaders_.contains(i))
            TVN_LOG(TVNLOG_DETAIL, u"Ignored header/content %@, %@", headerNames_.at(i),
                    headerContents_.at(i));
    }
}

void RFC822Parser::examineContentTypeHeader() {
    const auto parser = parserForHeaderNamed(QStringLiteral("content-type"));
    // Set before the early returns, so a part with a missing or unreadable content-type is read as
    // ASCII. contentType_ stays null then, which extract() takes as text/plain.
    contentTypeCharset_ = fnd::kASCIIStringEncoding;
    if (!parser) {
        TVN_LOG(TVNLOG_DETAIL, u"No content-type header");
        return;
    }
    quint64 type = RFC822HeaderParser::ItemTypeEnd;
    const QString mediaType = parser->parseItem(&type);
    if (type != RFC822HeaderParser::ItemTypeAtom || mediaType.isNull()) {
        TVN_LOG(TVNLOG_WARNING, u"Could not parse content-type header");
        return;
    }
    contentType_ = mediaType;
    QString charset = QStringLiteral("us-ascii");
    QString name;
    bool hasName = false;
    Rfc2231Value extendedName;
    Rfc2231Value extendedBoundary;
    Rfc2231Value extendedCharset;
    // The loop stops at the first parameter that cannot be read; what follows it is ignored, and
    // the values found so far still count.
    while (true) {
        QString value;
        const QString parameter = parser->parsePropertyItemWithSeparator(QStringLiteral(";"), &value);
        if (parameter.isNull())
            break;
        if (parameter.compare(u"boundary", Qt::CaseInsensitive) == 0) {
            if (contentType_.startsWith(u"multipart/", Qt::CaseInsensitive)) {
                contentTypeBoundary_ = value;
                TVN_LOG(TVNLOG_DETAIL, u"content-type boundary = %@", value);
            }
        } else if (parameter.compare(u"charset", Qt::CaseInsensitive) == 0) {
            charset = value;
            TVN_LOG(TVNLOG_DETAIL, u"content-type charset = %@", value);
        } else if (parameter.compare(u"name", Qt::CaseInsensitive) == 0) {
            name = value;
            // take() answers true for any piece of its own parameter, even a malformed one, so the
            // chain stops at the parameter the piece belongs to.
            hasName = true;
        } else if (!extendedName.take(parameter, QStringLiteral("name"), value) &&
                   !extendedBoundary.take(parameter, QStringLiteral("boundary"), value)) {
            extendedCharset.take(parameter, QStringLiteral("charset"), value);
        }
    }
    // The extended forms are applied after the loop because their pieces can come in any order;
    // they win over the plain ones wherever those stood.
    if (!extendedBoundary.isEmpty() && contentType_.startsWith(u"multipart/", Qt::CaseInsensitive))
        contentTypeBoundary_ = extendedBoundary.text();
    if (!extendedCharset.isEmpty())
        charset = extendedCharset.text();
    if (!extendedName.isEmpty())
        contentTypeFileName_ = extendedName.text();
    else if (hasName)
        contentTypeFileName_ = decodedParameterValue(name);
    // An unrecognised charset is stored as kInvalidStringEncoding, which makes textInCharset guess
    // instead of failing.
    contentTypeCharset_ = encodingFromCharset(charset);
    if (contentTypeCharset_ == fnd::kInvalidStringEncoding)
        TVN_LOG(TVNLOG_ERROR, u"content-type charset not recognised");
}

void RFC822Parser::examineContentIdHeader() {
    const auto parser = parserForHeaderNamed(QStringLiteral("content-id"));
    if (!parser) {
        TVN_LOG(TVNLOG_DETAIL, u"No content-id header");
        return;
    }
    // The ID is accepted when nothing but comments follows the brackets: "<a@b>" gives "a@b",
    // while "<a@b> x" leaves the ID unset, as if there were no header.
    const QString item = parser->parseBracketedItem();
    quint64 type = RFC822HeaderParser::ItemTypeEnd;
    if (!item.isEmpty()) {
        parser->parseItem(&type);
        if (type == RFC822HeaderParser::ItemTypeEnd) {
            contentId_ = item;
            TVN_LOG(TVNLOG_DETAIL, u"content-id = %@", item);
            return;
        }
    }
    TVN_LOG(TVNLOG_WARNING, u"Could not parse content-id header");
}

// A missing header means 7bit, but an unreadable or unknown value gives Undefined, and extractLeaf
// then returns nothing for the part. 7bit, 8bit and binary are kept apart here, though extractLeaf
// reads them alike.
void RFC822Parser::examineContentTransferEncodingHeader() {
    const auto parser = parserForHeaderNamed(QStringLiteral("content-transfer-encoding"));
    if (!parser) {
        contentTransferEncoding_ = ContentTransferEncoding7Bit;
        TVN_LOG(TVNLOG_DETAIL, u"No content-transfer-encoding, assuming 7bit");
        return;
    }
    quint64 type = RFC822HeaderParser::ItemTypeEnd;
    const QString value = parser->parseItem(&type);
    if (type != RFC822HeaderParser::ItemTypeAtom || value.isNull()) {
        contentTransferEncoding_ = ContentTransferEncodingUndefined;
        TVN_LOG(TVNLOG_WARNING, u"Could not parse content-transfer-encoding header");
        return;
    }
    const auto is = [&](QStringView name) { return value.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(u"7bit")) {
        contentTransferEncoding_ = ContentTransferEncoding7Bit;
        TVN_LOG(TVNLOG_DETAIL, u"Content-transfer-encoding is 7bit");
    } else if (is(u"quoted-printable")) {
        contentTransferEncoding_ = ContentTransferEncodingQuotedPrintable;
        TVN_LOG(TVNLOG_DETAIL, u"Content-transfer-encoding is quoted-printable");
    } else if (is(u"base64")) {
        contentTransferEncoding_ = ContentTransferEncodingBase64;
        TVN_LOG(TVNLOG_DETAIL, u"Content-transfer-encoding is base64");
    } else if (is(u"binary")) {
        contentTransferEncoding_ = ContentTransferEncodingBinary;
        TVN_LOG(TVNLOG_WARNING, u"Content-transfer-encoding is binary; this is unusual");
    } else if (is(u"8bit")) {
        contentTransferEncoding_ = ContentTransferEncoding8Bit;
        TVN_LOG(TVNLOG_WARNING, u"Content-transfer-encoding is 8bit; this is unusual");
    } else {
        contentTransferEncoding_ = ContentTransferEncodingUndefined;
        TVN_LOG(TVNLOG_ERROR, u"Content-transfer-encoding is undefined value %@", value);
    }
}

// When the header is missing or does not begin with an atom, disposition and file name both stay
// null, and extractLeaf goes by content ID and type instead.
void RFC822Parser::examineContentDispositionHeader() {
    const auto parser = parserForHeaderNamed(QStringLiteral("content-disposition"));
    if (!parser) {
        TVN_LOG(TVNLOG_DETAIL, u"No content-disposition");
        return;
    }
    quint64 type = RFC822HeaderParser::ItemTypeEnd;
    const QString disposition = parser->parseItem(&type);
    if (type != RFC822HeaderParser::ItemTypeAtom || disposition.isNull()) {
        TVN_LOG(TVNLOG_WARNING, u"Could not parse content-disposition header");
        return;
    }
    contentDisposition_ = disposition;
    TVN_LOG(TVNLOG_DETAIL, u"content-disposition = %@", disposition);
    QString filename;
    bool hasFilename = false;
    Rfc2231Value extendedFilename;
    while (true) {
        QString value;
        const QString parameter = parser->parsePropertyItemWithSeparator(QStringLiteral(";"), &value);
        if (parameter.isNull())
            break;
        if (parameter.compare(u"filename", Qt::CaseInsensitive) == 0) {
            filename = value;
            hasFilename = true;
        } else {
            // The answer is not needed: a parameter that is no piece of "filename" is simply
            // ignored.
            extendedFilename.take(parameter, QStringLiteral("filename"), value);
        }
    }
    // The RFC 2231 form, when present, is the one meant to be read.
    if (!extendedFilename.isEmpty())
        contentDispositionFilename_ = extendedFilename.text();
    else if (hasFilename)
        contentDispositionFilename_ = decodedParameterValue(filename);
}

// Fills each field with the whole decoded text of its header; address lists are not split up. A
// field is null when its header is absent, and also when it has no content.
void RFC822Parser::examineEmailHeaders() {
    const std::pair<const char16_t*, QString*> headers[] = {
        {u"subject", &subject_}, {u"from", &from_}, {u"to", &to_}, {u"cc", &cc_}, {u"bcc", &bcc_}};
    for (const auto& [name, target] : headers) {
        const auto parser = parserForHeaderNamed(QString::fromUtf16(name));
        if (parser)
            *target = parser->parseUnstructuredText();
    }
}

// Neither the transfer encoding nor the declared charset is applied here; extract() is the way to
// decoded content.
QString RFC822Parser::body() const {
    if (bodyOffset_ > static_cast<quint64>(mime_.size()))
        return {};
    const QByteArrayView bytes(mime_.constData() + bodyOffset_,
                               mime_.size() - static_cast<qsizetype>(bodyOffset_));
    return Parser::stringWithBytes(bytes.data(), bytes.size());
}

QByteArray RFC822Parser::bodyData() const {
    if (bodyOffset_ > static_cast<quint64>(mime_.size()))
        return {};
    return mime_.mid(static_cast<qsizetype>(bodyOffset_));
}

// Finds all parts in one pass, so walking them by index does not search the message again. With
// the boundary "b" and the first delimiter at 6, its 7 bytes end at 13 and part 0 starts there. If
// a closing delimiter follows at 14, the part is 13 to 16: one byte and its CR LF. The blank line
// after the headers supplies the CR LF that the first delimiter begins with.
void RFC822Parser::indexBodyParts() const {
    partsIndexed_ = true;
    const QByteArray boundary = contentTypeBoundary_.toUtf8();
    const QByteArray delimiter = "\r\n--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    const QByteArrayMatcher delimiterMatcher(delimiter);
    // Each delimiter is searched from the end of the one before; part n runs from the end of
    // delimiter n to the CR LF that begins delimiter n + 1, and the last part to the CR LF that begins
    // the closing delimiter after it.
    std::vector<std::pair<qsizetype, qsizetype>> found; // start, end of each delimiter
    qsizetype from = 0;
    while (true) {
        const qsizetype at = delimiterMatcher.indexIn(mime_, from);
        if (at < 0)
            break;
        found.emplace_back(at, at + delimiter.size());
        from = at + delimiter.size();
    }
    for (size_t i = 0; i < found.size(); ++i) {
        const qsizetype start = found[i].second;
        qsizetype end = -1;
        if (i + 1 < found.size()) {
            // The 2 keeps the CR LF in the part. Without it the last line of a part made of
            // headers alone would have no end, and parseHeaders would take it for body.
            end = found[i + 1].first + 2;
        } else {
            const qsizetype close = mime_.indexOf(closing, start);
            if (close >= 0)
                end = close + 2;
        }
        parts_.push_back({start, end});
    }
}

// Unset when there is no boundary, no such part, or no closing delimiter after the last part (end
// is -1). Running past the last index is how the walks end, so it is logged as a warning for index
// 0 alone.
std::optional<RFC822Parser::PartRange> RFC822Parser::partRange(quint64 index) const {
    if (contentTypeBoundary_.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"Failed because there is no content-type boundary");
        return std::nullopt;
    }
    if (!partsIndexed_)
        indexBodyParts();
    if (index >= parts_.size()) {
        TVN_LOG(index == 0 ? TVNLOG_WARNING : TVNLOG_DETAIL, u"Body part %lu is not present", index);
        return std::nullopt;
    }
    const PartRange& part = parts_[static_cast<size_t>(index)];
    if (part.end < 0) {
        TVN_LOG(TVNLOG_ERROR, u"No closing boundary for body part %lu", index);
        return std::nullopt;
    }
    return part;
}

QByteArray RFC822Parser::bodyPart(quint64 index) const {
    const auto part = partRange(index);
    if (!part)
        return {};
    QByteArray text = mime_.mid(part->start, part->end - part->start);
    if (text.isNull())
        text = QByteArray("");
    return text;
}

// fromRawData does not copy, so the sub-parser must not outlive this parser. Sub-parsers of
// sub-parsers point into the same bytes, and what is extracted from them has to be copied out.
std::unique_ptr<RFC822Parser> RFC822Parser::subParserForBodyPart(quint64 index) const {
    const auto part = partRange(index);
    if (!part)
        return nullptr;
    // The part's bytes in place: the walks make and drop their sub-parsers while this one lives.
    return subParserWithMime(
        QByteArray::fromRawData(mime_.constData() + part->start, part->end - part->start));
}

fnd::StringEncoding RFC822Parser::encodingFromCharset(const QString& charset) {
    QString name = charset.trimmed();
    // GBK contains GB2312, so text in GB2312 reads the same, and characters beyond it are decoded
    // as well.
    if (name.compare(u"gb2312", Qt::CaseInsensitive) == 0)
        name = QStringLiteral("GBK");
    const fnd::StringEncoding encoding = fnd::stringEncodingForIanaCharsetName(name);
    if (encoding == fnd::kInvalidStringEncoding)
        TVN_LOG(TVNLOG_ERROR, u"Failed to recognise encoding %@", charset);
    return encoding;
}
