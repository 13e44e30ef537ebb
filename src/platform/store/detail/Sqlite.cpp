/*
 * Wraps SQLite for the store: opening a database file, preparing and caching statements, binding
 * values, reading columns and turning failures into errors. Connection::open sets up the handle
 * and registers the text functions and collations that let SQL compare text by the store's own
 * rules. Connection::prepare then lends a Statement, which is bound, stepped, read, and reset
 * before new values are bound. A Statement keeps a pointer to its Connection for error reports, so
 * the Connection has to outlive it. SQLite codes become Cocoa codes, with the SQLite error
 * attached as the underlying one.
 */
#include "platform/store/detail/Sqlite.h"

#include "platform/store/StoreError.h"
#include "platform/store/detail/TextOps.h"

#include <QtCore/QStringConverter>
#include <algorithm>
#include <sqlite3.h>

namespace store::detail {

namespace {

// The size at which prepare drops idle statements. It is no hard cap: statements in use stay, so
// the cache can grow past it.
constexpr int kStatementCacheLimit = 300;

// The text is fetched before its length because the first call may convert the value to UTF-16,
// and the length has to describe the converted form. Lengths are in bytes: 10 bytes make 5 QChars.
QString textOfValue(sqlite3_value* value) {
    const auto* data = static_cast<const QChar*>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    if (!data)
        return QString(QStringLiteral(""));
    return QString(data, bytes / 2);
}

// A nil operand answers 0 rather than NULL, so that a surrounding NOT gives 1; NOT NULL would stay
// NULL and drop the row.
void strOpFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 4 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto op = static_cast<ComparisonOperator>(sqlite3_value_int(argv[2]));
    const int options = sqlite3_value_int(argv[3]);
    sqlite3_result_int(context,
                       textOperation(op, options, textOfValue(argv[0]), textOfValue(argv[1])) ? 1 : 0);
}

// Unlike strOpFunction, a nil operand gives NULL here: there is no order to report, and a test
// such as "result < 0" is then not true.
void compareFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 3 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context,
                       compareText(textOfValue(argv[0]), textOfValue(argv[1]), sqlite3_value_int(argv[2])));
}

// The strings wrap SQLite's buffers without a copy and must not outlive the call. The comparator
// is a template argument, so each collation is a function of its own and needs no context pointer.
template <SortComparator comparator> int collation(void*, int n1, const void* p1, int n2, const void* p2) {
    const QString a = QString::fromRawData(static_cast<const QChar*>(p1), n1 / 2);
    const QString b = QString::fromRawData(static_cast<const QChar*>(p2), n2 / 2);
    return compareForSort(comparator, a, b);
}

fnd::Error plainSqliteError(int code, const QString& message) {
    return fnd::Error(QString::fromUtf16(kSQLiteErrorDomain), code,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), message}});
}

} // namespace

// The low byte of an extended code is its primary code, so both forms work: 1032 (a read-only
// variant) & 0xff = 8, SQLITE_READONLY. Codes without a file-related meaning here keep the
// caller's fallback.
qint64 cocoaCodeForSqliteError(int sqliteCode, qint64 fallbackCode) {
    switch (sqliteCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return kFileReadCorruptFileError;
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
        return kFileReadNoPermissionError;
    default:
        return fallbackCode;
    }
}

