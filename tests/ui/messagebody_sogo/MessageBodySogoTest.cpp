// Mail bodies from the real server (SOGo on loopback) shown through the outside-content layer in a
// test host (a web view under a consent bar, as the message view will show them): mails sent to
// alice with python3's smtplib, synced by the account controller, their parts downloaded by the
// attachment download service. A hostile HTML body runs none of its scripts, handlers, script links,
// refresh, frame or form, and fetches nothing from the loopback listener until the consent bar is
// tapped, then exactly its picture and style sheet; its text reads as python3's email package
// decodes it. A multipart/related picture shows through cid:; a body naming another message's
// content id gets nothing.
#include "LoopbackListener.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "mail/MessageItem.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/Reachability.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKUserManager.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/JavaScriptEventHandler.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace message_body_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kBodiesScript = QStringLiteral(VESQUOR_MESSAGE_BODIES_SCRIPT);
const QString kMailboxScript = QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT);

class Finished : public ui::WebViewDelegate {
public:
    int finished = 0;
    int failed = 0;
    void didFinishLoad(ui::WebView&) override { ++finished; }
    void didFailLoadWithError(ui::WebView&, const fnd::Error&) override { ++failed; }
};

// The host: a consent bar over the body, as the message view's prompt will be.
struct Host {
    Host() {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        bar = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(0, 0, 375, 44));
        bar->setTitle(fnd::Bundle::mainBundle().localizedString(u"Load remote pictures"_s, QString()));
        bar->setTitleColor(ColorUtils::Ios7DefaultBlueColor());
        bar->setBackgroundColor(ColorUtils::AppBackgroundColor());
        web = std::make_shared<ui::WebEngineView>(QRectF(0, 44, 375, 623));
        web->setRemoteContentConsent(consent);
        delegate = std::make_shared<Finished>();
        web->setDelegate(delegate);
        root->view()->addSubview(web);
        root->view()->addSubview(bar);
        window->layoutIfNeeded();
        bar->addAction(ui::ControlEventTouchUpInside, [this](ui::Control&) {
            consent->allowMessage(shownKey);
            bar->setHidden(true);
            web->reloadOutsideContent();
        });
    }
    bool show(const ui::OutsideContent& content) {
        shownKey = content.messageKey;
        const int before = delegate->finished;
        web->loadOutsideContent(content);
        return testsupport::waitUntil([&] { return delegate->finished > before; }, 30.0);
    }
    QString eval(const QString& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    // The centre of an element's first box (a wrapped link has one per line), in the page widget's
    // coordinates.
    QPoint centreOf(const QString& id) {
        const QStringList box =
            eval(u"(function(){var r=document.getElementById(%1).getClientRects()[0];"
                 "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_s.arg(
                     fnd::javaScriptStringLiteral(id)))
                .split(u',');
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Button> bar;
    std::shared_ptr<ui::WebEngineView> web;
    std::shared_ptr<Finished> delegate;
    std::shared_ptr<ui::RemoteContentConsent> consent = std::make_shared<ui::RemoteContentConsent>();
    QString shownKey;
};

class MessageBodySogo : public sogomail::InboxWithDownloadsTest {
protected:
    MessageBodySogo()
        : InboxWithDownloadsTest(u"vqbody-"_s) {}
    // Syncs the Inbox until the three messages are stored.
    bool syncUntilStored() {
        for (int round = 0; round < 10; ++round) {
            fnd::Error error;
            EXPECT_TRUE(setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error))
                << error.description().toStdString();
            const auto context = ManagedObjectContextUtils::createContext();
            if (message(u"hostile"_s, context) && message(u"related"_s, context) &&
                message(u"foreign"_s, context))
                return true;
        }
        return false;
    }
    std::shared_ptr<MessageItem> message(const QString& kind, const store::ManagedObjectContextPtr& context) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == tag + u' ' + kind;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }
};

} // namespace

