// Our writer's messages through the real ActiveSync server: sent by SendMail to the user's own
// address, found again by a Sync of the Inbox with MIME bodies, parsed back and compared, and stored
// as messages of the local store. The server rewrites From to the account's identity.
#include "OpenSslPki.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/MessageSecurityServices.h"
#include "mime/RFC822Parser.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "smime/SMimeCertsManager.h"
#include "smime/SMimeEngine.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace sogo_mail_test {

using namespace Qt::StringLiterals;

namespace {

constexpr double kVersion = 14.1;

// A Sync of one mail folder that asks for MIME bodies (MIMESupport 2, body type 4) and deletes the
// given items for good.
class MimeSyncRequest : public SyncRequestProtocol {
public:
    // An empty `deletes` list makes this a plain fetch. A filled one holds the server ids of
    // items, as they came in earlier Adds of the same folder. The folder is copied in with its
    // current sync key, so a request built before a round does not follow a key that the round
    // brings.
    MimeSyncRequest(SyncRequestFolder folder, QStringList deletes)
        : folder_(std::move(folder))
        , deletes_(std::move(deletes)) {}
    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }
    // Equals the number of Delete commands that serializeCollectionForVersion() writes, one for
    // each id, so the count and the request body agree.
    quint64 clientChangeCount() const override { return static_cast<quint64>(deletes_.size()); }
    // Writes a complete document: Sync, Collections and the one Collection between them. done()
    // has to come before the buffer is read, because it ends the document.
    QByteArray serializeRequest(double version) const override {
        Serializer serializer;
        serializer.startTag(astag::SyncSync);
        serializer.startTag(astag::SyncCollections);
        serializeCollectionForVersion(serializer, version);
        serializer.endTag();
        serializer.endTag();
        serializer.done();
        return serializer.getDataBuffer();
    }
    // Delegates to the same code that serializeRequest() uses, so the collection looks the same
    // whether it is sent alone or placed in a request that somebody else builds.
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override {
        serializeCollectionForVersion(serializer, version);
    }
    // The order of the elements matters: the protocol's schema expects SyncKey and CollectionId
    // first, then the settings, then Options, and Commands last. The version argument is ignored,
    // so the output is the same for any version.
    void serializeCollectionForVersion(Serializer& s, double) const override {
        s.startTag(astag::SyncCollection);
        s.serializeStringWithTag(folder_.syncKey, astag::SyncSyncKey);
        s.serializeStringWithTag(folder_.serverId, astag::SyncCollectionId);
        // With 0 the server removes the items for good. With 1 it would move them to Deleted
        // Items, and test mail would pile up there.
        s.serializeStringWithTag(u"0"_s, astag::SyncDeletesAsMoves);
        s.addEmptyTag(astag::SyncGetChanges);
        // At most five changes come in one reply; the server reports the rest as more available.
        // With twelve new items, three rounds are needed: 5, 5 and 2. Whoever uses this request
        // must therefore loop on the `more` result of syncOnce().
        s.serializeIntWithTag(5, astag::SyncWindowSize);
        s.startTag(astag::SyncOptions);
        // Filter type 0 sets no age limit, so items are not left out because of their date.
        s.serializeStringWithTag(u"0"_s, astag::SyncFilterType);
        s.serializeStringWithTag(u"2"_s, astag::SyncMIMESupport);
        // No truncation size is given with the body type, so whole messages are asked for. The
        // tests compare hashes of attachments, and a shortened body would break them.
        s.startTag(astag::BaseBodyPreference);
        s.serializeStringWithTag(u"4"_s, astag::BaseType);
        s.endTag();
        s.endTag();
        // The Commands element is written only when it has content, so a plain fetch carries no
        // empty container.
        if (!deletes_.isEmpty()) {
            s.startTag(astag::SyncCommands);
            for (const QString& id : deletes_) {
                s.startTag(astag::SyncDelete);
                s.serializeStringWithTag(id, astag::SyncServerId);
                s.endTag();
            }
            s.endTag();
        }
        s.endTag();
    }

private:
    SyncRequestFolder folder_;
    QStringList deletes_;
};

