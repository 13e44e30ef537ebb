// The engine against a real ActiveSync server, once per protocol version that the server offers and
// the engine speaks: OPTIONS and negotiation, Provision, Settings, FolderSync, Sync of the Inbox,
// SendMail to the user's own address found again by a later Sync, and Ping; and a directory search.
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/commands/SettingsRequest.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

namespace sogo_engine_test {

using namespace Qt::StringLiterals;

namespace {

const QStringList kEngineVersionsOfferedBySogo = {u"2.5"_s, u"12.0"_s, u"12.1"_s, u"14.0"_s, u"14.1"_s};

std::shared_ptr<ActiveSyncEngine> makeEngine(const QString& deviceId) {
    ServerAccountInfo info(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                           sogo::kPassword);
    auto device =
        std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s, deviceId);
    return ActiveSyncEngine::create(info, device, {}, {}, {}, false);
}

// Syncs one folder until the server has nothing more; returns the subjects of the added mails.
QStringList syncAll(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder, fnd::Error* error) {
    QStringList subjects;
    for (int round = 0; round < 20; ++round) {
        auto request =
            std::make_shared<const EmailSyncRequest>(folder.syncRequestFolder(), EmailFolderClientChanges());
        const auto reply = engine.syncFoldersWithSyncRequests({request}, 60u, std::nullopt, error);
        if (!error->domain().isEmpty() || !reply)
            return subjects; // no reply: nothing changed
        const auto collection = reply->syncCollectionForFolderId(folder.serverId());
        if (!collection)
            return subjects;
        EXPECT_EQ(collection->status, 1);
        if (!collection->syncKey.isEmpty())
            folder.setSyncKey(collection->syncKey);
        if (collection->commands) {
            for (const auto& add : collection->commands->addedCommands()) {
                if (add.applicationData && add.applicationData->email)
                    subjects.append(add.applicationData->email->subject);
            }
        }
        if (!collection->moreAvailable && round > 0)
            break;
    }
    return subjects;
}

QString uniqueText() {
    return fnd::createUuidString().left(8);
}

} // namespace

class SogoEngine : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        // The server is on loopback: whatever the machine's own connectivity, it is reachable.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override { fnd::Reachability::setForcedStatusForTesting(std::nullopt); }
};

TEST(SogoServer, OffersTheVersionsTheEngineIsTestedWith) {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    auto engine = makeEngine(u"VQOPTIONS"_s + uniqueText());
    fnd::Error error;
    const auto caps = engine->getSessionCapabilities(false, &error);
    ASSERT_TRUE(caps) << error.description().toStdString();
    QStringList offered;
    for (const QString& version : caps->serverCaps()->supportedServerVersions().split(u','))
        if (Eas::isSupportedProtocolVersion(version))
            offered.append(version);
    EXPECT_EQ(offered, kEngineVersionsOfferedBySogo);
    EXPECT_EQ(caps->sessionEasProtocolVersion(), offered.last());
    EXPECT_EQ(engine->serverVersion(), u"14.1"_s);
    EXPECT_EQ(engine->serverTypeAsEnum(), 0u);

    // Wrong credentials: the transport's authentication failure, unchanged.
    ServerAccountInfo wrong(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                            u"wrong"_s);
    auto refused = ActiveSyncEngine::create(
        wrong, std::make_shared<DeviceProperties>(u"M"_s, u"M"_s, u"L"_s, u"en"_s, u"VQWRONG"_s), {}, {}, {},
        false);
    EXPECT_FALSE(refused->getSessionCapabilities(false, &error));
    EXPECT_TRUE(ErrorEasErrors::isAuthFailedError(error)) << error.description().toStdString();
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

// The directory search finds the other user of the server, in the newest version both speak.
TEST(SogoServer, DirectorySearchFindsTheOtherUser) {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    auto engine = makeEngine(u"VQGAL"_s + uniqueText());
    fnd::Error error;
    const auto caps = engine->getSessionCapabilities(false, &error);
    ASSERT_TRUE(caps) << error.description().toStdString();
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            kEngineVersionsOfferedBySogo.last(), caps->serverCaps()->supportedServerCommandString())));

    std::atomic<int> outcomes{0};
    std::shared_ptr<GalResponse> reply;
    std::optional<fnd::Error> failure;
    auto search = std::make_shared<AsyncSearchGALRequest>(
        u"bob"_s, 0, 9, 0,
        [&](const auto&, const std::shared_ptr<Parser>& parsed) {
            reply = std::dynamic_pointer_cast<GalResponse>(parsed);
            ++outcomes;
        },
        [&](const auto&, const fnd::Error& failed) {
            failure = failed;
            ++outcomes;
        });
    ASSERT_TRUE(engine->asyncSearchGal(search));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60));
    ASSERT_FALSE(failure) << failure->description().toStdString();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), 1);
    EXPECT_EQ(reply->storeStatus(), 1);
    QStringList addresses;
    for (const auto& result : reply->storeResults())
        if (const auto entry = std::dynamic_pointer_cast<GalSearchResult>(result))
            addresses.append(entry->emailAddress);
    EXPECT_TRUE(addresses.contains(u"bob@example.test"_s)) << addresses.join(u", "_s).toStdString();
    EXPECT_GE(reply->storeTotal(), addresses.size());
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

