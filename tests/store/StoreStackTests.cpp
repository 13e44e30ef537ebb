// The store stack: lazy building, refused stores, worker contexts and the merge of their saves into
// the main context, on real store files.
#include "../management/ManagementTestSupport.h"
#include "FileModes.h"
#include "StoreTestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "platform/foundation/FileManager.h"
#include "platform/store/StoreError.h"
#include "store/BrastelModel.h"

#include <QtCore/QDir>
#include <atomic>
#include <future>
#include <numeric>
#include <thread>

namespace store_stack_tests {

using namespace localstoretest;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs `work` on a new thread while the main loop turns (merges hop to the main thread).
void runOnWorkerThread(const std::function<void()>& work) {
    // Atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done = false;
    std::thread thread([&] {
        // An ASSERT that fails inside `work` returns from `work` only, so the flag is still set
        // and the wait below ends at once instead of running out its ten seconds.
        work();
        done = true;
    });
    // The wait must come before the join. Joining first would block the main thread, and a save
    // that waits for its merge there could never finish. It is an EXPECT, not an ASSERT, so that a
    // timeout still reaches the join: destroying a joinable std::thread ends the whole process.
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 10.0));
    thread.join();
}

} // namespace

// The store holds mail and accounts: the store file and the side files SQLite writes beside it are
// owner-only from the start.
TEST_F(LocalStoreTest, TheStoreFileAndItsSideFilesAreOwnerOnly) {
    // With mask 022 a file created the usual way (0666) comes out as 0644. The 0600 expected below
    // can therefore only come from the store code, not from a strict umask in the shell that runs
    // the tests.
    const testsupport::ScopedUmask umask(022);
    ASSERT_TRUE(makeAccount(mainContext()));
    // The save writes through the WAL, so both side files exist by the time they are checked. They
    // stay because the stack is still open; SQLite normally removes them when the last connection
    // closes.
    ASSERT_TRUE(mainContext()->save());
    const QString wal = storePath() + u"-wal"_s;
    const QString shm = storePath() + u"-shm"_s;
    for (const QString& path : {storePath(), wal, shm}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(testsupport::permissionsOf(path), 0600);
    }
}

// A store an earlier version left readable by others (a 0644 file with the last saves still in its
// WAL, as after a crash) is made owner-only when the store is opened, and keeps what it holds.
TEST_F(LocalStoreTest, AStoreLeftReadableByOthersIsMendedOnOpenAndKeepsItsRows) {
    const testsupport::ScopedUmask umask(022);
    const auto saved = makeAccount(mainContext());
    ASSERT_TRUE(saved);
    ASSERT_TRUE(mainContext()->save());
    const QString accountId = saved->accountId();
    // A copy of the open store, WAL included, as an earlier version left it.
    QTemporaryDir earlier;
    ASSERT_TRUE(earlier.isValid());
    const QString copied = QDir(earlier.path()).filePath(u"Brastel.sqlite"_s);
    // Copied while the fixture's stack still has the store open. Closing it first would normally
    // move the WAL's content into the main file and remove the side files, and the crash state
    // would be lost.
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
        ASSERT_TRUE(QFile::copy(storePath() + suffix, copied + suffix));
        // chmod ignores the umask, so each copy is exactly 0644. Without this step the copies
        // could already be owner-only and the check at the end would prove nothing.
        ASSERT_EQ(::chmod(QFile::encodeName(copied + suffix).constData(), 0644), 0);
    }
    // An empty WAL would make this an ordinary, cleanly closed store, and the test would no longer
    // show that saves still waiting in the WAL survive the opening.
    ASSERT_GT(QFileInfo(copied + u"-wal"_s).size(), 0);

    const auto reopened = std::make_shared<StoreStack>(earlier.path());
    // Making the stack opens nothing yet. This call builds the coordinator and attaches the store,
    // which is when the modes are mended.
    const auto context = reopened->managedObjectContext();
    ASSERT_TRUE(context);
    // Looked up by account id with a new fetch, as `saved` belongs to the fixture's context and
    // says nothing about the copied file.
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accountId(), accountId);
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
        SCOPED_TRACE(QString(copied + suffix).toStdString());
        EXPECT_EQ(testsupport::permissionsOf(copied + suffix), 0600);
    }
}

