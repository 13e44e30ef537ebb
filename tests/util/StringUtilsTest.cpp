/*
 * Checks the text helpers of StringUtils by comparing their results with literal expected values,
 * from name splitting and HTML stripping to version comparison and integer parsing. Functions that
 * turn one text into another run through shared tables: a row holds the function, the input and
 * the answer, and a single parameterized body compares them. Functions with optional, boolean or
 * numeric results, or with several arguments, have tests of their own. No test hands anything on
 * to another, so they can run in any order or alone.
 */
#include "util/StringUtils.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "util/CharacterSetEmail.h"

#include <QtCore/QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace string_utils_test {

namespace {

using TextFunction = std::function<QString(const QString&)>;

// One row of the tables below. A std::function cannot tell which function it holds, so the name is
// carried beside it for failure messages. A bare pointer is enough for the name because the rows
// give it string literals, which live as long as the program.
struct TransformCase {
    const char* name;
    TextFunction function;
    QString input;
    QString expected;
};

// GoogleTest finds this overload through the argument's namespace and prints a row as
// name("input") instead of a dump of its bytes. It has to stay in the same namespace as
// TransformCase for that. toStdString encodes as UTF-8, so accented and Chinese inputs stay
// readable.
std::ostream& operator<<(std::ostream& os, const TransformCase& c) {
    return os << c.name << "(\"" << c.input.toStdString() << "\")";
}

// The empty fixture ties the row type to the one test body. Each table below is attached under its
// own prefix (Cleaning, Html and so on); a new table needs a new prefix, because the prefix
// becomes part of the test names.
class StringUtilsTransformTest : public testing::TestWithParam<TransformCase> {};

// Runs once for each row of each table. QString compares a null string equal to an empty one, so
// this checks the characters of the result and not whether it is null.
TEST_P(StringUtilsTransformTest, GivesExpectedText) {
    const TransformCase& c = GetParam();
    EXPECT_EQ(c.function(c.input), c.expected) << c;
}

// Without a length argument fromUtf16 reads up to the first zero unit, so a text with a NUL inside
// cannot be written as one literal; the file name row that needs one adds QChar(0) by hand.
// Characters outside the 16-bit range become two QChars.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

// digitOnlyString drops the plus that phoneCharactersOnlyString keeps along with commas, hash and
// star. stringAsDialableNumber also keeps parentheses, hyphens and semicolons but drops letters,
// blanks and dots, so the digits of "ext. 12" follow directly on "99". removeLastDottedElement
// cuts at the last dot: "a.b.c" gives "a.b", while "abc", which has no dot, gives an empty text
// and not itself. trim takes newlines and no-break spaces from both ends, but the leading trimmer
// stops at a newline, so "\n x" stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cleaning, StringUtilsTransformTest,
    testing::Values(
        TransformCase{"digitOnlyString", StringUtils::digitOnlyString, s(u"+1 (555) 010-9999"),
                      s(u"15550109999")},
        TransformCase{"phoneCharactersOnlyString", StringUtils::phoneCharactersOnlyString,
                      s(u"+1 (555) 010-9999,,12#* x"), s(u"+15550109999,,12#*")},
        TransformCase{"stringByRemovingSpacesTabsAndNewLines",
                      StringUtils::stringByRemovingSpacesTabsAndNewLines, s(u" a b\tc\nd\r\n e "),
                      s(u"abcde")},
        TransformCase{"stringAsDialableNumber", StringUtils::stringAsDialableNumber,
                      s(u"Tel: +1 (555) 010-99 ext. 12;3#*"), s(u"+1(555)010-9912;3#*")},
        TransformCase{"removeLastDottedElement", StringUtils::removeLastDottedElement, s(u"a.b.c"),
                      s(u"a.b")},
        TransformCase{"removeLastDottedElement", StringUtils::removeLastDottedElement, s(u"abc"), s(u"")},
        TransformCase{"removeLastDottedElement", StringUtils::removeLastDottedElement, s(u""), s(u"")},
        TransformCase{"removeLastDottedElement", StringUtils::removeLastDottedElement, s(u"a."), s(u"a")},
        TransformCase{"trim", StringUtils::trim, s(u"\n\t a b \u00a0\r\n"), s(u"a b")},
        TransformCase{"stringByTrimmingLeadingWhitespace", StringUtils::stringByTrimmingLeadingWhitespace,
                      s(u" \t\u00a0x \n"), s(u"x \n")},
        TransformCase{"stringByTrimmingLeadingWhitespace", StringUtils::stringByTrimmingLeadingWhitespace,
                      s(u"\n x"), s(u"\n x")},
        TransformCase{"stringOrEmptyString", StringUtils::stringOrEmptyString, QString(), s(u"")},
        TransformCase{"stringOrEmptyString", StringUtils::stringOrEmptyString, s(u"x"), s(u"x")}));

