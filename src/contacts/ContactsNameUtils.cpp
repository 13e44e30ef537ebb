/*
 * Composes the name shown for a contact from its trimmed parts. getNameStyle inspects the
 * characters of the first and last name and consults the device language when they do not settle
 * the matter. joinWithDisplayOrder uses that style to choose the order of the parts, and
 * contactDisplayName falls back to the stored display name if the result is empty.
 */
#include "contacts/ContactsNameUtils.h"

#include "contacts/ManagedObjectContact.h"
#include "platform/foundation/CharsetConverter.h"
#include "store/Settings.h"
#include "util/LocaleUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString trimmedName(const QString& text) {
    return text.isNull() ? QString() : text.trimmed();
}

// True only if the converter exists and accepts the whole text, so an unavailable encoding counts
// as no match.
bool encodesLosslessly(const QString& text, fnd::StringEncoding encoding) {
    auto converter = fnd::CharsetConverter::create(encoding);
    return converter && converter->encode(text).ok();
}
} // namespace

ContactsNameUtils::ContactsNameUtils(const ManagedObjectContact& contact)
    : firstName(trimmedName(contact.firstName()))
    , lastName(trimmedName(contact.lastName()))
    , middleName(trimmedName(contact.middleName()))
    , displayName(trimmedName(contact.displayName())) {}

ContactsNameUtils::ContactsNameUtils(const QString& first, const QString& middle, const QString& last,
                                     const QString& display)
    : firstName(trimmedName(first))
    , lastName(trimmedName(last))
    , middleName(trimmedName(middle))
    , displayName(trimmedName(display)) {}

QString ContactsNameUtils::contactDisplayName() const {
    const QString joined = join();
    return joined.isEmpty() ? displayName : joined;
}

QString ContactsNameUtils::join() const {
    return joinWithDisplayOrder(Settings::isContactsDisplayOrderFirstLast());
}

QString ContactsNameUtils::joinWithDisplayOrder(bool firstLast) const {
    QString result;
    const auto add = [&result](const QString& separator, const QString& part) {
        if (!part.isEmpty())
            result += separator + part;
    };
    const int style = getNameStyle();
    // Styles 2 and 3 put the last name first without a comma, whatever order the settings ask for.
    if (style == 2 || style == 3) {
        result = lastName.isNull() ? QString(u""_s) : lastName;
        add(QStringLiteral(" "), middleName);
        add(QStringLiteral(" "), firstName);
    } else if (firstLast) {
        result = firstName.isNull() ? QString(u""_s) : firstName;
        add(QStringLiteral(" "), middleName);
        add(QStringLiteral(" "), lastName);
    } else {
        result = lastName.isNull() ? QString(u""_s) : lastName;
        // The comma appears only after a last name: "Smith", "John", "Q" gives "Smith, John Q",
        // and without "Smith" it gives "John Q".
        if (!firstName.isEmpty())
            result += (result.isEmpty() ? QString() : QStringLiteral(", ")) + firstName;
        add(QStringLiteral(" "), middleName);
    }
    // add puts its separator in front even when nothing precedes it, so a missing leading part
    // leaves a space to remove.
    return result.trimmed();
}

int ContactsNameUtils::getNameStyle() const {
    int style = guessNameStyleFromString(firstName);
    // A first name below style 2 lets the last name decide: "Anna" gives 1, then "山田" gives 3, and
    // the result is "山田 Anna".
    if (style < 2)
        style = guessNameStyleFromString(lastName);
    return getAdjustedNameStyle(style);
}

int ContactsNameUtils::guessNameStyleFromString(const QString& name) {
    if (name.isNull())
        return 0;
    // Plain ASCII encodes in the first of them (most names; a converter is made for each test).
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return 1;
    for (const fnd::StringEncoding encoding :
         {fnd::kISOLatin1StringEncoding, fnd::kISOLatin2StringEncoding, fnd::kWindowsCP1251StringEncoding,
          fnd::kWindowsCP1253StringEncoding, fnd::kWindowsCP1254StringEncoding,
          fnd::kWindowsCP1252StringEncoding, fnd::kWindowsCP1250StringEncoding}) {
        if (encodesLosslessly(name, encoding))
            return 1;
    }
    // These run after the single-byte encodings and before the range test, so a character found in
    // both Shift JIS and the ranges below yields 3.
    for (const fnd::StringEncoding encoding :
         {fnd::kShiftJISStringEncoding, fnd::kISO2022JPStringEncoding, fnd::kJapaneseEUCStringEncoding}) {
        if (encodesLosslessly(name, encoding))
            return 3;
    }
    // The name has a character here: an empty one already returned 1, because all_of is true for
    // an empty range.
    const char16_t c = name.at(0).unicode();
    if ((c >= 0x2E81 && c <= 0xA4CE) || (c >= 0xF901 && c <= 0xFAFE) || (c >= 0xFE31 && c <= 0xFE4E))
        return 2;
    return 0;
}

int ContactsNameUtils::getAdjustedNameStyle(int style) {
    switch (style) {
    case 2:
        // On a Japanese device style 2 becomes 3; styles 1 and 3 do not depend on the language.
        return LocaleUtils::isJapanese() ? 3 : 2;
    case 1:
    case 3:
        return style;
    default:
        if (LocaleUtils::isJapanese())
            return 3;
        if (LocaleUtils::isKorean() || LocaleUtils::isChinese())
            return 2;
        return 1;
    }
}