// A store as model version 7 laid out its indexes (item and folder ids indexed on their own beside
// the compound indexes that lead with them, every row in the to-one indexes) opens with the
// current model: its rows are kept and found, and its indexes become the model's.
TEST_F(LocalStoreTest, AStoreWithTheEarlierIndexesOpensAndKeepsItsRows) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    ASSERT_TRUE(account);
    const auto folder = makeFolder(account, u"inbox-7"_s, 2);
    ASSERT_TRUE(folder);
    // The message refers to an account and a folder, so the to-one indexes rewritten below have a
    // row to cover.
    auto message = _MessageItem::insertInManagedObjectContext(main);
    message->setExchangeAccount(account);
    message->setParentFolder(folder);
    message->setItemId(u"7:1"_s);
    ASSERT_TRUE(main->save());
    const QString accountId = account->accountId();

    QTemporaryDir earlier;
    ASSERT_TRUE(earlier.isValid());
    const QString copied = QDir(earlier.path()).filePath(u"Brastel.sqlite"_s);
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s})
        ASSERT_TRUE(QFile::copy(storePath() + suffix, copied + suffix));
    // The script turns the copy back into the earlier layout. Each partial index is dropped and
    // made again from its own SQL cut off before ' WHERE ', so it covers rows with NULL too. Five
    // single-column id indexes are added, and user_version is set to 7 so that the opening sees an
    // older store. fetchall() reads the whole list first, because the loop changes the very table
    // the query reads.
    ASSERT_TRUE(testsupport::runPython(uR"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for (name, sql) in db.execute("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql LIKE '% WHERE %'").fetchall():
    db.execute('DROP INDEX "%s"' % name)
    db.execute(sql[:sql.index(' WHERE ')])
for (table, column) in [('Folder', 'folderId'), ('ManagedObjectConversation', 'conversationId'),
                        ('MessageItem', 'itemId'), ('ManagedObjectContact', 'itemId'), ('CalendarItem', 'itemId')]:
    db.execute('CREATE INDEX "%s_%s" ON "%s" ("%s")' % (table, column, table, column))
db.execute('PRAGMA user_version = 7')
db.commit()
db.close()
)"_s,
                                       {copied}));

    // A second stack on the copy's folder. The fixture's own store stays open and unchanged beside
    // it.
    const auto reopened = std::make_shared<StoreStack>(earlier.path());
    const auto context = reopened->managedObjectContext();
    ASSERT_TRUE(context);
    const auto found = MessageItem::findItemWithItemId(u"7:1"_s, accountId, context);
    ASSERT_TRUE(found);
    // Reaching the folder through the message shows that the relationship was kept, not just the
    // message row.
    ASSERT_TRUE(found->parentFolder());
    EXPECT_EQ(found->parentFolder()->folderId(), u"inbox-7"_s);
    // Reads the file directly, past the contexts, so the checks see what was really written to it.
    const auto fileQuery = [&](const QString& sql) { return testsupport::querySqliteFile(copied, sql); };
    // The expected number comes from the model itself, so the test still holds when the model gets
    // a newer version.
    EXPECT_EQ(fileQuery(u"PRAGMA user_version"_s),
              (std::vector<QStringList>{{QString::number((*BrastelManagedObjectModel())->versionNumber())}}));
    // Three of the five indexes the script added, by name. Zero means the opening removed indexes
    // the model does not declare, rather than only adding the ones it lacked.
    EXPECT_EQ(fileQuery(u"SELECT count(*) FROM sqlite_master WHERE name IN ('MessageItem_itemId', "
                        u"'Folder_folderId', 'CalendarItem_itemId')"_s),
              (std::vector<QStringList>{{u"0"_s}}));
    // LIKE gives 1 when the index has its WHERE clause back. If the index were missing the query
    // would return no row at all, which also differs from the expected single "1".
    EXPECT_EQ(fileQuery(u"SELECT sql LIKE '% WHERE \"parentFolder\" IS NOT NULL' FROM sqlite_master "
                        u"WHERE name = 'MessageItem_parentFolder'"_s),
              (std::vector<QStringList>{{u"1"_s}}));
}

