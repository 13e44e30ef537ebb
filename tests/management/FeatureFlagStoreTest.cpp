// The feature-flag store on a real SQLite file: rows saved, found, listed and deleted per user, the
// manager's bookkeeping kept across launches, the store deleted and used again, and store files that
// cannot be opened.
#include "FeatureFlagTestSupport.h"
#include "ManagementTestSupport.h"
#include "management/features/FeatureFlag.h"
#include "management/features/FeatureManager.h"
#include "management/features/LaunchDarklyFeatureFlagStore.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <algorithm>

namespace feature_flag_store_test {

using mgmttest::ScriptedClient;

namespace {

// The rows in the file are compared as text, so both keys must match the strings the manager
// stores. dqp12029_CalendarAttachments() is expected to leave its row under kAttachments.
const QString kAttachments = QStringLiteral("dqp-12029-calendar-attachments");
const QString kOverlay = QStringLiteral("dqp-2621-personal-calendar-overlay");

// Gives the store a fixed answer about data protection. The fixture uses true, which is why the
// file is later expected to have the class CompleteUnlessOpen.
class ProtectionDelegate : public LaunchDarklyDataProtectionEnabledProtocol {
public:
    explicit ProtectionDelegate(bool enabled)
        : enabled_(enabled) {}
    bool isDataPrototectionEnabled() override { return enabled_; }

private:
    bool enabled_;
};

// The FeatureFlag rows as python3's sqlite3 module reads them from the file: "user/key=status".
QStringList rowsInFile(const QString& path) {
    // A separate process sees what was committed to the file, not what a store or context still
    // holds in memory. Mode "ro" keeps the check from creating a missing database, and ORDER BY
    // fixes the order so that tests can compare whole lists.
    const auto output = testsupport::runPython(
        QStringLiteral("import json, sqlite3, sys\n"
                       "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                       "rows = db.execute('SELECT userKey, featureFlagKey, featureFlagStatus "
                       "FROM FeatureFlag ORDER BY userKey, featureFlagKey').fetchall()\n"
                       "print(json.dumps(['%s/%s=%d' % r for r in rows]))\n"),
        {path});
    // ADD_FAILURE does not stop the test, but it marks it as failed. A caller that expects no rows
    // therefore cannot pass just because the file was unreadable.
    if (!output) {
        ADD_FAILURE() << "python3 could not read " << path.toStdString();
        return {};
    }
    QStringList rows;
    // The script prints one JSON array of strings: a row of user "alice", key "dqp-null" and
    // status 0 arrives as "alice/dqp-null=0".
    for (const auto& value : QJsonDocument::fromJson(*output).array())
        rows << value.toString();
    return rows;
}

// Starts a test without store files and gives it one client for the managers it makes. What a test
// delivers stays in that client, so a second manager in the same test meets the old flags unless
// they are cleared.
class FeatureFlagStoreTest : public ::testing::Test {
protected:
    // Must stay repeatable: the test with the unusable store files calls it again for each of its
    // cases.
    void SetUp() override {
        // Test cases share the data root when the binary is run by hand.
        path = LaunchDarklyFeatureManager::persistentStorePath();
        // SQLite in WAL mode keeps recent commits in "-wal" and their index in "-shm". Both have
        // to go together with the database, or old content could meet a new file of the same name.
        for (const auto& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (fnd::FileManager::fileExists(path + suffix))
                (void)fnd::FileManager::removeItem(path + suffix);
        }
    }
    // The global instance belongs to the process. Left in place, it would answer FeatureManager's
    // static questions in the next test.
    void TearDown() override { LaunchDarklyFeatureManager::setGlobalInstance(nullptr); }

    // A manager on the default store, as the application makes it.
    std::shared_ptr<LaunchDarklyFeatureManager> makeManager(const QString& userKey) {
        // No store is passed, so the manager opens its own one at persistentStorePath(). The
        // Fixture in the features tests passes an in-memory store as one more argument instead.
        return LaunchDarklyFeatureManager::create(QStringLiteral("mob-key"), QStringLiteral("DEVICE-ID"),
                                                  userKey, {}, 30, 3600, protection, {}, client);
    }

    QString path;
    std::shared_ptr<ProtectionDelegate> protection = std::make_shared<ProtectionDelegate>(true);
    // ScriptedClient holds a single update handler, so deliver() reaches the manager that
    // registered last.
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
};

// Key and user together identify a row. Both users get a row for kAttachments with different
// values, so a search or deletion that ignored the user would show.
TEST_F(FeatureFlagStoreTest, RowsAreSavedFoundListedAndDeletedPerUser) {
    const QString alice = QStringLiteral("alice@example.com");
    const QString bob = QStringLiteral("bob@example.com");
    {
        // The inner scope destroys this store before the second one opens the file, so the later
        // reads cannot come from this object's memory.
        LaunchDarklyFeatureFlagStore flags(protection);
        ASSERT_TRUE(flags
                        .saveFeatureFlags({FeatureFlagRecord::created(kAttachments, true, alice),
                                           FeatureFlagRecord::created(kOverlay, false, alice),
                                           FeatureFlagRecord::created(kAttachments, false, bob)})
                        .ok());
        // Saving a row of the same key and user replaces it.
        auto changed = FeatureFlagRecord::created(kOverlay, true, alice);
        // The replacement differs from the first save in its status and in both dates. Clearing
        // this one checks that an empty date overwrites a stored one instead of being skipped.
        changed.featureFlagToggleHandled.reset();
        // A whole number of seconds, so the exact comparison below does not depend on how
        // fractions of a second are stored.
        changed.featureFlagTurnedOffFromOn = fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000);
        ASSERT_TRUE(flags.saveFeatureFlags({changed}).ok());
    }

    // A new store on the same file (the next launch) reads what was saved.
    LaunchDarklyFeatureFlagStore flags(protection);
    fnd::Error error;
    const auto overlay = flags.findFeatureFlag(kOverlay, alice, &error);
    // Has to be an ASSERT: the next lines dereference the optional.
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->featureFlagStatus);
    EXPECT_FALSE(overlay->featureFlagToggleHandled);
    EXPECT_EQ(overlay->featureFlagTurnedOffFromOn, fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000));
    // Comparing whole records works because created() gives equal records for equal arguments; it
    // must not put the current time into them.
    EXPECT_EQ(flags.findFeatureFlag(kAttachments, alice, &error),
              FeatureFlagRecord::created(kAttachments, true, alice));
    EXPECT_EQ(flags.findFeatureFlag(kAttachments, bob, &error),
              FeatureFlagRecord::created(kAttachments, false, bob));
    // Alice has an overlay row and bob has none, so the search must come back empty rather than
    // with hers.
    EXPECT_FALSE(flags.findFeatureFlag(kOverlay, bob, &error));
    ASSERT_TRUE(flags.allFeatureFlags(&error));
    // Four records were saved in two calls, but the last replaced one of the first three.
    EXPECT_EQ(flags.allFeatureFlags(&error)->size(), 3u);
    // The order is that of text, not of numbers: "dqp-12029" comes before "dqp-2621" because '1'
    // sorts before '2'.
    EXPECT_EQ(rowsInFile(path), (QStringList{QStringLiteral("alice@example.com/%1=1").arg(kAttachments),
                                             QStringLiteral("alice@example.com/%1=1").arg(kOverlay),
                                             QStringLiteral("bob@example.com/%1=0").arg(kAttachments)}));

