// Messages: filled from Sync elements, read and flag state with the server's copies, deletes and moves
// with their change records, reply states, names, recipients, the header snippet and the outgoing
// message.
#include "MailTestSupport.h"
#include "activesync/commands/SyncResponse.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/ManagedObjectMoveRequest.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItemSearchResult.h"
#include "mime/RFC822Parser.h"
#include "mime/Rfc822Message.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "store/ManagedObjectCategory.h"
#include "store/ManagedObjectConversation.h"
#include "store/_MessageFlag.h"

namespace message_item_tests {

using namespace mailtest;
using namespace Qt::StringLiterals;

namespace {

// Writes each address as "name <address>", so a whole list can be compared in one expectation. An
// address given without a name shows its address in both places, as with carol below.
QStringList addressesOf(const MessageItem::Addresses& addresses) {
    QStringList texts;
    for (const auto& address : addresses)
        texts.append(address->displayName() + u" <"_s + address->emailAddress() + u'>');
    return texts;
}

// Takes the place of the outbox service and only notes what it is asked to remove. Because it
// deletes nothing, a test can check both that a message was handed over and that the caller left
// the stored object alone.
class RecordingOutbox : public MessageOutboxService {
public:
    void deleteMessageWithObjectId(const store::ManagedObjectID& message) override {
        deleted.push_back(message);
    }
    void removeFilePathForOutboxItemRelativePath(const QString& path) override { removedFiles.append(path); }
    std::vector<store::ManagedObjectID> deleted;
    QStringList removedFiles;
};

} // namespace

using MessageItemTest = MailTest;

// Runs in two stages over one stored message: an Add creates it from a full set of elements, then
// a Change with few fields is applied to the result. The second stage needs the flag, categories
// and attachment of the first, since it checks what is replaced and what stays.
TEST_F(MessageItemTest, APopulatedMessageTakesWhatTheElementsCarry) {
    // The sender's quoted name and the address in angle brackets must end up in separate fields,
    // and the To text must be split at its comma into two recipients, one without a name.
    auto parsedEmail = email(u"\"Alice A\" <alice@example.test>"_s,
                             u"me@example.test, \"Bob\" <bob@example.test>"_s, u"Quarterly numbers"_s);
    parsedEmail->cc = u"carol@example.test"_s;
    parsedEmail->replyTo = u"replies@example.test"_s;
    parsedEmail->threadTopic = u"Quarterly numbers"_s;
    parsedEmail->messageClass = u"IPM.Note"_s;
    parsedEmail->importance = 2;
    parsedEmail->read = 1;
    parsedEmail->categories = QStringList{u"Red"_s, u"Blue"_s};
    // The status number decides the flag: 2 here must come out as flagged, and 0 in the Change
    // further down as not flagged, although a flag element is present both times.
    parsedEmail->flag = std::make_shared<EmailFlagPaser>();
    parsedEmail->flag->status = 2;
    parsedEmail->flag->flagType = u"Follow up"_s;
    auto parsedEmail2 = std::make_shared<Email2Parser>();
    parsedEmail2->setConversationIdBytes("CONV"); // "Q09OVg==" in Base64
    parsedEmail2->lastVerbExecuted = 3;
    parsedEmail2->lastVerbExecutionTime = kBase;
    auto airSync = std::make_shared<AirSyncParser>();
    // Type 2 is HTML. The preview comes from its text, with tags dropped and entities decoded, so
    // "<p>Numbers &amp; more</p>" must give "Numbers & more".
    airSync->body = std::make_shared<AirSyncBodyParser>(2, u"<p>Numbers &amp; more</p>"_s);
    auto attachment = std::make_shared<AirSyncAttachmentParser>();
    attachment->fileReference = u"ref-1"_s;
    attachment->displayName = u"numbers.pdf"_s;
    attachment->estimatedDataSize = 1234;
    attachment->method = 1;
    airSync->attachments.append(attachment);

    SyncCommandAdd add;
    add.serverId = u"5:1"_s;
    add.applicationData = std::make_shared<SyncApplicationData>();
    add.applicationData->email = parsedEmail;
    add.applicationData->email2 = parsedEmail2;
    add.applicationData->airSync = airSync;
    const auto message = MessageItem::createMessageFromActiveSyncAddCommand(add, inbox_);
    ASSERT_TRUE(message);
    ASSERT_TRUE(context_->save());

    EXPECT_EQ(message->itemId(), u"5:1"_s);
    EXPECT_EQ(message->parentFolder(), inbox_);
    EXPECT_EQ(message->exchangeAccount(), account_);
    EXPECT_EQ(message->from()->emailAddress(), u"alice@example.test"_s);
    EXPECT_EQ(message->from()->displayName(), u"Alice A"_s);
    EXPECT_EQ(addressesOf(message->toRecipients()).size(), 2);
    EXPECT_EQ(addressesOf(message->ccRecipients()),
              QStringList{u"carol@example.test <carol@example.test>"_s});
    EXPECT_EQ(message->replyToRecipients().size(), 1u);
    EXPECT_TRUE(message->isReadValue());
    // An Add sets the server's copy of the read and flag state together with the visible one. If
    // only the visible value were set, the two would differ and the message would look like one
    // changed on this device.
    EXPECT_TRUE(message->isServerReadValue());
    EXPECT_TRUE(message->isFlaggedValue());
    EXPECT_TRUE(message->isServerFlaggedValue());
    EXPECT_EQ(message->flag()->flagType(), u"Follow up"_s);
    EXPECT_EQ(message->categories().size(), 2u);
    EXPECT_EQ(message->conversationId(), u"Q09OVg=="_s);
    // The server's last verb is 3 and no client verb is set, so the reply state follows the server
    // alone and comes out as forwarded.
    EXPECT_EQ(message->replyState(), MessageReplyStateForwarded);
    EXPECT_EQ(message->mailPriority(), 2u);
    EXPECT_EQ(message->itemBody()->bodyTypeValue(), BodyTypeHtml);
    EXPECT_EQ(message->preview(), u"Numbers & more"_s);
    ASSERT_EQ(message->fileAttachments().size(), 1u);
    const auto stored = message->fileAttachments().front();
    EXPECT_EQ(stored->fileReference(), u"ref-1"_s);
    // The element carries no MIME type, so this value has to be worked out from the name
    // "numbers.pdf".
    EXPECT_EQ(stored->mimeType(), u"application/pdf"_s);
    EXPECT_TRUE(stored->prefetchRequiredValue());
    // The element brings a reference and a size but no bytes, so the stored attachment is marked
    // for prefetch and not yet as downloaded.
    EXPECT_FALSE(stored->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(stored->senderEmailAddress(), u"alice@example.test"_s);
    EXPECT_TRUE(message->hasAttachment());
    EXPECT_TRUE(message->fromSearchString().contains(u"alice@example.test"_s));
    EXPECT_TRUE(message->recipientSearchString().contains(u"bob@example.test"_s));

    // A Change: a new flag item replaces the old one, categories are replaced, attachments already
    // known stay once, absent elements leave the rest as it is.
    auto change = std::make_shared<EmailParser>();
    change->read = 0;
    change->categories = QStringList{u"Green"_s};
    change->flag = std::make_shared<EmailFlagPaser>();
    change->flag->status = 0;
    // The same attachment element is passed again: "ref-1" is already stored and must not be added
    // twice. The null arguments and the unset fields of the Change must leave the subject and the
    // rest as they were.
    message->populateWithEmailParser(change, nullptr, airSync, nullptr);
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(message->isReadValue());
    EXPECT_FALSE(message->isFlaggedValue());
    EXPECT_EQ(message->categories().size(), 1u);
    EXPECT_EQ(message->subject(), u"Quarterly numbers"_s);
    EXPECT_EQ(message->fileAttachments().size(), 1u);
    // Counting rows shows that replaced items are really gone from the store and not just
    // detached: two flags were made in all and one row is left, and of Red, Blue and Green only
    // Green remains.
    EXPECT_EQ(countRows(u"MessageFlag"_s), 1);
    EXPECT_EQ(countRows(u"ManagedObjectCategory"_s), 1);
}

// The server names a message's attachments by references of the message's place: a message moved
// to another folder comes back there (an Add of its new server id, which finds the stored message)
// with its attachments under new references. A stored attachment the new list no longer names takes
// the new reference of the same attachment (its name, content id and size), keeping its downloaded
// file; any other attachment of the list is added.
TEST_F(MessageItemTest, AnAddOfAMovedMessageGivesItsAttachmentsTheirNewReferences) {
    // One attachment as the server lists it: its reference and the three values by which a file is
    // recognised under a new reference. Files that are not inline leave contentId at its empty
    // default.
    struct Listed {
        const char16_t* reference;
        const char16_t* name;
        qint64 size;
        const char16_t* contentId = u"";
    };
    // In the second case the lists run in opposite order, so size has to make the pairs: 120 bytes
    // goes with case/1/2 and 80 bytes with case/1/3. A file without a partner is added beside the
    // stored ones, so a missed pair shows as an extra reference. The last case has no pair at all:
    // one stored file plus two listed ones give three references, and the old file stays though
    // the new list does not name it.
    const struct {
        const char* label;
        std::vector<Listed> stored; // the attachments before the move
        std::vector<Listed> again;  // the list the Add in the new folder brings
        QStringList references;     // the references stored afterwards, sorted
    } cases[] = {
        {"the same file under a new reference",
         {{u"INBOX/336/2", u"note.txt", 120}},
         {{u"case/1/2", u"note.txt", 120}},
         {u"case/1/2"_s}},
        {"two files of one name, each by its size",
         {{u"INBOX/336/2", u"note.txt", 120}, {u"INBOX/336/3", u"note.txt", 80}},
         {{u"case/1/3", u"note.txt", 80}, {u"case/1/2", u"note.txt", 120}},
         {u"case/1/2"_s, u"case/1/3"_s}},
        {"an inline picture by its content id",
         {{u"INBOX/336/2", u"image.png", 50, u"a@x"}, {u"INBOX/336/3", u"image.png", 50, u"b@x"}},
         {{u"case/1/3", u"image.png", 50, u"b@x"}, {u"case/1/2", u"image.png", 50, u"a@x"}},
         {u"case/1/2"_s, u"case/1/3"_s}},
        {"an old reference still listed stays, a new file beside it is added",
         {{u"INBOX/336/2", u"note.txt", 120}},
         {{u"INBOX/336/2", u"note.txt", 120}, {u"case/1/3", u"note.txt", 120}},
         {u"INBOX/336/2"_s, u"case/1/3"_s}},
        {"another name or another size is another file",
         {{u"INBOX/336/2", u"note.txt", 120}},
         {{u"case/1/2", u"other.txt", 120}, {u"case/1/3", u"note.txt", 999}},
         {u"INBOX/336/2"_s, u"case/1/2"_s, u"case/1/3"_s}},
    };
    // Turns a table row into the element a Sync would bring. It is used twice per case, for the
    // list before the move and for the list after it.
    const auto attachmentsElement = [](const std::vector<Listed>& listed) {
        auto airSync = std::make_shared<AirSyncParser>();
        for (const Listed& each : listed) {
            auto attachment = std::make_shared<AirSyncAttachmentParser>();
            attachment->fileReference = QString::fromUtf16(each.reference);
            attachment->displayName = QString::fromUtf16(each.name);
            attachment->estimatedDataSize = each.size;
            attachment->contentId = QString::fromUtf16(each.contentId);
            attachment->method = 1;
            airSync->attachments.append(attachment);
        }
        return airSync;
    };
    // All cases share one store and account, so each gets its own server ids: the first case has
    // "336:1" before the move and "1:1" after it.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SyncCommandAdd add;
        add.serverId = u"336:"_s + QString::number(++n);
        add.applicationData = std::make_shared<SyncApplicationData>();
        add.applicationData->email = email(u"bob@example.test"_s, u"me@example.test"_s, u"With files"_s);
        add.applicationData->airSync = attachmentsElement(c.stored);
        const auto message = MessageItem::createMessageFromActiveSyncAddCommand(add, inbox_);
        ASSERT_TRUE(message);
        // The first file was downloaded before the move.
        std::shared_ptr<FileAttachment> downloaded;
        // The attachment is looked up by its reference and not by position, so the test does not
        // depend on the order in which fileAttachments() returns them.
        for (const auto& attachment : message->fileAttachments())
            if (attachment->fileReference() == QString::fromUtf16(c.stored.front().reference))
                downloaded = attachment;
        ASSERT_TRUE(downloaded);
        // Setting the path and the completion flag is enough to stand for a download. No file is
        // written, so what is checked later is that the record keeps these values.
        downloaded->setClientFilePath(u"Attachments/downloaded.txt"_s);
        downloaded->setDownloadDidCompleteSucessfullyValue(true);
        // Moved, the server's answer gives the new server id, and the new folder's Sync adds it.
        message->moveToFolderWithoutMoveRecord(archive_);
        message->setItemId(u"1:"_s + QString::number(n));
        // Only the attachment list is given; the null elements leave sender, recipients and
        // subject untouched.
        message->populateWithEmailParser(nullptr, nullptr, attachmentsElement(c.again), nullptr);
        ASSERT_TRUE(context_->save());

        QStringList references;
        for (const auto& attachment : message->fileAttachments())
            references << attachment->fileReference();
        references.sort();
        EXPECT_EQ(references, c.references);
        // These checks are made on the object found before the move. They show that the stored row
        // itself was kept and still belongs to the message, not that a new row was made with the
        // path copied over.
        EXPECT_FALSE(downloaded->isDeleted());
        EXPECT_EQ(downloaded->clientFilePath(), u"Attachments/downloaded.txt"_s) << "the download is kept";
        EXPECT_EQ(downloaded->inverseMessageItem(), message);
    }
}

// The MIME text is produced by Rfc822Message and then read by populateWithEmailParser, so writer
// and reader are tested against each other. A change to either side's format can make this test
// fail.
TEST_F(MessageItemTest, AMimeBodyIsReadIntoHtmlAndStoredAttachments) {
    Rfc822Message written(kBase, u"With a picture"_s, Address(u"alice@example.test"_s, u"Alice"_s),
                          {Address(u"me@example.test"_s, QString())}, {}, {},
                          Rfc822Body(u"<p>Look <img src=\"cid:pic@x\"></p>"_s, u"Look"_s, QString()));
    QTemporaryDir dir;
    const QString picture = dir.filePath(u"p.png"_s);
    // The attachment below is given as a file path without bytes, so the picture must be on disk
    // before the message is written, and the temporary folder must outlive that step.
    ASSERT_TRUE(fnd::FileManager::writeData(picture, QByteArray("\x89PNG-picture")));
    Rfc822Attachment inlinePicture;
    inlinePicture.fileName = u"p.png"_s;
    inlinePicture.mimeType = u"image/png"_s;
    // This id is what the HTML refers to as "cid:pic@x". The reader has to keep it on the stored
    // attachment, or the picture can no longer be matched to its place in the body.
    inlinePicture.contentId = u"pic@x"_s;
    inlinePicture.isInline = true;
    inlinePicture.filePath = picture;
    written.attachments.append(inlinePicture);
    fnd::Error error;
    const auto mime = written.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
    ASSERT_TRUE(mime);

    auto airSync = std::make_shared<AirSyncParser>();
    // Type 4 is a whole MIME message, not a body text. It has to be taken apart into the HTML, the
    // preview and the attachments checked below.
    airSync->body = std::make_shared<AirSyncBodyParser>(4, *mime);
    const auto m = message(u"9:1"_s);
    m->populateWithEmailParser(email(u"alice@example.test"_s, u"me@example.test"_s, u"With a picture"_s),
                               nullptr, airSync, nullptr);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(m->itemBody()->bodyTypeValue(), BodyTypeHtml);
    EXPECT_EQ(m->itemBody()->body(), u"<p>Look <img src=\"cid:pic@x\"></p>"_s);
    // The complete MIME text is kept beside the extracted HTML, so the message can still be read
    // in its original form.
    EXPECT_EQ(m->itemBody()->mimeBody(), *mime);
    EXPECT_EQ(m->preview(), u"Look"_s);
    ASSERT_EQ(m->fileAttachments().size(), 1u);
    const auto stored = m->fileAttachments().front();
    EXPECT_TRUE(stored->isInlineValue());
    EXPECT_EQ(stored->contentId(), u"pic@x"_s);
    // The bytes came inside the MIME text, so nothing is left to fetch and the attachment counts
    // as downloaded at once, unlike one that is known only by a server reference.
    EXPECT_TRUE(stored->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(stored->getFileData(), QByteArray("\x89PNG-picture"));
    EXPECT_EQ(stored->sha256(), fnd::sha256Hex(QByteArray("\x89PNG-picture")));
    // An inline picture is part of the body, so it is stored as an attachment but does not make
    // the message count as one that has attachments.
    EXPECT_FALSE(m->hasAttachment());

    // The same body again (a Change) adds nothing.
    m->populateWithEmailParser(nullptr, nullptr, airSync, nullptr);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(m->fileAttachments().size(), 1u);

    // An S/MIME body waits for the S/MIME side.
    auto signedBody = std::make_shared<AirSyncParser>();
    // The content type marks the body as S/MIME, and the text after the blank line is just a short
    // placeholder.
    signedBody->body = std::make_shared<AirSyncBodyParser>(
        4, u"Content-Type: application/pkcs7-mime; smime-type=enveloped-data\r\n\r\nMIIB"_s);
    const auto encrypted = message(u"9:2"_s);
    encrypted->populateWithEmailParser(nullptr, nullptr, signedBody, nullptr);
    // In contrast to the MIME body above, this one is not turned into HTML: it stays BodyTypeMime,
    // and state 2 makes needsSMimeProcessing() answer true.
    EXPECT_EQ(encrypted->mimeStateValue(), 2);
    EXPECT_TRUE(encrypted->needsSMimeProcessing());
    EXPECT_EQ(encrypted->itemBody()->bodyTypeValue(), BodyTypeMime);
}

// Repeated calls of one method with different types show how each type is stored: To adds rows,
// From replaces the row before it, and Bcc is dropped.
TEST_F(MessageItemTest, RecipientTypesAndTheSenderRow) {
    const auto m = message(u"1"_s);
    EXPECT_EQ(m->populateMessageRecipientInformationFromActiveSync(u"\"A\" <a@x.org>, b@x.org"_s,
                                                                   MessageRecipientTypeTo, context_),
              u"A, b@x.org"_s);
    // Two senders are set in a row on purpose. A message has one From, so the second must replace
    // the first and also remove its row, or each Change of a message would leave an unused address
    // behind.
    m->populateMessageRecipientInformationFromActiveSync(u"first@x.org"_s, MessageRecipientTypeFrom,
                                                         context_);
    m->populateMessageRecipientInformationFromActiveSync(u"second@x.org"_s, MessageRecipientTypeFrom,
                                                         context_);
    // This Bcc address, the empty To text and the unreadable Cc text must not add rows. Any of
    // them would raise the total of three counted at the end.
    m->populateMessageRecipientInformationFromActiveSync(u"hidden@x.org"_s, MessageRecipientTypeBcc,
                                                         context_);
    m->populateMessageRecipientInformationFromActiveSync(u""_s, MessageRecipientTypeTo, context_);
    m->populateMessageRecipientInformationFromActiveSync(u"not an address list ;;"_s, MessageRecipientTypeCc,
                                                         context_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(m->toRecipients().size(), 2u);
    EXPECT_EQ(m->from()->emailAddress(), u"second@x.org"_s);
    EXPECT_TRUE(m->bccRecipients().empty());
    // The first sender row is gone; two recipients and one sender remain.
    EXPECT_EQ(countRows(u"MessageEmailAddress"_s), 3);
}

// Marks one message as read and another as flagged, then checks that both the conversation and the
// list of client changes notice. Two more items that differ from the server's state are present
// and must stay out of that list.
TEST_F(MessageItemTest, ReadAndFlagChangesReachTheConversationAndTheClientChangeList) {
    const auto a = message(u"a"_s);
    const auto b = message(u"b"_s, 60);
    // A search result that is read here would qualify by its state, but it is not a synced
    // message, so the fetch must pass over it.
    auto searchResult = MessageItemSearchResult::insertInManagedObjectContext(context_);
    searchResult->setExchangeAccount(account_);
    searchResult->setParentFolder(inbox_);
    searchResult->setIsReadValue(true);
    // The draft is read here as well, but its content exists on the client only, so there is no
    // server copy to bring up to date.
    const auto draft = message(u""_s, 0, drafts_);
    draft->setIsClientOnlyContentValue(true);
    draft->setIsReadValue(true);
    const auto conversation = ManagedObjectConversation::createWithConversationId(u"k"_s, inbox_);
    conversation->addMessagesObject(a);
    conversation->addMessagesObject(b);
    ASSERT_TRUE(context_->save());

    a->markAsRead(true);
    b->markAsFlagged(true);
    // Each of the two marks raises the level by one, and it does so before any save. Whoever
    // watches the conversation can thus see a change made to one of its messages.
    EXPECT_EQ(conversation->changeLevelValue(), 2);
    ASSERT_TRUE(context_->save());
    const auto changed = MessageItem::fetchClientChangedMessagesWithAccount(account_);
    ASSERT_EQ(changed.size(), 2u);
    // The same fetch limited to given folders: both changed messages are in the Inbox, so asking
    // for the archive must find none.
    const auto inArchive =
        MessageItem::fetchClientChangedMessagesWithAccount(account_, {u"archive"_s}, context_)
            .value_or(MessageItem::Messages());
    EXPECT_TRUE(inArchive.empty());

    // A deleted message is left alone.
    context_->deleteObject(a);
    // The deletion has not been saved yet, so the object still exists in memory and can be called.
    // markAsFlagged() has to notice that and return without touching it.
    a->markAsFlagged(true);
    EXPECT_FALSE(a->isFlaggedValue());
    // The log line shows that the call stopped at its check for a deleted message and did not fail
    // to set the flag for some other reason.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"markAsFlagged: the message is no longer in the store"_s)
                     .empty());
}

// Deletes three messages that need different treatment: one the server knows gets a delete record,
// one that exists only on the client goes without a record, and one in the Outbox is passed to the
// outbox service.
TEST_F(MessageItemTest, DeletingRecordsTheDeleteWithPendingReadAndFlagChanges) {
    const auto synced = message(u"s1"_s);
    synced->setIsReadValue(true); // read here, unread on the server
    const auto clientOnly = message(QString(), 0, drafts_);
    clientOnly->setIsClientOnlyContentValue(true);
    const auto queued = message(QString(), 0, outbox_);
    ASSERT_TRUE(context_->save());
    auto outbox = std::make_shared<RecordingOutbox>();
    // The service has to be in place before the deletes, because deleting a message in the Outbox
    // goes through it.
    MailModelServices::setOutbox(outbox);

    synced->deleteItem();
    clientOnly->deleteMessage();
    queued->deleteMessage();
    ASSERT_TRUE(context_->save());
    // The service is held outside the fixture, so it is taken out again here and does not receive
    // deletes from tests that run later.
    MailModelServices::setOutbox(nullptr);

    const auto records =
        ManagedObjectDeletedMessage::deletedMessageObjectsForAccount(account_, {u"inbox"_s, u"drafts"_s});
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front()->messageId(), u"s1"_s);
    // The message is read here and unread on the server, so the record carries that pending change
    // along; otherwise it would be lost with the message. The flag state was never changed, so
    // markAsFlag() stays without a value, which is different from false.
    EXPECT_EQ(records->front()->markAsRead(), std::optional<bool>(true));
    EXPECT_FALSE(records->front()->markAsFlag());
    // One id and not two: the client-only draft was deleted through the same method but did not go
    // to the outbox service.
    ASSERT_EQ(outbox->deleted.size(), 1u);
    EXPECT_EQ(outbox->deleted.front(), queued->objectID());
    EXPECT_FALSE(queued->isDeleted()); // the outbox service removes it on its own queue

    // Records are cleared by the server id of the message. The table has to be empty from here on,
    // since the bulk delete below is checked by a count of zero.
    ManagedObjectDeletedMessage::deleteDeletedMessageObjectsWithIds({u"s1"_s}, account_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 0);

    // A bulk delete writes no record.
    message(u"b1"_s);
    message(u"b2"_s);
    ASSERT_TRUE(context_->save());
    // "zz" belongs to no stored message and must be passed over without disturbing the deletion of
    // the other two.
    MessageItem::bulkDeleteMessagesWithServerIds({u"b1"_s, u"b2"_s, u"zz"_s}, inbox_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 0);
    EXPECT_FALSE(MessageItem::findItemWithItemId(u"b1"_s, account_->accountId(), context_));
}

// Follows one message through several moves. Requests are not piled up: Inbox to archive to trash
// leaves a single request ending at the trash, and the return to the Inbox leaves none.
TEST_F(MessageItemTest, MovesRecordOneRequestPerMessageAndFollowTheConversation) {
    const auto m = message(u"m1"_s);
    m->setConversationId(u"conv"_s);
    const auto conversation = ManagedObjectConversation::createWithConversationId(u"conv"_s, inbox_);
    conversation->addMessagesObject(m);
    ASSERT_TRUE(context_->save());

    m->moveToFolder(archive_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(m->parentFolder(), archive_);
    // A conversation belongs to one folder, so the message cannot take it along. It joins a
    // conversation with the same id in the target folder instead.
    EXPECT_EQ(m->inverseConversation()->folder(), archive_);
    EXPECT_EQ(m->inverseConversation()->conversationId(), u"conv"_s);
    EXPECT_EQ(countRows(u"ManagedObjectConversation"_s), 1); // the empty one went at the save
    auto requests = ManagedObjectMoveRequest::fetchMoveRequestsForAccount(account_, context_);
    // The fetch returns an optional, so it is tested for a value before its size is read; the
    // assertion stops the test before front() is called on an empty list.
    ASSERT_TRUE(requests && requests->size() == 1u);
    EXPECT_EQ(requests->front()->srcFolderId(), u"inbox"_s);
    EXPECT_EQ(requests->front()->dstFolderId(), u"archive"_s);

    m->moveToFolder(trash_);
    ASSERT_TRUE(context_->save());
    requests = ManagedObjectMoveRequest::fetchMoveRequestsForAccount(account_, context_);
    // The second move updates the waiting request instead of adding one. The server still has the
    // message in the Inbox, so one step from there to the trash is all it needs.
    ASSERT_TRUE(requests && requests->size() == 1u);
    EXPECT_EQ(requests->front()->dstFolderId(), u"trash"_s);

    // Back where it came from: the server needs no move.
    m->moveToFolder(inbox_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 0);

    // The message is already in the Inbox at this point, so this move has nothing to do and is
    // reported in the log.
    m->moveToFolder(inbox_);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"moveToFolder: the message is already in that folder"_s).empty());
}

