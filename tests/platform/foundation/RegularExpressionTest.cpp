/*
 * Pins down the behaviour callers of RegularExpression depend on: creation that yields an
 * expression or an error, match ranges, bounded searches, replacement templates, escaping, the
 * time limit and use from several threads at once. Valid patterns go through compile(), which
 * turns a creation error into a test failure, and removeAll() puts the replacing call on top of
 * it; the test of invalid patterns calls create() directly to look at the error. The tests share
 * no state, so they can run in any order.
 */
#include "platform/foundation/RegularExpression.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace regular_expression_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// A bad pattern is recorded with EXPECT, not ASSERT, because gtest's fatal assertions need a
// function returning void. value() is therefore reached even after a failure, so pass only
// patterns meant to compile.
RegularExpression compile(const QString& pattern, RegularExpression::Options options = {}) {
    auto expression = RegularExpression::create(pattern, options);
    EXPECT_TRUE(expression.ok()) << pattern.toStdString();
    return expression.value();
}

// Deletes every match by replacing it with an empty template. No error is asked for, so a search
// that gave up would show here only as unchanged text.
QString removeAll(const QString& text, const QString& pattern, RegularExpression::Options options = {}) {
    return compile(pattern, options).stringByReplacingMatches(text, QString());
}

} // namespace

TEST(RegularExpressionCreate, InvalidPatternsGiveAnErrorNamingThePattern) {
    // Each pattern breaks another rule: an unclosed group, an unclosed class, a repeat whose
    // minimum exceeds its maximum, a quantifier with nothing before it and an unknown property.
    for (const QString& pattern : {u"(abc"_s, u"[a-"_s, u"a{2,1}"_s, u"*a"_s, u"\\p{NoSuchProperty}"_s}) {
        auto expression = RegularExpression::create(pattern);
        ASSERT_FALSE(expression.ok()) << pattern.toStdString();
        EXPECT_EQ(expression.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(expression.error().code(), RegularExpression::kInvalidPatternError);
        EXPECT_EQ(expression.error().userInfo().value(u"NSInvalidValue"_s).toString(), pattern);
    }
}

TEST(RegularExpressionCreate, CountsCaptureGroups) {
    // Counted are (b), (d(e)) and the nested (e); (?:c) groups without capturing. With
    // metacharacters ignored, parentheses are plain text and capture nothing.
    EXPECT_EQ(compile(u"a(b)(?:c)(d(e))"_s).numberOfCaptureGroups(), 3);
    EXPECT_EQ(compile(u"(a)(b)"_s, {.ignoreMetacharacters = true}).numberOfCaptureGroups(), 0);
}

TEST(RegularExpressionMatching, OptionsChangeWhatMatches) {
    struct Case {
        const char16_t* pattern;
        RegularExpression::Options options;
        const char16_t* text;
        qsizetype expectedMatches;
    };
    // Rows come in pairs or triples that differ mainly in the option, so each shows what the
    // option alone does. With whitespace and comments allowed, "a b # the letters" shrinks to
    // "ab", which "ab a b" holds once. Without anchorsMatchLines, "^x$" must span the whole of
    // "x\nx" and finds nothing.
    const Case cases[] = {
        {u"abc", {}, u"ABC abc", 1},
        {u"abc", {.caseInsensitive = true}, u"ABC abc", 2},
        {u"a b # the letters", {.allowCommentsAndWhitespace = true}, u"ab a b", 1},
        {u"a.c", {.ignoreMetacharacters = true}, u"abc a.c", 1},
        {u"a.c", {}, u"abc a.c", 2},
        {u"a.c", {}, u"a\nc", 0},
        {u"a.c", {.dotMatchesLineSeparators = true}, u"a\nc", 1},
        {u"^x$", {}, u"x\nx", 0},
        {u"^x$", {.anchorsMatchLines = true}, u"x\nx", 2},
    };
    for (const auto& c : cases) {
        const auto expression = compile(QString::fromUtf16(c.pattern), c.options);
        EXPECT_EQ(expression.numberOfMatches(QString::fromUtf16(c.text)), c.expectedMatches)
            << QString::fromUtf16(c.pattern).toStdString();
    }
}

TEST(RegularExpressionMatching, RangesCountUtf16UnitsAndMarkAbsentGroups) {
    // The emoji is two UTF-16 units, so "b" starts at 3.
    const QString text = u"\U0001F600ab-b"_s;
    // The text is laid out as emoji 0-1, "a" 2, "b" 3, "-" 4, "b" 5. The first match takes both
    // letters, the second only the last "b".
    const auto expression = compile(u"(a)?(b)"_s);
    const auto all = expression.matches(text);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].range(), (Range{2, 2}));
    EXPECT_EQ(all[0].rangeAt(1), (Range{2, 1}));
    EXPECT_EQ(all[0].rangeAt(2), (Range{3, 1}));
    EXPECT_EQ(all[1].range(), (Range{5, 1}));
    EXPECT_EQ(all[1].rangeAt(1), Range::notFound()); // the optional group took no part
    // The count is the whole match plus the pattern's two groups, whether or not they took part.
    // An index past them gives notFound() too, so a caller cannot tell an absent group from one
    // the pattern lacks by the range alone.
    EXPECT_EQ(all[1].numberOfRanges(), 3);
    EXPECT_EQ(all[1].rangeAt(7), Range::notFound());

    const auto first = expression.firstMatch(text);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->range(), (Range{2, 2}));
    EXPECT_FALSE(compile(u"z"_s).firstMatch(text).has_value());
}

