// The triage view against the real server (SOGo on loopback): mail of the case's tag sent to alice
// with python3's smtplib and a folder of the case's made over IMAP (imaplib); after a Sync the Inbox's
// unread mail is in the pager; real drags up (mark read), down (delete) and down again with the move
// setting (to the case's folder), and a double tap (flag), change the store, and after a Sync alice's
// mailbox shows each of them over IMAP.
#include "../maillist/MailListDriving.h"
#include "MailListTestServices.h"
#include "MailboxState.h"
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/MessageItem.h"
#include "platform/ui/Animation.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/maillist/triage/MessageCollectionViewLayout.h"
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"
#include "ui/maillist/triage/MessagePreviewSwipeOperation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QStyleHints>
#include <gtest/gtest.h>

namespace triage_sogo_test {

using namespace Qt::StringLiterals;

// A page that shows the subject (the message view is checked on its own).
class SubjectPreview : public TriagePreviewScreen, public ui::ViewController {
public:
    std::shared_ptr<ui::ViewController> viewController() override {
        return std::static_pointer_cast<ui::ViewController>(shared_from_this());
    }
    void setMessage(const std::shared_ptr<MessageItem>& message) override {
        message_ = message;
        if (label_)
            label_->setText(message ? message->subject() : QString());
    }
    std::shared_ptr<MessageItem> message() const override { return message_; }
    void loadView() override {
        auto root = std::make_shared<ui::View>(QRectF(0, 0, 300, 500));
        root->setBackgroundColor(Qt::white);
        label_ = std::make_shared<ui::Label>();
        label_->setFrame(QRectF(12, 12, 280, 24));
        root->addSubview(label_);
        setView(root);
        setMessage(message_);
    }

private:
    std::shared_ptr<MessageItem> message_;
    std::shared_ptr<ui::Label> label_;
};

class TriageSogo : public sogomail::InboxWithDownloadsTest {
protected:
    TriageSogo()
        : InboxWithDownloadsTest(u"vqtriage-"_s) {}
    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        stack()->registerForSaveMerges();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->makeKeyAndVisible();
        ui::Animation::setAnimationsEnabled(false);
    }
    void TearDown() override {
        ui::Animation::setAnimationsEnabled(true);
        if (madeFolder)
            sogomail::mailboxTool({u"drop"_s, tag});
        triage.reset();
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }
    bool sync() {
        fnd::Error error;
        bool synced = false;
        testsupport::runOffMainThread(
            [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
        EXPECT_TRUE(synced) << error.description().toStdString();
        return synced;
    }
    std::vector<std::pair<QString, QStringList>> onServer(const QString& subject) {
        return maillist_sogo::aliceCopies(subject);
    }
    qsizetype rowOf(const QString& subject) {
        for (qsizetype row = 0; row < triage->displayedCount(); ++row)
            if (const auto message = triage->messageItemForDisplayIndexPath({0, row});
                message && message->subject() == subject)
                return row;
        return -1;
    }
    // Pages to the message and drags it by dy with a real drag.
    bool dragMessage(const QString& subject, double dy) {
        if (!showPage(subject))
            return false;
        const QPointF from = pageCentre();
        uitest::drag(*window, from, from + QPointF(0, dy), 10);
        window->layoutIfNeeded();
        return testsupport::waitUntil([&] { return rowOf(subject) < 0; });
    }
    bool showPage(const QString& subject) {
        // The pager's own settling after the last change runs first.
        testsupport::waitUntil([] { return false; }, 0.3);
        const qsizetype row = rowOf(subject);
        if (row < 0)
            return false;
        triage->collectionView()->setContentOffset(QPointF(triage->xContentOffsetForRow(row), 0));
        window->layoutIfNeeded();
        MessagePreviewCell* cell = triage->currentMessagePreviewCell();
        return cell && cell->messageItem() && cell->messageItem()->subject() == subject;
    }
    QPointF pageCentre() {
        MessagePreviewCell* cell = triage->currentMessagePreviewCell();
        return cell ? triage->collectionView()->convertRectToView(cell->frame(), nullptr).center()
                    : QPointF();
    }
    QString column(const QString& subject, const QString& name) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT %1 FROM MessageItem WHERE subject = '%2'"_s.arg(name, subject));
        return rows && rows->size() == 1 ? rows->front().front() : QString();
    }

    bool madeFolder = false;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessagePreviewFolderViewController> triage;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(TriageSogo, DragsAndADoubleTapReachTheServer) {
    sogomail::mailboxTool({u"create"_s, tag});
    madeFolder = true;
    fnd::Error error;
    ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
        << error.description().toStdString();
    sogomail::mailboxTool({u"deliver"_s, tag, u"4"_s});
    const QString read = tag + u" 1"_s, deleted = tag + u" 2"_s, moved = tag + u" 3"_s,
                  flagged = tag + u" 4"_s;
    const auto context = stack()->managedObjectContext();
    const auto inbox = Folder::findExistingFolderWithId(inboxId, accountId, context);
    ASSERT_TRUE(inbox);
    QString target;
    for (const auto& folder : Folder::allMailFoldersForAccount(inbox->exchangeAccount(), context))
        if (folder->displayName() == tag)
            target = folder->folderId();
    ASSERT_FALSE(target.isEmpty());

    triage = std::make_shared<MessagePreviewFolderViewController>(
        testsupport::withMailListModel({}, context, testsupport::accountControllerFolderSync()), context,
        [] { return std::make_shared<SubjectPreview>(); });
    triage->setFolder(inbox);
    navigation = std::make_shared<AppPortraitNavigationController>(triage);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    const auto allThere = [&] {
        return rowOf(read) >= 0 && rowOf(deleted) >= 0 && rowOf(moved) >= 0 && rowOf(flagged) >= 0;
    };
    for (int round = 0; round < 6 && !allThere(); ++round) {
        ASSERT_TRUE(sync());
        testsupport::waitUntil(allThere, 2);
    }
    ASSERT_TRUE(allThere());
    uitest::saveScreenshot(*window, u"triage_sogo_pages"_s);

    // Up marks read, down deletes (the defaults).
    ASSERT_TRUE(dragMessage(read, -140));
    EXPECT_EQ(column(read, u"isRead"_s), u"1"_s);
    ASSERT_TRUE(dragMessage(deleted, 140));
    // Down moves to the case's folder once the setting says so.
    Settings::setMessagePreviewSwipeDownFunction(MessagePreviewSwipeOperationMove, target);
    triage->viewWillAppear(false);
    window->layoutIfNeeded();
    EXPECT_EQ(triage->downOperationLabel()->text(), u"Move to "_s + tag);
    ASSERT_TRUE(dragMessage(moved, 140));
    // A double tap flags the message and keeps it in the pager.
    ASSERT_TRUE(showPage(flagged));
    uitest::tapAt(*window, pageCentre());
    uitest::tapAt(*window, pageCentre());
    EXPECT_TRUE(testsupport::waitUntil([&] { return column(flagged, u"isFlagged"_s) == u"1"_s; }));
    EXPECT_GE(rowOf(flagged), 0);
    // The double tap flags and does nothing else: the message is still unread, so no read change
    // goes to the server. (Checked in the store, where the double tap's change is made, not as the
    // server's \Seen: the other binaries' clients work in the same inbox at the same time, and under
    // a full parallel run that flag was once found set though this binary's client had sent no read
    // change for the message.)
    EXPECT_EQ(column(flagged, u"isRead"_s), u"0"_s);

    // The Sync carries the changes to the server.
    ASSERT_TRUE(sync());
    ASSERT_TRUE(sync());
    const auto seen = onServer(read);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].second.contains(u"\\Seen"_s));
    for (const auto& [mailbox, flags] : onServer(deleted))
        EXPECT_TRUE(mailbox != u"INBOX"_s || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();
    const auto movedCopies = onServer(moved);
    ASSERT_FALSE(movedCopies.empty());
    bool inTarget = false;
    for (const auto& [mailbox, flags] : movedCopies) {
        EXPECT_TRUE(mailbox == tag || flags.contains(u"\\Deleted"_s)) << mailbox.toStdString();
        inTarget = inTarget || (mailbox == tag && !flags.contains(u"\\Deleted"_s));
    }
    EXPECT_TRUE(inTarget);
    const auto flaggedCopies = onServer(flagged);
    ASSERT_EQ(flaggedCopies.size(), 1u);
    EXPECT_TRUE(flaggedCopies[0].second.contains(u"\\Flagged"_s));
}

} // namespace triage_sogo_test
