// The engine against a real ActiveSync server, once per protocol version that the server offers and
// the engine speaks: OPTIONS and negotiation, Provision, Settings, FolderSync, Sync of the Inbox,
// SendMail to the user's own address found again by a later Sync, and Ping; a directory search; mail
// bodies and attachments at protocol 2.5 with GetAttachment; ResolveRecipients of an unknown address.
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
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
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"

#include <QtCore/QMap>
#include <gtest/gtest.h>
#include <mutex>

namespace sogo_engine_test {

using namespace Qt::StringLiterals;

namespace {

// The order counts as well as the content: one test compares the list with the server's own order,
// and the directory search takes the last entry as the newest version. The parametrised suite at
// the end runs once for each entry.
const QStringList kEngineVersionsOfferedBySogo = {u"2.5"_s, u"12.0"_s, u"12.1"_s, u"14.0"_s, u"14.1"_s};

// The caller chooses the device id. Tests add a unique part to it, so that the server sees a new
// device in each run and keeps no sync state from an earlier one. The transport is plain HTTP on
// loopback.
std::shared_ptr<ActiveSyncEngine> makeEngine(const QString& deviceId) {
    ServerAccountInfo info(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                           sogo::kPassword);
    auto device =
        std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s, deviceId);
    return ActiveSyncEngine::create(info, device, {}, {}, {}, false);
}

// Syncs one folder until the server has nothing more; returns the items of the added mails.
std::vector<std::shared_ptr<SyncApplicationData>>
syncAdded(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder, fnd::Error* error,
          std::optional<qint64> truncationSize = std::nullopt) {
    std::vector<std::shared_ptr<SyncApplicationData>> added;
    // The limit ends the loop even if the server reports more items every time.
    for (int round = 0; round < 20; ++round) {
        // The request is built again in each round because it takes the folder's sync key, which
        // the round before has moved on.
        auto request =
            std::make_shared<EmailSyncRequest>(folder.syncRequestFolder(), EmailFolderClientChanges());
        request->setTruncationSize(truncationSize);
        const auto reply = engine.syncFoldersWithSyncRequests({request}, 60u, std::nullopt, error);
        if (!error->domain().isEmpty() || !reply)
            return added; // no reply: nothing changed
        const auto collection = reply->syncCollectionForFolderId(folder.serverId());
        if (!collection)
            return added;
        // This is EXPECT and not ASSERT because the fatal form can only be used in functions that
        // return void.
        EXPECT_EQ(collection->status, 1);
        // An empty key in the reply leaves the last good one in place, so that the next round
        // still continues from a known state.
        if (!collection->syncKey.isEmpty())
            folder.setSyncKey(collection->syncKey);
        if (collection->commands) {
            // Items without email data are left out here. The callers rely on that, as they read
            // the subject through the email pointer without checking it.
            for (const auto& add : collection->commands->addedCommands()) {
                if (add.applicationData && add.applicationData->email)
                    added.push_back(add.applicationData);
            }
        }
        // The first round never ends the loop. From sync key "0" the server may answer with just a
        // new key and no items, which would look like an empty folder; the second round then
        // fetches the mails.
        if (!collection->moreAvailable && round > 0)
            break;
    }
    return added;
}

// The same, as the subjects of the added mails.
QStringList syncAll(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder, fnd::Error* error) {
    // No truncation size is passed, since only the subjects are of interest.
    QStringList subjects;
    for (const auto& item : syncAdded(engine, folder, error))
        subjects.append(item->email->subject);
    return subjects;
}

// Eight characters are enough to keep device ids, client ids and subjects of different runs apart
// on a server whose mailbox outlives the run.
QString uniqueText() {
    return fnd::createUuidString().left(8);
}

// OPTIONS, then the account controller's way to a version: the stored strings.
bool useVersion(ActiveSyncEngine& engine, const QString& version) {
    // The engine gets a capability string with one version only, so negotiation, which takes the
    // last supported entry, can end at no other. The commands are kept as the server announced
    // them. It may be called again on the same engine, which the 2.5 test does to go from 2.5 to
    // 12.1 and back. Missing capabilities end in false before they are dereferenced.
    fnd::Error error;
    const auto caps = engine.getSessionCapabilities(false, &error);
    EXPECT_TRUE(caps) << error.description().toStdString();
    return caps &&
           engine.setServerCapabilitiesAndProtocolVersion(
               ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
                   version, caps->serverCaps()->supportedServerCommandString())) &&
           engine.easProtocolVersion() == version;
}

