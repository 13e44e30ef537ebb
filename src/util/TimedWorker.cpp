#include "util/TimedWorker.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// The whole seconds left before `deadline`, or nothing when it has passed.
std::optional<unsigned> timeRemainingUntilTime(fnd::Date deadline) {
    const double remaining = deadline.timeIntervalSinceNow();
    if (remaining <= 0) {
        TVN_LOG(TVNLOG_INFO, u"Time now is already beyond the expiry time - returning nil");
        return std::nullopt;
    }
    const auto seconds = static_cast<unsigned>(std::min(std::floor(remaining), 4294967295.0));
    TVN_LOG(TVNLOG_INFO, u"Returning remaining time of %d seconds", seconds);
    return seconds;
}

} // namespace

void TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
    const QString& name, fnd::Date deadline, WorkerBlock worker, CompletionBlock completion) {
    const auto complete = [completion](BackgroundFetchResult result) {
        if (completion)
            completion(result);
    };
    fnd::DispatchQueue::global()->async([name, deadline, worker = std::move(worker), complete] {
        const std::optional<unsigned> remaining = timeRemainingUntilTime(deadline);
        if (!remaining) {
            TVN_LOG(TVNLOG_ERROR,
                    u"%@ time quantum has already expired - invoking callback on main with "
                    u"UIBackgroundFetchResultFailed",
                    name);
            complete(BackgroundFetchResultFailed);
            return;
        }
        TVN_LOG(TVNLOG_INFO, u"%@ - delayAllowed = %u", name, *remaining);

        // The worker's answer; NewData until it returns.
        auto result = std::make_shared<std::atomic<int>>(BackgroundFetchResultNewData);
        fnd::DispatchGroup group;
        if (worker) {
            const double seconds = *remaining;
            group.async(fnd::DispatchQueue::global(),
                        [worker, result, seconds] { result->store(worker(seconds)); });
        }
        if (group.wait(*remaining)) {
            TVN_LOG(TVNLOG_INFO, u"%@ completed within time limit - invoking callback", name);
            complete(static_cast<BackgroundFetchResult>(result->load()));
        } else {
            TVN_LOG(TVNLOG_INFO,
                    u"Invoking completion handler with UIBackgroundFetchResultNewData from expiration "
                    u"handler");
            complete(BackgroundFetchResultNewData);
        }
    });
}
