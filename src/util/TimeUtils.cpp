/*
 * Turns a deadline into the whole seconds left, reading the clock once so that both tests and the
 * result rest on the same instant.
 */
#include "util/TimeUtils.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Date.h"

#include <cmath>

std::optional<std::uint64_t> TimeUtils::timeRemainingUntilTimeMinimumTime(double deadline,
                                                                          std::uint64_t minimumTime) {
    const double now = fnd::Date::now().timeIntervalSinceReferenceDate();
    // Written as a negation so that a NaN deadline also ends here.
    if (!(deadline > now)) {
        TVN_LOG(TVNLOG_INFO, u"Time now is already beyond the expiry time - returning nil");
        return std::nullopt;
    }
    const double remaining = deadline - now;
    // With a minimum of 30, exactly 30 seconds left give nothing, while 30.9 give 30.
    if (remaining <= static_cast<double>(minimumTime)) {
        TVN_LOG(TVNLOG_INFO, u"Time remaining of %f seconds not enough - returning nil remaining time",
                remaining);
        return std::nullopt;
    }
    // A deadline beyond what a count of seconds holds gives the largest count.
    const std::uint64_t seconds =
        remaining >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(remaining);
    TVN_LOG(TVNLOG_INFO, u"Returning remaining time of %d seconds", seconds);
    return seconds;
}