// A store as model version 8 laid it out, before the contacts kept their sort keys: opened, it gets
// the key columns, their indexes and every contact's keys, and loses nothing. A first opening whose
// keys cannot be written (a trigger another program left refuses updates of the contacts) fails
// whole, says so in the log and leaves the older file as it was.
TEST_F(LocalStoreTest, AStoreWithoutTheContactSortKeysGetsThemOnOpenAndKeepsItsContacts) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    ASSERT_TRUE(account);
    const auto folder = makeFolder(account, u"contacts-8"_s, 9);
    ASSERT_TRUE(folder);
    // Accents, case pairs such as émile and Émile, digits, punctuation and Chinese characters are
    // mixed, because a plain comparison of code points would order them differently from ICU.
    const QStringList firstNames = {u"Zoë"_s, u"Åsa"_s,  u"émile"_s, u"Émile"_s, u"李"_s, u""_s,    u"12"_s,
                                    u"#!"_s,  u"Olof"_s, u"oscar"_s, u"Ärla"_s,  u"Bo"_s, u"山田"_s};
    for (qsizetype i = 0; i < firstNames.size(); ++i) {
        auto contact = ManagedObjectContact::insertInManagedObjectContext(main);
        contact->setExchangeAccount(account);
        contact->setFolder(folder);
        contact->setFirstName(firstNames[i]);
        // Rows 0, 3, 6, 9 and 12 get no last name and the others get "Svensson 1", "Svensson 2"
        // and so on. The two sort names are thus tested both with and without a last name.
        contact->setLastName(i % 3 == 0 ? QString() : u"Svensson %1"_s.arg(i));
        contact->setJobTitle(u"title %1"_s.arg(i));
        contact->configureSortNames();
    }
    ASSERT_TRUE(main->save());

    QTemporaryDir earlier;
    ASSERT_TRUE(earlier.isValid());
    const QString copied = QDir(earlier.path()).filePath(u"Brastel.sqlite"_s);
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s})
        ASSERT_TRUE(QFile::copy(storePath() + suffix, copied + suffix));
    // The script takes the copy back to version 8. Each index goes before its column, since SQLite
    // refuses to drop a column that an index uses. The sortKeyVersion entry is removed as well, so
    // nothing in the file claims that keys exist. The trigger aborts each update of a contact,
    // which lets the schema steps start but stops the writing of the keys.
    ASSERT_TRUE(testsupport::runPython(uR"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for order in ('FirstLast', 'LastFirst'):
    db.execute('DROP INDEX "ManagedObjectContact_folder_groupSortName%s"' % order)
    db.execute('ALTER TABLE ManagedObjectContact DROP COLUMN "_sortkey_groupSortName%s"' % order)
db.execute("DELETE FROM _store_metadata WHERE key = 'sortKeyVersion'")
db.execute("CREATE TRIGGER refuse BEFORE UPDATE ON ManagedObjectContact BEGIN SELECT RAISE(ABORT, 'refused'); END")
db.execute('PRAGMA user_version = 8')
db.commit()
db.close()
)"_s,
                                       {copied}));
    const auto fileQuery = [&](const QString& sql) { return testsupport::querySqliteFile(copied, sql); };
    const QString contactsSql = u"SELECT * FROM ManagedObjectContact ORDER BY _pk"_s;
    const QString schemaSql = u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s;
    // Taken after the key columns were dropped, so SELECT * returns just the older columns here.
    // Ordering by _pk keeps the rows comparable between queries.
    const auto contacts = fileQuery(contactsSql);
    const auto schema = fileQuery(schemaSql);
    // Both snapshots must have been read. Two failed queries would compare equal later on, and the
    // checks for an unchanged file would pass without having looked at it.
    ASSERT_TRUE(contacts && contacts->size() == size_t(firstNames.size()) && schema);

    const auto refused = std::make_shared<StoreStack>(earlier.path());
    // The refused update has to fail the whole opening. A context handed out here would work on
    // contacts without keys.
    EXPECT_FALSE(refused->managedObjectContext());
    const auto failures = testsupport::loggedLinesContaining(u"sort keys failed"_s);
    // An ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(failures.empty());
    EXPECT_TRUE(
        failures.back().text.contains(u"addPersistentStoreWithType:configuration:URL:options failed"_s));
    // Columns and indexes added before the refusal must be gone again, not just the key values.
    // The version must still be 8 as well, or the next opening would take the file for an upgraded
    // one and never make the keys.
    EXPECT_EQ(fileQuery(schemaSql), schema);
    EXPECT_EQ(fileQuery(contactsSql), contacts);
    EXPECT_EQ(fileQuery(u"PRAGMA user_version"_s), (std::vector<QStringList>{{u"8"_s}}));

    // Only the trigger is removed. Everything else is as the failed opening left it, so the
    // success below also shows that the failure did no harm.
    ASSERT_TRUE(testsupport::runPython(
        u"import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.execute('DROP TRIGGER refuse')\ndb.commit()\n"_s,
        {copied}));
    const auto reopened = std::make_shared<StoreStack>(earlier.path());
    const auto context = reopened->managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(fileQuery(u"PRAGMA user_version"_s),
              (std::vector<QStringList>{{QString::number((*BrastelManagedObjectModel())->versionNumber())}}));
    // Every stored value as it was, and every sort name's keys made.
    QStringList columns;
    // SELECT * would now include the new key columns and could not equal the earlier snapshot. The
    // columns are listed from the file in table order, and those starting with _sortkey_ are left
    // out.
    const auto tableColumns = fileQuery(u"SELECT name FROM pragma_table_info('ManagedObjectContact')"_s);
    ASSERT_TRUE(tableColumns);
    for (const auto& row : *tableColumns)
        if (!row.front().startsWith(u"_sortkey_"_s))
            columns << u'"' + row.front() + u'"';
    EXPECT_EQ(fileQuery(u"SELECT %1 FROM ManagedObjectContact ORDER BY _pk"_s.arg(columns.join(u", "_s))),
              contacts);
    // A contact lacking either key would be counted, so zero means that both keys were made for
    // every row.
    EXPECT_EQ(fileQuery(u"SELECT count(*) FROM ManagedObjectContact WHERE _sortkey_groupSortNameFirstLast IS "
                        u"NULL OR _sortkey_groupSortNameLastFirst IS NULL"_s),
              (std::vector<QStringList>{{u"0"_s}}));
    EXPECT_EQ(
        fileQuery(
            u"SELECT count(*) FROM sqlite_master WHERE name LIKE 'ManagedObjectContact_folder_groupSortName%'"_s),
        (std::vector<QStringList>{{u"2"_s}}));
    // The folder's contacts in ICU's order of their sort names.
    for (const QString& key : {u"groupSortNameFirstLast"_s, u"groupSortNameLastFirst"_s}) {
        // The sorting is left to the fetch, so the order comes from the store layer and the test
        // only checks it.
        auto request = store::FetchRequest::withEntityName(ManagedObjectContact::entityName());
        request.includesSubentities = false;
        request.sortDescriptors = {{key, true, store::SortComparator::LocalizedStandardCompare}};
        // Smaller than the 13 contacts, so the order must also hold where one batch ends and the
        // next begins.
        request.fetchBatchSize = 5;
        const auto sorted = context->executeFetchRequest(request);
        ASSERT_TRUE(sorted.ok());
        ASSERT_EQ(sorted->size(), size_t(firstNames.size()));
        QStringList sortNames;
        for (const auto& contact : *sorted)
            sortNames << contact->valueForKey(key).toString();
        // The numbers 0 to 12 in turn. icuStandardOrder returns the positions in sorted order, so
        // getting this same sequence back means the fetched names were already in ICU's order.
        std::vector<qsizetype> inOrder(sortNames.size());
        std::iota(inOrder.begin(), inOrder.end(), 0);
        EXPECT_EQ(testsupport::icuStandardOrder(sortNames, u"en_US"_s), inOrder)
            << sortNames.join(u" | "_s).toStdString();
    }
}

