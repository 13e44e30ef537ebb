#include "app/migration/MigrationManager.h"

#include "calendar/CalendarItem.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingException.h"
#include "calendar/MeetingLocation.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileManagerAttachments.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList kSupportedSourceVersions = {u"2.5"_s, u"2.6"_s, u"2.7"_s, u"2.8"_s, u"2.9"_s};
const QStringList kStoreSideFileSuffixes = {u"-wal"_s, u"-shm"_s, u"-journal"_s};
const QString kOutboxFolder = u"MailCompose"_s;
const QString kFmdFolder = u"fmd"_s;
// The vault's "no such item": nothing to remove.
constexpr qint64 kItemNotFound = -25300;

bool containsAny(const QSet<QString>& identifiers, const QStringList& versions) {
    for (const QString& version : versions)
        if (identifiers.contains(version))
            return true;
    return false;
}

QString documentsPath(const QString& name) {
    return QDir(fnd::Paths::documentsDirectory()).filePath(name);
}

// The folders that go with the store: the attachment store, its plain copies and the outbox.
QStringList storeCompanionFolders() {
    return {documentsPath(FileManagerAttachments::kMailAttachmentsDirectory),
            documentsPath(FileManagerAttachments::kUnobfuscatedAttachmentsDirectory),
            documentsPath(kOutboxFolder)};
}

void logFetchFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.userInfo(), error.domain(), static_cast<long>(error.code()));
}

void logMigrationSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.userInfo(), error.domain(), static_cast<long>(error.code()));
}

// Drops the older release's version entry, so that the store is not migrated again.
fnd::Status clearVersionIdentifiers(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fnd::Error(u"com.vesquor.migration"_s, 1);
    }
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "DELETE FROM _store_metadata WHERE key = ?", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray key = QString::fromUtf16(MigrationManager::kVersionIdentifiersKey).toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        return fnd::Error(u"com.vesquor.migration"_s, 2);
    return {};
}

template <typename T>
std::vector<std::shared_ptr<T>> fetchAll(const store::ManagedObjectContextPtr& context, const QString& entity,
                                         const QString& prefix) {
    std::vector<std::shared_ptr<T>> result;
    auto request = store::FetchRequest::withEntityName(entity);
    request.includesSubentities = false;
    auto fetched = context->executeFetchRequest(request);
    if (!fetched) {
        logFetchFailure(fetched.error());
        return result;
    }
    for (const auto& object : *fetched)
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            result.push_back(std::move(typed));
    (void)prefix;
    return result;
}

// Gives each item with a location text a structured location made from it.
template <typename T>
void migrateLocations(const store::ManagedObjectContextPtr& context, const QString& entity) {
    for (const auto& item : fetchAll<T>(context, entity, entity)) {
        const QString location = item->location();
        if (location.isEmpty())
            continue;
        item->setMeetingLocation(MeetingLocation::createMeetingLocationFromLocationString(location, context));
        item->setLocation(QString());
    }
}

} // namespace

std::optional<MigrationManager::StoreMetadata> MigrationManager::metadataForStoreAtPath(const QString& path,
                                                                                        fnd::Error* error) {
    if (!QFileInfo(path).isFile()) {
        fnd::setError(error, fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), 260));
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close(db);
        fnd::setError(error, fnd::Error(u"com.vesquor.sqlite"_s, opened));
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 30000);
    StoreMetadata metadata;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM _store_metadata", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            break;
        const QString key =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const QString value =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        if (key == u"model")
            metadata.modelName = value;
        else if (key == QString::fromUtf16(kVersionIdentifiersKey))
            for (const QString& identifier : value.split(u',', Qt::SkipEmptyParts))
                metadata.versionIdentifiers.insert(identifier.trimmed());
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        fnd::setError(error, fnd::Error(u"com.vesquor.sqlite"_s, rc));
        sqlite3_close(db);
        return std::nullopt;
    }
    statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        metadata.modelVersion = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return metadata;
}

bool MigrationManager::isDatabaseMigrationRequired() {
    const auto stack = StoreStack::sharedInstance();
    const QString path = stack->storePath();
    TVN_LOG(TVNLOG_INFO, u"Calling metadataForPersistentStoreOfType or URL %@", path);
    fnd::Error error;
    const auto metadata = metadataForStoreAtPath(path, &error);
    bool required = false;
    if (metadata) {
        TVN_LOG(TVNLOG_INFO, u"metadataForPersistentStoreOfType returned source metadata for storeUrl=%@",
                path);
        const auto model = stack->managedObjectModel();
        required = model && metadata->modelName == model->name() && !metadata->versionIdentifiers.isEmpty();
    } else {
        TVN_LOG(TVNLOG_INFO,
                u"metadataForPersistentStoreOfType returned no source metadata for storeUrl=%@. "
                u"Error.domain=%@,error.code=%ld",
                path, error.domain(), static_cast<long>(error.code()));
    }
    TVN_LOG(TVNLOG_INFO, u"Migration needed=%d", required ? 1 : 0);
    return required;
}