// The Inbox of the folder list, to be synced from the start with `filter`.
std::optional<ActiveSyncMailboxFolder> inboxOf(ActiveSyncEngine& engine, const QString& filter) {
    // A fresh FolderSync request lists the whole hierarchy, and type 2 marks the default Inbox.
    // The null sync key becomes "0" in the folder object, so the first Sync starts from the
    // beginning.
    fnd::Error error;
    const auto folders = engine.syncFolderList(FolderSyncRequest(), &error);
    EXPECT_TRUE(folders) << error.description().toStdString();
    if (folders) {
        for (const auto& added : folders->foldersAdded()) {
            if (added->type == 2)
                return ActiveSyncMailboxFolder(added->serverId, added->parentId, added->displayName,
                                               added->type, QString(), filter, std::optional<qint64>(50));
        }
    }
    return std::nullopt;
}

// SendMail of a whole message to the user's own address; the failure, if any.
std::optional<fnd::Error> sendToSelf(ActiveSyncEngine& engine, const QString& message) {
    auto sendMail = std::make_shared<AsyncSendMailRequest>(message, 0, QString(), QString(), QString(),
                                                           u"VQ"_s + uniqueText(), QString(), false);
    // The callbacks may run on another thread. The failure is stored before the counter goes up,
    // so once the wait below has seen the counter, the failure can be read as well.
    std::atomic<int> outcomes{0};
    std::optional<fnd::Error> failure;
    sendMail->setSuccessCallback([&](const auto&, const std::shared_ptr<Parser>&) { ++outcomes; });
    sendMail->setFailureCallback([&](const auto&, const fnd::Error& error) {
        failure = error;
        ++outcomes;
    });
    // Codes 1 and 2 of the domain "test" tell the two local failures apart: the engine did not
    // take the request, or no outcome came within 60 seconds. An empty result means that the mail
    // was accepted.
    if (!engine.sendMailAsynchronous(sendMail, 60))
        return fnd::Error(u"test"_s, 1);
    if (!testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60))
        return fnd::Error(u"test"_s, 2);
    return failure;
}

// The text ends after the Content-Type line. The caller adds the empty line that closes the
// header, or further header lines before it.
QString messageHead(const QString& subject, const QString& contentType) {
    return u"From: <"_s + sogo::kAddress + u">\r\nTo: <"_s + sogo::kAddress + u">\r\nSubject: "_s + subject +
           u"\r\nMIME-Version: 1.0\r\nContent-Type: "_s + contentType + u"\r\n"_s;
}

// A Sync of a folder from sync key "0" whose options ask for bodies as plain text, cut at
// MIMETruncation 1 (4,096 characters).
class PlainTextTruncatedOptionsRequest : public SyncRequestProtocol {
public:
    explicit PlainTextTruncatedOptionsRequest(SyncRequestFolder folder)
        : folder_(std::move(folder)) {}
    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }
    quint64 clientChangeCount() const override { return 0; }
    // The whole-request form stays empty; what this class has to say goes through the two
    // collection methods below.
    QByteArray serializeRequest(double) const override { return {}; }
    // Both entry points write the same collection, whichever of them the caller uses.
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& s, double version) const override {
        serializeCollectionForVersion(s, version);
    }
    // The version is ignored, and the sync key is always "0", whatever key the folder holds, so
    // each use starts the folder afresh. The server id and the filter do come from the folder.
    void serializeCollectionForVersion(Serializer& s, double) const override {
        s.startTag(astag::SyncCollection);
        s.serializeStringWithTag(u"0"_s, astag::SyncSyncKey);
        s.serializeStringWithTag(folder_.serverId, astag::SyncCollectionId);
        s.startTag(astag::SyncOptions);
        s.serializeStringWithTag(folder_.filter, astag::SyncFilterType);
        // MIMESupport 0 asks for no MIME data, so the body follows the preference below, whose
        // type 1 is plain text.
        s.serializeStringWithTag(u"0"_s, astag::SyncMIMESupport);
        s.serializeStringWithTag(u"1"_s, astag::SyncMIMETruncation);
        s.startTag(astag::BaseBodyPreference);
        s.serializeStringWithTag(u"1"_s, astag::BaseType);
        // The three ends close the preference, the options and the collection, in this order.
        s.endTag();
        s.endTag();
        s.endTag();
    }

