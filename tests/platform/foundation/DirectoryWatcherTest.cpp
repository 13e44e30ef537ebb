/*
 * Exercises a folder watcher on real temporary folders: which changes it reports, how it merges
 * bursts, and how it behaves when stopped or destroyed. Reports arrive on the main thread, so a
 * test makes its changes first and then lets waitUntil run the main loop until a counter moves. To
 * show that something is not reported, a second watcher acts as a witness and the main queue is
 * drained before the count is checked. Counters are captured by reference and declared before the
 * watchers, so they outlive them.
 */
#include "platform/foundation/DirectoryWatcher.h"

#include "TestSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace directory_watcher_test {

using namespace fnd;
using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

// The temporary folder is a member, so each test watches a fresh one that is removed along with
// the fixture.
class DirectoryWatcherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& relative) const { return Paths::join(dir_.path(), relative); }
    void write(const QString& relative, const QByteArray& data = "x") {
        ASSERT_TRUE(FileManager::writeData(path(relative), data).ok());
    }
    // A watcher on the folder that counts its calls (all on the main thread).
    std::unique_ptr<DirectoryWatcher> countingWatcher(int& calls) {
        // The counter is held by reference and must outlive the returned watcher.
        auto watcher = DirectoryWatcher::watch(dir_.path(), [&calls](DirectoryWatcher&) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            ++calls;
        });
        // A function that returns a value can't use ASSERT, so a failure is recorded here and null
        // is returned; callers that go on to rely on the watcher check it.
        EXPECT_TRUE(watcher.ok());
        return watcher.ok() ? std::move(watcher).value() : nullptr;
    }
    // Lets every block already queued on the main queue run.
    static void drainMainQueue() {
        // The queue runs its blocks in order, so once this marker has run, those queued earlier
        // have run too. Waiting for it also keeps the captured local alive long enough.
        bool drained = false;
        DispatchQueue::main()->async([&] { drained = true; });
        ASSERT_TRUE(waitUntil([&] { return drained; }));
    }

    QTemporaryDir dir_{Paths::join(testsupport::dataRoot(), u"watch-XXXXXX"_s)};
};

} // namespace

