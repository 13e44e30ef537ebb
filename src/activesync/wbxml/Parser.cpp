#include "activesync/wbxml/Parser.h"

#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr unsigned kTokenSwitchPage = 0x00;
constexpr unsigned kTokenEnd = 0x01;
constexpr unsigned kTokenStrI = 0x03;
constexpr unsigned kTokenOpaque = 0xC3;

const QString kEndOfStream = QStringLiteral("Read reached the end of stream unexpectedly");
const QString kNoEnd = QStringLiteral("No END found");

// Per page, a bit for each token that has a name: the reader checks every start tag against it.
// The inline start-tag step of nextTag() (Parser.h) relies on this: a page's mask has no bits for
// the global tokens 0 to 4.
static_assert(Tags::kFirstToken == 5);

const std::array<quint64, Tags::kPageCount>& knownTokenMasks() {
    static const std::array<quint64, Tags::kPageCount> masks = [] {
        std::array<quint64, Tags::kPageCount> out{};
        for (qint64 page = 0; page < Tags::kPageCount; ++page) {
            for (qint64 token = Tags::kFirstToken; token < 64; ++token) {
                if (Tags::isKnownTag(page * 64 + token))
                    out[static_cast<size_t>(page)] |= quint64{1} << token;
            }
        }
        return out;
    }();
    return masks;
}

quint64 load64(const char* bytes) {
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Where the NUL that ends an inline string starting at `from` is; null when there is none.
const char* inlineStringEnd(const char* from, const char* end) {
    return static_cast<const char*>(std::memchr(from, 0, static_cast<size_t>(end - from)));
}

bool isAscii(const char* bytes, qsizetype length) {
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i any16 = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16)
        any16 = _mm_or_si128(any16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (_mm_movemask_epi8(any16))
        return false;
#endif
    quint64 any = 0;
    for (; i + 8 <= length; i += 8)
        any |= load64(bytes + i);
    for (; i < length; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// Strict UTF-8 to UTF-16 at `out` (room for `length` units: never more UTF-16 units than bytes), in
// one pass: the number of units written, or -1 when the bytes are not UTF-8 (a stray continuation
// byte, an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short), as Qt's
// decoder has it; a BOM at the start is dropped, as Qt's decoder drops it. Runs of ASCII are widened
// sixteen or eight bytes at a time; a run of characters beyond ASCII is decoded without looking for
// such a run after each of them.
qsizetype decodeStrictUtf8Into(const char* bytes, qsizetype length, char16_t* const begin) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + length;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    char16_t* out = begin;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        if (*p < 0x80) {
#if defined(__SSE2__)
            while (end - p >= 16) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (_mm_movemask_epi8(chunk))
                    break;
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
                out += 16;
                p += 16;
            }
#endif
            while (end - p >= 8) {
                const quint64 word = load64(reinterpret_cast<const char*>(p));
                if (word & 0x8080808080808080ULL)
                    break;
                for (int i = 0; i < 8; ++i)
                    out[i] = p[i];
                out += 8;
                p += 8;
            }
            while (p < end && *p < 0x80)
                *out++ = *p++;
            continue;
        }
        // A run of characters beyond ASCII, with the single ASCII bytes between them (spaces,
        // punctuation); a longer ASCII run goes back to the loop above.
        do {
            const unsigned c = *p;
            if (c < 0x80) {
                if (end - p >= 2 && p[1] >= 0x80) {
                    *out++ = static_cast<char16_t>(c);
                    ++p;
                    continue;
                }
                break;
            }
            if (c < 0xC2) // a continuation byte, or the lead of an overlong two-byte form
                return -1;
            if (c < 0xE0) {
                if (end - p < 2 || !continuation(p[1]))
                    return -1;
                *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else if (c < 0xF0) {
                if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                    return -1;
                if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) // overlong, surrogate
                    return -1;
                *out++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
            } else if (c < 0xF5) {
                if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                    return -1;
                if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) // overlong, above U+10FFFF
                    return -1;
                const unsigned point =
                    ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                out[0] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
                out[1] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
                out += 2;
                p += 4;
            } else {
                return -1;
            }
        } while (p < end);
    }
    return out - begin;
}

