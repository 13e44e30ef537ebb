// The rules of the mail list that need no window: what the swipe sheets offer for a row, what the
// bulk Mark sheet offers for a selection, the titles of the bulk move and delete prompts, the rows
// to follow after the open row was deleted, and the list's count texts. The screens build their
// sheets and titles from these; tests drive them over tables of cases.
#pragma once

#include <QtCore/QString>
#include <optional>
#include <vector>

class MessageItem;
class ManagedObjectConversation;

namespace MailListRules {

enum class RowAction {
    Reply,
    ReplyAll,
    Forward,
    Flag,
    ClearFlag,
    MarkAsRead,
    MarkAsUnread,
    Move,
    Delete,
    RetrySend,
    CancelSend,
};

// One entry of a swipe sheet: what it does, its title (localised), whether it is destructive, shown
// enabled, and run once the sheet has gone (the actions that open another screen).
struct SheetEntry {
    RowAction action;
    QString title;
    bool destructive = false;
    bool enabled = true;
    bool afterDismiss = false;
};

// What the sheet of a swiped row (outside the Outbox) depends on.
struct SwipedRow {
    // A message, or a conversation of exactly one message.
    bool single = true;
    bool inDrafts = false;
    // A server search result (only the reply and forward entries).
    bool searchResult = false;
    // The row's message (a conversation's newest).
    bool sMimeProcessing = false;
    bool supportsReply = true;
    bool supportsReplyAllByRecipients = true;
    bool supportsReplyAllByRights = true;
    bool supportsForward = true;
    // The row itself (a conversation: any of its messages).
    bool flagged = false;
    bool unread = false;
};

std::vector<SheetEntry> nonOutboxSheet(const SwipedRow& row);
// Retry Send (or Cancel Send while the message is being sent, OutboxStateSending), then Delete.
std::vector<SheetEntry> outboxSheet(qint64 outboxState);

// The bulk Mark sheet for `rows` selected rows of which `read` are read and `flagged` flagged:
// "Mark As Read" when some row is unread, "Mark As Unread" when some is read, "Flag" when some is not
// flagged, "Clear Flag" when some is; nothing for no row.
std::vector<SheetEntry> markSheet(qsizetype rows, qsizetype read, qsizetype flagged);

// "Move Message(s)" or, in the conversation view, "Move conversation(s)".
QString bulkMoveTitle(bool conversationMode, qsizetype rows);
// "Delete Message(s)"; in the conversation view "Delete Conversation(s)" when a selected row is a
// conversation of two or more messages.
QString bulkDeleteTitle(bool conversationMode, qsizetype rows, bool anyConversationOfSeveral);
// The swipe's delete confirmation: "Delete Conversation" for a conversation of two or more messages.
QString swipeDeleteTitle(bool conversationOfSeveral);

// After the deletion of row `deleted` of a section while row `selected` of it was selected (both in
// the table's numbering before the deletion; `tableRows` the section's row count then, `objectsAfter`
// the list's object count after it): the row to highlight in the table's numbering (none: no other
// row, the open mail closes) and the list object to show.
struct RowsToFollow {
    std::optional<qsizetype> highlight;
    std::optional<qsizetype> show;
};
RowsToFollow rowsToFollowDeletion(qsizetype selected, qsizetype tableRows, qsizetype objectsAfter);

// What one save of the store touched, as the VIP view tells it: VIP contacts inserted, updated (their
// mail or conversations linked or unlinked among others) or deleted, mail inserted, updated or
// deleted, and an updated message that the list's context holds as a VIP's mail.
struct VipSave {
    bool vipInserted = false;
    bool vipUpdated = false;
    bool vipDeleted = false;
    bool mailChanged = false;
    bool vipMailUpdated = false;
};
enum class VipSaveEffect {
    None,
    // The title's counts and the empty state read again.
    Reload,
    // Only whether the empty state still shows (a VIP came while it showed).
    EmptyStateCheck,
};
// A deleted VIP, a VIP's mail updated, or VIPs and mail changed together (mail of a VIP arriving, going
// or linked) reload; a new VIP alone only checks a shown empty state; anything else is no concern of
// the VIP view.
VipSaveEffect vipSaveEffect(const VipSave& save, bool emptyStateShown);

// "3 of 10": row (from 0) of count, Eastern Arabic digits in an Arabic locale.
QString positionTitle(qsizetype row, qsizetype count);
// "2 Selected", with the same digits.
QString selectedTitle(qsizetype count);
// "%lu ITEMS" of a conversation's header, with the same digits.
QString itemCountText(qint64 count);
// Eastern Arabic digits in an Arabic locale; the text as it is otherwise.
QString localeDigits(const QString& text);

} // namespace MailListRules