// The device id ends in eight characters of a fresh UUID, so each engine appears to the server as
// a new device. ActiveSync keeps its sync state per device, so a run starts from the beginning and
// does not inherit the keys of an earlier one.
std::shared_ptr<ActiveSyncEngine> makeEngine() {
    ServerAccountInfo info(u"127.0.0.1"_s, {}, u"http"_s, sogo::kHttpPort, false, sogo::kUser, {},
                           sogo::kPassword);
    auto device = std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s, u"Linux"_s, u"en"_s,
                                                     u"VQMAIL"_s + fnd::createUuidString().left(8));
    return ActiveSyncEngine::create(info, device, {}, {}, {}, false);
}

// One Sync round; the Adds it brings. `error` is set on failure. The real server answers a Sync of
// the shared Inbox with HTTP 501 now and then while other binaries deliver to it (seen in
// whole-suite runs); the same request a moment later is answered: it is made again a second later,
// at most three times in all.
std::vector<SyncCommandAdd> syncOnce(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& folder,
                                     std::shared_ptr<const SyncRequestProtocol> request, bool* more,
                                     fnd::Error* error) {
    *more = false;
    std::shared_ptr<SyncResponse> reply;
    // Each attempt starts with a cleared error, so a failure that a later attempt overcomes is not
    // reported. After the third attempt the loop ends without a pause, which makes two seconds of
    // waiting at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        *error = fnd::Error();
        // The same request object can be sent again because the folder's sync key moves on only
        // after the loop, once a reply has been accepted.
        reply = engine.syncFoldersWithSyncRequests({request}, 120u, std::nullopt, error);
        // Success and all errors other than an invalid response leave the loop at once; repeating
        // those would only delay the report.
        if (!ErrorEasErrors::isActiveSyncInvalidResponseError(*error) || attempt == 3)
            break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::vector<SyncCommandAdd> adds;
    // An empty error domain means no error, here and in the rest of the tests. The sync key is
    // left as it was, so the caller can ask again from the same point.
    if (!error->domain().isEmpty() || !reply)
        return adds; // no reply: nothing changed
    const auto collection = reply->syncCollectionForFolderId(folder.serverId());
    if (!collection)
        return adds;
    // The next request must carry the key from this reply; with the old one the server would take
    // the reply as lost and send the same changes again. An empty key is not stored, since it
    // would wipe out the valid one.
    if (!collection->syncKey.isEmpty())
        folder.setSyncKey(collection->syncKey);
    *more = collection->moreAvailable;
    // Changes and deletions in the reply are dropped here, although the new key already covers
    // them. The tests look for new messages only.
    if (collection->commands)
        adds = collection->commands->addedCommands();
    return adds;
}

// Waits (by Ping) until the Inbox changes or the heartbeat passes.
void waitForChange(ActiveSyncEngine& engine, const ActiveSyncMailboxFolder& inbox) {
    // Counts both outcomes, success and failure. A failed Ping simply ends the wait, and the
    // caller's next Sync shows whether something is really wrong. The counter is atomic because
    // the callbacks may run on a different thread from the one that polls it.
    std::atomic<int> outcomes{0};
    auto ping = std::make_shared<AsyncPingRequest>(
        std::vector<PingRequestFolder>{PingRequestFolder(inbox.serverId(), inbox.collectionName())}, 30,
        [&](const auto&, const std::shared_ptr<Parser>&) { ++outcomes; },
        [&](const auto&, const fnd::Error&) { ++outcomes; });
    // The wait of 60 is longer than the heartbeat of 30, so a Ping without news normally ends by
    // the server's own answer. If the Ping cannot be started, the function returns at once.
    if (engine.pingAsynchronous(ping))
        testsupport::waitUntil([&] { return outcomes.load() > 0; }, 60);
}

QString sha256Of(const QByteArray& data) {
    return fnd::sha256Hex(data);
}

