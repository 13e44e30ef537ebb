// What goes out and how it is prepared: the S/MIME masks of the written message checked by the
// openssl command line (verify, decrypt, both); the attachments of a forward downloaded first
// (including a download cancelled by someone else); the submission's outbox item (message type,
// quoted header text, image quality), the move into the Outbox and the recipient suggestions.
#include "OpenSslPki.h"
#include "PeerProcess.h"
#include "ServicesTestSupport.h"
#include "activesync/services/BackgroundMailServices.h"
#include "contacts/AutoSuggestListEntry.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageSecurityServices.h"
#include "platform/store/Predicate.h"
#include "smime/SMimeCertsManager.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreLog.h"

#include <QtCore/QTemporaryFile>

namespace outbox_message_test {

using namespace Qt::StringLiterals;
using controllertestsupport::httpReply;
using controllertestsupport::received;
using servicestestsupport::OutboxTest;

namespace {

// The wildcard match lets this one reply answer whichever command the send turns into: SendMail in
// the S/MIME test, SmartForward in the forward tests.
easstub::Reply sentReply() {
    return httpReply(u"*"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}});
}

QStringList opensslArgs(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// A download that ends as scripted, on another thread.
class ScriptedDownloads : public OutboxAttachmentDownloads {
public:
    // CannotStart is the one ending told to the caller directly, by a null return and the error.
    // The other three return a handle and call exactly one of the three callbacks afterwards.
    enum class Ending { Downloaded, Failed, CancelledElsewhere, CannotStart };
    explicit ScriptedDownloads(Ending ending)
        : ending_(ending) {}

    std::shared_ptr<OutboxAttachmentDownload>
    downloadAttachment(const QString&, const std::shared_ptr<FileAttachment>& attachment, fnd::Block success,
                       FailureCallback failure, fnd::Block cancelled, fnd::Error* error) override {
        // Counted before the refusal below, so a download that could not start shows up as one
        // request too.
        ++started;
        if (ending_ == Ending::CannotStart) {
            fnd::setError(error, fnd::Error(u"test.downloads"_s, 1));
            return nullptr;
        }
        // The block runs 0.2 s later on another thread, so it takes copies of the id and the
        // ending and neither the attachment nor this object. A managed object belongs to its
        // context; the block makes a context of its own and finds the row again by id.
        const auto id = attachment->objectID();
        const Ending ending = ending_;
        fnd::DispatchQueue::global()->asyncAfter(0.2, [id, ending, success, failure, cancelled] {
            if (ending == Ending::Downloaded) {
                const auto context = ManagedObjectContextUtils::createContext();
                const auto stored =
                    std::dynamic_pointer_cast<FileAttachment>(context->existingObjectWithID(id));
                // Saved before success() is called: the outbox goes on from that callback and must
                // find the row marked as downloaded.
                stored->setDownloadDidCompleteSucessfullyValue(true);
                (void)context->save();
                success();
            } else if (ending == Ending::Failed) {
                failure(fnd::Error(u"test.downloads"_s, 2));
            } else {
                // Nothing is stored here, so the row still says "not downloaded" when the outbox
                // hears that the download is over. The test of forwards depends on that
                // difference.
                cancelled();
            }
        });
        return std::make_shared<NoCancel>();
    }
    // Atomic because the outbox may ask for a download from a thread other than the test's, which
    // reads the count.
    std::atomic<int> started{0};

private:
    // A handle that is not null is what tells the caller the download has started. Cancelling it
    // does nothing, so the scripted ending still arrives.
    struct NoCancel : OutboxAttachmentDownload {
        void cancel() override {}
    };
    Ending ending_;
};

// The text/plain body of a MIME message as python3's email package decodes it.
QString textBodyOf(const QByteArray& mime) {
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(mime);
    // python3 opens the file by its name, so bytes still in this object's buffer would be missing
    // from what it reads. The file stays until `file` goes out of scope, after the program has
    // ended.
    file.flush();
    // The script undoes the transfer encoding of the first text/plain part and writes raw bytes,
    // so line endings arrive as they were sent. A failed run and a message without such a part
    // both give an empty string, which no caller expects.
    const auto result = testsupport::runProgram(
        {u"/usr/bin/python3"_s, u"-c"_s,
         u"import sys, email\n"
         u"m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
         u"parts = [p for p in m.walk() if p.get_content_type() == 'text/plain']\n"
         u"sys.stdout.buffer.write(parts[0].get_payload(decode=True) if parts else b'')\n"_s,
         file.fileName()});
    return result && result->exitCode == 0 ? QString::fromUtf8(result->output) : QString();
}

} // namespace

