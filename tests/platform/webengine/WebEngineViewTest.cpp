#include "platform/webengine/WebEngineView.h"

#include "HttpsPagePeer.h"
#include "LoopbackListener.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/ContentSchemes.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineWidgets/QWebEngineView>
#include <gtest/gtest.h>

namespace web_engine_view_test {

using namespace ui;

namespace {

class Recorder : public WebViewDelegate {
public:
    QStringList calls;
    std::optional<fnd::Error> lastError;
    bool allowLinks = true;
    bool shouldStartLoadWithRequest(WebView&, const fnd::Url& url, WebViewNavigationType type) override {
        calls << QStringLiteral("should %1 %2")
                     .arg(type == WebViewNavigationType::LinkClicked ? u"link"_qs : u"other"_qs,
                          url.absoluteString());
        return type != WebViewNavigationType::LinkClicked || allowLinks;
    }
    void didStartLoad(WebView&) override { calls << QStringLiteral("start"); }
    // Run in didFinishLoad, after the call is recorded.
    std::function<void(WebView&)> onFinish;
    void didFinishLoad(WebView& view) override {
        calls << QStringLiteral("finish");
        if (onFinish)
            onFinish(view);
    }
    void didFailLoadWithError(WebView&, const fnd::Error& error) override {
        calls << QStringLiteral("fail %1").arg(error.code());
        lastError = error;
    }
    bool ended() const {
        return calls.contains(u"finish"_qs) || std::any_of(calls.begin(), calls.end(), [](const QString& c) {
                   return c.startsWith(u"fail");
               });
    }
};

struct WebEngineFixture : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(QRectF(0, 0, 375, 500));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        web = std::make_shared<WebEngineView>(QRectF(0, 0, 375, 500));
        recorder = std::make_shared<Recorder>();
        web->setDelegate(recorder);
        root->view()->addSubview(web);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        web.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    bool waitForEnd(double seconds = 20.0) {
        return testsupport::waitUntil([&] { return recorder->ended(); }, seconds);
    }
    void saveScreenshot(const QString& name) {
        // Chromium draws a frame after the load: wait until the snapshot is not blank.
        testsupport::waitUntil(
            [&] {
                const QImage image = window->snapshot();
                for (int y = 0; y < image.height(); y += 4)
                    for (int x = 0; x < image.width(); x += 4)
                        if (image.pixelColor(x, y) != QColor(Qt::white))
                            return true;
                return false;
            },
            10.0);
        uitest::saveScreenshot(*window, name);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<WebEngineView> web;
    std::shared_ptr<Recorder> recorder;
};

} // namespace

TEST_F(WebEngineFixture, OwnPagesRunTheirScriptsAndAnswerInBothForms) {
    QElapsedTimer timer;
    timer.start();
    web->loadApplicationPage(
        QStringLiteral("<html><head><script>document.title='own script ran'</script></head>"
                       "<body><h1>Passed</h1><p>OPTIONS <b>200</b></p></body></html>"));
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(waitForEnd());
    // What the engine adds to a first page: the context, the renderer process, the first load.
    std::printf("first page of the engine loaded in %lld ms\n", static_cast<long long>(timer.elapsed()));
    ASSERT_EQ(recorder->calls.size(), 3) << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_TRUE(recorder->calls.front().startsWith(u"should other vesquor-page://app-"_qs));
    EXPECT_EQ(recorder->calls.mid(1), (QStringList{u"start"_qs, u"finish"_qs}));
    EXPECT_TRUE(web->isOwnPage());
    // Served once: the page is gone from memory.
    EXPECT_FALSE(WebEngineView::memoryPage(web->currentUrl()->absoluteString()).has_value());
    EXPECT_FALSE(web->isLoading());
    EXPECT_TRUE(web->plainText().contains(u"OPTIONS 200"_qs)) << web->plainText().toStdString();

    // The waiting form, with each kind of answer as text.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_qs), u"own script ran"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"1 + 2"_qs), u"3"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"0.5"_qs), u"0.5"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"!!document.body"_qs), u"true"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"undefined"_qs), QString());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"throw new Error('x')"_qs), QString());

    // The callback form answers on a later turn.
    std::optional<QVariant> answer;
    web->evaluateJavaScript(u"document.querySelector('h1').textContent"_qs,
                            [&](const QVariant& value) { answer = value; });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->toString(), u"Passed"_qs);
    saveScreenshot(u"webengine_own_page"_qs);
}