// The first half checks how the server's verb and the client's verb combine into one state; the
// second checks which message receives the client's verb when a reply or forward is made from a
// draft.
TEST_F(MessageItemTest, ReplyStatesAndThePriorMessageOfADraft) {
    // One row of verbs and times; an empty optional means that the side has recorded no verb.
    // Times are offsets from kBase, so only their order matters.
    struct Case {
        std::optional<qint32> server;
        double serverTime;
        std::optional<qint32> client;
        double clientTime;
        quint32 state;
    };
    // With a verb on both sides the later one wins. In {1, 0, 3, 10, 4} the client's 3 is ten
    // later than the server's 1 and gives state 4; in {3, 10, 2, 0, 4} the server's 3 is the later
    // one and gives 4 again. A side without a verb is ignored whatever its time, and with none on
    // either side the state is 0.
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt, 0, 0},
        {1, 0, std::nullopt, 0, 1},
        {std::nullopt, 0, 2, 0, 2},
        {1, 0, 3, 10, 4},
        {3, 10, 2, 0, 4},
        {1, 0, 2, 10, 2},
        {2, 10, 1, 0, 2},
    };
    for (const auto& c : cases) {
        const auto m = message(u"r"_s);
        m->setLastVerbExecuted(c.server);
        m->setLastVerbExecutionTime(kBase.addingTimeInterval(c.serverTime));
        m->setClientLastVerbExecuted(c.client);
        m->setClientLastVerbExecutionTime(kBase.addingTimeInterval(c.clientTime));
        EXPECT_EQ(m->lastReplyState(), c.state);
        // Every row uses the id "r", so the message is removed before the next one is made.
        context_->deleteObject(m);
    }

    const auto original = message(u"orig"_s);
    const auto draft = message(u"draft-1"_s, 0, drafts_);
    // The draft names the message it answers by server id. That is how the update below finds the
    // original.
    draft->setDraftOriginalMessageId(u"orig"_s);
    ASSERT_TRUE(context_->save());
    // Called on the draft, but the verb goes to the original: a forward stores 3 there, and the
    // draft itself stays without a verb.
    draft->updatePriorMessageActionVerbForMessageType(ComposeMessageTypeForward);
    EXPECT_EQ(original->clientLastVerbExecutedValue(), 3);
    EXPECT_FALSE(draft->clientLastVerbExecuted());
    // This message names no original, so it is marked itself. A reply stores 1, which replaces the
    // 3 left by the forward.
    original->updatePriorMessageActionVerbForMessageType(ComposeMessageTypeReply);
    EXPECT_EQ(original->clientLastVerbExecutedValue(), 1);
    EXPECT_EQ(original->replyState(), MessageReplyStateReplied);
}

