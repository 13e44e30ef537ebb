/*
 * Walks a Settings reply tag by tag and builds a tree of records from it. parse() picks the block,
 * creates its record and hands it to a read method, which loops on nextTag with the tag of its own
 * element until kEnd comes and then returns to the loop around it. All readers share one position
 * in the data, so a tag has to be used up by a value getter, a nested reader or skipTag before the
 * next nextTag. The address methods at the top work on the filled records and never touch the
 * reader.
 */
#include "activesync/commands/SettingsResponse.h"

#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/wbxml/Tags.h"

namespace {

// Reads the RightsManagementTemplates element whose start tag was just read.
std::shared_ptr<RightsMgmtTemplates> readRightsMgmtTemplates(Parser& reader, qint64 tag) {
    // The helper gets a pointer to the caller's reader, not data of its own, so it carries on from
    // the element the caller has just entered. It lives only for this call; the returned shared
    // pointer keeps the template list alive after it.
    RightsMgmtParser parser(&reader);
    parser.parseElement(tag);
    return parser.rightsMgmtTemplates;
}

// Appends the entries that are neither empty nor already present.
void appendDistinct(QStringList& list, const QString& address) {
    if (!address.isEmpty() && !list.contains(address))
        list.append(address);
}

} // namespace

QString SettingsUserEmailAddress::userEmailAddress() const {
    if (!primarySmtpAddress.isEmpty())
        return primarySmtpAddress;
    for (const QString& address : sMTPAddresses) {
        if (!address.isEmpty())
            return address;
    }
    return QString();
}

// Repeats are checked against the whole result: a user-level primary address a and accounts with a
// and b give a, b.
QStringList SettingsUserInfoGet::primarySmtpAddresses() const {
    QStringList result;
    if (emailAddresses)
        appendDistinct(result, emailAddresses->primarySmtpAddress);
    for (const auto& account : accounts) {
        // An account whose element had no EmailAddresses keeps a null emailAddress, so both
        // pointers are tested before use.
        if (account && account->emailAddress)
            appendDistinct(result, account->emailAddress->primarySmtpAddress);
    }
    return result;
}

// Works like primarySmtpAddresses but takes the address lists: a, b at user level and b, c in an
// account give a, b, c.
QStringList SettingsUserInfoGet::nonPrimarySmtpAddresses() const {
    QStringList result;
    if (emailAddresses) {
        for (const QString& address : emailAddresses->sMTPAddresses)
            appendDistinct(result, address);
    }
    for (const auto& account : accounts) {
        if (!account || !account->emailAddress)
            continue;
        for (const QString& address : account->emailAddress->sMTPAddresses)
            appendDistinct(result, address);
    }
    return result;
}

SettingsResponse::SettingsResponse(QByteArray data)
    : Parser(std::move(data)) {}

// Each record is stored in its member before its content is read. If a ParserException ends the
// parse midway, the blocks read so far stay, and the last one may be only partly filled.
void SettingsResponse::parse() {
    expectRoot(astag::SettingsSettings);
    while (nextTag(astag::SettingsSettings) != kEnd) {
        switch (tag()) {
        case astag::SettingsStatus:
            status_ = getIntValue();
            break;
        case astag::SettingsOof:
            oof_ = std::make_shared<SetttingsOof>();
            readOof(*oof_);
            break;
        case astag::SettingsDevicePassword:
            // The record is made even when the element holds no Status, since callers tell the
            // block's presence by a non-null pointer.
            devicePassword_ = std::make_shared<SettingsDevicePassword>();
            readStatusOnly(astag::SettingsDevicePassword);
            break;
        case astag::SettingsDeviceInformation:
            deviceInfo_ = std::make_shared<SettingsDeviceInformation>();
            readStatusOnly(astag::SettingsDeviceInformation);
            break;
        case astag::SettingsUserInformation:
            userInformation_ = std::make_shared<SettingsUserInformation>();
            readUserInformation(*userInformation_);
            break;
        case astag::SettingsRightsManagementInformation:
            rightsManagementInformation_ = std::make_shared<SettingsRightsManagementInformation>();
            readRightsManagementInformation(*rightsManagementInformation_);
            break;
        default:
            skipTag();
        }
    }
}

// Writes the Status to the record and leaves status_ alone: a top-level 1 and an Oof Status of 2
// give status() 1 and oof()->status 2.
void SettingsResponse::readOof(SetttingsOof& oof) {
    while (nextTag(astag::SettingsOof) != kEnd) {
        switch (tag()) {
        case astag::SettingsStatus:
            oof.status = getIntValue();
            break;
        case astag::SettingsGet: {
            auto get = std::make_shared<SettingsOofCore>();
            readOofGet(*get);
            // Attached only once readOofGet has returned, so a get that is set has been read to
            // its end. The other Get records are handled in the same way.
            oof.get = std::move(get);
            break;
        }
        default:
            skipTag();
        }
    }
}

// Oof, UserInformation and RightsManagementInformation all have a child with this same Get tag.
// The tag alone does not tell the content; the parent's reader has to choose the matching method.
void SettingsResponse::readOofGet(SettingsOofCore& get) {
    while (nextTag(astag::SettingsGet) != kEnd) {
        switch (tag()) {
        case astag::SettingsOofState:
            get.oofState = getIntValue();
            break;
        case astag::SettingsStartTime:
            get.startTime = getDateValue();
            break;
        case astag::SettingsEndTime:
            get.endTime = getDateValue();
            break;
        case astag::SettingsOofMessage: {
            auto message = std::make_shared<SettingsOofMessage>();
            readOofMessage(*message);
            // Each OofMessage adds a record, so messages for different audiences stand side by
            // side, while a repeated OofState or time overwrites the earlier value.
            get.addOofMessage(std::move(message));
            break;
        }
        default:
            skipTag();
        }
    }
}

