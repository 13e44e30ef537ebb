/*
 * Checks how strings are compared, sorted, folded and searched, both by plain character rules with
 * options and by the collation of a locale. Most tests run a table of cases through one function
 * and print the failing pair. The sort key test ties two ways of ordering together: comparing keys
 * as bytes must agree with the direct comparison for each pair of texts. One test changes ICU's
 * process-wide default locale and sets it back, and the last one sorts from several threads at
 * once, to show that comparisons give the same answers under concurrent use.
 */
#include "platform/foundation/Collation.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unicode/locid.h>
#include <vector>

namespace collation_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

constexpr auto Ascending = ComparisonResult::Ascending;
constexpr auto Same = ComparisonResult::Same;
constexpr auto Descending = ComparisonResult::Descending;

// Turns the text into UTF-8, since the failure messages are written to a standard stream.
std::string show(const QString& text) {
    return text.toStdString();
}

// Works on its own copy of the list. Only Ascending counts as "less", as std::stable_sort needs a
// strict order: with Same counted too, equal texts would each come before the other. Texts that
// compare as Same keep their input order, so the result is fully determined.
QStringList sorted(QStringList list, const QString& locale) {
    std::stable_sort(list.begin(), list.end(), [&](const QString& a, const QString& b) {
        return localizedStandardCompare(a, b, locale) == Ascending;
    });
    return list;
}

} // namespace

TEST(CollationLiteralCompare, FoldingOptionsAndNumericRuns) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        CompareOptions options;
        ComparisonResult expected;
    };
    // With numeric set, a run of digits counts as one number: "1.10" follows "1.9" because 10 > 9,
    // while without it the character "1" comes before "9". Leading zeros do not count then, so
    // "v007" and "v7" are the same. After equal numbers the rest still decides, which puts "v7a"
    // after "v7".
    const Case cases[] = {
        {u"abc", u"ABC", {}, Descending}, // "a" (0x61) after "A" (0x41)
        {u"abc", u"ABC", {.caseInsensitive = true}, Same},
        {u"a", u"B", {.caseInsensitive = true}, Ascending},
        {u"Stra\u00dfe", u"STRASSE", {.caseInsensitive = true}, Same}, // full case folding
        {u"caf\u00e9", u"cafe\u0301", {}, Same},                       // canonical equivalence
        {u"caf\u00e9", u"CAFE", {.caseInsensitive = true}, Descending},
        {u"caf\u00e9", u"CAFE", {.caseInsensitive = true, .diacriticInsensitive = true}, Same},
        {u"\uff21\uff22\uff11", u"AB1", {.widthInsensitive = true}, Same},
        {u"1.10", u"1.9", {.numeric = true}, Descending},
        {u"1.10", u"1.9", {}, Ascending},
        {u"10.2", u"9.9", {.numeric = true}, Descending},
        {u"file2", u"file10", {.numeric = true}, Ascending},
        {u"v007", u"v7", {.numeric = true}, Same},
        {u"v7a", u"v7", {.numeric = true}, Descending},
        {u"", u"a", {}, Ascending},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        // Negating the expected value for the swapped pair relies on the enum's numbers: Same must
        // be 0, and Ascending and Descending must be opposites.
        EXPECT_EQ(compareStrings(a, b, c.options), c.expected) << show(a) << " vs " << show(b);
        // The reverse comparison gives the mirrored answer.
        EXPECT_EQ(static_cast<int>(compareStrings(b, a, c.options)), -static_cast<int>(c.expected));
    }
    EXPECT_EQ(caseInsensitiveCompare(u"Hello"_s, u"hELLO"_s), Same);
    EXPECT_EQ(caseInsensitiveCompare(u"apple"_s, u"Banana"_s), Ascending);
}

