// The store writes behind the list's row actions and its bulk toolbar: the change to the message or
// conversation, the save of the list's context (or of a worker's, for the toolbar's selected rows),
// and the notices that follow (the read-state or delete notice and the client change that pushes
// the change to the server). A save that fails is logged and every unsaved change of the context is
// taken back, so the rows keep showing what the store holds; the error goes back to the screen,
// which tells the user. The screens hand their intent here and show the outcome; they never save.
// Main thread only (the list's context), except where said.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Folder;

class MailListChanges {
public:
    // What the bulk toolbar does to the selected messages.
    enum class BulkOperation { MarkRead, MarkUnread, Flag, ClearFlag, Delete };

    // `clientChangeOccurred` tells the client-change push that a change waits for the server;
    // `workerContext` makes a context of its own for a background save (any thread).
    MailListChanges(std::function<void()> clientChangeOccurred,
                    std::function<store::ManagedObjectContextPtr()> workerContext);

    fnd::Status setReadState(const store::ManagedObjectPtr& item, bool read,
                             const store::ManagedObjectContextPtr& context) const;
    fnd::Status setFlagState(const store::ManagedObjectPtr& item, bool flagged,
                             const store::ManagedObjectContextPtr& context) const;
    fnd::Status moveToFolder(const store::ManagedObjectPtr& item, const std::shared_ptr<Folder>& folder,
                             const store::ManagedObjectContextPtr& context) const;
    // Moves every item (messages or conversations) in one save.
    fnd::Status moveItemsToFolder(const std::vector<store::ManagedObjectPtr>& items,
                                  const std::shared_ptr<Folder>& folder,
                                  const store::ManagedObjectContextPtr& context) const;
    // A message of the Outbox is deleted by the outbox itself, later and in a context of its own:
    // nothing is saved here, and the deleted notice waits for deletedByTheOutbox().
    fnd::Status deleteItem(const store::ManagedObjectPtr& item,
                           const store::ManagedObjectContextPtr& context) const;
    // The deleted notice of an Outbox message that is gone from the store now.
    void deletedByTheOutbox() const;
    // The context's save alone (a draft marked read before it opens).
    fnd::Status save(const store::ManagedObjectContextPtr& context) const;
    // Applies the operation to the messages in a worker's context on a background queue and saves
    // it; `done` runs on the main queue with the save's failure (none when it saved), after the
    // notices.
    void applyToMessages(const std::vector<store::ManagedObjectID>& messageIds, BulkOperation operation,
                         std::function<void(const std::optional<fnd::Error>& failure)> done) const;

private:
    std::function<void()> clientChangeOccurred_;
    std::function<store::ManagedObjectContextPtr()> workerContext_;
};