    // Deleting alice's rows leaves bob's row of the same key.
    auto deleted = flags.deleteFeatureFlags({kAttachments, kOverlay, QStringLiteral("dqp-unknown")}, alice);
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(deleted.value(), 2);
    // Repeating the deletion still succeeds, with a count of 0.
    EXPECT_EQ(flags.deleteFeatureFlags({kAttachments}, alice).value(), 0);
    EXPECT_EQ(rowsInFile(path), QStringList{QStringLiteral("bob@example.com/%1=0").arg(kAttachments)});

    // The file has the class the delegate asked for and the model's table.
    EXPECT_EQ(fnd::FileManager::attributesOfItem(path)->protection, fnd::FileProtection::CompleteUnlessOpen);
    EXPECT_EQ(flags.managedObjectModel()->name(), QStringLiteral("LaunchDarkly"));
}

TEST_F(FeatureFlagStoreTest, TheFlagClassMethodsWorkOnAContextWithoutSaving) {
    LaunchDarklyFeatureFlagStore flags(protection);
    auto context = flags.managedObjectContext();
    ASSERT_TRUE(context);
    // Managed objects may be used only inside their context's block. The call waits for the block
    // to end, which is what makes capturing the locals by reference valid.
    context->performAndWait([&] {
        auto row = FeatureFlag::createFeatureFlagWithFeatureKeyFeatureFlagStatusUserKeyManagedObjectContext(
            kAttachments, true, QStringLiteral("u"), context);
        ASSERT_TRUE(row);
        // distantPast marks a new row as already handled: nothing has been switched off yet that
        // the user would have to be told about.
        EXPECT_EQ(row->featureFlagToggleHandled(), fnd::Date::distantPast());
        // The search must find the row although it is still unsaved, and return the same object
        // rather than a second one for the same key.
        EXPECT_EQ(FeatureFlag::findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(
                      kAttachments, QStringLiteral("u"), context),
                  row);
        // The status value is derived from featureFlagStatus, so a change of the stored attribute
        // must also count as a change of the derived key.
        EXPECT_EQ(
            FeatureFlag::keyPathsForValuesAffectingValueForKey(QStringLiteral("featureFlagStatusValue")),
            QStringList{QStringLiteral("featureFlagStatus")});
        FeatureFlag::setFeatureFlagToggleHandledValueForFeatureKeyForUserKeyManagedObjectContext(
            kAttachments, QStringLiteral("u"), context);
        // The new row started with distantPast, so a later date proves that the call above has
        // written to it.
        EXPECT_GT(*row->featureFlagToggleHandled(), fnd::Date::distantPast());
        // Nothing for a key without a row.
        FeatureFlag::setFeatureFlagToggleHandledValueForFeatureKeyForUserKeyManagedObjectContext(
            kOverlay, QStringLiteral("u"), context);
        // Still one row: marking kOverlay as handled must not create a row for it.
        EXPECT_EQ(FeatureFlag::allFeatureFlagsUsingManagedObjectContext(context)->size(), 1u);
        // False goes with a deletion that worked, as the empty list on the next line shows. This
        // is not the count of rows that the store's own method returns.
        EXPECT_FALSE(FeatureFlag::deleteFeatureFlagsWithFeatureKeysForUserKeyManagedObjectContext(
            {kAttachments}, QStringLiteral("u"), context));
        EXPECT_TRUE(FeatureFlag::allFeatureFlagsUsingManagedObjectContext(context)->empty());
    });
    // Nothing was saved.
    EXPECT_TRUE(rowsInFile(path).isEmpty());
}

