// The application binary as a user starts it.
#include "FileModes.h"
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace application_test {

using namespace Qt::StringLiterals;

std::optional<testsupport::ProgramResult> runApplication(const QString& dataRoot) {
    return testsupport::runProgram({QStringLiteral(VESQUOR_APPLICATION_PATH)}, 60,
                                   {u"VESQUOR_DATA_ROOT="_s + dataRoot, u"QT_QPA_PLATFORM=offscreen"_s});
}

// How often the text occurs in the log files under the folder.
qsizetype logOccurrences(const QString& folder, const QString& text) {
    qsizetype count = 0;
    QDirIterator files(folder, {u"*"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            count += QString::fromUtf8(file.readAll()).count(text);
    }
    return count;
}

// Whether a log file under the folder holds the text.
bool logsContain(const QString& folder, const QString& text) {
    return logOccurrences(folder, text) > 0;
}

// It starts into the diagnostics tool's window (once the client-certificate probe, pointed at a
// loopback port that refuses it, has ended) and ends cleanly when asked to, as when its window is
// closed: exit code 0, its log written, its last line saying how long the end took, with no block left
// running.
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
    EXPECT_TRUE(logsContain(logs, u" ms after the request to quit"_s));
    EXPECT_FALSE(logsContain(logs, u"a block left running"_s));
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
        // The application is named once: "Vesquor cannot start: it cannot use its data folder ...".
        EXPECT_TRUE(errors.contains(u"Vesquor cannot start: it cannot use its data folder "_s + c.root))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(u"Vesquor cannot start: Vesquor"_s)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason) || errors.contains(u"Read-only"_s)) << errors.toStdString();
        EXPECT_TRUE(run->output.isEmpty()) << run->output.toStdString();
    }
}

// A home of its own, nothing of the test's environment saying where its data goes: the application
// makes its data folder there (.local/share/Vesquor). The client-certificate probe points at a loopback
// port that refuses it.
class TemporaryHome {
public:
    TemporaryHome() {
        const QString preferences = fnd::Paths::join(dataRoot(), u"Library/Preferences"_s);
        EXPECT_TRUE(fnd::FileManager::createDirectory(preferences));
        EXPECT_TRUE(fnd::PropertyList::writeToFile(
            QVariantMap{{u"VesquorClientCertProbeAddress"_s, u"127.0.0.1:9"_s}},
            fnd::Paths::join(preferences, u"com.tovrin.vesquor.plist"_s)));
    }
    QString dataRoot() const { return fnd::Paths::join(home_.path(), u".local/share/Vesquor"_s); }
    QStringList environment() const {
        return {u"HOME="_s + home_.path(), u"VESQUOR_DATA_ROOT"_s, u"XDG_DATA_HOME"_s,
                u"QT_QPA_PLATFORM=offscreen"_s};
    }

private:
    QTemporaryDir home_;
};

// Its data is the user's mail and accounts: what it writes from its start to its end (the logs, the
// settings, the crash record) is owner-only, files 0600 and folders 0700, whatever the umask; folders
// an earlier version left at 0755 are mended.
TEST(Application, EverythingItKeepsIsOwnerOnly) {
    const testsupport::ScopedUmask umask(022);
    const TemporaryHome home;
    // Folders as an earlier version left them: the data root, the logs and the settings at 0755.
    ASSERT_TRUE(QDir().mkpath(fnd::Paths::join(home.dataRoot(), u"Documents/TovrinLogs/Diagnostics"_s)));
    for (const QString& folder :
         {u""_s, u"Documents"_s, u"Documents/TovrinLogs"_s, u"Documents/TovrinLogs/Diagnostics"_s,
          u"Library"_s, u"Library/Preferences"_s})
        ASSERT_EQ(::chmod(QFile::encodeName(fnd::Paths::join(home.dataRoot(), folder)).constData(), 0755), 0);

    testsupport::PeerProcess app(u"vesquor"_s, {QStringLiteral(VESQUOR_APPLICATION_PATH)},
                                 QDir(testsupport::dataRoot()).filePath(u"app-output.log"_s),
                                 testsupport::PeerProcess::Mode::Child, home.environment());
    const QString documents = fnd::Paths::join(home.dataRoot(), u"Documents"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(documents, u"Diagnostics window shown"_s) || !app.running(); }, 60));
    ASSERT_TRUE(app.running()) << "it ended by itself";
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(30), 0);

    const auto items = testsupport::itemModesBelow(home.dataRoot());
    QStringList table;
    for (const auto& item : items)
        table << QStringLiteral("%1 %2").arg(item.path).arg(item.permissions, 4, 8, QLatin1Char('0'));
    EXPECT_GT(items.size(), 5u) << table.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::itemsNotPrivate(items), QStringList()) << table.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::permissionsOf(home.dataRoot()), 0700);
}

// The first display number from `first` on that no X server has taken (no socket, no lock file).
int freeDisplayNumber(int first) {
    for (int number = first; number < first + 100; ++number) {
        if (!QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) &&
            !QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)))
            return number;
    }
    return -1;
}

