// The compose screen against the real server (SOGo on loopback): the screen offscreen in a window,
// driven with real taps and key presses. A recipient is typed with its comma, a second comes from
// the server's directory after the typing pause (tapped in the suggestion list), the subject and the
// body are typed into the header and the editor page, and Send hands the message to the outbox
// service, which sends it with SendMail; alice's INBOX then holds it, read over IMAP with python3's
// email package. A mail link opens the screen filled from its fields and sends the same way.
#include "../maillist/MailListDriving.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailService.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Url.h"
#include "platform/store/Predicate.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/StoreLog.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RXTokenFieldView.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"
#include "util/StringMailUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace compose_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kReceivedScript = QStringLiteral(VESQUOR_COMPOSE_RECEIVED_SCRIPT);
// bob's mail delivered, anyone's copies read and the case's mail of both purged (python3's email).
const QString kPeerScript = QStringLiteral(VESQUOR_SERVICES_PEER_SCRIPT);

class ComposeSogo : public sogomail::InboxWithDownloadsTest {
protected:
    explicit ComposeSogo(QString tagPrefix = u"vqcompose-"_s, QString version = u"14.1"_s)
        : InboxWithDownloadsTest(std::move(tagPrefix), std::move(version)) {}

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        SendMailService::sharedInstance()->startSendMailProcessing();
        // As the application: the outbox downloads a forward's attachments through the service.
        OutboxAttachmentDownloads::install(
            std::make_shared<ServiceOutboxAttachmentDownloads>(services->attachmentDownloadService()));
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (!tag.isEmpty())
            sogomail::pythonTool(kPeerScript, {u"purge"_s, tag});
        if (root)
            root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        SendMailService::resetSharedInstanceForTesting();
        OutboxAttachmentDownloads::install(nullptr);
        InboxWithDownloadsTest::TearDown();
    }

    // The compose screen presented over the root inside its navigation, once its editor page loaded.
    void present(const std::shared_ptr<NewMessageViewController>& screen) {
        // A screen sent before is gone first (its dismissal slides out).
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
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
    // `placeCaret`, when given, is the page's script that puts the caret where the keys go (the tap
    // lands wherever the page's middle is).
    static void typeIntoEditor(NewMessageViewController& screen, const QString& text,
                               const QString& placeCaret = QString()) {
        auto* editor = screen.richTextEditor();
        QWidget* target = editor->webView()->engineView()->focusProxy();
        ASSERT_NE(target, nullptr);

        // The screen appends its opening (the signature) to the page once the page has loaded: keys
        // typed before it arrives can be lost on a loaded machine.
        testsupport::waitUntil([&] { return !editor->editorHTMLContent().isEmpty(); }, 10.0);
        QApplication::setActiveWindow(target->window());
        uitest::tap(*editor->webView());
        editor->focusWebView();
        target->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(testsupport::waitUntil([&] { return target->hasFocus(); }, 10.0))
            << "focus: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << " active: " << (QApplication::activeWindow() ? "yes" : "no");
        // Asked again while it is not focused: on a loaded machine the first request can reach the
        // page before its editor is there.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                if (editor->webView()->stringByEvaluatingJavaScriptFromString(
                        u"document.activeElement ? document.activeElement.id : ''"_s) ==
                    u"tovrinContentEditor"_s)
                    return true;
                editor->focusWebView();
                return false;
            },
            20.0));
        if (!placeCaret.isEmpty())
            editor->webView()->stringByEvaluatingJavaScriptFromString(placeCaret);
        uitest::typeText(target, text);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return editor->editorHTMLContent()
                    .replace(u"&nbsp;"_s, u" "_s)
                    .contains(text.toHtmlEscaped());
            },
            20.0))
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
    // The user's INBOX messages whose subject holds `subject`, once one arrived (asked every second).
    QJsonArray copiesOf(const QString& user, const QString& subject) {
        QJsonArray found;
        QElapsedTimer sinceAsked;
        testsupport::waitUntil(
            [&] {
                if (sinceAsked.isValid() && sinceAsked.elapsed() < 1000)
                    return false;
                sinceAsked.start();
                found = QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"read"_s, user, subject}))
                            .array();
                QJsonArray inInbox;
                for (const auto& value : found)
                    if (value[u"mailbox"_s].toString() == u"INBOX"_s)
                        inInbox.append(value);
                found = inInbox;
                return !found.isEmpty();
            },
            120.0);
        return found;
    }
    QJsonArray bobsCopies(const QString& subject) { return copiesOf(u"bob"_s, subject); }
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

