/*
 * Turns the WBXML reply to a Sync command into plain collections, commands and responses, and
 * answers questions about them afterwards. parse() walks the root and hands each Collection to
 * readCollection(), which in turn calls readCommands() and readResponses(); item content goes
 * through readApplicationData(). All these readers pull from the one Parser position, so each must
 * consume its element up to the end tag before its caller asks for the next tag. The queries on a
 * collection use only the stored values and read nothing from the stream.
 */
#include "activesync/commands/SyncResponse.h"

#include "activesync/wbxml/Tags.h"

#include <QtCore/QSet>

// Lets an item the server sent as an Add be handled as a Change too. The new entry shares the
// add's ApplicationData pointer, so a modification through one is seen through the other.
// Appending may reallocate the vector, so references into changedCommands() must not be held
// across this call.
void SyncCommands::treatAddCommandAsChangeAndAddToChanges(const SyncCommandAdd& add,
                                                          const QString& classElement) {
    // The values follow the member order of SyncCommandChange. The first two are both QString, so
    // swapping them would still compile and would put the class in the server id.
    changedCommands_.push_back(SyncCommandChange{classElement, add.serverId, add.applicationData});
}

// Starts from the server's own flag and can only turn true into false, never the reverse. For
// example, a Lotus Notes collection with the flag set, one Change response and no commands gives
// false; the same collection with one Delete command gives true.
bool SyncCollection::moreAvailableForServerType(qint64 serverType) const {
    if (serverType != kServerTypeLotusNotes || !moreAvailable)
        return moreAvailable;
    // Without a Responses element there are no Change responses to explain the flag, so it stands.
    if (!responses)
        return true;
    // At least one Change response is required: an empty Responses element leaves this false, and
    // the flag is then kept.
    const bool onlyChangeResponses = !responses->changedResponse().empty() &&
                                     responses->addedResponse().empty() &&
                                     responses->fetchedResponse().empty();
    // A missing Commands element and one that held no commands count the same. The null test must
    // come first, as the other tests go through the pointer.
    const bool noCommands =
        !commands || (commands->addedCommands().empty() && commands->deletedCommands().empty() &&
                      commands->changedCommands().empty() && commands->softDeletedCommands().empty());
    return !(onlyChangeResponses && noCommands);
}

// Merges both kinds of removal into one list for callers that treat them alike. Deletes of A and B
// followed by soft deletes of B and C give A, B, C.
QStringList SyncCollection::allDeletedServerIds() const {
    QStringList ids;
    if (!commands)
        return ids;
    // The set answers whether an id was already taken; the list keeps the order, which a QSet does
    // not.
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const SyncCommandDelete& command : commands->deletedCommands())
        add(command.serverId);
    for (const SyncCommandSoftDelete& command : commands->softDeletedCommands())
        add(command.serverId);
    return ids;
}

// The data goes to the Parser base and nothing is read until parse() is called. The version is
// only stored here, for readApplicationData() to pass on.
SyncResponse::SyncResponse(QByteArray data, double protocolVersion)
    : Parser(std::move(data))
    , protocolVersion_(protocolVersion) {}

// Gives callers a response object when there is no reply to parse. Since parse() is not run, the
// limit stays 0 and the collection list stays empty.
std::unique_ptr<SyncResponse> SyncResponse::createWithStatus(qint64 status) {
    // The length is passed because the literal contains a zero byte: built from the pointer alone,
    // the array would stop before it and hold 3 bytes instead of 4.
    auto response = std::make_unique<SyncResponse>(QByteArray("\x03\x01\x6A\x00", 4));
    response->status_ = status;
    return response;
}

