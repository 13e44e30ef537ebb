#include "platform/foundation/FileSyncBehind.h"

#include "TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace file_sync_behind_test {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kStep = 64 * 1024;

bool writeAll(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace

// While a file is written the thread syncs what was written so far, a step at a time; the writer
// goes on meanwhile and the finished file holds every byte written, in order.
TEST(FileSyncBehind, SyncsBehindTheWriterAndTheFinishedFileIsWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"message"_s);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    QByteArray expected;
    {
        fnd::FileSyncBehind durable(fd, kStep);
        for (int piece = 0; piece < 6; ++piece) {
            const QByteArray bytes(kStep / 2 + piece, static_cast<char>('a' + piece));
            ASSERT_TRUE(writeAll(fd, bytes));
            expected += bytes;
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return durable.syncsBehind() >= 1; }));
        const QByteArray last(kStep * 3, 'z');
        ASSERT_TRUE(writeAll(fd, last));
        expected += last;
        EXPECT_TRUE(testsupport::waitUntil([&] { return durable.syncsBehind() >= 2; }));
        EXPECT_TRUE(durable.finish().ok());
    }
    ASSERT_EQ(::close(fd), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

// Fewer bytes than a step: the thread leaves them to finish(), which syncs them.
TEST(FileSyncBehind, LessThanAStepIsLeftToTheFinish) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int fd = ::open(QFile::encodeName(dir.filePath(u"short"_s)).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    fnd::FileSyncBehind durable(fd, kStep);
    ASSERT_TRUE(writeAll(fd, QByteArray(kStep - 1, 'x')));
    EXPECT_TRUE(durable.finish().ok());
    EXPECT_EQ(durable.syncsBehind(), 0);
    ::close(fd);
}

// What cannot be made durable (here a pipe) fails the finish with the system's error, so that the
// caller never records such a file as complete.
TEST(FileSyncBehind, ADescriptorThatCannotBeSyncedFailsTheFinish) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    fnd::FileSyncBehind durable(ends[1], kStep);
    ASSERT_TRUE(writeAll(ends[1], QByteArray(100, 'p')));
    const auto finished = durable.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().domain(), QString::fromUtf16(fnd::kPosixErrorDomain));
    EXPECT_EQ(finished.error().code(), EINVAL);
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace file_sync_behind_test
