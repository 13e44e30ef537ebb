/*
 * Answers memory and machine queries through the platform layer, sysconf or /proc/sys, and keeps
 * no readings between calls. Numeric queries that fail give 0 and unreadable /proc/sys names give
 * empty text, so callers must treat those values as unknown. platform and totalMemory are fixed
 * queries through the two general lookups.
 */
#include "util/DeviceHardware.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/HostStatistics.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <unistd.h>

namespace {

std::uint64_t sysconfValue(int name) {
    const long value = ::sysconf(name);
    // sysconf reports failure as -1, which a bare cast would turn into 18446744073709551615.
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// The /proc/sys entry of a dotted name ("kernel.ostype" -> /proc/sys/kernel/ostype). Names are
// words joined by single dots, so they never leave /proc/sys.
QString procSysValue(const QString& name) {
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
    // Has to come before the dots become slashes. It turns away the empty name, a name with a
    // slash and one with an empty part, such as "a..b".
    if (!validName.match(name).hasMatch())
        return {};
    QString path = QStringLiteral("/proc/sys/") + name;
    path.replace(u'.', u'/');
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Entries are short; a bounded read keeps an odd one from filling memory.
    return QString::fromUtf8(file.read(65536)).trimmed();
}

} // namespace

namespace DeviceHardware {

std::uint64_t freeMemory() {
    const std::optional<fnd::VmStatistics> statistics = fnd::HostStatistics::vmStatistics();
    if (!statistics) {
        TVN_LOG(TVNLOG_ERROR, u"host_statistics failed");
        return 0;
    }
    const std::uint64_t pageSize = statistics->pageSize;
    // The counts are in pages: 1000 pages of 4096 bytes make 4096000 bytes. The total below is
    // only the sum of these counts, for the log, and need not equal the RAM that totalMemory
    // gives.
    const std::uint64_t used =
        (statistics->activeCount + statistics->inactiveCount + statistics->wireCount) * pageSize;
    const std::uint64_t free = statistics->freeCount * pageSize;
    const std::uint64_t total = used + free;
    TVN_LOG(TVNLOG_INFO, u"used: %lu free: %ld total: %lu", used, static_cast<qint64>(free), total);
    return free;
}

std::uint64_t applicationMemory() {
    const std::uint64_t resident = fnd::Device::applicationMemory();
    if (resident == 0) {
        TVN_LOG(TVNLOG_ERROR, u"task_info failed");
        return 0;
    }
    TVN_LOG(TVNLOG_INFO, u"Memory in use (in bytes): %ld", static_cast<qint64>(resident));
    return resident;
}

QString getSysInfoByName(const QString& name) {
    // The "kern." names must be answered before the fallback, which would look for /proc/sys/kern,
    // while Linux keeps these entries under /proc/sys/kernel.
    if (name == u"hw.machine")
        return fnd::Device::machineCode();
    if (name == u"hw.model")
        return fnd::Device::modelName();
    if (name == u"kern.ostype")
        return fnd::Device::systemName();
    if (name == u"kern.osrelease")
        return fnd::Device::systemVersion();
    if (name == u"kern.hostname")
        return fnd::Device::hostName();
    return procSysValue(name);
}

std::uint64_t getSysInfo(unsigned selector) {
    switch (selector) {
    case HardwareSelectorNumberOfCpus:
        return sysconfValue(_SC_NPROCESSORS_CONF);
    case HardwareSelectorPhysicalMemory:
    case HardwareSelectorMemorySize:
        return fnd::Device::physicalMemory();
    case HardwareSelectorPageSize:
        return sysconfValue(_SC_PAGESIZE);
    case HardwareSelectorAvailableCpus:
        return sysconfValue(_SC_NPROCESSORS_ONLN);
    default:
        return 0;
    }
}

QString platform() {
    return getSysInfoByName(QStringLiteral("hw.machine"));
}

std::uint64_t totalMemory() {
    return getSysInfo(HardwareSelectorPhysicalMemory);
}

} // namespace DeviceHardware
