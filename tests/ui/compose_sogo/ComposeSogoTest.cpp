// The compose screen against the real server (SOGo on loopback): the screen offscreen in a window,
// driven with real taps and key presses. A recipient is typed with its comma, a second comes from
// the server's directory after the typing pause (tapped in the suggestion list), the subject and the
// body are typed into the header and the editor page, and Send hands the message to the outbox
// service, which sends it with SendMail; alice's INBOX then holds it, read over IMAP with python3's
// email package. A mail link opens the screen filled from its fields and sends the same way.
#include "../compose/ComposeDisplayChecks.h"
#include "../compose/ComposeDriving.h"
#include "../maillist/MailListDriving.h"
#include "ComposeTestServices.h"
#include "ManagementTestSupport.h"
#include "OpenSslPki.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SettingsAreaServices.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailService.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "contacts/AutoSuggestListEntry.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageSecurityServices.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Url.h"
#include "platform/media/ImagePicker.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "smime/SMimeCertsManager.h"
#include "store/ActiveSyncPolicies.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RXTokenFieldView.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/SMimeSettingsViewControllers.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignatureViewController.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"
#include "util/StringMailUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>
#include <stdexcept>

namespace compose_sogo_test {

using namespace Qt::StringLiterals;
using compose_driving::answerAlert;
using compose_driving::typeIntoEditor;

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
    // The user's INBOX messages whose subject holds `subject`, once one arrived.
    QJsonArray copiesOf(const QString& user, const QString& subject) {
        return sogomail::inboxCopies(kPeerScript, user, subject);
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
    const auto screen =
        NewMessageViewController::createForComposeNewMessage(context, composetest::realModelServices());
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

// At the largest text size the To field's suggestion rows, the account's own and the server
// directory's, hold the name and, under it, the address with its descenders: on the phone, on the
// tablet (in the popover) and right to left.
TEST_F(ComposeSogo, SuggestionRowsHoldNameAndAddressAtTheLargestTextSize) {
    {
        const auto context = ManagedObjectContextUtils::createContext();
        AutoSuggestListEntry::createWithEmailAddress(
            u"bob.pepper@example.test"_s, u"Bob Pepper"_s,
            TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
        ASSERT_TRUE(context->save().ok());
    }
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Phone, false, true},
        {ui::UserInterfaceIdiom::Pad, false, true},
        {ui::UserInterfaceIdiom::Phone, true, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp set(look);
        root->dismissViewControllerAnimated(false);
        window = std::make_shared<ui::Window>(QRectF(QPointF(0, 0), look.screenSize()));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        const auto screen = NewMessageViewController::createForComposeNewMessage(
            ManagedObjectContextUtils::createContext(), composetest::realModelServices());
        ASSERT_TRUE(screen);
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* field = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*field);
        ASSERT_TRUE(field->isEditing());
        uitest::typeText(field->editor(), u"bob"_s);
        RXTokenFieldView* view = screen->toTokenFieldCell()->tokenFieldView();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                return view->directoryResults() && !view->directoryResults()->empty() &&
                       view->resultsTable()->isVisibleTo(window.get()) &&
                       view->resultsTable()->visibleCells().size() >= 2u;
            },
            30.0))
            << "the account's row and the directory's show";
        EXPECT_TRUE(compose_display_checks::rowsHoldTheirText(*view->resultsTable()));
        saveScreenshot(u"compose-sogo-suggestion-rows-"_s + look.name());
        root->dismissViewControllerAnimated(false);
    }
}

// A mail link: the screen opens over the top-most screen with the link's recipient, subject and
// body; a line typed into the body, Send, and the message arrives with both texts.
TEST_F(ComposeSogo, MailLinkOpensTheScreenAndSends) {
    const QString subjectText = tag + u" linked"_s;
    const auto url = fnd::Url::fromString(u"mailto:alice@example.test?subject="_s +
                                          QString::fromLatin1(QUrl::toPercentEncoding(subjectText)) +
                                          u"&body=From%20the%20link"_s);
    ASSERT_TRUE(url);
    const auto screen =
        NewMessageViewController::presentMailToUrlInComposeWindow(*url, composetest::realModelServices());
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
        const auto screen =
            NewMessageViewController::createForComposeNewMessage(context, composetest::realModelServices());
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
        auto screen =
            NewMessageViewController::createForComposeNewMessage(context, composetest::realModelServices());
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* to = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*to);
        uitest::typeText(to->editor(), bob + u","_s);
        uitest::tap(*screen->subjectCell()->textField());
        uitest::typeText(QApplication::focusWidget(), subject);
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"First words of the draft"_s));
        // The autosave whose draft holds the typed words (an autosave can come between the page's
        // load and the keys, and store the draft without them first).
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const auto drafts = draftsWithSubject();
                return drafts.size() == 1 && drafts.front()->itemBody() &&
                       drafts.front()->itemBody()->body().contains(u"First words of the draft"_s);
            },
            60.0));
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
    const auto screen = NewMessageViewController::createForComposeWithMessage(
        draft, context, composetest::realModelServices());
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
            testsupport::runOffMainThread(
                [&] { setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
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
        const auto screen = one.forward ? NewMessageViewController::createForForwardOfMessage(
                                              source, true, context, composetest::realModelServices())
                                        : NewMessageViewController::createForReplyToMessage(
                                              source, context, composetest::realModelServices());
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

// The new cases' fixture: a new message written to bob as the user writes one.
class ComposeWritingSogo : public ComposeSogo {
protected:
    using ComposeSogo::ComposeSogo;

    // A new message presented, bob typed with its comma, then the subject and the body typed. The
    // autosave's tick does nothing here: these cases are not about drafts, and a tick's page
    // questions landing among the typed keys' can hold the page's answers up for minutes on a
    // loaded machine.
    void writeNewMessage(std::shared_ptr<NewMessageViewController>& screen, const QString& subject,
                         const QString& body, ComposeServices services = composetest::realModelServices()) {
        services.drafts.autoSaveTimerDidFire = [](NewMessageViewController&) {};
        screen = NewMessageViewController::createForComposeNewMessage(
            ManagedObjectContextUtils::createContext(), std::move(services));
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* to = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*to);
        uitest::typeText(to->editor(), u"bob@example.test,"_s);
        ASSERT_EQ(to->tokens().size(), 1u);
        uitest::tap(*screen->subjectCell()->textField());
        uitest::typeText(QApplication::focusWidget(), subject);
        ASSERT_EQ(screen->subjectText(), subject);
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, body));
    }
};