// Doubles inner quotes, as SQL asks: a"b becomes "a""b". Names from the model may then hold any
// character or be SQL keywords.
QString quoted(const QString& identifier) {
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// ---------------------------------------------------------------------------------------------

Statement::Statement(sqlite3_stmt* handle, Connection* connection)
    : handle_(handle)
    , connection_(connection)
    , nullParameters_(static_cast<size_t>(std::max(0, sqlite3_bind_parameter_count(handle))), 1) {}

// The body runs before the members go, so SQLite lets go of the statement while the text buffers
// bound without a copy still exist.
Statement::~Statement() {
    sqlite3_finalize(handle_);
}

// Chooses the SQLite storage class from the QVariant's type. Integers and booleans share the
// 64-bit integer form, so a boolean is stored as 0 or 1.
void Statement::bind(int index, const QVariant& value) {
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
        bindInt64(index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(handle_, index, value.toDouble());
        noteBound(index, false);
        break;
    case QMetaType::QString:
        bindText(index, value.toString());
        break;
    case QMetaType::QByteArray: {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since this local array ends with the case.
        const QByteArray data = value.toByteArray();
        sqlite3_bind_blob64(handle_, index, data.constData(), static_cast<sqlite3_uint64>(data.size()),
                            SQLITE_TRANSIENT);
        noteBound(index, false);
        break;
    }
    // Any other type is bound as NULL without an error; a value must be converted to one of the
    // types above to be kept.
    default:
        bindNull(index);
        break;
    }
}

void Statement::bindInt64(int index, qint64 value) {
    sqlite3_bind_int64(handle_, index, value);
    // Each non-null bind has to be noted, because bindNull skips the SQLite call for a parameter
    // still marked as null.
    noteBound(index, false);
}

void Statement::bindText(int index, QStringView text) {
    // The file keeps its text as UTF-8: encoded here rather than handed over as UTF-16 for SQLite to
    // convert and copy. Short texts go into a buffer of the statement kept per parameter (bound
    // without a copy; it lives until the parameter is bound again or the statement goes); long ones
    // into a buffer SQLite takes over, so that no statement keeps a large one.
    noteBound(index, false);
    const qsizetype units = text.size();
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units. "a€b" has 3 units: room is 9, of which 5 bytes are used.
    const qsizetype room = units * 3;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // A busy statement may still be reading its kept buffer, so that buffer must not be
    // overwritten. Growing the vector below moves the arrays but not their heap data, so texts
    // bound to other parameters stay valid.
    if (index >= 1 && room <= kKeptTextBufferLimit && !sqlite3_stmt_busy(handle_)) {
        if (textBuffers_.size() < static_cast<size_t>(index))
            textBuffers_.resize(static_cast<size_t>(index));
        QByteArray& buffer = textBuffers_[static_cast<size_t>(index - 1)];
        // Buffers never shrink, so only growth counts towards the statement's total. With a buffer
        // of 31 bytes and a text of 20 units, room is 60 and growth is 61 - 31 = 30. Past the
        // total limit the text takes the path below.
        const qsizetype growth = std::max<qsizetype>(0, room + 1 - buffer.size());
        if (keptTextBytes_ + growth <= kKeptTextBytesLimit) {
            keptTextBytes_ += growth;
            if (growth > 0)
                buffer.resize(room + 1);
            // Resizing may have moved the buffer away from the address bound earlier, so the new
            // bind has to follow before the statement is stepped.
            char* end = encoder.appendToBuffer(buffer.data(), text);
            sqlite3_bind_text64(handle_, index, buffer.constData(),
                                static_cast<sqlite3_uint64>(end - buffer.data()), SQLITE_STATIC, SQLITE_UTF8);
            return;
        }
    }
    // The extra byte keeps the request above zero: for an empty text sqlite3_malloc64(0) would
    // return null. SQLite frees the buffer through sqlite3_free, even when the bind fails.
    char* buffer = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(room) + 1));
    if (!buffer) {
        // Without memory for the buffer, SQLite is left to copy and convert the UTF-16 itself. A
        // null view is replaced by u"" because a null pointer would bind NULL instead of an empty
        // text.
        sqlite3_bind_text16(handle_, index,
                            text.isNull() ? static_cast<const void*>(u"")
                                          : static_cast<const void*>(text.constData()),
                            static_cast<int>(units * 2), SQLITE_TRANSIENT);
        return;
    }
    char* end = encoder.appendToBuffer(buffer, text);
    sqlite3_bind_text64(handle_, index, buffer, static_cast<sqlite3_uint64>(end - buffer), sqlite3_free,
                        SQLITE_UTF8);
}

// The caller's bytes must stay alive and unchanged until the parameter is bound again, the
// statement is reset or it is destroyed; rewind keeps the binding. A null view binds the empty
// text, not NULL.
void Statement::bindUtf8NoCopy(int index, QByteArrayView text) {
    noteBound(index, false);
    sqlite3_bind_text64(handle_, index, text.isNull() ? "" : text.data(),
                        static_cast<sqlite3_uint64>(text.size()), SQLITE_STATIC, SQLITE_UTF8);
}

// Parameters start out as NULL in SQLite and the flags start at 1, so binding nil to an untouched
// parameter costs no call. An index outside the flags goes straight to SQLite, which rejects it.
void Statement::bindNull(int index) {
    if (index >= 1 && static_cast<size_t>(index) <= nullParameters_.size()) {
        char& null = nullParameters_[static_cast<size_t>(index - 1)];
        if (null)
            return;
        null = 1;
    }
    sqlite3_bind_null(handle_, index);
}

// SQLite counts parameters from 1, so values[0] goes to parameter 1. Parameters beyond the list
// keep what they had.
void Statement::bindAll(const std::vector<QVariant>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
}

int Statement::step() {
    return sqlite3_step(handle_);
}

// Steps to the end and discards any rows. The statement is not reset, so reset or rewind must come
// before new values are bound.
fnd::Status Statement::run(const QString& what) {
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return connection_->error(cocoaCodeForSqliteError(rc, kPersistentStoreOperationError), what);
    return {};
}

// Bindings and null flags are cleared together: a flag left at 0 would only cost a call, but one
// wrongly at 1 would make bindNull keep an old value. The text buffers stay allocated for the next
// use.
void Statement::reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    std::fill(nullParameters_.begin(), nullParameters_.end(), 1);
}

