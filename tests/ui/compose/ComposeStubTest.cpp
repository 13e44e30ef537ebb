// The compose screen against the scripted ActiveSync stand-in (tests/peers/eas_stub), offscreen in
// a window and driven with real taps and key presses. The stand-in plays what the real server
// cannot: SOGo answers ResolveRecipients without any certificate, so the certificates behind the
// tokens' states come from the stand-in, made by openssl (tests/peers/openssl/make_pki.sh) and
// checked by the account controller's directory against the test anchors. The directory searches
// are counted on the stand-in's side, one per typing pause.
#include "../compose/ComposeDisplayChecks.h"
#include "../maillist/MailListDriving.h"
#include "ControllerTestSupport.h"
#include "OpenSslPki.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/engine/AsyncRequests.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Url.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/DraftWriter.h"
#include "ui/compose/EmailClassificationsViewController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RXTokenFieldView.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/StringMailUtils.h"

#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

namespace compose_stub_test {

using namespace Qt::StringLiterals;
using namespace compose_display_checks;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

const QString kCertificatesReply = u"compose/resolverecipients-certificates.xml"_s;
const QString kSearchReply = u"compose/search-one-person.xml"_s;

// ResolveRecipients naming the address, with the openssl peer's certificates of the given names
// and, when there are any, the intermediate that issued them (the reply's other certificates help
// build a chain).
easstub::Reply certificatesReply(const QString& address, QStringList names, double delay) {
    if (!names.isEmpty())
        names << u"intermediate"_s;
    QString elements;
    for (const QString& name : names)
        elements += u"<Certificate>"_s + QString::fromLatin1(opensslpeer::der(name + u".pem"_s).toBase64()) +
                    u"</Certificate>"_s;
    auto reply = wbxmlTemplateReply(u"ResolveRecipients"_s, kCertificatesReply,
                                    {{u"ADDRESS"_s, address},
                                     {u"STATUS"_s, names.isEmpty() ? u"7"_s : u"1"_s},
                                     {u"COUNT"_s, QString::number(names.size())},
                                     {u"CERTIFICATES"_s, elements}});
    reply.delay = delay;
    return reply;
}

easstub::Reply searchReply(const QString& name, const QString& address) {
    return wbxmlTemplateReply(u"Search"_s, kSearchReply, {{u"NAME"_s, name}, {u"ADDRESS"_s, address}});
}

QString subtitle(NewMessageViewController& screen) {
    SuperTitleSubTitleView* title = screen.superTitleView();
    return title ? title->subTitleView()->text() : QString();
}

class ComposeStub : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
        logOn();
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
        ControllerTest::TearDown();
    }

    // S/MIME with encryption on for the account, and an own certificate to encrypt with.
    void encryptOutgoingMail() {
        const auto context = stack()->managedObjectContext();
        const auto row = account(context);
        ASSERT_TRUE(row);
        row->setSmimeEnabledValue(true);
        row->setSmimeEncryptMessagesValue(true);
        ASSERT_TRUE(context->save().ok());
        opensslpeer::trustTestAnchors();
    }
    static ComposeServices services() {
        ComposeServices standard = ComposeServices::standard();
        standard.hasOwnEncryptionCertificate = [](const TKExchangeAccount&) { return true; };
        return standard;
    }
    std::shared_ptr<NewMessageViewController> present() {
        auto screen = NewMessageViewController::createForComposeNewMessage(
            ManagedObjectContextUtils::createContext(), services());
        NewMessageViewController::presentInNavigationController(screen, root.get());
        waitForEditor(*screen);
        return screen;
    }
    static void waitForEditor(NewMessageViewController& screen) {
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return screen.richTextEditor() && screen.richTextEditor()->isPageLoaded(); }, 60.0));
        screen.view()->window()->layoutIfNeeded();
    }
    static RXTokenField* editTo(NewMessageViewController& screen) {
        RXTokenField* field = screen.toTokenFieldCell()->tokenField();
        uitest::tap(*field);
        EXPECT_TRUE(field->isEditing());
        return field;
    }
    static bool sendEnabled(NewMessageViewController& screen) {
        return screen.sendBarButtonItem()->isEnabled();
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }
    // The subtitle shows whole in the bar once the bar placed the title again (on its next turn).
    bool subtitleShows(NewMessageViewController& screen) {
        return testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                return bool(shownWhole(*screen.superTitleView()->subTitleView()));
            },
            5.0);
    }
    static qsizetype searchesSent() { return qsizetype(received(u"Search"_s).size()); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

} // namespace

