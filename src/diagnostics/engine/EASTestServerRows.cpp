/*
 * Keeps an ordered list of server addresses, each row under a numeric id, and maps it onto a table
 * that also shows an input row at the end and at most one information row. Pending probes,
 * results, the information row and the row under test are held by id and turned into an index only
 * when asked for, so they survive removals above them. Committed text is trimmed, validated and
 * checked for duplicates before it reaches a row. A probe goes from markPending through
 * takeNextToProbe and probeStarted to probeEnded, which needs the generation that probeStarted
 * returned.
 */
#include "diagnostics/engine/EASTestServerRows.h"

#include <algorithm>

using Outcome = EASTestServerRows::CommitOutcome;

// ---- rows ----

void EASTestServerRows::appendRows(const QStringList& addresses) {
    // nextId_ keeps counting across a reset, so the id of a dropped row doesn't come back on a new
    // one.
    for (const QString& address : addresses)
        rows_.push_back(Row{nextId_++, address, ProbeState::NeverProbed});
}

void EASTestServerRows::setInitialAddresses(const QStringList& addresses) {
    rows_.clear();
    pending_.clear();
    appendRows(addresses);
    // Must come before clearChanges, which sizes the per-row change flags from initialAddresses_.
    initialAddresses_ = addresses;
    clearChanges();
}

void EASTestServerRows::resetToInitial() {
    clearResults();
    testAddresses_.clear();
    rows_.clear();
    appendRows(initialAddresses_);
    infoRowId_.reset();
    underTest_.reset();
    // Probes still in flight belong to rows that are gone: their completions no longer count.
    probesInFlight_ = 0;
    // probeEnded compares this number with the one handed out at the start, so a late completion
    // can't lower the new count or touch the new rows.
    ++generation_;
    pending_.clear();
    clearChanges();
}

QStringList EASTestServerRows::addresses() const {
    QStringList list;
    for (const Row& row : rows_)
        list << row.address;
    return list;
}

qsizetype EASTestServerRows::indexOfId(quint64 id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return qsizetype(i);
    return -1;
}

const EASTestServerRows::Row* EASTestServerRows::rowWithId(quint64 id) const {
    const qsizetype index = indexOfId(id);
    return index < 0 ? nullptr : &rows_[size_t(index)];
}

// The pointer goes into rows_ itself, so don't keep it across an insertion or a removal.
EASTestServerRows::Row* EASTestServerRows::mutableRow(quint64 id) {
    const qsizetype index = indexOfId(id);
    return index < 0 ? nullptr : &rows_[size_t(index)];
}

std::optional<quint64> EASTestServerRows::idAtIndex(qsizetype index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return rows_[size_t(index)].id;
}

// An index outside the rows, such as that of the input row, reads as never probed.
EASTestServerRows::ProbeState EASTestServerRows::stateAtIndex(qsizetype index) const {
    return index >= 0 && index < count() ? rows_[size_t(index)].state : ProbeState::NeverProbed;
}

// Ignores case and gives the first match, or -1.
qsizetype EASTestServerRows::indexOfAddress(const QString& address) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].address.compare(address, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    return -1;
}

// ---- commits ----

Outcome EASTestServerRows::commitInput(const QString& typed) {
    // Blank input returns this outcome untouched, and nothing is inserted.
    Outcome outcome;
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return outcome;
    if (ServerAddressValidator::Verdict verdict = ServerAddressValidator::check(text); !verdict.isValid()) {
        outcome.kind = Outcome::Kind::Refused;
        outcome.verdict = std::move(verdict);
        return outcome;
    }
    // Nothing is inserted when another row already holds the address.
    if (const qsizetype duplicate = indexOfAddress(text); duplicate >= 0) {
        outcome.kind = Outcome::Kind::Duplicate;
        // Counted from 1: a match at index 0 is reported as row 1.
        outcome.duplicateOf = duplicate + 1;
        return outcome;
    }
    rows_.push_back(Row{nextId_++, text, ProbeState::NeverProbed});
    anyChange_ = true;
    outcome.kind = Outcome::Kind::Inserted;
    outcome.index = count() - 1;
    return outcome;
}

