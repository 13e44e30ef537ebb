/*
 * Tests file operations on a real scratch folder: modes, protection classes, error codes, links,
 * moves, copies and the data root's folders. The parameterised tests run twice, once with extended
 * attributes and once with them treated as refused, and expect the same results from both ways of
 * storing protection. Raw system calls set up states that the manager itself would not produce,
 * such as wide modes, pipes and files without a recorded class. Umask, environment, working
 * folder, file size limit and the refusal switch belong to the process, so these tests must not
 * run side by side on threads of one process.
 */
#include "platform/foundation/FileManager.h"

#include "FileModes.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_manager_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// Uses lstat, so a link reports its own mode. On failure it returns 0xFFFF, which no mode masked
// with 07777 can equal, so a missing item fails the comparison instead of matching by chance.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xFFFF;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission
    // bits; the 04755 case of makePrivate depends on that.
    return st.st_mode & 07777;
}

// The target is stored as given, so a relative one resolves from the link's own folder. A failed
// ASSERT leaves this helper only; the calling test runs on.
void makeSymlink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

using testsupport::ScopedUmask;

// A scratch folder under the test's data root; the parameter says whether the file system is
// treated as refusing extended attributes (protection then lives in the process-wide table).
class FileManagerTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Links in the temporary path are resolved up front, so that paths built from root_
        // compare equal to those carried in errors.
        root_ = QDir(dir_.path()).canonicalPath();
        detail::setExtendedAttributesRefusedForTesting(GetParam());
    }
    // The switch applies to the whole process; without this reset, tests outside the fixture would
    // run with attributes refused.
    void TearDown() override { detail::setExtendedAttributesRefusedForTesting(false); }

    QString path(const QString& relative) const { return Paths::join(root_, relative); }
    void write(const QString& relative, const QByteArray& data,
               std::optional<FileProtection> protection = std::nullopt) {
        ASSERT_TRUE(FileManager::writeData(path(relative), data, protection).ok());
    }
    // A failed read yields a marker text rather than an empty array, so it cannot pass for an
    // empty file.
    QByteArray read(const QString& relative) const {
        return FileManager::readData(path(relative)).valueOr(QByteArray("<unreadable>"));
    }

    // Created with the fixture and removed with everything in it when the fixture is destroyed, so
    // each test starts in an empty folder.
    QTemporaryDir dir_{Paths::join(testsupport::dataRoot(), u"fm-XXXXXX"_s)};
    QString root_;
};

INSTANTIATE_TEST_SUITE_P(Storage, FileManagerTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "ProtectionTable" : "ExtendedAttributes";
                         });

// Checks three things together: the POSIX domain, the errno value and the path stored in the
// error. The path is what shows which of two items an operation blames.
void expectPosixError(const Error& error, int code, const QString& path) {
    EXPECT_EQ(error.domain(), QString::fromUtf16(kPosixErrorDomain));
    EXPECT_EQ(error.code(), code) << error.description().toStdString();
    EXPECT_EQ(error.userInfo().value(QString::fromUtf16(kFilePathErrorKey)).toString().toStdString(),
              path.toStdString());
}

} // namespace

TEST(FileProtectionNames, RoundTripAndRejectUnknown) {
    // Each class is turned into its name and back, so two classes sharing one name would be
    // noticed.
    for (const FileProtection p :
         {FileProtection::None, FileProtection::Complete, FileProtection::CompleteUnlessOpen,
          FileProtection::CompleteUntilFirstUserAuthentication})
        EXPECT_EQ(fileProtectionFromName(fileProtectionName(p)), p);
    EXPECT_EQ(fileProtectionName(FileProtection::CompleteUnlessOpen),
              u"NSFileProtectionCompleteUnlessOpen"_s);
    EXPECT_FALSE(fileProtectionFromName(u"NSFileProtectionSometimes"_s));
    EXPECT_FALSE(fileProtectionFromName(QString()));
}

TEST_P(FileManagerTest, WritesAreOwnerOnlyWhateverTheUmaskAndPreviousMode) {
    // The two masks err in opposite directions. With 0 nothing is taken from the requested mode,
    // so a request wider than 0600 would show; with 0277 the owner loses the write bit, and a
    // requested 0600 would end as 0400. Getting 0600 under both means the mode is set explicitly.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        ScopedUmask umask(mask);
        for (const bool atomically : {true, false}) {
            SCOPED_TRACE(testing::Message() << "umask " << mask << " atomically " << atomically);
            const QString file = path(u"f.bin"_s);
            // Clears the file of the previous pass; the first pass has none, so the result is
            // ignored.
            FileManager::removeItem(file).ok();
            ASSERT_TRUE(FileManager::writeData(file, "first", std::nullopt, atomically).ok());
            EXPECT_EQ(modeOf(file), 0600u);
            // Widens the file so that the next write meets an existing 0644 and has to narrow it,
            // in place as well as by replacement.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            ASSERT_TRUE(FileManager::writeData(file, "second, longer", std::nullopt, atomically).ok());
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(read(u"f.bin"_s), QByteArray("second, longer"));
            ASSERT_TRUE(FileManager::writeData(file, "3", std::nullopt, atomically).ok());
            EXPECT_EQ(read(u"f.bin"_s), QByteArray("3")); // in-place rewrites truncate
        }
    }
}

