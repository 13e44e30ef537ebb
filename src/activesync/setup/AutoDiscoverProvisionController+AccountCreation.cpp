// AutoDiscoverProvisionController: the last stage after a successful FolderSync. The primary SMTP
// address is chosen from the Settings answer (status 67 when the caller must choose), then the
// account is written into the main context with its addresses, policies, rights-management
// templates and folders, its engine is registered with ASController, and the context is saved. A
// failed save takes all of it back (context, registration, stored password) and ends with 15.
//
// A saved account replaces an earlier one of the same server and user (a repeated diagnostics run):
// the set-up has just made a fresh partnership (Provision, FolderSync from key 0), so the earlier
// account's folder and item sync keys no longer hold, and keeping both would leave two accounts and
// two engines for one mailbox.
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/security/Keychain.h"
#include "smime/SMimeCertsManager.h"
#include "store/AccountDeletion.h"
#include "store/ActiveSyncPolicies.h"
#include "store/Folder.h"
#include "store/ManagedObjectSMTPAddress.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

using namespace Qt::StringLiterals;

// The list and the out parameter exclude each other: a non-empty list means that the caller must
// ask, and primary is then empty. One primary address decides by itself, however many others there
// are. The others count only when the answer has no primary: with no primary and two others both
// are returned, with no primary and one other that one is used.
QStringList AutoDiscoverProvisionController::disambiguationEmailAddressesForSettingsResponse(
    const SettingsUserInformation* information, QString* primary) {
    // Cleared first, so that a return without a decision does not leave an earlier value in the
    // caller's variable.
    if (primary)
        *primary = QString();
    if (!information || !information->get)
        return {};
    const QStringList primaries = information->get->primarySmtpAddresses();
    const QStringList others = information->get->nonPrimarySmtpAddresses();
    if (primaries.size() == 1) {
        if (primary)
            *primary = primaries.first().trimmed();
        return {};
    }
    if (primaries.size() >= 2)
        return primaries;
    if (others.size() == 1) {
        if (primary)
            *primary = others.first().trimmed();
        return {};
    }
    if (others.size() >= 2)
        return others;
    // No address at all: the list and primary are both empty. The account is then created without
    // a primary address being set.
    return {};
}

// Runs once the FolderSync answer is there. It either goes straight on to the account creation or
// stops the chain, which then waits for didSelectPrimarySMTPAddress.
void AutoDiscoverProvisionController::disambiguateEmailAddresses() {
    QString primary;
    disambiguationEmailAddresses_ =
        disambiguationEmailAddressesForSettingsResponse(settingsUserInformation_.get(), &primary);
    if (!disambiguationEmailAddresses_.isEmpty()) {
        TVN_LOG(TVNLOG_INFO,
                u"Provision - multiple email addresses could be primary. Need user to disambiguate");
        // The candidates are already in disambiguationEmailAddresses_ when the status is
        // published, so whoever reacts to the status can read them.
        setProvisionStatus(ProvisionStatusEmailDisambiguationRequired);
        return;
    }
    moveToFinalAccountCreationWithPrimarySMTPAddress(primary);
}

// The status serves as the lock of the waiting state. Each way out of the final step sets a
// different status, so a second choice that arrives after the first was carried out is ignored and
// does not create a second account.
void AutoDiscoverProvisionController::didSelectPrimarySMTPAddress(const QString& address) {
    if (provisionStatus_ != ProvisionStatusEmailDisambiguationRequired) {
        TVN_LOG(TVNLOG_ERROR, u"A primary address was chosen while no choice was asked for - ignoring it");
        return;
    }
    moveToFinalAccountCreationWithPrimarySMTPAddress(address);
}

// Adds one row per distinct address, the primary ones first. The rows go into the account's own
// context and are not saved here; they are stored or taken back together with the account by the
// save in the final step.
void AutoDiscoverProvisionController::addManagedObjectSMTPAddressesToAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const SettingsUserInformation* information) {
    if (!account || !information || !information->get)
        return;
    QStringList ordered;
    for (const QString& address :
         information->get->primarySmtpAddresses() + information->get->nonPrimarySmtpAddresses()) {
        const QString trimmed = address.trimmed();
        // Compared after trimming, so an address listed both as primary and as non-primary, or
        // once with surrounding blanks, gets one row. The comparison is case-sensitive.
        if (!trimmed.isEmpty() && !ordered.contains(trimmed))
            ordered.append(trimmed);
    }
    const auto context = account->managedObjectContext();
    for (const QString& address : ordered) {
        auto row = ManagedObjectSMTPAddress::insertInManagedObjectContext(context);
        if (!row)
            continue;
        row->setSmtpAddress(address);
        account->addSmtpAddressesObject(row);
    }
}

