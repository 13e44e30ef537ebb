// Stored attachments and the attachment store: files written with their protection and SHA-256,
// copies, kind tests, counts, safe file names, and the outbox item.
#include "MailTestSupport.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MailModelServices.h"
#include "mail/OutboxItem.h"
#include "mime/MimeAttachment.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <map>
#include <tuple>

namespace attachment_tests {

using namespace mailtest;
using namespace Qt::StringLiterals;

namespace {

// Checks the attachment rows and the files behind them through the fixture's context. Each test
// makes rows with one of the FileAttachment factories or a bare insert, usually saves, then
// compares the row's values, the file on disk and the queries over the rows. File names are tested
// against the store directly, both for its own folder and for the copies handed to other
// applications. Deletion is checked by polling the disk. The last test follows an outbox item from
// creation to deletion, with the recorder here taking the place of the outbox service.
class RecordingOutboxFiles : public MessageOutboxService {
public:
    // Only notes the path, in the order of the calls, and touches no file, so a test can compare
    // the whole list and so catch a missing, repeated or wrongly built path.
    void removeFilePathForOutboxItemRelativePath(const QString& path) override { removed.append(path); }
    QStringList removed;
};

// The folder the store is expected to use. Tests compare it with the parent folder of created
// files, and count its entries to detect stray files.
QString attachmentsFolder() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(), u"mailattachments"_s);
}

} // namespace

using AttachmentTest = MailTest;

// Follows one attachment from decoded bytes to row and file, then through copying and deletion.
// The file name must give nothing of the display name away except the extension.
TEST_F(AttachmentTest, ADecodedAttachmentIsWrittenToAnObfuscatedProtectedFile) {
    MimeAttachment mime(QString(), QString(), u"report.pdf"_s, u"cid-1"_s, u"application/pdf"_s, true, 2);
    // The bytes are set on the object after its construction. The size and the hash expected below
    // are both derived from them.
    mime.data = QByteArray(5000, 'x');
    const auto attachment =
        FileAttachment::createFromMimeAttachment(mime, false, context_, fnd::FileProtection::Complete);
    ASSERT_TRUE(attachment);
    ASSERT_TRUE(context_->save());
    EXPECT_TRUE(attachment->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(attachment->displayName(), u"report.pdf"_s);
    EXPECT_EQ(attachment->contentId(), u"cid-1"_s);
    EXPECT_TRUE(attachment->isInlineValue());
    EXPECT_EQ(attachment->clientSizeValue(), 5000);
    EXPECT_EQ(attachment->sha256(), fnd::sha256Hex(mime.data));
    EXPECT_FALSE(attachment->fileReference().isEmpty());
    const QString path = attachment->absoluteFilePath();
    // The row holds a path relative to the documents folder, and absoluteFilePath gives the full
    // one. Code that compares or stores paths must not mix the two forms.
    EXPECT_TRUE(attachment->clientFilePath().startsWith(u"mailattachments/"_s));
    EXPECT_TRUE(path.endsWith(u".pdf"_s));
    // The original base name must not show in the stored name, while the extension checked just
    // before is kept.
    EXPECT_FALSE(QFileInfo(path).fileName().contains(u"report"_s));
    EXPECT_EQ(attachment->getFileData(), mime.data);
    EXPECT_EQ(fnd::FileManager::protectionOfItem(path), fnd::FileProtection::Complete);
    EXPECT_TRUE(attachment->actionEnabled());

    // A copy gets a file of its own; deleting the first row removes only its own file.
    const auto copy = attachment->createCopy(context_);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(context_->save());
    EXPECT_NE(copy->absoluteFilePath(), path);
    EXPECT_EQ(copy->getFileData(), mime.data);
    EXPECT_EQ(copy->sha256(), attachment->sha256());
    // The path was taken into a local earlier, because the row should not be asked for it once it
    // is deleted.
    context_->deleteObject(attachment);
    ASSERT_TRUE(context_->save());
    // The file is polled for, since the test does not count on its being gone the moment the save
    // returns. The copy is looked at only afterwards, when the removal has had its chance to hit
    // the wrong file.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(path); }));
    EXPECT_TRUE(QFileInfo::exists(copy->absoluteFilePath()));
}

// A copy is made a piece at a time: a file of several pieces comes out byte for byte; a copy whose
// file is gone is not downloaded and names no file (it used to get an empty file, as if downloaded).
TEST_F(AttachmentTest, CopiesAreStreamedAndACopyOfAMissingFileIsNotDownloaded) {
    MimeAttachment mime(QString(), QString(), u"large.bin"_s, QString(), u"application/octet-stream"_s, false,
                        2);
    // 3 * 262144 + 4321 = 790753 bytes, so the length is no multiple of 256 KiB and a short last
    // piece has to be handled too. The buffer can start uninitialized because the loop writes each
    // byte.
    mime.data = QByteArray(3 * 256 * 1024 + 4321, Qt::Uninitialized);
    // The i / 1021 term keeps stretches 256 KiB apart from being equal; i * 7 alone repeats every
    // 256 bytes. Byte 253 is 1771 mod 256 = 235, while byte 262397 is 235 + 257 mod 256 = 236. A
    // piece repeated or put in the wrong place therefore changes the result.
    for (qsizetype i = 0; i < mime.data.size(); ++i)
        mime.data[i] = static_cast<char>(i * 7 + i / 1021);
    const auto attachment = FileAttachment::createFromMimeAttachment(mime, false, context_, std::nullopt);
    ASSERT_TRUE(attachment);
    // Neither row has been saved at this point, so copying must work from an unsaved row as well.
    const auto copy = attachment->createCopy(context_);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->downloadDidCompleteSucessfullyValue());
    EXPECT_NE(copy->absoluteFilePath(), attachment->absoluteFilePath());
    EXPECT_EQ(copy->getFileData(), mime.data);

    // Takes the file away behind the row's back: the row still names a path, but nothing is there
    // to read.
    ASSERT_TRUE(QFile::remove(attachment->absoluteFilePath()));
    // Counted after the removal and before the copy, so that an equal count at the end shows that
    // the failed copy left no file, not even an empty one.
    const int filesBefore = static_cast<int>(QDir(attachmentsFolder()).entryList(QDir::Files).size());
    const auto orphan = attachment->createCopy(context_);
    // A missing source does not make createCopy fail. The caller gets a row and has to look at its
    // downloaded flag to learn that there is no content.
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->downloadDidCompleteSucessfullyValue());
    EXPECT_TRUE(orphan->clientFilePath().isEmpty());
    EXPECT_EQ(static_cast<int>(QDir(attachmentsFolder()).entryList(QDir::Files).size()), filesBefore);
}

