// The run loops under the HTTP transfers: work handed to a loop whose thread has ended.
#include "platform/net/RunLoop.h"

#include <gtest/gtest.h>
#include <thread>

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

} // namespace run_loop_test
