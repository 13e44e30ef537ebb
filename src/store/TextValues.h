// Numbers and booleans read from stored text the way the platform's string conversions read them.
#pragma once

#include <QtCore/QString>

namespace TextValues {

// The leading optional sign and decimal digits after leading blanks; 0 when there are none.
qint64 integerValue(const QString& text);
// True when the text, after leading blanks, an optional sign and leading zeros, starts with Y, y, T,
// t or a digit 1 to 9.
bool boolValue(const QString& text);

} // namespace TextValues