// In the Inbox a message is shown under its sender, in Sent Items under its recipients, because
// the sender there is the account's own user.
TEST_F(MessageItemTest, NamesDependOnTheFolder) {
    const auto received = message(u"n1"_s);
    received->setFrom(MessageEmailAddress::createWithContext(context_, u"jane@x.org"_s, u"Jane Doe"_s));
    // With an empty name the address has to stand in, so that the row is not shown blank.
    const auto anonymous = message(u"n2"_s);
    anonymous->setFrom(MessageEmailAddress::createWithContext(context_, u"nobody@x.org"_s, u""_s));
    const auto sentMessage = message(u"n3"_s, 0, sent_);
    sentMessage->setFrom(MessageEmailAddress::createWithContext(context_, u"me@example.test"_s, u"Me"_s));
    sentMessage->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"a@x.org"_s, u"Ann Lee"_s));
    sentMessage->addCcRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"b@x.org"_s, u"Bob Ray"_s));
    EXPECT_EQ(received->displayName(), u"Jane Doe"_s);
    EXPECT_EQ(anonymous->displayName(), u"nobody@x.org"_s);
    // The row shortens the names to first names and joins To and Cc: "Ann Lee" and "Bob Ray"
    // become "Ann & Bob". The unique display names checked next keep the full form.
    EXPECT_EQ(sentMessage->displayName(), u"Ann & Bob"_s);
    EXPECT_EQ(sentMessage->folderDependentUniqueDisplayNames(), (QStringList{u"Ann Lee"_s, u"Bob Ray"_s}));
    EXPECT_EQ(message(u"n4"_s, 0, drafts_)->displayName(), u""_s);

    // This message has no From at all, so the sender text falls back on the Reply-To address.
    const auto replyOnly = message(u"n5"_s);
    replyOnly->addReplyToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"r@x.org"_s, u""_s));
    EXPECT_EQ(replyOnly->fromDisplayText(), u"r@x.org"_s);
}

