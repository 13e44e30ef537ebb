// The message screen's toolbar and menus driven with real taps over a real store: the enabled
// buttons by folder, deleting with and without the confirmation, the outbox refusals, the Flag and
// Reply menus, the forward question, the move through the folder chooser, compose, links of the body,
// preview mode and the throw-away message of an attached mail.
#include "MessageViewFixture.h"
#include "ServiceFakes.h"
#include "StoreWriteLock.h"
#include "activesync/services/ClientChangePushService.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Escaping.h"
#include "platform/ui/AlertController.h"
#include "store/Settings.h"
#include "ui/toolkit/CustomActionSheet.h"

using namespace Qt::StringLiterals;

namespace message_view_actions_test {

using messageviewtest::MessageViewFixture;

// Supplies the data these tests act on: mail built in the fixture's context_, and outbox items
// that refer to a mail. mail() leaves its message unsaved, so a test saves before it shows the
// list or reads the tables by SQL; queueReplyTo() saves by itself.
class MessageViewActions : public MessageViewFixture {
protected:
    MessageItemPtr mail(const QString& itemId, const FolderPtr& folder = nullptr, int recipients = 1) {
        auto m = htmlMessage(itemId, u"<p>Body of "_s + itemId + u"</p>"_s);
        if (folder)
            m->setParentFolder(folder);
        m->setFrom(address(u"bob@example.test"_s, u"Bob"_s));
        for (int i = 0; i < recipients; ++i)
            m->addToRecipientsObject(address(u"r%1@example.test"_s.arg(i), u"R%1"_s.arg(i)));
        return m;
    }
    // Ties an outbox item to the message by its item id, which is what makes the screen refuse to
    // delete or move that message. The save also writes whatever else is pending in context_. A
    // failed ASSERT here leaves this helper but not the calling test.
    void queueReplyTo(const MessageItem& m) {
        auto item = OutboxItem::insertInManagedObjectContext(context_);
        item->setExchangeAccount(account_);
        item->setReplyOrForwardItemId(m.itemId());
        ASSERT_TRUE(context_->save());
    }
};

// Opens one message per folder kind and compares four buttons with the table; Compose is expected
// to be enabled for all of them. The search hit is assembled by hand because mail() builds an
// ordinary message, not a MessageItemSearchResult.
TEST_F(MessageViewActions, TheButtonsFollowTheMessagesFolder) {
    auto search = MessageItemSearchResult::insertInManagedObjectContext(context_);
    search->setItemId(u"hit"_s);
    search->setSubject(u"A search hit"_s);
    search->setParentFolder(inbox_);
    search->setExchangeAccount(account_);
    search->setLongID(u"long-1"_s);
    search->setItemBody(BodyItem::createFromHtml(u"<p>hit</p>"_s, context_));
    search->addToRecipientsObject(address(u"a@example.test"_s, u"A"_s));
    // Unread from the start, so that the check after the loop shows that opening the hit did not
    // mark it.
    search->setIsReadValue(false);
    // The flags are the expected enabled states. A draft, for example, reads true, false, true,
    // false: it can be flagged and deleted, but neither moved nor answered.
    const struct {
        MessageItemPtr message;
        bool flag, move, trash, reply;
    } cases[] = {
        {mail(u"in"_s), true, true, true, true},
        {mail(u"draft"_s, drafts_), true, false, true, false},
        {mail(u"queued"_s, outbox_), false, false, true, false},
        {mail(u"sent"_s, sent_), true, true, true, true},
        {search, false, false, false, true},
    };
    // Keeps the order of the table, because the loop uses the same index for the list row and for
    // the expected states.
    std::vector<MessageItemPtr> messages;
    for (const auto& c : cases)
        messages.push_back(c.message);
    ASSERT_TRUE(context_->save());
    showList(messages);
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i]->itemId().toStdString());
        MessageViewController* screen = open(qsizetype(i));
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->flagButton()->isEnabled(), cases[i].flag);
        EXPECT_EQ(screen->moveMessageButton()->isEnabled(), cases[i].move);
        EXPECT_EQ(screen->trashButton()->isEnabled(), cases[i].trash);
        EXPECT_EQ(screen->replyButton()->isEnabled(), cases[i].reply);
        EXPECT_TRUE(screen->composeButton()->isEnabled());
        // Back to the list before the next row is opened, with the layout brought up to date
        // without an animation.
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    // Sent mail shows the recipients in place of the sender; a search hit is never marked read.
    EXPECT_FALSE(search->isReadValue());
}

