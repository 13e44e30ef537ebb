#include "mime/RFC822StringBuffer.h"

#include "logging/TvnLog.h"

#include <QtCore/QHash>
#include <QtCore/QStringDecoder>
#include <limits>
#include <mutex>
#include <new>

namespace {

// Capacities this large are refused outright (2^64 - 2 and above).
constexpr quint64 kUnreasonableCapacity = ~quint64(0) - 1;

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The alphabet of RFC 4648: the value of each character, -1 for any other byte.
struct Base64Table {
    signed char values[256];
    constexpr Base64Table()
        : values() {
        for (int i = 0; i < 256; ++i)
            values[i] = -1;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Base64Table kBase64Table;

// Converters of the legacy charsets, made once per encoding (a converter is an immutable value).
std::optional<fnd::CharsetConverter> converterForEncoding(fnd::StringEncoding encoding) {
    static std::mutex mutex;
    static QHash<fnd::StringEncoding, std::optional<fnd::CharsetConverter>> converters;
    const std::lock_guard lock(mutex);
    const auto found = converters.constFind(encoding);
    if (found != converters.constEnd())
        return *found;
    auto created = fnd::CharsetConverter::create(encoding);
    std::optional<fnd::CharsetConverter> converter;
    if (created)
        converter = std::move(created.value());
    converters.insert(encoding, converter);
    return converter;
}

} // namespace

RFC822StringBuffer::RFC822StringBuffer(quint64 maxLength) {
    if (maxLength >= kUnreasonableCapacity) {
        TVN_LOG(TVNLOG_ERROR, u"Buffer size unreasonably large");
        return;
    }
    // One spare byte, as room for a terminating NUL.
    if (maxLength >= quint64(std::numeric_limits<qsizetype>::max() / 2)) {
        TVN_LOG(TVNLOG_ERROR, u"Buffer allocation failed");
        return;
    }
    try {
        storage_ = QByteArray(static_cast<qsizetype>(maxLength + 1), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        TVN_LOG(TVNLOG_ERROR, u"Buffer allocation failed");
        return;
    }
    hasStorage_ = true;
    maxLength_ = maxLength;
}

void RFC822StringBuffer::addChars(QByteArrayView bytes) {
    for (const char byte : bytes)
        addChar(byte);
}

bool RFC822StringBuffer::checkValidForConversion() const {
    if (isValid())
        return true;
    TVN_LOG(TVNLOG_ERROR, u"Buffer overflow: Length = %lu, max length = %lu", currentLength_, maxLength_);
    return false;
}

void RFC822StringBuffer::release() {
    storage_ = QByteArray();
    hasStorage_ = false;
    maxLength_ = 0;
    currentLength_ = 0;
}

std::optional<QString> RFC822StringBuffer::decodeText(QByteArrayView bytes, fnd::StringEncoding encoding) {
    if (encoding == fnd::kUTF8StringEncoding) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (encoding == fnd::kASCIIStringEncoding) {
        for (const char byte : bytes) {
            if (static_cast<unsigned char>(byte) > 0x7F)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes);
    }
    if (encoding == fnd::kISOLatin1StringEncoding)
        return QString::fromLatin1(bytes);
    const auto converter = converterForEncoding(encoding);
    if (!converter)
        return std::nullopt;
    auto text = converter->decode(bytes.toByteArray());
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

std::optional<QString> RFC822StringBuffer::getStringWithEncoding(fnd::StringEncoding encoding) {
    if (!checkValidForConversion())
        return std::nullopt;
    auto text =
        decodeText(QByteArrayView(storage_.constData(), static_cast<qsizetype>(currentLength_)), encoding);
    if (!text) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to convert %lu bytes of buffer data to NSString, returning nil",
                currentLength_);
        return std::nullopt;
    }
    release();
    return text;
}

std::optional<QByteArray> RFC822StringBuffer::getData() {
    if (!checkValidForConversion())
        return std::nullopt;
    QByteArray data = std::move(storage_);
    data.truncate(static_cast<qsizetype>(currentLength_));
    release();
    return data;
}

std::optional<RFC822StringBuffer> RFC822StringBuffer::createWithQuotedPrintable(QByteArrayView input) {
    RFC822StringBuffer buffer(static_cast<quint64>(input.size()));
    const char* p = input.data();
    const char* const end = p + input.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x21 && c <= 0x7E && c != '=') {
            buffer.addChar(static_cast<char>(c));
            ++p;
        } else if (c == ' ' || c == '\t') {
            // Trailing whitespace before a line break is dropped; elsewhere it is kept.
            const char* run = p;
            while (run < end && (*run == ' ' || *run == '\t'))
                ++run;
            if (!(run + 1 < end && run[0] == '\r' && run[1] == '\n'))
                buffer.addChars(QByteArrayView(p, run - p));
            p = run;
        } else if (c == '\r' && p + 1 < end && p[1] == '\n') {
            buffer.addChar('\r');
            buffer.addChar('\n');
            p += 2;
        } else if (c == '=') {
            const char* after = p + 1;
            const char* run = after;
            while (run < end && (*run == ' ' || *run == '\t'))
                ++run;
            if (run + 1 < end && run[0] == '\r' && run[1] == '\n') {
                p = run + 2; // soft line break
                continue;
            }
            if (after + 1 < end) {
                const int high = hexValue(after[0]);
                const int low = hexValue(after[1]);
                if (high >= 0 && low >= 0) {
                    const int value = high * 16 + low;
                    if (value == 0) {
                        TVN_LOG(TVNLOG_WARNING, u"=00 sequence producing nul byte");
                        return std::nullopt;
                    }
                    buffer.addChar(static_cast<char>(value));
                    p += 3;
                    continue;
                }
            }
            return std::nullopt;
        } else {
            TVN_LOG(TVNLOG_WARNING, u"Invalid character in quoted printable buffer");
            return std::nullopt;
        }
    }
    return buffer;
}