bool MigrationManager::isSupportedSourceVersion(const QSet<QString>& versionIdentifiers) {
    return containsAny(versionIdentifiers, kSupportedSourceVersions);
}

void MigrationManager::asyncMigrateDatabaseSchemaToCurrentVersionWithCompletionBlock(
    fnd::Block completion, fnd::Block storeRecreated) {
    fnd::DispatchQueue::global(fnd::DispatchQoS::Default)
        ->async([completion = std::move(completion), storeRecreated = std::move(storeRecreated)]() mutable {
            const MigrationStatus status = migrateDatabaseSchemaToCurrentVersion();
            completeMigrationWithMigrationStatus(status, StoreStack::sharedInstance()->storePath(),
                                                 std::move(completion), std::move(storeRecreated));
        });
}

MigrationManager::MigrationStatus MigrationManager::migrateDatabaseSchemaToCurrentVersion() {
    const auto stack = StoreStack::sharedInstance();
    const QString path = stack->storePath();
    const auto metadata = metadataForStoreAtPath(path);
    const QSet<QString> identifiers = metadata ? metadata->versionIdentifiers : QSet<QString>();
    if (!isSupportedSourceVersion(identifiers)) {
        TVN_LOG(TVNLOG_INFO,
                u"Can't support migration path to current database schema - recreating new instance "
                u"of database that will be empty");
        return MigrationStatusUnsupportedVersion;
    }
    QStringList sorted(identifiers.cbegin(), identifiers.cend());
    sorted.sort();
    TVN_LOG(TVNLOG_INFO,
            u"Starting migration by adding persistent store  "
            u"-sourceMetadata[NSStoreModelVersionIdentifiersKey]=%@",
            sorted.join(u","_s));
    auto coordinator = stack->persistentStoreCoordinator();
    fnd::Status added = coordinator
                            ? fnd::Status()
                            : fnd::Status(fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), 134100));
    if (added && !coordinator->hasPersistentStore())
        added = coordinator->addPersistentStore(
            path, PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions());
    if (!added) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"addPersistentStoreWithType failed with error.domain=%@, error.code=%ld, recreating database",
            added.error().domain(), static_cast<long>(added.error().code()));
        return MigrationStatusAddStoreFailed;
    }
    TVN_LOG(TVNLOG_INFO,
            u"Migration - database schema successfully migrated - now migrating specific fields inside "
            u"database on background thread");
    fnd::Status saved;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        updateDatabaseFieldsWithManagedObjectContext(context, identifiers);
        saved = context->save();
    }
    if (saved)
        saved = clearVersionIdentifiers(path);
    if (!saved) {
        logMigrationSaveFailure(saved.error());
        TVN_LOG(TVNLOG_INFO, u"Recreating DB after migration failure");
        return MigrationStatusSaveFailed;
    }
    TVN_LOG(TVNLOG_INFO, u"Migrating DB succesful");
    return MigrationStatusSucceeded;
}

void MigrationManager::completeMigrationWithMigrationStatus(MigrationStatus status, const QString& storePath,
                                                            fnd::Block completion,
                                                            fnd::Block storeRecreated) {
    removeFMDFolderCreatedByOlderOmbrel();
    if (status == MigrationStatusSucceeded) {
        fnd::DispatchQueue::main()->async(std::move(completion));
        return;
    }
    moveFilesFromFailedUpgradeToRecoveryFolderWithStoreURL(storePath);
    recreateDatabaseWithStoreURL(storePath);
    fnd::DispatchQueue::main()->async(
        [completion = std::move(completion), storeRecreated = std::move(storeRecreated)] {
            if (storeRecreated)
                storeRecreated();
            if (completion)
                completion();
        });
}

void MigrationManager::closeStore() {
    const auto stack = StoreStack::sharedInstance();
    stack->unregisterForSaveMerges();
    stack->setManagedObjectContext(nullptr);
    stack->setPersistentStoreCoordinator(nullptr);
}