// Four messages one minute apart show how a conversation sums up its messages for a list row, and
// then that moving and deleting the conversation acts on each of them.
TEST_F(MessageItemTest, ConversationRowValues) {
    const auto conversation = ManagedObjectConversation::createWithConversationId(u"c"_s, inbox_);
    // Alice writes the first and the last message. Going from the newest back gives Alice, Carol,
    // Bob and then Alice again, and the repeat is dropped, so she is placed by her latest message
    // and not by her first.
    const QStringList senders = {u"Alice Smith"_s, u"Bob Jones"_s, u"Carol King"_s, u"Alice Smith"_s};
    for (int i = 0; i < senders.size(); ++i) {
        const auto m = message(u"c%1"_s.arg(i), i * 60);
        m->setFrom(MessageEmailAddress::createWithContext(context_, u"s%1@x.org"_s.arg(i), senders[i]));
        // Only the second message is important. The conversation must still report priority 2, so
        // the value is the highest among the messages and not that of the newest.
        m->setImportanceValue(i == 1 ? 2 : 1);
        m->setBodyPreview(u"preview %1"_s.arg(i));
        m->setIsReadValue(true);
        conversation->addMessagesObject(m);
    }
    ASSERT_TRUE(context_->save());
    // Newest first, each name once at its newest message.
    EXPECT_EQ(conversation->dateSortedUniqueDisplayNamesForConversation(),
              (QStringList{u"Alice Smith"_s, u"Carol King"_s, u"Bob Jones"_s}));
    EXPECT_EQ(conversation->displayName(), u"Alice, Carol & Bob"_s);
    EXPECT_EQ(conversation->preview(), u"preview 3"_s);
    EXPECT_EQ(conversation->mailPriority(), 2u);
    EXPECT_FALSE(conversation->hasAttachment());
    // The ids run from the first message to the last, the reverse of the order used for the names.
    EXPECT_EQ(conversation->itemIds(), (QStringList{u"c0"_s, u"c1"_s, u"c2"_s, u"c3"_s}));
    EXPECT_FALSE(conversation->unread());

    conversation->moveToFolder(archive_);
    ASSERT_TRUE(context_->save());
    // The server is told about messages, not conversations, so moving the conversation leaves one
    // request for each of its four messages.
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 4);
    // The conversation is looked up again by id and target folder, because the move gathers the
    // messages in a conversation of the archive.
    const auto moved =
        ManagedObjectConversation::findWithConversationId(u"c"_s, u"archive"_s, account_, context_);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->messageCount(), 4);
    moved->deleteItem();
    ASSERT_TRUE(context_->save());
    // Each of the four messages leaves its own delete record, and the emptied conversation is
    // removed with the save.
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 4);
    EXPECT_EQ(countRows(u"ManagedObjectConversation"_s), 0);
}

