// The account set-up against the scripted ActiveSync stand-in, for what a real server does not do
// on demand: a complete device policy (acknowledgement, final key, the stored policy with both
// application lists, lowered sync filters, the policy log file), the other policy outcomes, 449 and
// 403 answered by one more Provision, 451 redirects, the ActiveSync statuses of a command's answer,
// OPTIONS without a version the engine speaks, the address choice, the caller's device in the
// Provision body, a second set-up replacing the first account (the server's policy log among what
// goes; a store that refuses the removal keeps both), and a failed save that leaves nothing behind.
#include "AutodiscoverPeers.h"
#include "EasStub.h"
#include "LogCapture.h"
#include "ManagementTestSupport.h"
#include "SetupTestSupport.h"
#include "SqliteQuery.h"
#include "WbxmlPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ProvisionParser.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingResponseItem.h"
#include "logging/TvnLogFileManager.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "store/ActiveSyncPolicies.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "store/_ApprovedApplicationListEntry.h"
#include "store/_MessageFlag.h"
#include "store/_UnapprovedInRomApplicationListEntry.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <thread>
#include <time.h>

namespace setup_stub_test {

using namespace Qt::StringLiterals;

const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" \"http://www.microsoft.com/\">"_s;

// Throws when the XML cannot be encoded, so a mistake in a test's own reply fails that test at
// once. Sent as an empty body it would look like a server failure and could even satisfy a test
// that expects one.
easstub::Reply wbxml(const QString& match, const QString& xml) {
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    const auto body = testsupport::xmlToWbxml(kDocType + xml);
    if (!body)
        throw std::runtime_error("xml2wbxml could not encode a reply");
    reply.body = *body;
    return reply;
}

// A reply with an HTTP status and headers but no body. The tests use it for refusals and
// redirects, and for OPTIONS, whose answer is carried in headers alone.
easstub::Reply status(const QString& match, int httpStatus, QMap<QString, QString> headers = {}) {
    easstub::Reply reply;
    reply.match = match;
    reply.status = httpStatus;
    reply.headers = std::move(headers);
    return reply;
}

// Command status 1 with policy status 2: the set-up goes straight on to Settings, sends no
// acknowledgement and stores the key 0 with no policies.
easstub::Reply noPolicyProvision() {
    return wbxml(
        u"Provision"_s,
        u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
        u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies></Provision>"_s);
}

// The argument is placed inside the Get element, so it has to be complete XML elements. Without
// one the account gets a single address.
easstub::Reply
settings(const QString& userInformation = u"<EmailAddresses><SmtpAddress>alice@example.test</SmtpAddress>"
                                          u"</EmailAddresses>"_s) {
    return wbxml(
        u"Settings"_s,
        u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation><Status>1</Status><Get>"_s +
            userInformation + u"</Get></UserInformation></Settings>"_s);
}

// Status 1 gives the stored folder list; any other value gives a bare status element with no
// folders and no sync key.
easstub::Reply folderSync(int folderSyncStatus = 1) {
    if (folderSyncStatus != 1)
        return wbxml(u"FolderSync"_s, u"<FolderSync xmlns=\"FolderHierarchy:\"><Status>"_s +
                                          QString::number(folderSyncStatus) + u"</Status></FolderSync>"_s);
    return easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s);
}

class SetupAgainstStub : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        easstub::reset();
    }

    // Builds a controller aimed at the stub's port, with 5 and 7 as the caller's mail and calendar
    // filters. The device's last argument is an id the set-up is expected to ignore in favour of
    // the one in the secure store; model, type and system do reach the server.
    AutoDiscoverProvisionControllerPtr controller(bool useCredentials = true) {
        auto made = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
            u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s, {},
            u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, useCredentials, u"5"_s, u"7"_s, false);
        made->setDeviceProperties(std::make_shared<DeviceProperties>(
            u"Caller Model"_s, u"CallerType"_s, u"Caller OS 1.0"_s, u"de"_s, u"IGNORED"_s));
        made->setUserAgent(u"Vesquor-Test/1.0"_s);
        return made;
    }

    // Runs a set-up to its end; the statuses published.
    std::vector<quint64> run(const AutoDiscoverProvisionControllerPtr& made) {
        // Attached before the start, because the statuses are compared as whole lists and the
        // first one must not be lost. The wait allows 60 seconds; when it runs out, the statuses
        // so far are printed and returned.
        setuptestsupport::StatusRecorder recorder(made);
        made->beginValidation();
        EXPECT_TRUE(recorder.waitForEnd(60)) << setuptestsupport::describe(recorder.statuses());
        return recorder.statuses();
    }

    // Picks out the requests of one command in the order they arrived. OPTIONS is told by its
    // method, the others by the Cmd parameter in the path. The ampersand closes the name, so that
    // Cmd=Sync& would not also match a longer command starting with Sync.
    static std::vector<easstub::Received> received(const QString& command) {
        std::vector<easstub::Received> result;
        for (auto& request : easstub::requests()) {
            const bool options = request.method == u"OPTIONS";
            if ((command == u"OPTIONS" && options) ||
                (!options && request.path.contains(u"Cmd="_s + command + u"&"_s)))
                result.push_back(request);
        }
        return result;
    }

    // Reads the store file itself, past the object context, so only what was saved is seen.
    std::optional<std::vector<QStringList>> query(const QString& sql) {
        return testsupport::querySqliteFile(storePath(), sql);
    }

    // Runs a statement of the test's own (a trigger beside the store's tables) on the store file.
    void executeOnTheStoreFile(const char* sql) {
        // Asking for the context first has the store opened, since SQLite cannot create a trigger
        // on a table that is not there yet.
        ASSERT_TRUE(stack()->managedObjectContext());
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().toUtf8().constData(), &database), SQLITE_OK);
        const int executed = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
        // Closed before the result is checked: a failing ASSERT returns from this method and would
        // leave the connection open. It does not end the calling test, which is why callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        sqlite3_close(database);
        ASSERT_EQ(executed, SQLITE_OK) << sql;
    }
};

