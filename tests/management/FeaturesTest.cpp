// Build target, compile-time switches and remote flags: without a global manager, and with one over
// a scripted client and an in-memory flag store.
#include "FeatureFlagTestSupport.h"
#include "ManagementTestSupport.h"
#include "management/features/FeatureManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace features_test {

using mgmttest::ManagementBundle;
using mgmttest::ScriptedClient;

namespace {

// The flag keys in mgmt are UTF-16 literals. Without a length, fromUtf16 reads up to the
// terminating zero.
QString key(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Keeps the flag rows in a vector that tests can read directly. It follows the rules of the SQLite
// store that matter to the manager: key and user identify a row, saving replaces, deleting returns
// a count.
class MemoryStore : public FeatureFlagStore {
public:
    // The first match is enough, because saveFeatureFlags() keeps one row per key and user. A
    // missing row is an empty optional, with the error left untouched.
    std::optional<FeatureFlagRecord> findFeatureFlag(const QString& flagKey, const QString& userKey,
                                                     fnd::Error*) override {
        for (const auto& row : rows) {
            if (row.featureFlagKey == flagKey && row.userKey == userKey)
                return row;
        }
        return std::nullopt;
    }
    // Returns the rows of every user. The optional has a value even when there are no rows, so an
    // empty store does not look like a failed read.
    std::optional<std::vector<FeatureFlagRecord>> allFeatureFlags(fnd::Error*) override { return rows; }
    fnd::Status saveFeatureFlags(const std::vector<FeatureFlagRecord>& changed) override {
        ++saves;
        for (const auto& row : changed) {
            // An existing row is overwritten where it stands and keeps its index. Saving the same
            // key and user twice leaves one row, so a test can go on reading rows[0].
            auto found = std::find_if(rows.begin(), rows.end(), [&](const FeatureFlagRecord& r) {
                return r.featureFlagKey == row.featureFlagKey && r.userKey == row.userKey;
            });
            if (found != rows.end())
                *found = row;
            else
                rows.push_back(row);
        }
        return {};
    }
    fnd::Result<int> deleteFeatureFlags(const QStringList& keys, const QString& userKey) override {
        // The result is the difference in size: with 5 rows before and 4 after, 1 was deleted.
        // Keys without a row add nothing to it.
        const auto before = rows.size();
        std::erase_if(rows, [&](const FeatureFlagRecord& r) {
            return r.userKey == userKey && keys.contains(r.featureFlagKey);
        });
        return static_cast<int>(before - rows.size());
    }
    // Fails on every call and leaves the rows alone, so a test can check how the manager logs the
    // domain, code and description of an error.
    fnd::Status deletePersistentStore() override {
        return fnd::Error::withDescription(QStringLiteral("NSCocoaErrorDomain"), 4,
                                           QStringLiteral("no such file"));
    }

    std::vector<FeatureFlagRecord> rows;
    int saves = 0;
};

// Records the user key of each refresh in order of arrival, so a test sees both how often it was
// called and for whom.
class RefreshDelegate : public UserFeatureFlagsRefreshProtocol {
public:
    void featureManagerDidRefreshFeatureFlagsForUserKey(LaunchDarklyFeatureManager&,
                                                        const QString& userKey) override {
        refreshedUsers << userKey;
    }
    QStringList refreshedUsers;
};

class ChangeDelegate : public FeatureFlagValueChangeDelegate {
public:
    void featureManagerFeatureFlagWithKeyDidChangeToValue(LaunchDarklyFeatureManager&, const QString& flagKey,
                                                          bool value) override {
        // arg() formats the bool as a number, so a flag switched off is recorded as "key=0" and
        // one switched on as "key=1".
        changes << QStringLiteral("%1=%2").arg(flagKey).arg(value);
    }
    QStringList changes;
};

// Builds a manager over a scripted client and an in-memory store and keeps all the parts within
// reach of the test. The manager is declared last and so is released first, while its client,
// store and delegate still exist.
struct Fixture {
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<RefreshDelegate> refreshDelegate = std::make_shared<RefreshDelegate>();
    std::shared_ptr<LaunchDarklyFeatureManager> manager;

    // The interval is in seconds. The default of two hours is far longer than a test runs; a test
    // about the interval passes its own.
    explicit Fixture(double refreshInterval = 7200) {
        // The third argument, "UserKeys", is the user the rows belong to, while "DEVICE-ID"
        // becomes the key of the client's user. The timeout of 30.9 has a fraction on purpose: the
        // client must receive 30, where rounding would give 31.
        manager = LaunchDarklyFeatureManager::create(
            QStringLiteral("mob-SECRET-4711"), QStringLiteral("DEVICE-ID"), QStringLiteral("UserKeys"),
            QVariantMap{{QStringLiteral("CustomerId"), QStringLiteral("Tovrin")}}, 30.9, refreshInterval, {},
            refreshDelegate, client, store);
    }
    // Needed even if a test stops early at an ASSERT: a global manager left behind would answer
    // the remote flags of the next test.
    ~Fixture() { LaunchDarklyFeatureManager::setGlobalInstance(nullptr); }
};

TEST(FeatureManager, BuildTargetAndCompileTimeSwitches) {
    // Has to be read before the loop below overrides the target.
    EXPECT_EQ(FeatureManager::buildTarget(), 0);
    EXPECT_EQ(FeatureManager::buildTargetName(), QStringLiteral("Enterprise"));
    EXPECT_FALSE(FeatureManager::isDebugBuild());
    EXPECT_FALSE(FeatureManager::loadHtmlFromFileSystem());
    EXPECT_FALSE(FeatureManager::dqp4609_multiCertImport());
    EXPECT_TRUE(FeatureManager::dqp3063_outOfOfficeIconMessageIcon());
    EXPECT_TRUE(FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets());
    EXPECT_TRUE(FeatureManager::dqp986_AdvancedAnalytics());
    EXPECT_TRUE(FeatureManager::dqp10200_WeekViewLandscapeEnhancement());

    // Targets 1 and 2 have names of their own. 3 lies outside the known values and must give the
    // invalid name along with a warning.
    const std::vector<std::pair<int, const char*>> names = {
        {1, "AppStore"}, {2, "DebugAPNS"}, {3, "InvalidBuildTarget"}};
    for (const auto& [target, name] : names) {
        mgmt::detail::setBuildTargetForTesting(target);
        EXPECT_EQ(FeatureManager::buildTargetName(), QString::fromLatin1(name));
    }
    // Takes the override away, so that later tests see the real build target again.
    mgmt::detail::setBuildTargetForTesting(std::nullopt);
    // A single warning shows that just the invalid target logs one; the names for 0, 1 and 2 were
    // asked for too.
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Invalid build target."), TVNLOG_WARNING).size(), 1);

    QStringList switches;
    // The count comes as the return value and the names through the pointer. A switch added to or
    // removed from the compile-time ones changes the 10 here.
    EXPECT_EQ(FeatureManager::featureCount(&switches), 10);
    EXPECT_EQ(switches.first(), QStringLiteral("dqp4609_multiCertImport"));
    // This one is a remote flag, read as such in the next test, so it must not appear among the
    // compile-time switches.
    EXPECT_FALSE(switches.contains(QStringLiteral("clientThrottlingHandlerEnhancement")));
    EXPECT_TRUE(FeatureManager::valueForFeatureName(QStringLiteral("dqp986_AdvancedAnalytics")));
    EXPECT_FALSE(FeatureManager::valueForFeatureName(QStringLiteral("dqp4609_multiCertImport")));
    // An unknown name reads as false, the same answer as for a switch that is off.
    EXPECT_FALSE(FeatureManager::valueForFeatureName(QStringLiteral("noSuchSwitch")));
}

// With no global manager the flags have no client or store to ask and fall back to fixed answers.
// For the remote flags that is false; the overlay is the exception, as its answer depends on the
// bundle.
TEST(FeatureManager, WithoutAManagerRemoteFlagsReadNo) {
    ManagementBundle bundle;
    EXPECT_FALSE(FeatureManager::dqp18591_ActiveSync16Support());
    EXPECT_FALSE(FeatureManager::dqp14829_askBeforeDeleteInMessageList());
    EXPECT_FALSE(FeatureManager::dqp21690_allowReplaceMimeInSmartOperations());
    EXPECT_FALSE(FeatureManager::clientThrottlingHandlerEnhancement());
    EXPECT_FALSE(FeatureManager::isCalendarAttachmentsFeatureEnabled());
    // Must be read before bundle.install() below, which turns the answer to false.
    EXPECT_TRUE(FeatureManager::dqp2621_PersonalCalendarOverlay());
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOn().isEmpty());
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled().isEmpty());
    // Looking the overlay up by name must give the same answer as calling its method.
    EXPECT_TRUE(FeatureManager::valueForFeatureName(QStringLiteral("dqp2621_PersonalCalendarOverlay")));