// The forward of one occurrence of a recurring event names that occurrence: its outbox item holds
// the instance in the protocol's date-time form beside the event's item and folder, as a smart
// forward (the server appends the event). Checked in the outbox item: the event is made on the
// device only, so the real server has nothing to forward and refuses the send.
TEST_F(ComposeSogo, CalendarOccurrenceForwardNamesItsInstance) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    ASSERT_TRUE(account);
    const auto calendar = Folder::getFolderForAccountId(accountId, FolderTypeCalendar, context);
    ASSERT_TRUE(calendar);
    const fnd::Date start = fnd::Date::now().addingTimeInterval(86400);
    auto event = CalendarItem::insertInManagedObjectContext(context);
    event->setItemId(u"vq-weekly-"_s + tag);
    event->setUid(u"vq-weekly-uid-"_s + tag);
    event->setSubject(tag + u" weekly"_s);
    event->setStart(start);
    event->setEnd(start.addingTimeInterval(3600));
    event->setExchangeAccount(account);
    event->setFolder(calendar);
    ASSERT_TRUE(context->save());
    const fnd::Date instance = start.addingTimeInterval(7 * 86400);

    const auto screen = NewMessageViewController::createForForwardingCalendarItem(
        event, instance, composetest::realModelServices());
    ASSERT_TRUE(screen);
    ASSERT_NO_FATAL_FAILURE(present(screen));
    RXTokenField* to = screen->toTokenFieldCell()->tokenField();
    uitest::tap(*to);
    uitest::typeText(to->editor(), u"bob@example.test,"_s);
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));

    const auto readContext = ManagedObjectContextUtils::createContext();
    std::shared_ptr<OutboxItem> item;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            readContext->reset();
            for (const auto& one :
                 StoreLog::fetch<OutboxItem>(readContext,
                                             store::FetchRequest::withEntityName(OutboxItem::entityName()))
                     .value_or(std::vector<std::shared_ptr<OutboxItem>>{}))
                if (const auto message = one->outboxMessageItem();
                    message && message->subject().contains(tag))
                    item = one;
            return item != nullptr;
        },
        20.0));
    EXPECT_EQ(item->associatedMeetingInstanceId(), ActiveSyncDates::formatDateTime(instance));
    EXPECT_EQ(item->messageTypeValue(), MESSAGE_TYPE_SMARTFORWARD);
    EXPECT_EQ(item->replyOrForwardItemId(), event->itemId());
    EXPECT_EQ(item->replyOrForwardFolderId(), calendar->folderId());
}

// The store refuses new messages (a trigger of the test's, as a full disk would): Cancel's "Save
// Draft" says it could not save, keeps the screen open with what was typed and runs no saved
// callback, and no draft is written then or later; Send says it could not send and queues
// nothing. With the store accepting again, Send sends the same text to bob.
TEST_F(ComposeWritingSogo, FailedSavesKeepTheScreenAndItsText) {
    const QString faultScript = QFileInfo(kReceivedScript).dir().filePath(u"store_fault.py"_s);
    const QString subject = tag + u" refused"_s;
    const QString typed = u"Kept through the failed saves of "_s + tag;
    std::shared_ptr<NewMessageViewController> screen;
    ASSERT_NO_FATAL_FAILURE(writeNewMessage(screen, subject, typed));
    bool savedCallbackRan = false;
    screen->draftSavedCallback = [&] { savedCallbackRan = true; };

    sogomail::pythonTool(faultScript, {storePath(), u"on"_s});
    auto* cancel = dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
    ASSERT_NE(cancel, nullptr);
    uitest::tap(*cancel);
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Save Draft"_s));
    ASSERT_NO_FATAL_FAILURE(answerAlert(*window, *root, u"Cannot Save Draft"_s,
                                        u"Your draft could not be saved. Try again later."_s, u"OK"_s));
    EXPECT_FALSE(savedCallbackRan);
    EXPECT_EQ(root->presentedViewController(), screen->navigationController());
    EXPECT_EQ(screen->subjectText(), subject);

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_NO_FATAL_FAILURE(answerAlert(*window, *root, u"Cannot Send Message"_s,
                                        u"Your message could not be saved. Try again later."_s, u"OK"_s));
    EXPECT_EQ(root->presentedViewController(), screen->navigationController());
    EXPECT_TRUE(screen->richTextEditor()->editorHTMLContent().contains(typed.toHtmlEscaped()));

    sogomail::pythonTool(faultScript, {storePath(), u"off"_s});
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first()[u"text"_s].toString().contains(typed));

    // Neither the refused draft nor the refused outgoing message was written by the later save.
    const auto readContext = ManagedObjectContextUtils::createContext();
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == subject;
    for (const auto& message :
         StoreLog::fetch<MessageItem>(readContext, request).value_or(std::vector<MessageItemPtr>{}))
        EXPECT_FALSE(message->isInDraftsFolder());
}

