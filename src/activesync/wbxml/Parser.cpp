#include "activesync/wbxml/Parser.h"

#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"

#include <QtCore/QStringDecoder>

#include <cstring>
#include <limits>

namespace {

constexpr int kTokenSwitchPage = 0x00;
constexpr int kTokenEnd = 0x01;
constexpr int kTokenStrI = 0x03;
constexpr int kTokenOpaque = 0xC3;

const QString kEndOfStream = QStringLiteral("Read reached the end of stream unexpectedly");
const QString kNoEnd = QStringLiteral("No END found");

// Strict UTF-8: a null string when the bytes are not valid UTF-8.
QString decodeUtf8(const char* bytes, qsizetype length) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, length));
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        return QStringLiteral("");
    return text;
}

} // namespace

Parser::Parser(QByteArray data) : data_(std::move(data)), bytes_(data_.constData()), size_(data_.size()) {
    stack_.reserve(32);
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

int Parser::readByte() {
    if (pos_ >= size_)
        return -1;
    return static_cast<unsigned char>(bytes_[pos_++]);
}

void Parser::failEndOfStream() const {
    TVN_LOG(TVNLOG_ERROR, u"Read EOR_BYTE from stream unexpectedly - throwing ParserException");
    throw ParserException(kEndOfStream);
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

void Parser::readInlineString(bool asInteger) {
    const char* start = bytes_ + pos_;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(size_ - pos_));
    if (!nul) {
        TVN_LOG(TVNLOG_ERROR, u"Read EOF_BYTE from stream attempting to read inline string - throwing ParserException");
        throw ParserException(kEndOfStream);
    }
    const qsizetype length = static_cast<const char*>(nul) - start;
    pos_ += length + 1;
    if (asInteger) {
        qint64 value = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(start[i]);
            if (c < '0' || c > '9') {
                TVN_LOG(TVNLOG_ERROR, u"Read non integer value %d from stream when expecting integer - throwing ParserException",
                        static_cast<int>(c));
                throw ParserException(QStringLiteral("Read non-integer when expecting integer"));
            }
            const int digit = c - '0';
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
                TVN_LOG(TVNLOG_ERROR, u"Integer value beyond 64 bits in stream - throwing ParserException");
                throw ParserException(QStringLiteral("Integer out of range"));
            }
            value = value * 10 + digit;
        }
        num_ = value;
    } else {
        text_ = decodeUtf8(start, length);
    }
}

void Parser::step(bool asInteger) {
    if (noContent_) {
        // The end of an element written without content: reported without reading.
        type_ = EndTagEvent;
        stack_.pop_back();
        noContent_ = false;
        return;
    }
    text_ = QString();
    int byte = readByte();
    while (byte == kTokenSwitchPage) {
        const int page = readByte();
        if (page < 0)
            failEndOfStream();
        page_ = page;
        byte = readByte();
    }
    if (byte < 0) {
        type_ = EndDocument;
        return;
    }
    switch (byte) {
    case kTokenEnd:
        if (stack_.empty()) {
            TVN_LOG(TVNLOG_ERROR, u"END without an open element - throwing ParserException");
            throw ParserException(QStringLiteral("Unbalanced END"));
        }
        type_ = EndTagEvent;
        stack_.pop_back();
        return;
    case kTokenStrI:
        if (stack_.empty()) {
            TVN_LOG(TVNLOG_ERROR, u"Inline string outside any element - throwing ParserException");
            throw ParserException(QStringLiteral("Content outside any element"));
        }
        type_ = Text;
        readInlineString(asInteger);
        return;
    case kTokenOpaque: {
        if (stack_.empty()) {
            TVN_LOG(TVNLOG_ERROR, u"Opaque data outside any element - throwing ParserException");
            throw ParserException(QStringLiteral("Content outside any element"));
        }
        const quint32 length = readMultiByteInteger();
        if (length > static_cast<quint64>(size_ - pos_)) {
            TVN_LOG(TVNLOG_ERROR, u"Opaque length %ld beyond the %ld bytes left - throwing ParserException",
                    static_cast<long>(length), static_cast<long>(size_ - pos_));
            throw ParserException(kEndOfStream);
        }
        opaque_ = QByteArray(bytes_ + pos_, length);
        pos_ += length;
        type_ = Opaque;
        return;
    }
    default:
        break;
    }
    const qint64 token = byte & 0x3F;
    const qint64 fullTag = page_ * 64 + token;
    if ((byte & 0x80) || token < Tags::kFirstToken || !Tags::isKnownTag(fullTag)) {
        TVN_LOG(TVNLOG_ERROR, u"Unsupported token 0x%02x on page %ld - throwing ParserException", byte,
                static_cast<long>(page_));
        throw ParserException(QStringLiteral("Unsupported token"));
    }
    if (static_cast<qint64>(stack_.size()) >= kMaxDepth) {
        TVN_LOG(TVNLOG_ERROR, u"Elements nested deeper than %ld - throwing ParserException", static_cast<long>(kMaxDepth));
        throw ParserException(QStringLiteral("Nesting too deep"));
    }
    type_ = StartTag;
    noContent_ = !(byte & 0x40);
    stack_.push_back(fullTag);
}