TEST_F(DirectoryWatcherTest, ReportsEachKindOfChangeToTheFolder) {
    // Each change gets the watched folder, which holds the file "old".
    struct Case {
        const char* name;
        // Receives the path of the watched folder and returns a Status, so that a change that
        // failed is not mistaken for one that went unreported.
        std::function<Status(const QString&)> change;
    };
    const Case cases[] = {
        {"add file", [](const QString& d) { return FileManager::writeData(Paths::join(d, u"new"_s), "x"); }},
        {"add folder",
         [](const QString& d) { return FileManager::createDirectory(Paths::join(d, u"sub"_s)); }},
        {"remove", [](const QString& d) { return FileManager::removeItem(Paths::join(d, u"old"_s)); }},
        {"rename",
         [](const QString& d) {
             return FileManager::moveItem(Paths::join(d, u"old"_s), Paths::join(d, u"renamed"_s));
         }},
        {"write in place",
         [](const QString& d) {
             // The folder keeps the same entries here; what changes is the content of a file in
             // it.
             return FileManager::writeData(Paths::join(d, u"old"_s), "changed", std::nullopt, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case because the previous one may have removed or renamed
        // "old". The file is written before the watcher starts, so the change under test is the
        // one that counts.
        ASSERT_TRUE(FileManager::removeItem(dir_.path()).ok());
        ASSERT_TRUE(FileManager::createDirectory(dir_.path()).ok());
        write(u"old"_s);
        int calls = 0;
        auto watcher = countingWatcher(calls);
        ASSERT_TRUE(watcher);
        ASSERT_TRUE(c.change(dir_.path()).ok());
        // One change may cause more than one report, so the check is a lower bound.
        EXPECT_TRUE(waitUntil([&] { return calls >= 1; }));
    }
}

TEST_F(DirectoryWatcherTest, CoalescesABurstIntoFewCalls) {
    int calls = 0;
    auto watcher = countingWatcher(calls);
    ASSERT_TRUE(watcher);
    // The loop below runs on the main thread without serving its queue, so calls stays 0 until
    // waitUntil.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i)
        write(u"file-%1"_s.arg(i));
    const auto burst = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(waitUntil([&] { return calls >= 1; }));
    const auto settled = std::chrono::steady_clock::now() - start;
    // One call per started window of ~100 ms, counting the window that the last change opened.
    const int windows = static_cast<int>(burst / std::chrono::milliseconds(100)) + 1;
    EXPECT_LE(calls, windows) << "burst took " << std::chrono::duration<double>(burst).count() << " s";
    // The limit is a little below the 100 ms window to leave room for timer inaccuracy.
    EXPECT_GE(settled, std::chrono::milliseconds(90)); // reported at the end of the window, not at once
    // A later change is reported again.
    const int before = calls;
    write(u"later"_s);
    EXPECT_TRUE(waitUntil([&] { return calls > before; }));
}

TEST_F(DirectoryWatcherTest, IgnoresChangesDeeperDown) {
    // Created before the watcher starts, since a new subfolder is itself a change to the watched
    // folder.
    ASSERT_TRUE(FileManager::createDirectory(path(u"sub"_s)).ok());
    int calls = 0;
    auto watcher = countingWatcher(calls);
    ASSERT_TRUE(watcher);
    write(u"sub/deep"_s);
    // A second watcher sees a change made afterwards; by then the first has had its chance.
    int witness = 0;
    auto witnessWatcher = DirectoryWatcher::watch(path(u"sub"_s), [&](DirectoryWatcher&) { ++witness; });
    ASSERT_TRUE(witnessWatcher.ok());
    write(u"sub/deeper"_s);
    ASSERT_TRUE(waitUntil([&] { return witness >= 1; }));
    // A report of the first watcher could still be waiting in the main queue; it has to run before
    // a count of 0 means anything.
    drainMainQueue();
    EXPECT_EQ(calls, 0);
}

TEST_F(DirectoryWatcherTest, StopFromTheCallbackEndsEveryLaterCall) {
    int calls = 0;
    Result<std::unique_ptr<DirectoryWatcher>> watcher =
        DirectoryWatcher::watch(dir_.path(), [&](DirectoryWatcher& w) {
            ++calls;
            // Stopping takes effect at once, even while the watcher's own callback is running.
            w.stop();
            EXPECT_FALSE(w.isWatching());
        });
    ASSERT_TRUE(watcher.ok());
    EXPECT_TRUE((*watcher)->isWatching());
    write(u"a"_s);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));

    // The witness watches the same folder as the stopped watcher, so when it has seen "b", the
    // other would have had its chance as well.
    int witness = 0;
    auto witnessWatcher = countingWatcher(witness);
    write(u"b"_s);
    ASSERT_TRUE(waitUntil([&] { return witness >= 1; }));
    drainMainQueue();
    EXPECT_EQ(calls, 1);
}

TEST_F(DirectoryWatcherTest, DestroyingTheWatcherFromItsCallbackIsSafe) {
    std::unique_ptr<DirectoryWatcher> watcher;
    int calls = 0;
    auto made = DirectoryWatcher::watch(dir_.path(), [&](DirectoryWatcher& w) {
        // The pointer is already set when this runs, because the callback needs the main loop, and
        // that isn't served until waitUntil.
        EXPECT_EQ(&w, watcher.get());
        ++calls;
        // Destroys the watcher in the middle of its own call, so w must not be used past this
        // point.
        watcher.reset();
    });
    ASSERT_TRUE(made.ok());
    watcher = std::move(made).value();
    write(u"a"_s);
    EXPECT_TRUE(waitUntil([&] { return calls == 1 && !watcher; }));
}

TEST_F(DirectoryWatcherTest, ChangesAlreadyQueuedAreDroppedByStop) {
    int calls = 0;
    std::promise<void> queued;
    // A promise can be set just once and a second set_value throws, while the hook may run for
    // more than one report.
    std::once_flag queuedOnce;
    auto watcher = DirectoryWatcher::watch(
        dir_.path(), [&calls](DirectoryWatcher&) { ++calls; },
        [&] { std::call_once(queuedOnce, [&] { queued.set_value(); }); });
    ASSERT_TRUE(watcher.ok());
    write(u"a"_s);
    // The main thread runs no loop until the report waits in the main queue.
    ASSERT_EQ(queued.get_future().wait_for(std::chrono::duration<double>(testsupport::loadScaledTimeout(5))),
              std::future_status::ready);
    (*watcher)->stop();
    // Gives the queued report its turn; it must find the watcher stopped and skip the callback.
    drainMainQueue();
    EXPECT_EQ(calls, 0);
}

TEST_F(DirectoryWatcherTest, ReportsTheFolderItselfGoing) {
    // A subfolder is used so that the fixture's own temporary folder survives the removal.
    ASSERT_TRUE(FileManager::createDirectory(path(u"watched"_s)).ok());
    int calls = 0;
    auto watcher = DirectoryWatcher::watch(path(u"watched"_s), [&](DirectoryWatcher&) { ++calls; });
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(FileManager::removeItem(path(u"watched"_s)).ok());
    EXPECT_TRUE(waitUntil([&] { return calls >= 1; }));
}

TEST_F(DirectoryWatcherTest, RefusesWhatIsNoFolder) {
    write(u"file"_s);
    // The callback is empty because creation fails before there is anything to report. The error
    // has an errno code and names the path that was asked for.
    const Result<std::unique_ptr<DirectoryWatcher>> missing = DirectoryWatcher::watch(path(u"none"_s), {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().userInfo().value(QString::fromUtf16(kFilePathErrorKey)).toString(),
              path(u"none"_s));
    // A path that exists but is a plain file is told apart from a missing one by its code.
    const Result<std::unique_ptr<DirectoryWatcher>> file = DirectoryWatcher::watch(path(u"file"_s), {});
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().code(), ENOTDIR);
}

} // namespace directory_watcher_test
