// The account set-up against the real ActiveSync server (SOGo on loopback), over http and over https
// with its certificate trusted through the HTTP wire's trusted-certificates file: the status chain,
// the account with its folders, addresses, negotiated version and policy key "0", the engine
// registered and the account logged on; a wrong password; a device id made once and reused; and
// the whole road from an e-mail address: autodiscover (the python3 stand-in) finds the server's
// https address and the set-up completes against it.
#include "AutodiscoverPeers.h"
#include "SetupTestSupport.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "activesync/ascontroller/ASController.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Codec.h"
#include "platform/net/HttpReadStream.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

namespace sogo_setup_test {

using namespace Qt::StringLiterals;

using Statuses = std::vector<quint64>;

// Each case builds a controller, runs it to its end with run() and compares the status numbers it
// passed through, in order, with a fixed list; a completed set-up is then checked by
// expectAccountStored() from several sides: the account object, the SQLite file, the engine
// registry and the password vault. The user name the device id is kept under belongs to the
// fixture object, and GoogleTest makes a new one for each case, so controllers within a case share
// it and separate cases do not.
class SogoSetup : public setuptestsupport::SetupTest {
protected:
    void TearDown() override {
        // The trusted-certificates file is set through a static call and outlives the case that
        // set it. Left in place, it would let the https case's first attempt succeed where a
        // refusal is expected.
        net::HttpReadStream::setTrustedCertificatesFile({});
        autodiscoverpeers::AutodiscoverStub::uninstall();
        autodiscoverpeers::Dnsmasq::uninstall();
        setuptestsupport::SetupTest::TearDown();
    }

    // Only builds the controller; nothing is validated until run() starts it. Each call passes the
    // same zulUsername, so two controllers of one case ask for the same device id.
    AutoDiscoverProvisionControllerPtr fromServerAddress(const QString& address,
                                                         const QString& password = sogo::kPassword) {
        return AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
            address, {}, sogo::kUser, {}, password, zulUsername, true, u"3"_s, u"0"_s, false);
    }

    Statuses run(const AutoDiscoverProvisionControllerPtr& controller) {
        // The recorder is attached before the validation begins, so that the first status cannot
        // be missed. If the end does not come in time, the statuses seen so far are still
        // returned, and the caller's comparison shows how far the set-up got.
        setuptestsupport::StatusRecorder recorder(controller);
        controller->beginConfigValidation();
        EXPECT_TRUE(recorder.waitForEnd(120)) << setuptestsupport::describe(recorder.statuses());
        return recorder.statuses();
    }