// The two functions differ in reach. The one for decorations removes markers in the middle too
// ("Budget RE: x" becomes "Budget x"), and also a final "FW" without a colon and closing brackets.
// The one for prefixes works at the start alone, so that text stays whole and "[RE: x]" keeps its
// last bracket. It repeats until no marker is left: "re: Fw: AW:x" loses three and ends as "x".
// "Are you there" and "Reply needed" contain the letters of a marker inside ordinary words and
// must not change.
INSTANTIATE_TEST_SUITE_P(
    SubjectMarkers, StringUtilsTransformTest,
    testing::Values(
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"RE: AW: Fwd: Budget"), s(u"Budget")},
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"Are you there"), s(u"Are you there")},
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"Budget RE: x"), s(u"Budget x")},
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"Hello FW"), s(u"Hello ")},
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"x]]"), s(u"x")},
        TransformCase{"stringByRemovingEmailDecorations", StringUtils::stringByRemovingEmailDecorations,
                      s(u"[Fwd: Plan]"), s(u"Plan")},
        TransformCase{"stringByRemovingEmailPrefixes", StringUtils::stringByRemovingEmailPrefixes,
                      s(u"[RE: x]"), s(u"x]")},
        TransformCase{"stringByRemovingEmailPrefixes", StringUtils::stringByRemovingEmailPrefixes,
                      s(u"Budget RE: x"), s(u"Budget RE: x")},
        TransformCase{"stringByRemovingEmailPrefixes", StringUtils::stringByRemovingEmailPrefixes,
                      s(u"re: Fw: AW:x"), s(u"x")},
        TransformCase{"stringByRemovingEmailPrefixes", StringUtils::stringByRemovingEmailPrefixes,
                      s(u"Reply needed"), s(u"Reply needed")}));

// A script element goes together with its content, whatever its case, attributes or line breaks.
// With two of them in one text each must be matched by itself: a match from the first opening tag
// to the last closing tag would swallow the "b" between them and give "ac". stringForInnerHtml
// escapes double quotes and backslashes and drops newlines, U+2028 and U+2029, except that the
// newline before "</span>" turns into a space.
INSTANTIATE_TEST_SUITE_P(
    Html, StringUtilsTransformTest,
    testing::Values(TransformCase{"stringByRemovingScriptTagsInHtmlString",
                                  StringUtils::stringByRemovingScriptTagsInHtmlString,
                                  s(u"<p>a</p><SCRIPT type=\"x\">\nalert(1)\n</script><p>b</p>"),
                                  s(u"<p>a</p><p>b</p>")},
                    TransformCase{"stringByRemovingScriptTagsInHtmlString",
                                  StringUtils::stringByRemovingScriptTagsInHtmlString,
                                  s(u"a<script>1</script>b<script>2</script>c"), s(u"abc")},
                    TransformCase{"stringForInnerHtml", StringUtils::stringForInnerHtml,
                                  s(u"say \"hi\"\\ now\nnext"), s(u"say \\\"hi\\\"\\\\ nownext")},
                    TransformCase{"stringForInnerHtml", StringUtils::stringForInnerHtml,
                                  s(u"a\n</span>b\u2028c\u2029d"), s(u"a </span>bcd")}));

// Name suffixes go only as whole words at the end of the name.
INSTANTIATE_TEST_SUITE_P(
    NameSuffixes, StringUtilsTransformTest,
    testing::Values(
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"John Smith Jr."), s(u"John Smith ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Louis XIV"), s(u"Louis ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Anna (Sales)"), s(u"Anna ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"  John Smith sr  "), s(u"John Smith ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"John Smith, Jr."), s(u"John Smith, ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"John Smith Jr. III"), s(u"John Smith ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"John Smith Jr. (Sales)"),
                      s(u"John Smith ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Bond 007"), s(u"Bond ")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Srinivas Rao"), s(u"Srinivas Rao")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Jrue Holiday"), s(u"Jrue Holiday")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"John Jr. Smith"), s(u"John Jr. Smith")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Rao Srinivas"), s(u"Rao Srinivas")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"JEAN PAUL"), s(u"JEAN PAUL")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Agent007"), s(u"Agent007")},
        TransformCase{"stripPostFix", StringUtils::stripPostFix, s(u"Jr."), s(u"Jr.")}));

