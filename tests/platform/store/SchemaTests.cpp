// The store file: its schema and settings, additive migration, and files that must be refused.
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/store/PredicateFormat.h"
#include "platform/store/StoreError.h"
#include "storetest/Account.h"
#include "storetest/Message.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <sqlite3.h>

namespace schema_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

namespace {

QString firstValue(const QString& path, const QString& sql) {
    const auto rows = storetest::queryFile(path, sql);
    return rows && !rows->empty() && !rows->front().isEmpty() ? rows->front().front()
                                                              : QStringLiteral("<none>");
}

// A small model in two versions for migration.
ManagedObjectModelPtr migratingModel(int version) {
    // The version given here is what the file later holds as user_version: 1 after the first open,
    // 2 once the migration has run.
    ModelBuilder builder(u"Migrating"_s, version);
    auto& item = builder.entity(u"Item"_s).attribute(u"name"_s, AttributeType::String);
    // Version 2 only adds to version 1: two attributes, a relationship, an index and an entity.
    // Removing or renaming something here would no longer test an additive change.
    if (version >= 2) {
        // `count` is not optional, so rows saved under version 1 need a value for it; the default
        // of 7 supplies that, and the migration test reads it back.
        item.attribute(u"count"_s, AttributeType::Integer32, {.optional = false, .defaultValue = 7})
            .attribute(u"note"_s, AttributeType::String)
            .toOne(u"extra"_s, u"Extra"_s, {.inverse = u"items"_s})
            .index({u"name"_s});
        builder.entity(u"Extra"_s)
            .attribute(u"label"_s, AttributeType::String)
            .toMany(u"items"_s, u"Item"_s, {.inverse = u"extra"_s});
    }
    // A model that does not build is recorded as a failure, but the test goes on, and the caller
    // gets a null model.
    auto model = builder.build();
    EXPECT_TRUE(model.ok()) << (model.ok() ? std::string() : model.error().description().toStdString());
    return model.ok() ? *model : nullptr;
}

// Gives back just the status. The coordinator is a temporary that nothing here keeps, so callers
// use this where the outcome of opening matters and not the open store.
fnd::Status attach(const QString& path, const ManagedObjectModelPtr& model,
                   const StoreOptions& options = {}) {
    return PersistentStoreCoordinator::create(model)->addPersistentStore(path, options);
}

} // namespace

// The fixture has already made the store at path_ and holds it open in coordinator_. The checks
// query the file itself, so they see what was written and not what the coordinator remembers.
TEST_F(StoreTest, ANewStoreIsWalWithItsVersionIdentifierAndIndexes) {
    EXPECT_EQ(firstValue(path_, u"PRAGMA journal_mode"_s), u"wal"_s);
    EXPECT_EQ(firstValue(path_, u"PRAGMA user_version"_s), u"1"_s);
    EXPECT_EQ(firstValue(path_, u"SELECT value FROM _store_metadata WHERE key = 'model'"_s), u"Sample"_s);
    EXPECT_EQ(firstValue(path_, u"SELECT value FROM _store_metadata WHERE key = 'identifier'"_s),
              coordinator_->storeIdentifier());
    // The LIKE pattern leaves out the indexes SQLite makes for itself, whose names begin with
    // sqlite_.
    const auto indexes = storetest::queryFile(
        path_,
        u"SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"_s);
    ASSERT_TRUE(indexes);
    QStringList names;
    for (const auto& row : *indexes)
        names << row.front();
    // Names are the table, an underscore and the column, so the column `_entity` of Message gives
    // Message__entity with two underscores. The check is for presence, so further indexes in the
    // sample model do not fail it.
    for (const QString& expected :
         {u"Account_accountId"_s, u"Folder_folderId_account"_s, u"Message__entity"_s, u"Message_folder"_s,
          u"Message_received"_s, u"_join_Message_tags_b"_s})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString();

    // Reopening keeps the identifier and the rows.
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(u"kept"_s);
    ASSERT_TRUE(context->save().ok());
    // The fixture's coordinator is still open here, so two coordinators share the file. The ID
    // taken from the first one's context has to lead to the same row through the second.
    auto reopened = storetest::openStore(path_);
    EXPECT_EQ(reopened->storeIdentifier(), coordinator_->storeIdentifier());
    auto other = ManagedObjectContext::create();
    other->setPersistentStoreCoordinator(reopened);
    EXPECT_EQ(std::static_pointer_cast<Account>(other->objectWithID(account->objectID()))->accountId(),
              u"kept"_s);
}