// Covers three other ways to a row: from bytes in memory, from a file already in the store, and
// from calendar text for a meeting answer.
TEST_F(AttachmentTest, RowsForDataFilesAndMeetings) {
    const auto data = FileAttachment::createWithData("abc", u"a.vcf"_s, u"c1"_s, false, u"text/vcard"_s,
                                                     account_, std::nullopt, context_);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->exchangeAccount(), account_);
    EXPECT_TRUE(data->isContactVCardFile());
    EXPECT_EQ(data->attachmentFileSize(), 3u);

    QString absolute;
    // The store returns the relative path and gives the absolute one through the pointer. A null
    // result means failure, so it is checked before the absolute path is used.
    const QString relative = FileManagerAttachments::createMailAttachmentFileWithBaseName(
        u"existing.txt"_s, &absolute, std::nullopt);
    ASSERT_FALSE(relative.isNull());
    // The content has to be written before the row is made, because the row takes its size from
    // the file: "twelve bytes" is 6 + 1 + 5 = 12 bytes.
    ASSERT_TRUE(fnd::FileManager::writeData(absolute, "twelve bytes"));
    const auto fromFile = FileAttachment::createWithRelativeFilePath(relative, u"existing.txt"_s, context_);
    EXPECT_EQ(fromFile->clientSizeValue(), 12);
    // No type was passed in. It is worked out by the factory, here for a name ending in .txt.
    EXPECT_EQ(fromFile->mimeType(), u"text/plain"_s);
    EXPECT_TRUE(fromFile->downloadDidCompleteSucessfullyValue());

    // The caller gives only the text and the account; the display name, the type and the flag
    // checked below come from the factory.
    const auto meeting = FileAttachment::createIcsFileAttachmentWithFileContent(
        u"BEGIN:VCALENDAR\r\nEND:VCALENDAR"_s, account_, context_);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->displayName(), u"meeting.ics"_s);
    EXPECT_EQ(meeting->mimeType(), u"text/calendar; method=REPLY"_s);
    EXPECT_EQ(meeting->attachmentFlags(), 1u);
    EXPECT_TRUE(meeting->isCalendarIcsFile());
    // The form used for writing a message is built from the row. It must carry over the flag and
    // the absolute path, and give the file as a file URI.
    const Rfc822Attachment forWriter(*meeting);
    EXPECT_EQ(forWriter.flags, 1u);
    EXPECT_EQ(forWriter.filePath, meeting->absoluteFilePath());
    EXPECT_TRUE(forWriter.clientUri.startsWith(u"file://"_s));
}