TEST(CollationLocalized, StandardCompareSortsLikeAFileBrowser) {
    const QStringList names = {u"File 10"_s, u"file 2"_s, u"File 1"_s, u"\u00c4pfel"_s,
                               u"apple"_s,   u"Zebra"_s,  u"Apple"_s,  u"zebra"_s};
    // Three rules show in this one order: "file 2" stands between 1 and 10 although its case
    // differs, the accented Ä sorts among the letters A by what follows it, and where only the
    // case differs the lower-case text comes first.
    EXPECT_EQ(sorted(names, u"en_US"_s), (QStringList{u"\u00c4pfel"_s, u"apple"_s, u"Apple"_s, u"File 1"_s,
                                                      u"file 2"_s, u"File 10"_s, u"zebra"_s, u"Zebra"_s}));
    // Texts that differ only in case or accents are ordered, never the same.
    EXPECT_EQ(localizedStandardCompare(u"apple"_s, u"Apple"_s, u"en_US"_s), Ascending);
    EXPECT_EQ(localizedStandardCompare(u"resume"_s, u"r\u00e9sum\u00e9"_s, u"en_US"_s), Ascending);
    EXPECT_EQ(localizedStandardCompare(u"x"_s, u"x"_s, u"en_US"_s), Same);
}

TEST(CollationLocalized, TheLocaleDecidesTheOrder) {
    // Swedish sorts "ö" after "z"; German sorts it with "o".
    EXPECT_EQ(localizedStandardCompare(u"\u00f6l"_s, u"zebra"_s, u"sv_SE"_s), Descending);
    EXPECT_EQ(localizedStandardCompare(u"\u00f6l"_s, u"zebra"_s, u"de_DE"_s), Ascending);
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"\u00f6l"_s, u"Zebra"_s, u"sv_SE"_s), Descending);
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"\u00f6l"_s, u"Zebra"_s, u"de_DE"_s), Ascending);
    // An unknown locale falls back to the root collation instead of failing.
    EXPECT_EQ(localizedStandardCompare(u"b"_s, u"a"_s, u"xx_NOWHERE"_s), Descending);
    // Without an identifier, the process's default locale as it is at each comparison (the
    // collators of the default are kept between comparisons).
    const icu::Locale before = icu::Locale::getDefault();
    // Going from Swedish to German and back shows that a collator kept for an earlier default is
    // not used for the next one, and that returning to a locale used before gives its order again.
    for (const char* locale : {"sv_SE", "de_DE", "sv_SE"}) {
        SCOPED_TRACE(locale);
        // ICU calls do nothing when they are handed a status that already holds an error, so it
        // starts as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        const auto expected = std::string(locale) == "sv_SE" ? Descending : Ascending;
        EXPECT_EQ(localizedStandardCompare(u"\u00f6l"_s, u"zebra"_s), expected);
        EXPECT_EQ(localizedCaseInsensitiveCompare(u"\u00f6l"_s, u"Zebra"_s), expected);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so the saved one is put back for whatever
    // runs next in it.
    icu::Locale::setDefault(before, status);
}

// Collation keys compared byte by byte give the comparisons' answer for every pair, in locales
// that order letters differently (a long text makes a key longer than the first buffer).
TEST(CollationLocalized, SortKeysOrderAsTheComparisons) {
    const QStringList texts = {u"File 10"_s,
                               u"file 2"_s,
                               u"File 2"_s,
                               u"r\u00e9sum\u00e9"_s,
                               u"resume"_s,
                               u"Resume"_s,
                               u""_s,
                               u"\u00f6l"_s,
                               u"zebra"_s,
                               u"Zebra"_s,
                               u"\u00c5se"_s,
                               u"\u4e2d\u6587"_s,
                               u"item 007"_s,
                               u"item 7"_s,
                               QString(300, u'x') + u"1"_s,
                               QString(300, u'x') + u"2"_s};
    // A byte comparison promises only the sign of its result. Reducing it to -1, 0 or 1 makes it
    // comparable with the enum's numbers.
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const QString& locale : {u"en_US"_s, u"sv_SE"_s, u"de_DE"_s, u"ja_JP"_s}) {
        SCOPED_TRACE(locale.toStdString());
        // Each text meets each other one in both orders and also itself: 16 x 16 = 256 pairs per
        // locale. That covers the mirrored answers, and Same as well, which must come from
        // byte-identical keys.
        for (const QString& a : texts)
            for (const QString& b : texts) {
                const auto standardA = localizedStandardSortKey(a, locale);
                const auto standardB = localizedStandardSortKey(b, locale);
                const auto foldedA = localizedCaseInsensitiveSortKey(a, locale);
                const auto foldedB = localizedCaseInsensitiveSortKey(b, locale);
                // The keys are dereferenced below, so a missing one has to end the test here.
                ASSERT_TRUE(standardA && standardB && foldedA && foldedB);
                EXPECT_EQ(sign(standardA->compare(*standardB)), int(localizedStandardCompare(a, b, locale)))
                    << show(a) << " / " << show(b);
                EXPECT_EQ(sign(foldedA->compare(*foldedB)),
                          int(localizedCaseInsensitiveCompare(a, b, locale)))
                    << show(a) << " / " << show(b);
            }
        // Appended to a buffer that already holds bytes: the same keys, after those bytes.
        for (const QString& a : texts) {
            // The buffers start with other bytes to show that the append functions add to what is
            // there. Clearing the buffer, or writing from its start, would lose "before".
            QByteArray standard("before");
            QByteArray folded("before");
            ASSERT_TRUE(appendLocalizedStandardSortKey(standard, a, locale));
            ASSERT_TRUE(appendLocalizedCaseInsensitiveSortKey(folded, a, locale));
            EXPECT_EQ(standard, "before" + *localizedStandardSortKey(a, locale)) << show(a);
            EXPECT_EQ(folded, "before" + *localizedCaseInsensitiveSortKey(a, locale)) << show(a);
        }
    }
}