// Strict UTF-8 in a string of its own: a null string when the bytes are not valid UTF-8, "" for
// none. ASCII text, most of what a reply holds, is widened directly.
QString decodeUtf8(const char* bytes, qsizetype length, bool ascii) {
    if (length == 0)
        return QStringLiteral("");
    if (ascii)
        return QString::fromLatin1(bytes, length);
    QString text(length, Qt::Uninitialized);
    const qsizetype units = decodeStrictUtf8Into(bytes, length, reinterpret_cast<char16_t*>(text.data()));
    if (units < 0)
        return QString();
    if (units == 0)
        return QStringLiteral(""); // empty, not null: the bytes were UTF-8 (a BOM alone)
    text.truncate(units);
    return text;
}

QString decodeUtf8(const char* bytes, qsizetype length) {
    return decodeUtf8(bytes, length, isAscii(bytes, length));
}

// The bytes of a short text (fewer than eight) as one word, read with two loads that may overlap
// rather than byte by byte: for a given length, each byte lands somewhere in the word, so two texts
// of the same length are equal exactly when their words are.
quint64 loadShort(const char* bytes, qsizetype length) {
    if (length >= 4) {
        quint32 head;
        quint32 tail;
        std::memcpy(&head, bytes, sizeof head);
        std::memcpy(&tail, bytes + length - 4, sizeof tail);
        return head | (quint64{tail} << 32);
    }
    if (length > 0) {
        const auto byteAt = [bytes](qsizetype i) { return quint64{static_cast<unsigned char>(bytes[i])}; };
        return byteAt(0) | (byteAt(length / 2) << 8) | (byteAt(length - 1) << 16);
    }
    return 0;
}

// Spreads short texts over the slots of the recent-text cache: their length and their first and
// last eight bytes, mixed by one multiplication.
quint32 hashOfBytes(const char* bytes, qsizetype length) {
    const quint64 head = length >= 8 ? load64(bytes) : loadShort(bytes, length);
    const quint64 tail = length >= 8 ? load64(bytes + length - 8) : 0;
    const quint64 mixed =
        (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ static_cast<quint64>(length)) * 0xFF51AFD7ED558CCDULL;
    return static_cast<quint32>(mixed >> 40);
}

bool sameBytes(const char* a, const char* b, qsizetype length) {
    if (length < 8)
        return loadShort(a, length) == loadShort(b, length);
    for (qsizetype i = 0; i + 8 < length; i += 8) {
        if (load64(a + i) != load64(b + i))
            return false;
    }
    // The last eight bytes, which may overlap those compared already.
    return load64(a + length - 8) == load64(b + length - 8);
}

[[noreturn]] Q_DECL_COLD_FUNCTION void failNotInteger(unsigned char c) {
    TVN_LOG(TVNLOG_ERROR,
            u"Read non integer value %d from stream when expecting integer - throwing ParserException",
            static_cast<int>(c));
    throw ParserException(QStringLiteral("Read non-integer when expecting integer"));
}

[[noreturn]] Q_DECL_COLD_FUNCTION void failIntegerRange() {
    TVN_LOG(TVNLOG_ERROR, u"Integer value beyond 64 bits in stream - throwing ParserException");
    throw ParserException(QStringLiteral("Integer out of range"));
}

