// The message screen's Move and contact hooks as the application composes them, against the real
// server (SOGo on loopback): ApplicationComposition::compose() as main calls it, the mail list of
// the shell's mail pane (the phone's navigation, the tablet's split with the message pane), a message
// from bob delivered to alice's Inbox over SMTP with the case's tag, synced by the account controller
// and opened with a real tap on its row. Every tap below is a real click on the painted control.
// - Move: the toolbar's Move presents the mail list's folder chooser with the message's folder (the
//   Inbox) highlighted; a tap on the case's folder closes it, the message screen shows the message
//   the list puts in its place (back to the list when none is left), and once the client changes are
//   pushed (MoveItems) IMAP finds the message in that folder and no longer in the Inbox.
// - A reply waiting in the outbox refuses the chosen move once the chooser has gone: the alert over
//   the message, which stays in the Inbox here and on the server.
// - Cancel in the chooser closes it and moves nothing, here or on the server; the sender's name and
//   a recipient of the expanded header open the contact screen for the address, which its back
//   control leaves. In the four looks, with screenshots of the chooser over the message and of the
//   contact screen.
// - The contact screen's Cancel and Save (of a new contact made from the sender) go back to the
//   message.
// - A calendar file attached to a mail (bob's invitation, put into alice's Inbox over IMAP): a tap
//   on its row opens the event details of the file's event (pushed on the phone; on the tablet in a
//   320 x 660 popover from the row, its arrow towards the row, closed by a tap outside it), which
//   carries the message's item id, folder and account and offers no Accept, Tentative or Decline (it
//   is no meeting of alice's calendar). A file that holds no calendar logs "Unable to create the calendar
//   item from the ICS file" and shows the alert that the event cannot be opened. Both in the four looks, with
//   screenshots.
#include "LogCapture.h"
#include "MailboxState.h"
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/ClientChangePushService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"

#include <QtCore/QPointer>
#include <gtest/gtest.h>

