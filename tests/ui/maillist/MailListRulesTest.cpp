// The mail list's rules without a window, over tables of cases: the swipe sheets of a row, the bulk
// Mark sheet, the prompt titles, the rows followed after a deletion, the count texts with Eastern
// Arabic digits; and the refusal alerts of moves and deletes while a reply or forward waits.
#include "ui/maillist/MailListRules.h"

#include "ScreenHarness.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/AlertController.h"
#include "ui/toolkit/OutboxRefusalAlerts.h"

#include <gtest/gtest.h>

namespace maillist_rules_test {

using namespace Qt::StringLiterals;
using namespace MailListRules;

// Flattens a sheet to one string per entry, so one list comparison checks the wording, the order,
// the number of entries and both flags. A disabled entry gains " (off)" and a destructive one "
// !", in that order: an enabled destructive Delete reads "Delete !".
QStringList titles(const std::vector<SheetEntry>& sheet) {
    QStringList out;
    for (const auto& entry : sheet)
        out << entry.title + (entry.enabled ? u""_s : u" (off)"_s) + (entry.destructive ? u" !"_s : u""_s);
    return out;
}

TEST(MailListRules, TheSwipeSheetOffersWhatTheRowAllows) {
    struct Case {
        const char* name;
        SwipedRow row;
        QStringList expected;
    };
    // Left at its defaults, this row stands for a read, unflagged Inbox message that can be
    // replied to and forwarded. The rows below change just the fields their case is about, so a
    // changed default in SwipedRow shifts several expectations at once.
    SwipedRow inboxMessage;
    SwipedRow conversation;
    // A row that is not single loses Reply, Reply All and Forward but keeps Move and Delete; the
    // flagged state turns Flag into Clear Flag.
    conversation.single = false;
    conversation.flagged = true;
    SwipedRow draft;
    // Being in Drafts removes the reply entries and Move; being unread swaps Mark As Unread for
    // Mark As Read.
    draft.inDrafts = true;
    draft.unread = true;
    SwipedRow protectedMessage;
    // Missing rights leave the three entries in the sheet but disabled, unlike the recipient rule
    // of the next row, which takes Reply All out altogether.
    protectedMessage.supportsReply = false;
    protectedMessage.supportsForward = false;
    protectedMessage.supportsReplyAllByRights = false;
    SwipedRow oneRecipient;
    oneRecipient.supportsReplyAllByRecipients = false;
    SwipedRow processing;
    // While this is set the reply and forward entries are absent, not disabled; flagging, marking,
    // moving and deleting stay on offer.
    processing.sMimeProcessing = true;
    SwipedRow searchResult;
    // The reverse of the processing row: replying and forwarding remain, and every entry that
    // would change, move or delete the message is gone.
    searchResult.searchResult = true;
    const Case cases[] = {
        {"an Inbox message",
         inboxMessage,
         {u"Reply"_s, u"Reply All"_s, u"Forward"_s, u"Flag"_s, u"Mark As Unread"_s, u"Move"_s,
          u"Delete !"_s}},
        {"a flagged conversation of three",
         conversation,
         {u"Clear Flag"_s, u"Mark As Unread"_s, u"Move"_s, u"Delete !"_s}},
        {"an unread draft", draft, {u"Flag"_s, u"Mark As Read"_s, u"Delete !"_s}},
        {"a message its licence protects",
         protectedMessage,
         {u"Reply (off)"_s, u"Reply All (off)"_s, u"Forward (off)"_s, u"Flag"_s, u"Mark As Unread"_s,
          u"Move"_s, u"Delete !"_s}},
        {"a message to one recipient",
         oneRecipient,
         {u"Reply"_s, u"Forward"_s, u"Flag"_s, u"Mark As Unread"_s, u"Move"_s, u"Delete !"_s}},
        {"a message being decrypted", processing, {u"Flag"_s, u"Mark As Unread"_s, u"Move"_s, u"Delete !"_s}},
        {"a server search result", searchResult, {u"Reply"_s, u"Reply All"_s, u"Forward"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(nonOutboxSheet(c.row)), c.expected);
    }
    // The entries that open another screen or sheet run once the sheet is gone.
    for (const auto& entry : nonOutboxSheet(inboxMessage))
        EXPECT_EQ(entry.afterDismiss,
                  entry.action != RowAction::Flag && entry.action != RowAction::MarkAsUnread)
            << entry.title.toStdString();
    // Of the three values tried, 2 gives Cancel Send, while 1 and 0 both give Retry Send. Delete
    // follows in each case and is destructive.
    EXPECT_EQ(titles(outboxSheet(2)), (QStringList{u"Cancel Send"_s, u"Delete !"_s}));
    EXPECT_EQ(titles(outboxSheet(1)), (QStringList{u"Retry Send"_s, u"Delete !"_s}));
    EXPECT_EQ(titles(outboxSheet(0)), (QStringList{u"Retry Send"_s, u"Delete !"_s}));
}

TEST(MailListRules, BulkSheetsAndTitles) {
    struct Mark {
        // The read and flagged counts are taken out of the rows count, so the unread and unflagged
        // numbers follow by subtraction.
        qsizetype rows, read, flagged;
        QStringList expected;
    };
    // An entry appears when at least one ticked row would change by it. With 4 rows, 1 read and 2
    // flagged, there are 3 unread and 2 unflagged rows, so all four entries show; with 3 of 3 read
    // and flagged, just the two undoing entries do. No rows give an empty sheet.
    const Mark marks[] = {
        {0, 0, 0, {}},
        {3, 3, 3, {u"Mark As Unread"_s, u"Clear Flag"_s}},
        {2, 0, 0, {u"Mark As Read"_s, u"Flag"_s}},
        {4, 1, 2, {u"Mark As Read"_s, u"Mark As Unread"_s, u"Flag"_s, u"Clear Flag"_s}},
    };
    for (const Mark& m : marks)
        EXPECT_EQ(titles(markSheet(m.rows, m.read, m.flagged)), m.expected)
            << m.rows << " " << m.read << " " << m.flagged;

    EXPECT_EQ(bulkMoveTitle(false, 1), u"Move Message"_s);
    EXPECT_EQ(bulkMoveTitle(false, 2), u"Move Messages"_s);
    // The comparison is exact, including the small c here, where the delete titles below write
    // Conversation with a capital.
    EXPECT_EQ(bulkMoveTitle(true, 1), u"Move conversation"_s);
    EXPECT_EQ(bulkMoveTitle(true, 3), u"Move conversations"_s);
    EXPECT_EQ(bulkDeleteTitle(false, 1, true), u"Delete Message"_s);
    EXPECT_EQ(bulkDeleteTitle(false, 2, false), u"Delete Messages"_s);
    // In conversation mode the third argument decides the noun for a single row: false gives
    // Message, true gives Conversation. Outside that mode the title says Message or Messages with
    // either value.
    EXPECT_EQ(bulkDeleteTitle(true, 1, false), u"Delete Message"_s);
    EXPECT_EQ(bulkDeleteTitle(true, 1, true), u"Delete Conversation"_s);
    EXPECT_EQ(bulkDeleteTitle(true, 2, true), u"Delete Conversations"_s);
    EXPECT_EQ(swipeDeleteTitle(true), u"Delete Conversation"_s);
    EXPECT_EQ(swipeDeleteTitle(false), u"Delete Message"_s);
}

TEST(MailListRules, TheRowsFollowedAfterTheOpenRowWasDeleted) {
    struct Case {
        // The selected row is a zero-based index into the table as it was before the deletion;
        // tableRows counts that same table, and objectsAfter counts what is left.
        qsizetype selected, tableRows, objectsAfter;
        std::optional<qsizetype> highlight, show;
    };
    const Case cases[] = {
        // The row below takes its place (highlighted as numbered before, shown as numbered after).
        {2, 10, 9, 3, 2},
        // The last row: the one above.
        {9, 10, 9, 8, 8},
        // The only row: nothing to follow, the mail closes.
        {0, 1, 0, std::nullopt, std::nullopt},
        // The first of two.
        {0, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // For row 2 of 10 the follower is old row 3, which becomes row 2 once the deleted row is
        // gone, hence 3 and 2. For row 9 of 10 nothing lies below, so row 8 is taken, and its
        // number is the same before and after.
        const auto follow = rowsToFollowDeletion(c.selected, c.tableRows, c.objectsAfter);
        EXPECT_EQ(follow.highlight, c.highlight) << c.selected << " of " << c.tableRows;
        EXPECT_EQ(follow.show, c.show) << c.selected << " of " << c.tableRows;
    }
}

TEST(MailListRules, TheVipViewReloadsForSavesOfVipsAndTheirMailOnly) {
    using E = VipSaveEffect;
    struct Case {
        const char* name;
        VipSave save;
        // Among these cases the flag makes a difference for a lone new VIP: EmptyStateCheck when
        // the empty state is shown, None when it is not. Other mail gives None either way.
        bool emptyStateShown;
        E effect;
    };
    // Changed mail alone is not enough to reload: it must come with a VIP inserted or updated, or
    // with an update to a VIP's mail. A deleted VIP reloads by itself, while a VIP updated without
    // mail, as by reordering, does not.
    const Case cases[] = {
        {"a VIP deleted", {.vipDeleted = true}, false, E::Reload},
        {"a VIP and its mail deleted", {.vipDeleted = true, .mailChanged = true}, true, E::Reload},
        {"a VIP's mail read", {.mailChanged = true, .vipMailUpdated = true}, false, E::Reload},
        {"mail linked to a VIP", {.vipUpdated = true, .mailChanged = true}, false, E::Reload},
        {"a new VIP with its mail", {.vipInserted = true, .mailChanged = true}, true, E::Reload},
        {"a new VIP alone over the empty state", {.vipInserted = true}, true, E::EmptyStateCheck},
        {"a new VIP alone beside others", {.vipInserted = true}, false, E::None},
        {"a VIP reordered", {.vipUpdated = true}, false, E::None},
        {"other mail", {.mailChanged = true}, false, E::None},
        {"other mail over the empty state", {.mailChanged = true}, true, E::None},
        {"nothing of either", {}, true, E::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vipSaveEffect(c.save, c.emptyStateShown), c.effect) << c.name;
}

TEST(MailListRules, CountTextsUseEasternArabicDigitsInArabic) {
    // The position is passed zero-based and shown one-based, so index 2 of 10 reads "3 of 10".
    EXPECT_EQ(positionTitle(2, 10), u"3 of 10"_s);
    EXPECT_EQ(selectedTitle(4), u"4 Selected"_s);
    EXPECT_EQ(itemCountText(12), u"12 ITEMS"_s);
    // The variable must be set before the locale is told of the change, so that the new language
    // is there to be picked up. The words stay English below; just the digits differ, 12 becoming
    // U+0661 U+0662.
    qputenv("LANGUAGE", "ar");
    fnd::Locale::currentLocaleDidChange();
    EXPECT_EQ(positionTitle(2, 10), u"\u0663 of \u0661\u0660"_s);
    EXPECT_EQ(selectedTitle(4), u"\u0664 Selected"_s);
    EXPECT_EQ(itemCountText(12), u"\u0661\u0662 ITEMS"_s);
    // The environment belongs to the whole process and this test has no fixture to restore it, so
    // later tests would otherwise run in Arabic. The checks above are EXPECTs, which do not return
    // early, so a failed one still reaches this cleanup.
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
}

// Supplies the root controller that the alerts are presented on; the other tests here call plain
// functions and need no screen.
class OutboxRefusals : public uitest::ScreenFixture {};

TEST_F(OutboxRefusals, OneMessageIsSingularAndAnyOtherCountPlural) {
    struct Case {
        bool move;
        quint64 count;
        QString title, message;
    };
    // The singular text belongs to a count of exactly 1, so a count of 0 takes the plural like 2
    // or 3.
    const Case cases[] = {
        {true, 1, u"Can't Move Message"_s,
         u"You can't move this message while it's being replied to or forwarded."_s},
        {true, 2, u"Can't Move Messages"_s,
         u"You can't move these messages while they're being replied to or forwarded."_s},
        {true, 0, u"Can't Move Messages"_s,
         u"You can't move these messages while they're being replied to or forwarded."_s},
        {false, 1, u"Can't Delete Message"_s,
         u"You can't delete this message while it's being replied to or forwarded."_s},
        {false, 3, u"Can't Delete Messages"_s,
         u"You can't delete these messages while they're being replied to or forwarded."_s},
    };
    for (const Case& c : cases) {
        // The count is part of the trace because the move cases for 2 and 0 share one title.
        SCOPED_TRACE(c.title.toStdString() + " " + std::to_string(c.count));
        const auto alert =
            c.move
                ? OutboxRefusalAlerts::showDidDenyMoveOperationBasedOnOutboxWithMessageCount(*root, c.count)
                : OutboxRefusalAlerts::showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(*root,
                                                                                               c.count);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        // An assertion rather than an expectation, since the next line indexes the first action.
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), u"Close"_s);
        EXPECT_EQ(root->presentedViewController(), alert.get());
        // Dismissed without animation so that the check below can follow at once, and so that root
        // is free to present the next case's alert.
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

} // namespace maillist_rules_test