// New files take the larger page; a file made with another page size keeps it, and its rows.
TEST_F(StoreTest, NewFilesTakeTheLargerPageAndOlderFilesKeepTheirs) {
    EXPECT_EQ(firstValue(path_, u"PRAGMA page_size"_s),
              QString::number(PersistentStoreCoordinator::kNewFilePageSize));

    // A file an earlier version made: 4 KB pages, already in WAL mode, no tables yet.
    const QString older = storetest::storePath(u"older-pages.sqlite"_s);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(older.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    {
        // The coordinator and context end with this block, so the 50 rows counted further down are
        // fetched by new ones and cannot come from objects still in memory.
        auto coordinator = storetest::openStore(older);
        ASSERT_TRUE(coordinator);
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(coordinator);
        for (int i = 0; i < 50; ++i)
            Account::insertInManagedObjectContext(context)->setAccountId(u"account %1"_s.arg(i));
        ASSERT_TRUE(context->save().ok());
    }
    auto reopened = storetest::openStore(older);
    ASSERT_TRUE(reopened);
    // Asked after rows were written and the file was opened a second time, so this covers both the
    // first open, which had to create the tables, and the later one.
    EXPECT_EQ(firstValue(older, u"PRAGMA page_size"_s), u"4096"_s);
    EXPECT_EQ(firstValue(older, u"PRAGMA journal_mode"_s), u"wal"_s);
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(reopened);
    const auto accounts = context->executeFetchRequest(FetchRequest::withEntityName(u"Account"_s));
    ASSERT_TRUE(accounts.ok());
    EXPECT_EQ(accounts->size(), 50u);
}

TEST_F(StoreTest, AdditiveChangesMigrateOnOpenAndKeepTheRows) {
    const QString path = storetest::storePath(u"migrating.sqlite"_s);
    {
        // The block lets go of the version 1 store before the file is opened with the newer model.
        // Its one row is written while `count`, `note` and `extra` do not exist yet.
        auto v1 = storetest::openStore(path, {}, migratingModel(1));
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(v1);
        context->insertNewObject(u"Item"_s)->setValueForKey(u"name", u"old"_s);
        ASSERT_TRUE(context->save().ok());
    }
    // Migration switched off: the older schema is refused and left as it was.
    StoreOptions strict;
    strict.migrateAutomatically = false;
    const auto refused = attach(path, migratingModel(2), strict);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kPersistentStoreIncompatibleVersionHashError);
    // Still 1: the refused open did not move the version on, so the open below starts from a true
    // version 1 file.
    EXPECT_EQ(firstValue(path, u"PRAGMA user_version"_s), u"1"_s);

    // The default options allow migration, so the same model that was just refused now opens the
    // file.
    auto v2 = storetest::openStore(path, {}, migratingModel(2));
    EXPECT_EQ(firstValue(path, u"PRAGMA user_version"_s), u"2"_s);
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(v2);
    auto items = context->executeFetchRequest(FetchRequest::withEntityName(u"Item"_s));
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front()->valueForKey(u"name"), QVariant(u"old"_s));
    EXPECT_EQ(items->front()->valueForKey(u"count"), QVariant(qint64(7))); // the new attribute's default
    auto extra = context->insertNewObject(u"Extra"_s);
    EXPECT_TRUE(items->front()->setObjectForKey(u"extra", extra));
    ASSERT_TRUE(context->save().ok());
    // Goes past the object layer: setting the relationship on the migrated row must have filled
    // the new `extra` column. There is one Item and it was linked, so the count is 1.
    EXPECT_EQ(firstValue(path, u"SELECT count(*) FROM Item WHERE extra IS NOT NULL"_s), u"1"_s);
    // `name` was already a column in version 1, so the migration has to build this index over a
    // table that holds rows.
    EXPECT_EQ(firstValue(path, u"SELECT count(*) FROM sqlite_master WHERE name = 'Item_name'"_s), u"1"_s);

    // The older model cannot open what the newer one wrote.
    const auto older = attach(path, migratingModel(1));
    // The same error code covers both directions: a file older than the model with migration off,
    // and a file newer than the model even with migration allowed.
    ASSERT_FALSE(older.ok());
    EXPECT_EQ(older.error().code(), kPersistentStoreIncompatibleVersionHashError);
}

