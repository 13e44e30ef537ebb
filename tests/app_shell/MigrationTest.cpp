// Stores of older releases, made with python3's sqlite3, migrated; stores that cannot be migrated
// kept in a dated recovery folder with the attachments and the outbox.
#include "LogCapture.h"
#include "ShellFixture.h"
#include "app/migration/MigrationManager.h"
#include "app/shell/AppDelegate.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingLocation.h"
#include "mail/BodyItem.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <map>

namespace migration_test {

using namespace Qt::StringLiterals;

// An older release's store: the metadata with its version identifiers and the few tables of that
// time, in the layout of this store (tables per root entity, "_pk", "_entity").
const QString kStoreMaker = uR"PY(
import sqlite3, sys, uuid
path, versions, layout = sys.argv[1], sys.argv[2], sys.argv[3]
db = sqlite3.connect(path)
c = db.cursor()
c.execute('CREATE TABLE _store_metadata (key TEXT PRIMARY KEY, value TEXT)')
c.execute('CREATE TABLE _store_sequence (name TEXT PRIMARY KEY, value INTEGER NOT NULL)')
c.executemany('INSERT INTO _store_metadata VALUES (?, ?)',
              [('identifier', str(uuid.uuid4()).upper()), ('model', 'Brastel'), ('versionIdentifiers', versions)])
c.execute('CREATE TABLE "ExchangeAccount" (_pk INTEGER PRIMARY KEY, _entity TEXT NOT NULL, "accountId" TEXT, '
          '"supportedCommands" TEXT, "supportedServerVersions" TEXT, "calendarWorkWeekStartsOnDay" INTEGER)')
if layout != 'noaccount':
    c.execute("INSERT INTO ExchangeAccount VALUES (1, 'ExchangeAccount', 'acc-1', 'Sync,Find,Search', "
              "'2.5,12.0,12.1,14.0,14.1,16.0,16.1', 5)")
c.execute('CREATE TABLE "ManagedObjectDeletedMessage" (_pk INTEGER PRIMARY KEY, _entity TEXT NOT NULL, '
          '"messageId" TEXT, "folderId" TEXT, "exchangeAccount" INTEGER)')
c.executemany('INSERT INTO ManagedObjectDeletedMessage VALUES (?, ?, ?, ?, 1)',
              [(1, 'ManagedObjectDeletedMessage', 'm1', 'f1'), (2, 'ManagedObjectDeletedMessage', 'm2', None),
               (3, 'ManagedObjectDeletedMessage', None, 'f3')])
c.execute('CREATE TABLE "CalendarItem" (_pk INTEGER PRIMARY KEY, _entity TEXT NOT NULL, "subject" TEXT, '
          '"location" TEXT, "itemBody" INTEGER)')
c.executemany('INSERT INTO CalendarItem (_pk, _entity, subject, location) VALUES (?, ?, ?, ?)',
              [(1, 'CalendarItem', 'Standup', 'Room 4'), (2, 'CalendarItem', 'Lunch', '')])
c.execute('CREATE TABLE "BodyItem" (_pk INTEGER PRIMARY KEY, _entity TEXT NOT NULL, "body" TEXT, '
          '"bodyType" INTEGER, "preview" TEXT)')
if layout == 'notes':
    # The notes of older releases: an HTML body on the standup, a plain one on a review.
    c.executemany('INSERT INTO BodyItem VALUES (?, ?, ?, ?, ?)',
                  [(1, 'BodyItem', '<p>Agenda: budget</p>', 2, 'Agenda: budget'),
                   (2, 'BodyItem', 'Bring the slides', 1, None)])
    c.execute("UPDATE CalendarItem SET itemBody = 1 WHERE _pk = 1")
    c.execute("INSERT INTO CalendarItem VALUES (3, 'CalendarItem', 'Review', NULL, 2)")
c.executemany('INSERT INTO _store_sequence VALUES (?, ?)',
              [('ExchangeAccount', 1), ('ManagedObjectDeletedMessage', 3), ('CalendarItem', 3), ('BodyItem', 2)])
if layout == 'broken':
    c.execute('CREATE VIEW "Folder" AS SELECT 1 AS x')
db.commit()
db.close()
)PY"_s;

