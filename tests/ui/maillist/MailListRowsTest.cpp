// The mail list's rows without a window: the selection, the swipe target, the highlight and the
// Outbox deletes handed over stay with their messages by key through insertions, deletions, moves
// and reloads, and a deletion says which of them its row held. One table of cases, each from the
// same rows and states to a change and what the rows and states are after it.
#include "ui/maillist/MailListRows.h"

#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace mail_list_rows_test {

using namespace Qt::StringLiterals;
using Key = MailListRows::Key;

QStringList keysOf(const MailListRows& rows, qsizetype section) {
    QStringList keys;
    for (qsizetype row = 0; row < rows.rowCount(section); ++row)
        keys << rows.keyAt({section, row});
    return keys;
}

// A row's place as "section:row", "-" for none.
QString placeOf(const std::optional<fnd::IndexPath>& path) {
    return path ? u"%1:%2"_s.arg(path->section).arg(path->row) : u"-"_s;
}

struct Case {
    const char* name;
    std::function<std::optional<MailListRows::Removal>(MailListRows&)> change;
    QStringList rowsAfter; // section 0
    QString selectedAt;
    QString highlightedAt;
    QString swipeTargetAt;
    // The deletion's report: the key and which states it held ("" for no removal).
    QString removedKey;
    bool removedSelected = false;
    bool removedHighlighted = false;
    bool removedSwipeTarget = false;
    bool removedHandedOver = false;
};

// Rows a b c d e in section 0 and one row x in section 1; b selected, d highlighted, c the swipe
// target, e's delete handed over to the outbox.
MailListRows startingRows() {
    MailListRows rows;
    rows.reload({{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}, {u"x"_s}});
    rows.select(u"b"_s);
    rows.highlight(u"d"_s);
    rows.setSwipeTarget(u"c"_s);
    rows.noteDeleteHandedOver(u"e"_s);
    return rows;
}

const QStringList kAll{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};

