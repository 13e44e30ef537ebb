// The compose screen against the scripted ActiveSync stand-in (tests/peers/eas_stub), offscreen in
// a window and driven with real taps and key presses. The stand-in plays what the real server
// cannot: SOGo answers ResolveRecipients without any certificate, so the certificates behind the
// tokens' states come from the stand-in, made by openssl (tests/peers/openssl/make_pki.sh) and
// checked by the account controller's directory against the test anchors. The directory searches
// are counted on the stand-in's side, one per typing pause.
#include "../compose/ComposeDisplayChecks.h"
#include "../compose/ComposeDriving.h"
#include "../maillist/MailListDriving.h"
#include "../messageview/FileSharingStandIn.h"
#include "ComposeTestServices.h"
#include "ControllerTestSupport.h"
#include "ManagementTestSupport.h"
#include "MessageViewTestServices.h"
#include "OpenSslPki.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "ScopedRestore.h"
#include "ScreenHarness.h"
#include "ServiceFakes.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/shell/ShellServices.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/MessageSecurityServices.h"
#include "mail/OutboxItem.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Url.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "smime/SMimeCertsManager.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentComposeEntries.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/CustomToolbar.h"
#include "ui/compose/DraftWriter.h"
#include "ui/compose/EmailClassificationsViewController.h"
#include "ui/compose/ImagePastedNotificationPayload.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RXTokenFieldView.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/security/RightsTemplateChooserViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/StatusViews.h"
#include "util/StringMailUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryFile>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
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
        ASSERT_NO_FATAL_FAILURE(makeAccount(version));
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
    // The real model's services with an own certificate for every account, and the message
    // screen of an attached mail.
    static ComposeServices services() {
        ComposeServices services = composetest::realModelServices();
        services.hasOwnEncryptionCertificate = [](const TKExchangeAccount&) { return true; };
        // An attached mail opens in the message screen, as the application's composition gives it.
        services.attachedMailScreen =
            [](const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
               const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
            return MessageViewController::createWithDeleteOnCloseMessage(
                message, context, account, testsupport::storeMessageViewServices());
        };
        return services;
    }
    std::shared_ptr<NewMessageViewController> present(ComposeServices given = services()) {
        auto screen = NewMessageViewController::createForComposeNewMessage(
            ManagedObjectContextUtils::createContext(), std::move(given));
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

    // The account's protocol version.
    QString version = u"14.1"_s;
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

// The body is written in the font of the header rows and starts where their labels start (right
// to left: ends where they end), at every text size.
TEST_F(ComposeStub, TheBodyTakesTheRowsFontAndLinesUpWithTheirLabels) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        const auto screen = present();
        RichTextEditor& editor = *screen->richTextEditor();
        const auto page = [&](const QString& script) {
            return editor.webView()->stringByEvaluatingJavaScriptFromString(script);
        };
        page(u"document.getElementById('tovrinContentEditor').textContent = 'Figures for the whole team';"
             u"document.getElementById('placeHolder').style.display = 'none'; 'true';"_s);
        ui::Label& label = *screen->subjectCell()->titleLabel();
        const QRectF labelInEditor = label.convertRectToView(label.bounds(), &editor);
        const double width = editor.bounds().width();
        const double leading = look.rightToLeft ? width - labelInEditor.right() : labelInEditor.left();
        // The page's width is the editor's: its points are the page's pixels.
        ASSERT_EQ(page(u"String(window.innerWidth)"_s), QString::number(int(width)));
        const QString rect =
            page(u"var r = document.getElementById('tovrinContentEditor').getBoundingClientRect();"
                 u"r.left + ' ' + (window.innerWidth - r.right)"_s);
        const QStringList sides = rect.split(u' ');
        ASSERT_EQ(sides.size(), 2) << rect.toStdString();
        EXPECT_NEAR(sides[look.rightToLeft ? 1 : 0].toDouble(), leading, 1.0) << rect.toStdString();
        EXPECT_EQ(page(u"getComputedStyle(document.getElementById('tovrinContentEditor')).fontSize"_s),
                  u"%1px"_s.arg(label.font().pointSize()));
        const QString family =
            page(u"getComputedStyle(document.getElementById('tovrinContentEditor')).fontFamily"_s);
        EXPECT_TRUE(family.startsWith(u"\"%1\""_s.arg(label.font().qfont().families().value(0))))
            << family.toStdString();
        ui::View& header = *screen->headerView();
        ASSERT_TRUE(uitest::waitForPaintedText(
            *window, header.convertRectToView(header.bounds(), nullptr).bottom() + 4));
        saveScreenshot(u"compose-stub-body-"_s + look.name());
        root->dismissViewControllerAnimated(false);
    }
}

// A mail link opens the screen with the link's subject as its title, shown from its first letter;
// Cancel's "Delete Draft" closes it, and the message made for the link is gone from the store even
// when a save of the main context had put it there.
TEST_F(ComposeStub, MailLinkTitleFollowsItsSubjectAndItsMessageGoesOnClose) {
    const auto url = fnd::Url::fromString(u"mailto:ann@example.com?subject=From%20a%20link%20of%20ours"_s);
    ASSERT_TRUE(url);
    auto screen = NewMessageViewController::presentMailToUrlInComposeWindow(*url, services());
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
// lookup ended in "Not Encrypted". The subject is shown from its start beside its label each time,
// its text clear of the label, and the collapsed To row's "and 1 more..." keeps its ellipsis at its
// end right to left too.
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
        EXPECT_TRUE(subjectClearOfItsLabel(*window, *screen));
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
        EXPECT_TRUE(subjectClearOfItsLabel(*window, *screen));
        EXPECT_TRUE(moreEllipsisAtItsEnd(*screen->toPreviewTextCell()));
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
            markings, markings[1], markings[1],
            [&handedBack](const std::optional<EmailClassification>& chosen) { handedBack << chosen; });
        // Pushed on compose's navigation controller, as the screen does it.
        auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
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
        // The header block and the quote in the application's look (the block's own families name
        // the application's face), thin scroll bars.
        for (const QString& part : {u"[id='%1'] > div"_s, u"[id='%1'] > div b"_s, u"[id='%1'] p"_s}) {
            const uitest::PageLook look =
                uitest::pageLook(*editor->webView(), part.arg(editor->priorMessageDivId()));
            ASSERT_TRUE(look.answered) << part.toStdString();
            EXPECT_TRUE(look.applicationFace) << part.toStdString();
            EXPECT_EQ(look.scrollBarWidth, 5);
        }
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

// The titles of the edit menu a right press in the page shows; with a name, a screenshot of the
// window with the menu drawn where it shows.
QStringList menuAfterRightPress(RichTextEditor& editor, const QString& screenshot = QString()) {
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
        if (!screenshot.isEmpty()) {
            QWidget* window = editor.window();
            // The page drawn first: the picture shows what it holds.
            if (auto* shown = dynamic_cast<ui::Window*>(window))
                uitest::waitForWebPages(*shown);
            QImage shot = window->grab().toImage();
            QPainter painter(&shot);
            painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
            painter.end();
            uitest::saveScreenshot(shot, screenshot);
        }
        menu->hide();
    }
    return titles;
}

} // namespace

// The editor's first content is in the page when the editor tells its delegate the page loaded: what
// the delegate reads then (the event editor's notes, compared at Save; compose appends its opening
// text to it) is the whole content, however long.
TEST_F(ComposeStub, TheFirstContentIsInPlaceWhenTheEditorTellsItsPageLoaded) {
    struct Recorder : RichTextEditorDelegate {
        int loads = 0;
        std::optional<RichTextEditor::Content> seen;
        void onInitialContentDidLoadForRichTextEditor(RichTextEditor& editor) override {
            ++loads;
            seen = editor.currentContent();
        }
    };
    QString html;
    for (int line = 0; line < 3000; ++line)
        html += u"<p>Line %1 of the notes.</p>"_s.arg(line);
    html += u"<p>The last line.</p>"_s;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto recorder = std::make_shared<Recorder>();
        auto editor = RichTextEditor::create(QRectF(0, 0, 375, 400), true, recorder, false);
        root->view()->addSubview(editor);
        editor->setContent(html);
        editor->beginLoadingInitialContent();
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->loads > 0; }, 60.0));
        EXPECT_EQ(recorder->loads, 1);
        ASSERT_TRUE(recorder->seen);
        EXPECT_TRUE(recorder->seen->plainText.startsWith(u"Line 0 of the notes."_s));
        EXPECT_TRUE(recorder->seen->plainText.trimmed().endsWith(u"The last line."_s));
        editor->removeFromSuperview();
    }
}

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
        EXPECT_EQ(menuAfterRightPress(*editor,
                                      html ? u"compose-stub-edit-menu"_s : u"compose-stub-edit-menu-plain"_s),
                  html ? basic + styles + QStringList{u"Highlight"_s} : basic);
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