namespace {

ComposeAttachmentList* attachmentListOf(NewMessageViewController& screen) {
    for (const auto& view : screen.headerView()->subviews())
        if (auto* list = dynamic_cast<ComposeAttachmentList*>(view.get()))
            return list;
    return nullptr;
}

// Waits until the editor page made room for the header as it is now (its padding is set by a
// script of its own), so that a screenshot shows the body below the header.
void waitForEditorBelowHeader(NewMessageViewController& screen) {
    screen.view()->window()->layoutIfNeeded();
    const double header = screen.headerView()->frame().height();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return screen.richTextEditor()
                       ->webView()
                       ->stringByEvaluatingJavaScriptFromString(
                           u"String(parseFloat(getComputedStyle(document.documentElement).paddingTop))"_s)
                       .toDouble() >= header - 1;
        },
        10.0));
}

QByteArray pictureBytes(const QColor& color, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// The attachment list in every look (phone, tablet, right to left, largest text): four
// attachments of a new message, collapsed into their summary, opened with a tap into the summary
// and one row each; the inline picture of the list shows no row. A tap on the one not on the
// device, whose reference the real server does not know, shows the failed download in its row.
TEST_F(ComposeSogo, AttachmentListInEveryLook) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        root->dismissViewControllerAnimated(false);
        window = std::make_shared<ui::Window>(QRectF(QPointF(0, 0), look.screenSize()));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        const auto context = ManagedObjectContextUtils::createContext();
        const auto screen =
            NewMessageViewController::createForComposeNewMessage(context, composetest::realModelServices());
        const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
        for (const QString& name : {u"Quarterly report.pdf"_s, u"Budget.xlsx"_s, u"Photo.jpg"_s})
            screen->appendLocalMessageAttachment(FileAttachment::createWithData(
                QByteArray(2048, 'x'), name, QString(), false, u"application/octet-stream"_s, account,
                std::nullopt, context));
        screen->appendLocalMessageAttachment(FileAttachment::createWithData(
            pictureBytes(Qt::red, "PNG"), u"inline.png"_s, u"inline@example.test"_s, true, u"image/png"_s,
            account, std::nullopt, context));
        // One not on the device whose reference the server does not know: its download fails.
        const auto missing = FileAttachment::insertInManagedObjectContext(context);
        missing->setDisplayName(u"Minutes.docx"_s);
        missing->setMimeType(u"application/octet-stream"_s);
        missing->setFileReference(tag + u"/no-such-message/2"_s);
        missing->setEstimatedDataSizeValue(4096);
        missing->setExchangeAccount(account);
        ASSERT_TRUE(context->save().ok());
        screen->appendLocalMessageAttachment(missing);
        ASSERT_NO_FATAL_FAILURE(present(screen));
        ComposeAttachmentList* list = attachmentListOf(*screen);
        ASSERT_NE(list, nullptr);
        window->layoutIfNeeded();
        ASSERT_EQ(list->shownAttachments().size(), 4u);
        ui::TableView* table = list->tableView();
        ASSERT_EQ(table->numberOfSections(), 1);
        ASSERT_TRUE(table->cellForRowAtIndexPath({0, 0}));
        uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
        window->layoutIfNeeded();
        ASSERT_EQ(table->numberOfSections(), 5);
        waitForEditorBelowHeader(*screen);
        uitest::saveScreenshot(*window, u"compose-sogo-attachment-list-"_s + look.name());

        // The failed download's reason in its row, on two lines where it needs them (the header
        // grows by a line for it).
        const double before = screen->headerView()->frame().height();
        uitest::tap(*table->cellForRowAtIndexPath({4, 0}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list->isDownloading(*missing); }, 60.0));
        window->layoutIfNeeded();
        EXPECT_EQ(table->cellForRowAtIndexPath({4, 0})->detailTextLabel()->text(),
                  u"A problem occurred with the download."_s);
        EXPECT_GT(screen->headerView()->frame().height(), before);
        waitForEditorBelowHeader(*screen);
        uitest::saveScreenshot(*window, u"compose-sogo-attachment-download-failed-"_s + look.name());
        root->dismissViewControllerAnimated(false);
    }
}

