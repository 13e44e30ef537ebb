/*
 * Decides how a file is previewed and turns the bytes of text documents into a string. The
 * recorded MIME type is first cut down to its lower-case base, with the file name's extension
 * standing in when that base is empty or generic, and the kind follows from the result. Decoding
 * goes through a list of charsets from the most specific hint to the most general and takes the
 * first that yields text.
 */
#include "ui/documentpreview/DocumentContent.h"

#include "platform/foundation/CharsetConverter.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

#include <QtCore/QFileInfo>

namespace DocumentContent {

QString baseMimeType(const QString& mimeType) {
    return mimeType.section(u';', 0, 0).trimmed().toLower();
}

QString charsetParameter(const QString& mimeType) {
    // Part 0 is the type itself, so the search starts at 1. For `text/plain; Charset="UTF-8"`,
    // part 1 matches in any case, the 8 characters of "charset=" are dropped, and the quotes are
    // stripped to leave UTF-8.
    const QStringList parts = mimeType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.startsWith(u"charset=", Qt::CaseInsensitive)) {
            QString value = part.mid(8).trimmed();
            // The size test keeps a lone quote character from counting as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

QString resolvedMimeType(const AttachmentPreviewItem& item) {
    QString type = baseMimeType(item.mimeType());
    // The displayed name is tried before the stored file's path. An extension with no known type
    // leaves the recorded type as it was, so the result can still be empty or generic.
    if (type.isEmpty() || type == u"application/octet-stream" || type == u"application/x-download") {
        QString extension = QFileInfo(item.displayName()).suffix();
        if (extension.isEmpty())
            extension = QFileInfo(item.attachmentUrl().path()).suffix();
        const QString named = baseMimeType(StringUtils::getMimeType(extension).value_or(QString()));
        if (!named.isEmpty())
            type = named;
    }
    return type;
}

DocumentKind kindForItem(const AttachmentPreviewItem& item) {
    // The order of the tests matters. Media comes first, so a file that passes that test is media
    // whatever its recorded type says. HTML must come before the "text/" test, which "text/html"
    // would also pass.
    if (item.isKnownMediaFileType())
        return DocumentKind::Media;
    const QString type = resolvedMimeType(item);
    if (type.startsWith(u"image/"))
        return DocumentKind::Image;
    if (type == u"application/pdf" || type == u"application/x-pdf")
        return DocumentKind::Pdf;
    if (type == u"text/html" || type == u"application/xhtml+xml")
        return DocumentKind::Html;
    if (type.startsWith(u"text/") || type == u"application/json" || type == u"application/xml")
        return DocumentKind::Text;
    // Catches types the first test let through, such as "video/mp4" on a file whose name has no
    // media extension.
    if (type.startsWith(u"audio/") || type.startsWith(u"video/"))
        return DocumentKind::Media;
    return DocumentKind::Unsupported;
}

QString fallbackCharsetName() {
    if (LocaleUtils::isJapanese())
        return QStringLiteral("shift_jis");
    if (LocaleUtils::isSimplifiedChinese())
        return QStringLiteral("gbk");
    if (LocaleUtils::isTraditionalChinese())
        return QStringLiteral("big5");
    if (LocaleUtils::isKorean())
        return QStringLiteral("ms949");
    if (LocaleUtils::isHebrew())
        return QStringLiteral("windows-1255");
    if (LocaleUtils::isArabic())
        return QStringLiteral("windows-1256");
    if (LocaleUtils::isRussian())
        return QStringLiteral("windows-1251");
    return QStringLiteral("windows-1252");
}

DecodedText decodedText(const QByteArray& bytes, const QString& mimeType) {
    // The detector's guesses for short texts are weak; below this it is not taken.
    constexpr int kMinimumConfidence = 30;
    QStringList candidates;
    if (const QString named = charsetParameter(mimeType); !named.isEmpty())
        candidates << named;
    if (const auto detected = fnd::CharsetConverter::detectedCharsetName(bytes, kMinimumConfidence))
        candidates << *detected;
    // The list always ends in windows-1252. With no named or detected charset, a Korean user's
    // list is ms949, then windows-1252. A name that appears twice only costs a second try.
    candidates << fallbackCharsetName() << QStringLiteral("windows-1252");
    for (const QString& name : candidates) {
        auto converter = fnd::CharsetConverter::create(name);
        if (!converter)
            continue;
        // Invalid bytes are substituted rather than refused, so a charset earlier in the list can
        // win even when some bytes do not fit it.
        auto text = converter->decode(bytes, fnd::CharsetConverter::OnInvalid::Substitute);
        if (text)
            return {*text, name};
    }
    return {QString::fromUtf8(bytes), QStringLiteral("utf-8")};
}

} // namespace DocumentContent