// A screen that reads the page as soon as it has loaded (the event editor reads its notes back)
// gets the answer: were the delegate called inside the engine's callback, the engine would run no
// task until the wait ran out, and the answer would be empty.
TEST_F(WebEngineFixture, AScriptWaitedForInDidFinishLoadIsAnswered) {
    QStringList answers;
    recorder->onFinish = [&](WebView& view) {
        answers << view.stringByEvaluatingJavaScriptFromString(
            u"document.getElementById('a').textContent"_qs);
    };
    web->loadApplicationPage(u"<html><body><p id='a'>own page</p></body></html>"_qs);
    ASSERT_TRUE(waitForEnd());
    web->loadHTMLString(u"<html><body><p id='a'>outside page</p></body></html>"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.size() == 2; }, 30.0));
    EXPECT_EQ(answers, (QStringList{u"own page"_qs, u"outside page"_qs}));
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebEngineFixture, FilesLoadOnlyFromThePagesFolderAndTappedLinksGoToTheDelegate) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"site"_qs));
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    for (const QString& name : {u"site/in.gif"_qs, u"outside.gif"_qs}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif);
    }
    QFile page(dir.filePath(u"site/page.html"_qs));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='margin:0'><a id='help' href='https://example.com/help' "
               "style='display:block;width:200px;height:80px;background:#08c'>Help</a>"
               "<img id='in' src='in.gif'><img id='out' src='../outside.gif'></body></html>");
    page.close();

    web->loadRequest(*fnd::Url::fromString(QUrl::fromLocalFile(page.fileName()).toString()));
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(recorder->calls.back(), u"finish"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.getElementById('in').naturalWidth"_qs),
              u"1"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.getElementById('out').naturalWidth"_qs),
              u"0"_qs);

    // A real click on the link: the delegate is asked; refused, nothing happens; allowed, the
    // network page is refused by the view itself.
    recorder->calls.clear();
    recorder->allowLinks = false;
    saveScreenshot(u"webengine_file_page"_qs);
    QWidget* target = web->contentWidget();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder->calls.isEmpty(); }, 10.0));
    EXPECT_EQ(recorder->calls.front(), u"should link https://example.com/help"_qs);
    recorder->allowLinks = true;
    recorder->calls.clear();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls, (QStringList{u"should link https://example.com/help"_qs, u"fail -1002"_qs}));
    EXPECT_EQ(recorder->lastError->userInfo().value(u"NSErrorFailingURLStringKey"_qs).toString(),
              u"https://example.com/help"_qs);

    // A missing file and a plain HTTP address fail without a load.
    for (const auto& [url, code] : std::vector<std::pair<QString, qint64>>{
             {QUrl::fromLocalFile(dir.filePath(u"missing.html"_qs)).toString(), kUrlErrorFileDoesNotExist},
             {u"http://127.0.0.1:9/page.html"_qs, kUrlErrorUnsupportedUrl}}) {
        recorder->calls.clear();
        web->loadRequest(*fnd::Url::fromString(url));
        ASSERT_TRUE(waitForEnd()) << url.toStdString();
        EXPECT_EQ(recorder->calls.back(), u"fail %1"_qs.arg(code)) << url.toStdString();
    }
}

TEST_F(WebEngineFixture, OutsidePagesNeedAnAllowedTrustedHttpsOriginAndRunOnlyTheApplicationsScripts) {
    testsupport::HttpsPagePeer peer;
    const fnd::Url address = *fnd::Url::fromString(peer.url(u"/policy.html"_qs));

    // Not allowed: refused before any request.
    web->loadRequest(address);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls.back(), u"fail -1002"_qs);
    EXPECT_TRUE(peer.requestedPaths().isEmpty());

    // Allowed, but its certificate is nobody's: the load fails with the certificate code.
    ASSERT_TRUE(web->allowNetworkOrigin(address));
    EXPECT_FALSE(web->allowNetworkOrigin(*fnd::Url::fromString(u"http://127.0.0.1/"_qs)));
    recorder->calls.clear();
    web->loadRequest(address);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls.back(), u"fail -1202"_qs);
    EXPECT_EQ(recorder->lastError->userInfo().value(u"NSErrorFailingURLStringKey"_qs).toString(),
              address.absoluteString());

    // Trust comes before a view's first load, and stays with that view (a profile of its own).
    EXPECT_FALSE(web->trustServerCertificate(peer.certificateDer()));
    web->removeFromSuperview();
    web = std::make_shared<WebEngineView>(QRectF(0, 0, 375, 500));
    web->setDelegate(recorder);
    root->view()->addSubview(web);
    window->layoutIfNeeded();
    ASSERT_TRUE(web->trustServerCertificate(peer.certificateDer()));
    ASSERT_TRUE(web->allowNetworkOrigin(address));
    recorder->calls.clear();
    web->loadRequest(address);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->calls.contains(u"finish"_qs); }, 20.0))
        << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_EQ(recorder->calls,
              (QStringList{u"should other "_qs + address.absoluteString(), u"start"_qs, u"finish"_qs}));
    EXPECT_FALSE(web->isOwnPage());
    EXPECT_TRUE(web->plainText().contains(u"Privacy policy of the outside page"_qs));
    // The page's own script did not run; the application's scripts do, and change its DOM.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_qs), u"Outside"_qs);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                  u"document.body.style.marginTop='7px'; document.body.style.marginTop"_qs),
              u"7px"_qs);
    // Its own origin's image loaded; the other origin's was never asked for.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return peer.requestedPaths().contains(u"/same-origin.gif"_qs); }));
    EXPECT_FALSE(peer.requestedPaths().contains(u"/other-origin.gif"_qs));

    // Another view of the shared profile still refuses the certificate that view trusted.
    auto other = std::make_shared<WebEngineView>(QRectF(0, 0, 100, 100));
    auto otherRecorder = std::make_shared<Recorder>();
    other->setDelegate(otherRecorder);
    other->allowNetworkOrigin(address);
    other->loadRequest(address);
    ASSERT_TRUE(testsupport::waitUntil([&] { return otherRecorder->ended(); }, 20.0));
    EXPECT_EQ(otherRecorder->calls.back(), u"fail -1202"_qs);
    saveScreenshot(u"webengine_outside_page"_qs);
}