TEST(RegularExpressionMatching, EmptyMatchesAdvance) {
    // After an empty match the search has to step forward, or it would find the same place for
    // ever. Here it finds nothing before "a", then "x" at 1, then empty matches before "b" and at
    // the end of the text.
    const auto all = compile(u"x*"_s).matches(u"axb"_s);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].range(), (Range{0, 0}));
    EXPECT_EQ(all[1].range(), (Range{1, 1}));
    EXPECT_EQ(all[2].range(), (Range{2, 0}));
    EXPECT_EQ(all[3].range(), (Range{3, 0}));
}

TEST(RegularExpressionMatching, SearchRangeBoundsAnchorsAndLookAround) {
    const QString text = u"one two three"_s;
    // Only inside the range; "^" matches at its start.
    const auto word = compile(u"^\\w+"_s);
    // The range covers "two three", yet the result is still counted from the start of the whole
    // text: 4, not 0.
    EXPECT_EQ(word.firstMatch(text, {4, 9})->range(), (Range{4, 3}));
    // "$" matches at the range's end, and look-ahead does not see the space after it.
    EXPECT_TRUE(compile(u"two$"_s).firstMatch(text, {4, 3}).has_value());
    EXPECT_FALSE(compile(u"two(?= )"_s).firstMatch(text, {4, 3}).has_value());
    // The range starts at the "w" of "two", leaving "wo three", where only "three" fits.
    EXPECT_EQ(compile(u"t\\w+"_s).numberOfMatches(text, {5, 8}), 1); // "two" starts before the range
    // Ranges reaching outside the text are clamped, not an error.
    EXPECT_EQ(compile(u"e"_s).numberOfMatches(text, {10, 100}), 2);
    // A start beyond the end leaves nothing to search, while {10, 100} above is cut to the last
    // three letters, "ree".
    EXPECT_EQ(compile(u"e"_s).numberOfMatches(text, {100, 5}), 0);
}

TEST(RegularExpressionReplacing, TemplateReferencesAndEscapes) {
    const auto expression = compile(u"(\\w)(\\d)?-"_s);
    struct Case {
        const char16_t* replacementTemplate;
        const char16_t* expected;
    };
    // The text "a1-x b-" has two matches: "a1-" with groups "a" and "1", and "b-" with group "b"
    // alone. The "x " between them is copied through, which is why it stands in each result.
    const Case cases[] = {
        {u"[$1]", u"[a]x [b]"},       // the second match has no group 2
        {u"$2$1", u"1ax b"},          // absent group gives nothing
        {u"$12", u"a2x b2"},          // only 2 groups: "$1" then the digit 2
        {u"$9", u"x "},               // a group the pattern lacks gives nothing
        {u"\\$1\\\\", u"$1\\x $1\\"}, // escaped dollar and backslash
        {u"$x$", u"$x$x $x$"},        // "$" without a digit is literal
        {u"<$0>", u"<a1->x <b->"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            expression.stringByReplacingMatches(u"a1-x b-"_s, QString::fromUtf16(c.replacementTemplate)),
            QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.replacementTemplate).toStdString();
    }
}

