// The bounds of the replies of every service the application talks to besides the ActiveSync
// engine (whose table is activesync/engine/CommandBounds.h): one table of bounds per service, each
// bound a user default of the standard suite with its default (docs/HTTP-BOUNDS.md).
//
//   service        requests                                           reply   duration
//   autodiscover   the autodiscover queries and their redirect probe   1 MB    120 s
//   ews            every EWS SOAP request (push subscription)          16 MB   300 s
//   rest           every REST request (tenant id, listener service)   1 MB    300 s
//   probe          the diagnostics connectivity and client-certificate 1 MB    120 s
//                  probes
//   telemetry      analytics hits and crash uploads                   1 MB    300 s
//   meeting        the online-meeting sign-in's token exchange        1 MB    60 s
//   sign-in
//
// Every compressed reply may inflate to at most 100 times its wire size once past 1 MiB.
#pragma once

#include "net/http/HQHTTPRequestSettings.h"

#include <QtCore/QString>

namespace hq_bounds {

enum class Service { Autodiscover, Ews, Rest, Probe, Telemetry, MeetingSignIn };

// The user defaults of the bounds: a number (MB, seconds or a ratio); unset, not a number or not
// above 0 keeps the default.
inline constexpr auto kAutodiscoverReplyLimitMBKey = u"AutodiscoverReplyLimitMB";
inline constexpr auto kAutodiscoverTimeLimitKey = u"AutodiscoverTimeLimitSeconds";
inline constexpr auto kEwsReplyLimitMBKey = u"EWSReplyLimitMB";
inline constexpr auto kEwsTimeLimitKey = u"EWSTimeLimitSeconds";
inline constexpr auto kRestReplyLimitMBKey = u"RestReplyLimitMB";
inline constexpr auto kRestTimeLimitKey = u"RestTimeLimitSeconds";
inline constexpr auto kProbeReplyLimitMBKey = u"ProbeReplyLimitMB";
inline constexpr auto kProbeTimeLimitKey = u"ProbeTimeLimitSeconds";
inline constexpr auto kTelemetryReplyLimitMBKey = u"TelemetryReplyLimitMB";
inline constexpr auto kTelemetryTimeLimitKey = u"TelemetryTimeLimitSeconds";
inline constexpr auto kMeetingSignInReplyLimitMBKey = u"MeetingSignInReplyLimitMB";
inline constexpr auto kMeetingSignInTimeLimitKey = u"MeetingSignInTimeLimitSeconds";
inline constexpr auto kServiceInflationRatioLimitKey = u"ServiceInflationRatioLimit";

struct Bounds {
    double replyLimitMB = 0;
    double inflationRatio = 0;
    double durationSeconds = 0;
};

// The user default `key` as a number above 0, else `fallback`.
double setting(const char16_t* key, double fallback);
// The bounds of a service as the user defaults set them now.
Bounds boundsFor(Service service);
// Sets the settings' reply and duration bounds to `bounds`, named `subject` in the errors.
void applyBounds(HQHTTPRequestSettings& settings, const Bounds& bounds, const QString& subject);
// Sets the settings' bounds to those of `service`, named `subject` in the errors ("Autodiscover").
void applyBounds(HQHTTPRequestSettings& settings, Service service, const QString& subject);

} // namespace hq_bounds
