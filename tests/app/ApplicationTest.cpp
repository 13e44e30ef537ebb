// The application binary as a user starts it.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <csignal>
#include <gtest/gtest.h>

namespace application_test {

using namespace Qt::StringLiterals;

std::optional<testsupport::ProgramResult> runApplication(const QString& dataRoot) {
    return testsupport::runProgram({QStringLiteral(VESQUOR_APPLICATION_PATH)}, 60,
                                   {u"VESQUOR_DATA_ROOT="_s + dataRoot, u"QT_QPA_PLATFORM=offscreen"_s});
}

// Whether a log file under the folder holds the text.
bool logsContain(const QString& folder, const QString& text) {
    QDirIterator files(folder, {u"*"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
            return true;
    }
    return false;
}

// It starts into the diagnostics tool's window (once the client-certificate probe, pointed at a
// loopback port that refuses it, has ended) and ends cleanly when asked to, as when its window is
// closed: exit code 0, its log written.
TEST(Application, StartsIntoTheDiagnosticsWindowAndEndsCleanly) {
    const QString root = testsupport::dataRoot();
    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"127.0.0.1:9"_s,
                                                              u"VesquorClientCertProbeAddress"_s);
    ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
    const QString log = QDir(root).filePath(u"app-output.log"_s);
    testsupport::PeerProcess app(u"vesquor"_s, {QStringLiteral(VESQUOR_APPLICATION_PATH)}, log,
                                 testsupport::PeerProcess::Mode::Child,
                                 {u"VESQUOR_DATA_ROOT="_s + root, u"QT_QPA_PLATFORM=offscreen"_s});
    const QString logs = QDir(root).filePath(u"Documents"_s);
    const bool shown = testsupport::waitUntil(
        [&] { return logsContain(logs, u"Diagnostics window shown"_s) || !app.running(); }, 60);
    ASSERT_TRUE(app.running()) << "it ended by itself";
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(30), 0);
    EXPECT_TRUE(shown || logsContain(logs, u"Diagnostics window shown"_s));
    EXPECT_TRUE(logsContain(logs, u"Asked to end; quitting"_s));
    EXPECT_TRUE(QDir(root).exists(u"Documents"_s));
}

// Nowhere to keep its files (its log included): it says so, naming the folder and the reason, and
// ends with a failure before doing anything else.
TEST(Application, RefusesADataFolderItCannotUse) {
    const QString file = QDir(testsupport::dataRoot()).filePath(u"a-file"_s);
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    struct Case {
        QString root;
        QString reason;
    };
    const Case cases[] = {
        {file, u"Not a directory"_s},
        {file + u"/below"_s, u"Not a directory"_s},
        {u"/dev/null"_s, u"Not a directory"_s},
        // A folder not even root may write into.
        {u"/sys"_s, u"ermission denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        const auto run = runApplication(c.root);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitCode, 73);
        const QString errors = QString::fromLocal8Bit(run->errors);
        EXPECT_TRUE(errors.contains(u"cannot start"_s) && errors.contains(c.root)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason) || errors.contains(u"Read-only"_s)) << errors.toStdString();
        EXPECT_TRUE(run->output.isEmpty()) << run->output.toStdString();
    }
}

} // namespace application_test
