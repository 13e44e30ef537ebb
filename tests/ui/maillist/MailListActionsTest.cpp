// The list's row and bulk actions with real swipes and taps over a real store: the swipe sheet's
// entries and what each choice changes in the store file (read, flag, move with its move record,
// delete with its deletion record), reply and forward handed to compose, the confirmation and the
// include-attachments sheets, the Outbox's own sheet, refusals while a reply waits in the outbox;
// edit mode with Select all, Clear all, the title's count and the bulk Mark, Move and Delete; and
// saves that fail under another process's write lock, which keep the rows as they were and say so.
#include "MailListTestSupport.h"
#include "StoreWriteLock.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/toolkit/MultiSelect.h"

namespace maillist_actions_test {

using namespace maillist_test;

using WriteLock = testsupport::StoreWriteLock;

class MailListActions : public MailListFixture {
protected:
    using MailListFixture::MailListFixture;
    void fill() {
        store.add({u"Budget"_s, 1, false, false});
        store.add({u"Invoice"_s, 2, true, true, u"Ann Lee"_s, QString(), 1, true});
        store.add({u"Plans"_s, 3, false, false});
        store.add({u"Notes"_s, 4, true, false});
    }
    qsizetype rowOf(const QString& subject) { return subjects().indexOf(subject); }
    QString alertTitle() {
        ui::ViewController* top = navigation->topmostViewController();
        auto* alert = dynamic_cast<ui::AlertController*>(top);
        return alert ? alert->title() : QString();
    }
    void closeAlert() {
        if (auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController()))
            alert->performAction(alert->actions().front());
        settle(0.3);
    }
};

TEST_F(MailListActions, SwipeChoicesChangeTheStoreAndReturnTheRow) {
    fill();
    showList();
    auto& push = ClientChangePushService::sharedInstance();

    swipeRow(rowOf(u"Budget"_s));
    EXPECT_EQ(sheetTitles(),
              (QStringList{u"Reply"_s, u"Forward"_s, u"Flag"_s, u"Mark As Read"_s, u"Move"_s, u"Delete"_s}));
    saveScreenshot(u"mail_list_swipe_sheet_phone"_s);
    push.setRegisterClientChangeOccurred(false);
    tapSheet(u"Flag"_s);
    EXPECT_EQ(column(u"Budget"_s, u"isFlagged"_s), u"1"_s);
    EXPECT_TRUE(push.registerClientChangeOccurred());
    EXPECT_NEAR(list->tableCellActionSwipeGesture()->rowOffset(), 0, 0.5);
    EXPECT_TRUE(testsupport::waitUntil([&] { return cellAt(rowOf(u"Budget"_s))->isFlagged(); }));

    swipeRow(rowOf(u"Budget"_s));
    tapSheet(u"Mark As Read"_s);
    EXPECT_EQ(column(u"Budget"_s, u"isRead"_s), u"1"_s);

    // Cancel changes nothing and returns the row.
    swipeRow(rowOf(u"Plans"_s));
    tapSheet(QString());
    EXPECT_EQ(column(u"Plans"_s, u"isRead"_s), u"0"_s);
    EXPECT_NEAR(list->tableCellActionSwipeGesture()->rowOffset(), 0, 0.5);

    // Reply: read from now on, handed to compose.
    swipeRow(rowOf(u"Plans"_s));
    tapSheet(u"Reply"_s);
    ASSERT_EQ(recorded.composed.size(), 1u);
    EXPECT_EQ(recorded.composed[0].type, ComposeType::Reply);
    EXPECT_EQ(recorded.composed[0].message->subject(), u"Plans"_s);
    EXPECT_EQ(column(u"Plans"_s, u"isRead"_s), u"1"_s);
    navigation->dismissViewControllerAnimated(false);

    // Forward of mail with an attachment asks first.
    swipeRow(rowOf(u"Invoice"_s));
    tapSheet(u"Forward"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(shownSheet()->title(), u"Include attachments from original message?"_s);
    tapSheet(u"Don't Include"_s);
    ASSERT_EQ(recorded.composed.size(), 2u);
    EXPECT_EQ(recorded.composed[1].type, ComposeType::Forward);
    EXPECT_FALSE(recorded.composed[1].include);
    navigation->dismissViewControllerAnimated(false);

    // Move: the folder selector, a tap on Archive, the message there and its move recorded.
    swipeRow(rowOf(u"Notes"_s));
    tapSheet(u"Move"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    settle();
    auto* wrapper = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
    ASSERT_TRUE(wrapper);
    auto* selector = dynamic_cast<FolderSelectorViewController*>(wrapper->topViewController());
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->navigationItem().title(), u"Move Message"_s);
    window->layoutIfNeeded();
    saveScreenshot(u"mail_list_move_selector"_s);
    const auto& folders = selector->folders();
    const auto archive = std::find_if(folders.begin(), folders.end(),
                                      [](const auto& f) { return f->folderId() == u"archive"_s; });
    ASSERT_NE(archive, folders.end());
    ui::TableView* rows = selector->tableView();
    uitest::tapAt(*window,
                  rows->convertRectToView(
                          rows->rectForRowAtIndexPath({0, qsizetype(archive - folders.begin())}), nullptr)
                      .center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    const auto moved = store.rows(
        u"SELECT f.folderId FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk WHERE m.subject = 'Notes'"_s);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0][0], u"archive"_s);
    EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM ManagedObjectMoveRequest"_s).front().front(), u"1"_s);
    EXPECT_EQ(rowOf(u"Notes"_s), -1);

    // Delete with the prompt on: the confirmation, then the message goes with a deletion record.
    swipeRow(rowOf(u"Invoice"_s));
    tapSheet(u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(sheetTitles(), QStringList{u"Delete Message"_s});
    tapSheet(u"Delete Message"_s);
    EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM MessageItem WHERE subject = 'Invoice'"_s).front().front(),
              u"0"_s);
    EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM ManagedObjectDeletedMessage"_s).front().front(), u"1"_s);
    EXPECT_EQ(rowOf(u"Invoice"_s), -1);
}

