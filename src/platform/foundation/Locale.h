// Locales: a language with an optional script, region and keywords, backed by ICU.
//
// A `Locale` is an immutable value. Identifiers are ICU style ("en_US", "en_US_POSIX",
// "zh_Hant_TW", "en_US@calendar=gregorian"); BCP-47 tags ("de-DE", "zh-Hant-TW") are accepted too.
//
// The user's current locale comes from the environment: LC_ALL, then LC_TIME, then LANG (codeset
// and modifier dropped: "de_DE.UTF-8" is "de_DE"); "C", "POSIX" or nothing at all give
// "en_US_POSIX". It and the preferred languages are read once and kept until
// `currentLocaleDidChange()` is called, which re-reads both and posts
// kCurrentLocaleDidChangeNotification on the default notification centre.
//
// All members are thread-safe.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <unicode/locid.h>

namespace fnd {

inline constexpr auto kCurrentLocaleDidChangeNotification = u"NSCurrentLocaleDidChangeNotification";

enum class LanguageDirection { Unknown, LeftToRight, RightToLeft, TopToBottom, BottomToTop };

class Locale {
public:
    // A locale for `identifier` (ICU style or BCP-47). ICU takes any well-formed identifier, also
    // one it has no data for; such a locale formats with the root data.
    explicit Locale(const QString& identifier);
    static Locale fromIcu(const icu::Locale& locale);

    // The user's current locale (or the one set by setCurrentForTesting).
    static Locale current();
    // Re-reads the current locale and the preferred languages from the environment, then posts
    // kCurrentLocaleDidChangeNotification (no sender) on the poster's thread. The application calls
    // it when it learns that the user changed the language or region.
    static void currentLocaleDidChange();
    // Makes `current()` return `locale` until called with nullopt; posts nothing.
    static void setCurrentForTesting(std::optional<Locale> locale);

    // The user's languages, most preferred first, as BCP-47 tags: "en-US", "de", "zh-Hant-TW".
    // Taken from LANGUAGE (a colon-separated list), then the first of LC_ALL, LC_MESSAGES and LANG;
    // duplicates and "C"/"POSIX" are skipped; Chinese gets its script ("zh_TW" is "zh-Hant-TW",
    // "zh_CN" is "zh-Hans-CN"). Never empty: "en-US" when the environment names no language.
    static QStringList preferredLanguages();

    // The writing direction of a language ("ar", "he": RightToLeft); Unknown for an unknown code.
    static LanguageDirection characterDirectionForLanguage(const QString& languageCode);

    // The canonical ICU identifier: "en_US", "zh_Hant_TW", "en_US@calendar=gregorian".
    QString identifier() const;
    // ISO 639 code: "en". Empty when the locale has none.
    QString languageCode() const;
    // ISO 3166 region code: "US". Empty when the locale has no region.
    QString countryCode() const;
    // ISO 15924 script code: "Hant". Empty when the identifier names none.
    QString scriptCode() const;

    // Names in this locale's language: of another locale, a language code, a region code.
    // Empty when ICU knows no name for it.
    QString localizedStringForLocaleIdentifier(const QString& identifier) const;
    QString localizedStringForLanguageCode(const QString& languageCode) const;
    QString localizedStringForCountryCode(const QString& countryCode) const;

    const icu::Locale& icu() const { return locale_; }

    bool operator==(const Locale& other) const { return locale_ == other.locale_; }

private:
    explicit Locale(icu::Locale locale)
        : locale_(std::move(locale)) {}
    icu::Locale locale_;
};

} // namespace fnd
