// One server folder of an account (mail, calendar, contacts, tasks, notes, journal), keyed by the
// server's folder id within the account, plus the local Drafts and Outbox that the server does not
// keep for the client. The tree is expressed by parentFolderId values only ("0" at the top).
//
// The finders run one fetch in the context given (or the account's own); a failed fetch is logged
// and answers nothing. Nothing here saves.
#pragma once

#include "store/_Folder.h"

#include <QtCore/QStringList>

class EasFolder;

// The FolderSync folder types.
enum FolderType : qint32 {
    FolderTypeUserCreatedGeneric = 1,
    FolderTypeInbox = 2,
    FolderTypeDrafts = 3,
    FolderTypeDeletedItems = 4,
    FolderTypeSentItems = 5,
    FolderTypeOutbox = 6,
    FolderTypeTasks = 7,
    FolderTypeCalendar = 8,
    FolderTypeContacts = 9,
    FolderTypeNotes = 10,
    FolderTypeJournal = 11,
    FolderTypeUserCreatedMail = 12,
    FolderTypeUserCreatedCalendar = 13,
    FolderTypeUserCreatedContacts = 14,
    FolderTypeUserCreatedTasks = 15,
    FolderTypeUserCreatedJournal = 16,
    FolderTypeUserCreatedNotes = 17,
    FolderTypeUnknown = 18,
    FolderTypeRecipientInformationCache = 19,
};

// The kinds of items a folder holds, derived from its type.
enum FolderContentType : qint32 {
    FolderContentTypeMail = 0,
    FolderContentTypeContacts = 1,
    FolderContentTypeNotes = 2,
    FolderContentTypeTasks = 3,
    FolderContentTypeCalendar = 4,
    FolderContentTypeJournal = 5,
    FolderContentTypeOther = 6,
    FolderContentTypeRecipientInformationCache = 7,
};

class Folder : public _Folder {
public:
    using _Folder::_Folder;
    using FolderPtr = std::shared_ptr<Folder>;
    using Folders = std::vector<FolderPtr>;

    // The content type of a FolderSync type.
    static qint32 contentTypeForFolderType(qint64 folderType);

