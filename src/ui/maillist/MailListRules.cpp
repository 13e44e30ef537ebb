/*
 * Turns plain facts about rows, counts and saves into sheet entries, titles and decisions. The
 * functions keep no state and touch neither views nor store; apart from the locale and its
 * translations, the result depends on the arguments alone. Sheets are built in display order
 * through entry(), and the count texts pass through localeDigits() last.
 */
#include "ui/maillist/MailListRules.h"

#include "activesync/services/SendMailService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

using namespace Qt::StringLiterals;

namespace MailListRules {

namespace {

// The flags come here as enabled, afterDismiss, destructive, while SheetEntry stores destructive
// first. Keep the two orders apart when adding a flag, as the compiler accepts swapped bools.
SheetEntry entry(RowAction action, const QString& key, bool enabled = true, bool afterDismiss = false,
                 bool destructive = false) {
    return SheetEntry{action, fnd::localized(key), destructive, enabled, afterDismiss};
}

} // namespace

std::vector<SheetEntry> nonOutboxSheet(const SwipedRow& row) {
    std::vector<SheetEntry> sheet;
    const bool replies = row.single && !row.inDrafts && !row.sMimeProcessing;
    if (replies) {
        sheet.push_back(entry(RowAction::Reply, u"Reply"_s, row.supportsReply, true));
        // The recipients decide whether Reply All is listed at all; the rights only decide whether
        // it is enabled.
        if (row.supportsReplyAllByRecipients)
            sheet.push_back(entry(RowAction::ReplyAll, u"Reply All"_s, row.supportsReplyAllByRights, true));
        sheet.push_back(entry(RowAction::Forward, u"Forward"_s, row.supportsForward, true));
    }
    // A search result ends here, so one that also fails the reply test, such as a conversation of
    // several messages, gets an empty sheet.
    if (row.searchResult)
        return sheet;
    sheet.push_back(row.flagged ? entry(RowAction::ClearFlag, u"Clear Flag"_s)
                                : entry(RowAction::Flag, u"Flag"_s));
    sheet.push_back(row.unread ? entry(RowAction::MarkAsRead, u"Mark As Read"_s)
                               : entry(RowAction::MarkAsUnread, u"Mark As Unread"_s));
    // An unread, unflagged draft therefore gets Flag, Mark As Read and Delete.
    if (!row.inDrafts)
        sheet.push_back(entry(RowAction::Move, u"Move"_s, true, true));
    // Run once the sheet is gone: the confirmation it may open is a sheet of its own.
    sheet.push_back(entry(RowAction::Delete, u"Delete"_s, true, true, true));
    return sheet;
}

std::vector<SheetEntry> outboxSheet(qint64 outboxState) {
    // Any state other than sending, unknown values included, offers Retry Send.
    return {outboxState == qint64(OutboxStateSending) ? entry(RowAction::CancelSend, u"Cancel Send"_s)
                                                      : entry(RowAction::RetrySend, u"Retry Send"_s),
            entry(RowAction::Delete, u"Delete"_s, true, true, true)};
}

std::vector<SheetEntry> markSheet(qsizetype rows, qsizetype read, qsizetype flagged) {
    std::vector<SheetEntry> sheet;
    if (rows == 0)
        return sheet;
    // Comparing counts finds mixed selections: with 3 rows, 1 read and 3 flagged, the sheet holds
    // Mark As Read, Mark As Unread and Clear Flag, but no Flag.
    if (rows != read)
        sheet.push_back(entry(RowAction::MarkAsRead, u"Mark As Read"_s));
    if (read > 0)
        sheet.push_back(entry(RowAction::MarkAsUnread, u"Mark As Unread"_s));
    if (rows != flagged)
        sheet.push_back(entry(RowAction::Flag, u"Flag"_s));
    if (flagged > 0)
        sheet.push_back(entry(RowAction::ClearFlag, u"Clear Flag"_s));
    return sheet;
}

QString bulkMoveTitle(bool conversationMode, qsizetype rows) {
    if (conversationMode)
        return fnd::localized(rows == 1 ? u"Move conversation"_s : u"Move conversations"_s);
    return fnd::localized(rows == 1 ? u"Move Message"_s : u"Move Messages"_s);
}

QString bulkDeleteTitle(bool conversationMode, qsizetype rows, bool anyConversationOfSeveral) {
    // In the conversation view, a selection made up only of single-message conversations falls
    // through to the message wording.
    if (conversationMode && anyConversationOfSeveral)
        return fnd::localized(rows == 1 ? u"Delete Conversation"_s : u"Delete Conversations"_s);
    return fnd::localized(rows == 1 ? u"Delete Message"_s : u"Delete Messages"_s);
}

QString swipeDeleteTitle(bool conversationOfSeveral) {
    return fnd::localized(conversationOfSeveral ? u"Delete Conversation"_s : u"Delete Message"_s);
}

// The two results use different numberings. If row 2 of 5 is selected and deleted, leaving 4
// objects, highlight is 3 and show is 2: the same mail, counted before and after the deletion. If
// the last row, 4, goes, both are 3. If the only row goes, both stay empty.
RowsToFollow rowsToFollowDeletion(qsizetype selected, qsizetype tableRows, qsizetype objectsAfter) {
    RowsToFollow follow;
    if (selected + 1 < tableRows)
        follow.highlight = selected + 1;
    else if (selected >= 1)
        follow.highlight = selected - 1;
    if (selected < objectsAfter)
        follow.show = selected;
    else if (selected >= 1 && selected - 1 < objectsAfter)
        follow.show = selected - 1;
    else if (objectsAfter > 0)
        follow.show = objectsAfter - 1;
    return follow;
}

VipSaveEffect vipSaveEffect(const VipSave& save, bool emptyStateShown) {
    // This test comes first, so a new VIP saved together with mail reloads even while the empty
    // state shows. A VIP update without any mail change has no effect.
    if (save.vipDeleted || save.vipMailUpdated || ((save.vipInserted || save.vipUpdated) && save.mailChanged))
        return VipSaveEffect::Reload;
    if (save.vipInserted && emptyStateShown)
        return VipSaveEffect::EmptyStateCheck;
    return VipSaveEffect::None;
}

QString localeDigits(const QString& text) {
    // Digit for digit: a time keeps its leading zeros ("10:05").
    return LocaleUtils::isArabic() ? StringArabicNumberSupport::replaceDigitsWithEasternArabicDigits(text)
                                   : text;
}

QString positionTitle(qsizetype row, qsizetype count) {
    // Digits are replaced after formatting, so both numbers and any digits in the translated
    // pattern change together. Row 2 of 10 reads "3 of 10".
    return localeDigits(fnd::format(fnd::localized(u"%d of %d"_s), qint64(row + 1), qint64(count)));
}

QString selectedTitle(qsizetype count) {
    return localeDigits(fnd::format(fnd::localized(u"%d Selected"_s), qint64(count)));
}

QString itemCountText(qint64 count) {
    return localeDigits(fnd::format(u"%lu %@", count, fnd::localized(u"ITEMS"_s)));
}

} // namespace MailListRules
