// Reading a link found by a data detector.
#pragma once

#include "platform/foundation/TextCheckingResult.h"

#include <QtCore/QString>
#include <optional>

namespace TextCheckingResultURLs {

// For a detected "mailto:" link, the address: the link's absolute text after its first seven
// characters (as written, escapes kept). Nothing when the result carries no link; "" for a link
// shorter than that. Meant for links whose scheme is "mailto" (any case); other links give their
// text after seven characters all the same.
std::optional<QString> emailAddressFromURL(const fnd::TextCheckingResult& result);

} // namespace TextCheckingResultURLs