// Pictures: a PNG pasted into the body with the editor's paste key stays in the body as an inline
// picture; twice "Attach Last Photo Taken" of the attachment button's sheet (the newest photo of
// the picture folder) adds Image.jpg and Image1.jpg to the attachment list, which collapses into
// "2 Attachments", opens with a tap, and loses Image1.jpg to its Remove button. Sent to bob: the
// pasted picture is a part of the multipart/related whose Content-ID the HTML names with cid:, its
// bytes those pasted; Image.jpg arrives by name with the bytes stored on the device; Image1.jpg
// does not arrive.
TEST_F(ComposeWritingSogo, PicturesPastedAndAttachedReachBob) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    {
        QFile photo(pictures.filePath(u"photo.jpg"_s));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(pictureBytes(QColor(30, 120, 200), "JPEG"));
    }
    ComposeServices services = composetest::realModelServices();
    services.imagePicker = media::ImagePicker::desktop(pictures.path());
    const QString subject = tag + u" pictures"_s;
    std::shared_ptr<NewMessageViewController> screen;
    ASSERT_NO_FATAL_FAILURE(writeNewMessage(screen, subject, u"A picture follows: "_s, services));

    const QByteArray pasted = pictureBytes(QColor(220, 60, 40), "PNG");
    auto* clip = new QMimeData;
    clip->setImageData(QImage::fromData(pasted));
    clip->setData(u"image/png"_s, pasted);
    QGuiApplication::clipboard()->setMimeData(clip);
    QTest::keyClick(screen->richTextEditor()->webView()->engineView()->focusProxy(), Qt::Key_V,
                    Qt::ControlModifier);
    std::shared_ptr<FileAttachment> inlinePicture;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const auto& attachment : screen->localMessageAttachments())
                if (attachment->isInlineValue())
                    inlinePicture = attachment;
            return inlinePicture && screen->richTextEditor()->editorHTMLContent().contains(
                                        u"cid:"_s + inlinePicture->contentId());
        },
        20.0))
        << screen->richTextEditor()->editorHTMLContent().toStdString();
    waitForEditorBelowHeader(*screen);
    // The picture shows in the body: the editor's page is served the pasted part by its content id.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return screen->richTextEditor()->webView()->stringByEvaluatingJavaScriptFromString(
                       u"String(Array.from(document.images).some(i => i.getAttribute('src') == %1 && "
                       u"i.naturalWidth > 0))"_s.arg(fnd::javaScriptStringLiteral(
                           u"cid:"_s + inlinePicture->contentId()))) == u"true"_s;
        },
        10.0))
        << "the pasted picture is broken";
    saveScreenshot(u"compose-sogo-picture-pasted"_s);
    ComposeAttachmentList* list = attachmentListOf(*screen);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->shownAttachments().empty()) << "an inline picture shows in the body only";

    for (const QString& expected : {u"Image.jpg"_s, u"Image1.jpg"_s}) {
        uitest::tap(*screen->attachmentButton());
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        EXPECT_EQ(maillist_driving::sheetTitles(*window),
                  (QStringList{u"Attach Existing Photo"_s, u"Attach Last Photo Taken"_s}));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Attach Last Photo Taken"_s));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                const auto& shown = list->shownAttachments();
                return !shown.empty() && shown.back()->displayName() == expected;
            },
            20.0));
    }
    window->layoutIfNeeded();
    ui::TableView* table = list->tableView();
    EXPECT_FALSE(list->showAttachmentsAsExpandedList());
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), u"2 Attachments"_s);
    uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
    window->layoutIfNeeded();
    ASSERT_EQ(table->numberOfSections(), 3);
    waitForEditorBelowHeader(*screen);
    saveScreenshot(u"compose-sogo-attachment-list"_s);
    ui::TableViewCell* second = table->cellForRowAtIndexPath({2, 0});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->textLabel()->text(), u"Image1.jpg"_s);
    auto* remove = dynamic_cast<ui::Button*>(second->accessoryView().get());
    ASSERT_NE(remove, nullptr);
    uitest::tap(*remove);
    window->layoutIfNeeded();
    ASSERT_EQ(list->shownAttachments().size(), 1u);
    EXPECT_EQ(table->numberOfSections(), 1);
    const auto attached = list->shownAttachments().front();
    QFile stored(attached->absoluteFilePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QString attachedDigest = fnd::sha256Hex(stored.readAll());

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1);
    const QJsonObject copy = copies.first().toObject();
    const std::string dump = QJsonDocument(copy).toJson().toStdString();
    const QJsonArray related = copy[u"related"_s].toArray();
    ASSERT_EQ(related.size(), 1) << dump;
    const QString cid = related.first()[u"cid"_s].toString();
    EXPECT_EQ(related.first()[u"sha256"_s].toString(), fnd::sha256Hex(pasted)) << dump;
    EXPECT_TRUE(copy[u"html"_s].toString().contains(u"cid:"_s + cid)) << dump;
    const auto digests = attachmentDigests(copy[u"attachments"_s].toArray());
    EXPECT_EQ(digests.value(u"Image.jpg"_s), attachedDigest) << dump;
    EXPECT_FALSE(digests.contains(u"Image1.jpg"_s)) << dump;
}

// S/MIME on, signing outgoing mail: alice's message written on the screen reaches bob signed with
// her certificate (made by the openssl command line from the test authority); the copy in bob's
// INBOX verifies with `openssl cms -verify` against the test root and holds the typed text.
class ComposeSMimeSogo : public ComposeWritingSogo {
protected:
    ComposeSMimeSogo()
        : ComposeWritingSogo(u"vqcomposesmime-"_s) {}
    void adjustAccount(TKExchangeAccount& account) override {
        account.setSmimeEnabledValue(true);
        account.setSmimeSignMessagesValue(true);
    }
    void SetUp() override {
        ComposeWritingSogo::SetUp();
        if (HasFatalFailure())
            return;
        opensslpeer::trustTestAnchors();
        opensslpeer::issueLeaf(u"compose-alice"_s, u"alice@example.test"_s);
        SMimeCertsManager::setCertData(opensslpeer::read(u"compose-alice.p12"_s), SMimeOperationSigning,
                                       u"alice@example.test"_s, u"secret"_s, u"sign"_s);
        installMessageSecurityServices();
    }
    void TearDown() override {
        ComposeWritingSogo::TearDown();
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
    }
    // `openssl cms -verify` of bob's copy against the test root (a failure names the mail's start).
    opensslpeer::Run verifiedAtBob(const QString& subject) {
        const QJsonArray raws =
            QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"raw"_s, u"bob"_s, subject})).array();
        if (raws.isEmpty()) {
            opensslpeer::Run none;
            none.err = "no copy at bob";
            return none;
        }
        const QByteArray raw = QByteArray::fromBase64(raws.first().toString().toLatin1());
        auto verified = opensslpeer::openssl(
            {u"cms"_s, u"-verify"_s, u"-purpose"_s, u"smimesign"_s, u"-CAfile"_s, u"root.pem"_s}, raw);
        if (verified.exitCode != 0)
            verified.err += "\n" + raw.left(2000);
        return verified;
    }
};