// firstName prefers the text after a comma and falls back to the text before it when nothing
// follows, so "Smith," gives "Smith". Quotes around the word go, yet a lone apostrophe is returned
// rather than nothing. initial passes over leading blanks and hyphens, and "--" leaves it empty.
// It upper-cases beyond ASCII, and for U+20000 it must return both QChars of the pair, since one
// alone is half a character.
INSTANTIATE_TEST_SUITE_P(
    Names, StringUtilsTransformTest,
    testing::Values(TransformCase{"firstName", StringUtils::firstName, s(u"Smith, John"), s(u"John")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"Smith,"), s(u"Smith")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"  John  Smith"), s(u"John")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"'Bobby' Tables"), s(u"Bobby")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"\"Bobby\" Tables"), s(u"Bobby")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"J"), s(u"J")},
                    TransformCase{"firstName", StringUtils::firstName, s(u"'"), s(u"'")},
                    TransformCase{"initial", StringUtils::initial, s(u"  -x"), s(u"X")},
                    TransformCase{"initial", StringUtils::initial, s(u"élan"), s(u"É")},
                    TransformCase{"initial", StringUtils::initial, s(u"--"), s(u"")},
                    TransformCase{"initial", StringUtils::initial, s(u"\U00020000abc"), s(u"\U00020000")},
                    TransformCase{"groupInitial", StringUtils::groupInitial, s(u"team"), s(u"#T")}));

// With a comma the last name is the text before it; without one it is everything after the first
// word, so "John van Dyke" gives "van Dyke" and not "Dyke". A single word has no last name: the
// result is then nullopt, and a caller has to test for it before reading.
TEST(StringUtilsNamesTest, LastName) {
    EXPECT_EQ(StringUtils::lastName(s(u"Smith, John")), s(u"Smith"));
    EXPECT_EQ(StringUtils::lastName(s(u"John Smith")), s(u"Smith"));
    EXPECT_EQ(StringUtils::lastName(s(u"John van Dyke")), s(u"van Dyke"));
    EXPECT_EQ(StringUtils::lastName(s(u"John")), std::nullopt);
    EXPECT_EQ(StringUtils::lastName(QString()), std::nullopt);
}

// The initials come from the first and the last word that count. "smith john jr" loses its suffix
// and gives "SJ", in the order of the text. "Louis XIV" shrinks to one word and gives "L". In
// "anna maria (Sales) lopez" the words between the outer two add nothing, so the result is "AL".
// Opening quotes are passed over, and a leading hash is kept, as in "#T".
TEST(StringUtilsNamesTest, Initials) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {s(u"smith john jr"), s(u"SJ")}, {s(u"Madonna"), s(u"M")},
        {s(u"#team"), s(u"#T")},         {s(u""), std::nullopt},
        {s(u" \t "), std::nullopt},      {s(u"Srinivas Rao"), s(u"SR")},
        {s(u"Louis XIV"), s(u"L")},      {s(u"anna maria (Sales) lopez"), s(u"AL")},
        {s(u"'bob' o'neil"), s(u"BO")},
    };
    // Comparing optionals tells a missing result from an empty text, which the rows with blank
    // names depend on.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(StringUtils::initials(name), expected) << name.toStdString();
}

TEST(StringUtilsNamesTest, QuoteCharacterSetIsApostropheAndDoubleQuote) {
    const QString& quotes = CharacterSetEmail::quoteCharacterSet();
    // The size together with the two membership checks pins the set down exactly: a typographic
    // quote added to it would fail here.
    EXPECT_EQ(quotes.size(), 2);
    EXPECT_TRUE(quotes.contains(u'\''));
    EXPECT_TRUE(quotes.contains(u'"'));
    // The same address on a second call shows that one shared object is handed out, not a new one
    // for each call.
    EXPECT_EQ(&quotes, &CharacterSetEmail::quoteCharacterSet());
}

// The result has three lines to search in: the syllables set apart, the syllables joined within
// each run of Chinese characters, and their first letters. "张三 李四" has two runs, so its second
// line is "zhangsan lisi" with one blank, while the first line has three.
TEST(StringUtilsNamesTest, PinyinSearchName) {
    EXPECT_EQ(StringUtils::convertToPinyinSearchName(s(u"张三")), s(u"zhang san\nzhangsan\nzs"));
    EXPECT_EQ(StringUtils::convertToPinyinSearchName(s(u"张三 李四")),
              s(u"zhang san li si\nzhangsan lisi\nzsls"));
    // Latin letters only separate runs.
    EXPECT_EQ(StringUtils::convertToPinyinSearchName(s(u"a张b三")), s(u"zhang san\nzhang san\nzs"));
    // A name without Chinese characters gives an empty result and not the name itself, so a caller
    // who wants to search such names has to use the original text.
    EXPECT_EQ(StringUtils::convertToPinyinSearchName(s(u"John Smith")), s(u""));
    EXPECT_EQ(StringUtils::convertToPinyinSearchName(QString()), s(u""));
}

