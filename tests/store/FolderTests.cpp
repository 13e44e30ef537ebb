// Folders: FolderSync additions and updates, local Drafts and Outbox, finders that create neither
// duplicates nor orphans, the sorted mail-folder list, paths, counts and purges.
#include "StoreTestSupport.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "calendar/CalendarItem.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/MessageItem.h"

#include <QtCore/QUuid>

namespace folder_tests {

using namespace localstoretest;

namespace {

// Builds the addition that a FolderSync response would carry for one folder. The parent defaults
// to "0", the id of the hierarchy's root, and the name may stay null where a test does not look at
// it.
FolderAdded entry(const QString& serverId, qint64 type, const QString& name = {},
                  const QString& parent = QStringLiteral("0")) {
    FolderAdded added;
    added.serverId = serverId;
    added.parentId = parent;
    added.displayName = name;
    added.type = type;
    return added;
}

// Counts the folders in the database file itself, so unsaved ones are not included. A failed query
// gives -1, which no expected count can match, so it is not mistaken for an empty table.
qint64 folderRows(const QString& path) {
    const auto rows = testsupport::querySqliteFile(path, QStringLiteral("SELECT COUNT(*) FROM Folder"));
    return rows && !rows->empty() ? rows->front().value(0).toLongLong() : -1;
}

} // namespace

// Fixture with a saved account and no folders: each test makes its own, either through
// folderSync() and the Folder methods for server data or directly with makeFolder. Counts taken
// with folderRows therefore need no allowance for folders from the setup.
class FolderTest : public LocalStoreTest {
protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        context_ = mainContext();
        account_ = makeAccount(context_);
        ASSERT_TRUE(context_->save());
    }
    // Runs a FolderSync the way the sync code does: deletes, adds, updates, then the local folders.
    void folderSync(const std::vector<FolderAdded>& added) {
        // Folders that come from the server are marked as existing there. Drafts and Outbox made
        // further down do not get the mark, which is how the two kinds are told apart later.
        for (const auto& a : added) {
            const auto folder = Folder::createFolderFromActiveSyncFolderAddCommand(a, account_, context_);
            ASSERT_TRUE(folder);
            folder->setFolderExistsOnServerValue(true);
        }
        // Checked after the additions have been applied, and created only if the account has none.
        // This check is what keeps a second run from making another Drafts or Outbox.
        if (!Folder::draftsFolderForAccountId(account_->accountId(), context_))
            Folder::createClientSideDraftsFolderForAccount(account_);
        if (!Folder::outboxFolderForAccountId(account_->accountId(), context_))
            Folder::createClientSideOutboxFolderForAccount(account_);
        // Saved here so that tests can go straight to counting rows in the file.
        ASSERT_TRUE(context_->save());
    }
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
};

// Feeds one addition per type through createFolderFromActiveSyncFolderAddCommand and checks the
// values that it derives from the type rather than reads from the server's entry.
TEST_F(FolderTest, AdditionsTakeTheirContentTypeAndBackgroundFlagFromTheType) {
    struct Case {
        qint64 type;
        qint32 contentType;
        bool background;
    };
    // Columns are the server's type, the content type and the background flag. Several types share
    // a content type, for example 8 and 13 both give 4, but of these only 8 starts with background
    // sync. The flag is on for 2, 8 and 9 alone. A type the code has no special answer for, here
    // 42, gives 6.
    const Case cases[] = {{2, 0, true},   {3, 0, false},  {7, 3, false},  {8, 4, true},
                          {9, 1, true},   {10, 2, false}, {11, 5, false}, {12, 0, false},
                          {13, 4, false}, {14, 1, false}, {19, 7, false}, {42, 6, false}};
    for (const auto& c : cases) {
        // Names the type in a failure message, since all cases run through the same lines.
        SCOPED_TRACE(c.type);
        const QString id = QStringLiteral("id-%1").arg(c.type);
        const auto folder = Folder::createFolderFromActiveSyncFolderAddCommand(
            entry(id, c.type, QStringLiteral("Name")), account_, context_);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->folderContentTypeValue(), c.contentType);
        EXPECT_EQ(folder->isUsingBackgroundSyncValue(), c.background);
        // In ActiveSync the key "0" asks for an initial sync, so a new folder has to start with
        // it.
        EXPECT_EQ(folder->folderSyncKey(), QStringLiteral("0"));
        EXPECT_EQ(folder->exchangeAccount(), account_);
    }
}