std::optional<RFC822StringBuffer> RFC822StringBuffer::createWithQEncoded(QByteArrayView input) {
    RFC822StringBuffer buffer(static_cast<quint64>(input.size()));
    const char* p = input.data();
    const char* const end = p + input.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '_') {
            buffer.addChar(' ');
            ++p;
        } else if (c == '=') {
            const int high = p + 1 < end ? hexValue(p[1]) : -1;
            const int low = high >= 0 && p + 2 < end ? hexValue(p[2]) : -1;
            if (high < 0 || low < 0) {
                TVN_LOG(TVNLOG_WARNING, u"= character not followed by two hex digits");
                return std::nullopt;
            }
            const int value = high * 16 + low;
            if (value == 0) {
                TVN_LOG(TVNLOG_WARNING, u"=00 sequence producing nul byte");
                return std::nullopt;
            }
            buffer.addChar(static_cast<char>(value));
            p += 3;
        } else if (c < 0x21 || c >= 0x7F || c == '?') {
            TVN_LOG(TVNLOG_WARNING, u"Illegal character in Q encoding");
            return std::nullopt;
        } else {
            buffer.addChar(static_cast<char>(c));
            ++p;
        }
    }
    return buffer;
}

std::optional<RFC822StringBuffer> RFC822StringBuffer::createWithBase64(QByteArrayView input) {
    const quint64 length = static_cast<quint64>(input.size());
    RFC822StringBuffer buffer(3 * (length / 4) + 3);
    if (!buffer.hasStorage_)
        return std::nullopt;
    // Written directly: the capacity always holds the output.
    char* out = buffer.storage_.data();
    quint64 written = 0;
    int sextets = 0;
    quint32 accumulator = 0;
    int padding = 0;
    const char* p = input.data();
    const char* const end = p + input.size();
    while (p < end) {
        // Whole groups of four alphabet characters, the bulk of any base64 text, in one step.
        if (sextets == 0 && padding == 0) {
            while (end - p >= 4) {
                const int a = kBase64Table.values[static_cast<unsigned char>(p[0])];
                const int b = kBase64Table.values[static_cast<unsigned char>(p[1])];
                const int c = kBase64Table.values[static_cast<unsigned char>(p[2])];
                const int d = kBase64Table.values[static_cast<unsigned char>(p[3])];
                if ((a | b | c | d) < 0)
                    break;
                const quint32 group =
                    (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                out[written++] = static_cast<char>(group >> 16);
                out[written++] = static_cast<char>(group >> 8);
                out[written++] = static_cast<char>(group);
                p += 4;
            }
            if (p >= end)
                break;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        const int value = kBase64Table.values[c];
        if (value >= 0 && padding == 0) {
            accumulator = (accumulator << 6) | static_cast<quint32>(value);
            if (++sextets == 4) {
                out[written++] = static_cast<char>(accumulator >> 16);
                out[written++] = static_cast<char>(accumulator >> 8);
                out[written++] = static_cast<char>(accumulator);
                sextets = 0;
                accumulator = 0;
            }
            ++p;
        } else if (c == '=') {
            ++padding;
            ++p;
        } else if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
        } else {
            TVN_LOG(TVNLOG_WARNING, u"Base 64 buffer containing incorrect characters");
            return std::nullopt;
        }
    }
    if (sextets == 2 && padding == 2) {
        out[written++] = static_cast<char>(accumulator >> 4);
        sextets = 0;
        padding = 0;
    } else if (sextets == 3 && padding == 1) {
        out[written++] = static_cast<char>(accumulator >> 10);
        out[written++] = static_cast<char>(accumulator >> 2);
        sextets = 0;
        padding = 0;
    }
    if (sextets != 0 || padding != 0)
        return std::nullopt;
    buffer.currentLength_ = written;
    return buffer;
}
