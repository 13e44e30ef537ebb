// The outbox against the real ActiveSync server (SOGo on loopback), once for each protocol version
// it offers, on an account made by the set-up: a new message to the own address and to bob; a smart
// reply to and a smart forward of a mail bob sent with attachments (python3's smtplib); each found
// again by a Sync of the Inbox and of Sent Items, and bob's copies read over IMAP and parsed with
// python3's email package (bodies, recipients, the forwarded attachments byte for byte). Below 14.0
// the smart reply and forward name the mail they answer in the URL, with the server's folder id as
// the server gave it.
#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/services/SendMailService.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Codec.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace outbox_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kPeerScript = QStringLiteral(VESQUOR_SERVICES_PEER_SCRIPT);

QByteArray peerTool(const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, kPeerScript} + arguments, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "outbox_peer.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

// One attachment as python3's email package read it: name -> SHA-256.
QMap<QString, QString> attachmentDigests(const QJsonArray& attachments) {
    QMap<QString, QString> digests;
    for (const auto& value : attachments)
        digests.insert(value[u"filename"_s].toString(), value[u"sha256"_s].toString());
    return digests;
}

QStringList strings(const QJsonArray& array) {
    QStringList list;
    for (const auto& value : array)
        list << value.toString().toLower();
    return list;
}

} // namespace

class OutboxSogo : public setuptestsupport::SetupTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        SendMailService::resetSharedInstanceForTesting();
        service = SendMailService::sharedInstance();
        service->setProtectedDataAvailable(true);
    }
    void TearDown() override {
        SendMailService::resetSharedInstanceForTesting();
        if (!tag.isEmpty() && qEnvironmentVariableIsEmpty("VESQUOR_KEEP_TEST_MAIL"))
            peerTool({u"purge"_s, tag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        setuptestsupport::SetupTest::TearDown();
    }

    // The account made by the set-up, its engine rebuilt with only `version` stored as supported,
    // and its folders from a FolderSync.
    void setUpAccount(const QString& version) {
        accountId = setuptestsupport::makeSogoAccountAtVersion(
            version, [&](TKExchangeAccount& account) { account.setHeartBeatIntervalValue(60); });
        ASSERT_FALSE(accountId.isEmpty());
        const auto engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->easProtocolVersion(), version);
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
        inboxId = folderIdOfType(FolderTypeInbox);
        sentId = folderIdOfType(FolderTypeSentItems);
        ASSERT_FALSE(inboxId.isEmpty());
        ASSERT_FALSE(sentId.isEmpty());
        // Catch up with both folders as they are.
        ASSERT_TRUE(sync(inboxId));
        ASSERT_TRUE(sync(sentId));
    }

    QString folderIdOfType(qint32 type) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto folder = Folder::getFolderForAccountId(accountId, type, context);
        return folder ? folder->folderId() : QString();
    }

    bool sync(const QString& folderId) {
        fnd::Error error;
        const bool ok = setuptestsupport::syncFolderContent(accountId, {folderId}, nullptr, &error);
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }

    // The server id of the stored message with that subject in the folder, synced until it is there.
    QString syncUntilStored(const QString& folderId, const QString& subject) {
        QString itemId;
        testsupport::waitUntil(
            [&] {
                fnd::Error error; // a busy server's 502 is tried again
                setuptestsupport::syncFolderContent(accountId, {folderId}, nullptr, &error);
                const auto rows = testsupport::querySqliteFile(
                    storePath(),
                    u"SELECT m.itemId FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk "
                    u"WHERE f.folderId = '"_s +
                        folderId + u"' AND m.subject = '"_s + subject + u"'"_s);
                if (rows && !rows->empty())
                    itemId = rows->front().front();
                return !itemId.isEmpty();
            },
            180);
        return itemId;
    }

    store::ManagedObjectID compose(const QString& subject, const QString& text, const QStringList& to) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        MessageItem::Addresses recipients;
        for (const auto& address : to)
            recipients.push_back(MessageEmailAddress::createWithContext(context, address, QString()));
        const auto message = MessageItem::createWithManagedContext(
            context, account, BodyItem::createFromText(text, context), subject, recipients, {}, {});
        message->setFrom(MessageEmailAddress::createWithContext(context, sogo::kAddress, u"Alice"_s));
        EXPECT_TRUE(context->save().ok());
        return message->objectID();
    }

    // Submits and waits for the send to end; its status.
    qint64 send(const store::ManagedObjectID& message, qint32 type, const QString& previousItemId = {}) {
        service->queueMessageForDeliveryWithMessageId(message, previousItemId,
                                                      previousItemId.isEmpty() ? QString() : inboxId,
                                                      QString(), type, 0, {}, 1, nullptr);
        service->drainServiceQueue();
        const auto operations = service->operations();
        if (operations.empty())
            return -1;
        const auto operation = operations.back();
        if (!testsupport::waitUntil([&] { return operation->isFinished(); }, 120))
            return -1;
        return operation->completionStatus();
    }

    // bob's messages with that subject, read over IMAP (waiting for delivery).
    QJsonArray bobsCopies(const QString& subject, size_t expected = 1) {
        QJsonArray found;
        testsupport::waitUntil(
            [&] {
                found = QJsonDocument::fromJson(peerTool({u"read"_s, u"bob"_s, subject})).array();
                return static_cast<size_t>(found.size()) >= expected;
            },
            60);
        return found;
    }

    QString accountId;
    QString inboxId;
    QString sentId;
    QString tag;
    std::shared_ptr<SendMailService> service;
};

