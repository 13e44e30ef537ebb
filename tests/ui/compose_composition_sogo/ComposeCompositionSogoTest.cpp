// The compose screen as the application assembles it (ApplicationComposition::compose(), no stand-in
// for anything it installs) and as a person uses it, against the real server (SOGo on loopback):
// opened through the shell's entries, driven with real taps and keys offscreen.
//
// - A recipient row's add button opens the company directory lookup; "bob" typed into its search
//   with real keys is looked up in the server's directory, his row tapped, and his token stands in
//   the row; Send, and the message reaches bob's INBOX (read over IMAP by python3's imaplib).
// - A tapped document attachment opens its preview (pushed on the phone, presented with Done on the
//   tablet), a contact card the contact screen of its first card; each is left by its painted
//   control. On a shared-device installation (the fake management library, in a process of its
//   own) an archive whose file changed after download is refused with the cannot-open alert.
// - Tab from the subject goes into the body and Shift+Tab back; a click well below the body's text
//   puts the caret in the body.
//
// Screenshots of the directory lookup, a preview and the screen with its add buttons in the four
// looks.
#include "ManagementTestSupport.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SheetDriving.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace compose_composition_sogo_test {

using namespace Qt::StringLiterals;

namespace {

// bob's and alice's copies read (and the case's purged) over IMAP with python3's imaplib.
const QString kPeerScript = QStringLiteral(VESQUOR_SERVICES_PEER_SCRIPT);

// The top-most controller of the root's presentation chain, into navigations.
ui::ViewController* topmost(ui::ViewController& root) {
    return root.topmostViewController();
}

class ComposeCompositionSogo : public sogomail::InboxWithDownloadsTest {
protected:
    ComposeCompositionSogo()
        : InboxWithDownloadsTest(u"vqcompcomp-"_s) {}

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        SendMailService::resetSharedInstanceForTesting();
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        // As the application does once its account is set up: the outbox is processed.
        SendMailService::sharedInstance()->startSendMailProcessing();
        makeWindow(QSizeF(375, 667));
    }
    void TearDown() override {
        if (!tag.isEmpty())
            sogomail::pythonTool(kPeerScript, {u"purge"_s, tag});
        if (root)
            root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (composition)
            composition->tearDown();
        composition.reset();
        SendMailService::resetSharedInstanceForTesting();
        InboxWithDownloadsTest::TearDown();
    }