TEST(WebEngineMemoryPages, AreServedUnderTheirSchemeUntilRemoved) {
    const QString url = u"vesquor-page://c0ffee/editor/content.html"_qs;
    WebEngineView::setMemoryPage(url, "<p>kept</p>");
    EXPECT_EQ(WebEngineView::memoryPage(url), QByteArray("<p>kept</p>"));
    EXPECT_EQ(WebEngineView::memoryPage(u"vesquor-page://c0ffee/editor/./content.html"_qs),
              QByteArray("<p>kept</p>"));

    auto web = std::make_shared<WebEngineView>(QRectF(0, 0, 320, 200));
    auto recorder = std::make_shared<Recorder>();
    web->setDelegate(recorder);
    web->loadRequest(*fnd::Url::fromString(url));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->ended(); }, 20.0));
    EXPECT_EQ(recorder->calls.back(), u"finish"_qs);
    EXPECT_EQ(web->plainText(), u"kept"_qs);
    WebEngineView::removeMemoryPage(url);
    EXPECT_FALSE(WebEngineView::memoryPage(url).has_value());
}

namespace {

const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

// The parts of one message, recording what was asked; a part may be held back and fed later, and
// may say its size at once.
class RecordingParts : public MessagePartSource {
public:
    QHash<QString, QByteArray> parts;
    QString heldBack;
    QStringList asked;
    QPointer<PartStream> heldStream;
    QByteArray mimeType = "image/gif";
    bool saysSize = false;
    std::optional<MessagePart> partForContentId(const QString& contentId) override {
        asked << contentId;
        if (!parts.contains(contentId))
            return std::nullopt;
        MessagePart part{mimeType, std::make_unique<PartStream>()};
        if (saysSize)
            part.size = parts.value(contentId).size();
        if (contentId == heldBack) {
            heldStream = part.content.get();
        } else {
            part.content->append(parts.value(contentId));
            part.content->finish();
        }
        return part;
    }
};

} // namespace