TEST(MailListRows, StatesStayWithTheirRowsThroughEveryChange) {
    const std::optional<MailListRows::Removal> none;
    const Case cases[] = {
        {"nothing changes", [&](MailListRows&) { return none; }, kAll, u"0:1"_s, u"0:3"_s, u"0:2"_s},
        {"mail arrives at the top",
         [&](MailListRows& r) {
             r.insert({0, 0}, u"n"_s);
             return none;
         },
         {u"n"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s},
         u"0:2"_s,
         u"0:4"_s,
         u"0:3"_s},
        {"mail arrives between the swipe target and the highlight",
         [&](MailListRows& r) {
             r.insert({0, 3}, u"n"_s);
             return none;
         },
         {u"a"_s, u"b"_s, u"c"_s, u"n"_s, u"d"_s, u"e"_s},
         u"0:1"_s,
         u"0:4"_s,
         u"0:2"_s},
        {"mail arrives at the end",
         [&](MailListRows& r) {
             r.insert({0, 5}, u"n"_s);
             return none;
         },
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"n"_s},
         u"0:1"_s,
         u"0:3"_s,
         u"0:2"_s},
        {"a row above every state goes",
         [&](MailListRows& r) {
             return r.remove({0, 0});
         },
         {u"b"_s, u"c"_s, u"d"_s, u"e"_s},
         u"0:0"_s,
         u"0:2"_s,
         u"0:1"_s,
         u"a"_s},
        {"the selected row goes: the selection stays, naming no row",
         [&](MailListRows& r) {
             return r.remove({0, 1});
         },
         {u"a"_s, u"c"_s, u"d"_s, u"e"_s},
         u"-"_s,
         u"0:2"_s,
         u"0:1"_s,
         u"b"_s,
         true},
        {"the swipe target goes: its sheet acts on nothing",
         [&](MailListRows& r) {
             return r.remove({0, 2});
         },
         {u"a"_s, u"b"_s, u"d"_s, u"e"_s},
         u"0:1"_s,
         u"0:2"_s,
         u"-"_s,
         u"c"_s,
         false,
         false,
         true},
        {"the highlighted row goes with its highlight",
         [&](MailListRows& r) {
             return r.remove({0, 3});
         },
         {u"a"_s, u"b"_s, u"c"_s, u"e"_s},
         u"0:1"_s,
         u"-"_s,
         u"0:2"_s,
         u"d"_s,
         false,
         true},
        {"the row handed to the outbox goes: its delete happened",
         [&](MailListRows& r) {
             return r.remove({0, 4});
         },
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         u"0:1"_s,
         u"0:3"_s,
         u"0:2"_s,
         u"e"_s,
         false,
         false,
         false,
         true},
        {"a place with no row removes nothing",
         [&](MailListRows& r) {
             return r.remove({0, 9});
         },
         kAll, u"0:1"_s, u"0:3"_s, u"0:2"_s},
        {"the selected row moves to the end",
         [&](MailListRows& r) {
             r.move({0, 1}, {0, 4});
             return none;
         },
         {u"a"_s, u"c"_s, u"d"_s, u"e"_s, u"b"_s},
         u"0:4"_s,
         u"0:2"_s,
         u"0:1"_s},
        {"the highlighted row moves to the top",
         [&](MailListRows& r) {
             r.move({0, 3}, {0, 0});
             return none;
         },
         {u"d"_s, u"a"_s, u"b"_s, u"c"_s, u"e"_s},
         u"0:2"_s,
         u"0:0"_s,
         u"0:3"_s},
        {"the swipe target moves to the other section",
         [&](MailListRows& r) {
             r.move({0, 2}, {1, 0});
             return none;
         },
         {u"a"_s, u"b"_s, u"d"_s, u"e"_s},
         u"0:1"_s,
         u"0:2"_s,
         u"1:0"_s},
        {"a reload in another order keeps every state with its row",
         [&](MailListRows& r) {
             EXPECT_TRUE(r.reload({{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {u"x"_s}}).empty());
             return none;
         },
         {u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s},
         u"0:3"_s,
         u"0:1"_s,
         u"0:2"_s},
        {"a reload without the highlighted, selected and handed-over rows",
         [&](MailListRows& r) {
             EXPECT_EQ(r.reload({{u"a"_s, u"c"_s}}), std::vector<Key>{u"e"_s}) << "e's delete happened";
             return none;
         },
         {u"a"_s, u"c"_s},
         u"-"_s,
         u"-"_s,
         u"0:1"_s},
        {"a reload brings the selected row back",
         [&](MailListRows& r) {
             r.reload({{u"a"_s, u"c"_s}});
             r.reload({{u"b"_s, u"a"_s, u"c"_s}});
             return none;
         },
         {u"b"_s, u"a"_s, u"c"_s},
         u"0:0"_s,
         u"-"_s,
         u"0:2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailListRows rows = startingRows();
        const auto removal = c.change(rows);
        EXPECT_EQ(keysOf(rows, 0), c.rowsAfter);
        EXPECT_EQ(placeOf(rows.selectedIndexPath()), c.selectedAt);
        EXPECT_EQ(placeOf(rows.highlightedIndexPath()), c.highlightedAt);
        EXPECT_EQ(placeOf(rows.indexPathOf(rows.swipeTarget())), c.swipeTargetAt);
        EXPECT_EQ(removal ? removal->key : QString(), c.removedKey);
        if (!removal)
            continue;
        EXPECT_EQ(removal->selected, c.removedSelected);
        EXPECT_EQ(removal->highlighted, c.removedHighlighted);
        EXPECT_EQ(removal->swipeTarget, c.removedSwipeTarget);
        EXPECT_EQ(removal->deleteHandedOver, c.removedHandedOver);
    }
}

// A handed-over delete is told once: by its row's removal or by the reload that no longer has it.
TEST(MailListRows, AHandedOverDeleteIsToldOnce) {
    MailListRows rows = startingRows();
    const auto removal = rows.remove({0, 4});
    ASSERT_TRUE(removal);
    EXPECT_TRUE(removal->deleteHandedOver);
    EXPECT_TRUE(rows.reload({{u"a"_s, u"b"_s}}).empty());
    EXPECT_FALSE(rows.isDeleteHandedOver(u"e"_s));
    // The swipe target is taken once.
    EXPECT_EQ(rows.takeSwipeTarget(), u"c"_s);
    EXPECT_EQ(rows.takeSwipeTarget(), QString());
}

} // namespace mail_list_rows_test