TEST(StringUtilsTestsTest, CaseInsensitiveTests) {
    EXPECT_TRUE(StringUtils::isCaseInsensitiveEqualToString(s(u"Hello"), s(u"hELLO")));
    EXPECT_FALSE(StringUtils::isCaseInsensitiveEqualToString(s(u"Hello"), s(u"Hell")));
    EXPECT_TRUE(StringUtils::hasCaseInsensitivePrefix(s(u"Re: x"), s(u"RE:")));
    EXPECT_FALSE(StringUtils::hasCaseInsensitivePrefix(s(u"x Re:"), s(u"re:")));
    // An empty prefix matches nothing here, unlike QString::startsWith, which answers true for it.
    // Replacing the helper by the Qt call would change this, and the same goes for contains with
    // an empty text below.
    EXPECT_FALSE(StringUtils::hasCaseInsensitivePrefix(s(u"x"), s(u"")));
    EXPECT_TRUE(StringUtils::contains(s(u"abc"), s(u"bc")));
    EXPECT_FALSE(StringUtils::contains(s(u"abc"), s(u"BC")));
    EXPECT_FALSE(StringUtils::contains(s(u"abc"), s(u"")));
    EXPECT_TRUE(StringUtils::containsCaseInsensitive(s(u"abc"), s(u"BC")));
    // An address needs no dot in its domain, and dots without an "@" do not make one.
    EXPECT_TRUE(StringUtils::isEmailAddress(s(u"a@b")));
    EXPECT_FALSE(StringUtils::isEmailAddress(s(u"mail.example.com")));
}

TEST(StringUtilsTestsTest, StrippingAPrefixRemovesTheCharactersItMatched) {
    // The blank belongs to the prefix and goes with it; with "re:" alone it would stay at the
    // front of the result.
    EXPECT_EQ(StringUtils::stringByStrippingCaseInsensitivePrefix(s(u"RE: hi"), s(u"re: ")), s(u"hi"));
    // Text without the prefix comes back whole, so the call needs no test beforehand.
    EXPECT_EQ(StringUtils::stringByStrippingCaseInsensitivePrefix(s(u"hi"), s(u"re:")), s(u"hi"));
    // "ß" folds to "ss": the seven characters of "STRASSE" go, not the six of the prefix.
    EXPECT_EQ(StringUtils::stringByStrippingCaseInsensitivePrefix(s(u"STRASSE x"), s(u"straße")), s(u" x"));
}

// The parts between the dots are compared as numbers. As plain text "10.2" would sort before "9.9"
// and "1.10" before "1.9", which is the opposite of what is expected here.
TEST(StringUtilsTestsTest, Versions) {
    EXPECT_TRUE(StringUtils::greaterThanVersion(s(u"10.2"), s(u"9.9")));
    EXPECT_TRUE(StringUtils::greaterThanVersion(s(u"1.10"), s(u"1.9")));
    EXPECT_FALSE(StringUtils::greaterThanVersion(s(u"1.9"), s(u"1.10")));
    EXPECT_TRUE(StringUtils::lessThanVersion(s(u"1.9"), s(u"1.10")));
    // Equal versions are neither greater nor less: both comparisons are strict, so "at least this
    // version" has to be written as not less than.
    EXPECT_FALSE(StringUtils::lessThanVersion(s(u"2.0"), s(u"2.0")));
    EXPECT_FALSE(StringUtils::greaterThanVersion(s(u"2.0"), s(u"2.0")));
}

// isDecimalNumber wants digits from start to end, so "12a" fails, whereas integerValue, tested at
// the end, would read 12 from such text. onlyLatinCharacters asks for letters of the Latin script,
// which is wider than ASCII ("é" passes) but leaves out blanks and digits.
TEST(StringUtilsTestsTest, DecimalNumbersAndLatinScript) {
    EXPECT_TRUE(StringUtils::isDecimalNumber(s(u"12")));
    EXPECT_FALSE(StringUtils::isDecimalNumber(s(u"12a")));
    EXPECT_FALSE(StringUtils::isDecimalNumber(s(u"")));
    EXPECT_FALSE(StringUtils::isDecimalNumber(s(u"pdf")));
    EXPECT_TRUE(StringUtils::onlyLatinCharacters(s(u"JS")));
    EXPECT_TRUE(StringUtils::onlyLatinCharacters(s(u"Jé")));
    EXPECT_FALSE(StringUtils::onlyLatinCharacters(s(u"J S")));
    EXPECT_FALSE(StringUtils::onlyLatinCharacters(s(u"J1")));
    EXPECT_FALSE(StringUtils::onlyLatinCharacters(s(u"张")));
}