TEST_F(ComposeSMimeSogo, SignedMailVerifiesAtBob) {
    const QString subject = tag + u" signed"_s;
    const QString typed = u"Signed by alice for "_s + tag;
    std::shared_ptr<NewMessageViewController> screen;
    ASSERT_NO_FATAL_FAILURE(writeNewMessage(screen, subject, typed));
    ASSERT_TRUE(screen->account()->shouldSignOutgoingMessages());
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_FALSE(bobsCopies(subject).isEmpty());

    const auto verified = verifiedAtBob(subject);
    ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    // The signed content's text part is the typed text, in base64.
    EXPECT_TRUE(verified.out.contains(typed.toUtf8().toBase64())) << verified.out.left(2000).toStdString();
}

// The settings screen first, with real taps and keys: S/MIME switched on, then Signing, and a
// signature typed in Hebrew and English with "Append Signature" on, all read back from the store.
// A new message written afterwards reaches bob signed: his copy verifies with `openssl cms -verify`
// and its text (python3's email) holds both lines of the signature as typed.
class ComposeFromSettingsSogo : public ComposeSMimeSogo {
protected:
    void adjustAccount(TKExchangeAccount& account) override {
        account.setSmimeEnabledValue(false);
        account.setSmimeSignMessagesValue(false);
        account.setAppendSignatureValue(false);
        account.setSignature(QString());
    }
    // The settings row brought on screen and tapped; the screen it pushes, once shown.
    template <class Screen> Screen& openRow(SettingsViewController& settings, SettingsRow row) {
        tapRow(settings, row);
        Screen* top = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            top = dynamic_cast<Screen*>(settings.navigationController()->topViewController());
            return top && top->view()->window();
        }));
        if (!top)
            throw std::runtime_error("the row pushed no screen");
        window->layoutIfNeeded();
        return *top;
    }
    ui::TableViewCell& shownRow(SettingsViewController& settings, SettingsRow row) {
        const auto& rows = settings.rows(SettingsSection::Mail);
        const auto at = std::find(rows.begin(), rows.end(), row);
        EXPECT_NE(at, rows.end());
        settings.tableView()->scrollToRowAtIndexPath(
            {qsizetype(SettingsSection::Mail), qsizetype(at - rows.begin())},
            ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        return settings.cellForRow(row);
    }
    void tapRow(SettingsViewController& settings, SettingsRow row) { uitest::tap(shownRow(settings, row)); }
    void back(SettingsViewController& settings) {
        auto* navigation = settings.navigationController();
        const auto depth = navigation->viewControllers().size();
        navigation->popViewControllerAnimated(false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() < depth; }));
        window->layoutIfNeeded();
    }
};

TEST_F(ComposeFromSettingsSogo, SignatureAndSigningChosenInTheSettingsReachBob) {
    const QString hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05DE\u05D0\u05DC\u05D9\u05E1"_s;
    const QString english = u"Alice Example, "_s + tag;
    {
        auto settings = std::make_shared<SettingsViewController>(
            StoreStack::sharedInstance()->managedObjectContext(), settingstest::accountSettingsScreens());
        root->presentViewController(std::make_shared<AppNavigationController>(settings), false);
        settings->updateSettings();
        window->layoutIfNeeded();

        uitest::tap(*static_cast<SwitchCell&>(shownRow(*settings, SettingsRow::SMime)).enabledSwitch());
        auto& signing = openRow<SMimeSigningSettingsVC>(*settings, SettingsRow::SMimeSigning);
        ASSERT_FALSE(signing.certsArray().empty()) << "alice's signing certificate is found";
        uitest::tap(*signing.switchCell().enabledSwitch());
        back(*settings);
        EXPECT_EQ(settings->cellForRow(SettingsRow::SMimeSigning).detailTextLabel()->text(), u"On"_s);

        auto& signature = openRow<SignatureViewController>(*settings, SettingsRow::Signature);
        uitest::tap(*signature.enabledCell().enabledSwitch());
        ASSERT_TRUE(signature.useSignature());
        DynamicTypeTextView& editor = signature.signatureTextView();
        uitest::tap(editor);
        uitest::typeText(editor.editor(), hebrew);
        QTest::keyClick(editor.editor(), Qt::Key_Return);
        uitest::typeText(editor.editor(), english);
        ASSERT_EQ(editor.text(), hebrew + u"\n"_s + english);
        back(*settings);
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }));
    }
    const auto stored =
        TKExchangeAccount::findWithAccountId(accountId, ManagedObjectContextUtils::createContext());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->smimeEnabledValue());
    EXPECT_TRUE(stored->smimeSignMessagesValue());
    EXPECT_TRUE(stored->appendSignatureValue());
    EXPECT_EQ(stored->signature(), hebrew + u"\n"_s + english);

    const QString subject = tag + u" from settings"_s;
    const QString typed = u"Written after the settings for "_s + tag;
    std::shared_ptr<NewMessageViewController> screen;
    ASSERT_NO_FATAL_FAILURE(writeNewMessage(screen, subject, typed));
    ASSERT_TRUE(screen->account()->shouldSignOutgoingMessages());
    EXPECT_TRUE(screen->richTextEditor()->editorHTMLContent().contains(hebrew));
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1);
    const QString text = copies.first()[u"alltext"_s].toString();
    EXPECT_TRUE(text.contains(typed)) << text.toStdString();
    EXPECT_TRUE(text.contains(hebrew)) << text.toStdString();
    EXPECT_TRUE(text.contains(english)) << text.toStdString();
    EXPECT_LT(text.indexOf(typed), text.indexOf(hebrew)) << "the signature follows the typed text";

    const auto verified = verifiedAtBob(subject);
    ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
}

