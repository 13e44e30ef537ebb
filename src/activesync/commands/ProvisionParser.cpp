/*
 * Reads a provisioning reply into a status, a policy, a wipe request and device information.
 * Control goes down one reader per nesting level, from parse() through readPolicies(),
 * readPolicy() and readData() to readEASProvisionDoc(), each consuming its element up to the end.
 * The readers share the parser's position, so a reader has to be called while its element is the
 * current tag. The single policies are not coded one by one: a table ties each tag to a member of
 * the document, and both the reading and description() go through it.
 */
#include "activesync/commands/ProvisionParser.h"

#include "activesync/wbxml/Tags.h"
#include "platform/foundation/StringFormat.h"

#include <limits>

namespace {

// The two policy type names. getPolicyType() picks one by protocol version, and readPolicy()
// compares the reply's PolicyType with this one to decide how Data is read.
const QString kWapProvisioningXml = QStringLiteral("MS-WAP-Provisioning-XML");
const QString kEasProvisioningWbxml = QStringLiteral("MS-EAS-Provisioning-WBXML");

// How a policy element is read: digits as a flag (not 0), digits, or a signed number in text.
enum class Kind { Flag, Digits, SignedText };

// One row of the policy table: the name description() prints, the tag to look for and the member
// that takes the value. Exactly one of `flag` and `number` is set, and `kind` has to agree with
// it, because readEASProvisionDoc() picks the member pointer by `kind` without testing it for
// null. Building rows with flagField() and numberField() keeps this rule.
struct PolicyField {
    const char16_t* name;
    qint64 tag;
    Kind kind;
    std::optional<bool> PolicyEASProvisionDoc::*flag;
    std::optional<qint64> PolicyEASProvisionDoc::*number;
};

using D = PolicyEASProvisionDoc;
// Makes a row for a boolean policy; the null number pointer tells description() to look at the
// flag.
constexpr PolicyField flagField(const char16_t* name, qint64 tag, std::optional<bool> D::*member) {
    return {name, tag, Kind::Flag, member, nullptr};
}
// Makes a row for a numeric policy. `kind` chooses between Digits, the default, and SignedText for
// values that may carry a minus sign; Kind::Flag must not be passed, since the flag pointer is
// null here.
constexpr PolicyField numberField(const char16_t* name, qint64 tag, std::optional<qint64> D::*member,
                                  Kind kind = Kind::Digits) {
    return {name, tag, kind, nullptr, member};
}

// In the order the document declares its fields (which is also the order of description()).
const PolicyField kPolicyFields[] = {
    flagField(u"devicePasswordEnabled", astag::ProvisionDevicePasswordEnabled, &D::devicePasswordEnabled),
    flagField(u"alphanumericDevicePasswordRequired", astag::ProvisionAlphanumericDevicePasswordRequired,
              &D::alphanumericDevicePasswordRequired),
    flagField(u"passwordRecoveryEnabled", astag::ProvisionPasswordRecoveryEnabled,
              &D::passwordRecoveryEnabled),
    // Token 0x10: DeviceEncryptionEnabled before protocol 12.1, RequireStorageCardEncryption since.
    flagField(u"requireStorageCardEncryption", astag::ProvisionDeviceEncryptionEnabled,
              &D::requireStorageCardEncryption),
    flagField(u"attachmentsEnabled", astag::ProvisionAttachmentsEnabled, &D::attachmentsEnabled),
    numberField(u"minDevicePasswordLength", astag::ProvisionMinDevicePasswordLength,
                &D::minDevicePasswordLength),
    numberField(u"maxInactivityTimeDeviceLock", astag::ProvisionMaxInactivityTimeDeviceLock,
                &D::maxInactivityTimeDeviceLock),
    numberField(u"maxDevicePasswordFailedAttempts", astag::ProvisionMaxDevicePasswordFailedAttempts,
                &D::maxDevicePasswordFailedAttempts),
    numberField(u"maxAttachmentSize", astag::ProvisionMaxAttachmentSize, &D::maxAttachmentSize),
    flagField(u"allowSimpleDevicePassword", astag::ProvisionAllowSimpleDevicePassword,
              &D::allowSimpleDevicePassword),
    numberField(u"devicePasswordExpiration", astag::ProvisionDevicePasswordExpiration,
                &D::devicePasswordExpiration),
    numberField(u"devicePasswordHistory", astag::ProvisionDevicePasswordHistory, &D::devicePasswordHistory),
    flagField(u"allowStorageCard", astag::ProvisionAllowStorageCard, &D::allowStorageCard),
    flagField(u"allowCamera", astag::ProvisionAllowCamera, &D::allowCamera),
    flagField(u"requireDeviceEncryption", astag::ProvisionRequireDeviceEncryption,
              &D::requireDeviceEncryption),
    flagField(u"allowUnsignedApplications", astag::ProvisionAllowUnsignedApplications,
              &D::allowUnsignedApplications),
    flagField(u"allowUnsignedInstallationPackages", astag::ProvisionAllowUnsignedInstallationPackages,
              &D::allowUnsignedInstallationPackages),
    numberField(u"minDevicePasswordComplexCharacters", astag::ProvisionMinDevicePasswordComplexCharacters,
                &D::minDevicePasswordComplexCharacters),
    flagField(u"allowWiFi", astag::ProvisionAllowWiFi, &D::allowWiFi),
    flagField(u"allowTextMessaging", astag::ProvisionAllowTextMessaging, &D::allowTextMessaging),
    flagField(u"allowPOPIMAPEmail", astag::ProvisionAllowPOPIMAPEmail, &D::allowPOPIMAPEmail),
    flagField(u"allowBluetooth", astag::ProvisionAllowBluetooth, &D::allowBluetooth),
    flagField(u"allowIrDA", astag::ProvisionAllowIrDA, &D::allowIrDA),
    flagField(u"requireManualSyncWhenRoaming", astag::ProvisionRequireManualSyncWhenRoaming,
              &D::requireManualSyncWhenRoaming),
    flagField(u"allowDesktopSync", astag::ProvisionAllowDesktopSync, &D::allowDesktopSync),
    numberField(u"maxCalendarAgeFilter", astag::ProvisionMaxCalendarAgeFilter, &D::maxCalendarAgeFilter),
    flagField(u"allowHTMLEmail", astag::ProvisionAllowHTMLEmail, &D::allowHTMLEmail),
    numberField(u"maxEmailAgeFilter", astag::ProvisionMaxEmailAgeFilter, &D::maxEmailAgeFilter),
    numberField(u"maxEmailBodyTruncationSize", astag::ProvisionMaxEmailBodyTruncationSize,
                &D::maxEmailBodyTruncationSize, Kind::SignedText),
    numberField(u"maxEmailHTMLBodyTruncationSize", astag::ProvisionMaxEmailHTMLBodyTruncationSize,
                &D::maxEmailHTMLBodyTruncationSize, Kind::SignedText),
    flagField(u"requireSignedSMIMEMessages", astag::ProvisionRequireSignedSMIMEMessages,
              &D::requireSignedSMIMEMessages),
    flagField(u"requireEncryptedSMIMEMessages", astag::ProvisionRequireEncryptedSMIMEMessages,
              &D::requireEncryptedSMIMEMessages),
    flagField(u"requireSignedSMIMEAlgorithm", astag::ProvisionRequireSignedSMIMEAlgorithm,
              &D::requireSignedSMIMEAlgorithm),
    flagField(u"requireEncryptionSMIMEAlgorithm", astag::ProvisionRequireEncryptionSMIMEAlgorithm,
              &D::requireEncryptionSMIMEAlgorithm),
    flagField(u"allowSMIMEEncryptionAlgorithmNegotiation",
              astag::ProvisionAllowSMIMEEncryptionAlgorithmNegotiation,
              &D::allowSMIMEEncryptionAlgorithmNegotiation),
    flagField(u"allowSMIMESoftCerts", astag::ProvisionAllowSMIMESoftCerts, &D::allowSMIMESoftCerts),
    flagField(u"allowBrowser", astag::ProvisionAllowBrowser, &D::allowBrowser),
    flagField(u"allowConsumerEmail", astag::ProvisionAllowConsumerEmail, &D::allowConsumerEmail),
    flagField(u"allowRemoteDesktop", astag::ProvisionAllowRemoteDesktop, &D::allowRemoteDesktop),
    flagField(u"allowInternetSharing", astag::ProvisionAllowInternetSharing, &D::allowInternetSharing),
};

// A signed 32-bit number at the start of the text (leading white space and one sign allowed),
// clamped to that range; 0 when there is none.
qint64 signedIntValue(const QString& text) {
    // For example, " -42abc" skips the space, notes the minus, collects 42, stops at the "a" and
    // gives -42.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // Takes one sign at most. In "--5" the second minus is no digit, so the loop below ends at
    // once and the result is 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The limit is one above the largest qint32, so the digits of -2147483648 still pass.
        // Stopping here also keeps qint64 from overflowing on long input: "99999999999" leaves the
        // loop at 9999999999 and is then clamped to 2147483647.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            break;
    }
    value = negative ? -value : value;
    // The clamp runs after the sign is applied because the range is not symmetric: 2147483648
    // becomes 2147483647, while -2147483648 stays as it is.
    return qBound(qint64(std::numeric_limits<qint32>::min()), value,
                  qint64(std::numeric_limits<qint32>::max()));
}

} // namespace