// A row for yes-or-no questions: one predicate with the words it must accept and the words it must
// refuse. The name serves the failure message, as in TransformCase.
struct TypeWordCase {
    const char* name;
    std::function<bool(const QString&)> test;
    QStringList yes;
    QStringList no;
};

// All rows but the last ask about a bare word, without a dot or a file name: "pdf" passes and
// "x.pdf" does not. Some of the words are kinds rather than real extensions, so "audio" and
// "Movie" pass while "mp3" and "mov" fail. The last row takes a file name or a path instead, so
// "zip" alone fails, and so does ".zip", which has nothing before its dot.
TEST(StringUtilsTestsTest, FileTypeWordsCompareTheWholeTextIgnoringCase) {
    const TypeWordCase cases[] = {
        {"isVCardExtension",
         StringUtils::isVCardExtension,
         {s(u"vcf"), s(u"VCard")},
         {s(u"a.vcf"), s(u"vc")}},
        {"isSupportedCertificateExtension",
         StringUtils::isSupportedCertificateExtension,
         {s(u"PFX"), s(u"p12")},
         {s(u"pem")}},
        {"isXlsExtension", StringUtils::isXlsExtension, {s(u"xls"), s(u"XLSX")}, {s(u"xlsm")}},
        {"isDocExtension", StringUtils::isDocExtension, {s(u"doc"), s(u"Docx")}, {s(u"odt")}},
        {"isPptExtension", StringUtils::isPptExtension, {s(u"ppt"), s(u"pptx")}, {s(u"pps")}},
        {"isAiExtension", StringUtils::isAiExtension, {s(u"AI")}, {s(u"ai ")}},
        {"isAudioExtension", StringUtils::isAudioExtension, {s(u"audio")}, {s(u"mp3")}},
        {"isPngExtension", StringUtils::isPngExtension, {s(u"PNG")}, {s(u"jpg")}},
        {"isDataExtension", StringUtils::isDataExtension, {s(u"data"), s(u"Data")}, {s(u"dat")}},
        {"isEmailExtension", StringUtils::isEmailExtension, {s(u"eml")}, {s(u"msg")}},
        {"isMovieExtension", StringUtils::isMovieExtension, {s(u"Movie")}, {s(u"mov")}},
        {"isPdfExtension", StringUtils::isPdfExtension, {s(u"pdf")}, {s(u"x.pdf")}},
        {"isPsdExtension", StringUtils::isPsdExtension, {s(u"psd")}, {s(u"pdf")}},
        {"isTextExtension", StringUtils::isTextExtension, {s(u"TXT")}, {s(u"text")}},
        {"isZipExtension", StringUtils::isZipExtension, {s(u"zip")}, {s(u"gz")}},
        {"hasZipFileExtension",
         StringUtils::hasZipFileExtension,
         {s(u"Archive.ZIP"), s(u"/tmp/a.b.zip")},
         {s(u"zip"), s(u"a.zip.gz"), s(u".zip")}},
    };
    // The checks do not stop at a failure, so one run reports each wrong word, together with its
    // predicate.
    for (const auto& c : cases) {
        for (const QString& word : c.yes)
            EXPECT_TRUE(c.test(word)) << c.name << " " << word.toStdString();
        for (const QString& word : c.no)
            EXPECT_FALSE(c.test(word)) << c.name << " " << word.toStdString();
    }
    EXPECT_TRUE(StringUtils::hasCaseInsensitiveFileExtension(s(u"photo.JpG"), s(u"jpg")));
    // The part after the last dot decides, so this name counts as a txt file whatever stands
    // before.
    EXPECT_FALSE(StringUtils::hasCaseInsensitiveFileExtension(s(u"photo.jpg.txt"), s(u"jpg")));
}

