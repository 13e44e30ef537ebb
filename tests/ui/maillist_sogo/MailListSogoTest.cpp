// The mail list against the real server (SOGo on loopback): mail sent to alice with python3's
// smtplib, one of it flagged and a folder of the case's made over IMAP (imaplib); a pull on the list
// runs the account controller's sync and the status line says the folder is updated; the rows show
// the server's read and flag states; the swipe sheet's Mark As Read, Clear Flag, Delete and Move
// (through the folder selector, which lists the new folder) change the store, and after a Sync
// alice's mailbox shows them over IMAP (\Seen, no \Flagged, the message gone from the INBOX, the
// moved one in the new folder), and so does a second device's Sync. Edit mode's bulk Mark, Move and
// Delete of several ticked rows reach the server the same way. A reply to an address the server's
// SMTP refuses fails for real: its Outbox row shows the failed button (its alert on a tap) and the
// send error kept in the store, its Retry Send runs the send again; while it waits in the Outbox the
// message it answers cannot be deleted or moved, by a swipe or in edit mode, and stays on the server.
// The VIP view, with the application's VIP engine linking synced mail to a VIP of the case's, follows
// the syncs of that VIP's mail: delivered, read over IMAP, deleted on the server.
#include "../maillist/MailListDriving.h"
#include "LogCapture.h"
#include "MailListTestServices.h"
#include "MailboxState.h"
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/SendMailService.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "contacts/VIPContactEngine.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/features/FeatureManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MessageCell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace maillist_sogo_test {

using namespace Qt::StringLiterals;