TEST_P(FileManagerTest, ProtectionIsRecordedForEveryWriteAndFolder) {
    write(u"default"_s, "x");
    // No class was passed to the write, so the default must be recorded.
    EXPECT_EQ(FileManager::protectionOfItem(path(u"default"_s)), FileManager::kDefaultProtection);

    for (const bool atomically : {true, false}) {
        const QString file = path(atomically ? u"atomic"_s : u"inplace"_s);
        ASSERT_TRUE(FileManager::writeData(file, "x", FileProtection::Complete, atomically).ok());
        EXPECT_EQ(FileManager::protectionOfItem(file), FileProtection::Complete);
        // A second write with another class must replace the recorded one, not keep the first.
        ASSERT_TRUE(FileManager::writeData(file, "y", FileProtection::None, atomically).ok());
        EXPECT_EQ(FileManager::attributesOfItem(file)->protection, FileProtection::None);
    }

    ASSERT_TRUE(FileManager::setProtection(path(u"default"_s), FileProtection::CompleteUnlessOpen).ok());
    EXPECT_EQ(FileManager::protectionOfItem(path(u"default"_s)), FileProtection::CompleteUnlessOpen);
    expectPosixError(FileManager::setProtection(path(u"missing"_s), FileProtection::None).error(), ENOENT,
                     path(u"missing"_s));
    // A missing item yields no class at all rather than the default one.
    EXPECT_FALSE(FileManager::protectionOfItem(path(u"missing"_s)));

    // The same item reached through "..", a relative path or a linked folder has the same class.
    ASSERT_TRUE(FileManager::createDirectory(path(u"d"_s), false, FileProtection::Complete).ok());
    write(u"d/f"_s, "x", FileProtection::CompleteUnlessOpen);
    makeSymlink(path(u"d"_s), path(u"link"_s));
    // The folder and the file in it have different classes, so the checks below cannot pass by
    // reading the folder's class for the file.
    EXPECT_EQ(FileManager::protectionOfItem(path(u"d"_s)), FileProtection::Complete);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"d/../d/f"_s)), FileProtection::CompleteUnlessOpen);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"link/f"_s)), FileProtection::CompleteUnlessOpen);
    const QString cwd = QDir::currentPath();
    // Changes the working folder of the whole process, which is why the old one is saved above and
    // put back after the check.
    ASSERT_TRUE(QDir::setCurrent(root_));
    EXPECT_EQ(FileManager::protectionOfItem(u"d/f"_s), FileProtection::CompleteUnlessOpen);
    QDir::setCurrent(cwd);
}

TEST_P(FileManagerTest, RemovingAndMovingKeepProtectionWithTheItem) {
    // The classes differ between folder and files, so a move that mixed up the entries of the tree
    // would be seen.
    ASSERT_TRUE(FileManager::createDirectory(path(u"a/b"_s), true, FileProtection::None).ok());
    write(u"a/b/f"_s, "x", FileProtection::Complete);
    write(u"a/g"_s, "x", FileProtection::CompleteUnlessOpen);

    ASSERT_TRUE(FileManager::moveItem(path(u"a"_s), path(u"moved"_s)).ok());
    EXPECT_EQ(FileManager::protectionOfItem(path(u"moved/b"_s)), FileProtection::None);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"moved/b/f"_s)), FileProtection::Complete);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"moved/g"_s)), FileProtection::CompleteUnlessOpen);

    // Nothing of the old items survives at their old paths or after removal.
    ASSERT_TRUE(FileManager::createDirectory(path(u"a/b"_s), true).ok());
    // The old a/b was None. The default here shows that a record for the old path did not pass to
    // the new folder.
    EXPECT_EQ(FileManager::protectionOfItem(path(u"a/b"_s)), FileManager::kDefaultProtection);
    // Created with plain open, so the manager records nothing for it. A class found afterwards
    // could come only from a stale record of the moved a/g.
    ASSERT_TRUE(::close(::open(QFile::encodeName(path(u"a/g"_s)).constData(), O_CREAT | O_WRONLY, 0600)) ==
                0);
    EXPECT_FALSE(FileManager::protectionOfItem(path(u"a/g"_s)));

    ASSERT_TRUE(FileManager::removeItem(path(u"moved"_s)).ok());
    // The parent "moved" was just removed, so this also relies on missing parents being created
    // when the flag is left out.
    ASSERT_TRUE(FileManager::createDirectory(path(u"moved/b"_s)).ok());
    // Made outside the manager again: after the removal, no class may be left under this path for
    // the new file to pick up.
    ASSERT_TRUE(
        ::close(::open(QFile::encodeName(path(u"moved/b/f"_s)).constData(), O_CREAT | O_WRONLY, 0600)) == 0);
    EXPECT_FALSE(FileManager::protectionOfItem(path(u"moved/b/f"_s)));
}

