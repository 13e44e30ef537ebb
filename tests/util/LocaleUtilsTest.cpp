/*
 * Checks language, country, text-direction and AM/PM queries against chosen locales, and the
 * conversions to Eastern Arabic digits and to encoding names. Tests that depend on the locale run
 * on a fixture that clears the relevant environment variables before the test body and restores
 * them afterwards. They reach the code under test in two ways: through LANGUAGE, for the
 * preferred-language queries, or through a locale override, for those that read the current
 * locale. After an environment change the matching refresh call has to follow. The digit and
 * encoding tests need no fixture.
 */
#include "util/LocaleUtils.h"

#include "platform/foundation/TimeZone.h"
#include "util/NumberArabicSupport.h"
#include "util/StringArabicNumberSupport.h"
#include "util/StringEncodingName.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace locale_utils_test {

using namespace Qt::StringLiterals;

namespace {

// Sets the locale and time-zone variables for one test and puts the previous values (and the
// current locale) back afterwards.
class LocaleUtilsTest : public testing::Test {
protected:
    // A test that changes a further variable has to add it here, or the change outlives the test.
    // TZ is listed because the AM/PM test sets it.
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                 "LC_TIME",  "LANG",   "TZ"};

    // Clearing the variables keeps the settings of the machine running the tests from deciding the
    // results. A test starts with none of them set and adds just what it needs.
    LocaleUtilsTest() {
        for (const char* name : kVariables) {
            // Asks whether the variable is set, not whether it has text, so a variable that was
            // set but empty is saved too and comes back as empty rather than unset.
            if (qEnvironmentVariableIsSet(name))
                saved_[name] = qgetenv(name);
            qunsetenv(name);
        }
        // Comes after the loop so that the locale code is told of the change once the new
        // environment is complete.
        fnd::Locale::currentLocaleDidChange();
    }
    // The environment is put back first and the refresh calls come last. In the reverse order,
    // whatever they re-read would still come from the test's values.
    ~LocaleUtilsTest() override {
        for (const char* name : kVariables) {
            auto found = saved_.find(name);
            if (found != saved_.end())
                qputenv(name, found->second);
            else
                qunsetenv(name);
        }
        // Drops an override left by setCurrentForTesting. Without this the locale of the last case
        // in a test would carry over into the next test.
        fnd::Locale::setCurrentForTesting(std::nullopt);
        fnd::Locale::currentLocaleDidChange();
        fnd::TimeZone::resetSystemTimeZone();
    }

    // Takes a colon-separated list in order of preference, such as "de:ja". The notification has
    // to follow the qputenv, since the tests query the preferred language right after this call.
    static void setPreferredLanguages(const char* languages) {
        qputenv("LANGUAGE", languages);
        fnd::Locale::currentLocaleDidChange();
    }

private:
    // Has entries just for variables that were set before the test. A missing entry therefore
    // tells the destructor to unset the variable.
    std::map<std::string, QByteArray> saved_;
};

} // namespace

