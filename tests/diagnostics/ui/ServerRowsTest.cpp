// The main screen's server rows without a window: what committing a typed text does, the table rows
// around an open information row, the rows probed before a run, the probes' outcomes across a Reset,
// and the rows' side of the enabled states of Reset and Diagnose.
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/engine/EASTestServerRows.h"

#include <gtest/gtest.h>

namespace server_rows_test {

using namespace Qt::StringLiterals;
using Kind = EASTestServerRows::CommitOutcome::Kind;
using Problem = ServerAddressValidator::Problem;
using State = EASTestServerRows::ProbeState;

EASTestServerRows rowsWith(const QStringList& addresses) {
    EASTestServerRows rows;
    rows.setInitialAddresses(addresses);
    return rows;
}

// Each commit from the same three rows: the input row (row -1) or an existing row gets a text.
TEST(ServerRows, CommitOutcomes) {
    const QStringList initial{u"a.example.test"_s, u"b.example.test"_s, u"c.example.test"_s};
    struct Case {
        const char* what;
        qsizetype row;
        QString typed;
        Kind kind;
        qsizetype index;
        qsizetype duplicateOf;
        Problem problem;
        QStringList after;
    };
    const Case cases[] = {
        {"new address in the input row",
         -1,
         u"  d.example.test "_s,
         Kind::Inserted,
         3,
         0,
         Problem::None,
         {u"a.example.test"_s, u"b.example.test"_s, u"c.example.test"_s, u"d.example.test"_s}},
        {"e-mail address in the input row",
         -1,
         u"alice@example.test"_s,
         Kind::Inserted,
         3,
         0,
         Problem::None,
         {u"a.example.test"_s, u"b.example.test"_s, u"c.example.test"_s, u"alice@example.test"_s}},
        {"empty input row", -1, u"   "_s, Kind::Unchanged, -1, 0, Problem::None, initial},
        {"input row duplicates row 2 (other case)", -1, u"B.EXAMPLE.test"_s, Kind::Duplicate, -1, 2,
         Problem::None, initial},
        {"input row with spaces", -1, u"x y"_s, Kind::Refused, -1, 0, Problem::WhiteSpace, initial},
        {"input row with a bad port", -1, u"mail.example.test:0"_s, Kind::Refused, -1, 0, Problem::BadPort,
         initial},
        {"row edited",
         1,
         u"e.example.test"_s,
         Kind::Edited,
         1,
         0,
         Problem::None,
         {u"a.example.test"_s, u"e.example.test"_s, u"c.example.test"_s}},
        {"row emptied",
         1,
         u" "_s,
         Kind::Deleted,
         1,
         0,
         Problem::None,
         {u"a.example.test"_s, u"c.example.test"_s}},
        {"row keeps its own address (other case)", 1, u"B.example.TEST"_s, Kind::Unchanged, 1, 0,
         Problem::None, initial},
        {"row takes row 3's address: it goes",
         0,
         u"c.EXAMPLE.test"_s,
         Kind::Duplicate,
         0,
         3,
         Problem::None,
         {u"b.example.test"_s, u"c.example.test"_s}},
        {"row takes row 1's address: it goes",
         2,
         u"a.example.test"_s,
         Kind::Duplicate,
         2,
         1,
         Problem::None,
         {u"a.example.test"_s, u"b.example.test"_s}},
        // The row keeps its address (the screen shows it again): its index is named.
        {"row refused: unsupported scheme", 2, u"ftp://c.example.test"_s, Kind::Refused, 2, 0,
         Problem::UnsupportedScheme, initial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EASTestServerRows rows = rowsWith(initial);
        const std::vector<EASTestServerRows::Row> before = rows.rows();
        const auto outcome =
            c.row < 0 ? rows.commitInput(c.typed) : rows.commitRow(before[size_t(c.row)].id, c.typed);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.index, c.index);
        EXPECT_EQ(outcome.duplicateOf, c.duplicateOf);
        EXPECT_EQ(outcome.verdict.problem, c.problem);
        EXPECT_EQ(rows.addresses(), c.after);
        const bool removes = rows.count() < qsizetype(before.size());
        EXPECT_EQ(outcome.removedRow(), removes);
        if (removes) {
            EXPECT_EQ(outcome.removedTableRow, c.index);
            EXPECT_EQ(rows.rowWithId(before[size_t(c.row)].id), nullptr);
        }
        // An insertion gets an id of its own.
        if (c.kind == Kind::Inserted) {
            const quint64 id = *rows.idAtIndex(c.index);
            for (const auto& row : before)
                EXPECT_NE(row.id, id);
        }
        // Refusals, duplicates from the input row and no-ops change nothing Reset looks at.
        const bool changes = c.kind == Kind::Inserted || removes;
        EXPECT_EQ(rows.isChanged(), changes);
    }
}

// Rows a, b, c with b's information row open: table rows a, b, info, c, input.
TEST(ServerRows, TableRowsWithAnInformationRowOpen) {
    EASTestServerRows rows = rowsWith({u"a.invalid"_s, u"b.invalid"_s, u"c.invalid"_s});
    const quint64 a = *rows.idAtIndex(0), b = *rows.idAtIndex(1), c = *rows.idAtIndex(2);
    rows.probeStarted(c);
    rows.openInfo(b);
    ASSERT_EQ(rows.infoIndex(), std::optional<qsizetype>(1));
    EXPECT_EQ(rows.tableRowCount(), 5);
    struct Case {
        qsizetype tableRow;
        std::optional<quint64> id;
        bool info;
        bool input;
        bool deletable;
    };
    const Case cases[] = {
        {0, a, false, false, true},
        {1, b, false, false, false}, // its information row is open
        {2, std::nullopt, true, false, false},
        {3, c, false, false, false}, // its probe runs
        {4, std::nullopt, false, true, false},
        {5, std::nullopt, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tableRow);
        EXPECT_EQ(rows.idAtTableRow(k.tableRow), k.id);
        EXPECT_EQ(rows.isInfoTableRow(k.tableRow), k.info);
        EXPECT_EQ(rows.isInputTableRow(k.tableRow), k.input);
        EXPECT_EQ(rows.canDeleteAtTableRow(k.tableRow), k.deletable);
    }
    EXPECT_EQ(rows.tableRowForIndex(0), 0);
    EXPECT_EQ(rows.tableRowForIndex(1), 1);
    EXPECT_EQ(rows.tableRowForIndex(2), 3);
    EXPECT_EQ(rows.tableRowForIndex(3), 4) << "the input row";

    // c below the information row leaves from table row 3; a above it takes the information row up.
    EXPECT_EQ(rows.remove(c)->tableRow, 3);
    const auto removal = rows.remove(a);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->index, 0);
    EXPECT_EQ(removal->tableRow, 0);
    EXPECT_EQ(rows.infoRowId(), std::optional<quint64>(b));
    EXPECT_EQ(rows.infoTableRow(), std::optional<qsizetype>(1));
    EXPECT_EQ(rows.idAtTableRow(0), std::optional<quint64>(b));
    EXPECT_TRUE(rows.isInputTableRow(2));
    // Removing the row closes its information row.
    rows.remove(b);
    EXPECT_EQ(rows.infoRowId(), std::nullopt);
    EXPECT_EQ(rows.tableRowCount(), 1);
    EXPECT_FALSE(rows.remove(b)) << "gone already";
}

