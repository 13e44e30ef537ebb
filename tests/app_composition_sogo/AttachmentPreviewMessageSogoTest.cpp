// The attachments browser's preview leads back to its mail, in the application as it composes
// itself (ApplicationComposition::compose()), against the real server (SOGo on loopback): a mail
// from bob with a text file delivered to alice's Inbox over SMTP with the case's tag, synced by the
// account controller; the browser the mail list's Attachments entry shows, in the shell's mail pane
// (the phone's navigation, the tablet's split). A real tap on the file's row downloads and opens its
// preview (pushed on the phone, the split's pane on the tablet) with the show-message button on the
// right of its bar; a real tap on that shows the message screen of the file's mail (pushed on the
// phone, presented with Done over the split on the tablet), which its back button or Done leaves for
// the preview again. The same file opened from the message screen's own attachment table has a
// preview without that button. In the four looks, with screenshots of the preview and of the mail
// shown from it.
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/documentpreview/AttachmentPreviewItem.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"

#include <gtest/gtest.h>

namespace attachment_preview_message_sogo_test {

using namespace Qt::StringLiterals;
using State = WebViewDocumentPreviewController::PaneState;

class AttachmentPreviewMessageSogo : public sogomail::InboxWithDownloadsTest {
protected:
    AttachmentPreviewMessageSogo()
        : InboxWithDownloadsTest(u"vqpvmsg-"_s) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        stack()->registerForSaveMerges();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        subject = tag + u" figures"_s;
    }
    void TearDown() override {
        closeApplication();
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }
    void closeApplication() {
        if (window && window->rootViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        window.reset();
        browser = nullptr;
        if (composition)
            composition->tearDown();
        composition.reset();
        look.reset();
        QCoreApplication::sendPostedEvents();
    }
    bool settled() {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // Syncs the Inbox (on a worker queue, as the application does) until the case's file is stored.
    bool syncUntilStored() {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            request.predicate = store::key(_MessageItemAttributes::subject) == subject;
            const auto found = StoreLog::fetchFirst<MessageItem>(stack()->managedObjectContext(), request);
            if (found && !found->fileAttachments().empty())
                return true;
        }
        return false;
    }
    // The application composed in the look, its mail pane showing the mail list's attachments
    // browser.
    void startWithBrowser(const uitest::Look& wanted) {
        look.emplace(wanted);
        composition.emplace(ApplicationComposition::compose());
        const auto panes = std::dynamic_pointer_cast<MailListPanes>(MailInterface::shared().panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : ShellServices::shared().messageFolderNavigationController());
        ShellServices::shared().showInbox(inboxId);
        navigation = panes->messageNavigationController().get();
        ASSERT_TRUE(navigation);
        ASSERT_TRUE(composition->mailList && composition->mailList->showAttachments);
        composition->mailList->showAttachments(*navigation, panes->messageFolderViewController(),
                                               *composition->mailList);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            browser = dynamic_cast<FileAttachmentTableViewController*>(navigation->topViewController());
            return browser && settled();
        }));
    }
    // Waits until the window shows dark pixels (text) inside the view.
    bool waitForTextIn(ui::View& view, double seconds = 30) {
        return testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                const QImage shot = window->snapshot();
                const double ratio = shot.devicePixelRatio();
                const QRect area = QRectF(view.convertRectToView(view.bounds(), nullptr).topLeft() * ratio,
                                          view.bounds().size() * ratio)
                                       .toRect()
                                       .intersected(shot.rect());
                for (int y = area.top(); y < area.bottom(); y += 2)
                    for (int x = area.left(); x < area.right(); x += 2)
                        if (qGray(shot.pixel(x, y)) < 100)
                            return true;
                return false;
            },
            seconds);
    }
    // The row of the case's file in the browser's list.
    FileAttachmentTableCell* caseRow() {
        ui::TableView& view = *browser->tableView();
        for (qsizetype row = 0; row < view.numberOfRowsInSection(0); ++row) {
            view.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto* cell = dynamic_cast<FileAttachmentTableCell*>(view.cellForRowAtIndexPath({0, row}));
            if (cell && cell->fileNameLabel()->text() == u"note.txt"_s &&
                cell->subjectLabel()->text() == subject)
                return cell;
        }
        return nullptr;
    }
    // The preview of the case's file shown last (of that disposition), once its text is drawn.
    WebViewDocumentPreviewController* drawnPreview(unsigned disposition) {
        WebViewDocumentPreviewController* preview = nullptr;
        testsupport::waitUntil(
            [&] {
                preview = shownPreview(window->rootViewController().get(), disposition);
                return preview && preview->paneState() == State::Rendered && settled();
            },
            120);
        return preview;
    }
    // A preview of that disposition with an item among the screens shown from `screen` (its
    // children and what it presents), the one presented last first.
    static WebViewDocumentPreviewController* shownPreview(ui::ViewController* screen, unsigned disposition) {
        if (!screen)
            return nullptr;
        if (auto* found = shownPreview(screen->presentedViewController(), disposition))
            return found;
        for (const auto& child : screen->childViewControllers())
            if (auto* found = shownPreview(child.get(), disposition))
                return found;
        auto* preview = dynamic_cast<WebViewDocumentPreviewController*>(screen);
        return preview && preview->disposition() == disposition && preview->attachmentPreviewItem() &&
                       preview->isViewLoaded() && preview->view()->window()
                   ? preview
                   : nullptr;
    }

    std::optional<uitest::LookSetUp> look;
    std::optional<ApplicationComposition> composition;
    std::shared_ptr<ui::Window> window;
    ui::NavigationController* navigation = nullptr;
    FileAttachmentTableViewController* browser = nullptr;
    bool tablet = false;
    QString subject;
};