// Builds one message with every kind of recipient and asks it for the address lists of each
// compose type. The first argument selects the list: 0 for To, 1 for Cc, 2 for Bcc.
TEST_F(MessageItemTest, RecipientsOfRepliesLeaveOutOwnAndInvalidAddresses) {
    const auto m = message(u"rr"_s);
    m->setFrom(MessageEmailAddress::createWithContext(context_, u"boss@x.org"_s, u"Boss"_s));
    // Each address tests one rule: the account's own address, a normal one, the same one in
    // capitals, and one that is not a valid address.
    for (const QString& to : {u"me@example.test"_s, u"peer@x.org"_s, u"PEER@x.org"_s, u"broken"_s})
        m->addToRecipientsObject(MessageEmailAddress::createWithContext(context_, to, QString()));
    m->addCcRecipientsObject(MessageEmailAddress::createWithContext(context_, u"cc@x.org"_s, QString()));
    m->addBccRecipientsObject(MessageEmailAddress::createWithContext(context_, u"bcc@x.org"_s, QString()));
    const auto emails = [](const MessageItem::Addresses& list) {
        QStringList result;
        for (const auto& a : list)
            result.append(a->emailAddress());
        return result;
    };
    EXPECT_EQ(emails(m->recipientsOfType(0, ComposeMessageTypeReply)), QStringList{u"boss@x.org"_s});
    EXPECT_EQ(emails(m->recipientsOfType(0, ComposeMessageTypeReplyAll)),
              (QStringList{u"boss@x.org"_s, u"peer@x.org"_s}));
    EXPECT_EQ(emails(m->recipientsOfType(1, ComposeMessageTypeReplyAll)), QStringList{u"cc@x.org"_s});
    // The message does have a Bcc recipient, but a reply to all must not reveal or reuse it, so
    // the list is empty.
    EXPECT_TRUE(m->recipientsOfType(2, ComposeMessageTypeReplyAll).empty());
    EXPECT_TRUE(m->recipientsOfType(0, ComposeMessageTypeForward).empty());
    EXPECT_EQ(emails(m->recipientsOfType(0, ComposeMessageTypeNewFromContent)).size(), 3); // repeats dropped
    EXPECT_EQ(m->uniqueRecipients().size(), 5u);
    EXPECT_TRUE(m->messageSupportsReplyAll());

    // One recipient: reply-all only from Sent Items or Drafts, and only to someone else.
    const auto single = message(u"one"_s, 0, sent_);
    single->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"other@x.org"_s, QString()));
    EXPECT_TRUE(single->messageSupportsReplyAllBasedOnRecipients());
    const auto toSelf = message(u"self"_s, 0, sent_);
    toSelf->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"me@example.test"_s, QString()));
    EXPECT_FALSE(toSelf->messageSupportsReplyAllBasedOnRecipients());
    // The recipient is the same as that of the Sent Items message above, so the folder alone makes
    // the difference here.
    const auto inboxSingle = message(u"in"_s);
    inboxSingle->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"other@x.org"_s, QString()));
    EXPECT_FALSE(inboxSingle->messageSupportsReplyAllBasedOnRecipients());
}

