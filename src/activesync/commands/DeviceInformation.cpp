#include "activesync/commands/DeviceInformation.h"

#include "platform/foundation/StringFormat.h"

DeviceInformation::DeviceInformation(QString model, QString imei, QString friendlyName, QString os,
                                     QString osLanguage, QString phoneNumber, QString userAgent,
                                     bool enableOutboundSMS, bool enableOutboundSMSValid,
                                     QString mobileOperator)
    : model_(std::move(model))
    , imei_(std::move(imei))
    , friendlyName_(std::move(friendlyName))
    , os_(std::move(os))
    , osLanguage_(std::move(osLanguage))
    , phoneNumber_(std::move(phoneNumber))
    , userAgent_(std::move(userAgent))
    , enableOutboundSMS_(enableOutboundSMS)
    , enableOutboundSMSValid_(enableOutboundSMSValid)
    , mobileOperator_(std::move(mobileOperator)) {}

void DeviceInformation::setEnableOutboundSMS(bool value) {
    enableOutboundSMS_ = value;
    enableOutboundSMSValid_ = true;
}

QString DeviceInformation::description() const {
    return fnd::format(
        u"Model = %@\nIMEI = %@\nfriendlyname = %@\nOS=%@\nosLanguage=%@\nphoneNumber=%@\nuseragent=%@"
        u"\nenableOutboundSMSValid=%d\nmobileoperator=%@",
        model_, imei_, friendlyName_, os_, osLanguage_, phoneNumber_, userAgent_,
        static_cast<int>(enableOutboundSMSValid_), mobileOperator_);
}