// A model whose indexes changed between versions: version 1 indexes `name` on its own, version 2
// looks it up through a compound index that leads with it.
ManagedObjectModelPtr indexingModel(int version) {
    ModelBuilder builder(u"Indexing"_s, version);
    // `group` is an SQL keyword, so a statement that names this column has to quote it, as the
    // hand-written ones in the test below do.
    auto& item = builder.entity(u"Item"_s)
                     .attribute(u"name"_s, AttributeType::String, {.indexed = version < 2})
                     .attribute(u"code"_s, AttributeType::Integer32)
                     .toOne(u"group"_s, u"Group"_s, {.inverse = u"items"_s});
    if (version >= 2)
        item.index({u"name"_s, u"code"_s});
    // Found is a sub-entity of Item and has no table of its own. Its `searchKey` is a column of
    // the Item table, empty for plain Items, and its index is therefore called Item_searchKey.
    builder.entity(u"Found"_s, {}, u"Item"_s)
        .attribute(u"searchKey"_s, AttributeType::String, {.indexed = true});
    builder.entity(u"Group"_s).toMany(u"items"_s, u"Item"_s, {.inverse = u"group"_s});
    auto model = builder.build();
    EXPECT_TRUE(model.ok()) << (model.ok() ? std::string() : model.error().description().toStdString());
    return model.ok() ? *model : nullptr;
}

