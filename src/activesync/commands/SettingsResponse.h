// The reply of the Settings command, read into one record per block the reply holds.
//
// `status` is the last Status read at the top level or inside DevicePassword, DeviceInformation,
// UserInformation or RightsManagementInformation (so a top-level 1 followed by a UserInformation 2
// gives 2); only the Status inside Oof stays with its block.
#pragma once

#include "activesync/commands/SettingsOofCore.h"
#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

// The template list of the rights-management element parser.
class RightsMgmtTemplates;

class SetttingsOof {
public:
    // The Status inside Oof; 0 when none.
    qint64 status = 0;
    std::shared_ptr<SettingsOofCore> get;
};

// Blocks whose presence is all they tell.
class SettingsDeviceInformation {};
class SettingsDevicePassword {};

class SettingsUserEmailAddress {
public:
    QString primarySmtpAddress;
    // In reply order; never nil.
    QStringList sMTPAddresses;
    void addSMTPAdressToSMTPAdresses(const QString& address) { sMTPAddresses.append(address); }

    // The primary address when it is not empty, else the first non-empty address, else nil.
    QString userEmailAddress() const;
};

class SetttingsUserAccount {
public:
    QString accountId;
    QString accountName;
    QString userDisplayName;
    bool sendDisabled = false;
    std::shared_ptr<SettingsUserEmailAddress> emailAddress;
};

class SettingsUserInfoGet {
public:
    // The user-level addresses; nil when the reply has none.
    std::shared_ptr<SettingsUserEmailAddress> emailAddresses;
    // In reply order; never nil.
    QList<std::shared_ptr<SetttingsUserAccount>> accounts;
    void addAccountToAccounts(std::shared_ptr<SetttingsUserAccount> account) {
        accounts.append(std::move(account));
    }

    // The user-level primary address, then each account's, without nil, empty or repeated entries.
    QStringList primarySmtpAddresses() const;
    // The user-level addresses, then each account's, without empty or repeated entries (primary
    // addresses are not removed).
    QStringList nonPrimarySmtpAddresses() const;
};

class SettingsUserInformation {
public:
    std::shared_ptr<SettingsUserInfoGet> get;
};

class SettingsRightsMgmtGet {
public:
    std::shared_ptr<RightsMgmtTemplates> rightsMgmtTemplates;
};

class SettingsRightsManagementInformation {
public:
    std::shared_ptr<SettingsRightsMgmtGet> get;
};

class SettingsResponse : public Parser {
public:
    explicit SettingsResponse(QByteArray data);

    // Throws ParserException for a root other than Settings and for malformed input.
    void parse() override;

    // See above; 0 when no Status came.
    qint64 status() const { return status_; }
    // One record per block of the reply; nil when the block was absent.
    const std::shared_ptr<SetttingsOof>& oof() const { return oof_; }
    const std::shared_ptr<SettingsDeviceInformation>& deviceInfo() const { return deviceInfo_; }
    const std::shared_ptr<SettingsDevicePassword>& devicePassword() const { return devicePassword_; }
    const std::shared_ptr<SettingsUserInformation>& userInformation() const { return userInformation_; }
    const std::shared_ptr<SettingsRightsManagementInformation>& rightsManagementInformation() const {
        return rightsManagementInformation_;
    }

private:
    void readOof(SetttingsOof& oof);
    void readOofGet(SettingsOofCore& get);
    void readOofMessage(SettingsOofMessage& message);
    void readStatusOnly(qint64 blockTag);
    void readUserInformation(SettingsUserInformation& information);
    void readUserInfoGet(SettingsUserInfoGet& get);
    void readAccount(SetttingsUserAccount& account);
    void readEmailAddresses(SettingsUserEmailAddress& addresses);
    void readRightsManagementInformation(SettingsRightsManagementInformation& information);
    void readRightsMgmtGet(SettingsRightsMgmtGet& get);

    qint64 status_ = 0;
    std::shared_ptr<SetttingsOof> oof_;
    std::shared_ptr<SettingsDeviceInformation> deviceInfo_;
    std::shared_ptr<SettingsDevicePassword> devicePassword_;
    std::shared_ptr<SettingsUserInformation> userInformation_;
    std::shared_ptr<SettingsRightsManagementInformation> rightsManagementInformation_;
};
