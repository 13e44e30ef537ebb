/*
 * Checks how FileManagerUtils builds paths in the documents and temporary folders, and above all
 * what it refuses to delete. The tests work on real files and then look at two things: what is
 * left on disk, and which lines were logged. The log matters because the delete call returns
 * nothing that the tests could check.
 */
#include "util/FileManagerUtils.h"

#include "LogCapture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace file_manager_utils_test {

namespace {

QString documents() {
    return fnd::Paths::documentsDirectory();
}

TEST(FileManagerUtilsTest, DocumentsFolderAndPathsBelowIt) {
    const fnd::Url url = FileManagerUtils::applicationDocumentsDirectory();
    EXPECT_TRUE(url.isFileUrl());
    EXPECT_EQ(url.path(), QDir::cleanPath(documents()));

    EXPECT_EQ(FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(QStringLiteral("a/b.txt")),
              fnd::Paths::join(documents(), QStringLiteral("a/b.txt")));
    // Each path resolves to the documents folder itself or leaves it: "a/.." ends at the folder,
    // while "a/../../x" climbs one level too far and ends beside it. The check has to be made on
    // the resolved path, as both start with a harmless "a".
    for (const char* refused : {"", "..", "../x", "a/../../x", "a/.."})
        EXPECT_FALSE(
            FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(QString::fromLatin1(refused)))
            << refused;
}

TEST(FileManagerUtilsTest, TemporaryFileUrlsAreFreshAndNotCreated) {
    const fnd::Url html = FileManagerUtils::temporaryFileUrlWithExtension(QStringLiteral("html"));
    EXPECT_TRUE(html.isFileUrl());
    EXPECT_TRUE(html.path().endsWith(QStringLiteral(".html")));
    EXPECT_TRUE(html.path().startsWith(fnd::Paths::temporaryDirectory()));
    EXPECT_FALSE(fnd::FileManager::fileExists(html.path()));
    // The file does not exist yet but its folder must, so that a caller can write to the URL at
    // once.
    const QString folder = QFileInfo(html.path()).path();
    bool isDirectory = false;
    EXPECT_TRUE(fnd::FileManager::fileExists(folder, &isDirectory));
    EXPECT_TRUE(isDirectory);

    const fnd::Url bare = FileManagerUtils::temporaryFileUrlWithExtension({});
    // 36 characters are 32 hex digits and 4 hyphens. No dot may trail when there is no extension.
    EXPECT_EQ(bare.lastPathComponent().size(), 36); // a bare UUID
    EXPECT_FALSE(bare.lastPathComponent().contains(u'.'));
    // Each of the two calls gets a parent folder of its own.
    EXPECT_NE(QFileInfo(bare.path()).path(), folder);
}

TEST(FileManagerUtilsTest, DeletesADocumentsSubFolder) {
    const QString folder = fnd::Paths::join(documents(), QStringLiteral("attachments"));
    ASSERT_TRUE(fnd::FileManager::createDirectory(folder).ok());
    // A file inside makes sure that a folder with content is removed too.
    ASSERT_TRUE(fnd::FileManager::writeData(fnd::Paths::join(folder, QStringLiteral("f")), "x").ok());

    FileManagerUtils::deleteDocumentsSubFolderWithName(QStringLiteral("attachments"));
    EXPECT_FALSE(fnd::FileManager::fileExists(folder));
    EXPECT_TRUE(fnd::FileManager::fileExists(documents()));
    const auto lines =
        testsupport::loggedLinesContaining(QStringLiteral("Deleting directory at path ") + folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 4);
}

TEST(FileManagerUtilsTest, NeverDeletesDocumentsOrAnythingOutsideIt) {
    const QString marker = fnd::Paths::join(documents(), QStringLiteral("keep"));
    const QString outside = fnd::Paths::join(fnd::Paths::dataRoot(), QStringLiteral("outside"));
    ASSERT_TRUE(fnd::FileManager::writeData(marker, "x").ok());
    ASSERT_TRUE(fnd::FileManager::createDirectory(outside).ok());

    // None of these names may reach the removal, so neither marker may vanish and no "Deleting"
    // line may appear.
    for (const char* name : {"", ".", "/", "./", "..", "../outside", "a/../.."})
        FileManagerUtils::deleteDocumentsSubFolderWithName(QString::fromLatin1(name));
    EXPECT_TRUE(fnd::FileManager::fileExists(marker));
    EXPECT_TRUE(fnd::FileManager::fileExists(outside));
    EXPECT_TRUE(testsupport::loggedLinesContaining(QStringLiteral("Deleting directory at path")).empty());
    // Four of the seven names mean the documents folder itself: "", ".", "/" and "./". That
    // matches the four warnings; the other three names lead out of the folder.
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral(
                      "Attempt to pass empty folder name would result in documents directory being deleted"))
                  .size(),
              4u);
}

TEST(FileManagerUtilsTest, MissingFolderLogsTheFailure) {
    FileManagerUtils::deleteDocumentsSubFolderWithName(QStringLiteral("missing"));
    // Code 2 is ENOENT in POSIX. The text stops at "userInfo=" because what follows is not
    // checked.
    const auto lines = testsupport::loggedLinesContaining(QStringLiteral(
        "Error in deleting the file attachments directory with error.domain=NSPOSIXErrorDomain and "
        "error.code = 2, error.userInfo="));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
}

TEST(FileManagerUtilsTest, FreeDiskSpace) {
    EXPECT_GT(FileManagerUtils::freeDiskSpaceInBytes(), 0.0);
}

} // namespace

} // namespace file_manager_utils_test