// Appends without looking for duplicates, so the list mirrors the reply.
void PolicyEASProvisionDoc::addApplicationNametoUnapprovedInROMApplicationList(const QString& name) {
    unapprovedInROMApplicationList_.append(name);
}

// Keeps repeated hashes too, in the order they are added.
void PolicyEASProvisionDoc::addHashToApprovedApplicationList(const QString& hash) {
    approvedApplicationList_.append(hash);
}

// Walks the policy table, so a new row there shows up here without further code.
QString PolicyEASProvisionDoc::description() const {
    QString out;
    for (const PolicyField& field : kPolicyFields) {
        int value = 0;
        // Two tests in one: the first asks whether this row is a flag row, the second whether the
        // optional holds a value, not whether that value is true. An absent flag therefore falls
        // through to the 0 set above and prints the same as one that is false.
        if (field.flag && (this->*field.flag))
            value = *(this->*field.flag) ? 1 : 0;
        else if (field.number && (this->*field.number))
            value = static_cast<int>(*(this->*field.number));
        // A minimum password length of 6 gives "minDevicePasswordLength=6" and a line feed.
        out += fnd::format(u"%@=%d\n", QString::fromUtf16(field.name), value);
    }
    return out;
}

Policy::Policy(QString policyType, qint64 status, QString policyKey, std::shared_ptr<PolicyData> policyData)
    : policyType_(std::move(policyType))
    , status_(status)
    , policyKey_(std::move(policyKey))
    , data_(std::move(policyData)) {}