    // What a completed set-up must have left: the account, its folders, the addresses of the Settings
    // answer, the negotiated version, the registered engine and the logged-on user.
    void expectAccountStored(const AutoDiscoverProvisionControllerPtr& controller, const QString& scheme,
                             quint64 port) {
        // A failed ASSERT_ leaves only this helper, which has to return void for that; the calling
        // case carries on after it.
        const auto account = controller->currentExchangeAccount();
        ASSERT_TRUE(account);
        EXPECT_EQ(account->easTransport(), scheme);
        EXPECT_EQ(account->hostPortValue(), static_cast<qint32>(port));
        EXPECT_EQ(account->hostPath(), u"/Microsoft-Server-ActiveSync"_s);
        EXPECT_EQ(account->easVersion(), u"14.1"_s);
        EXPECT_EQ(account->serverVersion(), u"14.1"_s);
        EXPECT_EQ(account->provisionKey(), u"0"_s);
        EXPECT_FALSE(account->activeSyncPolicies());
        EXPECT_EQ(account->primarySMTPAddress(), sogo::kAddress);
        EXPECT_EQ(account->zulUserName(), zulUsername);
        EXPECT_FALSE(account->folderSyncKey().isEmpty());
        const auto context = stack()->managedObjectContext();
        ASSERT_TRUE(Folder::inboxForAccountId(account->accountId(), context));
        ASSERT_TRUE(Folder::draftsFolderForAccountId(account->accountId(), context));
        const auto outbox = Folder::outboxFolderForAccountId(account->accountId(), context);
        ASSERT_TRUE(outbox);
        // Unlike the inbox and the drafts folder, the outbox must be marked as having no
        // counterpart on the server.
        EXPECT_FALSE(outbox->folderExistsOnServerValue());
        // The stored rows, read independently.
        const auto addresses =
            testsupport::querySqliteFile(storePath(), u"SELECT smtpAddress FROM ManagedObjectSMTPAddress"_s);
        ASSERT_TRUE(addresses);
        // One row of one column: a second address, or the same one stored twice, fails here as
        // well.
        EXPECT_EQ(*addresses, (std::vector<QStringList>{{sogo::kAddress}}));
        const auto folders = testsupport::querySqliteFile(storePath(), u"SELECT COUNT(*) FROM Folder"_s);
        ASSERT_TRUE(folders);
        // A lower bound, since the exact number of folders depends on what the server's user has.
        EXPECT_GE(folders->at(0).at(0).toInt(), 5);
        const auto engine = ASController::sharedInstance().engineInstanceForAccountId(account->accountId());
        ASSERT_TRUE(engine);
        // The registry must hand back the very engine the controller holds, not a second one for
        // the same account.
        EXPECT_EQ(engine, controller->activeSyncEngine());
        EXPECT_EQ(engine->easProtocolVersion(), u"14.1"_s);
        EXPECT_EQ(TKUserManager::sharedInstance().loggedOnAccountId(), account->accountId());
        EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                      account->accountId(), nullptr),
                  sogo::kPassword);
    }

    // A device id of this case's own: other checkouts use the same server at the same time.
    QString zulUsername = u"zul-"_s + fnd::createUuidString().left(8);
};

const QString kPath = u"/Microsoft-Server-ActiveSync"_s;

TEST_F(SogoSetup, OverHttpWithADeviceIdMadeOnceAndReused) {
    const QString address = u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath;
    auto first = fromServerAddress(address);
    EXPECT_EQ(run(first), (Statuses{5, 6, 8, 10, 11, 1}));
    expectAccountStored(first, u"http"_s, sogo::kHttpPort);
    // Read only after the first set-up has run, because that run makes the id. The second
    // controller then has to find it under the same user name instead of making another.
    const QString deviceId = SecureCredentialManager::activeSyncDeviceIdForUsername(zulUsername, nullptr);
    ASSERT_FALSE(deviceId.isEmpty());
    EXPECT_EQ(first->deviceProperties()->deviceId(), deviceId);

    auto second = fromServerAddress(address);
    EXPECT_EQ(run(second), (Statuses{5, 6, 8, 10, 11, 1}));
    EXPECT_EQ(second->deviceProperties()->deviceId(), deviceId);
    EXPECT_EQ(SecureCredentialManager::activeSyncDeviceIdForUsername(zulUsername, nullptr), deviceId);
    // The device id is shared but the account is not: repeating the set-up with the same address
    // and user gives a new account id.
    EXPECT_NE(second->accountId(), first->accountId());
}

TEST_F(SogoSetup, OverHttpsWithTheServersCertificateTrusted) {
    const QString address = u"https://localhost:"_s + QString::number(sogo::kHttpsPort) + kPath;
    // Not trusted yet: the certificate is refused.
    auto untrusted = fromServerAddress(address);
    // The chain breaks off after 5 and 6 with 16, so the 8 that follows in a completed set-up is
    // never reached. This attempt has to come before the certificate is trusted, as the setting
    // then holds until TearDown.
    EXPECT_EQ(run(untrusted), (Statuses{5, 6, 16}));

    net::HttpReadStream::setTrustedCertificatesFile(sogo::kCertificatePath);
    auto trusted = fromServerAddress(address);
    EXPECT_EQ(run(trusted), (Statuses{5, 6, 8, 10, 11, 1}));
    expectAccountStored(trusted, u"https"_s, sogo::kHttpsPort);
    EXPECT_EQ(trusted->currentExchangeAccount()->hostName(), u"localhost"_s);
    // The port here is a literal 443, not derived from sogo::kHttpsPort, so changing that constant
    // does not change this expectation.
    EXPECT_EQ(trusted->currentExchangeAccount()->ewsHostName(), u"https://localhost:443/EWS/Exchange.asmx"_s);
}

