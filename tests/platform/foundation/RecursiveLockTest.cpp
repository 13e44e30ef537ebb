#include "platform/foundation/RecursiveLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace recursive_lock_test {

using fnd::RecursiveLock;

// The holder takes the lock again as often as it likes; another thread gets it only once the holder
// has let go as often as it took it, and never while it holds it.
TEST(RecursiveLock, OtherThreadsWaitUntilTheHolderLetGoOfEveryTaking) {
    RecursiveLock lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        EXPECT_FALSE(lock.try_lock());
        std::lock_guard taken(lock);
        otherGotIt = true;
    });
    lock.unlock();
    lock.unlock();
    // Still held once: the other thread is held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIt.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(otherGotIt.load());
    // Free again for this thread, and its own again after another thread held it.
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}

// Threads that each take the lock in nested steps never find another inside: a count written in the
// outer step and read back in the inner one is never changed meanwhile.
TEST(RecursiveLock, NestedStepsOfSeveralThreadsNeverOverlap) {
    RecursiveLock lock;
    int owner = 0;
    int overlaps = 0;
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard outer(lock);
                owner = t;
                {
                    std::unique_lock inner(lock);
                    overlaps += owner != t;
                    inner.unlock();
                    inner.lock();
                    overlaps += owner != t;
                }
                overlaps += owner != t;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps, 0);
}

} // namespace recursive_lock_test
