/*
 * Runs a private D-Bus session with a mock notification daemon and a signal monitor as child
 * processes, and lets tests act as the desktop user and read back what the daemon received. The
 * process is pointed at the private bus first, then the monitor starts, then the daemon. Queries
 * and simulated user actions go through control(), which runs a helper script for each request, so
 * no received calls are cached in the object.
 */
#include "NotificationBus.h"

#include "TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace notificationbus {

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;

bool daemonRegistered() {
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kService);
}

// Starts the bus before the first case of the binary.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            NotificationBus::shared();
        } catch (const testsupport::PeerError& error) {
            // gtest runs no tests after a fatal failure in a global SetUp, so a failed start is
            // reported here once with its reason.
            FAIL() << error.what();
        }
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

} // namespace

// The first call starts everything. A failed start stays in error_ and is thrown again on every
// later call, without a second attempt.
NotificationBus& NotificationBus::shared() {
    static auto* bus = new NotificationBus;
    if (!bus->error_.empty())
        throw testsupport::PeerError(bus->error_);
    return *bus;
}

NotificationBus::NotificationBus() {
    // If PeerError left the constructor, the static in shared() would stay uninitialised and the
    // next call would start the processes again.
    try {
        bus_ = std::make_unique<testsupport::PrivateSessionBus>();
        address_ = bus_->address();
        // Must come before the first QDBusConnection::sessionBus() call, which fixes the
        // connection for the process; restartDaemon() below makes that call through
        // daemonRegistered().
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        monitor_ = std::make_unique<testsupport::PeerProcess>(
            u"dbus-monitor"_s,
            QStringList{u"dbus-monitor"_s, u"--session"_s,
                        u"type='signal',interface='com.canonical.Unity.LauncherEntry'"_s},
            directory_.filePath(u"monitor.log"_s), testsupport::PeerProcess::Mode::Child,
            QStringList{u"DBUS_SESSION_BUS_ADDRESS="_s + address_});
        monitor_->waitUntilReady([&]() -> std::optional<QString> {
            const QString log = monitorLog();
            return log.contains(u"NameAcquired"_s) || log.contains(u"NameLost"_s)
                       ? std::optional<QString>(log)
                       : std::nullopt;
        });
        restartDaemon();
    } catch (const testsupport::PeerError& e) {
        error_ = e.what();
    }
}

void NotificationBus::stopDaemon() {
    if (daemon_)
        daemon_->stop();
    daemon_.reset();
    // The old name has to leave the bus before a new daemon starts, or the readiness check in
    // restartDaemon() could be met by the daemon just stopped.
    testsupport::waitUntil([] { return !daemonRegistered(); }, 10);
}

void NotificationBus::restartDaemon(const QStringList& capabilities) {
    stopDaemon();
    QStringList arguments{u"/usr/bin/python3"_s, u"-m"_s, u"dbusmock"_s, u"--template"_s,
                          u"notification_daemon"_s};
    // The template takes its parameters as JSON: the list body, actions becomes
    // {"capabilities":"body actions"}.
    if (!capabilities.isEmpty())
        arguments << u"--parameters"_s
                  << QString::fromUtf8(
                         QJsonDocument(QJsonObject{{u"capabilities"_s, capabilities.join(u' ')}})
                             .toJson(QJsonDocument::Compact));
    daemon_ = std::make_unique<testsupport::PeerProcess>(
        u"dbusmock notification_daemon"_s, arguments,
        directory_.filePath(u"daemon"_s + QString::number(++daemonStarts_) + u".log"_s),
        testsupport::PeerProcess::Mode::Child, QStringList{u"DBUS_SESSION_BUS_ADDRESS="_s + address_});
    daemon_->waitUntilReady([]() -> std::optional<QString> {
        return daemonRegistered() ? std::optional<QString>(kService) : std::nullopt;
    });
}

// A script that does not run or exits non-zero is recorded as a non-fatal test failure and gives
// empty output. calls() parses that to an empty list, so the case goes on as if nothing had been
// received.
QByteArray NotificationBus::control(const QStringList& arguments) {
    const auto result = testsupport::runProgram(
        QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_NOTIFICATION_MOCK_CONTROL)} + arguments, 30,
        {u"DBUS_SESSION_BUS_ADDRESS="_s + address_});
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "mock_control.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

std::vector<Call> NotificationBus::calls() {
    std::vector<Call> list;
    for (const auto& value : QJsonDocument::fromJson(control({u"calls"_s})).array()) {
        const auto object = value.toObject();
        list.push_back(Call{object[u"method"_s].toString(), object[u"args"_s].toArray()});
    }
    return list;
}

std::vector<NotifyArgs> NotificationBus::notifyCalls() {
    std::vector<NotifyArgs> list;
    for (const auto& call : calls()) {
        if (call.method != u"Notify"_s)
            continue;
        NotifyArgs args;
        // Positions follow the Notify signature; index 2, the application icon, is passed over, as
        // is the expiry timeout after the hints.
        args.appName = call.args[0].toString();
        args.replacesId = static_cast<quint32>(call.args[1].toInteger());
        args.summary = call.args[3].toString();
        args.body = call.args[4].toString();
        for (const auto& action : call.args[5].toArray())
            args.actions << action.toString();
        args.hints = call.args[6].toObject();
        list.push_back(args);
    }
    return list;
}

std::vector<quint32> NotificationBus::closeCalls() {
    std::vector<quint32> ids;
    for (const auto& call : calls()) {
        if (call.method == u"CloseNotification"_s)
            ids.push_back(static_cast<quint32>(call.args[0].toInteger()));
    }
    return ids;
}

void NotificationBus::clearCalls() {
    control({u"clear"_s});
}

// Every poll runs the helper script again. On a timeout the last list read is returned without a
// failure, so callers must check its size; it can also hold more than count calls.
std::vector<NotifyArgs> NotificationBus::waitForNotifyCalls(size_t count, double seconds) {
    std::vector<NotifyArgs> list;
    testsupport::waitUntil(
        [&] {
            list = notifyCalls();
            return list.size() >= count;
        },
        seconds);
    return list;
}

void NotificationBus::invokeAction(quint32 id, const QString& key) {
    control({u"invoke"_s, QString::number(id), key});
}

void NotificationBus::closeNotification(quint32 id, quint32 reason) {
    control({u"close"_s, QString::number(id), QString::number(reason)});
}

void NotificationBus::reply(quint32 id, const QString& text) {
    control({u"reply"_s, QString::number(id), text});
}

QString NotificationBus::monitorLog() const {
    QFile file(directory_.filePath(u"monitor.log"_s));
    // Until the log file exists this gives an empty text, which the constructor's wait takes as
    // not ready yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace notificationbus
