// The coordinator: a model and the SQLite store file that holds its data.
//
// addPersistentStore opens (or creates) the file, checks that it belongs to the model and brings its
// schema up to the model (additive changes only: new entities, attributes, relationships and
// indexes; the model's version goes into PRAGMA user_version). The file is used in WAL mode with a
// busy time-out, so contexts on several threads (each with its own connection) read while one writes.
// A file that is not an SQLite database, is damaged where SQLite must read it to open it (its header,
// its schema), unreadable, belongs to another model or was written by a newer version of the model is
// refused with an error; nothing in it is changed. A file that exists is checked first with SQLite's
// `PRAGMA quick_check` (every page of every table and index read once, the file's size in time):
// damage elsewhere (a page of one table or index) does not refuse it, so that what can still be read
// stays readable, but its findings are kept (integrityFindings) for the caller to report.
//
// Every member is thread-safe.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace store {

namespace detail {
class Connection;
struct ConnectionPool;
class StoreLayout;
} // namespace detail

struct StoreOptions {
    // PRAGMAs set on every connection, such as {"cache_size", "10000"}. Names are lower-case letters
    // and "_", values letters, digits, "_" and "-" (anything else is refused).
    std::vector<std::pair<QString, QString>> pragmas;
    // Bring an older schema up to the model; when false, a schema that differs is refused.
    bool migrateAutomatically = true;
    // How long a connection waits for another one's write lock before failing.
    int busyTimeoutMilliseconds = 30000;
    // The protection class of the store file (and its -wal and -shm files).
    std::optional<fnd::FileProtection> fileProtection;
};

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator> {
public:
    // The page size of a store file this coordinator creates (one that exists keeps its own).
    static constexpr int kNewFilePageSize = 16384;

    static std::shared_ptr<PersistentStoreCoordinator> create(ManagedObjectModelPtr model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const ManagedObjectModelPtr& managedObjectModel() const { return model_; }

    // Attaches the store file at `path` (one store per coordinator). The folder must exist.
    fnd::Status addPersistentStore(const QString& path, const StoreOptions& options = {});
    bool hasPersistentStore() const;
    QString storePath() const;
    // The store's identifier (a UUID made when the file was created), used in object id URIs.
    QString storeIdentifier() const;
    // What SQLite's quick check found wrong in the attached file, at most kMaxIntegrityFindings lines
    // as SQLite words them ("Tree 7 page 12: btreeInitPage() returns error code 11"); empty for a
    // sound file, a new one, and before a store is attached.
    static constexpr int kMaxIntegrityFindings = 10;
    QStringList integrityFindings() const;

    // The id named by a URI from ManagedObjectID::uriRepresentation, if it names an entity of the
    // model in this store (or a temporary id of this process).
    std::optional<ManagedObjectID> managedObjectIDForURIRepresentation(const QString& uri) const;

    // Store-internal: a connection for one context, returned to the pool when released.
    fnd::Result<std::shared_ptr<detail::Connection>> acquireConnection();
    std::shared_ptr<const detail::StoreLayout> storeLayout() const;

private:
    explicit PersistentStoreCoordinator(ManagedObjectModelPtr model);

    ManagedObjectModelPtr model_;
    mutable std::mutex mutex_;
    QString path_;
    QString identifier_;
    QStringList integrityFindings_;
    StoreOptions options_;
    std::shared_ptr<detail::ConnectionPool> pool_;
};

using PersistentStoreCoordinatorPtr = std::shared_ptr<PersistentStoreCoordinator>;

} // namespace store