// Versions, capabilities and the Inbox, caught up with what it holds already.
std::optional<ActiveSyncMailboxFolder> connectInbox(ActiveSyncEngine& engine, fnd::Error* error) {
    // The capabilities come first because the next step takes the server's command list from them.
    // An empty result means that this step or the folder list failed, or that the list holds no
    // Inbox; in the last case `error` can be empty.
    const auto caps = engine.getSessionCapabilities(false, error);
    if (!caps)
        return std::nullopt;
    // The protocol version is pinned to 14.1 whatever versions the server offers, while the
    // supported commands are the server's own.
    engine.setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            u"14.1"_s, caps->serverCaps()->supportedServerCommandString()));
    const auto folders = engine.syncFolderList(FolderSyncRequest(), error);
    if (!folders)
        return std::nullopt;
    std::optional<ActiveSyncMailboxFolder> inbox;
    for (const auto& added : folders->foldersAdded()) {
        // Folder type 2 is the protocol's default Inbox, so the search does not depend on a
        // display name, which may be localized. The sync key "0" starts a new sync relationship
        // for the folder.
        if (added->type == 2)
            inbox.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(),
                          u"0"_s, std::optional<qint64>(50));
    }
    // A Sync with key "0" brings a first key and no items, so round 0 must not end the loop even
    // though `more` is false. From round 1 on, `more` being false means that the folder is caught
    // up. The limit of 200 keeps a server that always announces more from holding the test
    // forever.
    for (int round = 0; inbox && round < 200; ++round) {
        auto request =
            std::make_shared<EmailSyncRequest>(inbox->syncRequestFolder(), EmailFolderClientChanges());
        request->setTruncationSize(256);
        bool more = false;
        syncOnce(engine, *inbox, request, &more, error);
        // An error ends the loop, but the Inbox is still returned. Callers have to check both the
        // result and `error`.
        if (!error->domain().isEmpty() || (!more && round > 0))
            break;
    }
    return inbox;
}

// Sends the text by SendMail; the failure, if any.
std::optional<fnd::Error> sendText(ActiveSyncEngine& engine, const QString& text) {
    auto sendMail =
        std::make_shared<AsyncSendMailRequest>(text, 0, QString(), QString(), QString(),
                                               u"VQ"_s + fnd::createUuidString().left(12), QString(), false);
    // The failure callback stores the error before it raises the counter. Once the wait sees a
    // count above zero, `sendError` is complete and can be read without a lock.
    std::atomic<int> outcomes{0};
    std::optional<fnd::Error> sendError;
    sendMail->setSuccessCallback([&](const auto&, const std::shared_ptr<Parser>&) { ++outcomes; });
    sendMail->setFailureCallback([&](const auto&, const fnd::Error& failure) {
        sendError = failure;
        ++outcomes;
    });
    // The domain "test" marks failures of the test's own waiting, as opposed to those of the
    // engine: code 1 means the request was not started, code 2 that no answer came within 120
    // seconds.
    if (!engine.sendMailAsynchronous(sendMail, 120))
        return fnd::Error(u"test"_s, 1);
    if (!testsupport::waitUntil([&] { return outcomes.load() > 0; }, 120))
        return fnd::Error(u"test"_s, 2);
    return sendError;
}

// Syncs with MIME bodies until every subject has come back (or the time is up).
std::map<QString, SyncCommandAdd> syncUntilBack(ActiveSyncEngine& engine, ActiveSyncMailboxFolder& inbox,
                                                const QStringList& subjects, fnd::Error* error) {
    // Keyed by subject, so a message that arrives twice counts once. The subjects must therefore
    // differ from each other and from those of earlier runs, which is why the tests append a
    // random run id.
    std::map<QString, SyncCommandAdd> found;
    const double deadline = testsupport::loadScaledTimeout(180);
    const fnd::Date start = fnd::Date::now();
    while (found.size() < static_cast<size_t>(subjects.size()) &&
           fnd::Date::now().timeIntervalSinceDate(start) < deadline) {
        bool more = false;
        // A new request is built in each round because the sync key has moved on since the last
        // one.
        const auto adds = syncOnce(
            engine, inbox, std::make_shared<MimeSyncRequest>(inbox.syncRequestFolder(), QStringList()), &more,
            error);
        // What was found so far is returned together with the error, so callers look at `error`
        // before they count the results.
        if (!error->domain().isEmpty())
            break;
        // The Inbox is shared, so mail of other senders can turn up here. It is passed over, and
        // the advanced key keeps it from coming again.
        for (const auto& add : adds) {
            if (add.applicationData && add.applicationData->email &&
                subjects.contains(add.applicationData->email->subject))
                found[add.applicationData->email->subject] = add;
        }
        // The Ping is used only when the server has nothing more to hand out. While `more` is true
        // the next Sync follows directly, since a wait would hold up items that are already there.
        if (!more && found.size() < static_cast<size_t>(subjects.size()))
            waitForChange(engine, inbox);
    }
    return found;
}

} // namespace

