// The server rows of the diagnostics tool's main screen, without a window: the rows themselves, the
// edits not yet probed, the probes in flight, the run's results, the open information row and the
// change tracking that enables Reset, with the rules that change them.
//
// - Each row has an id that names it for as long as it exists, whatever its position; every per-row
//   state (probe state, pending edit, results, the scheme its probe found, the open information row)
//   is kept by that id, so inserting or deleting rows never moves a state onto another server.
// - The table shows the rows, then the input row ("Add New Server"); an open information row sits
//   right below its server row. tableRow*/indexFor* translate between table rows and row indices.
// - Committing a typed text (trimmed) for the input row or an existing row returns what happened:
//   a row inserted at an index, a row edited, a row deleted (an emptied row), a duplicate of another
//   row's address (any letter case; an existing row holding it is deleted), a text refused by
//   ServerAddressValidator (an existing row keeps its address, which the screen shows again, so a
//   run never tests an address the screen does not show), or nothing changed.
// - Probes: probeStarted marks a row Running and counts it in flight; probeEnded records the
//   outcome unless a Reset came in between (its generation is stale), never letting the count go
//   below 0. The scheme a probe succeeded with is kept for the row (ServerTestAddresses).
// - Reset enabled from the rows' side: an edit or deletion of an initial row that differs from the
//   initial address (ignoring case), or any insertion, deletion or typing in the input row.
//
// A plain class; main thread only.
#pragma once

#include "diagnostics/engine/ServerAddressValidator.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class EASTestResult;

class EASTestServerRows {
public:
    enum class ProbeState { NeverProbed, Running, Answered, Failed };
    struct Row {
        quint64 id = 0;
        QString address;
        ProbeState state = ProbeState::NeverProbed;
    };
    using ResultPtr = std::shared_ptr<EASTestResult>;
    // Results by row index (positions as they are now).
    using ResultsByIndex = std::map<qsizetype, ResultPtr>;

    // What a commit did.
    struct CommitOutcome {
        enum class Kind { Unchanged, Inserted, Edited, Deleted, Duplicate, Refused };
        Kind kind = Kind::Unchanged;
        // Inserted, Edited, Refused (an existing row's edit): the row's index. Deleted (and Duplicate
        // when the committed row was removed): the index the row had; -1 otherwise.
        qsizetype index = -1;
        // The table row the removed row had (the information row counted), -1 when none was removed.
        qsizetype removedTableRow = -1;
        // Duplicate: the 1-based number of the row holding the address (counted before any removal).
        qsizetype duplicateOf = 0;
        // Refused: the validator's verdict.
        ServerAddressValidator::Verdict verdict;

        bool removedRow() const { return removedTableRow >= 0; }
    };
    // A removed row: its index and table row before the removal.
    struct Removal {
        qsizetype index = -1;
        qsizetype tableRow = -1;
    };

