// Dates of cookies: the lenient date algorithm of RFC 6265, section 5.1.1 (always GMT, English
// month names).
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <optional>

namespace net {
std::optional<fnd::Date> parseCookieDate(const QString& text);
} // namespace net