using Statuses = std::vector<quint64>;

// The diagnostics tool's hooks: the User-Agent the engine takes once it knows the server type.
class FixedUserAgent : public ActiveSyncEASTestDelegate {
public:
    QString userAgentForServerType(quint64) override { return u"Vesquor-Test/1.0"_s; }
};

// Follows one set-up from the first Provision to the stored account, then checks it from several
// sides: the requests received, the account object, the store file, the policy log, the registered
// engine and the trace.
TEST_F(SetupAgainstStub, ACompletePolicyIsAcknowledgedAndStoredWithTheAccount) {
    mgmttest::enableDetailLogging();
    // The two Provision replies are used up in the order queued: the first brings the policy and a
    // temporary key, the second answers the acknowledgement with the final key.
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_setup/provision-full-policy.xml"_s));
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-key.xml"_s));
    easstub::enqueue(settings());
    easstub::enqueue(folderSync());
    auto made = controller();
    const auto userAgent = std::make_shared<FixedUserAgent>();
    made->setEasTestDelegate(userAgent);
    // The 9 marks the acknowledgement: the runs where the server requires no policy publish the
    // same list without it.
    EXPECT_EQ(run(made), (Statuses{5, 6, 8, 9, 10, 11, 1}));

    // The acknowledgement carried the temporary key; later commands the final one.
    const auto provisions = received(u"Provision"_s);
    ASSERT_EQ(provisions.size(), 2u);
    EXPECT_TRUE(testsupport::wbxmlToXml(provisions[1].body)
                    .value_or(QString())
                    .contains(u"<PolicyKey>1307199584</PolicyKey><Status>1</Status>"_s));
    EXPECT_EQ(received(u"Settings"_s).at(0).header(u"X-MS-PolicyKey"_s), u"3942919513"_s);
    EXPECT_EQ(received(u"FolderSync"_s).at(0).header(u"X-MS-PolicyKey"_s), u"3942919513"_s);
    // The first Provision presented the caller's device (model and system) and user agent.
    const QString body = testsupport::wbxmlToXml(provisions[0].body).value_or(QString());
    EXPECT_TRUE(body.contains(u"<Model>Caller Model</Model>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<OS>Caller OS 1.0</OS>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<UserAgent>Vesquor-Test/1.0</UserAgent>"_s)) << body.toStdString();
    EXPECT_EQ(received(u"OPTIONS"_s).at(0).header(u"User-Agent"_s), u"Vesquor-Test/1.0"_s);
    // Only the device id comes from the secure store.
    const QString storedId = SecureCredentialManager::activeSyncDeviceIdForUsername(u"zul-alice"_s, nullptr);
    ASSERT_FALSE(storedId.isEmpty());
    EXPECT_EQ(made->deviceProperties()->deviceId(), storedId);
    EXPECT_TRUE(provisions[0].path.contains(u"DeviceId="_s + storedId)) << provisions[0].path.toStdString();
    EXPECT_TRUE(provisions[0].path.contains(u"DeviceType=CallerType"_s)) << provisions[0].path.toStdString();

    const auto account = made->currentExchangeAccount();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->provisionKey(), u"3942919513"_s);
    EXPECT_EQ(account->primarySMTPAddress(), u"alice@example.test"_s);
    EXPECT_EQ(account->easVersion(), u"14.1"_s);
    // Built from the host alone: the scheme is https and the port 443, although the set-up itself
    // spoke plain HTTP on the stub's port.
    EXPECT_EQ(account->ewsHostName(), u"https://127.0.0.1:443/EWS/Exchange.asmx"_s);
    EXPECT_EQ(account->folderSyncKey(), u"vm_7_1"_s);
    // The policy's age limits lowered the filters the caller chose (mail 5 -> 3, calendar 7 -> 4).
    EXPECT_EQ(account->emailSyncFilter(), u"3"_s);
    EXPECT_EQ(account->calendarSyncFilter(), u"4"_s);
    const auto policies = account->activeSyncPolicies();
    ASSERT_TRUE(policies);
    EXPECT_EQ(policies->maxAttachmentSize(), 10485760);
    EXPECT_EQ(policies->allowBluetooth(), true);
    EXPECT_EQ(policies->allowCamera(), false);
    EXPECT_EQ(policies->minDevicePasswordComplexCharacters(), 3);
    EXPECT_EQ(policies->allowInternetSharing(), true);
    EXPECT_FALSE(account->allowsHtmlEmail());
    EXPECT_EQ(account->syncTruncationSize(), 100 * 1024);

    // What is in the store file, read independently.
    const auto unapproved =
        query(u"SELECT application FROM UnapprovedInRomApplicationListEntry ORDER BY application"_s);
    ASSERT_TRUE(unapproved);
    EXPECT_EQ(*unapproved, (std::vector<QStringList>{{u"Notes"_s}, {u"Solitaire"_s}}));
    const auto approved = query(u"SELECT application FROM ApprovedApplicationListEntry"_s);
    ASSERT_TRUE(approved);
    EXPECT_EQ(*approved, (std::vector<QStringList>{{u"9A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3C4D"_s}}));
    const auto folders = query(u"SELECT folderType, folderExistsOnServer FROM Folder ORDER BY folderType"_s);
    ASSERT_TRUE(folders);
    // Inbox, the server's Drafts, a client-side Outbox, the calendar.
    EXPECT_EQ(*folders, (std::vector<QStringList>{
                            {u"2"_s, u"1"_s}, {u"3"_s, u"1"_s}, {u"6"_s, u"0"_s}, {u"8"_s, u"1"_s}}));

    // The policy log lies in a folder named after the account id below the log root. That folder
    // is what a later set-up removes together with the account.
    const auto logFile = fnd::FileManager::readData(
        fnd::Paths::join(fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), account->accountId()),
                         u"TvnLog_ActiveSyncPolicies.txt"_s));
    ASSERT_TRUE(logFile);
    EXPECT_TRUE(logFile->contains("maxEmailAgeFilter = 3;"));
    EXPECT_TRUE(logFile->contains("unapprovedInROMApplicationList = (Solitaire, Notes);"));

    // The engine that ran the set-up is registered as it is, with the final key in it; no second
    // engine is made for the account.
    const auto registered = ASController::sharedInstance().engineInstanceForAccountId(account->accountId());
    ASSERT_EQ(registered, made->activeSyncEngine());
    EXPECT_EQ(registered->policyKey(), u"3942919513"_s);
    EXPECT_EQ(TKUserManager::sharedInstance().loggedOnAccountId(), account->accountId());
    EXPECT_EQ(TKUserManager::sharedInstance().loggedOnUsername(), u"zul-alice"_s);
    const auto events = analytics->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().action, u"AccountConfigurationSuccessUsingServerAddressEvent"_s);
    EXPECT_EQ(analytics->settingsDimensionsSent(), 1);
    EXPECT_EQ(progress->subtitles().last(), u"Validating Active Sync : Completed Active Sync"_s);
    EXPECT_EQ(progress->titles().last(), u"127.0.0.1"_s);
    // Every command was traced, without the credentials.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"<--Provisioning ACK--"_s).empty());
    const auto headers = testsupport::loggedLinesContaining(u"Provisioning- Request headers:"_s);
    // The check that there are lines at all comes first; over an empty list the loop would pass
    // without having looked at anything.
    ASSERT_FALSE(headers.empty());
    for (const auto& line : headers) {
        EXPECT_EQ(line.module, u"Vesquor.NetworkTrace"_s);
        EXPECT_FALSE(line.text.contains(u"Authorization"_s)) << line.text.toStdString();
    }
    for (const auto& line : testsupport::loggedLinesContaining(u"Provisioning- URL:"_s))
        EXPECT_FALSE(line.text.contains(u"User=alice"_s)) << line.text.toStdString();
}