// A hostile mail body: its scripts, handlers, script links, refresh, frame and form have no effect,
// and nothing leaves for the loopback listener until the user agrees to remote content; then only
// the picture and the style sheet are fetched.
TEST_F(WebEngineFixture, OutsideContentRunsNoScriptOfItsOwnAndFetchesRemoteContentOnlyWithConsent) {
    testsupport::LoopbackListener listener;
    ASSERT_TRUE(listener.isListening());
    listener.serve(u"/pic.gif"_qs, "image/gif", kGif);
    listener.serve(u"/style.css"_qs, "text/css", "#styled { color: rgb(1, 2, 3); }");
    listener.serve(u"/script.js"_qs, "text/javascript", "document.title = 'remote script ran';");
    const QString body =
        u"<title>Untouched</title><p id='marker'>quiet</p>"
        "<script>document.title='pwned'; document.getElementById('marker').textContent='ran';</script>"
        "<img id='broken' src='x' onerror=\"document.title='pwned by handler'\">"
        "<a id='js' href=\"javascript:document.title='pwned by link'\" "
        "style='display:block;height:60px'>JS</a>"
        "<meta http-equiv='refresh' content='0;url=%1'>"
        "<iframe id='frame' src='%2'></iframe>"
        "<form id='form' action='%3' method='post'><input name='a' value='b'>"
        "<input id='submit' type='submit' style='display:block;height:60px;width:200px' value='Send'></form>"
        "<link rel='stylesheet' href='%4'><script src='%5'></script>"
        "<p id='styled'>styled</p><img id='remote' src='%6'>"_qs.arg(
            listener.url(u"/refresh"_qs), listener.url(u"/frame"_qs), listener.url(u"/form"_qs),
            listener.url(u"/style.css"_qs), listener.url(u"/script.js"_qs), listener.url(u"/pic.gif"_qs));
    auto consent = std::make_shared<RemoteContentConsent>();
    web->setRemoteContentConsent(consent);
    QStringList normalised;
    web->loadOutsideContent({body,
                             u"message-1"_qs,
                             u"Bob@Example.COM"_qs,
                             nullptr,
                             [&](const QString& html) {
                                 normalised << html;
                                 return html;
                             },
                             {}});
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(recorder->calls.back(), u"finish"_qs) << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_EQ(normalised, QStringList{body});
    EXPECT_FALSE(web->isOwnPage());
    const auto eval = [&](const QString& script) {
        return web->stringByEvaluatingJavaScriptFromString(script);
    };
    EXPECT_EQ(eval(u"document.title"_qs), u"Untouched"_qs);
    EXPECT_EQ(eval(u"document.getElementById('marker').textContent"_qs), u"quiet"_qs);
    EXPECT_EQ(eval(u"document.getElementById('remote').naturalWidth"_qs), u"0"_qs);
    EXPECT_NE(eval(u"getComputedStyle(document.getElementById('styled')).color"_qs), u"rgb(1, 2, 3)"_qs);

    // Real clicks on the script link and the form's button change nothing and send nothing.
    recorder->calls.clear();
    const auto centreOf = [&](const QString& id) {
        const QStringList box =
            eval(u"(function(){var r=document.getElementById(%1).getBoundingClientRect();"
                 "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"_qs.arg(
                     u"'"_qs + id + u"'"_qs))
                .split(u',');
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    };
    for (const QString& id : {u"js"_qs, u"submit"_qs}) {
        const QPoint point = centreOf(id);
        ASSERT_FALSE(point.isNull()) << id.toStdString();
        QTest::mouseClick(web->contentWidget(), Qt::LeftButton, {}, point);
    }
    saveScreenshot(u"webengine_outside_content_blocked"_qs);
    EXPECT_EQ(eval(u"document.title"_qs), u"Untouched"_qs);
    EXPECT_TRUE(web->currentUrl()->absoluteString().startsWith(u"vesquor-content://"_qs));

    // Consent for the sender (any case): the page is served again and fetches exactly the picture
    // and the style sheet.
    EXPECT_TRUE(listener.requestedPaths().isEmpty())
        << listener.requestedPaths().join(u", "_qs).toStdString();
    consent->allowSender(u"bob@example.com"_qs);
    recorder->calls.clear();
    web->reloadOutsideContent();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return eval(u"document.getElementById('remote').naturalWidth"_qs) == u"1"_qs; }, 10.0));
    EXPECT_EQ(eval(u"getComputedStyle(document.getElementById('styled')).color"_qs), u"rgb(1, 2, 3)"_qs);
    EXPECT_EQ(eval(u"document.title"_qs), u"Untouched"_qs);
    QStringList fetched = listener.requestedPaths();
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{u"/pic.gif"_qs, u"/style.css"_qs}));
    saveScreenshot(u"webengine_outside_content_consented"_qs);
}

// The head's rule of the view's insets, as the view writes it (zoom 1).
QString insetsRule(const WebEngineView& view) {
    return u"<style>html { overflow-anchor: none !important; padding-top: %1px !important; "
           u"padding-bottom: %2px !important; }</style>"_qs.arg(view.topInset(), 0, 'f', 2)
               .arg(view.bottomInset(), 0, 'f', 2);
}

// A body streamed as it is made: the page shows its start before the document ends, a reload in
// the middle (the consent changed) serves what there is and streams on, and the document ends
// byte for byte as the whole one (a character split between two pieces included).
TEST_F(WebEngineFixture, AStreamedBodyShowsBeforeItsEndAndEndsAsTheWholeDocument) {
    const QString head = u"<style>p { color: rgb(1, 2, 3) }</style>"_qs;
    const QByteArray pieces[] = {"<p id='a'>first</p>", "<p id='b'>second caf\xc3", "\xa9</p>"};
    const auto text = [&](const QString& id) {
        return web->stringByEvaluatingJavaScriptFromString(
            u"(function(){var e=document.getElementById('%1');return e?e.textContent:'';})()"_qs.arg(id));
    };
    web->beginOutsideContent({u"ignored"_qs, u"m1"_qs, {}, nullptr, {}, u"ignored"_qs});
    web->continueOutsideContent(head, pieces[0]);
    ASSERT_TRUE(testsupport::waitUntil([&] { return text(u"a"_qs) == u"first"_qs; }, 20.0));
    EXPECT_FALSE(recorder->ended()) << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                  u"getComputedStyle(document.getElementById('a')).color"_qs),
              u"rgb(1, 2, 3)"_qs);

    const QString firstUrl = web->currentUrl()->absoluteString();
    web->reloadOutsideContent();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return web->currentUrl()->absoluteString() != firstUrl && text(u"a"_qs) == u"first"_qs; },
        20.0));
    EXPECT_FALSE(recorder->ended()) << recorder->calls.join(u", "_qs).toStdString();

    web->appendOutsideContent(pieces[1]);
    web->appendOutsideContent(pieces[2]);
    const QString whole = QString::fromUtf8(pieces[0] + pieces[1] + pieces[2]);
    web->finishOutsideContent({whole, u"m1"_qs, {}, nullptr, {}, head});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls.back(), u"finish"_qs) << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_EQ(text(u"b"_qs), u"second café"_qs);
    ASSERT_TRUE(web->streamedDocument());
    EXPECT_TRUE(web->streamedDocument()->isFinished());
    EXPECT_EQ(web->streamedDocument()->written(),
              outsideContentEnvelope(whole, false, insetsRule(*web) + head).toUtf8());
}