TEST(StringUtilsCleaningTest, BooleansAndDomains) {
    EXPECT_EQ(StringUtils::stringFromBOOL(true), s(u"YES"));
    EXPECT_EQ(StringUtils::stringFromBOOL(false), s(u"NO"));
    // The blanks and the newline around the address go, and the domain is turned to lower case, so
    // results can be compared directly.
    EXPECT_EQ(StringUtils::domainFromEmailAddress(s(u"  John@Example.COM \n")), s(u"example.com"));
    // An empty domain counts as none and gives nullopt, just like text without any "@".
    EXPECT_EQ(StringUtils::domainFromEmailAddress(s(u"john@")), std::nullopt);
    EXPECT_EQ(StringUtils::domainFromEmailAddress(s(u"john")), std::nullopt);
    // The split is at the first "@", and everything after it is returned, further "@" signs
    // included.
    EXPECT_EQ(StringUtils::domainFromEmailAddress(s(u"a@b@c")), s(u"b@c"));
}

TEST(StringUtilsQueryTest, DecodingUrlFormat) {
    // The plus signs must become blanks before the percent codes are decoded. In the other order
    // "%2B" would first turn into a plus and then into a blank, giving "a b " instead of "a b+".
    EXPECT_EQ(StringUtils::stringByDecodingURLFormat(s(u"a+b%2B")), s(u"a b+"));
    EXPECT_EQ(StringUtils::stringByDecodingURLFormat(s(u"%E4%B8%AD")), s(u"中"));
    // A percent sign without two hex digits makes the whole call fail; it is not copied through as
    // text.
    EXPECT_EQ(StringUtils::stringByDecodingURLFormat(s(u"%zz")), std::nullopt);
    // The code itself is well formed, but the byte FF cannot occur in UTF-8, so the result is
    // nullopt rather than a text with a replacement character.
    EXPECT_EQ(StringUtils::stringByDecodingURLFormat(s(u"%FF")), std::nullopt);
}

TEST(StringUtilsQueryTest, DictionaryFromQuery) {
    const auto query = StringUtils::dictionaryFromUrlQueryString(s(u"ext=PNG&ext=GIF&id=a%20b&x"));
    // Four pairs give two keys: both "ext" values gather in one list, in their order in the query,
    // and "x" has no "=" and leaves no entry.
    EXPECT_EQ(query.size(), 2);
    EXPECT_EQ(query.value(s(u"ext")), (QStringList{s(u"PNG"), s(u"GIF")}));
    EXPECT_EQ(query.value(s(u"id")), QStringList{s(u"a b")});

    // Text after a second "=" is ignored; a pair that does not decode is left out.
    const auto other = StringUtils::dictionaryFromUrlQueryString(s(u"a=1=2&b=%ZZ&c+d=e+f&%FF=1"));
    // "%ZZ" spoils the value of one pair and "%FF" the key of another. Each costs its own pair and
    // not the whole query, which leaves "a" and "c d". Keys are decoded like values, so they must
    // be looked up in decoded form.
    EXPECT_EQ(other.size(), 2);
    EXPECT_EQ(other.value(s(u"a")), QStringList{s(u"1")});
    EXPECT_EQ(other.value(s(u"c d")), QStringList{s(u"e f")});
    EXPECT_TRUE(StringUtils::dictionaryFromUrlQueryString(QString()).isEmpty());
}

TEST(StringUtilsFilesTest, MimeTypes) {
    // The registered type for mail messages is message/rfc822, so a general MIME table would not
    // give this answer; the helper has to keep its own for "eml", in either case.
    EXPECT_EQ(StringUtils::getMimeType(s(u"eml")), s(u"application/eml"));
    EXPECT_EQ(StringUtils::getMimeType(s(u"EML")), s(u"application/eml"));
    EXPECT_EQ(StringUtils::getMimeType(s(u"png")), s(u"image/png"));
    EXPECT_EQ(StringUtils::getMimeType(s(u"pdf")), s(u"application/pdf"));
    EXPECT_EQ(StringUtils::getMimeType(s(u"txt")), s(u"text/plain"));
    // An unknown extension gives nullopt and no catch-all type, so a caller picks its own default.
    EXPECT_EQ(StringUtils::getMimeType(s(u"nosuchextension42")), std::nullopt);
    EXPECT_EQ(StringUtils::getMimeType(s(u"")), std::nullopt);
}

TEST(StringUtilsFilesTest, FileSize) {
    const QString path = fnd::Paths::join(fnd::Paths::temporaryDirectory(), s(u"five.bin"));
    // The test stops here if the file cannot be written, since the size check below would then
    // mean nothing.
    ASSERT_TRUE(fnd::FileManager::writeData(path, QByteArrayLiteral("12345")).ok());
    EXPECT_EQ(StringUtils::getFileSize(path), 5);
    // A missing file has size 0, so a result of 0 does not tell an absent file from an empty one.
    EXPECT_EQ(StringUtils::getFileSize(path + s(u".missing")), 0);
}

