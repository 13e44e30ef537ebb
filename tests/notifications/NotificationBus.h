// A private session bus for the notification tests (testsupport::PrivateSessionBus), with
// python3-dbusmock's notification daemon on it and dbus-monitor watching the launcher-entry signal.
// Started once per process before the first case, since the process's session-bus connection is made
// once; a bus or a daemon that does not come up fails every case.
#pragma once

#include "PeerProcess.h"
#include "PrivateSessionBus.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <memory>
#include <string>

namespace notificationbus {

// One call the daemon received.
struct Call {
    QString method;
    QJsonArray args;
};

// Notify's arguments by name.
struct NotifyArgs {
    QString appName;
    quint32 replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QJsonObject hints;
};

class NotificationBus {
public:
    // The bus of this process; throws PeerError when it could not start.
    static NotificationBus& shared();

    // Starts the daemon again with these capabilities (the template's own list when empty).
    void restartDaemon(const QStringList& capabilities = {});
    void stopDaemon();

    std::vector<Call> calls();
    std::vector<NotifyArgs> notifyCalls();
    std::vector<quint32> closeCalls();
    void clearCalls();
    // Waits until the daemon has received `count` Notify calls in all since the last clear.
    std::vector<NotifyArgs> waitForNotifyCalls(size_t count, double seconds = 10);

    void invokeAction(quint32 id, const QString& key);
    void closeNotification(quint32 id, quint32 reason);
    void reply(quint32 id, const QString& text);

    // The text dbus-monitor printed so far.
    QString monitorLog() const;

private:
    NotificationBus();
    QByteArray control(const QStringList& arguments);

    QTemporaryDir directory_;
    QString address_;
    std::unique_ptr<testsupport::PrivateSessionBus> bus_;
    std::unique_ptr<testsupport::PeerProcess> daemon_;
    std::unique_ptr<testsupport::PeerProcess> monitor_;
    std::string error_;
    int daemonStarts_ = 0;
};

} // namespace notificationbus