namespace message_view_hooks_sogo_test {

using namespace Qt::StringLiterals;

class MessageViewHooksSogo : public sogomail::InboxWithDownloadsTest {
protected:
    MessageViewHooksSogo()
        : InboxWithDownloadsTest(u"vqhooks-"_s) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        Settings::setOrganizeByThread(false);
        // The list sees what the syncs save in their own contexts.
        stack()->registerForSaveMerges();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        subject = tag + u" 1"_s;
    }
    void TearDown() override {
        if (window && window->rootViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        window.reset();
        if (composition)
            composition->tearDown();
        composition.reset();
        look.reset();
        QCoreApplication::sendPostedEvents();
        if (madeFolder)
            sogomail::mailboxTool({u"drop"_s, tag});
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }

    // The application composed in the look, its mail pane in a window of the look's size showing
    // alice's Inbox, until the case's message is listed. `put` puts it on the server (by default
    // bob's mail delivered over SMTP).
    void startWithInbox(const uitest::Look& wanted, std::function<void()> put = {}) {
        look.emplace(wanted);
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        const auto panes = std::dynamic_pointer_cast<MailListPanes>(composition->home.mailInterface->panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        const bool tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : composition->shell->messageFolderNavigationController());
        composition->shell->showInbox(inboxId);
        list = panes->messageFolderViewController();
        navigation = panes->messageNavigationController().get();
        window->layoutIfNeeded();
        if (put)
            put();
        else
            sogomail::mailboxTool({u"deliver"_s, tag, u"1"_s});
        for (int round = 0; round < 15 && rowOf(subject) < 0; ++round) {
            ASSERT_TRUE(sync());
            testsupport::waitUntil([&] { return rowOf(subject) >= 0; }, 2);
        }
        ASSERT_GE(rowOf(subject), 0) << "the message did not arrive";
    }
    // A folder of the case's own (named by the tag), made over IMAP and brought in by a folder sync.
    void makeCaseFolder() {
        sogomail::mailboxTool({u"create"_s, tag});
        madeFolder = true;
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
    }
    // On a worker queue, as the application syncs.
    bool sync() {
        fnd::Error error;
        bool synced = false;
        testsupport::runOffMainThread(
            [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
        EXPECT_TRUE(synced) << error.description().toStdString();
        return synced;
    }
    // The client changes go to the server now, as the push service's tick sends them.
    void pushClientChanges() {
        testsupport::drainMainQueue();
        fnd::Error error;
        bool pushed = false;
        testsupport::runOffMainThread([&] {
            pushed = ClientChangePushService::sharedInstance().pushClientChangesToServerForAccountId(
                accountId, ManagedObjectContextUtils::createContext(), &error);
        });
        EXPECT_TRUE(pushed) << error.description().toStdString();
    }
    qsizetype rowOf(const QString& wanted) {
        ui::TableView& table = *list->tableView();
        for (qsizetype row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (const auto message =
                    std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
                message && message->subject() == wanted)
                return row;
        return -1;
    }
    bool settled() {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // The message screen showing the case's message: pushed by the phone's list, the tablet's pane.
    MessageViewController* shownScreen() {
        auto* screen = dynamic_cast<MessageViewController*>(list->messageViewController()
                                                                ? list->messageViewController().get()
                                                                : navigation->topViewController());
        return screen && screen->message() && screen->message()->subject() == subject ? screen : nullptr;
    }
    // A real tap on the message's row, then the screen with its page loaded.
    MessageViewController* openMessage() {
        const qsizetype row = rowOf(subject);
        EXPECT_GE(row, 0);
        if (row < 0)
            return nullptr;
        ui::TableView& table = *list->tableView();
        table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return settled(); }));
        uitest::tapAt(*window,
                      table.convertRectToView(table.rectForRowAtIndexPath({0, row}), nullptr).center());
        MessageViewController* screen = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                screen = shownScreen();
                return screen && settled() &&
                       screen->bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone &&
                       !screen->bodyWebView()->isLoading();
            },
            60));
        return screen;
    }
    // The chooser presented over the message screen, once it has settled.
    FolderSelectorViewController* waitForChooser() {
        FolderSelectorViewController* chooser = nullptr;
        testsupport::waitUntil([&] {
            chooser = dynamic_cast<FolderSelectorViewController*>(
                window->rootViewController()->topmostViewController());
            return chooser && chooser->navigationController() &&
                   chooser->navigationController()->presentingViewController() && settled();
        });
        return chooser;
    }
    bool chooserGone() {
        return testsupport::waitUntil([&] {
            return !dynamic_cast<FolderSelectorViewController*>(
                       window->rootViewController()->topmostViewController()) &&
                   settled();
        });
    }
    // The message's copies on the server: each mailbox holding it (flagged deleted ones left out).
    QStringList mailboxesOnServer() {
        QStringList mailboxes;
        for (const auto& [mailbox, flags] : maillist_sogo::aliceCopies(subject))
            if (!flags.contains(u"\\Deleted"_s))
                mailboxes << mailbox;
        return mailboxes;
    }
    // Whether the contact screen shows the text where a person sees it (the tablet's list beside it
    // may show the same address as a row's sender).
    bool contactShows(ContactViewController& contact, const QString& text) {
        window->layoutIfNeeded();
        for (QWidget* widget : contact.view()->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<ui::View*>(widget);
                view && uitest::shownText(*view) == text && uitest::whyNotVisible(*view, *window).isEmpty())
                return true;
        return false;
    }
    // The contact screen on top of the message screen's navigation, once it has settled.
    ContactViewController* waitForContactScreen(MessageViewController& screen) {
        ContactViewController* contact = nullptr;
        testsupport::waitUntil([&] {
            ui::NavigationController* nav = screen.navigationController();
            contact = nav ? dynamic_cast<ContactViewController*>(nav->topViewController()) : nullptr;
            return contact && settled();
        });
        return contact;
    }
    // The contact screen's back control, tapped: the message screen is shown again.
    void leaveContactScreen(MessageViewController& screen) {
        ASSERT_TRUE(uitest::activate(*window, u"NavigationBarBackButton"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            ui::NavigationController* nav = screen.navigationController();
            return nav && nav->topViewController() == &screen && settled();
        }));
    }

    // The case's message with a calendar file attached ("invitation" or "broken"), put into
    // alice's Inbox over IMAP.
    std::function<void()> calendarFileMail(const QString& kind) {
        return [this, kind] {
            sogomail::pythonTool(QStringLiteral(VESQUOR_CALENDAR_FILES_SCRIPT), {u"append"_s, subject, kind});
        };
    }
    // The event details on top of the message screen's navigation, once it has settled.
    EventDetailsViewController* waitForEventDetails(MessageViewController& screen) {
        EventDetailsViewController* details = nullptr;
        testsupport::waitUntil(
            [&] {
                ui::NavigationController* nav = screen.navigationController();
                details = nav ? dynamic_cast<EventDetailsViewController*>(nav->topViewController()) : nullptr;
                return details && details->isViewLoaded() && settled();
            },
            60);
        return details;
    }
    // The event details shown in the window outside the message screen's navigation (the tablet's
    // popover), once settled.
    EventDetailsViewController* detailsInWindow(MessageViewController& screen) {
        window->layoutIfNeeded();
        // Found first, looked at after (seeing whether a view is visible may lay the window out).
        std::vector<QPointer<ui::View>> found;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            auto* view = dynamic_cast<ui::View*>(widget);
            auto* details =
                view ? dynamic_cast<EventDetailsViewController*>(view->viewController()) : nullptr;
            if (details && details->isViewLoaded() && details->view() == view &&
                details->navigationController() != screen.navigationController())
                found.emplace_back(view);
        }
        for (const auto& view : found)
            if (view && uitest::whyNotVisible(*view, *window).isEmpty())
                return dynamic_cast<EventDetailsViewController*>(view->viewController());
        return nullptr;
    }
    EventDetailsViewController* waitForEventDetailsPopover(MessageViewController& screen) {
        EventDetailsViewController* details = nullptr;
        testsupport::waitUntil([&] { return (details = detailsInWindow(screen)) != nullptr && settled(); },
                               60);
        return details;
    }

    std::optional<uitest::LookSetUp> look;
    std::optional<ApplicationComposition> composition;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageFolderViewController> list;
    ui::NavigationController* navigation = nullptr;
    QString subject;
    bool madeFolder = false;
};