TEST_F(AttachmentTest, KindTestsAndDownloadErrors) {
    // One row serves all the cases. Each new name replaces the last, so the kind tests must work
    // from the current display name and may not keep an earlier answer.
    const auto attachment = FileAttachment::insertInManagedObjectContext(context_);
    // Each name may satisfy one test at most, and a name without an extension none. The mixed
    // capitals in Mail.EML, card.VCard and id.PFX show that case is ignored.
    const std::tuple<QString, bool, bool, bool, bool, bool> cases[] = {
        // name, eml, vcard, certificate, ics, settings
        {u"Mail.EML"_s, true, false, false, false, false},
        {u"card.VCard"_s, false, true, false, false, false},
        {u"id.p12"_s, false, false, true, false, false},
        {u"id.PFX"_s, false, false, true, false, false},
        {u"invite.ics"_s, false, false, false, true, false},
        {u"x.tekusettings"_s, false, false, false, false, true},
        {u"x.tekusettingsandroid"_s, false, false, false, false, true},
        {u"noextension"_s, false, false, false, false, false},
    };
    for (const auto& [name, eml, vcard, certificate, ics, settings] : cases) {
        attachment->setDisplayName(name);
        EXPECT_EQ(attachment->isEmailMessage(), eml) << name.toStdString();
        EXPECT_EQ(attachment->isContactVCardFile(), vcard) << name.toStdString();
        EXPECT_EQ(attachment->isValidCertFileForImport(), certificate) << name.toStdString();
        EXPECT_EQ(attachment->isCalendarIcsFile(), ics) << name.toStdString();
        EXPECT_EQ(attachment->isTekuSettingsFile(), settings) << name.toStdString();
    }
    // Code, analytics name and user text. Codes 1 and 6 share the analytics name but differ in
    // text, so neither string can be derived from the other.
    const std::tuple<qint32, QString, QString> errors[] = {
        {0, u"No error"_s, u""_s},
        {2, u"DownloadFailedPolicyBlocked"_s,
         u"Your company's policy doesn't allow attachments to be downloaded."_s},
        {3, u"DownloadFailedFileNotFound"_s, u"The attachment is not available to download."_s},
        {5, u"DownloadFailedTooLarge"_s,
         u"The size exceeds the limit set by your organization's security policies."_s},
        {6, u"DownloadFailedOther"_s, u"The server is busy. Please try again."_s},
        {1, u"DownloadFailedOther"_s, u"A problem occurred with the download."_s},
        {7, u"DownloadFailedNoRoom"_s, u"There is not enough space on this device to save the attachment."_s},
    };
    for (const auto& [code, analytics, text] : errors) {
        attachment->setLastDownloadErrorValue(code);
        EXPECT_EQ(attachment->lastDownloadErrorAnalyticsDescription(), analytics);
        // QString treats null and empty as equal, so for code 0 either one passes.
        EXPECT_EQ(attachment->lastDownloadErrorAsString(), text);
    }
    attachment->setDateTimeReceived(kBase);
    // The limit is the earliest date still allowed. Without a limit the attachment is allowed;
    // with a limit equal to its received date it is allowed too; with a limit one second later it
    // is not.
    EXPECT_TRUE(attachment->attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(std::nullopt));
    EXPECT_TRUE(attachment->attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(kBase));
    EXPECT_FALSE(attachment->attachmentAllowedForMarkingOfflineBasedOnOfflineDocumentPolicy(
        kBase.addingTimeInterval(1)));
    attachment->setIsEncryptedValue(true);
    EXPECT_FALSE(attachment->actionEnabled());
}

