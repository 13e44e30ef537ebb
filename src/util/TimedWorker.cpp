/*
 * Runs a worker on one global-queue thread while another waits for it with a time limit. The
 * waiting thread alone calls the completion, so a late worker cannot answer a second time. The two
 * threads share an atomic result, held by shared pointer because the worker may store into it
 * after the wait has ended.
 */
#include "util/TimedWorker.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "util/TimeUtils.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

void TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
    const QString& name, fnd::Date deadline, WorkerBlock worker, CompletionBlock completion) {
    // The completion may be empty, and calling an empty std::function throws, so the exits below
    // go through this check.
    const auto complete = [completion](BackgroundFetchResult result) {
        if (completion)
            completion(result);
    };
    fnd::DispatchQueue::global()->async([name, deadline, worker = std::move(worker), complete] {
        // With a minimum of 0, a deadline 0.4 seconds ahead still passes and gives 0 whole
        // seconds.
        const std::optional<std::uint64_t> remaining =
            TimeUtils::timeRemainingUntilTimeMinimumTime(deadline.timeIntervalSinceReferenceDate(), 0);
        if (!remaining) {
            TVN_LOG(TVNLOG_ERROR,
                    u"%@ time quantum has already expired - invoking callback on main with "
                    u"UIBackgroundFetchResultFailed",
                    name);
            complete(BackgroundFetchResultFailed);
            return;
        }
        TVN_LOG(TVNLOG_INFO, u"%@ - delayAllowed = %u", name,
                static_cast<unsigned>(std::min<std::uint64_t>(*remaining, UINT32_MAX)));

        // The worker's answer; NewData until it returns.
        auto result = std::make_shared<std::atomic<int>>(BackgroundFetchResultNewData);
        fnd::DispatchGroup group;
        // Without a worker the result keeps its initial NewData, so both outcomes of the wait
        // answer alike.
        if (worker) {
            const double seconds = *remaining;
            group.async(fnd::DispatchQueue::global(),
                        [worker, result, seconds] { result->store(worker(seconds)); });
        }
        if (group.wait(static_cast<double>(*remaining))) {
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