TEST_F(MessageViewHooksSogo, MoveChoosesAFolderInTheMailListsChooserAndTheServerHasTheMessageThere) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0]));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->moveMessageButton()->isEnabled());

    ASSERT_TRUE(uitest::activate(*window, u"kMoveMessageButtonIdentifier"_s));
    FolderSelectorViewController* chooser = waitForChooser();
    ASSERT_TRUE(chooser) << "Move presents the folder chooser";
    EXPECT_EQ(chooser->disposition(), FolderSelectorViewController::MoveTarget);
    EXPECT_EQ(chooser->navigationItem().title(), u"Move Message"_s);
    EXPECT_EQ(chooser->highlightedFolderId(), inboxId);
    const auto& folders = chooser->folders();
    const auto target = std::find_if(folders.begin(), folders.end(),
                                     [&](const auto& folder) { return folder->displayName() == tag; });
    ASSERT_NE(target, folders.end()) << "the chooser lists the case's folder";
    const QString targetId = (*target)->folderId();
    ui::TableView& rows = *chooser->tableView();
    rows.scrollToRowAtIndexPath({0, qsizetype(target - folders.begin())}, ui::TableViewScrollPosition::Middle,
                                false);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, tag));

    // The chooser goes, then the message moves: its row goes, and the list puts the message of the
    // row that follows into the screen, which stays (back to the list when no row is left: other
    // cases' mail shares the Inbox).
    ASSERT_TRUE(chooserGone());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (!settled() || rowOf(subject) >= 0)
            return false;
        if (navigation->topViewController() == list.get())
            return list->tableView()->numberOfRowsInSection(0) == 0;
        const auto next = screen->message();
        return navigation->topViewController() == screen && next && next->subject() != subject &&
               rowOf(next->subject()) >= 0;
    })) << "the message screen follows the list after the move";
    // In the store it is in the chosen folder, its move recorded for the server.
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == subject;
    const auto moved = StoreLog::fetchFirst<MessageItem>(stack()->managedObjectContext(), request);
    ASSERT_TRUE(moved && moved->parentFolder());
    EXPECT_EQ(moved->parentFolder()->folderId(), targetId);
    pushClientChanges();
    ASSERT_TRUE(testsupport::waitUntil([&] { return mailboxesOnServer() == QStringList{tag}; }, 30))
        << mailboxesOnServer().join(u", "_s).toStdString();
}