// Each recipient's certificates are looked up by address once its token is made: the token shows a
// spinner and the subtitle says "Validating" with Send off until the stand-in answers; then a lock
// and "Encrypted" for a certificate that verifies, may encrypt and names the address, and the broken
// lock and "Not Encrypted" (Send on: encryption is optional by default) for an expired certificate,
// one issued to another address, and none.
TEST_F(ComposeStub, CertificatesFromTheStandInDecideTheTokensStateAndTheSubtitle) {
    ASSERT_NO_FATAL_FAILURE(encryptOutgoingMail());
    struct Case {
        const char* name;
        QString address;
        QStringList certificates;
        unsigned state;
        QString subtitle;
    };
    const Case cases[] = {
        {"good", u"bob@example.com"_s, {u"bob"_s}, RXTokenEncryptionStateFound, u"Encrypted"_s},
        {"expired",
         u"expired@example.com"_s,
         {u"expired"_s},
         RXTokenEncryptionStateMissing,
         u"Not Encrypted"_s},
        {"wrong-address",
         u"carol@example.com"_s,
         {u"alice"_s},
         RXTokenEncryptionStateMissing,
         u"Not Encrypted"_s},
        {"none", u"dave@example.com"_s, {}, RXTokenEncryptionStateMissing, u"Not Encrypted"_s},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        easstub::reset();
        // Answered a second late, so the lookup's state can be seen.
        easstub::enqueue(certificatesReply(one.address, one.certificates, 1.0));
        const auto screen = present();
        ASSERT_TRUE(screen->encryptionEnabledForCurrentMessage());
        RXTokenField* field = editTo(*screen);
        uitest::typeText(field->editor(), one.address + u","_s);
        ASSERT_EQ(field->tokens().size(), 1u);
        // The typed text is a token now: no directory search for it follows.
        EXPECT_FALSE(screen->toTokenFieldCell()->tokenFieldView()->isDirectorySearchPending());
        const std::shared_ptr<RXToken> token = field->tokens().front();
        EXPECT_EQ(token->encryptionState(), unsigned(RXTokenEncryptionStateLookup));
        ASSERT_NE(token->encryptionStateView(), nullptr);
        EXPECT_NE(token->encryptionStateView()->firstSubviewOfKind<IndeterminateProgressView>(), nullptr);
        EXPECT_EQ(subtitle(*screen), u"Validating"_s);
        EXPECT_TRUE(subtitleShows(*screen));
        EXPECT_FALSE(sendEnabled(*screen));
        if (one.state == RXTokenEncryptionStateFound)
            saveScreenshot(u"compose-stub-token-validating"_s);

        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return token->encryptionState() != RXTokenEncryptionStateLookup; }, 30.0));
        EXPECT_EQ(token->encryptionState(), one.state);
        EXPECT_EQ(token->certs.size(), one.state == RXTokenEncryptionStateFound ? 1 : 0);
        EXPECT_EQ(subtitle(*screen), one.subtitle);
        EXPECT_TRUE(subtitleShows(*screen));
        EXPECT_TRUE(sendEnabled(*screen));
        ASSERT_NE(token->encryptionStateView(), nullptr);
        EXPECT_NE(token->encryptionStateView()->firstSubviewOfKind<ui::ImageView>(), nullptr);
        EXPECT_EQ(screen->toTokenFieldCell()->lockLook(), one.state == RXTokenEncryptionStateFound
                                                              ? unsigned(TokenCell::LockClosed)
                                                              : unsigned(TokenCell::LockBroken));
        EXPECT_TRUE(drawnAsBubble(*window, *token));
        // Looked up by the token's address, certificates asked for.
        const auto lookups = received(u"ResolveRecipients"_s);
        ASSERT_EQ(lookups.size(), 1u);
        const QString body = testsupport::wbxmlToXml(lookups.front().body).value_or(QString());
        EXPECT_TRUE(body.contains(u"<To>"_s + one.address + u"</To>"_s)) << body.toStdString();
        EXPECT_TRUE(body.contains(u"<CertificateRetrieval>2</CertificateRetrieval>"_s)) << body.toStdString();
        saveScreenshot(u"compose-stub-token-"_s + QString::fromLatin1(one.name));
        root->dismissViewControllerAnimated(false);
    }
}

