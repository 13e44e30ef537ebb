// Time left before a deadline.
#pragma once

#include <cstdint>
#include <optional>

class TimeUtils {
public:
    TimeUtils() = delete;

    // The whole seconds from now to `deadline` (seconds since 2001-01-01 00:00:00 GMT), or nothing
    // when the deadline has passed or no more than `minimumTime` seconds are left.
    static std::optional<std::uint64_t> timeRemainingUntilTimeMinimumTime(double deadline,
                                                                          std::uint64_t minimumTime);
};
