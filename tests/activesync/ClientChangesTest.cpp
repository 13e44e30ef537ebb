// The client-change sets of mail, calendar and contacts folders and the cut that keeps a Sync
// request within its budget of change commands.
#include "LogCapture.h"
#include "activesync/commands/FolderClientChanges.h"

#include <gtest/gtest.h>
#include <memory>

namespace client_changes_test {

namespace {

// Numbers run from 0, so the first n entries of a longer list equal ids(prefix, n). The tests use
// this to check that a cut keeps the front of a list. A count of 0 gives an empty list.
QStringList ids(const QString& prefix, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

QList<FlagForFollowup> flags(int count) {
    QList<FlagForFollowup> list;
    for (int i = 0; i < count; ++i)
        list.append(FlagForFollowup(QStringLiteral("f%1").arg(i), QStringLiteral("s"), QStringLiteral("e")));
    return list;
}

// Stand-ins for the store's calendar items, meeting exceptions and contacts.
struct TestItem {
    int id = 0;
};
using TestItems = QList<std::shared_ptr<TestItem>>;
// A different firstId for each list lets a test tell from an item's id which list it came from and
// at what position.
TestItems items(int count, int firstId = 0) {
    TestItems list;
    for (int i = 0; i < count; ++i)
        list.append(std::make_shared<TestItem>(TestItem{firstId + i}));
    return list;
}

using CalendarChanges =
    BasicCalendarFolderClientChanges<std::shared_ptr<TestItem>, std::shared_ptr<TestItem>>;
using ContactChanges = BasicContactFolderClientChanges<std::shared_ptr<TestItem>>;

// Counts every captured line so far. Tests take the number before the call and compare it
// afterwards, since earlier cases may have logged the same text.
size_t logged(const char* line) {
    return testsupport::loggedLinesContaining(QString::fromLatin1(line)).size();
}

} // namespace

// The maximum is used up in the order read, unread, flagged, cleared, deleted. The first list that
// does not fit is shortened and all later ones are emptied. With a maximum of 15 and 10 read
// marks, 5 of the 10 unread marks remain and nothing after them.
TEST(EmailFolderClientChanges, CutKeepsThePriorityOrder) {
    struct Case {
        const char* what;
        int read, unread, flagged, cleared, deleted;
        quint64 maximum;
        bool cut;
        int keptRead, keptUnread, keptFlagged, keptCleared, keptDeleted;
        const char* logLine;
    };
    // Exactly the maximum is not a cut: 100+50+20+20+10 = 200 passes unchanged and returns false.
    // One step further, 150 read marks leave room for 50 of the 100 deletions.
    const Case cases[] = {
        {"deletes cut", 150, 0, 0, 0, 100, 200, true, 150, 0, 0, 0, 50, "Truncating request in deleted"},
        {"read marks cut", 250, 4, 2, 1, 3, 200, true, 200, 0, 0, 0, 0, "Truncating request at markAsRead"},
        {"unread marks cut", 10, 10, 1, 1, 1, 15, true, 10, 5, 0, 0, 0, "Truncating request at markAsUnread"},
        {"flags cut", 1, 1, 5, 1, 1, 4, true, 1, 1, 2, 0, 0, "Truncating request at flagForFollowUp"},
        {"cleared flags cut", 1, 1, 1, 5, 1, 4, true, 1, 1, 1, 1, 0, "Truncating request at flagCleared"},
        {"exactly the maximum", 100, 50, 20, 20, 10, 200, false, 100, 50, 20, 20, 10, nullptr},
        {"maximum 0", 0, 0, 0, 0, 3, 0, true, 0, 0, 0, 0, 0, "Truncating request in deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = c.logLine ? logged(c.logLine) : 0;
        const QStringList read = ids(QStringLiteral("r"), c.read);
        EmailFolderClientChanges changes(read, ids(QStringLiteral("u"), c.unread), flags(c.flagged),
                                         ids(QStringLiteral("c"), c.cleared),
                                         ids(QStringLiteral("d"), c.deleted));
        EXPECT_EQ(changes.limitChangesToMaximumCount(c.maximum), c.cut);
        EXPECT_EQ(changes.markedAsReadServerIds(), read.first(c.keptRead)); // the first entries, in order
        EXPECT_EQ(changes.markedAsUnreadServerIds().size(), c.keptUnread);
        EXPECT_EQ(changes.flagForFollowupServerIds().size(), c.keptFlagged);
        EXPECT_EQ(changes.flagClearedServerIds().size(), c.keptCleared);
        // Compares the ids and not just their number, so removing entries from the front would
        // fail.
        EXPECT_EQ(changes.deletedServerIds(), ids(QStringLiteral("d"), c.keptDeleted));
        if (c.logLine) {
            // The line must appear once per cut; the row that cuts nothing has no text to look for
            // and skips this.
            EXPECT_EQ(logged(c.logLine), before + 1);
        }
    }
}

TEST(EmailFolderClientChanges, EmptySets) {
    EmailFolderClientChanges empty;
    EXPECT_FALSE(empty.hasChanges());
    // A maximum of 0 is not a cut by itself: the result is true only if something was removed.
    EXPECT_FALSE(empty.limitChangesToMaximumCount(0));

    EmailFolderClientChanges oneFlag({}, {}, flags(1), {}, {});
    EXPECT_TRUE(oneFlag.hasChanges());
    EXPECT_TRUE(oneFlag.limitChangesToMaximumCount(0));
    // hasChanges describes what is left after the cut, so a set that had changes before can be
    // empty now.
    EXPECT_FALSE(oneFlag.hasChanges());
}

TEST(CalendarFolderClientChanges, CutKeepsThePriorityOrder) {
    const size_t before = logged("Truncating calendar sync request at editedExceptions");
    // The constructor takes the edited exceptions as its fourth list, but the cut serves them
    // second. Ten edited meetings leave 12-10 = 2 places, which go to the items 300 and 301, and
    // the lists with 100, 200 and 400 are emptied.
    CalendarChanges changes(items(10), items(20, 100), items(3, 200), items(5, 300), items(2, 400));
    EXPECT_TRUE(changes.hasChanges());
    EXPECT_TRUE(changes.limitChangesToMaximumCount(12));
    EXPECT_EQ(changes.editedMeetings().size(), 10);
    ASSERT_EQ(changes.editedExceptions().size(), 2);
    EXPECT_EQ(changes.editedExceptions()[0]->id, 300);
    EXPECT_EQ(changes.editedExceptions()[1]->id, 301);
    EXPECT_TRUE(changes.addedMeetings().isEmpty());
    EXPECT_TRUE(changes.deletableMeetings().isEmpty());
    EXPECT_TRUE(changes.deletableOccurrences().isEmpty());
    EXPECT_EQ(logged("Truncating calendar sync request at editedExceptions"), before + 1);

    struct Case {
        quint64 maximum;
        const char* logLine;
    };
    // 1 edited, 1 exception, 1 added, 1 deleted, 1 occurrence: each maximum cuts at the next list.
    const Case cases[] = {{0, "Truncating calendar sync request at editedMeetings"},
                          {1, "Truncating calendar sync request at editedExceptions"},
                          {2, "Truncating calendar sync request at addedMeetings"},
                          {3, "Truncating calendar sync request at deletableMeetings"},
                          {4, "Truncating calendar sync request at deletebleOccurrences"}};
    for (const Case& c : cases) {
        const size_t was = logged(c.logLine);
        CalendarChanges one(items(1), items(1), items(1), items(1), items(1));
        EXPECT_TRUE(one.limitChangesToMaximumCount(c.maximum)) << c.maximum;
        EXPECT_EQ(logged(c.logLine), was + 1) << c.maximum;
        // Each list holds one item, so a maximum of n keeps the first n lists whole. With 2, the
        // edited meeting and the exception stay and the cut is logged at addedMeetings.
        const qsizetype total = one.editedMeetings().size() + one.editedExceptions().size() +
                                one.addedMeetings().size() + one.deletableMeetings().size() +
                                one.deletableOccurrences().size();
        EXPECT_EQ(total, static_cast<qsizetype>(c.maximum));
    }
    CalendarChanges five(items(1), items(1), items(1), items(1), items(1));
    EXPECT_FALSE(five.limitChangesToMaximumCount(5));
    EXPECT_FALSE(CalendarChanges().hasChanges());
}

namespace {
// Supplies lists of fixed size and records each query, so the test can check both the folder id
// that was passed and the order of the calls.
class TestContactSource : public ContactChangeSource<std::shared_ptr<TestItem>> {
public:
    // Mutable because the overridden queries are const and still have to record themselves.
    mutable QStringList calls;
    TestItems arrayOfClientAddedContacts(const QStringList& folderIds) const override {
        calls.append(QStringLiteral("added:") + folderIds.join(u','));
        return items(250);
    }
    QStringList deletedContactServerIds(const QString& folderId) const override {
        calls.append(QStringLiteral("deleted:") + folderId);
        return ids(QStringLiteral("d"), 3);
    }
    TestItems arrayOfClientChangesToContacts(const QStringList& folderIds) const override {
        calls.append(QStringLiteral("changed:") + folderIds.join(u','));
        return items(4, 1000);
    }
};
} // namespace

TEST(ContactFolderClientChanges, ReadFromTheStoreAndCut) {
    TestContactSource source;
    ContactChanges changes = ContactChanges::contactChangesForFolder(QStringLiteral("14"), source);
    // Comparing the whole list also rules out repeated queries. The folder id reaches the added
    // and changed queries as a list of one and the deleted query as a plain string.
    EXPECT_EQ(source.calls, (QStringList{QStringLiteral("added:14"), QStringLiteral("deleted:14"),
                                         QStringLiteral("changed:14")}));
    EXPECT_TRUE(changes.hasChanges());

    const size_t deletedLines = logged("Truncating sync request at deleted contacts");
    const size_t changedLines = logged("Truncating sync request at changed contacts");
    // The 250 added contacts come first and take all 200 places, so the 3 deletions and 4 changes
    // are removed.
    EXPECT_TRUE(changes.limitChangesToMaximumCount(200));
    EXPECT_EQ(changes.addedContacts().size(), 200);
    EXPECT_TRUE(changes.deletedContactServerIds().isEmpty());
    EXPECT_TRUE(changes.changedContacts().isEmpty());
    // Cutting the added contacts writes no line.
    EXPECT_EQ(logged("Truncating sync request at deleted contacts"), deletedLines);
    EXPECT_EQ(logged("Truncating sync request at changed contacts"), changedLines);

    ContactChanges small = ContactChanges::contactChangesForFolder(QStringLiteral("14"), source);
    // The source returns 250 added contacts every time, which would use up the limit again. With a
    // single one, 1+3 places are taken and 5 leaves room for one of the four changes, the first,
    // with id 1000.
    small.setAddedContacts(items(1));
    EXPECT_TRUE(small.limitChangesToMaximumCount(5));
    EXPECT_EQ(small.deletedContactServerIds().size(), 3);
    EXPECT_EQ(small.changedContacts().size(), 1);
    EXPECT_EQ(small.changedContacts().front()->id, 1000);
    EXPECT_EQ(logged("Truncating sync request at changed contacts"), changedLines + 1);

    EXPECT_FALSE(ContactChanges().hasChanges());
    EXPECT_FALSE(ContactChanges().limitChangesToMaximumCount(0));
}

} // namespace client_changes_test