TEST_F(FolderTest, ARepeatedAdditionKeepsTheSyncKeyAndResetsTheBackgroundFlag) {
    auto folder = Folder::createFolderFromActiveSyncFolderAddCommand(
        entry(QStringLiteral("f1"), 12, QStringLiteral("Old")), account_, context_);
    // Key and flag are set to values that a new folder of type 12 would not have, so it can be
    // seen below which of them the second addition overwrites.
    folder->setFolderSyncKey(QStringLiteral("77"));
    folder->setIsUsingBackgroundSyncValue(true);
    ASSERT_TRUE(context_->save());

    const auto again = Folder::createFolderFromActiveSyncFolderAddCommand(
        entry(QStringLiteral("f1"), 12, QStringLiteral("New"), QStringLiteral("p")), account_, context_);
    // The folder is matched by its server id and updated in place; a second object with the id f1
    // would split its messages between two folders.
    EXPECT_EQ(again, folder);
    // The key has to survive: going back to "0" would make the folder sync from the beginning
    // again. Name and parent are taken from the new entry.
    EXPECT_EQ(folder->folderSyncKey(), QStringLiteral("77"));
    EXPECT_EQ(folder->displayName(), QStringLiteral("New"));
    EXPECT_EQ(folder->parentFolderId(), QStringLiteral("p"));
    // The flag is derived from the type again, and type 12 gives false, so a choice made on the
    // device is lost on a repeated addition.
    EXPECT_FALSE(folder->isUsingBackgroundSyncValue());
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(folderRows(storePath()), 1);
}

TEST_F(FolderTest, UpdatesKeepWhatTheServerLeavesEmpty) {
    Folder::createFolderFromActiveSyncFolderAddCommand(
        entry(QStringLiteral("f1"), 12, QStringLiteral("Projects")), account_, context_);
    // The update carries an id and a type but no display name. An empty field means that nothing
    // new was said about it, so "Projects" has to stay.
    FolderUpdated update;
    update.serverId = QStringLiteral("f1");
    update.type = 12;
    const auto folder = Folder::updateFolderFromActiveSyncFolder(update, account_->accountId(), context_);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->displayName(), QStringLiteral("Projects"));

    // An update for an unknown folder does not create it. The caller gets null, and one line in
    // the log names the id.
    update.serverId = QStringLiteral("missing");
    EXPECT_FALSE(Folder::updateFolderFromActiveSyncFolder(update, account_->accountId(), context_));
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("Unable to find folder ID for existing folder with id=missing"))
                  .size(),
              1u);
}

TEST_F(FolderTest, LocalDraftsAndOutboxAreMadeOnce) {
    folderSync({entry(QStringLiteral("inbox"), 2)});
    const auto drafts = Folder::draftsFolderForAccountId(account_->accountId(), context_);
    ASSERT_TRUE(drafts);
    // The server gave this folder no id, so a UUID was made up for it. QUuid::fromString returns a
    // null UUID for text it cannot parse, which makes this a check of the format.
    EXPECT_FALSE(QUuid::fromString(drafts->folderId()).isNull());
    // The local folder sits at the top level and starts with the same sync key, "0", as an added
    // one, but it is not marked as existing on the server.
    EXPECT_EQ(drafts->parentFolderId(), QStringLiteral("0"));
    EXPECT_EQ(drafts->folderSyncKey(), QStringLiteral("0"));
    EXPECT_FALSE(drafts->folderExistsOnServerValue());
    EXPECT_EQ(drafts->folderContentTypeValue(), 0);
    EXPECT_EQ(drafts->exchangeAccount(), account_);
    EXPECT_TRUE(Folder::outboxFolderForAccountId(account_->accountId(), context_));

    // A second sync without additions must find both local folders. Three rows remain: the inbox,
    // Drafts and Outbox.
    folderSync({});
    EXPECT_EQ(folderRows(storePath()), 3);
    // Type 3 is the Drafts folder. The mark has to be stored as 0 and not merely read as false
    // from the object.
    EXPECT_EQ(query(QStringLiteral("SELECT folderExistsOnServer FROM Folder WHERE folderType = 3")),
              (std::vector<QStringList>{{QStringLiteral("0")}}));
}