// Most rows hold no value in a to-one or in a sub-entity's attribute, so those indexes skip the rows
// without one; a file an earlier version indexed otherwise is brought to the model's indexes on
// open (rows kept, indexes of tables outside the model left alone), and look-ups by value still
// use the partial indexes.
TEST_F(StoreTest, IndexesFollowTheModelOnOpenAndLookUpsUseThem) {
    const QString path = storetest::storePath(u"indexing.sqlite"_s);
    {
        auto v1 = storetest::openStore(path, {}, indexingModel(1));
        auto context = ManagedObjectContext::create();
        context->setPersistentStoreCoordinator(v1);
        auto group = context->insertNewObject(u"Group"_s);
        // Makes three rows: 0 is an Item without a group, 1 an Item in the group, 2 a Found in the
        // group. One row thus has no value for the to-one, and two should come back when looking
        // up by group.
        for (int i = 0; i < 3; ++i) {
            auto item = context->insertNewObject(i == 2 ? u"Found"_s : u"Item"_s);
            item->setValueForKey(u"name", u"item %1"_s.arg(i));
            if (i > 0)
                item->setObjectForKey(u"group", group);
        }
        ASSERT_TRUE(context->save().ok());
    }
    // As an earlier version indexed the file: every row in the to-one's index, and another
    // program's table with an index of its own beside the store's.
    ASSERT_TRUE(testsupport::runPython(uR"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('DROP INDEX "Item_group"')
db.execute('CREATE INDEX "Item_group" ON "Item" ("group")')
db.execute('CREATE TABLE other (x)')
db.execute('CREATE INDEX other_x ON other (x)')
db.commit()
)"_s,
                                       {path}));

    auto v2 = storetest::openStore(path, {}, indexingModel(2));
    ASSERT_TRUE(v2);
    // Indexes that SQLite makes for constraints have no SQL text of their own, so the condition on
    // `sql` keeps them out of the exact comparison below.
    const auto indexes = storetest::queryFile(
        path,
        u"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"_s);
    ASSERT_TRUE(indexes);
    // The whole list is compared, so it also shows what is gone: Item_name from version 1 is no
    // longer there. SQLite keeps the text of each CREATE INDEX as it was given, so a change in the
    // store's quoting or spacing has to be repeated here.
    EXPECT_EQ(
        *indexes,
        (std::vector<QStringList>{
            {u"Item__entity"_s, u"CREATE INDEX \"Item__entity\" ON \"Item\" (\"_entity\")"_s},
            {u"Item_group"_s,
             u"CREATE INDEX \"Item_group\" ON \"Item\" (\"group\") WHERE \"group\" IS NOT NULL"_s},
            {u"Item_name_code"_s, u"CREATE INDEX \"Item_name_code\" ON \"Item\" (\"name\", \"code\")"_s},
            {u"Item_searchKey"_s, u"CREATE INDEX \"Item_searchKey\" ON \"Item\" (\"searchKey\") "
                                  u"WHERE \"searchKey\" IS NOT NULL"_s},
            {u"other_x"_s, u"CREATE INDEX other_x ON other (x)"_s}}));

    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(v2);
    auto groups = context->executeFetchRequest(FetchRequest::withEntityName(u"Group"_s));
    ASSERT_TRUE(groups.ok());
    ASSERT_EQ(groups->size(), 1u);
    auto request = FetchRequest::withEntityName(u"Item"_s);
    request.predicate = *predicateWithFormat(u"group == %@"_s, {objectValue(groups->front())});
    auto grouped = context->executeFetchRequest(request);
    ASSERT_TRUE(grouped.ok());
    // Rows 1 and 2 from the loop above. Row 2 is a Found, so fetching Item has to take in its
    // sub-entity as well.
    EXPECT_EQ(grouped->size(), 2u);
    // SQLite uses a partial index when the query implies its condition. `"group" = 1` implies that
    // the group is not null, so Item_group qualifies; `searchKey IS NULL` contradicts the
    // condition of Item_searchKey, so that index cannot serve. The last column of the plan holds
    // the readable step.
    const auto plan = storetest::queryFile(
        path, u"EXPLAIN QUERY PLAN SELECT _pk FROM Item WHERE \"group\" = 1 AND searchKey IS NULL"_s);
    ASSERT_TRUE(plan && !plan->empty());
    EXPECT_TRUE(plan->front().last().contains(u"USING INDEX Item_group"_s))
        << plan->front().last().toStdString();

    // Opened again, the file matches the model: nothing to migrate, so a strict open succeeds.
    StoreOptions strict;
    strict.migrateAutomatically = false;
    EXPECT_TRUE(attach(path, indexingModel(2), strict).ok());
}