// What does not end as it streamed loads whole as loadOutsideContent would: a body or head that
// came out otherwise; another load in the middle ends the stream (what comes after is dropped);
// a body given only at the finish still streams as the whole document.
TEST_F(WebEngineFixture, AStreamThatDoesNotEndAsItStartedLoadsWhole) {
    const QString head = u"<style>p { margin: 0 }</style>"_qs;
    const struct {
        const char* name;
        std::optional<QByteArray> start;
        bool otherLoad;
        QString finishedBody;
        QString finishedHead;
        QString shown;
        bool streamed;
    } cases[] = {
        {"body came out otherwise", QByteArray("<p id='a'>draft</p>"), false, u"<p id='a'>final</p>"_qs, head,
         u"final"_qs, false},
        {"head came out otherwise", QByteArray("<p id='a'>same</p>"), false, u"<p id='a'>same</p>"_qs,
         u"<style>p { margin: 1px }</style>"_qs, u"same"_qs, false},
        {"another load in the middle", QByteArray("<p id='a'>old</p>"), true, {}, head, u"other"_qs, false},
        {"body given at the finish", std::nullopt, false, u"<p id='a'>at once</p>"_qs, head, u"at once"_qs,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        web->beginOutsideContent({{}, u"m2"_qs, {}, nullptr, {}, {}});
        if (c.start)
            web->continueOutsideContent(head, *c.start);
        QString body = c.finishedBody;
        if (c.otherLoad) {
            web->loadOutsideContent({u"<p id='a'>other</p>"_qs, u"m3"_qs, {}, nullptr, {}, head});
            web->appendOutsideContent("<p id='late'>late</p>");
            body = u"<p id='a'>other</p>"_qs;
        } else {
            web->finishOutsideContent({body, u"m2"_qs, {}, nullptr, {}, c.finishedHead});
        }
        // The page that was streaming may end first: the page is the one shown once nothing loads.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return !web->isLoading() &&
                       web->stringByEvaluatingJavaScriptFromString(
                           u"(function(){var e=document.getElementById('a');return e?e.textContent:'';})()"_qs) ==
                           c.shown;
            },
            20.0));
        EXPECT_TRUE(recorder->calls.contains(u"finish"_qs)) << recorder->calls.join(u", "_qs).toStdString();
        EXPECT_EQ(
            web->stringByEvaluatingJavaScriptFromString(u"String(!!document.getElementById('late'))"_qs),
            u"false"_qs);
        EXPECT_EQ(bool(web->streamedDocument()), c.streamed);
        if (c.streamed)
            EXPECT_EQ(web->streamedDocument()->written(),
                      outsideContentEnvelope(body, false, insetsRule(*web) + c.finishedHead).toUtf8());
    }
}

// Message parts: a page gets its own message's parts (streamed as they arrive), never another
// message's, even one shown in another view at the same time.
TEST_F(WebEngineFixture, MessagePartsAreServedOnlyToThePageOfTheirMessageAndStreamIn) {
    auto otherParts = std::make_shared<RecordingParts>();
    otherParts->parts.insert(u"other@b.example"_qs, kGif);
    auto other = std::make_shared<WebEngineView>(QRectF(0, 0, 200, 100));
    auto otherRecorder = std::make_shared<Recorder>();
    other->setDelegate(otherRecorder);
    other->loadOutsideContent(
        {u"<img id='own' src='cid:other@b.example'>"_qs, u"b"_qs, {}, otherParts, {}, {}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return otherRecorder->ended(); }, 20.0));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return other->stringByEvaluatingJavaScriptFromString(
                   u"document.getElementById('own').naturalWidth"_qs) == u"1"_qs;
    }));

    auto parts = std::make_shared<RecordingParts>();
    parts->parts.insert(u"logo@a.example"_qs, kGif);
    parts->parts.insert(u"late@a.example"_qs, kGif);
    parts->heldBack = u"late@a.example"_qs;
    web->loadOutsideContent(
        {u"<img id='logo' src='CID:logo@a.example'><img id='late' src='cid:late@a.example'>"
         "<img id='foreign' src='cid:other@b.example'>"_qs,
         u"a"_qs,
         {},
         parts,
         {},
         {}});
    const auto width = [&](const QString& id) {
        return web->stringByEvaluatingJavaScriptFromString(
            u"document.getElementById('%1').naturalWidth"_qs.arg(id));
    };
    // The page's load waits for the held-back part, which arrives in two pieces after it was asked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !parts->heldStream.isNull(); }, 20.0));
    EXPECT_FALSE(recorder->ended());
    parts->heldStream->append(kGif.left(10));
    parts->heldStream->append(kGif.mid(10));
    parts->heldStream->finish();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls.back(), u"finish"_qs);
    EXPECT_EQ(width(u"logo"_qs), u"1"_qs);
    EXPECT_EQ(width(u"late"_qs), u"1"_qs);
    EXPECT_EQ(width(u"foreign"_qs), u"0"_qs);
    EXPECT_EQ(otherParts->asked, QStringList{u"other@b.example"_qs}) << "asked for by another page";
    EXPECT_TRUE(parts->asked.contains(u"other@b.example"_qs)); // looked up in its own message only
}