// Subject and names come from whoever sent the mail, and the snippet puts them into HTML. Markup
// in them has to appear as text and must not take effect.
TEST_F(MessageItemTest, TheHeaderSnippetEscapesEveryValue) {
    const auto m = message(u"h"_s);
    m->setSubject(u"<script>alert(1)</script> & more"_s);
    m->setFrom(MessageEmailAddress::createWithContext(context_, u"evil@x.org"_s, u"<b>Evil</b>"_s));
    m->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context_, u"a@x.org"_s, u"A \"Q\" <x>"_s));
    m->setImportanceValue(2);
    const QString html = m->getHeaderSnippetAsHtml();
    EXPECT_TRUE(
        html.startsWith(u"<hr><div style=\"font-family:Calibri,HelveticaNeue,sans-serif;\" dir=\"auto\">"_s));
    EXPECT_TRUE(html.endsWith(u"<br></div>"_s));
    EXPECT_FALSE(html.contains(u"<script>"_s));
    // The tag is searched together with the name, because the snippet uses <b> itself for its
    // labels and a search for the bare tag would find those.
    EXPECT_FALSE(html.contains(u"<b>Evil"_s));
    EXPECT_TRUE(html.contains(u"<br><b>From:</b> &lt;b&gt;Evil&lt;/b&gt; &lt;evil@x.org&gt;"_s));
    EXPECT_TRUE(html.contains(u"<br><b>Subject:</b> &lt;script&gt;alert(1)&lt;/script&gt; &amp; more"_s));
    EXPECT_TRUE(html.contains(u"<br><b>Importance:</b> High"_s));
    EXPECT_TRUE(html.contains(u"<br><b>Date:</b> "_s));
    // The plain text form is not read as HTML, so here the same subject must appear unchanged;
    // escaping it would show entities to the reader.
    const QString text = m->getHeaderSnippetAsText();
    EXPECT_TRUE(text.contains(u"Subject: <script>alert(1)</script> & more\n"_s));

    // A null subject gets a fixed replacement text, and without an importance value the whole
    // Importance line is left out.
    const auto empty = message(u"e"_s);
    empty->setSubject(QString());
    EXPECT_TRUE(empty->getHeaderSnippetAsHtml().contains(u"<b>Subject:</b> (No subject)"_s));
    EXPECT_FALSE(empty->getHeaderSnippetAsHtml().contains(u"Importance"_s));
}

