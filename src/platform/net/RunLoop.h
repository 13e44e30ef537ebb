// Per-thread run loops for HTTP transfers: the stand-in for a thread's run loop with named modes.
//
// Each thread that runs transfers has one `RunLoop` (RunLoop::current()), which owns one libcurl
// multi handle. Transfers (HttpReadStream) and repeating timers are scheduled on a loop in a mode;
// running the loop in a mode drives the I/O of every transfer on it, but delivers stream events and
// fires timers only for sources of that mode. Blocks performed on a loop from any thread run in
// whatever mode it runs next.
//
// Only the loop's own thread schedules, unschedules and runs; perform() may be called from any
// thread. Once the loop's thread has ended, perform() runs the block at once on the calling thread
// (one caller at a time): nothing else drives the loop any more.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using CURLM = void;

namespace net {

// The mode in which the network thread runs its loop.
extern const QString kDefaultRunLoopMode;

class RunLoopSource;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    enum class RunResult { HandledSource, TimedOut };

    // The loop of the calling thread, created on first use.
    static std::shared_ptr<RunLoop> current();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Queues `block` to run on the loop's thread and wakes the loop; after the thread ended, runs it
    // here. Any thread.
    void perform(std::function<void()> block);
    // Whether the calling thread is this loop's thread.
    bool isCurrent() const { return std::this_thread::get_id() == thread_; }

    // A repeating or one-shot timer firing in `mode`; the id ends it with invalidateTimer.
    std::uint64_t addTimer(fnd::TimeInterval interval, bool repeats, const QString& mode,
                           std::function<void()> block);
    void invalidateTimer(std::uint64_t id);

    // Runs the loop in `mode` for at most `seconds`; with `returnAfterSourceHandled`, returns after
    // the first pass that handled a block, a timer or a stream event.
    RunResult runInMode(const QString& mode, fnd::TimeInterval seconds, bool returnAfterSourceHandled);

    // For the transfers on this loop.
    CURLM* multi() const { return multi_; }
    void addSource(RunLoopSource* source);
    void removeSource(RunLoopSource* source);

    // For the thread's end: runs what was handed over so far; later blocks run where performed.
    void threadEnded();

private:
    RunLoop();
    bool runPerforms();
    bool fireTimers(const QString& mode);
    bool deliverEvents(const QString& mode);
    void driveTransfers();
    int waitMilliseconds(const QString& mode, fnd::Date now, fnd::Date deadline) const;

    struct TimerEntry {
        fnd::Date fireDate;
        fnd::TimeInterval interval;
        bool repeats;
        QString mode;
        std::shared_ptr<std::function<void()>> block;
    };

    std::thread::id thread_;
    CURLM* multi_ = nullptr;
    std::mutex performMutex_;
    std::vector<std::function<void()>> performs_;
    // Whether performs_ has blocks, read without the lock: most passes of the loop have none.
    std::atomic<bool> hasPerforms_{false};
    bool threadEnded_ = false;
    // Serialises the blocks performed after the thread ended.
    std::recursive_mutex endedWorkMutex_;
    std::map<std::uint64_t, TimerEntry> timers_;
    std::uint64_t nextTimerId_ = 0;
    std::vector<RunLoopSource*> sources_;
    int depth_ = 0;
};

// A stream scheduled on a loop: the loop drives its transfer and asks it for events.
class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
    // The mode the source was scheduled in.
    virtual const QString& runLoopMode() const = 0;
    // Whether an event waits for delivery.
    virtual bool hasPendingEvent() const = 0;
    // Delivers one waiting event to the stream's client.
    virtual void deliverPendingEvent() = 0;
    // Called by the loop when libcurl reports the transfer of `easy` done with `result`.
    virtual void transferDone(int result) = 0;
    virtual void* easyHandle() const = 0;
};

// Starts the one network thread on first use and returns its loop.
std::shared_ptr<RunLoop> networkThreadRunLoop();

// Ends the network thread and waits (up to a few seconds) for it; transfers on it stop being
// driven. Runs by itself when the application object is destroyed (or at exit without one); safe
// to call twice.
void stopNetworkThread();

} // namespace net