void MigrationManager::recreateDatabaseWithStoreURL(const QString& storePath) {
    const auto stack = StoreStack::sharedInstance();
    auto model = stack->managedObjectModel();
    auto coordinator = model ? store::PersistentStoreCoordinator::create(model) : nullptr;
    fnd::Status status = coordinator
                             ? fnd::FileManager::createDirectory(QFileInfo(storePath).absolutePath())
                             : fnd::Status(fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), 134140));
    if (status)
        status = coordinator->addPersistentStore(
            storePath, PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions());
    if (!status) {
        TVN_LOG(TVNLOG_ERROR, u"Error occured during adding store with error.domain=%@ and error.code = %ld",
                status.error().domain(), static_cast<long>(status.error().code()));
        return;
    }
    stack->setManagedObjectContext(nullptr);
    stack->setPersistentStoreCoordinator(coordinator);
}

void MigrationManager::removeStoreAtURL(const QString& storePath) {
    QStringList files{storePath};
    for (const QString& suffix : kStoreSideFileSuffixes)
        files << storePath + suffix;
    for (const QString& file : files) {
        if (!QFileInfo::exists(file))
            continue;
        if (const fnd::Status removed = fnd::FileManager::removeItem(file); !removed)
            TVN_LOG(TVNLOG_ERROR, u"Error in removing store with error.domain=%@ and error.code=%ld",
                    removed.error().domain(), static_cast<long>(removed.error().code()));
    }
}

void MigrationManager::removeFilesFromUnsupportedUpgradeAndDeleteDatabaseWithStoreURL(
    const QString& storePath) {
    closeStore();
    removeStoreAtURL(storePath);
    for (const QString& folder : storeCompanionFolders())
        if (QFileInfo::exists(folder))
            (void)fnd::FileManager::removeItem(folder);
}

QString MigrationManager::moveFilesFromFailedUpgradeToRecoveryFolderWithStoreURL(const QString& storePath) {
    closeStore();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HHmmss'Z'"_s);
    QString folder = QDir(documentsPath(QString::fromUtf16(kRecoveryFolderName))).filePath(stamp);
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = QDir(documentsPath(QString::fromUtf16(kRecoveryFolderName)))
                     .filePath(u"%1-%2"_s.arg(stamp).arg(n));
    if (const fnd::Status made = fnd::FileManager::createDirectory(folder); !made) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"Could not create the recovery folder %@ (error.domain=%@, error.code=%ld); removing the store",
            folder, made.error().domain(), static_cast<long>(made.error().code()));
        removeStoreAtURL(storePath);
        return {};
    }
    QStringList items{storePath};
    for (const QString& suffix : kStoreSideFileSuffixes)
        items << storePath + suffix;
    items << storeCompanionFolders();
    for (const QString& item : items) {
        if (!QFileInfo::exists(item))
            continue;
        const QString target = QDir(folder).filePath(QFileInfo(item).fileName());
        if (const fnd::Status moved = fnd::FileManager::moveItem(item, target); !moved) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Could not move %@ to the recovery folder (error.domain=%@, error.code=%ld); removing it",
                QFileInfo(item).fileName(), moved.error().domain(), static_cast<long>(moved.error().code()));
            (void)fnd::FileManager::removeItem(item);
        }
    }
    TVN_LOG(TVNLOG_INFO, u"The store of the failed upgrade and its files were moved to %@", folder);
    return folder;
}

void MigrationManager::removeFMDFolderCreatedByOlderOmbrel() {
    const QString folder = documentsPath(kFmdFolder);
    if (QFileInfo::exists(folder))
        (void)fnd::FileManager::removeItem(folder);
}

void MigrationManager::updateDatabaseFieldsWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context, const QSet<QString>& sourceVersionIdentifiers) {
    QStringList sorted(sourceVersionIdentifiers.cbegin(), sourceVersionIdentifiers.cend());
    sorted.sort();
    const QString versions = sorted.join(u","_s);
    const auto accounts = TKExchangeAccount::allAccountsInManagedObjectContext(context);
    if (!accounts || accounts->empty())
        TVN_LOG(TVNLOG_INFO, u"Migration - NO TKExchangeAccount to migrate, sourceVersionIdentifiers=%@",
                versions);
    for (const auto& account : accounts.value_or(std::vector<std::shared_ptr<TKExchangeAccount>>())) {
        TVN_LOG(TVNLOG_INFO,
                u"Migration - Found ExchangeAccount entry to migrate - sourceVersionIdentifiers=%@",
                versions);
        migrateCalendarWorkWeekStartsSettingForAccount(account, sourceVersionIdentifiers);
        removeInvalidDeletedMessageItemMarkersForAccount(account);
        fnd::Error error;
        if (!SecureCredentialManager::coreRemoveSecureCredentialForServiceName(
                QString::fromUtf16(kOmbrelServiceName), account->accountId(), &error) &&
            error.code() != 0)
            TVN_LOG(
                TVNLOG_ERROR,
                u"Failed to remove ombrel password from App Vault with error.domain=%@ and error.code=%ld "
                u"error.userInfo=%@",
                error.domain(), static_cast<long>(error.code()), error.userInfo());
        removeAS16SupportForAccount(account, sourceVersionIdentifiers);
    }
    migrateCalendarNotesFromLegacyBodyItemInContext(context, sourceVersionIdentifiers);
    migrateDeprecatedLocationStringToMeetingLocationInContext(context, sourceVersionIdentifiers);
    TVN_LOG(TVNLOG_INFO, u"Migration - migration of database fields complete");
}

