// Provisioning against a scripted server with a real policy: the temporary key, its acknowledgement,
// the final key and the device information, and each way the run can fail.
#include "StubTestSupport.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/engine/EasErrors.h"

namespace provisioning_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

namespace {

// The first fixture carries the key 1307199584 and a policy document, the second the key
// 3942919513 and no document. The expected values below depend on these contents.
const QString kTemporary = u"activesync_engine/provision-temporary-key.xml"_s;
const QString kFinal = u"activesync_engine/provision-final-key.xml"_s;

} // namespace

// Each test first negotiates a version, which decides the shape of the requests, and then runs the
// provisioning against replies queued beforehand.
class Provisioning : public StubEngineTest {
protected:
    // Queues the OPTIONS reply before asking for the capabilities, since the engine fetches them
    // from the server. It returns void because ASSERT_TRUE can only be used in such a function.
    void negotiate(const QString& version) {
        easstub::enqueue(options(version, u"Provision,Settings,Sync,FolderSync"_s));
        fnd::Error error;
        ASSERT_TRUE(engine->getSessionCapabilities(false, &error));
    }

    std::shared_ptr<ProvisionParser> provision(fnd::Error* error) {
        return engine->tryProvision(ProvisionRequest(1, u"0"_s), error);
    }
};

TEST_F(Provisioning, AtVersion141TheKeysFollowEachRequestAndDeviceInformationIsSent) {
    negotiate(u"14.1"_s);
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, kTemporary));
    // Both replies match the same command, so their order in the queue decides which one answers
    // the first request and which the acknowledgement.
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, kFinal));
    easstub::enqueue(easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-ok.xml"_s));
    fnd::Error error;
    const auto result = provision(&error);
    ASSERT_TRUE(result) << error.description().toStdString();
    // A successful run leaves the caller's error unset.
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_EQ(engine->policyKey(), u"3942919513"_s);
    ASSERT_TRUE(result->policy());
    EXPECT_EQ(result->policy()->policyKey(), u"3942919513"_s);
    // The acknowledgement carried no document: the first reply's document is kept.
    ASSERT_TRUE(result->policy()->data() && result->policy()->data()->policyEASProvisionDoc());
    EXPECT_EQ(result->policy()->data()->policyEASProvisionDoc()->minDevicePasswordLength, 6);

    const auto provisions = received(u"Provision"_s);
    ASSERT_EQ(provisions.size(), 2u);
    // The key header trails the replies by one step: "0" on the first request, 1307199584 on the
    // acknowledgement, and 3942919513 on the Settings command that follows.
    EXPECT_EQ(provisions[0].header(u"X-MS-PolicyKey"_s), u"0"_s);
    const QString first = wbxmlToXmlOrEmpty(provisions[0].body);
    EXPECT_TRUE(first.contains(
        u"<DeviceInformation xmlns=\"Settings:\"><Set><Model>Linuxbox</Model><OS>Linux</OS><UserAgent>"_s))
        << first.toStdString();
    EXPECT_TRUE(first.contains(u"<PolicyType>MS-EAS-Provisioning-WBXML</PolicyType>"_s));
    EXPECT_EQ(provisions[1].header(u"X-MS-PolicyKey"_s), u"1307199584"_s);
    // The acknowledgement names the temporary key in its body as well as in the header, with
    // status 1 for the policy.
    const QString acknowledgement = wbxmlToXmlOrEmpty(provisions[1].body);
    EXPECT_TRUE(acknowledgement.contains(u"<PolicyKey>1307199584</PolicyKey><Status>1</Status>"_s))
        << acknowledgement.toStdString();
    const auto settings = received(u"Settings"_s);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].header(u"X-MS-PolicyKey"_s), u"3942919513"_s);
    EXPECT_TRUE(wbxmlToXmlOrEmpty(settings[0].body).contains(u"<Model>Linuxbox</Model>"_s));
}