// Keeps the bindings, to run again with the same values or after changing some of them. Anything
// bound without a copy must therefore still be alive.
void Statement::rewind() {
    sqlite3_reset(handle_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(handle_);
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

qint64 Statement::columnInt64(int column) const {
    return sqlite3_column_int64(handle_, column);
}

double Statement::columnDouble(int column) const {
    return sqlite3_column_double(handle_, column);
}

// NULL gives a null QString and an empty text a non-null one, so nil and "" stay distinct when
// read back. The length is asked after the text, once any conversion is done.
QString Statement::columnText(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    const int bytes = sqlite3_column_bytes(handle_, column);
    if (!data)
        return sqlite3_column_type(handle_, column) == SQLITE_NULL ? QString() : QString(QStringLiteral(""));
    if (bytes == 0)
        return QString(QStringLiteral(""));
    return QString::fromUtf8(data, bytes);
}

// The view points into SQLite's memory and ends with the next step, reset or rewind, or when the
// same column is read in another encoding, as columnText does.
QStringView Statement::columnTextView(int column) const {
    const auto* data = static_cast<const QChar*>(sqlite3_column_text16(handle_, column));
    if (!data)
        return {};
    return QStringView(data, sqlite3_column_bytes16(handle_, column) / 2);
}

// Avoids the conversion to UTF-16 for text stored as UTF-8. The view lives under the same limits
// as columnTextView's.
QByteArrayView Statement::columnUtf8View(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (!data)
        return {};
    return QByteArrayView(data, sqlite3_column_bytes(handle_, column));
}

QByteArray Statement::columnBlob(int column) const {
    const void* data = sqlite3_column_blob(handle_, column);
    const int bytes = sqlite3_column_bytes(handle_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so the column type
    // decides between an empty array and a null one.
    if (!data)
        return sqlite3_column_type(handle_, column) == SQLITE_NULL ? QByteArray() : QByteArray("");
    return QByteArray(static_cast<const char*>(data), bytes);
}

// Follows the type of the stored value in this row, not the column's declaration. A boolean
// therefore comes back as an integer.
QVariant Statement::columnValue(int column) const {
    switch (sqlite3_column_type(handle_, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(columnInt64(column)));
    case SQLITE_FLOAT:
        return QVariant(columnDouble(column));
    case SQLITE_TEXT:
        return QVariant(columnText(column));
    case SQLITE_BLOB:
        return QVariant(columnBlob(column));
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------

fnd::Result<std::unique_ptr<Connection>>
Connection::open(const QString& path, bool create, int busyTimeoutMs,
                 const std::vector<std::pair<QString, QString>>& pragmas) {
    // SQLite's allocation statistics take a process-wide mutex around every allocation and release
    // of memory; nothing here reads them. The setting can be made only before SQLite's first use in
    // the process, so this is done once, before the first file is opened (later it is refused and
    // changes nothing).
    static const bool withoutAllocationStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)withoutAllocationStatistics;
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error instead of a new, empty database. NOMUTEX
    // leaves out SQLite's locking per connection, so two threads must not use one connection at
    // the same time.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the details and has to be
        // closed. Message and code are read before the close; without a handle, rc alone describes
        // the failure.
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        fnd::Error error = fnd::Error::withDescription(
            QString::fromUtf16(fnd::kCocoaErrorDomain),
            cocoaCodeForSqliteError(code, kPersistentStoreOperationError),
            QStringLiteral("The store file could not be opened: %1").arg(message));
        error.userInfo().insert(QString::fromUtf16(fnd::kFilePathErrorKey), path);
        error.userInfo().insert(QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                QVariant::fromValue(plainSqliteError(code, message)));
        return error;
    }
    // The Connection owns the handle from here on, so the error return below closes it too.
    std::unique_ptr<Connection> connection(new Connection(db));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Defensive mode refuses SQL that can damage the file, such as direct edits of the schema
    // table. With the next setting off, views and triggers in the file cannot call functions that
    // are not marked harmless.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // DIRECTONLY keeps the function out of views, triggers and indexes stored in the file.
    // DETERMINISTIC promises the same answer for the same arguments within a statement, which lets
    // SQLite evaluate constant calls once.
    sqlite3_create_function_v2(db, kStrOpFunction, 4, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                               nullptr, strOpFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, kCompareFunction, 3,
                               SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                               compareFunction, nullptr, nullptr, nullptr);
    // Collations belong to the connection, not the file, so SQL that names one works only where it
    // has been registered like this.
    sqlite3_create_collation_v2(db, kCollationNoCase, SQLITE_UTF16, nullptr,
                                collation<SortComparator::CaseInsensitiveCompare>, nullptr);
    sqlite3_create_collation_v2(db, kCollationLocalizedNoCase, SQLITE_UTF16, nullptr,
                                collation<SortComparator::LocalizedCaseInsensitiveCompare>, nullptr);
    sqlite3_create_collation_v2(db, kCollationLocalizedStandard, SQLITE_UTF16, nullptr,
                                collation<SortComparator::LocalizedStandardCompare>, nullptr);

    auto status = connection->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    if (status)
        status = connection->exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // The caller's settings run after the defaults and can replace them: a pair ("synchronous",
    // "NORMAL") overrides FULL. The first failure ends the loop and the open.
    for (const auto& [name, value] : pragmas) {
        if (!status)
            break;
        status = connection->exec(QStringLiteral("PRAGMA %1=%2").arg(name, value));
    }
    if (!status)
        return status.error();
    return connection;
}

Connection::~Connection() {
    // Cached statements are finalized before the close; sqlite3_close_v2 would otherwise keep the
    // database open until the last one went.
    cache_.clear();
    sqlite3_close_v2(db_);
}

// Lends the cached statement for this exact SQL text when it is idle, else compiles one. A ref
// without an owned statement points into the cache; a ref with one destroys it at the end of its
// use.
fnd::Result<StatementRef> Connection::prepare(const QString& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second->inUse)
        return StatementRef(it->second.get(), nullptr);

    sqlite3_stmt* handle = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, sql.constData(), static_cast<int>(sql.size() * 2),
                                        it == cache_.end() ? SQLITE_PREPARE_PERSISTENT : 0, &handle, nullptr);
    // SQL that holds only blanks or a comment succeeds with a null handle. It is reported as an
    // error too: rc is 0, so the code falls back to kCoreDataError.
    if (rc != SQLITE_OK || !handle) {
        sqlite3_finalize(handle);
        return error(cocoaCodeForSqliteError(rc, kCoreDataError),
                     QStringLiteral("Preparing a statement failed"));
    }
    auto statement = std::make_unique<Statement>(handle, this);
    if (it != cache_.end()) // the cached one is busy (a nested use of the same statement)
        return StatementRef(statement.get(), std::move(statement));
    // Drops every idle statement at once, not just the oldest. With 300 cached and 2 in use, 2
    // remain and the new one makes 3. Those in use must stay because refs point at them.
    if (cache_.size() >= kStatementCacheLimit) {
        for (auto c = cache_.begin(); c != cache_.end();) {
            if (!c->second->inUse)
                c = cache_.erase(c);
            else
                ++c;
        }
    }
    // The pointer is taken before ownership moves into the map. It stays valid while the map
    // grows, since the map holds only the unique_ptr.
    Statement* raw = statement.get();
    cache_.emplace(sql, std::move(statement));
    return StatementRef(raw, nullptr);
}

fnd::Status Connection::exec(const QString& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The message is freed unused; error() reads the same details from the connection. Freeing
    // null does nothing.
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return error(cocoaCodeForSqliteError(rc, kPersistentStoreOperationError),
                     QStringLiteral("Running \"%1\" failed").arg(sql.left(60)));
    return {};
}

// Describes the connection's most recent failure, so it must be called before another SQLite call
// replaces that state.
fnd::Error Connection::error(qint64 cocoaCode, const QString& what) const {
    const int code = sqlite3_extended_errcode(db_);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    // Only the three general codes are refined by the SQLite code; a more specific one from the
    // caller stands. A save error caused by SQLITE_CORRUPT becomes kFileReadCorruptFileError,
    // while one caused by a full disk stays a save error.
    const qint64 finalCode = cocoaCode == kCoreDataError || cocoaCode == kPersistentStoreOperationError ||
                                     cocoaCode == kPersistentStoreSaveError
                                 ? cocoaCodeForSqliteError(code, cocoaCode)
                                 : cocoaCode;
    fnd::Error error = fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), finalCode,
                                                   QStringLiteral("%1: %2").arg(what, message));
    error.userInfo().insert(QString::fromUtf16(fnd::kUnderlyingErrorKey),
                            QVariant::fromValue(plainSqliteError(code, message)));
    return error;
}

int Connection::lastErrorCode() const {
    return sqlite3_extended_errcode(db_);
}

qint64 Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

// Counts the rows of the latest finished INSERT, UPDATE or DELETE, so it has to be read before
// another one runs.
int Connection::changes() const {
    return sqlite3_changes(db_);
}

int Connection::parameterLimit() const {
    // A limit of -1 only queries the current value and leaves it unchanged.
    return sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

// Autocommit is off between BEGIN and COMMIT or ROLLBACK. SQLite can roll back by itself on errors
// such as a full disk, so after a failure this tells whether a ROLLBACK is still due.
bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

} // namespace store::detail