TEST_P(OutboxSogo, SendReplyAndForwardReachTheServerAndBob) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    tag = u"vqo"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    const QString bob = u"bob@example.test"_s;

    // A new message to the own address and to bob.
    const QString newSubject = tag + u" new"_s;
    const QString newText = u"New message of "_s + tag + u".\r\nSecond line.\r\n"_s;
    ASSERT_EQ(send(compose(newSubject, newText, {sogo::kAddress, bob}), 0), SendMailStatusSuccess);
    EXPECT_FALSE(syncUntilStored(inboxId, newSubject).isEmpty()) << "the own copy in the Inbox";
    EXPECT_FALSE(syncUntilStored(sentId, newSubject).isEmpty()) << "kept in Sent Items";
    const auto newCopies = bobsCopies(newSubject);
    ASSERT_EQ(newCopies.size(), 1);
    const auto newCopy = newCopies.first().toObject();
    EXPECT_EQ(newCopy[u"text"_s].toString(), newText);
    EXPECT_EQ(strings(newCopy[u"to"_s].toArray()), (QStringList{sogo::kAddress, bob}));
    EXPECT_EQ(strings(newCopy[u"from"_s].toArray()), QStringList{sogo::kAddress});

    // bob's mail with two attachments, found by a Sync of the Inbox.
    const QString sourceSubject = tag + u" source"_s;
    const auto delivered = QJsonDocument::fromJson(peerTool({u"deliver"_s, sourceSubject})).object();
    const auto sentAttachments = attachmentDigests(delivered[u"attachments"_s].toArray());
    ASSERT_EQ(sentAttachments.size(), 2);
    const QString sourceId = syncUntilStored(inboxId, sourceSubject);
    ASSERT_FALSE(sourceId.isEmpty());

    const QString replySubject = tag + u" reply"_s;
    const QString replyText = u"Reply text of "_s + tag + u"."_s;
    const QString forwardSubject = tag + u" forward"_s;
    const QString forwardText = u"Forwarded by "_s + tag + u"."_s;
    const auto replyMessage = compose(replySubject, replyText + u"\r\n"_s, {bob});
    const auto forwardMessage = compose(forwardSubject, forwardText + u"\r\n"_s, {bob});
    // A smart reply to it: the server adds the quoted original after our text.
    ASSERT_EQ(send(replyMessage, 1, sourceId), SendMailStatusSuccess);
    const auto replies = bobsCopies(replySubject);
    ASSERT_EQ(replies.size(), 1);
    const auto reply = replies.first().toObject();
    const QString replyBody = reply[u"alltext"_s].toString();
    EXPECT_TRUE(replyBody.contains(replyText)) << QJsonDocument(reply).toJson().toStdString();
    EXPECT_TRUE(replyBody.contains(u"Original text of "_s + sourceSubject)) << replyBody.toStdString();
    EXPECT_EQ(strings(reply[u"to"_s].toArray()), QStringList{bob});

    // A smart forward of it: the attachments reach bob byte for byte.
    ASSERT_EQ(send(forwardMessage, 3, sourceId), SendMailStatusSuccess);
    const auto forwards = bobsCopies(forwardSubject);
    ASSERT_EQ(forwards.size(), 1);
    const auto forward = forwards.first().toObject();
    EXPECT_TRUE(forward[u"alltext"_s].toString().contains(forwardText))
        << QJsonDocument(forward).toJson().toStdString();
    EXPECT_EQ(strings(forward[u"to"_s].toArray()), QStringList{bob});
    EXPECT_EQ(attachmentDigests(forward[u"attachments"_s].toArray()), sentAttachments);

    // Both are kept in Sent Items.
    EXPECT_FALSE(syncUntilStored(sentId, replySubject).isEmpty());
    EXPECT_FALSE(syncUntilStored(sentId, forwardSubject).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Versions, OutboxSogo, ::testing::Values("2.5", "12.0", "12.1", "14.0", "14.1"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::erase(name, '.');
                             return "V" + name;
                         });

} // namespace outbox_sogo_test
