// A managed installation (the fake management library in place) whose feature-flag refresh fails:
// the set-up publishes 66, goes on with OPTIONS, and negotiates without ActiveSync 16 although the
// server offers it. Runs in a process of its own: the library, once loaded, stays loaded.
#include "EasStub.h"
#include "FeatureFlagTestSupport.h"
#include "ManagementTestSupport.h"
#include "SetupTestSupport.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"

namespace setup_managed_test {

using namespace Qt::StringLiterals;

class SetupManaged : public setuptestsupport::SetupTest {};

TEST_F(SetupManaged, AFailedFlagRefreshTurnsActiveSync16OffAndGoesOn) {
    mgmttest::ManagementBundle bundle;
    bundle.install();
    ASSERT_TRUE(ZulManager::isAppManaged());
    // A flag service that never answers: the refresh runs into its time-out.
    auto client = std::make_shared<mgmttest::ScriptedClient>();
    LaunchDarklyFeatureManager::setGlobalInstance(
        LaunchDarklyFeatureManager::create(u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
    ASSERT_TRUE(LaunchDarklyFeatureManager::featureManagerGlobalInstance());

    easstub::reset();
    easstub::Reply options;
    options.match = u"OPTIONS"_s;
    options.headers = {{u"MS-ASProtocolVersions"_s, u"12.1,14.0,14.1,16.0,16.1"_s},
                       {u"MS-ASProtocolCommands"_s, u"Sync,FolderSync,Provision,Settings,Find"_s}};
    easstub::enqueue(options);
    easstub::Reply provision;
    provision.match = u"Provision"_s;
    provision.status = 500;
    easstub::enqueue(provision);

    auto controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s, {},
        u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
    controller->setFeatureFlagRefreshTimeout(0.3);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->beginValidation();
    ASSERT_TRUE(recorder.waitForEnd(30)) << setuptestsupport::describe(recorder.statuses());
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{5, 66, 6, 8, 15}));
    EXPECT_FALSE(controller->shouldSupportActiveSync16());
    EXPECT_EQ(controller->activeSyncEngine()->easProtocolVersion(), u"14.1"_s);
    ASSERT_TRUE(controller->serverCapabilities());
    EXPECT_EQ(controller->serverCapabilities()->supportedServerVersions(), u"12.1,14.0,14.1"_s);
    EXPECT_FALSE(controller->serverCapabilities()->serverSupportsCommand(u"Find"_s));
    // 66 is no failure: the one failure counted is the Provision's.
    const auto events = analytics->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, u"ProvisionStatusFailedGeneric"_s);
    LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
}

} // namespace setup_managed_test