// A mail with a file, moved with the message screen's Move to the case's folder: once the move is
// on the server and that folder synced, the store holds the file once, under the moved mail, and
// Mailboxes -> Attachments (the list's folder button, then the Attachments row, tapped) lists it
// once.
TEST_F(MessageViewHooksSogo, AMovedMailsFileIsStoredAndListedOnce) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    subject = tag + u" with a file"_s;
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0], [&] {
        sogomail::mailboxTool({u"attach"_s, subject, u"Moved figures. "_s + tag});
    }));
    // Read from the store afresh each time (the context lives until the next read).
    store::ManagedObjectContextPtr reader;
    const auto caseFiles = [&] {
        reader = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(FileAttachment::entityName());
        request.predicate = store::key(_FileAttachmentAttributes::displayName) == u"note.txt"_s &&
                            store::key(_FileAttachmentAttributes::subject) == subject;
        return StoreLog::fetch<FileAttachment>(reader, request)
            .value_or(std::vector<std::shared_ptr<FileAttachment>>());
    };
    ASSERT_EQ(caseFiles().size(), 1u) << "the Inbox's sync stored the file";
    // The case's folder synced as a folder the user had opened before (its first Syncs).
    const QString caseFolderId = [&] {
        const auto context = stack()->managedObjectContext();
        for (const auto& folder : Folder::allMailFoldersForAccount(
                 TKExchangeAccount::findWithAccountId(accountId, context), context))
            if (folder->displayName() == tag)
                return folder->folderId();
        return QString();
    }();
    ASSERT_FALSE(caseFolderId.isEmpty());
    for (int round = 0; round < 2; ++round) {
        fnd::Error error;
        testsupport::runOffMainThread(
            [&] { setuptestsupport::syncFolderContent(accountId, {caseFolderId}, nullptr, &error); });
    }
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);

    ASSERT_TRUE(uitest::activate(*window, u"kMoveMessageButtonIdentifier"_s));
    FolderSelectorViewController* chooser = waitForChooser();
    ASSERT_TRUE(chooser) << "Move presents the folder chooser";
    const auto& folders = chooser->folders();
    const auto target = std::find_if(folders.begin(), folders.end(),
                                     [&](const auto& folder) { return folder->displayName() == tag; });
    ASSERT_NE(target, folders.end()) << "the chooser lists the case's folder";
    const QString targetId = (*target)->folderId();
    chooser->tableView()->scrollToRowAtIndexPath({0, qsizetype(target - folders.begin())},
                                                 ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, tag));
    ASSERT_TRUE(chooserGone());
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled() && rowOf(subject) < 0; }));

    // The move goes to the server; the case's folder syncs (and the Inbox, which the server tells
    // of the message gone) until the moved mail is there under its new server id.
    pushClientChanges();
    ASSERT_TRUE(testsupport::waitUntil([&] { return mailboxesOnServer() == QStringList{tag}; }, 30))
        << mailboxesOnServer().join(u", "_s).toStdString();
    const auto movedMessage = [&] {
        reader = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetch<MessageItem>(reader, request)
            .value_or(std::vector<std::shared_ptr<MessageItem>>());
    };
    // (The first Sync of a folder made on the server may be refused with an invalid sync key, which
    // starts the folder again from nothing: the next rounds bring its mail.)
    QString failure;
    int synced = 0;
    for (int round = 0; round < 8 && synced < 2; ++round) {
        fnd::Error error;
        bool ok = false;
        testsupport::runOffMainThread([&] {
            ok = setuptestsupport::syncFolderContent(accountId, {targetId, inboxId}, nullptr, &error);
        });
        failure = ok ? QString() : error.description();
        testsupport::drainMainQueue();
        const auto found = movedMessage();
        if (ok && found.size() == 1 && found.front()->parentFolder() &&
            found.front()->parentFolder()->folderId() == targetId &&
            !found.front()->fileAttachments().empty())
            ++synced; // and once more after the mail came in
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    testsupport::drainMainQueue();
    const auto messages = movedMessage();
    ASSERT_EQ(messages.size(), 1u) << "the moved mail is stored once";
    ASSERT_TRUE(messages.front()->parentFolder());
    EXPECT_EQ(messages.front()->parentFolder()->folderId(), targetId);
    const auto messageId = messages.front()->objectID();
    const auto files = caseFiles();
    EXPECT_EQ(files.size(), 1u) << "the store holds the file once";
    for (const auto& file : files)
        EXPECT_TRUE(file->inverseMessageItem() && file->inverseMessageItem()->objectID() == messageId)
            << "under the moved mail";

    // Mailboxes -> Attachments, as a person goes there from the list.
    ASSERT_TRUE(uitest::activate(*window, u"NavigationBarBackButton"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return navigation->topViewController() == list.get() && settled(); }));
    ASSERT_TRUE(uitest::activate(*window, u"folderButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<FolderSelectorViewController*>(navigation->topViewController()) && settled();
    })) << "no Mailboxes";
    ASSERT_TRUE(uitest::activate(*window, u"attachmentFolderCellIdentifier"_s));
    FileAttachmentTableViewController* browser = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        browser = dynamic_cast<FileAttachmentTableViewController*>(navigation->topViewController());
        return browser && settled();
    })) << "no attachments browser";
    ui::TableView& rows = *browser->tableView();
    int listed = 0;
    for (qsizetype row = 0; row < rows.numberOfRowsInSection(0); ++row) {
        rows.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        auto* cell = dynamic_cast<FileAttachmentTableCell*>(rows.cellForRowAtIndexPath({0, row}));
        if (cell && cell->fileNameLabel()->text() == u"note.txt"_s &&
            cell->subjectLabel()->text() == subject) {
            ++listed;
            uitest::saveScreenshot(*window, u"message_view_moved_file_in_attachments"_s);
        }
    }
    EXPECT_EQ(listed, 1) << "the browser lists the moved mail's file once";
}

