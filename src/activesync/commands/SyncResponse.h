// The server's reply to one Sync command: its status and limit, and per folder the new sync key,
// the status, whether more items wait, the server's changes (Add, Change, Delete, SoftDelete) and
// its answers to the client's own changes (Add, Change, Delete, Fetch).
//
// The content of every Add, Change and Fetch (its ApplicationData) is read into a
// SyncApplicationData, one element parser per code page (ItemContainer::dispatch; at protocol 2.5
// the Email page's body and attachments go into the AirSyncBase parser). Elements this
// reader does not name are skipped with their content; any malformed reply ends in ParserException.
#pragma once

#include "activesync/elements/ItemContainer.h"
#include "activesync/wbxml/Parser.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <vector>

// Server changes. Absent elements leave a null string or a null pointer.
struct SyncCommandAdd {
    QString serverId;
    std::shared_ptr<SyncApplicationData> applicationData;
};

struct SyncCommandChange {
    QString classElement;
    QString serverId;
    std::shared_ptr<SyncApplicationData> applicationData;
};

struct SyncCommandDelete {
    QString classElement;
    QString serverId;
};

struct SyncCommandSoftDelete {
    QString serverId;
};

// The server's answers to client changes. Absent elements leave a null string or 0.
struct SyncResponseAdd {
    QString classElement;
    QString clientId; // the id the client gave the new item
    QString serverId; // the id the server assigned
    qint64 status = 0;
};

struct SyncResponseChange {
    QString classElement;
    QString serverId;
    qint64 status = 0;
    QString instanceId; // the occurrence of a recurring item that was changed
};

struct SyncResponseDelete {
    QString serverId;
    qint64 status = 0;
    QString instanceId;
};

struct SyncResponseFetch {
    QString serverId;
    qint64 status = 0;
    std::shared_ptr<SyncApplicationData> applicationData;
};

class SyncCommands {
public:
    const std::vector<SyncCommandDelete>& deletedCommands() const { return deletedCommands_; }
    const std::vector<SyncCommandSoftDelete>& softDeletedCommands() const { return softDeletedCommands_; }
    const std::vector<SyncCommandChange>& changedCommands() const { return changedCommands_; }
    const std::vector<SyncCommandAdd>& addedCommands() const { return addedCommands_; }

    void addDeleteCommandToDeletes(SyncCommandDelete command) {
        deletedCommands_.push_back(std::move(command));
    }
    void addSoftDeleteCommandToSoftDeletes(SyncCommandSoftDelete command) {
        softDeletedCommands_.push_back(std::move(command));
    }
    void addChangeCommandToChanges(SyncCommandChange command) {
        changedCommands_.push_back(std::move(command));
    }
    void addAddCommandToAdds(SyncCommandAdd command) { addedCommands_.push_back(std::move(command)); }
    // Appends a Change with `classElement` (may be null), the add's server id and the same
    // ApplicationData; the add stays among the adds.
    void treatAddCommandAsChangeAndAddToChanges(const SyncCommandAdd& add, const QString& classElement);

private:
    std::vector<SyncCommandDelete> deletedCommands_;
    std::vector<SyncCommandSoftDelete> softDeletedCommands_;
    std::vector<SyncCommandChange> changedCommands_;
    std::vector<SyncCommandAdd> addedCommands_;
};

class SyncResponses {
public:
    const std::vector<SyncResponseChange>& changedResponse() const { return changedResponse_; }
    const std::vector<SyncResponseAdd>& addedResponse() const { return addedResponse_; }
    const std::vector<SyncResponseFetch>& fetchedResponse() const { return fetchedResponse_; }
    const std::vector<SyncResponseDelete>& deletedResponse() const { return deletedResponse_; }

    void addChangedResponseToChanges(SyncResponseChange response) {
        changedResponse_.push_back(std::move(response));
    }
    void addAddedResponseToAdds(SyncResponseAdd response) { addedResponse_.push_back(std::move(response)); }
    void addFetchedResponsesToFetches(SyncResponseFetch response) {
        fetchedResponse_.push_back(std::move(response));
    }
    void addDeletedResponseToDeletes(SyncResponseDelete response) {
        deletedResponse_.push_back(std::move(response));
    }

private:
    std::vector<SyncResponseChange> changedResponse_;
    std::vector<SyncResponseAdd> addedResponse_;
    std::vector<SyncResponseFetch> fetchedResponse_;
    std::vector<SyncResponseDelete> deletedResponse_;
};

// One folder of the reply.
struct SyncCollection {
    // Server types for moreAvailableForServerType().
    static constexpr qint64 kServerTypeExchange = 0;
    static constexpr qint64 kServerTypeLotusNotes = 1;

    QString syncKey;
    QString collectionId;
    qint64 status = 0;
    std::shared_ptr<SyncCommands> commands;   // null without a Commands element
    std::shared_ptr<SyncResponses> responses; // null without a Responses element
    bool moreAvailable = false;

    // Whether the folder must be synced again. A Lotus Notes server that says MoreAvailable while
    // the collection holds only Change responses (no Add or Fetch response, no command) is not
    // believed.
    bool moreAvailableForServerType(qint64 serverType) const;
    // The server ids of the Delete commands, then of the SoftDelete commands, each once at its
    // first place; empty when there are none.
    QStringList allDeletedServerIds() const;
};

class SyncResponse : public Parser {
public:
    // Status 1 until the reply says otherwise. `protocolVersion`: the version of the session that
    // sent the request (0: not given, read as 12.0 and later); at 2.5 a mail's body and attachments
    // come on the Email page and are read into its AirSyncBase parser (ItemContainer::dispatch).
    explicit SyncResponse(QByteArray data, double protocolVersion = 0);
    // A response holding only `status`; nothing is read.
    static std::unique_ptr<SyncResponse> createWithStatus(qint64 status);

    void parse() override;

    qint64 status() const { return status_; }
    qint64 limit() const { return limit_; }
    const std::vector<std::shared_ptr<SyncCollection>>& collections() const { return collections_; }

    // The first collection with this id, or null.
    std::shared_ptr<SyncCollection> syncCollectionForFolderId(const QString& folderId) const;

    // The status name for logs ("SYNC_COMMAND_STATUS_SUCCESS", ...), "Unknown" for others.
    static QString stringForSyncResponseStatus(qint64 status);

private:
    std::shared_ptr<SyncCollection> readCollection();
    std::shared_ptr<SyncCommands> readCommands();
    std::shared_ptr<SyncResponses> readResponses();
    std::shared_ptr<SyncApplicationData> readApplicationData();

    double protocolVersion_ = 0;
    qint64 status_ = 1;
    qint64 limit_ = 0;
    std::vector<std::shared_ptr<SyncCollection>> collections_;
};