TEST(CollationLocalized, CaseInsensitiveCompareIgnoresCaseButNotAccents) {
    // The three answers separate the levels: case is ignored ("Anna" and "aNNA" are the same), an
    // accent still orders two texts, and different letters decide whatever their case.
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"Anna"_s, u"aNNA"_s, u"en_US"_s), Same);
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"a"_s, u"\u00e1"_s, u"en_US"_s), Ascending);
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"b"_s, u"A"_s, u"en_US"_s), Descending);
    // Not numeric: "10" sorts before "2".
    EXPECT_EQ(localizedCaseInsensitiveCompare(u"item 10"_s, u"item 2"_s, u"en_US"_s), Ascending);
}

TEST(CollationFold, RemovesTheSelectedDifferences) {
    struct Case {
        const char16_t* text;
        FoldOptions options;
        const char16_t* locale;
        const char16_t* expected;
    };
    // Folding can change the length of a text: "ß" becomes "ss" and the ligature U+FB01 becomes
    // "fi". The locale matters for the letter I: in Turkish "I" gives the dotless U+0131 and
    // U+0130 gives a plain "i", while in English "I" gives "i" and U+0130 gives "i" plus a
    // combining dot. Where accents stay, the result is in composed form, even if the input was
    // not.
    const Case cases[] = {
        {u"Stra\u00dfe \uFB01", {.caseInsensitive = true}, u"", u"strasse fi"},
        {u"Cr\u00e8me Br\u00fbl\u00e9e", {.diacriticInsensitive = true}, u"", u"Creme Brulee"},
        {u"Cr\u00e8me", {.caseInsensitive = true}, u"", u"cr\u00e8me"}, // accents stay, composed
        {u"Cre\u0300me", {}, u"", u"Cr\u00e8me"},                       // composed form
        {u"\uff21\uff42\uff43\uff11 \uff76", {.widthInsensitive = true}, u"", u"Abc1 \u30ab"},
        {u"\uff21\u00c9",
         {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true},
         u"",
         u"ae"},
        {u"I\u0130", {.caseInsensitive = true}, u"en_US", u"ii\u0307"},
        {u"I\u0130", {.caseInsensitive = true}, u"tr_TR", u"\u0131i"},
        {u"\U0001D400", {.caseInsensitive = true}, u"", u"\U0001D400"}, // outside the BMP, unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fold(QString::fromUtf16(c.text), c.options, QString::fromUtf16(c.locale)),
                  QString::fromUtf16(c.expected))
            << show(QString::fromUtf16(c.text));
    }
}