    void makeWindow(const QSizeF& size) {
        if (root)
            root->dismissViewControllerAnimated(false);
        window = std::make_shared<ui::Window>(QRectF(QPointF(), size));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    // The compose screen the shell's entry `open` presents, once its editor page has loaded and the
    // presentation ended.
    NewMessageViewController* openCompose(const std::function<void()>& open) {
        open();
        NewMessageViewController* screen = nullptr;
        const bool shown = testsupport::waitUntil(
            [&] {
                auto* navigation = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
                screen = navigation ? dynamic_cast<NewMessageViewController*>(navigation->topViewController())
                                    : nullptr;
                return screen && screen->richTextEditor() && screen->richTextEditor()->isPageLoaded() &&
                       ui::Animation::runningCount() == 0;
            },
            60.0);
        EXPECT_TRUE(shown) << "no compose screen";
        if (screen)
            window->layoutIfNeeded();
        return shown ? screen : nullptr;
    }
    NewMessageViewController* openNewMessage() {
        return openCompose([this] { composition->shell->presentNewMessage(); });
    }

    // The directory lookup that the To row's add button opened (a real tap on the painted button).
    std::shared_ptr<GALContactsViewController> openDirectoryFromTheToRow(NewMessageViewController& screen) {
        const auto visible = [&] {
            window->layoutIfNeeded();
            ui::Button* add = screen.toTokenFieldCell()->addButton();
            return add && uitest::whyNotVisible(*add, *window).isEmpty() &&
                   ui::Animation::runningCount() == 0;
        };
        EXPECT_TRUE(testsupport::waitUntil(visible, 10.0)) << "the To row shows no add button";
        if (!visible())
            return nullptr;
        uitest::tap(*screen.toTokenFieldCell()->addButton());
        std::shared_ptr<GALContactsViewController> picker;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                auto* shownOnTop = dynamic_cast<GALContactsViewController*>(topmost(*root));
                picker =
                    shownOnTop
                        ? std::static_pointer_cast<GALContactsViewController>(shownOnTop->shared_from_this())
                        : nullptr;
                return picker && picker->isViewLoaded() && picker->view()->window() &&
                       ui::Animation::runningCount() == 0;
            },
            10.0))
            << "no directory lookup";
        return picker;
    }

    // "bob" typed into the lookup's search with real keys; bob's row once the directory answered.
    ui::TableViewCell* searchForBob(GALContactsViewController& picker) {
        uitest::tap(*picker.searchBar()->searchField());
        uitest::typeText(picker.searchBar()->searchField()->editor(), u"bob"_s);
        ui::TableViewCell* row = nullptr;
        testsupport::waitUntil(
            [&] {
                if (picker.isDirectorySearchPending())
                    return false;
                window->layoutIfNeeded();
                row = dynamic_cast<ui::TableViewCell*>(
                    uitest::findVisible(*window, u"galRow:bob@example.test"_s));
                return row != nullptr;
            },
            30.0);
        EXPECT_TRUE(row) << "bob's row did not show";
        return row;
    }

    static QStringList addresses(TokenCell& row) {
        QStringList found;
        for (const auto& token : row.tokenField()->tokens())
            found << token->recipient().emailAddress().toLower();
        return found;
    }

    QJsonArray inboxCopies(const QString& user, const QString& subject) {
        return sogomail::inboxCopies(kPeerScript, user, subject);
    }

    // The page's focused element and whether the page has the focus.
    static QString focusedInPage(RichTextEditor& editor) {
        return editor.webView()->stringByEvaluatingJavaScriptFromString(
            u"(document.hasFocus() && document.activeElement ? document.activeElement.id : '')"_s);
    }
    static bool bodyHolds(RichTextEditor& editor, const QString& text) {
        return editor.editorHTMLContent().replace(u"&nbsp;"_s, u" "_s).contains(text);
    }

    // A tap on the navigation's painted back button.
    void tapBack(ui::NavigationController& navigation) {
        ui::Button* back = navigation.navigationBar()->backButton();
        ASSERT_TRUE(back && uitest::whyNotVisible(*back, *window).isEmpty()) << "no back button";
        uitest::tap(*back);
    }

    std::optional<ApplicationComposition> composition;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

} // namespace

// The To row's add button, "bob" typed into the directory lookup with real keys, his row tapped:
// his token stands in the To row. A subject typed, Send tapped, and bob's INBOX holds the message.
TEST_F(ComposeCompositionSogo, DirectoryLookupAddsBobWhoReceivesTheMessage) {
    NewMessageViewController* screen = openNewMessage();
    ASSERT_TRUE(screen);
    const auto picker = openDirectoryFromTheToRow(*screen);
    ASSERT_TRUE(picker);
    ui::TableViewCell* bob = searchForBob(*picker);
    ASSERT_TRUE(bob);
    uitest::tap(*bob);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return !root->presentedViewController()->presentedViewController() &&
                   ui::Animation::runningCount() == 0;
        },
        10.0))
        << "the lookup stayed";
    EXPECT_EQ(addresses(*screen->toTokenFieldCell()), QStringList{u"bob@example.test"_s});

    const QString subject = tag + u" from the directory"_s;
    uitest::tap(*screen->subjectCell()->textField());
    ASSERT_TRUE(screen->subjectCell()->textField()->isEditing());
    uitest::typeText(QApplication::focusWidget(), subject);
    ASSERT_EQ(screen->subjectText(), subject);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"compose-composition-directory-token"_s);
    auto* send = dynamic_cast<ui::Button*>(screen->sendBarButtonItem()->barView().get());
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(screen->sendBarButtonItem()->isEnabled());
    uitest::tap(*send);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0))
        << "the screen stayed after Send";

    const QJsonArray copies = inboxCopies(u"bob"_s, subject);
    ASSERT_EQ(copies.size(), 1) << "bob's INBOX holds no message of the tag (was it sent from the outbox?)";
    EXPECT_EQ(copies.first()[u"to"_s].toArray(), QJsonArray{u"bob@example.test"_s})
        << QJsonDocument(copies).toJson().toStdString();
}