// Three deletions run against one store, so the count of deletion records carries over: 1 after
// the confirmed one, 2 after the one without confirmation, and still 2 after the refusal. Rows
// keep the positions of the list as it was first shown: open(2) is still the third message after
// two have gone.
TEST_F(MessageViewActions, TrashDeletesAfterTheConfirmationUnlessAQueuedReplyRefersToTheMessage) {
    auto first = mail(u"first"_s);
    auto second = mail(u"second"_s);
    auto replied = mail(u"replied"_s);
    ASSERT_TRUE(context_->save());
    queueReplyTo(*replied);
    showList({first, second, replied});

    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    tapItem(*screen->trashButton());
    auto sheet = waitForSheet(*screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheetRows(sheet), QStringList{u"Delete Message"_s});
    ASSERT_TRUE(tapSheetRow(sheet, u"Delete Message"_s));
    // A completed delete leaves the message screen, so the list host being on top again is the
    // signal that the tables can be checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == host.get(); }));
    // Deleting takes the message's row away and also leaves a deletion record behind; the two
    // checks cover both halves.
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 1);
    // Reads the table directly rather than the object, so a delete made only in memory would fail
    // here. The result's first row and first column hold the count as text.
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM MessageItem WHERE itemId = 'first'"_s)->front().front(), u"0"_s);

    // Without the confirmation setting the message goes at once.
    Settings::setPromptForDelete(false);
    screen = open(1);
    ASSERT_TRUE(screen);
    tapItem(*screen->trashButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == host.get(); }));
    EXPECT_FALSE(screen->visibleActionSheet());
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 2);

    // A reply waiting in the outbox keeps its message: the refusal, nothing deleted.
    screen = open(2);
    ASSERT_TRUE(screen);
    // The confirmation is still switched off from the step before, so the tap leads straight to
    // the alert with no sheet row to choose.
    tapItem(*screen->trashButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() != nullptr; }));
    EXPECT_EQ(presentedAlert()->title(), u"Can't Delete Message"_s);
    EXPECT_EQ(presentedAlert()->message(),
              u"You can't delete this message while it's being replied to or forwarded."_s);
    ASSERT_EQ(presentedAlert()->actions().size(), 1u);
    EXPECT_EQ(presentedAlert()->actions().front()->title(), u"Close"_s);
    // The refused message must still be the one on screen, and the record count below must not
    // have grown.
    EXPECT_EQ(screen->message(), replied);
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 2);
    // The page paints its text later than the alert appears; without this wait the screenshot
    // could show an empty body.
    EXPECT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_delete_refused"_s);
}

// The menu is opened three times over changing state, and its titles name the change on offer, not
// the current state: an unflagged, read message offers "Flag" and "Mark As Unread", and once
// flagged it offers "Clear Flag" instead.
TEST_F(MessageViewActions, TheFlagMenuSetsFlagAndReadStateInTheStore) {
    auto m = mail(u"m"_s);
    m->setIsReadValue(true);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // The service is shared by the whole process, and saving or opening the message may already
    // have set this mark. Clearing it just before the tap ties the later check to the flag change.
    ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(false);
    tapItem(*screen->flagButton());
    auto sheet = waitForSheet(*screen);
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Flag"_s, u"Mark As Unread"_s}));
    ASSERT_TRUE(tapSheetRow(sheet, u"Flag"_s));
    // The object is waited for first, then the table is read, so both the shown state and the
    // stored one are covered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->isFlaggedValue(); }));
    EXPECT_FALSE(screen->flaggedImage()->isHidden());
    EXPECT_TRUE(ClientChangePushService::sharedInstance().registerClientChangeOccurred());
    EXPECT_EQ(query(u"SELECT isFlagged FROM MessageItem WHERE itemId = 'm'"_s)->front().front(), u"1"_s);

    tapItem(*screen->flagButton());
    sheet = waitForSheet(*screen);
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Clear Flag"_s, u"Mark As Unread"_s}));
    ASSERT_TRUE(tapSheetRow(sheet, u"Mark As Unread"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m->isReadValue(); }));
    EXPECT_FALSE(screen->unreadIndicator()->isHidden());
    EXPECT_EQ(query(u"SELECT isRead FROM MessageItem WHERE itemId = 'm'"_s)->front().front(), u"0"_s);
    // The screen stays with the message.
    EXPECT_EQ(navigation->topViewController(), screen);

    // In preview mode the menu holds the flag only.
    screen->setPreviewMode(true);
    // The message is still flagged from the first step, so the one remaining row reads "Clear
    // Flag"; the read state row is gone.
    tapItem(*screen->flagButton());
    EXPECT_EQ(sheetRows(waitForSheet(*screen)), QStringList{u"Clear Flag"_s});
}

