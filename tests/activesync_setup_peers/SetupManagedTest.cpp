// A managed installation (the fake management library in place) whose feature-flag refresh fails:
// the set-up publishes 66, goes on with OPTIONS, and negotiates without ActiveSync 16 although the
// server offers it. Runs in a process of its own: the library, once loaded, stays loaded.
#include "EasStub.h"
#include "FeatureFlagTestSupport.h"
#include "ManagementTestSupport.h"
#include "SetupTestSupport.h"
#include "WbxmlPeer.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"

namespace setup_managed_test {

using namespace Qt::StringLiterals;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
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
    // The server offers more than the run may use: 16.0 and 16.1 must drop out of the negotiated
    // versions, and Find out of the commands, although they are listed here.
    options.headers = {{u"MS-ASProtocolVersions"_s, u"12.1,14.0,14.1,16.0,16.1"_s},
                       {u"MS-ASProtocolCommands"_s, u"Sync,FolderSync,Provision,Settings,Find"_s}};
    easstub::enqueue(options);
    easstub::Reply provision;
    provision.match = u"Provision"_s;
    // The 500 ends the run soon after the part under test; by then OPTIONS has been answered and
    // the version chosen.
    provision.status = 500;
    easstub::enqueue(provision);

    auto controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s, {},
        u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
    // Must be set before beginValidation, which sets the refresh going; 0.3 seconds keeps it far
    // inside the 30 seconds the recorder waits.
    controller->setFeatureFlagRefreshTimeout(0.3);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->beginValidation();
    ASSERT_TRUE(recorder.waitForEnd(30)) << setuptestsupport::describe(recorder.statuses());
    // 66 comes between 5 and 6 and does not end the run: 6 and 8 follow, and only the refused
    // Provision closes it with 15.
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{5, 66, 6, 8, 15}));
    EXPECT_FALSE(controller->shouldSupportActiveSync16());
    EXPECT_EQ(controller->activeSyncEngine()->easProtocolVersion(), u"14.1"_s);
    ASSERT_TRUE(controller->serverCapabilities());
    // The kept version list is filtered, not only the choice made from it: five versions offered,
    // three left, and 14.1 is the highest of them.
    EXPECT_EQ(controller->serverCapabilities()->supportedServerVersions(), u"12.1,14.0,14.1"_s);
    EXPECT_FALSE(controller->serverCapabilities()->serverSupportsCommand(u"Find"_s));
    // 66 is no failure: the one failure counted is the Provision's.
    const auto events = analytics->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, u"ProvisionStatusFailedGeneric"_s);
    // The instance is global to the process, so it is taken out again before another test runs.
    LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
}

TEST_F(SetupManaged, RightsManagementTemplatesAreAskedForAndStored) {
    // Rights management on (the "IRM" policy) and a server of version 14.1: Settings asks for the
    // templates, and the account keeps those the answer carries.
    mgmttest::ManagementBundle bundle;
    // The policy value is the text true, not a JSON boolean, and it is set before install().
    bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"IRM"_s, u"true"_s}}}});
    bundle.install();
    ASSERT_TRUE(ZulManager::isIRMEnabled());
    easstub::reset();
    const QString docType =
        u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
        u"\"http://www.microsoft.com/\">"_s;
    auto reply = [&](const QString& match, const QString& xml) {
        easstub::Reply r;
        r.match = match;
        r.headers = {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}};
        r.body = testsupport::xmlToWbxml(docType + xml).value_or(QByteArray());
        // Names the XML that could not be encoded, which an empty body on its own would not show.
        EXPECT_FALSE(r.body.isEmpty()) << xml.toStdString();
        return r;
    };
    // Policy status 2 lets the set-up pass without an acknowledgement, which is why 9 is absent
    // from the statuses and one Provision reply is enough. No OPTIONS reply is queued; the stub
    // answers that by itself.
    easstub::enqueue(reply(u"Provision"_s,
                           u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy>"
                           u"<PolicyType>MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status>"
                           u"</Policy></Policies></Provision>"_s));
    easstub::enqueue(
        easstub::wbxmlReply(u"Settings"_s, u"activesync/settings/reply-rights-management.xml"_s));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s));

    auto controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s, {},
        u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->beginValidation();
    ASSERT_TRUE(recorder.waitForEnd(30)) << setuptestsupport::describe(recorder.statuses());
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{5, 6, 8, 10, 11, 1}));
    std::optional<QString> settings;
    // Each match overwrites the one before, so the last Settings command is what gets decoded. An
    // empty result after the loop means that none was sent or that its body could not be decoded.
    for (const auto& request : easstub::requests()) {
        if (request.path.contains(u"Cmd=Settings&"_s))
            settings = testsupport::wbxmlToXml(request.body);
    }
    ASSERT_TRUE(settings);
    // libwbxml2 spells the block (token 0x2B) "ihsManagementInformation".
    EXPECT_TRUE(settings->contains(u"ManagementInformation><Get/></"_s)) << settings->toStdString();
    ASSERT_TRUE(controller->currentExchangeAccount());
    const auto templates = RightsManagementTemplate::findAllRightsManagementTemplatesInAccount(
        controller->currentExchangeAccount());
    ASSERT_TRUE(templates);
    // Sorted before comparing, so the check does not rest on the order in which the store returns
    // the templates.
    QStringList rows;
    for (const auto& row : *templates)
        rows.append(row->templateID() + u'|' + row->templateName() + u'|' + row->templateDescription());
    rows.sort();
    EXPECT_EQ(rows,
              (QStringList{u"81a9c4b3-5a66-4a3f-8c2d-0e1f7b9b1c11|Confidential|Internal only."_s,
                           u"cf5cf348-a8d7-40d5-91ef-a5ac2f4d6b2e|Do Not Forward|Recipients can read this "
                           u"message, but not forward, print or copy it."_s}));
    EXPECT_EQ(controller->currentExchangeAccount()->primarySMTPAddress(), u"anna.berg@example.com"_s);
}

} // namespace setup_managed_test
