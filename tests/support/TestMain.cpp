// Entry point of every test binary: a Qt application object on the main thread (the main queue
// needs its event loop) and a private data root, so tests never touch the user's files.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    if (qEnvironmentVariableIsEmpty("VESQUOR_DATA_ROOT"))
        qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));
    return RUN_ALL_TESTS();
}
