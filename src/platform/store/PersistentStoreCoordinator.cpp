#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/store/StoreError.h"
#include "platform/store/detail/Schema.h"
#include "platform/store/detail/Sqlite.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <sqlite3.h>

namespace store {

namespace detail {

// Idle connections of one store, handed to contexts and taken back when they are done.
struct ConnectionPool {
    QString path;
    int busyTimeoutMs = 30000;
    std::vector<std::pair<QString, QString>> pragmas;
    std::shared_ptr<const StoreLayout> layout;
    QString identifier;
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> idle;
    static constexpr size_t kMaxIdle = 4;
};

} // namespace detail

namespace {

fnd::Error storeError(qint64 code, const QString& text) {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), code, text);
}

bool validPragma(const QString& name, const QString& value) {
    static const QRegularExpression nameRe(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression valueRe(QStringLiteral("^-?[A-Za-z0-9_]+$"));
    return nameRe.match(name).hasMatch() && valueRe.match(value).hasMatch();
}

// The store file and the side files SQLite keeps beside it.
QStringList storeFiles(const QString& path) {
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
            path + QStringLiteral("-journal")};
}

// Best effort: a file system that keeps no modes still holds a usable store.
void makeStoreFilesPrivate(const QString& path) {
    for (const QString& file : storeFiles(path))
        (void)fnd::FileManager::makePrivate(file);
}

} // namespace

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::create(ManagedObjectModelPtr model) {
    return std::shared_ptr<PersistentStoreCoordinator>(new PersistentStoreCoordinator(std::move(model)));
}

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModelPtr model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

fnd::Status PersistentStoreCoordinator::addPersistentStore(const QString& path, const StoreOptions& options) {
    std::lock_guard lock(mutex_);
    if (!model_)
        return storeError(kCoreDataError, QStringLiteral("The coordinator has no model"));
    if (pool_)
        return storeError(kPersistentStoreOperationError,
                          QStringLiteral("The coordinator already has a store"));
    for (const auto& [name, value] : options.pragmas) {
        if (!validPragma(name, value))
            return storeError(kCoreDataError, QStringLiteral("Refused store option PRAGMA \"%1\"").arg(name));
    }
    const QFileInfo info(path);
    if (!info.dir().exists())
        return storeError(kFileReadNoPermissionError,
                          QStringLiteral("The folder of the store file does not exist"));
    if (info.exists() && !info.isFile())
        return storeError(kFileReadCorruptFileError, QStringLiteral("The store path is not a file"));
    const bool existingFile = info.exists() && info.size() > 0;

    auto connection = detail::Connection::open(path, true, options.busyTimeoutMilliseconds, {});
    if (!connection)
        return connection.error();
    // The store holds mail and accounts: owner-only. SQLite makes a new file 0644 and its journal, WAL
    // and shared-memory files with the file's mode, so the file is made private before anything is
    // written, and side files an earlier version left readable by others are mended.
    makeStoreFilesPrivate(path);
    // A new file takes 16 KB pages: a message with its body fills a 4 KB page or more, so a save of a
    // reply's worth of messages wrote four times as many pages (each a WAL frame, then a checkpoint
    // copy). A file that exists keeps the page size it was made with (SQLite ignores the setting).
    if (auto status = (*connection)->exec(QStringLiteral("PRAGMA page_size=%1").arg(kNewFilePageSize));
        !status)
        return status.error();
    // WAL lets readers go on while one connection writes; the mode is kept in the file.
    {
        auto st = (*connection)->prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!st)
            return st.error();
        if ((*st)->step() != 100 /* SQLITE_ROW */)
            return (*connection)
                ->error(kFileReadCorruptFileError, QStringLiteral("Setting the journal mode failed"));
    }
    // A damaged page is found before anything reads or writes through it. Only what opening needs
    // (the header, the schema) refuses the file; other damage is kept as findings.
    QStringList findings;
    if (existingFile) {
        auto st = (*connection)->prepare(QStringLiteral("PRAGMA quick_check(%1)").arg(kMaxIntegrityFindings));
        if (!st)
            return st.error();
        int step = 0;
        while ((step = (*st)->step()) == SQLITE_ROW) {
            // One row per problem ("Page 6: btreeInitPage() returns error code 11"), the first led by
            // a line naming the database it is in.
            for (const QString& line : (*st)->columnText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (!line.startsWith(QStringLiteral("*** in database")))
                    findings.append(line);
            }
        }
        if (step != SQLITE_DONE) {
            // A table page too damaged to walk stops the check itself with SQLITE_CORRUPT: that is a
            // finding too, and the other tables stay readable. Any other failure refuses the file.
            if (((*connection)->lastErrorCode() & 0xff) != SQLITE_CORRUPT)
                return (*connection)
                    ->error(kFileReadCorruptFileError, QStringLiteral("Checking the store failed"));
            findings.append(QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
        }
        if (findings == QStringList{QStringLiteral("ok")})
            findings.clear();
    }
    auto layout = std::make_shared<detail::StoreLayout>(*model_);
    auto identifier = layout->prepareSchema(**connection, *model_, options.migrateAutomatically);
    if (!identifier)
        return identifier.error();
    if (options.fileProtection) {
        for (const QString& file : storeFiles(path)) {
            if (QFileInfo::exists(file))
                (void)fnd::FileManager::setProtection(file, *options.fileProtection);
        }
    }
    // Settings for every later connection of this store.
    connection = detail::Connection::open(path, false, options.busyTimeoutMilliseconds, options.pragmas);
    if (!connection)
        return connection.error();

    auto pool = std::make_shared<detail::ConnectionPool>();
    pool->path = path;
    pool->busyTimeoutMs = options.busyTimeoutMilliseconds;
    pool->pragmas = options.pragmas;
    pool->layout = std::move(layout);
    pool->identifier = *identifier;
    pool->idle.push_back(std::move(connection).value());
    path_ = path;
    identifier_ = *identifier;
    integrityFindings_ = std::move(findings);
    options_ = options;
    pool_ = std::move(pool);
    return {};
}