// Three rows of one account are built so that each query has to pick a different subset of them.
TEST_F(AttachmentTest, CountsByAccountContentIdAndOfflineState) {
    const auto inInbox = message(u"m1"_s);
    const auto inOutbox = message(u"m2"_s, 0, outbox_);
    // Gives the second message an outbox item, so that its attachment belongs to a message waiting
    // to be sent.
    OutboxItem::createWithMessageItem(inOutbox, 0, QString(), QString(), QString(), QString(), 0, {});
    // Makes a row with content, sets its offline mark and ties it to the message. The two flags
    // vary independently, which lets the queries below be told apart.
    const auto add = [&](const MessageItemPtr& owner, const QString& cid, bool isInline, bool offline) {
        auto a =
            FileAttachment::createWithData(QByteArray(1000, 'a'), u"f.bin"_s, cid, isInline,
                                           u"application/octet-stream"_s, account_, std::nullopt, context_);
        a->setIsMarkedForOfflineValue(offline);
        owner->addFileAttachmentsObject(a);
        return a;
    };
    const auto shown = add(inInbox, u"x1"_s, false, true);
    add(inInbox, u"x2"_s, true, true);
    add(inOutbox, u"x1"_s, false, false);
    ASSERT_TRUE(context_->save());
    // Three rows exist but one is counted, which fits leaving out the inline row and the row of
    // the outbox message.
    EXPECT_EQ(FileAttachment::attachmentCountForAccount(account_), 1);
    // Both rows marked offline are found, so being inline does not keep a row out of this list as
    // it does above.
    EXPECT_EQ(FileAttachment::offlineFileAttachmentsForAccount(account_)->size(), 2u);
    // An empty list of messages means no restriction: the x1 rows of the inbox message and of the
    // outbox message are both found.
    EXPECT_EQ(FileAttachment::attachmentsWithContentId(u"x1"_s, {}, account_)->size(), 2u);
    const auto restricted =
        FileAttachment::attachmentsWithContentId(u"x1"_s, {inInbox->objectID()}, account_);
    // The optional is tested before its size is read, and a failure ends the test here, so front()
    // below is not reached on an empty result.
    ASSERT_TRUE(restricted && restricted->size() == 1u);
    EXPECT_EQ(restricted->front(), shown);
    EXPECT_FALSE(FileAttachment::totalOfflineFileAttachmentSizeForAccount(account_).isEmpty());
    EXPECT_EQ(inInbox->nonInlineAttachments().size(), 1u);
    EXPECT_EQ(inInbox->inlineAttachments().size(), 1u);
    // Rows made from data count as downloaded at once, with no separate step to mark them.
    EXPECT_TRUE(inInbox->unDownloadedAttachments().empty());
}

// The inline pictures of a message that are not on the device: counted by the store for a saved
// message, its unsaved changes included, and from its parts for a message not saved yet.
TEST_F(AttachmentTest, InlinePicturesNotOnTheDeviceAreCountedWithUnsavedChanges) {
    // Builds a bare row with no file, since counting looks at the row's values alone. The
    // downloaded flag is optional: no value means it was never set, which is not the same as
    // false.
    const auto part = [&](const MessageItemPtr& owner, const QString& mimeType, bool isInline,
                          std::optional<bool> downloaded) {
        auto a = FileAttachment::insertInManagedObjectContext(context_);
        a->setMimeType(mimeType);
        a->setIsInlineValue(isInline);
        a->setDownloadDidCompleteSucessfully(downloaded);
        a->setExchangeAccount(account_);
        owner->addFileAttachmentsObject(a);
        return a;
    };
    // A part counts when it is inline, its type starts with "image/" in any case, and it is not
    // marked as downloaded. The rows after the first three each break one of these conditions.
    const struct {
        const char* name;
        QString mimeType;
        bool isInline;
        std::optional<bool> downloaded;
        qint64 counted;
    } cases[] = {
        {"an inline picture not downloaded", u"image/png"_s, true, false, 1},
        {"one never asked for", u"image/gif"_s, true, std::nullopt, 1},
        {"its type in capitals", u"IMAGE/JPEG"_s, true, false, 1},
        {"one on the device", u"image/png"_s, true, true, 0},
        {"an attachment", u"image/png"_s, false, false, 0},
        {"not a picture", u"text/plain"_s, true, false, 0},
        {"a type that only starts alike", u"imagery/png"_s, true, false, 0},
        {"no type", QString(), true, false, 0},
    };
    // Keeps each message with its expected count, so that the same numbers can be asked for again
    // after the save.
    std::vector<std::pair<MessageItemPtr, qint64>> messages;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each message has this part and, unsaved, is counted from its parts.
        const auto owner = message(u"case-%1"_s.arg(++n));
        part(owner, c.mimeType, c.isInline, c.downloaded);
        // Asked before any save, so this answer comes from the message's parts in memory.
        EXPECT_EQ(owner->nonDownloadedInlineImageCount(), c.counted);
        messages.emplace_back(owner, c.counted);
    }
    ASSERT_TRUE(context_->save());
    // From here n is an index instead of a number for ids. The messages were added in the order of
    // the cases, so cases[n] names the right one.
    n = 0;
    for (const auto& [owner, counted] : messages) {
        SCOPED_TRACE(cases[n++].name);
        // Saved, it is counted by the store: its own part only.
        ASSERT_FALSE(owner->objectID().isTemporaryID());
        // All eight messages are in the store now and three of their parts qualify. A count not
        // limited to the message would give 3 for each instead of 0 or 1.
        EXPECT_EQ(owner->nonDownloadedInlineImageCount(), counted);
    }

    // Unsaved changes to a saved message's parts count.
    const auto shown = message(u"shown"_s);
    // This row and the next are kept in variables because one is marked as downloaded later and
    // the other deleted. Of the three parts saved, two are missing from the device.
    const auto waiting = part(shown, u"image/png"_s, true, false);
    const auto second = part(shown, u"image/png"_s, true, false);
    part(shown, u"image/png"_s, true, true);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 2);
    // From here on nothing is saved until the end, so the store still has the old values. Each
    // change must shift the count by itself: 2, then 1 after this mark, 2 after the insert, 1
    // after the delete.
    waiting->setDownloadDidCompleteSucessfullyValue(true);
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 1);
    part(shown, u"image/gif"_s, true, false);
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 2);
    context_->deleteObject(second);
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 1);
    // Moved to another message, a part counts there.
    const auto elsewhere = part(shown, u"image/png"_s, true, false);
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 2);
    // The first case's message already had one missing picture, so it goes to 2 while this one
    // drops from 2 to 1. The part must not be counted in both.
    messages.front().first->addFileAttachmentsObject(elsewhere);
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 1);
    EXPECT_EQ(messages.front().first->nonDownloadedInlineImageCount(), 2);
    ASSERT_TRUE(context_->save());
    // The save must leave both totals as they were. A count that added the pending changes to rows
    // already holding them would now be off.
    EXPECT_EQ(shown->nonDownloadedInlineImageCount(), 1);
    EXPECT_EQ(messages.front().first->nonDownloadedInlineImageCount(), 2);
}