// Gives the tests stores and files to migrate. makeStore writes an old store with Python at the
// stack's own store path, so MigrationManager and the stack then meet it as their own, and
// makeCompanionFiles puts files in the documents folder, which failed migrations must carry along
// and the wipe must delete. recoveryFolders shows from the outside which way a migration went: it
// stays empty after a success or a wipe and holds one folder after a failure.
class Migration : public shell_fixture::ShellFixture {
protected:
    // The versions text goes into the versionIdentifiers row as given, so "2.4,3.0" makes one
    // store with two identifiers. The layout picks the variation: "plain" has one account and two
    // calendar items, "noaccount" leaves the account out, "notes" adds bodies and a third item,
    // and "broken" adds a view named Folder. The script uses plain CREATE TABLE statements, so no
    // store may lie at the path beforehand.
    void makeStore(const QString& versions, const QString& layout = u"plain"_s) {
        // SQLite creates a missing database file but not its directory, so the directory has to be
        // there before the script connects.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(stack_->storePath()).absolutePath()));
        python(kStoreMaker, {stack_->storePath(), versions, layout});
    }
    static QString documents(const QString& name) {
        return QDir(fnd::Paths::documentsDirectory()).filePath(name);
    }
    // Makes the parent folders first, since opening a file for writing does not create them. An
    // existing file is truncated, and the bytes are flushed when the QFile goes out of scope. A
    // failed assertion here leaves only this helper, not the test that called it.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The attachment store, its plain copies and the outbox, each with one file.
    void makeCompanionFiles() {
        writeFile(documents(u"mailattachments/a1"_s), "attachment");
        writeFile(documents(u"mailattachmentsunobfuscated/report.pdf"_s), "plain");
        writeFile(documents(u"MailCompose/unsent.eml"_s), "Subject: unsent");
    }
    // A Recovery folder that does not exist lists as empty, so callers need not tell "never
    // created" from "nothing in it".
    QStringList recoveryFolders() {
        return QDir(documents(u"Recovery"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(Migration, NoStoreOrAStoreOfThisReleaseNeedsNone) {
    // There is no store file yet, and a missing store must not count as one to migrate.
    EXPECT_FALSE(MigrationManager::isDatabaseMigrationRequired());
    makeAccount(); // a store of this release
    EXPECT_FALSE(MigrationManager::isDatabaseMigrationRequired());
}

// The supported versions: the schema comes up to the model and the fix-ups of each version run.
TEST_F(Migration, SupportedVersionsAreMigratedWithTheirFixUps) {
    // The maker writes the same values into each store: week start 5, commands with Find, server
    // versions up to 16.1, and the location "Room 4". The fields give what must be left of them
    // after migrating from that version.
    struct Case {
        QString version;
        qint32 workWeekStart;
        QString commands;
        QString serverVersions;
        bool locationMoved;
    };
    // 2.5 gets all the fix-ups: the week start goes from 5 to 2, Find and the two 16.x versions
    // are dropped and the location moves. 2.8 gets the same except for the week start, which stays
    // 5. 2.9 keeps everything the maker wrote.
    const Case cases[] = {
        {u"2.5"_s, 2, u"Sync,Search"_s, u"2.5,12.0,12.1,14.0,14.1"_s, true},
        {u"2.8"_s, 5, u"Sync,Search"_s, u"2.5,12.0,12.1,14.0,14.1"_s, true},
        {u"2.9"_s, 5, u"Sync,Find,Search"_s, u"2.5,12.0,12.1,14.0,14.1,16.0,16.1"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // The cases share one test body, so the fixture is torn down and set up by hand between
        // them. TearDown comes first because the framework has already run SetUp once, and the
        // last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        // Clears whatever lies at the path, as the maker cannot create its tables in an existing
        // store. Removing a file that is not there merely returns false.
        QFile::remove(stack_->storePath());
        makeStore(c.version);
        ASSERT_TRUE(MigrationManager::isDatabaseMigrationRequired());
        // The flag is on while the migration runs and is cleared before the context is asked for.
        // The other tests that call the migration directly keep the same order.
        stack_->setDatabaseUpgradeRequired(true);
        EXPECT_EQ(MigrationManager::migrateDatabaseSchemaToCurrentVersion(),
                  MigrationManager::MigrationStatusSucceeded);
        stack_->setDatabaseUpgradeRequired(false);
        EXPECT_FALSE(MigrationManager::isDatabaseMigrationRequired()) << "migrated once only";

        const auto context = stack_->managedObjectContext();
        ASSERT_TRUE(context);
        const auto account = TKExchangeAccount::findWithAccountId(u"acc-1"_s, context);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->calendarWorkWeekStartsOnDayValue(), c.workWeekStart);
        EXPECT_EQ(account->supportedCommands(), c.commands);
        EXPECT_EQ(account->supportedServerVersions(), c.serverVersions);
        // Of the three markers made, m2 has no folder id and the third has no message id, so only
        // m1 with f1 is complete and survives.
        ASSERT_EQ(account->inverseDeletedMessage().size(), 1u) << "markers lacking an id go";
        EXPECT_EQ(account->inverseDeletedMessage().front()->messageId(), u"m1"_s);

        auto items = context->executeFetchRequest(store::FetchRequest::withEntityName(u"CalendarItem"_s));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 2u);
        for (const auto& object : *items) {
            const auto item = std::dynamic_pointer_cast<CalendarItem>(object);
            // Only the standup has a location to move; the lunch was stored with an empty one,
            // which would tell nothing about the fix-up.
            if (item->subject() != u"Standup")
                continue;
            // Either the location object exists and the old text is empty, or the text stays and
            // there is no object. Checking both catches a copy that leaves the old text behind.
            EXPECT_EQ(item->meetingLocation() != nullptr, c.locationMoved);
            EXPECT_EQ(item->location().isEmpty(), c.locationMoved);
        }
        EXPECT_TRUE(recoveryFolders().isEmpty());
    }
}

// Stores up to "2.7" kept an item's notes in itemBody: each set body is copied into meetingNotes
// and itemBody is cleared; later stores keep theirs as they are.
TEST_F(Migration, CalendarNotesMoveFromTheOldBodyUpToVersion27) {
    struct Case {
        QString version;
        bool moved;
    };
    // 2.7 and 2.8 are the two sides of the limit: the last version whose notes move and the first
    // whose notes stay.
    const Case cases[] = {{u"2.5"_s, true}, {u"2.7"_s, true}, {u"2.8"_s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        TearDown();
        SetUp();
        QFile::remove(stack_->storePath());
        makeStore(c.version, u"notes"_s);
        stack_->setDatabaseUpgradeRequired(true);
        ASSERT_EQ(MigrationManager::migrateDatabaseSchemaToCurrentVersion(),
                  MigrationManager::MigrationStatusSucceeded);
        stack_->setDatabaseUpgradeRequired(false);

        const auto context = stack_->managedObjectContext();
        ASSERT_TRUE(context);
        auto fetched = context->executeFetchRequest(store::FetchRequest::withEntityName(u"CalendarItem"_s));
        ASSERT_TRUE(fetched);
        std::map<QString, std::shared_ptr<CalendarItem>> items;
        for (const auto& object : *fetched)
            if (auto item = std::dynamic_pointer_cast<CalendarItem>(object))
                items[item->subject()] = item;
        // Checked before the lookups below, because operator[] on the map adds a null item for a
        // subject that is not there, which would then be dereferenced.
        ASSERT_EQ(items.size(), 3u);
        // The lunch never had a body. The migration must not make empty notes for it.
        EXPECT_FALSE(items[u"Lunch"_s]->itemBody());
        EXPECT_FALSE(items[u"Lunch"_s]->meetingNotes());

        struct Expected {
            QString subject;
            QString body;
            qint32 bodyType;
        };
        // One body of each type, so that a copy that loses the type or sets one fixed type is
        // noticed: the standup has type 2 (HTML), the review type 1 (plain).
        for (const Expected& e : {Expected{u"Standup"_s, u"<p>Agenda: budget</p>"_s, 2},
                                  Expected{u"Review"_s, u"Bring the slides"_s, 1}}) {
            SCOPED_TRACE(e.subject.toStdString());
            const auto& item = items[e.subject];
            const auto notes = item->meetingNotes();
            const auto old = item->itemBody();
            // For 2.8 the body must still hang on itemBody with its text, and the checks for moved
            // notes do not apply.
            if (!c.moved) {
                EXPECT_FALSE(notes);
                ASSERT_TRUE(old);
                EXPECT_EQ(old->body(), e.body);
                continue;
            }
            EXPECT_FALSE(old);
            ASSERT_TRUE(notes);
            EXPECT_EQ(notes->body(), e.body);
            EXPECT_EQ(notes->bodyTypeValue(), e.bodyType);
        }
        if (c.moved) {
            // A copy: new rows, the old bodies untouched.
            EXPECT_GT(items[u"Standup"_s]->meetingNotes()->objectID().key(), 2);
            // The maker wrote bodies 1 and 2 and set the sequence to 2. Two copies make four rows
            // with the new keys above 2; a count of two would mean that the old rows were reused
            // or deleted.
            const auto bodies =
                context->countForFetchRequest(store::FetchRequest::withEntityName(u"BodyItem"_s));
            ASSERT_TRUE(bodies);
            EXPECT_EQ(*bodies, 4);
        }
    }
}

// A fetch that fails (here: the table is gone under the open store) is logged and moves nothing.
TEST_F(Migration, AFailedFetchOfCalendarNotesIsLoggedAndChangesNothing) {
    makeAccount();
    const auto context = stack_->managedObjectContext();
    // The same fetch succeeds while the table is there, so the failure below comes from the
    // dropped table and not from the request.
    ASSERT_TRUE(MigrationManager::fetchCalendarItemsWithBodyItemInContext(context).has_value());
    // The table is dropped through a second connection, behind the back of the open context, which
    // still has its model and its connection.
    python(u"import sqlite3, sys\n"
           u"db = sqlite3.connect(sys.argv[1])\n"
           u"db.execute('DROP TABLE \"CalendarItem\"')\n"
           u"db.commit()\n"_s,
           {stack_->storePath()});
    const QString line = u"executeFetchRequest failed with Error message="_s;
    // The log may already hold such lines, so only the growth is compared. Two are expected: one
    // from the direct fetch and one from the fetch inside the notes migration.
    const size_t before = testsupport::loggedLinesContaining(line).size();
    EXPECT_FALSE(MigrationManager::fetchCalendarItemsWithBodyItemInContext(context).has_value());
    // "2.5" is a version whose notes do move, so nothing changes here because of the failed fetch
    // and not because the version is passed over.
    MigrationManager::migrateCalendarNotesFromLegacyBodyItemInContext(context, {u"2.5"_s});
    EXPECT_FALSE(context->hasChanges());
    const auto logged = testsupport::loggedLinesContaining(line);
    ASSERT_EQ(logged.size(), before + 2);
    EXPECT_EQ(logged.back().level, 2);
    EXPECT_TRUE(logged.back().text.contains(u"error.domain="_s));
}

// An unknown version and a store that cannot be attached: the store (with its -wal, -shm and
// -journal files), attachments and outbox move to a dated recovery folder, an empty store takes
// the store's place, scheduled notifications are cancelled, and the completion runs on the main
// queue.
TEST_F(Migration, FailedMigrationsKeepEverythingInARecoveryFolder) {
    struct Case {
        QString version;
        QString layout;
        MigrationManager::MigrationStatus status;
    };
    // The first two stores are sound but carry no supported version, one with a single identifier
    // and one with two. The third has the supported 2.8 and differs from the plain 2.8 store,
    // which migrates, only in its Folder view, so it fails later, when the store is attached.
    const Case cases[] = {
        {u"3.1"_s, u"plain"_s, MigrationManager::MigrationStatusUnsupportedVersion},
        {u"2.4,3.0"_s, u"plain"_s, MigrationManager::MigrationStatusUnsupportedVersion},
        {u"2.8"_s, u"broken"_s, MigrationManager::MigrationStatusAddStoreFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.version + u" "_s + c.layout).toStdString());
        TearDown();
        SetUp();
        // Removes the folder left by the case before, so that the single recovery folder counted
        // below is the one this case made.
        QDir(documents(u"Recovery"_s)).removeRecursively();
        QFile::remove(stack_->storePath());
        makeStore(c.version, c.layout);
        makeCompanionFiles();
        stack_->setDatabaseUpgradeRequired(true);
        const auto status = MigrationManager::migrateDatabaseSchemaToCurrentVersion();
        EXPECT_EQ(status, c.status);
        // Written only after the migration attempt, since SQLite looks at a -journal file beside a
        // database it opens, and this one is not a real journal. It is there to show that side
        // files move along with the store.
        writeFile(stack_->storePath() + u"-journal"_s, "stale journal");
        bool completed = false;
        MigrationManager::completeMigrationWithMigrationStatus(
            status, stack_->storePath(), [&] { completed = true; }, shell_->cancelAllLocalNotifications);
        // The completion arrives through the main queue, so it has to be waited for. The files are
        // looked at only after it has run.
        ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
        EXPECT_EQ(cancelledNotifications_, 1);

        const QStringList folders = recoveryFolders();
        ASSERT_EQ(folders.size(), 1);
        const QDir recovered(QDir(documents(u"Recovery"_s)).filePath(folders.first()));
        EXPECT_TRUE(recovered.exists(u"Brastel.sqlite"_s));
        EXPECT_TRUE(recovered.exists(u"Brastel.sqlite-journal"_s));
        EXPECT_TRUE(recovered.exists(u"mailattachments/a1"_s));
        EXPECT_TRUE(recovered.exists(u"mailattachmentsunobfuscated/report.pdf"_s));
        EXPECT_TRUE(recovered.exists(u"MailCompose/unsent.eml"_s));
        // The side file and the outbox must be gone from their old places: they are moved, not
        // copied. A journal left behind would lie beside the new empty store.
        EXPECT_FALSE(QFileInfo::exists(stack_->storePath() + u"-journal"_s));
        EXPECT_FALSE(QFileInfo::exists(documents(u"MailCompose"_s)));
        // The recovered store still holds the old data (read without the test's fake journal).
        QFile::remove(recovered.filePath(u"Brastel.sqlite-journal"_s));
        const auto old = MigrationManager::metadataForStoreAtPath(recovered.filePath(u"Brastel.sqlite"_s));
        ASSERT_TRUE(old);
        // The identifiers tell the two stores apart: the recovered one still has those the maker
        // wrote, while a store made by this release has none.
        EXPECT_FALSE(old->versionIdentifiers.isEmpty());

        // An empty store of this release in its place.
        const auto fresh = MigrationManager::metadataForStoreAtPath(stack_->storePath());
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->versionIdentifiers.isEmpty());
        stack_->setDatabaseUpgradeRequired(false);
        const auto context = stack_->managedObjectContext();
        ASSERT_TRUE(context);
        // The maker's store had the account acc-1, so a count of zero shows that the context
        // opened the new store and not the old data.
        EXPECT_EQ(TKExchangeAccount::countOfAccountsInManagedObjectContext(context), 0);
    }
}

// The management wipe closes the store and deletes it with its side files, attachments and outbox.
TEST_F(Migration, TheWipeDeletesTheClosedStoreAndItsSideFiles) {
    makeAccount();
    // Added so that the wipe has attachments and an unsent message to delete. Without them the
    // checks for missing folders would pass with nothing done.
    makeCompanionFiles();
    const QString path = stack_->storePath();
    writeFile(path + u"-journal"_s, "stale");
    ASSERT_TRUE(QFileInfo::exists(path + u"-wal"_s) || QFileInfo::exists(path));
    MigrationManager::removeFilesFromUnsupportedUpgradeAndDeleteDatabaseWithStoreURL(path);
    // Has to be checked before a context is asked for, because that opens a store again, as the
    // last check of this test does.
    EXPECT_FALSE(stack_->havePersistentStoreCoordinator());
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
        EXPECT_FALSE(QFileInfo::exists(path + suffix)) << suffix.toStdString();
    EXPECT_FALSE(QFileInfo::exists(documents(u"mailattachments"_s)));
    EXPECT_FALSE(QFileInfo::exists(documents(u"MailCompose"_s)));
    // Unlike a failed migration, the wipe must leave no copy of the data behind.
    EXPECT_TRUE(recoveryFolders().isEmpty());
    // The next use makes a new, empty store.
    EXPECT_EQ(TKExchangeAccount::countOfAccountsInManagedObjectContext(stack_->managedObjectContext()), 0);
}

// The launch path with a store of an older release: the launch tasks find the migration, the
// progress screen shows while it runs (entry points do nothing), and the chain then continues to the
// sign-on path of a device without a logged-on account.
TEST_F(Migration, TheLaunchPathMigratesThenContinuesTheChain) {
    // The store has no account row, so after the migration the chain finds nobody logged on and
    // takes the sign-on path.
    makeStore(u"2.8"_s, u"noaccount"_s);
    auto delegate = std::make_shared<AppDelegate>(shell_);
    delegate->startMailClientWithOptions({});
    // startMailClientWithOptions returns while the migration is still running, so this moment can
    // be observed before the wait below lets it finish.
    EXPECT_TRUE(delegate->databaseUpgradeInProgress());
    // The URL is reported as handled, yet no handler is created for it while the upgrade is in
    // progress.
    EXPECT_TRUE(delegate->openURL(*fnd::Url::fromString(u"tvnmail:?subject=x"_s), QString()));
    EXPECT_TRUE(delegate->openUrlHandlers().empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->databaseUpgradeInProgress(); }, 30));
    EXPECT_FALSE(delegate->databaseUpgradeRequired());
    // Asks the store itself and not the delegate's flag: the migration is finished on disk, so
    // another launch would not start it again.
    EXPECT_FALSE(MigrationManager::isDatabaseMigrationRequired());
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(QString::fromUtf16(AppDelegate::kHasLaunchedOnceKey)));
    EXPECT_TRUE(defaults.stringForKey(QString::fromUtf16(AppDelegate::kLastTimeZoneKey)).has_value());
    EXPECT_TRUE(defaults.boolForKey(QString::fromUtf16(AppDelegate::kHasRescheduledNotificationsKey)));
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isVisibleWindow());
    EXPECT_TRUE(delegate->window()->rootViewController());
    EXPECT_TRUE(TKUserManager::sharedInstance().loggedOnAccountId().isEmpty());
    // A second run of the launch tasks does nothing.
    const auto monitor = delegate->reachability();
    // The reachability monitor is compared by identity: had the tasks run again and made a new
    // one, the pointer would differ.
    delegate->performApplicationDidFinishLaunchingTasks();
    EXPECT_EQ(delegate->reachability(), monitor);
    delegate->removeObservers();
}