TEST_F(LocaleUtilsTest, LanguageTestsRulesAndEncodingsFollowThePreferredLanguage) {
    // One row holds a LANGUAGE value and the answers expected for it. The 0 and 1 entries fill the
    // bool members by position, so a new flag must be added at the same place in the struct and in
    // the rows.
    struct Case {
        const char* language; // LANGUAGE
        const char* preferred;
        bool ja, ko, zh, zhHans, zhHant, he, ar, da, en, ru;
        bool lastNameFirst, phonetic, orderZHKO, orderJA, ime;
        // The encoding expected after UTF-8 in stringEncodingArray().
        fnd::StringEncoding second;
    };
    // The underscore form is turned into a language tag, and for Chinese the script is worked out
    // from the region: zh_CN gives zh-Hans-CN and zh_HK gives zh-Hant-HK. Traditional Chinese
    // shares the ZHKO address order with Simplified Chinese and Korean, yet is expected to have
    // neither last name first nor IME support.
    const Case cases[] = {
        {"ja_JP", "ja-JP", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, fnd::kShiftJISStringEncoding},
        {"ko_KR", "ko-KR", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, fnd::kDOSKoreanStringEncoding},
        {"zh_CN", "zh-Hans-CN", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, fnd::kGB18030StringEncoding},
        {"zh-Hant-TW", "zh-Hant-TW", 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
         fnd::kBig5HKSCSStringEncoding},
        {"zh_HK", "zh-Hant-HK", 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, fnd::kBig5HKSCSStringEncoding},
        {"he_IL", "he-IL", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
        {"ar_EG", "ar-EG", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
        {"da_DK", "da-DK", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
        {"en_GB", "en-GB", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
        {"ru_RU", "ru-RU", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, fnd::kDOSRussianStringEncoding},
        {"fr_FR", "fr-FR", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
        // Only the first preferred language counts.
        {"de:ja", "de", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fnd::kDOSLatin1StringEncoding},
    };
    for (const Case& c : cases) {
        // Adds the LANGUAGE value to a failure message, because the same expectations run for all
        // rows and would not show which one failed.
        SCOPED_TRACE(c.language);
        setPreferredLanguages(c.language);
        EXPECT_EQ(LocaleUtils::preferredLanguage(), QString::fromLatin1(c.preferred));
        EXPECT_EQ(LocaleUtils::isJapanese(), c.ja);
        EXPECT_EQ(LocaleUtils::isKorean(), c.ko);
        EXPECT_EQ(LocaleUtils::isChinese(), c.zh);
        EXPECT_EQ(LocaleUtils::isSimplifiedChinese(), c.zhHans);
        EXPECT_EQ(LocaleUtils::isTraditionalChinese(), c.zhHant);
        EXPECT_EQ(LocaleUtils::isHebrew(), c.he);
        EXPECT_EQ(LocaleUtils::isArabic(), c.ar);
        EXPECT_EQ(LocaleUtils::isDanish(), c.da);
        EXPECT_EQ(LocaleUtils::isEnglish(), c.en);
        EXPECT_EQ(LocaleUtils::isRussian(), c.ru);
        EXPECT_EQ(LocaleUtils::isLastNameFirst(), c.lastNameFirst);
        EXPECT_EQ(LocaleUtils::hasPhoneticName(), c.phonetic);
        EXPECT_EQ(LocaleUtils::isAddressOrderZHKO(), c.orderZHKO);
        EXPECT_EQ(LocaleUtils::isAddressOrderJA(), c.orderJA);
        EXPECT_EQ(LocaleUtils::currentLanguageSettingSupportsIME(), c.ime);
        // List equality also compares order and length, so UTF-8 must come first and exactly one
        // further encoding must follow.
        EXPECT_EQ(LocaleUtils::stringEncodingArray(),
                  (QList<fnd::StringEncoding>{fnd::kUTF8StringEncoding, c.second}));
    }
}

// The comparison depends on order as well as content, so a country added to the list must go in at
// the same position here.
TEST_F(LocaleUtilsTest, SlashSeparatorCountriesAreTheFixedList) {
    EXPECT_EQ(LocaleUtils::ISOCountryCodesWithSlashPhoneNumberSeparator(),
              (QStringList{u"AT"_s, u"BE"_s, u"CO"_s, u"DZ"_s, u"HR"_s, u"HU"_s, u"IE"_s, u"IQ"_s, u"KH"_s,
                           u"MM"_s, u"NG"_s, u"NP"_s, u"PE"_s, u"SE"_s, u"SI"_s, u"SY"_s, u"TM"_s}));

    // The country decides, not the language: de_AT is accepted while de_DE is not. Identifiers
    // without a country, "de" and the empty one, give false.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"de_AT", true},  {u"fr_BE", true},  {u"sv_SE", true}, {u"en_IE", true}, {u"es_PE", true},
        {u"de_DE", false}, {u"en_US", false}, {u"de", false},   {u"", false},
    };
    for (const auto& [identifier, expected] : cases) {
        const fnd::Locale locale(QString::fromUtf16(identifier));
        EXPECT_EQ(LocaleUtils::isSlashValidPhoneNumberSeparatorForLocale(locale), expected)
            << QString::fromUtf16(identifier).toStdString();
    }

    // The variants without a locale argument read the current locale, so it is overridden here.
    // The fixture's destructor removes the override.
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"hr_HR"_s));
    EXPECT_TRUE(LocaleUtils::isSlashValidPhoneNumberSeparatorForCurrentLocale());
    EXPECT_EQ(LocaleUtils::currentCountryCode(), u"HR"_s);
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"it"_s));
    EXPECT_FALSE(LocaleUtils::isSlashValidPhoneNumberSeparatorForCurrentLocale());
    // QString's == treats a null and an empty string as equal, so this accepts either for a locale
    // without a country.
    EXPECT_EQ(LocaleUtils::currentCountryCode(), QString());
}

// Uses the locale override and leaves LANGUAGE unset, so the expected direction can come just from
// the current locale. Persian is included beside Arabic and Hebrew.
TEST_F(LocaleUtilsTest, RightToLeftFollowsTheCurrentLocalesLanguage) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"ar_EG", true}, {u"he_IL", true}, {u"fa_IR", true}, {u"en_US", false}, {u"ja_JP", false},
    };
    for (const auto& [identifier, expected] : cases) {
        fnd::Locale::setCurrentForTesting(fnd::Locale(QString::fromUtf16(identifier)));
        EXPECT_EQ(LocaleUtils::isRTLLanguage(), expected) << QString::fromUtf16(identifier).toStdString();
    }
}

TEST_F(LocaleUtilsTest, AmPmSuffixDependsOnTheLocaleOnlyNotOnTheTimeZone) {
    // English alone is not enough for the suffix: en_US has it and en_GB does not.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"en_US", true},
        {u"en_GB", false},
        {u"de_DE", false},
        {u"ja_JP", false},
    };
    // TZ is set before the time zone is reset, so that the reset finds the new value. Running the
    // same locales under three zones shows that the answer stays the same.
    for (const char* zone : {"America/New_York", "Europe/London", "Asia/Tokyo"}) {
        qputenv("TZ", zone);
        fnd::TimeZone::resetSystemTimeZone();
        for (const auto& [identifier, expected] : cases) {
            fnd::Locale::setCurrentForTesting(fnd::Locale(QString::fromUtf16(identifier)));
            EXPECT_EQ(LocaleUtils::isEnglishAMPMSuffix(), expected)
                << zone << " " << QString::fromUtf16(identifier).toStdString();
        }
    }
}

