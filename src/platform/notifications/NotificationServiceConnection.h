// The notification centre's side of the session bus: the calls it makes to
// org.freedesktop.Notifications and the signals it receives from it, on the main thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <optional>

namespace notify::detail {

inline constexpr auto kNotificationsService = u"org.freedesktop.Notifications";
inline constexpr auto kNotificationsPath = u"/org/freedesktop/Notifications";
inline constexpr auto kNotificationsInterface = u"org.freedesktop.Notifications";

// One Notify call.
struct NotifyCall {
    QString appName;
    quint32 replacesId = 0;
    QString summary;
    QString body;
    QStringList actions; // key, label, key, label, ...
    QVariantMap hints;
};

class NotificationServiceConnection : public QObject {
    Q_OBJECT

public:
    NotificationServiceConnection();

    // The service's capabilities, asked afresh each time (another daemon may have taken the name),
    // or the bus error's text.
    void capabilities(std::function<void(std::optional<QStringList>, QString error)> completion);
    void notify(const NotifyCall& call,
                std::function<void(std::optional<quint32>, QString error)> completion);
    void closeNotification(quint32 id);

    std::function<void(quint32 id, const QString& actionKey)> onActionInvoked;
    std::function<void(quint32 id, quint32 reason)> onClosed;
    std::function<void(quint32 id, const QString& text)> onReplied;

    static void sendLauncherEntryUpdate(qint64 count);

private Q_SLOTS:
    void actionInvoked(quint32 id, const QString& actionKey);
    void notificationClosed(quint32 id, quint32 reason);
    void notificationReplied(quint32 id, const QString& text);
};

} // namespace notify::detail