// Typing "bob" key by key searches the directory once, half a second after the last key; the
// answer's person shows under "COMPANY DIRECTORY" as a whole row under the field. A Backspace is a
// new pause and a second search for "bo".
TEST_F(ComposeStub, OneDirectorySearchPerTypingPauseAndItsRowShowsWhole) {
    easstub::enqueue(searchReply(u"Bob Stand-in"_s, u"bob@example.com"_s));
    easstub::enqueue(searchReply(u"Bo Second"_s, u"bo@example.com"_s));
    const auto screen = present();
    RXTokenField* field = editTo(*screen);
    RXTokenFieldView* view = screen->toTokenFieldCell()->tokenFieldView();
    const auto directoryHas = [&](const QString& address) {
        if (!view->directoryResults())
            return false;
        for (const auto& recipient : *view->directoryResults())
            if (recipient.emailAddress() == address)
                return true;
        return false;
    };
    uitest::typeText(field->editor(), u"bob"_s);
    EXPECT_TRUE(view->isDirectorySearchPending());
    ASSERT_TRUE(testsupport::waitUntil([&] { return directoryHas(u"bob@example.com"_s); }, 30.0));
    ASSERT_EQ(searchesSent(), 1);
    const QString query = testsupport::wbxmlToXml(received(u"Search"_s).front().body).value_or(QString());
    EXPECT_TRUE(query.contains(u"<Query>bob</Query>"_s)) << query.toStdString();

    // The row shows whole, also after the header is laid out again.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "after a layout" : "as shown");
        if (again) {
            screen->view()->setNeedsLayout();
            window->layoutIfNeeded();
        }
        window->layoutIfNeeded();
        ui::TableView* table = view->resultsTable();
        ASSERT_EQ(table->numberOfRowsInSection(1), 1);
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(ui::IndexPath{1, 0});
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(shownWhole(*cell));
        EXPECT_TRUE(onTop(*window, *cell));
    }
    saveScreenshot(u"compose-stub-directory-suggestion"_s);

    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    ASSERT_TRUE(testsupport::waitUntil([&] { return directoryHas(u"bo@example.com"_s); }, 30.0));
    EXPECT_EQ(searchesSent(), 2);
    const QString second = testsupport::wbxmlToXml(received(u"Search"_s).back().body).value_or(QString());
    EXPECT_TRUE(second.contains(u"<Query>bo</Query>"_s)) << second.toStdString();

    // A tap on the row makes its token and hides the suggestions.
    ui::TableViewCell* cell = view->resultsTable()->cellForRowAtIndexPath(ui::IndexPath{1, 0});
    ASSERT_NE(cell, nullptr);
    uitest::tap(*cell);
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->tokens().size() == 1u; }, 10.0));
    EXPECT_EQ(field->tokens().front()->recipient().emailAddress(), u"bo@example.com"_s);
    EXPECT_FALSE(field->isResultsModeEnabled());
    EXPECT_EQ(searchesSent(), 2);
}

