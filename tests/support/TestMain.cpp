// Entry point of every test binary: a Qt application object on the main thread (the main queue
// needs its event loop) and a private data root, so tests never touch the user's files.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

namespace testsupport {
// Binaries that measure text or draw link GuiApplication.cpp, whose definition takes the place of
// this one and makes a QGuiApplication.
__attribute__((weak)) std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}
} // namespace testsupport

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    if (qEnvironmentVariableIsEmpty("VESQUOR_DATA_ROOT"))
        qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    // Secrets go to the private data root's file keychain, never to the desktop session's keyring.
    if (qEnvironmentVariableIsEmpty("VESQUOR_KEYCHAIN"))
        qputenv("VESQUOR_KEYCHAIN", "file");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const auto app = testsupport::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));
    return RUN_ALL_TESTS();
}
