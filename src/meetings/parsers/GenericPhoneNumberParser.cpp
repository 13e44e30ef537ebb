/*
 * Turns invitation text into grouped, dialable phone numbers in one pass. The access-code table is
 * tried first, because its result, promptSequence and conferenceCode, goes into each number's URL
 * and also tells which digit runs are the code and not a phone number. A broad pattern then yields
 * candidates, which are checked against their surroundings, split into number and extension, and
 * filed by calling code in a per-country list or in the "other" list. The enumeration, count and
 * single-number methods only read those lists, so they have something to report once parsing has
 * run.
 */
#include "meetings/parsers/GenericPhoneNumberParser.h"

#include "platform/foundation/Bundle.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
// One of the digit sets an extension may be written in: ASCII, fullwidth, Arabic-Indic and extended
// Arabic-Indic digits.
const QString kExtensionDigit = uR"([0-9\uFF10-\uFF19\u0660-\u0669\u06F0-\u06F9])"_s;

// Calling code and region, in this order; a later pair for the same code is the one in force. +61 is
// Australia's (the Christmas and Cocos Islands, which share it, are not named for it).
constexpr auto kCountryPairs =
    u"93 AF;355 AL;213 DZ;376 AD;244 AO;672 AQ;54 AR;374 AM;297 AW;61 AU;43 AT;994 AZ;973 BH;880 BD;375 BY;"
    u"32 BE;501 BZ;229 BJ;975 BT;591 BO;387 BA;267 BW;55 BR;673 BN;359 BG;226 BF;95 MM;257 BI;855 KH;237 CM;"
    u"238 CV;236 CF;235 TD;56 CL;86 CN;57 CO;269 KM;682 CK;506 CR;385 HR;53 CU;357 CY;420 CZ;"
    u"243 CD;45 DK;253 DJ;593 EC;20 EG;503 SV;240 GQ;291 ER;372 EE;251 ET;500 FK;298 FO;679 FJ;358 FI;33 FR;"
    u"689 PF;241 GA;220 GM;970 ;995 GE;49 DE;233 GH;350 GI;30 GR;299 GL;502 GT;224 GN;245 GW;592 GY;509 HT;"
    u"39 VA;504 HN;852 HK;36 HU;354 IS;91 IN;62 ID;98 IR;964 IQ;353 IE;44 UK;972 IL;39 IT;225 CI;81 JP;962 "
    u"JO;"
    u"7 KZ;254 KE;686 KI;381 ;965 KW;996 KG;856 LA;371 LV;961 LB;266 LS;231 LR;218 LY;423 LI;370 LT;352 LU;"
    u"853 MO;389 MK;261 MG;265 MW;60 MY;960 MV;223 ML;356 MT;692 MH;222 MR;230 MU;262 YT;52 MX;691 FM;373 MD;"
    u"377 MC;976 MN;382 ME;212 MA;258 MZ;264 NA;674 NR;977 NP;31 NL;599 AN;687 NC;64 NZ;505 NI;227 NE;234 NG;"
    u"683 NU;672 ;850 KP;47 NO;968 OM;92 PK;680 PW;507 PA;675 PG;595 PY;51 PE;63 PH;870 PN;48 PL;351 PT;974 "
    u"QA;"
    u"242 CG;40 RO;7 RU;250 RW;590 BL;290 SH;508 PM;685 WS;378 SM;239 ST;966 SA;221 SN;381 RS;248 SC;232 SL;"
    u"65 SG;421 SK;386 SI;677 SB;252 SO;27 ZA;82 KR;34 ES;94 LK;249 SD;597 SR;268 SZ;46 SE;41 CH;963 SY;886 "
    u"TW;"
    u"992 TJ;255 TZ;66 TH;670 TL;228 TG;690 TK;676 TO;216 TN;90 TR;993 TM;688 TV;256 UG;380 UA;971 AE;44 GB;"
    u"598 UY;998 UZ;678 VU;58 VE;84 VN;681 WF;970 ;967 YE;260 ZM;263 ZW;1 North America";