// Reads the whole reply in document order. Single values are overwritten if their element comes
// again, while collections accumulate, so several Collections elements would end up in one list.
void SyncResponse::parse() {
    expectRoot(astag::SyncSync);
    while (nextTag(astag::SyncSync) != kEnd) {
        switch (tag()) {
        case astag::SyncLimit:
            limit_ = getIntValue();
            break;
        case astag::SyncCollections:
            while (nextTag(astag::SyncCollections) != kEnd) {
                if (tag() == astag::SyncCollection)
                    collections_.push_back(readCollection());
                else
                    skipTag();
            }
            break;
        // This is the status of the whole command. The same tag inside a Collection is read by
        // readCollection() and kept apart, so a reply can succeed as a whole while one folder
        // reports an error.
        case astag::SyncStatus:
            status_ = getIntValue();
            break;
        default:
            // An unknown element has to be consumed whole; otherwise its children would turn up in
            // this loop as if they stood directly under Sync.
            skipTag();
            break;
        }
    }
}

// Entered with the Collection start tag just read, and returns after its end tag. The result is
// never null; elements that did not arrive leave the member defaults, such as status 0.
std::shared_ptr<SyncCollection> SyncResponse::readCollection() {
    auto collection = std::make_shared<SyncCollection>();
    while (nextTag(astag::SyncCollection) != kEnd) {
        switch (tag()) {
        case astag::SyncSyncKey:
            collection->syncKey = getStringValue();
            break;
        case astag::SyncCollectionId:
            collection->collectionId = getStringValue();
            break;
        case astag::SyncStatus:
            collection->status = getIntValue();
            break;
        case astag::SyncMoreAvailable:
            // The presence of the element is the signal, so the flag is set without looking at any
            // value.
            collection->moreAvailable = true;
            skipTag(); // normally empty; content, if any, is passed over
            break;
        case astag::SyncCommands:
            // The pointer is set only when the element occurs, which lets users tell an absent
            // Commands element from an empty one. A second Commands element would replace the
            // first result rather than extend it.
            collection->commands = readCommands();
            break;
        case astag::SyncResponses:
            collection->responses = readResponses();
            break;
        default:
            skipTag();
            break;
        }
    }
    return collection;
}

// Creates the container first and then has the dispatcher fill it from this parser's current
// position. The session's version travels along because the layout of mail bodies and attachments
// depends on it.
std::shared_ptr<SyncApplicationData> SyncResponse::readApplicationData() {
    auto data = ItemContainer::makeSyncApplicationData();
    ItemContainer::dispatch(*this, astag::SyncApplicationData, *data, true, protocolVersion_);
    return data;
}

// Sorts the server's changes into one list per kind. The order within a kind is kept, but the
// order between kinds is lost: Add 1, Delete 2, Add 3 becomes adds 1, 3 and deletes 2.
std::shared_ptr<SyncCommands> SyncResponse::readCommands() {
    auto commands = std::make_shared<SyncCommands>();
    while (nextTag(astag::SyncCommands) != kEnd) {
        switch (tag()) {
        case astag::SyncAdd: {
            SyncCommandAdd add;
            // The inner loop ends at the end tag of this Add, which leaves the outer loop at the
            // next command. Its children may come in any order.
            while (nextTag(astag::SyncAdd) != kEnd) {
                if (tag() == astag::SyncServerId)
                    add.serverId = getStringValue();
                else if (tag() == astag::SyncApplicationData)
                    add.applicationData = readApplicationData();
                else
                    skipTag();
            }
            // The command is stored only once its element is fully read, so a parse exception
            // midway leaves no half-read entry. The local is not used after the move.
            commands->addAddCommandToAdds(std::move(add));
            break;
        }
        case astag::SyncChange: {
            SyncCommandChange change;
            while (nextTag(astag::SyncChange) != kEnd) {
                // Unlike an Add, a Change also keeps its Class, which stays null when the server
                // leaves it out.
                if (tag() == astag::SyncServerId)
                    change.serverId = getStringValue();
                else if (tag() == astag::SyncClass)
                    change.classElement = getStringValue();
                else if (tag() == astag::SyncApplicationData)
                    change.applicationData = readApplicationData();
                else
                    skipTag();
            }
            commands->addChangeCommandToChanges(std::move(change));
            break;
        }
        case astag::SyncDelete: {
            SyncCommandDelete deletion;
            while (nextTag(astag::SyncDelete) != kEnd) {
                if (tag() == astag::SyncServerId)
                    deletion.serverId = getStringValue();
                else if (tag() == astag::SyncClass)
                    deletion.classElement = getStringValue();
                else
                    skipTag();
            }
            commands->addDeleteCommandToDeletes(std::move(deletion));
            break;
        }
        case astag::SyncSoftDelete: {
            SyncCommandSoftDelete softDelete;
            while (nextTag(astag::SyncSoftDelete) != kEnd) {
                // Only the id is kept; a Class sent here is passed over like any other element.
                if (tag() == astag::SyncServerId)
                    softDelete.serverId = getStringValue();
                else
                    skipTag();
            }
            commands->addSoftDeleteCommandToSoftDeletes(std::move(softDelete));
            break;
        }
        default:
            skipTag();
            break;
        }
    }
    return commands;
}