// Return makes a token of the typed text; a Backspace with nothing typed selects the last token and
// a second deletes it; a letter typed over a selected token replaces it. Return in the subject
// moves on to the body.
TEST_F(ComposeStub, ReturnAndBackspaceMakeSelectAndDeleteTokens) {
    const auto screen = present();
    RXTokenField* field = editTo(*screen);
    uitest::typeText(field->editor(), u"ann@example.com"_s);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    ASSERT_EQ(field->tokenTitles(), QStringList{u"ann@example.com"_s});
    EXPECT_FALSE(field->hasNonEmptyText());
    EXPECT_TRUE(drawnAsBubble(*window, *field->tokens().front()));

    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    ASSERT_NE(field->selectedToken(), nullptr);
    EXPECT_EQ(field->selectedToken()->title(), u"ann@example.com"_s);
    saveScreenshot(u"compose-stub-token-selected"_s);
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(field->tokens().empty());
    EXPECT_EQ(field->selectedToken(), nullptr);

    uitest::typeText(field->editor(), u"bo@example.com,"_s);
    ASSERT_EQ(field->tokens().size(), 1u);
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    ASSERT_NE(field->selectedToken(), nullptr);
    uitest::typeText(field->editor(), u"c"_s);
    EXPECT_TRUE(field->tokens().empty());
    QString typed = field->text();
    typed.remove(kRXTokenFieldNothingTyped);
    EXPECT_EQ(typed, u"c"_s);

    uitest::tap(*screen->subjectCell()->textField());
    QLineEdit* subject = screen->subjectCell()->textField()->editor();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == subject; }, 10.0));
    // Ending the To field's editing made a token of the "c".
    EXPECT_EQ(field->tokenTitles(), QStringList{u"c"_s});
    uitest::typeText(subject, u"Plans"_s);
    QTest::keyClick(subject, Qt::Key_Return);
    EXPECT_EQ(shownTitle(*screen), u"Plans"_s);
    QWidget* page = screen->richTextEditor()->webView()->engineView()->focusProxy();
    EXPECT_TRUE(testsupport::waitUntil([&] { return page && page->hasFocus(); }, 10.0));
}

// A subject typed in Hebrew is aligned to the right as its first letter comes and back to the left
// for a Latin one; it is the title either way, shown from its first letter.
TEST_F(ComposeStub, RightToLeftSubjectAlignsRightAndIsTheTitle) {
    for (const uitest::Look& look : {uitest::kScreenLooks[0], uitest::kScreenLooks[2]}) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        const auto screen = present();
        uitest::tap(*screen->subjectCell()->textField());
        QLineEdit* subject = screen->subjectCell()->textField()->editor();
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == subject; }, 10.0));
        const QString hebrew = u"שלום לכולם"_s;
        uitest::typeText(subject, hebrew);
        EXPECT_EQ(screen->subjectCell()->textField()->textAlignment(), ui::TextAlignment::Right);
        EXPECT_EQ(shownTitle(*screen), hebrew);
        saveScreenshot(u"compose-stub-subject-hebrew-"_s + look.name());
        subject->selectAll();
        uitest::typeText(subject, u"Latin"_s);
        EXPECT_EQ(screen->subjectCell()->textField()->textAlignment(), ui::TextAlignment::Left);
        EXPECT_EQ(shownTitle(*screen), u"Latin"_s);
        EXPECT_TRUE(subjectShownFromItsStart(*screen));
        root->dismissViewControllerAnimated(false);
    }
}

// A mail link opens the screen with the link's subject as its title, shown from its first letter;
// Cancel's "Delete Draft" closes it, and the message made for the link is gone from the store even
// when a save of the main context had put it there.
TEST_F(ComposeStub, MailLinkTitleFollowsItsSubjectAndItsMessageGoesOnClose) {
    const auto url = fnd::Url::fromString(u"mailto:ann@example.com?subject=From%20a%20link%20of%20ours"_s);
    ASSERT_TRUE(url);
    auto screen = NewMessageViewController::presentMailToUrlInComposeWindow(*url);
    ASSERT_TRUE(screen);
    ASSERT_NO_FATAL_FAILURE(waitForEditor(*screen));
    EXPECT_EQ(screen->subjectText(), u"From a link of ours"_s);
    EXPECT_EQ(shownTitle(*screen), u"From a link of ours"_s);
    EXPECT_TRUE(subjectShownFromItsStart(*screen));
    saveScreenshot(u"compose-stub-mail-link"_s);
    // Another save of the main context while the screen is open puts the message into the store.
    ASSERT_TRUE(screen->managedObjectContext()->save().ok());
    const store::ManagedObjectID id = screen->message()->objectID();
    ASSERT_FALSE(id.isTemporaryID());
    ASSERT_NE(ManagedObjectContextUtils::createContext()->existingObjectWithID(id), nullptr);

    auto* cancel = dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
    ASSERT_NE(cancel, nullptr);
    uitest::tap(*cancel);
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Delete Draft"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
    screen.reset();
    QCoreApplication::sendPostedEvents();
    const auto context = ManagedObjectContextUtils::createContext();
    fnd::Error error;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        context->reset();
        return context->existingObjectWithID(id, &error) == nullptr;
    }));
}

} // namespace compose_stub_test