namespace {

// Taps the navigation's back button once the bar shows it, and waits for the pop to end.
void tapBack(ui::NavigationController& navigation, ui::Window& window) {
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window.layoutIfNeeded();
        ui::Button* back = navigation.navigationBar()->backButton();
        return back && back->isVisibleTo(&window) && ui::Animation::runningCount() == 0;
    }));
    const std::size_t depth = navigation.viewControllers().size();
    uitest::tap(*navigation.navigationBar()->backButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return navigation.viewControllers().size() < depth && ui::Animation::runningCount() == 0; }));
    window.layoutIfNeeded();
}

// The screen pushed over the compose screen, once its push has ended.
template <typename Screen> Screen* pushedOver(NewMessageViewController& screen, ui::Window& window) {
    Screen* pushed = nullptr;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        window.layoutIfNeeded();
        ui::NavigationController* navigation = screen.navigationController();
        pushed = navigation ? dynamic_cast<Screen*>(navigation->topViewController()) : nullptr;
        return pushed && ui::Animation::runningCount() == 0;
    }));
    window.layoutIfNeeded();
    return pushed;
}

} // namespace

// The priority button's sheet lists High, Normal and Low in that order; each choice is the screen's
// priority and the button's artwork for it.
TEST_F(ComposeStub, PrioritySheetSetsThePriorityAndItsArtwork) {
    const auto screen = present();
    EXPECT_EQ(screen->mailPriority(), 1u);
    ui::Button* button = screen->priorityButton();
    ASSERT_TRUE(button->isVisibleTo(window.get()));
    const struct {
        QString choice;
        unsigned priority;
        const char16_t* image;
    } choices[] = {{u"Low"_s, 0, u"ico_priority_low"},
                   {u"High"_s, 2, u"ico_priority_high"},
                   {u"Normal"_s, 1, u"ico_priority"}};
    for (const auto& one : choices) {
        SCOPED_TRACE(one.choice.toStdString());
        uitest::tap(*button);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        EXPECT_EQ(maillist_driving::sheetTitles(*window), (QStringList{u"High"_s, u"Normal"_s, u"Low"_s}));
        if (one.priority == 0)
            saveScreenshot(u"compose-stub-priority-sheet"_s);
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, one.choice));
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->mailPriority() == one.priority; }));
        const ui::Image expected = ui::Image::imageNamed(QString::fromUtf16(one.image));
        EXPECT_FALSE(expected.isNull());
        EXPECT_TRUE(button->imageForState(ui::ControlStateNormal) == expected);
    }
}

// Management policies come only from the management library: the fake one here, in a process of
// its own per case (once loaded the library stays). Classification markings and rights management
// are on; the account has two rights-management templates.
class ComposeManagedStub : public ComposeStub {
protected:
    void SetUp() override {
        bundle.install();
        bundle.setData(QJsonObject{
            {u"policies"_s, QJsonObject{{u"EmailClassification"_s, u"YES"_s}, {u"IRM"_s, u"YES"_s}}}});
        ComposeStub::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(EmailClassificationsManager::isEmailClassificationEnabled());
        const auto context = stack()->managedObjectContext();
        QList<std::shared_ptr<RightsMgmtTemplate>> templates;
        for (const auto& [id, name] :
             {std::pair{u"t-1", u"Do Not Forward"}, std::pair{u"t-2", u"Confidential"}}) {
            auto one = std::make_shared<RightsMgmtTemplate>();
            one->templateID = QString::fromUtf16(id);
            one->templateName = QString::fromUtf16(name);
            one->templateDescription = u"About "_s + one->templateName;
            templates.append(one);
        }
        RightsManagementTemplate::createFromActiveSyncTemplates(templates, context, account(context));
        ASSERT_TRUE(context->save().ok());
        markings = EmailClassificationsManager::sharedInstance().emailClassifications();
        ASSERT_GE(markings.size(), 3);
    }
    // A received message of the Inbox carrying the marking's header.
    std::shared_ptr<MessageItem> receivedWithMarking(const EmailClassification& marking) {
        const auto context = stack()->managedObjectContext();
        auto received = MessageItem::insertInManagedObjectContext(context);
        received->setItemId(u"marked-1"_s);
        received->setSubject(u"Marked"_s);
        received->setDateTimeReceived(fnd::Date::now());
        received->setParentFolder(folder(kInboxId, context));
        received->setExchangeAccount(account(context));
        received->setEmailClassification(marking.header);
        received->setFrom(MessageEmailAddress::createWithContext(context, u"bob@example.com"_s, u"Bob"_s));
        EXPECT_TRUE(context->save().ok());
        return received;
    }
    void show(const std::shared_ptr<NewMessageViewController>& screen) {
        NewMessageViewController::presentInNavigationController(screen, root.get());
        waitForEditor(*screen);
    }

    mgmttest::ManagementBundle bundle;
    QList<EmailClassification> markings;
};