// Looked up only after calling code 1 has been recognised, so "506 CA" here does not clash with
// "506 CR" above. Codes listed twice, such as 867, carry the same region both times.
constexpr auto kNorthAmericaPairs = u"684 AS;264 AI;268 AG;242 BS;246 BB;441 BM;284 VG;403 CA;780 CA;250 "
                                    u"CA;604 CA;778 CA;204 CA;506 CA;709 CA;"
                                    u"867 CA;902 CA;867 CA;289 CA;416 CA;519 CA;613 CA;647 CA;705 CA;807 "
                                    u"CA;905 CA;902 CA;418 CA;450 CA;514 CA;"
                                    u"819 CA;306 CA;867 CA;345 KY;767 DM;809 DO;473 GD;671 GU;876 JM;664 "
                                    u"MS;670 MP;787 PR;939 PR;869 KN;758 LC;"
                                    u"599 MF;784 VC;868 TT;649 TC;340 VI";

// Must be spelled exactly like the name in the last pair of kCountryPairs: addPhoneNumber compares
// the two to decide whether to split by area code. If they differed, +1 numbers would all stay in
// one group.
const QString kNorthAmerica = u"North America"_s;

// Splits at ";" and then at the first space, so a name may itself hold spaces ("1 North America"),
// and "970 " gives an empty name.
QHash<QString, QString> pairTable(const char16_t* pairs) {
    QHash<QString, QString> table;
    for (const QStringView pair : QStringView(pairs).split(u';')) {
        const qsizetype space = pair.indexOf(u' ');
        // insert replaces an earlier value, which is what makes the order of the pairs matter: 44
        // is first UK and ends as GB, 39 goes from VA to IT, and 7 from KZ to RU.
        table.insert(pair.left(space).toString(), pair.mid(space + 1).toString());
    }
    return table;
}

// For patterns fixed in the code, where failing to compile is a programming mistake and not a
// condition to handle. Patterns that vary by locale go through cachedPattern, which reports
// failure.
fnd::RegularExpression compiledOrDie(const QString& pattern, fnd::RegularExpression::Options options) {
    auto compiled = fnd::RegularExpression::create(pattern, options);
    Q_ASSERT(compiled);
    return *compiled;
}

// The two class-wide caches of compiled patterns, by locale identifier, shared between threads.
struct PatternCache {
    // Guards both maps; hold it for each lookup or insertion in either.
    std::mutex mutex;
    std::map<QString, fnd::RegularExpression> phone;
    std::map<QString, fnd::RegularExpression> full;
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
PatternCache& patternCache() {
    static PatternCache cache;
    return cache;
}

// `which` selects the map. Only the locale identifier is the key, so the pattern passed for one
// map must depend on nothing but the locale; otherwise a stored expression for a different pattern
// would be returned. A pattern that does not compile gives nullopt and is not remembered, so the
// next call tries again.
std::optional<fnd::RegularExpression>
cachedPattern(std::map<QString, fnd::RegularExpression> PatternCache::*which, const fnd::Locale& locale,
              const QString& pattern) {
    const QString key = locale.identifier();
    PatternCache& cache = patternCache();
    // A locale without an identifier cannot be told from another such locale, so its pattern is
    // compiled on each call and not stored.
    if (!key.isEmpty()) {
        std::lock_guard lock(cache.mutex);
        const auto found = (cache.*which).find(key);
        if (found != (cache.*which).end())
            return found->second;
    }
    // Compiled outside the lock so that other threads are not held up. Two threads may both miss
    // and compile the same pattern; insert_or_assign then simply stores an equivalent expression
    // again.
    auto compiled = fnd::RegularExpression::create(pattern, {.caseInsensitive = true});
    if (!compiled)
        return std::nullopt;
    if (!key.isEmpty()) {
        std::lock_guard lock(cache.mutex);
        (cache.*which).insert_or_assign(key, *compiled);
    }
    return *compiled;
}

// A group that took no part in the match gives a null text; group 0 is the whole match.
QString capturedText(const QString& text, const fnd::RegularExpression::Match& match, qsizetype group) {
    const fnd::Range range = match.rangeAt(group);
    return range.isFound() ? text.mid(range.location, range.length) : QString();
}
} // namespace

// ---- GenericPhoneNumber --------------------------------------------------------------------------