// The real server cannot keep a reply waiting in the outbox for a chosen time: the queued reply is
// written into the store as the outbox writes it, and never sent.
TEST_F(MessageViewHooksSogo, AReplyWaitingInTheOutboxKeepsTheMessageWhereItIsAfterTheChoice) {
    ASSERT_NO_FATAL_FAILURE(makeCaseFolder());
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0]));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    const auto context = stack()->managedObjectContext();
    auto reply = OutboxItem::insertInManagedObjectContext(context);
    reply->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
    reply->setReplyOrForwardItemId(screen->message()->itemId());
    ASSERT_TRUE(context->save());

    ASSERT_TRUE(uitest::activate(*window, u"kMoveMessageButtonIdentifier"_s));
    FolderSelectorViewController* chooser = waitForChooser();
    ASSERT_TRUE(chooser) << "Move presents the folder chooser";
    const auto& folders = chooser->folders();
    const auto target = std::find_if(folders.begin(), folders.end(),
                                     [&](const auto& folder) { return folder->displayName() == tag; });
    ASSERT_NE(target, folders.end());
    chooser->tableView()->scrollToRowAtIndexPath({0, qsizetype(target - folders.begin())},
                                                 ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, tag));

    // Once the chooser has gone, the refusal shows over the message, which stays.
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController());
        return alert && settled();
    })) << "the refusal is shown";
    EXPECT_EQ(alert->title(), u"Can't Move Message"_s);
    uitest::saveScreenshot(*window, u"message_view_move_refused_phone"_s);
    ASSERT_TRUE(uitest::activate(*window, u"Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController()) &&
               settled();
    }));
    EXPECT_EQ(shownScreen(), screen);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->message()->parentFolder()->folderId(), inboxId);
    pushClientChanges();
    EXPECT_EQ(mailboxesOnServer(), QStringList{u"INBOX"_s});
}