private:
    SyncRequestFolder folder_;
};

} // namespace

// The forced status belongs to the whole process, not to one engine. It is therefore set before
// each test of this fixture and taken back after it. The tests written with plain TEST do not use
// the fixture and make the same calls themselves.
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
    // The server may also list versions that the engine does not speak. They are filtered out
    // first, so that the comparison covers what both sides know, in the order in which the server
    // sends it.
    for (const QString& version : caps->serverCaps()->supportedServerVersions().split(u','))
        if (Eas::isSupportedProtocolVersion(version))
            offered.append(version);
    EXPECT_EQ(offered, kEngineVersionsOfferedBySogo);
    // Negotiation takes the last supported entry, which must agree with the end of the filtered
    // list.
    EXPECT_EQ(caps->sessionEasProtocolVersion(), offered.last());
    EXPECT_EQ(engine->serverVersion(), u"14.1"_s);
    EXPECT_EQ(engine->serverTypeAsEnum(), 0u);

    // Wrong credentials: the transport's authentication failure, unchanged.
    ServerAccountInfo wrong(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                            u"wrong"_s);
    auto refused = ActiveSyncEngine::create(
        wrong, std::make_shared<DeviceProperties>(u"M"_s, u"M"_s, u"L"_s, u"en"_s, u"VQWRONG"_s), {}, {}, {},
        false);
    // A refused login gives no capabilities. The reason comes back through the error object, and
    // the check after this one needs it to be recognised as an authentication failure and not as
    // some other transport error.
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
    // The last entry of the list is handed over as the only version, so the search runs at 14.1.
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            kEngineVersionsOfferedBySogo.last(), caps->serverCaps()->supportedServerCommandString())));

    // The callbacks count up last, after they have stored reply or failure. The test thread waits
    // for the counter and reads the other two only then.
    std::atomic<int> outcomes{0};
    std::shared_ptr<GalResponse> reply;
    std::optional<fnd::Error> failure;
    auto search = std::make_shared<AsyncSearchGALRequest>(
        u"bob"_s, 0, 9, 0,
        [&](const auto&, const std::shared_ptr<Parser>& parsed) {
            // The cast leaves a null pointer if the parser is of another kind; the check on the
            // reply further down catches that.
            reply = std::dynamic_pointer_cast<GalResponse>(parsed);
            ++outcomes;
        },
        [&](const auto&, const fnd::Error& failed) {
            failure = failed;
            ++outcomes;
        });
    ASSERT_TRUE(engine->asyncSearchGal(search));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60));
    // The text after a check is evaluated only when the check fails, so the failure is
    // dereferenced only when there is one.
    ASSERT_FALSE(failure) << failure->description().toStdString();
    ASSERT_TRUE(reply);
    // Two states are reported: one for the whole command and one for the directory store that was
    // searched. Both must be 1, since a search can fail in the store although the command itself
    // was understood.
    EXPECT_EQ(reply->status(), 1);
    EXPECT_EQ(reply->storeStatus(), 1);
    QStringList addresses;
    for (const auto& result : reply->storeResults())
        if (const auto entry = std::dynamic_pointer_cast<GalSearchResult>(result))
            addresses.append(entry->emailAddress);
    EXPECT_TRUE(addresses.contains(u"bob@example.test"_s)) << addresses.join(u", "_s).toStdString();
    // The total counts all matches, while the request asks for entries 0 to 9 only, so it may be
    // larger than the number returned.
    EXPECT_GE(reply->storeTotal(), addresses.size());
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

