// Eastern Arabic digits in text.
#pragma once

#include <QtCore/QString>

namespace StringArabicNumberSupport {

// `text` with every run of ASCII digits replaced by the same number in the Eastern Arabic form
// (NumberArabicSupport); the text around the runs is kept. Leading zeros of a run are lost ("007"
// becomes the single digit seven) and a decimal point is no digit, so each side of it is converted
// on its own. Runs of any length are converted exactly.
QString replaceIndoArabicNumeralsWithEasternArabicNumerals(const QString& text);

// `text` with each ASCII digit replaced by the Eastern Arabic digit of the same value, one for one:
// for dates and times, whose leading zeros are part of the text ("10:05" keeps its zero).
QString replaceDigitsWithEasternArabicDigits(const QString& text);

} // namespace StringArabicNumberSupport