// Without a display it can use, Qt would abort while making the application object: with none at
// all it says in one line what it needs; with one that cannot be opened (no server behind DISPLAY, a
// platform that does not exist) it names it in one line. Either way it ends with its own status,
// before writing anything.
TEST(Application, WithoutADisplayItCanUseSaysWhyAndEndsWithItsStatus) {
    const QString noServer = u":%1"_s.arg(freeDisplayNumber(90));
    ASSERT_NE(noServer, u":-1"_s) << "every display number from 90 on is taken";
    struct Case {
        const char* what;
        QStringList environment;
        QStringList named; // what its one line says
    };
    const Case cases[] = {
        {"no display at all", {}, {u"needs a display"_s, u"QT_QPA_PLATFORM=offscreen"_s}},
        {"a display with no server",
         {u"DISPLAY="_s + noServer},
         {u"cannot open"_s, noServer + u" (DISPLAY)"_s}},
        {"X11 chosen, its display with no server",
         {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + noServer},
         {u"cannot open"_s, noServer + u" (DISPLAY)"_s}},
        {"a platform that does not exist",
         {u"QT_QPA_PLATFORM=no-such-platform"_s},
         {u"cannot open"_s, u"\"no-such-platform\" (QT_QPA_PLATFORM)"_s, u"offscreen"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = QDir(testsupport::dataRoot()).filePath(u"no-display"_s);
        const auto run = testsupport::runProgram({QStringLiteral(VESQUOR_APPLICATION_PATH)}, 60,
                                                 QStringList{u"VESQUOR_DATA_ROOT="_s + root, u"DISPLAY"_s,
                                                             u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s,
                                                             u"XDG_SESSION_TYPE"_s} +
                                                     c.environment);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitCode, 69); // -1 when a signal (an abort) ended it
        const QStringList lines = QString::fromLocal8Bit(run->errors).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run->errors.toStdString();
        for (const QString& named : c.named)
            EXPECT_TRUE(lines.first().contains(named))
                << named.toStdString() << " in " << lines.first().toStdString();
        EXPECT_FALSE(lines.first().contains(u"einstall"_s)) << lines.first().toStdString();
        EXPECT_TRUE(run->output.isEmpty()) << run->output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root));
    }
}

// The processes whose environment holds `marker` ("NAME=value"), as "pid: command line".
QStringList processesWithMarker(const QByteArray& marker) {
    QStringList found;
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0)
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(marker))
            continue;
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid));
        const QByteArray command =
            commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
        found << pid + u": "_s + QString::fromLocal8Bit(QByteArray(command).replace('\0', ' ').trimmed());
    }
    return found;
}

// An X server of its own (Xvfb) on a free display number, stopped with the object. Throws PeerError
// when none starts.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& logPath) {
        // Another program may take the number first: the next one is tried then.
        for (int attempt = 0; attempt < 3 && !server_; ++attempt) {
            const int number = freeDisplayNumber(140 + 10 * attempt);
            if (number < 0)
                break;
            const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(number);
            auto server = std::make_unique<testsupport::PeerProcess>(
                u"Xvfb"_s,
                QStringList{u"Xvfb"_s, u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                            u"1280x900x24"_s},
                logPath);
            try {
                server->waitUntilReady([&]() -> std::optional<QString> {
                    return QFileInfo::exists(socket) ? std::optional(socket) : std::nullopt;
                });
            } catch (const testsupport::PeerError&) {
                if (attempt == 2)
                    throw;
                continue;
            }
            display_ = u":%1"_s.arg(number);
            server_ = std::move(server);
        }
        if (!server_)
            throw testsupport::PeerError("Xvfb: no free display number from 140 on");
    }
    const QString& display() const { return display_; }

private:
    std::unique_ptr<testsupport::PeerProcess> server_;
    QString display_;
};

