// The mail list against the real server (SOGo on loopback): mail sent to alice with python3's
// smtplib, one of it flagged and a folder of the case's made over IMAP (imaplib); a pull on the list
// runs the account controller's sync and the status line says the folder is updated; the rows show
// the server's read and flag states; the swipe sheet's Mark As Read, Clear Flag, Delete and Move
// (through the folder selector, which lists the new folder) change the store, and after a Sync
// alice's mailbox shows them over IMAP (\Seen, no \Flagged, the message gone from the INBOX, the
// moved one in the new folder), and so does a second device's Sync.
#include "../maillist/MailListDriving.h"
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/MessageItem.h"
#include "management/features/FeatureManager.h"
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
#include "ui/toolkit/ToolbarControllers.h"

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
        InboxWithDownloadsTest::TearDown();
    }
    void showInbox() {
        list = std::make_shared<MessageFolderViewController>(accountId, MailListScreens{},
                                                             FolderSyncService::accountController(),
                                                             stack()->managedObjectContext());
        list->setFolderId(inboxId);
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
    void pull() {
        const QRectF frame = table().convertRectToView(table().bounds(), nullptr);
        const QPointF from = frame.topLeft() + QPointF(180, 40);
        uitest::drag(*window, from, from + QPointF(0, 4 * ui::RefreshControl::kHeight));
    }
    // One column of the message with the subject as SQLite reads the store file.
    QString column(const QString& subject, const QString& name) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT %1 FROM MessageItem WHERE subject = '%2'"_s.arg(name, subject));
        return rows && rows->size() == 1 ? rows->front().front() : QString();
    }
    // Alice's copies of the message on the server: mailbox and IMAP flags.
    std::vector<std::pair<QString, QStringList>> onServer(const QString& subject) {
        std::vector<std::pair<QString, QStringList>> found;
        for (const auto& value :
             QJsonDocument::fromJson(sogomail::mailboxTool({u"state"_s, subject})).array()) {
            const QJsonObject object = value.toObject();
            if (object.value(u"subject"_s).toString() != subject)
                continue;
            QStringList flags;
            for (const auto& flag : object.value(u"flags"_s).toArray())
                flags << flag.toString();
            found.emplace_back(object.value(u"mailbox"_s).toString(), flags);
        }
        return found;
    }
    // On a worker queue, as the application syncs (a sync started on the main thread deadlocks with
    // one that waits for the main queue to merge its saves).
    bool sync() {
        fnd::Error error;
        bool synced = false;
        testsupport::runOffMainThread([&] {
            synced = ASController::sharedInstance().syncFolderContentForAccountId(accountId, {inboxId},
                                                                                  nullptr, &error);
        });
        EXPECT_TRUE(synced) << error.description().toStdString();
        return synced;
    }

    bool madeFolder = false;
    test_artwork::ScopedArtwork artwork{maillist_driving::kListArtwork};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageFolderViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(MailListSogo, APullSyncsTheRowsShowTheServersStatesAndSwipeChoicesReachTheServer) {
    // A folder of the case's own, made on the server and brought in by a folder sync.
    sogomail::mailboxTool({u"create"_s, tag});
    madeFolder = true;
    fnd::Error error;
    ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
        << error.description().toStdString();
    sogomail::mailboxTool({u"deliver"_s, tag, u"4"_s});
    const QString first = tag + u" 1"_s, second = tag + u" 2"_s, third = tag + u" 3"_s,
                  fourth = tag + u" 4"_s;
    sogomail::mailboxTool({u"store"_s, second, u"+\\Flagged"_s});
    showInbox();

    // A pull runs the account controller's sync of the Inbox until the four are listed.
    const auto allListed = [&] {
        return rowOf(first) >= 0 && rowOf(second) >= 0 && rowOf(third) >= 0 && rowOf(fourth) >= 0;
    };
    for (int round = 0; round < 6 && !allListed(); ++round) {
        pull();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list->refreshControl()->isRefreshing(); }, 60));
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

    maillist_driving::swipeRow(*window, table(), shownRow(first));
    maillist_driving::tapSheet(*window, u"Mark As Read"_s);
    // The choice runs once the sheet has gone, and may run after the sheet reports it gone.
    // Store effects wait longer than a screen's: a sync's save may hold the store's write lock meanwhile.
    EXPECT_TRUE(testsupport::waitUntil([&] { return column(first, u"isRead"_s) == u"1"_s; }, 30));
    maillist_driving::swipeRow(*window, table(), shownRow(second));
    maillist_driving::tapSheet(*window, u"Clear Flag"_s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return column(second, u"isFlagged"_s) == u"0"_s; }, 30));
    maillist_driving::swipeRow(*window, table(), shownRow(third));
    maillist_driving::tapSheet(*window, u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowOf(third) < 0; }, 30));

    // Move: the folder selector lists the server's new folder; a tap on it moves the message there.
    maillist_driving::swipeRow(*window, table(), shownRow(fourth));
    maillist_driving::tapSheet(*window, u"Move"_s);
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
    uitest::saveScreenshot(*window, u"mail_list_sogo_move_selector"_s);
    uitest::tapAt(*window, rows->convertRectToView(rows->rectForRowAtIndexPath(at), nullptr).center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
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

} // namespace maillist_sogo_test