// In every look: the screen with the add buttons of its rows (To, then Cc and Bcc opened), the
// directory lookup with bob's row from the server's directory, then Cancel back to the screen.
TEST_F(ComposeCompositionSogo, AddButtonsAndDirectoryLookupInEveryLook) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp set(look);
        makeWindow(look.screenSize());
        NewMessageViewController* screen = openNewMessage();
        ASSERT_TRUE(screen);
        window->layoutIfNeeded();
        uitest::saveScreenshot(*window, u"compose-composition-to-add-button-"_s + look.name());

        // The Cc/Bcc preview opens the Cc and Bcc rows; the row being edited shows its add button.
        const auto addButtonShows = [&](TokenCell& row) {
            return testsupport::waitUntil(
                [&] {
                    window->layoutIfNeeded();
                    return row.addButton() && uitest::whyNotVisible(*row.addButton(), *window).isEmpty() &&
                           ui::Animation::runningCount() == 0;
                },
                10.0);
        };
        uitest::tap(*screen->ccBccPreviewTextCell()->textField());
        EXPECT_TRUE(addButtonShows(*screen->ccTokenCell())) << "the Cc row shows no add button";
        uitest::saveScreenshot(*window, u"compose-composition-cc-add-button-"_s + look.name());
        uitest::tap(*screen->bccTokenCell()->tokenField());
        EXPECT_TRUE(addButtonShows(*screen->bccTokenCell())) << "the Bcc row shows no add button";
        uitest::saveScreenshot(*window, u"compose-composition-bcc-add-button-"_s + look.name());

        // Back to the To row (its preview) and its add button.
        uitest::tap(*screen->toPreviewTextCell()->textField());
        const auto picker = openDirectoryFromTheToRow(*screen);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->superTitleText(), u"Choose a recipient"_s);
        ASSERT_TRUE(searchForBob(*picker));
        uitest::saveScreenshot(*window, u"compose-composition-directory-lookup-"_s + look.name());
        ASSERT_TRUE(uitest::activate(*window, u"Cancel"_s));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return topmost(*root) == screen && ui::Animation::runningCount() == 0; }, 10.0));
        EXPECT_TRUE(addresses(*screen->toTokenFieldCell()).isEmpty());
        root->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents();
    }
}

namespace {

// A prepared message of the logged-on account with the attachments (stored files, as downloaded).
struct Prepared {
    std::shared_ptr<MessageItem> message;
    std::vector<std::shared_ptr<FileAttachment>> attachments;
};

Prepared prepared(const QString& subject, const std::vector<std::pair<QString, QString>>& files) {
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    Prepared made;
    made.message = MessageItem::insertInManagedObjectContext(context);
    made.message->setExchangeAccount(account);
    made.message->setSubject(subject);
    for (const auto& [path, mimeType] : files) {
        const auto data = fnd::FileManager::readData(path);
        EXPECT_TRUE(data) << path.toStdString();
        made.attachments.push_back(
            FileAttachment::createWithData(data.valueOr(QByteArray()), QFileInfo(path).fileName(), QString(),
                                           false, mimeType, account, std::nullopt, context));
    }
    EXPECT_TRUE(context->save().ok());
    return made;
}

// The row of the compose list that shows the attachment (the list opened when it is collapsed).
ui::TableViewCell* rowOf(ui::Window& window, ComposeAttachmentList& list, const QString& name) {
    ui::TableView* table = list.tableView();
    if (list.shownAttachments().size() >= 2 && !list.showAttachmentsAsExpandedList()) {
        uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
        window.layoutIfNeeded();
    }
    for (qsizetype section = 0; section < table->numberOfSections(); ++section) {
        const auto attachment = list.attachmentAtIndexPath({section, 0});
        if (attachment && attachment->displayName() == name)
            return table->cellForRowAtIndexPath({section, 0});
    }
    return nullptr;
}

ComposeAttachmentList* attachmentListOf(NewMessageViewController& screen) {
    for (const auto& view : screen.headerView()->subviews())
        if (auto* list = dynamic_cast<ComposeAttachmentList*>(view.get()))
            return list;
    return nullptr;
}

} // namespace