TEST_F(AttachmentPreviewMessageSogo, TheBrowsersPreviewShowsTheMailOfItsFile) {
    sogomail::mailboxTool({u"attach"_s, subject, u"Quarterly figures: 42 units. "_s + tag});
    ASSERT_TRUE(syncUntilStored()) << "the mail with its file did not arrive";
    for (const uitest::Look& each : uitest::kScreenLooks) {
        SCOPED_TRACE(each.name().toStdString());
        ASSERT_NO_FATAL_FAILURE(startWithBrowser(each));
        FileAttachmentTableCell* row = caseRow();
        ASSERT_TRUE(row) << "the browser does not list the case's file";
        uitest::tap(*row);
        WebViewDocumentPreviewController* preview = drawnPreview(DocumentPreviewDispositionBrowser);
        ASSERT_TRUE(preview) << "no drawn preview";
        EXPECT_EQ(preview->attachmentPreviewItem()->displayName(), u"note.txt"_s);
        ASSERT_TRUE(waitForTextIn(*preview->webView())) << "the file's text is not drawn";
        uitest::saveScreenshot(*window, u"attachments-browser-preview-show-message-"_s + each.name());

        // The mail's screen, left by its painted control (back on the phone, Done on the tablet)
        // back to the preview, and shown again.
        MessageViewController* shown = nullptr;
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "again" : "first");
            if (again) {
                ASSERT_TRUE(uitest::activate(*window,
                                             tablet ? u"originalEmailDone"_s : u"NavigationBarBackButton"_s));
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    return !dynamic_cast<MessageViewController*>(
                               window->rootViewController()->topmostViewController()) &&
                           preview->view()->window() && settled();
                })) << "the preview is not shown again";
            }
            ASSERT_TRUE(uitest::activate(*window, u"DocumentShowMessageButton"_s));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    shown = dynamic_cast<MessageViewController*>(
                        window->rootViewController()->topmostViewController());
                    return shown && shown->message() && settled() &&
                           shown->bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone &&
                           !shown->bodyWebView()->isLoading();
                },
                60))
                << "no message screen";
        }
        EXPECT_EQ(shown->message()->subject(), subject);
        // Pushed over the preview on the phone; presented with Done over the split on the tablet.
        ui::NavigationController* shownIn = shown->navigationController();
        ASSERT_TRUE(shownIn);
        EXPECT_EQ(shownIn->presentingViewController() != nullptr, tablet);
        if (!tablet)
            EXPECT_EQ(shownIn, preview->navigationController());
        ASSERT_TRUE(waitForTextIn(*shown->bodyWebView())) << "the mail is not drawn";
        if (!tablet)
            EXPECT_TRUE(uitest::waitForPaintedText(*window, 260, 30)) << "the mail's body is not drawn";
        uitest::saveScreenshot(*window, u"attachments-browser-preview-message-"_s + each.name());

        // The mail's own attachment table opens the file in a preview without the button.
        ASSERT_TRUE(uitest::activate(*window, u"note.txt"_s));
        WebViewDocumentPreviewController* fromMail = drawnPreview(DocumentPreviewDispositionAttachmentList);
        ASSERT_TRUE(fromMail) << "no preview from the mail's attachment table";
        EXPECT_TRUE(fromMail->navigationItem().rightBarButtonItems().empty());
        EXPECT_FALSE(uitest::findVisible(*window, u"DocumentShowMessageButton"_s));
        closeApplication();
    }
}

} // namespace attachment_preview_message_sogo_test
