// Numbers written with Eastern Arabic digits (U+0660 to U+0669).
//
// The Eastern Arabic form: a number formatter for the locale "ar_AW" with no style (whole numbers,
// no grouping separators) and the Arabic-Indic digits.
#pragma once

#include "platform/foundation/NumberFormatter.h"

#include <QtCore/QString>

namespace NumberArabicSupport {

// The number in the Eastern Arabic form; a fraction is rounded to a whole number (half to even).
QString covertIndoArabicNumberToEasternArabic(qint64 number);
QString covertIndoArabicNumberToEasternArabic(double number);
inline QString covertIndoArabicNumberToEasternArabic(int number) {
    return covertIndoArabicNumberToEasternArabic(static_cast<qint64>(number));
}

namespace detail {
// The shared formatter of the Eastern Arabic form (only its const members are used).
const fnd::NumberFormatter& easternArabicFormatter();
} // namespace detail

} // namespace NumberArabicSupport