TEST_P(FileManagerTest, FailedAtomicWriteLeavesOldFileAndNoTemporary) {
    write(u"keep"_s, "old content", FileProtection::Complete);

    // The file size limit makes the write fail part-way (EFBIG) after the temporary file exists.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowering the soft limit alone lets the process raise it again below, since the hard limit
    // stays untouched. At 1024 bytes, the 8192-byte write cannot complete.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status =
        FileManager::writeData(path(u"keep"_s), QByteArray(8192, 'n'), FileProtection::None);
    // Put back before the checks on the status, so a failing check cannot leave later tests with
    // the small limit.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_FALSE(status.ok());
    // The error must name the file the caller asked for, not the temporary one that hit the limit.
    expectPosixError(status.error(), EFBIG, path(u"keep"_s));
    EXPECT_EQ(read(u"keep"_s), QByteArray("old content"));
    EXPECT_EQ(FileManager::protectionOfItem(path(u"keep"_s)), FileProtection::Complete);
    // With "keep" as the folder's sole entry, no temporary file was left beside it.
    EXPECT_EQ(FileManager::contentsOfDirectory(root_).valueOr(QStringList()), QStringList{u"keep"_s});
}

TEST_P(FileManagerTest, WriteErrorsNameTheRealCauseAndLeaveNothingBehind) {
    ASSERT_TRUE(FileManager::createDirectory(path(u"folder"_s)).ok());
    write(u"folder/inside"_s, "x");
    struct Case {
        QString target;
        int code;
    };
    const Case cases[] = {
        {path(u"folder"_s), EISDIR},           // a folder is never replaced by a file
        {path(u"missing/file"_s), ENOENT},     // the parent must exist
        {path(u"folder/inside/x"_s), ENOTDIR}, // a file in the way
    };
    for (const Case& c : cases) {
        // Both ways of writing must report the same code and path, although they fail at different
        // steps.
        for (const bool atomically : {true, false}) {
            SCOPED_TRACE(c.target.toStdString());
            const Status status = FileManager::writeData(c.target, "data", std::nullopt, atomically);
            ASSERT_FALSE(status.ok());
            expectPosixError(status.error(), c.code, c.target);
        }
    }
    // The listing equals the one before the failures: no partial file, no temporary and no parent
    // folder created on the way.
    EXPECT_EQ(FileManager::subpathsOfDirectory(root_).valueOr(QStringList()),
              (QStringList{u"folder"_s, u"folder/inside"_s}));
    EXPECT_EQ(read(u"folder/inside"_s), QByteArray("x"));
}

TEST_P(FileManagerTest, ReadErrorsCarryErrnoAndPath) {
    expectPosixError(FileManager::readData(path(u"nope"_s)).error(), ENOENT, path(u"nope"_s));
    expectPosixError(FileManager::readData(root_).error(), EISDIR, root_);
    write(u"empty"_s, {});
    // Reading an empty file succeeds with empty data; the fallback "x" would appear if it were
    // treated as a failure.
    EXPECT_EQ(FileManager::readData(path(u"empty"_s)).valueOr(QByteArray("x")), QByteArray());
    // This is 307207 bytes, an odd length, so a reader that works in even-sized blocks has a short
    // last piece to handle.
    const QByteArray big(300 * 1024 + 7, 'b');
    write(u"big"_s, big);
    EXPECT_EQ(read(u"big"_s), big);
}