// The header's classification row: a reply to a message marked with the second marking starts with
// it and makes it the minimum (the first cannot be chosen); a tap on the row opens the markings, a
// tap on the third and the back button make it the screen's marking, shown in the row. A new
// message has no minimum. A meeting cancellation's row is grey and does not open the markings.
TEST_F(ComposeManagedStub, ClassificationRowOpensTheMarkingsAndShowsTheChoice) {
    const auto received = receivedWithMarking(markings[1]);
    const struct {
        const char* name;
        std::function<std::shared_ptr<NewMessageViewController>()> make;
        std::optional<EmailClassification> first;
        bool firstChoosable;
    } cases[] = {
        {"reply to a marked message",
         [&] {
             return NewMessageViewController::createForReplyToMessage(
                 received, ManagedObjectContextUtils::createContext(), services());
         },
         markings[1], false},
        {"new message",
         [&] {
             return NewMessageViewController::createForComposeNewMessage(
                 ManagedObjectContextUtils::createContext(), services());
         },
         EmailClassificationsManager::sharedInstance().defaultClassification(), true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const auto screen = one.make();
        show(screen);
        Value1RowView* row = screen->classificationView();
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(shownWhole(*row));
        EXPECT_EQ(screen->emailClassification(), one.first);
        EXPECT_EQ(row->detailTextLabel()->text(), one.first ? one.first->name : QString());
        if (one.firstChoosable)
            saveScreenshot(u"compose-stub-classification-row"_s);
        uitest::tap(*row);
        auto* chooser = pushedOver<EmailClassificationsViewController>(*screen, *window);
        ASSERT_NE(chooser, nullptr);
        ui::TableView* table = chooser->tableView();
        uitest::tap(*table->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
        EXPECT_EQ(chooser->selectedClassification(),
                  one.firstChoosable ? std::optional(markings[0]) : one.first);
        uitest::tap(*table->cellForRowAtIndexPath(ui::IndexPath{0, 2}));
        ASSERT_NO_FATAL_FAILURE(tapBack(*screen->navigationController(), *window));
        EXPECT_EQ(screen->emailClassification(), markings[2]);
        EXPECT_EQ(row->detailTextLabel()->text(), markings[2].name);
        root->dismissViewControllerAnimated(false);
    }

    const auto context = ManagedObjectContextUtils::createContext();
    auto cancellation = MessageItem::insertInManagedObjectContext(context);
    cancellation->setExchangeAccount(
        TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
    cancellation->setSubject(u"Canceled: Weekly"_s);
    cancellation->setMeetingResponseTypeValue(NewMessageViewController::kMeetingCancellationResponseType);
    const auto screen =
        NewMessageViewController::createForComposeWithMessage(cancellation, context, services());
    show(screen);
    Value1RowView* row = screen->classificationView();
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->detailTextLabel()->textColor(), ColorUtils::AppPrimaryActionColor());
    uitest::tap(*row);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->navigationController()->topViewController(), screen.get());
}

// The rights-management template button (on the phone in the subject's keyboard toolbar, on the
// tablet in the subject row): it opens the account's templates (pushed on the phone, in a popover
// on the tablet); "Confidential" chosen (and the back button on the phone) show the restriction
// strip with its name and the locked button; "None" hides the strip again. In each look, with the
// screenshots of the chooser and of the strip. A calendar forward has no template button.
TEST_F(ComposeManagedStub, TemplateButtonChoosesTheRestrictionAndItsStrip) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        const bool tablet = look.idiom == ui::UserInterfaceIdiom::Pad;
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        const auto screen = present();
        ASSERT_TRUE(screen->shouldShowIRMToolbar());
        ui::Button* button = screen->irmButton();
        // On the phone the button rides on the subject's keyboard toolbar; elsewhere it is in the
        // subject row.
        const auto showButton = [&] {
            if (!tablet)
                uitest::tap(*screen->subjectCell()->textField());
            return testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                return button->isVisibleTo(window.get()) && ui::Animation::runningCount() == 0;
            });
        };
        ASSERT_TRUE(showButton());
        EXPECT_FALSE(screen->irmIndicatorView()->isVisibleTo(window.get()));
        const ui::Image unlocked = button->imageForState(ui::ControlStateNormal);
        for (const auto& [choice, id, strip] :
             {std::tuple{u"Confidential"_s, u"t-2"_s, true}, std::tuple{u"None"_s, u"0"_s, false}}) {
            SCOPED_TRACE(choice.toStdString());
            uitest::tap(*button);
            RightsTemplateChooserViewController* chooser = nullptr;
            if (tablet) {
                // In a popover from the button, which a chosen row closes.
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    ui::PopoverController* popover = screen->rightsTemplateChooserPopoverController();
                    auto* navigation =
                        popover
                            ? dynamic_cast<ui::NavigationController*>(popover->contentViewController().get())
                            : nullptr;
                    chooser = navigation ? dynamic_cast<RightsTemplateChooserViewController*>(
                                               navigation->topViewController())
                                         : nullptr;
                    return chooser && popover->isPopoverVisible() && ui::Animation::runningCount() == 0;
                }));
                window->layoutIfNeeded();
            } else {
                chooser = pushedOver<RightsTemplateChooserViewController>(*screen, *window);
            }
            ASSERT_NE(chooser, nullptr);
            ui::TableView* table = chooser->tableView();
            ASSERT_EQ(table->numberOfRowsInSection(0), 3);
            qsizetype chosen = -1;
            for (qsizetype i = 0; i < 3; ++i)
                if (table->cellForRowAtIndexPath({0, i})->textLabel()->text() == choice)
                    chosen = i;
            ASSERT_GE(chosen, 0);
            if (tablet && strip)
                saveScreenshot(u"compose-stub-template-chooser-"_s + look.name());
            uitest::tap(*table->cellForRowAtIndexPath({0, chosen}));
            if (tablet) {
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    return !screen->rightsTemplateChooserPopoverController() &&
                           ui::Animation::runningCount() == 0;
                }));
                window->layoutIfNeeded();
            } else {
                if (strip)
                    saveScreenshot(u"compose-stub-template-chooser-"_s + look.name());
                ASSERT_NO_FATAL_FAILURE(tapBack(*screen->navigationController(), *window));
            }
            EXPECT_EQ(screen->rightsManagementTemplateID(), id);
            EXPECT_EQ(screen->irmIndicatorView()->isVisibleTo(window.get()), strip);
            if (strip) {
                EXPECT_TRUE(shownWhole(*screen->irmIndicatorView()));
                EXPECT_FALSE(button->imageForState(ui::ControlStateNormal) == unlocked);
                saveScreenshot(u"compose-stub-template-strip-"_s + look.name());
            } else {
                EXPECT_TRUE(button->imageForState(ui::ControlStateNormal) == unlocked);
            }
            ASSERT_TRUE(showButton());
        }
        root->dismissViewControllerAnimated(false);
    }

    const auto context = ManagedObjectContextUtils::createContext();
    auto calendarForward = MessageItem::insertInManagedObjectContext(context);
    calendarForward->setExchangeAccount(
        TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
    calendarForward->setMeetingResponseTypeValue(NewMessageViewController::kCalendarForwardResponseType);
    const auto screen =
        NewMessageViewController::createForComposeWithMessage(calendarForward, context, services());
    EXPECT_FALSE(screen->shouldShowIRMToolbar());
    EXPECT_EQ(screen->richTextEditorToolbar(), nullptr);
}

} // namespace compose_stub_test

namespace compose_stub_test {

namespace {

// The text parts of a MIME message, decoded, read by python3's email package.
QString textOfMessage(const QByteArray& mime) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(mime);
    file.flush();
    const auto run = testsupport::runProgram(
        {u"/usr/bin/python3"_s, u"-c"_s,
         u"import email, sys\n"
         u"m = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
         u"sys.stdout.write(''.join(p.get_payload(decode=True).decode('utf-8', 'replace') for p in m.walk()"
         u" if p.get_content_maintype() == 'text'))\n"_s,
         file.fileName()});
    EXPECT_TRUE(run && run->exitCode == 0);
    return run ? QString::fromUtf8(run->output) : QString();
}

} // namespace

// Encrypted mail from the compose screen, on the scripted stand-in: the real server sends no
// certificates in ResolveRecipients, so bob's (made by openssl) comes from the stand-in with the
// lookup of his token. At 12.1 the SendMail request's body is the message itself: an S/MIME
// enveloped message that `openssl cms -decrypt` opens with bob's key and with alice's own (the
// sender's copy), holding the typed text, which the request does not show in the clear.
// The outbox sends through the stand-in; at 12.1 a SendMail request's body is the message itself.
class ComposeSendingStub : public ComposeStub {
protected:
    ComposeSendingStub() { version = u"12.1"_s; }
    void SetUp() override {
        ComposeStub::SetUp();
        if (HasFatalFailure())
            return;
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        SendMailService::sharedInstance()->startSendMailProcessing();
    }
    void TearDown() override {
        SendMailService::resetSharedInstanceForTesting();
        ComposeStub::TearDown();
    }
};

class ComposeEncryptStub : public ComposeSendingStub {
protected:
    void SetUp() override {
        ComposeSendingStub::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(encryptOutgoingMail());
        const auto context = stack()->managedObjectContext();
        account(context)->setPrimarySMTPAddress(u"alice@example.com"_s);
        ASSERT_TRUE(context->save().ok());
        SMimeCertsManager::setCertData(opensslpeer::read(u"alice.p12"_s), SMimeOperationEncryption,
                                       u"alice@example.com"_s, u"secret"_s, u"encrypt"_s);
        installMessageSecurityServices();
    }
    void TearDown() override {
        ComposeSendingStub::TearDown();
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
    }
};

TEST_F(ComposeEncryptStub, EncryptedMailOpensWithBobsKeyAndAlicesOwn) {
    easstub::enqueue(certificatesReply(u"bob@example.com"_s, {u"bob"_s}, 0));
    easstub::enqueue(controllertestsupport::httpReply(u"SendMail"_s, 200));
    // The account's own certificate as the screen finds it; no autosave ticks among the keys.
    ComposeServices standard = composetest::realModelServices();
    standard.drafts.autoSaveTimerDidFire = [](NewMessageViewController&) {};
    const auto screen = NewMessageViewController::createForComposeNewMessage(
        ManagedObjectContextUtils::createContext(), standard);
    NewMessageViewController::presentInNavigationController(screen, root.get());
    waitForEditor(*screen);
    ASSERT_TRUE(screen->encryptionEnabledForCurrentMessage());
    RXTokenField* field = editTo(*screen);
    uitest::typeText(field->editor(), u"bob@example.com,"_s);
    ASSERT_EQ(field->tokens().size(), 1u);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return field->tokens().front()->encryptionState() == RXTokenEncryptionStateFound; }, 30.0));
    EXPECT_EQ(subtitle(*screen), u"Encrypted"_s);
    uitest::tap(*screen->subjectCell()->textField());
    uitest::typeText(screen->subjectCell()->textField()->editor(), u"Sealed"_s);
    const QString typed = u"Only bob reads this"_s;
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, typed));
    auto* send = dynamic_cast<ui::Button*>(screen->sendBarButtonItem()->barView().get());
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(sendEnabled(*screen));
    uitest::tap(*send);

    ASSERT_TRUE(testsupport::waitUntil([&] { return !received(u"SendMail"_s).empty(); }, 60.0));
    const QByteArray sent = received(u"SendMail"_s).front().body;
    EXPECT_TRUE(sent.contains("application/pkcs7-mime") || sent.contains("application/x-pkcs7-mime"))
        << sent.left(1500).toStdString();
    EXPECT_FALSE(sent.contains(typed.toUtf8()));
    EXPECT_FALSE(sent.contains(typed.toUtf8().toBase64()));
    for (const QString& reader : {u"bob"_s, u"alice"_s}) {
        SCOPED_TRACE(reader.toStdString());
        const auto opened = opensslpeer::openssl(
            {u"cms"_s, u"-decrypt"_s, u"-recip"_s, reader + u".pem"_s, u"-inkey"_s, reader + u".key"_s},
            sent);
        ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
        EXPECT_TRUE(textOfMessage(opened.out).contains(typed)) << opened.out.left(2000).toStdString();
    }
    EXPECT_TRUE(sent.contains("Subject: Sealed")) << sent.left(1500).toStdString();
}

} // namespace compose_stub_test