// Each case queues just the replies its run needs and names the full list of statuses. The last
// status tells the outcome; 1 is the only success.
TEST_F(SetupAgainstStub, ProvisionOutcomes) {
    struct Case {
        const char* name;
        std::vector<easstub::Reply> replies;
        Statuses statuses;
    };
    // The placeholder takes the policy's own status, while the command's status stays 1, so a
    // failure here can only come from the inner one.
    const QString policy =
        u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
        u"MS-EAS-Provisioning-WBXML</PolicyType><Status>%1</Status><PolicyKey>1</PolicyKey>"
        u"</Policy></Policies></Provision>"_s;
    const Case cases[] = {
        {"NoPolicyRequired", {noPolicyProvision(), settings(), folderSync()}, {5, 6, 8, 10, 11, 1}},
        {"PolicyStatus3", {wbxml(u"Provision"_s, policy.arg(3))}, {5, 6, 8, 15}},
        {"NoPolicyDocument",
         {wbxml(u"Provision"_s, u"<Provision xmlns=\"Provision:\"><Status>1</Status></Provision>"_s)},
         {5, 6, 8, 15}},
        {"ProvisionStatus177",
         {easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-status-177.xml"_s)},
         {5, 6, 8, 25}},
        {"AcknowledgementStatus129",
         {easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-temporary-key.xml"_s),
          wbxml(u"Provision"_s, u"<Provision xmlns=\"Provision:\"><Status>129</Status></Provision>"_s)},
         {5, 6, 8, 9, 28}},
    };
    // The stub is reset for each case, so a reply one case did not use cannot serve the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        for (const auto& reply : c.replies)
            easstub::enqueue(reply);
        auto made = controller();
        EXPECT_EQ(run(made), c.statuses);
        if (c.statuses.back() == 1) {
            ASSERT_TRUE(made->currentExchangeAccount());
            // Without an acknowledged policy there is no key to keep: the account holds the text 0
            // and has no policies object.
            EXPECT_EQ(made->currentExchangeAccount()->provisionKey(), u"0"_s);
            EXPECT_FALSE(made->currentExchangeAccount()->activeSyncPolicies());
        }
    }
}