// On a managed installation whose policy turns classification markings on: the marking chosen for
// a new message (as the classification screen hands it back) reaches bob in the marking header
// (with the namespace's version and the sender) and at the end of the subject. In a process of its own: the
// management library stays loaded.
class ComposeManagedSogo : public ComposeWritingSogo {
protected:
    void SetUp() override {
        bundle.install();
        bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"EmailClassification"_s, u"YES"_s}}}});
        ComposeWritingSogo::SetUp();
    }
    mgmttest::ManagementBundle bundle;
};

TEST_F(ComposeManagedSogo, ClassificationMarkingReachesBob) {
    ASSERT_TRUE(EmailClassificationsManager::isEmailClassificationEnabled());
    const QString subject = tag + u" marked"_s;
    std::shared_ptr<NewMessageViewController> screen;
    ASSERT_NO_FATAL_FAILURE(writeNewMessage(screen, subject, u"Marked text"_s));
    const QList<EmailClassification> markings =
        EmailClassificationsManager::sharedInstance().emailClassifications();
    ASSERT_GE(markings.size(), 2);
    const EmailClassification marking = markings[1];
    screen->setEmailClassification(marking);
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));

    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1);
    const QJsonObject copy = copies.first().toObject();
    const std::string dump = QJsonDocument(copy).toJson().toStdString();
    // The header names the marking with the marking namespace's version and the sender.
    const QString header = copy[u"headers"_s][u"x-protective-marking"_s].toString();
    EXPECT_TRUE(header.contains(marking.header)) << dump;
    EXPECT_TRUE(header.contains(u"ORIGIN=alice@example.test"_s)) << dump;
    EXPECT_EQ(copy[u"subject"_s].toString(), subject + u" ["_s + marking.header + u"]"_s) << dump;
}

// Send's checks, with real taps: an invalid Cc address beside a valid To is named in its alert;
// "Cancel" keeps the screen as it was. Its "Send" goes on to the empty-subject question, whose
// "Cancel" keeps it too. The address mended with keys (the token taken away with Backspace), Send
// asks only about the subject, and its "Send" sends: bob's copy arrives without a subject.
TEST_F(ComposeSogo, SendChecksAskThenSendWithoutSubject) {
    const QString alice = u"alice@example.test"_s;
    const QString bob = u"bob@example.test"_s;
    const QString invalidTitle = u"Invalid Address"_s;
    const QString invalidMessage =
        u"\"bob@example\" doesn't seem to be an actual address. Do you still want to send the message?"_s;
    const QString subjectTitle = u"Send message with no subject?"_s;
    const auto context = ManagedObjectContextUtils::createContext();
    const auto screen =
        NewMessageViewController::createForComposeNewMessage(context, composetest::realModelServices());
    ASSERT_NO_FATAL_FAILURE(present(screen));
    RXTokenField* to = screen->toTokenFieldCell()->tokenField();
    uitest::tap(*to);
    uitest::typeText(to->editor(), alice + u","_s);
    if (TextFieldCell* preview = screen->ccBccPreviewTextCell(); preview && preview->isVisible()) {
        uitest::tap(*preview);
        window->layoutIfNeeded();
    }
    RXTokenField* cc = screen->ccTokenCell()->tokenField();
    uitest::tap(*cc);
    uitest::typeText(cc->editor(), u"bob@example,"_s);
    ASSERT_EQ(cc->tokens().size(), 1u);
    const QString typed = u"Checked before sending "_s + tag;
    ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, typed));

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_NO_FATAL_FAILURE(answerAlert(*window, *root, invalidTitle, invalidMessage, u"Cancel"_s,
                                        u"compose-sogo-invalid-address"_s));
    EXPECT_EQ(root->presentedViewController(), screen->navigationController());
    EXPECT_EQ(cc->tokens().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_NO_FATAL_FAILURE(answerAlert(*window, *root, invalidTitle, invalidMessage, u"Send"_s));
    ASSERT_NO_FATAL_FAILURE(
        answerAlert(*window, *root, subjectTitle, QString(), u"Cancel"_s, u"compose-sogo-empty-subject"_s));
    EXPECT_EQ(root->presentedViewController(), screen->navigationController());

    // Backspace selects the last token, a second one removes it.
    uitest::tap(*cc);
    QTest::keyClick(cc->editor(), Qt::Key_Backspace);
    QTest::keyClick(cc->editor(), Qt::Key_Backspace);
    ASSERT_TRUE(cc->tokens().empty());
    uitest::typeText(cc->editor(), bob + u","_s);
    ASSERT_EQ(cc->tokens().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    ASSERT_NO_FATAL_FAILURE(answerAlert(*window, *root, subjectTitle, QString(), u"Send"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));

    QJsonArray copies;
    QElapsedTimer sinceAsked;
    testsupport::waitUntil(
        [&] {
            if (sinceAsked.isValid() && sinceAsked.elapsed() < 1000)
                return false;
            sinceAsked.start();
            copies =
                QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"read-body"_s, u"bob"_s, tag}))
                    .array();
            return !copies.isEmpty();
        },
        120.0);
    ASSERT_EQ(copies.size(), 1);
    const QJsonObject copy = copies.first().toObject();
    const std::string dump = QJsonDocument(copy).toJson().toStdString();
    EXPECT_EQ(copy[u"subject"_s].toString(), QString()) << dump;
    EXPECT_EQ(copy[u"to"_s].toArray(), QJsonArray{alice}) << dump;
    EXPECT_EQ(copy[u"cc"_s].toArray(), QJsonArray{bob}) << dump;
    EXPECT_TRUE(copy[u"text"_s].toString().contains(typed)) << dump;
    // Without a subject the tag's purge does not find the copies: they go by their text.
    sogomail::pythonTool(kPeerScript, {u"purge-body"_s, tag});
}

