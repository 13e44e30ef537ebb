/*
 * Encodes and decodes Base64 by shifting groups of three bytes to four six-bit digits and back,
 * and produces UUID strings and SHA-256 digests through Qt and OpenSSL. The decoding table is
 * derived from the encoding alphabet at compile time, so the two directions cannot disagree. The
 * functions keep no state between calls.
 */
#include "platform/foundation/Codec.h"

#include <QtCore/QUuid>
#include <array>
#include <openssl/evp.h>

namespace fnd {

namespace {

// A digit's position is its value, so the order must not change.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 digit, -1 for "=", -2 for anything else.
constexpr std::array<signed char, 256> makeDecodeTable() {
    std::array<signed char, 256> table{};
    // Zero is the value of "A", so a zero-filled table would accept every byte as a digit.
    for (auto& entry : table)
        entry = -2;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    table['='] = -1;
    return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

} // namespace

QByteArray base64Encode(QByteArrayView data, const Base64EncodingOptions& options) {
    QByteArray out;
    // Rounds up to whole groups: 4 bytes give 2 groups, 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; i += 3) {
        const qsizetype left = size - i;
        // Missing bytes at the end count as zero. The single byte 0x4D gives 0x4D0000, whose first
        // digits are 19 and 16, so the output is "TQ==".
        const unsigned triple = (unsigned(bytes[i]) << 16) | (left > 1 ? unsigned(bytes[i + 1]) << 8 : 0u) |
                                (left > 2 ? unsigned(bytes[i + 2]) : 0u);
        out.append(kAlphabet[(triple >> 18) & 63]);
        out.append(kAlphabet[(triple >> 12) & 63]);
        out.append(left > 1 ? kAlphabet[(triple >> 6) & 63] : '=');
        out.append(left > 2 ? kAlphabet[triple & 63] : '=');
    }
    if (options.lineLength <= 0 || out.size() <= options.lineLength)
        return out;

    // Keeps four-digit groups whole: 78 becomes 76, and 3 becomes 4.
    const qsizetype width = std::max(4, options.lineLength / 4 * 4);
    QByteArray wrapped;
    wrapped.reserve(out.size() + (out.size() / width + 1) * options.lineEnding.size());
    for (qsizetype pos = 0; pos < out.size(); pos += width) {
        if (pos > 0)
            wrapped.append(options.lineEnding);
        wrapped.append(out.constData() + pos, std::min(width, out.size() - pos));
    }
    return wrapped;
}

QString base64EncodeToString(QByteArrayView data, const Base64EncodingOptions& options) {
    return QString::fromLatin1(base64Encode(data, options));
}

std::optional<QByteArray> base64Decode(QByteArrayView text, bool ignoreUnknownCharacters) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    unsigned quad = 0;
    int digits = 0;  // digits in the current group of four
    int padding = 0; // "=" seen; after the first, only "=" may follow
    for (const char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise give a
        // negative index.
        const int value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == -2) {
            if (ignoreUnknownCharacters)
                continue;
            return std::nullopt;
        }
        if (value == -1) {
            // Padding completes a group that has two or three digits.
            if (digits + padding < 2)
                return std::nullopt;
            ++padding;
            if (digits + padding > 4)
                return std::nullopt;
            continue;
        }
        if (padding > 0)
            return std::nullopt; // a digit after padding
        quad = (quad << 6) | unsigned(value);
        if (++digits == 4) {
            out.append(char(quad >> 16));
            out.append(char((quad >> 8) & 0xFF));
            out.append(char(quad & 0xFF));
            quad = 0;
            digits = 0;
        }
    }
    // Without padding, the text must have ended on a complete group.
    if (padding == 0)
        return digits == 0 ? std::optional<QByteArray>(out) : std::nullopt;
    // Catches padding that is too short, such as "TQ=".
    if (digits + padding != 4)
        return std::nullopt;
    // Two digits hold 12 bits, of which the top 8 are the byte: "TQ" gives 1232, and 1232 >> 4 is
    // 0x4D. Three digits hold 18 bits, giving two bytes with two bits left over.
    if (digits == 2) {
        out.append(char(quad >> 4));
    } else { // three digits
        out.append(char(quad >> 10));
        out.append(char((quad >> 2) & 0xFF));
    }
    return out;
}

QString createUuidString() {
    // Qt writes the hexadecimal digits in lower case, hence the conversion.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray sha256(QByteArrayView data) {
    // The buffer must hold a whole SHA-256 digest, because OpenSSL writes straight into it.
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_Digest(data.data(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
               &length, EVP_sha256(), nullptr);
    return digest;
}

QString sha256Hex(QByteArrayView data) {
    return QString::fromLatin1(sha256(data).toHex());
}

} // namespace fnd
