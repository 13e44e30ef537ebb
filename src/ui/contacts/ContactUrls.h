// The addresses the contact screen opens for a contact's values: a call, FaceTime, a web page, a map
// of a postal address. Each is built from its parts with the value percent-encoded, so that no value
// can add a scheme, a host, a path or a query of its own; a value that makes no such address gives
// nothing (and the screen opens nothing).
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

namespace ContactUrls {

// "tel:" and the number reduced to "+*#0123456789-(),;"; nothing without a digit.
std::optional<fnd::Url> telephoneUrl(const QString& number);
// "facetime:" (video) or "facetime-audio:" and "//" with the target: a telephone number (reduced as
// above) or a well-formed e-mail address; nothing for anything else.
std::optional<fnd::Url> faceTimeUrl(bool audio, const QString& target);
// The web page of a contact: an http or https address as written (the scheme's case ignored), or
// "https://" put before a text without a scheme; nothing for other schemes or a text that gives no
// host.
std::optional<fnd::Url> webPageUrl(const QString& text);
// The platform maps service with the address (line breaks as spaces) in its query item "q".
std::optional<fnd::Url> mapsUrl(const QString& formattedAddress);
// One "@" with a local part before it, a dotted domain after it, no white space or control
// characters.
bool isWellFormedEmailAddress(const QString& address);

} // namespace ContactUrls