// Takes a composed message through the whole way out: stored objects, then Rfc822Message, then
// MIME text, and finally RFC822Parser, which shows what a receiver would get.
TEST_F(MessageItemTest, TheOutgoingMessageIsWrittenAndReadBack) {
    const auto body = BodyItem::createFromHtml(u"<p>Hello <b>there</b> &amp; welcome</p>"_s, context_);
    const MessageItem::Addresses to = {
        MessageEmailAddress::createWithContext(context_, u"you@x.org"_s, u"You"_s)};
    const auto outgoing =
        MessageItem::createWithManagedContext(context_, account_, body, u"Greetings"_s, to, {}, {});
    outgoing->setFrom(MessageEmailAddress::createWithContext(context_, u"me@example.test"_s, u"Me Myself"_s));
    outgoing->setImportanceValue(2);
    const auto attachment = FileAttachment::createWithData("attached bytes", u"notes.txt"_s, QString(), false,
                                                           u"text/plain"_s, account_, std::nullopt, context_);
    outgoing->addFileAttachmentsObject(attachment);
    ASSERT_TRUE(context_->save());
    EXPECT_TRUE(outgoing->isClientOnlyContentValue());

    // The smart reply also takes the id of the answered message and the earlier text. The body
    // fields checked next do not contain that text yet; it is joined on when the message is
    // written out.
    const Rfc822Message message = outgoing->convertToRfc822MessageWithMessageType(
        Rfc822MessageTypeSmartReply, u"7:3"_s, u"--previous--"_s);
    EXPECT_EQ(message.from.emailAddress, u"me@example.test"_s);
    EXPECT_EQ(message.from.displayName, u"Me Myself"_s);
    EXPECT_EQ(message.body.htmlContent, u"<p>Hello <b>there</b> &amp; welcome</p>"_s);
    // The plain text version is made from the HTML: the bold tag vanishes without leaving a gap
    // and "&amp;" becomes "&".
    EXPECT_EQ(message.body.textContent, u"Hello there & welcome"_s);
    EXPECT_EQ(message.importance, std::optional<qint64>(2));
    // The date must lie at least nine seconds ahead of a moment taken after the conversion. Time
    // spent between the two calls reduces the lead, so a very slow run could fall below the limit.
    EXPECT_GE(message.date->msecsSinceEpoch(), fnd::Date::now().msecsSinceEpoch() + 9000);
    EXPECT_TRUE(message.classification.isEmpty());
    fnd::Error error;
    const auto text = message.rfc822MessageAsStringWithImageQuality(0, true, 0, &error);
    ASSERT_TRUE(text) << error.description().toStdString();
    RFC822Parser parser(*text);
    EXPECT_EQ(parser.subject(), u"Greetings"_s);
    // The id given to the conversion comes back as the In-Reply-To header.
    EXPECT_EQ(parser.valueForHeaderNamed(u"in-reply-to"_s), u"7:3"_s);
    QString html;
    QList<MimeAttachment> attachments;
    parser.extractText(nullptr, &html, &attachments);
    // The earlier text follows directly after the new HTML, and a line break closes it.
    EXPECT_EQ(html, u"<p>Hello <b>there</b> &amp; welcome</p>--previous--<br>"_s);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].fileName, u"notes.txt"_s);
    EXPECT_EQ(attachments[0].data, QByteArray("attached bytes"));
}