// The send checks that need bob's mail on the device, at the newest version.
class ComposeSendChecksSogo : public ComposeSendSogo {
protected:
    // The account's maximum attachment size (none when null), in the screen's context.
    static void setMaxAttachmentSize(NewMessageViewController& screen, std::optional<qint32> maximum) {
        auto policies = screen.account()->activeSyncPolicies();
        if (!policies) {
            policies = ActiveSyncPolicies::insertInManagedObjectContext(screen.managedObjectContext());
            screen.account()->setActiveSyncPolicies(policies);
        }
        policies->setMaxAttachmentSize(maximum);
    }
};

// A complete forward of bob's two attachments (not on the device: the server's estimates count)
// against the account's maximum attachment size: with one attachment over it, then with only their
// sum over it, Send refuses with "Can't Send Mail" and the screen stays. Without a maximum but away
// from Wi-Fi the attachments must be downloaded first: the sheet asks, "Download and Send" sends,
// and bob's copy carries both whole. A smart forward away from Wi-Fi does not ask (the server adds
// them) and is sent at once.
TEST_P(ComposeSendChecksSogo, AttachmentSizePolicyAndDownloadPrompt) {
    const QString bob = u"bob@example.test"_s;
    const QString sourceSubject = tag + u" source"_s;
    const auto delivered =
        QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"deliver"_s, sourceSubject})).object();
    const auto sentAttachments = attachmentDigests(delivered[u"attachments"_s].toArray());
    ASSERT_TRUE(syncUntilStored(sourceSubject));
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWWAN);

    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "smart");
        const auto context = ManagedObjectContextUtils::createContext();
        const auto source = stored(context, sourceSubject);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->fileAttachments().size(), 2u);
        const auto screen = NewMessageViewController::createForForwardOfMessage(
            source, true, context, composetest::realModelServices());
        ASSERT_NO_FATAL_FAILURE(present(screen));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !screen->richTextEditor()->priorMessageDivId().isEmpty(); }, 60.0));
        RXTokenField* field = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*field);
        uitest::typeText(field->editor(), bob + u","_s);
        uitest::tap(*screen->subjectCell()->textField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        const QString word = complete ? u" downloaded"_s : u" smart"_s;
        uitest::typeText(QApplication::focusWidget(), word);

        if (!complete) {
            ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
            EXPECT_FALSE(maillist_driving::shownSheet(*window));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
            const QJsonArray copies = bobsCopies(sourceSubject + word);
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(attachmentDigests(copies.first()[u"attachments"_s].toArray()), sentAttachments);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u" edited"_s,
                                               caretInQuote(screen->richTextEditor()->priorMessageDivId())));
        std::vector<qint32> sizes;
        for (const auto& attachment : source->fileAttachments()) {
            ASSERT_FALSE(attachment->downloadDidCompleteSucessfullyValue());
            sizes.push_back(attachment->estimatedDataSizeValue());
        }
        std::sort(sizes.begin(), sizes.end());
        ASSERT_GT(sizes.front(), 1);
        const QString title = u"Can't Send Mail"_s;
        setMaxAttachmentSize(*screen, sizes.back() - 1);
        ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
        ASSERT_NO_FATAL_FAILURE(
            answerAlert(*window, *root, title,
                        u"One or more attachments are too large. Try dividing into smaller "
                        u"files and sending with separate messages."_s,
                        u"Close"_s));
        setMaxAttachmentSize(*screen, sizes.back() + sizes.front() / 2);
        ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
        ASSERT_NO_FATAL_FAILURE(answerAlert(
            *window, *root, title,
            u"The total size of all attachments is too large. Try sending attachments in separate messages."_s,
            u"Close"_s));
        EXPECT_EQ(root->presentedViewController(), screen->navigationController());

        setMaxAttachmentSize(*screen, std::nullopt);
        ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        EXPECT_EQ(maillist_driving::shownSheet(*window)->title(),
                  u"Attachments need to be downloaded to send. Downloading attachments may consume your "
                  u"data plan."_s);
        EXPECT_EQ(maillist_driving::sheetTitles(*window), QStringList{u"Download and Send"_s});
        saveScreenshot(u"compose-sogo-download-and-send"_s);
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Download and Send"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
        const QJsonArray copies = bobsCopies(sourceSubject + word);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(attachmentDigests(copies.first()[u"attachments"_s].toArray()), sentAttachments);
    }
}