void MigrationManager::migrateCalendarWorkWeekStartsSettingForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const QSet<QString>& sourceVersionIdentifiers) {
    if (sourceVersionIdentifiers.contains(u"2.5"_s))
        account->setPrimitiveCalendarWorkWeekStartsOnDayValue(2);
}

void MigrationManager::removeInvalidDeletedMessageItemMarkersForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    std::vector<std::shared_ptr<ManagedObjectDeletedMessage>> invalid;
    for (const auto& marker : account->inverseDeletedMessage())
        if (marker->messageId().isEmpty() || marker->folderId().isEmpty())
            invalid.push_back(marker);
    const auto context = account->managedObjectContext();
    for (const auto& marker : invalid)
        context->deleteObject(marker);
}

QString MigrationManager::removingItemsFromCommaSeparatedList(const QString& list, const QStringList& items) {
    QStringList kept;
    for (const QString& entry : list.split(u','))
        if (!items.contains(entry))
            kept << entry;
    return kept.join(u',');
}

void MigrationManager::removeAS16SupportForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                   const QSet<QString>& sourceVersionIdentifiers) {
    if (!containsAny(sourceVersionIdentifiers, {u"2.5"_s, u"2.6"_s, u"2.7"_s, u"2.8"_s}))
        return;
    if (!account->supportedCommands().isEmpty())
        account->setSupportedCommands(
            removingItemsFromCommaSeparatedList(account->supportedCommands(), {u"Find"_s}));
    if (!account->supportedServerVersions().isEmpty())
        account->setSupportedServerVersions(
            removingItemsFromCommaSeparatedList(account->supportedServerVersions(), {u"16.0"_s, u"16.1"_s}));
}

std::optional<std::vector<std::shared_ptr<CalendarItem>>>
MigrationManager::fetchCalendarItemsWithBodyItemInContext(const store::ManagedObjectContextPtr& context) {
    auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = store::key(_CalendarItemRelationships::itemBody).isNotNil();
    auto fetched = context->executeFetchRequest(request);
    if (!fetched) {
        logFetchFailure(fetched.error());
        return std::nullopt;
    }
    std::vector<std::shared_ptr<CalendarItem>> items;
    for (const auto& object : *fetched)
        if (auto item = std::dynamic_pointer_cast<CalendarItem>(object))
            items.push_back(std::move(item));
    return items;
}

void MigrationManager::migrateCalendarNotesFromLegacyBodyItemInContext(
    const store::ManagedObjectContextPtr& context, const QSet<QString>& sourceVersionIdentifiers) {
    if (!containsAny(sourceVersionIdentifiers, {u"2.5"_s, u"2.6"_s, u"2.7"_s}))
        return;
    const auto items = fetchCalendarItemsWithBodyItemInContext(context);
    for (const auto& item : items.value_or(std::vector<std::shared_ptr<CalendarItem>>())) {
        const auto body = item->itemBody();
        if (!body)
            continue;
        item->setMeetingNotes(body->copyInContext(context));
        item->setItemBody(nullptr);
    }
}

void MigrationManager::migrateDeprecatedLocationStringToMeetingLocationInContext(
    const store::ManagedObjectContextPtr& context, const QSet<QString>& sourceVersionIdentifiers) {
    if (!containsAny(sourceVersionIdentifiers, {u"2.5"_s, u"2.6"_s, u"2.7"_s, u"2.8"_s}))
        return;
    migrateLocations<CalendarItem>(context, u"CalendarItem"_s);
    migrateLocations<MeetingException>(context, u"MeetingException"_s);
    migrateLocations<EmailMeetingRequestItem>(context, u"EmailMeetingRequestItem"_s);
}