namespace compose_stub_test {

// The header in each look (phone, tablet, right to left, largest text): the To row edited with a
// token whose certificate was found (lock) and one still looked up (spinner) under "Validating",
// both bubbles shown whole; then the Cc and Bcc rows opened (the expanded header) once the second
// lookup ended in "Not Encrypted". The subject is shown from its start beside its label each time.
TEST_F(ComposeStub, HeaderLooksWithTokenStatesAndSubtitles) {
    ASSERT_NO_FATAL_FAILURE(encryptOutgoingMail());
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        easstub::reset();
        easstub::enqueue(certificatesReply(u"bob@example.com"_s, {u"bob"_s}, 0));
        easstub::enqueue(certificatesReply(u"carol@example.com"_s, {}, 2.0));
        const auto screen = present();
        uitest::tap(*screen->subjectCell()->textField());
        uitest::typeText(screen->subjectCell()->textField()->editor(),
                         u"Quarterly figures for the whole team, with notes"_s);
        RXTokenField* field = editTo(*screen);
        uitest::typeText(field->editor(), u"bob@example.com,"_s);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return field->tokens().front()->encryptionState() == RXTokenEncryptionStateFound; }, 30.0));
        uitest::typeText(field->editor(), u"carol@example.com,"_s);
        ASSERT_EQ(field->tokens().size(), 2u);
        EXPECT_EQ(field->tokens().back()->encryptionState(), unsigned(RXTokenEncryptionStateLookup));
        EXPECT_EQ(subtitle(*screen), u"Validating"_s);
        for (const auto& token : field->tokens()) {
            EXPECT_TRUE(shownWhole(*token));
            EXPECT_TRUE(onTop(*window, *token));
            EXPECT_TRUE(drawnAsBubble(*window, *token));
        }
        EXPECT_TRUE(subjectShownFromItsStart(*screen));
        saveScreenshot(u"compose-stub-tokens-"_s + look.name());

        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return field->tokens().back()->encryptionState() == RXTokenEncryptionStateMissing; },
            30.0));
        EXPECT_EQ(subtitle(*screen), u"Not Encrypted"_s);
        uitest::tap(*screen->ccBccPreviewTextCell());
        window->layoutIfNeeded();
        EXPECT_TRUE(screen->ccTokenCell()->tokenField()->isEditing());
        EXPECT_TRUE(shownWhole(*screen->ccTokenCell()));
        EXPECT_TRUE(shownWhole(*screen->bccTokenCell()));
        EXPECT_TRUE(screen->toPreviewTextCell()->isVisibleTo(window.get()));
        EXPECT_TRUE(subjectShownFromItsStart(*screen));
        EXPECT_EQ(shownTitle(*screen), u"Quarterly figures for the whole team, with notes"_s);
        saveScreenshot(u"compose-stub-expanded-"_s + look.name());
        root->dismissViewControllerAnimated(false);
    }
}

// The classification markings in each look: the current one checked, those under the minimum
// grey; a tap on another marking and the way back hand it to the caller once.
TEST_F(ComposeStub, ClassificationChooserLooksAndHandsBackTheChoice) {
    const QList<EmailClassification> markings = EmailClassificationsManager::builtInClassifications();
    ASSERT_GE(markings.size(), 3);
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        QList<std::optional<EmailClassification>> handedBack;
        auto chooser = std::make_shared<EmailClassificationsViewController>(
            markings[1], markings[1],
            [&handedBack](const std::optional<EmailClassification>& chosen) { handedBack << chosen; });
        auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        root->presentViewController(navigation, false);
        navigation->pushViewController(chooser, false);
        window->layoutIfNeeded();
        ui::TableView* table = chooser->tableView();
        ASSERT_EQ(table->numberOfRowsInSection(0), markings.size());
        saveScreenshot(u"compose-stub-classification-"_s + look.name());
        // A marking under the minimum cannot be chosen.
        uitest::tap(*table->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
        EXPECT_EQ(chooser->selectedClassification(), markings[1]);
        uitest::tap(*table->cellForRowAtIndexPath(ui::IndexPath{0, 2}));
        EXPECT_EQ(chooser->selectedClassification(), markings[2]);
        navigation->popViewControllerAnimated(false);
        EXPECT_EQ(handedBack, (QList<std::optional<EmailClassification>>{markings[2]}));
        root->dismissViewControllerAnimated(false);
    }
}

} // namespace compose_stub_test

