/*
 * Checks how memory statistics counted in pages are derived from meminfo text and a page size, and
 * that unusable input yields an empty result. Fixed text makes the arithmetic exact, while the
 * last test reads the running machine and can only ask for plausible values.
 */
#include "platform/foundation/HostStatistics.h"

#include <gtest/gtest.h>

namespace host_statistics_test {

namespace {

TEST(HostStatisticsTest, ReadsPagesFromMeminfo) {
    const QByteArray meminfo = "MemTotal:       16000000 kB\n"
                               "MemFree:         4000000 kB\n"
                               "MemAvailable:    9000000 kB\n"
                               "Active:          3000000 kB\n"
                               "Inactive:        2000000 kB\n"
                               "Unevictable:         400 kB\n"
                               "SUnreclaim:          200 kB\n"
                               "KernelStack:          40 kB\n"
                               "PageTables:            8 kB\n";
    const auto statistics = fnd::HostStatistics::vmStatisticsFromMeminfo(meminfo, 4096);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->pageSize, 4096u);
    // Sizes in kB become pages: 4000000 * 1024 / 4096 = 1000000. This comes from MemFree, as
    // MemAvailable would give 2250000.
    EXPECT_EQ(statistics->freeCount, 1000000u);
    EXPECT_EQ(statistics->activeCount, 750000u);
    EXPECT_EQ(statistics->inactiveCount, 500000u);
    // Unevictable, SUnreclaim, KernelStack and PageTables are summed before the conversion: 400 +
    // 200 + 40 + 8 = 648 kB, or 162 pages.
    EXPECT_EQ(statistics->wireCount, 648u * 1024 / 4096);
}

TEST(HostStatisticsTest, IncompleteOrOddTextGivesNothing) {
    // In turn: no text, no Inactive line, a value that is not a number, and a page size that
    // cannot divide.
    EXPECT_FALSE(fnd::HostStatistics::vmStatisticsFromMeminfo("", 4096));
    EXPECT_FALSE(fnd::HostStatistics::vmStatisticsFromMeminfo("MemFree: 1 kB\nActive: 1 kB\n", 4096));
    EXPECT_FALSE(
        fnd::HostStatistics::vmStatisticsFromMeminfo("MemFree: x kB\nActive: 1 kB\nInactive: 1 kB\n", 4096));
    EXPECT_FALSE(
        fnd::HostStatistics::vmStatisticsFromMeminfo("MemFree: 1 kB\nActive: 1 kB\nInactive: 1 kB\n", 0));
}

TEST(HostStatisticsTest, ThisMachine) {
    const auto statistics = fnd::HostStatistics::vmStatistics();
    ASSERT_TRUE(statistics);
    EXPECT_GT(statistics->pageSize, 0u);
    EXPECT_GT(statistics->freeCount + statistics->activeCount + statistics->inactiveCount, 0u);
}

} // namespace

} // namespace host_statistics_test
