// The account set-up commands against the scripted server: results with their HTTP request, the
// empty error of a plain non-200 status, and replies that cannot be read.
#include "StubTestSupport.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"

namespace setup_commands_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

namespace {

// Records the outcome of the raw calls, whose callbacks also hand over the HTTP request. Successes
// and failures are counted apart, so a test can tell which callback ran as well as how often.
struct RawOutcome {
    int successes = 0;
    int failures = 0;
    // Filled on both paths, so a test can read the status and headers after a failure too.
    HQHTTPRequestPtr request;
    // Can stay empty after a failure: a plain non-200 status is reported without an error, and the
    // failures counter is then the only sign of it.
    std::optional<fnd::Error> error;
    std::shared_ptr<AsyncFolderSyncRequest> extra;

    // Pass a pointer to receive the parsed value, or nothing when only the counts matter. The
    // pointer is kept in the callback, so its target has to live until the request has settled.
    template <typename Result>
    ActiveSyncEngine::RawSuccessCallback<Result> success(std::shared_ptr<Result>* result = nullptr) {
        return [this, result](const HQHTTPRequestPtr& r, const std::shared_ptr<AsyncFolderSyncRequest>& e,
                              const std::shared_ptr<Result>& value) {
            ++successes;
            request = r;
            extra = e;
            if (result)
                *result = value;
        };
    }
    ActiveSyncEngine::RawFailureCallback failure() {
        return [this](const HQHTTPRequestPtr& r, const std::optional<fnd::Error>& e) {
            ++failures;
            request = r;
            error = e;
        };
    }
    // The second wait gives a repeated callback time to show up; success and failure together must
    // come to exactly 1.
    bool settledOnce() {
        if (!testsupport::waitUntil([this] { return successes + failures > 0; }, 20))
            return false;
        testsupport::waitUntil([this] { return successes + failures > 1; }, 0.3);
        return successes + failures == 1;
    }
};

} // namespace

using SetupCommands = StubEngineTest;

TEST_F(SetupCommands, OptionsRedirectLeavesTheDecisionToTheCaller) {
    easstub::enqueue(
        reply(u"OPTIONS"_s, 451,
              {{u"X-MS-Location"_s, u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s}}));
    RawOutcome outcome;
    // The result type is spelled out because no pointer is passed to deduce it from. The later
    // call with &caps needs no template argument.
    ASSERT_TRUE(engine->validationSendHttpOptionsAsynchronous(outcome.success<ServerCapabilities>(),
                                                              outcome.failure()));
    ASSERT_TRUE(outcome.settledOnce());
    EXPECT_EQ(outcome.failures, 1);
    // A redirect during set-up counts as a failure but carries no error. The caller has to look at
    // the request for the 451 and the new location.
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.request);
    EXPECT_EQ(outcome.request->responseStatusCode(), 451);
    // Asked for in lower case although the server sent X-MS-Location, so the lookup must ignore
    // case.
    EXPECT_TRUE(outcome.request->responseHeaderValue(u"x-ms-location"_s).has_value());

    std::shared_ptr<ServerCapabilities> caps;
    RawOutcome ok;
    // Nothing is queued for this second OPTIONS. The stub's standard answer serves it, and that
    // answer leads to version 14.1.
    engine->validationSendHttpOptionsAsynchronous(ok.success(&caps), ok.failure());
    ASSERT_TRUE(ok.settledOnce());
    ASSERT_TRUE(caps);
    // The validation call hands the capabilities to its caller; the version is checked only after
    // this step has applied them to the engine.
    EXPECT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(caps));
    EXPECT_EQ(engine->easProtocolVersion(), u"14.1"_s);
}

TEST_F(SetupCommands, EmptyAndUnreadableReplies) {
    const QMap<QString, QString> wbxml{{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}};
    // The length is given because the data contains a zero byte, where a constructor without a
    // length would stop reading.
    const QByteArray garbage("\x03\x01\x6a\x00\x45\x99", 6);
    struct Case {
        const char* name;
        easstub::Reply reply;
        std::function<std::shared_ptr<AsyncOperationHandle>(RawOutcome&)> send;
        qint64 code;
    };
    // The three senders fit the different calls to one signature, so the loop below can treat all
    // rows alike.
    auto provision = [this](RawOutcome& o) {
        return engine->validationRequestProvisionPolicy(o.success<ProvisionParser>(), o.failure());
    };
    auto folderSync = [this](RawOutcome& o) {
        return engine->validationSendFolderSyncRequest(o.success<FolderSyncResponse>(), o.failure());
    };
    auto settings = [this](RawOutcome& o) {
        return engine->validationQuerySettingsWithSettingsRequest(std::make_shared<AsyncSettingsRequest>(),
                                                                  o.success<SettingsResponse>(), o.failure());
    };
    // An empty body is code 5 for FolderSync but 8 for Provision, while garbage is 8 for both
    // FolderSync and Settings. Callers cannot expect one code for "no data" across commands.
    const Case cases[] = {
        {"FolderSync without data", reply(u"FolderSync"_s, 200, wbxml), folderSync, 5},
        {"FolderSync unreadable", reply(u"FolderSync"_s, 200, wbxml, garbage), folderSync, 8},
        {"Provision without data", reply(u"Provision"_s, 200, wbxml), provision, 8},
        {"Settings unreadable", reply(u"Settings"_s, 200, wbxml, garbage), settings, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no reset between rows: each queued reply is used up by the request that follows
        // it, so the second FolderSync row meets its own reply.
        easstub::enqueue(c.reply);
        RawOutcome outcome;
        ASSERT_TRUE(c.send(outcome));
        ASSERT_TRUE(outcome.settledOnce());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->domain(), QString::fromUtf16(kActiveSyncErrorDomain));
    }
}

TEST_F(SetupCommands, FolderSyncHandsBackTheRequestItSent) {
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_engine/foldersync-inbox.xml"_s));
    RawOutcome outcome;
    std::shared_ptr<FolderSyncResponse> folders;
    engine->validationSendFolderSyncRequest(outcome.success(&folders), outcome.failure());
    ASSERT_TRUE(outcome.settledOnce());
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->status(), 1);
    ASSERT_TRUE(outcome.extra);
    // A first folder sync sends key "0". The request comes back beside the response, so the caller
    // can see which key the answer belongs to.
    EXPECT_EQ(outcome.extra->folderSyncKey(), u"0"_s);

    // The acknowledgement carries the temporary key in its body and the engine's key in its header.
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-key.xml"_s));
    RawOutcome acknowledged;
    std::shared_ptr<ProvisionParser> finalKey;
    // The temporary key and status 1 go in, and the reply brings a different, final key. Since the
    // two numbers differ, the checks below cannot confuse what was sent with what came back.
    engine->validationAcknowledgeProvisionPolicyWithRequest(
        std::make_shared<AsyncProvisionAcknowledgeRequest>(u"1307199584"_s, 1),
        acknowledged.success(&finalKey), acknowledged.failure());
    ASSERT_TRUE(acknowledged.settledOnce());
    ASSERT_TRUE(finalKey && finalKey->policy());
    EXPECT_EQ(finalKey->policy()->policyKey(), u"3942919513"_s);
    // Takes the last Provision request received and looks for the key directly followed by the
    // status, so the order of the two elements is tested as well.
    EXPECT_TRUE(wbxmlToXmlOrEmpty(received(u"Provision"_s).back().body)
                    .contains(u"<PolicyKey>1307199584</PolicyKey><Status>1</Status>"_s));
}

} // namespace setup_commands_test