    // ---- rows ----
    // The initial list (start-up): rows for the addresses, nothing pending, no change.
    void setInitialAddresses(const QStringList& addresses);
    // Back to the initial list with new ids: results, schemes, pending edits, the information row and
    // the row under test are forgotten; probes in flight no longer count; no change.
    void resetToInitial();
    const QStringList& initialAddresses() const { return initialAddresses_; }
    const std::vector<Row>& rows() const { return rows_; }
    qsizetype count() const { return qsizetype(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    QStringList addresses() const;
    // -1 when no row has the id.
    qsizetype indexOfId(quint64 id) const;
    const Row* rowWithId(quint64 id) const;
    std::optional<quint64> idAtIndex(qsizetype index) const;
    ProbeState stateAtIndex(qsizetype index) const;
    // The index of the row holding `address` (any letter case), -1 when none.
    qsizetype indexOfAddress(const QString& address) const;

    // ---- commits ----
    CommitOutcome commitInput(const QString& typed);
    CommitOutcome commitRow(quint64 id, const QString& typed);
    // Deletes the row with all its state; nullopt when no row has the id.
    std::optional<Removal> remove(quint64 id);
    // A keystroke in a row (nullopt: the input row) leaves `text` in it: the change tracking.
    void noteTyped(std::optional<quint64> id, const QString& text);

    // ---- table rows ----
    // Server rows, the input row and the information row when open.
    qsizetype tableRowCount() const;
    std::optional<qsizetype> infoTableRow() const;
    bool isInfoTableRow(qsizetype tableRow) const;
    bool isInputTableRow(qsizetype tableRow) const;
    // The table row of the row at `index` (count() for the input row).
    qsizetype tableRowForIndex(qsizetype index) const;
    // The row shown at the table row; nullopt for the input and information rows.
    std::optional<quint64> idAtTableRow(qsizetype tableRow) const;
    // A row may be swiped away unless it is the input or information row, its information row is
    // open or its probe runs.
    bool canDeleteAtTableRow(qsizetype tableRow) const;

    // ---- the information row ----
    std::optional<quint64> infoRowId() const { return infoRowId_; }
    std::optional<qsizetype> infoIndex() const;
    void openInfo(quint64 id);
    void closeInfo() { infoRowId_.reset(); }

    // ---- pending edits and probes ----
    void markPending(quint64 id);
    bool isPending(quint64 id) const;
    const std::vector<quint64>& pending() const { return pending_; }
    // The next row to probe before a run: the latest edit first; entries naming no row or an empty
    // one are dropped. Removes it from the pending list.
    std::optional<quint64> takeNextToProbe();
    // A probe of the row starts: Running, counted in flight. Returns the generation to end it with.
    quint64 probeStarted(quint64 id);
    // A probe ends. False (nothing changes) when a Reset came since it started. `probedAddress` is
    // the network form the probe was made for, `scheme` what it succeeded with.
    bool probeEnded(quint64 id, quint64 generation, bool answered, const QString& probedAddress,
                    const QString& scheme);
    int probesInFlight() const { return probesInFlight_; }
    quint64 generation() const { return generation_; }
    // The address the run tests for the row (its scheme when the probe found one).
    QString addressForTest(quint64 id) const;
    std::optional<QString> probedScheme(quint64 id) const { return testAddresses_.probedScheme(id); }

    // ---- the run ----
    void recordPassed(quint64 id, ResultPtr result) { passed_[id] = std::move(result); }
    void recordFailed(quint64 id, ResultPtr result) { failed_[id] = std::move(result); }
    bool hasFailed(quint64 id) const { return failed_.count(id) != 0; }
    void clearResults();
    ResultsByIndex passedByIndex() const;
    ResultsByIndex failedByIndex() const;
    void setUnderTest(std::optional<quint64> id) { underTest_ = id; }
    std::optional<quint64> underTest() const { return underTest_; }
    std::optional<qsizetype> underTestIndex() const;
    // The row the run tests after `id`; nullopt at the end (or when `id` is gone).
    std::optional<quint64> nextAfter(quint64 id) const;

    // ---- enabled states from the rows' side ----
    // The rows differ from the initial list (Reset).
    bool isChanged() const;
    // The count of changes is cleared: the current state counts as the initial one's tracking.
    void clearChanges();
    // No probe in flight (Diagnose waits for the probes).
    bool isIdle() const { return probesInFlight_ == 0; }

private:
    ResultsByIndex byIndex(const std::map<quint64, ResultPtr>& results) const;
    Row* mutableRow(quint64 id);
    void appendRows(const QStringList& addresses);

    std::vector<Row> rows_;
    quint64 nextId_ = 1;
    QStringList initialAddresses_;
    std::vector<quint64> pending_;
    ServerTestAddresses testAddresses_;
    std::map<quint64, ResultPtr> passed_;
    std::map<quint64, ResultPtr> failed_;
    std::optional<quint64> underTest_;
    std::optional<quint64> infoRowId_;
    int probesInFlight_ = 0;
    quint64 generation_ = 0;
    bool anyChange_ = false;
    std::vector<bool> initialRowChanged_;
};
