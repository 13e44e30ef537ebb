// The compose screen against the real server (SOGo on loopback): the screen offscreen in a window,
// driven with real taps and key presses. A recipient is typed with its comma, a second comes from
// the server's directory after the typing pause (tapped in the suggestion list), the subject and the
// body are typed into the header and the editor page, and Send hands the message to the outbox
// service, which sends it with SendMail; alice's INBOX then holds it, read over IMAP with python3's
// email package. A mail link opens the screen filled from its fields and sends the same way.
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "platform/foundation/Url.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RXTokenFieldView.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace compose_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kReceivedScript = QStringLiteral(VESQUOR_COMPOSE_RECEIVED_SCRIPT);

class ComposeSogo : public sogomail::InboxWithDownloadsTest {
protected:
    ComposeSogo()
        : InboxWithDownloadsTest(u"vqcompose-"_s) {}

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        SendMailService::sharedInstance()->startSendMailProcessing();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (root)
            root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        SendMailService::resetSharedInstanceForTesting();
        InboxWithDownloadsTest::TearDown();
    }

    // The compose screen presented over the root inside its navigation, once its editor page loaded.
    void present(const std::shared_ptr<NewMessageViewController>& screen) {
        NewMessageViewController::presentInNavigationController(screen, root.get());
        waitForEditor(*screen);
    }
    static void waitForEditor(NewMessageViewController& screen) {
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen.richTextEditor() && screen.richTextEditor()->isPageLoaded(); }, 60.0));
        screen.view()->window()->layoutIfNeeded();
    }
    // Typing into the editor page: a tap on the page, the editable element focused, then key presses
    // to the page's widget.
    static void typeIntoEditor(NewMessageViewController& screen, const QString& text) {
        auto* editor = screen.richTextEditor();
        QWidget* target = editor->webView()->engineView()->focusProxy();
        ASSERT_NE(target, nullptr);

        QApplication::setActiveWindow(target->window());
        uitest::tap(*editor->webView());
        editor->focusWebView();
        target->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(testsupport::waitUntil([&] { return target->hasFocus(); }, 10.0))
            << "focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << " active: " << (QApplication::activeWindow() ? "yes" : "no");
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return editor->webView()->stringByEvaluatingJavaScriptFromString(
                           u"document.activeElement ? document.activeElement.id : ''"_s) ==
                       u"tovrinContentEditor"_s;
            },
            20.0));
        uitest::typeText(target, text);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return editor->editorHTMLContent().replace(u"&nbsp;"_s, u" "_s).contains(text); }, 20.0))
            << editor->editorHTMLContent().toStdString();
    }
    static void tapSend(NewMessageViewController& screen) {
        auto* button = dynamic_cast<ui::Button*>(screen.sendBarButtonItem()->barView().get());
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(screen.sendBarButtonItem()->isEnabled());
        uitest::tap(*button);
    }
    // alice's INBOX messages of the tag once `count` arrived (the server asked every second).
    QJsonArray receivedWithTag(qsizetype count) {
        QJsonArray found;
        QElapsedTimer sinceAsked;
        testsupport::waitUntil(
            [&] {
                if (sinceAsked.isValid() && sinceAsked.elapsed() < 1000)
                    return false;
                sinceAsked.start();
                found = QJsonDocument::fromJson(sogomail::pythonTool(kReceivedScript, {tag})).array();
                return found.size() >= count;
            },
            90.0);
        return found;
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

} // namespace

