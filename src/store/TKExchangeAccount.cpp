/*
 * Creates and finds accounts, answers what an account's server can do, and guards changes to its
 * mail filter and addresses. Creation depends on insertion having assigned the account id, because
 * the password is stored under that id. Lookups that fail come back as null, nullopt, 0 or false,
 * so a caller often can't tell a failure from an absence. Server capabilities are worked out on
 * each call from the stored server type, protocol version and command list. The mail filter is
 * limited by the management maximum when it is read, so the stored value and the value callers see
 * can differ.
 */
#include "store/TKExchangeAccount.h"

#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Codec.h"
#include "store/Folder.h"
#include "store/ManagedObjectSMTPAddress.h"
#include "store/StoreLog.h"
#include "store/TKUserManager.h"
#include "store/TextValues.h"
#include "store/_ManagedObjectCustomMeeting.h"
#include "util/DateCalculation.h"
#include "util/StringUtils.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace {

using AccountA = _TKExchangeAccountAttributes;

// The protocol versions whose servers want an explicit answer to a meeting invitation, and those
// without free/busy lookups.
bool versionRequiresCalendarResponses(const QString& version) {
    // Versions are matched as whole text, not as numbers: "14.0" is listed, while "14" and "14.1"
    // are not.
    static const QStringList versions = {u"2.5"_s, u"12.0"_s, u"12.1"_s, u"14.0"_s};
    return versions.contains(version);
}

bool versionLacksFreeBusy(const QString& version) {
    // "14.0" is missing here but present in the list above, so such an account both needs calendar
    // responses and may look up free/busy times.
    static const QStringList versions = {u"2.5"_s, u"12.0"_s, u"12.1"_s};
    return versions.contains(version);
}

} // namespace

// A plain minimum would let 0, which stands for no limit, win over every real limit. So (0, 5)
// gives 5, (3, 5) gives 3, and only (0, 0) stays 0.
qint64 TKExchangeAccount::lowerEmailSyncFilter(qint64 value1, qint64 value2) {
    if (value1 == 0)
        return value2;
    if (value2 == 0)
        return value1;
    return std::min(value1, value2);
}

std::shared_ptr<TKExchangeAccount> TKExchangeAccount::createAccountWithHostname(
    const QString& hostName, const QString& connectionProtocol, qint32 portNumber, const QString& username,
    const QString& domain, const QString& password, bool acceptAllSslCertificates, const QString& signature,
    const ManagedObjectContextPtr& context) {
    auto account = insertInManagedObjectContext(context);
    if (!account)
        return nullptr;
    account->setHostName(hostName);
    account->setEasTransport(connectionProtocol);
    account->setHostPortValue(portNumber);
    account->setExchangeUsername(username);
    account->setDomain(domain);
    // An empty password writes nothing to the vault. When the vault refuses a password, the
    // account is still returned, so a caller can't conclude from a non-null result that the
    // password was stored.
    if (!password.isEmpty()) {
        fnd::Error error;
        if (!SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
                account->accountId(), password, &error)) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to save password with error.domain=%@ and error.code=%ld, error.userInfo=%@",
                    error.domain(), error.code(), QVariant(error.userInfo()));
        }
    }
    account->setAcceptAllSslCertificatesValue(acceptAllSslCertificates);
    // The flag follows the text: an empty signature switches appending off.
    account->setAppendSignatureValue(!signature.isEmpty());
    account->setSignature(signature.isEmpty() ? QString(u""_s) : signature);
    // Counting creation as a login puts a new account first in lastLoggedOnAccountWithContext
    // until another one gets a later date.
    account->setLastLoginDate(fnd::Date::now());
    account->setFileAttachmentSortKey(u"dateTimeReceived"_s);
    account->setFileAttachmentsSortOrderAscendingValue(false);
    return account;
}

std::shared_ptr<TKExchangeAccount> TKExchangeAccount::createAccountWithHostname(
    const QString& hostName, const QString& connectionProtocol, qint32 portNumber, const QString& username,
    const QString& domain, const QString& password, bool acceptAllSslCertificates,
    const ManagedObjectContextPtr& context) {
    return createAccountWithHostname(hostName, connectionProtocol, portNumber, username, domain, password,
                                     acceptAllSslCertificates, ZulManager::customSignature(), context);
}

std::shared_ptr<TKExchangeAccount>
TKExchangeAccount::findWithAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    if (accountId.isEmpty())
        return nullptr;
    auto request = FetchRequest::withEntityName(entityName());
    // Ids are made as UUIDs on insertion, so one match is expected and the first is enough.
    request.predicate = key(AccountA::accountId) == accountId;
    return StoreLog::fetchFirst<TKExchangeAccount>(context, request);
}