TEST_P(FileManagerTest, CreateDirectoryMakesEveryMissingFolderOwnerOnly) {
    // With no umask in force, the 0700 checked below must come from the manager rather than from
    // the environment.
    ScopedUmask umask(0);
    ASSERT_EQ(::mkdir(QFile::encodeName(path(u"existing"_s)).constData(), 0755), 0);
    ASSERT_TRUE(FileManager::createDirectory(path(u"existing/a/b/c"_s), true, FileProtection::Complete).ok());
    EXPECT_EQ(modeOf(path(u"existing"_s)), 0755u); // not ours: left alone
    // The intermediate folders get the same mode and class as the last one, although the call
    // names only the full path.
    for (const QString& folder : {u"existing/a"_s, u"existing/a/b"_s, u"existing/a/b/c"_s}) {
        EXPECT_EQ(modeOf(path(folder)), 0700u) << folder.toStdString();
        EXPECT_EQ(FileManager::protectionOfItem(path(folder)), FileProtection::Complete);
    }
    EXPECT_FALSE(FileManager::protectionOfItem(path(u"existing"_s)));

    // With parents allowed, an existing folder counts as success; the same call without that
    // permission gives EEXIST.
    EXPECT_TRUE(FileManager::createDirectory(path(u"existing/a"_s), true).ok());
    expectPosixError(FileManager::createDirectory(path(u"existing/a"_s), false).error(), EEXIST,
                     path(u"existing/a"_s));
    expectPosixError(FileManager::createDirectory(path(u"x/y"_s), false).error(), ENOENT, path(u"x/y"_s));
    write(u"file"_s, "x");
    // Success for an existing item applies to folders only: a file of that name is still EEXIST,
    // and one in the middle of the path ENOTDIR.
    expectPosixError(FileManager::createDirectory(path(u"file"_s), true).error(), EEXIST, path(u"file"_s));
    expectPosixError(FileManager::createDirectory(path(u"file/sub"_s), true).error(), ENOTDIR,
                     path(u"file/sub"_s));
}

TEST_P(FileManagerTest, RemoveItemNeverFollowsLinksOutOfTheTree) {
    const QString outside = path(u"outside"_s);
    ASSERT_TRUE(FileManager::createDirectory(outside).ok());
    write(u"outside/precious"_s, "keep me");

    ASSERT_TRUE(FileManager::createDirectory(path(u"tree/a/b"_s)).ok());
    write(u"tree/a/b/f"_s, "x");
    write(u"tree/top"_s, "x");
    // Three links that a careless removal would trip over: one to a folder outside, one to a file
    // outside, and one whose target does not exist.
    makeSymlink(outside, path(u"tree/a/dirlink"_s));
    makeSymlink(path(u"outside/precious"_s), path(u"tree/filelink"_s));
    makeSymlink(path(u"nowhere"_s), path(u"tree/dangling"_s));
    // Without write permission on the folder, an ordinary user cannot unlink the file in it, so
    // the removal has to deal with the mode itself.
    ASSERT_EQ(::chmod(QFile::encodeName(path(u"tree/a/b"_s)).constData(), 0500), 0); // read-only folder

    ASSERT_TRUE(FileManager::removeItem(path(u"tree"_s)).ok());
    // Works as a check because the tree was a real folder; fileExists follows links and would also
    // be false for a dangling one.
    EXPECT_FALSE(FileManager::fileExists(path(u"tree"_s)));
    EXPECT_EQ(read(u"outside/precious"_s), QByteArray("keep me"));

    // A link to a folder, given directly, is removed as a link.
    makeSymlink(outside, path(u"link"_s));
    ASSERT_TRUE(FileManager::removeItem(path(u"link"_s)).ok());
    EXPECT_EQ(read(u"outside/precious"_s), QByteArray("keep me"));

    expectPosixError(FileManager::removeItem(path(u"link"_s)).error(), ENOENT, path(u"link"_s));
}

TEST_P(FileManagerTest, ATreeIsRemovedWhileItsFoldersAreRemovedBesideIt) {
    // Removals of folders within the tree run beside the tree's own (two screens' temporary folders
    // going at once): entries vanish under the tree's removal, which still removes all of it.
    constexpr int kFolders = 6;
    constexpr int kFiles = 150;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Each round builds 6 folders of 150 files, 900 in all. The size and the eight rounds make
        // it likely that the removals really overlap.
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString name = u"tree/f%1"_s.arg(folder);
            ASSERT_TRUE(FileManager::createDirectory(path(name)).ok());
            for (int file = 0; file < kFiles; ++file) {
                QFile created(path(u"%1/%2"_s.arg(name).arg(file)));
                ASSERT_TRUE(created.open(QIODevice::WriteOnly));
            }
        }
        std::vector<std::thread> beside;
        std::atomic<int> unexpected{0};
        for (int folder = 0; folder < kFolders; ++folder)
            beside.emplace_back([&, folder] {
                const Status removed = FileManager::removeItem(path(u"tree/f%1"_s.arg(folder)));
                // ENOENT is an accepted outcome here, since the removal of the whole tree may have
                // taken this folder first.
                if (!removed && removed.error().code() != ENOENT)
                    ++unexpected;
            });
        // The threads remove folders inside the tree, never its top, so this call always finds an
        // item and has no reason to report ENOENT.
        const Status removed = FileManager::removeItem(path(u"tree"_s));
        // Joined before the checks, so that no removal is still at work when the next round builds
        // the tree again.
        for (auto& thread : beside)
            thread.join();
        EXPECT_TRUE(removed.ok()) << removed.error().description().toStdString();
        EXPECT_EQ(unexpected, 0);
        ASSERT_FALSE(QFileInfo::exists(path(u"tree"_s)));
    }
}

