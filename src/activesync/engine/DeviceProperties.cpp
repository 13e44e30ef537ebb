/*
 * Holds the strings that identify a device and writes some of them into the WBXML body of a
 * Provision request. The factory fills them from the running device, while the constructor takes
 * them as given; after that they do not change.
 */
#include "activesync/engine/DeviceProperties.h"

#include "activesync/commands/ProvisionParser.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/Device.h"
#include "util/LocaleUtils.h"

DeviceProperties::DeviceProperties(QString deviceModel, QString deviceType, QString OS, QString OSlanguage,
                                   QString deviceId)
    : deviceModel_(std::move(deviceModel))
    , deviceType_(std::move(deviceType))
    , OS_(std::move(OS))
    , OSlanguage_(std::move(OSlanguage))
    , deviceId_(std::move(deviceId)) {}

// The model name is passed twice, as model and as type, so the two are equal for the running
// device. Without a preferred language the language is an empty string.
std::shared_ptr<DeviceProperties>
DeviceProperties::devicePropertiesForCurrentDeviceWithId(const QString& deviceId) {
    const QString model = DeviceActiveSync::safeDeviceModel();
    return std::make_shared<DeviceProperties>(model, model, fnd::Device::systemName(),
                                              LocaleUtils::preferredLanguage().value_or(QString()), deviceId);
}

// Each startTag() needs its endTag() before done(), and the two inside the version branch close
// what that branch opened, so the Policies element is a direct child of Provision for every
// version.
QByteArray DeviceProperties::serializeRequestUserAgent(double protocolVersion,
                                                       const QString& userAgent) const {
    Serializer serializer;
    serializer.startTag(astag::ProvisionProvision);
    // Comparing doubles is exact enough here: Eas maps "14.1" to the same literal, so that version
    // takes the branch and 14.0 does not.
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