// A store that refuses every write (a full disk, a failed save): nothing changes, the error is
// answered with what was asked.
struct RefusingChanges : MessageChanges {
    // The requests in the order they came, kept across all cases: back() is the latest one, and
    // the size at the end shows whether anything beyond the expected requests was made.
    QStringList asked;
    // Every override goes through here: it notes the request and returns an error without touching
    // the message. Any change seen afterwards would therefore have been made by the screen itself.
    fnd::Status refuse(const QString& what) {
        asked << what;
        return fnd::Error::withDescription(u"com.example.test"_s, 1, u"The store refused the write."_s);
    }
    fnd::Status moveToFolder(MessageItem&, const QString& folderId) override {
        return refuse(u"move "_s + folderId);
    }
    // The direction is part of the recorded word, so a control that asked for the opposite change
    // would not match the table.
    fnd::Status setFlagged(MessageItem&, bool flagged) override {
        return refuse(flagged ? u"flag"_s : u"unflag"_s);
    }
    fnd::Status setRead(MessageItem&, bool read) override { return refuse(read ? u"read"_s : u"unread"_s); }
    fnd::Status deleteMessage(MessageItem&) override { return refuse(u"delete"_s); }
    fnd::Status purgeExpiredContent(MessageItem&) override { return refuse(u"purge"_s); }
    fnd::Status storeFetchedItem(MessageItem&, const FetchItem&) override { return refuse(u"fetched"_s); }
    fnd::Status discard(MessageItem&) override { return refuse(u"discard"_s); }
    fnd::Status allowPicturesFromSender(const QString& address, MessageItem&) override {
        return refuse(u"allow "_s + address);
    }
};