// Reads the answers to what the client sent. Add, Change and Delete use the same tags as in
// readCommands(), so only the enclosing element tells an answer from a server change; the two
// readers must not be interchanged.
std::shared_ptr<SyncResponses> SyncResponse::readResponses() {
    auto responses = std::make_shared<SyncResponses>();
    while (nextTag(astag::SyncResponses) != kEnd) {
        switch (tag()) {
        case astag::SyncAdd: {
            SyncResponseAdd add;
            while (nextTag(astag::SyncAdd) != kEnd) {
                switch (tag()) {
                // Both ids are kept so that the caller can match the client's new item to the one
                // on the server.
                case astag::SyncClientId:
                    add.clientId = getStringValue();
                    break;
                case astag::SyncServerId:
                    add.serverId = getStringValue();
                    break;
                case astag::SyncStatus:
                    // This status belongs to the single item and touches neither the collection's
                    // status nor the command's.
                    add.status = getIntValue();
                    break;
                case astag::SyncClass:
                    add.classElement = getStringValue();
                    break;
                default:
                    skipTag();
                    break;
                }
            }
            responses->addAddedResponseToAdds(std::move(add));
            break;
        }
        case astag::SyncChange: {
            SyncResponseChange change;
            while (nextTag(astag::SyncChange) != kEnd) {
                switch (tag()) {
                case astag::SyncServerId:
                    change.serverId = getStringValue();
                    break;
                case astag::SyncStatus:
                    change.status = getIntValue();
                    break;
                case astag::SyncClass:
                    change.classElement = getStringValue();
                    break;
                // This tag comes from the AirSyncBase group rather than the Sync group. Together
                // with the server id it singles out one occurrence, so answers for two occurrences
                // of one item can share a server id.
                case astag::BaseInstanceId:
                    change.instanceId = getStringValue();
                    break;
                default:
                    skipTag();
                    break;
                }
            }
            responses->addChangedResponseToChanges(std::move(change));
            break;
        }
        case astag::SyncDelete: {
            SyncResponseDelete deletion;
            while (nextTag(astag::SyncDelete) != kEnd) {
                switch (tag()) {
                case astag::SyncServerId:
                    deletion.serverId = getStringValue();
                    break;
                case astag::SyncStatus:
                    deletion.status = getIntValue();
                    break;
                case astag::BaseInstanceId:
                    deletion.instanceId = getStringValue();
                    break;
                default:
                    skipTag();
                    break;
                }
            }
            responses->addDeletedResponseToDeletes(std::move(deletion));
            break;
        }
        case astag::SyncFetch: {
            SyncResponseFetch fetch;
            while (nextTag(astag::SyncFetch) != kEnd) {
                switch (tag()) {
                case astag::SyncServerId:
                    fetch.serverId = getStringValue();
                    break;
                case astag::SyncStatus:
                    fetch.status = getIntValue();
                    break;
                // Fetch is the one kind of answer here that carries item content; when the element
                // is missing, the pointer stays null, so test it before use.
                case astag::SyncApplicationData:
                    fetch.applicationData = readApplicationData();
                    break;
                default:
                    skipTag();
                    break;
                }
            }
            responses->addFetchedResponsesToFetches(std::move(fetch));
            break;
        }
        default:
            skipTag();
            break;
        }
    }
    return responses;
}

