// Helpers shared by every test binary.
#pragma once

#include "platform/foundation/Dispatch.h"

#include <QtCore/QString>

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

// Spins the main loop until `predicate` holds or `timeoutSeconds` pass; returns the predicate.
inline bool waitUntil(const std::function<bool()>& predicate, double timeoutSeconds = 5.0) {
    return fnd::MainLoop::runUntil(predicate, timeoutSeconds);
}

// Path of a file under tests/data.
QString testDataPath(const QString& relative);

} // namespace testsupport
