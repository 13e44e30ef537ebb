#include "util/StringUtils.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Collation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/SafeFileName.h"
#include "platform/foundation/Transliterator.h"
#include "platform/foundation/Url.h"
#include "util/CharacterSetEmail.h"
#include "util/StringUtilsPrivate.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace StringUtils {

namespace detail {

std::optional<fnd::RegularExpression> compilePattern(const QString& pattern,
                                                     fnd::RegularExpressionOptions options) {
    auto compiled = fnd::RegularExpression::create(pattern, options);
    if (!compiled.ok()) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid regular expression %@: %@", pattern, compiled.error().description());
        return std::nullopt;
    }
    return std::move(compiled).value();
}

QString removeMatches(const QString& text, const std::optional<fnd::RegularExpression>& expression) {
    if (!expression || text.isEmpty())
        return text;
    return expression->stringByReplacingMatches(text, QString());
}

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString pathExtension(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    const QStringView name = QStringView(path).mid(slash + 1, end - slash - 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1).toString();
}

QString deletingPathExtension(const QString& path) {
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return path;
    const qsizetype dot = path.lastIndexOf(u'.' + extension);
    return path.left(dot);
}

} // namespace detail

using detail::compilePattern;
using detail::removeMatches;

namespace {

bool equalsAnyIgnoringCase(const QString& text, std::initializer_list<QStringView> words) {
    return std::any_of(words.begin(), words.end(), [&](QStringView word) {
        return fnd::caseInsensitiveCompare(text, word.toString()) == fnd::ComparisonResult::Same;
    });
}

// The code point starting at `index` and the number of UTF-16 units it takes.
char32_t codePointAt(const QString& text, qsizetype index, qsizetype* units) {
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    }
    *units = 1;
    return c.unicode();
}

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t codePoint) {
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QStringList splitAtSpacesAndTabs(const QString& text) {
    QStringList pieces;
    QString current;
    for (QChar c : text) {
        if (detail::isSpaceOrTab(c)) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    pieces.append(current);
    return pieces;
}

} // namespace

// ---- Tests and comparisons -------------------------------------------------------------------------

bool isCaseInsensitiveEqualToString(const QString& text, const QString& other) {
    return fnd::caseInsensitiveCompare(text, other) == fnd::ComparisonResult::Same;
}

bool hasCaseInsensitivePrefix(const QString& text, const QString& prefix) {
    return fnd::rangeOfString(text, prefix, {.caseInsensitive = true, .anchored = true}).isFound();
}

bool contains(const QString& text, const QString& other) {
    return fnd::rangeOfString(text, other).isFound();
}

bool containsCaseInsensitive(const QString& text, const QString& other) {
    return fnd::rangeOfString(text, other, {.caseInsensitive = true}).isFound();
}

bool isEmailAddress(const QString& text) {
    return text.contains(u'@');
}

bool greaterThanVersion(const QString& text, const QString& version) {
    return fnd::compareStrings(text, version, {.numeric = true}) == fnd::ComparisonResult::Descending;
}

bool lessThanVersion(const QString& text, const QString& version) {
    return fnd::compareStrings(text, version, {.numeric = true}) == fnd::ComparisonResult::Ascending;
}

bool isDecimalNumber(const QString& text) {
    thread_local const fnd::NumberFormatter formatter(fnd::NumberFormatter::Style::Decimal);
    return formatter.numberFromString(text).has_value();
}

bool hasCaseInsensitiveFileExtension(const QString& text, const QString& extension) {
    return isCaseInsensitiveEqualToString(detail::pathExtension(text), extension);
}

bool onlyLatinCharacters(const QString& text) {
    static const auto nonLatin = compilePattern(QStringLiteral("\\P{latin}"), {});
    return nonLatin && !nonLatin->firstMatch(text).has_value();
}

bool isVCardExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"vcf", u"vcard"});
}
bool isSupportedCertificateExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"pfx", u"p12"});
}
bool isXlsExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"xls", u"xlsx"});
}
bool isDocExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"doc", u"docx"});
}
bool isPptExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"ppt", u"pptx"});
}
bool isAiExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"ai"});
}
bool isAudioExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"audio"});
}
bool isPngExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"png"});
}
bool isDataExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"Data"});
}
bool isEmailExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"eml"});
}
bool isMovieExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"movie"});
}
bool isPdfExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"pdf"});
}
bool isPsdExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"psd"});
}
bool isTextExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"txt"});
}
bool isZipExtension(const QString& text) {
    return equalsAnyIgnoringCase(text, {u"zip"});
}

