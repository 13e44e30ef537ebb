/*
 * Checks the memory, CPU and system-name queries of DeviceHardware against the Device class and
 * against the lines the queries log. Memory figures differ from run to run, so the tests compare
 * them with each other, with a second source or with the logged text instead of fixed numbers. The
 * expected system name is that of Linux.
 */
#include "util/DeviceHardware.h"

#include "LogCapture.h"
#include "platform/foundation/Device.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace device_hardware_test {

namespace {

TEST(DeviceHardwareTest, MemoryFiguresAreReadAndLogged) {
    // The figure is kept from a single call: a second call could return another value and log
    // another line, and exactly one line is expected below.
    const std::uint64_t free = DeviceHardware::freeMemory();
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, DeviceHardware::totalMemory());
    const auto freeLines = testsupport::loggedLinesContaining(QStringLiteral("used: "));
    ASSERT_EQ(freeLines.size(), 1u);
    EXPECT_EQ(freeLines[0].level, 4);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^used: (\\d+) free: (\\d+) total: (\\d+)$"))
            .match(freeLines[0].text);
    ASSERT_TRUE(match.hasMatch()) << freeLines[0].text.toStdString();
    EXPECT_EQ(match.captured(2).toULongLong(), free);
    // The total is checked against the line's own parts: with used 300 and free 100 it must read
    // 400.
    EXPECT_EQ(match.captured(3).toULongLong(), match.captured(1).toULongLong() + free);

    const std::uint64_t resident = DeviceHardware::applicationMemory();
    EXPECT_GT(resident, 0u);
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Memory in use (in bytes): %1").arg(resident))
                  .size(),
              1u);
}

TEST(DeviceHardwareTest, TotalMemoryIsThePhysicalMemoryInFull) {
    EXPECT_EQ(DeviceHardware::totalMemory(), fnd::Device::physicalMemory());
    EXPECT_EQ(DeviceHardware::getSysInfo(DeviceHardware::HardwareSelectorPhysicalMemory),
              fnd::Device::physicalMemory());
    EXPECT_GT(DeviceHardware::getSysInfo(DeviceHardware::HardwareSelectorNumberOfCpus), 0u);
    // An unknown selector gives 0, not an error.
    EXPECT_EQ(DeviceHardware::getSysInfo(9999), 0u);
}

TEST(DeviceHardwareTest, SystemInformationByName) {
    EXPECT_EQ(DeviceHardware::platform(), fnd::Device::machineCode());
    EXPECT_FALSE(DeviceHardware::platform().isEmpty());
    EXPECT_EQ(DeviceHardware::getSysInfoByName(QStringLiteral("kern.ostype")), QStringLiteral("Linux"));
    // The kern and kernel prefixes must both lead to the same entry.
    EXPECT_EQ(DeviceHardware::getSysInfoByName(QStringLiteral("kernel.ostype")), QStringLiteral("Linux"));
    // Names that are no entry, or that would leave /proc/sys, give the empty text.
    for (const char* name :
         {"", "no.such.entry", "kernel..ostype", "../../etc/passwd", "kernel/ostype", ".kernel"})
        EXPECT_EQ(DeviceHardware::getSysInfoByName(QString::fromLatin1(name)), QString()) << name;
}

} // namespace

} // namespace device_hardware_test
