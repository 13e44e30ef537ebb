/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it as a child process
 * and takes the bus address from the daemon's log. The configuration, socket and log share that
 * folder, so it must outlive the daemon. Ownership queries run dbus-send as a separate program
 * against the stored address.
 */
#include "PrivateSessionBus.h"

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace testsupport {

PrivateSessionBus::PrivateSessionBus() {
    if (!directory_.isValid())
        throw PeerError("dbus-daemon: no temporary folder: " + directory_.errorString().toStdString());
    const QString config = directory_.filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw PeerError("dbus-daemon: " + config.toStdString() + ": " + file.errorString().toStdString());
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path=" +
               QFile::encodeName(directory_.filePath(u"bus"_s)) +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the buffered text, so the daemon started below reads a complete
    // configuration.
    file.close();
    // The address goes to standard output, which the log keeps: its first line. The program is named
    // by its path, so that tests that narrow PATH to their stand-ins still find it.
    const QString log = directory_.filePath(u"bus.log"_s);
    // daemon_ is declared after directory_ and so destroyed first, also when the wait below
    // throws: the process ends before its folder is removed.
    daemon_ =
        std::make_unique<PeerProcess>(u"dbus-daemon"_s,
                                      QStringList{u"/usr/bin/dbus-daemon"_s, u"--config-file="_s + config,
                                                  u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s},
                                      log);
    address_ = daemon_->waitUntilReady([&]() -> std::optional<QString> {
        const std::optional<QString> text = readTrimmed(log);
        // The log also receives standard error, so text that starts otherwise, such as an error
        // message, counts as not ready.
        if (!text || !text->startsWith(u"unix:"_s))
            return std::nullopt;
        const QString line = text->section(u'\n', 0, 0).trimmed();
        // A line caught half written, say "unix:path=/tmp/x/bus", has no guid yet and is read
        // again.
        return line.contains(u"guid="_s) ? std::optional<QString>(line) : std::nullopt;
    });
}

bool PrivateSessionBus::nameHasOwner(const QString& name) const {
    const auto asked = runProgram({u"/usr/bin/dbus-send"_s, u"--bus="_s + address_, u"--print-reply"_s,
                                   u"--dest=org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                   u"org.freedesktop.DBus.NameHasOwner"_s, u"string:"_s + name},
                                  30);
    // False also covers a query that failed or timed out, not just a name without an owner.
    return asked && asked->exitCode == 0 && asked->output.contains("boolean true");
}

} // namespace testsupport
