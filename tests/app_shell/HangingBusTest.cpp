// The application started on a session bus that hangs (tests/support/hanging_bus.py): one that never
// finishes its login exchange, and one that logs in and never answers. It probes the bus before
// anything uses it, goes without it for the run (said once in the log, the keychain in its file
// store), shows its window, and ends on SIGTERM as it does on any bus.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace hanging_bus_test {

using namespace Qt::StringLiterals;

namespace {

// How many lines of the application's log files contain `text`.
int loggedCount(const QString& root, const QString& text) {
    int count = 0;
    QDirIterator files(QDir(root).filePath(u"Documents"_s), {u"*.csv"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            count += int(QString::fromUtf8(file.readAll()).count(text));
    }
    return count;
}

} // namespace

TEST(HangingBus, TheApplicationGoesWithoutItShowsItsWindowAndEndsOnSigterm) {
    const struct {
        const char16_t* mode;
        const char16_t* why;
    } cases[] = {
        {u"no-login", u"did not finish the login exchange within 3000 ms"},
        {u"no-answer", u"logged in but did not answer within 3000 ms"},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromUtf16(c.mode);
        SCOPED_TRACE(mode.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = testsupport::dataRoot();
        const QString socket = dir.filePath(u"bus.sock"_s);
        const QString busLog = dir.filePath(u"bus.log"_s);
        testsupport::PeerProcess bus(
            u"hanging bus"_s,
            {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_HANGING_BUS_SCRIPT), socket, mode}, busLog);
        bus.waitUntilReady([&]() -> std::optional<QString> {
            const auto text = testsupport::readTrimmed(busLog);
            return text && text->contains(u"ready"_s) ? text : std::nullopt;
        });
        // No client-certificate probe of a real host.
        fnd::UserDefaults::standardUserDefaults().setStringForKey(u"127.0.0.1:9"_s,
                                                                  u"VesquorClientCertProbeAddress"_s);
        ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
        // What earlier cases logged in the same data root.
        std::map<QString, int> baseline;
        for (const QString& text : {u"Diagnostics window shown"_s, u" did not answer: "_s,
                                    QString::fromUtf16(c.why), u"Asked to end; quitting"_s})
            baseline[text] = loggedCount(root, text);
        const auto since = [&](const QString& text) { return loggedCount(root, text) - baseline[text]; };
        testsupport::PeerProcess app(u"vesquor"_s, {QStringLiteral(VESQUOR_APPLICATION_PATH)},
                                     dir.filePath(u"app-output.log"_s), testsupport::PeerProcess::Mode::Child,
                                     {u"VESQUOR_DATA_ROOT="_s + root, u"QT_QPA_PLATFORM=offscreen"_s,
                                      u"DBUS_SESSION_BUS_ADDRESS=unix:path="_s + socket,
                                      u"XDG_RUNTIME_DIR="_s + dir.filePath(u"runtime"_s),
                                      u"VESQUOR_KEYCHAIN"_s});
        // Its window comes (waiting on the bus it took minutes), and the log says why there is no bus.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return since(u"Diagnostics window shown"_s) > 0 || !app.running(); }, 60));
        ASSERT_TRUE(app.running());
        EXPECT_EQ(since(u"Diagnostics window shown"_s), 1);
        EXPECT_EQ(since(u" did not answer: "_s), 1);
        EXPECT_EQ(since(QString::fromUtf16(c.why)), 1);
        ::kill(app.pid(), SIGTERM);
        QFile output(dir.filePath(u"app-output.log"_s));
        EXPECT_EQ(app.waitForExit(60), 0)
            << (output.open(QIODevice::ReadOnly) ? output.readAll().right(3000).toStdString() : "");
        EXPECT_EQ(since(u"Asked to end; quitting"_s), 1);
        bus.stop();
    }
}

} // namespace hanging_bus_test
