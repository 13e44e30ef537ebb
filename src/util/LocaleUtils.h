// Decisions taken from the user's language and region: name and address order, input methods,
// right-to-left text, AM/PM suffixes, the legacy text encodings to try and whether "/" may separate
// the digits of a phone number.
//
// The preferred language is the first of the user's preferred languages (a BCP-47 tag such as
// "zh-Hant-TW"). Every language test compares its beginning, case-sensitively, with fixed prefixes:
//   isJapanese "ja", isKorean "ko", isChinese "zh", isSimplifiedChinese "zh-Hans",
//   isTraditionalChinese "zh-Hant", "zh-TW" or "zh-HK", isHebrew "he", isArabic "ar",
//   isDanish "da", isEnglish "en", isRussian "ru".
// Everything is computed from the current locale and preferred languages on every call, so a change
// of the language takes effect at the next call. All functions may be called from any thread.
#pragma once

#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Locale.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace LocaleUtils {

// The first preferred language, or nothing when there is none.
std::optional<QString> preferredLanguage();

bool isJapanese();
bool isKorean();
bool isChinese();
bool isSimplifiedChinese();
bool isTraditionalChinese();
bool isHebrew();
bool isArabic();
bool isDanish();
bool isEnglish();
bool isRussian();

// Japanese, Korean or Simplified Chinese.
bool isLastNameFirst();
// Japanese.
bool hasPhoneticName();
// Traditional Chinese, Simplified Chinese or Korean.
bool isAddressOrderZHKO();
// Japanese.
bool isAddressOrderJA();
// Japanese, Korean or Simplified Chinese.
bool currentLanguageSettingSupportsIME();

// The region code of the current locale ("US"); empty when it has none.
QString currentCountryCode();
// True when the language of the current locale is written right to left.
bool isRTLLanguage();
// True when the user's short time format writes 00:10 with the suffix "AM": the instant 600 seconds
// after 1 January 2001 00:00 GMT, formatted with the short time style in GMT and the current locale,
// ends with "AM". The device's time zone plays no part.
bool isEnglishAMPMSuffix();

// The text encodings to try, in order: UTF-8, then one chosen by the preferred language (tested in
// this order): Japanese Shift JIS, Simplified Chinese GB 18030, Traditional Chinese Big5-HKSCS,
// Korean DOS Korean (949), Russian DOS Russian (866), any other DOS Latin 1 (850).
QList<fnd::StringEncoding> stringEncodingArray();

// The ISO 3166 codes of the countries that write "/" inside phone numbers, in a fixed order; made
// once and shared.
const QStringList& ISOCountryCodesWithSlashPhoneNumberSeparator();
// True when the locale has a region code and it is in that list (exact match).
bool isSlashValidPhoneNumberSeparatorForLocale(const fnd::Locale& locale);
bool isSlashValidPhoneNumberSeparatorForCurrentLocale();

} // namespace LocaleUtils
