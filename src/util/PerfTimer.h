// Elapsed time on the monotonic clock, for log lines. One object is used by one thread at a time.
//
// Ticks are those of CLOCK_MONOTONIC; factor_ is the nanoseconds per tick (the clock's resolution
// unit, 1 on Linux, where the clock counts nanoseconds).
#pragma once

#include <QtCore/QString>
#include <cstdint>

class PerfTimer {
public:
    PerfTimer();
    // A timer whose marks are the given ticks of the clock (0 = not set), as read earlier.
    PerfTimer(std::uint64_t started, std::uint64_t captured)
        : PerfTimer() {
        started_ = started;
        capture_ = captured;
    }

    // Sets the start mark to now and clears the end mark.
    void start();
    // Sets the end mark to now; does nothing before start().
    void capture();

    // (end - start) in nanoseconds, or in milliseconds, rounded to the nearest whole number; 0 unless
    // both marks are set.
    std::uint64_t nsElapsed() const;
    std::uint32_t msElapsed() const;

    // "[<ms> ms] [<ns> ns]" when the nanoseconds exceed 999,999, else "[<ns> ns]"; the numbers are
    // written in the decimal style of the current locale, with its grouping separators.
    QString stringWithElapsedTime() const;

private:
    static std::uint64_t now();

    double factor_;
    std::uint64_t started_ = 0;
    std::uint64_t capture_ = 0;
};
