// Linked into the test binaries that measure text or draw (vesquor_add_test(... GUI)): their
// application object is a QGuiApplication, on the "offscreen" platform.
#include "TestSupport.h"

#include <QtGui/QGuiApplication>

namespace testsupport {
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<QGuiApplication>(argc, argv);
}
} // namespace testsupport