bool hasZipFileExtension(const QString& text) {
    return hasCaseInsensitiveFileExtension(text, QStringLiteral("zip"));
}

qint64 integerValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// ---- Cleaning ----------------------------------------------------------------------------------------

QString stringFromBOOL(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString stringOrEmptyString(const QString& text) {
    return text.isEmpty() ? QStringLiteral("") : text;
}

QString trim(const QString& text) {
    return text.trimmed();
}

QString stringByTrimmingLeadingWhitespace(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && detail::isSpaceOrTab(text.at(start)))
        ++start;
    return text.mid(start);
}

QString stringByStrippingCaseInsensitivePrefix(const QString& text, const QString& prefix) {
    const fnd::Range match = fnd::rangeOfString(text, prefix, {.caseInsensitive = true, .anchored = true});
    return match.isFound() ? text.mid(match.end()) : text;
}

QString digitOnlyString(const QString& text) {
    static const auto pattern = compilePattern(QStringLiteral("[^0-9]"), {});
    return removeMatches(text, pattern);
}

QString phoneCharactersOnlyString(const QString& text) {
    static const auto pattern = compilePattern(QStringLiteral("[^0-9,+\\*#]"), {});
    return removeMatches(text, pattern);
}

QString stringByRemovingSpacesTabsAndNewLines(const QString& text) {
    static const auto pattern = compilePattern(QStringLiteral("\\s+"), {});
    return removeMatches(text, pattern);
}

QString stringByRemovingEmailPrefixes(const QString& text) {
    static const auto pattern =
        compilePattern(QStringLiteral(R"(^(([\[\(] *)?\b(RE|AW|FWD?) *([-:;)\]][ :;\])-]*|$)|\]+ *)+)"),
                       {.caseInsensitive = true});
    return removeMatches(text, pattern);
}

QString stringByRemovingEmailDecorations(const QString& text) {
    static const auto pattern =
        compilePattern(QStringLiteral(R"(([\[\(] *)?\b(RE|AW|FWD?) *([-:;)\]][ :;\])-]*|$)|\]+ *$)"),
                       {.caseInsensitive = true});
    return removeMatches(text, pattern);
}

QString stringByRemovingScriptTagsInHtmlString(const QString& text) {
    static const auto pattern = compilePattern(QStringLiteral("<script[^>]*>.*?</script>"),
                                               {.caseInsensitive = true, .dotMatchesLineSeparators = true});
    return removeMatches(text, pattern);
}

QString stripPostFix(const QString& text) {
    // Parenthesised text goes wherever it stands ("Anna (Sales) Smith").
    static const auto parenthesised = compilePattern(QStringLiteral(R"(\([^\(]*\))"), {});
    // Suffix words only at the end, each a whole word after the name: "Jr" in "Srinivas" or the
    // "L" of "PAUL" is no suffix. A run of them goes together ("John Smith Jr. III").
    static const auto suffixes = compilePattern(
        QStringLiteral(R"((?<=[\s,])(?:(?:[SsJj][Rr]\.?|[IVXL]+|[0-9]+)(?=[\s,]|$)[\s,]*)+$)"), {});
    return removeMatches(removeMatches(trim(text), parenthesised), suffixes);
}

QString stringAsDialableNumber(const QString& text) {
    static const QString dialable = QStringLiteral("+*#0123456789-+(),;");
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (dialable.contains(c))
            result.append(c);
    }
    return result;
}

QString removeLastDottedElement(const QString& text) {
    QStringList parts = text.split(u'.');
    parts.removeLast();
    return parts.join(u'.');
}

std::optional<QString> domainFromEmailAddress(const QString& text) {
    const QString address = trim(text).toLower();
    const qsizetype at = address.indexOf(u'@');
    if (at < 0 || at >= address.size() - 1)
        return std::nullopt;
    return address.mid(at + 1);
}