class OutboxMessage : public OutboxTest {
protected:
    void SetUp() override {
        OutboxTest::SetUp();
        opensslpeer::trustTestAnchors();
        // The S/MIME side of the mail model keeps the recipients' certificates with the item.
        installMessageSecurityServices();
    }
    void TearDown() override {
        // The S/MIME and rights services are set for the whole process, not for this fixture, so
        // they would stay in place for the tests that follow. They are taken out before the base
        // class dismantles the account.
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
        OutboxTest::TearDown();
    }
};

// The four masks run with the same certificates, so the mask alone decides what is done to the
// message. The received body is unwrapped from the outside in: mask 3 is 1 (sign) plus 2
// (encrypt), signed first and encrypted around that, so it is decrypted first and the result is
// then verified.
TEST_F(OutboxMessage, TheSMimeMasksAreWhatTheCommandLineVerifiesAndDecrypts) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(u"12.1"_s));
    opensslpeer::issueLeaf(u"outbox-alice"_s, u"alice@example.test"_s);
    opensslpeer::issueLeaf(u"outbox-bob"_s, u"bob@example.test"_s);
    const QByteArray aliceP12 = opensslpeer::read(u"outbox-alice.p12"_s);
    SMimeCertsManager::setCertData(aliceP12, SMimeOperationSigning, u"alice@example.test"_s, u"secret"_s,
                                   u"sign"_s);
    SMimeCertsManager::setCertData(aliceP12, SMimeOperationEncryption, u"alice@example.test"_s, u"secret"_s,
                                   u"encrypt"_s);
    // Encryption uses the certificate handed over with the submission. Bob's private key is used
    // only by the command line, to decrypt.
    const OutboxItem::PublicCertificates bob{
        {u"bob@example.test"_s, {opensslpeer::der(u"outbox-bob.pem"_s)}}};

    struct Case {
        qint32 mask;
        bool verify;
        bool decrypt;
    };
    for (const Case c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        SCOPED_TRACE(c.mask);
        easstub::reset();
        easstub::enqueue(sentReply());
        const QString subject = u"Masked "_s + QString::number(c.mask);
        const auto message = composeMessage(subject);
        // The three empty strings are the previous message's id, its folder and the occurrence.
        // After them come the message type (0, a new message), the S/MIME mask, the recipients'
        // certificates, the image quality and the callback, which may be null.
        service->queueMessageForDeliveryWithMessageId(message, QString(), QString(), QString(), 0, c.mask,
                                                      bob, 1, nullptr);
        // A submission passes through the service's own queue before its operation is in the
        // operation queue. Draining it first keeps the wait below from finding the queue idle
        // merely because the operation has not arrived yet.
        service->drainServiceQueue();
        ASSERT_TRUE(waitForIdleQueue());
        ASSERT_FALSE(record(message).exists) << "sent";
        const auto sent = received(u"SendMail"_s);
        ASSERT_EQ(sent.size(), 1u);
        QByteArray content = sent[0].body; // below 14.0 the request body is the message itself
        if (c.decrypt) {
            const auto decrypted = opensslpeer::openssl(
                opensslArgs({"cms", "-decrypt", "-recip", "outbox-bob.pem", "-inkey", "outbox-bob.key"}),
                content);
            ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
            content = decrypted.out;
        }
        if (c.verify) {
            // The chain is checked up to the test root and for the S/MIME signing purpose. The
            // output is the signed content alone, a MIME entity with its own headers, so the same
            // text reading works for each of the four masks.
            const auto verified = opensslpeer::openssl(
                opensslArgs({"cms", "-verify", "-purpose", "smimesign", "-CAfile", "root.pem"}), content);
            ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
            content = verified.out;
        }
        // The subject can be looked for in the plain message only: unwrapping a signed or
        // encrypted one leaves the inner entity, and the outer headers are gone.
        if (c.mask == 0) {
            EXPECT_TRUE(content.contains(QByteArray(QByteArray("Subject: ") + subject.toUtf8())));
            EXPECT_FALSE(content.contains("pkcs7"));
        }
        // Compared whole, final line ending included, so a layer that changed, cut or added to the
        // text fails here. For mask 3 the text must be "Body of Masked 3" and CR LF.
        EXPECT_EQ(textBodyOf(content), u"Body of "_s + subject + u"\r\n"_s) << content.toStdString();
    }
}