// Each control hands its intent to the store writes; one the store refuses is told with its alert,
// and the screen stays with the message as it was (flag, read state, folder, not deleted): with
// writes that refuse, and with the store's own delete while another process holds the store file's
// write lock (the save fails and its changes are taken back).
TEST_F(MessageViewActions, AWriteTheStoreRefusesIsToldAndTheMessageStaysAsItWas) {
    auto m = mail(u"m"_s);
    // A message that is already read offers "Mark As Unread" in its menu, and showing it gives no
    // reason for a read mark that would add to the counted requests.
    m->setIsReadValue(true);
    ASSERT_TRUE(context_->save());
    const auto refusing = std::make_shared<RefusingChanges>();
    // The chooser answers with this folder, so the move case needs no sheet row and goes directly
    // from the tap to the write.
    recorded.chosenFolder = archive_->folderId();
    struct Case {
        const char* control;
        QString sheetRow; // empty: no sheet
        QString asked;
    };
    // The asked text does double duty: it is compared with what RefusingChanges recorded, and it
    // picks the delete case out for the pass under the lock.
    const Case cases[] = {
        {"flag", u"Flag"_s, u"flag"_s},
        {"flag", u"Mark As Unread"_s, u"unread"_s},
        {"move", QString(), u"move "_s + archive_->folderId()},
        {"trash", u"Delete Message"_s, u"delete"_s},
    };
    // The first pass plays all four cases against the refusing writes, the second plays the delete
    // against the store's own. The list and screen are built anew in both, after the writes for
    // the pass have been chosen.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "the store's writes under another writer's lock" : "writes that refuse");
        recorded.changes = locked ? nullptr : std::shared_ptr<MessageChanges>(refusing);
        showList({m});
        MessageViewController* screen = open(0);
        ASSERT_TRUE(screen);
        for (const Case& c : cases) {
            // A save under the lock fails only after the store's busy wait: the delete alone (its
            // row and its deletion record taken back) is played there.
            if (locked && c.asked != u"delete"_s)
                continue;
            SCOPED_TRACE(c.asked.toStdString());
            // Taken just before the tap, after the message was saved and the screen opened, since
            // the lock would hold up those writes too. As a local of the loop body it is also
            // released when an ASSERT leaves the test early.
            std::optional<testsupport::StoreWriteLock> lock;
            if (locked)
                lock.emplace(stack_->storePath());
            // A string_view makes the comparisons below compare characters; comparing the const
            // char* itself would compare addresses.
            const std::string_view control = c.control;
            tapItem(control == "flag"   ? *screen->flagButton()
                    : control == "move" ? *screen->moveMessageButton()
                                        : *screen->trashButton());
            if (!c.sheetRow.isEmpty())
                ASSERT_TRUE(tapSheetRow(waitForSheet(*screen), c.sheetRow));
            // The longer limit leaves room for the store's busy wait, which has to run out before
            // the locked save fails and the alert can appear.
            ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() != nullptr; }, 30));
            lock.reset();
            EXPECT_EQ(presentedAlert()->title(), u"Couldn't Save the Change"_s);
            EXPECT_EQ(presentedAlert()->message(),
                      u"The change could not be stored on this device; the message shows as it is."_s);
            // Under the lock the store's own writes are in use and nothing is recorded, so the
            // request can be compared in the first pass only.
            if (!locked) {
                ASSERT_FALSE(refusing->asked.isEmpty());
                EXPECT_EQ(refusing->asked.back(), c.asked);
            }
            if (!locked && c.asked == u"flag"_s)
                saveScreenshot(u"message_view_change_refused"_s);
            // The alert has to be gone before the next case, or that case's wait for an alert
            // would be met at once by this one.
            ASSERT_TRUE(uitest::activate(*window, u"Close"_s));
            ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() == nullptr; }));
            // The objects in memory are checked first and the table after them: a failed save must
            // leave neither a changed object nor a changed row.
            EXPECT_EQ(screen->message(), m);
            EXPECT_EQ(navigation->topViewController(), screen);
            EXPECT_FALSE(m->isFlaggedValue());
            EXPECT_TRUE(m->isReadValue());
            EXPECT_EQ(m->parentFolder(), inbox_);
            EXPECT_EQ(query(u"SELECT isFlagged, isRead FROM MessageItem WHERE itemId = 'm'"_s)->front(),
                      (QStringList{u"0"_s, u"1"_s}));
            // A deletion record or move request left behind would stand for a change that never
            // took place, so both tables must stay empty.
            EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 0);
            EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 0);
        }
    }
    // Four cases in the first pass make four requests; the locked pass adds none, and neither does
    // opening the message or closing the alerts.
    EXPECT_EQ(refusing->asked.size(), 4);
}