// A new message to alice with bob in Cc, then one to alice with bob in Bcc, both of high priority
// (the priority button's sheet): bob's copies carry the typed HTML, To and Cc as written, the
// priority headers, and no Bcc header; the Bcc copy reaches bob all the same.
TEST_F(ComposeSogo, NewMessagesReachBobWithCcBccAndPriority) {
    const QString alice = u"alice@example.test"_s;
    const QString bob = u"bob@example.test"_s;
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind ? "bcc" : "cc");
        const auto context = ManagedObjectContextUtils::createContext();
        const auto screen = NewMessageViewController::createForComposeNewMessage(context);
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* to = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*to);
        uitest::typeText(to->editor(), alice + u","_s);
        // The Cc/Bcc line opens into its two rows when tapped.
        if (TextFieldCell* preview = screen->ccBccPreviewTextCell(); preview && preview->isVisible()) {
            uitest::tap(*preview);
            window->layoutIfNeeded();
        }
        RXTokenField* other = (blind ? screen->bccTokenCell() : screen->ccTokenCell())->tokenField();
        uitest::tap(*other);
        uitest::typeText(other->editor(), bob + u","_s);
        ASSERT_EQ(other->tokens().size(), 1u);

        uitest::tap(*screen->priorityButton());
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"High"_s));
        EXPECT_EQ(screen->mailPriority(), 2u);
        uitest::tap(*screen->subjectCell()->textField());
        const QString subject = tag + (blind ? u" blind"_s : u" copied"_s);
        uitest::typeText(QApplication::focusWidget(), subject);
        const QString typed = u"Typed <b>text</b> & more of "_s + tag;
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, typed));
        ASSERT_NO_FATAL_FAILURE(tapSend(*screen));

        const QJsonArray copies = bobsCopies(subject);
        ASSERT_EQ(copies.size(), 1) << QJsonDocument(copies).toJson().toStdString();
        const QJsonObject copy = copies.first().toObject();
        const std::string dump = QJsonDocument(copy).toJson().toStdString();
        EXPECT_EQ(copy[u"to"_s].toArray(), QJsonArray{alice}) << dump;
        EXPECT_EQ(copy[u"cc"_s].toArray(), blind ? QJsonArray{} : QJsonArray{bob}) << dump;
        const QJsonObject headers = copy[u"headers"_s].toObject();
        EXPECT_FALSE(headers.contains(u"bcc"_s)) << dump;
        EXPECT_EQ(headers[u"x-priority"_s].toString().left(1), u"1"_s) << dump;
        EXPECT_FALSE(headers[u"priority"_s].toString().isEmpty()) << dump;
        // The typed text is text in the HTML part: its markup characters escaped.
        EXPECT_TRUE(copy[u"parts"_s].toArray().contains(QJsonValue(u"text/html"_s))) << dump;
        EXPECT_TRUE(copy[u"html"_s].toString().contains(u"Typed &lt;b&gt;text&lt;/b&gt; &amp; more"_s))
            << dump;
        EXPECT_TRUE(copy[u"text"_s].toString().contains(typed)) << dump;
        if (blind) {
            const QJsonArray own = copiesOf(u"alice"_s, subject);
            ASSERT_EQ(own.size(), 1);
            EXPECT_FALSE(own.first()[u"headers"_s].toObject().contains(u"bcc"_s));
        }
    }
}

namespace {

// The page's script that puts the caret at the start of the typed text, or at the end of the
// quoted prior message's last text.
QString caretAtStart() {
    return uR"((function () {
        var editor = document.getElementById('tovrinContentEditor');
        var range = document.createRange();
        range.setStart(editor, 0);
        range.collapse(true);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
    })())"_s;
}
QString caretInQuote(const QString& divId) {
    return uR"((function () {
        var walker = document.createTreeWalker(document.getElementById('%1'), NodeFilter.SHOW_TEXT);
        var last = null;
        while (walker.nextNode())
            if (walker.currentNode.textContent.trim().length)
                last = walker.currentNode;
        var range = document.createRange();
        range.setStart(last, last.textContent.length);
        range.collapse(true);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
    })())"_s.arg(divId);
}

QMap<QString, QString> attachmentDigests(const QJsonArray& attachments) {
    QMap<QString, QString> digests;
    for (const auto& value : attachments)
        digests.insert(value[u"filename"_s].toString(), value[u"sha256"_s].toString());
    return digests;
}

} // namespace