// Mask 3 asks for both operations while neither can work: there is no signing certificate, and the
// submission carries none for the recipient. That the recorded error is the signing one shows
// which step comes first.
TEST_F(OutboxMessage, SigningWithoutACertificateFailsBeforeEncryptionIsLookedAt) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // The certificates are kept for the whole process, so those stored by another test could
    // otherwise let the signing succeed.
    SMimeCertsManager::sharedInstance().clearCache();
    const auto message = composeMessage(u"Unsigned"_s);
    service->queueMessageForDeliveryWithMessageId(message, QString(), QString(), QString(), 0, 3, {}, 1,
                                                  nullptr);
    service->drainServiceQueue();
    ASSERT_TRUE(waitForIdleQueue());
    EXPECT_EQ(record(message).lastError, std::optional<qint32>(SendMailStatusSMIMESigningError));
    // No path on the item means that the failure left no message file behind to be sent by a later
    // attempt.
    EXPECT_TRUE(record(message).relativeFilePath.isEmpty());
    EXPECT_TRUE(received(u"SendMail"_s).empty());
    EXPECT_EQ(scanAndCount(), 0u) << "S/MIME failures wait for the user";
}

TEST_F(OutboxMessage, AForwardWaitsForItsAttachmentsAndGoesOutOnlyWithAllOfThem) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(u"12.1"_s));
    using Ending = ScriptedDownloads::Ending;
    struct Case {
        Ending ending;
        qint64 status;
    };
    const std::vector<Case> cases{
        {Ending::Downloaded, SendMailStatusSuccess},
        {Ending::Failed, SendMailStatusAttachmentDownloadFailed},
        {Ending::CannotStart, SendMailStatusAttachmentDownloadFailed},
        // Reported as finished, yet the file is not there: the forward must not go without it.
        {Ending::CancelledElsewhere, SendMailStatusAttachmentDownloadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        easstub::reset();
        // Queued for the failing cases as well: a forward that went out by mistake would be
        // answered and then counted below, and would not be hidden by a missing reply.
        easstub::enqueue(sentReply());
        const auto downloads = std::make_shared<ScriptedDownloads>(c.ending);
        // A new object for each case, so its count starts at zero and belongs to this forward
        // alone.
        OutboxAttachmentDownloads::install(downloads);
        const auto message = composeMessage(u"Forward with attachment"_s);
        {
            const auto context = ManagedObjectContextUtils::createContext();
            const auto stored =
                std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
            const auto attachment =
                FileAttachment::createWithData("forwarded bytes\r\n", u"report.txt"_s, QString(), false,
                                               u"text/plain"_s, account(context), std::nullopt, context);
            // The bytes are already stored with the attachment. Clearing this flag is what makes
            // the outbox ask for a download.
            attachment->setDownloadDidCompleteSucessfullyValue(false);
            stored->addFileAttachmentsObject(attachment);
            ASSERT_TRUE(context->save().ok());
        }
        const qint64 status = submitAndWait(message, 3);
        EXPECT_EQ(status, c.status);
        // One request whatever the ending: a failed download is not asked for again within the
        // same send.
        EXPECT_EQ(downloads->started.load(), 1);
        const auto sent = received(u"SmartForward"_s);
        EXPECT_EQ(sent.size(), c.status == SendMailStatusSuccess ? 1u : 0u);
        if (!sent.empty()) {
            EXPECT_TRUE(sent[0].body.contains("report.txt"));
        }
        // A forward that failed stays in the Outbox with its item. It is removed here so that the
        // next case starts with nothing waiting.
        if (c.status != SendMailStatusSuccess) {
            service->deleteMessageWithObjectId(message);
            waitForIdleQueue();
        }
    }
}