TEST_P(FileManagerTest, MoveRefusesToReplaceAndKeepsBothItems) {
    write(u"a"_s, "A");
    write(u"b"_s, "B");
    // A taken destination is reported with the destination's path, while a missing source below is
    // reported with the source's.
    expectPosixError(FileManager::moveItem(path(u"a"_s), path(u"b"_s)).error(), EEXIST, path(u"b"_s));
    EXPECT_EQ(read(u"a"_s), QByteArray("A"));
    EXPECT_EQ(read(u"b"_s), QByteArray("B"));
    expectPosixError(FileManager::moveItem(path(u"none"_s), path(u"c"_s)).error(), ENOENT, path(u"none"_s));
    ASSERT_TRUE(FileManager::moveItem(path(u"a"_s), path(u"c"_s)).ok());
    EXPECT_FALSE(FileManager::fileExists(path(u"a"_s)));
    EXPECT_EQ(read(u"c"_s), QByteArray("A"));
}

TEST_P(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemoves) {
    struct stat shm {
    }, ours{};
    // Different device numbers mean different file systems. On the same one, the move could be a
    // plain rename and the copying path would go untested.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(root_).constData(), &ours) != 0 ||
        shm.st_dev == ours.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the data root";
    QTemporaryDir other(u"/dev/shm/vesquor-fm-XXXXXX"_s);
    ASSERT_TRUE(other.isValid());

    ASSERT_TRUE(FileManager::createDirectory(path(u"src/sub"_s), true, FileProtection::None).ok());
    write(u"src/sub/f"_s, "payload", FileProtection::Complete);
    const QString target = Paths::join(other.path(), u"dst"_s);
    // A rename cannot cross file systems, so contents and protection have to be carried over
    // before the source is removed.
    ASSERT_TRUE(FileManager::moveItem(path(u"src"_s), target).ok());
    EXPECT_FALSE(FileManager::fileExists(path(u"src"_s)));
    EXPECT_EQ(FileManager::readData(Paths::join(target, u"sub/f"_s)).valueOr(QByteArray()),
              QByteArray("payload"));
    EXPECT_EQ(FileManager::protectionOfItem(Paths::join(target, u"sub/f"_s)), FileProtection::Complete);
    EXPECT_EQ(FileManager::protectionOfItem(Paths::join(target, u"sub"_s)), FileProtection::None);
}

TEST_P(FileManagerTest, CopyItemCopiesTreesWithLinksAndProtection) {
    ScopedUmask umask(0);
    ASSERT_TRUE(FileManager::createDirectory(path(u"src/sub"_s), true, FileProtection::None).ok());
    write(u"src/sub/f"_s, "payload", FileProtection::Complete);
    // Widens the source file, so that the 0600 seen on the copy cannot have been taken over from
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(path(u"src/sub/f"_s)).constData(), 0644), 0);
    // Holds the relative text "sub/f". Copied unchanged, it resolves from the new folder to
    // dst/sub/f.
    makeSymlink(u"sub/f"_s, path(u"src/rel"_s));

    ASSERT_TRUE(FileManager::copyItem(path(u"src"_s), path(u"dst"_s)).ok());
    EXPECT_EQ(read(u"dst/sub/f"_s), QByteArray("payload"));
    EXPECT_EQ(modeOf(path(u"dst/sub/f"_s)), 0600u);
    EXPECT_EQ(modeOf(path(u"dst/sub"_s)), 0700u);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"dst/sub/f"_s)), FileProtection::Complete);
    EXPECT_EQ(FileManager::protectionOfItem(path(u"dst/sub"_s)), FileProtection::None);
    // The link is copied as a link, not replaced by the contents of its target.
    EXPECT_TRUE(FileManager::attributesOfItem(path(u"dst/rel"_s))->isSymbolicLink);
    EXPECT_EQ(read(u"dst/rel"_s), QByteArray("payload")); // the relative link now points inside the copy
    EXPECT_EQ(read(u"src/sub/f"_s), QByteArray("payload"));

    expectPosixError(FileManager::copyItem(path(u"src/sub/f"_s), path(u"dst/sub/f"_s)).error(), EEXIST,
                     path(u"dst/sub/f"_s));
    // The destination lies inside the source, so the copy would keep meeting its own output; it is
    // refused before the folder is made.
    expectPosixError(FileManager::copyItem(path(u"src"_s), path(u"src/sub/inner"_s)).error(), EINVAL,
                     path(u"src/sub/inner"_s));
    EXPECT_FALSE(FileManager::fileExists(path(u"src/sub/inner"_s)));
}

