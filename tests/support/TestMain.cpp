// Entry point of every test binary: a Qt application object on the main thread (the main queue
// needs its event loop) and a private data root, so tests never touch the user's files.
#include "TestSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/EndOfMain.h"
#include "platform/foundation/SessionBus.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

// Sanitizer settings of every test binary, however it is started (ctest, a debugger, by hand).
// Weak: binaries that embed Chromium replace them (WebEngineSanitizers.cpp).
extern "C" {
__attribute__((weak, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0";
}
__attribute__((visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Allocations that system libraries make once and keep for the life of the process.
__attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgio\nleak:libgobject\nleak:libsecret\n"
           "leak:libicuuc\nleak:libQt6DBus\nleak:libpulse\n";
}
}

namespace {
// Chromium's library (libQt6WebEngineCore, built without type information) exports the vtables of
// two of libstdc++'s shared-state types that our libraries carry too (make_shared of a bool and of
// an atomic bool). Where the loader finds Chromium's first, a sound object of ours points to a vtable
// without type information and the sanitizer's vptr check reports an "invalid vptr". The binary's own
// copies, made here, come first in the loader's order.
[[gnu::used]] void keepOwnSharedStateVtables() {
    (void)std::make_shared<bool>(false);
    (void)std::make_shared<std::atomic<bool>>(false);
}
} // namespace

namespace testsupport {
// Binaries that measure text or draw link GuiApplication.cpp, whose definition takes the place of
// this one and makes a QGuiApplication.
__attribute__((weak)) std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}
} // namespace testsupport

namespace {

// The test cases of one binary share its process. Before each case the logger is stopped (it starts
// again on the next line logged, under the settings it then finds), the data root is emptied and
// the standard user defaults forget what the previous case stored or registered. State that cannot
// be reset this way (a management library, once loaded, stays loaded) is why some cases still run
// in a process of their own (vesquor_add_test(... OWN_PROCESS)).
class FreshStatePerTest : public testing::EmptyTestEventListener {
public:
    // gtest has chosen this shard's cases by now; a test's child process (a run of this binary
    // with a filter of its own) must not inherit the choice.
    void OnTestProgramStart(const testing::UnitTest&) override {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
        qunsetenv("GTEST_SHARD_STATUS_FILE");
    }

    void OnTestStart(const testing::TestInfo&) override {
        TVNLOG_flush();
        TVNLOG_resetForTesting();
        const QDir root(testsupport::dataRoot());
        for (const QFileInfo& entry :
             root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
        fnd::UserDefaults::resetStandardUserDefaults();
        // Analytics hits the composed mail client queues go to loopback's discard port, never to the
        // public endpoint (MeasurementProtocolClient::endpointDefaultsKey(); a case that checks the
        // hits names a stand-in of its own).
        fnd::UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("AnalyticsBatchEndpoint"), QStringLiteral("http://127.0.0.1:9/batch")}});
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    // Always a root of its own, also in a test's child process: the test main empties it before
    // each case.
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    // Secrets go to the private data root's file keychain, never to the desktop session's keyring.
    if (qEnvironmentVariableIsEmpty("VESQUOR_KEYCHAIN"))
        qputenv("VESQUOR_KEYCHAIN", "file");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As in the application: without a session bus none is launched, by this process or the
    // programs it starts (tests that need a bus start their own and name it in
    // DBUS_SESSION_BUS_ADDRESS).
    fnd::SessionBus::disableAutoLaunch();

    auto app = testsupport::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vesquor"));
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerTest);
    const int result = RUN_ALL_TESTS();
    // Let the logging thread write the queued lines, then end the application object (its post
    // routines stop the dispatch workers and the network thread, and join them) and remove the data
    // root. The process then ends through its static destructors, where the leak check runs, unless a
    // block was left running (it could still use them).
    TVNLOG_flush();
    // Work still queued for the main thread (a presentation's completion, say) may hold screens:
    // dropped while the application object still stands, so that their widgets end normally. The
    // workers stop first (bounded), so that none posts more after the drop (a block released during
    // the application object's end would take its event lock again and hang).
    fnd::stopDispatchWorkers();
    QCoreApplication::removePostedEvents(nullptr);
    app.reset();
    root.remove();
    fnd::endProcessIfWorkLeftRunning(result);
    return result;
}