GenericPhoneNumber::GenericPhoneNumber(const QString& phoneNumber, const QString& promptSequence,
                                       const QString& extension)
    : extension(extension) {
    // The order of these steps matters. White space goes first so that "( 0 )" also becomes "(0)",
    // and "(0)" goes before the reduction to phone characters, which would drop the brackets and
    // leave the 0 in the number. "+49 (0) 30 1234567" becomes "+49(0)301234567", then
    // "+49301234567".
    QString text = StringUtils::stringByRemovingSpacesTabsAndNewLines(phoneNumber);
    text.remove(u"(0)"_s);
    label = StringUtils::phoneCharactersOnlyString(text);
    QString dial = label;
    // An extension such as ",,123456789#" already enters a code, so the prompt sequence is left
    // out and the code is not dialled twice. With ",,4321#" it is appended, since four digits do
    // not count as an access code.
    if (extension.isEmpty() || !matchLikelyAccessCodeForText(extension))
        dial += promptSequence;
    url = u"tel://"_s + dial;
}

bool GenericPhoneNumber::matchLikelyAccessCodeForText(const QString& text) {
    return GenericPhoneNumberParser::accessCodeMatchRegEx().firstMatch(text).has_value();
}

std::optional<fnd::Url> GenericPhoneNumber::dialUrlWithPhoneNumber(const QString& urlString,
                                                                   const QString& extension) {
    QString text = urlString;
    if (!extension.isEmpty() && !text.contains(extension))
        text += extension.contains(u',') ? extension : u",,,"_s + extension;
    return fnd::Url::fromString(text);
}

std::optional<fnd::Url> GenericPhoneNumber::dialUrl() const {
    return dialUrlWithPhoneNumber(url, extension);
}

// ---- Patterns ------------------------------------------------------------------------------------

QString GenericPhoneNumberParser::separatorPatternString(const fnd::Locale& locale) {
    // The slash is placed inside the character class, which the first literal leaves open and the
    // last one closes.
    const QString slash = LocaleUtils::isSlashValidPhoneNumberSeparatorForLocale(locale) ? u"/"_s : QString();
    // Matches one separator: a single character of the class, a bracket with a few blanks around
    // it, or up to ten blanks. [^\S\r\n] means white space other than CR and LF, which keeps a
    // number from running on into the next line. The whole is one non-capturing group, so callers
    // can put a quantifier after it without shifting group numbers.
    return uR"((?:[\-\\\u2010-\u2015\u2212\u30FC\uFF0D-\uFF0F  \u00AD\u200B\u2060\u3000()\uFF08\uFF09\uFF3B\uFF3D.\[\])"_s +
           slash +
           uR"(~\u2053\u223C\uFF5E]| \([^\S\r\n]{0,2}|[^\S\r\n]{0,2}\)[^\S\r\n]{0,10}| \uFF08|\uFF09 {0,10}|[^\S\r\n]{1,10}))"_s;
}

// Three forms are accepted: ";ext=" with up to ten digits; a marker such as "ext", "x", "#", ","
// or "passcode" with up to ten digits and an optional "#"; or blanks or hyphens with up to five
// digits, where the closing "#" is required because no marker tells them from the rest of the
// number.
QString GenericPhoneNumberParser::extensionPatternString() {
    return uR"((?:;ext=()"_s + kExtensionDigit +
           uR"({1,10})|[  \t,]*((?:e?xt(?:ensi(?:o|\u00F3|\u00F3))?n?|\uFF45?\uFF58\uFF54\uFF4E?|[,x\uFF58X#\uFF03~\uFF5E]|int|anexo|\uFF49\uFF4E\uFF54)|(passcode)|(HC)|(PC)|;)[:\.\uFF0E]?[  \t,-]*()"_s +
           kExtensionDigit + uR"({1,10})#?|[- ]+()"_s + kExtensionDigit + uR"({1,5})#))"_s;
}