// Fields are matched by tag and may come in any order; one without an element keeps the value the
// new record started with.
void SettingsResponse::readOofMessage(SettingsOofMessage& message) {
    while (nextTag(astag::SettingsOofMessage) != kEnd) {
        switch (tag()) {
        // The audience elements count by their presence; whatever they hold is passed over.
        case astag::SettingsAppliesToInternal:
            message.appliesToInternal = true;
            skipTag();
            break;
        case astag::SettingsAppliesToExternalKnown:
            message.appliesToExternalKnown = true;
            skipTag();
            break;
        case astag::SettingsAppliesToExternalUnknown:
            message.appliesToExternalUnknown = true;
            skipTag();
            break;
        case astag::SettingsEnabled:
            message.enabled = getIntValue();
            break;
        case astag::SettingsReplyMessage:
            message.replyMessage = getStringValue();
            break;
        case astag::SettingsBodyType:
            message.bodyType = getStringValue();
            break;
        default:
            skipTag();
        }
    }
}

// blockTag must be the tag of the block just entered, because the loop ends on that element's end.
void SettingsResponse::readStatusOnly(qint64 blockTag) {
    while (nextTag(blockTag) != kEnd) {
        if (tag() == astag::SettingsStatus)
            status_ = getIntValue();
        else
            skipTag();
    }
}

void SettingsResponse::readUserInformation(SettingsUserInformation& information) {
    while (nextTag(astag::SettingsUserInformation) != kEnd) {
        switch (tag()) {
        case astag::SettingsStatus:
            status_ = getIntValue();
            break;
        case astag::SettingsGet: {
            auto get = std::make_shared<SettingsUserInfoGet>();
            readUserInfoGet(*get);
            information.get = std::move(get);
            break;
        }
        default:
            skipTag();
        }
    }
}

void SettingsResponse::readUserInfoGet(SettingsUserInfoGet& get) {
    while (nextTag(astag::SettingsGet) != kEnd) {
        switch (tag()) {
        case astag::SettingsEmailAddresses: {
            auto addresses = std::make_shared<SettingsUserEmailAddress>();
            readEmailAddresses(*addresses);
            get.emailAddresses = std::move(addresses);
            break;
        }
        case astag::SettingsAccounts:
            // Accounts is only a wrapper and gets no record. Its kEnd ends just this inner loop;
            // the break after it leaves the switch, and the outer loop goes on with the rest of
            // Get.
            while (nextTag(astag::SettingsAccounts) != kEnd) {
                if (tag() != astag::SettingsAccount) {
                    skipTag();
                    continue;
                }
                auto account = std::make_shared<SetttingsUserAccount>();
                readAccount(*account);
                // Appended even when the account has no addresses or name, so the list has one
                // entry for each Account element read.
                get.addAccountToAccounts(std::move(account));
            }
            break;
        default:
            skipTag();
        }
    }
}

void SettingsResponse::readAccount(SetttingsUserAccount& account) {
    while (nextTag(astag::SettingsAccount) != kEnd) {
        switch (tag()) {
        case astag::SettingsEmailAddresses: {
            auto addresses = std::make_shared<SettingsUserEmailAddress>();
            readEmailAddresses(*addresses);
            account.emailAddress = std::move(addresses);
            break;
        }
        case astag::SettingsAccountId:
            account.accountId = getStringValue();
            break;
        case astag::SettingsAccountName:
            account.accountName = getStringValue();
            break;
        case astag::SettingsUserDisplayName:
            account.userDisplayName = getStringValue();
            break;
        case astag::SettingsSendDisabled:
            // Zero gives false and every other number true; without the element the record keeps
            // false.
            account.sendDisabled = getIntValue() != 0;
            break;
        default:
            skipTag();
        }
    }
}

// Serves both the user-level addresses and those of a single account; the caller decides where the
// filled record goes.
void SettingsResponse::readEmailAddresses(SettingsUserEmailAddress& addresses) {
    while (nextTag(astag::SettingsEmailAddresses) != kEnd) {
        switch (tag()) {
        case astag::SettingsPrimarySmtpAddress:
            addresses.primarySmtpAddress = getStringValue();
            break;
        case astag::SettingsSmtpAddress: {
            // Content that is no text has no address to add.
            const QString address = getStringValue();
            // Tests for null, not for empty: an empty string is stored, and so are duplicates. The
            // methods that give out addresses filter them later.
            if (!address.isNull())
                addresses.addSMTPAdressToSMTPAdresses(address);
            break;
        }
        default:
            skipTag();
        }
    }
}

void SettingsResponse::readRightsManagementInformation(SettingsRightsManagementInformation& information) {
    while (nextTag(astag::SettingsRightsManagementInformation) != kEnd) {
        switch (tag()) {
        case astag::SettingsStatus:
            status_ = getIntValue();
            break;
        case astag::SettingsGet: {
            auto get = std::make_shared<SettingsRightsMgmtGet>();
            readRightsMgmtGet(*get);
            information.get = std::move(get);
            break;
        }
        default:
            skipTag();
        }
    }
}

void SettingsResponse::readRightsMgmtGet(SettingsRightsMgmtGet& get) {
    while (nextTag(astag::SettingsGet) != kEnd) {
        // The one tag here that is not from the Settings group. Its content goes to the separate
        // parser, which works on this same reader; the loop then goes on with what follows inside
        // Get.
        if (tag() == astag::RightsRightsManagementTemplates)
            get.rightsMgmtTemplates = readRightsMgmtTemplates(*this, astag::RightsRightsManagementTemplates);
        else
            skipTag();
    }
}