// A repeat shows up twice: 8 stands twice in the statuses and the stub has received two
// Provisions. 449Twice and 403Twice show the limit, as a second refusal ends the run, with 15 for
// 449 and 27 for 403.
TEST_F(SetupAgainstStub, ProvisionIsSentAgainOnceOn449AndAnAuthorised403) {
    struct Case {
        const char* name;
        std::vector<easstub::Reply> replies;
        bool useCredentials;
        Statuses statuses;
        std::size_t provisions;
    };
    const Case cases[] = {
        {"449ThenProvisioned",
         {status(u"Provision"_s, 449), noPolicyProvision(), settings(), folderSync()},
         true,
         {5, 6, 8, 8, 10, 11, 1},
         2},
        {"449Twice", {status(u"Provision"_s, 449), status(u"Provision"_s, 449)}, true, {5, 6, 8, 8, 15}, 2},
        {"403Twice", {status(u"Provision"_s, 403), status(u"Provision"_s, 403)}, true, {5, 6, 8, 8, 27}, 2},
        // Without credentials a 403 means ActiveSync is off for the user: no second Provision.
        {"403WithoutCredentials", {status(u"Provision"_s, 403)}, false, {5, 6, 8, 27}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        for (const auto& reply : c.replies)
            easstub::enqueue(reply);
        EXPECT_EQ(run(controller(c.useCredentials)), c.statuses);
        EXPECT_EQ(received(u"Provision"_s).size(), c.provisions);
    }
}

// Three runs: OPTIONS redirected to another path on the same host, OPTIONS with 451 but no
// address, and Provision redirected. Only an address that can be used leads to 23 and a parsed
// server name; without one the run ends with 15.
TEST_F(SetupAgainstStub, RedirectsBy451) {
    // The stand-in is an IP address: only the same host is within its domain.
    const QString sameHost = u"http://127.0.0.1:"_s + QString::number(easstub::port());
    easstub::enqueue(
        status(u"OPTIONS"_s, 451, {{u"X-MS-Location"_s, sameHost + u"/eas2/Microsoft-Server-ActiveSync"_s}}));
    auto redirected = controller();
    EXPECT_EQ(run(redirected), (Statuses{5, 6, 23}));
    ASSERT_TRUE(redirected->redirectedServerNameParser());
    EXPECT_EQ(redirected->redirectedServerNameParser()->hostname(), u"127.0.0.1"_s);
    EXPECT_EQ(redirected->redirectedServerNameParser()->path(), u"/eas2/Microsoft-Server-ActiveSync"_s);
    // 23 ends the attempt without being a failure: no analytics event.
    EXPECT_TRUE(analytics->events().empty());

    easstub::reset();
    easstub::enqueue(status(u"OPTIONS"_s, 451));
    auto withoutAddress = controller();
    EXPECT_EQ(run(withoutAddress), (Statuses{5, 6, 15}));
    EXPECT_FALSE(withoutAddress->redirectedServerNameParser());

    easstub::reset();
    // The header name is in lower case here and in mixed case above; both must be found, as HTTP
    // header names do not depend on case.
    easstub::enqueue(status(u"Provision"_s, 451, {{u"x-ms-location"_s, sameHost + u"/eas3"_s}}));
    auto provisionRedirect = controller();
    EXPECT_EQ(run(provisionRedirect), (Statuses{5, 6, 8, 23}));
    ASSERT_TRUE(provisionRedirect->redirectedServerNameParser());
    EXPECT_EQ(provisionRedirect->redirectedServerNameParser()->urlString(), sameHost + u"/eas3"_s);
}

TEST_F(SetupAgainstStub, A451RedirectLeavesTheDomainOnlyWithConsent) {
    // SOGo never answers 451, so the https stand-in plays the server: every name on port 443 reaches
    // it (the HTTP layer's connect-to map) and it records the Host of each request. The set-up talks
    // to eas.example.test; eas2.example.test is in its domain, eas.other.test is another
    // organisation's server.
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.install();
    struct Case {
        const char* name;
        QString target;
        std::optional<bool> answer; // nothing: no confirmation installed
        QStringList asked;
        Statuses statuses;
    };
    const QString path = u"/Microsoft-Server-ActiveSync"_s;
    // Read each row as target, the caller's answer, the hosts asked about and the statuses.
    // SameDomainNotAsked would be refused if the question were put, since its answer is false;
    // that it ends in 23 with nobody asked shows that the domain check comes first.
    const Case cases[] = {
        {"SameHostOtherPath", u"https://eas.example.test/eas2"_s + path, std::nullopt, {}, {5, 6, 23}},
        {"SameDomain", u"https://eas2.example.test"_s + path, std::nullopt, {}, {5, 6, 23}},
        {"SameDomainNotAsked", u"https://eas2.example.test"_s + path, false, {}, {5, 6, 23}},
        {"OtherDomainNobodyToAsk", u"https://eas.other.test"_s + path, std::nullopt, {}, {5, 6, 69}},
        {"OtherDomainRefused", u"https://eas.other.test"_s + path, false, {u"eas.other.test"_s}, {5, 6, 69}},
        {"OtherDomainAllowed", u"https://eas.other.test"_s + path, true, {u"eas.other.test"_s}, {5, 6, 23}},
        // A name ending in the domain's text is not under it.
        {"LookAlikeDomain",
         u"https://eas.notexample.test"_s + path,
         false,
         {u"eas.notexample.test"_s},
         {5, 6, 69}},
        // Plain HTTP from https is refused before anyone is asked.
        {"PlainHttp", u"http://eas2.example.test"_s + path, true, {}, {5, 6, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.reset();
        stub.enqueue(autodiscoverpeers::redirect451(u"eas.example.test"_s, c.target));
        auto made = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
            u"eas.example.test"_s, {}, u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
        // Shared with the confirmation, which the controller keeps; it stays empty when no
        // confirmation is installed, and the rows without one expect just that.
        auto asked = std::make_shared<QStringList>();
        if (c.answer) {
            made->setHostConfirmation(
                [asked, answer = *c.answer](const QString& host, std::function<void(bool)> decision) {
                    asked->append(host);
                    // Answered from another thread, as a dialog's answer may come.
                    std::thread([decision, answer] { decision(answer); }).detach();
                });
        }
        EXPECT_EQ(run(made), c.statuses);
        EXPECT_EQ(*asked, c.asked);
        // 23 is the one ending that leaves a target for the caller to follow. For 69 and 15 there
        // must be no parsed name at all, so a refused address cannot be picked up by mistake.
        const bool followable = c.statuses.back() == 23;
        ASSERT_EQ(bool(made->redirectedServerNameParser()), followable);
        if (followable)
            EXPECT_EQ(made->redirectedServerNameParser()->urlString(), c.target);
        // The set-up itself never sends anything to the target.
        for (const auto& request : stub.requests())
            EXPECT_EQ(request.host, u"eas.example.test"_s) << request.path.toStdString();
    }
    // While installed, the stub catches every name on port 443, so it is taken out before other
    // tests run.
    autodiscoverpeers::AutodiscoverStub::uninstall();
}

TEST_F(SetupAgainstStub, ARedirectFromHttpsToHttpCarriesNoUsableAddress) {
    // The set-up talks https to eas.example.test (routed to the autodiscover stand-in), which
    // redirects to a plain-HTTP address.
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.reset();
    stub.install();
    stub.enqueue(
        autodiscoverpeers::redirect451(u"*"_s, u"http://eas2.example.test/Microsoft-Server-ActiveSync"_s));
    auto made = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        u"eas.example.test"_s, {}, u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
    EXPECT_EQ(run(made), (Statuses{5, 6, 15}));
    EXPECT_FALSE(made->redirectedServerNameParser());

    // The same redirect with https as its only difference ends in 23, so it was the scheme and not
    // the host that stopped the first run.
    stub.enqueue(
        autodiscoverpeers::redirect451(u"*"_s, u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s));
    auto secure = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        u"eas.example.test"_s, {}, u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, true, {}, {}, false);
    EXPECT_EQ(run(secure), (Statuses{5, 6, 23}));
    autodiscoverpeers::AutodiscoverStub::uninstall();
}

TEST_F(SetupAgainstStub, StatusesOfACommandsAnswer) {
    // Each pair is the status in the FolderSync answer and the status the run must end with. 126,
    // 131, 141 and 177 have endings of their own; 128 falls to 15.
    const std::vector<std::pair<int, quint64>> cases = {
        {126, 27}, {131, 26}, {141, 29}, {177, 25}, {128, 15}};
    for (const auto& [folderSyncStatus, expected] : cases) {
        SCOPED_TRACE(folderSyncStatus);
        easstub::reset();
        easstub::enqueue(noPolicyProvision());
        easstub::enqueue(settings());
        easstub::enqueue(folderSync(folderSyncStatus));
        EXPECT_EQ(run(controller()), (Statuses{5, 6, 8, 10, 11, expected}));
    }
    easstub::reset();
    easstub::enqueue(noPolicyProvision());
    // A status in the Settings answer ends the run one step earlier: 33 follows 10, and 11 is
    // never published.
    easstub::enqueue(
        wbxml(u"Settings"_s, u"<Settings xmlns=\"Settings:\"><Status>168</Status></Settings>"_s));
    EXPECT_EQ(run(controller()), (Statuses{5, 6, 8, 10, 33}));
}

TEST_F(SetupAgainstStub, HttpFailuresOfCommands) {
    struct Case {
        const char* name;
        std::vector<easstub::Reply> replies;
        Statuses statuses;
    };
    // The HTTP side is in order, with status 200 and the right content type, so that the failure
    // arises in reading the body.
    easstub::Reply unreadable =
        status(u"FolderSync"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}});
    // The length is given because the bytes contain a zero; without it QByteArray would stop there
    // and the body would be shorter.
    unreadable.body = QByteArray("\x03\x01\x6a\x00\x45\x99", 6);
    const Case cases[] = {
        {"Settings401", {noPolicyProvision(), status(u"Settings"_s, 401)}, {5, 6, 8, 10, 19}},
        {"Settings500", {noPolicyProvision(), status(u"Settings"_s, 500)}, {5, 6, 8, 10, 15}},
        {"FolderSyncUnreadable", {noPolicyProvision(), settings(), unreadable}, {5, 6, 8, 10, 11, 15}},
        {"Options403", {status(u"OPTIONS"_s, 403)}, {5, 6, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        for (const auto& reply : c.replies)
            easstub::enqueue(reply);
        EXPECT_EQ(run(controller()), c.statuses);
    }
    // The failures were counted with their names.
    const auto events = analytics->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].label, u"ProvisionStatusFailedAuthError"_s);
    EXPECT_EQ(events[3].label, u"ProvisionStatusFailedUserAccountDisabledForActiveSync"_s);
}

