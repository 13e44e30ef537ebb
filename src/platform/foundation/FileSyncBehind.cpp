#include "platform/foundation/FileSyncBehind.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

// How often the thread looks at the file's size.
constexpr auto kPollInterval = std::chrono::milliseconds(1);

} // namespace

FileSyncBehind::FileSyncBehind(int fd, qint64 stepBytes)
    : fd_(fd)
    , stepBytes_(stepBytes > 0 ? stepBytes : kDefaultStepBytes) {
    thread_ = std::thread([this] { run(); });
}

FileSyncBehind::~FileSyncBehind() {
    stop();
}

void FileSyncBehind::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FileSyncBehind::run() {
    qint64 synced = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_ && failedErrno_ == 0) {
        wake_.wait_for(lock, kPollInterval, [this] { return stopping_; });
        if (stopping_)
            break;
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || status.st_size - synced < stepBytes_)
            continue;
        lock.unlock();
        const bool ok = ::fdatasync(fd_) == 0;
        const int failure = ok ? 0 : errno;
        lock.lock();
        if (!ok) {
            failedErrno_ = failure;
            break;
        }
        ++syncs_;
        synced = status.st_size;
    }
}

Status FileSyncBehind::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Not after the thread's sync: the last sync waits for the same writes as one the thread may
    // still be in, and covers everything written.
    const int failure = ::fdatasync(fd_) == 0 ? 0 : errno;
    stop();
    std::lock_guard lock(mutex_);
    if (failedErrno_ != 0)
        return Error::fromErrno(failedErrno_);
    if (failure != 0)
        return Error::fromErrno(failure);
    return {};
}

int FileSyncBehind::syncsBehind() const {
    std::lock_guard lock(mutex_);
    return syncs_;
}

} // namespace fnd
