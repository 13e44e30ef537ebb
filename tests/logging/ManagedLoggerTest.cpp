// With the management library present, its logger object takes the place of the application's own.
#include "LogCapture.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace managed_logger_test {

TEST(ManagedLogger, TheLibrarysLoggerReceivesSettingsAndMessages) {
    // Lay out a bundle folder holding the library where the application looks for it.
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("RezoraZovov.bundle")));
    const QString library = bundle.filePath(QStringLiteral("RezoraZovov.bundle/RezoraZovov.dylib"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_MANAGEMENT_LIBRARY_PATH), library));
    qputenv("VESQUOR_BUNDLE_DIR", bundle.path().toLocal8Bit());

    TVN_LOG(TVNLOG_WARNING, u"to the library %d", 7);
    // The library's logger decides by its own level; a line it keeps out builds no argument.
    int built = 0;
    TVN_LOG(TVNLOG_DETAIL, u"filtered by its level %d", ++built);
    EXPECT_EQ(built, 0);

    void* handle = TvnLogManager::GetLibraryHandle();
    ASSERT_TRUE(handle);
    auto messages = reinterpret_cast<const char* (*)()>(::dlsym(handle, "FakeManagementLoggerMessages"));
    auto settings = reinterpret_cast<const char* (*)()>(::dlsym(handle, "FakeManagementLoggerSettings"));
    ASSERT_TRUE(messages && settings);
    EXPECT_EQ(QString::fromUtf8(messages()), QStringLiteral("Vesquor|3|to the library 7\n"));
    // The start sends the stored settings in its fixed order, the logger type last.
    EXPECT_EQ(QString::fromUtf8(settings()),
              QStringLiteral("enabled=1\nmode=3\nlevel=4\ncount=5\nsize=2\ntype=1\n"));
    // The application's own files are not written.
    EXPECT_TRUE(testsupport::loggedLines().empty());
}

} // namespace managed_logger_test