TEST_F(LocalStoreTest, CreateContextBuildsTheCoordinatorOnFirstUse) {
    // Neither the coordinator nor the file may exist yet. Otherwise the checks after createContext
    // could not tell that its call built them.
    EXPECT_FALSE(stack_->havePersistentStoreCoordinator());
    EXPECT_FALSE(QFile::exists(storePath()));

    const auto worker = ManagedObjectContextUtils::createContext();
    ASSERT_TRUE(worker->persistentStoreCoordinator());
    EXPECT_TRUE(stack_->havePersistentStoreCoordinator());
    // The worker context shares the stack's coordinator. One of its own would put its saves
    // outside the store that the main context works on.
    EXPECT_EQ(worker->persistentStoreCoordinator(), stack_->persistentStoreCoordinator());
    EXPECT_EQ(QFileInfo(storePath()).fileName(), QStringLiteral("Brastel.sqlite"));
    EXPECT_EQ(QFileInfo(storePath()).absolutePath(), QDir(documents_.path()).absolutePath());

    // The store file is in WAL mode and carries the model's tables.
    EXPECT_EQ(query(QStringLiteral("PRAGMA journal_mode")),
              (std::vector<QStringList>{{QStringLiteral("wal")}}));
    const auto tables =
        query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('ExchangeAccount', 'Folder', 'Settings', 'ManagedObjectConversation') "
                             "ORDER BY name"));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->size(), 4u);
    // The coordinator has been asked for several times by now, so a single line shows that the
    // store was attached once and then reused.
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("Successfully attached persistent store")).size(),
        1u);
}