// Version 14.0 sends the device information only through Settings, while 12.1 and 2.5 do not send
// it at all. Version 2.5 also asks for the other policy type. With 14.1, tested above, it goes out
// both ways.
TEST_F(Provisioning, BodiesAndDeviceInformationDependOnTheVersion) {
    struct Case {
        QString version;
        bool deviceInformationInBody;
        bool settingsSent;
        QString policyType;
    };
    const Case cases[] = {
        {u"14.0"_s, false, true, u"MS-EAS-Provisioning-WBXML"_s},
        {u"12.1"_s, false, false, u"MS-EAS-Provisioning-WBXML"_s},
        {u"2.5"_s, false, false, u"MS-WAP-Provisioning-XML"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // Clearing the server and making a new engine keeps the cases apart: the first Provision
        // read back below and the count of Settings requests must belong to this case alone.
        easstub::reset();
        engine = makeEngine(u"alice"_s);
        negotiate(c.version);
        easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, kTemporary));
        easstub::enqueue(easstub::wbxmlReply(u"Provision"_s,
                                             u"activesync_engine/provision-final-key-with-document.xml"_s));
        // A Settings reply is queued only where that command is expected, and the count at the end
        // of the loop checks that the other versions sent none.
        if (c.settingsSent)
            easstub::enqueue(easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-ok.xml"_s));
        fnd::Error error;
        const auto result = provision(&error);
        // The result is dereferenced next, so a failure here ends the whole test, including the
        // remaining cases.
        ASSERT_TRUE(result);
        // The acknowledgement's own document is the result's.
        EXPECT_EQ(result->policy()->data()->policyEASProvisionDoc()->allowCamera, true);
        const QString first = wbxmlToXmlOrEmpty(received(u"Provision"_s)[0].body);
        EXPECT_EQ(first.contains(u"DeviceInformation"_s), c.deviceInformationInBody);
        EXPECT_TRUE(first.contains(c.policyType));
        EXPECT_EQ(received(u"Settings"_s).size(), c.settingsSent ? 1u : 0u);
    }
}

// The key left behind shows how far a run came. A failure of the first request keeps "old", a
// failed acknowledgement leaves "0" and not the temporary key, and a refusal of the device
// information comes after the final key is stored, so that key stays.
TEST_F(Provisioning, FailuresLeaveTheKeyWhereEachStepPutsIt) {
    struct Case {
        const char* name;
        std::vector<easstub::Reply> replies;
        std::function<bool(const fnd::Error&)> expected;
        QString keyAfter;
    };
    // The server drops the connection without an answer. The lost acknowledgement queues two of
    // these, so a second attempt would meet a closed connection too.
    auto closed = [] {
        easstub::Reply r;
        r.match = u"Provision"_s;
        r.close = true;
        return r;
    };
    // An HTTP status with no body, for failures reported outside the WBXML; the replies made from
    // fixtures keep status 200 and carry their failure in the document.
    auto statusOnly = [](const QString& match, int status) {
        easstub::Reply r;
        r.match = match;
        r.status = status;
        return r;
    };
    const Case cases[] = {
        {"first refused with 177",
         {easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-status-177.xml"_s)},
         isActiveSyncTooManyDevicePartnershipsError,
         u"old"_s},
        {"first answered 449", {statusOnly(u"Provision"_s, 449)}, isActiveSyncProvisionError, u"old"_s},
        // A network failure of the acknowledgement is reported as such, not as a provisioning error.
        {"acknowledgement lost on the network",
         {easstub::wbxmlReply(u"Provision"_s, kTemporary), closed(), closed()},
         isNetworkStackNetworkError,
         u"0"_s},
        {"acknowledgement refused with 177",
         {easstub::wbxmlReply(u"Provision"_s, kTemporary),
          easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-status-177.xml"_s)},
         isActiveSyncTooManyDevicePartnershipsError,
         u"0"_s},
        {"acknowledgement without a key",
         {easstub::wbxmlReply(u"Provision"_s, kTemporary),
          easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-empty-key.xml"_s)},
         isActiveSyncProvisionError,
         u"0"_s},
        {"device information refused",
         {easstub::wbxmlReply(u"Provision"_s, kTemporary), easstub::wbxmlReply(u"Provision"_s, kFinal),
          easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-refused.xml"_s)},
         isActiveSyncProvisionError,
         u"3942919513"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        engine = makeEngine(u"alice"_s);
        negotiate(u"14.1"_s);
        // Set after the negotiation and just before the run. A value other than "0" is needed to
        // tell a key that was never touched from one that was reset.
        engine->setPolicyKey(u"old"_s);
        for (const auto& r : c.replies)
            easstub::enqueue(r);
        fnd::Error error;
        // These are EXPECT checks, so one failing case does not stop the rest, and the trace names
        // the case. The predicate tells which kind of failure reached the caller, beyond the mere
        // lack of a result.
        EXPECT_FALSE(provision(&error));
        EXPECT_TRUE(c.expected(error)) << error.description().toStdString();
        EXPECT_EQ(engine->policyKey(), c.keyAfter);
    }
}

} // namespace provisioning_test