// Checks the count and find methods against an Inbox that holds one unread message, one flagged
// message and one search result.
TEST_F(MessageItemTest, CountsAndLookups) {
    const auto unread = message(u"u1"_s);
    unread->setSubject(u"Diagnostics test mail 42"_s);
    const auto flagged = message(u"f1"_s);
    flagged->setIsReadValue(true);
    flagged->setIsFlaggedValue(true);
    // The search result lies in the same folder and is not marked as read, yet the unread count
    // below must stay at 1, since it counts messages only.
    auto result = MessageItemSearchResult::insertInManagedObjectContext(context_);
    result->setParentFolder(inbox_);
    result->setExchangeAccount(account_);
    result->setLongID(u"long-1"_s);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(MessageItem::unreadMessageCountForFolderId(u"inbox"_s, account_, context_), 1);
    EXPECT_EQ(MessageItem::flaggedMessageCountForFolder(inbox_), 1);
    // The subject is given in different letter case on purpose: the lookup must ignore case but
    // still refuse another subject.
    EXPECT_TRUE(MessageItem::isMailPresentWithSubjectLine(u"diagnostics TEST mail 42"_s, u"inbox"_s, account_,
                                                          context_));
    EXPECT_FALSE(MessageItem::isMailPresentWithSubjectLine(u"other"_s, u"inbox"_s, account_, context_));
    EXPECT_EQ(MessageItem::findItemWithItemId(u"f1"_s, account_->accountId(), context_), flagged);
    // An item id is valid within its account, so the same id asked for under another account must
    // find nothing.
    EXPECT_FALSE(MessageItem::findItemWithItemId(u"f1"_s, u"other-account"_s, context_));
    EXPECT_EQ(MessageItemSearchResult::findSearchResultWithSearchLongId(u"long-1"_s, account_->accountId(),
                                                                        context_),
              result);
    // A search result does not offer flagging, deleting or moving, while a synced message does.
    EXPECT_FALSE(result->supportsFlagTrashMoveOperations());
    EXPECT_TRUE(unread->supportsFlagTrashMoveOperations());
    MessageItemSearchResult::deleteSearchResultWithLongIds({u"long-1"_s}, context_);
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(MessageItemSearchResult::findSearchResultWithSearchLongId(u"long-1"_s, account_->accountId(),
                                                                           context_));
    EXPECT_EQ(unread->itemIds(), QStringList{u"u1"_s});
    // A message without a server id gives an empty list, not a list with one empty string that
    // could end up in a request.
    EXPECT_TRUE(message(QString())->itemIds().isEmpty());
}

// The item class alone decides the meeting state, so each case sets just that and nothing else.
TEST_F(MessageItemTest, MeetingAndOutOfOfficeStatesComeFromTheItemClass) {
    const std::pair<QString, quint32> cases[] = {
        {u"IPM.Schedule.Meeting.Request"_s, 5},  {u"IPM.Schedule.Meeting.Resp.Pos"_s, 1},
        {u"IPM.Schedule.Meeting.Resp.Neg"_s, 2}, {u"IPM.Schedule.Meeting.Resp.Tent"_s, 3},
        {u"IPM.Schedule.Meeting.Canceled"_s, 4}, {u"IPM.Note"_s, 0},
    };
    for (const auto& [itemClass, state] : cases) {
        const auto m = message(u"x"_s);
        m->setItemClass(itemClass);
        EXPECT_EQ(m->meetingState(), state) << itemClass.toStdString();
        // States 1 to 3 are the accepted, declined and tentative answers. A request (5) and a
        // cancellation (4) belong to meetings too but do not count as responses.
        EXPECT_EQ(m->isMeetingResponse(), state >= 1 && state <= 3);
    }
    const auto oof = message(u"o"_s);
    oof->setItemClass(u"IPM.Note.Rules.OofTemplate.Microsoft"_s);
    EXPECT_TRUE(oof->isOutOfOfficeMessage());
    EXPECT_EQ(oof->mailPriority(), 1u);
    // The two methods use different numbering, so the value is translated: status 2 is stored as
    // response type 3.
    oof->inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(2);
    EXPECT_EQ(oof->meetingResponseTypeValue(), 3);
    // Status 9 has no counterpart, so the call must leave the stored 3 as it was instead of
    // clearing it.
    oof->inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(9);
    EXPECT_EQ(oof->meetingResponseTypeValue(), 3);
    // The opposite direction, from message type to status: 4 gives 3, and a type without a status,
    // such as 6, gives -1.
    EXPECT_EQ(MessageItem::meetingResponseStatusFromMeetingResponseMessageType(4), 3);
    EXPECT_EQ(MessageItem::meetingResponseStatusFromMeetingResponseMessageType(6), -1);
}

// The preview is the body's text simplified and cut, made only as far as the cut: it must equal the
// whole text simplified and then cut, for any white space, length and pair at the cut.
TEST(BodyPreview, EqualsTheWholeTextSimplifiedThenCut) {
    // The plain way to get the result, used as the measure for previewOfText(): simplified() trims
    // the ends and turns each run of white space into one space, over the whole text, before the
    // cut.
    const auto reference = [](const QString& text) {
        QString simplified = text.simplified();
        if (simplified.size() > BodyItem::kPreviewLength) {
            qsizetype cut = BodyItem::kPreviewLength;
            // A character outside the basic plane takes two UTF-16 units. If the last unit kept is
            // the first half of such a pair, the cut moves back by one: after n - 1 letters and a
            // pair, just the letters remain and not half a character.
            if (simplified.at(cut - 1).isHighSurrogate())
                --cut;
            simplified.truncate(cut);
        }
        return simplified;
    };
    const qsizetype n = BodyItem::kPreviewLength;
    const QString pair = u"\U0001F600"_s;
    // The lengths are set around the limit n. A text of n stays whole and n + 1 loses one
    // character; n - 1 letters followed by spaces and more text give a preview that ends in a
    // space, as nothing is trimmed after the cut, while the same spaces at the very end of a text
    // must vanish. Other cases use white space outside ASCII, a control character that is not
    // white space, and pairs on either side of the cut.
    const QString cases[] = {
        QString(),
        u" \t\r\n "_s,
        u"  Hello,\t\tworld \n\n next line  "_s,
        u"\u00A0no-break\u2003em space\u0085next"_s,
        QString(n, u'a'),
        QString(n + 1, u'a'),
        QString(n - 1, u'a') + u"   "_s + QString(10, u'b'),
        QString(n - 1, u'a') + u" b"_s,
        QString(n, u'a') + u" b"_s,
        QString(n - 1, u'a') + u" "_s + pair,
        (u"ab\u2028cd\u00A0"_s).repeated(100),
        QString(n - 2, u'a') + u" "_s + pair + u"tail"_s,
        QString(n - 1, u'a') + pair + u"tail"_s,
        QString(n - 1, u'a') + pair,
        u"   "_s + QString(n + 40, u'c') + u"   "_s,
        (u"word \t "_s).repeated(400),
        (u"caf\u00E9-au-lait\u0001and~more-than-eight "_s).repeated(30),
        QString(n - 5, u'a') + u"\u00E9bcdefghijkl"_s,
    };
    // A failure prints the first 40 characters of the text, enough to tell the case without
    // filling the log.
    for (const QString& text : cases)
        EXPECT_EQ(BodyItem::previewOfText(text), reference(text)) << qPrintable(text.left(40));
}

} // namespace message_item_tests