// The steps build on each other and on one engine: the version decides how every command is
// written, FolderSync gives the Inbox, the first Sync gives the key from which changes count, and
// the mail sent after it is what Ping reports and the last Sync fetches. Steps that later ones
// need use ASSERT, so the test stops there.
TEST_P(SogoEngine, CommandsOfOneAccount) {
    const QString version = GetParam();
    QString digits = version;
    // The dot is removed for the device id: 14.1 gives VQSOGO141 and then the unique part.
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
            // The failure may come without an error object. The HTTP status then takes its place,
            // so that there is something to print in every case.
            provisionError = failure.value_or(fnd::Error(u"HTTP"_s, request->responseStatusCode()));
            ++provisionOutcomes;
        }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return provisionOutcomes > 0; }, 30));
    ASSERT_TRUE(policy) << provisionError->description().toStdString();
    EXPECT_EQ(policy->status(), 1);
    // The reply does hold a policy object; it is only the key in it that is empty.
    ASSERT_TRUE(policy->policy());
    EXPECT_TRUE(policy->policy()->policyKey().isEmpty());

    // Settings with the user information.
    SettingsRequest settings;
    // The flag is what makes this request ask for something; the reply is checked for its overall
    // status alone.
    settings.requestUserInformation = true;
    const auto settingsReply = engine->settingsCommand(settings, &error);
    ASSERT_TRUE(settingsReply) << error.description().toStdString();
    EXPECT_EQ(settingsReply->status(), 1);

    // FolderSync: the Inbox.
    const auto folders = engine->syncFolderList(FolderSyncRequest(), &error);
    ASSERT_TRUE(folders) << error.description().toStdString();
    ASSERT_EQ(folders->status(), 1);
    std::optional<ActiveSyncMailboxFolder> inbox;
    // The folder is kept as an object of its own because it carries the sync key through the rest
    // of the test. Filter "0" sets no age limit, so the first Sync goes through the whole Inbox.
    for (const auto& added : folders->foldersAdded()) {
        if (added->type == 2)
            inbox.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(),
                          u"0"_s, std::optional<qint64>(50));
    }
    ASSERT_TRUE(inbox) << "no Inbox in the folder list";
    EXPECT_EQ(inbox->collectionName(), u"Email"_s);

    // Sync of the Inbox up to now.
    syncAll(*engine, *inbox, &error);
    // An error would end the Sync loop early with a partial result, so it is ruled out before the
    // folder's state is used.
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    // The key must have left "0". Otherwise the mail sent below could not be told from mails that
    // were there before.
    ASSERT_NE(inbox->syncKey(), u"0"_s);

    // SendMail to the user's own address.
    const QString subject = u"Vesquor "_s + version + u" "_s + uniqueText();
    // The unique subject is how the mail is recognised later, as the mailbox also holds mails of
    // other runs and versions. The empty line after Content-Type ends the header.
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
    // A send can succeed without a reply object. If there is one, it must be a SendMailResponse
    // with status 1.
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
    // The Inbox must not be synced between the send and this Ping. A Sync would fetch the new mail
    // and move the key past it, and the Ping would then have no change to report.
    auto ping = std::make_shared<AsyncPingRequest>(
        std::vector<PingRequestFolder>{PingRequestFolder(inbox->serverId(), classForPing)}, 60,
        [&](const auto&, const std::shared_ptr<Parser>& reply) {
            pingReply = std::dynamic_pointer_cast<PingResponse>(reply);
            // Which queue runs the callback can only be asked inside it. The answer is stored and
            // checked later on the test thread.
            onPingQueue = engine->pingCallbackDispatchQueue()->isCurrent();
            ++pingOutcomes;
        },
        [&](const auto&, const fnd::Error& failure) {
            pingError = failure;
            ++pingOutcomes;
        });
    ASSERT_TRUE(engine->pingAsynchronous(ping));
    // The wait of 90 seconds is longer than the 60 given to the Ping, so a Ping that finds nothing
    // can still end by itself and show its status.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pingOutcomes.load() > 0; }, 90));
    ASSERT_FALSE(pingError) << pingError->description().toStdString();
    ASSERT_TRUE(pingReply);
    EXPECT_EQ(pingReply->status(), 2);
    EXPECT_TRUE(onPingQueue);

    // A later Sync finds the mail.
    QStringList subjects;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Each try runs a Sync of its own. The folder's key moves on every time, so a mail is
            // reported as added once, and the subjects have to be collected over all tries.
            subjects += syncAll(*engine, *inbox, &error);
            // An error also ends the wait, so that a broken connection does not use up the whole
            // minute; the two checks below tell the cases apart.
            return subjects.contains(subject) || !error.domain().isEmpty();
        },
        60));
    EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    EXPECT_TRUE(subjects.contains(subject)) << subjects.join(u" | "_s).toStdString();
}