// On an X11 display without a session bus (none named, none in its runtime folder), with Qt's own
// X11 platform: it goes without one and says so in its log, rather than have D-Bus launch one
// (dbus-launch and a dbus-daemon) that outlives it. Every process it started ends with it: none is
// left whose environment holds the marker it was given. (No OpenGL on the display: Mesa's driver,
// unloaded before the leak check of the sanitizer build, leaves an allocation the check cannot
// name.)
TEST(Application, OnADisplayWithoutASessionBusLeavesNoProcessBehind) {
    const QString root = testsupport::dataRoot();
    const VirtualDisplay display(QDir(root).filePath(u"xvfb.log"_s));
    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"127.0.0.1:9"_s,
                                                              u"VesquorClientCertProbeAddress"_s);
    ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString marker = u"VESQUOR_TEST_MARKER="_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString logs = QDir(root).filePath(u"Documents"_s);
    {
        testsupport::PeerProcess app(u"vesquor"_s, {QStringLiteral(VESQUOR_APPLICATION_PATH)},
                                     QDir(root).filePath(u"app-output.log"_s),
                                     testsupport::PeerProcess::Mode::Child,
                                     {u"VESQUOR_DATA_ROOT="_s + root, u"DISPLAY="_s + display.display(),
                                      u"XDG_RUNTIME_DIR="_s + runtime.path(), u"DBUS_SESSION_BUS_ADDRESS"_s,
                                      u"QT_QPA_PLATFORM"_s, u"WAYLAND_DISPLAY"_s, u"XDG_SESSION_TYPE"_s,
                                      u"VESQUOR_KEYCHAIN"_s, u"QT_XCB_GL_INTEGRATION=none"_s, marker});
        const bool shown = testsupport::waitUntil(
            [&] { return logsContain(logs, u"Diagnostics window shown"_s) || !app.running(); }, 60);
        ASSERT_TRUE(app.running()) << "it ended by itself";
        EXPECT_TRUE(shown);
        ::kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.waitForExit(30), 0);
    }
    // What it started ends with it (the web engine's processes a moment later); a bus launched for it
    // would stay for ever.
    QStringList left;
    testsupport::waitUntil(
        [&] {
            left = processesWithMarker(marker.toUtf8());
            return left.isEmpty();
        },
        10);
    EXPECT_TRUE(left.isEmpty()) << "left running:\n" << left.join(u'\n').toStdString();
    for (const QString& process : left)
        ::kill(process.section(u':', 0, 0).toInt(), SIGKILL);
    // Said once each: no bus, and where the keychain keeps secrets for want of one.
    EXPECT_EQ(logOccurrences(logs, u"No session bus: the application goes without one"_s), 1);
    EXPECT_EQ(logOccurrences(logs, u"Keychain: no session bus, so no Secret Service; secrets are kept in "
                                   u"the encrypted file store in "_s +
                                       fnd::Paths::join(root, u"Library/Keychains"_s)),
              1);
}

// A data folder with no space left, played by a file size limit of 0 on the application (set by the
// shell that starts it: every write of a byte fails there as on a full disk): it says so on
// standard error and in a window of its own on the display, naming the folder and what to do, and
// waits there for the user rather than ending unseen; asked to end, it ends with the status of an
// unusable data folder, having written nothing. (The window's words and its Quit are tested on the
// start-up code itself: StartupProblemTest.) A screenshot of the display is saved.
TEST(Application, ADataFolderWithNoSpaceLeftIsSaidInAWindow) {
    const VirtualDisplay display(QDir(testsupport::dataRoot()).filePath(u"xvfb.log"_s));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Standard error into the output pipe: a log file could not be written under the limit.
    testsupport::PeerProcess app(u"vesquor"_s,
                                 {u"/bin/sh"_s, u"-c"_s, u"ulimit -f 0 && exec \"$0\" 2>&1"_s,
                                  QStringLiteral(VESQUOR_APPLICATION_PATH)},
                                 {}, testsupport::PeerProcess::Mode::Child,
                                 {u"VESQUOR_DATA_ROOT="_s + root, u"DISPLAY="_s + display.display(),
                                  u"XDG_RUNTIME_DIR="_s + runtime.path(), u"DBUS_SESSION_BUS_ADDRESS"_s,
                                  u"QT_QPA_PLATFORM"_s, u"WAYLAND_DISPLAY"_s, u"XDG_SESSION_TYPE"_s,
                                  u"QT_XCB_GL_INTEGRATION=none"_s});
    // Its line (Qt may say something of the display before it).
    QString said;
    for (int line = 0; line < 20 && !said.startsWith(u"Vesquor"_s); ++line) {
        const auto next = app.readLine(60);
        if (!next)
            break;
        said = QString::fromLocal8Bit(*next);
    }
    EXPECT_EQ(said, u"Vesquor cannot start: There is no space left to save Vesquor's data in "_s + root +
                        u". Free some space on that disk and start Vesquor again."_s);
    // Its window on the display (xdotool finds it by its name).
    const auto windowShown = [&] {
        const auto found = testsupport::runProgram(
            {u"xdotool"_s, u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Vesquor$"_s}, 10,
            {u"DISPLAY="_s + display.display()});
        return found && found->exitCode == 0 && !found->output.trimmed().isEmpty();
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return windowShown() || !app.running(); }, 60));
    ASSERT_TRUE(app.running()) << "it ended without waiting for the user";
    EXPECT_TRUE(windowShown());
    const QString shots = qEnvironmentVariableIsSet("VESQUOR_SCREENSHOT_DIR")
                              ? qEnvironmentVariable("VESQUOR_SCREENSHOT_DIR")
                              : QDir(u"screenshots"_s).filePath(u"latest"_s);
    QDir().mkpath(shots);
    const QString shot = QDir(shots).filePath(u"application-no-space-left.png"_s);
    // Taken again until the window is drawn (a display of one colour makes a PNG of a few hundred
    // bytes).
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const auto imported = testsupport::runProgram(
                {u"import"_s, u"-display"_s, display.display(), u"-window"_s, u"root"_s, shot}, 30);
            return imported && imported->exitCode == 0 && QFileInfo(shot).size() > 4096;
        },
        30))
        << shot.toStdString();
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(30), 73);
    EXPECT_FALSE(QDir(root).exists(u"Documents"_s)) << "nothing is written without room for it";
}

} // namespace application_test
