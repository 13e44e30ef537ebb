#include "activesync/engine/DeviceProperties.h"

#include "activesync/commands/ProvisionParser.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "util/LocaleUtils.h"

#include <QtCore/QFile>

DeviceProperties::DeviceProperties(QString deviceModel, QString deviceType, QString OS, QString OSlanguage,
                                   QString deviceId)
    : deviceModel_(std::move(deviceModel))
    , deviceType_(std::move(deviceType))
    , OS_(std::move(OS))
    , OSlanguage_(std::move(OSlanguage))
    , deviceId_(std::move(deviceId)) {}

std::shared_ptr<DeviceProperties>
DeviceProperties::devicePropertiesForCurrentDeviceWithId(const QString& deviceId) {
    const QString model = DeviceActiveSync::safeDeviceModel();
    return std::make_shared<DeviceProperties>(model, model, fnd::Device::systemName(),
                                              LocaleUtils::preferredLanguage().value_or(QString()), deviceId);
}

QByteArray DeviceProperties::serializeRequestUserAgent(double protocolVersion,
                                                       const QString& userAgent) const {
    Serializer serializer;
    serializer.startTag(astag::ProvisionProvision);
    if (protocolVersion >= 14.1) {
        serializer.startTag(astag::SettingsDeviceInformation);
        serializer.startTag(astag::SettingsSet);
        serializer.serializeStringWithTag(deviceModel_, astag::SettingsModel);
        serializer.serializeStringWithTag(OS_, astag::SettingsOS);
        serializer.serializeStringWithTag(userAgent, astag::SettingsUserAgent);
        serializer.endTag();
        serializer.endTag();
    }
    serializer.startTag(astag::ProvisionPolicies);
    serializer.startTag(astag::ProvisionPolicy);
    serializer.serializeStringWithTag(ProvisionParser::getPolicyType(protocolVersion),
                                      astag::ProvisionPolicyType);
    serializer.endTag();
    serializer.endTag();
    serializer.endTag();
    serializer.done();
    return serializer.getDataBuffer();
}

namespace DeviceActiveSync {

QString safeDeviceModel() {
    QString model = fnd::Device::modelName();
    model.remove(QChar(u' '));
    return model;
}

namespace {

// The per-vendor identifier: a UUID derived from the machine id and the application's vendor, so
// that one device keeps one identifier for this vendor's applications; a random one when the
// machine has no id.
QString identifierForVendor() {
    QFile file(QStringLiteral("/etc/machine-id"));
    QByteArray machineId;
    if (file.open(QIODevice::ReadOnly))
        machineId = file.readAll().trimmed();
    if (machineId.isEmpty())
        return fnd::createUuidString();
    const QString vendor = fnd::Bundle::mainBundle().bundleIdentifier().section(QChar(u'.'), 0, 1);
    const QByteArray seed = machineId + '/' + vendor.toUtf8();
    const QByteArray digest = fnd::sha256(seed).left(16).toHex().toUpper();
    return QString::fromLatin1(digest.mid(0, 8) + '-' + digest.mid(8, 4) + '-' + digest.mid(12, 4) + '-' +
                               digest.mid(16, 4) + '-' + digest.mid(20, 12));
}

} // namespace

QString generateActiveSyncDeviceId() {
    return getActiveSyncSafeIdentifierForIdentifier(identifierForVendor());
}

QString getActiveSyncSafeIdentifierForIdentifier(const QString& identifier) {
    QString safe;
    for (const QChar c : identifier) {
        if (safe.size() == 32)
            break;
        if (c.isLetterOrNumber())
            safe.append(c);
    }
    return safe;
}

} // namespace DeviceActiveSync
