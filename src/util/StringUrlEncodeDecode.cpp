#include "util/StringUrlEncodeDecode.h"

#include "platform/foundation/Url.h"

namespace StringUrlEncodeDecode {

namespace {

const fnd::UrlCharacterSet& unreservedCharacters() {
    static const fnd::UrlCharacterSet set = fnd::UrlCharacterSet::alphanumerics().adding(u"-_.~");
    return set;
}

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

} // namespace

std::optional<QString> urlEncodeUsingEncoding(const QString& text, fnd::StringEncoding encoding) {
    if (encoding == fnd::kUTF8StringEncoding)
        return urlEncode(text);
    const auto converter = fnd::CharsetConverter::create(encoding);
    if (!converter.ok())
        return std::nullopt;
    const auto bytes = converter->encode(text);
    if (!bytes.ok())
        return std::nullopt;
    return fnd::percentEncodeBytes(*bytes, unreservedCharacters());
}

QString urlEncode(const QString& text) {
    return fnd::percentEncode(text, unreservedCharacters());
}

QString urlEncodeKeepingEscapes(const QString& text) {
    QString encoded;
    encoded.reserve(text.size());
    qsizetype plainStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool escape = text[i] == u'%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                            hexValue(text[i + 2]) >= 0;
        if (!escape) {
            ++i;
            continue;
        }
        encoded += urlEncode(text.sliced(plainStart, i - plainStart));
        encoded += text.sliced(i, 3);
        i += 3;
        plainStart = i;
    }
    encoded += urlEncode(text.sliced(plainStart));
    return encoded;
}

std::optional<QString> urlDecodeUsingEncoding(const QString& text, fnd::StringEncoding encoding) {
    if (encoding == fnd::kUTF8StringEncoding)
        return urlDecode(text);
    const auto converter = fnd::CharsetConverter::create(encoding);
    if (!converter.ok())
        return std::nullopt;
    // Each run of consecutive escapes is one byte sequence in the encoding; the characters between
    // runs are text already.
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'%') {
            decoded += text[i++];
            continue;
        }
        QByteArray bytes;
        while (i < text.size() && text[i] == u'%') {
            const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(high * 16 + low));
            i += 3;
        }
        const auto run = converter->decode(bytes);
        if (!run.ok())
            return std::nullopt;
        decoded += *run;
    }
    return decoded;
}

std::optional<QString> urlDecode(const QString& text) {
    return fnd::percentDecode(text);
}

} // namespace StringUrlEncodeDecode