// With the download service answering the outbox, a forward whose attachment is not on the device
// downloads it (GetAttachment at 12.1) and then goes out with it.
TEST_F(OutboxMessage, AForwardDownloadsItsAttachmentThroughTheDownloadServiceAndGoesOut) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount(u"12.1"_s));
    const auto delegate = std::make_shared<ControllerAttachmentDelegate>();
    const auto downloadService = AttachmentDownloadService::create(delegate, delegate);
    downloadService->setProtectedDataAvailable(true); // the device is unlocked
    OutboxAttachmentDownloads::install(std::make_shared<ServiceOutboxAttachmentDownloads>(downloadService));
    // Forgets the requests that making the account caused, so the counts below are those of the
    // forward.
    easstub::reset();
    const QByteArray bytes("forwarded bytes from the server\r\n");
    easstub::Reply attachmentReply =
        httpReply(u"GetAttachment"_s, 200, {{u"Content-Type"_s, u"text/plain"_s}});
    attachmentReply.body = bytes;
    // The reply for GetAttachment goes in ahead of the wildcard one, which would fit the download
    // request as well.
    easstub::enqueue(attachmentReply);
    easstub::enqueue(sentReply());
    const auto message = composeMessage(u"Forward of an undownloaded attachment"_s);
    store::ManagedObjectID attachmentId;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
        const auto attachment =
            std::dynamic_pointer_cast<FileAttachment>(context->insertNewObject(FileAttachment::entityName()));
        attachment->setFileReference(u"5:1:0"_s);
        attachment->setDisplayName(u"report.txt"_s);
        attachment->setMimeType(u"text/plain"_s);
        attachment->setEstimatedDataSizeValue(static_cast<qint32>(bytes.size()));
        attachment->setExchangeAccount(account(context));
        stored->addFileAttachmentsObject(attachment);
        ASSERT_TRUE(context->save().ok());
        attachmentId = attachment->objectID();
    }
    EXPECT_EQ(submitAndWait(message, 3), SendMailStatusSuccess);
    const auto fetched = received(u"GetAttachment"_s);
    ASSERT_EQ(fetched.size(), 1u);
    // The colons of the file reference may be percent-encoded in the request or left as they are.
    // Both spellings name 5:1:0.
    EXPECT_TRUE(fetched[0].path.contains(u"AttachmentName=5%3A1%3A0"_s) ||
                fetched[0].path.contains(u"5:1:0"_s))
        << fetched[0].path.toStdString();
    const auto sent = received(u"SmartForward"_s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].body.contains("report.txt"));
    // The downloaded bytes went out as the attachment's part.
    EXPECT_TRUE(sent[0].body.contains(bytes.toBase64())) << sent[0].body.toStdString();
}

