/*
 * Measures memory growth in one of two ways, chosen at compile time by whether AddressSanitizer is
 * on. With it, allocation hooks keep a running total and its peak in two atomics; without it, the
 * kernel's own peak is reset and read back. Either way start() must succeed before growth() means
 * anything, since it records the base that growth() subtracts.
 */
#include "HeapPeak.h"

#include <QtCore/QFile>
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESQUOR_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VESQUOR_HEAP_HOOKS 1
#endif

#ifdef VESQUOR_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace testsupport {

namespace {

#ifndef VESQUOR_HEAP_HOOKS
// VmHWM of /proc/self/status in bytes; -1 when it cannot be read.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        bool ok = false;
        // For "VmHWM:    5120 kB", dropping six characters and trimming leaves "5120 kB", whose
        // first word gives 5120 * 1024 = 5242880 bytes.
        const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

// The peak of the resident set started anew at the resident set.
bool resetPeakResidentBytes() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}
#endif

#ifdef VESQUOR_HEAP_HOOKS
// Counts from the hooks' installation, so it can fall below zero when older blocks are freed; only
// differences between two readings mean anything.
std::atomic<qint64> inUse{0};
std::atomic<qint64> peak{0};

void raisePeak(qint64 value) {
    qint64 seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has stored a peak at
    // least as high.
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void onMalloc(const volatile void*, size_t size) {
    raisePeak(inUse.fetch_add(static_cast<qint64>(size), std::memory_order_relaxed) +
              static_cast<qint64>(size));
}

// Called before the block is released, while its size can still be asked for.
void onFree(const volatile void* pointer) {
    if (pointer && __sanitizer_get_ownership(const_cast<const void*>(pointer)))
        inUse.fetch_sub(static_cast<qint64>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))),
                        std::memory_order_relaxed);
}

bool hooksInstalled() {
    // The static makes the installation happen once; a second pair of hooks would count each block
    // twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
#endif

} // namespace

bool HeapPeak::start() {
#ifdef VESQUOR_HEAP_HOOKS
    if (!hooksInstalled())
        return false;
    base_ = inUse.load();
    peak.store(base_);
    return true;
#else
    if (!resetPeakResidentBytes())
        return false;
    base_ = peakResidentBytes();
    return base_ > 0;
#endif
}

qint64 HeapPeak::growth() const {
#ifdef VESQUOR_HEAP_HOOKS
    return peak.load() - base_;
#else
    return peakResidentBytes() - base_;
#endif
}

QString HeapPeak::method() {
#ifdef VESQUOR_HEAP_HOOKS
    return QStringLiteral("heap in use");
#else
    return QStringLiteral("resident set");
#endif
}

} // namespace testsupport