namespace compose_stub_test {

// A reply and a forward quote the prior message cleaned: its script, handlers and script link are
// gone from the editor's page and nothing of them ran; its subject, with markup in it, stands in the
// header block as text.
TEST_F(ComposeStub, RepliesAndForwardsQuoteTheMessageCleanedWithItsHeaderEscaped) {
    const QString subject = u"Plans <b>bold</b> & <i>more</i>"_s;
    const auto context = stack()->managedObjectContext();
    auto original = MessageItem::insertInManagedObjectContext(context);
    original->setItemId(u"received-1"_s);
    original->setSubject(subject);
    original->setDateTimeReceived(fnd::Date::now());
    original->setParentFolder(folder(kInboxId, context));
    original->setExchangeAccount(account(context));
    original->setItemBody(BodyItem::createFromHtml(
        uR"(<p id="said">Original words</p><script>document.title = 'ran';</script>)"
        uR"(<img src="cid:none" onerror="document.title = 'ran'"><a href="javascript:document.title = 'ran'">a link</a>)"_s,
        context));
    ASSERT_TRUE(context->save().ok());

    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "reply");
        const auto screen = forward
                                ? NewMessageViewController::createForForwardOfMessage(
                                      original, false, ManagedObjectContextUtils::createContext(), services())
                                : NewMessageViewController::createForReplyToMessage(
                                      original, ManagedObjectContextUtils::createContext(), services());
        NewMessageViewController::presentInNavigationController(screen, root.get());
        ASSERT_NO_FATAL_FAILURE(waitForEditor(*screen));
        RichTextEditor* editor = screen->richTextEditor();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !editor->priorMessageDivId().isEmpty(); }, 60.0));
        const auto ask = [&](const QString& script) {
            return editor->webView()->stringByEvaluatingJavaScriptFromString(u"String(%1)"_s.arg(script));
        };
        const QString quote = u"document.getElementById('%1')"_s.arg(editor->priorMessageDivId());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return ask(quote + u".innerText.includes('Original words')"_s) == u"true"_s; }, 20.0));
        EXPECT_EQ(ask(quote + u".querySelectorAll('script').length"_s), u"0"_s);
        EXPECT_EQ(ask(quote + u".querySelectorAll('[onerror], [onclick], [onload]').length"_s), u"0"_s);
        EXPECT_EQ(ask(quote + u".querySelectorAll('a[href^=\"javascript\"]').length"_s), u"0"_s);
        EXPECT_NE(ask(u"document.title"_s), u"ran"_s);
        // The subject as text in the header block, its markup not made into elements.
        EXPECT_EQ(ask(u"document.body.innerText.includes(%1)"_s.arg(u"'Plans <b>bold</b> & <i>more</i>'"_s)),
                  u"true"_s);
        EXPECT_EQ(ask(u"Array.from(document.querySelectorAll('b, i')).some(e => e.textContent == 'bold' || "
                      u"e.textContent == 'more')"_s),
                  u"false"_s);
        EXPECT_EQ(shownTitle(*screen),
                  StringMailUtils::stringForSubjectGivenMessageType(subject, forward ? 3 : 1));
        saveScreenshot(forward ? u"compose-stub-forward-quote"_s : u"compose-stub-reply-quote"_s);
        root->dismissViewControllerAnimated(false);
    }
}

} // namespace compose_stub_test