namespace compose_stub_test {

// Contacts attached as vCards through the shell's entry: two contacts make a new message titled
// "Contacts" with both cards in its list (each the contact's card, read back by python3's
// vobject), one contact a message with the contact's name; Cancel's "Delete Draft" takes the
// message made for the screen out of the store.
TEST_F(ComposeStub, ContactsAttachedAsVCardsOpenANewMessage) {
    const auto context = stack()->managedObjectContext();
    std::vector<store::ManagedObjectID> ids;
    for (const auto& [first, last] : {std::pair{u"Ann"_s, u"Lee"_s}, std::pair{u"Ben"_s, u"Ray"_s}}) {
        auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
        contact->setExchangeAccount(account(context));
        contact->setFirstName(first);
        contact->setLastName(last);
        contact->setEmail1Address(first.toLower() + u"@example.com"_s);
        ASSERT_TRUE(context->save().ok());
        ids.push_back(contact->objectID());
    }
    ShellServices shell;
    composition::installComposeShellServices(shell, composetest::realModelServicesShared());
    ASSERT_TRUE(shell.presentMessageWithContacts);
    const struct {
        std::vector<store::ManagedObjectID> contacts;
        QString subject;
        QStringList cards;
    } cases[] = {
        {ids, u"Contacts"_s, {u"Ann Lee.vcf"_s, u"Ben Ray.vcf"_s}},
        {{ids[1]}, u"Ben Ray"_s, {u"Ben Ray.vcf"_s}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.subject.toStdString());
        shell.presentMessageWithContacts(one.contacts);
        NewMessageViewController* screen = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* navigation = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
            screen = navigation ? dynamic_cast<NewMessageViewController*>(navigation->topViewController())
                                : nullptr;
            return screen != nullptr;
        }));
        ASSERT_NO_FATAL_FAILURE(waitForEditor(*screen));
        EXPECT_EQ(screen->subjectText(), one.subject);
        EXPECT_EQ(shownTitle(*screen), one.subject);
        QStringList listed;
        for (const auto& attachment : screen->localMessageAttachments()) {
            listed << attachment->displayName();
            const QString name = attachment->displayName().chopped(4);
            const auto read = testsupport::runProgram(
                {u"/usr/bin/python3"_s, u"-c"_s,
                 u"import sys, vobject\nprint(vobject.readOne(open(sys.argv[1], encoding='utf-8').read()).fn.value)"_s,
                 attachment->absoluteFilePath()});
            ASSERT_TRUE(read && read->exitCode == 0) << (read ? read->errors.toStdString() : "");
            EXPECT_EQ(QString::fromUtf8(read->output).trimmed(), name);
        }
        EXPECT_EQ(listed, one.cards);
        saveScreenshot(u"compose-stub-vcards-"_s + QString::number(one.cards.size()));
        const store::ManagedObjectID message = screen->message()->objectID();
        ASSERT_TRUE(context->save().ok());

        auto* cancel =
            dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
        ASSERT_NE(cancel, nullptr);
        uitest::tap(*cancel);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Delete Draft"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
        QCoreApplication::sendPostedEvents();
        const auto fresh = ManagedObjectContextUtils::createContext();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            fresh->reset();
            return fresh->existingObjectWithID(message) == nullptr;
        }));
    }
}

} // namespace compose_stub_test

namespace compose_stub_test {

namespace {

QByteArray attachedMail(const QString& subject) {
    return (u"From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: "_s + subject +
            u"\r\nDate: Sat, 19 Dec 2026 10:00:00 +0000\r\nMessage-ID: <attached-1@example.com>\r\n"
            u"MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Words of the attached mail</p>\r\n"_s)
        .toUtf8();
}

} // namespace

// Tapping the attachment rows: an attached mail opens in the message screen (deleted from the store
// when that screen closes), a document in the screen's preview (a recording stand-in for the
// attachments area's), and a mail file that cannot be read says so ("Error").
TEST_F(ComposeStub, AttachmentRowsOpenTheAttachedMailAndThePreview) {
    ComposeServices given = services();
    std::vector<QString> previewed;
    // The stand-in opens the screen it makes as the attachments area does on the phone: pushed.
    given.attachmentPreview = [&previewed](NewMessageViewController& from,
                                           const std::shared_ptr<FileAttachment>& attachment) {
        previewed.push_back(attachment->displayName());
        auto shown = std::make_shared<ui::ViewController>();
        shown->navigationItem().setTitle(attachment->displayName());
        from.navigationController()->pushViewController(shown, true);
        return std::static_pointer_cast<ui::ViewController>(shown);
    };
    const auto screen = present(given);
    const auto context = screen->managedObjectContext();
    const auto owner = screen->account();
    static const char raw[] = "\xff\xfe not a mail \x00\x01";
    const QByteArray garbage(raw, sizeof raw - 1);
    for (const auto& [name, bytes, type] :
         {std::tuple{u"Note.eml"_s, attachedMail(u"Attached note"_s), u"message/rfc822"_s},
          std::tuple{u"Report.pdf"_s, QByteArray("%PDF-1.4 stand-in"), u"application/pdf"_s},
          std::tuple{u"Broken.eml"_s, garbage, u"message/rfc822"_s}})
        screen->appendLocalMessageAttachment(FileAttachment::createWithData(
            bytes, name, QString(), false, type, owner, std::nullopt, context));
    window->layoutIfNeeded();
    ComposeAttachmentList* list = nullptr;
    for (const auto& view : screen->headerView()->subviews())
        if (auto* found = dynamic_cast<ComposeAttachmentList*>(view.get()))
            list = found;
    ASSERT_NE(list, nullptr);
    ui::TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
    window->layoutIfNeeded();
    ASSERT_EQ(table->numberOfSections(), 4);
    const auto rowOf = [&](const QString& name) -> ui::TableViewCell* {
        for (qsizetype section = 1; section < table->numberOfSections(); ++section)
            if (auto* cell = table->cellForRowAtIndexPath({section, 0});
                cell && cell->textLabel()->text() == name)
                return cell;
        return nullptr;
    };

    ASSERT_NE(rowOf(u"Note.eml"_s), nullptr);
    uitest::tap(*rowOf(u"Note.eml"_s));
    auto* mail = pushedOver<MessageViewController>(*screen, *window);
    ASSERT_NE(mail, nullptr);
    ASSERT_TRUE(mail->message());
    EXPECT_EQ(mail->message()->subject(), u"Attached note"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return mail->bodyWebView()->plainText().contains(u"Words of the attached mail"_s); }, 30.0));
    const store::ManagedObjectID parsed = mail->message()->objectID();
    saveScreenshot(u"compose-stub-attached-mail"_s);
    // The message screen gives the screen below it an empty back item (no artwork here): popped
    // as the back button would.
    screen->navigationController()->popViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents();
    const auto fresh = ManagedObjectContextUtils::createContext();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        fresh->reset();
        return fresh->existingObjectWithID(parsed) == nullptr;
    })) << "the parsed mail is deleted with its screen";

    uitest::tap(*rowOf(u"Report.pdf"_s));
    auto* preview = pushedOver<ui::ViewController>(*screen, *window);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->navigationItem().title(), u"Report.pdf"_s);
    EXPECT_EQ(previewed, std::vector<QString>{u"Report.pdf"_s});
    screen->navigationController()->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    uitest::tap(*rowOf(u"Broken.eml"_s));
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        ui::ViewController* top = root.get();
        while (top->presentedViewController())
            top = top->presentedViewController();
        alert = dynamic_cast<ui::AlertController*>(top);
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->title(), u"Error"_s);
    EXPECT_EQ(alert->message(), u"Teku Mail could not open this attachment."_s);
    EXPECT_EQ(previewed.size(), 1u);
}