std::shared_ptr<TKExchangeAccount>
TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(const ManagedObjectContextPtr& context) {
    // The id comes from the shared user manager and the account from the given context, so each
    // thread can pass its own context. With nobody logged on the id is empty and nothing is
    // fetched.
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (accountId.isEmpty())
        return nullptr;
    return findWithAccountId(accountId, context);
}

std::shared_ptr<TKExchangeAccount>
TKExchangeAccount::lastLoggedOnAccountWithContext(const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    // Sorting by date in descending order with a limit of 1 lets the store pick the newest, so the
    // other accounts needn't be loaded.
    request.sortDescriptors = {{AccountA::lastLoginDate, false}};
    request.fetchLimit = 1;
    return StoreLog::fetchFirst<TKExchangeAccount>(context, request);
}

std::optional<std::vector<std::shared_ptr<TKExchangeAccount>>>
TKExchangeAccount::allAccountsInManagedObjectContext(const ManagedObjectContextPtr& context) {
    if (!context)
        return std::nullopt;
    auto result = context->fetch<TKExchangeAccount>(FetchRequest::withEntityName(entityName()));
    // A failed fetch gives nullopt, while a store without accounts gives an empty vector. Callers
    // that act on "no accounts" must tell the two apart.
    if (!result) {
        TVN_LOG(TVNLOG_ERROR, u"executeFetchRequest failed with error.domain=%@ and error.code=%ld",
                result.error().domain(), result.error().code());
        return std::nullopt;
    }
    return std::move(*result);
}

qint64 TKExchangeAccount::countOfAccountsInManagedObjectContext(const ManagedObjectContextPtr& context) {
    // A failed count also reads as 0, so 0 alone doesn't prove that the store has no accounts.
    return StoreLog::count(context, FetchRequest::withEntityName(entityName())).value_or(0);
}

bool TKExchangeAccount::accountExistsForUsername(const QString& username,
                                                 const ManagedObjectContextPtr& context) {
    if (!context)
        return false;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(AccountA::exchangeUsername) == username;
    // Only the existence of a match matters, so counting can stop at one. False is also the answer
    // for a null context and a failed count.
    request.fetchLimit = 1;
    auto result = context->countForFetchRequest(request);
    if (!result) {
        TVN_LOG(TVNLOG_ERROR, u"CountForFetchRequest failed with error.domain=%@, error.code=%ld",
                result.error().domain(), result.error().code());
        return false;
    }
    return *result > 0;
}

bool TKExchangeAccount::hasPendingRegistrationForAccountId(const QString& accountId,
                                                           const ManagedObjectContextPtr& context) {
    const auto account = findWithAccountId(accountId, context);
    // An unknown id gives false, the same as an account with nothing pending.
    return account && account->hasPendingReRegistrationValue();
}

// Runs on insertion and gives the row its identity and defaults before any caller sees it. The
// primitive setters write the values directly, without going through the public setters that
// subclasses override.
void TKExchangeAccount::awakeFromInsert() {
    _TKExchangeAccount::awakeFromInsert();
    setPrimitiveAccountId(fnd::createUuidString());
    setPrimitiveShowEmailNotificationSettingsValue(ZulManager::shouldShowEmailNotification() ? 0 : 2);
    setPrimitiveEmailNotificationSoundName(u""_s);
    setPrimitiveCalendarNotificationSoundName(u"default.caf"_s);
    // The same day that initialWorkWeekStartsOnDay falls back to, so a new account and one with an
    // invalid stored day behave alike.
    setPrimitiveCalendarWorkWeekStartsOnDayValue(2);
}

// All six parts must match. "Mail.Example.com" equals "mail.example.com", but ports 443 and 8443
// make two different accounts. QString's compare treats null and empty text as equal, so an unset
// path matches an empty one.
bool TKExchangeAccount::isSameServerAndUserAs(const TKExchangeAccount& other) const {
    const auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    return same(hostName(), other.hostName()) && same(easTransport(), other.easTransport()) &&
           hostPortValue() == other.hostPortValue() && same(hostPath(), other.hostPath()) &&
           same(exchangeUsername(), other.exchangeUsername()) && same(domain(), other.domain());
}

ActiveSyncServerType TKExchangeAccount::activeSyncServerType() const {
    const QString type = serverType();
    if (type.isEmpty())
        return ActiveSyncServerTypeExchange;
    // The capability checks below rely on this test that ignores case, so "LOTUS Domino" is
    // handled as Lotus Notes there even though isLotusNotesServer says false for it.
    return type.contains(u"Lotus", Qt::CaseInsensitive) ? ActiveSyncServerTypeLotusNotes
                                                        : ActiveSyncServerTypeExchange;
}

