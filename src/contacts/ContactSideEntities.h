// The small rows around a contact: its categories, children and picture (each lives only while a
// contact points to it: a row whose contact is nil deletes itself when its context saves), and the
// tombstone of a contact deleted on the device that the server still holds.
#pragma once

#include "store/_ManagedObjectContactCategory.h"
#include "store/_ManagedObjectContactChild.h"
#include "store/_ManagedObjectContactPicture.h"
#include "store/_ManagedObjectDeletedContact.h"

class Folder;

class ManagedObjectContactCategory : public _ManagedObjectContactCategory {
public:
    using _ManagedObjectContactCategory::_ManagedObjectContactCategory;

    // A new row with the name, not linked to a contact: the caller adds it to one.
    static std::shared_ptr<ManagedObjectContactCategory>
    createWithCategoryName(const QString& name, const store::ManagedObjectContextPtr& context);
    void willSave() override;
};

class ManagedObjectContactChild : public _ManagedObjectContactChild {
public:
    using _ManagedObjectContactChild::_ManagedObjectContactChild;

    static std::shared_ptr<ManagedObjectContactChild>
    createWithName(const QString& name, const store::ManagedObjectContextPtr& context);
    void willSave() override;
};

class ManagedObjectContactPicture : public _ManagedObjectContactPicture {
public:
    using _ManagedObjectContactPicture::_ManagedObjectContactPicture;

    // A new row whose data is the image redrawn 64 points wide as PNG (nil data for no image).
    static std::shared_ptr<ManagedObjectContactPicture>
    insertWithData(const QByteArray& data, const store::ManagedObjectContextPtr& context);
    void willSave() override;
};

class ManagedObjectDeletedContact : public _ManagedObjectDeletedContact {
public:
    using _ManagedObjectDeletedContact::_ManagedObjectDeletedContact;

    // A tombstone in the account's context, unsaved.
    static std::shared_ptr<ManagedObjectDeletedContact>
    insertForContactServerId(const QString& serverId, const QString& folderId,
                             const std::shared_ptr<TKExchangeAccount>& account);
    // The server ids of the account's tombstones of that folder, in no defined order; nullopt when
    // the fetch failed.
    static std::optional<QStringList>
    deletedContactServerIdsWithAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                       const QString& folderId,
                                       const store::ManagedObjectContextPtr& context);
    // Every tombstone of the account, in the account's context.
    static std::optional<std::vector<std::shared_ptr<ManagedObjectDeletedContact>>>
    deletedContactsWithAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // Deletes (unsaved) the tombstones of the folder's account whose server id is in the list,
    // whatever folder id they carry.
    static void deleteDeletedContactRecordsWithServerIds(const QStringList& serverIds,
                                                         const std::shared_ptr<Folder>& folder);
};