// A message's parts read for a shown body as faults holding only what the body serves of them: the
// same values as the whole objects give, for parts saved and for parts changed, added or deleted in
// the reading context and not saved; the message's own parts only; and no row read beside them.
TEST_F(AttachmentTest, PartsHeldForABodyGiveTheWholeObjectsValues) {
    const auto shown = message(u"shown"_s);
    const auto other = message(u"other"_s);
    const struct {
        QString contentId;
        QString mimeType;
        std::optional<bool> isInline;
        std::optional<bool> onDevice;
        QString clientFilePath;
    } cases[] = {
        {u"<a@example.test>"_s, u"image/png"_s, true, true, u"mailattachments/a"_s},
        {u"b@example.test"_s, u"image/gif"_s, false, true, u"mailattachments/b"_s},
        {u"<c@example.test>"_s, u"image/jpeg"_s, true, false, QString()},
        {u"<d@example.test>"_s, u"image/png"_s, std::nullopt, std::nullopt, QString()},
        {QString(), u"text/plain"_s, false, true, u"mailattachments/e"_s},
        {u"<f@example.test>"_s, QString(), true, true, QString()},
        {u"<a@example.test>"_s, u"image/webp"_s, true, true, u"mailattachments/a2"_s},
    };
    for (const auto& c : cases) {
        auto a = FileAttachment::insertInManagedObjectContext(context_);
        a->setContentId(c.contentId);
        a->setMimeType(c.mimeType);
        a->setIsInline(c.isInline);
        a->setDownloadDidCompleteSucessfully(c.onDevice);
        a->setClientFilePath(c.clientFilePath);
        a->setDisplayName(u"part"_s);
        // A larger value that is not among the ones compared, so the rows have something that the
        // held reading can leave unread.
        a->setThumbNailImageData(QByteArray(4096, 't'));
        a->setExchangeAccount(account_);
        shown->addFileAttachmentsObject(a);
    }
    auto elsewhere = FileAttachment::insertInManagedObjectContext(context_);
    // The same content id as two parts of the other message, but on a different message. It must
    // not turn up in either reading.
    elsewhere->setContentId(u"<a@example.test>"_s);
    elsewhere->setExchangeAccount(account_);
    other->addFileAttachmentsObject(elsewhere);
    // The readings below use contexts of their own, which find these rows only once they are
    // saved.
    ASSERT_TRUE(context_->save());

    using Values = std::tuple<QString, QString, std::optional<bool>, std::optional<bool>, QString>;
    const auto valuesOf = [](const std::optional<FileAttachment::Attachments>& parts) {
        std::map<QString, Values> values;
        // An EXPECT, because an ASSERT cannot be used in a lambda that returns a value. The
        // value_or in the loop then makes a failed read an empty map.
        EXPECT_TRUE(parts);
        for (const auto& a : parts.value_or(FileAttachment::Attachments{}))
            // A part inserted and not saved by its content id (its temporary id is the context's own).
            values[a->objectID().isTemporaryID() ? u"new "_s + a->contentId()
                                                 : a->objectID().uriRepresentation()] =
                Values{a->contentId(), a->mimeType(), a->isInline(), a->downloadDidCompleteSucessfully(),
                       a->clientFilePath()};
        return values;
    };
    // Each read in a context of its own, with the same unsaved changes when asked.
    const auto read = [&](bool held, bool changed) {
        // A fresh context for each reading means that nothing is loaded from the one before, and
        // that its unsaved changes are not seen by the next.
        const auto context = ManagedObjectContextUtils::createContext();
        // Objects belong to their context, so the account is looked up again by its id here
        // instead of passing account_ on.
        const auto account = TKExchangeAccount::findWithAccountId(account_->accountId(), context);
        if (changed) {
            // The changes are made on whole objects in the very context that is read afterwards,
            // and are left unsaved.
            const auto parts = FileAttachment::attachmentsOfMessage(shown->objectID(), account);
            EXPECT_TRUE(parts && parts->size() == std::size(cases));
            for (const auto& a : parts.value_or(FileAttachment::Attachments{})) {
                if (a->contentId() == u"<c@example.test>"_s) {
                    a->setDownloadDidCompleteSucessfullyValue(true);
                    a->setClientFilePath(u"mailattachments/c"_s);
                    a->setMimeType(u"image/avif"_s);
                } else if (a->contentId() == u"b@example.test"_s) {
                    a->setIsInlineValue(true);
                } else if (a->contentId() == u"<f@example.test>"_s) {
                    // Deleting within the loop is possible because the loop goes over a copied
                    // list of pointers and not over the message's own set.
                    context->deleteObject(a);
                }
            }
            auto added = FileAttachment::insertInManagedObjectContext(context);
            added->setContentId(u"<later@example.test>"_s);
            added->setIsInlineValue(true);
            added->setExchangeAccount(account);
            // The message is fetched through this context as well, since the new part can only be
            // tied to an object of its own context.
            std::dynamic_pointer_cast<MessageItem>(context->objectWithID(shown->objectID()))
                ->addFileAttachmentsObject(added);
        }
        const auto parts =
            held ? FileAttachment::attachmentsOfMessageHoldingWhatBodiesServe(shown->objectID(), account)
                 : FileAttachment::attachmentsOfMessage(shown->objectID(), account);
        // The parts are returned next to their values, so that their fault state can be looked at
        // after each compared value has been read.
        return std::pair{valuesOf(parts), parts.value_or(FileAttachment::Attachments{})};
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed, not saved" : "saved");
        const auto [whole, wholeParts] = read(false, changed);
        const auto [held, heldParts] = read(true, changed);
        // The number is the same in both rounds: 7 parts saved, and 7 - 1 deleted + 1 added = 7
        // when changed.
        EXPECT_EQ(whole.size(), std::size(cases));
        EXPECT_EQ(held, whole);
        // Left out for the changed round, because there the parts were already read whole in the
        // same context in order to change them.
        if (!changed) {
            // Only the first is read whole; the others answered from what they hold.
            const auto faults =
                std::count_if(heldParts.begin(), heldParts.end(), [](const auto& a) { return a->isFault(); });
            // For 7 parts at least 6 must still be faults, although all five values of each were
            // read by then. More rows turned into objects would mean that reading a value goes
            // back to the store.
            EXPECT_GE(faults, qsizetype(heldParts.size()) - 1);
        }
    }
}