TEST_F(StoreTest, FilesThatAreNotThisModelsStoreAreRefusedUntouched) {
    // `what` serves both as the file's name and as the label in failure messages; `code` is the
    // error expected for `content`.
    struct Bad {
        const char* what;
        QByteArray content;
        qint64 code;
    };
    // The replacement is 16 bytes long, like the span it covers, so the file stays at 8192 bytes
    // and has wrong text where SQLite expects its signature.
    QByteArray garbage(8192, 'x');
    garbage.replace(0, 16, "not a database!!");
    // The second file has the right signature and nonsense after it: 16 + 4080 = 4096 bytes. The
    // length 16 is passed because the signature ends in a zero byte, at which a QByteArray made
    // from the plain literal would stop.
    const std::vector<Bad> files = {{"garbage", garbage, kFileReadCorruptFileError},
                                    {"a damaged header",
                                     QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff'),
                                     kFileReadCorruptFileError}};
    for (const Bad& bad : files) {
        const QString path = storetest::storePath(QString::fromLatin1(bad.what) + u".sqlite"_s);
        ASSERT_TRUE(fnd::FileManager::writeData(path, bad.content).ok());
        const auto status = attach(path, storetest::sampleModel());
        ASSERT_FALSE(status.ok()) << bad.what;
        EXPECT_EQ(status.error().code(), bad.code)
            << bad.what << ": " << status.error().description().toStdString();
        // Compared byte for byte, so a refusal that had first written a header or a table would
        // show.
        EXPECT_EQ(fnd::FileManager::readData(path).value(), bad.content) << bad.what;
    }

    // Another program's database, and a store of another model.
    const QString foreign = storetest::storePath(u"foreign.sqlite"_s);
    ASSERT_TRUE(testsupport::runPython(
        u"import sqlite3,sys\ndb=sqlite3.connect(sys.argv[1])\ndb.execute('CREATE TABLE x (y)')\ndb.commit()\n"_s,
        {foreign}));
    // This file is a sound SQLite database that merely lacks the store's tables, so the error is
    // about compatibility and not corruption.
    auto status = attach(foreign, storetest::sampleModel());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kPersistentStoreIncompatibleVersionHashError);
    // The one entry is the other program's table `x`; a second would mean the store had begun to
    // create its own.
    EXPECT_EQ(firstValue(foreign, u"SELECT count(*) FROM sqlite_master"_s), u"1"_s);
    // The fixture's file and this model are both at version 1, so the number alone cannot tell
    // them apart; the refusal has to rest on something else that differs between the models.
    status = attach(path_, migratingModel(1));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kPersistentStoreIncompatibleVersionHashError);

    // Paths that cannot hold a store.
    EXPECT_FALSE(
        attach(storetest::storePath(u"missing/folder/store.sqlite"_s), storetest::sampleModel()).ok());
    // Here the path exists but is a directory, where the case above lacked the parent folder.
    const QString folder = storetest::storePath(u"a-folder"_s);
    QDir().mkpath(folder);
    EXPECT_FALSE(attach(folder, storetest::sampleModel()).ok());
}

TEST_F(StoreTest, DamageFoundLaterIsAnErrorNotACrash) {
    {
        auto context = newContext();
        // 400 subjects of 200 characters come to at least 80,000 bytes, so the table spreads over
        // several pages and the middle of the file holds data.
        for (int i = 0; i < 400; ++i) {
            auto m = Message::insertInManagedObjectContext(context);
            m->setSubject(QString(200, QLatin1Char('a' + i % 26)));
            m->setSizeValue(i);
        }
        ASSERT_TRUE(context->save().ok());
    }
    // Closes the store before the checkpoint. Another open connection could keep it from
    // finishing, and pages left in the WAL would be read in place of the damaged ones in the file.
    coordinator_.reset();
    // Fold the WAL into the file, then overwrite pages in the middle of the table.
    ASSERT_TRUE(testsupport::runPython(
        u"import sqlite3,sys\ndb=sqlite3.connect(sys.argv[1])\ndb.execute('PRAGMA wal_checkpoint(TRUNCATE)')\ndb.close()\n"_s,
        {path_}));
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Keeps the damage inside the file. Above 65,536 bytes the middle lies past byte 32,768, and
    // the 12,288 bytes written there end well before the end, so the header stays whole and the
    // file does not grow.
    ASSERT_GT(size, 16 * 4096);
    file.seek(size / 2);
    file.write(QByteArray(3 * 4096, '\x5a'));
    file.close();

    auto damaged = PersistentStoreCoordinator::create(storetest::sampleModel());
    if (!damaged->addPersistentStore(path_).ok())
        return; // refused at once: fine
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(damaged);
    auto request = FetchRequest::withEntityName(u"Message"_s);
    request.sortDescriptors = {{u"subject"_s, true}};
    auto result = context->executeFetchRequest(request);
    // A fetch that succeeds is accepted too. If it fails, the error has to be the one for a
    // corrupt file and not a general one.
    if (!result.ok()) {
        EXPECT_EQ(result.error().code(), kFileReadCorruptFileError)
            << result.error().description().toStdString();
    }
    // Counting may take another route than fetching, for example through an index that the damage
    // missed, so it is tried whatever the fetch returned.
    auto count = context->countForFetchRequest(request);
    (void)count; // either an error or a number; it must not crash
}