// An application page (the editor) is served the parts registered for its own host, as an outside
// document is: a picture in its first content and one put in later by its own script (a paste) both
// show; a page of another host asking for the same content id gets nothing.
TEST_F(WebEngineFixture, AnApplicationPageIsServedThePartsOfItsOwnHost) {
    auto parts = std::make_shared<RecordingParts>();
    parts->parts.insert(u"first@editor.example"_qs, kGif);
    parts->parts.insert(u"pasted@editor.example"_qs, kGif);
    const QString url = u"vesquor-page://own-parts-host/page.html"_qs;
    WebView::setMemoryPage(
        url,
        "<html><head><meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; "
        "img-src vesquor-page: data: cid:; script-src 'unsafe-inline'\"></head><body>"
        "<img id='first' src='cid:first@editor.example'><div id='later'></div>"
        "<script>function paste(){var i=document.createElement('img');i.id='pasted';"
        "i.src='cid:pasted@editor.example';document.getElementById('later').appendChild(i);"
        "return 'true';}</script></body></html>",
        "text/html");
    CIDProtocol::registerMessage(u"own-parts-host"_qs, parts);
    web->loadRequest(*fnd::Url::fromString(url));
    ASSERT_TRUE(waitForEnd());
    const auto width = [&](WebEngineView& view, const QString& id) {
        return view.stringByEvaluatingJavaScriptFromString(
            u"String(document.getElementById('%1') ? document.getElementById('%1').naturalWidth : -1)"_qs.arg(
                id));
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return width(*web, u"first"_qs) == u"1"_qs; }, 10.0))
        << width(*web, u"first"_qs).toStdString() << " asked: " << parts->asked.join(u", "_qs).toStdString();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"paste()"_qs), u"true"_qs);
    EXPECT_TRUE(testsupport::waitUntil([&] { return width(*web, u"pasted"_qs) == u"1"_qs; }, 10.0))
        << width(*web, u"pasted"_qs).toStdString() << " asked: " << parts->asked.join(u", "_qs).toStdString();

    // Another application page, of a host with no parts, asks for the same content id in vain.
    const QString otherUrl = u"vesquor-page://other-parts-host/page.html"_qs;
    WebView::setMemoryPage(otherUrl, "<img id='first' src='cid:first@editor.example'>", "text/html");
    recorder->calls.clear();
    web->loadRequest(*fnd::Url::fromString(otherUrl));
    ASSERT_TRUE(waitForEnd());
    testsupport::drainMainQueue();
    EXPECT_EQ(width(*web, u"first"_qs), u"0"_qs);
    CIDProtocol::unregisterMessage(u"own-parts-host"_qs);

    // Outside content cannot take an application page's resource for a picture of its own.
    const QString picture = u"vesquor-page://own-parts-host/picture.gif"_qs;
    WebView::setMemoryPage(picture, kGif, "image/gif");
    recorder->calls.clear();
    web->loadOutsideContent({u"<img id='first' src='%1'>"_qs.arg(picture), u"m"_qs, {}, nullptr, {}, {}});
    ASSERT_TRUE(waitForEnd());
    testsupport::drainMainQueue();
    EXPECT_EQ(width(*web, u"first"_qs), u"0"_qs);
    EXPECT_TRUE(WebEngineView::memoryPage(picture).has_value()) << "never served";
    WebView::removeMemoryPage(picture);
}

namespace {

// A picture of noise, which PNG cannot make much smaller: about three bytes a pixel.
QByteArray noisePicture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// `count` different spellings of the content id in "cid:" URLs: some of its characters percent-encoded
// (in either case of hexadecimal digits), some in angle brackets, all one id once decoded.
QStringList spellingsOf(const QString& id, int count) {
    QStringList urls;
    for (int k = 0; k < count; ++k) {
        QString spelled;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const bool encoded = (k >> (i % 6)) & 1;
            const QString hex = QString::number(id[i].unicode(), 16).rightJustified(2, u'0');
            spelled += encoded ? u'%' + ((k & 64) ? hex.toUpper() : hex) : QString(id[i]);
        }
        urls << (k >= 64 ? QString(u"cid:%3C"_qs + spelled + u"%3E"_qs) : QString(u"cid:"_qs + spelled));
    }
    return urls;
}

} // namespace

