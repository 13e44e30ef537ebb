// Memory figures and the machine code of this device, for the feedback mail and the feature-flag
// user. On Linux:
//   freeMemory         MemFree of /proc/meminfo (see fnd::HostStatistics); its log line counts as
//                      "used" the Active, Inactive and wired (unevictable and kernel) memory
//   applicationMemory  this process's resident set size (/proc/self/statm)
//   totalMemory        the physical RAM (the hardware "physical memory" entry), in full
//   platform           the machine's hardware name (`uname -m`, "x86_64")
#pragma once

#include <QtCore/QString>
#include <cstdint>

namespace DeviceHardware {

// Selectors of the hardware system-information entries that getSysInfo() answers.
enum HardwareSelector : unsigned {
    HardwareSelectorNumberOfCpus = 3,   // processors configured
    HardwareSelectorPhysicalMemory = 5, // bytes of RAM
    HardwareSelectorPageSize = 7,       // bytes per memory page
    HardwareSelectorMemorySize = 24,    // bytes of RAM
    HardwareSelectorAvailableCpus = 25, // processors online
};

// Free bytes (free pages x page size); logs "used: %lu free: %ld total: %lu" (level 4). 0, with the
// line "host_statistics failed", when the statistics cannot be read.
std::uint64_t freeMemory();
// Resident bytes of this process, logged as "Memory in use (in bytes): %ld" (level 4); 0, with the
// line "task_info failed", when it cannot be read.
std::uint64_t applicationMemory();
// The kernel's system-information string of that name: "hw.machine" (machine code), "hw.model"
// (product name), "kern.ostype", "kern.osrelease", "kern.hostname", and otherwise the Linux entry
// of that dotted name under /proc/sys ("kernel.ostype"), trimmed. The empty text for a name that
// names no entry.
QString getSysInfoByName(const QString& name);
// The value of the hardware entry with that selector (see HardwareSelector); 0 for others.
std::uint64_t getSysInfo(unsigned selector);
// getSysInfoByName("hw.machine").
QString platform();
// getSysInfo(HardwareSelectorPhysicalMemory).
std::uint64_t totalMemory();

} // namespace DeviceHardware