// On the tablet the sheet stands in a popover at the row; right to left the row is swiped the other
// way; with the largest text the sheet's rows grow. Each choice still reaches the store.
// New mail arriving while a finger swipes a row moves the rows under it: the sheet still acts on the
// message the swipe began on (it acted on whatever came to sit at the row's old place).
TEST_F(MailListActions, ASwipeActsOnTheMessageItBeganOnWhenMailArrivesMeanwhile) {
    fill();
    showList();
    const qsizetype row = rowOf(u"Plans"_s);
    const QRectF rect = table().convertRectToView(table().rectForRowAtIndexPath({0, row}), nullptr);
    const QPointF start(rect.right() - 60, rect.center().y());
    {
        uitest::Finger finger(*window, start);
        finger.moveTo(start - QPointF(12, 0), 2);
        finger.moveTo(start - QPointF(100, 0), 4);
        store.add({u"Urgent"_s, 0, false, false});
        ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(u"Plans"_s) == row + 1; }));
        finger.moveTo(start - QPointF(200, 0), 4);
        finger.release();
    }
    ASSERT_TRUE(waitForSheet());
    EXPECT_TRUE(sheetTitles().contains(u"Flag"_s)) << sheetTitles().join(u", "_s).toStdString();
    tapSheet(u"Flag"_s);
    EXPECT_EQ(column(u"Plans"_s, u"isFlagged"_s), u"1"_s);
    EXPECT_EQ(column(u"Invoice"_s, u"isFlagged"_s), u"1"_s);
    EXPECT_EQ(column(u"Invoice"_s, u"isRead"_s), u"1"_s);
}