// Searches in reply order with an exact, case-sensitive comparison. The entries need no null test
// because readCollection() always creates an object. The caller shares ownership of the result,
// which may therefore outlive this response.
std::shared_ptr<SyncCollection> SyncResponse::syncCollectionForFolderId(const QString& folderId) const {
    for (const auto& collection : collections_) {
        if (collection->collectionId == folderId)
            return collection;
    }
    return nullptr;
}

// Serves for display only and has no effect on how a status is handled. The listed numbers have
// gaps: 2 and 10, for instance, both give "Unknown", so the name alone does not identify every
// status.
QString SyncResponse::stringForSyncResponseStatus(qint64 status) {
    switch (status) {
    case 1:
        return QStringLiteral("SYNC_COMMAND_STATUS_SUCCESS");
    case 3:
        return QStringLiteral("SYNC_COMMAND_STATUS_INVALID_SYNC_KEY");
    case 4:
        return QStringLiteral("SYNC_COMMAND_STATUS_PROTOCOL_ERROR");
    case 5:
        return QStringLiteral("SYNC_COMMAND_STATUS_SERVER_ERROR");
    case 6:
        return QStringLiteral("SYNC_COMMAND_STATUS_CONVERSION_ERROR");
    case 7:
        return QStringLiteral("SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT");
    case 8:
        return QStringLiteral("SYNC_COMMAND_STATUS_OBJECT_NOT_FOUND");
    case 9:
        return QStringLiteral("SYNC_COMMAND_STATUS_SYNC_NOT_COMPLETED");
    case 12:
        return QStringLiteral("SYNC_COMMAND_STATUS_FOLDER_HIERARCHY_CHANGED");
    case 13:
        return QStringLiteral("SYNC_COMMAND_STATUS_INCOMPLETE_REQUEST");
    case 14:
        return QStringLiteral("SYNC_COMMAND_STATUS_INVALID_WAIT_OR_HEARTBEAT");
    case 15:
        return QStringLiteral("SYNC_COMMAND_STATUS_INVALID_SYNC_REQUEST");
    case 16:
        return QStringLiteral("SYNC_COMMAND_STATUS_RETRY");
    case 126:
        return QStringLiteral("USER_DISABLED_FOR_SYNC");
    case 127:
        return QStringLiteral("USERS_DISABLED_FOR_SYNC");
    case 128:
        return QStringLiteral("USER_ON_LEGACY_SERVER_CANT_SYNC");
    case 129:
        return QStringLiteral("DEVICE_QUARANTINED");
    case 130:
        return QStringLiteral("STATUS_ACCESS_DENIED");
    case 131:
        return QStringLiteral("USER_ACCOUNT_DISABLED");
    case 139:
        return QStringLiteral("NOT_PROVISIONABLE_PARTIAL");
    case 140:
        return QStringLiteral("NEEDS_PROVISIONING_WIPE");
    case 141:
        return QStringLiteral("NOT_PROVISIONABLE_LEGACY_DEVICE");
    case 142:
        return QStringLiteral("NEEDS_PROVISIONING");
    case 143:
        return QStringLiteral("NEEDS_PROVISIONING_REFRESH");
    case 144:
        return QStringLiteral("NEEDS_PROVISIONING_INVALID");
    case 177:
        return QStringLiteral("TOO_MANY_PARTNERSHIPS");
    default:
        return QStringLiteral("Unknown");
    }
}
