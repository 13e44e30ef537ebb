// Entry point of the test binaries that measure text or draw: as TestMain.cpp, with a
// QGuiApplication (fonts need one; tests run it on the "offscreen" platform). Test binaries added
// with `vesquor_add_test(... GUI)` get this main instead of the plain one.
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    if (qEnvironmentVariableIsEmpty("VESQUOR_DATA_ROOT"))
        qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vesquor"));
    return RUN_ALL_TESTS();
}