// The rows probed before a run: the latest edit first, rows deleted or emptied since dropped; each
// probe's outcome goes to its own row, scheme included, unless a Reset came in between.
TEST(ServerRows, PendingProbesResultsAndReset) {
    EASTestServerRows rows = rowsWith({u"a.example.test"_s, u"b.example.test"_s, u"c.example.test"_s});
    const quint64 a = *rows.idAtIndex(0), b = *rows.idAtIndex(1), c = *rows.idAtIndex(2);
    rows.markPending(a);
    rows.markPending(c);
    rows.markPending(b);
    rows.markPending(a);
    rows.remove(c);
    EXPECT_EQ(rows.takeNextToProbe(), std::optional<quint64>(b));
    EXPECT_EQ(rows.takeNextToProbe(), std::optional<quint64>(a));
    EXPECT_EQ(rows.takeNextToProbe(), std::nullopt);

    const quint64 generation = rows.probeStarted(a);
    rows.probeStarted(b);
    rows.markPending(b);
    EXPECT_EQ(rows.stateAtIndex(0), State::Running);
    EXPECT_EQ(rows.probesInFlight(), 2);
    ASSERT_TRUE(rows.probeEnded(a, generation, true, u"a.example.test"_s, u"http"_s));
    ASSERT_TRUE(rows.probeEnded(b, generation, false, u"b.example.test"_s, QString()));
    EXPECT_EQ(rows.stateAtIndex(0), State::Answered);
    EXPECT_EQ(rows.stateAtIndex(1), State::Failed);
    EXPECT_FALSE(rows.isPending(b)) << "its probe ran to the end";
    EXPECT_EQ(rows.addressForTest(a), u"http://a.example.test"_s);
    EXPECT_EQ(rows.addressForTest(b), u"b.example.test"_s);
    // Its own address in another case changes nothing; an edit since the probe is tested as typed.
    EXPECT_EQ(rows.commitRow(a, u"A.example.test"_s).kind, Kind::Unchanged);
    EXPECT_EQ(rows.addressForTest(a), u"http://a.example.test"_s);
    rows.commitRow(a, u"d.example.test"_s);
    EXPECT_EQ(rows.addressForTest(a), u"d.example.test"_s);

    // Results by id: deleting a row above moves them up with their rows.
    rows.commitInput(u"e.example.test"_s);
    const quint64 e = *rows.idAtIndex(2);
    rows.recordFailed(b, std::make_shared<EASTestResult>());
    rows.recordPassed(e, std::make_shared<EASTestResult>());
    rows.setUnderTest(e);
    EXPECT_EQ(rows.nextAfter(a), std::optional<quint64>(b));
    EXPECT_EQ(rows.nextAfter(e), std::nullopt);
    rows.remove(a);
    EXPECT_EQ(rows.failedByIndex().count(0), 1u);
    EXPECT_EQ(rows.passedByIndex().count(1), 1u);
    EXPECT_EQ(rows.underTestIndex(), std::optional<qsizetype>(1));
    EXPECT_TRUE(rows.hasFailed(b));

    // A probe that started before a Reset ends without effect and the count stays at 0.
    const quint64 before = rows.probeStarted(b);
    rows.resetToInitial();
    EXPECT_EQ(rows.addresses(), (QStringList{u"a.example.test"_s, u"b.example.test"_s, u"c.example.test"_s}));
    EXPECT_EQ(rows.rowWithId(b), nullptr) << "new ids after a Reset";
    const quint64 newB = *rows.idAtIndex(1);
    EXPECT_FALSE(rows.probeEnded(b, before, true, u"b.example.test"_s, u"https"_s));
    EXPECT_EQ(rows.probesInFlight(), 0);
    EXPECT_TRUE(rows.failedByIndex().empty());
    EXPECT_EQ(rows.underTestIndex(), std::nullopt);
    EXPECT_EQ(rows.stateAtIndex(1), State::NeverProbed);
    EXPECT_EQ(rows.addressForTest(newB), u"b.example.test"_s);
}