// The contact screen's Cancel and Save hand back to the message screen, which pops it. (The saved
// contact stays in the case's store: no client change is pushed here.)
TEST_F(MessageViewHooksSogo, TheContactScreensCancelAndSaveGoBackToTheMessage) {
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0]));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    const auto backAtTheMessage = [&] {
        return testsupport::waitUntil([&] {
            ui::NavigationController* nav = screen->navigationController();
            return nav && nav->topViewController() == screen && settled();
        });
    };
    // "Save to Contacts" makes a new contact of the sender's name and address: edit mode, with Cancel
    // and Save.
    const auto editNewContact = [&] {
        EXPECT_TRUE(uitest::activate(*window, u"kMessageFromButtonIdentifier"_s));
        ContactViewController* contact = waitForContactScreen(*screen);
        EXPECT_TRUE(contact);
        if (!contact)
            return contact;
        EXPECT_TRUE(uitest::activate(*window, u"contactSaveToContactsButtonIdentifier"_s));
        // With contacts in the account it asks first: a new one, or added to one of them.
        testsupport::waitUntil([&] {
            return settled() &&
                   (contact->isEditing() || uitest::findVisible(*window, u"Create New Contact"_s));
        });
        if (!contact->isEditing())
            EXPECT_TRUE(uitest::activate(*window, u"Create New Contact"_s));
        // Edit mode, once the sheet (when asked) has slid away from the bar's Cancel.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return contact->isEditing() && settled() &&
                   uitest::whyNotVisible(*contact->cancelButton().barView(), *window).isEmpty();
        }));
        return contact;
    };
    ASSERT_TRUE(editNewContact());
    ASSERT_TRUE(uitest::activate(*window, u"Cancel"_s));
    ASSERT_TRUE(backAtTheMessage()) << "Cancel goes back to the message";

    ASSERT_TRUE(editNewContact());
    uitest::saveScreenshot(*window, u"message_view_sender_new_contact_phone"_s);
    ASSERT_TRUE(uitest::activate(*window, u"Save"_s));
    ASSERT_TRUE(backAtTheMessage()) << "Save goes back to the message";
    const auto account = TKExchangeAccount::findWithAccountId(accountId, stack()->managedObjectContext());
    EXPECT_TRUE(ManagedObjectContact::findContactForAccount(account, QString(), u"bob@example.test"_s))
        << "the contact is stored";
    EXPECT_EQ(shownScreen(), screen);
}

// A sender the store has no contact of: a tap on the name opens the contact screen with the mail's
// name, and the server's directory entry for the address (which holds the address and no name)
// completes it without emptying the name: the screen still shows "Newcomer Sender" once the
// directory has answered, and the contact's address line carries that name.
TEST_F(MessageViewHooksSogo, TheSendersContactScreenKeepsTheNameTheDirectoryEntryLacks) {
    ASSERT_NO_FATAL_FAILURE(startWithInbox(uitest::kScreenLooks[0], [&] {
        sogomail::mailboxTool(
            {u"deliver"_s, tag, u"1"_s, u"--from"_s, u"Newcomer Sender <bob@example.test>"_s});
    }));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(uitest::activate(*window, u"kMessageFromButtonIdentifier"_s));
    ContactViewController* contact = waitForContactScreen(*screen);
    ASSERT_TRUE(contact) << "a tap on the sender opens the contact screen";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return contact->contactServerFetchState() == ContactViewController::FetchAnswered && settled();
        },
        60))
        << "the directory did not answer: state " << contact->contactServerFetchState();
    const auto shownContact = contact->contact();
    ASSERT_TRUE(shownContact);
    EXPECT_EQ(shownContact->email1Address(), u"\"Newcomer Sender\" <bob@example.test>"_s)
        << "the directory's entry was applied";
    EXPECT_EQ(shownContact->displayName(), u"Newcomer Sender"_s);
    EXPECT_EQ(shownContact->firstName(), u"Newcomer"_s);
    EXPECT_EQ(shownContact->lastName(), u"Sender"_s);
    EXPECT_TRUE(contactShows(*contact, u"Newcomer Sender"_s)) << "the screen shows the name";
    uitest::saveScreenshot(*window, u"message_view_sender_contact_from_directory"_s);
}

class MessageViewHooksSogoLooks : public MessageViewHooksSogo,
                                  public ::testing::WithParamInterface<uitest::Look> {};