    bundle.install();
    EXPECT_FALSE(FeatureManager::dqp2621_PersonalCalendarOverlay());

    // Compares the whole list, so both the order of the keys and an added key matter.
    EXPECT_EQ(FeatureManager::userFacingFeatureKeys(),
              (QStringList{QStringLiteral("dqp-2621-personal-calendar-overlay"),
                           QStringLiteral("dqp-12029-calendar-attachments")}));
    // With the bundle installed the overlay no longer applies, while the attachments feature is
    // not affected by it.
    EXPECT_FALSE(FeatureManager::isFeatureApplicable(QStringLiteral("dqp-2621-personal-calendar-overlay")));
    EXPECT_TRUE(FeatureManager::isFeatureApplicable(QStringLiteral("dqp-12029-calendar-attachments")));
}

TEST(LaunchDarklyFeatureManager, CreationChecksItsKeysAndNeverLogsTheMobileKey) {
    Fixture fixture;
    ASSERT_TRUE(fixture.manager);
    EXPECT_EQ(fixture.client->configuration.mobileKey, QStringLiteral("mob-SECRET-4711"));
    // The fixture asked for 30.9 seconds; the fraction is cut off, not rounded.
    EXPECT_EQ(fixture.client->configuration.connectionTimeoutSeconds, 30);
    // The names cross over here: the client's user is identified by the device, and the manager's
    // user key travels as the first name.
    EXPECT_EQ(fixture.client->user.key, QStringLiteral("DEVICE-ID"));
    EXPECT_EQ(fixture.client->user.firstName, QStringLiteral("UserKeys"));
    EXPECT_EQ(fixture.client->user.customAttributes.value(QStringLiteral("CustomerId")).toString(),
              QStringLiteral("Tovrin"));
    // Creating a manager flushes the client once. Tests that count flushes later have to start
    // from this value.
    EXPECT_EQ(fixture.client->flushes, 1);
    // distantPast stands for "not refreshed yet", so a time interval measured from it counts as
    // long expired.
    EXPECT_EQ(fixture.manager->lastRefreshDate(), fnd::Date::distantPast());

    // The first call lacks the mobile key, the second the user key. Either is enough to get no
    // manager, and together they give the two error lines counted below.
    EXPECT_FALSE(LaunchDarklyFeatureManager::create(QString(), QStringLiteral("d"), QStringLiteral("u"), {},
                                                    30, 0, {}, {}, fixture.client, fixture.store));
    EXPECT_FALSE(LaunchDarklyFeatureManager::create(QStringLiteral("k"), QStringLiteral("d"), QString(), {},
                                                    30, 0, {}, {}, fixture.client, fixture.store));
    // Here the keys are present and the client itself refuses to start, which must also end
    // without a manager but with a different message.
    auto refusing = std::make_shared<ScriptedClient>();
    refusing->accepts = false;
    EXPECT_FALSE(LaunchDarklyFeatureManager::create(QStringLiteral("k"), QStringLiteral("d"),
                                                    QStringLiteral("u"), {}, 30, 0, {}, {}, refusing,
                                                    fixture.store));

    // The line shows three asterisks in place of the mobile key but spells out the user and the
    // device. The later calls use other keys, so it is found once.
    EXPECT_EQ(mgmttest::logged(
                  QStringLiteral("MobileKey -***, userKey - UserKeys -, uniqueDeviceIdentifier- DEVICE-ID"),
                  TVNLOG_INFO)
                  .size(),
              1);
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral(
                "Unable to initialize launchdarkly instance as mobileKey or userKey is of Zero length."),
            TVNLOG_ERROR)
            .size(),
        2);
    EXPECT_EQ(
        mgmttest::logged(QStringLiteral("Unable to start Launch Darkly instance."), TVNLOG_ERROR).size(), 1);
    // Searches for the beginning of the key and names no log level, so part of the key in a detail
    // line would fail the test as well.
    EXPECT_TRUE(mgmttest::logged(QStringLiteral("mob-SECRET")).isEmpty());
    for (const auto& line : testsupport::loggedLinesContaining(QStringLiteral("MobileKey")))
        EXPECT_EQ(line.module, QStringLiteral("TvnLaunchDarkly"));
}