// ---- URL query -----------------------------------------------------------------------------------------

std::optional<QString> stringByDecodingURLFormat(const QString& text) {
    QString spaced = text;
    spaced.replace(u'+', u' ');
    return fnd::percentDecode(spaced);
}

QMap<QString, QStringList> dictionaryFromUrlQueryString(const QString& text) {
    QMap<QString, QStringList> result;
    for (const fnd::UrlQueryItem& item : fnd::splitQuery(text)) {
        if (!item.value)
            continue;
        // The value ends at a further "=", if any.
        const auto name = stringByDecodingURLFormat(item.name);
        const auto value = stringByDecodingURLFormat(item.value->section(u'=', 0, 0));
        if (!name || !value)
            continue;
        result[*name].append(*value);
    }
    return result;
}

// ---- Names and initials -------------------------------------------------------------------------------

QString firstName(const QString& text) {
    QString part = text;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        part = comma == text.size() - 1 ? text.left(comma) : text.mid(comma + 1);
    QString name = trim(trim(part).split(u' ').constFirst());
    const QString& quotes = CharacterSetEmail::quoteCharacterSet();
    if (name.size() > 1 && quotes.contains(name.front()))
        name.remove(0, 1);
    if (name.size() > 1 && quotes.contains(name.back()))
        name.chop(1);
    return name;
}

std::optional<QString> lastName(const QString& text) {
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        return text.left(comma);
    const QStringList pieces = trim(text).split(u' ');
    if (pieces.size() < 2)
        return std::nullopt;
    const qsizetype firstAt = text.indexOf(pieces.constFirst());
    return text.mid(std::min(firstAt + pieces.constFirst().size() + 1, text.size()));
}

QString initial(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t codePoint = codePointAt(text, i, &units);
        if (isAlphanumeric(codePoint))
            return text.mid(i, units).toUpper();
        i += units;
    }
    return QString();
}

QString groupInitial(const QString& text) {
    return u'#' + initial(text);
}

std::optional<QString> initials(const QString& text) {
    QString result;
    if (text.startsWith(u'#')) {
        result = groupInitial(text);
    } else {
        QStringList words = splitAtSpacesAndTabs(stripPostFix(text));
        words.removeAll(QString());
        if (!words.isEmpty()) {
            result = initial(words.constFirst());
            if (words.size() >= 2)
                result += initial(words.constLast());
        }
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QString convertToPinyinSearchName(const QString& text) {
    QString spaced;
    QString joined;
    bool anyRun = false;
    qsizetype runStart = -1;
    // Adds the run that ends at `end`; false when a transform fails.
    auto takeRun = [&](qsizetype end, bool atEnd) {
        anyRun = true;
        auto latin = fnd::Transliterator::transform(text.mid(runStart, end - runStart),
                                                    QString::fromUtf16(fnd::Transliterator::kHanToLatin));
        if (!latin.ok())
            return false;
        auto plain = fnd::Transliterator::transform(
            latin.value(), QString::fromUtf16(fnd::Transliterator::kStripDiacritics));
        if (!plain.ok())
            return false;
        QString withoutSpaces = plain.value();
        withoutSpaces.remove(u' ');
        spaced += plain.value();
        joined += withoutSpaces;
        if (!atEnd) {
            spaced += u' ';
            joined += u' ';
        }
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool chinese = c >= 0x4E00 && c <= 0x9FBF;
        if (chinese) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            if (!takeRun(i, false))
                return QString();
            runStart = -1;
        }
    }
    if (runStart >= 0 && !takeRun(text.size(), true))
        return QString();
    if (!anyRun || spaced.isEmpty())
        return QString();
    QString initialsLine;
    const QStringList syllables = spaced.split(u' ', Qt::SkipEmptyParts);
    for (const QString& syllable : syllables)
        initialsLine += syllable.front();
    return fnd::format(u"%@\n%@\n%@", spaced, joined, initialsLine);
}

// ---- Files and types -----------------------------------------------------------------------------------

std::optional<QString> getMimeType(const QString& extension) {
    if (isCaseInsensitiveEqualToString(extension, QStringLiteral("eml")))
        return QStringLiteral("application/eml");
    if (extension.isEmpty())
        return std::nullopt;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (types.isEmpty() || !types.constFirst().isValid())
        return std::nullopt;
    return types.constFirst().name();
}

qint64 getFileSize(const QString& path) {
    const auto attributes = fnd::FileManager::attributesOfItem(path);
    return attributes.ok() ? attributes->size : 0;
}

QString obfuscatedFileName(const QString& text) {
    QString name = fnd::safeFileName(text, QString());
    if (isDecimalNumber(fnd::fileNameExtension(name)))
        name = removeLastDottedElement(name);
    const QString extension = fnd::fileNameExtension(name);
    const QString uuid = fnd::createUuidString();
    return extension.isEmpty() ? uuid : fnd::format(u"%@.%@", uuid, extension);
}

// ---- HTML fragments ------------------------------------------------------------------------------------

QString stringForInnerHtml(const QString& text) {
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u'"', QStringLiteral("\\\""));
    result.replace(QStringLiteral("\n</span>"), QStringLiteral(" </span>"));
    result.remove(u'\n');
    result.remove(QChar(0x2028));
    result.remove(QChar(0x2029));
    return result;
}

