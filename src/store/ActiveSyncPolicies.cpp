/*
 * Turns a parsed provisioning document into a stored policies object and writes that object as
 * text to a log file. createFromPolicyParser inserts the object and populateFromPolicyParser fills
 * it, overwriting the single values and replacing both application lists; description reads them
 * back for the log. The object lasts only while it belongs to an account: willSave deletes one
 * that has none, so a new object must be given its account before the context is saved.
 */
#include "store/ActiveSyncPolicies.h"

#include "activesync/commands/ProvisionParser.h"
#include "logging/FileManagerLogging.h"
#include "logging/TvnLog.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "store/TKExchangeAccount.h"
#include "store/_ApprovedApplicationListEntry.h"
#include "store/_UnapprovedInRomApplicationListEntry.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using PolicyA = _ActiveSyncPoliciesAttributes;

// A document's number as the entity's 32-bit value (out-of-range values are clamped).
std::optional<qint32> int32Value(const std::optional<qint64>& value) {
    // Absent stays absent, so a number that the document leaves out is not stored as 0.
    if (!value)
        return std::nullopt;
    // A plain cast would wrap 4294967296 to 0, which is a different setting; clamped, it becomes
    // 2147483647.
    return static_cast<qint32>(
        std::clamp<qint64>(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QString policyValueText(const QVariant& value) {
    if (!value.isValid())
        return u"(null)"_s;
    // QVariant would turn a bool into the text true or false; this gives 1 or 0 instead.
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? u"1"_s : u"0"_s;
    return value.toString();
}

} // namespace

std::shared_ptr<ActiveSyncPolicies>
ActiveSyncPolicies::createFromPolicyParser(const std::shared_ptr<PolicyEASProvisionDoc>& document,
                                           const store::ManagedObjectContextPtr& context) {
    // Checked before the insert, so a missing document leaves no empty object in the context.
    if (!document || !context)
        return nullptr;
    auto policies = insertInManagedObjectContext(context);
    if (!policies)
        return nullptr;
    policies->populateFromPolicyParser(*document);
    return policies;
}

// Can be run again on an object that is already filled, because it sets the same fields each time
// and empties both lists first. Counts, sizes and ages go through int32Value, as the document
// holds them in 64 bits and the entity in 32.
void ActiveSyncPolicies::populateFromPolicyParser(const PolicyEASProvisionDoc& d) {
    setDevicePasswordEnabled(d.devicePasswordEnabled);
    setAlphanumericDevicePasswordRequired(d.alphanumericDevicePasswordRequired);
    setPasswordRecoveryEnabled(d.passwordRecoveryEnabled);
    setRequireStorageCardEncryption(d.requireStorageCardEncryption);
    setAttachmentsEnabled(d.attachmentsEnabled);
    setMinDevicePasswordLength(int32Value(d.minDevicePasswordLength));
    setMaxInactivityTimeDeviceLock(int32Value(d.maxInactivityTimeDeviceLock));
    setMaxDevicePasswordFailedAttempts(int32Value(d.maxDevicePasswordFailedAttempts));
    setMaxAttachmentSize(int32Value(d.maxAttachmentSize));
    setAllowSimpleDevicePassword(d.allowSimpleDevicePassword);
    setDevicePasswordExpiration(int32Value(d.devicePasswordExpiration));
    setDevicePasswordHistory(int32Value(d.devicePasswordHistory));
    setAllowStorageCard(d.allowStorageCard);
    setAllowCamera(d.allowCamera);
    setRequireDeviceEncryption(d.requireDeviceEncryption);
    setAllowUnsignedApplications(d.allowUnsignedApplications);
    setAllowUnsignedInstallationPackages(d.allowUnsignedInstallationPackages);
    setMinDevicePasswordComplexCharacters(int32Value(d.minDevicePasswordComplexCharacters));
    setAllowWiFi(d.allowWiFi);
    setAllowTextMessaging(d.allowTextMessaging);
    setAllowPOPIMAPEmail(d.allowPOPIMAPEmail);
    setAllowBluetooth(d.allowBluetooth);
    setAllowIrDA(d.allowIrDA);
    setRequireManualSyncWhenRoaming(d.requireManualSyncWhenRoaming);
    setAllowDesktopSync(d.allowDesktopSync);
    setMaxCalendarAgeFilter(int32Value(d.maxCalendarAgeFilter));
    setAllowHTMLEmail(d.allowHTMLEmail);
    setMaxEmailAgeFilter(int32Value(d.maxEmailAgeFilter));
    setMaxEmailBodyTruncationSize(int32Value(d.maxEmailBodyTruncationSize));
    setMaxEmailHTMLBodyTruncationSize(int32Value(d.maxEmailHTMLBodyTruncationSize));
    setRequireSignedSMIMEMessages(d.requireSignedSMIMEMessages);
    setRequireEncryptedSMIMEMessages(d.requireEncryptedSMIMEMessages);
    setRequireSignedSMIMEAlgorithm(d.requireSignedSMIMEAlgorithm);
    setRequireEncryptionSMIMEAlgorithm(d.requireEncryptionSMIMEAlgorithm);
    setAllowSMIMEEncryptionAlgorithmNegotiation(d.allowSMIMEEncryptionAlgorithmNegotiation);
    setAllowSMIMESoftCerts(d.allowSMIMESoftCerts);
    setAllowBrowser(d.allowBrowser);
    setAllowConsumerEmail(d.allowConsumerEmail);
    setAllowRemoteDesktop(d.allowRemoteDesktop);
    setAllowInternetSharing(d.allowInternetSharing);

    const auto context = managedObjectContext();
    // Empties the list before it is refilled; otherwise names from an earlier document would
    // remain. Removing an entry takes it out of the relationship, and the entry's own row is
    // deleted in a second step.
    for (const auto& entry : unapprovedInROMApplicationList()) {
        removeUnapprovedInROMApplicationListObject(entry);
        if (context)
            context->deleteObject(entry);
    }
    // Names are not checked for duplicates, so a repeated one gets two entries. If an entry cannot
    // be inserted, its name is skipped and the rest go on.
    for (const QString& name : d.unapprovedInROMApplicationList()) {
        auto entry = _UnapprovedInRomApplicationListEntry::insertInManagedObjectContext(context);
        if (!entry)
            continue;
        entry->setApplication(name);
        addUnapprovedInROMApplicationListObject(entry);
    }
    for (const auto& entry : approvedApplicationList()) {
        removeApprovedApplicationListObject(entry);
        if (context)
            context->deleteObject(entry);
    }
    // Same refill for the approved applications, except that the application field takes a hash
    // here instead of a name.
    for (const QString& hash : d.approvedApplicationList()) {
        auto entry = _ApprovedApplicationListEntry::insertInManagedObjectContext(context);
        if (!entry)
            continue;
        entry->setApplication(hash);
        addApprovedApplicationListObject(entry);
    }
}

QString ActiveSyncPolicies::description() const {
    QString text = u"<ActiveSyncPolicies: "_s + objectID().uriRepresentation() + u"> (entity: "_s +
                   entityName() + u"; data: {\n"_s;
    // Walks the entity's own property list, so a new attribute shows up without a change here.
    // Relationships are skipped, which is why the two lists are added separately below.
    for (const auto* property : entity().properties()) {
        if (!property->isAttribute())
            continue;
        text += u"    "_s + property->name() + u" = "_s + policyValueText(valueForKey(property->name())) +
                u";\n"_s;
    }
    QStringList approved;
    for (const auto& entry : approvedApplicationList())
        approved.append(entry->application());
    QStringList unapproved;
    for (const auto& entry : unapprovedInROMApplicationList())
        unapproved.append(entry->application());
    text += u"    approvedApplicationList = ("_s + approved.join(u", "_s) + u");\n"_s;
    text += u"    unapprovedInROMApplicationList = ("_s + unapproved.join(u", "_s) + u");\n"_s;
    text += u"})"_s;
    return text;
}

void ActiveSyncPolicies::writeActiveSyncPoliciesLogFile() {
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryActiveSyncPolicyLogFile);
    const auto account = exchangeAccount();
    const auto file = FileManagerLogging::fileHandleForWritingDataToTovrinLogFileWithFileNameSuffix(
        u"ActiveSyncPolicies.txt"_s, protection.value_or(fnd::FileManager::kDefaultProtection),
        account ? account->accountId() : QString(), nullptr);
    if (!file) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get fileHandle for ActiveSync policy log file");
        return;
    }
    try {
        // Encoded first because the check below counts bytes, and a short write is logged as a
        // failure too: the text é is one character but two bytes in UTF-8.
        const QByteArray bytes = description().toUtf8();
        if (file->write(bytes) != bytes.size())
            TVN_LOG(TVNLOG_ERROR, u"Caught exception writing policy file. e.reason=%@", file->errorString());
    } catch (const std::exception& exception) {
        // A standard exception is logged and goes no further, so the file is still closed below
        // and the caller is not disturbed by a failed log.
        TVN_LOG(TVNLOG_ERROR, u"Caught exception writing policy file. e.reason=%@", exception.what());
    }
    file->close();
}

void ActiveSyncPolicies::willSave() {
    // The isDeleted test keeps an object that is already being deleted from being deleted again.
    // The base class's willSave runs in either case.
    if (!isDeleted() && !exchangeAccount()) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _ActiveSyncPolicies::willSave();
}
