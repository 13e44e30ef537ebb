// Background work against a deadline: the completion is answered exactly once, and never later than
// the time that remained when the work was asked for.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <functional>

// The results of a background fetch.
enum BackgroundFetchResult : int {
    BackgroundFetchResultNewData = 0,
    BackgroundFetchResultNoData = 1,
    BackgroundFetchResultFailed = 2,
};

class TimedWorker {
public:
    using WorkerBlock = std::function<BackgroundFetchResult(double remainingSeconds)>;
    using CompletionBlock = std::function<void(BackgroundFetchResult result)>;

    // Returns at once. On a global queue: the remaining time r is the whole seconds (fraction
    // dropped) until `deadline`. When the deadline has passed, `completion` gets Failed at once and
    // the worker never runs. Otherwise the worker runs on another global-queue thread with r and
    // `completion` gets what it returns if it returns within r seconds, else NewData after r seconds
    // (the worker goes on; what it returns later is dropped). `completion` runs on the waiting
    // global-queue thread, never on the main thread, and may run while the worker still does.
    // `name` is the worker's name in the log lines.
    static void asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(const QString& name,
                                                                                  fnd::Date deadline,
                                                                                  WorkerBlock worker,
                                                                                  CompletionBlock completion);
};