// Patterns the application's text helpers run, with the options they use.
TEST(RegularExpressionReplacing, SubjectAndNameCleaningPatterns) {
    // A prefix counts only at a word boundary and when a separator or the end of the text follows,
    // so the "re" in "Are" and "there" stays even when case is ignored. The separators after it go
    // too, which makes "Budget RE: x" lose "RE: " as a whole. The last alternative drops closing
    // brackets at the end.
    const QString decorations = uR"(([\[\(] *)?\b(RE|AW|FWD?) *([-:;)\]][ :;\])-]*|$)|\]+ *$)"_s;
    // The same alternatives, but repeated from "^": only a run at the very start goes. "[RE: x]"
    // therefore keeps its closing bracket, and a "RE:" in the middle is left alone.
    const QString prefixes = uR"(^(([\[\(] *)?\b(RE|AW|FWD?) *([-:;)\]][ :;\])-]*|$)|\]+ *)+)"_s;
    const RegularExpression::Options caseless{.caseInsensitive = true};
    EXPECT_EQ(removeAll(u"RE: AW: Fwd: Budget"_s, decorations, caseless), u"Budget"_s);
    EXPECT_EQ(removeAll(u"Are you there"_s, decorations, caseless), u"Are you there"_s);
    EXPECT_EQ(removeAll(u"Budget RE: x"_s, decorations, caseless), u"Budget x"_s);
    EXPECT_EQ(removeAll(u"Budget FW"_s, decorations, caseless), u"Budget "_s);
    EXPECT_EQ(removeAll(u"x]]"_s, decorations, caseless), u"x"_s);
    EXPECT_EQ(removeAll(u"[RE: x]"_s, prefixes, caseless), u"x]"_s);
    EXPECT_EQ(removeAll(u"Budget RE: x"_s, prefixes, caseless), u"Budget RE: x"_s);

    // Only the Roman numeral and digit alternatives are tied to the end of the text; the others
    // apply wherever they occur, as "Srinivas" shows. The tied ones can also match nothing at the
    // end, which changes nothing.
    const QString postfix = uR"((?:[Ss][Rr]\.?)|(?:[Jj][Rr]\.?)|(?:[IVXL]*$)|(?:[0-9]*$)|(?:\([^\(]*\)))"_s;
    EXPECT_EQ(removeAll(u"John Smith Jr."_s, postfix), u"John Smith "_s);
    EXPECT_EQ(removeAll(u"Louis XIV"_s, postfix), u"Louis "_s);
    EXPECT_EQ(removeAll(u"Srinivas Rao"_s, postfix), u"inivas Rao"_s);

    // Needs both options: the tag is in capitals, and the lazy ".*?" has to cross line breaks to
    // reach the closing tag.
    EXPECT_EQ(removeAll(u"a<SCRIPT type=x>\nbad()\n</script>b"_s, u"<script[^>]*>.*?</script>"_s,
                        {.caseInsensitive = true, .dotMatchesLineSeparators = true}),
              u"ab"_s);
    // A space belongs to no single script, so it counts as non-Latin.
    const auto nonLatin = compile(u"\\P{latin}"_s);
    EXPECT_FALSE(nonLatin.firstMatch(u"JS"_s).has_value());
    EXPECT_TRUE(nonLatin.firstMatch(u"J S"_s).has_value());
}

TEST(RegularExpressionEscaping, EscapedPatternMatchesTheTextLiterally) {
    // Chosen to upset an escaper: every metacharacter, blanks and "#" that comment mode would
    // drop, a "\E" that would end a "\Q" quotation early, and characters beyond ASCII.
    const QString samples[] = {
        uR"(a.b*c+d?e^f$g|h\i(j)k[l]m{n}o/p#q-r)"_s,
        u"tab\there new\nline"_s,
        u"\\E\\Q$1"_s,
        u"\u00e9\U0001F600"_s,
    };
    for (const QString& sample : samples) {
        for (const bool comments : {false, true}) {
            const auto expression =
                compile(RegularExpression::escapedPattern(sample), {.allowCommentsAndWhitespace = comments});
            const QString haystack = u"<"_s + sample + u">"_s;
            const auto all = expression.matches(haystack);
            ASSERT_EQ(all.size(), 1) << sample.toStdString();
            // The "<" takes position 0, so the match starts at 1 and must cover the sample to its
            // last UTF-16 unit.
            EXPECT_EQ(all[0].range(), (Range{1, sample.size()}));
        }
    }
}

TEST(RegularExpressionLimits, CatastrophicBacktrackingEndsInAnError) {
    const auto expression = compile(u"(a+)+b"_s);
    // There is no "b" to find, and the nested quantifiers can split 40 letters in 2^39 ways, so
    // trying them all would not end in reasonable time.
    const QString text = QString(40, u'a') + u"c"_s;

    const auto started = std::chrono::steady_clock::now();
    // An empty result alone would look like "no match"; only the error tells that the search gave
    // up.
    Error error;
    EXPECT_FALSE(expression.firstMatch(text, RegularExpression::kWholeText, &error).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(error.domain(), QString::fromUtf16(RegularExpression::kErrorDomain));
    EXPECT_EQ(error.code(), RegularExpression::kTimeLimitExceededError);

    // The replacing call leaves the text alone; the expression still works on sane input.
    Error replaceError;
    EXPECT_EQ(expression.stringByReplacingMatches(text, u"x"_s, &replaceError), text);
    EXPECT_EQ(replaceError.code(), RegularExpression::kTimeLimitExceededError);
    EXPECT_EQ(expression.stringByReplacingMatches(u"aab c ab"_s, u"x"_s), u"x c x"_s);
}

TEST(RegularExpressionThreads, OneExpressionServesManyThreadsAtOnce) {
    // One expression and one text are shared by reference, and the threads only read them.
    const auto expression = compile(u"(\\d+)-(\\d+)"_s);
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("%1-%2 ").arg(i).arg(i * 7);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                const auto all = expression.matches(text);
                // The size is compared first, so a short result never reaches all[499]. The last
                // pair is "499-3493", and its second group is checked.
                if (all.size() != 500 || text.mid(all[499].rangeAt(2).location, all[499].rangeAt(2).length) !=
                                             QString::number(499 * 7))
                    ++wrong;
            }
        });
    }
    // Joining comes before reading the counter and before the captured locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace regular_expression_test
