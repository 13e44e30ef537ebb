// One Exchange account (entity "ExchangeAccount"): its server, credentials except the password (kept
// in the credential vault under `accountId`), sync state and per-account settings.
//
// Accounts are found by `accountId`, a UUID string made on insertion; other threads receive the id
// and fetch their own copy (findWithAccountId). Every operation works in the context given (or the
// account's own) and saves nothing.
#pragma once

#include "store/_TKExchangeAccount.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

enum ActiveSyncServerType : unsigned {
    ActiveSyncServerTypeExchange = 0,
    ActiveSyncServerTypeLotusNotes = 1,
};

// The S/MIME operations of isSMimeOperationEnabled.
enum SMimeOperationType : int {
    SMimeOperationTypeSign = 1,
    SMimeOperationTypeEncrypt = 2,
};

class TKExchangeAccount : public _TKExchangeAccount {
public:
    using _TKExchangeAccount::_TKExchangeAccount;

    // A new, unsaved account. A non-empty password goes into the credential vault under the new
    // account id (a failure is logged and creation goes on).
    static std::shared_ptr<TKExchangeAccount>
    createAccountWithHostname(const QString& hostName, const QString& connectionProtocol, qint32 portNumber,
                              const QString& username, const QString& domain, const QString& password,
                              bool acceptAllSslCertificates, const QString& signature,
                              const store::ManagedObjectContextPtr& context);
    // The same with the signature of the management policy.
    static std::shared_ptr<TKExchangeAccount>
    createAccountWithHostname(const QString& hostName, const QString& connectionProtocol, qint32 portNumber,
                              const QString& username, const QString& domain, const QString& password,
                              bool acceptAllSslCertificates, const store::ManagedObjectContextPtr& context);

    // The account with that id; null for a null or empty id (nothing fetched) or a failed fetch.
    static std::shared_ptr<TKExchangeAccount>
    findWithAccountId(const QString& accountId, const store::ManagedObjectContextPtr& context);
    static std::shared_ptr<TKExchangeAccount>
    currentLoggedOnAccountUsingManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // The account with the newest lastLoginDate.
    static std::shared_ptr<TKExchangeAccount>
    lastLoggedOnAccountWithContext(const store::ManagedObjectContextPtr& context);
    // Every account; nullopt when the fetch failed.
    static std::optional<std::vector<std::shared_ptr<TKExchangeAccount>>>
    allAccountsInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // 0 when the count failed.
    static qint64 countOfAccountsInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    static bool accountExistsForUsername(const QString& username,
                                         const store::ManagedObjectContextPtr& context);
    static bool hasPendingRegistrationForAccountId(const QString& accountId,
                                                   const store::ManagedObjectContextPtr& context);

    void awakeFromInsert() override;

    // Whether `other` is an account of the same server and the same user: host name, transport and
    // path equal ignoring case and the same port; user name and domain equal ignoring case (an empty
    // one, as a client-certificate set-up leaves it, matches only an empty one). A new set-up of such
    // an account replaces the earlier one.
    bool isSameServerAndUserAs(const TKExchangeAccount& other) const;

    // 1 when serverType contains "Lotus" in any letter case, else 0; isLotusNotesServer is the
    // exact-case test.
    ActiveSyncServerType activeSyncServerType() const;
    bool isLotusNotesServer() const;
    bool accountSupportsSmartOperations() const;
    bool accountSupportsServerSideSearch() const;
    bool accountRequiresCalendarInvitationResponse() const;
    bool accountSupportsFreeBusyAvailability() const;

    // The stored mail filter lowered to the management policy's maximum, as decimal text.
    QString emailSyncFilter() const override;
    // Stores the filter; an account without a notification threshold first takes the newest
    // message's receive date as its threshold, so older mail does not count as new.
    void setEmailSyncFilter(const QString& value) override;

    // The receive date of the account's newest message.
    std::optional<fnd::Date> mostRecentMessageDate() const;

    // Adds an address row for the address and stores it as the primary address.
    void setPrimarySMTPAddress(const QString& value) override;
    // Refuses an address the account already has in any letter case; the refused row has no account
    // and deletes itself at the next save.
    void addSmtpAddressesObject(const std::shared_ptr<ManagedObjectSMTPAddress>& value) override;
    bool isAssociatedWithSMTPAddress(const QString& address) const;

    bool shouldEncryptOutgoingMessages() const;
    bool shouldSignOutgoingMessages() const;
    bool isSMimeOperationEnabled(int operationType) const;

    // The first folder of type 2 (Inbox), and the folder with that server id, from the account's
    // folders in memory.
    std::shared_ptr<Folder> inboxFolder() const;
    std::shared_ptr<Folder> folderWithId(const QString& folderId) const;

    std::vector<std::shared_ptr<_ManagedObjectCustomMeeting>>
    customMeetingsWithTitle(const QString& title, const QString& details) const;

    // ---- TKExchangeAccount(ActiveSyncPolicies): the server policy's questions ----
    // YES without policies or without an allowHTMLEmail value.
    bool allowsHtmlEmail() const;
    // The HTML (when allowed) or plain-text truncation size of the policies in bytes (kilobytes
    // times 1024); nullopt without a value or for -1 (no limit).
    std::optional<qint32> syncTruncationSize() const;
    // syncTruncationSize, or `defaultSize`; logs which one it used.
    qint32 syncTruncationSizeWithDefaultSizeIfNoneSpecified(quint32 defaultSize) const;
    // Attaches the policies and applies their age limits to the sync filters (the lower of the
    // account's e-mail filter, or the management maximum when it has none, and the policy's; the
    // policy's calendar filter when it is stricter or the account has none), then has the policies
    // write their log file.
    void setActiveSyncPolicies(const std::shared_ptr<ActiveSyncPolicies>& value) override;
    // YES without a maximum, for a maximum of 0 or less, and for a length at most the maximum.
    bool isPermittedAttachmentSize(quint64 length) const;
    // YES without policies or without an attachmentsEnabled value.
    bool allowedToDownloadAttachments() const;
    bool allowSMIMESoftCerts() const { return true; }
    qint32 smimeSigningAlgorithm() const { return 0; }
    // YES when easVersion read as a number is below 16 (also when it is absent).
    bool shouldOrganizerSendMeetingUpdateMails() const;
    // The lower of two filter codes, where 0 means no limit.
    static qint64 lowerEmailSyncFilter(qint64 value1, qint64 value2);

    // TKExchangeAccount(Settings): the stored first day of the work week when valid, else 2.
    qint32 initialWorkWeekStartsOnDay() const;

    // TKExchangeAccount(Analytics): {"4": build target, "1": domain of the primary address when not
    // empty}; keys are the dimension indexes as text.
    QVariantMap customDimensions() const;
    QString easServerTypeAsString() const;
    static QVariantList
    analyticsEASDetailsForAccounts(const std::vector<std::shared_ptr<TKExchangeAccount>>& accounts);
};

using TKExchangeAccountPtr = std::shared_ptr<TKExchangeAccount>;