TEST_F(LocalStoreTest, StoreOptionsCarryTheCacheSizeAndTheProtectionClass) {
    EXPECT_EQ(PersistentStoreCoordinatorUtils::pragmasDictionary(),
              (QVariantMap{{QStringLiteral("cache_size"), QStringLiteral("10000")}}));
    const auto options = PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions();
    ASSERT_EQ(options.pragmas.size(), 1u);
    EXPECT_EQ(options.pragmas.front(), std::make_pair(QStringLiteral("cache_size"), QStringLiteral("10000")));
    EXPECT_TRUE(options.migrateAutomatically);
    EXPECT_EQ(options.fileProtection, fnd::FileProtection::CompleteUntilFirstUserAuthentication);
}

TEST_F(LocalStoreTest, AMigrationInProgressGetsACoordinatorWithoutStore) {
    // Set before the first use, since the flag is looked at when the coordinator is built.
    stack_->setDatabaseUpgradeRequired(true);
    const auto coordinator = stack_->persistentStoreCoordinator();
    // The coordinator is not null although no store is attached, so a null check does not tell a
    // caller whether data can be read; hasPersistentStore() does.
    ASSERT_TRUE(coordinator);
    EXPECT_FALSE(coordinator->hasPersistentStore());
    EXPECT_FALSE(QFile::exists(storePath()));
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("Migration in progress, not adding persistent store"))
                  .size(),
              1u);

    // Later calls hand out the same coordinator and attach nothing: the migration does that.
    stack_->setDatabaseUpgradeRequired(false);
    // The coordinator built during the migration is kept, so clearing the flag changes nothing for
    // it.
    EXPECT_EQ(stack_->persistentStoreCoordinator(), coordinator);
    EXPECT_FALSE(coordinator->hasPersistentStore());

    // The shell discards it; the next use builds a coordinator with the store.
    stack_->setPersistentStoreCoordinator(nullptr);
    // With the flag cleared and the kept coordinator dropped, this call builds a new one and
    // attaches the store.
    ASSERT_TRUE(stack_->persistentStoreCoordinator());
    EXPECT_TRUE(stack_->persistentStoreCoordinator()->hasPersistentStore());
}

