// Helpers of the background services' tests: a stored message with one attachment, the multipart
// body of an attachment reply, and a recorder of one download's callbacks.
#pragma once

#include "TestSupport.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QCryptographicHash>
#include <QtEndian>
#include <gtest/gtest.h>
#include <mutex>

namespace servicestestsupport {

// Writes the low byte first whatever the host's byte order; 20 becomes 14 00 00 00 in hex.
inline QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Two parts: part 0 the WBXML reply, part 1 the attachment.
inline QByteArray multipartBody(const QByteArray& wbxml, const QByteArray& attachment) {
    // A 4-byte part count plus an 8-byte offset and length pair for each of the two parts: 20
    // bytes, so part 0 starts at offset 20.
    const quint32 head = 4 + 2 * 8;
    // Offsets count from the start of the body, not from the end of the table. With 10 bytes of
    // WBXML the pairs are (20, 10) and (30, attachment size). An empty attachment keeps its pair,
    // with length 0.
    return le32(2) + le32(head) + le32(static_cast<quint32>(wbxml.size())) +
           le32(head + static_cast<quint32>(wbxml.size())) + le32(static_cast<quint32>(attachment.size())) +
           wbxml + attachment;
}

// The same size and seed give the same bytes. The i / 251 term stops the content repeating every
// 256 bytes: with seed 7, byte 0 is 0 but byte 251 is (1757 + 1) % 256 = 222. Neighbouring 128 KiB
// chunks therefore differ, and a swapped or repeated chunk changes the digest.
inline QByteArray patternBytes(qint64 size, int seed = 7) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * seed + i / 251) % 256);
    return bytes;
}

// Lowercase hex, so a digest it is compared with must be lowercase too.
inline QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A message in the folder with one attachment not yet downloaded; the attachment's object id.
inline store::ManagedObjectID makeMessageWithAttachment(const store::ManagedObjectContextPtr& context,
                                                        const std::shared_ptr<TKExchangeAccount>& account,
                                                        const std::shared_ptr<Folder>& folder,
                                                        const QString& itemId, const QString& fileReference,
                                                        const QString& mimeType, qint32 estimatedSize,
                                                        qint32 prefetchAttempts = 0) {
    const auto message =
        std::dynamic_pointer_cast<MessageItem>(context->insertNewObject(MessageItem::entityName()));
    message->setItemId(itemId);
    message->setSubject(itemId);
    message->setExchangeAccount(account);
    message->setParentFolder(folder);
    const auto attachment =
        std::dynamic_pointer_cast<FileAttachment>(context->insertNewObject(FileAttachment::entityName()));
    attachment->setFileReference(fileReference);
    attachment->setDisplayName(u"file-"_qs + itemId);
    attachment->setMimeType(mimeType);
    attachment->setEstimatedDataSizeValue(estimatedSize);
    attachment->setPrefetchRequiredValue(true);
    attachment->setPrefetchAttemptsValue(prefetchAttempts);
    attachment->setExchangeAccount(account);
    message->addFileAttachmentsObject(attachment);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value;
    // a failed save is recorded and the id is still returned.
    EXPECT_TRUE(context->save().ok());
    return attachment->objectID();
}

// Looks the row up through a new context on each call, so that a test reads what was saved. An
// object of another type gives null.
inline std::shared_ptr<FileAttachment> attachmentWithId(const store::ManagedObjectID& id) {
    const auto context = ManagedObjectContextUtils::createContext();
    return std::dynamic_pointer_cast<FileAttachment>(context->existingObjectWithID(id));
}

// What the callbacks of one download were told.
class DownloadRecorder : public std::enable_shared_from_this<DownloadRecorder> {
public:
    // The recorder must already be owned by a shared_ptr, or shared_from_this throws. Each
    // callback holds a reference, which keeps the recorder alive as long as the download keeps its
    // callbacks. Without withData the data callback stays unset.
    AttachmentDownloadCallbacks callbacks(bool withData = true) {
        const auto self = shared_from_this();
        AttachmentDownloadCallbacks result;
        if (withData) {
            result.data = [self](const auto&, const QByteArray& chunk) {
                std::lock_guard lock(self->mutex);
                self->data += chunk;
                self->chunkSizes.push_back(chunk.size());
            };
        }
        result.success = [self](const auto&) {
            std::lock_guard lock(self->mutex);
            ++self->successes;
        };
        result.failure = [self](const auto&, const fnd::Error& error) {
            std::lock_guard lock(self->mutex);
            ++self->failures;
            // A later failure replaces the error, while the count shows that there was more than
            // one.
            self->error = error;
        };
        result.cancelled = [self](const auto&) {
            std::lock_guard lock(self->mutex);
            ++self->cancels;
        };
        result.progress = [self](const auto&, float progress) {
            std::lock_guard lock(self->mutex);
            self->lastProgress = progress;
        };
        return result;
    }
    // 0 means no final callback has come yet, 1 is a normal end, and 2 or more means that a
    // download reported its end repeatedly.
    int outcomes() {
        std::lock_guard lock(mutex);
        return successes + failures + cancels;
    }

    // Guards the fields below inside the callbacks. Code that reads those fields directly takes no
    // lock, so it should wait until the download has ended.
    std::mutex mutex;
    QByteArray data;
    std::vector<qint64> chunkSizes;
    int successes = 0;
    int failures = 0;
    int cancels = 0;
    // Negative until the first report, which tells "no progress reported" from a reported 0.
    float lastProgress = -1;
    std::optional<fnd::Error> error;
};

// Delegates that count the indicator and pass requests to the controller.
class CountingDelegate : public ControllerAttachmentDelegate {
public:
    void showNetworkActivityIndicator() override { ++shown; }
    void hideNetworkActivityIndicator() override { ++hidden; }
    void reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(const QString& accountId) override {
        ++authFailures;
        // The base class still handles the report, so counting doesn't change what an
        // authentication failure leads to; the two indicator overrides only count.
        ControllerAttachmentDelegate::reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(accountId);
    }
    // Atomic, so that callbacks on other threads can count while a test reads.
    std::atomic<int> shown{0};
    std::atomic<int> hidden{0};
    std::atomic<int> authFailures{0};
};

} // namespace servicestestsupport
