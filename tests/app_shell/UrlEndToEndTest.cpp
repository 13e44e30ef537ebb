// URLs end to end: the desktop's handlers in temporary XDG folders with a recording handler, the
// launcher entry of the set-up script, and a second start of the application handing its URL and
// quick action to the running one.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "app/shell/InstanceChannel.h"
#include "app/shell/RemoteNotificationPayload.h"
#include "app/shell/XdgUrlOpener.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace url_end_to_end_test {

using namespace Qt::StringLiterals;

// Sets the variables for the life of the object (and the children it starts), then puts them back.
class Environment {
public:
    void set(const char* name, const QString& value) {
        // The earlier value is saved once per name, whether set or unset comes first, so any mix
        // of calls still ends with the value from before the object.
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                : std::nullopt);
        qputenv(name, value.toUtf8());
    }
    // Saves before it removes; without that the destructor would not know the name and the
    // variable would stay unset for later tests.
    void unset(const char* name) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                : std::nullopt);
        qunsetenv(name);
    }
    ~Environment() {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // The keys are the changed names. An absent value records that the variable did not exist, so
    // it is removed again rather than left empty.
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// Runs a program in the current environment, which includes the folders set by the fixture, and
// returns its standard output. A program that gives no result or a non-zero exit code fails the
// test but does not end it; without a result the output is empty.
QByteArray run(const QStringList& arguments) {
    const auto result = testsupport::runProgram(arguments, 60);
    EXPECT_TRUE(result);
    EXPECT_EQ(result ? result->exitCode : -1, 0) << (result ? result->errors.toStdString() : std::string());
    return result ? result->output : QByteArray();
}

class DesktopFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        env_.set("XDG_DATA_HOME", dir_.filePath(u"data"_s));
        env_.set("XDG_CONFIG_HOME", dir_.filePath(u"config"_s));
        env_.set("XDG_DATA_DIRS", dir_.filePath(u"system"_s));
        env_.set("XDG_CONFIG_DIRS", dir_.filePath(u"system-config"_s));
        // The instance socket is expected in this folder too, so the tests meet neither an
        // instance the user is running nor one left by another test.
        env_.set("XDG_RUNTIME_DIR", dir_.filePath(u"runtime"_s));
        // xdg-open asks the desktop's handlers only with a display.
        env_.set("DISPLAY", u":99"_s);
        // With these set, the XDG tools could turn to the tools of the desktop the tests run on
        // instead of the files written here.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER", "DBUS_SESSION_BUS_ADDRESS"})
            env_.unset(name);
        for (const char* folder : {"data/applications", "config", "system", "system-config", "runtime"})
            ASSERT_TRUE(QDir().mkpath(dir_.filePath(QString::fromLatin1(folder))));
        // The XDG rules ask for a runtime folder that only its owner can enter, whatever the umask
        // gave it.
        QFile::setPermissions(dir_.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folder must stay declared before the environment: members are destroyed in reverse
    // order, so the variables are restored before the folder is deleted.
    QTemporaryDir dir_;
    Environment env_;
};

// A recording handler of a test scheme: the opener finds it and hands it the URL; a file URL is never
// handed on, and a scheme without a handler cannot be opened.
TEST_F(DesktopFolders, LinksGoToTheDesktopsHandlerButFilesNever) {
    const QString record = dir_.filePath(u"record.txt"_s);
    const QString script = dir_.filePath(u"record.sh"_s);
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    // Only %1, the record's path, is replaced; printf's %s stays. Each link becomes one appended
    // line.
    scriptFile.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    scriptFile.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(dir_.filePath(u"data/applications/recorder.desktop"_s));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // After arg() the Exec line holds the script's path and still %u, which the desktop replaces
    // with the URL.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %u\n"
                               "MimeType=x-scheme-handler/vesquortest;\n")
                    .arg(script)
                    .toUtf8());
    entry.close();
    // The entry only says what the recorder can take; this makes it the default for the scheme,
    // and must come after the entry is written.
    run({u"xdg-mime"_s, u"default"_s, u"recorder.desktop"_s, u"x-scheme-handler/vesquortest"_s});

    EXPECT_TRUE(XdgUrlOpener::canOpenUrl(*fnd::Url::fromString(u"vesquortest://hello"_s)));
    EXPECT_FALSE(XdgUrlOpener::canOpenUrl(*fnd::Url::fromString(u"vesquorunknown://hello"_s)));
    // The script exists and is executable, so the refusal comes from the file scheme and not from
    // a missing target.
    EXPECT_FALSE(XdgUrlOpener::canOpenUrl(fnd::Url::fromFilePath(script)));
    EXPECT_FALSE(XdgUrlOpener::openUrl(fnd::Url::fromFilePath(script)));

    ASSERT_TRUE(XdgUrlOpener::openUrl(*fnd::Url::fromString(u"vesquortest://hello?x=1"_s)));
    // Waits first for the file and then for its content, so a failure shows whether the handler
    // never ran or ran with another URL.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(record); }, 30));
    // Opened afresh each time: the handler may create the file before it writes the line.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QFile recorded(record);
            return recorded.open(QIODevice::ReadOnly) &&
                   recorded.readAll().contains("vesquortest://hello?x=1");
        },
        30));
}