ProvisionParser::ProvisionParser(QByteArray data)
    : Parser(std::move(data)) {}

// The Parser base needs some input, so it gets emptyDocument(); the values go straight into the
// fields that parse() would otherwise fill.
ProvisionParser::ProvisionParser(std::shared_ptr<DeviceInformation> deviceInformation, qint64 status,
                                 std::shared_ptr<Policy> policy, QString remoteWipe)
    : Parser(emptyDocument())
    , status_(status)
    , policy_(std::move(policy))
    , remoteWipe_(std::move(remoteWipe))
    , deviceInfo_(std::move(deviceInformation)) {}

// The bound is inclusive: 2.5 gives the XML name, 12.0 and 14.1 the WBXML one.
QString ProvisionParser::getPolicyType(double protocolVersion) {
    return protocolVersion >= 12.0 ? kEasProvisioningWbxml : kWapProvisioningXml;
}

// Accepts the children of Provision in any order and does not look at the status before reading
// the rest. A field whose element is absent keeps its initial value, and a repeated element
// replaces what the earlier one stored.
void ProvisionParser::parse() {
    expectRoot(astag::ProvisionProvision);
    while (nextTag(astag::ProvisionProvision) != kEnd) {
        switch (tag()) {
        case astag::ProvisionPolicies:
            readPolicies();
            break;
        case astag::ProvisionStatus:
            status_ = getIntValue();
            break;
        case astag::ProvisionRemoteWipe: {
            // The element itself is the request; content that is no text still asks for the wipe.
            const QString text = getStringValue();
            // A null remoteWipe_ means that no RemoteWipe element was seen, so null must not be
            // stored here. QStringLiteral("") is empty but not null, which keeps the two cases
            // apart; callers have to test isNull(), not isEmpty().
            remoteWipe_ = text.isNull() ? QStringLiteral("") : text;
            break;
        }
        case astag::SettingsDeviceInformation:
            // Gives an object even if the element has no Set inside, so a non-null deviceInfo_ may
            // still carry no values.
            deviceInfo_ = readDeviceInformation();
            break;
        default:
            skipTag();
        }
    }
}