// The manager on its default store: the first question stores the default; a switch-off is kept
// with its dates until the user has been told, across launches, and only for its user.
TEST_F(FeatureFlagStoreTest, SwitchedOffFlagsAreRememberedPerUserAcrossLaunches) {
    mgmttest::ManagementBundle bundle;
    // Needed for the file protection message checked below, which is logged at detail level.
    mgmttest::enableDetailLogging();
    {
        // This manager lives in the inner block. Leaving the block and then clearing the global
        // instance ends the first launch.
        auto manager = makeManager(QStringLiteral("alice"));
        ASSERT_TRUE(manager);
        LaunchDarklyFeatureManager::setGlobalInstance(manager);
        EXPECT_EQ(
            mgmttest::logged(QStringLiteral("Successfully attached persistent store with url=file://") + path,
                             TVNLOG_INFO)
                .size(),
            1);
        EXPECT_EQ(
            mgmttest::logged(QStringLiteral("matches expected value of NSFileProtectionCompleteUnlessOpen"),
                             TVNLOG_DETAIL)
                .size(),
            1);

        // The client has no flags yet and the file has no row, so the default, true, is returned
        // and stored.
        EXPECT_TRUE(FeatureManager::dqp12029_CalendarAttachments());
        EXPECT_EQ(rowsInFile(path), QStringList{QStringLiteral("alice/%1=1").arg(kAttachments)});
        EXPECT_TRUE(manager->featureFlagToggleHandledValueForFeatureKey(kAttachments));

        // A delivery replaces the client's whole set of flags. The first entry turns a stored true
        // into false; the second is a null value for a new key, which is stored as a row with
        // status 0.
        client->deliver({{kAttachments, false}, {QStringLiteral("dqp-null"), QVariant()}});
        EXPECT_FALSE(FeatureManager::dqp12029_CalendarAttachments());
        EXPECT_EQ(FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled(),
                  QStringList{kAttachments});
        EXPECT_EQ(rowsInFile(path), (QStringList{QStringLiteral("alice/%1=0").arg(kAttachments),
                                                 QStringLiteral("alice/dqp-null=0")}));
    }
    LaunchDarklyFeatureManager::setGlobalInstance(nullptr);

    // The next launch: the service has not answered yet.
    client->flags.clear();
    auto alice = makeManager(QStringLiteral("alice"));
    ASSERT_TRUE(alice);
    LaunchDarklyFeatureManager::setGlobalInstance(alice);
    // The stored false wins over the default of true that the first launch began with.
    EXPECT_FALSE(FeatureManager::dqp12029_CalendarAttachments());
    EXPECT_TRUE(alice->featureFlagTurnedOffFromOnValueForFeatureKey(kAttachments));
    EXPECT_FALSE(alice->featureFlagToggleHandledValueForFeatureKey(kAttachments));
    // Marking the flag as handled takes it off the list of unhandled switch-offs but keeps its
    // turned-off date, so it stays on the other list.
    alice->setFeatureFlagToggleHandledForFeatureKey(kAttachments);
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled().isEmpty());
    EXPECT_EQ(FeatureManager::featureFlagsTurnedOffFromOn(), QStringList{kAttachments});

    // Another user on the same device has rows of his own.
    auto bob = LaunchDarklyFeatureManager::create(QStringLiteral("mob-key"), QStringLiteral("DEVICE-ID"),
                                                  QStringLiteral("bob"), {}, 30, 3600, protection, {},
                                                  std::make_shared<ScriptedClient>());
    ASSERT_TRUE(bob);
    EXPECT_FALSE(bob->featureFlagTurnedOffFromOnValueForFeatureKey(kAttachments));
    // The file holds false for alice under this key. Bob's question must still return the default
    // passed here.
    EXPECT_TRUE(bob->featureFlagValueForKey(kAttachments, true));
    EXPECT_TRUE(alice->featureFlagTurnedOffFromOnValueForFeatureKey(kAttachments));

    // Switched on again: the turned-off date goes.
    client->deliver({{kAttachments, true}});
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOn().isEmpty());
    // The delivery must update the stored row as well, not just the client's answer.
    EXPECT_EQ(alice->allFeatureFlagsAndValues().value(kAttachments), QVariant(true));
}

