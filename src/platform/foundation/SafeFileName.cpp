#include "platform/foundation/SafeFileName.h"

#include "platform/foundation/OutsideText.h"

#include <QtCore/QStringView>

namespace fnd {

namespace {

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

qsizetype utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The leading part of `text` that fits in `maxBytes` UTF-8 bytes, ending at a code point boundary
// (a surrogate pair is one code point). `text` holds no lone surrogates.
QString leadingUtf8Bytes(QStringView text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        bytes += utf8Length(c);
        if (bytes > maxBytes)
            break;
        end += pair ? 2 : 1;
    }
    return text.left(end).toString();
}

// The characters of a file name, before any shortening; "" when nothing usable is left.
QString cleanFileNameCharacters(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name[i];
        if (unit.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            clean += unit;
            clean += name[++i];
            continue;
        }
        if (unit.isSurrogate()) {
            clean += QChar(QChar::ReplacementCharacter);
            continue;
        }
        const char32_t c = unit.unicode();
        if (isControlCharacter(c) || isBidirectionalControl(c) || isInvisibleFiller(c))
            continue;
        clean += (c == u'/' || c == u'\\') ? QChar(u'_') : unit;
    }
    if (clean == u"." || clean == u"..")
        return QString();
    return clean;
}

} // namespace

QString fileNameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype length = name.size() - dot - 1;
    if (dot <= 0 || length < 1 || length > kMaxFileNameExtensionLength)
        return QString();
    return name.mid(dot + 1);
}

QString safeFileName(const QString& name, const QString& fallback) {
    QString clean = cleanFileNameCharacters(name);
    if (clean.isEmpty()) {
        if (fallback.isEmpty())
            return QString();
        clean = cleanFileNameCharacters(fallback);
        if (clean.isEmpty())
            clean = QStringLiteral("file");
    }
    if (clean.toUtf8().size() <= kMaxFileNameBytes)
        return clean;
    const QString extension = fileNameExtension(clean);
    if (extension.isEmpty())
        return leadingUtf8Bytes(clean, kMaxFileNameBytes);
    // The extension takes at most 1 + 3 * kMaxFileNameExtensionLength bytes: the part before it
    // keeps over a hundred and fifty, so it is never cut away.
    const qsizetype extensionBytes = 1 + extension.toUtf8().size();
    const QStringView stem = QStringView(clean).left(clean.size() - extension.size() - 1);
    return leadingUtf8Bytes(stem, kMaxFileNameBytes - extensionBytes) + u'.' + extension;
}

} // namespace fnd