namespace compose_stub_test {

namespace {

// The editor alone in the window, its page loaded, holding `html`.
std::shared_ptr<RichTextEditor> loadedEditor(ui::ViewController& root, bool allowRichText,
                                             const QString& html) {
    auto editor = RichTextEditor::create(QRectF(0, 0, 375, 400), allowRichText, {}, false);
    root.view()->addSubview(editor);
    editor->beginLoadingInitialContent();
    EXPECT_TRUE(testsupport::waitUntil([&] { return editor->isPageLoaded(); }, 60.0));
    editor->appendHtmlContentToEditor(html);
    return editor;
}

QString ask(RichTextEditor& editor, const QString& script) {
    return editor.webView()->stringByEvaluatingJavaScriptFromString(u"String(%1)"_s.arg(script));
}

void selectElement(RichTextEditor& editor, const QString& id) {
    ask(editor, uR"((function () {
        var range = document.createRange();
        range.selectNodeContents(document.getElementById('%1'));
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        return selection.toString();
    })())"_s.arg(id));
}

// The titles of the edit menu a right press in the page shows.
QStringList menuAfterRightPress(RichTextEditor& editor) {
    QWidget* page = editor.webView()->engineView()->focusProxy();
    EXPECT_NE(page, nullptr);
    if (!page)
        return {};
    QTest::mousePress(page, Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseRelease(page, Qt::RightButton, {}, QPoint(40, 40));
    QStringList titles;
    if (QMenu* menu = ui::MenuController::sharedMenuController().visibleMenu()) {
        for (QAction* action : menu->actions())
            titles << action->text();
        menu->hide();
    }
    return titles;
}

} // namespace

// The edit menu of a right press over selected text: the text styles and Highlight only where the
// account may send HTML mail, De-Highlight in place of Highlight over highlighted text; nothing to
// cut or copy without a selection.
TEST_F(ComposeStub, EditMenuFollowsTheHtmlRuleAndTheSelection) {
    for (const bool html : {true, false}) {
        SCOPED_TRACE(html ? "HTML allowed" : "HTML not allowed");
        auto editor = loadedEditor(*root, html, u"<span id=\"words\">Some words</span>"_s);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return ask(*editor, u"document.getElementById('words') !== null"_s) == u"true"_s; }, 20.0));
        ask(*editor, u"window.getSelection().removeAllRanges()"_s);
        EXPECT_EQ(menuAfterRightPress(*editor), (QStringList{u"Paste"_s, u"Select All"_s}));
        selectElement(*editor, u"words"_s);
        const QStringList styles{u"Bold"_s, u"Italic"_s, u"Underline"_s};
        const QStringList basic{u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Select All"_s};
        EXPECT_EQ(menuAfterRightPress(*editor), html ? basic + styles + QStringList{u"Highlight"_s} : basic);
        if (html) {
            editor->highlightSelectedTextBackground();
            selectElement(*editor, u"words"_s);
            EXPECT_EQ(menuAfterRightPress(*editor), basic + styles + QStringList{u"De-Highlight"_s});
        }
        editor->removeFromSuperview();
    }
    // The compose screen's editor takes the account's rule.
    const auto screen = present();
    EXPECT_EQ(screen->richTextEditor()->allowsRichTextControls(),
              account(stack()->managedObjectContext())->allowsHtmlEmail());
}