TEST_P(SogoEngine, CommandsOfOneAccount) {
    const QString version = GetParam();
    QString digits = version;
    digits.remove(u'.');
    auto engine = makeEngine(u"VQSOGO"_s + digits + uniqueText());

    // OPTIONS, then the account controller's way to a version: the stored strings.
    fnd::Error error;
    const auto caps = engine->getSessionCapabilities(false, &error);
    ASSERT_TRUE(caps) << error.description().toStdString();
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            version, caps->serverCaps()->supportedServerCommandString())));
    ASSERT_EQ(engine->easProtocolVersion(), version);

    // Provision. This server does not announce the command, so the engine's guarded provisioning
    // refuses without sending anything; the account set-up's Provision, which is not guarded, gets
    // the server's answer: success without a policy, and therefore without a key.
    EXPECT_FALSE(engine->tryProvision(ProvisionRequest(1, u"0"_s), &error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(engine->policyKey(), u"0"_s);
    std::shared_ptr<ProvisionParser> policy;
    std::optional<fnd::Error> provisionError;
    int provisionOutcomes = 0;
    ASSERT_TRUE(engine->validationRequestProvisionPolicy(
        [&](const HQHTTPRequestPtr&, const auto& extra, const std::shared_ptr<ProvisionParser>& reply) {
            EXPECT_FALSE(extra);
            policy = reply;
            ++provisionOutcomes;
        },
        [&](const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& failure) {
            provisionError = failure.value_or(fnd::Error(u"HTTP"_s, request->responseStatusCode()));
            ++provisionOutcomes;
        }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return provisionOutcomes > 0; }, 30));
    ASSERT_TRUE(policy) << provisionError->description().toStdString();
    EXPECT_EQ(policy->status(), 1);
    ASSERT_TRUE(policy->policy());
    EXPECT_TRUE(policy->policy()->policyKey().isEmpty());

    // Settings with the user information.
    SettingsRequest settings;
    settings.requestUserInformation = true;
    const auto settingsReply = engine->settingsCommand(settings, &error);
    ASSERT_TRUE(settingsReply) << error.description().toStdString();
    EXPECT_EQ(settingsReply->status(), 1);

    // FolderSync: the Inbox.
    const auto folders = engine->syncFolderList(FolderSyncRequest(), &error);
    ASSERT_TRUE(folders) << error.description().toStdString();
    ASSERT_EQ(folders->status(), 1);
    std::optional<ActiveSyncMailboxFolder> inbox;
    for (const auto& added : folders->foldersAdded()) {
        if (added->type == 2)
            inbox.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(),
                          u"0"_s, std::optional<qint64>(50));
    }
    ASSERT_TRUE(inbox) << "no Inbox in the folder list";
    EXPECT_EQ(inbox->collectionName(), u"Email"_s);

    // Sync of the Inbox up to now.
    syncAll(*engine, *inbox, &error);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    ASSERT_NE(inbox->syncKey(), u"0"_s);

    // SendMail to the user's own address.
    const QString subject = u"Vesquor "_s + version + u" "_s + uniqueText();
    const QString message = u"From: <"_s + sogo::kAddress + u">\r\nTo: <"_s + sogo::kAddress +
                            u">\r\nSubject: "_s + subject +
                            u"\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"_s +
                            u"Sent by the engine test.\r\n"_s;
    auto sendMail = std::make_shared<AsyncSendMailRequest>(message, 0, QString(), QString(), QString(),
                                                           u"VQ"_s + uniqueText(), QString(), false);
    std::atomic<int> sendOutcomes{0};
    std::optional<fnd::Error> sendError;
    std::shared_ptr<Parser> sendReply;
    sendMail->setSuccessCallback([&](const auto&, const std::shared_ptr<Parser>& reply) {
        sendReply = reply;
        ++sendOutcomes;
    });
    sendMail->setFailureCallback([&](const auto&, const fnd::Error& failure) {
        sendError = failure;
        ++sendOutcomes;
    });
    ASSERT_TRUE(engine->sendMailAsynchronous(sendMail, 60));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sendOutcomes.load() > 0; }, 60));
    ASSERT_FALSE(sendError) << sendError->description().toStdString();
    if (sendReply) {
        const auto response = std::dynamic_pointer_cast<SendMailResponse>(sendReply);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status(), 1);
    }

    // Ping on the Inbox: the new mail ends it early (status 2), on the engine's ping queue.
    std::atomic<int> pingOutcomes{0};
    std::optional<fnd::Error> pingError;
    std::shared_ptr<PingResponse> pingReply;
    bool onPingQueue = false;
    const QString classForPing = version == u"2.5" ? u"Email"_s : inbox->collectionName();
    auto ping = std::make_shared<AsyncPingRequest>(
        std::vector<PingRequestFolder>{PingRequestFolder(inbox->serverId(), classForPing)}, 60,
        [&](const auto&, const std::shared_ptr<Parser>& reply) {
            pingReply = std::dynamic_pointer_cast<PingResponse>(reply);
            onPingQueue = engine->pingCallbackDispatchQueue()->isCurrent();
            ++pingOutcomes;
        },
        [&](const auto&, const fnd::Error& failure) {
            pingError = failure;
            ++pingOutcomes;
        });
    ASSERT_TRUE(engine->pingAsynchronous(ping));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pingOutcomes.load() > 0; }, 90));
    ASSERT_FALSE(pingError) << pingError->description().toStdString();
    ASSERT_TRUE(pingReply);
    EXPECT_EQ(pingReply->status(), 2);
    EXPECT_TRUE(onPingQueue);

    // A later Sync finds the mail.
    QStringList subjects;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            subjects += syncAll(*engine, *inbox, &error);
            return subjects.contains(subject) || !error.domain().isEmpty();
        },
        60));
    EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    EXPECT_TRUE(subjects.contains(subject)) << subjects.join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Versions, SogoEngine, ::testing::ValuesIn(kEngineVersionsOfferedBySogo),
                         [](const auto& versionInfo) {
                             QString name = u"V"_s + versionInfo.param;
                             return name.replace(u'.', u'_').toStdString();
                         });

} // namespace sogo_engine_test
