// The host's virtual-memory statistics, in pages, as a phone's kernel reports them, read from
// /proc/meminfo:
//   free     MemFree (memory no one uses)
//   active   Active (recently used page-cache and anonymous pages)
//   inactive Inactive (pages not used for a while, the first to be reclaimed)
//   wired    Unevictable + KernelStack + PageTables + SUnreclaim (memory that cannot be paged out)
// Page counts are the kB figures converted with the system's page size.
#pragma once

#include <QtCore/QByteArrayView>
#include <cstdint>
#include <optional>

namespace fnd {

struct VmStatistics {
    std::uint64_t pageSize = 0;
    std::uint64_t freeCount = 0;
    std::uint64_t activeCount = 0;
    std::uint64_t inactiveCount = 0;
    std::uint64_t wireCount = 0;
};

class HostStatistics {
public:
    // The statistics now; nothing when /proc/meminfo cannot be read or lacks a needed line.
    static std::optional<VmStatistics> vmStatistics();
    // The statistics from a /proc/meminfo text; MemFree, Active and Inactive must be present, the
    // parts of "wired" count as 0 when absent.
    static std::optional<VmStatistics> vmStatisticsFromMeminfo(QByteArrayView meminfo,
                                                               std::uint64_t pageSize);
};

} // namespace fnd
