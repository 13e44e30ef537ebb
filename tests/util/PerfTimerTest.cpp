/*
 * Checks that a timer reports time just when it has both a start and an end mark, and how that
 * time is rounded and written as text. The first test uses the real clock, the others pass fixed
 * marks to the constructor.
 */
#include "util/PerfTimer.h"

#include "platform/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

namespace perf_timer_test {

namespace {

TEST(PerfTimerTest, ElapsedNeedsBothMarks) {
    PerfTimer timer;
    EXPECT_EQ(timer.nsElapsed(), 0u);
    timer.capture(); // without start: nothing
    EXPECT_EQ(timer.nsElapsed(), 0u);
    EXPECT_EQ(timer.msElapsed(), 0u);

    timer.start();
    EXPECT_EQ(timer.nsElapsed(), 0u);
    timer.capture();
    const std::uint64_t first = timer.nsElapsed();
    // Needs a clock fine enough to advance between two consecutive calls.
    EXPECT_GT(first, 0u);
    // A second capture moves the end mark.
    timer.capture();
    EXPECT_GE(timer.nsElapsed(), first);
    // start clears the end mark.
    timer.start();
    EXPECT_EQ(timer.nsElapsed(), 0u);
}

TEST(PerfTimerTest, MillisecondsAreRoundedToTheNearest) {
    for (const auto& [ns, ms] : std::vector<std::pair<std::uint64_t, std::uint32_t>>{
             {499999, 0}, {500000, 1}, {1499999, 1}, {1500000, 2}, {2000000000, 2000}}) {
        // The arguments are the start and end marks in nanoseconds, so their difference is exactly
        // ns; 499999 rounds down to 0 ms and 500000 up to 1.
        const PerfTimer timer(1000, 1000 + ns);
        EXPECT_EQ(timer.nsElapsed(), ns);
        EXPECT_EQ(timer.msElapsed(), ms) << ns;
    }
}

TEST(PerfTimerTest, TextShowsMillisecondsFromOneMillionNanoseconds) {
    // Building the expected numbers with the same formatter style avoids hard-coding a grouping
    // separator.
    const fnd::NumberFormatter decimal(fnd::NumberFormatter::Style::Decimal);
    EXPECT_EQ(PerfTimer(1, 1 + 999999).stringWithElapsedTime(),
              QStringLiteral("[%1 ns]").arg(decimal.stringFromNumber(qint64(999999))));
    EXPECT_EQ(PerfTimer(1, 1 + 1000000).stringWithElapsedTime(),
              QStringLiteral("[%1 ms] [%2 ns]")
                  .arg(decimal.stringFromNumber(qint64(1)), decimal.stringFromNumber(qint64(1000000))));
}

} // namespace

} // namespace perf_timer_test
