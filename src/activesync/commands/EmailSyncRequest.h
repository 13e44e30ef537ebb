// The Sync collection of one mail folder: folder, sync key, the options that say how the server
// sends mail (time window, body format and size, S/MIME, rights management) and the commands that
// carry the user's own changes (read and unread marks, follow-up flags set and cleared, deletes).
//
// What is written depends on the protocol version (a double: 2.5, 12.0, 12.1, 14.0, 14.1, 16.0,
// 16.1). A folder whose sync key is "0" gets only its SyncKey and CollectionId. Below 12.0 the flag
// changes are not written, but they still count in clientChangeCount().
#pragma once

#include "activesync/commands/FlagForFollowup.h"
#include "activesync/commands/FolderClientChanges.h"
#include "activesync/commands/SyncRequestProtocol.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <optional>

class EmailSyncRequest : public SyncRequestProtocol {
public:
    EmailSyncRequest(SyncRequestFolder folder, const EmailFolderClientChanges& changes);
    EmailSyncRequest(SyncRequestFolder folder, QStringList markedAsReadServerIds,
                     QStringList markedAsUnreadServerIds, QList<FlagForFollowup> flaggedForFollowupItems,
                     QStringList flagClearedItemIds, QStringList deletedItemIds);

    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }

    const QStringList& markedAsReadServerIds() const { return markedAsReadServerIds_; }
    const QStringList& markedAsUnreadServerIds() const { return markedAsUnreadServerIds_; }
    const QList<FlagForFollowup>& flaggedForFollowupItemIds() const { return flaggedForFollowupItemIds_; }
    const QStringList& flagClearedItemIds() const { return flagClearedItemIds_; }
    const QStringList& deletedItemIds() const { return deletedItemIds_; }

    // 1 asks for plain-text bodies, any other value for HTML.
    qint32 emailFormat() const { return emailFormat_; }
    void setEmailFormat(qint32 format) { emailFormat_ = format; }
    // Body size limit in bytes; none for no limit.
    std::optional<qint64> truncationSize() const { return truncationSize_; }
    void setTruncationSize(std::optional<qint64> size) { truncationSize_ = size; }
    bool irmEnabled() const { return irmEnabled_; }
    void setIrmEnabled(bool enabled) { irmEnabled_ = enabled; }
    bool sMimeEnabled() const { return sMimeEnabled_; }
    void setSMimeEnabled(bool enabled) { sMimeEnabled_ = enabled; }

    quint64 clientChangeCount() const override;
    QByteArray serializeRequest(double version) const override;
    void serializeCollectionForVersion(Serializer& serializer, double version) const override;
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override;

    // The Commands element, when there is something to send at this version.
    void addLocalChangesToSyncRequestSerializerEasProtocolVersion(Serializer& serializer,
                                                                  double version) const;
    void addMarkedAsReadItemsToSerializer(Serializer& serializer) const;
    void addMarkedAsUnreadItemsToSerializer(Serializer& serializer) const;
    void addFlagForFollowUpItemsToSerializer(Serializer& serializer) const;
    void addClearFlagsToSerializer(Serializer& serializer) const;
    void addDeletedItemsToSerializer(Serializer& serializer) const;

    // The MIMETruncation code sent below 12.0 for a body size limit: the smallest code whose size
    // holds the limit (0 for 0 bytes, 1 for up to 4096, ... 7 for up to 102400), 8 (no truncation)
    // beyond.
    static qint64 mimeTruncationCodeForSize(qint64 bytes);

private:
    SyncRequestFolder folder_;
    QStringList markedAsReadServerIds_;
    QStringList markedAsUnreadServerIds_;
    QList<FlagForFollowup> flaggedForFollowupItemIds_;
    QStringList flagClearedItemIds_;
    QStringList deletedItemIds_;
    qint32 emailFormat_ = 0;
    std::optional<qint64> truncationSize_;
    bool irmEnabled_ = false;
    bool sMimeEnabled_ = false;
};
