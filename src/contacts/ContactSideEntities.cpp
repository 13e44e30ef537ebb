/*
 * Creates, looks up and removes the rows that accompany a contact, always inside a managed object
 * context and without saving it. Category, child and picture rows share one life cycle: a factory
 * inserts them unlinked, the caller attaches them to a contact, and willSave drops those that have
 * none. Tombstones define no such hook here; they are tied to an account and stay until
 * deleteDeletedContactRecordsWithServerIds or other code deletes them.
 */
#include "contacts/ContactSideEntities.h"

#include "contacts/ContactImages.h"
#include "contacts/ManagedObjectContact.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

namespace {
// A row whose contact is gone (and that is not being deleted already) deletes itself.
void deleteWhenOrphaned(ManagedObject& row, bool hasContact) {
    // The isDeleted test keeps a row that is already on its way out from being deleted a second
    // time during the save.
    if (hasContact || row.isDeleted())
        return;
    // shared_from_this requires that the row is already owned by a shared_ptr. A row without a
    // context is left alone.
    if (const auto context = row.managedObjectContext())
        context->deleteObject(row.shared_from_this());
}
} // namespace

std::shared_ptr<ManagedObjectContactCategory>
ManagedObjectContactCategory::createWithCategoryName(const QString& name,
                                                     const ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (row)
        row->setCategory(name);
    return row;
}

void ManagedObjectContactCategory::willSave() {
    // The check runs at every save, so a new row must be linked to its contact before the context
    // is saved or it is lost. The generated base class gets its turn afterwards.
    deleteWhenOrphaned(*this, inverseContact() != nullptr);
    _ManagedObjectContactCategory::willSave();
}

std::shared_ptr<ManagedObjectContactChild>
ManagedObjectContactChild::createWithName(const QString& name, const ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (row)
        row->setName(name);
    return row;
}

void ManagedObjectContactChild::willSave() {
    deleteWhenOrphaned(*this, inverseContact() != nullptr);
    _ManagedObjectContactChild::willSave();
}

std::shared_ptr<ManagedObjectContactPicture>
ManagedObjectContactPicture::insertWithData(const QByteArray& data, const ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    // When no scaled image can be made, the row is still created, with empty data. A non-null
    // result therefore does not prove that there is a picture.
    if (row)
        row->setData(ContactImages::scaledContactImageFromImageData(data).value_or(QByteArray()));
    return row;
}

void ManagedObjectContactPicture::willSave() {
    deleteWhenOrphaned(*this, inverseContact() != nullptr);
    _ManagedObjectContactPicture::willSave();
}

std::shared_ptr<ManagedObjectDeletedContact>
ManagedObjectDeletedContact::insertForContactServerId(const QString& serverId, const QString& folderId,
                                                      const std::shared_ptr<TKExchangeAccount>& account) {
    // The account supplies the context, so without one there is nowhere to insert the row.
    if (!account)
        return nullptr;
    auto tombstone = insertInManagedObjectContext(account->managedObjectContext());
    if (!tombstone)
        return nullptr;
    tombstone->setServerId(serverId);
    tombstone->setFolderId(folderId);
    tombstone->setExchangeAccount(account);
    return tombstone;
}

std::optional<QStringList> ManagedObjectDeletedContact::deletedContactServerIdsWithAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const QString& folderId,
    const ManagedObjectContextPtr& context) {
    // nullopt means that the question could not be answered, while an empty list means that the
    // folder has no tombstones. Callers should keep the two apart.
    if (!context)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_ManagedObjectDeletedContactAttributes::folderId) == folderId &&
                        key(_ManagedObjectDeletedContactRelationships::exchangeAccount) == account;
    auto rows = context->fetch<ManagedObjectDeletedContact>(request);
    if (!rows)
        return std::nullopt;
    QStringList ids;
    for (const auto& row : *rows)
        ids << row->serverId();
    return ids;
}

std::optional<std::vector<std::shared_ptr<ManagedObjectDeletedContact>>>
ManagedObjectDeletedContact::deletedContactsWithAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    // The account is dereferenced for its context below, so this check has to come first.
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_ManagedObjectDeletedContactRelationships::exchangeAccount) == account;
    auto rows = account->managedObjectContext()->fetch<ManagedObjectDeletedContact>(request);
    if (!rows)
        return std::nullopt;
    return std::move(*rows);
}

void ManagedObjectDeletedContact::deleteDeletedContactRecordsWithServerIds(
    const QStringList& serverIds, const std::shared_ptr<Folder>& folder) {
    // An empty id list can match nothing, so the fetch is skipped.
    if (!folder || serverIds.isEmpty())
        return;
    const auto context = folder->managedObjectContext();
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate =
        key(_ManagedObjectDeletedContactRelationships::exchangeAccount) == folder->exchangeAccount() &&
        key(_ManagedObjectDeletedContactAttributes::serverId).in(serverIds);
    // A failed fetch leaves the tombstones in place, and the caller is not told.
    const auto rows = StoreLog::fetch<ManagedObjectDeletedContact>(context, request);
    if (!rows)
        return;
    for (const auto& row : *rows)
        context->deleteObject(row);
}