TEST_P(FileManagerTest, FailedCopyLeavesNothingAtTheDestination) {
    ASSERT_TRUE(FileManager::createDirectory(path(u"src/a"_s)).ok());
    write(u"src/a/f"_s, "x");
    // A pipe is neither file, folder nor link, so copying the tree has to fail on it. Its name
    // sorts after "a", which leaves room for a good entry to be copied first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"src/z-pipe"_s)).constData(), 0600), 0);
    const Status status = FileManager::copyItem(path(u"src"_s), path(u"dst"_s));
    ASSERT_FALSE(status.ok());
    // The error names the entry that could not be copied, not the top of the tree.
    expectPosixError(status.error(), ENOTSUP, path(u"src/z-pipe"_s));
    // The whole destination must be gone, including anything already copied when the failure came.
    EXPECT_FALSE(FileManager::fileExists(path(u"dst"_s)));
}

TEST_P(FileManagerTest, ListingsAreSortedAndDoNotEnterLinkedFolders) {
    ASSERT_TRUE(FileManager::createDirectory(path(u"t/b/inner"_s)).ok());
    ASSERT_TRUE(FileManager::createDirectory(path(u"elsewhere"_s)).ok());
    write(u"elsewhere/hidden"_s, "x");
    write(u"t/c"_s, "x");
    write(u"t/a"_s, "x");
    write(u"t/b/z"_s, "x");
    write(u"t/b/inner/deep"_s, "x");
    write(u"t/.dot"_s, "x");
    // The link must be listed by name, while "hidden" in its target must not appear under it.
    makeSymlink(path(u"elsewhere"_s), path(u"t/linked"_s));

    EXPECT_EQ(FileManager::contentsOfDirectory(path(u"t"_s)).valueOr(QStringList()),
              (QStringList{u".dot"_s, u"a"_s, u"b"_s, u"c"_s, u"linked"_s}));
    // Paths are relative to the listed folder, and a folder stands directly before its contents:
    // "b", "b/inner", "b/inner/deep", then "b/z".
    EXPECT_EQ(FileManager::subpathsOfDirectory(path(u"t"_s)).valueOr(QStringList()),
              (QStringList{u".dot"_s, u"a"_s, u"b"_s, u"b/inner"_s, u"b/inner/deep"_s, u"b/z"_s, u"c"_s,
                           u"linked"_s}));
    expectPosixError(FileManager::contentsOfDirectory(path(u"none"_s)).error(), ENOENT, path(u"none"_s));
    expectPosixError(FileManager::subpathsOfDirectory(path(u"t/a"_s)).error(), ENOTDIR, path(u"t/a"_s));
}

TEST_P(FileManagerTest, AttributesDescribeTheItemItself) {
    // The second of slack on either side absorbs file system timestamps that are coarser than the
    // clock.
    const Date before = Date::now().addingTimeInterval(-1);
    write(u"f"_s, "12345", FileProtection::Complete);
    const Date after = Date::now().addingTimeInterval(1);
    // Access time first, then modification time. The latter, 1234567890 s plus 250000000 ns, is
    // 1234567890250 ms, the value expected below; a lost fraction would show.
    const timespec times[2] = {{1000000000, 0}, {1234567890, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(u"f"_s)).constData(), times, 0), 0);

    const Result<FileAttributes> file = FileManager::attributesOfItem(path(u"f"_s));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->size, 5);
    EXPECT_FALSE(file->isDirectory);
    EXPECT_FALSE(file->isSymbolicLink);
    EXPECT_EQ(file->permissions, 0600u);
    EXPECT_EQ(file->protection, FileProtection::Complete);
    EXPECT_EQ(file->modificationDate, Date::fromMSecsSinceEpoch(1234567890250));
    EXPECT_GE(file->creationDate, before); // birth time, or change time where there is none
    // Setting old times leaves both the birth time and the change time in the present, so a
    // creation date taken from the modification time would fall before the range.
    EXPECT_LE(file->creationDate, after);

    makeSymlink(u"f"_s, path(u"l"_s));
    const Result<FileAttributes> link = FileManager::attributesOfItem(path(u"l"_s));
    ASSERT_TRUE(link.ok());
    // The link's target is a regular file of five bytes, so this flag and the size of 1 show that
    // the link itself was examined.
    EXPECT_TRUE(link->isSymbolicLink);
    EXPECT_EQ(link->size, 1); // the link's own text, "f"

    EXPECT_TRUE(FileManager::attributesOfItem(root_)->isDirectory);
    expectPosixError(FileManager::attributesOfItem(path(u"none"_s)).error(), ENOENT, path(u"none"_s));
}

