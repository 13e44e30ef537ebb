// The most memory the process took above a starting point, for the tests that show a large input
// is streamed rather than held whole (docs/HTTP-BOUNDS.md, the outbox's send).
//
// Under AddressSanitizer (the test tree) every allocation and release is counted through the
// runtime's malloc and free hooks: the figure is the heap in use, exactly, memory freed into the
// runtime's quarantine counted as released (the resident set would keep it). Without that runtime
// it is the peak of the resident set (VmHWM, started anew through /proc/self/clear_refs).
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace testsupport {

class HeapPeak {
public:
    // Starts counting at the memory in use now; false when neither way is available.
    bool start();
    // The peak since start() above what was in use at start(), in bytes.
    qint64 growth() const;
    // How it is measured, for the test's message ("heap in use", "resident set").
    static QString method();

private:
    qint64 base_ = 0;
};

} // namespace testsupport