TEST(LaunchDarklyFeatureManager, FlagValuesRowsAndTurnedOffFeatures) {
    ManagementBundle bundle;
    Fixture fixture;
    // FeatureManager's static methods ask the global instance, so without this line they would
    // give the answers of the test without a manager.
    LaunchDarklyFeatureManager::setGlobalInstance(fixture.manager);
    // The test holds the delegate itself, both to read its record and to keep it alive for as long
    // as deliveries are made.
    auto changes = std::make_shared<ChangeDelegate>();
    // The delegate is registered for one key. Changes of the other flags delivered below must not
    // turn up in its list.
    fixture.manager->setFeatureFlagValueChangeDelegate(changes, key(mgmt::kFlagCalendarAttachments));
    const QString attachments = key(mgmt::kFlagCalendarAttachments);

    // First question: a row with the default, and the default.
    EXPECT_TRUE(FeatureManager::dqp12029_CalendarAttachments());
    // An ASSERT, because the next lines index into the vector.
    ASSERT_EQ(fixture.store->rows.size(), 1u);
    EXPECT_EQ(fixture.store->rows[0].featureFlagKey, attachments);
    EXPECT_TRUE(fixture.store->rows[0].featureFlagStatus);
    EXPECT_EQ(fixture.store->rows[0].userKey, QStringLiteral("UserKeys"));
    EXPECT_EQ(fixture.store->rows[0].featureFlagToggleHandled, fnd::Date::distantPast());
    // Later questions: the client's value, with the stored one as fallback.
    EXPECT_TRUE(fixture.manager->featureFlagValueForKey(attachments, false));
    // Without a row the flag counts as handled and as not turned off, so a feature nobody has
    // asked about causes no message to the user.
    EXPECT_TRUE(
        fixture.manager->featureFlagToggleHandledValueForFeatureKey(QStringLiteral("dqp-never-seen")));
    EXPECT_FALSE(
        fixture.manager->featureFlagTurnedOffFromOnValueForFeatureKey(QStringLiteral("dqp-never-seen")));

    // The service switches it off, and delivers flags of other kinds.
    fixture.client->deliver(QVariantMap{{attachments, false},
                                        {QStringLiteral("dqp-null"), QVariant()},
                                        {QStringLiteral("dqp-word"), QStringLiteral("enabled")},
                                        {QStringLiteral("dqp-text-yes"), QStringLiteral("YES")},
                                        {QStringLiteral("dqp-number"), 2}});
    EXPECT_FALSE(FeatureManager::dqp12029_CalendarAttachments());
    EXPECT_FALSE(FeatureManager::isCalendarAttachmentsFeatureEnabled());
    // One delivery of five flags makes one refresh call, not one per flag.
    EXPECT_EQ(fixture.refreshDelegate->refreshedUsers, QStringList{QStringLiteral("UserKeys")});
    // The row created by the first question was not reported as a change; the list starts with the
    // switch from true to false.
    EXPECT_EQ(changes->changes, QStringList{attachments + QStringLiteral("=0")});
    EXPECT_FALSE(fixture.client->online);
    const QVariantMap stored = fixture.manager->allFeatureFlagsAndValues();
    EXPECT_FALSE(stored.value(QStringLiteral("dqp-null")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("dqp-word")).toBool());
    EXPECT_TRUE(stored.value(QStringLiteral("dqp-text-yes")).toBool());
    EXPECT_TRUE(stored.value(QStringLiteral("dqp-number")).toBool());
    EXPECT_EQ(mgmttest::logged(
                  QStringLiteral(
                      "FeatureFlag value changed for featureFlag dqp-12029-calendar-attachments to value 0"),
                  TVNLOG_INFO)
                  .size(),
              1);

    // The switch-off is listed until the user has been told; the personal calendar overlay never
    // is, since it does not apply here.
    EXPECT_EQ(FeatureManager::featureFlagsTurnedOffFromOn(), QStringList{attachments});
    // The two lists differ only after the flag has been marked as handled: the first goes by the
    // turned-off date, the second also by whether the user has been told.
    EXPECT_EQ(FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled(), QStringList{attachments});
    fixture.manager->setFeatureFlagToggleHandledForFeatureKey(attachments);
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled().isEmpty());
    EXPECT_EQ(FeatureManager::featureFlagsTurnedOffFromOn(), QStringList{attachments});

    // Switched on again: the turned-off date goes.
    fixture.client->deliver(
        QVariantMap{{attachments, true}, {key(mgmt::kFlagPersonalCalendarOverlay), false}});
    EXPECT_TRUE(FeatureManager::featureFlagsTurnedOffFromOn().isEmpty());
    // The flag was marked as handled before this delivery. Switching it on is a new change, so the
    // mark must be gone again.
    EXPECT_FALSE(fixture.manager->featureFlagToggleHandledValueForFeatureKey(attachments));
    // One entry for off and one for on. The overlay in the same delivery adds none, as the
    // delegate is registered for the other key.
    EXPECT_EQ(changes->changes.size(), 2);

    // The result says whether a row was deleted: true the first time, false once the row is gone.
    EXPECT_TRUE(fixture.manager->deleteFeatureFlagsWithFeatureKeys({attachments}));
    EXPECT_FALSE(fixture.manager->deleteFeatureFlagsWithFeatureKeys({attachments}));

    // MemoryStore refuses this call with code 4, so the log line below must carry its description,
    // domain and code.
    fixture.manager->deletePersistentStore();
    EXPECT_EQ(mgmttest::logged(
                  QStringLiteral(
                      "Error while removing LauncDarkly store- no such file error.domain=NSCocoaErrorDomain, "
                      "error.code=4"),
                  TVNLOG_ERROR)
                  .size(),
              1);
}