// Each attachment row shows the picture's thumbnail or the file type's icon and the attachment rows'
// delete button (the cross of "ico_m_x", named "Remove"), in every look; the cross takes the
// attachment out of the list.
TEST_F(ComposeStub, AttachmentRowsShowTheFilesIconAndTheDeleteCross) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp set(look);
        window->setFrame(QRectF(QPointF(0, 0), look.screenSize()));
        const auto screen = present();
        const auto context = screen->managedObjectContext();
        const auto owner = screen->account();
        QByteArray png;
        {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(30, 120, 200));
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        for (const auto& [name, bytes, type] :
             {std::tuple{u"Report.pdf"_s, QByteArray("%PDF-1.4 stand-in"), u"application/pdf"_s},
              std::tuple{u"Notes.txt"_s, QByteArray("plain words"), u"text/plain"_s},
              std::tuple{u"Photo.png"_s, png, u"image/png"_s}})
            screen->appendLocalMessageAttachment(FileAttachment::createWithData(
                bytes, name, QString(), false, type, owner, std::nullopt, context));
        window->layoutIfNeeded();
        ComposeAttachmentList* list = nullptr;
        for (const auto& view : screen->headerView()->subviews())
            if (auto* found = dynamic_cast<ComposeAttachmentList*>(view.get()))
                list = found;
        ASSERT_NE(list, nullptr);
        ui::TableView* table = list->tableView();
        uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
        window->layoutIfNeeded();
        ASSERT_EQ(table->numberOfSections(), 4);
        const ui::Image cross = ui::Image::imageNamed(u"ico_m_x"_s);
        for (qsizetype section = 1; section < table->numberOfSections(); ++section) {
            ui::TableViewCell* row = table->cellForRowAtIndexPath({section, 0});
            ASSERT_NE(row, nullptr);
            const auto attachment = list->attachmentAtIndexPath({section, 0});
            ASSERT_TRUE(attachment);
            SCOPED_TRACE(attachment->displayName().toStdString());
            const QByteArray thumbnail = attachment->thumbNailImageData();
            const ui::Image expected =
                thumbnail.isEmpty()
                    ? ImageUtils::imageForFileWithExtension(attachment->displayName().section(u'.', -1))
                    : ui::Image::imageWithData(thumbnail);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(row->imageView()->image().qimage(), expected.qimage());
            EXPECT_TRUE(row->imageView()->isVisibleTo(window.get()));
            auto* remove = dynamic_cast<ui::Button*>(row->accessoryView().get());
            ASSERT_NE(remove, nullptr);
            EXPECT_EQ(remove->currentImage().qimage(), cross.qimage());
            EXPECT_TRUE(remove->currentTitle().isEmpty());
            EXPECT_EQ(remove->accessibilityLabel(), u"Remove"_s);
        }
        saveScreenshot(u"compose-stub-attachment-rows-"_s + look.name());
        ASSERT_TRUE(uitest::activate(*window, u"composeAttachmentRemove:Notes.txt"_s));
        ASSERT_EQ(list->shownAttachments().size(), 2u);
        for (const auto& attachment : list->shownAttachments())
            EXPECT_NE(attachment->displayName(), u"Notes.txt"_s);
        root->dismissViewControllerAnimated(false);
    }
}

// The attachment button's sheet offers the file-sharing app and the earlier mail's attachments
// when they are there (recording stand-ins for the attachments area's). "From Mail Attachments"
// shows the chooser, whose answer joins the list; "Attach from Ombrel" keeps the caret's place, and
// the links the app returns go there (none: nothing changes).
TEST_F(ComposeStub, MailAttachmentsAndFileSharingLinksFromTheAttachmentSheet) {
    const auto context = stack()->managedObjectContext();
    const auto earlier =
        FileAttachment::createWithData("earlier bytes", u"Earlier.pdf"_s, QString(), false,
                                       u"application/pdf"_s, account(context), std::nullopt, context);
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(context->save().ok());
    ComposeServices given = services();
    ComposeServices::ChosenAttachments answer;
    QString askedAccount;
    given.mailAttachmentsChooser = [&](const QString& accountId, ComposeServices::ChosenAttachments chosen) {
        askedAccount = accountId;
        answer = std::move(chosen);
        auto chooser = std::make_shared<ui::ViewController>();
        chooser->navigationItem().setTitle(u"Attachments"_s);
        return chooser;
    };
    std::function<void(const QString&)> returned;
    given.fileSharingLinks = [&](NewMessageViewController&, std::function<void(const QString&)> links) {
        returned = std::move(links);
    };
    const auto screen = present(given);
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, u"Links follow:"_s));

    uitest::tap(*screen->attachmentButton());
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    EXPECT_EQ(maillist_driving::sheetTitles(*window),
              (QStringList{u"Attach from Ombrel"_s, u"From Mail Attachments"_s, u"Attach Existing Photo"_s,
                           u"Attach Last Photo Taken"_s}));
    saveScreenshot(u"compose-stub-attachment-sheet"_s);
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"From Mail Attachments"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer != nullptr; }));
    EXPECT_EQ(askedAccount, accountId);
    ui::NavigationController* navigation = screen->navigationController();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        return shown && shown->topViewController() &&
               shown->topViewController()->navigationItem().title() == u"Attachments"_s &&
               ui::Animation::runningCount() == 0;
    }));
    window->layoutIfNeeded();
    saveScreenshot(u"compose-stub-mail-attachments-chooser"_s);
    answer({earlier});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    ASSERT_EQ(screen->localMessageAttachments().size(), 1u);
    EXPECT_EQ(screen->localMessageAttachments().front()->objectID(), earlier->objectID());
    EXPECT_EQ(screen->localMessageAttachments().front()->managedObjectContext(),
              screen->managedObjectContext());

    RichTextEditor* editor = screen->richTextEditor();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0 && screen->attachmentButton()->isVisibleTo(window.get());
    }));
    uitest::tap(*screen->attachmentButton());
    ASSERT_TRUE(maillist_driving::waitForSheet(*window));
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Attach from Ombrel"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return returned != nullptr; }));
    // Meanwhile the caret went to the start of the body.
    editor->webView()->stringByEvaluatingJavaScriptFromString(uR"((function () {
            var range = document.createRange();
            range.setStart(document.getElementById('tovrinContentEditor'), 0);
            range.collapse(true);
            window.getSelection().removeAllRanges();
            window.getSelection().addRange(range);
        })())"_s);
    const QString before = editor->editorHTMLContent();
    returned(QString());
    EXPECT_EQ(editor->editorHTMLContent(), before);
    returned(u"<a href=\"https://share.example.com/f/1\">Plan.pdf</a><br>"_s);
    const auto text = [&] {
        return editor->webView()->stringByEvaluatingJavaScriptFromString(
            u"document.getElementById('tovrinContentEditor').innerText"_s);
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return text().contains(u"Plan.pdf"_s); }))
        << text().toStdString();
    EXPECT_LT(text().indexOf(u"Links follow:"_s), text().indexOf(u"Plan.pdf"_s)) << text().toStdString();
    EXPECT_TRUE(editor->editorHTMLContent().contains(u"href=\"https://share.example.com/f/1\""_s));
}