// The digits of an inline string read as an integer: nothing but 0-9, at most 63 bits.
qint64 parseDecimal(const char* digits, qsizetype length) {
    qint64 value = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(digits[i]);
        if (c < '0' || c > '9')
            failNotInteger(c);
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            failIntegerRange();
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

Parser::Parser(QByteArray data)
    : data_(std::move(data))
    , bytes_(data_.constData())
    , size_(data_.size())
    , knownTokens_(knownTokenMasks().data())
    , pageTokens_(knownTokens_[0])
    , ownsBytes_(data_.data_ptr().isMutable()) {
    static_assert(kPages == Tags::kPageCount && kSwitchPage == kTokenSwitchPage);
    // Header: version, then public identifier, character set and string-table length as multi-byte
    // integers. A string table is skipped: this format never refers into one.
    if (readByte() < 0)
        failEndOfStream();
    readMultiByteInteger();
    readMultiByteInteger();
    const quint32 tableLength = readMultiByteInteger();
    if (tableLength > static_cast<quint32>(size_ - pos_))
        failEndOfStream();
    pos_ += tableLength;
}

Parser::~Parser() = default;

void Parser::parse() {}

void Parser::failEndOfStream() const {
    TVN_LOG(TVNLOG_ERROR, u"Read EOR_BYTE from stream unexpectedly - throwing ParserException");
    throw ParserException(kEndOfStream);
}

void Parser::failToken(unsigned byte) const {
    switch (byte) {
    case kTokenEnd:
        TVN_LOG(TVNLOG_ERROR, u"END without an open element - throwing ParserException");
        throw ParserException(QStringLiteral("Unbalanced END"));
    case kTokenStrI:
        TVN_LOG(TVNLOG_ERROR, u"Inline string outside any element - throwing ParserException");
        throw ParserException(QStringLiteral("Content outside any element"));
    case kTokenOpaque:
        TVN_LOG(TVNLOG_ERROR, u"Opaque data outside any element - throwing ParserException");
        throw ParserException(QStringLiteral("Content outside any element"));
    default:
        TVN_LOG(TVNLOG_ERROR, u"Unsupported token 0x%02x on page %ld - throwing ParserException", byte,
                static_cast<long>(page_));
        throw ParserException(QStringLiteral("Unsupported token"));
    }
}

void Parser::failTooDeep() const {
    TVN_LOG(TVNLOG_ERROR, u"Elements nested deeper than %ld - throwing ParserException",
            static_cast<long>(kMaxDepth));
    throw ParserException(QStringLiteral("Nesting too deep"));
}

void Parser::failNoValueEnd(const char* what) const {
    TVN_LOG(TVNLOG_ERROR,
            u"Read type=%ld from stream when END expected reading %s value!. Throwing ParserException",
            static_cast<long>(type_), what);
    throw ParserException(type_ == EndDocument ? kEndOfStream : kNoEnd);
}

quint32 Parser::readMultiByteInteger() {
    quint64 value = 0;
    for (int i = 0; i < 5; ++i) {
        const int byte = readByte();
        if (byte < 0)
            failEndOfStream();
        value = (value << 7) | static_cast<quint64>(byte & 0x7F);
        if (!(byte & 0x80)) {
            if (value > std::numeric_limits<quint32>::max())
                break;
            return static_cast<quint32>(value);
        }
    }
    TVN_LOG(TVNLOG_ERROR, u"Multi-byte integer longer than 32 bits - throwing ParserException");
    throw ParserException(QStringLiteral("Invalid multi-byte integer"));
}

void Parser::readInlineString(Content content) {
    const char* start = bytes_ + pos_;
    const char* nul = inlineStringEnd(start, bytes_ + size_);
    if (!nul) {
        TVN_LOG(TVNLOG_ERROR,
                u"Read EOF_BYTE from stream attempting to read inline string - throwing ParserException");
        throw ParserException(kEndOfStream);
    }
    const qsizetype length = nul - start;
    pos_ += length + 1;
    if (content == Content::Keep)
        value_ = Value{Value::Text, start, length};
}

// Inlined into its callers, with the shared text's path; a text made goes through newText().
Q_ALWAYS_INLINE QString Parser::textOf(const char* bytes, qsizetype length) {
    if (length == 0 || length > kMaxSharedTextLength)
        return makeText(bytes, length);
    RecentText& recent = recentTexts_[hashOfBytes(bytes, length) % recentTexts_.size()];
    if (recent.length == length && sameBytes(recent.bytes, bytes, length)) {
        recent.used = true;
        return recent.text;
    }
    return newText(recent, bytes, length);
}

QString Parser::newText(RecentText& recent, const char* bytes, qsizetype length) {
    QString text = makeText(bytes, length);
    if (text.isNull())
        return text; // not UTF-8: not kept
    // A text that was shared since it was made keeps its slot once against a new one: a text seen
    // once (an item's own id or subject) does not push out one that comes again in every item.
    if (recent.used) {
        recent.used = false;
    } else {
        recent.text = text;
        recent.bytes = bytes;
        recent.length = length;
    }
    return text;
}

QString Parser::makeText(const char* bytes, qsizetype length) {
    if (length == 0 || length > kMaxBlockTextLength)
        return decodeUtf8(bytes, length);
    // Decoded in place, ASCII or not: one pass over the bytes.
    const qsizetype units = decodeStrictUtf8Into(bytes, length, textBlock_.room(length));
    if (units <= 0)
        return units < 0 ? QString() : QStringLiteral(""); // not UTF-8; a BOM alone
    return textBlock_.cut(units);
}

// A block's count starts with a reference for every text the block could hold, besides the reader's
// own: each text cut takes one of them, without an atomic step of its own, and the reader gives back
// those left (and its own) when it leaves the block. Texts released meanwhile never bring the count
// to 0 while the reader is in the block.
QString Parser::TextBlock::cut(qsizetype units) {
    char16_t* const text = next_;
    text[units] = u'\0';
    next_ = text + units + 1;
    ++texts_;
    return QString(QString::DataPointer(header_, text, units));
}

void Parser::TextBlock::renew() {
    release();
    const auto [header, data] = QTypedArrayData<char16_t>::allocate(kUnits);
    if (!header)
        qBadAlloc();
    header->ref_.storeRelaxed(kReferences); // no text holds the block yet
    header_ = header;
    next_ = data;
    end_ = data + std::min<qsizetype>(header->constAllocatedCapacity(), kUnits);
    texts_ = 0;
}

void Parser::TextBlock::release() {
    if (!header_)
        return;
    const int unused = kReferences - texts_;
    if (header_->ref_.fetchAndSubOrdered(unused) == unused)
        QTypedArrayData<char16_t>::deallocate(header_);
    header_ = nullptr;
    next_ = end_ = nullptr;
}

// Inlined into its callers: it runs once per token.
Q_ALWAYS_INLINE void Parser::step(Content content) {
    if (noContent_) {
        // The end of an element written without content: reported without reading.
        type_ = EndTagEvent;
        --depth_;
        noContent_ = false;
        return;
    }
    if (pos_ >= size_) {
        type_ = EndDocument;
        return;
    }
    unsigned byte = static_cast<unsigned char>(bytes_[pos_++]);
    while (byte == kTokenSwitchPage) {
        if (pos_ >= size_)
            failEndOfStream();
        page_ = static_cast<unsigned char>(bytes_[pos_++]);
        // Pages beyond the tables have no named tokens.
        pageTokens_ = page_ < Tags::kPageCount ? knownTokens_[page_] : 0;
        if (pos_ >= size_) {
            type_ = EndDocument;
            return;
        }
        byte = static_cast<unsigned char>(bytes_[pos_++]);
    }
    const unsigned token = byte & 0x3F;
    if (token >= Tags::kFirstToken && !(byte & 0x80)) {
        // A start tag. Pages beyond the tables and tokens without a name are refused.
        if (!((pageTokens_ >> token) & 1))
            failToken(byte);
        if (depth_ >= kMaxDepth)
            failTooDeep();
        type_ = StartTag;
        noContent_ = !(byte & 0x40);
        stack_[static_cast<size_t>(depth_++)] = static_cast<quint16>(page_ * 64 + token);
        return;
    }
    // Global tokens; of those, this format uses only END, inline strings and opaque data (attributes,
    // string-table references, entities, extensions and processing instructions are refused).
    if ((byte != kTokenEnd && byte != kTokenStrI && byte != kTokenOpaque) || depth_ == 0)
        failToken(byte);
    if (byte == kTokenEnd) {
        type_ = EndTagEvent;
        --depth_;
    } else if (byte == kTokenStrI) {
        type_ = Text;
        readInlineString(content);
    } else {
        const quint32 length = readMultiByteInteger();
        if (length > static_cast<quint64>(size_ - pos_)) {
            TVN_LOG(TVNLOG_ERROR, u"Opaque length %ld beyond the %ld bytes left - throwing ParserException",
                    static_cast<long>(length), static_cast<long>(size_ - pos_));
            throw ParserException(kEndOfStream);
        }
        if (content == Content::Keep)
            value_ = Value{Value::OpaqueData, bytes_ + pos_, static_cast<qsizetype>(length)};
        pos_ += length;
        type_ = Opaque;
    }
}

qint64 Parser::nextTagTokenByToken(qint64 parentTag) {
    // The depth at which the element being read is open (the innermost open element with that tag),
    // needed only once an element ends: found then, from the open elements as they were on entry
    // (the first END of this call has closed only the innermost of them).
    qint64 parentDepth = -1;
    const auto parentDepthFrom = [this, parentTag](qint64 openDepth) {
        if (parentTag == 0)
            return qint64{0};
        for (qint64 d = openDepth; d > 0; --d) {
            if (stack_[static_cast<size_t>(d - 1)] == parentTag)
                return d;
        }
        return openDepth;
    };
    for (;;) {
        step(Content::Skip);
        switch (type_) {
        case StartTag:
            tag_ = stack_[static_cast<size_t>(depth_ - 1)];
            return tag_;
        case EndTagEvent:
            if (parentDepth < 0)
                parentDepth = parentDepthFrom(depth() + 1);
            if (depth() < parentDepth)
                return kEnd;
            break;
        case EndDocument:
            if (parentTag == 0)
                return kEnd;
            TVN_LOG(TVNLOG_ERROR, u"End of document reached unexpectedly while searching for the next tag - "
                                  u"throwing ParserException");
            throw ParserException(kEndOfStream);
        default:
            break; // text and opaque data between elements are passed over
        }
    }
}

void Parser::skipTag() {
    const qint64 elementDepth = depth();
    while (depth() >= elementDepth && elementDepth > 0) {
        step(Content::Skip);
        if (type_ == EndDocument) {
            TVN_LOG(TVNLOG_ERROR, u"End of document reached unexpectedly while attempting to skipTag - "
                                  u"throwing ParserException");
            throw ParserException(kEndOfStream);
        }
    }
}

// The common shape of a text value, an inline string right after the start tag and then the
// element's END, read at once (readSimpleValue() reads its texts so): its bytes, or false with
// nothing consumed.
Q_ALWAYS_INLINE bool Parser::readInlineText(const char*& text, qsizetype& length) {
    if (noContent_ || depth_ == 0 || size_ - pos_ < 3 ||
        static_cast<unsigned char>(bytes_[pos_]) != kTokenStrI)
        return false;
    const char* start = bytes_ + pos_ + 1;
    const char* end = bytes_ + size_;
    const char* nul = inlineStringEnd(start, end);
    if (!nul || end - nul < 2 || static_cast<unsigned char>(nul[1]) != kTokenEnd)
        return false;
    pos_ = nul + 2 - bytes_;
    --depth_;
    type_ = EndTagEvent;
    text = start;
    length = nul - start;
    return true;
}

// The common shapes of a value, read in one go: an inline string or opaque data right after the
// start tag, followed directly by the element's END. Anything else (no content, a page switch in
// between, a missing END, content cut off) is left to the general path, which reads it token by
// token; false then, with nothing consumed.
Q_ALWAYS_INLINE bool Parser::readSimpleValue(Value& value) {
    if (noContent_ || depth_ == 0 || size_ - pos_ < 2)
        return false;
    const char* p = bytes_ + pos_;
    const char* end = bytes_ + size_;
    const unsigned first = static_cast<unsigned char>(*p);
    if (first == kTokenStrI) {
        const char* text = nullptr;
        qsizetype length = 0;
        if (!readInlineText(text, length))
            return false;
        value = Value{Value::Text, text, length};
        return true;
    }
    if (first != kTokenOpaque)
        return false;
    // The length: a multi-byte integer of one to five bytes.
    quint64 length = 0;
    const char* q = p + 1;
    for (int i = 0;; ++i) {
        if (q >= end || i == 5)
            return false;
        const unsigned byte = static_cast<unsigned char>(*q++);
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    if (length >= static_cast<quint64>(end - q) || static_cast<unsigned char>(q[length]) != kTokenEnd)
        return false;
    value = Value{Value::OpaqueData, q, static_cast<qsizetype>(length)};
    pos_ = q + length + 1 - bytes_;
    --depth_;
    type_ = Opaque;
    return true;
}

Q_ALWAYS_INLINE Parser::Value Parser::readValue(const char* what) {
    Value value;
    if (readSimpleValue(value))
        return value;
    return readValueTokenByToken(what);
}

Parser::Value Parser::readValueTokenByToken(const char* what) {
    const qint64 elementDepth = depth();
    step(Content::Keep);
    if (type_ == EndTagEvent && depth() < elementDepth)
        return Value{};
    if (type_ == StartTag || type_ == EndDocument || type_ == EndTagEvent)
        failNoValueEnd(what);
    const Value value = value_;
    const qint64 kind = type_;
    // Only the END may follow: anything else is refused unread.
    step(Content::Skip);
    if (type_ != EndTagEvent || depth() >= elementDepth)
        failNoValueEnd(what);
    type_ = kind == Opaque ? Opaque : EndTagEvent;
    return value;
}

inline QString Parser::textOf(const Value& value) {
    switch (value.kind) {
    case Value::Text:
        return textOf(value.bytes, value.length);
    case Value::OpaqueData:
        return QString();
    case Value::Empty:
        break;
    }
    return QStringLiteral("");
}

ReplyText Parser::textInReply(const char* bytes, qsizetype length) const {
    if (length == 0)
        return ReplyText(QStringLiteral(""));
    if (!ownsBytes_)
        return ReplyText(decodeUtf8(bytes, length));
    return ReplyText(data_, bytes, length);
}

QString Parser::getStringValue() {
    const char* text = nullptr;
    qsizetype length = 0;
    if (readInlineText(text, length))
        return textOf(text, length);
    return textOf(readValue("string"));
}

ReplyText Parser::getTextValue() {
    // Whether the text is ASCII is looked at when it is read.
    const char* text = nullptr;
    qsizetype length = 0;
    if (readInlineText(text, length))
        return textInReply(text, length);
    const Value value = readValue("string");
    if (value.kind == Value::Text)
        return textInReply(value.bytes, value.length);
    return ReplyText(textOf(value));
}

QString ReplyText::toString() const {
    if (reply_.isNull())
        return text_;
    return decodeUtf8(bytes_, length_);
}

bool ReplyText::isNull() const {
    if (reply_.isNull())
        return text_.isNull();
    return !isAscii(bytes_, length_) && toString().isNull();
}

bool ReplyText::isEmpty() const {
    if (reply_.isNull())
        return text_.isEmpty();
    return !isAscii(bytes_, length_) && toString().isEmpty(); // a text in the reply has bytes
}

qint64 Parser::getIntValue() {
    // The common shape read at once, its digits as they are scanned: an inline string of one to
    // eighteen digits (no overflow) right after the start tag, then its NUL and the element's END.
    // Anything else is read as any value is (a longer number, a byte that is not a digit, no END).
    if (!noContent_ && depth_ > 0 && size_ - pos_ >= 4 &&
        static_cast<unsigned char>(bytes_[pos_]) == kTokenStrI) {
        const char* p = bytes_ + pos_ + 1;
        const char* last = p + std::min<qsizetype>(18, size_ - pos_ - 3); // the NUL and END fit after it
        qint64 number = 0;
        const char* digit = p;
        for (; digit < last && static_cast<unsigned char>(*digit) - unsigned{'0'} <= 9; ++digit)
            number = number * 10 + (*digit - '0');
        if (digit > p && digit[0] == 0 && static_cast<unsigned char>(digit[1]) == kTokenEnd) {
            pos_ = digit + 2 - bytes_;
            --depth_;
            type_ = EndTagEvent;
            return number;
        }
    }
    const Value value = readValue("int");
    // Opaque content holds no digits: read as 0, as an element without content is.
    return value.kind == Value::Text ? parseDecimal(value.bytes, value.length) : 0;
}

std::optional<qint64> Parser::getNumberValue() {
    return getIntValue();
}

bool Parser::getBoolValue() {
    return getIntValue() != 0;
}

std::optional<bool> Parser::getBoolNumberValue() {
    return getBoolValue();
}

double Parser::getDoubleValue() {
    const QString text = getStringValue();
    // The leading decimal number, as a text-to-double conversion reads it: blanks, a sign, digits,
    // a fraction and an exponent.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9')
            ++i;
        return i - from;
    };
    qsizetype mantissa = digits();
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        if (digits() > 0)
            end = i;
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    return ok ? value : 0;
}

std::optional<double> Parser::getDoubleNumberValue() {
    return getDoubleValue();
}

QByteArray Parser::getDataValueFromBase64String() {
    const QString text = getStringValue();
    if (text.isNull())
        return QByteArray();
    return fnd::base64Decode(text.toLatin1()).value_or(QByteArray());
}

QByteArray Parser::getDataValueFromBytes() {
    const Value value = readValue("string");
    if (value.kind == Value::OpaqueData ||
        (value.kind == Value::Text && value.length > 0 && isAscii(value.bytes, value.length)))
        return QByteArray(value.bytes, value.length); // ASCII text is its own UTF-8
    return textOf(value).toUtf8();
}

QByteArrayView Parser::getDataValueView() {
    const Value value = readValue("string");
    if (value.kind == Value::OpaqueData || (value.kind == Value::Text && isAscii(value.bytes, value.length)))
        return QByteArrayView(value.bytes, value.length); // ASCII text is its own UTF-8
    valueUtf8_ = textOf(value).toUtf8();
    return valueUtf8_;
}

QString Parser::getBase64TextValue() {
    const Value value = readValue("string");
    if (value.kind == Value::OpaqueData)
        return QString::fromLatin1(QByteArray::fromRawData(value.bytes, value.length).toBase64());
    return textOf(value);
}

// Dates are read from the value's bytes: ASCII text, as dates are, needs no string of its own.
template <typename ParseText, typename ParseLatin1>
std::optional<fnd::Date> Parser::readDate(ParseText parseText, ParseLatin1 parseLatin1) {
    const Value value = readValue("string");
    // Opaque content has no text; an element without content gives "": neither is a date.
    if (value.kind != Value::Text || value.length == 0)
        return std::nullopt;
    if (isAscii(value.bytes, value.length))
        return parseLatin1(QLatin1StringView(value.bytes, value.length));
    return parseText(decodeUtf8(value.bytes, value.length, false));
}

std::optional<fnd::Date> Parser::getDateValue() {
    return readDate([](const QString& text) { return ActiveSyncDates::parseDateTime(text); },
                    [](QLatin1StringView text) { return ActiveSyncDates::parseDateTime(text); });
}

std::optional<fnd::Date> Parser::getCalendarStyleDateValue() {
    return readDate([](const QString& text) { return ActiveSyncDates::parseCompactDateTime(text); },
                    [](QLatin1StringView text) { return ActiveSyncDates::parseCompactDateTime(text); });
}

std::optional<fnd::Date> Parser::getValueDateWithFormater(const fnd::DateFormatter& formatter) {
    const QString text = getStringValue();
    if (text.isEmpty())
        return std::nullopt;
    return formatter.dateFromString(text);
}

QString Parser::getUIdFromGlobalObjId() {
    const QString text = getStringValue();
    const QByteArray bytes =
        text.isNull() ? QByteArray() : fnd::base64Decode(text.toLatin1()).value_or(QByteArray());
    const qsizetype length = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (length >= 53) {
        const quint32 s = static_cast<quint32>(b[36]) | (static_cast<quint32>(b[37]) << 8) |
                          (static_cast<quint32>(b[38]) << 16) | (static_cast<quint32>(b[39]) << 24);
        if (s >= 13 && static_cast<qint64>(s) <= length - 40 && std::memcmp(b + 40, "vCal-Uid", 8) == 0) {
            // The identifier fills the data after the marker and its version; some servers end it
            // with a NUL (counted in the size), others do not.
            quint32 end = s - 12;
            while (end > 0 && b[52 + end - 1] == 0)
                --end;
            QString uid;
            uid.reserve(end);
            for (quint32 i = 0; i < end; ++i)
                uid.append(QChar(static_cast<char16_t>(b[52 + i])));
            return uid;
        }
    }
    QString hex;
    hex.reserve(length * 2);
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char value = (i >= 16 && i <= 19) ? 0 : b[i];
        hex.append(QLatin1Char(digits[value >> 4]));
        hex.append(QLatin1Char(digits[value & 0x0F]));
    }
    return hex;
}