// Gives each test a message store of its own in a temporary directory, installed as the shared
// instance, and pretends that the network is reachable over WiFi. Both are process-wide settings,
// so TearDown() has to undo them or they would leak into the next test.
class SogoMail : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
    }
    // The shared instance is cleared before the fixture lets go of its own reference, so no test
    // that follows can reach a store whose directory is about to be deleted.
    void TearDown() override {
        StoreStack::setSharedInstance(nullptr);
        stack_.reset();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    // Declared before `stack_`, so the directory is destroyed after it and the store's files do
    // not vanish under an open store. `files_` keeps the attachment sources apart from the store.
    QTemporaryDir documents_;
    QTemporaryDir files_;
    std::shared_ptr<StoreStack> stack_;
};

TEST_F(SogoMail, OurMessagesComeBackThroughTheServerAndAreStored) {
    auto engine = makeEngine();
    fnd::Error error;
    // Does the same steps as connectInbox(), but with an assertion after each, so a failure names
    // the step that broke.
    const auto caps = engine->getSessionCapabilities(false, &error);
    ASSERT_TRUE(caps) << error.description().toStdString();
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            u"14.1"_s, caps->serverCaps()->supportedServerCommandString())));
    const auto folders = engine->syncFolderList(FolderSyncRequest(), &error);
    ASSERT_TRUE(folders) << error.description().toStdString();
    std::optional<ActiveSyncMailboxFolder> inbox;
    for (const auto& added : folders->foldersAdded()) {
        if (added->type == 2)
            inbox.emplace(added->serverId, added->parentId, added->displayName, added->type, QString(),
                          u"0"_s, std::optional<qint64>(50));
    }
    ASSERT_TRUE(inbox) << "no Inbox in the folder list";

    // Catch up with what the Inbox holds already (small HTML bodies), so that later Syncs bring only
    // new mail.
    for (int round = 0; round < 200; ++round) {
        auto request =
            std::make_shared<EmailSyncRequest>(inbox->syncRequestFolder(), EmailFolderClientChanges());
        request->setTruncationSize(256);
        bool more = false;
        syncOnce(*engine, *inbox, request, &more, &error);
        ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
        // The first round only fetches a sync key and shows no items, so it cannot prove that the
        // Inbox is caught up.
        if (!more && round > 0)
            break;
    }

    // The messages: HTML with an inline picture and non-ASCII names; and a 5 MB attachment.
    const QString run = fnd::createUuidString().left(8);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    const QString picturePath = files_.filePath(u"bild.png"_s);
    ASSERT_TRUE(picture.save(picturePath, "PNG"));
    // The buffer may start uninitialized because the loop below sets each of its bytes.
    QByteArray big(5 * 1024 * 1024, Qt::Uninitialized);
    // A repeatable pattern instead of one repeated byte, so that lost, doubled or shifted pieces
    // change the hash. Byte 0 is 0; for byte 1, 2654435761 >> 13 is 324027, whose low eight bits
    // are 187.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const QString bigPath = files_.filePath(u"big.bin"_s);
    ASSERT_TRUE(fnd::FileManager::writeData(bigPath, big));

    // `html` must come back character for character. `text` serves twice: it is the plain part
    // that is written and the preview expected from the stored message. The hashes are found by
    // attachment name.
    struct Sent {
        QString subject;
        QString html;
        QString text;
        QList<Rfc822Attachment> attachments;
        std::map<QString, QString> sha256ByName;
    };
    // The size is read from disk, so the file must already be written when this is called.
    const auto attachment = [](const QString& path, const QString& name, const QString& type, bool isInline,
                               const QString& cid) {
        Rfc822Attachment a;
        a.filePath = path;
        a.fileName = name;
        a.mimeType = type;
        a.isInline = isInline;
        a.contentId = cid;
        a.size = static_cast<quint64>(QFileInfo(path).size());
        return a;
    };
    // The picture's hash is taken from the saved file, because those bytes are what is attached,
    // not the pixels of the QImage.
    QFile pictureFile(picturePath);
    ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
    const QByteArray pictureBytes = pictureFile.readAll();
    // The content id "bild@vesquor" has to match the cid in the HTML, since that is how the
    // picture is tied to its place in the text. The names and subjects with umlauts and Japanese
    // characters exercise the header encoding in both directions.
    std::vector<Sent> sent = {
        {u"Vesquor MIME \u00DCbersicht \u65E5\u672C "_s + run,
         u"<html><body><p>Gr\u00FC\u00DFe <img src=\"cid:bild@vesquor\"> aus K\u00F6ln</p></body></html>"_s,
         u"Gr\u00FC\u00DFe aus K\u00F6ln"_s,
         {attachment(picturePath, u"Bild \u00FC.png"_s, u"image/png"_s, true, u"bild@vesquor"_s)},
         {{u"Bild \u00FC.png"_s, sha256Of(pictureBytes)}}},
        {u"Vesquor MIME big "_s + run,
         u"<p>Five megabytes attached.</p>"_s,
         u"Five megabytes attached."_s,
         {attachment(bigPath, u"gro\u00DFe Datei.bin"_s, u"application/octet-stream"_s, false, QString())},
         {{u"gro\u00DFe Datei.bin"_s, sha256Of(big)}}},
    };
    for (const Sent& s : sent) {
        Rfc822Message message(
            fnd::Date::now(), s.subject, Address(sogo::kAddress, u"J\u00FCrgen \u00D6stlund"_s),
            {Address(sogo::kAddress, u"\u00C5sa Tester"_s)}, {}, {}, Rfc822Body(s.html, s.text, QString()));
        message.attachments = s.attachments;
        const auto text = message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
        ASSERT_TRUE(text) << error.description().toStdString();
        // Sends as sendText() does, but keeps the reply so that its status can be looked at.
        auto sendMail = std::make_shared<AsyncSendMailRequest>(*text, 0, QString(), QString(), QString(),
                                                               u"VQ"_s + fnd::createUuidString().left(12),
                                                               QString(), false);
        std::atomic<int> outcomes{0};
        std::optional<fnd::Error> sendError;
        std::shared_ptr<Parser> sendReply;
        sendMail->setSuccessCallback([&](const auto&, const std::shared_ptr<Parser>& reply) {
            sendReply = reply;
            ++outcomes;
        });
        sendMail->setFailureCallback([&](const auto&, const fnd::Error& failure) {
            sendError = failure;
            ++outcomes;
        });
        ASSERT_TRUE(engine->sendMailAsynchronous(sendMail, 120));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.load() > 0; }, 120));
        ASSERT_FALSE(sendError) << sendError->description().toStdString();
        // ActiveSync answers a successful SendMail with an empty body, so a missing reply is
        // normal and the cast then yields null. If a response was parsed, its status must be 1,
        // the protocol's success.
        if (const auto response = std::dynamic_pointer_cast<SendMailResponse>(sendReply)) {
            EXPECT_EQ(response->status(), 1);
        }
    }

    // Sync with MIME bodies until both are back.
    std::map<QString, SyncCommandAdd> found;
    const double deadline = testsupport::loadScaledTimeout(180);
    const fnd::Date start = fnd::Date::now();
    while (found.size() < sent.size() && fnd::Date::now().timeIntervalSinceDate(start) < deadline) {
        bool more = false;
        const auto adds = syncOnce(
            *engine, *inbox, std::make_shared<MimeSyncRequest>(inbox->syncRequestFolder(), QStringList()),
            &more, &error);
        ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
        for (const auto& add : adds) {
            if (!add.applicationData || !add.applicationData->email)
                continue;
            for (const Sent& s : sent) {
                if (add.applicationData->email->subject == s.subject)
                    found[s.subject] = add;
            }
        }
        // Sleeping in a Ping is right only when the server has no more items waiting; otherwise
        // the next Sync is made straight away.
        if (!more && found.size() < sent.size())
            waitForChange(*engine, *inbox);
    }
    ASSERT_EQ(found.size(), sent.size()) << "the sent messages did not come back";

    // Stored through the mail model.
    const auto context = stack_->managedObjectContext();
    auto account = TKExchangeAccount::createAccountWithHostname(
        u"127.0.0.1"_s, u"http"_s, static_cast<qint32>(sogo::kHttpPort), sogo::kUser, QString(), QString(),
        false, context);
    account->setPrimarySMTPAddress(sogo::kAddress);
    const auto inboxFolder = Folder::createFolderWithDisplayName(
        inbox->displayName(), inbox->serverId(), u"0"_s, FolderTypeInbox, inbox->syncKey(), account);
    // The account and the folder are saved before the first message is attached to them.
    ASSERT_TRUE(context->save());
    QStringList serverIds;
    for (const Sent& s : sent) {
        const SyncCommandAdd& add = found.at(s.subject);
        // The ids are kept for the closing Sync, which deletes these messages on the server.
        serverIds.append(add.serverId);
        const auto& body = add.applicationData->airSync ? add.applicationData->airSync->body : nullptr;
        ASSERT_TRUE(body) << "no body for " << s.subject.toStdString();
        // Confirms that the server really sent MIME. With another body type the parser checks
        // below would fail for a misleading reason.
        EXPECT_EQ(body->type, std::optional<qint64>(4));

        // Parsed back as it was written.
        RFC822Parser parser(body->data);
        EXPECT_EQ(parser.subject(), s.subject);
        // Only the address is compared, because the display name given when sending does not
        // survive the server's rewriting. The recipient keeps its name, so that one is checked
        // with its non-ASCII letter.
        EXPECT_TRUE(parser.from().contains(sogo::kAddress)) << parser.from().toStdString();
        EXPECT_TRUE(parser.to().contains(u"\u00C5sa Tester"_s)) << parser.to().toStdString();
        QString html;
        QList<MimeAttachment> attachments;
        parser.extractText(nullptr, &html, &attachments);
        EXPECT_EQ(html, s.html);
        // An assertion, not an expectation, since the lines below read element 0.
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0].fileName, s.attachments[0].fileName);
        EXPECT_EQ(attachments[0].isInline, s.attachments[0].isInline);
        EXPECT_EQ(sha256Of(attachments[0].data), s.sha256ByName.at(s.attachments[0].fileName));

        // And stored.
        const auto message = MessageItem::createMessageFromActiveSyncAddCommand(add, inboxFolder);
        ASSERT_TRUE(message);
        ASSERT_TRUE(context->save());
        EXPECT_EQ(message->itemId(), add.serverId);
        EXPECT_EQ(message->subject(), s.subject);
        EXPECT_EQ(message->from()->emailAddress(), sogo::kAddress);
        ASSERT_EQ(message->toRecipients().size(), 1u);
        EXPECT_EQ(message->toRecipients().front()->displayName(), u"\u00C5sa Tester"_s);
        // The message travels as MIME, but the model stores the HTML part as its body and keeps
        // the raw MIME text beside it.
        EXPECT_EQ(message->itemBody()->bodyTypeValue(), BodyTypeHtml);
        EXPECT_EQ(message->itemBody()->body(), s.html);
        EXPECT_FALSE(message->itemBody()->mimeBody().isEmpty());
        // For the first message this is the greeting without any trace of the inline picture.
        EXPECT_EQ(message->preview(), s.text);
        ASSERT_EQ(message->fileAttachments().size(), 1u);
        const auto stored = message->fileAttachments().front();
        EXPECT_EQ(stored->displayName(), s.attachments[0].fileName);
        EXPECT_EQ(stored->isInlineValue(), s.attachments[0].isInline);
        EXPECT_EQ(stored->contentId(), s.attachments[0].contentId);
        // The attachment's bytes arrived inside the MIME body, so it counts as downloaded although
        // the test never fetched it.
        EXPECT_TRUE(stored->downloadDidCompleteSucessfullyValue());
        EXPECT_EQ(stored->sha256(), s.sha256ByName.at(s.attachments[0].fileName));
        // The recorded hash was checked above; this one is computed from the stored file, so a
        // correct record over damaged data would still be noticed.
        EXPECT_EQ(sha256Of(stored->getFileData()), stored->sha256());
        // An inline picture does not count as an attachment: false is expected for the first
        // message and true for the big one.
        EXPECT_EQ(message->hasAttachment(), !s.attachments[0].isInline);
    }

    // Clean up the server's mailbox: the test's messages go for good.
    bool more = false;
    // The delete request needs the newest sync key, which syncOnce() has kept in `inbox`. It also
    // asks for changes, and any new items it brings are ignored.
    syncOnce(*engine, *inbox, std::make_shared<MimeSyncRequest>(inbox->syncRequestFolder(), serverIds), &more,
             &error);
    EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
}