// The attachment sheet's two entries as the attachments area fills them. "From Mail Attachments"
// opens the attachments browser in picker mode over the account's earlier attachments: Select, a
// tap on a row and Attach put that file into the message, and the browser closes. "Attach from
// Ombrel" sends the file-sharing request; the python3 stand-in of the file-sharing application
// answers, and its links go into the body at the caret, names holding markup escaped.
TEST_F(ComposeStub, AttachmentsAreaFillsTheMailAttachmentsAndFileSharingEntries) {
    const auto context = stack()->managedObjectContext();
    auto earlierMail = MessageItem::insertInManagedObjectContext(context);
    earlierMail->setItemId(u"earlier-1"_s);
    earlierMail->setSubject(u"Earlier figures"_s);
    earlierMail->setDateTimeReceived(fnd::Date::now());
    earlierMail->setParentFolder(folder(kInboxId, context));
    earlierMail->setExchangeAccount(account(context));
    const auto earlier =
        FileAttachment::createWithData("earlier bytes", u"Figures.pdf"_s, QString(), false,
                                       u"application/pdf"_s, account(context), std::nullopt, context);
    ASSERT_TRUE(earlier);
    earlier->setDateTimeReceived(fnd::Date::now());
    earlierMail->addFileAttachmentsObject(earlier);
    ASSERT_TRUE(context->save().ok());
    ComposeServices given = services();
    AttachmentComposeEntries::install(given, testsupport::storeAttachmentServices());
    const auto screen = present(given);
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, u"Links follow:"_s));

    uitest::tap(*screen->attachmentButton());
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"From Mail Attachments"_s));
    ui::NavigationController* navigation = screen->navigationController();
    FileAttachmentTableViewController* browser = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        browser =
            shown ? dynamic_cast<FileAttachmentTableViewController*>(shown->topViewController()) : nullptr;
        return browser && ui::Animation::runningCount() == 0;
    }));
    window->layoutIfNeeded();
    EXPECT_EQ(browser->disposition(), unsigned(FileAttachmentTableViewController::Picker));
    ASSERT_EQ(browser->tableView()->numberOfRowsInSection(0), 1);
    window->layoutIfNeeded();
    uitest::tap(*browser->navigationItem().rightBarButtonItem()->barView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->editToolbarController().editMode(); }));
    window->layoutIfNeeded();
    uitest::tap(*browser->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return browser->multiSelectController().selectedCount() == 1; }));
    // Picker mode: Attach alone, no Save Offline.
    EXPECT_EQ(browser->toolbarItems().size(), 2u);
    saveScreenshot(u"compose-attachments-browser-picker"_s);
    const auto attach = browser->editToolbarController().attachButton();
    ASSERT_TRUE(attach->isEnabled());
    window->layoutIfNeeded();
    uitest::tap(*attach->barView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    ASSERT_EQ(screen->localMessageAttachments().size(), 1u);
    EXPECT_EQ(screen->localMessageAttachments().front()->objectID(), earlier->objectID());

    filesharingstandin::StandInDesktop desktop(QStringLiteral(VESQUOR_FILE_SHARING_STANDIN_SCRIPT));
    desktop.kind = u"hostile"_s;
    // The manager's request, for this case only (the desktop's answer reaches the shell's
    // file-sharing hook as the application's composition fills it).
    struct ActiveRequestEnds {
        ~ActiveRequestEnds() { OmbrelManager::setActiveInstance(nullptr); }
    } activeRequestEnds;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0 && screen->attachmentButton()->isVisibleTo(window.get());
    }));
    uitest::tap(*screen->attachmentButton());
    ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Attach from Ombrel"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop.requests.isEmpty(); }));
    RichTextEditor* editor = screen->richTextEditor();
    const auto text = [&] {
        return editor->webView()->stringByEvaluatingJavaScriptFromString(
            u"document.getElementById('tovrinContentEditor').innerText"_s);
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return text().contains(u"share.example.test"_s); }, 20))
        << text().toStdString();
    const QString html = editor->editorHTMLContent();
    EXPECT_FALSE(html.contains(u"<script"_s)) << html.toStdString();
    EXPECT_TRUE(text().contains(u"<script>"_s)) << text().toStdString();
    EXPECT_LT(text().indexOf(u"Links follow:"_s), text().indexOf(u"share.example.test"_s));
}

} // namespace compose_stub_test

namespace compose_stub_test {

// Spell checking with the build's Debian dictionary (hunspell's en-US, converted for Chromium):
// words typed wrong with real keys are underlined in red on the page, under their own line; with
// the account's spell checking off the page's profile checks nothing.
TEST_F(ComposeStub, SpellCheckingUnderlinesMisspeltWordsOnThePage) {
    ASSERT_TRUE(ui::WebEngineView::spellingDictionaryLanguages().contains(u"en-US"_s))
        << ui::WebEngineView::spellingDictionaryLanguages().join(u", "_s).toStdString();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const auto context = stack()->managedObjectContext();
        account(context)->setIsContinuousSpellCheckingEnabledValue(on);
        ASSERT_TRUE(context->save().ok());
        const auto screen = present();
        ui::WebEngineView* page = screen->richTextEditor()->webView();
        EXPECT_EQ(page->isContinuousSpellCheckingEnabled(), on);
        if (!on) {
            root->dismissViewControllerAnimated(false);
            continue;
        }
        const QString typed = u"Thiss sentense is wrogn"_s;
        ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, typed));
        // The typed line on the page, in window points.
        const QJsonObject line =
            QJsonDocument::fromJson(page->stringByEvaluatingJavaScriptFromString(uR"((function () {
                var range = document.createRange();
                range.selectNodeContents(document.getElementById('tovrinContentEditor'));
                var r = range.getBoundingClientRect();
                return JSON.stringify({x: r.left, y: r.top, w: r.width, h: r.height});
            })())"_s)
                                        .toUtf8())
                .object();
        const QRectF inPage(line[u"x"_s].toDouble(), line[u"y"_s].toDouble(), line[u"w"_s].toDouble(),
                            line[u"h"_s].toDouble());
        ASSERT_GT(inPage.width(), 0);
        const QRectF inWindow = page->convertRectToView(inPage, nullptr);
        const auto redUnderTheLine = [&] {
            const QImage shot = window->snapshot();
            const double ratio = shot.devicePixelRatio();
            int red = 0;
            for (double y = inWindow.top(); y < inWindow.bottom() + 4; y += 0.5)
                for (double x = inWindow.left(); x < inWindow.right(); x += 0.5) {
                    const QColor c = shot.pixelColor((QPointF(x, y) * ratio).toPoint());
                    if (c.red() > 170 && c.green() < 110 && c.blue() < 110)
                        ++red;
                }
            return red > 6;
        };
        EXPECT_TRUE(testsupport::waitUntil(redUnderTheLine, 30.0));
        saveScreenshot(u"compose-stub-spelling"_s);
        root->dismissViewControllerAnimated(false);
    }
}

} // namespace compose_stub_test

namespace compose_stub_test {

// The shell's compose entries as compose installs them, each opening the screen over the top-most
// one: a new message (the quick action), a message handed over by another application with a
// further attachment and its return URLs, a reply to all with a further attachment (the pasteboard
// hand-over), and the reply screen of a notification's answer.
TEST_F(ComposeStub, ShellEntriesOpenTheComposeScreen) {
    const auto context = stack()->managedObjectContext();
    // alice's own address is left out of a reply to all.
    account(context)->setPrimarySMTPAddress(u"alice@example.com"_s);
    auto received = MessageItem::insertInManagedObjectContext(context);
    received->setItemId(u"received-shell"_s);
    received->setSubject(u"Plans"_s);
    received->setDateTimeReceived(fnd::Date::now());
    received->setParentFolder(folder(kInboxId, context));
    received->setExchangeAccount(account(context));
    received->setFrom(MessageEmailAddress::createWithContext(context, u"bob@example.com"_s, u"Bob"_s));
    received->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context, u"alice@example.com"_s, u"Alice"_s));
    received->addCcRecipientsObject(
        MessageEmailAddress::createWithContext(context, u"carol@example.com"_s, u"Carol"_s));
    auto handed = MessageItem::insertInManagedObjectContext(context);
    handed->setExchangeAccount(account(context));
    handed->setSubject(u"Handed over"_s);
    handed->addToRecipientsObject(
        MessageEmailAddress::createWithContext(context, u"ann@example.com"_s, u"Ann"_s));
    // A further attachment per screen: one that nothing holds goes when its screen closes.
    const auto extra = [&] {
        auto made = FileAttachment::createWithData("extra", u"Extra.txt"_s, QString(), false, u"text/plain"_s,
                                                   account(context), std::nullopt, context);
        EXPECT_TRUE(context->save().ok());
        return made;
    };
    ASSERT_TRUE(context->save().ok());
    const auto sendUrl = fnd::Url::fromString(u"otherapp://sent"_s);
    const auto cancelUrl = fnd::Url::fromString(u"otherapp://cancelled"_s);

    ShellServices shell;
    composition::installComposeShellServices(shell, composetest::realModelServicesShared());
    const auto addresses = [](TokenCell* cell) {
        QStringList found;
        for (const auto& token : cell->tokenField()->tokens())
            found << token->recipient().emailAddress();
        return found;
    };
    const struct {
        const char* name;
        std::function<void()> open;
        ComposeType type;
        QString subject;
        QStringList to, cc, attachments;
        bool handedOver;
    } cases[] = {
        {"new message",
         [&] { shell.presentNewMessage(); },
         ComposeType::NewMessage,
         QString(),
         {},
         {},
         {},
         false},
        {"handed over",
         [&] { shell.presentComposeMessage(handed, {extra()}, sendUrl, cancelUrl); },
         ComposeType::NewMessage,
         u"Handed over"_s,
         {u"ann@example.com"_s},
         {},
         {u"Extra.txt"_s},
         true},
        {"reply to all",
         [&] { shell.presentReplyAllToMessage(received, {extra()}, std::nullopt, std::nullopt); },
         ComposeType::ReplyAll,
         StringMailUtils::stringForSubjectGivenMessageType(u"Plans"_s, 2),
         {u"bob@example.com"_s},
         {u"carol@example.com"_s},
         {u"Extra.txt"_s},
         false},
        {"notification reply",
         [&] {
             NewMessageViewController::presentInNavigationController(
                 std::static_pointer_cast<NewMessageViewController>(
                     shell.replyViewController(received, context)));
         },
         ComposeType::Reply,
         StringMailUtils::stringForSubjectGivenMessageType(u"Plans"_s, 1),
         {u"bob@example.com"_s},
         {},
         {},
         false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        one.open();
        NewMessageViewController* screen = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* navigation = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
            screen = navigation ? dynamic_cast<NewMessageViewController*>(navigation->topViewController())
                                : nullptr;
            return screen != nullptr;
        }));
        ASSERT_NO_FATAL_FAILURE(waitForEditor(*screen));
        EXPECT_EQ(screen->messageType(), one.type);
        EXPECT_EQ(screen->subjectText(), one.subject);
        EXPECT_TRUE(testsupport::waitUntil([&] { return addresses(screen->toTokenFieldCell()) == one.to; }))
            << addresses(screen->toTokenFieldCell()).join(u", "_s).toStdString();
        EXPECT_EQ(addresses(screen->ccTokenCell()), one.cc);
        QStringList attached;
        for (const auto& attachment : screen->localMessageAttachments())
            attached << attachment->displayName();
        EXPECT_EQ(attached, one.attachments);
        if (one.handedOver) {
            EXPECT_EQ(screen->message(), handed);
            EXPECT_TRUE(screen->deleteMessageOnDealloc());
            EXPECT_EQ(screen->sendReturnUrl(), sendUrl);
            EXPECT_EQ(screen->cancelReturnUrl(), cancelUrl);
        }
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }));
    }
}

} // namespace compose_stub_test