TEST_F(FeatureFlagStoreTest, ADeletedStoreStartsAgainEmpty) {
    auto manager = makeManager(QStringLiteral("alice"));
    ASSERT_TRUE(manager);
    // Asking is enough to store a row, here with the default false.
    EXPECT_FALSE(manager->featureFlagValueForKey(kOverlay, false));
    client->deliver({{kAttachments, true}});
    // One row comes from the question about kOverlay, the other from the delivery of kAttachments.
    ASSERT_EQ(rowsInFile(path).size(), 2);

    manager->deletePersistentStore();
    EXPECT_FALSE(fnd::FileManager::fileExists(path));
    // A "-wal" file left behind could bring old commits into the next database of that name.
    EXPECT_FALSE(fnd::FileManager::fileExists(path + QStringLiteral("-wal")));
    EXPECT_TRUE(mgmttest::logged(QStringLiteral("Error while removing LauncDarkly store-")).isEmpty());

    // The manager goes on with a new, empty file.
    client->flags.clear();
    // The row delivered before the deletion is gone, and a key without a row counts as handled.
    EXPECT_TRUE(manager->featureFlagToggleHandledValueForFeatureKey(kAttachments));
    // The old row said false. Getting true for the same key shows that neither the file nor the
    // manager kept it.
    EXPECT_TRUE(manager->featureFlagValueForKey(kOverlay, true));
    EXPECT_EQ(manager->allFeatureFlagsAndValues(), (QVariantMap{{kOverlay, true}}));
    EXPECT_EQ(rowsInFile(path), QStringList{QStringLiteral("alice/%1=1").arg(kOverlay)});

    // Removing a file that is not there is an error, logged.
    manager->deletePersistentStore();
    manager->deletePersistentStore();
    EXPECT_EQ(
        mgmttest::logged(QStringLiteral("Error while removing LauncDarkly store-"), TVNLOG_ERROR).size(), 1);
}