TEST(StringUtilsFilesTest, ObfuscatedFileNames) {
    // The pattern is tied to the start but not to the end, because an extension may follow. It
    // covers 36 characters, four of them hyphens, and accepts capital hex letters alone.
    static const QRegularExpression uuid(s(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    // A number at the end is not taken for the extension: "report.pdf.1" keeps ".pdf" and loses
    // ".1", which makes 36 + 4 characters.
    const QString numbered = StringUtils::obfuscatedFileName(s(u"report.pdf.1"));
    EXPECT_TRUE(uuid.match(numbered).hasMatch()) << numbered.toStdString();
    EXPECT_TRUE(numbered.endsWith(s(u".pdf"))) << numbered.toStdString();
    EXPECT_EQ(numbered.size(), 36 + 4);

    // Without a dot in the name there is no extension to keep, and the identifier stands alone.
    const QString bare = StringUtils::obfuscatedFileName(s(u"README"));
    EXPECT_EQ(bare.size(), 36);
    EXPECT_TRUE(uuid.match(bare).hasMatch());

    const QString photo = StringUtils::obfuscatedFileName(s(u"Secret plans.JPG"));
    // The extension keeps the case it had, while nothing of the name before it may show up in the
    // result.
    EXPECT_TRUE(photo.endsWith(s(u".JPG")));
    EXPECT_FALSE(photo.contains(s(u"Secret")));
    // The same input gives a different name on each call. The result cannot be worked out again
    // from the original name, so whoever needs the file later has to keep it.
    EXPECT_NE(StringUtils::obfuscatedFileName(s(u"a.txt")), StringUtils::obfuscatedFileName(s(u"a.txt")));

    // The extension kept is a safe one that fits: an over-long one is dropped, controls and path
    // separators in it do not reach the name.
    const std::pair<QString, QString> extensions[] = {
        {s(u"notes.") + QString(240, u'x'), QString()},
        {s(u"a.") + QString(32, u'e'), s(u".") + QString(32, u'e')},
        {s(u"report.exe\u202Efdp"), s(u".exefdp")},
        {s(u"x.p") + QChar(0) + s(u"df"), s(u".pdf")},
        {s(u"x.a/b"), s(u".a_b")},
    };
    for (const auto& [name, extension] : extensions) {
        const QString obfuscated = StringUtils::obfuscatedFileName(name);
        EXPECT_TRUE(uuid.match(obfuscated).hasMatch()) << obfuscated.toStdString();
        // The identifier ends at position 36, so the rest is the kept extension with its dot, or
        // nothing. An extension of 32 letters passes and one of 240 is dropped. NUL and U+202E,
        // which reverses the direction of display, vanish, while the slash in "a/b" becomes an
        // underscore.
        EXPECT_EQ(obfuscated.mid(36), extension) << name.toStdString();
    }
}

TEST(StringUtilsHtmlTest, StrippingTags) {
    const QString bar = s(u"|");
    // A tag leaves one replacement text behind, except the bare inline ones such as "<a>" and
    // "</a>", which vanish. "<b>" is not among those, so "big" ends up between two bars.
    EXPECT_EQ(StringUtils::stringByStrippingTagsForBlockReplacementString(
                  s(u"<p class=x>Hello <b>big</b> <a>world</a></p>"), bar),
              s(u"|Hello |big| world|"));
    // The link's opening tag carries an attribute and is replaced, whereas its closing tag and the
    // bare span, em and strong tags leave nothing.
    EXPECT_EQ(StringUtils::stringByStrippingTagsForBlockReplacementString(
                  s(u"<a href=\"x\">link</a> <span>in</span><em>e</em><strong>s</strong>"), bar),
              s(u"|link ines"));
    EXPECT_EQ(StringUtils::stringByStrippingTagsForBlockReplacementString(s(u"no tags"), bar), s(u"no tags"));
    // A "<" with no ">" after it is ordinary text and stays.
    EXPECT_EQ(StringUtils::stringByStrippingTagsForBlockReplacementString(s(u"a < b"), bar), s(u"a < b"));
    // A tag runs from the first "<" to the next ">", so "<y<b>" goes as one piece and leaves a
    // single bar.
    EXPECT_EQ(StringUtils::stringByStrippingTagsForBlockReplacementString(s(u"x<y<b>z<b>"), bar), s(u"x|z|"));
}

TEST(StringUtilsHtmlTest, ContentIdRepair) {
    const QString valid = s(u"ABC123");
    const QString body = s(u"<p><img src=\"cid:image001\"></p>"
                           "<img src=\"cid:ABC123\" border=\"0\" alt=\"image001.png\">tail");
    // The second image tag is a marker: it carries the valid id, and its alt text "image001.png"
    // names the reference to repair, "cid:image001". That reference receives the valid id and the
    // marker is removed, so the picture appears once and the text after it stays.
    EXPECT_EQ(StringUtils::stringbyReplacingInvalidContentIdWithValid(body, valid),
              s(u"<p><img src=\"cid:ABC123\"></p>tail"));

    // The marker and the reference are found ignoring case.
    const QString upper = s(u"<IMG SRC=\"CID:IMAGE001\">"
                            "<IMG SRC=\"cid:abc123\" BORDER=\"0\" ALT=\"image001.png\">");
    EXPECT_EQ(StringUtils::stringbyReplacingInvalidContentIdWithValid(upper, valid),
              s(u"<IMG SRC=\"CID:ABC123\">"));

    const QString noReference = s(u"<p></p><img src=\"cid:ABC123\" border=\"0\" alt=\"other.png\">x");
    // Nothing refers to "other", so there is nothing to repair and the marker must stay: removing
    // it would take the picture out of the body altogether.
    EXPECT_EQ(StringUtils::stringbyReplacingInvalidContentIdWithValid(noReference, valid), noReference);
    const QString unclosed = s(u"cid:a <img src=\"cid:ABC123\" border=\"0\" alt=\"a.png");
    // The marker has no closing quote or bracket. The body then comes back whole, although a
    // matching "cid:a" stands before it.
    EXPECT_EQ(StringUtils::stringbyReplacingInvalidContentIdWithValid(unclosed, valid), unclosed);
    EXPECT_EQ(StringUtils::stringbyReplacingInvalidContentIdWithValid(s(u"<p>x</p>"), valid), s(u"<p>x</p>"));
}

TEST(StringUtilsOtherTest, MatchesOfSubstring) {
    // A range does not cover the match but the text that follows it, up to the end. In "a@b@c" the
    // first "@" is at 1, so the rest starts at 2 and has 3 characters; after the second one a
    // single character is left.
    EXPECT_EQ(StringUtils::matchesOfSubstring(s(u"a@b@c"), s(u"@")), (QList<fnd::Range>{{2, 3}, {4, 1}}));
    // Matches do not overlap: the search goes on behind the last one, so the pair starting at 1 is
    // not reported. A match at the very end gives a range of length 0.
    EXPECT_EQ(StringUtils::matchesOfSubstring(s(u"aaaa"), s(u"aa")), (QList<fnd::Range>{{2, 2}, {4, 0}}));
    EXPECT_TRUE(StringUtils::matchesOfSubstring(s(u"abc"), s(u"")).isEmpty());
    EXPECT_TRUE(StringUtils::matchesOfSubstring(s(u"abc"), s(u"x")).isEmpty());
}

TEST(StringUtilsOtherTest, Sha256) {
    // The digest is text in lower-case hex, and the comparison minds the case, so stored digests
    // have to be written the same way.
    EXPECT_EQ(StringUtils::sha256Hash(s(u"abc")),
              s(u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(StringUtils::sha256Hash(s(u"")),
              s(u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // UTF-8 bytes: "é" is C3 A9.
    EXPECT_EQ(StringUtils::sha256Hash(s(u"é")), StringUtils::sha256Hash(QString::fromUtf8("\xc3\xa9")));
}

} // namespace

// Leading blanks and one sign are accepted, then digits are read up to the first other character.
// Without any digit the result is 0, so a caller cannot tell "abc" from "0". Values beyond the
// range stop at the nearest limit instead of wrapping. The lowest value is a case of its own: its
// digits without the sign are one more than the highest qint64.
TEST(StringUtilsNumbers, IntegerValueReadsTheLeadingIntegerAndSaturates) {
    const std::vector<std::pair<QString, qint64>> cases{
        {QStringLiteral("42"), 42},
        {QStringLiteral("  -7 apples"), -7},
        {QStringLiteral("+3"), 3},
        {QStringLiteral("12abc"), 12},
        {QStringLiteral("abc"), 0},
        {QString(), 0},
        {QStringLiteral("-"), 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("99999999999999999999999"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("-99999999999999999999999"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("\u0664\u0662"), 0}, // only ASCII digits count
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringUtils::integerValue(text), expected) << text.toStdString();
}

} // namespace string_utils_test
