// A lock its holder may take again, as std::recursive_mutex, whose taking again by the thread that
// holds it costs a comparison and a count instead of a call into the thread library: code that
// locks in every step while its caller already holds the lock (a request's path through its many
// small steps) takes the real lock once.
//
// The holder is told by a per-thread address, kept in an atomic the other threads only compare
// with their own: a thread reads its own address there only while it holds the lock (it clears the
// field before it lets go, and a thread always sees its own last write). The lock itself is a
// std::mutex, so that thread checkers see every hand-over between threads.
#pragma once

#include <atomic>
#include <mutex>

namespace fnd {

class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() {
        const void* me = thisThread();
        if (holder_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        holder_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }

    bool try_lock() {
        const void* me = thisThread();
        if (holder_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        holder_.store(me, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }

    // Only by the holder, once for every lock() that succeeded.
    void unlock() {
        if (--depth_ != 0)
            return;
        holder_.store(nullptr, std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    static const void* thisThread() {
        static thread_local const char marker = 0;
        return &marker;
    }

    std::mutex mutex_;
    std::atomic<const void*> holder_{nullptr};
    // Read and written by the holder only.
    unsigned depth_ = 0;
};

} // namespace fnd