// Each Policy replaces the one before it, so of two the second is kept. Without any, policy_ stays
// as it was.
void ProvisionParser::readPolicies() {
    while (nextTag(astag::ProvisionPolicies) != kEnd) {
        if (tag() == astag::ProvisionPolicy)
            policy_ = readPolicy();
        else
            skipTag();
    }
}

std::shared_ptr<Policy> ProvisionParser::readPolicy() {
    auto policy = std::make_shared<Policy>();
    // Starts as false, so Data is read as nested WBXML unless a PolicyType naming the XML format
    // came before it. The order of the children matters for this one decision.
    bool dataIsXml = false;
    while (nextTag(astag::ProvisionPolicy) != kEnd) {
        switch (tag()) {
        case astag::ProvisionPolicyType:
            policy->setPolicyType(getStringValue());
            // The comparison ignores case, so a type name in other capitals still selects the XML
            // reading.
            dataIsXml = policy->policyType().compare(kWapProvisioningXml, Qt::CaseInsensitive) == 0;
            break;
        case astag::ProvisionPolicyKey:
            policy->setPolicyKey(getStringValue());
            break;
        case astag::ProvisionData:
            // Data has to be consumed in the form it has: as one text for XML, or as child
            // elements for WBXML.
            policy->setData(readData(dataIsXml));
            break;
        case astag::ProvisionStatus:
            policy->setStatus(getIntValue());
            break;
        default:
            skipTag();
        }
    }
    return policy;
}

// Returns an object in either case. With `asXml` only the XML text is set and the document pointer
// stays null; otherwise the text stays null, and the document too if Data holds no
// EASProvisionDoc.
std::shared_ptr<PolicyData> ProvisionParser::readData(bool asXml) {
    auto data = std::make_shared<PolicyData>();
    if (asXml) {
        data->setXmlData(getStringValue());
        // getStringValue() has used up the Data element, so the loop below must not run for it.
        return data;
    }
    while (nextTag(astag::ProvisionData) != kEnd) {
        if (tag() == astag::ProvisionEASProvisionDoc)
            data->setPolicyEASProvisionDoc(readEASProvisionDoc());
        else
            skipTag();
    }
    return data;
}

