// The outside content of a stored message for the Chromium web view: its body, who sent it, and
// the parts its body may show, which are this message's own inline attachments and nothing else
// (a content id of another message of the account is not found).
//
// What the store has of all the message's parts is read in one fetch, at the first part asked for or
// before it on a worker (readAhead; a newsletter asks for thousands, one after the other, on the
// main thread): a part that was on the device then is served from its file without asking the
// store again; any other (not among them, not on the device, its file gone, its content id held by
// more than one part) is looked up in the store as it is now.
//
// A part already on the device is streamed from its file, a chunk per turn of the main loop from the
// turn after it was asked for, with its size known at once (so a page past its bound reads none
// of it); one that is not is downloaded through the account controller given (getAttachmentAsync;
// none: it is not downloaded) and streamed into the page as the pieces arrive; a page that goes away
// cancels the download. An attachment that is not
// inline is answered with a transparent 1 x 1 picture (a body does not show attachments). A
// download gate, when set, is asked before each download: while it says no, a part that is not on
// the device gets no content (the page shows it as missing) and nothing is asked of the server. Main
// thread only; the download's pieces are handed to the main queue.
#pragma once

#include "platform/store/ObjectID.h"
#include "platform/webengine/OutsideContent.h"

#include <QtCore/QHash>
#include <functional>
#include <memory>

class ASController;
class MessageItem;
namespace fnd {
class Operation;
}

class StoredMessageParts : public ui::MessagePartSource,
                           public std::enable_shared_from_this<StoredMessageParts> {
public:
    StoredMessageParts(store::ManagedObjectID messageId, QString accountId, ASController* controller);
    ~StoredMessageParts() override;

    std::optional<ui::MessagePart> partForContentId(const QString& contentId) override;
    void cancelPart(const QString& contentId) override;
    // Asked before a part is downloaded; none: parts are downloaded when asked for.
    void setDownloadGate(std::function<bool()> gate) { downloadGate_ = std::move(gate); }
    // Reads the message's parts now, on a worker, for the first request: made when the screen opens,
    // the read overlaps the body's cleaning. The first request takes what it read (waiting for it
    // when it has started and not ended; reading itself when it has not started). Call it once,
    // before the first request.
    void readAhead();
    // How many parts were read (a file opened or a download started) so far.
    quint64 partsRead() const { return partsRead_; }

    // The message's outside content: its body as HTML (empty without one), its object id as the
    // key of consent, its sender's address, its parts (downloaded through `controller`); `normalise`
    // is the sanitising pass.
    static ui::OutsideContent outsideContentForMessage(const MessageItem& message, ASController* controller,
                                                       std::function<QString(const QString&)> normalise = {});

private:
    // What the first request read of one of the message's parts.
    struct StoredPart {
        QByteArray mimeType;
        bool isInline = false;
        bool onDevice = false;
        // Its file, relative to the Documents folder.
        QString relativePath;
        // More than one part has this content id: looked up in the store each time.
        bool ambiguous = false;
    };
    struct ReadAhead;
    // What the store has of the message's parts now, by content id as stored; any thread.
    static QHash<QString, StoredPart> readParts(const store::ManagedObjectID& messageId,
                                                const QString& accountId);
    void readStoredParts();
    // The part served from what the first request read; nothing: ask the store.
    std::optional<ui::MessagePart> storedPart(const QString& contentId);

    store::ManagedObjectID messageId_;
    QString accountId_;
    ASController* controller_;
    QHash<QString, std::shared_ptr<fnd::Operation>> downloads_;
    std::function<bool()> downloadGate_;
    quint64 partsRead_ = 0;
    // By content id as stored; read at the first request (or taken from the read ahead then).
    std::optional<QHash<QString, StoredPart>> storedParts_;
    std::shared_ptr<ReadAhead> readAhead_;
};