// A store written by a newer release cannot be attached: the chain stops at the start-up failure
// alert before reading anything, and neither the store nor the credentials are touched.
TEST_F(Migration, ANewerStoreStopsAtTheFailureAlertAndKeepsEverything) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stack_->storePath()).absolutePath()));
    // What makes this store newer is its user_version of 99. It has no versionIdentifiers row, so
    // it is not taken for an old store to migrate, and the launch goes on to attach it and fails
    // there.
    python(u"import sqlite3, sys\n"
           u"db = sqlite3.connect(sys.argv[1])\n"
           u"db.execute('CREATE TABLE _store_metadata (key TEXT PRIMARY KEY, value TEXT)')\n"
           u"db.execute(\"INSERT INTO _store_metadata VALUES ('identifier', 'X'), ('model', 'Brastel')\")\n"
           u"db.execute('PRAGMA user_version=99')\n"
           u"db.commit()\n"_s,
           {stack_->storePath()});
    fnd::Error error;
    // Stored before the launch so that there is a credential to lose; the check near the end reads
    // the same id back.
    ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(u"device-1"_s, u"jane"_s, &error));
    auto delegate = std::make_shared<AppDelegate>(shell_);
    delegate->startMailClientWithOptions({});
    EXPECT_FALSE(delegate->databaseUpgradeRequired());
    ASSERT_TRUE(delegate->fatalErrorViewController());
    // The alert is presented on the failure controller, which is also the window's root, so no
    // mail screen lies beneath it.
    EXPECT_TRUE(
        dynamic_cast<ui::AlertController*>(delegate->fatalErrorViewController()->presentedViewController()));
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->fatalErrorViewController());
    EXPECT_EQ(SecureCredentialManager::activeSyncDeviceIdForUsername(u"jane"_s, &error), u"device-1"_s);
    const auto metadata = MigrationManager::metadataForStoreAtPath(stack_->storePath());
    ASSERT_TRUE(metadata);
    // The metadata can be read although the store cannot be attached. 99 is the number written
    // above, so the file is still the same one and was not replaced by an empty store.
    EXPECT_EQ(metadata->modelVersion, 99);
    EXPECT_TRUE(recoveryFolders().isEmpty());
}

} // namespace migration_test