// makePrivate takes the group's and others' bits away and keeps the owner's; it never follows a link.
TEST_P(FileManagerTest, MakePrivateTakesAwayWhatOthersMayDo) {
    // The mode is set to "before" with chmod, and "after" is that mode without its lowest six
    // bits.
    struct Case {
        QString name;
        bool folder;
        mode_t before;
        unsigned after;
    };
    // Bits are removed and none added: 04755 without 077 is 04700, and 0400 stays 0400 rather than
    // becoming 0600.
    const Case cases[] = {
        {u"file-0644"_s, false, 0644, 0600},   {u"file-0666"_s, false, 0666, 0600},
        {u"file-0600"_s, false, 0600, 0600},   {u"file-0400"_s, false, 0400, 0400},
        {u"file-4755"_s, false, 04755, 04700}, {u"folder-0755"_s, true, 0755, 0700},
        {u"folder-0777"_s, true, 0777, 0700},  {u"folder-0700"_s, true, 0700, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.folder)
            ASSERT_TRUE(FileManager::createDirectory(path(c.name)).ok());
        else
            write(c.name, "kept");
        // The manager has created the item owner-only, so the starting mode has to be set
        // afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(path(c.name)).constData(), c.before), 0);
        EXPECT_TRUE(FileManager::makePrivate(path(c.name)).ok());
        EXPECT_EQ(modeOf(path(c.name)), c.after);
        if (!c.folder)
            EXPECT_EQ(read(c.name), QByteArray("kept"));
    }
    // A link is refused and its target left as it was.
    write(u"target"_s, "t");
    ASSERT_EQ(::chmod(QFile::encodeName(path(u"target"_s)).constData(), 0644), 0);
    makeSymlink(path(u"target"_s), path(u"link"_s));
    // Refusing the link with ELOOP keeps a caller from changing the mode of something outside the
    // folder it meant.
    expectPosixError(FileManager::makePrivate(path(u"link"_s)).error(), ELOOP, path(u"link"_s));
    EXPECT_EQ(modeOf(path(u"target"_s)), 0644u);
    expectPosixError(FileManager::makePrivate(path(u"none"_s)).error(), ENOENT, path(u"none"_s));
}