TEST_F(SetupAgainstStub, OptionsWithoutAVersionTheEngineSpeaks) {
    // None of the three versions is one the engine speaks, so the run ends at 24 and no Provision
    // is sent.
    easstub::Reply options = status(u"OPTIONS"_s, 200,
                                    {{u"MS-ASProtocolVersions"_s, u"1.0,2.0,17.0"_s},
                                     {u"MS-ASProtocolCommands"_s, u"Sync,FolderSync"_s}});
    easstub::enqueue(options);
    auto made = controller();
    EXPECT_EQ(run(made), (Statuses{5, 6, 24}));
    EXPECT_TRUE(received(u"Provision"_s).empty());

    // A "Server" header naming Lotus in any letter case makes the server type 1.
    easstub::reset();
    easstub::enqueue(status(u"OPTIONS"_s, 200,
                            {{u"MS-ASProtocolVersions"_s, u"12.1"_s},
                             {u"MS-ASProtocolCommands"_s, u"Provision,Settings,FolderSync"_s},
                             {u"Server"_s, u"IBM lOtUs Traveler"_s}}));
    easstub::enqueue(status(u"Provision"_s, 500));
    auto lotus = controller();
    EXPECT_EQ(run(lotus), (Statuses{5, 6, 8, 15}));
    EXPECT_EQ(lotus->serverTypeAsEnum(), 1u);
    EXPECT_EQ(lotus->activeSyncEngine()->easProtocolVersion(), u"12.1"_s);
}

TEST_F(SetupAgainstStub, SeveralPrimaryAddressesWaitForTheCallersChoice) {
    // Two primary addresses from two places, the user's own list and one of the accounts, and four
    // entries in all. One address occurs as primary and as plain address, so three rows are
    // expected in the store at the end.
    const QString twoPrimaries =
        u"<EmailAddresses><PrimarySmtpAddress>alice@example.test</PrimarySmtpAddress>"
        u"<SmtpAddress>alice@example.test</SmtpAddress><SmtpAddress>a@example.test</SmtpAddress>"
        u"</EmailAddresses><Accounts><Account><EmailAddresses><PrimarySmtpAddress>"
        u"alice.smith@example.test</PrimarySmtpAddress></EmailAddresses></Account></Accounts>"_s;
    easstub::enqueue(noPolicyProvision());
    easstub::enqueue(settings(twoPrimaries));
    easstub::enqueue(folderSync());
    auto made = controller();
    // 67 ends the run with everything fetched but no account made; the two candidates wait in the
    // controller.
    EXPECT_EQ(run(made), (Statuses{5, 6, 8, 10, 11, 67}));
    EXPECT_EQ(made->disambiguationEmailAddresses(),
              (QStringList{u"alice@example.test"_s, u"alice.smith@example.test"_s}));
    EXPECT_FALSE(made->currentExchangeAccount());

    // A fresh recorder sees only what the choice sets off. There is no wait: the account is made
    // and 1 published before the call returns.
    setuptestsupport::StatusRecorder recorder(made);
    made->didSelectPrimarySMTPAddress(u"alice.smith@example.test"_s);
    EXPECT_EQ(recorder.statuses(), (Statuses{1}));
    ASSERT_TRUE(made->currentExchangeAccount());
    EXPECT_EQ(made->currentExchangeAccount()->primarySMTPAddress(), u"alice.smith@example.test"_s);
    // Every address once, the repeated one included.
    const auto addresses = query(u"SELECT smtpAddress FROM ManagedObjectSMTPAddress ORDER BY smtpAddress"_s);
    ASSERT_TRUE(addresses);
    EXPECT_EQ(*addresses,
              (std::vector<QStringList>{
                  {u"a@example.test"_s}, {u"alice.smith@example.test"_s}, {u"alice@example.test"_s}}));
}