// A part that the body names under a hundred spellings is asked of its source once and held once;
// the page is served it while its bound allows (every request counted), and refused beyond: those
// pictures show the part's placeholder (they showed as broken pictures, without a word).
TEST_F(WebEngineFixture, APartIsAskedForOnceHoweverSpelledAndThePageIsServedItsBoundAtMost) {
    const QString id = u"picture-part@a.example"_qs;
    auto parts = std::make_shared<RecordingParts>();
    parts->parts.insert(id, noisePicture(800));
    parts->mimeType = "image/png";
    parts->saysSize = true;
    const qint64 size = parts->parts.value(id).size();
    ASSERT_GT(size, 1500000);
    const QStringList urls = spellingsOf(id, 100);
    ASSERT_EQ(QSet<QString>(urls.begin(), urls.end()).size(), 100);
    QString body;
    for (const QString& url : urls)
        body += u"<img width='4' height='4' src='%1'>"_qs.arg(url);
    web->loadOutsideContent({body, u"spellings"_qs, {}, parts, {}, {}});
    ASSERT_TRUE(waitForEnd(60.0));
    const auto eval = [&](const QString& script) {
        return web->stringByEvaluatingJavaScriptFromString(script);
    };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return eval(u"String(Array.from(document.images).every(i => i.complete))"_qs) == u"true"_qs; },
        60.0));
    EXPECT_EQ(parts->asked, QStringList{id});
    const qint64 served = CIDProtocol::kMaxPartBytesPerPage / size;
    EXPECT_EQ(eval(u"String(Array.from(document.images).filter(i => i.naturalWidth == 800).length)"_qs),
              QString::number(served));
    EXPECT_EQ(eval(u"String(Array.from(document.images).filter(i => i.naturalWidth == %1).length)"_qs.arg(
                  CIDProtocol::kRefusedPartPictureWidth)),
              QString::number(100 - served))
        << "the refused show the part's placeholder";
    EXPECT_EQ(eval(u"String(Array.from(document.images).filter(i => i.naturalWidth == 0).length)"_qs),
              u"0"_qs)
        << "no broken picture";
    const QString host = web->currentUrl()->host().value_or(QString());
    EXPECT_EQ(CIDProtocol::servedBytes(host), served * size);
    EXPECT_LE(CIDProtocol::servedBytes(host), CIDProtocol::kMaxPartBytesPerPage);
}

// Attachment pages load through their own scheme from the attachment folder only, without their
// scripts; HTML strings and files are outside content too.
TEST_F(WebEngineFixture, AttachmentPagesComeOnlyFromTheAttachmentFolderAndRunNoScripts) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"mailattachments/7"_qs));
    const QByteArray page = "<html><head><title>Attachment</title>"
                            "<script>document.title='attachment script ran'</script></head>"
                            "<body><p>Quarterly figures</p></body></html>";
    for (const QString& name :
         {u"mailattachments/7/report.html"_qs, u"elsewhere.html"_qs, u"mailattachments/7/notes.txt"_qs}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
    }
    HtmlFileUrlProtocol::setAttachmentFolder(dir.filePath(u"mailattachments"_qs));
    web->loadAttachmentPage(dir.filePath(u"mailattachments/7/report.html"_qs));
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(recorder->calls.back(), u"finish"_qs) << recorder->calls.join(u", "_qs).toStdString();
    EXPECT_TRUE(
        recorder->calls.front().startsWith(u"should other vesquor-attachment://local/7/report.html"_qs))
        << recorder->calls.front().toStdString();
    EXPECT_TRUE(web->plainText().contains(u"Quarterly figures"_qs));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_qs), u"Attachment"_qs);

    for (const QString& name : {u"elsewhere.html"_qs, u"mailattachments/7/notes.txt"_qs,
                                u"mailattachments/7/../../elsewhere.html"_qs}) {
        recorder->calls.clear();
        web->loadAttachmentPage(dir.filePath(name));
        ASSERT_TRUE(waitForEnd()) << name.toStdString();
        EXPECT_EQ(recorder->calls, QStringList{u"fail %1"_qs.arg(kUrlErrorFileDoesNotExist)})
            << name.toStdString();
    }

    recorder->calls.clear();
    web->loadHTMLString(QString::fromUtf8(page));
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(web->isOwnPage());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_qs), u"Attachment"_qs);
    HtmlFileUrlProtocol::setAttachmentFolder({});
}

