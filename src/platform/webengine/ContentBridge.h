// The native end of the bridge between the application's script world and the web view: the
// object the application's scripts reach through the web channel as "vesquorBridge". Internal to
// the web layer (WebEngineView installs it).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <functional>

namespace ui {

class ContentBridgeEndpoint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(const QString& name, const QVariant& data)> handler;
    Q_INVOKABLE void post(const QString& name, const QVariant& data) {
        if (handler)
            handler(name, data);
    }
};

} // namespace ui