// One leaf page of one table overwritten: the quick check at attach finds it and the store opens
// with the finding kept; the other tables read whole, and attaching wrote nothing. A sound file (and a
// new one) has no findings. (A damaged index page, which the check names, is the diagnostics tool's
// case in tests/diagnostics/ui/LocalStoreRunTest.cpp.)
TEST_F(StoreTest, OneDamagedPageIsFoundAtAttachAndTheRestStaysReadable) {
    {
        // The accounts are there to be read back after the damage, which goes into the Message
        // table alone.
        auto context = newContext();
        for (int i = 0; i < 3; ++i) {
            auto account = Account::insertInManagedObjectContext(context);
            account->setAccountId(u"account-%1"_s.arg(i));
        }
        for (int i = 0; i < 400; ++i) {
            auto m = Message::insertInManagedObjectContext(context);
            m->setSubject(QString(200, QLatin1Char('a' + i % 26)));
            m->setSizeValue(i);
        }
        ASSERT_TRUE(context->save().ok());
    }
    EXPECT_TRUE(coordinator_->integrityFindings().isEmpty()) << "a new file has nothing to find";
    coordinator_.reset();
    // The same file is attached once before it is damaged, so findings reported later come from
    // the damage and not from the rows or from reopening.
    auto sound = PersistentStoreCoordinator::create(storetest::sampleModel());
    ASSERT_TRUE(sound->addPersistentStore(path_).ok());
    EXPECT_TRUE(sound->integrityFindings().isEmpty());
    sound.reset();

    // Empties the WAL into the file first, so the damage is not hidden by a newer copy of the
    // page. The script then lists the leaf pages of Message and fills the second with one byte
    // value; at least three are required. Pages count from 1, so page 5 of 4096 bytes would start
    // at (5 - 1) * 4096 = 16384. The number is printed for the check of the finding below.
    const auto page = testsupport::runPython(
        u"import sqlite3,sys\n"
        u"db=sqlite3.connect(sys.argv[1])\n"
        u"db.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"
        u"size=db.execute('PRAGMA page_size').fetchone()[0]\n"
        u"pages=[r[0] for r in db.execute(\"SELECT pageno FROM dbstat WHERE name='Message' AND "
        u"pagetype='leaf' "
        u"ORDER BY pageno\")]\n"
        u"db.close()\n"
        u"assert len(pages)>=3, pages\n"
        u"f=open(sys.argv[1],'r+b'); f.seek((pages[1]-1)*size); f.write(b'\\x5a'*size); f.close()\n"
        u"print(pages[1])\n"_s,
        {path_});
    ASSERT_TRUE(page);
    // Taken after the damage and before the attach, so the comparison at the end covers what
    // opening, checking and fetching did to the file.
    const QByteArray before = fnd::FileManager::readData(path_).value();

    auto damaged = PersistentStoreCoordinator::create(storetest::sampleModel());
    const auto attached = damaged->addPersistentStore(path_);
    ASSERT_TRUE(attached.ok()) << "damage away from the schema does not refuse the file: "
                               << attached.error().description().toStdString();
    const QStringList findings = damaged->integrityFindings();
    ASSERT_FALSE(findings.isEmpty());
    // The list is capped, so a badly damaged file may have more faults than are reported here.
    EXPECT_LE(findings.size(), PersistentStoreCoordinator::kMaxIntegrityFindings);
    // The check names the page; a table page too damaged to walk stops the check itself, in SQLite's
    // words, and is a finding too.
    const QString pageNumber = QString::fromLatin1(*page).trimmed();
    // Error code 11 is SQLITE_CORRUPT. The rest is SQLite's own wording, matched in full, so a
    // library that words it differently fails here although the damage was found.
    EXPECT_EQ(findings.front(), u"Page "_s + pageNumber + u": btreeInitPage() returns error code 11"_s)
        << findings.join(u" | "_s).toStdString();
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(damaged);
    auto accounts = context->executeFetchRequest(FetchRequest::withEntityName(u"Account"_s));
    ASSERT_TRUE(accounts.ok()) << accounts.error().description().toStdString();
    EXPECT_EQ(accounts->size(), 3u);
    // Both the coordinator and the context are let go before the file is read again, so that
    // writes made on closing the store would show in the comparison too.
    damaged.reset();
    context.reset();
    EXPECT_EQ(fnd::FileManager::readData(path_).value(), before) << "the check writes nothing";
}

