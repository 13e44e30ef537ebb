// The mail list's per-row state without a window: the selection, the swipe target, the highlight
// and the Outbox deletes handed over stay with their messages by key through insertions, deletions,
// moves and reloads of the list (a fake list of keys, found through its row identity as the list
// adapter's index finds them), and a deletion says which of them its row held. One table of cases,
// each from the same states to a change and where each state's row is after it.
#include "ui/maillist/MailListRows.h"

#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace mail_list_rows_test {

using namespace Qt::StringLiterals;
using Key = MailListRows::Key;
using Place = MailListRows::Place;

// A row's place as "section:row", "-" for none.
QString placeOf(const Place& path) {
    return path ? u"%1:%2"_s.arg(path->section).arg(path->row) : u"-"_s;
}

// The rows' keys, section by section, as the list adapter's index finds them: a list the cases
// change as the store would, and its rows' identity.
struct FakeList {
    std::vector<QStringList> sections;

    RowIdentity identity() {
        return {[this](const fnd::IndexPath& at) {
                    return size_t(at.section) < sections.size() &&
                                   at.row < sections[size_t(at.section)].size()
                               ? sections[size_t(at.section)][at.row]
                               : Key();
                },
                [this](const Key& key) -> Place {
                    for (size_t section = 0; section < sections.size(); ++section)
                        if (const qsizetype row = sections[section].indexOf(key); row >= 0)
                            return fnd::IndexPath{qsizetype(section), row};
                    return std::nullopt;
                }};
    }
};

// What a change does to the list and to its rows' states.
struct Change {
    FakeList& list;
    MailListRows& rows;

    // New mail at the place.
    void insert(const fnd::IndexPath& at) {
        list.sections[size_t(at.section)].insert(at.row, u"new"_s);
        rows.listChanged();
    }
    // The row at the place goes (nothing there: nothing goes); what it held.
    MailListRows::Removal remove(const fnd::IndexPath& at) {
        QStringList& section = list.sections[size_t(at.section)];
        if (at.row >= section.size())
            return {};
        const Key key = section.takeAt(at.row);
        const auto removal = rows.removed(key);
        rows.listChanged();
        return removal;
    }
    void move(const fnd::IndexPath& from, const fnd::IndexPath& to) {
        const Key key = list.sections[size_t(from.section)].takeAt(from.row);
        list.sections[size_t(to.section)].insert(to.row, key);
        rows.listChanged();
    }
    // The list fetched anew in another order or with other rows; the handed-over deletes that
    // happened.
    std::vector<Key> reload(std::vector<QStringList> sections) {
        list.sections = std::move(sections);
        return rows.listChanged();
    }
};

struct Case {
    const char* name;
    std::function<MailListRows::Removal(Change&)> change;
    QString selectedAt;
    QString highlightedAt;
    QString swipeTargetAt;
    QString handedOverAt;
    // The deletion's report: the key it held a state of ("" for none) and which states.
    QString removedKey;
    bool removedSelected = false;
    bool removedHighlighted = false;
    bool removedSwipeTarget = false;
    bool removedHandedOver = false;
};

// Rows a b c d e (then f g h) in section 0 and x in section 1: b selected, d highlighted, c the swipe
// target, e's delete handed over to the outbox.
FakeList startingList() {
    return {{{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}, {u"x"_s}}};
}

MailListRows startingRows(FakeList& list) {
    MailListRows rows(list.identity());
    rows.select(u"b"_s);
    rows.highlight(u"d"_s);
    rows.setSwipeTarget(u"c"_s);
    rows.noteDeleteHandedOver(u"e"_s);
    return rows;
}

MailListRows::Removal nothing() {
    return {};
}

