/*
 * Answers language and region questions from two sources: the language tests read the first
 * preferred language, while country, writing direction, AM/PM and the slash rule for the current
 * locale read fnd::Locale::current(). The two can differ. The name, address, input method and
 * encoding choices combine the simple language tests, so changing a prefix there also changes
 * these choices.
 */
#include "util/LocaleUtils.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace LocaleUtils {

namespace {

// One matching prefix is enough. With no preferred language every test built on this is false, so
// callers fall to their default case.
bool preferredLanguageStartsWith(std::initializer_list<QStringView> prefixes) {
    const auto language = preferredLanguage();
    if (!language)
        return false;
    for (QStringView prefix : prefixes) {
        if (language->startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> preferredLanguage() {
    const QStringList languages = fnd::Locale::preferredLanguages();
    if (languages.isEmpty())
        return std::nullopt;
    return languages.first();
}

bool isJapanese() {
    return preferredLanguageStartsWith({u"ja"});
}

bool isKorean() {
    return preferredLanguageStartsWith({u"ko"});
}

bool isChinese() {
    return preferredLanguageStartsWith({u"zh"});
}

bool isSimplifiedChinese() {
    return preferredLanguageStartsWith({u"zh-Hans"});
}

bool isTraditionalChinese() {
    // Tags may name the script or only the region, so both forms are listed: "zh-Hant-TW" matches
    // the first prefix, "zh-TW" the second.
    return preferredLanguageStartsWith({u"zh-Hant", u"zh-TW", u"zh-HK"});
}

bool isHebrew() {
    return preferredLanguageStartsWith({u"he"});
}

bool isArabic() {
    return preferredLanguageStartsWith({u"ar"});
}

bool isDanish() {
    return preferredLanguageStartsWith({u"da"});
}

bool isEnglish() {
    return preferredLanguageStartsWith({u"en"});
}

bool isRussian() {
    return preferredLanguageStartsWith({u"ru"});
}

bool isLastNameFirst() {
    // Simplified Chinese is tested rather than isChinese, so "zh-Hant" gives false here although
    // it is true for isAddressOrderZHKO.
    return isJapanese() || isKorean() || isSimplifiedChinese();
}

bool hasPhoneticName() {
    return isJapanese();
}

bool isAddressOrderZHKO() {
    return isTraditionalChinese() || isSimplifiedChinese() || isKorean();
}

bool isAddressOrderJA() {
    return isJapanese();
}

bool currentLanguageSettingSupportsIME() {
    return isJapanese() || isKorean() || isSimplifiedChinese();
}

QString currentCountryCode() {
    return fnd::Locale::current().countryCode();
}

bool isRTLLanguage() {
    // Goes by the language of the current locale, not by the preferred language that isHebrew and
    // isArabic test.
    return fnd::Locale::characterDirectionForLanguage(fnd::Locale::current().languageCode()) ==
           fnd::LanguageDirection::RightToLeft;
}

bool isEnglishAMPMSuffix() {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale::current());
    formatter.setTimeZone(fnd::TimeZone::gmt());
    // Without a date part the text holds the time alone, so the suffix test below looks at the
    // time's own ending.
    formatter.setDateStyle(fnd::DateFormatter::Style::None);
    formatter.setTimeStyle(fnd::DateFormatter::Style::Short);
    const QString text = formatter.stringFromDate(fnd::Date::fromTimeIntervalSinceReferenceDate(600));
    // A locale with a 24-hour clock writes no suffix and gives false, as does one that puts its
    // marker before the time or uses another word.
    return text.endsWith(u"AM");
}

QList<fnd::StringEncoding> stringEncodingArray() {
    // The default stays in place for English, for languages without a branch and when there is no
    // preferred language, so the list has two entries in every case. For "zh-Hant-TW" the Japanese
    // and Simplified Chinese tests fail and Big5-HKSCS is chosen.
    fnd::StringEncoding second = fnd::kDOSLatin1StringEncoding;
    if (isJapanese())
        second = fnd::kShiftJISStringEncoding;
    else if (isSimplifiedChinese())
        second = fnd::kGB18030StringEncoding;
    else if (isTraditionalChinese())
        second = fnd::kBig5HKSCSStringEncoding;
    else if (isKorean())
        second = fnd::kDOSKoreanStringEncoding;
    else if (isRussian())
        second = fnd::kDOSRussianStringEncoding;
    return {fnd::kUTF8StringEncoding, second};
}

const QStringList& ISOCountryCodesWithSlashPhoneNumberSeparator() {
    // Built on the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid afterwards.
    static const QStringList codes = {u"AT"_s, u"BE"_s, u"CO"_s, u"DZ"_s, u"HR"_s, u"HU"_s,
                                      u"IE"_s, u"IQ"_s, u"KH"_s, u"MM"_s, u"NG"_s, u"NP"_s,
                                      u"PE"_s, u"SE"_s, u"SI"_s, u"SY"_s, u"TM"_s};
    return codes;
}

bool isSlashValidPhoneNumberSeparatorForLocale(const fnd::Locale& locale) {
    const QString country = locale.countryCode();
    // The comparison is case-sensitive, so the locale must supply upper-case codes: "SE" is
    // accepted, "US" and "se" are not.
    return !country.isEmpty() && ISOCountryCodesWithSlashPhoneNumberSeparator().contains(country);
}

bool isSlashValidPhoneNumberSeparatorForCurrentLocale() {
    return isSlashValidPhoneNumberSeparatorForLocale(fnd::Locale::current());
}

} // namespace LocaleUtils