qint64 Parser::nextTag(qint64 parentTag) {
    // The depth at which the element being read is open: the innermost open element with that tag.
    qint64 parentDepth = 0;
    if (parentTag != 0) {
        parentDepth = depth();
        for (qint64 d = depth(); d > 0; --d) {
            if (stack_[static_cast<size_t>(d - 1)] == parentTag) {
                parentDepth = d;
                break;
            }
        }
    }
    for (;;) {
        step(false);
        switch (type_) {
        case StartTag:
            tag_ = stack_.back();
            return tag_;
        case EndTagEvent:
            if (depth() < parentDepth)
                return kEnd;
            break;
        case EndDocument:
            if (parentTag == 0)
                return kEnd;
            TVN_LOG(TVNLOG_ERROR, u"End of document reached unexpectedly while searching for the next tag - throwing ParserException");
            throw ParserException(kEndOfStream);
        default:
            break; // text and opaque data between elements are passed over
        }
    }
}

void Parser::skipTag() {
    const qint64 elementDepth = depth();
    while (depth() >= elementDepth && elementDepth > 0) {
        step(false);
        if (type_ == EndDocument) {
            TVN_LOG(TVNLOG_ERROR, u"End of document reached unexpectedly while attempting to skipTag - throwing ParserException");
            throw ParserException(kEndOfStream);
        }
    }
}

void Parser::readValue(bool asInteger, const char* what) {
    const qint64 elementDepth = depth();
    step(asInteger);
    if (type_ == EndTagEvent && depth() < elementDepth) {
        text_ = QStringLiteral("");
        num_ = 0;
        opaque_.clear();
        return;
    }
    if (type_ == StartTag || type_ == EndDocument || type_ == EndTagEvent) {
        TVN_LOG(TVNLOG_ERROR, u"Read type=%ld from stream when END expected reading %s value!. Throwing ParserException",
                static_cast<long>(type_), what);
        throw ParserException(type_ == EndDocument ? kEndOfStream : kNoEnd);
    }
    if (type_ == Text)
        opaque_.clear();
    const QString text = text_;
    const qint64 num = num_;
    const qint64 kind = type_;
    step(asInteger);
    if (type_ != EndTagEvent || depth() >= elementDepth) {
        TVN_LOG(TVNLOG_ERROR, u"Read type=%ld from stream when END expected reading %s value!. Throwing ParserException",
                static_cast<long>(type_), what);
        throw ParserException(type_ == EndDocument ? kEndOfStream : kNoEnd);
    }
    text_ = kind == Text ? text : QString();
    num_ = num;
    type_ = kind == Opaque ? Opaque : EndTagEvent;
}

QString Parser::getStringValue() {
    readValue(false, "string");
    return text_;
}

qint64 Parser::getIntValue() {
    readValue(true, "int");
    return num_;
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
    opaque_.clear();
    readValue(false, "string");
    if (type_ == Opaque)
        return opaque_;
    return text_.toUtf8();
}

QString Parser::getBase64TextValue() {
    opaque_.clear();
    readValue(false, "string");
    if (type_ == Opaque)
        return QString::fromLatin1(opaque_.toBase64());
    return text_;
}

std::optional<fnd::Date> Parser::getDateValue() {
    return ActiveSyncDates::parseDateTime(getStringValue());
}

std::optional<fnd::Date> Parser::getCalendarStyleDateValue() {
    return ActiveSyncDates::parseCompactDateTime(getStringValue());
}

std::optional<fnd::Date> Parser::getValueDateWithFormater(const fnd::DateFormatter& formatter) {
    const QString text = getStringValue();
    if (text.isEmpty())
        return std::nullopt;
    return formatter.dateFromString(text);
}

QString Parser::getUIdFromGlobalObjId() {
    const QString text = getStringValue();
    const QByteArray bytes = text.isNull() ? QByteArray() : fnd::base64Decode(text.toLatin1()).value_or(QByteArray());
    const qsizetype length = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (length >= 53) {
        const quint32 s = static_cast<quint32>(b[36]) | (static_cast<quint32>(b[37]) << 8) |
                          (static_cast<quint32>(b[38]) << 16) | (static_cast<quint32>(b[39]) << 24);
        if (s >= 13 && static_cast<qint64>(s) <= length - 40 && std::memcmp(b + 40, "vCal-Uid", 8) == 0) {
            QString uid;
            uid.reserve(s - 13);
            for (quint32 i = 0; i < s - 13; ++i)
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
    TVN_LOG(TVNLOG_ERROR, u"Parser - expected %d, read %ld", static_cast<int>(expected), static_cast<long>(tag_));
    throw ParserException();
}

void Parser::expectRoot(qint64 expected) {
    if (nextTag(0) != expected)
        failExpectedRoot(expected);
}