TEST_F(MessageBodySogo, AHostileBodyRunsNothingAndFetchesRemoteContentOnlyAfterConsent) {
    testsupport::LoopbackListener listener;
    ASSERT_TRUE(listener.isListening());
    // A 2 x 2 blue picture, so that the screenshot shows it once it is fetched.
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    listener.serve(u"/pic.gif"_s, "image/png", png);
    listener.serve(u"/style.css"_s, "text/css", "#styled { color: rgb(1, 2, 3); }");
    sogomail::pythonTool(kBodiesScript, {u"send"_s, tag, listener.url({})});
    ASSERT_TRUE(syncUntilStored());
    const QJsonArray paragraphs =
        QJsonDocument::fromJson(sogomail::pythonTool(kBodiesScript, {u"text"_s, tag})).array();
    ASSERT_FALSE(paragraphs.isEmpty());

    Host host;
    const auto context = ManagedObjectContextUtils::createContext();
    const auto hostile = message(u"hostile"_s, context);
    ASSERT_TRUE(hostile);
    ASSERT_TRUE(
        host.show(StoredMessageParts::outsideContentForMessage(*hostile, &ASController::sharedInstance())));
    EXPECT_EQ(host.eval(u"document.title"_s), u"Untouched"_s);
    EXPECT_EQ(host.eval(u"document.getElementById('marker').textContent"_s), paragraphs.at(0).toString());
    EXPECT_EQ(host.eval(u"document.getElementById('remote').naturalWidth"_s), u"0"_s);
    // The text as the email package reads the same message.
    const QString text = host.web->plainText().simplified();
    for (const auto& paragraph : paragraphs)
        EXPECT_TRUE(text.contains(paragraph.toString()))
            << paragraph.toString().toStdString() << " in " << text.toStdString();

    // The script link, clicked for real, does nothing.
    const QStringList box =
        host.eval(u"(function(){var r=document.getElementById('js').getBoundingClientRect();"
                  "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_s)
            .split(u',');
    ASSERT_EQ(box.size(), 2);
    QTest::mouseClick(host.web->contentWidget(), Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
    EXPECT_EQ(host.eval(u"document.title"_s), u"Untouched"_s);
    host.saveScreenshot(u"message_body_sogo_before_consent"_s);
    EXPECT_TRUE(listener.requestedPaths().isEmpty()) << listener.requestedPaths().join(u", "_s).toStdString();

    // The same message through the body cleaner first, as the message view shows it: nothing runs,
    // nothing is fetched, the text is the same.
    {
        Host cleaned;
        ASSERT_TRUE(cleaned.show(StoredMessageParts::outsideContentForMessage(
            *hostile, &ASController::sharedInstance(), [](const QString& html) {
                const auto body = messagebody::HtmlSanitizer::sanitize(html);
                return body ? body->innerHtml : messagebody::HtmlSanitizer::plainTextFallback(html);
            })));
        // The cleaner keeps the body only (no head, so no title); the attacks would set one.
        EXPECT_EQ(cleaned.eval(u"document.title"_s), QString());
        const QString cleanedText = cleaned.web->plainText().simplified();
        for (const auto& paragraph : paragraphs)
            EXPECT_TRUE(cleanedText.contains(paragraph.toString()))
                << paragraph.toString().toStdString() << " in " << cleanedText.toStdString();
        // Drawn once the engine has painted the text below the bar.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const QImage shot = cleaned.window->snapshot();
                for (int y = shot.height() / 10; y < shot.height() / 3; ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (qGray(shot.pixel(x, y)) < 128)
                            return true;
                return false;
            },
            10.0));
        cleaned.saveScreenshot(u"message_body_sogo_cleaned"_s);
        EXPECT_TRUE(listener.requestedPaths().isEmpty())
            << listener.requestedPaths().join(u", "_s).toStdString();
    }

    // The consent bar, tapped: the page comes again with its remote picture and style sheet.
    const int before = host.delegate->finished;
    uitest::tap(*host.bar);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.delegate->finished > before; }, 30.0));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return host.eval(u"document.getElementById('remote').naturalWidth"_s) == u"2"_s; }, 10.0));
    EXPECT_EQ(host.eval(u"getComputedStyle(document.getElementById('styled')).color"_s), u"rgb(1, 2, 3)"_s);
    EXPECT_EQ(host.eval(u"document.title"_s), u"Untouched"_s);
    EXPECT_EQ(host.eval(u"document.getElementById('marker').textContent"_s), paragraphs.at(0).toString());
    QStringList fetched = listener.requestedPaths();
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{u"/pic.gif"_s, u"/style.css"_s}));
    host.saveScreenshot(u"message_body_sogo_after_consent"_s);

    // A long press on the phone number's link offers its actions in the application's sheet.
    std::vector<std::shared_ptr<CustomActionSheet>> sheets;
    const auto handler = JavaScriptEventHandler::handlerWithWebView(
        host.web,
        [&](const std::shared_ptr<CustomActionSheet>& sheet, unsigned, unsigned) {
            sheets.push_back(sheet);
            sheet->showInView(*host.root->view());
        },
        nullptr);
    const QPoint number = host.centreOf(u"tel"_s);
    ASSERT_FALSE(number.isNull());
    QTest::mousePress(host.web->contentWidget(), Qt::LeftButton, {}, number);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheets.empty(); }, 10.0));
    QTest::mouseRelease(host.web->contentWidget(), Qt::LeftButton, {}, number);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets.front()->alpha() == 1.0; }));
    host.window->layoutIfNeeded();
    host.saveScreenshot(u"message_body_sogo_number_sheet"_s);

    // Cancelled, then the web link pressed long: its own sheet.
    uitest::tap(*sheets.front()->cancelButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets.front()->superview() == nullptr; }));
    const QPoint link = host.centreOf(u"web"_s);
    ASSERT_FALSE(link.isNull());
    QTest::mousePress(host.web->contentWidget(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets.size() == 2; }, 10.0));
    QTest::mouseRelease(host.web->contentWidget(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets.back()->alpha() == 1.0; }));
    // The link's text differs from the link: both can be copied.
    std::vector<QString> titles;
    for (int row = 0;; ++row) {
        const auto action = sheets.back()->customActionForIndexPath(ui::IndexPath::forRowInSection(row, 0));
        if (!action)
            break;
        titles.push_back(action->title);
    }
    EXPECT_NE(std::find(titles.begin(), titles.end(), u"Copy Link"_s), titles.end());
    host.window->layoutIfNeeded();
    host.saveScreenshot(u"message_body_sogo_link_sheet"_s);
}

