// A thin layer over one SQLite connection: cached prepared statements, typed binding, errors as
// fnd::Error, and the store's SQL functions and collations.
//
// SQL values are QVariants of qint64, double, QString, QByteArray, or invalid (NULL).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store::detail {

class Connection;

// Names of the SQL functions and collations every connection has.
//   vs_strop(text, operand, op, options) -> 0/1   text operators of predicates (TextOps)
//   vs_compare(a, b, options) -> -1/0/1 or NULL   ordered comparison of texts with folding options
inline constexpr auto kStrOpFunction = "vs_strop";
inline constexpr auto kCompareFunction = "vs_compare";
inline constexpr auto kCollationNoCase = "VS_NOCASE";
inline constexpr auto kCollationLocalizedNoCase = "VS_LOCALIZED_NOCASE";
inline constexpr auto kCollationLocalizedStandard = "VS_LOCALIZED_STANDARD";

class Statement {
public:
    Statement(sqlite3_stmt* handle, Connection* connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1.
    void bind(int index, const QVariant& value);
    void bindInt64(int index, qint64 value);
    void bindText(int index, QStringView text);
    // UTF-8 text bound without a copy: it must stay as it is until the parameter is bound again or
    // the statement is reset.
    void bindUtf8NoCopy(int index, QByteArrayView text);
    void bindNull(int index);
    void bindAll(const std::vector<QVariant>& values); // from parameter 1

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps to the end; an error for anything but SQLITE_DONE.
    fnd::Status run(const QString& what);
    void reset();
    // Ready to step again with the same bindings (for a loop that binds every parameter each time).
    void rewind();

    int columnCount() const;
    bool columnIsNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    // The column's text without a copy; valid until the statement steps or resets.
    QStringView columnTextView(int column) const;
    // The column's text as stored (UTF-8), without a copy; valid as columnTextView.
    QByteArrayView columnUtf8View(int column) const;
    QByteArray columnBlob(int column) const;
    // The column as a SQL value (by its stored type).
    QVariant columnValue(int column) const;

    sqlite3_stmt* handle() const { return handle_; }
    bool inUse = false;

private:
    static constexpr qsizetype kKeptTextBufferLimit = 16 * 1024; // per parameter
    static constexpr qsizetype kKeptTextBytesLimit = 64 * 1024;  // for all of them

    // Whether a parameter holds NULL (by parameter, from 1): a statement prepared or reset has every
    // parameter NULL, and binding NULL again is skipped (most columns of most new rows are NULL).
    void noteBound(int index, bool null) {
        if (index >= 1 && static_cast<size_t>(index) <= nullParameters_.size())
            nullParameters_[static_cast<size_t>(index - 1)] = null;
    }

    sqlite3_stmt* handle_;
    Connection* connection_;
    std::vector<QByteArray> textBuffers_; // UTF-8 of the bound texts, by parameter (from 1)
    qsizetype keptTextBytes_ = 0;
    std::vector<char> nullParameters_;
};

// A statement borrowed from a connection's cache for one use: reset and returned on destruction.
class StatementRef {
public:
    StatementRef(Statement* statement, std::unique_ptr<Statement> owned)
        : statement_(statement)
        , owned_(std::move(owned)) {
        statement_->inUse = true;
    }
    StatementRef(StatementRef&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr))
        , owned_(std::move(other.owned_)) {}
    StatementRef& operator=(StatementRef&&) = delete;
    StatementRef(const StatementRef&) = delete;
    ~StatementRef() {
        if (statement_) {
            statement_->reset();
            statement_->inUse = false;
        }
    }
    Statement* operator->() const { return statement_; }
    Statement& operator*() const { return *statement_; }

private:
    Statement* statement_;
    std::unique_ptr<Statement> owned_;
};

class Connection {
public:
    // Opens the file read-write (creating it when `create`), sets the busy time-out, the store's
    // functions and collations and the given PRAGMAs (already checked by the caller).
    static fnd::Result<std::unique_ptr<Connection>>
    open(const QString& path, bool create, int busyTimeoutMs,
         const std::vector<std::pair<QString, QString>>& pragmas);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    fnd::Result<StatementRef> prepare(const QString& sql);
    fnd::Status exec(const QString& sql);

    // An error in kCocoaErrorDomain with `cocoaCode`, describing `what`, with the connection's last
    // SQLite error as underlying error.
    fnd::Error error(qint64 cocoaCode, const QString& what) const;
    int lastErrorCode() const;

    sqlite3* db() const { return db_; }
    qint64 lastInsertRowId() const;
    int changes() const;
    // The most parameters one statement may have.
    int parameterLimit() const;
    bool inTransaction() const;

private:
    explicit Connection(sqlite3* db)
        : db_(db) {}
    sqlite3* db_;
    std::unordered_map<QString, std::unique_ptr<Statement>> cache_;
};

// The Cocoa error for an SQLite result code (corrupt or not a database: kFileReadCorruptFileError;
// permission or cannot open: kFileReadNoPermissionError; others: `fallbackCode`).
qint64 cocoaCodeForSqliteError(int sqliteCode, qint64 fallbackCode);

// Quotes an identifier for SQL ("name", doubled inner quotes).
QString quoted(const QString& identifier);

} // namespace store::detail