// Clearing a row's text deletes it, and a refused text leaves its address alone. An accepted edit
// keeps the id, so whatever is stored under that id stays attached. Queuing a new probe is left to
// the caller, through markPending.
Outcome EASTestServerRows::commitRow(quint64 id, const QString& typed) {
    Outcome outcome;
    const qsizetype ownIndex = indexOfId(id);
    if (ownIndex < 0)
        return outcome;
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        // The optional holds a value here, because the id was found above and rows_ hasn't changed
        // since.
        const std::optional<Removal> removal = remove(id);
        outcome.kind = Outcome::Kind::Deleted;
        outcome.index = removal->index;
        outcome.removedTableRow = removal->tableRow;
        return outcome;
    }
    if (ServerAddressValidator::Verdict verdict = ServerAddressValidator::check(text); !verdict.isValid()) {
        // The row keeps its address, and the screen shows it again: the text refused no longer
        // counts as typed.
        noteTyped(id, rows_[size_t(ownIndex)].address);
        outcome.kind = Outcome::Kind::Refused;
        outcome.index = ownIndex;
        outcome.verdict = std::move(verdict);
        return outcome;
    }
    const qsizetype duplicate = indexOfAddress(text);
    if (duplicate < 0) {
        rows_[size_t(ownIndex)].address = text;
        outcome.kind = Outcome::Kind::Edited;
        outcome.index = ownIndex;
        return outcome;
    }
    // The search also finds the row being edited. Retyping "mail.example.com" as
    // "MAIL.example.com" ends here: the old spelling stays and the outcome's kind isn't set.
    if (duplicate == ownIndex) {
        outcome.index = ownIndex;
        return outcome;
    }
    // Another row holds the address: this row goes.
    const std::optional<Removal> removal = remove(id);
    outcome.kind = Outcome::Kind::Duplicate;
    outcome.duplicateOf = duplicate + 1;
    outcome.index = removal->index;
    outcome.removedTableRow = removal->tableRow;
    return outcome;
}

std::optional<EASTestServerRows::Removal> EASTestServerRows::remove(quint64 id) {
    const qsizetype index = indexOfId(id);
    if (index < 0)
        return std::nullopt;
    // Closed before the table row is worked out, so the position returned is that of a table
    // without this row's information row. One open under another row still counts.
    if (infoRowId_ && *infoRowId_ == id)
        infoRowId_.reset();
    const Removal removal{index, tableRowForIndex(index)};
    rows_.erase(rows_.begin() + index);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    testAddresses_.forget(id);
    passed_.erase(id);
    failed_.erase(id);
    if (index < qsizetype(initialRowChanged_.size()))
        initialRowChanged_[size_t(index)] = true;
    // Later rows move up and no longer line up with initialRowChanged_, which goes by position.
    // This flag keeps isChanged true until clearChanges, whatever those entries say.
    anyChange_ = true;
    return removal;
}

// A row at an initial position is compared with the initial address there, so typing the old text
// back clears its flag. Any other text, including that of the input row (no id), sets anyChange_,
// which typing back doesn't undo.
void EASTestServerRows::noteTyped(std::optional<quint64> id, const QString& text) {
    const qsizetype index = id ? indexOfId(*id) : -1;
    if (index >= 0 && index < qsizetype(initialRowChanged_.size()) && index < initialAddresses_.size())
        initialRowChanged_[size_t(index)] =
            text.trimmed().compare(initialAddresses_.at(index), Qt::CaseInsensitive) != 0;
    else
        anyChange_ = true;
}

// ---- table rows ----

qsizetype EASTestServerRows::tableRowCount() const {
    // The 1 is the input row. With three addresses and information open for index 1, the table has
    // five rows: 0, 1, information at 2, index 2 at row 3, input at row 4.
    return count() + 1 + (infoTableRow() ? 1 : 0);
}