    // ---- Finders ----
    static FolderPtr findExistingFolderWithId(const QString& folderId, const QString& accountId,
                                              const store::ManagedObjectContextPtr& context);
    static Folders existingFoldersWithIds(const QStringList& folderIds, const QString& accountId,
                                          const store::ManagedObjectContextPtr& context);
    static FolderPtr findExistingFolderWithId(const QString& folderId,
                                              const std::shared_ptr<TKExchangeAccount>& account);
    // The account's folder with that id (the first of several); when there is none, a new folder of
    // that account with the id and sync key "0". Null when the account does not exist or the fetch
    // failed: no duplicate and no folder without account is made.
    static FolderPtr findOrCreateWithFolderId(const QString& folderId, const QString& accountId,
                                              const store::ManagedObjectContextPtr& context);
    static FolderPtr getFolderForAccountId(const QString& accountId, qint32 folderType,
                                           const store::ManagedObjectContextPtr& context);
    static FolderPtr inboxForAccountId(const QString& accountId,
                                       const store::ManagedObjectContextPtr& context);
    static FolderPtr draftsFolderForAccountId(const QString& accountId,
                                              const store::ManagedObjectContextPtr& context);
    static FolderPtr deletedItemsFolderForAccountId(const QString& accountId,
                                                    const store::ManagedObjectContextPtr& context);
    static FolderPtr outboxFolderForAccountId(const QString& accountId,
                                              const store::ManagedObjectContextPtr& context);
    static FolderPtr calendarForAccountId(const QString& accountId,
                                          const store::ManagedObjectContextPtr& context);
    static FolderPtr defaultCalendarFolderForAccount(const QString& accountId,
                                                     const store::ManagedObjectContextPtr& context);
    static FolderPtr defaultContactsForAccount(const QString& accountId,
                                               const store::ManagedObjectContextPtr& context);
    static FolderPtr
    calendarFolderForCurrentAccountInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    static Folders getFoldersUsingBackgroundSyncForAccountId(const QString& accountId,
                                                             const store::ManagedObjectContextPtr& context);
    // Content type 0, by display name (localized, case-insensitive), sub-entities excluded.
    static Folders allMailFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                            const store::ManagedObjectContextPtr& context);
    static Folders unsortedFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                             qint32 contentType);
    static Folders unsortedCalendarFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // The content type of the account's folder with that id; 6 (other) when there is none. Creates
    // nothing.
    static qint32 folderTypeForFolderId(const QString& folderId, const QString& accountId,
                                        const store::ManagedObjectContextPtr& context);

    // ---- In memory ----
    static FolderPtr getFolderOfType(qint32 folderType, const Folders& folders);
    static Folders getFoldersWithParentFolderId(const QString& parentFolderId, const Folders& folders);
    static void removeFoldersFromArray(Folders& folders, qint32 folderType, const QString& parentFolderId);

    // ---- The mail-folder list ----
    // Inbox, [Drafts], Sent Items, [Outbox], [Deleted Items] each with its subtree, then the other
    // top-level mail folders by name with theirs; `indentation` set on each (not on the Outbox).
    static Folders getSortedMailFoldersForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                  const store::ManagedObjectContextPtr& context,
                                                  bool includeDrafts, bool includeTrash, bool includeOutbox);
    static void addFolderAndAllSubfolders(const FolderPtr& folder, const QString& accountId,
                                          qint64 indentation, Folders& result, const Folders& allFolders,
                                          qint32 folderContentType);

    // ---- FolderSync ----
    // The account's folder with the entry's server id (or a new one) filled from the entry; null when
    // the lookup failed.
    static FolderPtr
    createFolderFromActiveSyncFolderAddCommand(const EasFolder& entry,
                                               const std::shared_ptr<TKExchangeAccount>& account,
                                               const store::ManagedObjectContextPtr& context);
    static FolderPtr updateFolderFromActiveSyncFolder(const EasFolder& entry, const QString& accountId,
                                                      const store::ManagedObjectContextPtr& context);
    void populateWithActiveSyncFolder(const EasFolder& entry);
    static void deleteFolder(const QString& folderId, const QString& accountId,
                             const store::ManagedObjectContextPtr& context);
    static FolderPtr createFolderWithDisplayName(const QString& displayName, const QString& folderId,
                                                 const QString& parentId, qint32 folderType,
                                                 const QString& syncKey,
                                                 const std::shared_ptr<TKExchangeAccount>& account);
    static FolderPtr
    createClientSideDraftsFolderForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static FolderPtr
    createClientSideOutboxFolderForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    // ---- Instance ----
    // The localized name for the standard types 2 to 11, else the stored name.
    QString displayName() const override;
    QString descriptionForLogging() const;
    bool isEmailFolder() const;
    bool isCalendarFolder() const;
    bool isContactsFolder() const;
    // The path of the folder's parent (null at the top), and a folder's own path.
    QString folderPath() const;
    static QString recursivePath(const FolderPtr& folder);

    // The number of unread (flagged) messages; nullopt when there are none or the count failed.
    std::optional<qint64> unreadCountAsNumber() const;
    std::optional<qint64> flaggedCountAsNumber() const;
    // Messages of the folder matching the filters (nullopt: no filter); nullopt when the count failed
    // (logged), never a number standing for a failure.
    std::optional<qint64> messageCountWithFlaggedState(std::optional<bool> flagged,
                                                       std::optional<bool> read) const;

    // Deletes the folder's synced items (contacts, server messages, calendar items) from its context.
    void purgeAllSyncedContent();
    void prepareForDeletion() override;

    // ---- Settings export and import ----
    static QStringList
    folderPathsWithAutoRefreshOnForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // The path of every folder of the account, as the two above name them.
    static QStringList folderPathsForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static void
    setFolderRefreshOnForFoldersFromFolderPathArray(const QStringList& paths,
                                                    const std::shared_ptr<TKExchangeAccount>& account);
};

using FolderPtr = std::shared_ptr<Folder>;