// The checks for certificates, store and server values come before anything is inserted, so their
// failures have nothing to undo. From the insertion on, the account and its related objects live
// unsaved in the main context until the one save near the end, which decides between keeping and
// taking back the whole set. An empty address is allowed and leaves the primary address unset.
void AutoDiscoverProvisionController::moveToFinalAccountCreationWithPrimarySMTPAddress(
    const QString& primarySMTPAddress) {
    // Ends the attempt only when three things meet: S/MIME is turned on during set-up, a
    // certificate source is set, and the chosen address lacks its certificates. It has to wait
    // until now because the certificates are looked up by the primary address.
    if (ZulManager::turnOnSMimeDuringFTU() && ZulManager::sMimeCertificateSource() &&
        !SMimeCertsManager::certsPresentForSigningAndEncryptionForAccountEmail(primarySMTPAddress)) {
        TVN_LOG(TVNLOG_ERROR,
                u"Account provisioning not possible since SMIME is mandated with shared vault source but "
                u"no certificates were found in the shared vault");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedSMIMECertificatesMissing);
        return;
    }
    const auto stack = StoreStack::sharedInstance();
    const auto context = stack ? stack->managedObjectContext() : nullptr;
    if (!context) {
        // Said as what it is: the store, not the server. The file stays as it is (StoreStack).
        TVN_LOG(TVNLOG_ERROR, u"Account provisioning not possible: the local store at %@ cannot be opened",
                stack ? stack->storePath() : QString());
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedStoreUnavailable);
        return;
    }
    if (!accountInfo_) {
        TVN_LOG(TVNLOG_ERROR, u"Account provisioning not possible without the account's server values");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
        return;
    }

    // Without credentials the account gets an empty user name, domain and password. The password
    // stays in a local because the failure path needs it again to tell whether there is a stored
    // one to remove.
    const QString password = useCredentials_ ? accountInfo_->password : QString();
    auto account = TKExchangeAccount::createAccountWithHostname(
        accountInfo_->hostname, accountInfo_->transportProtocol, static_cast<qint32>(accountInfo_->hostPort),
        useCredentials_ ? accountInfo_->username : QString(),
        useCredentials_ ? accountInfo_->domain : QString(), password, acceptAllSslCertificates_, context);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Account provisioning not possible: the account could not be inserted");
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
        return;
    }
    account->setEwsHostName(ewsHostParser_ ? ewsHostParser_->urlString() : QString());
    // Kept in the member because the folder lookups, the engine registration and the undo of a
    // failed save go by this id.
    accountId_ = account->accountId();
    if (!primarySMTPAddress.isEmpty())
        account->setPrimarySMTPAddress(primarySMTPAddress);
    addManagedObjectSMTPAddressesToAccount(account, settingsUserInformation_.get());
    // This is "0" when the server asked for no policy, otherwise the key from the reply to the
    // acknowledgement, not the temporary one.
    account->setProvisionKey(finalProvisionKey_);
    account->setHeartBeatIntervalValue(600);
    account->setServerType(serverTypeHeader_);
    account->setServerVersion(serverVersion_);
    // Read from the engine, which took its protocol version from the OPTIONS answer. The engine
    // must therefore have been through that step before the account is written.
    account->setEasVersion(activeSyncEngine_->easProtocolVersion());
    account->setSupportedCommands(serverCapabilities_ ? serverCapabilities_->supportedServerCommandString()
                                                      : QString());
    account->setSupportedServerVersions(serverCapabilities_ ? serverCapabilities_->supportedServerVersions()
                                                            : QString());
    account->setLockScreenNotificationPolicyValue(
        StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
            ZulManager::lockScreenNotificationPolicy()));
    account->setAcceptAllSslCertificatesValue(acceptAllSslCertificates_);
    account->setHostPath(activeSyncHostParser_ ? activeSyncHostParser_->path() : QString());
    account->setSmimeEnabledValue(ZulManager::turnOnSMimeDuringFTU());
    account->setLastLoginDate(fnd::Date::now());
    account->setZulUserName(zulUsername_);
    account->setLastNotificationDate(fnd::Date::now());
    account->setEmailSyncFilter(emailSyncFilter_);
    account->setCalendarSyncFilter(calendarSyncFilter_);
    // Null when the Provision answer carried no policy document, and then no policies are set
    // here. ActiveSyncPolicyManager treats an account without policies as one without an
    // attachment size limit.
    if (provisionPolicies_)
        account->setActiveSyncPolicies(
            ActiveSyncPolicies::createFromPolicyParser(provisionPolicies_, context));
    // Each level of the Settings answer can be missing, so the chain is tested from the outside in
    // before the list is read. The templates are asked for only when rights management is enabled
    // and the server version allows them.
    if (rightsManagementInformation_ && rightsManagementInformation_->get &&
        rightsManagementInformation_->get->rightsMgmtTemplates &&
        !rightsManagementInformation_->get->rightsMgmtTemplates->rightsMngmtTemplate.isEmpty())
        RightsManagementTemplate::createFromActiveSyncTemplates(
            rightsManagementInformation_->get->rightsMgmtTemplates->rightsMngmtTemplate, context, account);

    if (folderSyncResponse_) {
        for (const auto& added : folderSyncResponse_->foldersAdded()) {
            if (!added)
                continue;
            TVN_LOG(TVNLOG_INFO, u"Adding folder with id %@, type=%ld, parentFolderId=%@", added->serverId,
                    static_cast<long>(added->type), added->parentId);
            // The flag marks folders that came from the server's answer. The drafts and outbox
            // folders made below are client-side ones and do not get it here.
            if (auto folder = Folder::createFolderFromActiveSyncFolderAddCommand(*added, account, context))
                folder->setFolderExistsOnServerValue(true);
        }
    }
    // Looked up after the loop, so that a drafts folder from the server's list is found and no
    // second one is made. The outbox below follows the same rule.
    if (!Folder::draftsFolderForAccountId(accountId_, context)) {
        TVN_LOG(TVNLOG_INFO, u"Creating drafts folder after none was found during FolderSync");
        Folder::createClientSideDraftsFolderForAccount(account);
    }
    if (!Folder::outboxFolderForAccountId(accountId_, context)) {
        TVN_LOG(TVNLOG_INFO, u"Creating outbox folder after none was found during FolderSync");
        Folder::createClientSideOutboxFolderForAccount(account);
    }
    // Stored in the same save as the folders it stands for. Later FolderSync answers report only
    // changes since this key, so a stored key without its folders would leave them missing for
    // good.
    account->setFolderSyncKey(folderSyncResponse_ ? folderSyncResponse_->syncKey() : QString());
    account->setFolderSyncDate(fnd::Date::now());

    // Done before the save, which is why the failure path has to withdraw the registration again.
    ASController::sharedInstance().registerEngineInstanceForAccountId(accountId_, activeSyncEngine_);

    const fnd::Status saved = context->save();
    if (!saved) {
        const fnd::Error& error = saved.error();
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                QVariant(error.userInfo()), error.domain(), error.code());
        // Nothing of the attempt stays behind: not the objects, the registration nor the password.
        context->rollback();
        ASController::sharedInstance().withdrawEngineInstanceForAccountId(accountId_, activeSyncEngine_);
        // The rollback reaches only the context, and the vault lies outside it, so the password
        // needs a removal of its own. An empty password means there is nothing to remove.
        if (!password.isEmpty()) {
            fnd::Error removeError;
            if (!SecureCredentialManager::removePasswordForExchangeAccountFromAppVaultWithAccountId(
                    accountId_, &removeError))
                TVN_LOG(TVNLOG_ERROR,
                        u"Failed to remove the stored password with error.domain=%@ and error.code=%ld",
                        removeError.domain(), removeError.code());
        }
        currentExchangeAccount_.reset();
    } else {
        currentExchangeAccount_ = account;
    }
    showProgress(u"Validating Active Sync : Completed Active Sync"_s);
    if (saved) {
        // Waits for the successful save: until then an earlier account may be the only one in the
        // store, and removing it first would leave none if the save failed.
        removeAccountsReplacedByAccount(account);
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        TKUserManager::sharedInstance().setLoggedOnUsername(account->zulUserName());
        performPostFTUAnalyticsForAccount(account);
        // Published last, when the replaced accounts have been dealt with and the logged-on
        // account id and user name are set, so that whoever reacts to the success finds them in
        // place.
        setProvisionStatus(ProvisionStatusSuccess);
    } else {
        dismissProgress();
        setProvisionStatus(ProvisionStatusFailedGeneric);
    }
    TVN_LOG(TVNLOG_INFO, u"Provisioning is complete");
}