TEST_F(StoreTest, StoreOptionsAreCheckedAndApplied) {
    StoreOptions options;
    options.pragmas = {{u"cache_size"_s, u"10000"_s}};
    options.fileProtection = fnd::FileProtection::CompleteUnlessOpen;
    const QString path = storetest::storePath(u"options.sqlite"_s);
    auto coordinator = storetest::openStore(path, options);
    EXPECT_EQ(fnd::FileManager::protectionOfItem(path),
              std::optional(fnd::FileProtection::CompleteUnlessOpen));
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    EXPECT_TRUE(context->countForFetchRequest(FetchRequest::withEntityName(u"Account"_s)).ok());

    // The cases are a value carrying a second statement, a name with capitals and a space, and a
    // quoted value. The plain name and number used above are accepted.
    for (const auto& pragma :
         std::vector<std::pair<QString, QString>>{{u"cache_size"_s, u"1; DROP TABLE Account"_s},
                                                  {u"Cache Size"_s, u"1"_s},
                                                  {u"journal_mode"_s, u"'x'"_s}}) {
        StoreOptions bad;
        bad.pragmas = {pragma};
        const QString other = storetest::storePath(u"refused.sqlite"_s);
        EXPECT_FALSE(attach(other, storetest::sampleModel(), bad).ok()) << pragma.second.toStdString();
        // The options have to be checked before the file is opened, since opening would create it.
        // The cases share one path, so a file left by one would fail the later ones as well.
        EXPECT_FALSE(QFile::exists(other));
    }
}

TEST_F(StoreTest, WithoutAStoreEverythingFailsCleanly) {
    // First stage: a context with no coordinator at all. Inserting gives null, while fetching,
    // counting and saving report failure through their results.
    auto bare = ManagedObjectContext::create();
    EXPECT_EQ(bare->insertNewObject(u"Account"_s), nullptr);
    EXPECT_FALSE(bare->executeFetchRequest(FetchRequest::withEntityName(u"Account"_s)).ok());
    EXPECT_FALSE(bare->countForFetchRequest(FetchRequest::withEntityName(u"Account"_s)).ok());
    EXPECT_FALSE(bare->save().ok());
    // Has no result to check; the call just has to return.
    bare->processPendingChanges();

    // Second stage: the coordinator knows the model, and so the Account entity, but has no file.
    // Inserting still gives null.
    auto storeless = PersistentStoreCoordinator::create(storetest::sampleModel());
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(storeless);
    EXPECT_EQ(context->insertNewObject(u"Account"_s), nullptr);
    EXPECT_FALSE(context->save().ok());
    EXPECT_FALSE(context->existingObjectWithID(ManagedObjectID()).get());

    // A failed attach can be followed by a good one; a second store is refused.
    const QString bad = storetest::storePath(u"bad.sqlite"_s);
    ASSERT_TRUE(fnd::FileManager::writeData(bad, QByteArray(4096, 'z')).ok());
    EXPECT_FALSE(storeless->addPersistentStore(bad).ok());
    // The failed attach must leave no half-opened store behind, or the good file on the next line
    // would be refused as a second one.
    EXPECT_FALSE(storeless->hasPersistentStore());
    EXPECT_TRUE(storeless->addPersistentStore(storetest::storePath(u"good.sqlite"_s)).ok());
    EXPECT_TRUE(storeless->hasPersistentStore());
    // A coordinator takes one store. This is refused although the path is as usable as the one
    // before it.
    EXPECT_FALSE(storeless->addPersistentStore(storetest::storePath(u"second.sqlite"_s)).ok());
    // The same context gave null for this call earlier. It works now because its coordinator has
    // gained a store, so the context need not be made again.
    EXPECT_NE(context->insertNewObject(u"Account"_s), nullptr);
}

} // namespace schema_tests
