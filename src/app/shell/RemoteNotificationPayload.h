// The payload of a remote notification as it reaches the application here: JSON text handed over
// by the push agent (a start with "--remote-notification <JSON>", passed on to the running instance).
// The payload is a JSON object of at most kMaxPayloadBytes bytes and kMaxDepth levels; its "aps"
// member, when present, is an object. Anything else is refused with an error that says why.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>
#include <optional>

namespace RemoteNotificationPayload {

inline constexpr qsizetype kMaxPayloadBytes = 4096;
inline constexpr int kMaxDepth = 8;
inline constexpr auto kErrorDomain = u"com.tovrin.mail.remotenotificationpayload";

// The user info of the payload; nothing (with `error` set, when given) when it is refused.
std::optional<QVariantMap> userInfoFromJson(const QByteArray& json, fnd::Error* error = nullptr);

} // namespace RemoteNotificationPayload
