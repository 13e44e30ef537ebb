// The EWS controller: one engine per account, reconfigured in place; account-level checks before
// anything is sent; the logging wrapper of the failure callback; the account state names.
#include "ews/EWSController.h"

#include "EwsTestSupport.h"
#include "LogCapture.h"
#include "ews/ErrorEwsErrors.h"
#include "ews_activesync_shared/EWSActiveSyncUtils.h"
#include "management/credentials/SecureCredentialManager.h"

#include <gtest/gtest.h>

namespace ews_controller_test {

using namespace ewstest;

namespace {
// Drives the shared EWS controller by account id and checks which engine it keeps, how it refuses
// bad calls and how replies travel back to the caller's callbacks. The controller is a single
// instance for the whole process, so the fixture resets it before and after each test; otherwise
// accounts from one test would still be found by the next. A test creates an engine under an id,
// then looks the account up or sends through it. Where a reply matters, the scripted peer takes it
// from the path given when the engine was created.
class EWSControllerTest : public ::testing::Test {
protected:
    void SetUp() override { EWSController::sharedInstance().resetForTesting(); }
    void TearDown() override { EWSController::sharedInstance().resetForTesting(); }
    EWSController& controller() { return EWSController::sharedInstance(); }

    // User and domain are fixed, so a test varies only the id and the host. Engines built from
    // these values report CORP\jdoe as their user name.
    static EWSAccountValues account(const QString& id, const QString& host) {
        return EWSAccountValues{id, host, false, QStringLiteral("jdoe"), QStringLiteral("CORP")};
    }
};

// A stored account as the store's entity presents it.
struct StoredAccount {
    QString accountId() const { return QStringLiteral("acc-stored"); }
    // Carries its scheme, one of the host forms the controller accepts besides a bare name.
    QString ewsHostName() const { return QStringLiteral("http://mail.example.com"); }
    bool acceptAllSslCertificatesValue() const { return true; }
    // Already in the form with '@' and paired with a null domain, so the engine must keep this
    // text unchanged.
    QString exchangeUsername() const { return QStringLiteral("jdoe@example.com"); }
    QString domain() const { return QString(); }
};
} // namespace

TEST_F(EWSControllerTest, CreatingTwiceReconfiguresTheOneEngine) {
    controller().createEngineWithAccountId(QStringLiteral("acc"), peerAccount(QStringLiteral("/first")));
    const auto first = controller().accountWithId(QStringLiteral("acc"));
    ASSERT_NE(first, nullptr);
    // Kept from before the second call, so that the pointer comparison below can tell a changed
    // engine from a replaced one.
    const auto engine = first->engine();
    // The same id with another host, user and password: each must reach the existing engine.
    controller().createEngineWithAccountId(
        QStringLiteral("acc"),
        ServerAccountInfo(QStringLiteral("second.example"), QString(), QStringLiteral("https"), 443, false,
                          QStringLiteral("sam"), QString(), QStringLiteral("pw2")));
    const auto again = controller().accountWithId(QStringLiteral("acc"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->engine(), engine); // holders of the engine see the new settings
    EXPECT_EQ(engine->ewsURL()->host().value_or(QString()), QStringLiteral("second.example"));
    EXPECT_EQ(engine->ntlmUsername(), QStringLiteral("sam"));
    EXPECT_EQ(engine->password(), QStringLiteral("pw2"));
    // A null id finds no account, and ids are compared with case, so "ACC" does not find "acc".
    EXPECT_EQ(controller().accountWithId(QString()), nullptr);
    EXPECT_EQ(controller().accountWithId(QStringLiteral("ACC")), nullptr);
}

TEST_F(EWSControllerTest, EnginesFromStoredAccounts) {
    fnd::Error error;
    // The account values hold no password. The controller reads it from the app vault by account
    // id, so it has to be stored before the engine is made.
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("acc-bare"), QStringLiteral("vault-pw"), &error));
    struct Case {
        QString host;
        QString expectedUrl;
    };
    // A bare host gets https, port 443 and the default path. With the http scheme the port becomes
    // 80. A full URL keeps its own port 8443 and its lower-case path, and loses the spaces around
    // it and the slash at its end.
    const std::vector<Case> cases{
        {QStringLiteral("mail.example.com"),
         QStringLiteral("https://mail.example.com:443/EWS/Exchange.asmx")},
        {QStringLiteral("http://mail.example.com"),
         QStringLiteral("http://mail.example.com:80/EWS/Exchange.asmx")},
        {QStringLiteral(" https://mail.example.com:8443/ews/exchange.asmx/ "),
         QStringLiteral("https://mail.example.com:8443/ews/exchange.asmx")},
    };
    for (const Case& c : cases) {
        // The id is the same in each pass, so the second and third meet an account that already
        // exists and must still end with the new URL.
        ASSERT_TRUE(controller().createControllerAndEngineForAccount(
            account(QStringLiteral("acc-bare"), c.host), &error));
        EXPECT_TRUE(error.domain().isEmpty());
        const auto engine = controller().accountWithId(QStringLiteral("acc-bare"))->engine();
        EXPECT_EQ(engine->ewsURL()->absoluteString(), c.expectedUrl) << c.host.toStdString();
        EXPECT_EQ(engine->password(), QStringLiteral("vault-pw"));
        EXPECT_EQ(engine->ntlmUsername(), QStringLiteral("CORP\\jdoe"));
    }