// The rows' side of Reset (any change from the initial list) and of Diagnose (no probe in flight).
TEST(ServerRows, EnabledStates) {
    const QStringList initial{u"a.example.test"_s, u"b.example.test"_s};
    struct Case {
        const char* what;
        std::function<void(EASTestServerRows&)> step;
        bool changed;
        bool idle;
    };
    const auto id = [](EASTestServerRows& rows, qsizetype index) { return *rows.idAtIndex(index); };
    const Case cases[] = {
        {"as launched", [](EASTestServerRows&) {}, false, true},
        {"an initial row typed over", [&](EASTestServerRows& r) { r.noteTyped(id(r, 0), u"x"_s); }, true,
         true},
        {"typed back to its address in another case",
         [&](EASTestServerRows& r) {
             r.noteTyped(id(r, 0), u"x"_s);
             r.noteTyped(id(r, 0), u"A.EXAMPLE.TEST"_s);
         },
         false, true},
        {"typing in the input row", [](EASTestServerRows& r) { r.noteTyped(std::nullopt, u"x"_s); }, true,
         true},
        {"a row added", [](EASTestServerRows& r) { r.commitInput(u"c.example.test"_s); }, true, true},
        {"a row deleted", [&](EASTestServerRows& r) { r.remove(id(r, 1)); }, true, true},
        {"a refused text", [](EASTestServerRows& r) { r.commitInput(u"x y"_s); }, false, true},
        {"an initial row typed over, its edit refused (its address shown again)",
         [&](EASTestServerRows& r) {
             r.noteTyped(id(r, 0), u"htp:/x y"_s);
             r.commitRow(id(r, 0), u"htp:/x y"_s);
         },
         false, true},
        {"a probe runs", [&](EASTestServerRows& r) { r.probeStarted(id(r, 0)); }, false, false},
        {"the probe ended",
         [&](EASTestServerRows& r) {
             const quint64 g = r.probeStarted(id(r, 0));
             r.probeEnded(id(r, 0), g, true, u"a.example.test"_s, u"https"_s);
         },
         false, true},
        {"more endings than probes never count below 0",
         [&](EASTestServerRows& r) {
             const quint64 g = r.probeStarted(id(r, 0));
             r.probeEnded(id(r, 0), g, true, u"a.example.test"_s, u"https"_s);
             r.probeEnded(id(r, 0), g, true, u"a.example.test"_s, u"https"_s);
             r.probeStarted(id(r, 1));
         },
         false, false},
        {"changes and a probe, then Reset",
         [&](EASTestServerRows& r) {
             r.commitInput(u"c.example.test"_s);
             r.noteTyped(id(r, 1), u"y"_s);
             r.probeStarted(id(r, 2));
             r.resetToInitial();
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EASTestServerRows rows = rowsWith(initial);
        c.step(rows);
        EXPECT_EQ(rows.isChanged(), c.changed);
        EXPECT_EQ(rows.isIdle(), c.idle);
    }
}

} // namespace server_rows_test