TEST_F(MessageViewActions, TheReplyMenuOffersWhatTheMessageAllowsAndForwardAsksAboutAttachments) {
    auto single = mail(u"single"_s, nullptr, 1);
    auto many = mail(u"many"_s, nullptr, 3);
    auto attachment = FileAttachment::createWithData("report", u"report.pdf"_s, QString(), false,
                                                     u"application/pdf"_s, account_, std::nullopt, context_);
    ASSERT_TRUE(attachment);
    many->addFileAttachmentsObject(attachment);
    ASSERT_TRUE(context_->save());
    showList({single, many});

    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    tapItem(*screen->replyButton());
    auto sheet = waitForSheet(*screen);
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Reply"_s, u"Forward"_s})) << "one recipient: no Reply All";
    ASSERT_TRUE(tapSheetRow(sheet, u"Reply"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorded.composed.empty(); }));
    EXPECT_EQ(recorded.composed.back().kind, u"reply"_s);
    EXPECT_EQ(recorded.composed.back().message, single);
    // The compose request is recorded before its screen is necessarily presented; dismissing too
    // early would leave nothing to dismiss and the screen could still come up over the next step.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    navigation->dismissViewControllerAnimated(false);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    screen = open(1);
    ASSERT_TRUE(screen);
    tapItem(*screen->replyButton());
    sheet = waitForSheet(*screen);
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Reply"_s, u"Reply All"_s, u"Forward"_s}));
    ASSERT_TRUE(tapSheetRow(sheet, u"Forward"_s));
    // The message has an attachment that is not inline: the question first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->visibleActionSheet() != sheet; }));
    // The question is a second sheet that takes the place of the reply menu, so it is fetched
    // again instead of using the old pointer.
    auto question = screen->visibleActionSheet();
    EXPECT_EQ(question->title(), u"Include attachments from original message?"_s);
    // Waits for the fade to end with the sheet in its window, so that the screenshot shows it
    // fully and the tap reaches its row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return question->alpha() == 1.0 && question->window(); }));
    saveScreenshot(u"message_view_forward_question"_s);
    ASSERT_TRUE(tapSheetRow(question, u"Don't Include"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorded.composed.size() == 2; }));
    EXPECT_EQ(recorded.composed.back().kind, u"forwardWithout"_s);

    // Compose: a new message.
    navigation->dismissViewControllerAnimated(false);
    window->layoutIfNeeded();
    // The forwarded message's screen is still open under the dismissed compose screen, so its
    // toolbar can be used without opening the row again.
    tapItem(*screen->composeButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorded.composed.size() == 3; }));
    EXPECT_EQ(recorded.composed.back().kind, u"new"_s);
}

// Covers a cancelled move, a completed one and a refused one. Move requests are counted across the
// steps: one after the completed move, and still one after the refusal.
TEST_F(MessageViewActions, MoveTakesTheChosenFolderAndLeavesTheScreen) {
    auto kept = mail(u"kept"_s);
    auto moved = mail(u"moved"_s);
    auto replied = mail(u"replied"_s);
    ASSERT_TRUE(context_->save());
    queueReplyTo(*replied);
    showList({kept, moved, replied});

    // Cancelled in the chooser: nothing moves, the screen stays.
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // An empty choice stands for a cancelled chooser. The checks follow the tap without a wait
    // because the recorded chooser answers during the tap.
    recorded.chosenFolder.reset();
    tapItem(*screen->moveMessageButton());
    EXPECT_EQ(recorded.chooserShown, 1);
    // The chooser is told the message's present folder, so that it can highlight it.
    EXPECT_EQ(recorded.chooserHighlightedFolder, inbox_->folderId());
    EXPECT_EQ(kept->parentFolder(), inbox_);
    EXPECT_EQ(navigation->topViewController(), screen);
    navigation->popViewControllerAnimated(false);

    screen = open(1);
    ASSERT_TRUE(screen);
    recorded.chosenFolder = archive_->folderId();
    tapItem(*screen->moveMessageButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == host.get(); }));
    EXPECT_EQ(moved->parentFolder(), archive_);
    // A move changes the message's folder here and also leaves one request row; the query after it
    // follows the stored folder key to confirm that the change reached the table.
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 1);
    EXPECT_EQ(query(u"SELECT f.folderId FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk "
                    u"WHERE m.itemId = 'moved'"_s)
                  ->front()
                  .front(),
              archive_->folderId());

    // A reply waiting in the outbox keeps the message where it is.
    screen = open(2);
    ASSERT_TRUE(screen);
    // The chosen folder is still the archive, so without the refusal this message would be moved;
    // its folder and the unchanged request count show that it was not.
    tapItem(*screen->moveMessageButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedAlert() != nullptr; }));
    EXPECT_EQ(presentedAlert()->title(), u"Can't Move Message"_s);
    EXPECT_EQ(replied->parentFolder(), inbox_);
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 1);
}