TEST_F(AttachmentTest, FileNamesFromOutsideStayInsideTheirFolder) {
    // Names with nothing usable left get a fresh unique name.
    const std::pair<QString, QString> names[] = {
        {u"../../../etc/passwd"_s, u".._.._.._etc_passwd"_s},
        {u"a/b/c.txt"_s, u"a_b_c.txt"_s},
        {u".."_s, u""_s},
        {u"."_s, u""_s},
        {u"dir/.."_s, u"dir_.."_s},
        {u"nul\u0000name.txt"_s, u"nulname.txt"_s},
        {u"plain.txt"_s, u"plain.txt"_s},
        {u""_s, u""_s},
    };
    for (const auto& [name, safe] : names) {
        QString absolute;
        const QString relative =
            FileManagerAttachments::createMailAttachmentFileWithBaseName(name, &absolute, std::nullopt);
        ASSERT_FALSE(relative.isNull()) << name.toStdString();
        // Checked for each name, the generated ones included: whatever the name holds, the file's
        // parent must be the attachments folder itself.
        EXPECT_EQ(QFileInfo(absolute).absolutePath(), QFileInfo(attachmentsFolder()).absoluteFilePath());
        if (!safe.isEmpty()) {
            EXPECT_EQ(QFileInfo(absolute).fileName(), safe);
        }
    }

    QString source;
    FileManagerAttachments::createMailAttachmentFileWithBaseName(u"source.bin"_s, &source, std::nullopt);
    ASSERT_TRUE(fnd::FileManager::writeData(source, "content"));
    // This folder is for copies under readable names, so the wanted name is used with its slashes
    // replaced, where the attachments folder would normally hide it.
    const auto copy = FileManagerAttachments::copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(
        fnd::Url::fromFilePath(source), u"../../escape.bin"_s, std::nullopt);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(copy->path()).fileName(), u".._.._escape.bin"_s);
    EXPECT_EQ(QFileInfo(copy->path()).absolutePath(),
              QFileInfo(fnd::Paths::join(fnd::Paths::documentsDirectory(), u"mailattachmentsunobfuscated"_s))
                  .absoluteFilePath());
    // A second copy under the same name fails.
    EXPECT_FALSE(FileManagerAttachments::copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(
        fnd::Url::fromFilePath(source), u"../../escape.bin"_s, std::nullopt));
    // Here a name with nothing usable in it is refused, whereas the attachments folder above
    // answers the same ".." with a fresh name.
    EXPECT_FALSE(FileManagerAttachments::copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(
        fnd::Url::fromFilePath(source), u".."_s, std::nullopt));
    // Removes the readable copies together. The disk is polled, as the deletion need not be done
    // when the call returns.
    FileManagerAttachments::deleteUnobfuscatedAttachmentsDirectory();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(copy->path()); }));

    // Moving a file in under a hostile base name.
    QString outside = fnd::Paths::join(fnd::Paths::temporaryDirectory(), u"moved-in.bin"_s);
    ASSERT_TRUE(fnd::FileManager::writeData(outside, "moved"));
    QString movedPath;
    const QString moved = FileManagerAttachments::createMailAttachmentWithBaseName(
        u"../../moved.bin"_s, outside, std::nullopt, &movedPath);
    // The result is the path relative to the documents folder, with the base name treated like the
    // names above. The source must be gone afterwards, which tells a move from a copy.
    EXPECT_EQ(moved, u"mailattachments/.._.._moved.bin"_s);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(AttachmentTest, LongAndHiddenNamesAreStoredAndHandedToOtherApplicationsUnderSafeNames) {
    // One display name with the two names derived from it: the extension of the stored file, and
    // the full name of the copy for other applications.
    struct Case {
        const char* label;
        QString displayName;
        QString storedExtension; // after the UUID
        QString copyName;        // "" when only its limits are checked
    };
    // The first copy name fits unchanged, at 6 + 240 = 246 bytes. The CJK character takes 3 bytes
    // in UTF-8, so 83 of them and ".pdf" make 253 bytes, and an 84th would make 256, over the
    // limit of 255. Cutting must therefore go by bytes, spare the extension and not split a
    // character.
    const Case cases[] = {
        {"240-character extension", u"notes."_s + QString(240, u'x'), u""_s,
         u"notes."_s + QString(240, u'x')},
        {"300-byte CJK name", QString(100, QChar(0x6587)) + u".pdf"_s, u".pdf"_s,
         QString(83, QChar(0x6587)) + u".pdf"_s},
        {"right-to-left override", u"report.pdf\u202Etxt.exe"_s, u".exe"_s, u"report.pdftxt.exe"_s},
        {"override, newline and a long name", u"\u202Einvoice\n"_s + QString(300, u'i') + u".pdf"_s,
         u".pdf"_s, u""_s},
    };
    const QString copies =
        QFileInfo(fnd::Paths::join(fnd::Paths::documentsDirectory(), u"mailattachmentsunobfuscated"_s))
            .absoluteFilePath();
    int n = 0;
    for (const auto& c : cases) {
        MimeAttachment mime(QString(), QString(), c.displayName, u"cid-%1"_s.arg(++n),
                            u"application/octet-stream"_s, false, 2);
        // The label serves as the content, so each case has different bytes and a mixed-up file
        // would be noticed.
        mime.data = QByteArray(c.label);
        const auto attachment =
            FileAttachment::createFromMimeAttachment(mime, false, context_, fnd::FileProtection::Complete);
        ASSERT_TRUE(attachment) << c.label;
        ASSERT_TRUE(context_->save()) << c.label;
        // The row keeps the name as it came; the stored file is a UUID with a short extension.
        EXPECT_EQ(attachment->displayName(), c.displayName) << c.label;
        const QString stored = QFileInfo(attachment->absoluteFilePath()).fileName();
        // A UUID is written with 36 characters, so ".pdf" gives 40 and a dropped extension 36. The
        // next check cannot see a dropped extension, as any name ends with an empty string, so
        // this length is what proves it.
        EXPECT_EQ(stored.size(), 36 + c.storedExtension.size()) << c.label;
        EXPECT_TRUE(stored.endsWith(c.storedExtension)) << c.label;
        EXPECT_EQ(attachment->getFileData(), mime.data) << c.label;

        // The copy handed to another application is named after the display name, made safe.
        const auto copy = FileManagerAttachments::copyFileToUnobfusctatedDocumentDirectoryWithSourceURL(
            fnd::Url::fromFilePath(attachment->absoluteFilePath()), attachment->displayName(),
            fnd::FileProtection::Complete);
        ASSERT_TRUE(copy) << c.label;
        const QString name = QFileInfo(copy->path()).fileName();
        if (!c.copyName.isEmpty()) {
            EXPECT_EQ(name, c.copyName) << c.label;
        }
        // Measured on the UTF-8 form, because the limit is in bytes: 83 CJK characters alone are
        // 249 of them.
        EXPECT_LE(name.toUtf8().size(), 255) << c.label;
        EXPECT_FALSE(name.contains(QChar(0x202E)) || name.contains(u'\n')) << c.label;
        EXPECT_EQ(QFileInfo(copy->path()).absolutePath(), copies) << c.label;
        // A failed read becomes an empty array, which no label equals, so it shows up as a
        // mismatch.
        EXPECT_EQ(fnd::FileManager::readData(copy->path()).valueOr(QByteArray()), mime.data) << c.label;
    }
}