// In every look: a contact card tapped in the attachment list opens the contact screen of its first
// card (its name shown), left by its back button; the PDF report tapped opens the document preview, drawn,
// pushed on the phone and presented with Done on the tablet, and left by its painted control.
TEST_F(ComposeCompositionSogo, AttachmentsOpenTheirPreviewAndContactScreenInEveryLook) {
    const QString card = testsupport::testDataPath(u"contacts/iphone-30-folded-photo.vcf"_s);
    const QString report = testsupport::testDataPath(u"documents/report.pdf"_s);
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp set(look);
        makeWindow(look.screenSize());
        const Prepared handed =
            prepared(tag + u" attachments"_s, {{card, u"text/vcard"_s}, {report, u"application/pdf"_s}});
        NewMessageViewController* screen = openCompose([&] {
            composition->shell->presentComposeMessage(handed.message, handed.attachments, std::nullopt,
                                                      std::nullopt);
        });
        ASSERT_TRUE(screen);
        ComposeAttachmentList* list = attachmentListOf(*screen);
        ASSERT_NE(list, nullptr);
        ui::NavigationController* navigation = screen->navigationController();
        ASSERT_NE(navigation, nullptr);

        // The contact card: the contact screen pushed, its first card's name shown.
        ui::TableViewCell* cardRow = rowOf(*window, *list, QFileInfo(card).fileName());
        ASSERT_TRUE(cardRow);
        uitest::tap(*cardRow);
        ContactViewController* contact = nullptr;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                contact = dynamic_cast<ContactViewController*>(navigation->topViewController());
                return contact && ui::Animation::runningCount() == 0;
            },
            10.0))
            << "no contact screen";
        window->layoutIfNeeded();
        EXPECT_TRUE(uitest::findVisible(*window, u"Ada King Lovelace"_s)) << "the card's name is not shown";
        uitest::saveScreenshot(*window, u"compose-composition-contact-card-"_s + look.name());
        ASSERT_NO_FATAL_FAILURE(tapBack(*navigation));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return navigation->topViewController() == screen && ui::Animation::runningCount() == 0; },
            10.0))
            << "the contact screen stayed";

        // The document: its preview, drawn.
        ui::TableViewCell* reportRow = rowOf(*window, *list, QFileInfo(report).fileName());
        ASSERT_TRUE(reportRow);
        uitest::tap(*reportRow);
        WebViewDocumentPreviewController* preview = nullptr;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                preview = dynamic_cast<WebViewDocumentPreviewController*>(topmost(*root));
                return preview &&
                       preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered &&
                       ui::Animation::runningCount() == 0;
            },
            30.0))
            << "no drawn preview";
        const bool tablet = look.idiom == ui::UserInterfaceIdiom::Pad;
        EXPECT_EQ(preview->navigationController() == navigation, !tablet)
            << "pushed on the phone, presented on the tablet";
        EXPECT_TRUE(uitest::waitForPaintedText(*window, 60, 15)) << "the report's text is not drawn";
        uitest::saveScreenshot(*window, u"compose-composition-document-preview-"_s + look.name());
        if (tablet)
            ASSERT_TRUE(uitest::activate(*window, u"Done"_s));
        else
            ASSERT_NO_FATAL_FAILURE(tapBack(*navigation));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return topmost(*root) == screen && ui::Animation::runningCount() == 0; }, 10.0))
            << "the preview stayed";
        root->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents();
    }
}

