#include "platform/webengine/WebEngineView.h"

#include "HttpsPagePeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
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
    void didFinishLoad(WebView&) override { calls << QStringLiteral("finish"); }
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
        const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        EXPECT_TRUE(window->snapshot().save(QDir(folder).filePath(name + u".png"_qs)));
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
    web->loadHTMLString(QStringLiteral("<html><head><script>document.title='own script ran'</script></head>"
                                       "<body><h1>Passed</h1><p>OPTIONS <b>200</b></p></body></html>"));
    EXPECT_TRUE(web->isLoading());
    ASSERT_TRUE(waitForEnd());
    // What the engine adds to a first page: the context, the renderer process, the first load.
    std::printf("first page of the engine loaded in %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(recorder->calls, (QStringList{u"should other about:blank"_qs, u"start"_qs, u"finish"_qs}));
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

} // namespace web_engine_view_test
