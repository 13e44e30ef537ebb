// Watches one folder and reports changes to its entries.
//
// - Entries added, removed, renamed (into, out of or within the folder) or written, and the folder
//   itself being removed or renamed, count as changes. Changes deeper down do not.
// - The callback runs on the main queue, coalesced: the first change of a burst starts a window of
//   about 100 ms, and one call reports everything that happened in it.
// - A watcher belongs to the main thread: make, stop and destroy it there. After stop() (or the
//   destructor) returns, the callback is never called again, even for changes already reported to
//   the main queue. Stopping or destroying the watcher from within its own callback is safe.
// - Changes are read by a thread of the watcher's own (inotify); nothing runs while nothing changes.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <thread>

namespace fnd {

class DirectoryWatcher {
public:
    // Receives the watcher that saw the change.
    using Callback = std::function<void(DirectoryWatcher&)>;
    // Runs on the watcher's thread each time a report has been handed to the main queue (tests use
    // it to know a report is waiting there).
    using ReportQueuedHook = std::function<void()>;

    // Starts watching the folder at `path`: ENOENT when there is none, ENOTDIR when it is no folder.
    static Result<std::unique_ptr<DirectoryWatcher>> watch(const QString& path, Callback callback,
                                                           ReportQueuedHook reportQueued = {});

    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    const QString& path() const { return path_; }
    bool isWatching() const;
    // Stops watching; no callback runs afterwards. Calling it again does nothing.
    void stop();

private:
    struct State;
    DirectoryWatcher(QString path, std::shared_ptr<State> state);

    QString path_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace fnd