// The bridge is reached from the application's world only; the page's own world has no way to it.
TEST_F(WebEngineFixture, TheBridgeIsVisibleOnlyInTheApplicationsWorld) {
    QList<std::pair<QString, QVariantMap>> messages;
    web->setBridgeHandler([&](const QString& name, const QVariantMap& data) {
        messages.append({name, data});
    });
    web->loadApplicationPage(u"<html><body><script>document.title = (typeof qt) + ' ' + "
                             "(typeof vesquorBridge);</script><p>own</p></body></html>"_qs);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(u"document.title"_qs), u"undefined undefined"_qs);
    // The application's world of the same page reaches it.
    web->engineView()->page()->runJavaScript(u"vesquorBridge.post('own', {n: 2});"_qs,
                                             QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !messages.isEmpty(); }, 10.0));
    EXPECT_EQ(messages.front().first, u"own"_qs);
    messages.clear();

    // Outside content: the application's world posts; a text is not a dictionary and is dropped.
    web->loadOutsideContent(
        {u"<a id='l' href='https://example.com/x' style='display:block;height:80px'>Link</a>"_qs,
         u"m"_qs,
         {},
         nullptr,
         {},
         {}});
    ASSERT_TRUE(waitForEnd());
    web->evaluateJavaScript(u"vesquorBridge.post('probe', 'text'); vesquorBridge.post('probe', {n: 1});"_qs,
                            {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !messages.isEmpty(); }, 10.0));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front().first, u"probe"_qs);
    EXPECT_EQ(messages.front().second.value(u"n"_qs).toInt(), 1);
}

// Insets set before the view's first load reach its first document, of either kind, and a change
// after the load reaches the shown one.
TEST_F(WebEngineFixture, InsetsSetBeforeTheFirstLoadReachTheFirstDocument) {
    const auto padding = [&] {
        return web->stringByEvaluatingJavaScriptFromString(
            u"document.documentElement.style.getPropertyValue('padding-top') + ' ' + "
            "document.documentElement.style.getPropertyValue('padding-bottom')"_qs);
    };
    web->setTopInset(40);
    web->setBottomInset(12);
    web->loadHTMLString(u"<html><body><p>own page</p></body></html>"_qs);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(padding(), u"40px 12px"_qs);
    web->setBottomInset(30);
    ASSERT_TRUE(testsupport::waitUntil([&] { return padding() == u"40px 30px"_qs; }, 10.0));
}

// A scroll host: size and position followed, a rider moves with the page, the zoom is held in range.
TEST_F(WebEngineFixture, NativeViewsRideOnThePagesScrollAndTheZoomStaysInRange) {
    int notices = 0;
    web->setScrollObserver([&] { ++notices; });
    auto header = std::make_shared<View>(QRectF(0, 0, 375, 60));
    web->setTopInset(60);
    web->addRider(header, 0);
    web->loadOutsideContent({u"<div style='height:2000px'>tall</div>"_qs, u"m"_qs, {}, nullptr, {}, {}});
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->contentsSize().height() >= 2000; }, 10.0));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                  u"Math.round(document.getElementById ? document.body.getBoundingClientRect().top : 0)"_qs),
              u"68"_qs); // the inset above the body's own margin
    web->evaluateJavaScript(u"window.scrollTo(0, 100)"_qs, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->scrollPosition().y() == 100; }, 10.0));
    EXPECT_GT(notices, 0);
    EXPECT_EQ(header->frame().top(), -100);

    web->setZoomScale(20);
    EXPECT_NEAR(web->zoomScale(), WebEngineView::maximumZoomScale, 1e-6);
    web->setZoomScale(0.1);
    EXPECT_NEAR(web->zoomScale(), WebEngineView::minimumZoomScale, 1e-6);
}

} // namespace web_engine_view_test

namespace web_engine_view_test {

// A service's page at a text size: its text grows by the percentage (the heading, twice the text's
// size, with it) and the page is not zoomed; above 100 its long words break and its form controls
// keep within the view, so that it fits as it did at 100; back at 100 the page is as it came (the
// long word, wider than the view at that size, runs out again). The same fit on its own, at 100.
TEST_F(WebEngineFixture, ATextSizeGrowsAPagesTextAndKeepsThePageWithinItsView) {
    const QString page = u"<!DOCTYPE html><html><body><h1>Sign in</h1>"
                         u"<p style='font-size: 40px'>Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</p>"
                         u"<p><label>E-mail <input size='30'></label></p></body></html>"_qs;
    const struct {
        const char* name;
        unsigned percent;
        bool keepsWithinWidth;
        const char* heading;
        bool fits;
    } cases[] = {
        {"default", 100, false, "32px", false},
        {"largest", 300, false, "96px", true},
        {"back to the default", 100, false, "32px", false},
        {"fit alone", 100, true, "32px", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->setTextSizePercent(c.percent);
        web->setKeepsTextWithinWidth(c.keepsWithinWidth);
        recorder->calls.clear();
        web->loadHTMLString(page);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(web->textSizePercent(), c.percent);
        EXPECT_DOUBLE_EQ(web->zoomScale(), 1.0);
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                      u"getComputedStyle(document.querySelector('h1')).fontSize"_qs),
                  QString::fromLatin1(c.heading));
        EXPECT_EQ(
            web->stringByEvaluatingJavaScriptFromString(
                u"String(document.documentElement.scrollWidth <= document.documentElement.clientWidth)"_qs),
            c.fits ? u"true"_qs : u"false"_qs);
    }
}

} // namespace web_engine_view_test