// The set-up script's launcher entry: the five schemes, the three quick actions, and the default
// handler of each scheme.
TEST_F(DesktopFolders, TheSetUpScriptDeclaresSchemesAndQuickActions) {
    // The script is given the application's path and writes its entry below XDG_DATA_HOME, which
    // is the temporary folder here.
    run({QStringLiteral(VESQUOR_SOURCE_ROOT "/scripts/install-desktop-entry.sh"),
         QStringLiteral(VESQUOR_APPLICATION_PATH)});
    QFile entry(dir_.filePath(u"data/applications/vesquor.desktop"_s));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    for (const QString& scheme :
         {u"tvnmail"_s, u"tvnmailex"_s, u"tvnmailex2"_s, u"tvninternalmail"_s, u"tvnmailappstore"_s}) {
        // The closing semicolon matters: without it "x-scheme-handler/tvnmail" would also be found
        // inside "x-scheme-handler/tvnmailex" and a missing scheme would go unnoticed.
        EXPECT_TRUE(text.contains(u"x-scheme-handler/"_s + scheme + u";"_s)) << scheme.toStdString();
        // Asks the desktop's own tool as well, because an entry can list a scheme without being
        // its default. The answer ends with a line break, hence the trim.
        EXPECT_EQ(
            QString::fromUtf8(run({u"xdg-mime"_s, u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme}))
                .trimmed(),
            u"vesquor.desktop"_s);
    }
    EXPECT_TRUE(text.contains(u"Actions=NewMessage;ShowInbox;ShowCalendar;"_s));
    for (const QString& action : {u"newmessage"_s, u"showinbox"_s, u"showcalendar"_s})
        EXPECT_TRUE(text.contains(u"--action com.tovrin.3dshortcut."_s + action)) << action.toStdString();
    // The quotes keep a path with spaces in one piece, while %u has to stand outside them to be
    // replaced by the URL.
    EXPECT_TRUE(text.contains(u"Exec=\""_s + QStringLiteral(VESQUOR_APPLICATION_PATH) + u"\" %u"_s));
}