TEST(FileManager, FileExistsFollowsLinks) {
    QTemporaryDir dir(Paths::join(testsupport::dataRoot(), u"fe-XXXXXX"_s));
    // Starts as true, so the false seen after the first call proves that the flag is written even
    // when the item is missing.
    bool isDirectory = true;
    EXPECT_FALSE(FileManager::fileExists(Paths::join(dir.path(), u"none"_s), &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(FileManager::fileExists(QString()));
    EXPECT_TRUE(FileManager::fileExists(dir.path(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The link points to the folder that contains it; following it once ends at a directory, so it
    // both exists and is one.
    makeSymlink(dir.path(), Paths::join(dir.path(), u"self"_s));
    EXPECT_TRUE(FileManager::fileExists(Paths::join(dir.path(), u"self"_s), &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The link is there but its target is not, and since links are followed, the answer is false.
    makeSymlink(u"nowhere"_s, Paths::join(dir.path(), u"dangling"_s));
    EXPECT_FALSE(FileManager::fileExists(Paths::join(dir.path(), u"dangling"_s)));
}

TEST(FileManager, SpaceOfTheFileSystem) {
    const Result<qint64> free = FileManager::freeSpace(testsupport::dataRoot());
    const Result<qint64> total = FileManager::totalSpace(testsupport::dataRoot());
    ASSERT_TRUE(free.ok());
    ASSERT_TRUE(total.ok());
    EXPECT_GT(*free, 0);
    EXPECT_LE(*free, *total);
    const QString missing = Paths::join(testsupport::dataRoot(), u"missing"_s);
    expectPosixError(FileManager::freeSpace(missing).error(), ENOENT, missing);
}

using testsupport::ScopedEnvironment;

TEST(Paths, DataRootComesFromTheEnvironmentAndFoldersAreMadeOwnerOnly) {
    ScopedEnvironment environment({"VESQUOR_DATA_ROOT", "XDG_DATA_HOME", "HOME"});
    ScopedUmask umask(0);
    QTemporaryDir scratch(Paths::join(testsupport::dataRoot(), u"paths-XXXXXX"_s));
    const QString base = QDir(scratch.path()).canonicalPath();

    // The trailing slash must not show up in the root or in the paths built on it.
    qputenv("VESQUOR_DATA_ROOT", QFile::encodeName(Paths::join(base, u"override/root/"_s)));
    EXPECT_EQ(Paths::dataRoot(), Paths::join(base, u"override/root"_s));
    EXPECT_EQ(Paths::cachesDirectory(), Paths::join(base, u"override/root/Library/Caches"_s));
    EXPECT_EQ(Paths::documentsDirectory(), Paths::join(base, u"override/root/Documents"_s));
    EXPECT_EQ(Paths::temporaryDirectory(), Paths::join(base, u"override/root/tmp"_s));
    // Asking for the paths above has already created these folders, including "override" and
    // "Library", which no call named by itself.
    for (const QString& folder : {u"override"_s, u"override/root"_s, u"override/root/Library"_s,
                                  u"override/root/Library/Caches"_s, u"override/root/Documents"_s})
        EXPECT_EQ(modeOf(Paths::join(base, folder)), 0700u) << folder.toStdString();

    // An existing root keeps its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(Paths::join(base, u"override/root"_s)).constData(), 0750), 0);
    // Called for its effect: asking for a folder under the root again must not reset the root's
    // mode.
    Paths::libraryDirectory();
    EXPECT_EQ(modeOf(Paths::join(base, u"override/root"_s)), 0750u);

    // The root is looked up anew from the environment on each call, so the changes below take
    // effect without a reset.
    qunsetenv("VESQUOR_DATA_ROOT");
    // Set before the fallback is tried, so that the test does not create folders in the user's
    // real home.
    qputenv("HOME", QFile::encodeName(Paths::join(base, u"home"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Paths::join(base, u"xdg"_s)));
    EXPECT_EQ(Paths::dataRoot(), Paths::join(base, u"xdg/Vesquor"_s));
    // A relative value is ignored, and the root falls back to .local/share under HOME.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Paths::dataRoot(), Paths::join(base, u"home/.local/share/Vesquor"_s));
    EXPECT_TRUE(QFileInfo(Paths::join(base, u"home/.local/share/Vesquor"_s)).isDir());
}

// At start every folder of the data root is made owner-only; files are left to the code that writes
// them, and a link to a folder outside is not followed.
TEST(Paths, MakeFoldersPrivateMendsEveryFolderOfTheDataRoot) {
    ScopedEnvironment environment({"VESQUOR_DATA_ROOT"});
    QTemporaryDir scratch(Paths::join(testsupport::dataRoot(), u"private-XXXXXX"_s));
    const QString root = Paths::join(scratch.path(), u"root"_s);
    const QString outside = Paths::join(scratch.path(), u"outside"_s);
    ASSERT_TRUE(QDir().mkpath(Paths::join(root, u"Documents/TovrinLogs/Diagnostics"_s)));
    ASSERT_TRUE(QDir().mkpath(Paths::join(root, u".hidden"_s)));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(FileManager::writeData(Paths::join(root, u"Documents/kept.txt"_s), "kept"));
    makeSymlink(outside, Paths::join(root, u"Documents/link"_s));
    // The empty name joins to the root itself, so the root is covered along with a nested and a
    // hidden folder.
    const QStringList folders = {u""_s, u"Documents"_s, u"Documents/TovrinLogs"_s,
                                 u"Documents/TovrinLogs/Diagnostics"_s, u".hidden"_s};
    // Opened up after the tree is complete, so nothing that created it can change these modes
    // again.
    for (const QString& folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(Paths::join(root, folder)).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Paths::join(root, u"Documents/kept.txt"_s)).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0755), 0);

    qputenv("VESQUOR_DATA_ROOT", QFile::encodeName(root));
    Paths::makeFoldersPrivate();
    for (const QString& folder : folders)
        EXPECT_EQ(modeOf(Paths::join(root, folder)), 0700u) << folder.toStdString();
    EXPECT_EQ(modeOf(Paths::join(root, u"Documents/kept.txt"_s)), 0644u);
    // The link in Documents leads here; an unchanged 0755 shows that the walk did not pass through
    // it.
    EXPECT_EQ(modeOf(outside), 0755u);
}

TEST(Paths, JoinPutsExactlyOneSeparator) {
    struct Case {
        QString directory, name, joined;
    };
    // Two slashes at the seam shrink to one, and an empty side adds none: "" with "b" gives "b",
    // not "/b", which would be an absolute path.
    const Case cases[] = {
        {u"/a"_s, u"b"_s, u"/a/b"_s},  {u"/a/"_s, u"b"_s, u"/a/b"_s}, {u"/a/"_s, u"/b"_s, u"/a/b"_s},
        {u"/a"_s, u"/b"_s, u"/a/b"_s}, {u""_s, u"b"_s, u"b"_s},       {u"/a"_s, u""_s, u"/a"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths::join(c.directory, c.name), c.joined)
            << c.directory.toStdString() << " + " << c.name.toStdString();
}

} // namespace file_manager_test