    // Any account object with the stored account's getters; no password stored: none, still made.
    EXPECT_TRUE(controller().createControllerAndEngineForAccount(StoredAccount(), nullptr));
    // The lookup uses the id that accountId() returned. The null error pointer in the call above
    // is a valid argument.
    const auto stored = controller().accountWithId(QStringLiteral("acc-stored"))->engine();
    EXPECT_TRUE(stored->acceptAllSslCertificates());
    EXPECT_TRUE(stored->password().isEmpty());
    EXPECT_EQ(stored->ntlmUsername(), QStringLiteral("jdoe@example.com"));
}

// Goes through the refusals in stages: bad account values, an unknown account, missing callbacks
// and a value that cannot be written as XML. The counters and the peer's request count at the end
// cover all the sending calls together.
TEST_F(EWSControllerTest, RefusalsGiveTheirCodesAndSendNothing) {
    fnd::Error error;
    EXPECT_FALSE(
        controller().createControllerAndEngineForAccount(account(QString(), QStringLiteral("h")), &error));
    EXPECT_EQ(error.code(), EwsInvalidParameter);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("A required parameter was invalid"));
    for (const QString& host : {QString(), QStringLiteral("ftp://mail.example.com"),
                                QStringLiteral("HTTPS://x"), QStringLiteral("mail.example.com:443")}) {
        EXPECT_FALSE(
            controller().createControllerAndEngineForAccount(account(QStringLiteral("acc"), host), &error));
        EXPECT_EQ(error.code(), EwsControllerCouldNotCreateEngine) << host.toStdString();
    }
    // Read after the loop, so this is the error of the last host. The text names the account id,
    // not the host that was refused.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The controller could not create the EWS engine instance for accountId=acc"));
    // None of the four failed attempts may leave a half-made account behind.
    EXPECT_EQ(controller().accountWithId(QStringLiteral("acc")), nullptr);

    EXPECT_FALSE(
        controller().setAcceptAllSSLCertificatesForAccountId(QStringLiteral("nobody"), true, &error));
    EXPECT_EQ(error.code(), EwsControllerAccountNotFound);
    // This call takes no error argument, so with an unknown id the test only requires that it
    // returns.
    controller().changeCredentialsForEngineWithAccountId(QStringLiteral("nobody"), QStringLiteral("u"),
                                                         QString(), QStringLiteral("p"));

    Outcome<EWSGetFolderResponse> outcome;
    // Generic parameters let the same lambdas serve both GetFolder and Subscribe, whose response
    // types differ.
    auto success = [&](const auto&, const auto&) { ++outcome.successes; };
    auto failure = [&](const auto&, const fnd::Error&) { ++outcome.failures; };
    EXPECT_EQ(controller().asyncGetFolderRequestForAccount(QStringLiteral("nobody"), QStringLiteral("inbox"),
                                                           success, failure, &error),
              nullptr);
    // A refusal before sending is reported through the error argument and a null handle. The
    // failure callback stays silent, so a caller has to check the handle before waiting.
    EXPECT_EQ(error.code(), EwsControllerAccountNotFound);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The controller could not find the account object for accountId=nobody"));

    // From here on the account exists, so the refusals below come from the arguments alone.
    controller().createEngineWithAccountId(QStringLiteral("acc"),
                                           peerAccount(QStringLiteral("/reply/200/-")));
    // The peer is shared with other tests and may already hold requests, so the check at the end
    // compares with this count instead of zero.
    const std::size_t before = testsupport::ScriptedPeer::shared().requests().size();
    // The failure callback is the missing one here; the next call leaves out the success callback
    // instead. Both are required.
    EXPECT_EQ(controller().subscribeToPushEventNotificationForAccount(
                  QStringLiteral("acc"), {QStringLiteral("inbox")}, {QStringLiteral("NewMailEvent")}, 30,
                  QStringLiteral("https://cb"), success, nullptr, &error),
              nullptr);
    EXPECT_EQ(error.code(), EwsInvalidParameter);
    EXPECT_EQ(controller().asyncGetFolderRequestForAccount(QStringLiteral("acc"), QStringLiteral("inbox"),
                                                           nullptr, failure, &error),
              nullptr);
    // A value XML cannot carry: no handle, code 4.
    EXPECT_EQ(controller().asyncGetFolderRequestForAccount(
                  QStringLiteral("acc"), QStringLiteral("in\u0001box"), success, failure, &error),
              nullptr);
    // U+0001 is not a legal XML 1.0 character, not even as a character reference, so no envelope
    // can be made and there is nothing to send.
    EXPECT_EQ(error.code(), EwsControllerFailedToCreateNetworkHandle);

    EXPECT_EQ(outcome.calls(), 0);
    EXPECT_EQ(testsupport::ScriptedPeer::shared().requests().size(), before);
    // One flag for each text, in the same order.
    EXPECT_EQ(logged({QStringLiteral("which does not exist"), QStringLiteral("No failureCallback provided"),
                      QStringLiteral("No successCallback provided")}),
              (std::vector<bool>{true, true, true}));
}

