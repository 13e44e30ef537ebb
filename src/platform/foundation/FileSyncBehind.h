// Makes a file durable while it is being written. A thread of its own makes what has been written
// so far durable (fdatasync) each time a step more has been written, so that the disk takes the
// file's data while the writer is still making the rest; finish() then makes the whole file durable,
// which a caller needs before it records the file as complete, and finds little left to write.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QtGlobal>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fnd {

class FileSyncBehind {
public:
    // Bytes written between two syncs of the thread.
    static constexpr qint64 kDefaultStepBytes = 4 * 1024 * 1024;

    // Watches `fd`, open for writing; the caller keeps it open until finish() or the destructor.
    explicit FileSyncBehind(int fd, qint64 stepBytes = kDefaultStepBytes);
    // Stops the thread; the file is then not known to be durable.
    ~FileSyncBehind();
    FileSyncBehind(const FileSyncBehind&) = delete;
    FileSyncBehind& operator=(const FileSyncBehind&) = delete;

    // Stops the thread and makes everything written durable. A failure is returned even when only
    // one of the thread's syncs failed (a later sync of the same data may then succeed without the
    // data being on the disk).
    [[nodiscard]] Status finish();
    // The syncs the thread made so far.
    int syncsBehind() const;

private:
    void run();
    void stop();

    const int fd_;
    const qint64 stepBytes_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int syncs_ = 0;
    int failedErrno_ = 0;
    std::thread thread_;
};

} // namespace fnd
