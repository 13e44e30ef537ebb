// What the message screen asks of the model services and of screens of other areas, passed to its
// constructor. The application's composition builds it once; a screen hands it on to the message
// screens it opens. An empty entry means the area is not there, and the screen then offers nothing
// for it (a button stays without effect, a slot in the header stays empty) rather than guessing.
//
// - changes: the store writes behind the screen's controls (move, flag, read state, delete, a sender
//   whose pictures always load); the screen shows the failure of one. Null: nothing is changed.
// - accountController: the account controller through which the body's pictures that are not on the
//   device are downloaded (null: they are not).
// - Compose (the compose screen fills these): a new message, a reply, a reply to all, a forward
//   with or without the forwarded message's attachments, and a draft or outbox message opened for editing
//   (with a callback for a saved draft). Each returns the compose screen, which the message screen
//   presents in the application's navigation controller; null: nothing is shown.
// - The move target (the mail list's folder selector): presented over the given screen for the
//   account with the message's folder highlighted; it answers once with the chosen folder id, or
//   nothing when cancelled, after it has gone.
// - The outbox refusals (the mail list's alerts): a move or deletion refused because a queued reply
//   or forward refers to the message(s). Without them a plain alert with the same texts is shown
//   (moveRefusedAlert / deleteRefusedAlert).
// - The contact screen of a name tapped in the header (the contacts screens), for the address with
//   its display name, the sender's certificate (none for a recipient) and the account; its Save runs
//   `saved` and its Cancel `cancelled` after the screen's own handling (the message screen pops it,
//   and after a save fills the header again). The message screen pushes it; null: nothing opens.
// - The header's attachment table (the attachment screens) and meeting block (the event details):
//   a view for the message, placed in the header in their slots; null: the slot stays empty.
#pragma once

#include "mail/MessageItem.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <functional>
#include <memory>
#include <optional>

class ASController;
class CertificateInfo;
class FetchItem;
class TKExchangeAccount;
namespace ui {
class View;
class ViewController;
} // namespace ui

// The store writes of the message screen. Each saves the message's context; a save that fails is
// logged and every unsaved change of that context taken back, and the error is answered (the screen
// tells the user). The purge of expired content is the one exception: it stays in the context (the
// content is never shown again) and goes to the store with the next save.
class MessageChanges {
public:
    virtual ~MessageChanges() = default;
    // The body and attachments of a message whose content expired.
    virtual fnd::Status purgeExpiredContent(MessageItem& message) = 0;
    // The body and licence of the message fetched again from the server.
    virtual fnd::Status storeFetchedItem(MessageItem& message, const FetchItem& item) = 0;
    // A message read from an attached file, deleted when its screen goes.
    virtual fnd::Status discard(MessageItem& message) = 0;
    // Into the account's folder of that id (made when the store has none yet).
    virtual fnd::Status moveToFolder(MessageItem& message, const QString& folderId) = 0;
    // The flag goes to the server with the next push of local changes.
    virtual fnd::Status setFlagged(MessageItem& message, bool flagged) = 0;
    virtual fnd::Status setRead(MessageItem& message, bool read) = 0;
    virtual fnd::Status deleteMessage(MessageItem& message) = 0;
    // The pictures of the sender's mail load without asking.
    virtual fnd::Status allowPicturesFromSender(const QString& emailAddress, MessageItem& message) = 0;
};

// MessageChanges on the messages' own contexts, with the notices the mail list follows (read state,
// deletion); `clientChangeOccurred` is told of a flag to push.
class StoredMessageChanges : public MessageChanges {
public:
    explicit StoredMessageChanges(std::function<void()> clientChangeOccurred);
    fnd::Status purgeExpiredContent(MessageItem& message) override;
    fnd::Status storeFetchedItem(MessageItem& message, const FetchItem& item) override;
    fnd::Status discard(MessageItem& message) override;
    fnd::Status moveToFolder(MessageItem& message, const QString& folderId) override;
    fnd::Status setFlagged(MessageItem& message, bool flagged) override;
    fnd::Status setRead(MessageItem& message, bool read) override;
    fnd::Status deleteMessage(MessageItem& message) override;
    fnd::Status allowPicturesFromSender(const QString& emailAddress, MessageItem& message) override;

private:
    std::function<void()> clientChangeOccurred_;
};