// Signed, encrypted, and signed-and-encrypted messages of our writer, signed and encrypted with a
// certificate for the user's own address issued at test time, sent to that address, found by a Sync
// with MIME bodies and processed by the mail model with the account's certificate: state, signer and
// trust as sent.
TEST_F(SogoMail, SMimeMessagesRoundTripThroughTheServer) {
    // The order matters: the certificate must be issued before its container is read, and the test
    // anchors must be in place before a signer's trust is judged.
    opensslpeer::issueLeaf(u"sogo-user"_s, sogo::kAddress);
    opensslpeer::trustTestAnchors();
    installMessageSecurityServices();
    // Certificates cached earlier in the same process must not be used in place of the new ones.
    SMimeCertsManager::sharedInstance().clearCache();
    const QByteArray container = opensslpeer::read(u"sogo-user.p12"_s);
    // One container serves both purposes, but certificates are kept per operation, so it has to be
    // registered once for signing and once for encryption.
    SMimeCertsManager::setCertData(container, SMimeOperationSigning, sogo::kAddress, u"secret"_s,
                                   u"sogo-user.p12"_s);
    SMimeCertsManager::setCertData(container, SMimeOperationEncryption, sogo::kAddress, u"secret"_s,
                                   u"sogo-user.p12"_s);

    auto engine = makeEngine();
    fnd::Error error;
    auto inbox = connectInbox(*engine, &error);
    ASSERT_TRUE(inbox) << error.description().toStdString();
    // connectInbox() returns the Inbox even if catching up failed, so the error is checked
    // separately.
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();

    struct Sent {
        QString subject;
        bool sign;
        bool encrypt;
        qint32 mimeState; // 9 + the combined crypto state
    };
    const QString run = fnd::createUuidString().left(8);
    // The last number follows the sum named above: 9 + 2 = 11 for signed, 9 + 3 = 12 for encrypted
    // and 9 + 4 = 13 for both.
    const std::vector<Sent> sent = {
        {u"Vesquor S/MIME signed "_s + run, true, false, 11},
        {u"Vesquor S/MIME encrypted "_s + run, false, true, 12},
        {u"Vesquor S/MIME signed and encrypted "_s + run, true, true, 13},
    };
    const QString html = u"<p>Vertraulich: Gr\u00FC\u00DFe</p>"_s;
    QStringList subjects;
    for (const Sent& s : sent) {
        Rfc822Message message(fnd::Date::now(), s.subject, Address(sogo::kAddress, u"Tester"_s),
                              {Address(sogo::kAddress, u"Tester"_s)}, {}, {},
                              Rfc822Body(html, u"Vertraulich"_s, QString()));
        // The signer and the encrypter are set only where the case asks for them; for the signed
        // message, for instance, the encrypter stays empty.
        auto operation = std::make_shared<SMimeOperationData>();
        operation->sMimeCertVerificationType = 1;
        if (s.sign)
            operation->signer = SMimeEngine::withSoftwareKeys(container, u"secret"_s);
        // Sender and recipient are the same address here, so the private key in the account's own
        // container can open what is encrypted to this certificate.
        if (s.encrypt)
            operation->encrypter = SMimeEngine::withPublicKeysFromPKI({opensslpeer::der(u"sogo-user.pem"_s)},
                                                                      container, u"secret"_s);
        // Must be set before the message is turned into text, since signing and encrypting are
        // part of that step.
        message.sMimeOperationData = operation;
        const auto text = message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
        ASSERT_TRUE(text) << error.description().toStdString();
        const auto failure = sendText(*engine, *text);
        ASSERT_FALSE(failure) << failure->description().toStdString();
        subjects.append(s.subject);
    }
    auto found = syncUntilBack(*engine, *inbox, subjects, &error);
    ASSERT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
    ASSERT_EQ(found.size(), sent.size()) << "the sent messages did not come back";

    const auto context = stack_->managedObjectContext();
    auto account = TKExchangeAccount::createAccountWithHostname(
        u"127.0.0.1"_s, u"http"_s, static_cast<qint32>(sogo::kHttpPort), sogo::kUser, QString(), QString(),
        false, context);
    account->setPrimarySMTPAddress(sogo::kAddress);
    const auto inboxFolder = Folder::createFolderWithDisplayName(
        inbox->displayName(), inbox->serverId(), u"0"_s, FolderTypeInbox, inbox->syncKey(), account);
    ASSERT_TRUE(context->save());
    QStringList serverIds;
    for (const Sent& s : sent) {
        const SyncCommandAdd& add = found.at(s.subject);
        serverIds.append(add.serverId);
        const auto message = MessageItem::createMessageFromActiveSyncAddCommand(add, inboxFolder);
        ASSERT_TRUE(message);
        ASSERT_TRUE(context->save());
        // Storing the message does not open it. It is only marked, and the explicit call below
        // does the work.
        EXPECT_TRUE(message->needsSMimeProcessing()) << s.subject.toStdString();
        // Empty means that the callback has not run yet, which keeps a reported failure apart from
        // a missing answer.
        std::optional<bool> outcome;
        MailModelServices::sMime().processMimeMessage(message, true,
                                                      [&](bool succeeded) { outcome = succeeded; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, 60));
        EXPECT_TRUE(*outcome) << s.subject.toStdString();
        EXPECT_EQ(message->mimeStateValue(), s.mimeState) << s.subject.toStdString();
        // The sent body was written as HTML and then signed or encrypted, so finding its text here
        // shows that the message was really unpacked and, where needed, decrypted.
        EXPECT_TRUE(message->itemBody()->body().contains(u"Vertraulich: Gr\u00FC\u00DFe"_s))
            << message->itemBody()->body().left(400).toStdString();
        const auto info = SMimeMessageService::certificateInfo(*message);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->isSigned(), s.sign);
        EXPECT_EQ(info->isEncrypted(), s.encrypt);
        // An encrypted message without a signature has no signer to check. For the others, the
        // trust result rests on the anchors installed at the start of the test.
        if (s.sign) {
            ASSERT_EQ(info->signingCertificates.size(), 1u);
            EXPECT_TRUE(info->signingCertificates[0]->subjectEmailMatchesEmailAddress(sogo::kAddress));
            EXPECT_TRUE(info->isCertTrusted())
                << (info->error() ? info->error()->description().toStdString() : std::string());
        }
    }
    // The services and the stored certificates are shared by the whole process. They are removed
    // so that later tests do not find S/MIME set up.
    MailModelServices::setSMime(nullptr);
    MailModelServices::setRightsManagement(nullptr);
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationSigning);
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationEncryption);

    bool more = false;
    syncOnce(*engine, *inbox, std::make_shared<MimeSyncRequest>(inbox->syncRequestFolder(), serverIds), &more,
             &error);
    EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
}

} // namespace sogo_mail_test