// Reads each file below the folder afresh on every call, so it can be polled while another process
// is writing. Files that cannot be opened are skipped, and a missing folder gives false. It also
// finds lines logged earlier, so a text proves a new event only if it could not have been there
// before.
bool logsContain(const QString& folder, const QString& text) {
    QDirIterator files(folder, {u"*"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
            return true;
    }
    return false;
}

// A second start hands its URL and its quick action to the running instance over the owner-only
// socket and ends; malformed requests are refused.
TEST_F(DesktopFolders, ASecondStartHandsItsRequestToTheRunningInstance) {
    const QString root = testsupport::dataRoot();
    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"127.0.0.1:9"_s,
                                                              u"VesquorClientCertProbeAddress"_s);
    // Written out before the application starts, since a separate process cannot see defaults held
    // only in this one's memory.
    ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
    // Passed to each start below: the same data root for all of them, and a Qt platform that needs
    // no real display although DISPLAY is set.
    const QStringList environment{u"VESQUOR_DATA_ROOT="_s + root, u"QT_QPA_PLATFORM=offscreen"_s};
    testsupport::PeerProcess app(u"vesquor"_s, {QStringLiteral(VESQUOR_APPLICATION_PATH)},
                                 QDir(root).filePath(u"app-output.log"_s),
                                 testsupport::PeerProcess::Mode::Child, environment);
    const QString socket = InstanceChannel::socketPath();
    ASSERT_TRUE(socket.startsWith(dir_.filePath(u"runtime"_s)));
    // The wait also ends when the application exits, so a start that fails is reported by the next
    // assertion at once and not after the full time.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return InstanceChannel::isInstanceRunning() || !app.running(); }, 60));
    ASSERT_TRUE(app.running());
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask drops the file type bits and leaves the permissions: 0700 gives the owner
    // everything, and group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const QString logs = QDir(root).filePath(u"Documents"_s);
    const auto second = testsupport::runProgram(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"tvnmail:?subject=Hello"_s}, 60, environment);
    ASSERT_TRUE(second);
    // Exit code 0 covers only the second process; that the request arrived and was acted on shows
    // in the running instance's log, which is why each step looks at both.
    EXPECT_EQ(second->exitCode, 0);
    // No account is set up: the running instance says so.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"Please configure your email account before using Teku Mail"_s); },
        30));
    const auto third = testsupport::runProgram(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"--action"_s, u"com.tovrin.3dshortcut.newmessage"_s}, 60,
        environment);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->exitCode, 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"Quick action com.tovrin.3dshortcut.newmessage received"_s); }, 30));

    // A push payload from the push agent: its badge is set; a payload that is no JSON object is refused.
    const auto push = testsupport::runProgram({QStringLiteral(VESQUOR_APPLICATION_PATH),
                                               u"--remote-notification"_s, u"{\"aps\": {\"badge\": 2}}"_s},
                                              60, environment);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->exitCode, 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"Remote notification handled with fetch result"_s); }, 30));
    // Looked up without a wait: this relies on the badge line reaching the log before the fetch
    // result line just waited for.
    EXPECT_TRUE(logsContain(logs, u"Setting application badge count to 2 from remote notification"_s));
    // An array is valid JSON, so this is refused for not being an object and not for its syntax.
    // The refusal is looked for in the running instance's log.
    const auto refused = testsupport::runProgram(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"--remote-notification"_s, u"[1, 2]"_s}, 60, environment);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"A remote notification was refused"_s); }, 30));

    // A request that can never be taken is not met with "try again": the start says why.
    const auto tooLong = testsupport::runProgram(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"tvnmail:?subject="_s + QString(70000, u'x')}, 60,
        environment);
    ASSERT_TRUE(tooLong);
    // The 70000 letters alone pass the 65536 bytes a hand-over may carry, so trying again could
    // not help. The start has to fail with its own code and name the limit.
    EXPECT_EQ(tooLong->exitCode, 65);
    EXPECT_TRUE(tooLong->errors.contains("cannot take the request"));
    EXPECT_TRUE(tooLong->errors.contains("a hand-over carries at most 65536 bytes"))
        << tooLong->errors.toStdString();
    EXPECT_FALSE(tooLong->errors.contains("try again"));

    // Speaks to the socket directly, because the application's own start would not send a request
    // of an unknown kind. The line has to be answered, not dropped in silence.
    QLocalSocket raw;
    raw.connectToServer(socket);
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("launch missiles\n");
    ASSERT_TRUE(raw.waitForReadyRead(5000));
    EXPECT_EQ(raw.readLine(), QByteArray("refused\n"));
    raw.abort();

    ::kill(app.pid(), SIGTERM);
    // The signal has to lead to an orderly end with code 0; a process killed by it would not
    // report that.
    const int exitCode = app.waitForExit(60);
    QFile output(QDir(root).filePath(u"app-output.log"_s));
    // The output file is read only when the check fails, and only its last 3000 bytes go into the
    // message.
    EXPECT_EQ(exitCode, 0) << (output.open(QIODevice::ReadOnly) ? output.readAll().right(3000).toStdString()
                                                                : "");
    EXPECT_FALSE(InstanceChannel::isInstanceRunning());
}

// A listener of another user at the socket (uid 65534, the tests run as root) is handed nothing: the
// application starts as the instance in its place, and a second start hands its request to it.
TEST_F(DesktopFolders, AListenerOfAnotherUserDoesNotTakeTheStart) {
    const QString root = testsupport::dataRoot();
    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"127.0.0.1:9"_s,
                                                              u"VesquorClientCertProbeAddress"_s);
    ASSERT_TRUE(fnd::UserDefaults::standardUserDefaults().synchronize());
    const QString socket = InstanceChannel::socketPath();
    const QString foreignLog = dir_.filePath(u"foreign.log"_s);
    // Started before the application, so that the socket's path is already taken when the
    // application looks there. The script is told the path and the user id to listen as.
    testsupport::PeerProcess foreign(
        u"foreign listener"_s,
        {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_FOREIGN_LISTENER_SCRIPT), socket, u"65534"_s},
        foreignLog);
    // Returning no value means "not yet", so the application is not started until the listener has
    // written its ready line.
    foreign.waitUntilReady([&]() -> std::optional<QString> {
        const auto text = testsupport::readTrimmed(foreignLog);
        return text && text->contains(u"ready"_s) ? text : std::nullopt;
    });
    const QStringList environment{u"VESQUOR_DATA_ROOT="_s + root, u"QT_QPA_PLATFORM=offscreen"_s};
    // The start carries a URL with a recipient and a text, so there is something that would reach
    // the listener if the request were handed over.
    testsupport::PeerProcess app(
        u"vesquor"_s,
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"tvnmail:?to=bob@example.test&body=private"_s},
        QDir(root).filePath(u"app-output.log"_s), testsupport::PeerProcess::Mode::Child, environment);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return InstanceChannel::isInstanceRunning() || !app.running(); }, 60));
    ASSERT_TRUE(app.running()) << "it started rather than handing its request over";
    const QString logs = QDir(root).filePath(u"Documents"_s);
    // The log is written by a thread of its own: a line logged before the listening starts may reach
    // the file after it.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"is held by a listener of another user (uid 65534)"_s); }, 30));
    // Names the path as well, which shows that the socket found there is the one this test placed.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"A socket of another user (uid 65534) was at "_s + socket); }, 30));
    const auto second = testsupport::runProgram(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), u"--action"_s, u"com.tovrin.3dshortcut.newmessage"_s}, 60,
        environment);
    ASSERT_TRUE(second);
    // The same path now leads to the application: had the foreign listener still been reached, the
    // quick action would not appear in the application's log.
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logsContain(logs, u"Quick action com.tovrin.3dshortcut.newmessage received"_s); }, 30));
    // It was connected to (to see whose it is) and sent nothing.
    const QString heard = testsupport::readTrimmed(foreignLog).value_or(QString());
    EXPECT_TRUE(heard.contains(u"received 0"_s)) << heard.toStdString();
    // Finding one "received 0" is not enough, since another connection might have logged a larger
    // number. Every line that starts with "received" has to report zero bytes.
    for (const QString& line : heard.split(u'\n'))
        if (line.startsWith(u"received"_s))
            EXPECT_EQ(line, u"received 0"_s);
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(60), 0);
    // Stopped only after the application has ended, so the listener is there for the whole run.
    foreign.stop();
}

