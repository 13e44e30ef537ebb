#include "platform/foundation/Transliterator.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace transliterator_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

QString transformed(const QString& text, const char16_t* identifier) {
    auto result = Transliterator::transform(text, QString::fromUtf16(identifier));
    EXPECT_TRUE(result.ok()) << QString::fromUtf16(identifier).toStdString();
    return result.ok() ? result.value() : QString();
}

} // namespace

TEST(Transliterator, StandardTransforms) {
    struct Case {
        const char16_t* identifier;
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {Transliterator::kHanToLatin, u"\u5f20\u4e09", u"zh\u0101ng s\u0101n"},
        {Transliterator::kHanToLatin, u"Li \u5f20!", u"Li zh\u0101ng!"}, // other text passes through
        {Transliterator::kStripDiacritics, u"zh\u0101ng Cr\u00e8me Bru\u0302le\u0301e",
         u"zhang Creme Brulee"},
        {Transliterator::kStripDiacritics, u"\u00f8 \u0142", u"\u00f8 \u0142"}, // no decomposition: kept
        {Transliterator::kLatinToAscii, u"\u00c6sop \u201cq\u201d stra\u00dfe", u"AEsop \"q\" strasse"},
        {Transliterator::kAnyToLatin, u"\u041c\u043e\u0441\u043a\u0432\u0430", u"Moskva"},
        {Transliterator::kAnyToLatin, u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transformed(QString::fromUtf16(c.text), c.identifier), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Transliterator, PinyinKeyOfAChineseName) {
    // The contact search key: Mandarin to Latin, then without tone marks.
    const auto toLatin = Transliterator::create(QString::fromUtf16(Transliterator::kHanToLatin));
    const auto strip = Transliterator::create(QString::fromUtf16(Transliterator::kStripDiacritics));
    ASSERT_TRUE(toLatin.ok());
    ASSERT_TRUE(strip.ok());
    EXPECT_EQ(strip->transliterate(toLatin->transliterate(u"\u738b\u5c0f\u660e"_s)), u"wang xiao ming"_s);
    EXPECT_EQ(toLatin->identifier(), QString::fromUtf16(Transliterator::kHanToLatin));
}

TEST(Transliterator, UnknownTransformsAndBadRulesAreErrors) {
    for (const QString& identifier : {u"No-Such-Transform"_s, u"NFD; [:Bogus Property:] Remove"_s, u""_s}) {
        const auto created = Transliterator::create(identifier);
        ASSERT_FALSE(created.ok()) << identifier.toStdString();
        EXPECT_EQ(created.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(created.error().code(), Transliterator::kInvalidTransformError);
        EXPECT_FALSE(Transliterator::transform(u"x"_s, identifier).ok());
    }
}

TEST(Transliterator, ManyThreadsTransformAtOnce) {
    const auto transliterator = Transliterator::create(u"Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"_s);
    ASSERT_TRUE(transliterator.ok());
    const QString names[] = {u"\u5f20\u4e09"_s, u"\u674e\u56db"_s, u"\u738b\u4e94"_s};
    const QString expected[] = {u"zhang san"_s, u"li si"_s, u"wang wu"_s};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                const int which = (t + round) % 3;
                if (transliterator->transliterate(names[which]) != expected[which])
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace transliterator_test
