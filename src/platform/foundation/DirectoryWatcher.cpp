#include "platform/foundation/DirectoryWatcher.h"

#include "platform/foundation/Dispatch.h"

#include <QtCore/QFile>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr auto kCoalescingWindow = std::chrono::milliseconds(100);
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads every queued event; which ones they are does not matter, as the mask selects only changes.
void drain(int inotifyFd) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return; // EAGAIN: empty
    }
}

} // namespace

struct DirectoryWatcher::State {
    int inotifyFd = -1;
    int wakeFd = -1; // an eventfd written by stop()
    Callback callback;
    ReportQueuedHook reportQueued;
    // The watcher to report to; null once it stopped. Read and written on the main thread only.
    DirectoryWatcher* owner = nullptr;

    static void report(const std::shared_ptr<State>& state) {
        DispatchQueue::main()->async([state] {
            // The block keeps the state, and so the callback, alive even if the callback destroys
            // the watcher.
            if (DirectoryWatcher* owner = state->owner)
                state->callback(*owner);
        });
        if (state->reportQueued)
            state->reportQueued();
    }

    // The watcher thread: waits for changes and reports one per window, until woken by stop().
    static void run(const std::shared_ptr<State>& state) {
        using Clock = std::chrono::steady_clock;
        // When the pending report is due; none pending while `pending` is false.
        bool pending = false;
        Clock::time_point due{};
        for (;;) {
            int timeout = -1;
            if (pending) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
                timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
            pollfd fds[2] = {{state->wakeFd, POLLIN, 0}, {state->inotifyFd, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents != 0)
                return;
            if (fds[1].revents & POLLIN) {
                drain(state->inotifyFd);
                if (!pending) {
                    pending = true;
                    due = Clock::now() + kCoalescingWindow;
                }
            }
            if (pending && Clock::now() >= due) {
                pending = false;
                report(state);
            }
        }
    }
};

Result<std::unique_ptr<DirectoryWatcher>> DirectoryWatcher::watch(const QString& path, Callback callback,
                                                                  ReportQueuedHook reportQueued) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    state->reportQueued = std::move(reportQueued);
    state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state->inotifyFd < 0)
        return Error::fromErrno(errno, path);
    const auto fail = [&](int errnoValue) {
        ::close(state->inotifyFd);
        if (state->wakeFd >= 0)
            ::close(state->wakeFd);
        return Error::fromErrno(errnoValue, path);
    };
    if (::inotify_add_watch(state->inotifyFd, QFile::encodeName(path).constData(), kWatchMask) < 0)
        return fail(errno);
    state->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (state->wakeFd < 0)
        return fail(errno);
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(path, std::move(state)));
}

DirectoryWatcher::DirectoryWatcher(QString path, std::shared_ptr<State> state)
    : path_(std::move(path))
    , state_(std::move(state)) {
    state_->owner = this;
    thread_ = std::thread([state = state_] { State::run(state); });
}

DirectoryWatcher::~DirectoryWatcher() {
    stop();
}

bool DirectoryWatcher::isWatching() const {
    return thread_.joinable();
}

void DirectoryWatcher::stop() {
    if (!thread_.joinable())
        return;
    state_->owner = nullptr;
    const std::uint64_t one = 1;
    while (::write(state_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(state_->inotifyFd);
    ::close(state_->wakeFd);
}

} // namespace fnd
