#include "activesync/commands/SettingsRequest.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

namespace {

void writeOofMessage(Serializer& s, const SettingsOofMessage& message) {
    s.startTag(astag::SettingsOofMessage);
    if (message.appliesToInternal)
        s.addEmptyTag(astag::SettingsAppliesToInternal);
    else if (message.appliesToExternalKnown)
        s.addEmptyTag(astag::SettingsAppliesToExternalKnown);
    else if (message.appliesToExternalUnknown)
        s.addEmptyTag(astag::SettingsAppliesToExternalUnknown);
    s.serializeBoolWithTag(message.enabled != 0, astag::SettingsEnabled);
    s.serializeStringWithTag(message.replyMessage.isNull() ? QStringLiteral("") : message.replyMessage,
                             astag::SettingsReplyMessage);
    s.serializeStringWithTag(message.bodyType.isNull() ? QStringLiteral("TEXT") : message.bodyType,
                             astag::SettingsBodyType);
    s.endTag();
}

void writeOofSet(Serializer& s, const SettingsOofCore& oof) {
    s.startTag(astag::SettingsSet);
    s.serializeIntWithTag(oof.oofState, astag::SettingsOofState);
    if (oof.startTime && oof.endTime) {
        s.serializeDateWithTag(oof.startTime, astag::SettingsStartTime);
        s.serializeDateWithTag(oof.endTime, astag::SettingsEndTime);
    }
    for (const auto& message : oof.oofMessages) {
        if (message)
            writeOofMessage(s, *message);
    }
    s.endTag();
}

void writeDeviceInformation(Serializer& s, const DeviceInformation& info) {
    s.startTag(astag::SettingsDeviceInformation);
    s.startTag(astag::SettingsSet);
    s.optionallyAddStringWithTag(info.model(), astag::SettingsModel);
    s.optionallyAddStringWithTag(info.IMEI(), astag::SettingsIMEI);
    s.optionallyAddStringWithTag(info.friendlyName(), astag::SettingsFriendlyName);
    s.optionallyAddStringWithTag(info.OS(), astag::SettingsOS);
    s.optionallyAddStringWithTag(info.OSLanguage(), astag::SettingsOSLanguage);
    s.optionallyAddStringWithTag(info.phoneNumber(), astag::SettingsPhoneNumber);
    s.optionallyAddStringWithTag(info.userAgent(), astag::SettingsUserAgent);
    s.optionallyAddStringWithTag(info.mobileOperator(), astag::SettingsMobileOperator);
    if (info.enableOutboundSMSValid())
        s.serializeBoolWithTag(info.enableOutboundSMS(), astag::SettingsEnableOutboundSMS);
    s.endTag();
    s.endTag();
}

// A block holding an empty Get.
void writeGet(Serializer& s, qint64 blockTag) {
    s.startTag(blockTag);
    s.addEmptyTag(astag::SettingsGet);
    s.endTag();
}

} // namespace

void SettingsRequest::requestOutOfOfficeInformationWithMessageFormat(qint32 format) {
    requestOutOfOffice = true;
    oofMessageFormat = format;
}

QByteArray SettingsRequest::serializeRequest() const {
    Serializer s;
    s.startTag(astag::SettingsSettings);
    if (requestOutOfOffice || outOfOffice) {
        s.startTag(astag::SettingsOof);
        if (requestOutOfOffice) {
            s.startTag(astag::SettingsGet);
            s.serializeStringWithTag(oofMessageFormat == 1 ? QStringLiteral("HTML") : QStringLiteral("TEXT"),
                                     astag::SettingsBodyType);
            s.endTag();
        }
        if (outOfOffice)
            writeOofSet(s, *outOfOffice);
        s.endTag();
    }
    if (deviceInformation)
        writeDeviceInformation(s, *deviceInformation);
    if (requestUserInformation)
        writeGet(s, astag::SettingsUserInformation);
    if (requestRightsManagementTemplates)
        writeGet(s, astag::SettingsRightsManagementInformation);
    s.endTag();
    s.done();
    return s.getDataBuffer();
}