TEST_P(MessageViewHooksSogoLooks, CancelInTheChooserMovesNothingAndTappedNamesOpenTheirContactScreens) {
    const uitest::Look& shown = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithInbox(shown));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);

    // Move, then Cancel: the chooser over the message goes and the message stays where it is.
    ASSERT_TRUE(uitest::activate(*window, u"kMoveMessageButtonIdentifier"_s));
    FolderSelectorViewController* chooser = waitForChooser();
    ASSERT_TRUE(chooser) << "Move presents the folder chooser";
    EXPECT_EQ(chooser->highlightedFolderId(), inboxId);
    uitest::saveScreenshot(*window, u"message_view_move_chooser_"_s + shown.name());
    ASSERT_TRUE(uitest::activate(*window, u"Cancel"_s));
    ASSERT_TRUE(chooserGone());
    EXPECT_EQ(shownScreen(), screen) << "the screen stays with its message";
    ASSERT_TRUE(screen->message()->parentFolder());
    EXPECT_EQ(screen->message()->parentFolder()->folderId(), inboxId);

    // The sender's name: the contact screen for bob's address.
    ASSERT_TRUE(uitest::activate(*window, u"kMessageFromButtonIdentifier"_s));
    ContactViewController* contact = waitForContactScreen(*screen);
    ASSERT_TRUE(contact) << "a tap on the sender opens the contact screen";
    ASSERT_TRUE(contactShows(*contact, u"bob@example.test"_s)) << "the contact screen shows the address";
    uitest::saveScreenshot(*window, u"message_view_sender_contact_"_s + shown.name());
    ASSERT_NO_FATAL_FAILURE(leaveContactScreen(*screen));

    // A recipient of the expanded header: the contact screen for alice's address.
    ASSERT_TRUE(uitest::activate(*window, u"kExpandDetailsButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->showRecipientDetails() && settled(); }));
    // The message screen's own recipient: the tablet's mail list beside it may show mail from other
    // senders named Alice on the shared server.
    ASSERT_TRUE(uitest::activate(*window, u"Alice"_s, screen->view()));
    contact = waitForContactScreen(*screen);
    ASSERT_TRUE(contact) << "a tap on a recipient opens the contact screen";
    ASSERT_TRUE(contactShows(*contact, u"alice@example.test"_s));
    ASSERT_NO_FATAL_FAILURE(leaveContactScreen(*screen));

    // Nothing moved on the server either.
    pushClientChanges();
    EXPECT_EQ(mailboxesOnServer(), QStringList{u"INBOX"_s});
}

// Bob's invitation as a file attached to his mail: its event is no meeting of alice's calendar, so
// the event details offer no answers (nor editing); the item carries the message's item id, folder
// and account, in a context of its own that is never saved.
TEST_P(MessageViewHooksSogoLooks, ACalendarFileOpensItsEventInTheDetailsWithoutAnswers) {
    const uitest::Look& shown = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithInbox(shown, calendarFileMail(u"invitation"_s)));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    const auto message = screen->message();
    ASSERT_TRUE(message);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return uitest::findVisible(*window, u"invitation.ics"_s) && settled();
    })) << "the attachment table lists the file";
    ui::WebEngineView& body = *screen->bodyWebView();
    EXPECT_TRUE(uitest::waitForPaintedText(*window, body.convertPointToView(QPointF(), nullptr).y() +
                                                        screen->headerHeight()))
        << "the page shows its text";
    uitest::saveScreenshot(*window, u"message_view_calendar_file_row_"_s + shown.name());
    // The tap downloads the file from the server, then opens it.
    ui::View* row = uitest::findVisible(*window, u"invitation.ics"_s);
    ASSERT_TRUE(row);
    const QRectF rowInWindow = uitest::visibleRectInWindow(*row, *window);
    ASSERT_TRUE(uitest::activate(*window, u"invitation.ics"_s));
    const bool tablet = shown.idiom == ui::UserInterfaceIdiom::Pad;
    EventDetailsViewController* details =
        tablet ? waitForEventDetailsPopover(*screen) : waitForEventDetails(*screen);
    ASSERT_TRUE(details) << "the file's event opens in the event details";
    EXPECT_EQ(details->preferredContentSize(), QSizeF(320, 660));
    if (tablet) {
        // In a popover of its own, not pushed into the message pane; beside the row, pointing at it.
        ASSERT_TRUE(screen->navigationController());
        EXPECT_EQ(screen->navigationController()->topViewController(), screen);
        ASSERT_TRUE(details->navigationController());
        const QRectF box = details->navigationController()->view()->convertRectToView(
            details->navigationController()->view()->bounds(), nullptr);
        EXPECT_NEAR(box.width(), 320, 8) << "the content in its popover's frame";
        EXPECT_LE(box.right(), rowInWindow.left() + 1) << "the popover is not beside the row";
        EXPECT_TRUE(box.top() <= rowInWindow.bottom() && box.bottom() >= rowInWindow.top());
    }
    const auto item = details->calendarItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subject(), subject + u" planning"_s);
    EXPECT_TRUE(item->calendarItemDoesNotSupportResponseOptionsValue());
    EXPECT_EQ(item->itemId(), message->itemId());
    ASSERT_TRUE(item->parentFolder());
    EXPECT_EQ(item->parentFolder()->folderId(), inboxId);
    ASSERT_TRUE(item->exchangeAccount());
    EXPECT_EQ(item->exchangeAccount()->accountId(), accountId);
    EXPECT_NE(item->managedObjectContext(), message->managedObjectContext());
    EXPECT_NE(item->managedObjectContext(), stack()->managedObjectContext());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return uitest::findVisible(*window, subject + u" planning"_s);
    })) << "the details show the event";
    for (const QString& answer :
         {u"EventDetailsAcceptButton"_s, u"EventDetailsTentativeButton"_s, u"EventDetailsDeclineButton"_s,
          u"Accept"_s, u"Tentative"_s, u"Decline"_s, u"kEditMeetingDetailsButtonIdentifier"_s})
        EXPECT_FALSE(uitest::findVisible(*window, answer)) << answer.toStdString() << " is offered";
    EXPECT_TRUE(details->toolbarItems().empty());
    uitest::saveScreenshot(*window, u"message_view_calendar_file_details_"_s + shown.name());
    if (tablet) {
        // A tap outside the popover (on the message's body) closes it.
        uitest::tapAt(*window, QPointF(window->bounds().right() - 40, window->bounds().bottom() - 40));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !detailsInWindow(*screen) && settled(); }));
    } else {
        ASSERT_TRUE(uitest::activate(*window, u"NavigationBarBackButton"_s));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        ui::NavigationController* nav = screen->navigationController();
        return nav && nav->topViewController() == screen && settled();
    }));
    EXPECT_EQ(shownScreen(), screen);
}