// An optional prefix ("+" and one to three digits, "*", or digits and a hyphen) is followed by 7
// to 15 digits, each with at most one separator before it. Prefix digits are not part of that
// count: "+49 30 1234567" is the prefix "+49 " and nine digits. Taking "*" into the match lets
// parseMeetingText recognise and drop such numbers. The outer brackets make the whole number one
// group, which the full pattern relies on.
QString GenericPhoneNumberParser::phoneNumberPatternStringForLocale(const fnd::Locale& locale) {
    return uR"((([+\uFF0B][0-9]{1,3}[^\S\r\n]{0,10}|\*|[0-9]+[^\S\r\n]{0,10}-[^\S\r\n]{0,10})?(?:)"_s +
           separatorPatternString(locale) + uR"(?[0-9]){7,15}))"_s;
}

std::optional<fnd::RegularExpression>
GenericPhoneNumberParser::phoneNumberRegExForLocale(const fnd::Locale& locale) {
    return cachedPattern(&PatternCache::phone, locale, phoneNumberPatternStringForLocale(locale));
}

// The "+" repeats the number's outer group, so one match may span several digit runs, and the
// extension after them is optional. parseMeetingText therefore searches each match again for the
// number and the extension separately.
std::optional<fnd::RegularExpression>
GenericPhoneNumberParser::fullPhoneNumberRegExForLocale(const fnd::Locale& locale) {
    return cachedPattern(&PatternCache::full, locale,
                         phoneNumberPatternStringForLocale(locale) + u"+("_s + extensionPatternString() +
                             u"?)"_s);
}

const fnd::RegularExpression& GenericPhoneNumberParser::extensionNumberRegEx() {
    static const fnd::RegularExpression pattern =
        compiledOrDie(extensionPatternString(), {.caseInsensitive = true});
    return pattern;
}

// Both the commas and the closing "#" are required: ",123456#" matches, while "123456#" and
// ",12345#" do not.
const fnd::RegularExpression& GenericPhoneNumberParser::accessCodeMatchRegEx() {
    static const fnd::RegularExpression pattern = compiledOrDie(u",+[0-9]{6,}#"_s, {});
    return pattern;
}

// Takes as many as three digits, even when the calling code is shorter and the area code follows
// directly: "+4930" gives "+493". addPhoneNumber shortens the result until it finds a known code.
const fnd::RegularExpression& GenericPhoneNumberParser::countryCodeRegEx() {
    static const fnd::RegularExpression pattern =
        compiledOrDie(uR"([+\uFF0B][0-9]{1,3}\s{0,10})"_s, {.caseInsensitive = true});
    return pattern;
}

// Built on the first call and unchanged afterwards, so the returned reference stays valid until
// the program ends.
const QHash<QString, QString>& GenericPhoneNumberParser::codeMapping() {
    static const QHash<QString, QString> table = pairTable(kCountryPairs);
    return table;
}

const QHash<QString, QString>& GenericPhoneNumberParser::northAmericaMapping() {
    static const QHash<QString, QString> table = pairTable(kNorthAmericaPairs);
    return table;
}

// The order decides which wording wins, as the search ignores case and the looser rows would also
// match text meant for the stricter ones. "Attendee access code: 123 456 78" fits its own row and
// also "Code:"; coming first, its own row supplies the longer sequence ",,,12345678#,,,,,#". Each
// detect pattern must hold the code in group 1.
std::vector<GenericPhoneNumberParser::AccessCodePattern> GenericPhoneNumberParser::accessCodeAndPattern() {
    const QString separator = separatorPatternString(fnd::Locale::current());
    // "%@" has two meanings in this table: in a detect pattern it is the place for the separator,
    // filled in here, and in a format it is the place for the code, filled in by
    // promptSequenceForMeetingText. The separator gets no quantifier, so one is required between
    // the digit blocks.
    auto withSeparator = [&separator](QString pattern) { return pattern.replace(u"%@"_s, separator); };
    return {
        {uR"(Access Code *:\s*([0-9]{3}-[0-9]{3}-[0-9]{3}))"_s, u",,,%@,,,#"_s},
        {uR"(Parlane ID *:\s*([0-9]{3}-[0-9]{3}-[0-9]{3}))"_s, u",,,%@,,,#"_s},
        {uR"(Meeting ID *:\s*([0-9]{3}-[0-9]{3}-[0-9]{3}))"_s, u",,,%@,,,#"_s},
        {uR"(P[L|2]N *[:-]? *\s*([0-9]{3}-[0-9]{3}-[0-9]{3}))"_s, u",,,%@,,,#"_s},
        {uR"(P[L|2]N *[:-]? *\s*([0-9]{9}))"_s, u",,,%@,,,#"_s},
        {withSeparator(uR"(Attendee access code:\s*([0-9]{3}%@[0-9]{3}%@[0-9]{2}))"_s), u",,,%@#,,,,,#"_s},
        {withSeparator(uR"(Access code: ([0-9]{3}%@[0-9]{3}%@[0-9]{3}))"_s), u",,,%@#"_s},
        {withSeparator(uR"(Code:\s*([0-9]{1,4}%@[0-9]{1,4}%@[0-9]{1,4}))"_s), u",,,%@#"_s},
        {withSeparator(uR"(Meeting Number:?\s*([0-9]{3}%@[0-9]{3}%@[0-9]{3}))"_s), u",,,%@#"_s},
        {uR"((?:Conference ID:) ([0-9][ \-0-9]*))"_s, u",,%@#"_s},
        {uR"(PC:?\s*([0-9]{6,10}))"_s, u",,,%@#"_s},
        {uR"(Passcode:?\s*([0-9]{6,10}))"_s, u",,,%@#"_s},
    };
}