QString stringByStrippingTagsForBlockReplacementString(const QString& text, const QString& blockReplacement) {
    if (!text.contains(u'<'))
        return text;
    QSet<QString> tags;
    for (qsizetype position = 0; position < text.size();) {
        const qsizetype open = text.indexOf(u'<', position);
        if (open < 0)
            break;
        qsizetype close = text.indexOf(u'>', open);
        if (close < 0)
            close = text.size();
        tags.insert(text.mid(open, close - open) + u'>');
        position = close;
    }
    // Longer tags first, so that a tag holding another one ("<x<b>" and "<b>") still goes whole.
    QStringList ordered(tags.begin(), tags.end());
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    static const QSet<QString> inlineTags = {
        QStringLiteral("<a>"),     QStringLiteral("</a>"),     QStringLiteral("<span>"),
        QStringLiteral("</span>"), QStringLiteral("<strong>"), QStringLiteral("</strong>"),
        QStringLiteral("<em>"),    QStringLiteral("</em>"),
    };
    QString result = text;
    for (const QString& tag : ordered)
        result.replace(tag, inlineTags.contains(tag) ? QString() : blockReplacement);
    return result;
}

QString stringbyReplacingInvalidContentIdWithValid(const QString& text, const QString& validContentId) {
    const QString marker = fnd::format(u"%@%@%@", QStringLiteral("<img src=\"cid:"), validContentId,
                                       QStringLiteral("\" border=\"0\" alt=\""));
    const fnd::Range markerRange = fnd::rangeOfString(text, marker, {.caseInsensitive = true});
    if (!markerRange.isFound())
        return text;
    const QString before = text.left(markerRange.location);
    const fnd::Range close = fnd::rangeOfString(text, QStringLiteral("\">"), {.caseInsensitive = true},
                                                {markerRange.end(), fnd::kNotFound});
    if (!close.isFound())
        return text;
    const QString fileName = text.mid(markerRange.end(), close.location - markerRange.end());
    const QString reference = fnd::format(u"cid:%@", detail::deletingPathExtension(fileName));
    const fnd::Range found = fnd::rangeOfString(before, reference, {.caseInsensitive = true});
    if (!found.isFound())
        return text;
    QString repaired = before;
    repaired.replace(found.location + 4, found.length - 4, validContentId);
    return repaired + text.mid(close.end());
}

// ---- Other ---------------------------------------------------------------------------------------------

QList<fnd::Range> matchesOfSubstring(const QString& text, const QString& substring) {
    QList<fnd::Range> ranges;
    if (substring.isEmpty())
        return ranges;
    for (qsizetype at = text.indexOf(substring); at >= 0;
         at = text.indexOf(substring, at + substring.size())) {
        const qsizetype after = at + substring.size();
        ranges.append({after, text.size() - after});
    }
    return ranges;
}

QString sha256Hash(const QString& text) {
    return fnd::sha256Hex(text.toUtf8());
}

} // namespace StringUtils