// Drafts: a message written to bob and left open is autosaved into the Drafts folder once the
// autosave interval (20 s) has passed; the application ending with the screen open keeps that
// draft. Opened again it shows bob, the subject and the body; a line typed and Cancel's "Save
// Draft" write the same draft (its item id kept), the screen closes and no second draft appears.
TEST_F(ComposeSogo, AutosavedDraftIsKeptReopenedAndSavedAgain) {
    const QString bob = u"bob@example.test"_s;
    const QString subject = tag + u" draft"_s;
    const auto readContext = ManagedObjectContextUtils::createContext();
    const auto draftsWithSubject = [&] {
        readContext->reset();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        std::vector<MessageItemPtr> drafts;
        for (const auto& message :
             StoreLog::fetch<MessageItem>(readContext, request).value_or(std::vector<MessageItemPtr>{}))
            if (message->isInDraftsFolder())
                drafts.push_back(message);
        return drafts;
    };
    {
        const auto context = ManagedObjectContextUtils::createContext();
        auto screen = NewMessageViewController::createForComposeNewMessage(context);
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* to = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*to);
        uitest::typeText(to->editor(), bob + u","_s);
        uitest::tap(*screen->subjectCell()->textField());
        uitest::typeText(QApplication::focusWidget(), subject);
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"First words of the draft"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return draftsWithSubject().size() == 1; }, 45.0));
        // The application ends with the screen open: nothing dismisses it.
        root->dismissViewControllerAnimated(false);
        screen.reset();
        QCoreApplication::sendPostedEvents();
    }
    auto drafts = draftsWithSubject();
    ASSERT_EQ(drafts.size(), 1u);
    const QString itemId = drafts.front()->itemId();
    EXPECT_EQ(drafts.front()->displayTo(), bob);
    EXPECT_TRUE(drafts.front()->isClientOnlyContentValue());

    const auto context = ManagedObjectContextUtils::createContext();
    const auto draft =
        std::dynamic_pointer_cast<MessageItem>(context->objectWithID(drafts.front()->objectID()));
    ASSERT_TRUE(draft);
    const auto screen = NewMessageViewController::createForComposeWithMessage(draft, context);
    ASSERT_NO_FATAL_FAILURE(present(screen));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->richTextEditor()->editorHTMLContent().contains(u"First words of the draft"_s); },
        30.0));
    EXPECT_EQ(screen->subjectText(), subject);
    ASSERT_EQ(screen->toTokenFieldCell()->tokenField()->tokens().size(), 1u);
    EXPECT_EQ(screen->toTokenFieldCell()->tokenField()->tokens().front()->recipient().emailAddress(), bob);
    ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"More words "_s, caretAtStart()));

    auto* cancel = dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
    ASSERT_NE(cancel, nullptr);
    uitest::tap(*cancel);
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    EXPECT_EQ(maillist_driving::sheetTitles(*window), (QStringList{u"Save Draft"_s, u"Delete Changes"_s}));
    saveScreenshot(u"compose-sogo-draft-prompt"_s);
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Save Draft"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));

    drafts = draftsWithSubject();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front()->itemId(), itemId);
    const auto body = drafts.front()->itemBody();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->body().contains(u"More words"_s)) << body->body().toStdString();
    EXPECT_TRUE(body->body().contains(u"First words of the draft"_s));
}

// Replies and forwards of bob's mail (a text and two attachments), written on the screen and sent
// at one protocol version; bob's copies read over IMAP with python3's email package.
class ComposeSendSogo : public ComposeSogo, public ::testing::WithParamInterface<const char*> {
protected:
    ComposeSendSogo()
        : ComposeSogo(u"vqsend"_s + QString::fromLatin1(GetParam()).remove(u'.') + u"-"_s,
                      QString::fromLatin1(GetParam())) {}

    MessageItemPtr stored(const store::ManagedObjectContextPtr& context, const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }
    bool syncUntilStored(const QString& subject) {
        for (int round = 0; round < 20; ++round) {
            fnd::Error error;
            testsupport::runOffMainThread([&] {
                ASController::sharedInstance().syncFolderContentForAccountId(accountId, {inboxId}, nullptr,
                                                                             &error);
            });
            testsupport::drainMainQueue();
            if (stored(ManagedObjectContextUtils::createContext(), subject))
                return true;
        }
        return false;
    }
};