TEST(InstanceRequests, ParseAndEncode) {
    using Kind = InstanceChannel::Request::Kind;
    EXPECT_EQ(InstanceChannel::parseRequest("url tvnmail:?a=b\n")->value, u"tvnmail:?a=b"_s);
    EXPECT_EQ(InstanceChannel::parseRequest("action x\n")->kind, Kind::Action);
    // A known word with nothing after it is refused just like the unknown word below; a request
    // needs both a kind and a value.
    EXPECT_FALSE(InstanceChannel::parseRequest("url \n"));
    EXPECT_FALSE(InstanceChannel::parseRequest("open x\n"));
    // A line break ends a request, so one inside the value is sent as a space: "a\nb" becomes "url
    // a b\n". Left as it is, it would cut the request in two.
    EXPECT_EQ(InstanceChannel::encodeRequest({Kind::Url, u"a\nb"_s}), QByteArray("url a b\n"));
    const auto push = InstanceChannel::parseRequest(
        InstanceChannel::encodeRequest({Kind::RemoteNotification, u"{\"aps\":\n{\"badge\": 1}}"_s}));
    ASSERT_TRUE(push);
    EXPECT_EQ(push->kind, Kind::RemoteNotification);
    // The break between the two JSON tokens came back as a space. JSON ignores white space there,
    // so the payload still means the same.
    EXPECT_EQ(push->value, u"{\"aps\": {\"badge\": 1}}"_s);
}

TEST(RemoteNotificationPayloads, OnlyBoundedJsonObjectsBecomeUserInfo) {
    // A field beside "aps" has to come through unchanged, including the dollar sign in its value.
    const auto parsed = RemoteNotificationPayload::userInfoFromJson(
        R"({"aps": {"badge": 3, "content-available": 1}, "Register": "t$1"})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value(u"aps"_s).toMap().value(u"badge"_s).toInt(), 3);
    EXPECT_EQ(parsed->value(u"Register"_s).toString(), u"t$1"_s);

    // Builds one object around ten nested arrays, closed in the right order. The text is
    // well-formed JSON, so only its depth can be the reason for refusing it.
    QByteArray deep = "{\"a\": ";
    for (int i = 0; i < 10; ++i)
        deep += "[";
    deep += QByteArray(10, ']') + "}";
    const std::pair<QByteArray, qint64> refused[] = {
        {QByteArray(RemoteNotificationPayload::kMaxPayloadBytes + 1, ' '), 1},
        {"{\"aps\": ", 2},
        {"[1, 2]", 3},
        {deep, 4},
        {R"({"aps": "badge"})", 5},
    };
    // Each payload breaks a different rule and has its own code: too long, cut off, not an object,
    // too deep, and an "aps" that is no object. The first is nothing but spaces and would not
    // parse either, so code 1 shows that the size is checked before parsing.
    for (const auto& [payload, code] : refused) {
        // A new error for each payload, so that a code left by the one before cannot satisfy the
        // check.
        fnd::Error error;
        EXPECT_FALSE(RemoteNotificationPayload::userInfoFromJson(payload, &error))
            << payload.left(40).constData();
        EXPECT_EQ(error.code(), code) << payload.left(40).constData();
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

} // namespace url_end_to_end_test
