/*
 * Answers a page's requests for the pictures of one message, first from a table read once from the
 * store, then from a fresh store query, and last by a download. partForContentId drives this:
 * storedPart fills the table on first use, taking it from readAhead's worker if that has started,
 * and returns nothing when the fresh query must decide. File and download parts are returned with
 * a stream that is still empty and is filled later on the main queue. Started downloads are kept
 * so that cancelPart and the destructor can stop them.
 */
#include "ui/messagebody/StoredMessageParts.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Dispatch.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

QByteArray transparentPicture() {
    QImage image(1, 1, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; the fill is what makes this one transparent.
    image.fill(Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

ui::MessagePart finishedPart(const QByteArray& mimeType, const QByteArray& content) {
    ui::MessagePart part{mimeType, std::make_unique<ui::PartStream>()};
    part.content->append(content);
    part.content->finish();
    return part;
}

// How much of a part's file one turn of the main loop reads.
constexpr qint64 kFileChunkBytes = 256 * 1024;

// Feeds the file into the stream a chunk per turn of the main loop, from the next turn on (so a
// page refused the part reads nothing of it); stops when the stream is gone.
void streamFile(const std::shared_ptr<QFile>& file, QPointer<ui::PartStream> stream) {
    // The closure shares ownership of the file, which keeps it open between turns, but holds the
    // stream weakly because the part owns it.
    fnd::DispatchQueue::main()->async([file, stream] {
        if (!stream)
            return;
        const QByteArray chunk = file->read(kFileChunkBytes);
        if (!chunk.isEmpty())
            stream->append(chunk);
        // A short read ends the stream, and atEnd catches a length that is an exact multiple of
        // the chunk. A file of 600000 bytes gives 262144, 262144 and 75712, ending on the short
        // third; one of 524288 ends on its second chunk. A failed read gives an empty chunk and
        // finishes too, so the page is not left waiting.
        if (chunk.size() < kFileChunkBytes || file->atEnd()) {
            stream->finish();
            return;
        }
        streamFile(file, stream);
    });
}

} // namespace

// The controller is not owned and must outlive this object; null is accepted and means no
// downloads.
StoredMessageParts::StoredMessageParts(store::ManagedObjectID messageId, QString accountId,
                                       ASController* controller)
    : messageId_(std::move(messageId))
    , accountId_(std::move(accountId))
    , controller_(controller) {}

// Entries are added only after partForContentId has found controller_ set, so the loop needs no
// null check.
StoredMessageParts::~StoredMessageParts() {
    for (const auto& operation : std::as_const(downloads_))
        controller_->cancelAttachmentDownload(operation);
}

// The read ahead's state, shared with its worker.
struct StoredMessageParts::ReadAhead {
    // Whoever takes the mutex first moves Queued on: the worker to Running, the first request to
    // Abandoned. Only Running leads to Done, so one side alone does the read.
    enum class Step { Queued, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable ended;
    Step step = Step::Queued;
    QHash<QString, StoredPart> parts;
};

QHash<QString, StoredMessageParts::StoredPart>
StoredMessageParts::readParts(const store::ManagedObjectID& messageId, const QString& accountId) {
    QHash<QString, StoredPart> parts;
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    // Only the values kept below are read of each part, not its whole row.
    const auto attachments = FileAttachment::attachmentsOfMessageHoldingWhatBodiesServe(messageId, account);
    // The empty table still counts as read, so later requests go straight to the fresh query.
    if (!attachments)
        return parts;
    for (const auto& attachment : *attachments) {
        const QString id = attachment->contentId();
        if (id.isEmpty())
            continue;
        // The first part's values stay in the entry, but the flag stops storedPart from using
        // them: two parts with the id a@b leave one entry that is never served from the table.
        if (const auto held = parts.find(id); held != parts.end()) {
            held->ambiguous = true;
            continue;
        }
        StoredPart part;
        part.mimeType = attachment->mimeType().toUtf8();
        part.isInline = attachment->isInlineValue();
        part.onDevice = attachment->downloadDidCompleteSucessfullyValue();
        // The file's place in the Documents folder: made into its path when the part is asked for
        // (the path's making looks at the folder, which is worth doing only for the parts shown).
        if (part.onDevice)
            part.relativePath = attachment->clientFilePath();
        parts.insert(id, std::move(part));
    }
    return parts;
}

void StoredMessageParts::readAhead() {
    if (readAhead_ || storedParts_)
        return;
    readAhead_ = std::make_shared<ReadAhead>();
    // The closure copies the shared state and the ids instead of capturing this, so the worker may
    // outlive the object.
    fnd::DispatchQueue::global(fnd::DispatchQoS::UserInitiated)
        ->async([state = readAhead_, messageId = messageId_, accountId = accountId_] {
            {
                std::lock_guard lock(state->mutex);
                if (state->step != ReadAhead::Step::Queued)
                    return;
                state->step = ReadAhead::Step::Running;
            }
            // The read runs without the lock, so a first request can meanwhile see Running and
            // begin to wait.
            QHash<QString, StoredPart> parts = readParts(messageId, accountId);
            std::lock_guard lock(state->mutex);
            state->parts = std::move(parts);
            state->step = ReadAhead::Step::Done;
            state->ended.notify_all();
        });
}

void StoredMessageParts::readStoredParts() {
    if (const auto state = std::exchange(readAhead_, nullptr)) {
        std::unique_lock lock(state->mutex);
        if (state->step == ReadAhead::Step::Queued) {
            // Not started (the workers are busy): read here, and the worker reads nothing.
            state->step = ReadAhead::Step::Abandoned;
        } else {
            // The predicate returns at once if the worker has already finished, and guards against
            // spurious wake-ups. Waiting releases the mutex, which the worker needs to store its
            // result.
            state->ended.wait(lock, [&] { return state->step == ReadAhead::Step::Done; });
            storedParts_ = std::move(state->parts);
            return;
        }
    }
    // Reached when no read ahead was made or it was abandoned; the lock is already released here.
    storedParts_ = readParts(messageId_, accountId_);
}

std::optional<ui::MessagePart> StoredMessageParts::storedPart(const QString& contentId) {
    if (!storedParts_)
        readStoredParts();
    // The id as the body writes it, or as the part's header wrote it (in that order, as the store is
    // asked below).
    for (const QString& id : {contentId, QString(u'<' + contentId + u'>')}) {
        // For a body that writes logo@x and a part stored as <logo@x>, the first lookup misses and
        // the second finds it.
        const auto found = storedParts_->constFind(id);
        if (found == storedParts_->constEnd())
            continue;
        // Tested before the other fields, since they describe only the first of the parts sharing
        // the id.
        if (found->ambiguous)
            return std::nullopt;
        // Decided before onDevice, so an attachment that is not inline gets the placeholder
        // whether downloaded or not.
        if (!found->isInline)
            return finishedPart("image/png", transparentPicture());
        if (!found->onDevice)
            return std::nullopt;
        if (found->relativePath.isEmpty())
            return std::nullopt;
        auto file =
            std::make_shared<QFile>(FileManagerAttachments::absolutePathForRelativePath(found->relativePath));
        if (!file->open(QIODevice::ReadOnly))
            return std::nullopt;
        ++partsRead_;
        ui::MessagePart part{found->mimeType, std::make_unique<ui::PartStream>(), file->size()};
        // Moving the part out hands over the unique_ptr but leaves the stream at the same address,
        // so this pointer stays good.
        streamFile(file, part.content.get());
        return part;
    }
    return std::nullopt;
}

std::optional<ui::MessagePart> StoredMessageParts::partForContentId(const QString& contentId) {
    if (auto part = storedPart(contentId))
        return part;
    // The table is not refreshed after the first request, so a part downloaded since then is found
    // on the device here.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    if (!account)
        return std::nullopt;
    // Only this message: the id as the body writes it, or as the part's header wrote it.
    std::shared_ptr<FileAttachment> attachment;
    for (const QString& id : {contentId, QString(u'<' + contentId + u'>')}) {
        const auto found = FileAttachment::attachmentsWithContentId(id, {messageId_}, account);
        if (found && !found->empty()) {
            attachment = found->front();
            break;
        }
    }
    if (!attachment) {
        TVN_LOG(TVNLOG_WARNING, u"No part of the shown message has the content id %@", contentId);
        return std::nullopt;
    }
    if (!attachment->isInlineValue())
        return finishedPart("image/png", transparentPicture());
    const QByteArray mimeType = attachment->mimeType().toUtf8();
    if (attachment->downloadDidCompleteSucessfullyValue()) {
        auto file = std::make_shared<QFile>(attachment->absoluteFilePath());
        // A file that does not open is not final: control falls through to the gate and a new
        // download.
        if (file->open(QIODevice::ReadOnly)) {
            ++partsRead_;
            ui::MessagePart part{mimeType, std::make_unique<ui::PartStream>(), file->size()};
            streamFile(file, part.content.get());
            return part;
        }
    }
    // Asked only after the file was tried, so a refusal does not hide parts already on the device.
    if (downloadGate_ && !downloadGate_()) {
        TVN_LOG(TVNLOG_INFO,
                u"The part %@ of the shown message is not downloaded: its pictures are not allowed yet",
                contentId);
        return std::nullopt;
    }
    if (!controller_) {
        TVN_LOG(TVNLOG_INFO,
                u"The part %@ of the shown message is not on the device and is not downloaded here",
                contentId);
        return std::nullopt;
    }
    ui::MessagePart part{mimeType, std::make_unique<ui::PartStream>()};
    // Callbacks may run after the page has dropped the part; the weak pointer then turns their
    // steps into nothing.
    QPointer<ui::PartStream> stream = part.content.get();
    const auto onMain = [stream](std::function<void(ui::PartStream&)> step) {
        fnd::DispatchQueue::main()->async([stream, step = std::move(step)] {
            if (stream)
                step(*stream);
        });
    };
    AttachmentDownloadCallbacks callbacks;
    callbacks.data = [onMain](const auto&, const QByteArray& piece) {
        onMain([piece](ui::PartStream& s) { s.append(piece); });
    };
    callbacks.success = [onMain](const auto&) { onMain([](ui::PartStream& s) { s.finish(); }); };
    // A failure ends the stream like a success, so the page keeps the pieces that arrived and
    // stops waiting.
    callbacks.failure = [onMain](const auto&, const fnd::Error&) {
        onMain([](ui::PartStream& s) { s.finish(); });
    };
    callbacks.cancelled = [onMain](const auto&) { onMain([](ui::PartStream& s) { s.finish(); }); };
    fnd::Error error;
    const auto operation = controller_->getAttachmentAsync(attachment, callbacks, accountId_, &error);
    if (!operation) {
        TVN_LOG(TVNLOG_ERROR,
                u"The part %@ of the shown message could not be downloaded: domain=%@, code=%ld", contentId,
                error.domain(), static_cast<long>(error.code()));
        return std::nullopt;
    }
    ++partsRead_;
    // Keyed by the id as requested, not by the stored form that matched, so cancelPart finds it
    // with the same id.
    downloads_.insert(contentId, operation);
    return part;
}

void StoredMessageParts::cancelPart(const QString& contentId) {
    // Taking the entry out means neither a second call nor the destructor cancels it again. An id
    // without a download, such as one served from a file, gives null and nothing happens.
    if (const auto operation = downloads_.take(contentId))
        controller_->cancelAttachmentDownload(operation);
}

// Each source is optional: a message without a body, sender or account leaves that field at its
// default, and without an account no part source is made at all.
ui::OutsideContent
StoredMessageParts::outsideContentForMessage(const MessageItem& message, ASController* controller,
                                             std::function<QString(const QString&)> normalise) {
    ui::OutsideContent content;
    if (const auto body = message.itemBody())
        content.html = body->bodyAsHtml();
    content.messageKey = message.objectID().uriRepresentation();
    if (const auto from = message.from())
        content.senderAddress = from->emailAddress();
    if (const auto account = message.exchangeAccount())
        content.parts =
            std::make_shared<StoredMessageParts>(message.objectID(), account->accountId(), controller);
    content.normalise = std::move(normalise);
    return content;
}