// Attach Existing Photo from the attachment button's sheet opens the file dialog on the user's
// pictures folder (the XDG one), and on the home folder when there is none. A file chosen there that
// is not a picture is refused with "Couldn't Attach Image"; a picture becomes the message's
// attachment. The dialog is driven with real keys, the sheet and the alert with real taps.
TEST_F(ComposeCompositionSogo, AttachExistingPhotoOpensTheDialogWithOrWithoutAPicturesFolder) {
    NewMessageViewController* screen = openNewMessage();
    ASSERT_TRUE(screen);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    testsupport::ScopedEnvironment environment({"HOME", "XDG_CONFIG_HOME"});
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.filePath(u".config"_s)));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    };
    QByteArray png;
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(0xE0, 0x8A, 0x20));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const auto chooseInDialog = [&](const QString& folder, const QString& name, const QString& screenshot) {
        uitest::tap(*screen->attachmentButton());
        ASSERT_TRUE(uitest::tapSheetRow(*window, u"Attach Existing Photo"_s));
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QString::fromUtf16(media::kImagePickerLibraryObjectName) &&
                    widget->isVisible())
                    dialog = qobject_cast<QFileDialog*>(widget);
            return dialog != nullptr;
        })) << "no file dialog";
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder).absolutePath());
        EXPECT_TRUE(testsupport::waitUntil([&] {
            auto* files = dialog->findChild<QAbstractItemView*>(u"treeView"_s);
            return files && files->model()->rowCount(files->rootIndex()) > 0;
        })) << "the folder's files are listed";
        uitest::saveScreenshot(dialog->grab(), screenshot);
        auto* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_NE(field, nullptr);
        uitest::typeText(field, name);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    };

    // No pictures folder: the home folder, where a text named like a picture is refused.
    write(home.filePath(u"notes.png"_s), "These are notes, not a picture.\n");
    ASSERT_NO_FATAL_FAILURE(chooseInDialog(home.path(), u"notes.png"_s, u"compose-photo-dialog-home"_s));
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = dynamic_cast<ui::AlertController*>(topmost(*root));
        return alert && ui::Animation::runningCount() == 0;
    })) << "no alert";
    EXPECT_EQ(alert->title(), u"Couldn't Attach Image"_s);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"compose-photo-not-a-picture"_s);
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !dynamic_cast<ui::AlertController*>(topmost(*root)) && ui::Animation::runningCount() == 0;
    }));
    EXPECT_TRUE(screen->localMessageAttachments().empty());

    // The desktop's pictures folder, named in the user directories: the dialog opens there, and the
    // picture chosen is attached.
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"Bilder"_s)));
    write(home.filePath(u".config/user-dirs.dirs"_s), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    write(home.filePath(u"Bilder/sunset.png"_s), png);
    ASSERT_NO_FATAL_FAILURE(
        chooseInDialog(home.filePath(u"Bilder"_s), u"sunset.png"_s, u"compose-photo-dialog-pictures"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->localMessageAttachments().size() == 1; }, 20))
        << "the picture is not attached";
    EXPECT_EQ(screen->localMessageAttachments().front()->displayName(), u"Image.png"_s);
    EXPECT_FALSE(dynamic_cast<ui::AlertController*>(topmost(*root)));
}

// Tab from the subject puts the keyboard in the body: what is typed next goes there, and the subject
// keeps its text. Tab in the body keeps it there (nothing typed after it is lost). Shift+Tab takes
// it back to the subject, where typing goes on.
TEST_F(ComposeCompositionSogo, TabFromTheSubjectReachesTheBodyAndShiftTabComesBack) {
    NewMessageViewController* screen = openNewMessage();
    ASSERT_TRUE(screen);
    RichTextEditor* editor = screen->richTextEditor();
    ui::TextField* subject = screen->subjectCell()->textField();
    uitest::tap(*subject);
    ASSERT_TRUE(subject->isEditing());
    uitest::typeText(QApplication::focusWidget(), u"Plans"_s);

    uitest::pressKey(*window, Qt::Key_Tab);
    EXPECT_FALSE(subject->isEditing());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return focusedInPage(*editor) == u"tovrinContentEditor"_s; }, 20.0))
        << "Tab from the subject left the page unfocused; focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    uitest::typeText(QApplication::focusWidget(), u"After the tab"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bodyHolds(*editor, u"After the tab"_s); }, 20.0))
        << editor->editorHTMLContent().toStdString();
    EXPECT_EQ(screen->subjectText(), u"Plans"_s);
    uitest::pressKey(*window, Qt::Key_Tab);
    uitest::typeText(QApplication::focusWidget(), u" still here"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return bodyHolds(*editor, u"After the tab still here"_s); }, 20.0))
        << "Tab in the body lost what came after it: " << editor->editorHTMLContent().toStdString();
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"compose-composition-typed-after-tab"_s);

    uitest::pressKey(*window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return subject->isEditing(); }, 10.0))
        << "Shift+Tab stayed in the body";
    uitest::typeText(QApplication::focusWidget(), u" ahead"_s);
    EXPECT_EQ(screen->subjectText(), u"Plans ahead"_s);
    EXPECT_FALSE(bodyHolds(*editor, u"ahead"_s));
}