// The answers of one complete set-up with the full device policy.
void enqueueACompleteSetUp() {
    // The order of the two Provision replies matters, as the policy comes before the final key;
    // the other two are picked by command name. Each call serves one set-up, so a test with two
    // set-ups queues this twice.
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_setup/provision-full-policy.xml"_s));
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-key.xml"_s));
    easstub::enqueue(settings());
    easstub::enqueue(folderSync());
}

QString accountLogFolder(const QString& accountId) {
    return fnd::Paths::join(TvnLogFileManager::rootLogsDirectory(), accountId);
}

// A second set-up of the same server and user replaces the first account: its rows (folders,
// policies, addresses), its engine registration, its password and S/MIME items and its log folder go;
// the store holds what one set-up made.
TEST_F(SetupAgainstStub, ASecondSetUpOfTheSameServerAndUserReplacesTheFirstAccount) {
    enqueueACompleteSetUp();
    auto first = controller();
    ASSERT_EQ(run(first), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const QString firstId = first->accountId();
    // Added by hand so that the removal has an item of this kind to take away; its absence is
    // checked at the end.
    ASSERT_TRUE(
        SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(firstId, "signing", nullptr));
    ASSERT_TRUE(fnd::FileManager::fileExists(accountLogFolder(firstId)));
    const QStringList tables{u"ExchangeAccount"_s, u"Folder"_s, u"ActiveSyncPolicies"_s,
                             u"ManagedObjectSMTPAddress"_s, u"UnapprovedInRomApplicationListEntry"_s};
    // Row counts after one set-up are the measure for the second: if the first account's rows
    // stayed, each table would hold more than before. A query that fails gives an empty text, not
    // a number.
    std::vector<QString> counts;
    for (const QString& table : tables)
        counts.push_back(
            query(u"SELECT COUNT(*) FROM "_s + table).value_or(std::vector<QStringList>{{}}).at(0).value(0));

    enqueueACompleteSetUp();
    auto second = controller();
    ASSERT_EQ(run(second), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const QString secondId = second->accountId();
    // A new id is made for each set-up, even for the same server and user; the checks below rely
    // on it to tell the old traces from the new ones.
    ASSERT_NE(secondId, firstId);
    EXPECT_EQ(query(u"SELECT accountId FROM ExchangeAccount"_s), (std::vector<QStringList>{{secondId}}));
    for (qsizetype i = 0; i < tables.size(); ++i)
        EXPECT_EQ(query(u"SELECT COUNT(*) FROM "_s + tables[i])
                      .value_or(std::vector<QStringList>{{}})
                      .at(0)
                      .value(0),
                  counts[i])
            << tables[i].toStdString();
    EXPECT_FALSE(ASController::sharedInstance().accountWithId(firstId));
    EXPECT_EQ(ASController::sharedInstance().engineInstanceForAccountId(secondId),
              second->activeSyncEngine());
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(firstId, nullptr)
                    .isEmpty());
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(secondId, nullptr),
              u"secret"_s);
    EXPECT_FALSE(SecureCredentialManager::smimeSigningCertificateDataForAccountId(firstId, nullptr));
    EXPECT_FALSE(fnd::FileManager::fileExists(accountLogFolder(firstId)));
    EXPECT_TRUE(fnd::FileManager::fileExists(accountLogFolder(secondId)));
    EXPECT_EQ(TKUserManager::sharedInstance().loggedOnAccountId(), secondId);
}

// When the earlier account cannot be removed (the store refuses the deletion), the new account is
// kept and the earlier one stays whole beside it: rows, registration, password and log folder.
TEST_F(SetupAgainstStub, AnEarlierAccountThatCannotBeRemovedStaysWhole) {
    enqueueACompleteSetUp();
    auto first = controller();
    ASSERT_EQ(run(first), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const QString firstId = first->accountId();
    // The trigger makes SQLite abort each deletion from the account table. It is created between
    // the two set-ups, after the first account has been stored.
    ASSERT_NO_FATAL_FAILURE(
        executeOnTheStoreFile("CREATE TRIGGER keep_accounts BEFORE DELETE ON ExchangeAccount "
                              "BEGIN SELECT RAISE(ABORT, 'accounts kept'); END;"));

    enqueueACompleteSetUp();
    auto second = controller();
    // Still a success: a removal that fails is logged and does not take the new account with it.
    ASSERT_EQ(run(second), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const auto accounts = query(u"SELECT COUNT(*) FROM ExchangeAccount"_s);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->at(0).at(0), u"2"_s);
    EXPECT_TRUE(TKExchangeAccount::findWithAccountId(firstId, stack()->managedObjectContext()));
    // A removal done in parts would show here: the registration, the password and the log folder
    // lie outside the database, where no rollback brings them back, so they must go only after the
    // rows have gone.
    EXPECT_EQ(ASController::sharedInstance().engineInstanceForAccountId(firstId), first->activeSyncEngine());
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(firstId, nullptr),
              u"secret"_s);
    EXPECT_TRUE(fnd::FileManager::fileExists(accountLogFolder(firstId)));
    // The refused deletion must not stay pending in the shared context, or the next save would try
    // it again.
    EXPECT_FALSE(stack()->managedObjectContext()->hasChanges());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Removing the replaced accounts"_s).empty());
}