QString Parser::stringWithBytes(const char* bytes, qsizetype length) {
    if (!bytes || length <= 0)
        return QStringLiteral("");
    const QString utf8 = decodeUtf8(bytes, length);
    if (!utf8.isNull())
        return utf8;
    // Windows-1252 leaves 81, 8D, 8F, 90 and 9D undefined; ICU's table maps them to C1 controls.
    static const auto windows1252 = fnd::CharsetConverter::create(QStringLiteral("windows-1252"));
    const QByteArrayView view(bytes, length);
    const bool undefined1252 = view.contains('\x81') || view.contains('\x8D') || view.contains('\x8F') ||
                               view.contains('\x90') || view.contains('\x9D');
    if (windows1252 && !undefined1252) {
        if (auto decoded = windows1252->decode(QByteArray(bytes, length)))
            return *decoded;
    }
    QByteArray ascii;
    ascii.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x01 && c <= 0x7F)
            ascii.append(static_cast<char>(c));
    }
    return QString::fromUtf8(ascii);
}

void Parser::failExpectedRoot(qint64 expected) const {
    TVN_LOG(TVNLOG_ERROR, u"Parser - expected %d, read %ld", static_cast<int>(expected),
            static_cast<long>(tag_));
    throw ParserException();
}

void Parser::expectRoot(qint64 expected) {
    if (nextTag(0) != expected)
        failExpectedRoot(expected);
}
