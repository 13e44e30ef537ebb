#include "mail/BodyItem.h"

#include "activesync/elements/AirSyncParser.h"
#include "mail/MessageItem.h"
#include "util/StringHTMLString.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// White space as QChar::isSpace has it; printable ASCII, most of a text, is told by one comparison.
bool isSpaceChar(QChar c) {
    return static_cast<char16_t>(c.unicode() - 0x21) >= 0x5e && c.isSpace();
}

#if defined(__SSE2__)
// The eight characters at `from` copied to `to` (both have room for them), and how many of them,
// from the first on, are printable ASCII (a run's characters, none of them white space).
int copyPrintableAscii8(const QChar* from, QChar* to) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), units);
    // unit - 0x21 below 0x5e, unsigned: compared signed with the sign bit flipped on both sides.
    const __m128i flipped =
        _mm_xor_si128(_mm_sub_epi16(units, _mm_set1_epi16(0x21)), _mm_set1_epi16(static_cast<short>(0x8000)));
    const __m128i printable = _mm_cmplt_epi16(flipped, _mm_set1_epi16(static_cast<short>(0x5e - 0x8000)));
    return std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable))) / 2;
}
#endif

// Named entities a body's text commonly holds, besides numeric ones.
QString decodedEntity(const QString& name) {
    static const QHash<QString, QString> entities = {
        {u"amp"_s, u"&"_s},        {u"lt"_s, u"<"_s},         {u"gt"_s, u">"_s},
        {u"quot"_s, u"\""_s},      {u"apos"_s, u"'"_s},       {u"nbsp"_s, u" "_s},
        {u"ndash"_s, u"\u2013"_s}, {u"mdash"_s, u"\u2014"_s}, {u"hellip"_s, u"\u2026"_s},
        {u"copy"_s, u"\u00A9"_s},  {u"reg"_s, u"\u00AE"_s},   {u"euro"_s, u"\u20AC"_s},
        {u"lsquo"_s, u"\u2018"_s}, {u"rsquo"_s, u"\u2019"_s}, {u"ldquo"_s, u"\u201C"_s},
        {u"rdquo"_s, u"\u201D"_s},
    };
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x"_s, Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                        : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t codePoint = code;
            return QString::fromUcs4(&codePoint, 1);
        }
        return {};
    }
    return entities.value(name);
}

} // namespace

BodyItemPtr BodyItem::createFromHtml(const QString& html, const store::ManagedObjectContextPtr& context) {
    auto body = insertInManagedObjectContext(context);
    if (body)
        body->setBodyAsHtmlWithContent(html);
    return body;
}

BodyItemPtr BodyItem::createFromText(const QString& text, const store::ManagedObjectContextPtr& context) {
    auto body = insertInManagedObjectContext(context);
    if (body)
        body->setBodyAsTextWithContent(text);
    return body;
}

BodyItemPtr BodyItem::createFromActiveSyncBody(const AirSyncBodyParser& parsed,
                                               const store::ManagedObjectContextPtr& context) {
    auto body = insertInManagedObjectContext(context);
    if (!body)
        return nullptr;
    body->setBodyTypeValue(static_cast<qint32>(parsed.type.value_or(BodyTypePlainText)));
    if (parsed.type == BodyTypeMime)
        body->setMimeBody(parsed.data);
    else
        body->setBody(parsed.data);
    body->setPreview(parsed.preview);
    body->setIsTruncatedValue(parsed.truncated.value_or(false));
    body->setEstimatedDataSizeValue(static_cast<qint32>(parsed.estimatedDataSize.value_or(0)));
    return body;
}

void BodyItem::setBodyAsHtmlWithContent(const QString& html) {
    setBody(html);
    setBodyTypeValue(BodyTypeHtml);
}

void BodyItem::setBodyAsTextWithContent(const QString& text) {
    setBody(text);
    setBodyTypeValue(BodyTypePlainText);
}

void BodyItem::setBodyFromBodyItem(const BodyItem& other) {
    setBody(other.body());
    setBodyType(other.bodyType());
    setMimeBody(other.mimeBody());
}

