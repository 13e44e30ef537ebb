/*
 * Looks up the reply, inflation and duration limits of a service and writes them into a request's
 * settings. A built-in row names the user defaults and their fallbacks, and the values are read
 * afresh on each lookup, so a changed default reaches the next request set up and not one already
 * configured.
 */
#include "net/http/HQRequestBounds.h"

#include "platform/foundation/UserDefaults.h"

#include <cmath>

namespace hq_bounds {

namespace {

constexpr double kInflationRatioLimit = 100;

struct Row {
    const char16_t* replyKey;
    double replyLimitMB;
    const char16_t* durationKey;
    double durationSeconds;
};

Row rowOf(Service service) {
    switch (service) {
    case Service::Autodiscover:
        return {kAutodiscoverReplyLimitMBKey, 1, kAutodiscoverTimeLimitKey, 120};
    case Service::Ews:
        return {kEwsReplyLimitMBKey, 16, kEwsTimeLimitKey, 300};
    case Service::Rest:
        return {kRestReplyLimitMBKey, 1, kRestTimeLimitKey, 300};
    case Service::Probe:
        return {kProbeReplyLimitMBKey, 1, kProbeTimeLimitKey, 120};
    case Service::Telemetry:
        return {kTelemetryReplyLimitMBKey, 1, kTelemetryTimeLimitKey, 300};
    case Service::MeetingSignIn:
        return {kMeetingSignInReplyLimitMBKey, 1, kMeetingSignInTimeLimitKey, 60};
    }
    // Reached just by a value outside the enumerators, which gets the Rest row.
    return {kRestReplyLimitMBKey, 1, kRestTimeLimitKey, 300};
}

} // namespace

double setting(const char16_t* key, double fallback) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const QString name = QString::fromUtf16(key);
    if (defaults.objectForKey(name).isNull())
        return fallback;
    const double number = defaults.doubleForKey(name);
    // In the settings 0 means no bound, so a stored 0 falls back to the default instead of
    // switching the limit off; negative numbers, infinity and NaN do too.
    return std::isfinite(number) && number > 0 ? number : fallback;
}

Bounds boundsFor(Service service) {
    const Row row = rowOf(service);
    Bounds bounds;
    bounds.replyLimitMB = setting(row.replyKey, row.replyLimitMB);
    bounds.inflationRatio = setting(kServiceInflationRatioLimitKey, kInflationRatioLimit);
    bounds.durationSeconds = setting(row.durationKey, row.durationSeconds);
    return bounds;
}

void applyBounds(HQHTTPRequestSettings& settings, const Bounds& bounds, const QString& subject) {
    // A megabyte is 1024 * 1024 bytes and fractions count: 16 gives 16777216, 0.5 gives 524288.
    settings.maximumResponseBytes = static_cast<qint64>(std::llround(bounds.replyLimitMB * 1024 * 1024));
    settings.maximumInflationRatio = bounds.inflationRatio;
    settings.maximumDurationSeconds = bounds.durationSeconds;
    settings.limitSubject = subject;
}

void applyBounds(HQHTTPRequestSettings& settings, Service service, const QString& subject) {
    applyBounds(settings, boundsFor(service), subject);
}

} // namespace hq_bounds
