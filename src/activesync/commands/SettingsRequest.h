// The body of one Settings command. Any combination of five blocks: out-of-office get and set,
// device information set, user information get and rights-management templates get. A request with
// no block is the Settings element alone.
#pragma once

#include "activesync/commands/DeviceInformation.h"
#include "activesync/commands/SettingsOofCore.h"

#include <QtCore/QByteArray>
#include <memory>

class SettingsRequest {
public:
    virtual ~SettingsRequest() = default;

    // Asks for the out-of-office settings with their messages in `format` (1 HTML, else plain text).
    void requestOutOfOfficeInformationWithMessageFormat(qint32 format);

    // A fresh body on every call.
    QByteArray serializeRequest() const;

    bool requestOutOfOffice = false;
    // 1 HTML; every other value plain text.
    qint32 oofMessageFormat = 0;
    // Out-of-office settings to store on the server. StartTime and EndTime are written only when both
    // are set. A message without a reply message is written with an empty one, one without a body
    // type as "TEXT".
    std::shared_ptr<SettingsOofCore> outOfOffice;
    // Device description to store; nil texts are left out, EnableOutboundSMS only when given.
    std::shared_ptr<DeviceInformation> deviceInformation;
    bool requestUserInformation = false;
    bool requestRightsManagementTemplates = false;
};
