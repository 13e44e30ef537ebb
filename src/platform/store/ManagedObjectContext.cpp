/*
 * Forwards the public context interface to a detail::ContextCore, which holds the queue, the
 * coordinator, the registry and the tracked objects. What is decided here is small: null checks,
 * whether a block runs at once or through a queue, how tracked objects sort by their flags, and
 * when a registered object must be checked against its row. Look-ups by id first turn the id into
 * a key and then ask the core by that key. Apart from perform and performAndWait, no method here
 * moves to the context's queue itself, so callers must already be on the right thread.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"

namespace store {

// Both notification kinds carry their content under the same "changes" key, so the name decides
// which type to extract. A matching notification without that entry, or with another type in it,
// also gives null, because QVariant then returns an empty pointer.
std::shared_ptr<const SaveChanges> saveChanges(const fnd::Notification& notification) {
    if (notification.name != QString::fromUtf16(kContextDidSaveNotification))
        return nullptr;
    return notification.userInfo.value(QStringLiteral("changes")).value<std::shared_ptr<const SaveChanges>>();
}

std::shared_ptr<const ObjectChanges> objectChanges(const fnd::Notification& notification) {
    if (notification.name != QString::fromUtf16(kObjectsDidChangeNotification))
        return nullptr;
    return notification.userInfo.value(QStringLiteral("changes"))
        .value<std::shared_ptr<const ObjectChanges>>();
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::create(ConcurrencyType type) {
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<ManagedObjectContext> context(new ManagedObjectContext(type));
    // This needs a shared_ptr that already owns the context, so it cannot move into the
    // constructor.
    context->core_->weakOwner = context;
    return context;
}

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : core_(std::make_unique<detail::ContextCore>(type)) {
    // A plain back pointer is enough, because the core is owned by this context and dies with it.
    core_->owner = this;
}

// Defined here because the unique_ptr needs the complete ContextCore type to delete it.
ManagedObjectContext::~ManagedObjectContext() = default;

ConcurrencyType ManagedObjectContext::concurrencyType() const {
    return core_->type;
}

// Without a queue the block has finished when this returns; with one it may run later, so it must
// own what it captures.
void ManagedObjectContext::perform(fnd::Block block) {
    if (core_->queue)
        core_->queue->async(std::move(block));
    else
        block();
}

void ManagedObjectContext::performAndWait(const fnd::Block& block) {
    if (core_->queue)
        core_->queue->sync(block);
    else
        block();
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    core_->setCoordinator(std::move(coordinator));
}

std::shared_ptr<PersistentStoreCoordinator> ManagedObjectContext::persistentStoreCoordinator() const {
    return core_->coordinator;
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString& entityName) {
    return core_->insert(entityName);
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (object)
        core_->deleteObject(*object);
}

ManagedObjectPtr ManagedObjectContext::objectWithID(const ManagedObjectID& id) {
    if (!core_->connection())
        return nullptr;
    const auto key = core_->keyForID(id);
    if (!key)
        return nullptr;
    return core_->objectForKey(*key);
}

// A null result comes with a reason in `error`: the connection's own error, or the referential
// integrity error for an id without a key or a row.
ManagedObjectPtr ManagedObjectContext::existingObjectWithID(const ManagedObjectID& id, fnd::Error* error) {
    auto conn = core_->connection();
    if (!conn) {
        fnd::setError(error, conn.error());
        return nullptr;
    }
    const auto key = core_->keyForID(id);
    const auto missing = [&] {
        fnd::setError(error,
                      fnd::Error::withDescription(
                          QString::fromUtf16(fnd::kCocoaErrorDomain), kManagedObjectReferentialIntegrityError,
                          QStringLiteral("The object %1 does not exist").arg(id.uriRepresentation())));
        return nullptr;
    };
    if (!key)
        return missing();
    if (auto o = core_->registered(*key)) {
        // An unsaved insert has no row yet, so the store check below would wrongly report it
        // missing.
        if (o->inserted_)
            return o;
        if (!core_->rowExists(*key))
            return missing();
        // A fault is filled before it is returned, so this path hands out a loaded object.
        if (!o->loaded_)
            core_->fire(*o);
        return o;
    }
    if (auto o = core_->objectForKey(*key))
        return o;
    return missing();
}

ManagedObjectPtr ManagedObjectContext::objectRegisteredForID(const ManagedObjectID& id) const {
    const auto key = core_->keyForID(id);
    return key ? core_->registered(*key) : nullptr;
}

void ManagedObjectContext::fireFaults(const std::vector<ManagedObjectPtr>& objects) {
    core_->fireFaults(objects);
}

fnd::Result<std::vector<ManagedObjectPtr>>
ManagedObjectContext::executeFetchRequest(const FetchRequest& request) {
    return core_->fetch(request);
}

fnd::Result<qint64> ManagedObjectContext::countForFetchRequest(const FetchRequest& request) {
    return core_->count(request);
}

bool ManagedObjectContext::hasChanges() const {
    // An object inserted and deleted before a save leaves nothing to write. If it is the only
    // tracked object, the result is false, and it is in neither insertedObjects() nor
    // deletedObjects().
    for (const auto& o : core_->tracked) {
        if (!(o->inserted_ && o->deleted_))
            return true;
    }
    return false;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::insertedObjects() const {
    std::vector<ManagedObjectPtr> out;
    for (const auto& o : core_->tracked) {
        if (o->inserted_ && !o->deleted_)
            out.push_back(o);
    }
    return out;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::updatedObjects() const {
    std::vector<ManagedObjectPtr> out;
    for (const auto& o : core_->tracked) {
        if (core_->isUpdated(*o))
            out.push_back(o);
    }
    return out;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::deletedObjects() const {
    std::vector<ManagedObjectPtr> out;
    for (const auto& o : core_->tracked) {
        if (o->deleted_ && !o->inserted_)
            out.push_back(o);
    }
    return out;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::registeredObjects() const {
    std::vector<ManagedObjectPtr> out;
    for (const auto& [key, weak] : core_->registry) {
        // The registry does not keep objects alive, so entries whose object is gone are skipped.
        if (auto o = weak.lock())
            out.push_back(std::move(o));
    }
    return out;
}

fnd::Status ManagedObjectContext::save() {
    return core_->save();
}

void ManagedObjectContext::processPendingChanges() {
    core_->processPendingChanges();
}

void ManagedObjectContext::refreshObject(const ManagedObjectPtr& object, bool mergeChanges) {
    if (object)
        core_->refresh(*object, mergeChanges);
}

void ManagedObjectContext::rollback() {
    core_->rollback();
}

void ManagedObjectContext::reset() {
    core_->reset();
}

void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(const fnd::Notification& notification) {
    // The sender is compared by address; this context's objects already hold what it saved.
    if (notification.object == this)
        return;
    if (const auto changes = saveChanges(notification))
        core_->merge(*changes);
}

// There is no sender to compare here, so the caller's changes go to the core without the check
// made above.
void ManagedObjectContext::mergeChanges(const SaveChanges& changes) {
    core_->merge(changes);
}

} // namespace store
