// Conversions between Qt and ICU text. Both are UTF-16, so these copy code units unchanged.
#pragma once

#include <QtCore/QString>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace fnd::icu_support {

// constData(), never utf16(): utf16() rewrites a string made from raw data (a literal) to add a
// terminator, which is a write to a string other threads may be reading.
inline icu::UnicodeString toUnicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.constData()),
                              static_cast<int32_t>(text.size()));
}

// A read-only alias of `text`'s buffer: no copy; valid while `text` lives unchanged.
inline icu::UnicodeString aliasUnicode(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.constData()),
                              static_cast<int32_t>(text.size()));
}

inline QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace fnd::icu_support