class MailListSogo : public sogomail::InboxWithDownloadsTest {
protected:
    MailListSogo()
        : InboxWithDownloadsTest(u"vqlist-"_s) {}
    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        Settings::setOrganizeByThread(false);
        Settings::setPromptForDelete(false);
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        // The list sees what the syncs save in their own contexts.
        stack()->registerForSaveMerges();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        if (madeFolder)
            sogomail::mailboxTool({u"drop"_s, tag});
        list.reset();
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        stack()->unregisterForSaveMerges();
        SendMailService::resetSharedInstanceForTesting();
        InboxWithDownloadsTest::TearDown();
    }
    void showInbox() { showFolder(inboxId); }
    void showFolder(const QString& folderId) {
        list = std::make_shared<MessageFolderViewController>(
            accountId, testsupport::withMailListModel({}, stack()->managedObjectContext(),
                                                      testsupport::accountControllerFolderSync()));
        list->setFolderId(folderId);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }
    ui::TableView& table() { return *list->tableView(); }
    // The row of the message with the subject, -1 when the list has none (other tests' mail, newer
    // than the case's, may stand above it).
    qsizetype rowOf(const QString& subject) {
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row)
            if (const auto message =
                    std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
                message && message->subject() == subject)
                return row;
        return -1;
    }
    // The row of the message scrolled into view, -1 when the list has none.
    qsizetype shownRow(const QString& subject) {
        const qsizetype row = rowOf(subject);
        if (row >= 0) {
            table().scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
        }
        return row;
    }
    // Swipes the message's row and taps the title in its sheet. Other binaries' mail comes into the
    // shared Inbox at any moment and moves the rows: a swipe made while the list changed may have
    // begun on another message's row (whose sheet may offer the same title: every sheet has Move),
    // or ended without a sheet, so its sheet is cancelled and the swipe made again. Only a swipe
    // over which the list kept its rows and the message its place is the message's own; a sheet
    // of its own without the title fails the case.
    void swipeAndTap(const QString& subject, const QString& title) {
        bool own = false;
        for (int attempt = 0; attempt < 10 && !own; ++attempt) {
            // Each try waits for a moment without arrivals (at most 10 s): under load the other
            // binaries' mail comes in faster than a swipe is made.
            qsizetype settled = -1;
            QElapsedTimer still;
            testsupport::waitUntil(
                [&] {
                    const qsizetype now = table().numberOfRowsInSection(0);
                    if (now != settled) {
                        settled = now;
                        still.start();
                    }
                    return still.elapsed() >= 750;
                },
                10);
            const qsizetype row = shownRow(subject);
            ASSERT_GE(row, 0) << subject.toStdString();
            const qsizetype rows = table().numberOfRowsInSection(0);
            maillist_driving::swipeRow(*window, table(), row);
            own = rowOf(subject) == row && table().numberOfRowsInSection(0) == rows;
            if (!own && maillist_driving::shownSheet(*window))
                maillist_driving::tapSheet(*window, QString());
        }
        ASSERT_TRUE(own) << "the list changed under every swipe of " << subject.toStdString();
        maillist_driving::tapSheet(*window, title);
    }
    MessageCell* cellOf(const QString& subject) {
        const qsizetype row = shownRow(subject);
        return row < 0 ? nullptr : dynamic_cast<MessageCell*>(table().cellForRowAtIndexPath({0, row}));
    }
    QString statusLine() {
        ui::Label* label =
            ToolbarController::uiLabelFromNavLabel(*list->statusToolbarController()->statusLabel());
        return label ? label->text() : QString();
    }
    // A pull past the refresh control's threshold with a real drag.
    void pull() { uitest::pullToRefresh(*window, table(), 180); }
    // One column of the message with the subject as SQLite reads the store file.
    QString column(const QString& subject, const QString& name) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT %1 FROM MessageItem WHERE subject = '%2'"_s.arg(name, subject));
        return rows && rows->size() == 1 ? rows->front().front() : QString();
    }
    std::vector<std::pair<QString, QStringList>> onServer(const QString& subject) {
        return maillist_sogo::aliceCopies(subject);
    }
    // On a worker queue, as the application syncs (a sync started on the main thread deadlocks with
    // one that waits for the main queue to merge its saves).
    bool sync() {
        fnd::Error error;
        bool synced = false;
        testsupport::runOffMainThread(
            [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
        EXPECT_TRUE(synced) << error.description().toStdString();
        return synced;
    }

    // A folder of the case's own (named by the tag), made on the server and brought in by a folder
    // sync; dropped at the end.
    void makeCaseFolder() {
        sogomail::mailboxTool({u"create"_s, tag});
        madeFolder = true;
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
    }
    // Syncs the Inbox until every subject is listed.
    bool syncUntilListed(const QStringList& subjects) {
        const auto listed = [&] {
            return std::all_of(subjects.begin(), subjects.end(),
                               [&](const QString& subject) { return rowOf(subject) >= 0; });
        };
        for (int round = 0; round < 6 && !listed(); ++round) {
            if (!sync())
                return false;
            testsupport::waitUntil(listed, 2);
        }
        return listed();
    }
    // The folder selector presented over the list: taps the case's folder and waits until it has gone.
    void chooseCaseFolderInSelector(const QString& screenshot = QString()) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
        testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; });
        auto* wrapper = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        ASSERT_TRUE(wrapper);
        auto* selector = dynamic_cast<FolderSelectorViewController*>(wrapper->topViewController());
        ASSERT_TRUE(selector);
        window->layoutIfNeeded();
        const auto& folders = selector->folders();
        const auto target = std::find_if(folders.begin(), folders.end(),
                                         [&](const auto& folder) { return folder->displayName() == tag; });
        ASSERT_NE(target, folders.end());
        ui::TableView* rows = selector->tableView();
        const ui::IndexPath at{0, qsizetype(target - folders.begin())};
        rows->scrollToRowAtIndexPath(at, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        if (!screenshot.isEmpty())
            uitest::saveScreenshot(*window, screenshot);
        uitest::tapAt(*window, rows->convertRectToView(rows->rectForRowAtIndexPath(at), nullptr).center());
        // Gone (an alert the choice brings may follow it at once).
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return navigation->presentedViewController() != wrapper && ui::Animation::runningCount() == 0;
        }));
    }
    // Edit mode: the navigation bar's Edit (and Cancel) and the rows ticked by taps.
    void tapEdit() { uitest::tap(*list->navigationItem().rightBarButtonItem()->barView()); }
    // A tap made while other binaries' mail moved the rows may tick another message (or untick one
    // ticked before): that row is tapped again and the message's row tapped once more.
    void tick(const QString& subject) {
        const auto tapRow = [&](qsizetype row) {
            uitest::tapAt(
                *window,
                table().convertRectToView(table().rectForRowAtIndexPath({0, row}), nullptr).center());
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QStringList before = tickedSubjects();
            const qsizetype row = shownRow(subject);
            ASSERT_GE(row, 0) << subject.toStdString();
            tapRow(row);
            const QStringList after = tickedSubjects();
            for (const auto& other : after + before)
                if (other != subject && before.contains(other) != after.contains(other))
                    if (const qsizetype wrong = shownRow(other); wrong >= 0)
                        tapRow(wrong);
            if (tickedSubjects().contains(subject))
                return;
        }
        ADD_FAILURE() << "the list changed under every tap of " << subject.toStdString();
    }
    QStringList tickedSubjects() {
        QStringList subjects;
        for (const auto& path : list->multiSelectController()->selectedIndexPaths())
            if (const auto message = std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath(path)))
                subjects << message->subject();
        return subjects;
    }
    // The bottom bar's item of edit mode, tapped.
    void tapToolbar(const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(item && item->isEnabled());
        uitest::tap(*item->barView());
    }
    QString alertTitle() {
        auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController());
        return alert ? alert->title() : QString();
    }
    bool waitForAlert() {
        return testsupport::waitUntil(
            [&] { return !alertTitle().isEmpty() && ui::Animation::runningCount() == 0; });
    }
    void closeAlert() {
        if (auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController()))
            alert->performAction(alert->actions().front());
        testsupport::waitUntil([&] { return alertTitle().isEmpty() && ui::Animation::runningCount() == 0; });
    }
    // A message of alice's to the addresses, saved as compose saves it; its object id.
    store::ManagedObjectID composeTo(const QString& subject, const QStringList& to) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        MessageItem::Addresses recipients;
        for (const auto& address : to)
            recipients.push_back(MessageEmailAddress::createWithContext(context, address, QString()));
        const auto message = MessageItem::createWithManagedContext(
            context, account, BodyItem::createFromText(u"Text of "_s + subject + u".\r\n"_s, context),
            subject, recipients, {}, {});
        message->setFrom(MessageEmailAddress::createWithContext(context, sogo::kAddress, u"Alice"_s));
        EXPECT_TRUE(context->save().ok());
        return message->objectID();
    }
    // One column of the Outbox item of the message with the subject, as SQLite reads the store file.
    QString outboxColumn(const QString& subject, const QString& name) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT o.%1 FROM OutboxItem o JOIN MessageItem m ON m.inverseOutboxItem = o._pk "
                         u"WHERE m.subject = '%2'"_s.arg(name, subject));
        return rows && rows->size() == 1 ? rows->front().front() : QString();
    }
    QString folderIdOfType(qint32 type) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto folder = Folder::getFolderForAccountId(accountId, type, context);
        return folder ? folder->folderId() : QString();
    }

    bool madeFolder = false;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageFolderViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(MailListSogo, APullSyncsTheRowsShowTheServersStatesAndSwipeChoicesReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    sogomail::mailboxTool({u"deliver"_s, tag, u"4"_s});
    const QString first = tag + u" 1"_s, second = tag + u" 2"_s, third = tag + u" 3"_s,
                  fourth = tag + u" 4"_s;
    sogomail::mailboxTool({u"store"_s, second, u"+\\Flagged"_s});
    showInbox();

    // A pull runs the account controller's sync of the Inbox until the four are listed.
    const auto allListed = [&] {
        return rowOf(first) >= 0 && rowOf(second) >= 0 && rowOf(third) >= 0 && rowOf(fourth) >= 0;
    };
    // The first pull syncs the shared Inbox from nothing (hundreds of messages from every test); a
    // Sync reply took up to 16 s while fifteen other binaries used the server.
    for (int round = 0; round < 6 && !allListed(); ++round) {
        pull();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list->refreshControl()->isRefreshing(); }, 240));
        testsupport::waitUntil(allListed, 2);
    }
    ASSERT_TRUE(allListed());
    // Mail arriving from other tests may start one more sync meanwhile ("Checking for Mail..."): the
    // line says updated once none runs.
    EXPECT_TRUE(testsupport::waitUntil([&] { return statusLine().startsWith(u"Updated "_s); }, 60))
        << statusLine().toStdString();
    ASSERT_TRUE(cellOf(first) && cellOf(second));
    EXPECT_FALSE(cellOf(first)->isRead());
    EXPECT_TRUE(cellOf(second)->isFlagged());
    EXPECT_EQ(column(second, u"isFlagged"_s), u"1"_s);
    uitest::saveScreenshot(*window, u"mail_list_sogo_inbox"_s);

    swipeAndTap(first, u"Mark As Read"_s);
    // The choice runs once the sheet has gone, and may run after the sheet reports it gone.
    // Store effects wait longer than a screen's: a sync's save may hold the store's write lock meanwhile.
    EXPECT_TRUE(testsupport::waitUntil([&] { return column(first, u"isRead"_s) == u"1"_s; }, 30));
    swipeAndTap(second, u"Clear Flag"_s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return column(second, u"isFlagged"_s) == u"0"_s; }, 30));
    swipeAndTap(third, u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(third) < 0; }, 30));

    // Move: the folder selector lists the server's new folder; a tap on it moves the message there.
    swipeAndTap(fourth, u"Move"_s);
    ASSERT_NO_FATAL_FAILURE(chooseCaseFolderInSelector(u"mail_list_sogo_move_selector"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(fourth) < 0; }, 30));

    // The Sync carries the changes to the server.
    ASSERT_TRUE(sync());
    ASSERT_TRUE(sync());
    const auto read = onServer(first);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].second.contains(u"\\Seen"_s));
    const auto unflagged = onServer(second);
    ASSERT_EQ(unflagged.size(), 1u);
    EXPECT_FALSE(unflagged[0].second.contains(u"\\Flagged"_s));
    for (const auto& [mailbox, flags] : onServer(third))
        EXPECT_TRUE(mailbox != u"INBOX"_s || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();
    const auto moved = onServer(fourth);
    ASSERT_FALSE(moved.empty());
    for (const auto& [mailbox, flags] : moved)
        EXPECT_TRUE(mailbox == tag || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();

    // A second device's Sync of the Inbox sees the same.
    const auto device = sogomail::secondDevice(u"14.1"_s);
    ASSERT_TRUE(device);
    const auto seen = sogomail::secondDeviceInbox(*device, tag);
    ASSERT_TRUE(seen.count(first) && seen.count(second));
    EXPECT_EQ(seen.at(first).read.value_or(0), 1);
    EXPECT_NE(seen.at(second).flagStatus.value_or(0), 2);
    EXPECT_EQ(seen.count(third), 0u);
    EXPECT_EQ(seen.count(fourth), 0u);
}

TEST_F(MailListSogo, TheVipViewFollowsTheSyncsOfAVipsMail) {
    // A sender of the case's own, a VIP saved as the VIP area saves one, and the application's engine
    // that links the mail a sync brings to the VIP who sent it (in a context of its own).
    const QString address = tag.toLower() + u"@example.test"_s;
    {
        const auto context = stack()->managedObjectContext();
        auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
        contact->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
        contact->setFirstName(u"Vera"_s);
        contact->setEmail1Address(u"Vera <%1>"_s.arg(address));
        ManagedVIPContact::createForContact(contact);
        ASSERT_TRUE(context->save().ok());
    }
    struct EngineRun {
        EngineRun() { VIPContactEngine::instance(); }
        ~EngineRun() { VIPContactEngine::resetInstance(); }
    } engine;
    showInbox();
    list->showFolderInNavigationController(*navigation, inboxId, MessageFolderViewController::ViewTypeVip);
    window->layoutIfNeeded();
    ASSERT_TRUE(list->vipMode());
    const QString first = tag + u" 1"_s, second = tag + u" 2"_s;
    const auto count = [&] {
        NavigationItemTitleControl* title = list->titleView();
        return title ? title->majorCountLabel()->text() : u"?"_s;
    };
    const auto shown = [&] {
        QStringList subjects;
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row)
            if (const auto message =
                    std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row})))
                subjects << message->subject();
        subjects.sort(); // delivered in the same second, they may come in either order
        return subjects;
    };

    sogomail::mailboxTool({u"deliver"_s, tag, u"2"_s, u"--from"_s, u"Vera <%1>"_s.arg(address)});
    // Only the VIP's mail is listed, whatever else the shared Inbox brings.
    ASSERT_TRUE(syncUntilListed({first, second}));
    EXPECT_EQ(shown(), (QStringList{first, second}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return count() == NavigationItemTitleControl::countText(2); }))
        << count().toStdString();
    uitest::saveScreenshot(*window, u"mail_list_sogo_vip_synced"_s);

    // Read elsewhere: the sync's save of the VIP's mail recounts the title (each reload is logged).
    const auto reloads = [] { return testsupport::loggedLinesContaining(u"VIP view reloaded"_s).size(); };
    size_t before = reloads();
    sogomail::mailboxTool({u"store"_s, first, u"+\\Seen"_s});
    for (int round = 0; round < 6 && count() != NavigationItemTitleControl::countText(1); ++round) {
        ASSERT_TRUE(sync());
        testsupport::waitUntil([&] { return count() == NavigationItemTitleControl::countText(1); }, 2);
    }
    EXPECT_EQ(count(), NavigationItemTitleControl::countText(1));
    EXPECT_EQ(shown(), (QStringList{first, second}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return reloads() > before; }, 10));
    before = reloads();

    // Deleted on the server: gone from the view with its count.
    sogomail::mailboxTool({u"delete"_s, second});
    for (int round = 0; round < 6 && rowOf(second) >= 0; ++round) {
        ASSERT_TRUE(sync());
        testsupport::waitUntil([&] { return rowOf(second) < 0; }, 2);
    }
    EXPECT_EQ(shown(), QStringList{first});
    EXPECT_TRUE(testsupport::waitUntil([&] { return count().isEmpty(); })) << count().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return reloads() > before; }, 10));
    uitest::saveScreenshot(*window, u"mail_list_sogo_vip_after_delete"_s);
}