TEST_F(LocalStoreTest, ARefusedStoreIsRetriedOnTheNextCall) {
    // 39 bytes repeated 200 times make a file of 7800 bytes without SQLite's header, so SQLite
    // reads it and refuses it as no database instead of treating it as new and empty.
    ASSERT_TRUE(fnd::FileManager::writeData(
        storePath(), QByteArray("this is no database, but a damaged file").repeated(200)));

    EXPECT_FALSE(stack_->persistentStoreCoordinator());
    EXPECT_FALSE(stack_->managedObjectContext());
    EXPECT_FALSE(stack_->havePersistentStoreCoordinator());
    const auto failures = testsupport::loggedLinesContaining(
        QStringLiteral("addPersistentStoreWithType:configuration:URL:options failed error.domain="));
    // One failure from persistentStoreCoordinator() and one from managedObjectContext(): each call
    // tries again. The lines are collected before the worker context is made, because that may try
    // once more.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures.front().level, 2);

    // A worker context made meanwhile has no coordinator: it inserts nothing and its fetches fail.
    const auto worker = ManagedObjectContextUtils::createContext();
    EXPECT_FALSE(worker->persistentStoreCoordinator());
    EXPECT_FALSE(TKExchangeAccount::insertInManagedObjectContext(worker));
    EXPECT_FALSE(TKExchangeAccount::findWithAccountId(QStringLiteral("x"), worker));
    // The damaged file is left as it was.
    EXPECT_EQ(fnd::FileManager::readData(storePath()).valueOr(QByteArray()).left(10),
              QByteArray("this is no"));

    // Removing the file is enough. No failed coordinator was kept, so the same stack creates a new
    // store on the next call without being reset.
    ASSERT_TRUE(fnd::FileManager::removeItem(storePath()));
    EXPECT_TRUE(stack_->persistentStoreCoordinator());
    EXPECT_TRUE(stack_->managedObjectContext());
}

TEST_F(LocalStoreTest, ConcurrentFirstUsersBuildOneCoordinator) {
    std::vector<std::future<store::PersistentStoreCoordinatorPtr>> users;
    // std::launch::async puts each of the six users on a thread of its own. The default policy may
    // put the work off until get(), and the users would then run one after another.
    for (int i = 0; i < 6; ++i)
        users.push_back(std::async(std::launch::async, [] {
            return ManagedObjectContextUtils::createContext()->persistentStoreCoordinator();
        }));
    std::set<store::PersistentStoreCoordinator*> coordinators;
    // The main thread blocks in get() without turning its loop, so making a context on a worker
    // must not need the main thread. A user that got a null coordinator would add a second entry
    // to the set.
    for (auto& user : users)
        coordinators.insert(user.get().get());
    EXPECT_EQ(coordinators.size(), 1u);
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("Initializing persistent store at URL=")).size(),
        1u);
}

TEST_F(LocalStoreTest, WorkerSavesAreMergedBeforeTheSaveReturns) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    ASSERT_TRUE(main->save());
    const QString accountId = account->accountId();
    // Nothing is merged without this registration; the next test leaves it out and sees the old
    // values. It has to be in place before the worker saves.
    stack_->registerForSaveMerges();

    // An observer on the main thread's object records the merge; the worker checks it right after
    // its save has returned.
    std::atomic<bool> merged = false;
    auto observation = account->observeValueForKey(_TKExchangeAccountAttributes::displayName,
                                                   [&](const QString&, fnd::KeyValuePhase) {
                                                       EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
                                                       merged = true;
                                                   });
    bool mergedBeforeReturn = false;
    // Only the object's id crosses the threads. The folder itself belongs to the worker's context,
    // and the main context finds its own object for the id.
    std::optional<store::ManagedObjectID> folderId;
    runOnWorkerThread([&] {
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto mine = TKExchangeAccount::findWithAccountId(accountId, worker);
        ASSERT_TRUE(mine);
        mine->setDisplayName(QStringLiteral("Renamed on a worker"));
        const auto folder = makeFolder(mine, QStringLiteral("inbox-id"), FolderTypeInbox);
        ASSERT_TRUE(worker->save());
        // Read on the worker straight after save(). Read after the join, it would show only that
        // the merge came at some time, not that save() waited for it.
        mergedBeforeReturn = merged.load();
        folderId = folder->objectID();
    });
    EXPECT_TRUE(mergedBeforeReturn);
    EXPECT_EQ(account->displayName(), QStringLiteral("Renamed on a worker"));
    // Stays empty if an ASSERT inside the worker's lambda failed, because that ends the lambda and
    // not the test.
    ASSERT_TRUE(folderId);
    const auto folder = std::dynamic_pointer_cast<Folder>(main->objectWithID(*folderId));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->exchangeAccount(), account);
    EXPECT_EQ(account->inboxFolder(), folder);

    // A save of the main context itself is not merged back into it (and does not wait on itself).
    account->setSignature(QStringLiteral("Sent from the main thread"));
    EXPECT_TRUE(main->save());
    EXPECT_EQ(account->signature(), QStringLiteral("Sent from the main thread"));
}