namespace {

// A secret of a removed account that could not be removed; one that was never there is no failure.
void logSecretRemovalFailure(bool removed, const fnd::Error& error, const QString& what,
                             const QString& accountId) {
    if (removed || (error.domain() == QStringView(sec::kKeychainErrorDomain) &&
                    error.code() == sec::kErrSecItemNotFound))
        return;
    TVN_LOG(TVNLOG_WARNING,
            u"Failed to remove the %@ of the replaced account %@: error.domain=%@, error.code=%ld", what,
            accountId, error.domain(), error.code());
}

} // namespace

// Works in two passes. The first deletes the matching accounts from the store and notes the ids of
// those that went; the second clears what lies outside the store for these ids: engine, password,
// certificates and log folder. An account whose deletion failed is not noted, so it keeps its
// engine and secrets and stays usable.
void AutoDiscoverProvisionController::removeAccountsReplacedByAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    const auto context = account ? account->managedObjectContext() : nullptr;
    if (!context)
        return;
    const auto accounts = TKExchangeAccount::allAccountsInManagedObjectContext(context);
    if (!accounts)
        return;
    QStringList replaced;
    for (const auto& earlier : *accounts) {
        // The new account matches its own server and user, so it is left out by its id; without
        // that test the account just saved would be deleted.
        if (!earlier || earlier->accountId() == account->accountId() ||
            !earlier->isSameServerAndUserAs(*account))
            continue;
        // Set by set in the store: an account of thousands of messages goes in moments, not in
        // minutes of objects read and deleted one by one on the main thread.
        const QString accountId = earlier->accountId();
        // The id was copied beforehand because the log lines and the second pass still need it
        // when the object is gone.
        if (const fnd::Status deleted = AccountDeletion::deleteAccountFromStore(earlier); !deleted) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Removing the replaced accounts failed for %@ (error.domain=%@, error.code=%ld, %@); it "
                    u"stays beside the new account",
                    accountId, deleted.error().domain(), deleted.error().code(),
                    deleted.error().localizedDescription());
            continue;
        }
        // What the deletion hooks changed in surviving objects is saved now: a context with unsaved
        // changes would refuse the next replaced account's delete.
        if (context->hasChanges()) {
            if (const fnd::Status saved = context->save(); !saved) {
                TVN_LOG(
                    TVNLOG_ERROR,
                    u"Saving what the removal of the replaced account %@ changed failed (error.domain=%@, "
                    u"error.code=%ld)",
                    accountId, saved.error().domain(), saved.error().code());
                // Gives up the unsaved changes so that the context is clean for the next delete.
                // The id is still noted below, since the account itself has already left the
                // store.
                context->rollback();
            }
        }
        replaced << accountId;
    }
    ASController& controller = ASController::sharedInstance();
    for (const QString& accountId : replaced) {
        controller.withdrawEngineInstanceForAccountId(accountId,
                                                      controller.engineInstanceForAccountId(accountId));
        fnd::Error error;
        logSecretRemovalFailure(
            SecureCredentialManager::removePasswordForExchangeAccountFromAppVaultWithAccountId(accountId,
                                                                                               &error),
            error, u"password"_s, accountId);
        // Emptied before each further removal, so that the password's error cannot be logged as
        // the certificate's.
        error = fnd::Error();
        logSecretRemovalFailure(
            SecureCredentialManager::removeSMIMESigningCertificateDataForAccountId(accountId, &error), error,
            u"signing certificate"_s, accountId);
        error = fnd::Error();
        logSecretRemovalFailure(
            SecureCredentialManager::removeSMIMEEncryptionCertificateDataWithAccountId(accountId, &error),
            error, u"encryption certificate"_s, accountId);
        const QString logs = fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), accountId);
        // An account that never wrote logs has no folder, which is not worth a warning. A failed
        // removal is logged and the loop goes on, as with the secrets.
        if (fnd::FileManager::fileExists(logs)) {
            if (const auto removed = fnd::FileManager::removeItem(logs); !removed)
                TVN_LOG(TVNLOG_WARNING, u"Failed to remove the log folder of the replaced account %@: %@",
                        accountId, removed.error().description());
        }
        TVN_LOG(TVNLOG_INFO, u"The new account %@ replaces the account %@ of the same server and user",
                account->accountId(), accountId);
    }
}

// Called from the success path only, after the new account is saved. Without an analytics manager
// nothing is sent and the set-up is not affected.
void AutoDiscoverProvisionController::performPostFTUAnalyticsForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    const auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    analytics->sendAnalyticsEventsIndicatingEASDetails(
        TKExchangeAccount::analyticsEASDetailsForAccounts({account}));
    analytics->sendTekuMailSettingsCustomDimensions();
    // The email address entered for discovery tells the two ways of set-up apart: an empty one
    // counts as a set-up by server address.
    if (!autoDiscoveryEmailAddress_.isEmpty())
        analytics->sendAccountConfigurationSucceededUsingEmailAddressEvent();
    else
        analytics->sendAccountConfigurationSucceededUsingServerAddressEvent();
}
