/*
 * Reads the content of one header in two ways. Structured headers are taken apart item by item:
 * parseItem hands out the next token from the UTF-8 bytes, and the property and bracket readers
 * build on it. Unstructured text is taken in one go, with its encoded-words decoded. All of them
 * advance the one offset nextItemOffset_, so the order of calls decides what each one sees. The
 * property and bracket readers put it back when they fail, so a caller can try another reading
 * from the same place.
 */
#include "mime/RFC822HeaderParser.h"

#include "logging/TvnLog.h"
#include "mime/RFC822Parser.h"
#include "mime/RFC822StringBuffer.h"

namespace {

// "=" is not among them, so "charset=utf-8" arrives as one atom; parsePropertyItemWithSeparator
// relies on this and looks for the "=" inside the atom.
bool isRfc822Special(unsigned char c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '.':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

// Bytes that end an atom besides the specials: space, controls and DEL.
bool isAtomByte(unsigned char c) {
    // Bytes from 0x80 up pass, which keeps multi-byte UTF-8 characters whole within an atom.
    return c > 0x20 && c != 0x7F && !isRfc822Special(c);
}

// The first "?B?" or "?Q?" (either case) at or after `from`, or -1.
qsizetype encodingMarkerIndex(QStringView text, qsizetype from) {
    for (qsizetype at = text.indexOf(u'?', from); at >= 0 && at + 2 < text.size();
         at = text.indexOf(u'?', at + 1)) {
        const QChar method = text.at(at + 1);
        if ((method == u'B' || method == u'b' || method == u'Q' || method == u'q') && text.at(at + 2) == u'?')
            return at;
    }
    return -1;
}

// Only spaces and tabs (true for an empty run).
bool isBlankRun(QStringView text) {
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// Null means the bytes could not be decoded; an empty text is made non-null so that the callers'
// isNull tests can tell the two apart.
QString utf8TextOrNull(QByteArrayView bytes) {
    auto text = RFC822StringBuffer::decodeText(bytes, fnd::kUTF8StringEncoding);
    if (!text)
        return {};
    return text->isNull() ? QStringLiteral("") : *text;
}

} // namespace

// bytes_ is made from the member content_, as the parameter has been moved from by then. Members
// are initialised in order of declaration, so content_ must stay declared before bytes_ in the
// class.
RFC822HeaderParser::RFC822HeaderParser(QString name, QString content)
    : name_(std::move(name))
    , content_(std::move(content))
    , bytes_(content_.toUtf8()) {
    // Items end at the first NUL; content_ keeps its full text.
    const qsizetype nul = bytes_.indexOf('\0');
    if (nul >= 0)
        bytes_.truncate(nul);
}

// Skips white space, controls and comments, then returns one token and moves the offset just past
// it; at the end the type is ItemTypeEnd and the text null. The content "a b" <x@y> comes out as
// the quoted string a b, then "<", x, "@", y and ">".
QString RFC822HeaderParser::parseItem(quint64* itemType) {
    quint64 type = ItemTypeEnd;
    QString text;
    const auto size = static_cast<quint64>(bytes_.size());
    const char* const data = bytes_.constData();
    while (true) {
        quint64 offset = nextItemOffset_;
        if (offset >= size)
            break;
        while (offset < size) {
            const unsigned char c = static_cast<unsigned char>(data[offset]);
            if (!((c >= 0x01 && c <= 0x20) || c == 0x7F))
                break;
            ++offset;
        }
        if (offset >= size) {
            nextItemOffset_ = size;
            break;
        }
        const unsigned char first = static_cast<unsigned char>(data[offset]);
        if (first == '"' || first == '(' || first == '[') {
            const unsigned char closing = first == '"' ? '"' : first == '(' ? ')' : ']';
            int depth = 1;
            quint64 scan = offset + 1;
            bool closed = false;
            while (scan < size) {
                const unsigned char c = static_cast<unsigned char>(data[scan]);
                // An escaped byte can neither close nor nest anything. After a trailing backslash
                // the scan passes the end and the token counts as unclosed.
                if (c == '\\') {
                    scan += 2;
                    continue;
                }
                // Only comments nest: "(a (b) c)" ends at its second ")", while a quoted string or
                // domain literal ends at the first unescaped closing byte.
                if (first == '(' && c == '(')
                    ++depth;
                else if (c == closing && --depth == 0) {
                    closed = true;
                    break;
                }
                ++scan;
            }
            if (!closed) {
                TVN_LOG(TVNLOG_WARNING, u"Bracketed token is missing closing bracket");
                // Only the opening byte is used up, so what follows it is still read as ordinary
                // items instead of being lost.
                nextItemOffset_ = offset + 1;
                type = ItemTypeSpecial;
                text = QString(QChar(char16_t(first)));
                break;
            }
            const quint64 afterClosing = scan + 1;
            if (first == '(') {
                TVN_LOG(TVNLOG_DETAIL, u"Skipped comment token");
                nextItemOffset_ = afterClosing;
                continue;
            }
            RFC822StringBuffer buffer(afterClosing - offset);
            // Drops the backslashes and keeps the bytes they escape. The inner step cannot reach
            // `scan`, because the search above jumped over each escaped byte.
            for (quint64 i = offset + 1; i < scan; ++i) {
                if (data[i] == '\\')
                    ++i;
                buffer.addChar(data[i]);
            }
            auto decoded = buffer.getStringWithEncoding(fnd::kUTF8StringEncoding);
            type = first == '"' ? ItemTypeQuotedString : ItemTypeDomainLiteral;
            text = decoded ? (decoded->isNull() ? QStringLiteral("") : *decoded) : QString();
            nextItemOffset_ = afterClosing;
            break;
        }
        quint64 end = offset;
        while (end < size && isAtomByte(static_cast<unsigned char>(data[end])))
            ++end;
        if (end == offset) {
            // A special (the opening ones were handled above).
            type = ItemTypeSpecial;
            text = QString(QChar(char16_t(first)));
            nextItemOffset_ = offset + 1;
        } else {
            type = ItemTypeAtom;
            text = utf8TextOrNull(QByteArrayView(data + offset, static_cast<qsizetype>(end - offset)));
            nextItemOffset_ = end;
        }
        break;
    }
    if (itemType)
        *itemType = type;
    return text;
}

// parseItem stops an atom at a period, so "name=report.final.pdf" yields "name=report" and this
// appends ".final.pdf". It starts right at the offset without skipping anything, so a space or a
// comment ends the value.
void RFC822HeaderParser::extendValueAcrossPeriods(QString& value) {
    const auto size = static_cast<quint64>(bytes_.size());
    const char* const data = bytes_.constData();
    quint64 end = nextItemOffset_;
    while (end < size) {
        const unsigned char c = static_cast<unsigned char>(data[end]);
        if (c != '.' && !isAtomByte(c))
            break;
        ++end;
    }
    if (end == nextItemOffset_)
        return;
    const QString tail =
        utf8TextOrNull(QByteArrayView(data + nextItemOffset_, static_cast<qsizetype>(end - nextItemOffset_)));
    if (tail.isNull())
        return;
    value += tail;
    nextItemOffset_ = end;
}

// Accepts "a=b", "a= b", "a =b" and "a = b". The branches follow from where the "=" falls: inside
// the first atom, at its end, or at the start of the next one. Failure logs, restores the offset
// and returns null; `value` is written only on success.
QString RFC822HeaderParser::parsePropertyItemWithSeparator(const QString& separator, QString* value) {
    const quint64 start = nextItemOffset_;
    const auto fail = [&](QStringView message) {
        TVN_LOG(TVNLOG_WARNING, message);
        nextItemOffset_ = start;
        return QString();
    };
    quint64 type = ItemTypeEnd;
    if (!separator.isEmpty()) {
        const QString item = parseItem(&type);
        // The type matters as well as the text: a quoted ";" has the same text but is no
        // separator.
        if (type != ItemTypeSpecial || item != separator)
            return fail(u"Separator between property items is missing");
    }
    const QString atom = parseItem(&type);
    if (type != ItemTypeAtom || atom.isNull())
        return fail(u"Separator item doesn't start with an atom");

    QString name;
    QString parsedValue;
    const qsizetype equals = atom.indexOf(u'=');
    if (equals >= 0 && equals != atom.size() - 1) {
        // Split at the first "=", so "a=b=c" gives the value "b=c".
        name = atom.left(equals);
        parsedValue = atom.mid(equals + 1);
        extendValueAcrossPeriods(parsedValue);
    } else if (equals >= 0) {
        // A double quote ends an atom, so a="b c" comes here too: the atom "a=", then the quoted
        // string, which is already complete and is not extended.
        name = atom.left(equals);
        const QString next = parseItem(&type);
        if ((type != ItemTypeAtom && type != ItemTypeQuotedString) || next.isNull())
            return fail(u"'Property=' not followed by atom or quoted-string");
        parsedValue = next;
        if (type == ItemTypeAtom)
            extendValueAcrossPeriods(parsedValue);
    } else {
        name = atom;
        const QString next = parseItem(&type);
        if (type == ItemTypeAtom && next == u"=") {
            const QString following = parseItem(&type);
            if ((type != ItemTypeAtom && type != ItemTypeQuotedString) || following.isNull())
                return fail(u"'Property=' not followed by atom or quoted-string");
            parsedValue = following;
            if (type == ItemTypeAtom)
                extendValueAcrossPeriods(parsedValue);
        } else if (type == ItemTypeAtom && next.startsWith(u'=')) {
            parsedValue = next.mid(1);
            extendValueAcrossPeriods(parsedValue);
        } else {
            return fail(u"Missing '=' in property");
        }
    }
    if (parsedValue.isNull())
        parsedValue = QStringLiteral("");
    TVN_LOG(TVNLOG_DETAIL, u"Parsed property %@ = %@", name, parsedValue);
    if (value)
        *value = parsedValue;
    return name;
}

QString RFC822HeaderParser::parseBracketedItem() {
    const quint64 start = nextItemOffset_;
    quint64 type = ItemTypeEnd;
    const QString opening = parseItem(&type);
    if (type != ItemTypeSpecial || opening != u"<") {
        TVN_LOG(TVNLOG_WARNING, u"Bracketed item doesn't start with '<'");
        nextItemOffset_ = start;
        return {};
    }
    QString text = QStringLiteral("");
    while (true) {
        const QString item = parseItem(&type);
        if (type == ItemTypeSpecial && item == u">") {
            TVN_LOG(TVNLOG_DETAIL, u"Parsed bracketed item %@", text);
            return text;
        }
        if ((type != ItemTypeAtom && type != ItemTypeSpecial) || item.isNull()) {
            TVN_LOG(TVNLOG_WARNING, u"Bracketed item doesn't finish with '>'");
            nextItemOffset_ = start;
            return {};
        }
        text += item;
    }
}

// Takes everything left, so a second call returns null. At most one leading space is dropped. A
// word that cannot be decoded ends the decoding: the words before it stay decoded, and it and the
// rest are copied as written.
QString RFC822HeaderParser::parseUnstructuredText() {
    const auto length = static_cast<quint64>(content_.size());
    if (nextItemOffset_ >= length)
        return {};
    QStringView text = QStringView(content_).mid(static_cast<qsizetype>(nextItemOffset_));
    if (text.startsWith(u' '))
        text = text.mid(1);
    TVN_LOG(TVNLOG_DETAIL, u"Parsed unstructured text %@", text.toString());
    nextItemOffset_ = length;

    // One pass: the text between encoded-words is copied as it stands, each encoded-word replaced by
    // its decoded text. Every search below starts where the one before it stopped and ends at the
    // word it looks for, so each unit is looked at a bounded number of times; a search that runs to
    // the end without finding what it wants ends the decoding, so it happens at most once.
    const qsizetype size = text.size();
    QString decodedText;
    decodedText.reserve(size);
    qsizetype position = 0; // the first unit neither copied nor decoded yet
    bool afterEncodedWord = false;
    quint64 decodedWords = 0;
    bool charsetLookedUp = false;
    QStringView previousCharset;
    fnd::StringEncoding previousEncoding = fnd::kInvalidStringEncoding;
    while (position + 7 < size) {
        const qsizetype start = text.indexOf(u"=?", position);
        if (start < 0 || start + 2 > size - 5) {
            TVN_LOG(TVNLOG_DETAIL, u"No encoded-word in this string");
            break;
        }
        const qsizetype marker = encodingMarkerIndex(text, start + 2);
        if (marker < 0 || marker + 3 > size - 2) {
            TVN_LOG(TVNLOG_WARNING, u"Missing encoding method, might be coincidence");
            break;
        }
        const bool encodingQ = text.at(marker + 1) == u'Q' || text.at(marker + 1) == u'q';
        // The search starts behind the marker's last "?": in "?Q?=C3=A9?=" that mark and the first
        // escape would otherwise look like the end.
        const qsizetype finish = text.indexOf(u"?=", marker + 3);
        if (finish < 0) {
            TVN_LOG(TVNLOG_WARNING, u"Missing end of encoded-word, might be coincidence");
            break;
        }
        QStringView charset = text.mid(start + 2, marker - start - 2);
        if (charset.contains(u'?')) {
            TVN_LOG(TVNLOG_WARNING, u"Question mark inside encoding string");
            break;
        }
        // RFC 2231 lets an encoded-word name a language after the charset ("utf-8*en").
        const qsizetype star = charset.indexOf(u'*');
        if (star >= 0)
            charset.truncate(star);
        // Neighbouring words nearly always share their charset: it is looked up once for a run.
        if (!charsetLookedUp || charset != previousCharset) {
            previousEncoding = RFC822Parser::encodingFromCharset(charset.toString());
            // A view into content_, which does not change here, so it stays valid from one word to
            // the next.
            previousCharset = charset;
            charsetLookedUp = true;
        }
        const fnd::StringEncoding encoding = previousEncoding;
        if (encoding == fnd::kInvalidStringEncoding) {
            TVN_LOG(TVNLOG_WARNING, u"Encoded-word encoding not recognised");
            break;
        }
        const QStringView encoded = text.mid(marker + 3, finish - marker - 3);
        if (encoded.contains(u'?')) {
            TVN_LOG(TVNLOG_WARNING, u"Question mark inside encoded data");
            break;
        }
        const QByteArray encodedBytes = encoded.toUtf8();
        auto buffer = encodingQ ? RFC822StringBuffer::createWithQEncoded(encodedBytes)
                                : RFC822StringBuffer::createWithBase64(encodedBytes);
        std::optional<QString> decoded;
        if (buffer)
            decoded = buffer->getStringWithEncoding(encoding);
        if (!decoded) {
            TVN_LOG(TVNLOG_WARNING, u"Failed to decode encoded data");
            break;
        }
        // Only spaces and tabs between this word and the one decoded just before: they go with it.
        const QStringView between = text.mid(position, start - position);
        // "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" gives "ab", which also rejoins words that EncoderUtil
        // split; with " x " between the two words, the " x " is kept.
        if (!afterEncodedWord || !isBlankRun(between))
            decodedText += between;
        decodedText += *decoded;
        position = finish + 2;
        afterEncodedWord = true;
        ++decodedWords;
    }
    decodedText += text.mid(position);
    // Content of a lone space leaves nothing, yet the result is not null: null means that no
    // content was left to read.
    if (decodedText.isNull())
        decodedText = QStringLiteral("");
    TVN_LOG(TVNLOG_DETAIL, u"Decoded %lu encoded-words", decodedWords);
    return decodedText;
}
