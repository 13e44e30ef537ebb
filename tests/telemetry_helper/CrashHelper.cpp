// A child the crash-capture tests run: installs the crash handler into the folder given, then
// crashes as asked ("nullwrite", "abort", "overflow").
#include "telemetry/crashcapture/CrashCapture.h"

#include <QtCore/QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile int* gNowhere = nullptr;

// The write must reach the processor: no sanitizer check stops it first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined", "address"))) void crashHelperWriteThroughNull() {
    *gNowhere = 42;
}

[[gnu::noinline]] void crashHelperAbort() {
    std::abort();
}

// Recurses until the stack is gone, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] __attribute__((no_sanitize("undefined", "address"))) int crashHelperRecurse(int depth) {
    volatile char pad[4096];
    std::memset(const_cast<char*>(pad), depth & 0xff, sizeof pad);
    return crashHelperRecurse(depth + 1) + pad[depth % sizeof pad];
}
#pragma GCC diagnostic pop

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !CrashCapture::install(QString::fromLocal8Bit(argv[1])))
        return 2;
    const QString mode = QString::fromLatin1(argv[2]);
    if (mode == QLatin1String("nullwrite"))
        crashHelperWriteThroughNull();
    else if (mode == QLatin1String("abort"))
        crashHelperAbort();
    else if (mode == QLatin1String("overflow"))
        return crashHelperRecurse(0);
    return 3;
}