struct MessageViewServices {
    using ScreenPtr = std::shared_ptr<ui::ViewController>;

    std::shared_ptr<MessageChanges> changes;
    ASController* accountController = nullptr;
    // Whether the installation's rights management (IRM) is on, asked each time: protected mail is
    // fetched as such and the screen follows the application into the background (none: off).
    std::function<bool()> rightsManagement;

    std::function<ScreenPtr(const store::ManagedObjectContextPtr& context)> composeNewMessage;
    std::function<ScreenPtr(const MessageItemPtr& message, const store::ManagedObjectContextPtr& context)>
        composeReply;
    std::function<ScreenPtr(const MessageItemPtr& message, const store::ManagedObjectContextPtr& context)>
        composeReplyAll;
    std::function<ScreenPtr(const MessageItemPtr& message, bool includeOriginalAttachments,
                            const store::ManagedObjectContextPtr& context)>
        composeForward;
    std::function<ScreenPtr(const MessageItemPtr& message, const store::ManagedObjectContextPtr& context,
                            std::function<void()> draftSaved)>
        composeWithMessage;

    std::function<void(ui::ViewController& presenter, const QString& accountId,
                       const QString& highlightedFolderId,
                       std::function<void(const std::optional<QString>& folderId)> chosen)>
        chooseMoveTargetFolder;

    std::function<void(ui::ViewController& presenter, qsizetype messageCount)> showMoveRefusedByOutbox;
    std::function<void(ui::ViewController& presenter, qsizetype messageCount)> showDeleteRefusedByOutbox;

    std::function<ScreenPtr(const QString& emailAddress, const QString& displayName,
                            const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                            std::function<void()> saved, std::function<void()> cancelled)>
        contactScreen;

    std::function<std::shared_ptr<ui::View>(const MessageItemPtr& message, double width)> attachmentTable;
    std::function<std::shared_ptr<ui::View>(const MessageItemPtr& message, double width)> meetingBlock;
    // The event details of the first event of an iCalendar attachment of the message: an item never
    // stored, with the message's item id, folder and account, that offers no answers (Accept,
    // Tentative, Decline) and no editing. Null when none can be made from the file.
    std::function<ScreenPtr(const QString& icsFilePath, const MessageItemPtr& message)> calendarFileScreen;

    // The refusal alerts' texts by count (singular for 1, plural otherwise), shown with one "Close"
    // action, logged as user alerts.

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15] =
            *this;
        list(u"changes", changes);
        list(u"accountController", accountController);
        list(u"rightsManagement", rightsManagement);
        list(u"composeNewMessage", composeNewMessage);
        list(u"composeReply", composeReply);
        list(u"composeReplyAll", composeReplyAll);
        list(u"composeForward", composeForward);
        list(u"composeWithMessage", composeWithMessage);
        list(u"chooseMoveTargetFolder", chooseMoveTargetFolder);
        list(u"showMoveRefusedByOutbox", showMoveRefusedByOutbox);
        list(u"showDeleteRefusedByOutbox", showDeleteRefusedByOutbox);
        list(u"contactScreen", contactScreen);
        list(u"attachmentTable", attachmentTable);
        list(u"meetingBlock", meetingBlock);
        list(u"calendarFileScreen", calendarFileScreen);
    }

    static void moveRefusedAlert(ui::ViewController& presenter, qsizetype messageCount);
    static void deleteRefusedAlert(ui::ViewController& presenter, qsizetype messageCount);
    // The alert of a store write that failed ("Couldn't Save the Change"), logged with the error.
    static void changeFailedAlert(ui::ViewController& presenter, const fnd::Error& error);
};