// Follows one outbox item: its link to the message, the search by target id, the retry count, and
// what deleting it takes along.
TEST_F(AttachmentTest, OutboxItems) {
    const auto queued = message(QString(), 0, outbox_);
    const auto item =
        OutboxItem::createWithMessageItem(queued, 1, u"7:1"_s, u"inbox"_s, QString(), u"header"_s, 3, {});
    ASSERT_TRUE(item);
    EXPECT_EQ(queued->inverseOutboxItem(), item);
    EXPECT_EQ(item->exchangeAccount(), account_);
    EXPECT_FALSE(item->uniqueMessageClientId().isEmpty());
    EXPECT_EQ(item->sMimeOperationMaskValue(), 3);
    ASSERT_TRUE(context_->save());
    // One matching id is enough: "x" matches nothing, but "7:1" is the target given to the item
    // above. Without a match, or with no list at all, the answer is false.
    EXPECT_TRUE(
        OutboxItem::anySmartOperationTargetsWithItemIdsIn(QStringList{u"x"_s, u"7:1"_s}, account_, context_));
    EXPECT_FALSE(OutboxItem::anySmartOperationTargetsWithItemIdsIn(QStringList{u"x"_s}, account_, context_));
    EXPECT_FALSE(OutboxItem::anySmartOperationTargetsWithItemIdsIn(std::nullopt, account_, context_));

    // The row value of the queued message follows the item's last attempt.
    EXPECT_EQ(queued->outboxState(), std::optional<qint64>(0));
    // The retry count belongs to the error code: 5 and 5 again give 1 and 2, and the different
    // code 7 starts over at 1.
    item->moveOutboxItemToErrorState(5, kBase);
    EXPECT_EQ(item->retryCountValue(), 1);
    item->moveOutboxItemToErrorState(5, kBase);
    EXPECT_EQ(item->retryCountValue(), 2);
    item->moveOutboxItemToErrorState(7, kBase);
    EXPECT_EQ(item->retryCountValue(), 1);
    EXPECT_EQ(queued->outboxState(), std::optional<qint64>(1));
    EXPECT_EQ(queued->outboxErrorState(), std::optional<qint64>(7));
    // Not each code leaves the message in the failed state: after 7 the state was 1, and 16 sets
    // it back to 0.
    item->moveOutboxItemToErrorState(16, kBase);
    EXPECT_EQ(queued->outboxState(), std::optional<qint64>(0));
    item->associatedMessageShouldRedisplay();
    EXPECT_EQ(queued->outboxChangeLevelValue(), 1);

    // Deleting the item deletes its message and its written file through the outbox service.
    auto service = std::make_shared<RecordingOutboxFiles>();
    // The recorder has to be in place before the delete and the save, and is taken out again
    // before the checks, so that later tests do not reach it. The local pointer keeps it alive for
    // reading.
    MailModelServices::setOutbox(service);
    item->setRelativeFilePath(u"outbox/x.eml"_s);
    context_->deleteObject(item);
    ASSERT_TRUE(context_->save());
    MailModelServices::setOutbox(nullptr);
    // The whole list is compared, so the path must arrive once, in the relative form the item
    // held.
    EXPECT_EQ(service->removed, QStringList{u"outbox/x.eml"_s});
    // A deleted object may still be marked as deleted or may already have lost its context,
    // depending on how far the save has taken it; either one counts.
    EXPECT_TRUE(queued->isDeleted() || !queued->managedObjectContext());
    EXPECT_EQ(countRows(u"OutboxItem"_s), 0);
}

} // namespace attachment_tests