TEST_F(EWSControllerTest, CallsByAccountReachTheCallersCallbacks) {
    controller().createEngineWithAccountId(
        QStringLiteral("acc"), peerAccount(QStringLiteral("/reply/200/ews/subscribe-success.xml")));
    // Starts with a domain set, so the empty domain checked below shows that a successful start
    // clears an old error.
    fnd::Error error(QStringLiteral("stale"), 1);
    Outcome<EWSSubscribeResponse> outcome;
    auto handle = controller().subscribeToPushEventNotificationForAccount(
        QStringLiteral("acc"), {QStringLiteral("inbox")},
        {QStringLiteral("NewMailEvent"), QStringLiteral("ModifiedEvent")}, 30,
        QStringLiteral("https://listener/cb"),
        [&](const auto&, const std::shared_ptr<EWSSubscribeResponse>& r) {
            ++outcome.successes;
            outcome.response = r;
        },
        [&](const auto&, const fnd::Error& e) {
            ++outcome.failures;
            outcome.error = e;
        },
        &error);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(error.domain().isEmpty());
    // The handle only says that the request was started; the response arrives later through the
    // callback.
    ASSERT_TRUE(outcome.waitForOne());
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.response->success());
    EXPECT_FALSE(outcome.response->subscriptionId().isEmpty());

    // A failure passes through the wrapper, which logs it with the call's prefix.
    controller().createEngineWithAccountId(QStringLiteral("acc"),
                                           peerAccount(QStringLiteral("/reply/500/ews/soap-fault.xml")));
    Outcome<EWSGetFolderResponse> failed;
    // Filled inside the callback and read after the wait, to check which request object the
    // wrapper handed on.
    std::shared_ptr<EWSRequest> failedRequest;
    auto getFolder = controller().asyncGetFolderRequestForAccount(
        QStringLiteral("acc"), QStringLiteral("inbox"), [&](const auto&, const auto&) { ++failed.successes; },
        [&](const std::shared_ptr<EWSRequest>& request, const fnd::Error& e) {
            ++failed.failures;
            failed.error = e;
            failedRequest = request;
        },
        &error);
    ASSERT_NE(getFolder, nullptr);
    ASSERT_TRUE(failed.waitForOne());
    ASSERT_EQ(failed.failures, 1);
    // A SOAP fault sent with HTTP 500 counts as an invalid response; the log line below shows the
    // same code as 2.
    EXPECT_EQ(failed.error->code(), EwsInvalidResponse);
    // The callback receives the base request type, so the cast is needed to reach the folder id
    // and also proves that the concrete type survived the wrapper.
    ASSERT_NE(std::dynamic_pointer_cast<EWSGetFolderRequest>(failedRequest), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<EWSGetFolderRequest>(failedRequest)->folderId(),
              QStringLiteral("inbox"));
    const auto lines = testsupport::loggedLinesContaining(
        QStringLiteral("asyncGetFolderRequestForAccount failed with the following error:"));
    // Exactly one line: the wrapper logs a failure once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].text.contains(QStringLiteral("error.domain=com.tovrin.mail.ews.errorDomain, error.code=2")));
}

TEST(EWSActiveSyncUtils, AccountStateNames) {
    EXPECT_EQ(EWSActiveSyncUtils::descriptionForAccountErrorState(0),
              QStringLiteral("AccountErrorStateNormal"));
    EXPECT_EQ(EWSActiveSyncUtils::descriptionForAccountErrorState(1),
              QStringLiteral("AccountErrorStateAuthError"));
    EXPECT_EQ(EWSActiveSyncUtils::descriptionForAccountErrorState(2),
              QStringLiteral("AccountErrorStateThrottled"));
    // A value past the last known state gives a null string, so callers must be ready for a
    // missing name.
    EXPECT_TRUE(EWSActiveSyncUtils::descriptionForAccountErrorState(3).isNull());
}

} // namespace ews_controller_test
