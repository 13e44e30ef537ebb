// The run loops under the HTTP transfers: work handed to a loop from other threads, while it waits
// and after its thread has ended.
#include "platform/net/RunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace run_loop_test {

// A stream let go on another thread is closed by a block performed on its loop; a loop whose thread
// has ended (a worker that ran synchronous requests) must still do that work, or the stream and its
// connection would stay open for good.
TEST(RunLoop, WorkHandedOverAfterItsThreadEndedIsDoneAtOnce) {
    std::shared_ptr<net::RunLoop> loop;
    bool handedOverBeforeTheEnd = false;
    std::thread worker([&] {
        loop = net::RunLoop::current();
        // Never run by the loop itself: done when the thread ends.
        loop->perform([&] { handedOverBeforeTheEnd = true; });
    });
    worker.join();
    EXPECT_TRUE(handedOverBeforeTheEnd);

    std::thread::id ranOn;
    loop->perform([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The loop looks for handed-over work without its lock: a block performed from another thread, while
// the loop waits or just before it does, must still wake it and run. Each pass may take up to a
// minute: a block left waiting would show as a pass that timed out.
TEST(RunLoop, WorkHandedOverFromOtherThreadsWakesTheWaitingLoopAndAllOfItRuns) {
    constexpr int kSenders = 4;
    constexpr int kBlocksEach = 250;
    int ran = 0; // only the loop's thread touches it
    int timedOutPasses = 0;
    bool workLeftOver = false;
    // A loop of its own, on a thread of its own: no other test's sources or timers on it.
    std::thread runner([&] {
        auto loop = net::RunLoop::current();
        std::vector<std::thread> senders;
        for (int i = 0; i < kSenders; ++i) {
            senders.emplace_back([&, loop] {
                for (int j = 0; j < kBlocksEach; ++j) {
                    loop->perform([&ran] { ++ran; });
                    if (j % 50 == 0)
                        std::this_thread::yield();
                }
            });
        }
        while (ran < kSenders * kBlocksEach && timedOutPasses == 0) {
            if (loop->runInMode(net::kDefaultRunLoopMode, 60, true) == net::RunLoop::RunResult::TimedOut)
                ++timedOutPasses;
        }
        for (auto& sender : senders)
            sender.join();
        // Nothing is run twice: a last pass finds no work.
        workLeftOver =
            loop->runInMode(net::kDefaultRunLoopMode, 0, true) == net::RunLoop::RunResult::HandledSource;
    });
    runner.join();
    EXPECT_EQ(timedOutPasses, 0);
    EXPECT_EQ(ran, kSenders * kBlocksEach);
    EXPECT_FALSE(workLeftOver);
}

} // namespace run_loop_test
