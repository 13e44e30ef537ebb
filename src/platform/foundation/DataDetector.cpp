/*
 * Finds links, phone numbers and street addresses in text and returns them as ranges with their
 * data. matchesInString runs the wanted detectors one after the other into a single list, whose
 * order is the precedence, then drops items that overlap one already kept, and sorts the rest by
 * position. Links come from a regular expression whose hits are trimmed and then checked by
 * parsing, phone numbers from libphonenumber, and addresses from a pattern compiled once and
 * shared by all calls.
 */
#include "platform/foundation/DataDetector.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/RegularExpression.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <algorithm>
#include <optional>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

namespace fnd {

namespace {

// Each alternative is one way of writing a street address. The pattern is read with comments and
// white space ignored, so literal blanks are written as \s.
constexpr auto kStreetAddressPattern = uR"(
  # A house number, then up to four words of a street name, then an English street type:
  # "1 Infinite Loop", "221B Baker Street", "350 5th Ave.", "10 Downing St".
  \b \d{1,6} [a-z]? (?: [-/] \d{1,4} )? ,? \s+
  (?: (?! (?: am | pm | a\.m\. | p\.m\. | o'clock ) \b ) [\p{L}\d'.\-]+ \s+ ){0,4}
  (?: street | st | avenue | ave | road | rd | boulevard | blvd | drive | dr | lane | ln | way
    | court | ct | place | pl | square | sq | parkway | pkwy | highway | hwy | terrace | ter
    | circle | cir | loop | trail | trl | crescent | close | row | alley | plaza | expressway
    | freeway | pike | mews | grove | gardens | walk )
  \b \.?
|
  # A German, Dutch or Nordic street name, then the house number: "Hauptstraße 5",
  # "Berliner Str. 12", "Am Weg 3a", "Keizersgracht 123", "Storgatan 7".
  \b (?: \p{L}{2,} (?: straße | strasse | str\. | weg | gasse | platz | allee | damm | ufer | chaussee
                    | gracht | straat | laan | plein | kade | vej | gade | gatan | vägen | veien | gata )
       | \p{L}+ \s+ (?: straße | strasse | str\. | weg | gasse | platz | allee | damm | ufer ) )
  \s* \d{1,5} (?: \s? [a-z] )? \b
|
  # A house number, then a French street type and the name: "10 rue de Rivoli", "5 bis avenue Foch".
  \b \d{1,5} (?: \s? (?: bis | ter ) )? ,? \s+
  (?: rue | avenue | boulevard | bd | place | chemin | allée | impasse | quai | cours | route )
  \s+ \p{L} [\p{L}'\-]*
|
  # A Romance street type and name, then the house number: "Via Roma 10", "Calle Mayor, 5",
  # "Avenida da Liberdade 110".
  \b (?: calle | avenida | paseo | carrer | rua | via | viale | piazza | piazzale | corso | largo | vicolo )
  \s+ (?: [\p{L}'.\-]+ \s+ ){0,2} [\p{L}'.\-]+ ,? \s+ (?: n [º°o.] \s* )? \d{1,5} \b
|
  # A post-office box: "P.O. Box 42", "PO Box 1234".
  \b p \.? \s? o \.? \s+ box \s+ \d+
)";

// The static is initialized once, on first use, and C++ makes that step thread-safe. If the
// pattern does not compile, the empty result is kept as well, and address detection finds nothing
// from then on.
const std::optional<RegularExpression>& streetAddressExpression() {
    static const std::optional<RegularExpression> expression = [] {
        RegularExpression::Options options;
        options.caseInsensitive = true;
        // The pattern depends on this option: without it, its line breaks, indentation and #
        // comments would have to match literally.
        options.allowCommentsAndWhitespace = true;
        auto created = RegularExpression::create(QString::fromUtf16(kStreetAddressPattern), options);
        return created.ok() ? std::optional<RegularExpression>(std::move(created.value())) : std::nullopt;
    }();
    return expression;
}

// How many candidates libphonenumber may try before giving up on a text.
constexpr int kPhoneNumberMaxTries = 1000;

// A link's text without what ends the sentence around it: trailing punctuation, quotes, and
// closing brackets that open nowhere inside the link.
qsizetype trimmedLinkLength(QStringView link) {
    qsizetype length = link.size();
    // Takes one character off the end per round, so mixed endings come off in any order. For
    // "x_(y))." the dot goes first; then one "(" stands against two ")", so a bracket goes; then
    // the counts are equal and "x_(y)" stays.
    while (length > 0) {
        const QChar last = link[length - 1];
        if (QStringView(u".,;:!?'\"*").contains(last)) {
            --length;
            continue;
        }
        const auto closingOf = [](QChar c) -> QChar {
            return c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : QChar();
        };
        const QChar opening = closingOf(last);
        // Counts are taken in what is left after earlier trimming, not in the whole link. A null
        // `opening` means the last character is no closing bracket, which ends the loop.
        if (!opening.isNull() && link.left(length).count(opening) < link.left(length).count(last)) {
            --length;
            continue;
        }
        break;
    }
    return length;
}

void appendLinks(const QString& text, std::vector<TextCheckingResult>& results) {
    // Web links are tried before mail addresses at each position. The lookbehinds stop a match
    // from starting in the middle of a word or of a longer address, and the Unicode option makes
    // \w cover letters beyond ASCII there. The web part runs on to the next blank, angle bracket
    // or double quote, which is why its end needs trimming afterwards.
    static const QRegularExpression candidate(
        QStringLiteral(R"((?<![\w@.\-])(?:(?:https?|ftp)://|www\.)[^\s<>"]+|)"
                       R"((?<![\w.+\-])[A-Za-z0-9._%+\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)"
                       R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,63}\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (const auto& match : candidate.globalMatch(text)) {
        const QStringView found = QStringView(text).mid(match.capturedStart(), match.capturedLength());
        const qsizetype length = trimmedLinkLength(found);
        if (length == 0)
            continue;
        const QString written = found.left(length).toString();
        QString address = written;
        // Text written without a scheme gets one so that it can be parsed as a URL. `written`
        // itself is left as it was.
        if (written.contains(u'@') && !written.contains(u"://"))
            address = QStringLiteral("mailto:") + written;
        else if (written.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            address = QStringLiteral("http://") + written;
        const QUrl parsed(address, QUrl::StrictMode);
        // A mailto URL keeps its address in the path and has no host, so the host test applies to
        // the other schemes only.
        if (!parsed.isValid() || (parsed.scheme() != u"mailto" && parsed.host().isEmpty()))
            continue;
        auto url = Url::fromString(QString::fromUtf8(parsed.toEncoded()));
        if (!url)
            continue;
        TextCheckingResult result;
        result.resultType = TextCheckingResult::Type::Link;
        // The range covers the trimmed text as written; a scheme added above is in the URL but
        // does not count towards the length.
        result.range = Range{match.capturedStart(), length};
        result.url = std::move(*url);
        results.push_back(std::move(result));
    }
}

void appendPhoneNumbers(const QString& text, std::vector<TextCheckingResult>& results) {
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;
    QString region = Locale::current().countryCode().toUpper();
    // Anything but a two-letter country code, an empty one included, falls back to US. The region
    // decides how numbers without an international prefix are read.
    if (region.size() != 2)
        region = QStringLiteral("US");
    const std::string utf8 = text.toStdString();
    // VALID leniency drops digit groups that are not valid numbers, and the limit on tries keeps
    // text full of near misses from taking too long.
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), utf8, region.toStdString(),
                               PhoneNumberMatcher::VALID, kPhoneNumberMaxTries);
    qsizetype searchFrom = 0;
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        // The matcher counts in UTF-8 bytes: the number is found again in the text as written.
        const QString written = QString::fromStdString(match.raw_string());
        // A byte offset would be wrong after any non-ASCII text: "é" takes two bytes in UTF-8 but
        // one unit in a QString.
        const qsizetype at = text.indexOf(written, searchFrom);
        if (written.isEmpty() || at < 0)
            continue;
        // Searching on from behind the last number gives a number that occurs twice two different
        // ranges.
        searchFrom = at + written.size();
        TextCheckingResult result;
        result.resultType = TextCheckingResult::Type::PhoneNumber;
        result.range = Range{at, written.size()};
        result.phoneNumber = written;
        results.push_back(std::move(result));
    }
}

} // namespace

