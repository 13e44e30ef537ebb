/*
 * Rewrites HTML and plain text by finding ranges with regular expressions and splicing strings.
 * findTagRange is the base: stripViewPortMetaTag and headerAddText use it to locate the body tag,
 * which bounds the part they may change. Fixed patterns are compiled once into function-local
 * statics, and tag patterns go into a cache guarded by a mutex. The remaining functions are
 * independent passes over a text, in which the order of the replacements matters.
 */
#include "util/StringHTMLString.h"

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/StringFormat.h"
#include "util/StringUtils.h"
#include "util/StringUtilsPrivate.h"

#include <QtCore/QHash>
#include <mutex>

namespace StringHTMLString {

namespace {

using StringUtils::detail::compilePattern;

// The compiled "<tag[^>]*>" of each tag name asked for; a handful of names in all.
std::optional<fnd::RegularExpression> tagExpression(const QString& tag) {
    // The mutex guards both lookup and insertion, as callers on several threads share the cache. A
    // pattern that fails to compile is cached as nothing, so it is not tried again.
    static std::mutex mutex;
    static QHash<QString, std::optional<fnd::RegularExpression>> cache;
    const std::lock_guard lock(mutex);
    auto found = cache.constFind(tag);
    if (found == cache.cend())
        found = cache.insert(tag, compilePattern(fnd::format(u"<%@[^>]*>", tag), {.caseInsensitive = true}));
    // Returned by value: a reference into the hash could dangle once another thread inserts after
    // the lock is released.
    return *found;
}

const std::optional<fnd::RegularExpression>& commentExpression() {
    // An HTML comment, "<!--" to the first "-->" (blanks allowed around the dashes). Written so that
    // the engine never backtracks: the loop can only stop where "--" and ">" follow, and it is
    // possessive, so an unterminated comment is given up in one pass instead of trying every split.
    static const auto expression =
        compilePattern(QStringLiteral(R"(<!\s*--(?:[^\-]|-(?!-\s*>))*+--\s*>)"), {.caseInsensitive = true});
    return expression;
}

// `range` cut to the text: {start, end} positions.
std::pair<qsizetype, qsizetype> clampRange(const QString& text, fnd::Range range) {
    const qsizetype size = text.size();
    if (!range.isFound() || range.location > size)
        return {size, size};
    // Compares against the remaining size rather than adding first, so a very large length cannot
    // overflow. For a text of 10, location 4 and length 100 give {4, 10}.
    const qsizetype end = range.length > size - range.location ? size : range.location + range.length;
    return {range.location, end};
}

} // namespace

fnd::Range findTagRange(const QString& html, const QString& tag, fnd::Range range) {
    const auto expression = tagExpression(tag);
    if (!expression)
        return fnd::Range::notFound();
    auto [from, end] = clampRange(html, range);
    // Comments are collected only once a tag has matched, so a text without the tag costs one
    // search. They are taken from the whole text, since a comment may open before the range.
    std::optional<QList<fnd::RegularExpression::Match>> comments;
    qsizetype commentIndex = 0;
    while (from <= end) {
        const auto match = expression->firstMatch(html, {from, end - from});
        if (!match)
            return fnd::Range::notFound();
        const fnd::Range found = match->range();
        if (!comments)
            comments = commentExpression() ? commentExpression()->matches(html)
                                           : QList<fnd::RegularExpression::Match>();
        // Both lists run in ascending order, so the index only moves forward: comments that end
        // before this tag cannot hold a later one.
        while (commentIndex < comments->size() && comments->at(commentIndex).range().end() <= found.location)
            ++commentIndex;
        // In "<!-- <body> --><body>" the comment covers 0 to 15. The tag at 5 lies inside it, so
        // the search resumes at 11; the tag at 15 starts where the comment ends and is returned.
        if (commentIndex == comments->size() || comments->at(commentIndex).range().location > found.location)
            return found;
        // Inside a comment: go on after it.
        from = found.end();
    }
    return fnd::Range::notFound();
}

fnd::Range findTagRange(const QString& html, const QString& tag) {
    return findTagRange(html, tag, {0, html.size()});
}

QString stripViewPortMetaTag(const QString& html) {
    static const auto viewport =
        compilePattern(QStringLiteral(R"(<meta[^>]*name[ \r\n\t]*=[ \r\n\t]*"viewport"[^>]*>)"), {});
    if (!viewport)
        return html;
    const fnd::Range body = findTagRange(html, QStringLiteral("body"));
    const qsizetype limit = body.isFound() ? body.location : html.size();
    const QList<fnd::RegularExpression::Match> matches = viewport->matches(html);
    QString result = html;
    // Removed from last to first, so that the positions of the matches still to come, and the
    // limit measured on the original text, stay valid.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const fnd::Range tag = it->range();
        if (tag.location < limit)
            result.remove(tag.location, tag.length);
    }
    return result;
}