TEST_F(MessageViewActions, ATappedLinkGoesToItsRulesAndNothingLoadsInThePage) {
    // Stands in for the system's URL handling and records what is opened, so the test can tell a
    // link handed over from one that was not.
    uitest::RecordingUrlOpener opener({u"https"_s});
    auto m = htmlMessage(u"links"_s, u"<p><a href=\"https://example.test/figures\">the figures</a></p>"
                                     u"<p><a href=\"file:///etc/passwd\">a local file</a></p>"_s);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // Finds where to click on a link of the page: the middle of its first line box, in the page's
    // viewport, returned as "x,y". A box at left 8, top 10 that is 90 wide and 20 high gives
    // "53,20". An answer without two parts becomes a null point, which the callers assert against
    // before clicking.
    const auto centreOf = [&](int index) {
        const QStringList box =
            eval(*screen,
                 u"(function(){var r=document.querySelectorAll('a')[%1].getClientRects()[0];"
                 u"return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_s.arg(index))
                .split(u',');
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    };
    const QPoint web = centreOf(0);
    ASSERT_FALSE(web.isNull());
    QTest::mouseClick(screen->bodyWebView()->contentWidget(), Qt::LeftButton, {}, web);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QStringList{u"https://example.test/figures"_s});
    const QPoint file = centreOf(1);
    ASSERT_FALSE(file.isNull());
    QTest::mouseClick(screen->bodyWebView()->contentWidget(), Qt::LeftButton, {}, file);
    // A link that is not opened sends no signal to wait for, so the pending work is run and the
    // list of opened URLs must still hold just the web link.
    testsupport::drainMainQueue();
    EXPECT_EQ(opener.opened.size(), 1);
    // The page is still the message's.
    EXPECT_TRUE(screen->bodyWebView()->currentUrl()->absoluteString().startsWith(u"vesquor-content:"_s));
}

TEST_F(MessageViewActions, PreviewModeAndTheMessageOfAnAttachedMail) {
    auto m = mail(u"preview"_s);
    m->setIsReadValue(false);
    ASSERT_TRUE(context_->save());
    // Built by hand instead of through open(), because preview mode has to be set before the
    // message is: a message shown outside preview mode would be marked read at once.
    auto screen = std::make_shared<MessageViewController>(recorded.services());
    screen->setPreviewMode(true);
    screen->setMessage(m);
    navigation = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForPage(*screen));
    // Lets work queued by the loaded page run first, so that a late read mark would be caught by
    // the next check.
    testsupport::drainMainQueue();
    EXPECT_FALSE(m->isReadValue()) << "shown in preview mode";
    // Leaving preview mode marks the shown message read within the call, so the check needs no
    // wait.
    screen->setPreviewMode(false);
    EXPECT_TRUE(m->isReadValue()) << "preview mode ended";

    // A throw-away message: reply stays enabled, and the message goes with the screen.
    auto attached = mail(u"attached"_s, drafts_);
    ASSERT_TRUE(context_->save());
    const auto attachedId = attached->objectID();
    {
        // The message lies in the drafts folder, where an ordinary message screen has Reply
        // disabled, so the enabled button below comes from the way this screen was created.
        auto throwaway = MessageViewController::createWithDeleteOnCloseMessage(attached, context_, account_,
                                                                               recorded.services());
        // Held in a local instead of the fixture's navigation, so that the end of the block lets
        // go of the screen.
        auto holder = std::make_shared<AppNavigationController>(throwaway);
        window->setRootViewController(holder);
        window->layoutIfNeeded();
        EXPECT_TRUE(throwaway->replyButton()->isEnabled());
        // The window, the test's own pointer and, at the end of the block, the two locals give up
        // their references in turn. One kept back could hold the screen or the message alive past
        // the count below.
        window->setRootViewController(nullptr);
        attached.reset();
    }
    // Runs the work that closing the screen has queued before the table is read.
    testsupport::drainMainQueue();
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM MessageItem WHERE itemId = 'attached'"_s)->front().front(),
              u"0"_s);
}

} // namespace message_view_actions_test