// ---- Parsing -------------------------------------------------------------------------------------

std::unique_ptr<GenericPhoneNumberParser> GenericPhoneNumberParser::parseTextBody(const QString& text) {
    // A text with an access code but no phone number also gives null.
    auto parser = std::make_unique<GenericPhoneNumberParser>();
    parser->parseMeetingText(text);
    if (parser->phoneNumberCount() == 0)
        return nullptr;
    return parser;
}

QString GenericPhoneNumberParser::conferenceCodeFromMeetingText(const QString& text,
                                                                const QString& detectPattern) {
    // The pattern is compiled on each call. White space in the table's patterns may include line
    // breaks, so a code on the line below "Passcode:" is found too.
    const auto pattern = fnd::RegularExpression::create(
        detectPattern, {.caseInsensitive = true, .dotMatchesLineSeparators = true});
    if (!pattern)
        return {};
    const auto match = pattern->firstMatch(text);
    if (!match)
        return {};
    // Reduces the code to what is dialled: "123-456-789" becomes "123456789".
    return StringUtils::digitOnlyString(capturedText(text, *match, 1));
}

QString GenericPhoneNumberParser::promptSequenceForMeetingText(const QString& text,
                                                               const AccessCodePattern& entry) {
    // Overwritten on each call, and set to null when the entry does not match. A caller that tries
    // several entries must stop at the first hit or it loses the code again.
    conferenceCode = conferenceCodeFromMeetingText(text, entry.detect);
    if (conferenceCode.isNull())
        return {};
    // Works on a copy, as replace changes the text it is called on. ",,,%@,,,#" with 123456789
    // becomes ",,,123456789,,,#".
    return QString(entry.format).replace(u"%@"_s, conferenceCode);
}

// Keeps out digit runs that are part of something longer, such as "id=5551234567" or
// "5551234567abc". A match at the very start or end of the text needs no neighbour on that side.
bool GenericPhoneNumberParser::validatePhoneNumberInRange(const QString& text, fnd::Range range) {
    const qsizetype start = range.location;
    if (start > 0 && start <= text.size()) {
        auto apart = [](QChar c) { return c.isSpace() || c == u':'; };
        // The match may begin with its own separator: in "Call 555 123 4567" it starts at the
        // blank, and the character before that is the "l". The first character is therefore tested
        // as well as the one before it.
        const bool atStart = start < text.size() && apart(text.at(start));
        if (!atStart && !apart(text.at(start - 1)))
            return false;
    }
    const qsizetype end = range.end();
    if (end >= text.size())
        return true;
    // A "," or "#" is allowed here because pauses and codes may follow a number directly.
    const QChar after = text.at(end);
    return after.isSpace() || after == u',' || after == u'#';
}