bool TKExchangeAccount::isLotusNotesServer() const {
    return serverType().contains(u"Lotus", Qt::CaseSensitive);
}

bool TKExchangeAccount::accountSupportsSmartOperations() const {
    if (activeSyncServerType() == ActiveSyncServerTypeLotusNotes)
        return false;
    // The parts are compared whole, with case and without trimming: "Sync,SmartReply" matches,
    // while a space after the comma would prevent it. Either command is enough, so true doesn't
    // mean that both are supported.
    const QStringList commands = supportedCommands().split(u',');
    return commands.contains(u"SmartReply"_s) || commands.contains(u"SmartForward"_s);
}

bool TKExchangeAccount::accountSupportsServerSideSearch() const {
    return activeSyncServerType() == ActiveSyncServerTypeExchange;
}

bool TKExchangeAccount::accountRequiresCalendarInvitationResponse() const {
    return versionRequiresCalendarResponses(easVersion());
}

bool TKExchangeAccount::accountSupportsFreeBusyAvailability() const {
    // The version can only rule the feature out. Any version not listed, an empty one included,
    // leaves the decision to the server type.
    if (versionLacksFreeBusy(easVersion()))
        return false;
    return activeSyncServerType() == ActiveSyncServerTypeExchange;
}

// Reads the primitive between the access notifications, since calling the public getter here would
// recurse. With "5" stored and a maximum of "3" it returns "3", and with "0" stored it also
// returns "3". The stored text is not changed, so a later, looser maximum brings the account's own
// choice back.
QString TKExchangeAccount::emailSyncFilter() const {
    willAccessValueForKey(AccountA::emailSyncFilter);
    const QString stored = primitiveEmailSyncFilter();
    didAccessValueForKey(AccountA::emailSyncFilter);
    const qint64 storedValue = TextValues::integerValue(stored);
    const qint64 maximum = TextValues::integerValue(ZulManager::maxSyncInterval());
    return QString::number(lowerEmailSyncFilter(storedValue, maximum));
}

void TKExchangeAccount::setEmailSyncFilter(const QString& value) {
    willAccessValueForKey(AccountA::lastNotificationDate);
    const auto threshold = primitiveLastNotificationDate();
    didAccessValueForKey(AccountA::lastNotificationDate);
    // The threshold is settled before the new filter is stored, because a wider filter can bring
    // in older mail. An existing threshold is never moved here. An account without messages stays
    // without one, and the next filter change tries again.
    if (!threshold) {
        if (const auto newest = mostRecentMessageDate()) {
            TVN_LOG(TVNLOG_INFO, u"Setting lastNotificationDate to %@ on change of sync filter", *newest);
            setLastNotificationDate(newest);
        }
    }
    _TKExchangeAccount::setEmailSyncFilter(value);
}

std::optional<fnd::Date> TKExchangeAccount::mostRecentMessageDate() const {
    auto request = FetchRequest::withEntityName(_MessageItem::entityName());
    // Matches messages by the account's object id and lets the store return just the newest one.
    // An account without messages gives nullopt.
    request.predicate = key(_MessageItemRelationships::exchangeAccount) == objectID();
    request.sortDescriptors = {{_MessageItemAttributes::dateTimeReceived, false}};
    request.fetchLimit = 1;
    const auto message = StoreLog::fetchFirst<_MessageItem>(managedObjectContext(), request);
    return message ? message->dateTimeReceived() : std::nullopt;
}

void TKExchangeAccount::setPrimarySMTPAddress(const QString& value) {
    auto address = ManagedObjectSMTPAddress::insertInManagedObjectContext(managedObjectContext());
    // The text must be on the row before it is added below, because addSmtpAddressesObject
    // compares that text with the existing addresses. If the row couldn't be inserted, the primary
    // address is still stored.
    if (address)
        address->setSmtpAddress(value);
    _TKExchangeAccount::setPrimarySMTPAddress(value);
    if (address)
        addSmtpAddressesObject(address);
}

void TKExchangeAccount::addSmtpAddressesObject(const std::shared_ptr<ManagedObjectSMTPAddress>& value) {
    if (!value)
        return;
    const QString candidate = value->smtpAddress();
    for (const auto& existing : smtpAddresses()) {
        if (existing->smtpAddress().compare(candidate, Qt::CaseInsensitive) == 0)
            return;
    }
    _TKExchangeAccount::addSmtpAddressesObject(value);
}