TEST_F(OutboxMessage, ASubmissionMakesOneOutboxItemAndMovesTheMessageIntoTheOutbox) {
    ASSERT_NO_FATAL_FAILURE(makeOutboxAccount());
    // A message of the Inbox that replies quote.
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto original = MessageItem::createWithManagedContext(
            context, account(context), BodyItem::createFromText(u"original"_s, context),
            u"Original subject"_s,
            {MessageEmailAddress::createWithContext(context, u"alice@example.test"_s, u"Alice"_s)}, {}, {});
        // The id by which the cases below name this message as their source. The last case names
        // 9:9, which no stored message has.
        original->setItemId(u"5:1"_s);
        original->setFrom(MessageEmailAddress::createWithContext(context, u"bob@example.test"_s, u"Bob"_s));
        original->setParentFolder(folder(kInboxId, context));
        // A suggestion entry for bob that differs only in case.
        AutoSuggestListEntry::createWithEmailAddress(u"BOB@example.test"_s, u"Bob"_s, account(context));
        ASSERT_TRUE(context->save().ok());
    }
    struct Case {
        qint32 type;
        QString previous;
        bool quoted;
    };
    // Types 1 and 3 leave the quoting to the outbox, so the original's header text is kept on the
    // item. Type 4 is a complete reply that already holds its quote, so nothing is added even
    // though the original is there.
    const std::vector<Case> cases{
        {1, u"5:1"_s, true},
        {3, u"5:1"_s, true},
        {4, u"5:1"_s, false},
        {1, u"9:9"_s, false}, // the source is no longer in the store: no text, still queued
    };
    // Operations are queued but do not start, so the items stay in the store to be looked at and
    // the operations can be counted.
    service->setOperationQueueSuspendedForTesting(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto message = composeMessage(u"Reply"_s);
        // 0 means not answered yet, 1 saved and -1 refused, so the wait ends on either answer. The
        // callback holds a reference to this variable, which the wait keeps in scope until the
        // answer has come.
        std::atomic<int> saved{0};
        service->queueMessageForDeliveryWithMessageId(
            message, c.previous, kInboxId, QString(), c.type, 0, {}, 3,
            [&](bool ok, const fnd::Error&) { saved = ok ? 1 : -1; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return saved.load() != 0; }));
        EXPECT_EQ(saved.load(), 1);
        // A context made after the answer reads what was saved, not objects that another context
        // still holds in memory.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message));
        const auto item = stored->inverseOutboxItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->messageTypeValue(), c.type);
        EXPECT_EQ(item->imageQualityValue(), 3);
        EXPECT_EQ(item->replyOrForwardItemId(), c.previous);
        EXPECT_EQ(item->previousMessageHeaderText().contains(u"Original subject"_s), c.quoted)
            << item->previousMessageHeaderText().toStdString();
        EXPECT_FALSE(item->uniqueMessageClientId().isEmpty());
        EXPECT_EQ(stored->parentFolder()->folderId(), kOutboxId);
        // The conversation has to move along with its message, or the two would be in different
        // folders.
        ASSERT_TRUE(stored->inverseConversation());
        EXPECT_EQ(stored->inverseConversation()->folder()->folderId(), kOutboxId);
    }
    EXPECT_EQ(service->operations().size(), cases.size());

    // A message already in the Outbox keeps its date; the plain form asks for a new message.
    const auto again = composeMessage(u"Already there"_s);
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(again));
        stored->setParentFolder(folder(kOutboxId, context));
        // A date far in the past, 1000 seconds after the start of 1970, so that a submission which
        // set the date anew could not go unnoticed.
        stored->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1'000'000));
        ASSERT_TRUE(context->save().ok());
    }
    service->queueMessageForDeliveryWithMessageId(again);
    // This form takes no callback, so draining the service's queue is how the test knows that the
    // item has been saved.
    service->drainServiceQueue();
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(again));
        EXPECT_EQ(stored->dateTimeReceived()->msecsSinceEpoch(), 1'000'000);
        const auto item = stored->inverseOutboxItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->messageTypeValue(), 0);
        EXPECT_EQ(item->sMimeOperationMaskValue(), 0);
        EXPECT_EQ(item->imageQualityValue(), 1);
        EXPECT_TRUE(item->recipientsPublicCertificates().empty());
    }

    // bob's entry was counted once per submission and no second entry was made.
    const auto context = ManagedObjectContextUtils::createContext();
    // The search uses small letters while the entry was stored as BOB, so both this lookup and the
    // one made by each submission must ignore case to end at the same entry.
    const auto entries =
        AutoSuggestListEntry::findAllWithEmailAddresses({u"bob@example.test"_s}, account(context));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // Four submissions in the loop and the plain one after it: 4 + 1 = 5.
    EXPECT_EQ(entries->front()->sendCountValue(), static_cast<qint32>(cases.size() + 1));

    // A message that is gone is refused with the submission error.
    std::atomic<int> answered{0};
    fnd::Error refusal;
    // The id is that of an outbox item, so it leads to no MessageItem, and the submission must be
    // refused through the callback. This shorter form leaves out the folder and the occurrence.
    service->queueMessageForDeliveryWithMessageId(outboxItemOf(again), QString(), 0, 0, {}, 1,
                                                  [&](bool ok, const fnd::Error& error) {
                                                      // Written before `answered`: the test reads the
                                                      // error once it has seen `answered` change, so the
                                                      // opposite order could let it read the error too
                                                      // early.
                                                      refusal = error;
                                                      answered = ok ? 1 : -1;
                                                  });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load() != 0; }));
    EXPECT_EQ(answered.load(), -1);
    EXPECT_EQ(refusal.domain(), kSendMailServiceErrorDomain);
    EXPECT_EQ(refusal.code(), 1);
    // The operations held back since the loop can come to an end only once the queue runs again.
    service->setOperationQueueSuspendedForTesting(false);
}

} // namespace outbox_message_test