TEST_F(MessageBodySogo, AnInlinePictureShowsAndAnotherMessagesContentIdDoesNot) {
    sogomail::pythonTool(kBodiesScript, {u"send"_s, tag, u"http://127.0.0.1:1"_s});
    ASSERT_TRUE(syncUntilStored());
    const auto context = ManagedObjectContextUtils::createContext();
    const auto related = message(u"related"_s, context);
    const auto foreign = message(u"foreign"_s, context);
    ASSERT_TRUE(related && foreign);

    Host shown;
    ASSERT_TRUE(
        shown.show(StoredMessageParts::outsideContentForMessage(*related, &ASController::sharedInstance())));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shown.eval(u"document.getElementById('inline').naturalWidth"_s) == u"2"_s; }, 30.0));
    shown.saveScreenshot(u"message_body_sogo_inline_picture"_s);

    // Shown beside it, a message naming the first one's content id gets no picture.
    Host other;
    ASSERT_TRUE(
        other.show(StoredMessageParts::outsideContentForMessage(*foreign, &ASController::sharedInstance())));
    EXPECT_EQ(other.eval(u"document.getElementById('foreign').naturalWidth"_s), u"0"_s);
    EXPECT_TRUE(other.eval(u"document.getElementById('foreign').complete"_s) == u"true"_s);
}

} // namespace message_body_sogo_test