TEST_F(MailListSogo, EditModesBulkMarkMoveAndDeleteOfSeveralRowsReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    sogomail::mailboxTool({u"deliver"_s, tag, u"6"_s});
    QStringList subjects;
    for (int n = 1; n <= 6; ++n)
        subjects << tag + u" "_s + QString::number(n);
    showInbox();
    ASSERT_TRUE(syncUntilListed(subjects));
    const auto& toolbar = list->editToolbarController();

    // Mark As Read, then Flag, of the first two.
    tapEdit();
    ASSERT_TRUE(toolbar->editMode());
    tick(subjects[0]);
    tick(subjects[1]);
    ASSERT_EQ(list->multiSelectController()->selectedCount(), 2);
    uitest::saveScreenshot(*window, u"mail_list_sogo_edit_ticks"_s);
    tapToolbar(toolbar->markButton());
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    EXPECT_EQ(maillist_driving::sheetTitles(*window), (QStringList{u"Mark As Read"_s, u"Flag"_s}));
    maillist_driving::tapSheet(*window, u"Mark As Read"_s);
    // Store effects wait longer than a screen's: a sync's save may hold the store's write lock meanwhile.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }, 30));
    EXPECT_EQ(column(subjects[0], u"isRead"_s), u"1"_s);
    EXPECT_EQ(column(subjects[1], u"isRead"_s), u"1"_s);
    tapEdit();
    tick(subjects[0]);
    tick(subjects[1]);
    tapToolbar(toolbar->markButton());
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    EXPECT_EQ(maillist_driving::sheetTitles(*window), (QStringList{u"Mark As Unread"_s, u"Flag"_s}));
    maillist_driving::tapSheet(*window, u"Flag"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }, 30));
    EXPECT_EQ(column(subjects[0], u"isFlagged"_s), u"1"_s);
    EXPECT_EQ(column(subjects[1], u"isFlagged"_s), u"1"_s);

    // Move of the next two to the case's folder through the folder selector.
    tapEdit();
    tick(subjects[2]);
    tick(subjects[3]);
    tapToolbar(toolbar->moveButton());
    ASSERT_NO_FATAL_FAILURE(chooseCaseFolderInSelector());
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(subjects[2]) < 0 && rowOf(subjects[3]) < 0; }, 30));
    EXPECT_FALSE(toolbar->editMode());

    // Delete of the last two (the delete prompt is off).
    tapEdit();
    tick(subjects[4]);
    tick(subjects[5]);
    tapToolbar(toolbar->deleteButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(subjects[4]) < 0 && rowOf(subjects[5]) < 0; }, 30));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !toolbar->editMode(); }, 30));
    EXPECT_TRUE(column(subjects[4], u"_pk"_s).isEmpty());

    // The Sync carries the changes to the server.
    ASSERT_TRUE(sync());
    ASSERT_TRUE(sync());
    for (const auto& subject : {subjects[0], subjects[1]}) {
        const auto copies = onServer(subject);
        ASSERT_EQ(copies.size(), 1u) << subject.toStdString();
        EXPECT_EQ(copies[0].first, u"INBOX"_s);
        EXPECT_TRUE(copies[0].second.contains(u"\\Seen"_s)) << subject.toStdString();
        EXPECT_TRUE(copies[0].second.contains(u"\\Flagged"_s)) << subject.toStdString();
    }
    for (const auto& subject : {subjects[2], subjects[3]}) {
        const auto copies = onServer(subject);
        ASSERT_FALSE(copies.empty()) << subject.toStdString();
        bool inFolder = false;
        for (const auto& [mailbox, flags] : copies) {
            EXPECT_TRUE(mailbox == tag || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();
            inFolder = inFolder || (mailbox == tag && !flags.contains(u"\\Deleted"_s));
        }
        EXPECT_TRUE(inFolder) << subject.toStdString();
    }
    for (const auto& subject : {subjects[4], subjects[5]})
        for (const auto& [mailbox, flags] : onServer(subject))
            EXPECT_TRUE(mailbox != u"INBOX"_s || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();

    // A second device's Sync of the Inbox sees the same.
    const auto device = sogomail::secondDevice(u"14.1"_s);
    ASSERT_TRUE(device);
    const auto seen = sogomail::secondDeviceInbox(*device, tag);
    for (const auto& subject : {subjects[0], subjects[1]}) {
        ASSERT_TRUE(seen.count(subject)) << subject.toStdString();
        EXPECT_EQ(seen.at(subject).read.value_or(0), 1);
        EXPECT_EQ(seen.at(subject).flagStatus.value_or(0), 2);
    }
    for (const auto& subject : {subjects[2], subjects[3], subjects[4], subjects[5]})
        EXPECT_EQ(seen.count(subject), 0u) << subject.toStdString();
}

TEST_F(MailListSogo, ARefusedReplyFailsInTheOutboxRetriesFromItsRowAndKeepsItsSourceOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    const QString source = tag + u" 1"_s;
    sogomail::mailboxTool({u"deliver"_s, tag, u"1"_s});
    showInbox();
    ASSERT_TRUE(syncUntilListed({source}));
    const QString sourceItemId = column(source, u"itemId"_s);
    ASSERT_FALSE(sourceItemId.isEmpty());
    const QString outboxId = folderIdOfType(FolderTypeOutbox);
    ASSERT_FALSE(outboxId.isEmpty());

    // A reply to it addressed where the server's SMTP refuses to deliver ("only to @example.test").
    const QString reply = u"Re: "_s + source;
    const auto replyId = composeTo(reply, {u"nobody@elsewhere.invalid"_s});
    list->showFolderInNavigationController(*navigation, outboxId,
                                           MessageFolderViewController::ViewTypeFolder);
    window->layoutIfNeeded();
    const auto service = SendMailService::sharedInstance();
    service->queueMessageForDeliveryWithMessageId(replyId, sourceItemId, inboxId, QString(), 1, 0, {}, 1,
                                                  nullptr);
    const auto failedRow = [&] {
        MessageCell* cell = cellOf(reply);
        return cell && service->operations().empty() &&
               cell->outboxMessageState() == qint64(OutboxStateFailed) &&
               cell->sendFailedIndicator()->isVisible();
    };
    ASSERT_TRUE(testsupport::waitUntil(failedRow, 120))
        << outboxColumn(reply, u"lastSendMailAttemptError"_s).toStdString();
    // The store keeps the server's refusal.
    const QString failure = outboxColumn(reply, u"lastSendMailAttemptError"_s);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failure, u"0"_s);
    EXPECT_NE(failure, QString::number(SendMailStatusSendCancelled));
    const QString firstAttempt = outboxColumn(reply, u"lastSendMailAttemptTime"_s);
    EXPECT_FALSE(firstAttempt.isEmpty());
    uitest::saveScreenshot(*window, u"mail_list_sogo_outbox_failed"_s);

    // The failed button tells why.
    uitest::tap(*cellOf(reply)->sendFailedIndicator());
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), u"Can't Send Mail"_s);
    uitest::saveScreenshot(*window, u"mail_list_sogo_outbox_failed_alert"_s);
    closeAlert();

    // Retry Send from the row's sheet runs the send again; the server refuses it again.
    maillist_driving::swipeRow(*window, table(), shownRow(reply));
    EXPECT_EQ(maillist_driving::sheetTitles(*window), (QStringList{u"Retry Send"_s, u"Delete"_s}));
    maillist_driving::tapSheet(*window, u"Retry Send"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return outboxColumn(reply, u"lastSendMailAttemptTime"_s) != firstAttempt && failedRow(); },
        120));
    EXPECT_EQ(outboxColumn(reply, u"lastSendMailAttemptError"_s), failure);
    EXPECT_TRUE(onServer(reply).empty());

    // While the reply waits, the message it answers can be neither deleted nor moved: by a swipe ...
    list->showFolderInNavigationController(*navigation, inboxId, MessageFolderViewController::ViewTypeFolder);
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(source) >= 0; }));
    swipeAndTap(source, u"Delete"_s);
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), u"Can't Delete Message"_s);
    closeAlert();
    swipeAndTap(source, u"Move"_s);
    ASSERT_NO_FATAL_FAILURE(chooseCaseFolderInSelector());
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), u"Can't Move Message"_s);
    closeAlert();
    // ... or in edit mode.
    const auto& toolbar = list->editToolbarController();
    tapEdit();
    tick(source);
    tapToolbar(toolbar->moveButton());
    ASSERT_NO_FATAL_FAILURE(chooseCaseFolderInSelector());
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), u"Can't Move Message"_s);
    closeAlert();
    if (!toolbar->editMode())
        tapEdit();
    if (list->multiSelectController()->selectedCount() == 0)
        tick(source);
    tapToolbar(toolbar->deleteButton());
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), u"Can't Delete Message"_s);
    uitest::saveScreenshot(*window, u"mail_list_sogo_refused_delete"_s);
    closeAlert();
    EXPECT_GE(rowOf(source), 0);
    EXPECT_FALSE(column(source, u"_pk"_s).isEmpty());

    // After a Sync the server still holds it in the INBOX, not deleted, and nothing in the folder.
    ASSERT_TRUE(sync());
    const auto copies = onServer(source);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, u"INBOX"_s);
    EXPECT_FALSE(copies[0].second.contains(u"\\Deleted"_s));
}

} // namespace maillist_sogo_test