BodyItemPtr BodyItem::copyInContext(const store::ManagedObjectContextPtr& context) const {
    auto copy = insertInManagedObjectContext(context);
    if (!copy)
        return nullptr;
    copy->setBodyFromBodyItem(*this);
    copy->setPreview(_BodyItem::preview());
    copy->setIsTruncated(isTruncated());
    copy->setEstimatedDataSize(estimatedDataSize());
    return copy;
}

QString BodyItem::preview() const {
    const QString stored = _BodyItem::preview();
    if (!stored.isEmpty())
        return stored;
    return previewOfText(bodyAsText());
}

QString BodyItem::previewOfText(QStringView text) {
    // The text simplified (white space trimmed, runs of it one space) and cut, made only as far as
    // the cut: a body of any length costs no more than its first few hundred characters. Runs of
    // characters without white space are copied as they are read (printable ASCII eight at a time)
    // into a buffer of the largest size the text can reach (one character past the cut).
    QString preview(kPreviewLength + 1, Qt::Uninitialized);
    QChar* const buffer = preview.data();
    qsizetype size = 0;
    bool pendingSpace = false;
    const QChar* p = text.begin();
    const QChar* const end = text.end();
    while (p != end && size <= kPreviewLength) {
        if (isSpaceChar(*p)) {
            pendingSpace = size > 0;
            ++p;
            continue;
        }
        if (pendingSpace) {
            buffer[size++] = u' ';
            pendingSpace = false;
        }
        const qsizetype room = kPreviewLength + 1 - size;
        const QChar* const stop = end - p > room ? p + room : end;
        QChar* out = buffer + size;
#if defined(__SSE2__)
        // Printable ASCII, most of a run, eight characters at a time (the buffer has room for
        // them: it holds `room` more).
        while (stop - p >= 8) {
            const int copied = copyPrintableAscii8(p, out);
            p += copied;
            out += copied;
            if (copied < 8)
                break;
        }
#endif
        while (p != stop && !isSpaceChar(*p))
            *out++ = *p++;
        size = out - buffer;
    }
    if (size > kPreviewLength) {
        size = kPreviewLength;
        if (buffer[size - 1].isHighSurrogate())
            --size;
    }
    preview.truncate(size);
    return preview;
}

QString BodyItem::bodyAsHtml() const {
    return htmlForBody(body(), bodyTypeValue());
}

QString BodyItem::htmlForBody(const QString& body, qint32 type) {
    if (type == BodyTypeHtml || type == BodyTypeMime)
        return body;
    QString escaped = body.toHtmlEscaped();
    escaped.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    escaped = StringHTMLString::convertURLToLinks(escaped);
    escaped.replace(u"\n"_s, u"<br>"_s);
    return u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>"
           u"<div dir=\"auto\" class=\"PlainText\">"_s +
           escaped + u"</div></body></html>"_s;
}

QString BodyItem::bodyAsText() const {
    const qint32 type = bodyTypeValue();
    if (type != BodyTypeHtml && type != BodyTypeMime)
        return body();
    return textFromHtml(body());
}

QString BodyItem::textFromHtml(const QString& html) {
    static const QRegularExpression invisible(u"<(script|style|head)\\b[^>]*>.*?</\\1\\s*>"_s,
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(u"<(br|/p|/div|/tr|/li|/h[1-6])\\b[^>]*>"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(u"<[^>]*>"_s);
    static const QRegularExpression entity(u"&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"_s);
    QString text = html;
    text.remove(invisible);
    text.replace(breaks, u"\n"_s);
    text.remove(tags);
    QString decoded;
    decoded.reserve(text.size());
    qsizetype last = 0;
    for (const auto& match : entity.globalMatch(text)) {
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        const QString value = decodedEntity(match.captured(1));
        decoded += value.isNull() ? match.captured() : value;
        last = match.capturedEnd();
    }
    decoded += QStringView(text).mid(last);
    return decoded;
}