// Every refresh request's block is called exactly once: on the delivery, or with the time-out
// error; a request made while another is pending is answered with it.
TEST(LaunchDarklyFeatureManager, EveryRefreshBlockIsCalledExactlyOnce) {
    Fixture fixture;
    // The blocks may be called from another thread when a time-out fires, so the vectors are
    // guarded.
    std::mutex mutex;
    std::vector<std::optional<qint64>> first;
    std::vector<std::optional<qint64>> second;
    // Adds one entry per call, empty for a success and the error's code otherwise, so a second
    // call shows as a second entry. The block refers to the vector and the mutex, so both must
    // outlive the request's time-out.
    const auto recordInto = [&](std::vector<std::optional<qint64>>& calls) {
        return [&mutex, &calls](const std::optional<fnd::Error>& error) {
            std::lock_guard lock(mutex);
            calls.push_back(error ? std::optional<qint64>(error->code()) : std::nullopt);
        };
    };
    const auto count = [&](const std::vector<std::optional<qint64>>& calls) {
        std::lock_guard lock(mutex);
        return calls.size();
    };

    // Both requests are pending together, and the 0.3 seconds must leave enough time for the
    // delivery below to arrive first.
    fixture.manager->refreshFeatureFlagsFromServerWithCompletionBlock(recordInto(first), 0.3);
    fixture.manager->refreshFeatureFlagsFromServerWithCompletionBlock(recordInto(second), 0.3);
    // Each request puts the client online, also the one made while another is waiting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.client->onlineRequests == 2; }));
    // An empty delivery still counts as an answer. It calls both blocks before it returns, so the
    // counts are checked at once.
    fixture.client->deliver({});
    EXPECT_EQ(count(first), 1u);
    EXPECT_EQ(count(second), 1u);
    EXPECT_FALSE(first[0].has_value());
    EXPECT_FALSE(second[0].has_value());
    EXPECT_NE(fixture.manager->lastRefreshDate(), fnd::Date::distantPast());

    // Without a delivery each request gets its own time-out, once; a late delivery calls nothing more.
    std::vector<std::optional<qint64>> third;
    std::vector<std::optional<qint64>> fourth;
    // Different time-outs show that each request has its own: if the second shared the first one's
    // timer, a mistake in ending one would also reach the other.
    fixture.manager->refreshFeatureFlagsFromServerWithCompletionBlock(recordInto(third), 0.05);
    fixture.manager->refreshFeatureFlagsFromServerWithCompletionBlock(recordInto(fourth), 0.1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(third) == 1 && count(fourth) == 1; }));
    // Comes after both time-outs have fired. Besides finding no block left to call, it renews the
    // last refresh date that the wait below measures from.
    fixture.client->deliver({});
    // The first two time-outs fire after the delivery answered their blocks: still one call each.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return fnd::Date::now().timeIntervalSinceDate(fixture.manager->lastRefreshDate()) > 0.35; }));
    // More than 0.35 seconds have passed since a delivery made after the first two requests, so
    // their 0.3 second time-outs are over by now.
    EXPECT_EQ(count(first), 1u);
    EXPECT_EQ(count(second), 1u);
    EXPECT_EQ(count(third), 1u);
    EXPECT_EQ(count(fourth), 1u);
    // The time-out error has code 0. An empty optional would mean success, so the two cannot be
    // confused.
    EXPECT_EQ(third[0], 0);
    EXPECT_EQ(fourth[0], 0);

    // A manager that goes away still answers its pending request.
    std::vector<std::optional<qint64>> orphan;
    fixture.manager->refreshFeatureFlagsFromServerWithCompletionBlock(recordInto(orphan), 0.05);
    // Drops the fixture's manager while the request is pending. The time-out must still reach the
    // block, with the same code 0, without needing the manager.
    fixture.manager.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(orphan) == 1; }));
    EXPECT_EQ(orphan[0], 0);
}

