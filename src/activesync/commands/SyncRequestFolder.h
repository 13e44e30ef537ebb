// The values of a folder that a Sync request reads while writing the folder's collection: the
// part of the engine's folder description (ActiveSyncMailboxFolder) that the request builders use.
#pragma once

#include <QtCore/QString>
#include <optional>

struct SyncRequestFolder {
    // FolderSync folder types the builders look at.
    static constexpr qint64 kTypeDeletedItems = 4;
    static constexpr qint64 kTypeDefaultCalendar = 8;

    QString serverId;
    QString syncKey = QStringLiteral("0");
    QString filter = QStringLiteral("-2");
    // The window size; none for no WindowSize element.
    std::optional<qint64> itemCountWindowSize;
    qint64 type = 0;

    bool isTrashMailbox() const { return type == kTypeDeletedItems; }
    // The Sync class name of the folder type: "Calendar" for 8 and 13, "Contacts" for 9 and 14,
    // "Email" for every other type.
    QString collectionName() const;
};