TEST_F(LocalStoreTest, WithoutTheMergeLoadedObjectsKeepTheirValuesUntilRefreshed) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    account->setDisplayName(QStringLiteral("Before"));
    ASSERT_TRUE(main->save());
    const QString accountId = account->accountId();

    runOnWorkerThread([&] {
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto mine = TKExchangeAccount::findWithAccountId(accountId, worker);
        ASSERT_TRUE(mine);
        mine->setDisplayName(QStringLiteral("After"));
        makeFolder(mine, QStringLiteral("calendar-id"), FolderTypeCalendar);
        ASSERT_TRUE(worker->save());
    });
    // The new name is in the store by now, but an object already loaded in the main context is not
    // touched by another context's save.
    EXPECT_EQ(account->displayName(), QStringLiteral("Before"));
    EXPECT_TRUE(Folder::calendarForAccountId(accountId, main)); // a new fetch finds the new row
    ManagedObjectContextUtils::refreshObjects(main, {account}, false);
    EXPECT_EQ(account->displayName(), QStringLiteral("After"));
}

TEST_F(LocalStoreTest, SavesOfAnotherStoreAreNotMerged) {
    const auto main = mainContext();
    // Merging is switched on, so the count of 0 at the end means that the other store's save was
    // passed over, not that no one was listening.
    stack_->registerForSaveMerges();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // Same model, other file: the entities match those of the main store, so only the store can
    // tell the two saves apart.
    auto coordinator = store::PersistentStoreCoordinator::create(*BrastelManagedObjectModel());
    ASSERT_TRUE(coordinator->addPersistentStore(QDir(other.path()).filePath(QStringLiteral("Other.sqlite"))));

    // The saving thread does not wait for the main thread: this one is not turning its loop.
    auto save = std::async(std::launch::async, [coordinator] {
        const auto context =
            ManagedObjectContextUtils::createContextWithPersistentStoreCoordinator(coordinator);
        TKExchangeAccount::insertInManagedObjectContext(context);
        return bool(context->save());
    });
    // The loop stands still during these five seconds. A save that hopped to the main thread and
    // waited for it would still be stuck when they are over.
    const bool finished = save.wait_for(5s) == std::future_status::ready;
    // Turning the loop now lets such a stuck save finish. Otherwise get() below would block for
    // good and the test would hang instead of failing.
    if (!finished)
        testsupport::waitUntil([&] { return save.wait_for(0s) == std::future_status::ready; }, 10.0);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(save.get());
    EXPECT_EQ(TKExchangeAccount::countOfAccountsInManagedObjectContext(main), 0);
}

TEST_F(LocalStoreTest, ObjectStateTests) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    // A newly inserted object is neither persisted nor deleted, so the two functions are not each
    // other's opposite.
    EXPECT_FALSE(ManagedObjectUtilities::isPersisted(account));
    EXPECT_FALSE(ManagedObjectUtilities::isDeletedFromPersistentStore(account));
    ASSERT_TRUE(main->save());
    EXPECT_TRUE(ManagedObjectUtilities::isPersisted(account));
    EXPECT_FALSE(ManagedObjectUtilities::isDeletedFromPersistentStore(account));

    // Another context deletes the row and saves.
    const auto other = ManagedObjectContextUtils::createContext();
    other->deleteObject(TKExchangeAccount::findWithAccountId(account->accountId(), other));
    ASSERT_TRUE(other->save());
    // No merge is registered here and `account` was not refreshed, so the object itself does not
    // know of the deletion; the answer has to come from the store.
    EXPECT_TRUE(ManagedObjectUtilities::isDeletedFromPersistentStore(account));

    // An object that left its context counts as deleted.
    const auto detached = makeAccount(main);
    // The reset drops the unsaved object from its context, while the shared pointer held here
    // keeps it alive to be asked.
    main->reset();
    EXPECT_TRUE(ManagedObjectUtilities::isDeletedFromPersistentStore(detached));
    EXPECT_TRUE(ManagedObjectUtilities::isDeletedFromPersistentStore(nullptr));
}