TEST_F(MailListActions, TheSwipeSheetInEveryLook) {
    struct Shot {
        const char* name;
        uitest::Look look;
    };
    const Shot shots[] = {
        {"mail_list_swipe_popover_tablet", uitest::kScreenLooks[1]},
        {"mail_list_swipe_sheet_rtl", uitest::kScreenLooks[2]},
        {"mail_list_swipe_sheet_largest_text", uitest::kScreenLooks[3]},
    };
    fill();
    bool flagged = false;
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        if (shot.look.idiom == ui::UserInterfaceIdiom::Pad) {
            showComposedTabletList();
        } else {
            useLook(shot.look);
            showList();
        }
        swipeRow(rowOf(u"Budget"_s));
        ASSERT_TRUE(shownSheet());
        EXPECT_EQ(sheetTitles().size(), 6);
        if (shot.look.idiom == ui::UserInterfaceIdiom::Pad)
            // The popover stands beside the row, not across the foot of the screen.
            EXPECT_LT(shownSheet()->width(), window->frame().width() / 2);
        // The swiped row's labels keep to the part of the row that shows, beside the uncovered label.
        EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
        saveScreenshot(QString::fromLatin1(shot.name));
        tapSheet(flagged ? u"Clear Flag"_s : u"Flag"_s);
        flagged = !flagged;
        EXPECT_EQ(column(u"Budget"_s, u"isFlagged"_s), flagged ? u"1"_s : u"0"_s);
        list.reset();
        navigation.reset();
    }
}