namespace compose_stub_test {

// A return URL handed over with a message (a mail link's returnurl) brings back only an application
// of the family (notes, tasks, the browser) that the desktop has for its scheme, after Cancel ("Delete
// Draft", a real tap): a scheme of any other registered application (a file share, a handler that
// runs what its URL names) is not opened, nor a sibling's scheme no application handles. The
// desktop's applications are entries in a test XDG_DATA_HOME; the opener records what it is asked.
TEST_F(ComposeStub, TheReturnUrlBringsBackOnlyAnApplicationOfTheFamily) {
    QTemporaryDir home;
    testsupport::ScopedEnvironment environment({"XDG_DATA_HOME", "XDG_DATA_DIRS"});
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", home.filePath(u"none"_s).toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"applications"_s)));
    for (const QString& scheme : {u"tvnnotes"_s, u"tvnmobilebrowser"_s, u"runner"_s, u"smb"_s}) {
        QFile entry(home.filePath(u"applications/"_s + scheme + u".desktop"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write((u"[Desktop Entry]\nType=Application\nName="_s + scheme +
                     u"\nExec=true %u\nMimeType=x-scheme-handler/"_s + scheme + u";\n"_s)
                        .toUtf8());
    }
    uitest::RecordingUrlOpener opener(
        {u"tvnnotes"_s, u"tvntasks"_s, u"tvnmobilebrowser"_s, u"runner"_s, u"smb"_s, u"https"_s});
    const struct {
        QString url;
        bool opened;
    } cases[] = {
        {u"tvnnotes://composed?status=cancelled"_s, true},
        {u"TVNMobileBrowser://back"_s, true},
        {u"runner://run?command=rm%20-rf"_s, false},
        {u"smb://files.example.test/share"_s, false},
        {u"https://example.test/back"_s, false},
        {u"tvntasks://back"_s, false}, // a sibling's scheme, but no application for it
    };
    const auto context = stack()->managedObjectContext();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opener.opened.clear();
        auto handed = MessageItem::insertInManagedObjectContext(context);
        handed->setExchangeAccount(account(context));
        handed->setSubject(u"Handed over"_s);
        ASSERT_TRUE(context->save().ok());
        const auto url = fnd::Url::fromString(c.url);
        ASSERT_TRUE(url);
        auto screen =
            NewMessageViewController::createWithComposeMessage(handed, context, {}, url, url, services());
        NewMessageViewController::presentInNavigationController(screen, root.get());
        waitForEditor(*screen);
        auto* cancel =
            dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
        ASSERT_NE(cancel, nullptr);
        uitest::tap(*cancel);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Delete Draft"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
        screen.reset();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(opener.opened, c.opened ? QStringList{url->absoluteString()} : QStringList{});
    }
}

// Cancel's "Save Draft" hands the typed draft to the services' draft writer and shows its outcome: a
// draft the writer refused keeps the screen open with an alert and runs no saved callback; a draft it
// took closes the screen and runs the callback. Send hands the saved outgoing message to the
// services' outbox, as a new message with no item it answers, and closes the screen as sent.
TEST_F(ComposeStub, DraftsAndSendGoToTheServicesAndTheScreenShowsTheOutcome) {
    const struct {
        const char* what;
        bool writerTakesIt;
    } cases[] = {{"the writer refuses the draft", false}, {"the writer takes the draft", true}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        std::vector<ComposeServices::DraftWriting::Draft> written;
        ComposeServices given = services();
        given.drafts.autoSaveTimerDidFire = [](NewMessageViewController&) {};
        given.draftWriter.write = [&](const ComposeServices::DraftWriting::Draft& draft) {
            written.push_back(draft);
            return one.writerTakesIt ? MessageItem::insertInManagedObjectContext(draft.context) : nullptr;
        };
        auto screen = present(given);
        bool savedCallbackRan = false;
        screen->draftSavedCallback = [&] { savedCallbackRan = true; };
        RXTokenField* to = editTo(*screen);
        uitest::typeText(to->editor(), u"bob@example.com,"_s);
        uitest::tap(*screen->subjectCell()->textField());
        uitest::typeText(screen->subjectCell()->textField()->editor(), u"Kept as a draft"_s);
        ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, u"Words of the draft"_s));

        auto* cancel =
            dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
        ASSERT_NE(cancel, nullptr);
        uitest::tap(*cancel);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Save Draft"_s));
        if (!one.writerTakesIt)
            ASSERT_NO_FATAL_FAILURE(
                compose_driving::answerAlert(*window, *root, u"Cannot Save Draft"_s,
                                             u"Your draft could not be saved. Try again later."_s, u"OK"_s));
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].draftType, unsigned(DraftWriter::DraftTypeManual));
        EXPECT_EQ(written[0].messageType, ComposeType::NewMessage);
        EXPECT_EQ(written[0].content.subject, u"Kept as a draft"_s);
        EXPECT_TRUE(written[0].content.bodyText.contains(u"Words of the draft"_s));
        ASSERT_EQ(written[0].content.to.size(), 1u);
        EXPECT_EQ(written[0].content.to[0]->emailAddress(), u"bob@example.com"_s);
        EXPECT_EQ(savedCallbackRan, one.writerTakesIt);
        if (one.writerTakesIt) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
            continue;
        }
        EXPECT_EQ(root->presentedViewController(), screen->navigationController());
        EXPECT_EQ(screen->subjectText(), u"Kept as a draft"_s);
        root->dismissViewControllerAnimated(false);
    }

    std::vector<ComposeServices::OutboxDelivery> queued;
    ComposeServices given = services();
    given.drafts.autoSaveTimerDidFire = [](NewMessageViewController&) {};
    given.queueForDelivery = [&](ComposeServices::OutboxDelivery delivery) { queued.push_back(delivery); };
    auto screen = present(given);
    RXTokenField* to = editTo(*screen);
    uitest::typeText(to->editor(), u"bob@example.com,"_s);
    uitest::tap(*screen->subjectCell()->textField());
    uitest::typeText(screen->subjectCell()->textField()->editor(), u"Handed to the outbox"_s);
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, u"Words to send"_s));
    auto* send = dynamic_cast<ui::Button*>(screen->sendBarButtonItem()->barView().get());
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(sendEnabled(*screen));
    uitest::tap(*send);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !queued.empty(); }, 10.0));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].messageType, 0);
    EXPECT_TRUE(queued[0].searchResultLongId.isEmpty());
    EXPECT_TRUE(queued[0].previousItemId.isEmpty());
    const auto outgoing = ManagedObjectContextUtils::createContext()->existingObjectWithID(queued[0].message);
    const auto message = std::dynamic_pointer_cast<MessageItem>(outgoing);
    ASSERT_TRUE(message) << "the outgoing message is saved before it is handed over";
    EXPECT_EQ(message->subject(), u"Handed to the outbox"_s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
    EXPECT_TRUE(received(u"SendMail"_s).empty());
}