std::vector<TextCheckingResult> DataDetector::matchesInString(const QString& text, quint64 types) {
    // Each type is a single bit, so `types` may combine several; bits of other kinds are ignored.
    const auto wanted = [types](TextCheckingResult::Type type) { return (types & quint64(type)) != 0; };
    // In order of precedence: an item overlapping one found before it is dropped.
    std::vector<TextCheckingResult> found;
    if (wanted(TextCheckingResult::Type::Link))
        appendLinks(text, found);
    if (wanted(TextCheckingResult::Type::PhoneNumber))
        appendPhoneNumbers(text, found);
    if (wanted(TextCheckingResult::Type::Address)) {
        // The ranges index `text` directly, so the street component below is the matched text
        // unchanged.
        for (const Range& range : streetAddressRanges(text)) {
            TextCheckingResult result;
            result.resultType = TextCheckingResult::Type::Address;
            result.range = range;
            result.addressComponents.insert(QString::fromUtf16(kTextCheckingStreetKey),
                                            text.mid(range.location, range.length));
            found.push_back(std::move(result));
        }
    }
    std::vector<TextCheckingResult> results;
    // Candidates are tested only against items already kept, so one that was dropped does not
    // block others.
    for (auto& candidate : found) {
        const bool overlaps =
            std::any_of(results.begin(), results.end(), [&](const TextCheckingResult& kept) {
                // Ranges are half-open, so items that merely touch are both kept. A kept 0 to 5
                // and a candidate 3 to 7 overlap, as 3 < 5 and 0 < 7; a candidate 5 to 8 does not,
                // as 5 < 5 is false.
                return candidate.range.location < kept.range.location + kept.range.length &&
                       kept.range.location < candidate.range.location + candidate.range.length;
            });
        if (!overlaps)
            results.push_back(std::move(candidate));
    }
    // Sorting has to wait until overlaps are settled, because until then the order of the list
    // carries the precedence of the kinds.
    std::sort(results.begin(), results.end(), [](const TextCheckingResult& a, const TextCheckingResult& b) {
        return a.range.location < b.range.location;
    });
    return results;
}

QList<Range> DataDetector::streetAddressRanges(const QString& text) {
    QList<Range> ranges;
    const auto& expression = streetAddressExpression();
    // Both an empty text and a pattern that could not be compiled give an empty list, so callers
    // cannot tell them apart from a text without addresses.
    if (!expression || text.isEmpty())
        return ranges;
    for (const auto& match : expression->matches(text))
        ranges.append(match.range());
    return ranges;
}

} // namespace fnd