TEST_F(MailListActions, ConversationsTheOutboxAndRefusals) {
    store.add({u"Trip"_s, 10, false, false, u"Ann Lee"_s, u"trip"_s});
    store.add({u"Re: Trip"_s, 5, true, false, u"Ben Ray"_s, u"trip"_s});
    store.add({u"Re: Trip"_s, 3, true, false, u"Cid Moss"_s, u"trip"_s});
    const auto target = store.add({u"Answered"_s, 1, true});
    // A reply to "Answered" waits in the outbox.
    const auto reply = store.add({u"Re: Answered"_s, 0, true}, store.outbox);
    OutboxItem::createWithMessageItem(reply, 1, target->itemId(), u"inbox"_s, QString(), QString(), 0, {});
    ASSERT_TRUE(store.context->save());

    Settings::setOrganizeByThread(true);
    MessageFolderViewController& screen = showList();
    const qsizetype trip = subjects().indexOf(u"Re: Trip"_s);
    swipeRow(trip);
    // A conversation of several offers no reply or forward; one unread message makes it unread.
    EXPECT_EQ(sheetTitles(), (QStringList{u"Flag"_s, u"Mark As Read"_s, u"Move"_s, u"Delete"_s}));
    tapSheet(u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(sheetTitles(), QStringList{u"Delete Conversation"_s});
    tapSheet(QString());
    EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM MessageItem WHERE subject LIKE '%Trip'"_s).front().front(),
              u"3"_s);

    // Deleting the answered message is refused with the count of its items.
    swipeRow(subjects().indexOf(u"Answered"_s));
    tapSheet(u"Delete"_s);
    tapSheet(u"Delete Message"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(alertTitle(), u"Can't Delete Message"_s);
    saveScreenshot(u"mail_list_refused_delete"_s);
    closeAlert();
    EXPECT_EQ(store.rows(u"SELECT COUNT(*) FROM MessageItem WHERE subject = 'Answered'"_s).front().front(),
              u"1"_s);

    // The Outbox's sheet: a queued message can be retried (it has no error) or deleted.
    screen.showFolderInNavigationController(*navigation, store.outbox->folderId(),
                                            MessageFolderViewController::ViewTypeFolder);
    ASSERT_EQ(table().numberOfRowsInSection(0), 1);
    swipeRow(0);
    EXPECT_EQ(sheetTitles(), (QStringList{u"Retry Send"_s, u"Delete"_s}));
    tapSheet(QString());
}

// The Outbox's Delete tells of a deleted message only once the message is gone: not while its
// confirmation is open, not when the confirmation is cancelled, once when it is confirmed.
TEST_F(MailListActions, TheOutboxsDeleteTellsOfTheDeleteOnlyOnceItHappened) {
    const auto queuedMessage = store.add({u"Queued"_s, 1, true}, store.outbox);
    OutboxItem::createWithMessageItem(queuedMessage, 0, QString(), QString(), QString(), QString(), 0, {});
    ASSERT_TRUE(store.context->save());
    int deletedNotices = 0;
    const fnd::ObserverToken observer = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(NotificationCenterUtil::kMailDeleteNotification), nullptr, nullptr,
        [&](const fnd::Notification&) { ++deletedNotices; });
    const auto queued = [&] {
        return store.rows(u"SELECT COUNT(*) FROM MessageItem WHERE subject = 'Queued'"_s).front().front();
    };
    showList(store.outbox->folderId());
    ASSERT_EQ(table().numberOfRowsInSection(0), 1);

    swipeRow(0);
    tapSheet(u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(sheetTitles(), QStringList{u"Delete Message"_s});
    EXPECT_EQ(deletedNotices, 0) << "the confirmation is open; nothing was deleted";
    tapSheet(QString());
    EXPECT_EQ(deletedNotices, 0) << "the confirmation was cancelled";
    EXPECT_EQ(queued(), u"1"_s);

    swipeRow(0);
    tapSheet(u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    tapSheet(u"Delete Message"_s);
    // The outbox deletes it on its own queue; the notice comes once the row has gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return table().numberOfRowsInSection(0) == 0; }));
    EXPECT_EQ(queued(), u"0"_s);
    EXPECT_EQ(deletedNotices, 1);
}

TEST_F(MailListActions, EditModeTicksRowsAndTheBulkToolbarActsOnThem) {
    fill();
    store.add({u"Draft one"_s, 5, false}, store.drafts);
    MessageFolderViewController& screen = showList();
    const auto folderItem = screen.navigationItem().leftBarButtonItem();
    ui::BarButtonItem* edit = screen.navigationItem().rightBarButtonItem().get();
    ASSERT_TRUE(edit);
    uitest::tap(*edit->barView());
    const auto& toolbar = screen.editToolbarController();
    ASSERT_TRUE(toolbar->editMode());
    EXPECT_EQ(screen.navigationItem().leftBarButtonItem(), toolbar->selectAllButton());
    EXPECT_FALSE(toolbar->markButton()->isEnabled());
    EXPECT_FALSE(toolbar->deleteButton()->isEnabled());
    settle();

    tapRow(0);
    tapRow(2);
    window->layoutIfNeeded();
    EXPECT_EQ(screen.multiSelectController()->selectedCount(), 2);
    EXPECT_EQ(title(), u"2 Selected"_s);
    // The longer title is shown whole, not cut at the width of "Inbox 2" before it.
    ui::Label& major = *list->titleView()->majorLabel();
    EXPECT_GE(major.frame().width() + 0.5, major.sizeThatFits(QSizeF()).width());
    EXPECT_TRUE(toolbar->markButton()->isEnabled());
    EXPECT_TRUE(toolbar->moveButton()->isEnabled());
    saveScreenshot(u"mail_list_edit_ticks"_s);
    // Mark offers what the selection needs: both unread, neither flagged.
    toolbar->promptToMarkMessages();
    settle();
    EXPECT_EQ(sheetTitles(), (QStringList{u"Mark As Read"_s, u"Flag"_s}));
    tapSheet(u"Mark As Read"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }));
    EXPECT_EQ(column(u"Budget"_s, u"isRead"_s), u"1"_s);
    EXPECT_EQ(column(u"Plans"_s, u"isRead"_s), u"1"_s);
    EXPECT_EQ(screen.navigationItem().leftBarButtonItem(), folderItem);
    EXPECT_FALSE(toolbar->isShowingProgress());

    // Select all turns into Clear all and back.
    uitest::tap(*screen.navigationItem().rightBarButtonItem()->barView());
    uitest::tap(*screen.navigationItem().leftBarButtonItem()->barView());
    EXPECT_EQ(screen.multiSelectController()->selectedCount(), 4);
    EXPECT_EQ(screen.navigationItem().leftBarButtonItem(), toolbar->clearAllButton());
    tapRow(1);
    EXPECT_EQ(screen.navigationItem().leftBarButtonItem(), toolbar->selectAllButton());
    uitest::tap(*screen.navigationItem().leftBarButtonItem()->barView());
    uitest::tap(*screen.navigationItem().leftBarButtonItem()->barView());
    EXPECT_EQ(screen.multiSelectController()->selectedCount(), 0);
    EXPECT_FALSE(toolbar->deleteButton()->isEnabled());

    // Bulk delete with the prompt.
    tapRow(0);
    tapRow(1);
    uitest::tap(*toolbar->deleteButton()->barView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(sheetTitles(), QStringList{u"Delete Messages"_s});
    tapSheet(u"Delete Messages"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return table().numberOfRowsInSection(0) == 2; }));
    EXPECT_EQ(
        store
            .rows(
                u"SELECT COUNT(*) FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk WHERE f.folderId = 'inbox'"_s)
            .front()
            .front(),
        u"2"_s);

    // In Drafts Move is off; in edit mode of a drill-down the back button goes and comes back.
    screen.showFolderInNavigationController(*navigation, u"drafts"_s,
                                            MessageFolderViewController::ViewTypeFolder);
    uitest::tap(*screen.navigationItem().rightBarButtonItem()->barView());
    tapRow(0);
    EXPECT_TRUE(toolbar->markButton()->isEnabled());
    EXPECT_FALSE(toolbar->moveButton()->isEnabled());
    uitest::tap(*screen.navigationItem().rightBarButtonItem()->barView());
    EXPECT_FALSE(toolbar->editMode());
}