bool PersistentStoreCoordinator::hasPersistentStore() const {
    std::lock_guard lock(mutex_);
    return pool_ != nullptr;
}

QString PersistentStoreCoordinator::storePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

QStringList PersistentStoreCoordinator::integrityFindings() const {
    std::lock_guard lock(mutex_);
    return integrityFindings_;
}

QString PersistentStoreCoordinator::storeIdentifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}

std::optional<ManagedObjectID>
PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QString& uri) const {
    static const QRegularExpression permanent(
        QStringLiteral("^x-vesquor-store://([0-9A-Fa-f-]{36})/([A-Za-z][A-Za-z0-9_]*)/p([1-9][0-9]{0,17})$"));
    static const QRegularExpression temporary(
        QStringLiteral("^x-vesquor-store:///([A-Za-z][A-Za-z0-9_]*)/t([0-9A-Fa-f]{8})-([1-9][0-9]{0,17})$"));
    if (!model_)
        return std::nullopt;
    if (const auto m = permanent.match(uri); m.hasMatch()) {
        if (m.captured(1) != storeIdentifier())
            return std::nullopt;
        const EntityDescription* entity = model_->entityNamed(m.captured(2));
        bool ok = false;
        const qint64 key = m.captured(3).toLongLong(&ok);
        if (!entity || !ok)
            return std::nullopt;
        return ManagedObjectID::make(entity, key, m.captured(1));
    }
    if (const auto m = temporary.match(uri); m.hasMatch()) {
        if (m.captured(2) != temporaryIDNonce())
            return std::nullopt;
        const EntityDescription* entity = model_->entityNamed(m.captured(1));
        bool ok = false;
        const qint64 key = m.captured(3).toLongLong(&ok);
        if (!entity || !ok)
            return std::nullopt;
        return ManagedObjectID::make(entity, -key, QString());
    }
    return std::nullopt;
}

std::shared_ptr<const detail::StoreLayout> PersistentStoreCoordinator::storeLayout() const {
    std::lock_guard lock(mutex_);
    return pool_ ? pool_->layout : nullptr;
}

fnd::Result<std::shared_ptr<detail::Connection>> PersistentStoreCoordinator::acquireConnection() {
    std::shared_ptr<detail::ConnectionPool> pool;
    {
        std::lock_guard lock(mutex_);
        pool = pool_;
    }
    if (!pool)
        return storeError(kCoreDataError, QStringLiteral("The coordinator has no persistent store"));
    std::unique_ptr<detail::Connection> connection;
    {
        std::lock_guard lock(pool->mutex);
        if (!pool->idle.empty()) {
            connection = std::move(pool->idle.back());
            pool->idle.pop_back();
        }
    }
    if (!connection) {
        auto opened = detail::Connection::open(pool->path, false, pool->busyTimeoutMs, pool->pragmas);
        if (!opened)
            return opened.error();
        connection = std::move(opened).value();
    }
    std::weak_ptr<detail::ConnectionPool> weakPool = pool;
    return std::shared_ptr<detail::Connection>(connection.release(), [weakPool](detail::Connection* c) {
        std::unique_ptr<detail::Connection> owned(c);
        if (owned->inTransaction())
            (void)owned->exec(QStringLiteral("ROLLBACK"));
        if (auto p = weakPool.lock()) {
            std::lock_guard lock(p->mutex);
            if (p->idle.size() < detail::ConnectionPool::kMaxIdle)
                p->idle.push_back(std::move(owned));
        }
    });
}

} // namespace store