TEST(MailListRows, StatesStayWithTheirRowsThroughEveryChange) {
    const Case cases[] = {
        {"nothing changes", [](Change&) { return nothing(); }, u"0:1"_s, u"0:3"_s, u"0:2"_s, u"0:4"_s},
        {"mail arrives at the top",
         [](Change& r) {
             r.insert({0, 0});
             return nothing();
         },
         u"0:2"_s, u"0:4"_s, u"0:3"_s, u"0:5"_s},
        {"mail arrives between the swipe target and the highlight",
         [](Change& r) {
             r.insert({0, 3});
             return nothing();
         },
         u"0:1"_s, u"0:4"_s, u"0:2"_s, u"0:5"_s},
        {"mail arrives in the other section",
         [](Change& r) {
             r.insert({1, 0});
             return nothing();
         },
         u"0:1"_s, u"0:3"_s, u"0:2"_s, u"0:4"_s},
        {"a row above every state goes",
         [](Change& r) {
             return r.remove({0, 0});
         },
         u"0:0"_s, u"0:2"_s, u"0:1"_s, u"0:3"_s},
        {"the selected row goes: the selection stays, naming no row",
         [](Change& r) {
             return r.remove({0, 1});
         },
         u"-"_s, u"0:2"_s, u"0:1"_s, u"0:3"_s, u"b"_s, true},
        {"the swipe target goes: its sheet acts on nothing",
         [](Change& r) {
             return r.remove({0, 2});
         },
         u"0:1"_s, u"0:2"_s, u"-"_s, u"0:3"_s, u"c"_s, false, false, true},
        {"the highlighted row goes with its highlight",
         [](Change& r) {
             return r.remove({0, 3});
         },
         u"0:1"_s, u"-"_s, u"0:2"_s, u"0:3"_s, u"d"_s, false, true},
        {"the row handed to the outbox goes: its delete happened",
         [](Change& r) {
             return r.remove({0, 4});
         },
         u"0:1"_s, u"0:3"_s, u"0:2"_s, u"-"_s, u"e"_s, false, false, false, true},
        {"a row below every state goes",
         [](Change& r) {
             return r.remove({0, 7});
         },
         u"0:1"_s, u"0:3"_s, u"0:2"_s, u"0:4"_s},
        {"the selected row moves to the end",
         [](Change& r) {
             r.move({0, 1}, {0, 4});
             return nothing();
         },
         u"0:4"_s, u"0:2"_s, u"0:1"_s, u"0:3"_s},
        {"the highlighted row moves to the top",
         [](Change& r) {
             r.move({0, 3}, {0, 0});
             return nothing();
         },
         u"0:2"_s, u"0:0"_s, u"0:3"_s, u"0:4"_s},
        {"the swipe target moves to the other section",
         [](Change& r) {
             r.move({0, 2}, {1, 0});
             return nothing();
         },
         u"0:1"_s, u"0:2"_s, u"1:0"_s, u"0:3"_s},
        {"a reload in another order finds every state's row",
         [](Change& r) {
             EXPECT_TRUE(r.reload({{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {u"x"_s}}).empty());
             return nothing();
         },
         u"0:3"_s, u"0:1"_s, u"0:2"_s, u"0:0"_s},
        {"a reload without the selected, highlighted and handed-over rows",
         [](Change& r) {
             EXPECT_EQ(r.reload({{u"a"_s, u"c"_s}}), std::vector<Key>{u"e"_s}) << "e's delete happened";
             return nothing();
         },
         u"-"_s, u"-"_s, u"0:1"_s, u"-"_s},
        {"a reload brings the selected row back",
         [](Change& r) {
             r.reload({{u"a"_s, u"c"_s}});
             r.reload({{u"b"_s, u"a"_s, u"c"_s}});
             return nothing();
         },
         u"0:0"_s, u"-"_s, u"0:2"_s, u"-"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeList list = startingList();
        MailListRows rows = startingRows(list);
        Change change{list, rows};
        const auto removal = c.change(change);
        EXPECT_EQ(placeOf(rows.selectedIndexPath()), c.selectedAt);
        EXPECT_EQ(placeOf(rows.highlightedIndexPath()), c.highlightedAt);
        EXPECT_EQ(placeOf(rows.swipeTargetIndexPath()), c.swipeTargetAt);
        EXPECT_EQ(rows.isDeleteHandedOver(u"e"_s), c.handedOverAt != u"-"_s);
        EXPECT_EQ(removal.key, c.removedKey);
        EXPECT_EQ(removal.selected, c.removedSelected);
        EXPECT_EQ(removal.highlighted, c.removedHighlighted);
        EXPECT_EQ(removal.swipeTarget, c.removedSwipeTarget);
        EXPECT_EQ(removal.deleteHandedOver, c.removedHandedOver);
    }
}

// A handed-over delete is told once: by its row's removal or by the reload that no longer finds it;
// the swipe target is taken once; a state keeps its key while it names no row.
TEST(MailListRows, EachStateIsToldAndTakenOnce) {
    FakeList list = startingList();
    MailListRows rows = startingRows(list);
    Change change{list, rows};
    EXPECT_TRUE(change.remove({0, 4}).deleteHandedOver);
    EXPECT_TRUE(change.reload({{u"a"_s, u"b"_s, u"c"_s, u"d"_s}}).empty());
    EXPECT_FALSE(rows.isDeleteHandedOver(u"e"_s));
    change.remove({0, 1});
    EXPECT_EQ(rows.selected(), u"b"_s);
    EXPECT_FALSE(rows.selectedIndexPath());
    const auto taken = rows.takeSwipeTarget();
    EXPECT_EQ(taken.first, u"c"_s);
    EXPECT_EQ(placeOf(taken.second), u"0:1"_s);
    EXPECT_EQ(rows.takeSwipeTarget().first, QString());
}

} // namespace mail_list_rows_test