// Unchanged, a reply goes as a smart reply (the server appends bob's text, which the sent MIME does
// not hold) and a forward as a smart forward (the server adds the attachments, which the sent MIME
// does not carry). With the quoted text edited both go complete: the edited quote reaches bob
// once, and the forward carries the attachments itself, downloaded first (the sync left them on
// the server). Subjects keep their "Re: " and "Fw: ", replies name bob's message.
TEST_P(ComposeSendSogo, RepliesAndForwardsReachBobSmartOrComplete) {
    const QString bob = u"bob@example.test"_s;
    const QString sourceSubject = tag + u" source"_s;
    const auto delivered =
        QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"deliver"_s, sourceSubject})).object();
    const auto sentAttachments = attachmentDigests(delivered[u"attachments"_s].toArray());
    ASSERT_EQ(sentAttachments.size(), 2);
    ASSERT_TRUE(syncUntilStored(sourceSubject));
    const QString originalText = u"Original text of "_s + sourceSubject;

    struct Case {
        const char* name;
        bool forward;
        bool editQuote;
    };
    const Case cases[] = {
        {"smart-reply", false, false},
        {"smart-forward", true, false},
        {"complete-reply", false, true},
        {"complete-forward", true, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const auto context = ManagedObjectContextUtils::createContext();
        const auto source = stored(context, sourceSubject);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->fileAttachments().size(), 2u);
        const auto screen = one.forward
                                ? NewMessageViewController::createForForwardOfMessage(source, true, context)
                                : NewMessageViewController::createForReplyToMessage(source, context);
        ASSERT_TRUE(screen);
        ASSERT_NO_FATAL_FAILURE(present(screen));
        // The quoted message comes after the page's first content, once the body cleaner answered.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !screen->richTextEditor()->priorMessageDivId().isEmpty(); }, 60.0));

        if (one.forward) {
            RXTokenField* field = screen->toTokenFieldCell()->tokenField();
            uitest::tap(*field);
            uitest::typeText(field->editor(), bob + u","_s);
            ASSERT_EQ(field->tokens().size(), 1u);
        }
        const QString caseWord = QString::fromLatin1(one.name);
        uitest::tap(*screen->subjectCell()->textField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        uitest::typeText(QApplication::focusWidget(), u" "_s + caseWord);
        const QString subject = screen->subjectText();
        EXPECT_EQ(subject,
                  StringMailUtils::stringForSubjectGivenMessageType(sourceSubject, one.forward ? 3 : 1) +
                      u" "_s + caseWord);

        const QString typed = u"Typed for "_s + caseWord + u" of "_s + tag;
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, typed, caretAtStart()));
        const QString edit = u" edited in the quote "_s + caseWord;
        if (one.editQuote)
            ASSERT_NO_FATAL_FAILURE(
                typeIntoEditor(*screen, edit, caretInQuote(screen->richTextEditor()->priorMessageDivId())));
        ASSERT_NO_FATAL_FAILURE(tapSend(*screen));

        const QJsonArray copies = bobsCopies(tag + u" source "_s + caseWord);
        ASSERT_EQ(copies.size(), 1)
            << subject.toStdString() << " among "
            << sogomail::pythonTool(kPeerScript, {u"read"_s, u"bob"_s, tag}).toStdString();
        const QJsonObject copy = copies.first().toObject();
        const QString all = copy[u"alltext"_s].toString();
        const std::string dump = QJsonDocument(copy).toJson().toStdString();
        EXPECT_EQ(copy[u"subject"_s].toString(), subject);
        EXPECT_TRUE(copy[u"to"_s].toArray().contains(QJsonValue(bob))) << dump;
        EXPECT_TRUE(all.contains(typed)) << dump;
        // bob's text once: the server's or ours, never both.
        EXPECT_EQ(copy[u"html"_s].toString().count(originalText), 1) << dump;
        EXPECT_EQ(all.contains(edit.trimmed()), one.editQuote) << dump;
        if (one.forward)
            EXPECT_EQ(attachmentDigests(copy[u"attachments"_s].toArray()), sentAttachments) << dump;
        else
            EXPECT_TRUE(copy[u"attachments"_s].toArray().isEmpty()) << dump;
        const QJsonObject headers = copy[u"headers"_s].toObject();
        EXPECT_FALSE(headers.contains(u"bcc"_s));
        if (!one.forward)
            EXPECT_FALSE(headers[u"in-reply-to"_s].toString().isEmpty()) << dump;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ComposeSendSogo, ::testing::Values("2.5", "12.0", "12.1", "14.0", "14.1"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::erase(name, '.');
                             return "V" + name;
                         });

} // namespace compose_sogo_test
