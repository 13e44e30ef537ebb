/*
 * Checks how the current locale and the preferred languages follow from environment variables,
 * when a change to those variables takes effect, and what Locale makes of identifiers, codes,
 * display names and writing direction. The environment tests share a fixture that saves and clears
 * the process's locale variables and restores them at the end. Its apply() writes the variables
 * for one case and then sends the change notice, because new values are not picked up before that
 * notice. The remaining tests build Locale objects from strings and leave the environment alone.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace locale_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// Sets the locale variables for one test and puts the previous values (and the current locale)
// back afterwards.
class LocaleEnvironment : public testing::Test {
protected:
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"};

    // Presence in saved_ records that a variable was set, so one that was set but empty is told
    // apart from one that was unset. No change notice is sent here, so a test calls apply() before
    // it reads the locale.
    LocaleEnvironment() {
        for (const char* name : kVariables) {
            if (qEnvironmentVariableIsSet(name))
                saved_[name] = qgetenv(name);
            qunsetenv(name);
        }
    }
    ~LocaleEnvironment() override {
        for (const char* name : kVariables) {
            auto found = saved_.find(name);
            if (found != saved_.end())
                qputenv(name, found->second);
            else
                qunsetenv(name);
        }
        // This follows the loop because the notice reads the environment again: sent any earlier,
        // it would pick up the test's values and leave them in effect for the next test.
        Locale::setCurrentForTesting(std::nullopt);
        Locale::currentLocaleDidChange();
    }

    // Sets (or, for "", unsets) the variables and re-reads the locale.
    static void apply(const std::map<std::string, std::string>& values) {
        // Walks the fixed list and not the map, so a variable set by an earlier case and not named
        // in this one is cleared. A name outside kVariables would be ignored.
        for (const char* name : kVariables) {
            auto found = values.find(name);
            if (found != values.end() && !found->second.empty())
                qputenv(name, QByteArray::fromStdString(found->second));
            else
                qunsetenv(name);
        }
        Locale::currentLocaleDidChange();
    }

private:
    std::map<std::string, QByteArray> saved_;
};

} // namespace

TEST_F(LocaleEnvironment, CurrentLocaleFollowsLcAllThenLcTimeThenLang) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* expected;
    };
    // The codeset and the modifier are cut off: "de_DE.UTF-8" gives de_DE and "sr_RS@latin" gives
    // sr_RS. A "C" in LC_ALL still takes precedence over a real locale in LANG, and gives the same
    // en_US_POSIX as an empty environment.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE"},
        {{{"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr_FR"},
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_TIME", "fr_FR"}, {"LANG", "de_DE"}}, "ja_JP"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en_US_POSIX"},
        {{{"LANG", "C.UTF-8"}}, "en_US_POSIX"},
        {{{"LANG", "POSIX"}}, "en_US_POSIX"},
        {{}, "en_US_POSIX"},
        {{{"LANG", "sr_RS@latin"}}, "sr_RS"},
    };
    for (const Case& c : cases) {
        apply(c.env);
        EXPECT_EQ(Locale::current().identifier(), QLatin1String(c.expected)) << c.expected;
    }
}

TEST_F(LocaleEnvironment, PreferredLanguagesAreLanguageTagsWithChineseScripts) {
    struct Case {
        std::map<std::string, std::string> env;
        QStringList expected;
    };
    // LANGUAGE is a colon-separated list, followed by the message locale's language unless it is
    // already there: "zh_TW" with LANG en_US gives two tags, while a list starting with de_DE and
    // LANG de_DE names de-DE once. Empty entries and "C" add nothing, and en-US stands in when
    // nothing else is left. Chinese gains Hant for TW and HK, and Hans for CN, SG or no region.
    const Case cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, {u"en-US"_s}},
        {{{"LANGUAGE", "de_DE:en_GB:en"}, {"LANG", "de_DE.UTF-8"}}, {u"de-DE"_s, u"en-GB"_s, u"en"_s}},
        {{{"LANGUAGE", "zh_TW"}, {"LANG", "en_US.UTF-8"}}, {u"zh-Hant-TW"_s, u"en-US"_s}},
        {{{"LANG", "zh_HK.UTF-8"}}, {u"zh-Hant-HK"_s}},
        {{{"LANG", "zh_CN.UTF-8"}}, {u"zh-Hans-CN"_s}},
        {{{"LANGUAGE", "zh:zh_SG"}}, {u"zh-Hans"_s, u"zh-Hans-SG"_s}},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {u"fr-FR"_s}},
        {{{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {u"ko-KR"_s}},
        {{{"LANGUAGE", "ar_EG::C"}, {"LANG", "C"}}, {u"ar-EG"_s}},
        {{{"LANG", "C"}}, {u"en-US"_s}},
        {{}, {u"en-US"_s}},
    };
    for (const Case& c : cases) {
        apply(c.env);
        EXPECT_EQ(Locale::preferredLanguages(), c.expected) << c.expected.join(u',').toStdString();
    }
}

TEST_F(LocaleEnvironment, ChangeNoticeRereadsTheEnvironmentAndPosts) {
    apply({{"LANG", "en_US.UTF-8"}});
    int posted = 0;
    // Registered after apply(), so the notice sent there is not counted. The token keeps the
    // registration alive and, being declared after posted, ends it before that counter goes out of
    // scope.
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kCurrentLocaleDidChangeNotification), nullptr, nullptr,
        [&](const Notification&) { ++posted; });

    // Written directly and not through apply(), which would send the notice at once and hide
    // whether the old values are kept.
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de_DE");
    // Kept until the change notice.
    EXPECT_EQ(Locale::current().identifier(), u"en_US"_s);
    EXPECT_EQ(Locale::preferredLanguages(), QStringList{u"en-US"_s});
    EXPECT_EQ(posted, 0);

    Locale::currentLocaleDidChange();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(Locale::current().identifier(), u"de_DE"_s);
    EXPECT_EQ(Locale::preferredLanguages(), QStringList{u"de-DE"_s});
}

TEST_F(LocaleEnvironment, TestOverrideWinsUntilCleared) {
    apply({{"LANG", "en_US.UTF-8"}});
    Locale::setCurrentForTesting(Locale(u"ja_JP"_s));
    EXPECT_EQ(Locale::current().identifier(), u"ja_JP"_s);
    Locale::currentLocaleDidChange(); // re-reading the environment does not drop the override
    EXPECT_EQ(Locale::current().identifier(), u"ja_JP"_s);
    // Clearing the override is enough to bring the environment's locale back; no further notice is
    // needed.
    Locale::setCurrentForTesting(std::nullopt);
    EXPECT_EQ(Locale::current().identifier(), u"en_US"_s);
}

TEST(Locale, IdentifiersAndCodes) {
    struct Case {
        const char* input;
        const char* identifier;
        const char* language;
        const char* script;
        const char* country;
    };
    // Hyphens become underscores in the identifier. A variant such as POSIX or a keyword such as
    // "@calendar=gregorian" stays in the identifier but does not leak into the country code. A
    // part that is absent compares equal to an empty string.
    const Case cases[] = {
        {"en_US", "en_US", "en", "", "US"},
        {"en_US_POSIX", "en_US_POSIX", "en", "", "US"},
        {"en_US@calendar=gregorian", "en_US@calendar=gregorian", "en", "", "US"},
        {"zh_Hant_TW", "zh_Hant_TW", "zh", "Hant", "TW"},
        {"zh-Hant-TW", "zh_Hant_TW", "zh", "Hant", "TW"},
        {"de-AT", "de_AT", "de", "", "AT"},
        {"fr", "fr", "fr", "", ""},
    };
    for (const Case& c : cases) {
        const Locale locale(QString::fromLatin1(c.input));
        EXPECT_EQ(locale.identifier(), QLatin1String(c.identifier)) << c.input;
        EXPECT_EQ(locale.languageCode(), QLatin1String(c.language)) << c.input;
        EXPECT_EQ(locale.scriptCode(), QLatin1String(c.script)) << c.input;
        EXPECT_EQ(locale.countryCode(), QLatin1String(c.country)) << c.input;
    }
    EXPECT_EQ(Locale(u"de-DE"_s), Locale(u"de_DE"_s));
}

TEST(Locale, DisplayNamesInTheLocalesLanguage) {
    const Locale english(u"en_US"_s);
    const Locale german(u"de_DE"_s);
    // The name comes out in the language of the Locale object asked, not in that of the code
    // looked up.
    EXPECT_EQ(german.localizedStringForCountryCode(u"US"_s), u"Vereinigte Staaten"_s);
    EXPECT_EQ(english.localizedStringForCountryCode(u"AT"_s), u"Austria"_s);
    EXPECT_EQ(english.localizedStringForLanguageCode(u"fr"_s), u"French"_s);
    EXPECT_EQ(german.localizedStringForLanguageCode(u"fr"_s), u"Französisch"_s);
    EXPECT_EQ(english.localizedStringForLocaleIdentifier(u"fr_CA"_s), u"French (Canada)"_s);
    // No name rather than the code echoed back.
    EXPECT_EQ(english.localizedStringForCountryCode(u"XY"_s), QString());
    EXPECT_EQ(english.localizedStringForLanguageCode(u"qqq"_s), QString());
}

TEST(Locale, CharacterDirectionOfLanguages) {
    EXPECT_EQ(Locale::characterDirectionForLanguage(u"ar"_s), LanguageDirection::RightToLeft);
    EXPECT_EQ(Locale::characterDirectionForLanguage(u"he"_s), LanguageDirection::RightToLeft);
    EXPECT_EQ(Locale::characterDirectionForLanguage(u"fa"_s), LanguageDirection::RightToLeft);
    EXPECT_EQ(Locale::characterDirectionForLanguage(u"en"_s), LanguageDirection::LeftToRight);
    EXPECT_EQ(Locale::characterDirectionForLanguage(u"ja"_s), LanguageDirection::LeftToRight);
    // With no language given the answer is Unknown, not a default of left to right.
    EXPECT_EQ(Locale::characterDirectionForLanguage(QString()), LanguageDirection::Unknown);
}

} // namespace locale_test