// A click well below the two lines of text the body shows (three quarters down the screen) puts the
// caret in the body, and what is typed goes there.
TEST_F(ComposeCompositionSogo, AClickWellBelowTheTextPutsTheCaretInTheBody) {
    NewMessageViewController* screen = openNewMessage();
    ASSERT_TRUE(screen);
    RichTextEditor* editor = screen->richTextEditor();
    ui::TextField* subject = screen->subjectCell()->textField();
    uitest::tap(*subject);
    ASSERT_TRUE(subject->isEditing());
    uitest::typeText(QApplication::focusWidget(), u"Plans"_s);

    const QRectF page = editor->webView()->convertRectToView(editor->webView()->bounds(), nullptr);
    const double header = screen->headerView()->frame().height();
    const QPointF below(page.center().x(), page.top() + header + (page.height() - header) * 0.75);
    ASSERT_GT(below.y(), page.top() + header + 100);
    uitest::tapAt(*window, below);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return focusedInPage(*editor) == u"tovrinContentEditor"_s; }, 20.0))
        << "the click below the text left the page unfocused";
    EXPECT_FALSE(subject->isEditing());
    uitest::typeText(QApplication::focusWidget(), u"After a click"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bodyHolds(*editor, u"After a click"_s); }, 20.0))
        << editor->editorHTMLContent().toStdString();
    EXPECT_EQ(screen->subjectText(), u"Plans"_s);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"compose-composition-typed-after-a-click-below"_s);
}

namespace {

// On a shared-device installation (the fake management library says so): in a process of its own,
// since the library stays loaded.
class ComposeCompositionSharedDeviceSogo : public ComposeCompositionSogo {
protected:
    void SetUp() override {
        bundle.install();
        bundle.setData(
            QJsonObject{{u"managedUserInformation"_s, QJsonObject{{u"SharedDeviceEnabled"_s, true}}}});
        ComposeCompositionSogo::SetUp();
    }
    mgmttest::ManagementBundle bundle;
};

} // namespace

// An archive whose file changed after it was downloaded: the preview is refused ("Attachment preview
// not allowed.") and the cannot-open alert says so; its Close keeps the compose screen.
TEST_F(ComposeCompositionSharedDeviceSogo, ChangedArchiveIsRefusedWithTheCannotOpenAlert) {
    ASSERT_TRUE(ZulManager::isSharedDevicesInstallation());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString archive = folder.filePath(u"minutes.zip"_s);
    const auto zipped = testsupport::runProgram(
        {u"/usr/bin/python3"_s, u"-c"_s,
         u"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr('minutes.txt', 'Minutes')"_s,
         archive},
        30);
    ASSERT_TRUE(zipped && zipped->exitCode == 0);
    const Prepared handed = prepared(tag + u" archive"_s, {{archive, u"application/zip"_s}});
    ASSERT_FALSE(handed.attachments.front()->sha256().isEmpty());
    {
        QFile changed(handed.attachments.front()->absoluteFilePath());
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("changed after the download");
    }
    NewMessageViewController* screen = openCompose([&] {
        composition->shell->presentComposeMessage(handed.message, handed.attachments, std::nullopt,
                                                  std::nullopt);
    });
    ASSERT_TRUE(screen);
    ComposeAttachmentList* list = attachmentListOf(*screen);
    ASSERT_NE(list, nullptr);
    ui::TableViewCell* row = rowOf(*window, *list, u"minutes.zip"_s);
    ASSERT_TRUE(row);
    uitest::tap(*row);
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            alert = dynamic_cast<ui::AlertController*>(topmost(*root));
            return alert && ui::Animation::runningCount() == 0;
        },
        10.0))
        << "no alert";
    EXPECT_EQ(alert->title(), u"Sorry, Teku Mail Could\u00A0Not Open the attachment"_s);
    EXPECT_FALSE(mgmttest::logged(u"Attachment preview not allowed."_s).isEmpty());
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"compose-composition-archive-refused"_s);
    ASSERT_TRUE(uitest::activate(*window, u"Close"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return topmost(*root) == screen && ui::Animation::runningCount() == 0; }, 10.0));
}

} // namespace compose_composition_sogo_test