// An attachment the screen's list took that nothing else holds is deleted with its file when the
// screen goes (Cancel's "Delete Draft" here); one a stored message holds stays.
// On a shared device a pasted picture that carries no digest is not kept: its file goes and the user
// is told "Couldn't Attach Image". A picture pasted (a PNG on the clipboard, the editor's paste key)
// while the installation is not a shared one is saved without its digest; the installation becomes
// a shared one while the file is written, so the picture arrives undigested on a shared device.
TEST_F(ComposeStub, APastedPictureWithoutItsDigestOnASharedDeviceIsRefusedAndTold) {
    ComposeServices given = services();
    // Not shared when the paste asks whether its pictures need their digest; shared from then on.
    auto shared = std::make_shared<std::optional<bool>>();
    given.policies.sharedDevice = [shared] {
        if (!shared->has_value())
            return false;
        const bool answer = **shared;
        *shared = true;
        return answer;
    };
    const auto screen = present(std::move(given));
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*screen, u"A picture: "_s));
    // The files of the attachment store (a pasted picture is written there first).
    const auto attachmentFiles = [] {
        return QDir(FileManagerAttachments::absolutePathForRelativePath(
                        FileManagerAttachments::kMailAttachmentsDirectory))
            .entryList(QDir::Files);
    };
    const QStringList filesBefore = attachmentFiles();
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    auto* clip = new QMimeData;
    clip->setData(u"image/png"_s, png);
    QGuiApplication::clipboard()->setMimeData(clip);
    *shared = false;
    QTest::keyClick(screen->richTextEditor()->webView()->engineView()->focusProxy(), Qt::Key_V,
                    Qt::ControlModifier);
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            ui::ViewController* top = root.get();
            while (top && top->presentedViewController())
                top = top->presentedViewController();
            alert = dynamic_cast<ui::AlertController*>(top);
            return alert != nullptr;
        },
        20.0))
        << "the pasted picture was not refused";
    EXPECT_EQ(alert->title(), u"Couldn't Attach Image"_s);
    EXPECT_EQ(alert->message(), u"Teku Mail could not attach your image."_s);
    EXPECT_EQ(attachmentFiles(), filesBefore) << "the unchecked picture is not kept";
    EXPECT_TRUE(screen->localMessageAttachments().empty());
    uitest::saveScreenshot(*window, u"compose-paste-refused-shared-device"_s);
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
}

TEST_F(ComposeStub, UnusedAttachmentsGoWithTheScreen) {
    const auto context = stack()->managedObjectContext();
    auto stored = MessageItem::insertInManagedObjectContext(context);
    stored->setItemId(u"holder-1"_s);
    stored->setParentFolder(folder(kInboxId, context));
    stored->setExchangeAccount(account(context));
    const auto held = FileAttachment::createWithData("held", u"Held.txt"_s, QString(), false, u"text/plain"_s,
                                                     account(context), std::nullopt, context);
    stored->addFileAttachmentsObject(held);
    const auto loose = FileAttachment::createWithData(
        "loose", u"Loose.txt"_s, QString(), false, u"text/plain"_s, account(context), std::nullopt, context);
    ASSERT_TRUE(context->save().ok());
    const QString loosePath = loose->absoluteFilePath();
    ASSERT_TRUE(QFile::exists(loosePath));
    {
        auto screen = present();
        screen->appendLocalMessageAttachment(std::dynamic_pointer_cast<FileAttachment>(
            screen->managedObjectContext()->objectWithID(held->objectID())));
        screen->appendLocalMessageAttachment(std::dynamic_pointer_cast<FileAttachment>(
            screen->managedObjectContext()->objectWithID(loose->objectID())));
        auto* cancel =
            dynamic_cast<ui::Button*>(screen->navigationItem().leftBarButtonItem()->barView().get());
        ASSERT_NE(cancel, nullptr);
        uitest::tap(*cancel);
        ASSERT_TRUE(maillist_driving::waitForSheet(*window));
        ASSERT_NO_FATAL_FAILURE(maillist_driving::tapSheet(*window, u"Delete Draft"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }, 10.0));
    }
    QCoreApplication::sendPostedEvents();
    const auto fresh = ManagedObjectContextUtils::createContext();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        fresh->reset();
        return fresh->existingObjectWithID(loose->objectID()) == nullptr;
    }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(loosePath); }));
    EXPECT_NE(fresh->existingObjectWithID(held->objectID()), nullptr);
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
                                                       ComposeType::NewMessage, DraftWriter::DraftTypeManual);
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

namespace compose_stub_test {

// Send tapped on a stored draft before its editor page has loaded (a loaded machine, a quick tap):
// the message went out with the empty body of a page not there yet. Now the screen says the message
// is still loading and stays open, and nothing reaches the outbox or the stand-in; once the page
// shows the draft, Send sends the draft's words.
TEST_F(ComposeSendingStub, SendBeforeThePageLoadedWaitsForTheWords) {
    easstub::enqueue(controllertestsupport::httpReply(u"SendMail"_s, 200));
    const auto context = ManagedObjectContextUtils::createContext();
    DraftWriter::Content content;
    content.subject = u"Early send"_s;
    content.bodyHtml = u"<div dir=\"auto\">Words of the early draft</div>"_s;
    content.bodyText = u"Words of the early draft"_s;
    content.to = {MessageEmailAddress::createWithContext(context, u"bob@example.com"_s, u"Bob"_s)};
    const auto draft = DraftWriter::saveMessageAsDraft(nullptr, account(context), context, content, QString(),
                                                       ComposeType::NewMessage, DraftWriter::DraftTypeManual);
    ASSERT_TRUE(draft);
    ComposeServices given = services();
    given.drafts.autoSaveTimerDidFire = [](NewMessageViewController&) {};
    const auto screen = NewMessageViewController::createForComposeWithMessage(draft, context, given);
    NewMessageViewController::presentInNavigationController(screen, root.get());
    ASSERT_FALSE(screen->richTextEditor()->isPageLoaded());
    ASSERT_EQ(screen->toTokenFieldCell()->tokenField()->tokens().size(), 1u);
    auto* send = dynamic_cast<ui::Button*>(screen->sendBarButtonItem()->barView().get());
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(sendEnabled(*screen));
    uitest::tap(*send);
    ASSERT_NO_FATAL_FAILURE(
        compose_driving::answerAlert(*window, *root, u"Cannot Send Message"_s,
                                     u"Your message is still loading. Try again in a moment."_s, u"OK"_s));
    EXPECT_EQ(root->presentedViewController(), screen->navigationController());
    const auto outboxItems = [] {
        return StoreLog::fetch<OutboxItem>(ManagedObjectContextUtils::createContext(),
                                           store::FetchRequest::withEntityName(OutboxItem::entityName()))
            .value_or(std::vector<std::shared_ptr<OutboxItem>>{});
    };
    EXPECT_TRUE(outboxItems().empty());
    EXPECT_TRUE(received(u"SendMail"_s).empty());

    waitForEditor(*screen);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->richTextEditor()->editorHTMLContent().contains(u"Words of the early draft"_s); },
        20.0));
    uitest::tap(*send);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received(u"SendMail"_s).empty(); }, 60.0));
    const QByteArray sent = received(u"SendMail"_s).front().body;
    EXPECT_TRUE(sent.contains("Subject: Early send")) << sent.left(1500).toStdString();
    EXPECT_TRUE(textOfMessage(sent).contains(u"Words of the early draft"_s)) << sent.left(2000).toStdString();
}

} // namespace compose_stub_test