TEST(ArabicDigitsTest, DigitRunsBecomeEasternArabicNumbers) {
    // A run of digits is treated as one number, so its leading zeros go: "007" becomes a single
    // seven and "000" a single zero. Characters between runs stay in place, which makes "3.14" two
    // runs around an untouched dot.
    const std::pair<QString, QString> cases[] = {
        {u"12 of 345"_s, u"١٢ of ٣٤٥"_s},
        {u"007"_s, u"٧"_s},
        {u"0"_s, u"٠"_s},
        {u"000"_s, u"٠"_s},
        {u"3.14"_s, u"٣.١٤"_s},
        {u"a1b22c"_s, u"a١b٢٢c"_s},
        {u"1234567"_s, u"١٢٣٤٥٦٧"_s}, // no grouping separators
        {u"no digits"_s, u"no digits"_s},
        {QString(), QString()},
        {u"٣ and １２"_s, u"٣ and １２"_s}, // only ASCII digits are converted
        // Longer than any integer type: still every digit.
        {u"12345678901234567890123"_s, u"١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦٧٨٩٠١٢٣"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text),
                  expected)
            << text.toStdString();
}

// Dates and times are converted digit for digit: their leading zeros stay.
TEST(ArabicDigitsTest, DigitsOfDatesAndTimesBecomeEasternArabicDigitsOneForOne) {
    // The Eastern Arabic digits start at U+0660, so digit d is U+0660 + d: the "05" in "10:05 AM"
    // becomes U+0660 U+0665. Here "007" keeps its three digits, unlike in the run-based conversion
    // above. Digits that are not ASCII pass through.
    const std::pair<QString, QString> cases[] = {
        {u"10:05 AM"_s, u"\u0661\u0660:\u0660\u0665 AM"_s},
        {u"01.03.24"_s, u"\u0660\u0661.\u0660\u0663.\u0662\u0664"_s},
        {u"007"_s, u"\u0660\u0660\u0667"_s},
        {u"no digits"_s, u"no digits"_s},
        {u"\u0663 and \uff11"_s, u"\u0663 and \uff11"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringArabicNumberSupport::replaceDigitsWithEasternArabicDigits(text), expected)
            << text.toStdString();
}

TEST(ArabicDigitsTest, NumbersAreWrittenWholeWithEasternArabicDigits) {
    EXPECT_EQ(NumberArabicSupport::covertIndoArabicNumberToEasternArabic(1234), u"١٢٣٤"_s);
    EXPECT_EQ(NumberArabicSupport::covertIndoArabicNumberToEasternArabic(qint64{0}), u"٠"_s);
    // Fractions are rounded to a whole number, and halves go to the even neighbour: 2.5 gives two,
    // while 3.5 gives four.
    EXPECT_EQ(NumberArabicSupport::covertIndoArabicNumberToEasternArabic(2.5), u"٢"_s);
    EXPECT_EQ(NumberArabicSupport::covertIndoArabicNumberToEasternArabic(3.5), u"٤"_s);
    const QString negative = NumberArabicSupport::covertIndoArabicNumberToEasternArabic(-5);
    // Just the final digit and the presence of an ASCII minus are checked, which leaves room for
    // other characters, such as direction marks, around the sign.
    EXPECT_TRUE(negative.endsWith(u"٥")) << negative.toStdString();
    EXPECT_TRUE(negative.contains(u'-')) << negative.toStdString();
}

// An unknown value, zero and the invalid marker included, gives a fixed text rather than an empty
// one. The second loop relies on this: it finds an encoding without a name by comparing with that
// text.
TEST(EncodingNameTest, KnownEncodingsHaveTheirDisplayNameOthersUnknown) {
    const std::pair<fnd::StringEncoding, QString> cases[] = {
        {fnd::kUTF8StringEncoding, u"Unicode (UTF-8)"_s},
        {12345, u"Unknown String Encoding"_s},
        {fnd::kInvalidStringEncoding, u"Unknown String Encoding"_s},
        {0, u"Unknown String Encoding"_s},
    };
    for (const auto& [encoding, expected] : cases)
        EXPECT_EQ(StringEncodingName::encodingNameWithStringEncoding(encoding), expected) << encoding;
    // Every encoding the language may choose has a name.
    for (fnd::StringEncoding encoding :
         {fnd::kShiftJISStringEncoding, fnd::kGB18030StringEncoding, fnd::kBig5HKSCSStringEncoding,
          fnd::kDOSKoreanStringEncoding, fnd::kDOSRussianStringEncoding, fnd::kDOSLatin1StringEncoding})
        EXPECT_NE(StringEncodingName::encodingNameWithStringEncoding(encoding), u"Unknown String Encoding"_s)
            << encoding;
}

} // namespace locale_utils_test