void GenericPhoneNumberParser::parseMeetingText(const QString& fullText) {
    const QString text = fullText.left(kMaximumSearchLength);
    localePhoneNumbers_.clear();
    promptSequence = QString();
    for (const AccessCodePattern& entry : accessCodeAndPattern()) {
        // Stopping at the first hit also keeps conferenceCode, which one more call would
        // overwrite.
        if (!promptSequence.isNull())
            break;
        promptSequence = promptSequenceForMeetingText(text, entry);
    }

    const fnd::Locale locale = fnd::Locale::current();
    const std::optional<fnd::RegularExpression> full = fullPhoneNumberRegExForLocale(locale);
    const std::optional<fnd::RegularExpression> phone = phoneNumberRegExForLocale(locale);
    // Without both patterns no numbers are collected, but the prompt sequence and the code found
    // above remain set.
    if (!full || !phone)
        return;
    // Each search goes on from the end of the last match, whether that one was taken or not.
    const QList<fnd::RegularExpression::Match> matches = full->matches(text);
    // The limit counts matches, including those that are then rejected.
    for (qsizetype i = 0; i < matches.size() && i < kMaximumCandidates; ++i) {
        const fnd::Range range = matches.at(i).range();
        if (!validatePhoneNumberInRange(text, range))
            continue;
        const QString candidate = text.mid(range.location, range.length);
        const auto phoneMatch = phone->firstMatch(candidate);
        const auto extensionMatch = extensionNumberRegEx().firstMatch(candidate);
        // The digits of the whole candidate, extension included, are what the code and the
        // excluded number are compared with. "Meeting ID: 123-456-789" also looks like a
        // nine-digit phone number and is dropped here because it equals conferenceCode.
        const QString digits = StringUtils::digitOnlyString(candidate);
        const bool skipped = (!conferenceCode.isNull() && digits == conferenceCode) ||
                             candidate.contains(u'*') ||
                             (!excludeNumber_.isEmpty() && digits == excludeNumber_);
        if (!skipped && phoneMatch)
            addPhoneNumber(capturedText(candidate, *phoneMatch, 0),
                           extensionMatch ? capturedText(candidate, *extensionMatch, 0) : QString());
    }
}

// Creates the group when it is missing. The reference points into the hash and may become invalid
// when another group is inserted, so use it at once.
std::vector<GenericPhoneNumber>& GenericPhoneNumberParser::localeArrayWithKey(const QString& key) {
    auto found = localePhoneNumbers_.find(key);
    if (found == localePhoneNumbers_.end()) {
        found = localePhoneNumbers_.insert(key, {});
        if (!localeOrder_.contains(key)) {
            // The device's own country goes to the front; the others keep the order in which they
            // were first seen.
            if (key == LocaleUtils::currentCountryCode())
                localeOrder_.prepend(key);
            else
                localeOrder_.append(key);
        }
    }
    return *found;
}

void GenericPhoneNumberParser::addPhoneNumber(const QString& phonePart, const QString& extensionPart) {
    // Stays unset when no calling code is recognised, which sends the number to
    // otherPhoneNumbers_. An empty name, as for +970, still counts as a key and gets a group.
    std::optional<QString> key;
    if (const auto match = countryCodeRegEx().firstMatch(phonePart)) {
        const fnd::Range range = match->range();
        // Tries the longest code first and drops one character at a time. "+4930 1234567" matches
        // as "+493"; 493 is unknown, 49 is DE.
        for (qsizetype length = range.length; length >= 1 && !key; --length) {
            const QString code = StringUtils::digitOnlyString(phonePart.mid(range.location, length));
            const auto found = codeMapping().constFind(code);
            if (found != codeMapping().constEnd())
                key = *found;
        }
    }
    if (key && *key == kNorthAmerica) {
        const QString digits = StringUtils::digitOnlyString(phonePart);
        // Skips the leading 1 and reads the area code: 14165550100 gives 416, which is CA, and
        // 15551234567 gives 555, which is not listed and so becomes US. With fewer than four
        // digits there is no full area code and the key is cleared.
        key = digits.size() >= 4 ? northAmericaMapping().value(digits.mid(1, 3), u"US"_s)
                                 : std::optional<QString>();
    }
    const QString extension =
        extensionPart.isEmpty() ? QString() : StringUtils::phoneCharactersOnlyString(extensionPart);
    GenericPhoneNumber number(phonePart, promptSequence, extension.isEmpty() ? QString() : extension);
    std::vector<GenericPhoneNumber>& list = key ? localeArrayWithKey(*key) : otherPhoneNumbers_;
    // Numbers count as equal when their URLs are, so "+1 555 123 4567" and "+1-555-123-4567" are
    // listed once, with the extension of the first. Only the number's own group is searched.
    for (const GenericPhoneNumber& existing : list) {
        if (existing.url == number.url)
            return;
    }
    list.push_back(std::move(number));
}

