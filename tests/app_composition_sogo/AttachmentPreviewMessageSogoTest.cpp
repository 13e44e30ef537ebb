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
#include "ScopedEnvironment.h"
#include "ScreenHarness.h"
#include "SheetDriving.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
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

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        const auto panes = std::dynamic_pointer_cast<MailListPanes>(composition->home.mailInterface->panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : composition->shell->messageFolderNavigationController());
        composition->shell->showInbox(inboxId);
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

namespace {

// The desktop's applications for the case: desktop entries in XDG folders of its own (none of the
// machine's), with the system's MIME types and icons.
class CaseDesktop {
public:
    CaseDesktop()
        : environment_({"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        qputenv("XDG_DATA_HOME", folder_.filePath(u"data"_s).toUtf8());
        qputenv("XDG_DATA_DIRS", folder_.filePath(u"none"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath(u"config"_s).toUtf8());
        qputenv("XDG_CONFIG_DIRS", folder_.filePath(u"none"_s).toUtf8());
        QDir().mkpath(folder_.filePath(u"data/applications"_s));
        // The system's MIME types and icon themes stay there (looked up in the same folders).
        QFile::link(u"/usr/share/mime"_s, folder_.filePath(u"data/mime"_s));
        QFile::link(u"/usr/share/icons"_s, folder_.filePath(u"data/icons"_s));
    }
    void add(const QString& id, const QString& body) {
        write(folder_.filePath(u"data/applications/"_s + id),
              (u"[Desktop Entry]\nType=Application\n"_s + body).toUtf8());
    }
    QString path(const QString& name) const { return folder_.filePath(name); }
    static void write(const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(data);
    }

private:
    testsupport::ScopedEnvironment environment_;
    QTemporaryDir folder_;
};

// What this process writes to its standard error while alive, kept in a file (put back after).
class ErrorOutputCapture {
public:
    ErrorOutputCapture()
        : path_(folder_.filePath(u"stderr.txt"_s)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~ErrorOutputCapture() { restore(); }
    ErrorOutputCapture(const ErrorOutputCapture&) = delete;
    ErrorOutputCapture& operator=(const ErrorOutputCapture&) = delete;
    // Puts the error output back; what came meanwhile.
    QByteArray restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        QFile read(path_);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder_;
    QString path_;
    int saved_ = -1;
};

} // namespace

// Open In from the browser's preview offers the desktop's applications for the file's type, and
// not those that run in a terminal (Terminal=true); one whose program is missing is named in an
// alert when chosen; the one that starts gets the file, and what it writes does not come out on
// this application's own error output.
TEST_F(AttachmentPreviewMessageSogo, OpenInLeavesOutTerminalProgramsAndTellsWhenOneCannotStart) {
    CaseDesktop desktop;
    const QString record = desktop.path(u"record.json"_s);
    const QString marker = u"recorder-output-"_s + tag;
    CaseDesktop::write(
        desktop.path(u"recorder.py"_s),
        (u"import json, os, sys\n"
         u"print('"_s +
         marker +
         u" on stdout')\n"
         u"print('"_s +
         marker +
         u" on stderr', file=sys.stderr)\n"
         u"sys.stdout.flush(); sys.stderr.flush()\n"
         u"json.dump({'name': os.path.basename(sys.argv[2]), 'text': open(sys.argv[2]).read()},"
         u" open(sys.argv[1] + '.tmp', 'w'))\n"
         u"os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"_s)
            .toUtf8());
    desktop.add(u"org.example.MissingViewer.desktop"_s,
                u"Name=Missing Viewer\nExec=/nonexistent/missing-viewer %f\nMimeType=text/plain;\n"_s);
    desktop.add(u"org.example.NoteRecorder.desktop"_s,
                u"Name=Note Recorder\nExec=/usr/bin/python3 \"%1\" \"%2\" %f\nMimeType=text/plain;\n"_s.arg(
                    desktop.path(u"recorder.py"_s), record));
    desktop.add(u"org.example.TerminalEditor.desktop"_s,
                u"Name=Terminal Editor\nTerminal=true\nExec=vi %f\nMimeType=text/plain;\n"_s);

    sogomail::mailboxTool({u"attach"_s, subject, u"Quarterly figures: 42 units. "_s + tag});
    ASSERT_TRUE(syncUntilStored()) << "the mail with its file did not arrive";
    ASSERT_NO_FATAL_FAILURE(startWithBrowser(uitest::kScreenLooks[0]));
    FileAttachmentTableCell* row = caseRow();
    ASSERT_TRUE(row) << "the browser does not list the case's file";
    uitest::tap(*row);
    WebViewDocumentPreviewController* preview = drawnPreview(DocumentPreviewDispositionBrowser);
    ASSERT_TRUE(preview) << "no drawn preview";
    ASSERT_TRUE(waitForTextIn(*preview->webView())) << "the file's text is not drawn";
    const auto openSheet = [&] {
        ASSERT_TRUE(uitest::activate(*window, u"DocumentShareButton"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            CustomActionSheet* sheet = uitest::visibleSheet(*window);
            return sheet && sheet->alpha() == 1.0 && settled();
        })) << "no Open In sheet";
    };

    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(uitest::sheetTitles(*uitest::visibleSheet(*window)),
              (QStringList{u"Missing Viewer"_s, u"Note Recorder"_s}));
    uitest::saveScreenshot(*window, u"attachments-browser-open-in-sheet"_s);
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Missing Viewer"_s));
    // (Other alerts of the application's start, such as its renaming notice in another window, may
    // be up as well.)
    const auto failureAlert = [] {
        for (const auto& shown : ui::AlertView::visibleAlertViews())
            if (shown->title().contains(u"Missing Viewer"_s))
                return shown;
        return std::shared_ptr<ui::AlertView>();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return failureAlert() && settled(); }))
        << "nothing tells that the application did not start";
    const auto alert = failureAlert();
    EXPECT_EQ(alert->message(), u"The application could not be started."_s) << "in words, not an error dump";
    uitest::saveScreenshot(*window, u"attachments-browser-open-in-failed"_s);
    ASSERT_TRUE(uitest::activate(*window, alert->buttonTitleAtIndex(0)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !failureAlert() && settled(); }));

    ASSERT_NO_FATAL_FAILURE(openSheet());
    QByteArray errors;
    {
        ErrorOutputCapture capture;
        ASSERT_TRUE(uitest::tapSheetRow(*window, u"Note Recorder"_s));
        // The program writes its lines before its record.
        EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(record); }, 30))
            << "the recorder did not start";
        errors = capture.restore();
    }
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QJsonObject got = QJsonDocument::fromJson(recorded.readAll()).object();
    EXPECT_EQ(got.value(u"name"_s).toString(), u"note.txt"_s);
    EXPECT_TRUE(got.value(u"text"_s).toString().contains(tag));
    EXPECT_FALSE(errors.contains(marker.toUtf8())) << errors.toStdString();
}

} // namespace attachment_preview_message_sogo_test
