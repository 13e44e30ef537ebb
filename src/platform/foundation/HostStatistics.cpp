/*
 * Turns the kernel's memory report into page counts. The first method reads the report and the
 * system page size, then hands both to the second, which works on plain bytes and so runs equally
 * on any text. Failure at either stage gives nullopt, so a caller gets complete figures or none.
 */
#include "platform/foundation/HostStatistics.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <unistd.h>

namespace fnd {

std::optional<VmStatistics> HostStatistics::vmStatistics() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which the cast below would turn into a huge page size.
    if (pageSize <= 0)
        return std::nullopt;
    return vmStatisticsFromMeminfo(file.readAll(), static_cast<std::uint64_t>(pageSize));
}

std::optional<VmStatistics> HostStatistics::vmStatisticsFromMeminfo(QByteArrayView meminfo,
                                                                    std::uint64_t pageSize) {
    if (pageSize == 0)
        return std::nullopt;
    // Lines such as "MemFree:   12345678 kB".
    std::optional<std::uint64_t> memFree, active, inactive;
    std::uint64_t wiredBytes = 0;
    for (const QByteArray& line : meminfo.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const std::uint64_t kib = fields[1].toULongLong(&ok);
        // A larger figure would wrap when multiplied by 1024, so its line is skipped as if absent.
        if (!ok || kib > (UINT64_MAX / 1024))
            continue;
        const std::uint64_t bytes = kib * 1024;
        const QByteArray& key = fields[0];
        if (key == "MemFree:")
            memFree = bytes;
        else if (key == "Active:")
            active = bytes;
        else if (key == "Inactive:")
            inactive = bytes;
        else if (key == "Unevictable:" || key == "KernelStack:" || key == "PageTables:" ||
                 key == "SUnreclaim:")
            wiredBytes += bytes;
    }
    // Optionals tell a missing line from a reported 0, which is valid.
    if (!memFree || !active || !inactive)
        return std::nullopt;
    VmStatistics statistics;
    statistics.pageSize = pageSize;
    statistics.freeCount = *memFree / pageSize;
    statistics.activeCount = *active / pageSize;
    statistics.inactiveCount = *inactive / pageSize;
    // Summed in bytes before dividing: with 4096-byte pages, two 6 kB parts make 3 pages, not 1 +
    // 1.
    statistics.wireCount = wiredBytes / pageSize;
    return statistics;
}

} // namespace fnd