// Values reach the editor page as JSON literals: quotes, backslashes, a closing script tag and line
// separators arrive as they were. Content ids from mail go into the page only when they are ones,
// so a content id made to end the script's string does nothing.
TEST_F(ComposeStub, EditorValuesAreJsonLiteralsAndContentIdsAreChecked) {
    auto editor = loadedEditor(*root, true, u"<p id=\"start\">start</p>"_s);
    const QString awkward = u"it's \"quoted\" \\ </script><script>document.title='ran'</script> \u2028 end"_s;
    editor->appendHtmlContentToEditor(u"<p id=\"awkward\">"_s + awkward.toHtmlEscaped() + u"</p>"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return ask(*editor, u"document.getElementById('awkward') !== null"_s) == u"true"_s; }, 20.0));
    EXPECT_EQ(ask(*editor, u"document.getElementById('awkward').textContent"_s), awkward);
    EXPECT_NE(ask(*editor, u"document.title"_s), u"ran"_s);

    const struct {
        QString contentId;
        bool valid;
    } ids[] = {
        {u"part1.abc@example.test"_s, true},
        {u"a'b@example.test"_s, true},
        {u"x'); document.title = 'ran'; ('"_s, false},
        {u"<angle@example.test>"_s, false},
        {QString(), false},
        {QString(251, u'a'), false},
    };
    QString pictures;
    std::vector<std::shared_ptr<FileAttachment>> attachments;
    const auto context = stack()->managedObjectContext();
    for (const auto& one : ids) {
        EXPECT_EQ(RichTextEditor::isValidContentId(one.contentId), one.valid) << one.contentId.toStdString();
        pictures += u"<img src=\"cid:"_s + one.contentId.toHtmlEscaped() + u"\">"_s;
        attachments.push_back(FileAttachment::createWithData(QByteArray("GIF89a"), u"p.gif"_s, one.contentId,
                                                             true, u"image/gif"_s, account(context),
                                                             std::nullopt, context));
        ASSERT_TRUE(attachments.back());
    }
    editor->appendHtmlContentToEditor(pictures);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return ask(*editor, u"document.images.length"_s) == QString::number(std::size(ids)); }, 20.0));
    const auto present = editor->inlineAttachmentsPresentInEditorFromSet(attachments);
    QStringList found;
    for (const auto& attachment : present)
        found << attachment->contentId();
    EXPECT_EQ(found, (QStringList{u"part1.abc@example.test"_s, u"a'b@example.test"_s}));
    EXPECT_FALSE(editor->replaceFirstWebKitFakeUrlWithImageContentId(u"x'); document.title = 'ran'; ('"_s));
    EXPECT_NE(ask(*editor, u"document.title"_s), u"ran"_s);
}

} // namespace compose_stub_test

namespace compose_stub_test {

// A stored draft opened again and saved before its editor page has loaded (an autosave firing on a
// loaded machine, "Save Draft"): the save is refused and the stored body stays (it was overwritten
// with the empty body of a page that was not there yet); once the page shows the draft, "Save Draft"
// stores what the page holds.
TEST_F(ComposeStub, DraftSavedBeforeItsPageLoadedKeepsItsBody) {
    const auto context = ManagedObjectContextUtils::createContext();
    DraftWriter::Content content;
    content.subject = u"Kept draft"_s;
    content.bodyHtml = u"<div dir=\"auto\">Stored words</div>"_s;
    content.bodyText = u"Stored words"_s;
    const auto draft = DraftWriter::saveMessageAsDraft(nullptr, account(context), context, content, QString(),
                                                       ComposeRules::TypeNew, DraftWriter::DraftTypeManual);
    ASSERT_TRUE(draft);
    const auto storedBody = [&] { // read in a context of its own: what the store file holds
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored = std::dynamic_pointer_cast<MessageItem>(reader->objectWithID(draft->objectID()));
        return stored && stored->itemBody() ? stored->itemBody()->body() : QString();
    };
    ASSERT_TRUE(storedBody().contains(u"Stored words"_s));

    const auto screen = NewMessageViewController::createForComposeWithMessage(draft, context, services());
    NewMessageViewController::presentInNavigationController(screen, root.get());
    ASSERT_FALSE(screen->richTextEditor()->isPageLoaded());
    screen->draftAutoSaveTimerDidFire();
    EXPECT_FALSE(screen->saveCurrentMessageOfDraftAsType(DraftWriter::DraftTypeManual));
    EXPECT_TRUE(storedBody().contains(u"Stored words"_s)) << storedBody().toStdString();

    waitForEditor(*screen);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->richTextEditor()->editorHTMLContent().contains(u"Stored words"_s); }, 20.0));
    screen->richTextEditor()->webView()->stringByEvaluatingJavaScriptFromString(
        u"document.getElementById('tovrinContentEditor').insertAdjacentText('afterbegin', 'Added ')"_s);
    EXPECT_TRUE(screen->saveCurrentMessageOfDraftAsType(DraftWriter::DraftTypeManual));
    EXPECT_TRUE(storedBody().contains(u"Added <div dir=\"auto\">Stored words"_s))
        << storedBody().toStdString();
}

} // namespace compose_stub_test