// A save under another process's write lock gives up after half a second.
class MailListFailedSaves : public MailListActions {
protected:
    MailListFailedSaves()
        : MailListActions(500) {}
};

TEST_F(MailListFailedSaves, ASaveThatFailsKeepsTheRowsAsTheyWereAndSaysSo) {
    fill();
    MessageFolderViewController& screen = showList();
    {
        WriteLock lock(store.storePath());
        swipeRow(rowOf(u"Budget"_s));
        tapSheet(u"Flag"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !alertTitle().isEmpty(); }, 10));
        EXPECT_EQ(alertTitle(), u"Couldn't Save the Change"_s);
        EXPECT_FALSE(cellAt(rowOf(u"Budget"_s))->isFlagged());
        saveScreenshot(u"mail_list_failed_save"_s);
        closeAlert();
        // The bulk change of a worker: edit mode stays, the rows are unchanged, the user is told.
        uitest::tap(*screen.navigationItem().rightBarButtonItem()->barView());
        tapRow(rowOf(u"Plans"_s));
        screen.editToolbarController()->performAsynchronousOperationOfType(
            MessageFolderEditToolbarController::MarkRead);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !alertTitle().isEmpty(); }, 10));
        closeAlert();
        EXPECT_TRUE(screen.editToolbarController()->editMode());
        EXPECT_FALSE(cellAt(rowOf(u"Plans"_s))->isRead());
    }
    EXPECT_EQ(column(u"Budget"_s, u"isFlagged"_s), u"0"_s);
    EXPECT_EQ(column(u"Plans"_s, u"isRead"_s), u"0"_s);
    // With the lock gone the same change is kept.
    screen.editToolbarController()->performAsynchronousOperationOfType(
        MessageFolderEditToolbarController::MarkRead);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen.editToolbarController()->editMode(); }));
    EXPECT_EQ(column(u"Plans"_s, u"isRead"_s), u"1"_s);
}

} // namespace maillist_actions_test
