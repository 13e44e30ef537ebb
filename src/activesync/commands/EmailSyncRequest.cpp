#include "activesync/commands/EmailSyncRequest.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

namespace {
constexpr double kVersion12_0 = 12.0;
constexpr double kVersion12_1 = 12.1;
constexpr double kVersion14_1 = 14.1;
} // namespace

EmailSyncRequest::EmailSyncRequest(SyncRequestFolder folder, const EmailFolderClientChanges& changes)
    : EmailSyncRequest(std::move(folder), changes.markedAsReadServerIds(), changes.markedAsUnreadServerIds(),
                       changes.flagForFollowupServerIds(), changes.flagClearedServerIds(),
                       changes.deletedServerIds()) {}

EmailSyncRequest::EmailSyncRequest(SyncRequestFolder folder, QStringList markedAsReadServerIds,
                                   QStringList markedAsUnreadServerIds,
                                   QList<FlagForFollowup> flaggedForFollowupItems,
                                   QStringList flagClearedItemIds, QStringList deletedItemIds)
    : folder_(std::move(folder))
    , markedAsReadServerIds_(std::move(markedAsReadServerIds))
    , markedAsUnreadServerIds_(std::move(markedAsUnreadServerIds))
    , flaggedForFollowupItemIds_(std::move(flaggedForFollowupItems))
    , flagClearedItemIds_(std::move(flagClearedItemIds))
    , deletedItemIds_(std::move(deletedItemIds)) {}

quint64 EmailSyncRequest::clientChangeCount() const {
    return static_cast<quint64>(markedAsReadServerIds_.size() + markedAsUnreadServerIds_.size() +
                                flaggedForFollowupItemIds_.size() + flagClearedItemIds_.size() +
                                deletedItemIds_.size());
}

QByteArray EmailSyncRequest::serializeRequest(double version) const {
    Serializer serializer;
    serializer.startTag(astag::SyncSync);
    serializer.startTag(astag::SyncCollections);
    serializeCollectionForVersion(serializer, version);
    serializer.endTag();
    serializer.endTag();
    serializer.done();
    return serializer.getDataBuffer();
}

void EmailSyncRequest::serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                                        double version) const {
    serializeCollectionForVersion(serializer, version);
}

qint64 EmailSyncRequest::mimeTruncationCodeForSize(qint64 bytes) {
    static constexpr qint64 kSizes[] = {0, 4096, 5120, 7168, 10240, 20480, 51200, 102400};
    for (qint64 code = 0; code < 8; ++code) {
        if (bytes <= kSizes[code])
            return code;
    }
    return 8;
}

void EmailSyncRequest::serializeCollectionForVersion(Serializer& s, double version) const {
    s.startTag(astag::SyncCollection);
    s.serializeStringWithTag(folder_.syncKey, astag::SyncSyncKey);
    s.serializeStringWithTag(folder_.serverId, astag::SyncCollectionId);
    if (folder_.syncKey == u"0") {
        s.endTag();
        return;
    }
    const bool trash = folder_.isTrashMailbox();
    if (version <= kVersion12_0) {
        if (!trash)
            s.addEmptyTag(astag::SyncDeletesAsMoves);
    } else {
        s.serializeStringWithTag(trash ? QStringLiteral("0") : QStringLiteral("1"),
                                 astag::SyncDeletesAsMoves);
    }
    s.addEmptyTag(astag::SyncGetChanges);
    if (folder_.itemCountWindowSize)
        s.serializeIntWithTag(*folder_.itemCountWindowSize, astag::SyncWindowSize);

    s.startTag(astag::SyncOptions);
    s.serializeStringWithTag(folder_.filter, astag::SyncFilterType);
    if (version < kVersion12_1)
        s.serializeStringWithTag(folder_.collectionName(), astag::SyncClass);
    if (version >= kVersion12_0) {
        if (sMimeEnabled_) {
            s.serializeStringWithTag(QStringLiteral("1"), astag::SyncMIMESupport);
            s.serializeStringWithTag(QStringLiteral("8"), astag::SyncMIMETruncation);
        }
        s.startTag(astag::BaseBodyPreference);
        s.serializeStringWithTag(emailFormat_ == 1 ? QStringLiteral("1") : QStringLiteral("2"),
                                 astag::BaseType);
        if (truncationSize_)
            s.serializeIntWithTag(*truncationSize_, astag::BaseTruncationSize);
        if (version > kVersion12_1)
            s.serializeStringWithTag(QStringLiteral("255"), astag::BasePreview);
        s.endTag();
        if (sMimeEnabled_) {
            s.startTag(astag::BaseBodyPreference);
            s.serializeStringWithTag(QStringLiteral("4"), astag::BaseType);
            s.endTag();
        }
    } else {
        s.serializeStringWithTag(emailFormat_ == 1 ? QStringLiteral("0") : QStringLiteral("2"),
                                 astag::SyncMIMESupport);
        if (truncationSize_)
            s.serializeIntWithTag(mimeTruncationCodeForSize(*truncationSize_), astag::SyncMIMETruncation);
    }
    if (version >= kVersion14_1 && irmEnabled_)
        s.serializeStringWithTag(QStringLiteral("1"), astag::RightsRightsManagementSupport);
    s.endTag(); // Options

    addLocalChangesToSyncRequestSerializerEasProtocolVersion(s, version);
    s.endTag(); // Collection
}