TEST_F(FolderTest, FindOrCreateNeitherDuplicatesNorOrphans) {
    // Two stored folders that share an id (bad data from an earlier version).
    makeFolder(account_, QStringLiteral("dup"), 12);
    // Inserted by hand, because the finders are made to prevent just this: a second folder with an
    // id that the account already has.
    auto second = Folder::insertInManagedObjectContext(context_);
    second->setFolderId(QStringLiteral("dup"));
    second->setExchangeAccount(account_);
    ASSERT_TRUE(context_->save());
    // Makes sure that the duplicate really is in the file; otherwise the checks below would pass
    // without testing anything.
    ASSERT_EQ(folderRows(storePath()), 2);

    // Either of the two folders will do. What counts is that the lookup copes with more than one
    // match, adds no third folder and leaves the stored ones unchanged.
    const auto found =
        Folder::findOrCreateWithFolderId(QStringLiteral("dup"), account_->accountId(), context_);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folderId(), QStringLiteral("dup"));
    EXPECT_FALSE(context_->hasChanges());

    // A new id of a known account: one folder, of that account.
    const auto created =
        Folder::findOrCreateWithFolderId(QStringLiteral("new"), account_->accountId(), context_);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->exchangeAccount(), account_);
    EXPECT_EQ(created->folderSyncKey(), QStringLiteral("0"));
    // The folder created just above is not saved yet, and still the second call has to find it.
    // Otherwise two requests for a new id before a save would leave two folders.
    EXPECT_EQ(Folder::findOrCreateWithFolderId(QStringLiteral("new"), account_->accountId(), context_),
              created);

    // An unknown account: nothing is made.
    context_->rollback();
    EXPECT_FALSE(
        Folder::findOrCreateWithFolderId(QStringLiteral("x"), QStringLiteral("no-such-account"), context_));
    // Asking for the type of an unknown folder answers 6, the same value that type 42 gets on an
    // addition, and must not create the folder as a side effect.
    EXPECT_EQ(Folder::folderTypeForFolderId(QStringLiteral("unknown"), account_->accountId(), context_), 6);
    EXPECT_FALSE(context_->hasChanges());
    ASSERT_TRUE(context_->save());
    // The rollback dropped the folder "new" and the unknown account added nothing, so just the two
    // folders called dup are left.
    EXPECT_EQ(folderRows(storePath()), 2);
    EXPECT_EQ(Folder::folderTypeForFolderId(QStringLiteral("dup"), account_->accountId(), context_), 0);
}

// Server ids are unique within an account only. Both accounts here have a folder with the id
// inbox, so a finder that forgot the account could return the wrong one.
TEST_F(FolderTest, FindersKeepToTheirAccount) {
    const auto other = makeAccount(context_);
    makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox);
    makeFolder(other, QStringLiteral("inbox"), FolderTypeInbox);
    // The calendar and its background flag belong to the other account. It must appear neither as
    // the calendar of account_ nor in its list of background folders.
    makeFolder(other, QStringLiteral("cal"), FolderTypeCalendar)->setIsUsingBackgroundSyncValue(true);
    makeFolder(account_, QStringLiteral("contacts"), FolderTypeContacts)->setIsUsingBackgroundSyncValue(true);
    ASSERT_TRUE(context_->save());

    const QString id = account_->accountId();
    EXPECT_EQ(Folder::inboxForAccountId(id, context_)->exchangeAccount(), account_);
    EXPECT_EQ(Folder::findExistingFolderWithId(QStringLiteral("inbox"), other)->exchangeAccount(), other);
    // An account without a calendar gets null, even though the store holds one for another
    // account.
    EXPECT_FALSE(Folder::calendarForAccountId(id, context_));
    EXPECT_TRUE(Folder::defaultContactsForAccount(id, context_));
    const auto background = Folder::getFoldersUsingBackgroundSyncForAccountId(id, context_);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background.front()->folderId(), QStringLiteral("contacts"));
    // Both ids are found in the other account and give two folders, not three, although the id
    // inbox exists twice in the store.
    EXPECT_EQ(Folder::existingFoldersWithIds({QStringLiteral("inbox"), QStringLiteral("cal")},
                                             other->accountId(), context_)
                  .size(),
              2u);
    // No ids means no folders; an empty list must not be taken as "no restriction".
    EXPECT_TRUE(Folder::existingFoldersWithIds({}, id, context_).empty());
    EXPECT_EQ(Folder::unsortedCalendarFoldersForAccount(other).size(), 1u);
    // This finder takes no account: it asks the shared user manager who is logged on, so that has
    // to be set before the call.
    TKUserManager::sharedInstance().setLoggedOnAccountId(other->accountId());
    EXPECT_EQ(Folder::calendarFolderForCurrentAccountInManagedObjectContext(context_)->folderId(),
              QStringLiteral("cal"));
}