TEST_F(LocalStoreTest, TimedFetchesAndCountsReportFailuresApartFromResults) {
    // Switched on before the fetches, since the timing line is looked for in the log below.
    mgmttest::enableDetailLogging();
    const auto main = mainContext();
    makeAccount(main);
    makeAccount(main);
    ASSERT_TRUE(main->save());

    // Starts out filled, so the empty domain after the first count shows that a successful call
    // clears an old error.
    fnd::Error error(QStringLiteral("stale"), 1);
    const auto count = ManagedObjectContextUtils::timedCountForFetchRequest(
        main, store::FetchRequest::withEntityName(TKExchangeAccount::entityName()),
        QStringLiteral("Accounts"), &error);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Accounts - fetchRequest took ")).size(), 1u);

    // An entity the model lacks makes the fetch fail. It must give no count and fill the error
    // that the call before had cleared.
    const auto failed = ManagedObjectContextUtils::timedCountForFetchRequest(
        main, store::FetchRequest::withEntityName(QStringLiteral("NoSuchEntity")), QStringLiteral("Broken"),
        &error);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(error.domain().isEmpty());
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("countForFetchRequest failed with error.domain="))
            .size(),
        1u);

    const auto fetched = ManagedObjectContextUtils::executeTimedFetchRequest(
        main, store::FetchRequest::withEntityName(TKExchangeAccount::entityName()), QStringLiteral("All"),
        &error);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->size(), 2u);
    EXPECT_FALSE(ManagedObjectContextUtils::executeTimedFetchRequest(
        main, store::FetchRequest::withEntityName(QStringLiteral("NoSuchEntity")), QStringLiteral("Broken"),
        &error));
    // Only the failed fetch is counted here. The failed count above logs a different text.
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("executeFetchRequest failed with Error message="))
            .size(),
        1u);
}

TEST_F(LocalStoreTest, DeleteAllEntitiesLeavesSubentitiesAndSavesNothing) {
    const auto main = mainContext();
    // Both rows land in the MessageItem table, the search result being a subentity, so the two
    // queries below can watch them together.
    _MessageItem::insertInManagedObjectContext(main)->setSubject(QStringLiteral("synced"));
    _MessageItemSearchResult::insertInManagedObjectContext(main)->setSubject(QStringLiteral("found"));
    ASSERT_TRUE(main->save());

    ManagedObjectContextUtils::deleteAllEntitiesWithName(main, _MessageItem::entityName());
    EXPECT_TRUE(main->hasChanges());
    // The query reads the file, where both rows remain: the deletion is so far only a pending
    // change in the context.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM MessageItem")),
              (std::vector<QStringList>{{QStringLiteral("2")}}));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(query(QStringLiteral("SELECT subject FROM MessageItem")),
              (std::vector<QStringList>{{QStringLiteral("found")}}));
}

TEST_F(LocalStoreTest, ExistingObjectsWithIdsSkipsRowsThatAreGone) {
    const auto main = mainContext();
    const auto first = makeAccount(main);
    const auto second = makeAccount(main);
    const auto third = makeAccount(main);
    ASSERT_TRUE(main->save());
    // The reverse of the order of creation, so a result that follows the given ids can be told
    // from one in the order of the rows.
    const std::vector<store::ManagedObjectID> ids = {third->objectID(), second->objectID(),
                                                     first->objectID()};
    main->deleteObject(second);
    ASSERT_TRUE(main->save());

    // A new context has none of these objects loaded, so it must look in the store to learn that
    // the second row is gone.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto objects = ManagedObjectContextUtils::existingObjectsWithIds(context, ids);
    // Three ids give two objects. The missing one leaves no null in its place, so positions in the
    // result need not match positions in `ids`: the first account moves from index 2 to 1.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->objectID(), third->objectID());
    EXPECT_EQ(objects[1]->objectID(), first->objectID());
}

} // namespace store_stack_tests