// A store file that cannot be opened is left as it is; the flags fall back to the caller's defaults
// and the client's values, and every failure is logged.
TEST_F(FeatureFlagStoreTest, AStoreFileThatCannotBeOpenedIsLoggedAndLeftAlone) {
    struct Case {
        const char* name;
        QByteArray content; // empty: a folder in the file's place
    };
    // The first content lacks SQLite's header. The second has it, 16 bytes with the closing zero,
    // followed by 4080 filler bytes to make 4096, so it fails later than at the header text.
    const std::vector<Case> cases = {
        {"not a database", QByteArray("these are not the bytes of a database\n").repeated(200)},
        {"damaged database", QByteArray("SQLite format 3", 16) + QByteArray(4080, '\xa5')},
        {"folder in its place", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away what the previous case left; the framework itself calls SetUp once per test,
        // not once per loop pass.
        SetUp();
        (void)fnd::FileManager::removeItem(path);
        // The test writes at this path before any manager exists, so it has to make the folder
        // itself.
        ASSERT_TRUE(fnd::FileManager::createDirectory(fnd::Paths::documentsDirectory()).ok());
        if (c.content.isEmpty())
            ASSERT_TRUE(fnd::FileManager::createDirectory(path).ok());
        else
            ASSERT_TRUE(fnd::FileManager::writeData(path, c.content).ok());
        // The log grows across the cases. Remembering its length lets the counts below skip the
        // lines of earlier ones.
        const auto before = testsupport::loggedLines().size();

        // Creation must succeed even though the store cannot be opened.
        auto manager = makeManager(QStringLiteral("alice"));
        ASSERT_TRUE(manager);
        // Set directly instead of through deliver(), so the manager's handler does not run.
        // Neither key asked about next is in the map, so the answers are the defaults passed in:
        // true, then false.
        client->flags = {{kOverlay, true}};
        EXPECT_TRUE(manager->featureFlagValueForKey(kAttachments, true));
        EXPECT_FALSE(manager->featureFlagValueForKey(QStringLiteral("dqp-other"), false));
        // The client now says false, but no earlier value could be stored. Without a known true
        // before it this is no switch-off, so the flag reads as handled and not turned off.
        client->deliver({{kAttachments, false}});
        EXPECT_TRUE(manager->featureFlagToggleHandledValueForFeatureKey(kAttachments));
        EXPECT_FALSE(manager->featureFlagTurnedOffFromOnValueForFeatureKey(kAttachments));
        // This list is read from the store, so it stays empty although the client has a flag.
        EXPECT_TRUE(manager->allFeatureFlagsAndValues().isEmpty());
        // The errors of this case, each logged at level 2.
        const auto lines = testsupport::loggedLines();
        // Counts this case's error lines by how they begin, since the rest of a message depends on
        // the kind of failure.
        const auto errors = [&](const QString& start) {
            return std::count_if(
                lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                [&](const auto& line) { return line.level == TVNLOG_ERROR && line.text.startsWith(start); });
        };
        // Opening is tried and logged once, while the number of failed fetches and saves depends
        // on how often the manager turns to the store. Those are checked for at least one.
        EXPECT_EQ(errors(QStringLiteral("Failed to addPersistentStore for url=file://") + path), 1);
        EXPECT_GE(errors(QStringLiteral("executeFetchRequest failed")), 1);
        EXPECT_GE(errors(QStringLiteral("MOC save failed")), 1);

        // What was there is still there.
        if (c.content.isEmpty())
            EXPECT_TRUE(QDir(path).exists());
        else
            EXPECT_EQ(fnd::FileManager::readData(path).valueOr(QByteArray()), c.content);
        // The manager must let go of the store before its file is removed, or the next case would
        // start with the path still in use.
        manager.reset();
        (void)fnd::FileManager::removeItem(path);
    }
}

TEST(LaunchDarklyFeatureFlagStore, TheStoreOptionsInTheObjectStoresTerms) {
    // The two policies must differ in the protection class alone; cache size and migration stay
    // the same.
    for (const bool enabled : {true, false}) {
        const auto options = LaunchDarklyFeatureFlagStore::storeOptionsFromPersistentStoreOptions(
            LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy(enabled));
        EXPECT_EQ(options.pragmas, (std::vector<std::pair<QString, QString>>{
                                       {QStringLiteral("cache_size"), QStringLiteral("10000")}}));
        EXPECT_TRUE(options.migrateAutomatically);
        EXPECT_EQ(options.fileProtection, enabled
                                              ? fnd::FileProtection::CompleteUnlessOpen
                                              : fnd::FileProtection::CompleteUntilFirstUserAuthentication);
    }
}

} // namespace

} // namespace feature_flag_store_test
