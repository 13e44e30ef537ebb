// The identity of the device as ActiveSync sees it: the id and type in every command URL, the
// model, OS and language in the Provision and Settings bodies.
#pragma once

#include "ews_activesync_shared/DeviceActiveSync.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>

class DeviceProperties {
public:
    DeviceProperties(QString deviceModel, QString deviceType, QString OS, QString OSlanguage,
                     QString deviceId);

    // The running device: model and type are the model name without blanks, OS the system name,
    // language the first preferred language.
    static std::shared_ptr<DeviceProperties> devicePropertiesForCurrentDeviceWithId(const QString& deviceId);

    // At most 32 letters and digits.
    const QString& deviceId() const { return deviceId_; }
    const QString& deviceModel() const { return deviceModel_; }
    const QString& deviceType() const { return deviceType_; }
    const QString& OS() const { return OS_; }
    const QString& OSlanguage() const { return OSlanguage_; }

    // The body of the first Provision request: DeviceInformation (Model, OS, UserAgent) from
    // protocol 14.1 on, then the policy type for the version.
    QByteArray serializeRequestUserAgent(double protocolVersion, const QString& userAgent) const;

private:
    QString deviceModel_;
    QString deviceType_;
    QString OS_;
    QString OSlanguage_;
    QString deviceId_;
};