TEST(LaunchDarklyFeatureManager, ReturnToTheForegroundAsksAtMostOncePerInterval) {
    Fixture fixture(3600);
    // The delivery sets the last refresh date to now. Without it the date would still be
    // distantPast and the hour would count as expired.
    fixture.client->deliver({});
    const int before = fixture.client->onlineRequests;
    // The observers run before post() returns, so the count can be compared on the next line.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification));
    EXPECT_EQ(fixture.client->onlineRequests, before);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Skipping the call to network for refreshing feature flags as "
                                              "refresh interval has not expired."),
                               TVNLOG_INFO)
                  .size(),
              1);

    // With an interval of 0 the waiting time has expired at once, so the same notification leads
    // to a request. The first fixture still exists and receives it too, but its hour is not over.
    Fixture eager(0);
    const int flushes = eager.client->flushes;
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification));
    EXPECT_EQ(eager.client->onlineRequests, 1);
    // A request flushes the client once more, on top of the flush made at creation.
    EXPECT_EQ(eager.client->flushes, flushes + 1);

    // In the power-saving mode the service is not asked.
    QTemporaryDir root;
    // Recreates under a temporary root the file in which Linux reports the platform profile; its
    // content "low-power" puts the device in power-saving mode.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("sys/firmware/acpi")));
    ASSERT_TRUE(fnd::FileManager::writeData(
                    root.filePath(QStringLiteral("sys/firmware/acpi/platform_profile")), "low-power\n")
                    .ok());
    fnd::Device::setSystemRootForTesting(root.path());
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification));
    // Restored before the checks, so that nothing later reads the device state from a directory
    // that is deleted at the end of the test.
    fnd::Device::setSystemRootForTesting({});
    // Still the one request from before: an expired interval alone is not enough.
    EXPECT_EQ(eager.client->onlineRequests, 1);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Skipping the call to network for refreshing feature flags as "
                                              "low power mode is enabled."),
                               TVNLOG_INFO)
                  .size(),
              1);
}

} // namespace