TEST_F(FolderTest, TheSortedMailFolderList) {
    const auto inbox =
        makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox, QStringLiteral("Posteingang"));
    // Parents are given by folder id and not by object, so a child is linked to its parent through
    // the text "inbox".
    makeFolder(account_, QStringLiteral("projects"), FolderTypeUserCreatedMail, QStringLiteral("Projects"),
               QStringLiteral("inbox"));
    makeFolder(account_, QStringLiteral("drafts"), FolderTypeDrafts);
    makeFolder(account_, QStringLiteral("sent"), FolderTypeSentItems);
    makeFolder(account_, QStringLiteral("outbox"), FolderTypeOutbox);
    makeFolder(account_, QStringLiteral("deleted"), FolderTypeDeletedItems);
    makeFolder(account_, QStringLiteral("archive"), FolderTypeUserCreatedMail, QStringLiteral("Archive"));
    makeFolder(account_, QStringLiteral("calendar"), FolderTypeCalendar);
    // A mail folder whose parent is a calendar cannot be reached from any mail folder, so it is
    // expected to be missing from the list together with the calendar.
    makeFolder(account_, QStringLiteral("below-calendar"), FolderTypeUserCreatedMail, QStringLiteral("Odd"),
               QStringLiteral("calendar"));
    // A folder that names itself as its parent does not loop.
    makeFolder(account_, QStringLiteral("loop"), FolderTypeUserCreatedMail, QStringLiteral("Loop"),
               QStringLiteral("loop"));
    ASSERT_TRUE(context_->save());

    // The call does two things that are checked: it returns the folders in display order, and it
    // leaves each folder's depth in its indentation value.
    const auto list = Folder::getSortedMailFoldersForAccount(account_, context_, true, true, true);
    // Name and depth are joined into one text, for example "Projects(1)" for the child of the
    // inbox, so one comparison covers order, names and depth.
    QStringList names;
    for (const auto& folder : list)
        names << QStringLiteral("%1(%2)").arg(folder->displayName()).arg(folder->indentationValue());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Inbox(0)"), QStringLiteral("Projects(1)"),
                                  QStringLiteral("Drafts(0)"), QStringLiteral("Sent Items(0)"),
                                  QStringLiteral("Outbox(0)"), QStringLiteral("Deleted Items(0)"),
                                  QStringLiteral("Archive(0)")}));
    // The server's "Posteingang" is stored, but an inbox is shown under the app's own name.
    EXPECT_EQ(inbox->displayName(), QStringLiteral("Inbox"));

    const auto without = Folder::getSortedMailFoldersForAccount(account_, context_, false, false, false);
    // With the three switches off, three of the seven entries fall away.
    EXPECT_EQ(without.size(), 4u);
}

