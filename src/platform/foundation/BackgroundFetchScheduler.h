// What wakes the application for a background fetch on this platform: nothing in the system does, so
// a repeating timer calls the fetch entry with the time of the call and a completion callback, as the
// system would. Its interval is the user default "BackgroundFetchInterval" (seconds; 900 when unset
// or not positive), read when the scheduler starts.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

class BackgroundFetchScheduler {
public:
    static inline const QString kIntervalDefaultsKey = QStringLiteral("BackgroundFetchInterval");
    static constexpr double kDefaultInterval = 900;

    // (the call time, the completion to call once with the result)
    using FetchHandler = std::function<void(Date callTime, std::function<void(quint64 result)> completion)>;

    static BackgroundFetchScheduler& shared();

    // Starts (or restarts) the repeating calls; a call is skipped while the previous one has not
    // completed.
    void start(FetchHandler handler);
    void stop();
    bool isRunning() const;
    // The interval in force (from the user default).
    static double interval();
    // The results handed to completions so far (newest last), for logs and tests.
    std::vector<quint64> results() const;

private:
    void fire();

    mutable std::mutex mutex_;
    FetchHandler handler_;
    std::shared_ptr<Timer> timer_;
    bool callOutstanding_ = false;
    std::vector<quint64> results_;
};

} // namespace fnd