// A calendar file that holds no calendar: the failure is logged and the alert says the event cannot
// be opened; its Close leaves the message.
TEST_P(MessageViewHooksSogoLooks, ABrokenCalendarFileLogsTheFailureAndShowsTheAlert) {
    const uitest::Look& shown = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithInbox(shown, calendarFileMail(u"broken"_s)));
    MessageViewController* screen = openMessage();
    ASSERT_TRUE(screen);
    const QString line = u"Unable to create the calendar item from the ICS file"_s;
    const auto before = testsupport::loggedLinesContaining(line).size();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return uitest::findVisible(*window, u"broken.ics"_s) && settled(); }));
    ASSERT_TRUE(uitest::activate(*window, u"broken.ics"_s));
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            alert = dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController());
            return alert && settled();
        },
        60))
        << "the alert is shown";
    EXPECT_EQ(alert->title(), u"Sorry, Teku Mail Could\u00A0Not Open the Event"_s);
    uitest::saveScreenshot(*window, u"message_view_calendar_file_broken_"_s + shown.name());
    const auto lines = testsupport::loggedLinesContaining(line);
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().level, 2);
    EXPECT_EQ(lines.back().module, u"Vesquor"_s);
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Sorry, Teku Mail Could"_s).empty())
        << "the alert is logged as a user alert";
    ASSERT_TRUE(uitest::activate(*window, u"Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController()) &&
               settled();
    }));
    EXPECT_EQ(shownScreen(), screen);
    ASSERT_TRUE(screen->navigationController());
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
}

INSTANTIATE_TEST_SUITE_P(Looks, MessageViewHooksSogoLooks, ::testing::ValuesIn(uitest::kScreenLooks),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

} // namespace message_view_hooks_sogo_test