TEST_F(FolderTest, PathsForTheSettingsExportAndImport) {
    const auto inbox = makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox);
    const auto a = makeFolder(account_, QStringLiteral("a"), FolderTypeUserCreatedMail, QStringLiteral("A"),
                              QStringLiteral("inbox"));
    const auto b = makeFolder(account_, QStringLiteral("b"), FolderTypeUserCreatedMail, QStringLiteral("B"),
                              QStringLiteral("a"));
    const auto archive =
        makeFolder(account_, QStringLiteral("archive"), FolderTypeUserCreatedMail, QStringLiteral("Archive"));
    for (const auto& folder : {inbox, a, b, archive})
        folder->setIsUsingBackgroundSyncValue(true);
    ASSERT_TRUE(context_->save());

    const QStringList paths = Folder::folderPathsWithAutoRefreshOnForAccount(account_);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Inbox"), QStringLiteral("Inbox/A"),
                                  QStringLiteral("Inbox/A/B"), QStringLiteral("Inbox/A/Archive")}));

    // All flags are cleared first, so that those found set below can only come from the import of
    // the paths.
    for (const auto& folder : {inbox, a, b, archive})
        folder->setIsUsingBackgroundSyncValue(false);
    // The import has to find each folder again from its path alone, because folder ids are not
    // part of the exported text.
    Folder::setFolderRefreshOnForFoldersFromFolderPathArray(paths, account_);
    for (const auto& folder : {inbox, a, b, archive})
        EXPECT_TRUE(folder->isUsingBackgroundSyncValue());

    // A recursive path includes the folder's own name, whereas folderPath stops at its parent. For
    // b that is "Inbox/A/B" against "Inbox/A", and the inbox, having no parent folder, has a null
    // folderPath.
    EXPECT_EQ(Folder::recursivePath(b), QStringLiteral("Inbox/A/B"));
    EXPECT_EQ(b->folderPath(), QStringLiteral("Inbox/A"));
    EXPECT_TRUE(inbox->folderPath().isNull());
    // The parent id "gone" matches no folder, so the chain upwards breaks. The result is null and
    // not a partial path such as "S", which could be confused with a top-level folder.
    const auto stray = makeFolder(account_, QStringLiteral("stray"), FolderTypeUserCreatedMail,
                                  QStringLiteral("S"), QStringLiteral("gone"));
    EXPECT_TRUE(Folder::recursivePath(stray).isNull());
}

TEST_F(FolderTest, MessageCountsAndAFailedCount) {
    const auto inbox = makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox);
    for (int i = 0; i < 5; ++i) {
        auto message = _MessageItem::insertInManagedObjectContext(context_);
        message->setParentFolder(inbox);
        message->setExchangeAccount(account_);
        // Messages 0 to 2 are read, 3 and 4 are unread, and 0 and 4 are flagged. Only message 4 is
        // both flagged and unread, so each combination of filters below has its own expected
        // result.
        message->setIsReadValue(i < 3);
        message->setIsFlaggedValue(i == 0 || i == 4);
    }
    ASSERT_TRUE(context_->save());
    // The first argument filters by flag and the second by read state; std::nullopt leaves that
    // filter out. Note that false as the second argument asks for the unread messages.
    EXPECT_EQ(inbox->messageCountWithFlaggedState(std::nullopt, std::nullopt), 5);
    EXPECT_EQ(inbox->messageCountWithFlaggedState(true, std::nullopt), 2);
    EXPECT_EQ(inbox->messageCountWithFlaggedState(std::nullopt, false), 2);
    EXPECT_EQ(inbox->messageCountWithFlaggedState(true, false), 1);
    EXPECT_EQ(inbox->unreadCountAsNumber(), 2);
    EXPECT_EQ(inbox->flaggedCountAsNumber(), 2);
    const auto empty = makeFolder(account_, QStringLiteral("empty"), FolderTypeUserCreatedMail);
    EXPECT_FALSE(empty->unreadCountAsNumber());

    // The messages' table disappears behind the store's back: the count fails and says so.
    ASSERT_TRUE(testsupport::runPython(QStringLiteral("import sqlite3, sys\n"
                                                      "db = sqlite3.connect(sys.argv[1])\n"
                                                      "db.execute('DROP TABLE MessageItem')\n"
                                                      "db.commit()\n"),
                                       {storePath()}));
    // The same call gave 2 before the table was dropped. A failed count yields no value instead of
    // throwing, so the log line checked next is what tells it from other empty results.
    EXPECT_FALSE(inbox->messageCountWithFlaggedState(true, std::nullopt));
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("countForFetchRequest failed with error.domain="))
            .size(),
        1u);
}