TEST(CollationSearch, FindsFoldedMatchesAsRangesOfTheOriginalText) {
    struct Case {
        const char16_t* text;
        const char16_t* target;
        SearchOptions options;
        Range expected;
    };
    // Matching is done on folded text, but the range counts UTF-16 units of the original. "Straße"
    // folds to "strasse", yet the match for "SS" is {4, 1}, the single "ß". In "cafe" + U+0301 +
    // "!" the accent is a unit of its own, so the match is 5 long. The emoji takes two units, so
    // "Ab" after it starts at 2. A match has to begin and end at whole characters of the original.
    const Case cases[] = {
        {u"Hello World", u"WORLD", {.caseInsensitive = true}, {6, 5}},
        {u"Hello World", u"WORLD", {}, Range::notFound()},
        {u"Stra\u00dfe", u"SS", {.caseInsensitive = true}, {4, 1}}, // one character matches two
        {u"Stra\u00dfe", u"s", {.caseInsensitive = true}, {0, 1}},
        {u"\u00df", u"s", {.caseInsensitive = true}, Range::notFound()},   // half a character is no match
        {u"cafe\u0301!", u"cafe", {.diacriticInsensitive = true}, {0, 5}}, // takes the accent along
        {u"cafe\u0301!", u"cafe", {}, Range::notFound()},                  // "e" + accent is "é", not "e"
        {u"caf\u00e9", u"cafe\u0301", {}, {0, 4}},                         // canonical equivalence
        {u"na\u00efve NAIVE", u"naive", {.caseInsensitive = true, .diacriticInsensitive = true}, {0, 5}},
        {u"\U0001F600Ab", u"ab", {.caseInsensitive = true}, {2, 2}}, // UTF-16 offsets
        {u"\uff21\uff22\uff23", u"abc", {.caseInsensitive = true, .widthInsensitive = true}, {0, 3}},
        {u"abc", u"", {}, Range::notFound()},
        {u"abc", u"\u0301", {.diacriticInsensitive = true}, Range::notFound()}, // folds to nothing
        {u"Re: Lunch", u"re:", {.caseInsensitive = true, .anchored = true}, {0, 3}},
        {u"Lunch re:", u"re:", {.caseInsensitive = true, .anchored = true}, Range::notFound()},
        {u"m\u00e1ilto:x", u"mailto:", {.diacriticInsensitive = true, .anchored = true}, {0, 7}},
        {u"MAILTO:x", u"mailto:", {.diacriticInsensitive = true, .anchored = true}, Range::notFound()},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString target = QString::fromUtf16(c.target);
        EXPECT_EQ(rangeOfString(text, target, c.options), c.expected) << show(text) << " / " << show(target);
    }
}

TEST(CollationSearch, SearchesOnlyTheGivenRange) {
    const QString text = u"abc ABC abc"_s;
    // The text has "abc" at 0, "ABC" at 4 and "abc" at 8. The range starts at 1, which cuts off
    // the first, so the one at 4 is found. Results are positions in the whole text, not in the
    // range.
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {.caseInsensitive = true}, {1, 10}), (Range{4, 3}));
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {}, {1, 9}), Range::notFound()); // the last one ends past it
    // Anchored means at the start of the given range, not of the text. Position 8 holds "abc";
    // position 7, tried next, holds the space before it.
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {.anchored = true}, {8, 3}), (Range{8, 3}));
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {.anchored = true}, {7, 4}), Range::notFound());
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {}, {5, 1000}), (Range{8, 3})); // clamped to the text
    // A range that begins behind the end of the text, which has 11 units, is clamped to nothing
    // and finds nothing.
    EXPECT_EQ(rangeOfString(text, u"abc"_s, {}, {1000, 1}), Range::notFound());
}

TEST(CollationThreads, ComparisonsFromManyThreadsAgree) {
    QStringList names;
    // 37 and 200 have no common factor, so (i * 37) % 200 gives each number from 0 to 199 once, in
    // mixed order. All names differ, which leaves one right order for the threads to agree on.
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("Item %1 %2").arg((i * 37) % 200).arg(i % 2 ? u"\u00e9"_s : u"E"_s);
    const QStringList expected = sorted(names, u"fr_FR"_s);
    std::atomic<int> disagreements{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread's number is captured by value because the loop changes it while the threads
        // run. The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            const QString locale = t % 2 ? u"fr_FR"_s : u"fr"_s; // the same collation, two cache entries
            for (int round = 0; round < 5; ++round) {
                if (sorted(names, locale) != expected)
                    ++disagreements;
                // Adds the comparison that takes no locale to the mix, so both kinds run at the
                // same time. Upper-casing a name must not make it different, also for the names
                // that end in "é".
                if (caseInsensitiveCompare(names.at(round), names.at(round).toUpper()) != Same)
                    ++disagreements;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, when no thread can still add to it. The threads only count, and the
    // one check is made here.
    EXPECT_EQ(disagreements.load(), 0);
}

} // namespace collation_test