// Protocol 2.5 mail: the server sends bodies and attachments on the Email page. A plain-text mail,
// an HTML mail longer than the truncation size and a mail with an attachment are sent to the user
// and synced at 2.5; the attachment is then fetched through GetAttachment with the reference the
// synced mail holds, and compared byte for byte with what was sent.
TEST(SogoServer, Protocol25MailBodiesAndAttachments) {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    auto engine = makeEngine(u"VQ25BODY"_s + uniqueText());
    ASSERT_TRUE(useVersion(*engine, u"2.5"_s));
    // Mails of the last day only: the shared mailbox keeps what every run sent.
    auto inbox = inboxOf(*engine, u"1"_s);
    ASSERT_TRUE(inbox) << "no Inbox in the folder list";

    // This server cuts a 2.5 body by the MIMETruncation of the folder options stored for the device
    // by a Sync that carried a body preference, which a 2.5 request never does; so the first Sync of
    // the folder goes at 12.1 with the truncation the 2.5 requests below ask for (4,096 bytes: code
    // 1), and the folder is synced at 2.5 from there.
    ASSERT_TRUE(useVersion(*engine, u"12.1"_s));
    fnd::Error error;
    const auto first = engine->syncFoldersWithSyncRequests(
        {std::make_shared<PlainTextTruncatedOptionsRequest>(inbox->syncRequestFolder())}, 60u, std::nullopt,
        &error);
    ASSERT_TRUE(first) << error.description().toStdString();
    const auto firstCollection = first->syncCollectionForFolderId(inbox->serverId());
    // Without a key from this reply the 2.5 requests could not continue the state that the 12.1
    // request set up.
    ASSERT_TRUE(firstCollection && !firstCollection->syncKey.isEmpty());
    // The key is carried over by hand because this Sync did not go through the helper that
    // normally stores it.
    inbox->setSyncKey(firstCollection->syncKey);
    ASSERT_TRUE(useVersion(*engine, u"2.5"_s));
    constexpr qint64 kTruncationSize = 4096;
    // This takes in what the mailbox already holds. The result is dropped; what counts is the new
    // key, after which only the mails sent below are new.
    syncAdded(*engine, *inbox, &error, kTruncationSize);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();

    const QString tag = uniqueText();
    const QString textSubject = u"Vesquor 2.5 text "_s + tag;
    const QString htmlSubject = u"Vesquor 2.5 html "_s + tag;
    const QString attachmentSubject = u"Vesquor 2.5 attachment "_s + tag;
    const QString text = u"First line of the plain body "_s + tag + u"\r\nSecond line"_s;
    QString html = u"<html><body>"_s;
    for (int paragraph = 0; paragraph < 300; ++paragraph)
        html += u"<p>Paragraph %1 of a long HTML body</p>\r\n"_s.arg(paragraph);
    html += u"</body></html>"_s;
    // The 300 paragraphs make 12,516 characters. Their bare text alone is over 9,000, so it is
    // still longer than 4,096 when the server has removed the tags, and the last paragraph surely
    // lies behind the cut.
    ASSERT_GT(html.size(), 2 * kTruncationSize);
    QByteArray attachment(30000, Qt::Uninitialized);
    // 131 is odd, so each run of 256 bytes holds every value once, and i / 256 shifts each run by
    // one: positions 0, 1 and 2 give 0, 131 and 6, while position 256 gives 1. A chunk that is
    // lost, repeated or moved changes the result.
    for (qsizetype i = 0; i < attachment.size(); ++i)
        attachment[i] = static_cast<char>((i * 131 + i / 256) & 0xFF); // every byte value, no pattern of 2^n
    const QString fileName = u"vesquor-"_s + tag + u".bin"_s;
    QString attachmentBase64;
    const QByteArray encoded = attachment.toBase64();
    // MIME allows at most 76 characters of base64 on a line. The 30,000 bytes become 40,000
    // characters, thus 526 full lines and a last one of 24, for which mid() returns just what is
    // left.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        attachmentBase64 += QString::fromLatin1(encoded.mid(at, 76)) + u"\r\n"_s;

    auto sent =
        sendToSelf(*engine, messageHead(textSubject, u"text/plain; charset=utf-8"_s) + u"\r\n"_s + text);
    ASSERT_FALSE(sent) << sent->description().toStdString();
    sent = sendToSelf(*engine, messageHead(htmlSubject, u"text/html; charset=utf-8"_s) + u"\r\n"_s + html);
    ASSERT_FALSE(sent) << sent->description().toStdString();
    // Every part starts with the boundary line, its own header and an empty line. The base64 text
    // already ends with a line break, so the closing boundary stands on a line of its own, as it
    // must.
    sent = sendToSelf(*engine, messageHead(attachmentSubject, u"multipart/mixed; boundary=\"vq-part\""_s) +
                                   u"\r\n--vq-part\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"_s +
                                   u"See the attachment.\r\n--vq-part\r\n"_s +
                                   u"Content-Type: application/octet-stream\r\n"_s +
                                   u"Content-Disposition: attachment; filename=\""_s + fileName +
                                   u"\"\r\n"_s + u"Content-Transfer-Encoding: base64\r\n\r\n"_s +
                                   attachmentBase64 + u"--vq-part--\r\n"_s);
    ASSERT_FALSE(sent) << sent->description().toStdString();

    // The three mails may arrive in any order and in different Syncs, so they are collected by
    // subject until all are there. Other mails that come in meanwhile end up in the map too and do
    // no harm.
    QMap<QString, std::shared_ptr<SyncApplicationData>> bySubject;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const auto& item : syncAdded(*engine, *inbox, &error, kTruncationSize))
                bySubject.insert(item->email->subject, item);
            const bool all = bySubject.contains(textSubject) && bySubject.contains(htmlSubject) &&
                             bySubject.contains(attachmentSubject);
            // An error ends the wait as well. The check after it has to come first, because the
            // lookups below assume that all three mails were found.
            return all || !error.domain().isEmpty();
        },
        60));
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();

    // The plain-text mail: its whole body, as plain text.
    const auto textItem = bySubject.value(textSubject);
    // Body and attachments are read from the same airSync object although 2.5 sends them on the
    // Email page, so code that shows a mail need not know the version.
    ASSERT_TRUE(textItem->airSync && textItem->airSync->body);
    EXPECT_EQ(textItem->airSync->body->type, 1);
    EXPECT_EQ(textItem->airSync->body->truncated, false);
    EXPECT_TRUE(textItem->airSync->body->data.toString().contains(u"First line of the plain body "_s + tag))
        << textItem->airSync->body->data.toString().toStdString();
    EXPECT_TRUE(textItem->airSync->attachments.isEmpty());

    // The HTML mail: the server's plain-text form of it, cut at the truncation size and marked so.
    const auto htmlItem = bySubject.value(htmlSubject);
    ASSERT_TRUE(htmlItem->airSync && htmlItem->airSync->body);
    const AirSyncBodyParser& htmlBody = *htmlItem->airSync->body;
    EXPECT_EQ(htmlBody.type, 1);
    EXPECT_EQ(htmlBody.truncated, true);
    const QString htmlText = htmlBody.data.toString();
    EXPECT_TRUE(htmlText.contains(u"Paragraph 0 of a long HTML body"_s)) << htmlText.toStdString();
    EXPECT_FALSE(htmlText.contains(u"Paragraph 299"_s));
    // The text is plain ASCII, so its number of characters can be compared with a limit given in
    // bytes.
    EXPECT_LE(htmlText.size(), kTruncationSize);

    // The mail with the attachment: its reference, name, size and method.
    const auto attachmentItem = bySubject.value(attachmentSubject);
    ASSERT_TRUE(attachmentItem->airSync);
    ASSERT_EQ(attachmentItem->airSync->attachments.size(), 1);
    const AirSyncAttachmentParser& stored = *attachmentItem->airSync->attachments[0];
    EXPECT_EQ(stored.displayName, fileName);
    EXPECT_EQ(stored.method, 1);
    // Only a lower bound is checked, as the size is an estimate and may include the encoding. A
    // missing size counts as 0 and fails.
    EXPECT_GE(stored.estimatedDataSize.value_or(0), attachment.size());
    // The download below has nothing but this reference to name the attachment.
    ASSERT_FALSE(stored.fileReference.isEmpty());
    ASSERT_TRUE(attachmentItem->airSync->body);
    EXPECT_TRUE(attachmentItem->airSync->body->data.toString().contains(u"See the attachment."_s));

    // GetAttachment (the road below 14.0) with the stored reference.
    std::mutex lock;
    QByteArray downloaded;
    QString contentType;
    std::atomic<int> outcomes{0};
    std::optional<fnd::Error> failure;
    // The four callbacks are, in order, for data, for the reply, for the end and for a failure.
    // Only the last two count as an outcome, so the test does not go on after the first chunk.
    auto download = std::make_shared<AsyncGetAttachmentRequest>(
        stored.fileReference, false,
        [&](const auto&, const QByteArray& chunk) {
            std::lock_guard guard(lock);
            // The data comes in pieces and is joined in the order of arrival.
            downloaded += chunk;
        },
        [&](const auto&, const std::shared_ptr<ItemOperationsResponse>& reply) {
            std::lock_guard guard(lock);
            // Each level of the reply can be missing. The content type then stays empty, and the
            // comparison below fails instead of a null pointer being followed.
            if (reply && reply->response() && !reply->response()->fetchItems().isEmpty() &&
                reply->response()->fetchItems()[0]->fetchProperties)
                contentType = reply->response()->fetchItems()[0]->fetchProperties->contentType;
        },
        [&](const auto&) { ++outcomes; },
        [&](const auto&, const fnd::Error& failed) {
            std::lock_guard guard(lock);
            failure = failed;
            ++outcomes;
        });
    const auto handle = engine->getAttachment(download, 60, &error);
    ASSERT_TRUE(handle) << error.description().toStdString();
    EXPECT_EQ(handle->operationName(), u"getAttachment"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60));
    // The lock is taken only after the wait. Held during it, it would block the callbacks, which
    // need it before they can report an outcome.
    std::lock_guard guard(lock);
    ASSERT_FALSE(failure) << failure->description().toStdString();
    EXPECT_EQ(contentType, u"application/octet-stream"_s);
    // The arrays are compared inside EXPECT_TRUE so that a failure prints the two sizes and not
    // 30,000 bytes of data.
    EXPECT_TRUE(downloaded == attachment)
        << downloaded.size() << " bytes downloaded, " << attachment.size() << " sent";
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

