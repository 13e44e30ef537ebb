// One server folder as a Sync request needs it: server id, parent, name, folder type, sync key,
// filter and window size; and the tables that turn a folder type into a Sync class name, a content
// category and a log name.
#pragma once

#include "activesync/commands/SyncRequestFolder.h"

#include <QtCore/QString>
#include <optional>

class ActiveSyncMailboxFolder {
public:
    // A null sync key is "0", a null filter "-2"; the window size is kept as given.
    ActiveSyncMailboxFolder(QString serverId, QString parentId, QString displayName, qint64 type,
                            QString syncKey, QString filter, std::optional<qint64> windowSize);

    const QString& serverId() const { return serverId_; }
    const QString& parentId() const { return parentId_; }
    const QString& displayName() const { return displayName_; }
    qint64 type() const { return type_; }
    const QString& syncKey() const { return syncKey_; }
    void setSyncKey(const QString& value) { syncKey_ = value; }
    const QString& filter() const { return filter_; }
    void setFilter(const QString& value) { filter_ = value; }
    const std::optional<qint64>& itemCountWindowSize() const { return itemCountWindowSize_; }
    void setItemCountWindowSize(std::optional<qint64> value) { itemCountWindowSize_ = value; }
    quint64 syncPriority() const { return syncPriority_; }
    void setSyncPriority(quint64 value) { syncPriority_ = value; }

    // Type 4 (Default Deleted Items).
    bool isTrashMailbox() const { return type_ == 4; }
    // The Sync class of the folder: "Calendar", "Contacts" or "Email".
    QString collectionName() const { return mapTypeToClassname(type_); }
    // The values the Sync request builders read.
    SyncRequestFolder syncRequestFolder() const;

    static QString mapTypeToClassname(qint64 type);
    // 0 mail, 1 contacts, 2 notes, 3 tasks, 4 calendar, 5 journal, 6 other, 7 recipient cache.
    static qint64 getFolderTopLevelType(qint64 type);
    static QString folderTypeAsString(qint64 type);

private:
    QString serverId_;
    QString parentId_;
    QString displayName_;
    qint64 type_;
    QString syncKey_;
    QString filter_;
    std::optional<qint64> itemCountWindowSize_;
    quint64 syncPriority_ = 1;
};
