// What the message screen asks of screens and services of other areas, passed to its constructor.
// Each entry is a function an area installs at start-up (into shared(), which standard() copies);
// an empty one means the area is not there yet, and the screen then offers nothing for it (a
// button stays without effect, a slot in the header stays empty) rather than guessing.
//
// - Compose (the compose screen fills these): a new message, a reply, a reply to all, a forward
//   with or without the forwarded message's attachments, and a draft or outbox message opened for editing
//   (with a callback for a saved draft). Each returns the compose screen, which the message screen
//   presents in the application's navigation controller; null: nothing is shown.
// - The move target (the mail list's folder selector): presented over the given screen for the
//   account with the message's folder highlighted; it answers once with the chosen folder id, or
//   nothing when cancelled, after it has gone.
// - The outbox refusals (the mail list's alerts): a move or deletion refused because a queued reply
//   or forward refers to the message(s). Until the mail list installs its own, a plain alert with
//   the same texts is shown (moveRefusedAlert / deleteRefusedAlert).
// - The contact screen of a name tapped in the header (the contacts screens), for the address with
//   its display name, the sender's certificate (none for a recipient) and the account; its Save runs
//   `saved` and its Cancel `cancelled` after the screen's own handling (the message screen pops it,
//   and after a save fills the header again). The message screen pushes it; null: nothing opens.
// - The header's attachment table (the attachment screens) and meeting block (the event details):
//   a view for the message, placed in the header in their slots; null: the slot stays empty.
#pragma once

#include "mail/MessageItem.h"
#include "platform/store/ManagedObjectContext.h"

#include <functional>
#include <memory>
#include <optional>

class CertificateInfo;
class TKExchangeAccount;
namespace ui {
class View;
class ViewController;
} // namespace ui

struct MessageViewServices {
    using ScreenPtr = std::shared_ptr<ui::ViewController>;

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
    // The event details of the first event of an iCalendar attachment (an item never stored); null
    // when none can be made from the file.
    std::function<ScreenPtr(const QString& icsFilePath, const std::shared_ptr<TKExchangeAccount>& account)>
        calendarFileScreen;

    // What the areas installed (empty entries for the areas not there).
    static MessageViewServices& shared();
    // A copy of shared() with the refusal alerts filled in where nothing is installed.
    static MessageViewServices standard();
    // The refusal alerts' texts by count (singular for 1, plural otherwise), shown with one "Close"
    // action, logged as user alerts.
    static void moveRefusedAlert(ui::ViewController& presenter, qsizetype messageCount);
    static void deleteRefusedAlert(ui::ViewController& presenter, qsizetype messageCount);
};