TEST_F(FolderTest, PurgingKeepsClientOnlyMessagesAndLeavesOtherFolders) {
    const auto inbox = makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox);
    const auto drafts = makeFolder(account_, QStringLiteral("drafts"), FolderTypeDrafts);
    const auto calendar = makeFolder(account_, QStringLiteral("calendar"), FolderTypeCalendar);
    const auto contacts = makeFolder(account_, QStringLiteral("contacts"), FolderTypeContacts);
    // Both mail folders get one message from the server and one that exists on this device only,
    // so the purge can be seen to tell them apart.
    for (const auto& folder : {inbox, drafts}) {
        for (const bool local : {false, true}) {
            auto message = _MessageItem::insertInManagedObjectContext(context_);
            message->setParentFolder(folder);
            message->setIsClientOnlyContentValue(local);
        }
    }
    _CalendarItem::insertInManagedObjectContext(context_)->setFolder(calendar);
    _ManagedObjectContact::insertInManagedObjectContext(context_)->setFolder(contacts);
    ASSERT_TRUE(context_->save());

    // One call serves all kinds of folder; what it removes depends on the folder it is called on.
    for (const auto& folder : {inbox, drafts, calendar, contacts})
        folder->purgeAllSyncedContent();
    ASSERT_TRUE(context_->save());
    // The inbox loses its server message and keeps the local one. Drafts keeps both, so its
    // contents are not treated as something that a later sync would bring back.
    EXPECT_EQ(inbox->inverseMessageItem().size(), 1u);
    EXPECT_TRUE(inbox->inverseMessageItem().front()->isClientOnlyContentValue());
    EXPECT_EQ(drafts->inverseMessageItem().size(), 2u);
    // Calendar and contacts folders are emptied completely.
    EXPECT_TRUE(calendar->inverseCalendarItem().empty());
    EXPECT_TRUE(contacts->inverseContacts().empty());
}

TEST_F(FolderTest, DeletingAFolder) {
    const auto folder = makeFolder(account_, QStringLiteral("gone"), FolderTypeUserCreatedMail);
    ASSERT_TRUE(context_->save());
    Folder::deleteFolder(QStringLiteral("gone"), account_->accountId(), context_);
    // Deleting a folder that does not exist has to pass quietly and must not disturb the deletion
    // before it.
    Folder::deleteFolder(QStringLiteral("never-there"), account_->accountId(), context_);
    // Pending changes are processed first, so the deletion has taken effect on the object before
    // it is asked. The test's own pointer keeps that object available.
    context_->processPendingChanges();
    // The folder can be recognised as going away before the save; its row disappears with the save
    // that follows.
    EXPECT_TRUE(folder->isBeingDeletedValue());
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(folderRows(storePath()), 0);
}

TEST_F(FolderTest, ShownNamesAndLogDescription) {
    const auto inbox =
        makeFolder(account_, QStringLiteral("i"), FolderTypeInbox, QStringLiteral("Boîte de réception"));
    const auto custom =
        makeFolder(account_, QStringLiteral("c"), FolderTypeUserCreatedMail, QStringLiteral("Receipts"));
    // For an inbox the server's localized name is replaced on display, while primitiveDisplayName
    // still returns what was stored. A folder made by the user keeps its own name.
    EXPECT_EQ(inbox->displayName(), QStringLiteral("Inbox"));
    EXPECT_EQ(inbox->primitiveDisplayName(), QStringLiteral("Boîte de réception"));
    EXPECT_EQ(custom->displayName(), QStringLiteral("Receipts"));
    inbox->setIsUsingBackgroundSyncValue(true);
    // The log text identifies a folder by id and type and leaves out its display name, which may
    // be private.
    EXPECT_EQ(inbox->descriptionForLogging(),
              QStringLiteral("folderId=i, type:2 UsingBackgroundSyncValue=1"));
    EXPECT_TRUE(inbox->isEmailFolder());
    // Drafts does not count as an email folder here, although it holds messages.
    EXPECT_FALSE(makeFolder(account_, QStringLiteral("d"), FolderTypeDrafts)->isEmailFolder());
}

} // namespace folder_tests