std::optional<qsizetype> EASTestServerRows::infoIndex() const {
    if (!infoRowId_)
        return std::nullopt;
    const qsizetype index = indexOfId(*infoRowId_);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

std::optional<qsizetype> EASTestServerRows::infoTableRow() const {
    const std::optional<qsizetype> index = infoIndex();
    return index ? std::optional<qsizetype>(*index + 1) : std::nullopt;
}

bool EASTestServerRows::isInfoTableRow(qsizetype tableRow) const {
    const std::optional<qsizetype> info = infoTableRow();
    return info && *info == tableRow;
}

qsizetype EASTestServerRows::tableRowForIndex(qsizetype index) const {
    const std::optional<qsizetype> info = infoTableRow();
    // Rows up to the information row's owner keep their number, and later ones shift by one. With
    // information at table row 2, index 1 stays at 1 and index 2 becomes 3.
    return info && index >= *info ? index + 1 : index;
}

std::optional<quint64> EASTestServerRows::idAtTableRow(qsizetype tableRow) const {
    const std::optional<qsizetype> info = infoTableRow();
    if (info && tableRow == *info)
        return std::nullopt;
    // Undoes the shift of tableRowForIndex. The input row maps to count(), which idAtIndex answers
    // with no id.
    return idAtIndex(info && tableRow > *info ? tableRow - 1 : tableRow);
}

bool EASTestServerRows::isInputTableRow(qsizetype tableRow) const {
    // Passing count(), one past the last address, gives the input row's place with the same shift
    // applied.
    return !isInfoTableRow(tableRow) && tableRow == tableRowForIndex(count());
}

bool EASTestServerRows::canDeleteAtTableRow(qsizetype tableRow) const {
    const std::optional<quint64> id = idAtTableRow(tableRow);
    // The information and input rows have no id. A row whose information is open can't be deleted,
    // nor can one whose probe is running.
    if (!id || (infoRowId_ && *infoRowId_ == *id))
        return false;
    const Row* row = rowWithId(*id);
    return row && row->state != ProbeState::Running;
}

// ---- the information row ----

void EASTestServerRows::openInfo(quint64 id) {
    if (rowWithId(id))
        infoRowId_ = id;
}

// ---- pending edits and probes ----

void EASTestServerRows::markPending(quint64 id) {
    if (!isPending(id))
        pending_.push_back(id);
}

bool EASTestServerRows::isPending(quint64 id) const {
    return std::find(pending_.begin(), pending_.end(), id) != pending_.end();
}

// Takes the id marked last first, and drops ids whose row is gone or blank on the way. The id
// returned is no longer pending.
std::optional<quint64> EASTestServerRows::takeNextToProbe() {
    while (!pending_.empty()) {
        const quint64 id = pending_.back();
        pending_.pop_back();
        const Row* row = rowWithId(id);
        if (row && !row->address.trimmed().isEmpty())
            return id;
    }
    return std::nullopt;
}

quint64 EASTestServerRows::probeStarted(quint64 id) {
    ++probesInFlight_;
    if (Row* row = mutableRow(id))
        row->state = ProbeState::Running;
    // The caller keeps this value and passes it to probeEnded.
    return generation_;
}

bool EASTestServerRows::probeEnded(quint64 id, quint64 generation, bool answered,
                                   const QString& probedAddress, const QString& scheme) {
    // A Reset since the probe started: the count was zeroed and the row is gone.
    if (generation != generation_)
        return false;
    if (answered)
        testAddresses_.probeSucceeded(id, probedAddress, scheme);
    else
        testAddresses_.forget(id);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    probesInFlight_ = std::max(0, probesInFlight_ - 1);
    if (Row* row = mutableRow(id))
        row->state = answered ? ProbeState::Answered : ProbeState::Failed;
    return true;
}

// Gives an empty string when the row is gone.
QString EASTestServerRows::addressForTest(quint64 id) const {
    const Row* row = rowWithId(id);
    return row ? testAddresses_.addressForTest(id, row->address) : QString();
}

// ---- the run ----

void EASTestServerRows::clearResults() {
    passed_.clear();
    failed_.clear();
}

EASTestServerRows::ResultsByIndex
EASTestServerRows::byIndex(const std::map<quint64, ResultPtr>& results) const {
    ResultsByIndex byIndex;
    // Results whose row was removed are left out, since they have no index.
    for (const auto& [id, result] : results)
        if (const qsizetype index = indexOfId(id); index >= 0)
            byIndex[index] = result;
    return byIndex;
}

EASTestServerRows::ResultsByIndex EASTestServerRows::passedByIndex() const {
    return byIndex(passed_);
}

EASTestServerRows::ResultsByIndex EASTestServerRows::failedByIndex() const {
    return byIndex(failed_);
}

std::optional<qsizetype> EASTestServerRows::underTestIndex() const {
    if (!underTest_)
        return std::nullopt;
    const qsizetype index = indexOfId(*underTest_);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

// Goes by the current order, so rows removed or added during a run are taken into account. There
// is no next id after the last row, or when the given row is gone.
std::optional<quint64> EASTestServerRows::nextAfter(quint64 id) const {
    const qsizetype index = indexOfId(id);
    return index < 0 ? std::nullopt : idAtIndex(index + 1);
}

// ---- enabled states ----

bool EASTestServerRows::isChanged() const {
    return anyChange_ ||
           std::find(initialRowChanged_.begin(), initialRowChanged_.end(), true) != initialRowChanged_.end();
}

void EASTestServerRows::clearChanges() {
    anyChange_ = false;
    // One flag per initial address, so rows appended later have none and are covered by
    // anyChange_.
    initialRowChanged_.assign(size_t(initialAddresses_.size()), false);
}