namespace {

// A delegate with a fixed answer, whose lifetime the test controls in order to see what the
// manager does once it is gone.
class ProtectionAnswer : public LaunchDarklyDataProtectionEnabledProtocol {
public:
    explicit ProtectionAnswer(bool enabled)
        : enabled_(enabled) {}
    bool isDataPrototectionEnabled() override { return enabled_; }

private:
    bool enabled_;
};

TEST(LaunchDarklyFeatureManager, TheFlagStoresLocationOptionsAndProtection) {
    // Compares just the end of the path, since the data root in front of it depends on where the
    // test runs.
    EXPECT_TRUE(LaunchDarklyFeatureManager::persistentStorePath().endsWith(
        QStringLiteral("/Documents/com.tovrin.launchdarkly.sqlite")));
    // These options use Core Data's names as keys. The store translates them into its own terms,
    // which the store's tests check.
    const QVariantMap options = LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy(true);
    EXPECT_EQ(options.value(QStringLiteral("NSSQLitePragmasOption"))
                  .toMap()
                  .value(QStringLiteral("cache_size"))
                  .toString(),
              QStringLiteral("10000"));
    EXPECT_TRUE(options.value(QStringLiteral("NSMigratePersistentStoresAutomaticallyOption")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("NSInferMappingModelAutomaticallyOption")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("NSPersistentStoreFileProtectionKey")).toString(),
              QStringLiteral("NSFileProtectionCompleteUnlessOpen"));
    // Without the policy the file gets the class that stays readable after the first unlock,
    // instead of the stricter one.
    EXPECT_EQ(LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy(false)
                  .value(QStringLiteral("NSPersistentStoreFileProtectionKey"))
                  .toString(),
              QStringLiteral("NSFileProtectionCompleteUntilFirstUserAuthentication"));

    mgmttest::enableDetailLogging();
    const QString path = LaunchDarklyFeatureManager::persistentStorePath();
    // Two bytes are enough here, because the check looks at the file's protection class and not at
    // its content.
    ASSERT_TRUE(fnd::FileManager::writeData(path, "db", fnd::FileProtection::CompleteUnlessOpen).ok());
    // The file has the class CompleteUnlessOpen. The first call expects just that and logs a match
    // at detail level; the second expects the other class and logs an error naming both.
    LaunchDarklyFeatureManager::assertValidDataProtectionOnFileWithURL(fnd::Url::fromFilePath(path), true);
    LaunchDarklyFeatureManager::assertValidDataProtectionOnFileWithURL(fnd::Url::fromFilePath(path), false);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("matches expected value of NSFileProtectionCompleteUnlessOpen"),
                               TVNLOG_DETAIL)
                  .size(),
              1);
    EXPECT_EQ(
        mgmttest::logged(QStringLiteral("expected=NSFileProtectionCompleteUntilFirstUserAuthentication, "
                                        "found=NSFileProtectionCompleteUnlessOpen"),
                         TVNLOG_ERROR)
            .size(),
        1);

    auto answer = std::make_shared<ProtectionAnswer>(true);
    // An in-memory store is passed so that this manager does not open the two-byte file written
    // above.
    auto manager = LaunchDarklyFeatureManager::create(
        QStringLiteral("k"), QStringLiteral("d"), QStringLiteral("u"), {}, 30, 0, answer, {},
        std::make_shared<ScriptedClient>(), std::make_shared<MemoryStore>());
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isDataProtectionEnabled());
    // The test held the owning pointer, and the manager does not keep the delegate alive. Once it
    // is gone, protection reads as off.
    answer.reset();
    EXPECT_FALSE(manager->isDataProtectionEnabled());
}

} // namespace

} // namespace features_test