TEST_F(SogoSetup, AWrongPasswordEndsWith19) {
    auto controller = fromServerAddress(u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath,
                                        u"not-the-password"_s);
    const auto statuses = run(controller);
    // Calling back() on an empty vector is undefined, so the case stops here if nothing was
    // recorded. Only the last status is pinned, not the ones leading to it.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 19u) << setuptestsupport::describe(statuses);
    EXPECT_FALSE(controller->currentExchangeAccount());
    const auto events = analytics->events();
    // Exactly one event: the failure is reported once, with no success beside it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, u"AccountConfigurationFailureUsingServerAddressEvent"_s);
    EXPECT_EQ(events[0].label, u"ProvisionStatusFailedAuthError"_s);
}

TEST_F(SogoSetup, FromAnEmailAddressThroughAutodiscover) {
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    // The stub is shared, and the count of one request below holds only if nothing remains from
    // earlier use.
    stub.reset();
    stub.install({sogo::kCertificatePath});
    // Names under .test are reserved and do not resolve in public DNS, so a local resolver has to
    // answer for autodiscover.example.test.
    autodiscoverpeers::Dnsmasq::shared().install();
    autodiscoverpeers::StubReply answer;
    answer.host = u"autodiscover.example.test"_s;
    answer.method = u"POST"_s;
    answer.headers = {{u"Content-Type"_s, u"text/xml; charset=utf-8"_s}};
    // The address placed in this answer is the only place the controller can learn the server's
    // port and path from; it was given just an e-mail address. The same string is expected back
    // from activeSyncHostUrlString().
    answer.body = autodiscoverpeers::mobileSyncEndpointResponse(u"https://localhost:"_s +
                                                                QString::number(sogo::kHttpsPort) + kPath);
    stub.enqueue(answer);

    auto controller = AutoDiscoverProvisionController::createWithEmailAddress(
        sogo::kAddress, sogo::kUser, {}, true, sogo::kPassword, zulUsername, {}, u"3"_s, u"0"_s, false);
    // The leading 2 belongs to the autodiscover step; from 5 on, the chain equals that of a set-up
    // from a server address.
    EXPECT_EQ(run(controller), (Statuses{2, 5, 6, 8, 10, 11, 1}));
    EXPECT_EQ(controller->activeSyncHostUrlString(),
              u"https://localhost:"_s + QString::number(sogo::kHttpsPort) + kPath);
    expectAccountStored(controller, u"https"_s, sogo::kHttpsPort);
    // The autodiscover query carried the address and the credentials, over TLS.
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].scheme, u"https"_s);
    EXPECT_TRUE(requests[0].body.contains(u"<EMailAddress>alice@example.test</EMailAddress>"_s));
    // Basic authentication is the Base64 of user, colon and password; the user name goes in here,
    // while the e-mail address travels in the body.
    EXPECT_EQ(requests[0].header(u"Authorization"_s),
              u"Basic "_s + QString::fromLatin1((sogo::kUser + u':' + sogo::kPassword).toUtf8().toBase64()));
    const auto events = analytics->events();
    ASSERT_FALSE(events.empty());
    // Only the last event is compared, so others may come before it.
    EXPECT_EQ(events.back().action, u"AccountConfigurationSuccessUsingEmailAddressEvent"_s);
    EXPECT_EQ(progress->subtitles().first(), u"Validating AutoDiscovery : Started Autodiscovery"_s);
}

} // namespace sogo_setup_test