bool TKExchangeAccount::isAssociatedWithSMTPAddress(const QString& address) const {
    const QString trimmed = address.trimmed();
    // Without this check, blank input would equal the primary address of an account that has none,
    // and the answer would be true.
    if (trimmed.isEmpty())
        return false;
    // The primary address is tested on its own, so the answer doesn't depend on its also being
    // among the address rows. Only the input is trimmed, not the stored addresses.
    if (primarySMTPAddress().compare(trimmed, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto& existing : smtpAddresses()) {
        if (existing->smtpAddress().compare(trimmed, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The general S/MIME switch overrides the encryption setting, which keeps its stored value while
// the switch is off.
bool TKExchangeAccount::shouldEncryptOutgoingMessages() const {
    return smimeEnabledValue() && smimeEncryptMessagesValue();
}

bool TKExchangeAccount::shouldSignOutgoingMessages() const {
    return smimeEnabledValue() && smimeSignMessagesValue();
}

bool TKExchangeAccount::isSMimeOperationEnabled(int operationType) const {
    switch (operationType) {
    case SMimeOperationTypeSign:
        return shouldSignOutgoingMessages();
    case SMimeOperationTypeEncrypt:
        return shouldEncryptOutgoingMessages();
    // The parameter is a plain int, so values outside the enum can arrive. They count as disabled.
    default:
        return false;
    }
}

// Walks the folders related to this account and runs no query of its own. Null means that no inbox
// is among them, for instance before any folders exist, so callers must check.
std::shared_ptr<Folder> TKExchangeAccount::inboxFolder() const {
    for (const auto& folder : inverseFolder()) {
        if (folder->folderTypeValue() == FolderTypeInbox)
            return folder;
    }
    return nullptr;
}

std::shared_ptr<Folder> TKExchangeAccount::folderWithId(const QString& folderId) const {
    for (const auto& folder : inverseFolder()) {
        // Server ids are compared exactly, including letter case.
        if (folder->folderId() == folderId)
            return folder;
    }
    return nullptr;
}

std::vector<std::shared_ptr<_ManagedObjectCustomMeeting>>
TKExchangeAccount::customMeetingsWithTitle(const QString& title, const QString& details) const {
    std::vector<std::shared_ptr<_ManagedObjectCustomMeeting>> matches;
    for (const auto& meeting : customMeetings()) {
        // Title and details must both match exactly. Several meetings can share them, so all
        // matches are returned, and none gives an empty vector.
        if (meeting->title() == title && meeting->details() == details)
            matches.push_back(meeting);
    }
    return matches;
}

qint32 TKExchangeAccount::initialWorkWeekStartsOnDay() const {
    const qint32 day = calendarWorkWeekStartsOnDayValue();
    // An invalid stored day is logged and replaced only in the result. The account keeps it, so
    // each later call logs it again.
    if (DateCalculation::isValidWorkWeekStartsOnDay(day))
        return day;
    TVN_LOG(TVNLOG_ERROR, u"Invalid start day retrieved from exchange account: %ld",
            static_cast<qint64>(day));
    return 2;
}

QVariantMap TKExchangeAccount::customDimensions() const {
    QVariantMap dimensions;
    // This entry is always present, so the map is never empty. The one below is left out when the
    // primary address yields no domain.
    dimensions.insert(u"4"_s, FeatureManager::buildTargetName());
    const auto domain = StringUtils::domainFromEmailAddress(primarySMTPAddress());
    if (domain && !domain->isEmpty())
        dimensions.insert(u"1"_s, *domain);
    return dimensions;
}

QString TKExchangeAccount::easServerTypeAsString() const {
    return activeSyncServerType() == ActiveSyncServerTypeExchange ? u"ActiveSyncServerTypeExchange"_s
                                                                  : u"ActiveSyncServerTypeLotusNotes"_s;
}

// Builds one map per account from customDimensions, the protocol version and the server type. Null
// accounts are skipped, so positions in the result need not line up with the input. An account
// without a version yields an entry with just CustomDimensions and EASServerType.
QVariantList TKExchangeAccount::analyticsEASDetailsForAccounts(
    const std::vector<std::shared_ptr<TKExchangeAccount>>& accounts) {
    QVariantList details;
    for (const auto& account : accounts) {
        if (!account)
            continue;
        QVariantMap entry;
        const QVariantMap dimensions = account->customDimensions();
        if (!dimensions.isEmpty())
            entry.insert(u"CustomDimensions"_s, dimensions);
        if (!account->easVersion().isEmpty())
            entry.insert(u"EASVersion"_s, account->easVersion());
        const QString serverType = account->easServerTypeAsString();
        if (!serverType.isEmpty())
            entry.insert(u"EASServerType"_s, serverType);
        if (!entry.isEmpty())
            details << entry;
    }
    return details;
}