// Set this before parseMeetingText, since numbers already listed are not removed. Punctuation does
// not matter but the digits must agree in full: "555-123-4567" excludes "(555) 123 4567", not "+1
// 555 123 4567".
void GenericPhoneNumberParser::setExcludeNumber(const QString& number) {
    excludeNumber_ = StringUtils::digitOnlyString(number);
}

// ---- Reading the groups --------------------------------------------------------------------------

QString GenericPhoneNumberParser::convertKeyToLabel(const QString& key) {
    // Keys of any other length, including the empty one, are not region codes to look up.
    if (key.size() != 2)
        return u""_s;
    return fnd::Locale::current().localizedStringForCountryCode(key);
}

QHash<QString, QString> GenericPhoneNumberParser::localeLabels() const {
    QHash<QString, QString> labels;
    for (const QString& key : localeOrder_)
        labels.insert(key, convertKeyToLabel(key));
    return labels;
}

void GenericPhoneNumberParser::enumeratePhoneNumberLocalesUsingBlock(
    const std::function<void(const QString& key, const QString& label, bool& stop)>& block) const {
    if (!block)
        return;
    bool stop = false;
    for (const QString& key : localeOrder_) {
        block(key, convertKeyToLabel(key), stop);
        if (stop)
            break;
    }
    if (!otherPhoneNumbers_.empty()) {
        // The block needs a flag to write to, but nothing follows this call, so its value is not
        // read.
        bool ignored = false;
        block(QString(), localeOrder_.isEmpty() ? u""_s : fnd::localized(u"Other"_s), ignored);
    }
}

void GenericPhoneNumberParser::enumeratePhoneNumbersInLocale(
    const QString& key, const std::function<void(const GenericPhoneNumber&, bool& stop)>& block) const {
    if (!block)
        return;
    const std::vector<GenericPhoneNumber>* list = &otherPhoneNumbers_;
    // Tests for null and not for empty, because an empty key can name a real group. An unknown key
    // ends here without calling the block.
    if (!key.isNull()) {
        const auto found = localePhoneNumbers_.constFind(key);
        if (found == localePhoneNumbers_.constEnd())
            return;
        // Points into the parser's own storage, so the block must not parse or add numbers on this
        // parser while the loop runs.
        list = &*found;
    }
    bool stop = false;
    for (const GenericPhoneNumber& number : *list) {
        block(number, stop);
        if (stop)
            break;
    }
}

std::size_t GenericPhoneNumberParser::phoneNumberCount() const {
    std::size_t count = otherPhoneNumbers_.size();
    for (const auto& list : localePhoneNumbers_)
        count += list.size();
    return count;
}

std::optional<GenericPhoneNumber> GenericPhoneNumberParser::singlePhoneNumber() const {
    // With exactly one number in total, it is either in the "other" list or in one country group,
    // so the first one found below is the right one.
    if (phoneNumberCount() != 1)
        return std::nullopt;
    if (!otherPhoneNumbers_.empty())
        return otherPhoneNumbers_.front();
    for (const QString& key : localeOrder_) {
        const auto found = localePhoneNumbers_.constFind(key);
        if (found != localePhoneNumbers_.constEnd() && !found->empty())
            return found->front();
    }
    return std::nullopt;
}

// A null promptSequence adds nothing. The joined text is parsed anew, so the result is empty if it
// does not form a URL.
std::optional<fnd::Url> GenericPhoneNumberParser::attachePromptToURL(const fnd::Url& url) const {
    return fnd::Url::fromString(url.absoluteString() + promptSequence);
}