// A forward of bob's two attachments saved as a draft with Cancel's "Save Draft": the draft holds
// copies of both; opened again, the screen lists them (by name) with the recipient and subject,
// and Send delivers both whole to bob (the outbox downloads them first, as they never were on the
// device).
TEST_P(ComposeSendChecksSogo, DraftKeepsItsAttachmentsWhenOpenedAgain) {
    const QString bob = u"bob@example.test"_s;
    const QString sourceSubject = tag + u" source"_s;
    const auto delivered =
        QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"deliver"_s, sourceSubject})).object();
    const auto sentAttachments = attachmentDigests(delivered[u"attachments"_s].toArray());
    ASSERT_TRUE(syncUntilStored(sourceSubject));
    QString subject;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto source = stored(context, sourceSubject);
        ASSERT_TRUE(source);
        const auto screen = NewMessageViewController::createForForwardOfMessage(
            source, true, context, composetest::realModelServices());
        ASSERT_NO_FATAL_FAILURE(present(screen));
        RXTokenField* field = screen->toTokenFieldCell()->tokenField();
        uitest::tap(*field);
        uitest::typeText(field->editor(), bob + u","_s);
        uitest::tap(*screen->subjectCell()->textField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        uitest::typeText(QApplication::focusWidget(), u" drafted"_s);
        subject = screen->subjectText();
        ASSERT_NO_FATAL_FAILURE(typeIntoEditor(*screen, u"Drafted with attachments "_s, caretAtStart()));
        auto* cancel =
            dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
        ASSERT_NE(cancel, nullptr);
        uitest::tap(*cancel);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Save Draft"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
    }

    const auto context = ManagedObjectContextUtils::createContext();
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == subject;
    MessageItemPtr draft;
    for (const auto& message :
         StoreLog::fetch<MessageItem>(context, request).value_or(std::vector<MessageItemPtr>{}))
        if (message->isInDraftsFolder())
            draft = message;
    ASSERT_TRUE(draft);
    QStringList names;
    for (const auto& attachment : draft->fileAttachments())
        names << attachment->displayName();
    names.sort();
    EXPECT_EQ(names, QStringList(sentAttachments.keys()));

    const auto screen = NewMessageViewController::createForComposeWithMessage(
        draft, context, composetest::realModelServices());
    ASSERT_NO_FATAL_FAILURE(present(screen));
    QStringList listed;
    for (const auto& attachment : screen->localMessageAttachments())
        listed << attachment->displayName();
    listed.sort();
    EXPECT_EQ(listed, names);
    EXPECT_EQ(screen->subjectText(), subject);
    ASSERT_EQ(screen->toTokenFieldCell()->tokenField()->tokens().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(tapSend(*screen));
    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(attachmentDigests(copies.first()[u"attachments"_s].toArray()), sentAttachments);
    EXPECT_TRUE(copies.first()[u"alltext"_s].toString().contains(u"Drafted with attachments"_s));
}

INSTANTIATE_TEST_SUITE_P(Newest, ComposeSendChecksSogo, ::testing::Values("14.1"),
                         [](const auto&) { return std::string("V141"); });

} // namespace compose_sogo_test

namespace compose_sogo_test {

// A forward of bob's two attachments, which are not on the device: a tap on a row downloads that
// attachment from the real server (its row then shows its size alone, its bytes those bob was
// sent); a tap on the downloaded row hands it to the attachments area's preview (a recording
// stand-in here).
TEST_P(ComposeSendChecksSogo, AttachmentRowTapDownloadsThenPreviews) {
    const QString sourceSubject = tag + u" source"_s;
    const auto delivered =
        QJsonDocument::fromJson(sogomail::pythonTool(kPeerScript, {u"deliver"_s, sourceSubject})).object();
    const auto sentAttachments = attachmentDigests(delivered[u"attachments"_s].toArray());
    ASSERT_TRUE(syncUntilStored(sourceSubject));
    const auto context = ManagedObjectContextUtils::createContext();
    const auto source = stored(context, sourceSubject);
    ASSERT_TRUE(source);
    ComposeServices services = composetest::realModelServices();
    QStringList previewed;
    // The stand-in opens the screen it makes as the attachments area does on the phone: pushed.
    services.attachmentPreview = [&previewed](NewMessageViewController& from,
                                              const std::shared_ptr<FileAttachment>& attachment) {
        previewed << attachment->displayName();
        auto shown = std::make_shared<ui::ViewController>();
        from.navigationController()->pushViewController(shown, true);
        return shown;
    };
    const auto screen = NewMessageViewController::createForForwardOfMessage(source, true, context, services);
    ASSERT_NO_FATAL_FAILURE(present(screen));
    ComposeAttachmentList* list = attachmentListOf(*screen);
    ASSERT_NE(list, nullptr);
    window->layoutIfNeeded();
    ui::TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
    window->layoutIfNeeded();
    ASSERT_EQ(table->numberOfSections(), 3);
    const auto attachment = list->attachmentAtIndexPath({1, 0});
    ASSERT_TRUE(attachment);
    ASSERT_FALSE(attachment->downloadDidCompleteSucessfullyValue());
    EXPECT_TRUE(
        table->cellForRowAtIndexPath({1, 0})->detailTextLabel()->text().contains(u"not downloaded"_s));

    uitest::tap(*table->cellForRowAtIndexPath({1, 0}));
    EXPECT_TRUE(list->isDownloading(*attachment));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return !list->isDownloading(*attachment) && attachment->downloadDidCompleteSucessfullyValue();
        },
        60.0));
    window->layoutIfNeeded();
    EXPECT_FALSE(
        table->cellForRowAtIndexPath({1, 0})->detailTextLabel()->text().contains(u"not downloaded"_s));
    QFile file(attachment->absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(fnd::sha256Hex(file.readAll()), sentAttachments.value(attachment->displayName()));
    waitForEditorBelowHeader(*screen);
    saveScreenshot(u"compose-sogo-attachment-downloaded"_s);
    EXPECT_TRUE(previewed.isEmpty());

    uitest::tap(*table->cellForRowAtIndexPath({1, 0}));
    EXPECT_EQ(previewed, QStringList{attachment->displayName()});
    screen->navigationController()->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    // The other attachment's reference broken (as when the message is gone from the server): the
    // server refuses its download (an HTTP error, no reason of its own), and the row says so in its
    // size's place; "not downloaded" alone had shown as if nothing had been tried.
    const auto other = list->attachmentAtIndexPath({2, 0});
    ASSERT_TRUE(other);
    other->setFileReference(tag + u"/no-such-message/1"_s);
    ASSERT_TRUE(context->save().ok());
    uitest::tap(*table->cellForRowAtIndexPath({2, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->isDownloading(*other); }, 60.0));
    window->layoutIfNeeded();
    EXPECT_FALSE(other->downloadDidCompleteSucessfullyValue());
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->detailTextLabel()->text(),
              u"A problem occurred with the download."_s);
}

} // namespace compose_sogo_test
