// A bundle folder for the test process, with or without the (fake) management library, and the
// library's data file.
#pragma once

#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace mgmttest {

class ManagementBundle {
public:
    // An unmanaged bundle: the folder exists, the library does not.
    ManagementBundle() {
        qputenv("VESQUOR_BUNDLE_DIR", dir_.path().toLocal8Bit());
        qputenv("VESQUOR_FAKE_MANAGEMENT_DATA", dataPath().toLocal8Bit());
        setData(QJsonObject{{QStringLiteral("logger"), false}});
    }
    ~ManagementBundle() {
        qunsetenv("VESQUOR_BUNDLE_DIR");
        qunsetenv("VESQUOR_FAKE_MANAGEMENT_DATA");
    }

    // Puts the library in place: from now on the application is managed.
    void install() {
        QDir(dir_.path()).mkpath(QStringLiteral("RezoraZovov.bundle"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_MANAGEMENT_LIBRARY_PATH), libraryPath()));
    }
    void uninstall() { QFile::remove(libraryPath()); }
    QString libraryPath() const {
        return dir_.filePath(QStringLiteral("RezoraZovov.bundle/RezoraZovov.dylib"));
    }

    // What the library answers from ("logger": false unless given, so that the application's own log
    // files receive the log lines).
    void setData(QJsonObject data) {
        if (!data.contains(QStringLiteral("logger")))
            data.insert(QStringLiteral("logger"), false);
        QFile file(dataPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(data).toJson());
    }
    QJsonObject data() const {
        QFile file(dataPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QString dataPath() const { return dir_.filePath(QStringLiteral("management.json")); }

    // The entry points the library has been called through so far, in order.
    static QStringList calls() {
        void* handle = TvnLogManager::GetLibraryHandle();
        if (!handle)
            return {};
        auto function = reinterpret_cast<const char* (*)()>(::dlsym(handle, "FakeManagementLibraryCalls"));
        return QString::fromUtf8(function()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
};

inline QByteArray fixture(const char* name) {
    return fnd::FileManager::readData(
               testsupport::testDataPath(QStringLiteral("security/") + QString::fromLatin1(name)))
        .valueOr(QByteArray());
}

// Lets level-5 lines through to the log files (the logger starts here if it has not yet).
inline void enableDetailLogging() {
    TVN_LOG(TVNLOG_INFO, u"test starts");
    auto manager = std::dynamic_pointer_cast<TvnLogManager>(TvnLogManager::sharedLogger());
    ASSERT_TRUE(manager);
    manager->setLogLevel(TVNLOG_DETAIL);
}

// The texts of the logged lines of that level containing `fragment`.
inline QStringList logged(const QString& fragment, int level = 0) {
    QStringList texts;
    for (const auto& line : testsupport::loggedLinesContaining(fragment)) {
        if (level == 0 || line.level == level)
            texts << line.text;
    }
    return texts;
}

} // namespace mgmttest