// A server with no answer for the recipients replies 200 with an empty body: a reply without
// responses, in both versions that send ResolveRecipients.
TEST(SogoServer, ResolveRecipientsOfAnUnknownAddressHasNoRecipients) {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    for (const QString& version : {u"14.0"_s, u"14.1"_s}) {
        SCOPED_TRACE(version.toStdString());
        // Each version gets a new engine with a device id of its own, so the second round takes
        // over nothing from the first.
        auto engine = makeEngine(u"VQRESOLVE"_s + uniqueText());
        ASSERT_TRUE(useVersion(*engine, version));
        std::atomic<int> outcomes{0};
        std::shared_ptr<Parser> reply;
        std::optional<fnd::Error> failure;
        // The random part makes sure that no such user exists on the server.
        const auto request = AsyncResolveRecipientsRequest::createForCertLookup(
            {u"nobody-"_s + uniqueText() + u"@example.test"_s}, 2, 5,
            [&](const auto&, const std::shared_ptr<Parser>& parsed) {
                reply = parsed;
                ++outcomes;
            },
            [&](const auto&, const fnd::Error& failed) {
                failure = failed;
                ++outcomes;
            });
        ASSERT_TRUE(engine->resolveRecipientsAsynchronous(request));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60));
        ASSERT_FALSE(failure) << failure->description().toStdString();
        // The empty body must still arrive as a reply object of the right type. The caller can
        // then go through its responses without treating this case separately.
        const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
        ASSERT_TRUE(resolved);
        EXPECT_TRUE(resolved->responses().isEmpty());
    }
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

// GoogleTest allows only letters, digits and underscores in these names, so 14.1 becomes V14_1.
INSTANTIATE_TEST_SUITE_P(Versions, SogoEngine, ::testing::ValuesIn(kEngineVersionsOfferedBySogo),
                         [](const auto& versionInfo) {
                             QString name = u"V"_s + versionInfo.param;
                             return name.replace(u'.', u'_').toStdString();
                         });

} // namespace sogo_engine_test