void EmailSyncRequest::addLocalChangesToSyncRequestSerializerEasProtocolVersion(Serializer& s,
                                                                                double version) const {
    const bool withFlags = version >= kVersion12_0;
    const bool anything =
        !markedAsReadServerIds_.isEmpty() || !markedAsUnreadServerIds_.isEmpty() ||
        !deletedItemIds_.isEmpty() ||
        (withFlags && (!flaggedForFollowupItemIds_.isEmpty() || !flagClearedItemIds_.isEmpty()));
    if (!anything)
        return;
    s.startTag(astag::SyncCommands);
    addMarkedAsReadItemsToSerializer(s);
    addMarkedAsUnreadItemsToSerializer(s);
    if (withFlags) {
        addFlagForFollowUpItemsToSerializer(s);
        addClearFlagsToSerializer(s);
    }
    addDeletedItemsToSerializer(s);
    s.endTag();
}

namespace {
void addReadChanges(Serializer& s, const QStringList& serverIds, const QString& read) {
    for (const QString& serverId : serverIds) {
        s.startTag(astag::SyncChange);
        s.serializeStringWithTag(serverId, astag::SyncServerId);
        s.startTag(astag::SyncApplicationData);
        s.serializeStringWithTag(read, astag::EmailRead);
        s.endTag();
        s.endTag();
    }
}
} // namespace

void EmailSyncRequest::addMarkedAsReadItemsToSerializer(Serializer& s) const {
    addReadChanges(s, markedAsReadServerIds_, QStringLiteral("1"));
}

void EmailSyncRequest::addMarkedAsUnreadItemsToSerializer(Serializer& s) const {
    addReadChanges(s, markedAsUnreadServerIds_, QStringLiteral("0"));
}

void EmailSyncRequest::addFlagForFollowUpItemsToSerializer(Serializer& s) const {
    for (const FlagForFollowup& flag : flaggedForFollowupItemIds_) {
        s.startTag(astag::SyncChange);
        s.serializeStringWithTag(flag.serverId(), astag::SyncServerId);
        s.startTag(astag::SyncApplicationData);
        s.startTag(astag::EmailFlag);
        s.serializeStringWithTag(QStringLiteral("2"), astag::EmailFlagStatus);
        s.serializeStringWithTag(QStringLiteral("FollowUp"), astag::EmailFlagType);
        s.serializeStringWithTag(flag.startDateInUtc(), astag::TaskStartDate);
        s.serializeStringWithTag(flag.startDateInUtc(), astag::TaskUTCStartDate);
        s.serializeStringWithTag(flag.endDateInUtc(), astag::TaskDueDate);
        s.serializeStringWithTag(flag.endDateInUtc(), astag::TaskUTCDueDate);
        s.endTag(); // Flag
        s.endTag(); // ApplicationData
        s.endTag(); // Change
    }
}

void EmailSyncRequest::addClearFlagsToSerializer(Serializer& s) const {
    for (const QString& serverId : flagClearedItemIds_) {
        s.startTag(astag::SyncChange);
        s.serializeStringWithTag(serverId, astag::SyncServerId);
        s.startTag(astag::SyncApplicationData);
        s.addEmptyTag(astag::EmailFlag);
        s.endTag();
        s.endTag();
    }
}

void EmailSyncRequest::addDeletedItemsToSerializer(Serializer& s) const {
    for (const QString& serverId : deletedItemIds_) {
        s.startTag(astag::SyncDelete);
        s.serializeStringWithTag(serverId, astag::SyncServerId);
        s.endTag();
    }
}
