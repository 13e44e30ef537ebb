// The desktop's Secret Service for tests: a private D-Bus session bus and gnome-keyring-daemon with
// an unlocked login keyring, both started in a private home folder and stopped when the object goes.
#pragma once

#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

namespace testsupport {

// Call start() once and use address() only after it returned true. A failed start() may leave the
// bus running; the destructor copes with either process being absent.
class SecretServicePeer {
public:
    bool start(QString* why) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            *why = QStringLiteral(
                "dbus-daemon and gnome-keyring-daemon are needed (scripts/deps.sh installs them)");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moving HOME and the XDG folders under the temporary folder keeps the daemons off the
        // user's real keyrings and settings. Both processes get this environment.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name),
                       home_.path() + QLatin1Char('/') + QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home_.path());
        // The inherited address would lead to the desktop's own bus; the private one is put in
        // once it is known.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            QDir().mkpath(env.value(QString::fromLatin1(name)));
        QFile::setPermissions(env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A session bus without service activation, so that only the daemon started below can
        // answer as the Secret Service.
        const QString config = home_.filePath(QStringLiteral("session.conf"));
        QFile configFile(config);
        if (!configFile.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("no bus configuration");
            return false;
        }
        configFile.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            QFile::encodeName(home_.path()) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the buffered text, so dbus-daemon finds the whole configuration when it
        // starts.
        configFile.close();
        bus_.setProcessEnvironment(env);
        // Without forking, the daemon stays the direct child that the destructor can terminate.
        // Its address goes to descriptor 1, the pipe read below.
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        // The wait also ends when the daemon exits, so a crash does not use up the whole timeout.
        // An exit without output passes this test and is caught by the empty address below.
        if (!bus_.waitForStarted() ||
            !testsupport::waitUntil([&] { return bus_.canReadLine() || bus_.state() != QProcess::Running; },
                                    10)) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        // The configuration names only a folder for the socket, so the address to connect to is
        // known only from this line.
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        if (address_.isEmpty()) {
            *why = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        keyring_.setProcessEnvironment(env);
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted()) {
            *why = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        keyring_.write("test-keyring-password");
        // The daemon reads the unlock password from standard input up to its end, so the channel
        // must be closed for it to go on.
        keyring_.closeWriteChannel();
        return true;
    }

    const QString& address() const { return address_; }

    ~SecretServicePeer() {
        // The keyring goes first because it is a client of the bus. Each process gets up to 5
        // seconds to end by itself and 5 more after kill(), so at worst this takes about 20
        // seconds.
        for (QProcess* process : {&keyring_, &bus_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

private:
    // Declared first and so destroyed last: the folder is removed only after both processes that
    // use it are gone.
    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

} // namespace testsupport