// The main thread's processor time in seconds.
double mainThreadCpuSeconds() {
    // The clock is that of the calling thread, so the function means what its name says only when
    // the main thread calls it. Seconds and nanoseconds are joined to one number: 2 s and
    // 500,000,000 ns give 2.5.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What a mail sync leaves in the store, `perFolder` messages in each of the account's first three
// folders: each with a body, a sender, two To and one Cc recipient, an attachment and a flag; every
// hundredth carries a meeting request; one attachment is downloaded (its file on disk, its
// Documents-relative path answered), and one meeting answer waits to go.
QString fillAccountAsASyncWould(const std::shared_ptr<TKExchangeAccount>& account, int perFolder) {
    const auto context = account->managedObjectContext();
    auto folders = account->inverseFolder();
    // Sorted by id so that the choice of folders does not depend on the order of the relation. An
    // account with fewer than three uses what it has: two folders with 20 messages each make 40.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a->folderId() < b->folderId(); });
    folders.resize(std::min<size_t>(folders.size(), 3));
    // Makes a new row at each call and never reuses one for the same address, so the store gets
    // four address rows per message. The display name is the part before the at sign.
    const auto address = [&](const QString& email) {
        auto made = MessageEmailAddress::insertInManagedObjectContext(context);
        made->setEmailAddress(email);
        made->setDisplayName(email.section(u'@', 0, 0));
        return made;
    };
    QString downloaded;
    // Counts through all folders, while i starts again in each. Item ids can use i because they
    // begin with the folder's id; with 1,000 per folder the first message of the second folder has
    // n = 1000 and i = 0.
    int n = 0;
    for (const auto& folder : folders) {
        for (int i = 0; i < perFolder; ++i, ++n) {
            auto message = MessageItem::insertInManagedObjectContext(context);
            message->setItemId(folder->folderId() + u":"_s + QString::number(i));
            message->setSubject(u"Message %1 of %2"_s.arg(i).arg(account->exchangeUsername()));
            message->setExchangeAccount(account);
            message->setParentFolder(folder);
            auto body = BodyItem::insertInManagedObjectContext(context);
            body->setBody(u"A body of some length, as a synced text part would be. "_s.repeated(8));
            message->setItemBody(body);
            message->setFrom(address(u"sender%1@example.test"_s.arg(n % 50)));
            message->addToRecipientsObject(address(u"alice@example.test"_s));
            message->addToRecipientsObject(address(u"team%1@example.test"_s.arg(n % 7)));
            message->addCcRecipientsObject(address(u"boss@example.test"_s));
            auto attachment = FileAttachment::insertInManagedObjectContext(context);
            attachment->setDisplayName(u"report-%1.pdf"_s.arg(n));
            attachment->setFileReference(message->itemId() + u":0"_s);
            attachment->setExchangeAccount(account);
            message->addFileAttachmentsObject(attachment);
            // Only the first attachment gets a file, since the path is no longer null once one has
            // been made. The relative path is what goes into the row and back to the caller.
            if (downloaded.isNull()) {
                QString absolute;
                downloaded = FileManagerAttachments::createMailAttachmentFileWithBaseName(
                    u"report-"_s + account->exchangeUsername() + u".pdf"_s, &absolute, std::nullopt);
                attachment->setClientFilePath(downloaded);
                attachment->setDownloadDidCompleteSucessfullyValue(true);
            }
            auto flag = _MessageFlag::insertInManagedObjectContext(context);
            flag->setStatusValue(n % 3);
            message->setFlag(flag);
            // True for n = 0, 100, 200 and so on: 30 meeting requests in 3,000 messages, and one
            // in an account of 40.
            if (n % 100 == 0) {
                auto request = EmailMeetingRequestItem::insertInManagedObjectContext(context);
                request->setUId(u"meeting-%1-%2"_s.arg(account->exchangeUsername()).arg(n));
                request->setMessageItem(message);
            }
        }
    }
    // The answer hangs on the account and on no message, so it has to be removed by way of the
    // account. Nothing is saved here; the caller must save the context.
    auto answer = MeetingResponseItem::insertInManagedObjectContext(context);
    answer->setUId(u"answer-"_s + account->exchangeUsername());
    answer->setExchangeAccount(account);
    return downloaded;
}

// The rows of every table of the application's model, by table (the store's own bookkeeping aside).
std::map<QString, QString> rowCountsOfEveryTable(const QString& path) {
    std::map<QString, QString> counts;
    // The table names come from the database itself, so join tables are counted too and a table
    // added later needs no change here.
    const auto tables = testsupport::querySqliteFile(
        path, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '_store_%'"_s);
    for (const auto& table : tables.value_or(std::vector<QStringList>{})) {
        const auto count =
            testsupport::querySqliteFile(path, u"SELECT COUNT(*) FROM \"%1\""_s.arg(table.at(0)));
        // A failed count becomes a question mark, which differs from every number and so shows up
        // when two maps are compared.
        counts[table.at(0)] = count ? count->at(0).at(0) : u"?"_s;
    }
    return counts;
}

// A replaced account of thousands of synced messages goes as sets of rows in the store, not object by
// object on the main thread: every table holds after the second set-up what it held before the old
// account was filled (its messages with bodies, addresses, attachments, flags, meeting requests and
// answers gone, join rows too), another user's account beside it keeps every row, the replaced
// account's downloaded attachment file goes and the other's stays. The main thread's processor time
// of both set-ups is printed (the first has nothing to replace).
TEST_F(SetupAgainstStub, AReplacedAccountOfThousandsOfMessagesGoesAsSetsOfRows) {
    const auto context = stack()->managedObjectContext();
    enqueueACompleteSetUp();
    auto first = controller();
    double started = mainThreadCpuSeconds();
    ASSERT_EQ(run(first), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const double firstSetUpSeconds = mainThreadCpuSeconds() - started;

    // The other account is on the same server and differs in the user, which is what a removal
    // that looks only at the server would get wrong. It is made directly in the store, without a
    // set-up.
    auto bob = TKExchangeAccount::createAccountWithHostname(u"127.0.0.1"_s, u"http"_s, easstub::port(),
                                                            u"bob"_s, {}, {}, false, context);
    ASSERT_TRUE(bob);
    for (const QString& id : {u"bob-inbox"_s, u"bob-sent"_s}) {
        auto folder = Folder::insertInManagedObjectContext(context);
        folder->setFolderId(id);
        folder->setExchangeAccount(bob);
    }
    const QString bobsFile = fillAccountAsASyncWould(bob, 20);
    ASSERT_TRUE(context->save().ok());
    const auto bobsPk = query(u"SELECT _pk FROM ExchangeAccount WHERE exchangeUsername = 'bob'"_s);
    ASSERT_TRUE(bobsPk && bobsPk->size() == 1);
    // One row per message with its body, attachment and flag side by side. The left joins keep a
    // message whose parts are gone, so a lost part shows as empty columns and not as a shorter
    // list.
    const QString bobsRows =
        u"SELECT m.*, b.*, a.*, f.* FROM MessageItem m LEFT JOIN BodyItem b ON b.inverseMessageItem = m._pk "
        "LEFT JOIN FileAttachment a ON a.inverseMessageItem = m._pk "
        "LEFT JOIN MessageFlag f ON f.inverseMessageItem = m._pk WHERE m.exchangeAccount = %1 ORDER BY m._pk"_s
            .arg(bobsPk->at(0).at(0));
    // An address row belongs to its message through one of three columns, for sender, To or Cc, so
    // the join accepts a match in any of them.
    const QString bobsAddresses =
        u"SELECT e.* FROM MessageEmailAddress e JOIN MessageItem m ON m._pk IN (e.inverseFrom, "
        "e.inverseToRecipients, e.inverseCcRecipients) WHERE m.exchangeAccount = %1 ORDER BY e._pk"_s.arg(
            bobsPk->at(0).at(0));
    const auto bobsBefore = query(bobsRows);
    const auto bobsAddressesBefore = query(bobsAddresses);
    ASSERT_TRUE(bobsBefore && bobsAddressesBefore);
    // Two folders of 20 messages, each message with one body, one attachment and one flag, so the
    // joins multiply nothing.
    ASSERT_EQ(bobsBefore->size(), 40u);
    // Taken after the other user's account is filled and before the first account is. The final
    // comparison holds only if the second set-up removes everything that filling adds and brings
    // in as many rows as the first one did.
    const auto countsBefore = rowCountsOfEveryTable(storePath());

    const QString alicesFile =
        fillAccountAsASyncWould(TKExchangeAccount::findWithAccountId(first->accountId(), context), 1000);
    ASSERT_TRUE(context->save().ok());
    const auto alicesMessages = query(u"SELECT COUNT(*) FROM MessageItem"_s);
    ASSERT_TRUE(alicesMessages);
    // Three folders of 1,000 messages plus the 40 of the other user, which also proves that the
    // first account had three folders to fill.
    ASSERT_EQ(alicesMessages->at(0).at(0), u"3040"_s);
    const QString alicesPath = FileManagerAttachments::absolutePathForRelativePath(alicesFile);
    ASSERT_TRUE(fnd::FileManager::fileExists(alicesPath));
    context->reset(); // as after a restart: nothing of the old account is held in memory

    enqueueACompleteSetUp();
    auto second = controller();
    started = mainThreadCpuSeconds();
    ASSERT_EQ(run(second), (Statuses{5, 6, 8, 9, 10, 11, 1}));
    const double secondSetUpSeconds = mainThreadCpuSeconds() - started;
    std::printf("main thread: first set-up %.2f s, second set-up replacing 3,000 messages %.2f s\n",
                firstSetUpSeconds, secondSetUpSeconds);

    EXPECT_EQ(rowCountsOfEveryTable(storePath()), countsBefore);
    EXPECT_EQ(query(bobsRows), bobsBefore);
    EXPECT_EQ(query(bobsAddresses), bobsAddressesBefore);
    // Waits, because the file may still be there for a moment when the set-up has published its
    // last status.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !fnd::FileManager::fileExists(alicesPath); }));
    EXPECT_TRUE(fnd::FileManager::fileExists(FileManagerAttachments::absolutePathForRelativePath(bobsFile)));
    EXPECT_FALSE(TKExchangeAccount::findWithAccountId(first->accountId(), context));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(SetupAgainstStub, AFailedSaveLeavesNothingBehind) {
    // The store refuses new accounts.
    ASSERT_NO_FATAL_FAILURE(
        executeOnTheStoreFile("CREATE TRIGGER refuse_accounts BEFORE INSERT ON ExchangeAccount "
                              "BEGIN SELECT RAISE(ABORT, 'accounts refused'); END;"));
    enqueueACompleteSetUp();
    auto made = controller();
    // Same path as a success up to 11; the refused save turns the end into 15 where 1 would stand.
    EXPECT_EQ(run(made), (Statuses{5, 6, 8, 9, 10, 11, 15}));
    EXPECT_FALSE(made->currentExchangeAccount());
    // The id was already given out before the save failed, and it is what lets the next checks ask
    // for leftovers under it.
    ASSERT_FALSE(made->accountId().isEmpty());
    EXPECT_FALSE(ASController::sharedInstance().accountWithId(made->accountId()));
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                    made->accountId(), nullptr)
                    .isEmpty());
    EXPECT_TRUE(TKUserManager::sharedInstance().loggedOnAccountId().isEmpty());
    EXPECT_FALSE(stack()->managedObjectContext()->hasChanges());
    // The trigger blocks only the account table, but the other tables must be empty too: an
    // account that could not be stored may leave no folders, policies or addresses without an
    // owner.
    for (const QString& table :
         {u"ExchangeAccount"_s, u"Folder"_s, u"ActiveSyncPolicies"_s, u"ManagedObjectSMTPAddress"_s}) {
        const auto rows = query(u"SELECT COUNT(*) FROM "_s + table);
        ASSERT_TRUE(rows) << table.toStdString();
        EXPECT_EQ(rows->at(0).at(0), u"0"_s) << table.toStdString();
    }
    // The main context goes on working.
    auto account = TKExchangeAccount::createAccountWithHostname(u"h.test"_s, u"https"_s, 443, {}, {}, {},
                                                                false, stack()->managedObjectContext());
    EXPECT_TRUE(account);
}

} // namespace setup_stub_test
