// Helpers shared by every test binary.
#pragma once

#include "platform/foundation/Dispatch.h"

#include <QtCore/QString>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages for Qt text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class QCoreApplication;

namespace testsupport {

// The application object of the test binary (see TestMain.cpp).
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv);

// The data root the test process runs with (a fresh temporary folder per process).
QString dataRoot();

// `seconds` on an idle machine, stretched by the load: multiplied by the one-minute load average
// per core when that is above one. For limits on waiting, which end as soon as the awaited thing
// happens, so that a loaded machine does not fail a test that merely ran slowly.
double loadScaledTimeout(double seconds);

// Spins the main loop until `predicate` holds or loadScaledTimeout(timeoutSeconds) pass; returns
// the predicate.
inline bool waitUntil(const std::function<bool()>& predicate, double timeoutSeconds = 5.0) {
    return fnd::MainLoop::runUntil(predicate, loadScaledTimeout(timeoutSeconds));
}

// Runs what was queued on the main queue so far.
inline void drainMainQueue() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    fnd::DispatchQueue::main()->async([done] { *done = true; });
    fnd::MainLoop::runUntil([done] { return done->load(); }, 30.0);
}

// Runs `work` on a worker of the global queue and spins the main loop until it ends, as the engine's
// blocking calls run in the application: a sync whose saves are merged into the main context (or a
// ping's sync that holds the account while it waits for that merge) needs the main thread free.
inline void runOffMainThread(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    fnd::DispatchQueue::global()->async([work = std::move(work), done] {
        work();
        *done = true;
    });
    while (!done->load())
        fnd::MainLoop::runUntil([done] { return done->load(); }, 60.0);
}

// Path of a file under tests/data.
QString testDataPath(const QString& relative);

} // namespace testsupport
