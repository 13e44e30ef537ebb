// Store migration: a mail store written by an older release (its metadata names the model versions
// it was written with, "2.5" to "2.9") is brought up to the current model before anything uses it.
//
// - The older releases record their model version identifiers in the store's metadata table under
//   "versionIdentifiers" (comma-separated). A store that carries them needs this migration; a store of
//   this release (no such entry) is brought up to date by the coordinator itself when it is opened.
// - The migration attaches the store to the shared stack's coordinator (which brings the schema up),
//   fixes up what the schema change alone cannot carry over in a worker context and saves once, then
//   drops the entry. Unsupported versions, a store that cannot be attached and a failed save all end
//   the same way: the store is closed, the store file (with its -wal, -shm and -journal files), the
//   attachment folders and the outbox ("MailCompose") are moved to a dated folder under
//   Documents/"Recovery" (nothing is deleted: unsent mail and the old data stay on disk), an empty
//   store takes the store's place and the scheduled notifications are cancelled.
// - The management wipe uses removeFilesFromUnsupportedUpgradeAndDeleteDatabaseWithStoreURL, which
//   deletes instead.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarItem;
class TKExchangeAccount;

class MigrationManager {
public:
    enum MigrationStatus : int {
        MigrationStatusSucceeded = 0,
        MigrationStatusAddStoreFailed = 1,
        MigrationStatusSaveFailed = 2,
        MigrationStatusUnsupportedVersion = 3,
    };
    static constexpr auto kVersionIdentifiersKey = u"versionIdentifiers";
    static constexpr auto kRecoveryFolderName = u"Recovery";
    static constexpr auto kOmbrelServiceName = u"kServiceNameOmbrel";

    struct StoreMetadata {
        QString modelName;
        qint64 modelVersion = 0;
        // The older release's model version identifiers (empty for a store of this release).
        QSet<QString> versionIdentifiers;
    };

    // The metadata of the store file (read-only); nothing for a missing or unreadable file.
    static std::optional<StoreMetadata> metadataForStoreAtPath(const QString& path,
                                                               fnd::Error* error = nullptr);
    // Whether the shared stack's store was written by an older release.
    static bool isDatabaseMigrationRequired();
    static bool isSupportedSourceVersion(const QSet<QString>& versionIdentifiers);

    // Runs the migration on the global default queue; the completion runs on the main queue when all
    // is done, whatever the outcome (`storeRecreated` first when the store had to be made anew).
    static void asyncMigrateDatabaseSchemaToCurrentVersionWithCompletionBlock(fnd::Block completion,
                                                                              fnd::Block storeRecreated);
    // The migration itself, on the calling thread; answers the status (the completion step is not run).
    static MigrationStatus migrateDatabaseSchemaToCurrentVersion();
    // Status 0: the completion on the main queue. Else: the files to the recovery folder, an empty
    // store, then on the main queue `storeRecreated` (the shell cancels the old store's notifications)
    // and the completion.
    static void completeMigrationWithMigrationStatus(MigrationStatus status, const QString& storePath,
                                                     fnd::Block completion, fnd::Block storeRecreated);

    // Closes the shared stack's store (contexts and coordinator let go) so that its files can move.
    static void closeStore();
    // A new, empty store at the path on a new coordinator of the shared stack.
    static void recreateDatabaseWithStoreURL(const QString& storePath);
    // Removes the store file with its -wal, -shm and -journal files.
    static void removeStoreAtURL(const QString& storePath);
    // The management wipe: closes and deletes the store, the attachment folders and the outbox.
    static void removeFilesFromUnsupportedUpgradeAndDeleteDatabaseWithStoreURL(const QString& storePath);
    // After a failed migration: closes the store and moves its files, the attachment folders and the
    // outbox into a new dated recovery folder, answered (empty when nothing could be moved).
    static QString moveFilesFromFailedUpgradeToRecoveryFolderWithStoreURL(const QString& storePath);
    static void removeFMDFolderCreatedByOlderOmbrel();

    // The fix-ups of the data by source version (the context is saved by the caller).
    static void updateDatabaseFieldsWithManagedObjectContext(const store::ManagedObjectContextPtr& context,
                                                             const QSet<QString>& sourceVersionIdentifiers);
    static void
    migrateCalendarWorkWeekStartsSettingForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                   const QSet<QString>& sourceVersionIdentifiers);
    static void
    removeInvalidDeletedMessageItemMarkersForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static void removeAS16SupportForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                            const QSet<QString>& sourceVersionIdentifiers);
    // Releases up to "2.7": each calendar item's notes body (itemBody) becomes a copy in meetingNotes
    // and itemBody is cleared.
    static void
    migrateCalendarNotesFromLegacyBodyItemInContext(const store::ManagedObjectContextPtr& context,
                                                    const QSet<QString>& sourceVersionIdentifiers);
    // The calendar items whose itemBody is set; nothing when the fetch fails (logged).
    static std::optional<std::vector<std::shared_ptr<CalendarItem>>>
    fetchCalendarItemsWithBodyItemInContext(const store::ManagedObjectContextPtr& context);
    static void
    migrateDeprecatedLocationStringToMeetingLocationInContext(const store::ManagedObjectContextPtr& context,
                                                              const QSet<QString>& sourceVersionIdentifiers);

    // Removes every occurrence of the items from a comma-separated list, keeping the rest in order.
    static QString removingItemsFromCommaSeparatedList(const QString& list, const QStringList& items);
};