QString headerAddText(const QString& html, const QString& text) {
    // Stripping comes first because it shifts positions; the ranges below all refer to the
    // stripped text.
    QString result = stripViewPortMetaTag(html);
    const fnd::Range body = findTagRange(result, QStringLiteral("body"));
    const fnd::Range headArea{0, body.isFound() ? body.location : result.size()};

    // Must be tried before the plain head search, which would also match "<head/>" and put the
    // text after an element that is already closed.
    const fnd::Range selfClosing = findTagRange(result, QStringLiteral("head[^>]*/"), headArea);
    if (selfClosing.isFound()) {
        static const auto closingSlash = compilePattern(QStringLiteral("/[ \\t\\r\\n]*>"), {});
        const QString tag = result.mid(selfClosing.location, selfClosing.length);
        const auto slash = closingSlash ? closingSlash->firstMatch(tag) : std::nullopt;
        if (slash) {
            // "<head/>" is cut before its slash and closed again, giving "<head> TEXT </head>".
            const QString opening = tag.left(slash->range().location) + u'>';
            result.replace(selfClosing.location, selfClosing.length,
                           fnd::format(u"%@ %@ %@", opening, text, QStringLiteral("</head>")));
            return result;
        }
        // The "/" stands inside an attribute ("<head profile="http://...">"): an ordinary head tag.
    }

    const fnd::Range head = findTagRange(result, QStringLiteral("head"), headArea);
    if (head.isFound()) {
        result.replace(head.location, head.length,
                       fnd::format(u"%@ %@", result.mid(head.location, head.length), text));
        return result;
    }
    if (body.isFound()) {
        result.replace(body.location, body.length,
                       fnd::format(u"<head>%@</head>%@", text, result.mid(body.location, body.length)));
        return result;
    }
    return html;
}

QString replaceLineFeedWithBrakeTag(const QString& text) {
    QString result = text;
    // The two-character sequence must become a line feed first, so that the next replacement turns
    // it into a tag as well.
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    result.replace(u'\n', QStringLiteral("<br>"));
    return result;
}

QString convertURLToLinks(const QString& text) {
    static const auto link =
        compilePattern(QStringLiteral(R"((https?://[^\s<]*))"), {.caseInsensitive = true});
    if (!link)
        return text;
    const QList<fnd::RegularExpression::Match> matches = link->matches(text);
    if (matches.isEmpty())
        return text;
    QString result;
    qsizetype copied = 0;
    for (const auto& match : matches) {
        const fnd::Range range = match.range();
        QString url = text.mid(range.location, range.length);
        url.replace(u'"', QStringLiteral("&quot;"));
        // Copies the text between the previous link and this one as it stands; the tail after the
        // last link is added below.
        result += QStringView(text).mid(copied, range.location - copied);
        result += fnd::format(u"<a href=\"%@\">%@</a>", url, url);
        copied = range.end();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString convertTextToHTML(const QString& text) {
    QString result = text;
    // The ampersand goes first; later it would also escape the references added here, turning
    // "&lt;" into "&amp;lt;". Angle brackets likewise precede the "<br>" tags.
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    // The pair goes before the single characters, or one CR LF would give two breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    result.replace(u'\r', QStringLiteral("<br>"));
    result.replace(u'\n', QStringLiteral("<br>"));
    result.replace(u' ', QStringLiteral("&nbsp;"));
    return result;
}

QString replaceLineFeedWithDivTag(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString result;
    const QStringList lines = normalized.split(u'\n');
    for (const QString& line : lines) {
        // Trimming only decides whether the line is blank; a line with text keeps its surrounding
        // spaces. Empty parts count, so "a\n" gives a div for "a" and a blank one, and an empty
        // text gives one blank div.
        if (!StringUtils::trim(line).isEmpty())
            result += fnd::format(u"<div dir=\"auto\">%@</div>", line);
        else
            result += QStringLiteral("<div dir=\"auto\"><br/></div>");
    }
    return result;
}

// Decodes in a single pass and never rescans its output: "&amp;lt;" becomes "&lt;", not "<".
QString stringByDecodingHTMLEntities(const QString& text) {
    if (!text.contains(u'&'))
        return text;
    static const QHash<QString, char16_t> named{
        {QStringLiteral("amp"), u'&'},  {QStringLiteral("lt"), u'<'},    {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'}, {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), u'\u00a0'}};
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype end = text.at(i) == u'&' ? text.indexOf(u';', i + 1) : -1;
        // References are short: a ";" far away closes something else.
        if (end < 0 || end - i > 10) {
            result.append(text.at(i++));
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        // Zero marks an unresolved reference, which is why a numeric zero is not accepted below.
        char32_t code = 0;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            // "#xE9" is read as hex E9, 233. Missing digits or an overflowing number clear ok.
            const uint value = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        } else if (const auto it = named.constFind(name); it != named.constEnd()) {
            code = *it;
        }
        // Only the "&" is copied, so a reference further on is still found: "&x &amp;" gives "&x
        // &".
        if (!code) {
            result.append(text.at(i++));
            continue;
        }
        // A code point above 0xFFFF becomes a surrogate pair, two QChars.
        result.append(QString::fromUcs4(&code, 1));
        i = end + 1;
    }
    return result;
}

} // namespace StringHTMLString
