// Dates of RFC 5322 (and RFC 822) headers: "Fri, 20 Apr 2001 19:35:02 -0400", with the obsolete
// forms: two- and three-digit years, no seconds, comments, and zone names (UT, GMT, the North American
// zones, the military letters, which count as "-0000").
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <optional>

namespace RFC822Date {

// The date, or nothing when the text is not a date of that form.
std::optional<fnd::Date> dateFromString(const QString& text);

} // namespace RFC822Date
