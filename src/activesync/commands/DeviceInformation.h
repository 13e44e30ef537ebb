// The device description that the Provision reply may carry and that the Settings request writes.
#pragma once

#include <QtCore/QString>

class DeviceInformation {
public:
    // Every text nil, the outbound-SMS flag unset.
    DeviceInformation() = default;
    DeviceInformation(QString model, QString imei, QString friendlyName, QString os, QString osLanguage,
                      QString phoneNumber, QString userAgent, bool enableOutboundSMS,
                      bool enableOutboundSMSValid, QString mobileOperator);

    const QString& model() const { return model_; }
    void setModel(const QString& value) { model_ = value; }
    const QString& IMEI() const { return imei_; }
    void setIMEI(const QString& value) { imei_ = value; }
    const QString& friendlyName() const { return friendlyName_; }
    void setFriendlyName(const QString& value) { friendlyName_ = value; }
    const QString& OS() const { return os_; }
    void setOS(const QString& value) { os_ = value; }
    const QString& OSLanguage() const { return osLanguage_; }
    void setOSLanguage(const QString& value) { osLanguage_ = value; }
    const QString& phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(const QString& value) { phoneNumber_ = value; }
    const QString& userAgent() const { return userAgent_; }
    void setUserAgent(const QString& value) { userAgent_ = value; }
    const QString& mobileOperator() const { return mobileOperator_; }
    void setMobileOperator(const QString& value) { mobileOperator_ = value; }

    bool enableOutboundSMS() const { return enableOutboundSMS_; }
    // Also marks the flag as given.
    void setEnableOutboundSMS(bool value);
    // Whether enableOutboundSMS has been given.
    bool enableOutboundSMSValid() const { return enableOutboundSMSValid_; }

    // "Model = ...\nIMEI = ...\n..." for log lines.
    QString description() const;

private:
    QString model_;
    QString imei_;
    QString friendlyName_;
    QString os_;
    QString osLanguage_;
    QString phoneNumber_;
    QString userAgent_;
    bool enableOutboundSMS_ = false;
    bool enableOutboundSMSValid_ = false;
    QString mobileOperator_;
};
