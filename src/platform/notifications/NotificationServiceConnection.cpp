/*
 * Talks to the desktop's notification service over the session bus: signals coming in are
 * forwarded to the handlers set by the owner, and method calls go out asynchronously with a
 * timeout. A call that returns something hands its reply or the error text to a completion through
 * a watcher that is a child of the connection. The methods look up the bus and test it anew, so a
 * missing bus ends as an error or as no action, not as a wait.
 */
#include "platform/notifications/NotificationServiceConnection.h"

#include "platform/foundation/Bundle.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace notify::detail {

namespace {

QString service() {
    return QString::fromUtf16(kNotificationsService);
}

// A reply that may never come (a service that hangs) must not hold the centre for long.
constexpr int kCallTimeoutMs = 10000;

} // namespace

// Subscribes by signature text: the argument types in SLOT() must match those of the slots and of
// the D-Bus signals (quint32 for an unsigned id, QString for a key or text), or the connection
// fails at run time, not when compiling.
NotificationServiceConnection::NotificationServiceConnection() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString path = QString::fromUtf16(kNotificationsPath);
    const QString interface = QString::fromUtf16(kNotificationsInterface);
    bus.connect(service(), path, interface, u"ActionInvoked"_s, this, SLOT(actionInvoked(quint32, QString)));
    bus.connect(service(), path, interface, u"NotificationClosed"_s, this,
                SLOT(notificationClosed(quint32, quint32)));
    bus.connect(service(), path, interface, u"NotificationReplied"_s, this,
                SLOT(notificationReplied(quint32, QString)));
}

// Without a bus, `completion` runs before this returns; otherwise it runs later from the event
// loop. Callers must cope with both orders.
void NotificationServiceConnection::capabilities(
    std::function<void(std::optional<QStringList>, QString error)> completion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        completion(std::nullopt,
                   bus.lastError().message().isEmpty() ? u"no session bus"_s : bus.lastError().message());
        return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(service(), QString::fromUtf16(kNotificationsPath),
                                       QString::fromUtf16(kNotificationsInterface), u"GetCapabilities"_s);
    // As a child of this object the watcher goes when the connection does, and a reply that is
    // still out then reaches no completion.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [completion = std::move(completion)](QDBusPendingCallWatcher* call) {
                // The watcher is the sender of the signal being handled, so it is deleted once
                // control is back in the event loop.
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    completion(std::nullopt, reply.error().message());
                    return;
                }
                completion(reply.value(), {});
            });
}

void NotificationServiceConnection::notify(
    const NotifyCall& call, std::function<void(std::optional<quint32>, QString error)> completion) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        completion(std::nullopt, u"no session bus"_s);
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(service(), QString::fromUtf16(kNotificationsPath),
                                       QString::fromUtf16(kNotificationsInterface), u"Notify"_s);
    // The order and types are the signature of Notify. A `replacesId` of 0 asks for a new
    // notification, and -1 leaves the time on screen to the service; qint32 fixes its D-Bus type.
    message << call.appName << call.replacesId << QString() << call.summary << call.body << call.actions
            << call.hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [completion = std::move(completion)](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<quint32> reply = *pending;
                if (reply.isError())
                    completion(std::nullopt, reply.error().message());
                else
                    completion(reply.value(), {});
            });
}

void NotificationServiceConnection::closeNotification(quint32 id) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message =
        QDBusMessage::createMethodCall(service(), QString::fromUtf16(kNotificationsPath),
                                       QString::fromUtf16(kNotificationsInterface), u"CloseNotification"_s);
    message << id;
    // The reply is not watched: closing an id the service no longer knows has no effect here.
    bus.asyncCall(message, kCallTimeoutMs);
}

// Broadcasts the count as a signal, so no launcher has to be listening and no answer comes. A
// count of 3 is sent with count-visible true, a count of 0 with false, which hides the badge.
void NotificationServiceConnection::sendLauncherEntryUpdate(qint64 count) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString appUri = u"application://"_s + fnd::Bundle::mainBundle().bundleIdentifier() + u".desktop"_s;
    const QString path = u"/com/canonical/unity/launcherentry/"_s + QString::number(qHash(appUri));
    QDBusMessage signal =
        QDBusMessage::createSignal(path, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    signal << appUri << QVariantMap{{u"count"_s, count}, {u"count-visible"_s, count > 0}};
    bus.send(signal);
}

// The three slots only pass the signal on; while no handler is set it is dropped. Ids of other
// applications' notifications can arrive too, so the handler has to check the id.
void NotificationServiceConnection::actionInvoked(quint32 id, const QString& actionKey) {
    if (onActionInvoked)
        onActionInvoked(id, actionKey);
}

void NotificationServiceConnection::notificationClosed(quint32 id, quint32 reason) {
    if (onClosed)
        onClosed(id, reason);
}

void NotificationServiceConnection::notificationReplied(quint32 id, const QString& text) {
    if (onReplied)
        onReplied(id, text);
}

} // namespace notify::detail