// Fills the document from its children: the two application lists have their own branches,
// everything else is looked up in kPolicyFields. Policies that do not appear stay without a value.
std::shared_ptr<PolicyEASProvisionDoc> ProvisionParser::readEASProvisionDoc() {
    auto doc = std::make_shared<PolicyEASProvisionDoc>();
    while (nextTag(astag::ProvisionEASProvisionDoc) != kEnd) {
        const qint64 current = tag();
        if (current == astag::ProvisionUnapprovedInROMApplicationList) {
            // The list returned here is a temporary, but the range-based for keeps it alive until
            // the loop ends.
            for (const QString& name : readStringList(astag::ProvisionUnapprovedInROMApplicationList,
                                                      astag::ProvisionApplicationName))
                doc->addApplicationNametoUnapprovedInROMApplicationList(name);
            // readStringList() has read to the end of the list element, so there is nothing left
            // to skip or look up.
            continue;
        }
        if (current == astag::ProvisionApprovedApplicationList) {
            for (const QString& hash :
                 readStringList(astag::ProvisionApprovedApplicationList, astag::ProvisionHash))
                doc->addHashToApprovedApplicationList(hash);
            continue;
        }
        // A plain search from the top of the table; the first row with this tag wins, so a tag
        // should appear in one row only.
        const PolicyField* field = nullptr;
        for (const PolicyField& candidate : kPolicyFields) {
            if (candidate.tag == current) {
                field = &candidate;
                break;
            }
        }
        if (!field) {
            // A tag in neither list branch nor table is passed over with its content, so policies
            // unknown to this code do not stop the reading.
            skipTag();
            continue;
        }
        switch (field->kind) {
        case Kind::Flag:
            (*doc).*(field->flag) = getIntValue() != 0;
            break;
        case Kind::Digits:
            (*doc).*(field->number) = getIntValue();
            break;
        case Kind::SignedText:
            (*doc).*(field->number) = signedIntValue(getStringValue());
            break;
        }
    }
    return doc;
}

// Collects the text of each `itemTag` directly inside `listTag`, in reply order, and skips other
// children. `listTag` must be the current element, since the loop runs until that element ends.
QStringList ProvisionParser::readStringList(qint64 listTag, qint64 itemTag) {
    QStringList items;
    while (nextTag(listTag) != kEnd) {
        if (tag() != itemTag) {
            skipTag();
            continue;
        }
        // Content that is no text has nothing to add.
        const QString item = getStringValue();
        // Tests for null and not for empty, so an empty string that is not null would still be
        // added.
        if (!item.isNull())
            items.append(item);
    }
    return items;
}

// Looks for Set inside DeviceInformation and passes over anything else. If Set occurs more than
// once, all of them write into the same object, and later values overwrite earlier ones.
std::shared_ptr<DeviceInformation> ProvisionParser::readDeviceInformation() {
    auto info = std::make_shared<DeviceInformation>();
    while (nextTag(astag::SettingsDeviceInformation) != kEnd) {
        if (tag() == astag::SettingsSet)
            readDeviceInformationSet(*info);
        else
            skipTag();
    }
    return info;
}

// Fills the caller's object in place; fields without an element in this Set are left untouched.
void ProvisionParser::readDeviceInformationSet(DeviceInformation& info) {
    while (nextTag(astag::SettingsSet) != kEnd) {
        switch (tag()) {
        case astag::SettingsModel:
            info.setModel(getStringValue());
            break;
        case astag::SettingsIMEI:
            info.setIMEI(getStringValue());
            break;
        case astag::SettingsFriendlyName:
            info.setFriendlyName(getStringValue());
            break;
        case astag::SettingsOS:
            info.setOS(getStringValue());
            break;
        case astag::SettingsOSLanguage:
            info.setOSLanguage(getStringValue());
            break;
        case astag::SettingsPhoneNumber:
            info.setPhoneNumber(getStringValue());
            break;
        case astag::SettingsUserAgent:
            info.setUserAgent(getStringValue());
            break;
        case astag::SettingsMobileOperator:
            info.setMobileOperator(getStringValue());
            break;
        case astag::SettingsEnableOutboundSMS:
            // The one numeric field here: any number but 0 turns it on, as with the policy flags.
            info.setEnableOutboundSMS(getIntValue() != 0);
            break;
        default:
            skipTag();
        }
    }
}