// Typed recipients, the directory's suggestion, subject and body, then Send: the message arrives
// in alice's INBOX with both recipients, the subject and the typed body.
TEST_F(ComposeSogo, TypedMessageWithDirectoryRecipientReachesTheServer) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto screen = NewMessageViewController::createForComposeNewMessage(context);
    ASSERT_TRUE(screen);
    ASSERT_NO_FATAL_FAILURE(present(screen));
    ASSERT_TRUE(screen->account());

    TokenCell* to = screen->toTokenFieldCell();
    ASSERT_TRUE(to);
    RXTokenField* field = to->tokenField();
    uitest::tap(*field);
    ASSERT_TRUE(field->isEditing());
    uitest::typeText(field->editor(), u"alice@example.test,"_s);
    ASSERT_EQ(field->tokens().size(), 1u);

    // The directory answers after the typing pause; its row is tapped.
    uitest::typeText(field->editor(), u"bob"_s);
    RXTokenFieldView* view = to->tokenFieldView();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!view->directoryResults())
                return false;
            for (const auto& recipient : *view->directoryResults())
                if (recipient.emailAddress().compare(u"bob@example.test"_s, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        },
        30.0));
    window->layoutIfNeeded();
    saveScreenshot(u"compose-sogo-directory-suggestions"_s);
    ui::TableView* table = view->resultsTable();
    std::optional<ui::IndexPath> bobRow;
    for (qsizetype row = 0; row < table->numberOfRowsInSection(1); ++row) {
        const ui::IndexPath path{1, row};
        if (view->recipientAtIndexPath(path, nullptr, nullptr)
                .emailAddress()
                .compare(u"bob@example.test"_s, Qt::CaseInsensitive) == 0)
            bobRow = path;
    }
    ASSERT_TRUE(bobRow);
    table->scrollToRowAtIndexPath(*bobRow, ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    ui::TableViewCell* cell = table->cellForRowAtIndexPath(*bobRow);
    ASSERT_TRUE(cell);
    uitest::tap(*cell);
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->tokens().size() == 2u; }, 10.0));

    // The subject, then the body in the editor page.
    auto* subject = screen->subjectCell();
    ASSERT_TRUE(subject);
    uitest::tap(*subject->textField());
    const QString subjectText = tag + u" typed"_s;
    uitest::typeText(QApplication::focusWidget(), subjectText);
    ASSERT_EQ(screen->subjectText(), subjectText);
    ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"Hello from the compose screen"_s));
    saveScreenshot(u"compose-sogo-typed"_s);

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    const QJsonArray found = receivedWithTag(1);
    ASSERT_EQ(found.size(), 1) << QJsonDocument(found).toJson().toStdString();
    const QJsonObject message = found.first().toObject();
    EXPECT_EQ(message[u"subject"_s].toString(), subjectText);
    EXPECT_TRUE(message[u"to"_s].toString().contains(u"bob@example.test"_s, Qt::CaseInsensitive))
        << message[u"to"_s].toString().toStdString();
    EXPECT_TRUE(message[u"to"_s].toString().contains(u"alice@example.test"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(message[u"text"_s].toString().contains(u"Hello from the compose screen"_s))
        << message[u"text"_s].toString().toStdString();
}

// A mail link: the screen opens over the top-most screen with the link's recipient, subject and
// body; a line typed into the body, Send, and the message arrives with both texts.
TEST_F(ComposeSogo, MailLinkOpensTheScreenAndSends) {
    const QString subjectText = tag + u" linked"_s;
    const auto url = fnd::Url::fromString(u"mailto:alice@example.test?subject="_s +
                                          QString::fromLatin1(QUrl::toPercentEncoding(subjectText)) +
                                          u"&body=From%20the%20link"_s);
    ASSERT_TRUE(url);
    const auto screen = NewMessageViewController::presentMailToUrlInComposeWindow(*url);
    ASSERT_TRUE(screen);
    ASSERT_NO_FATAL_FAILURE(waitForEditor(*screen));
    EXPECT_EQ(screen->subjectText(), subjectText);
    EXPECT_EQ(screen->toTokenFieldCell()->tokenField()->tokens().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"Typed first. "_s));
    saveScreenshot(u"compose-sogo-mail-link"_s);

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    const QJsonArray found = receivedWithTag(1);
    ASSERT_EQ(found.size(), 1);
    const QString text = found.first().toObject()[u"text"_s].toString();
    EXPECT_TRUE(text.contains(u"From the link"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Typed first."_s)) << text.toStdString();
}

} // namespace compose_sogo_test
