/*
 * Sends native mouse events to a web view showing one small fixed page and checks what a held
 * press on its links leads to. The fixture waits for the page before it attaches the gesture. Two
 * recording delegates then collect what the gesture hands over and which links the page itself
 * tries to follow, and a press should end up in at most one of the two records. The later tests
 * check how URL schemes are sorted and how presses and script messages become action sheets.
 */
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "ui/toolkit/WebViewLongPressGesture.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace web_view_long_press_test {

namespace {

// Keeps a hand-over as one string, the kind before the address, so a single list comparison checks
// kind, link, number and order together.
class Pressed : public WebViewLongPressDelegate {
public:
    QStringList presses;
    void webViewLongPressed(WebViewLongPressGesture&, const QString& href, bool mailTo) override {
        presses << (mailTo ? u"mail "_qs : u"link "_qs) + href;
    }
};

// A clicked link is noted and refused, so the test page stays loaded and later presses in the same
// test still find their links.
class Loaded : public ui::WebViewDelegate {
public:
    bool finished = false;
    QStringList links;
    bool shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override {
        if (type == ui::WebViewNavigationType::LinkClicked)
            links << url.absoluteString();
        return type != ui::WebViewNavigationType::LinkClicked;
    }
    void didFinishLoad(ui::WebView&) override { finished = true; }
};

// The page has no body margin and fixed heights, so places follow by adding up: plain text covers
// y 0 to 60, the first mail link 60 to 84, the second 144 to 168, the web link 228 to 252. The
// links span x 20 to 180. Presses at y 72, 156 and 240 hit the links at half height. Changing a
// height here moves these points and the expected highlight frame.
struct LongPress : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 400));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        web = std::make_shared<ui::WebEngineView>(QRectF(0, 0, 375, 400));
        loaded = std::make_shared<Loaded>();
        web->setDelegate(loaded);
        root->view()->addSubview(web);
        window->layoutIfNeeded();
        web->loadHTMLString(
            u"<html><body style='margin:0;font:16px sans-serif'>"
            "<div style='height:60px'>Plain text of the message</div>"
            "<a href='mailto:anna@example.com' "
            "style='display:block;margin-left:20px;width:160px;height:24px'>"
            "Anna</a><div style='height:60px'></div>"
            "<a href='MAILTO:ben@example.com' style='display:block;margin-left:20px;width:160px;height:24px'>"
            "Ben</a><div style='height:60px'></div>"
            "<a href='https://example.com/agenda' "
            "style='display:block;margin-left:20px;width:160px;height:24px'>"
            "Agenda</a></body></html>"_qs);
        // Loading is asynchronous. If this wait runs out, the fatal failure in SetUp keeps the
        // test body from running against an empty page.
        ASSERT_TRUE(testsupport::waitUntil([&] { return loaded->finished; }, 20.0));
        gesture = std::make_unique<WebViewLongPressGesture>(web);
        pressed = std::make_shared<Pressed>();
        gesture->setLongPressDelegate(pressed);
    }
    // Goes from the user to the used: the gesture was made from the web view, which sits in the
    // root screen's view, which the window shows.
    void TearDown() override {
        gesture.reset();
        web.reset();
        root.reset();
        window.reset();
    }
    QWidget* target() { return web->contentWidget(); }
    // Waits until the page has handled every mouse event sent so far: a click on plain text that a
    // listener of the test's own script world counts comes after them in the page's input queue, and
    // a link followed before it would have asked the delegate first.
    void waitForThePageToCatchUp() {
        // The listener goes in once per test, as the page is not reloaded; a second one would
        // count a click twice. It listens in the capture phase, before handlers on the clicked
        // element itself, and leaves out clicks inside a link.
        if (!counting) {
            web->stringByEvaluatingJavaScriptFromString(
                u"window.plainClicks = 0; document.addEventListener('click', function (e) {"
                "  if (!e.target.closest('a')) window.plainClicks++; }, true); 'ok'"_qs);
            counting = true;
        }
        // Read before the click, so the wait ends with this click and not with an earlier one: on
        // a second call it waits for the count to go from 1 to 2.
        const int before = plainClicks();
        QTest::mouseClick(target(), Qt::LeftButton, {}, QPoint(60, 20));
        ASSERT_TRUE(testsupport::waitUntil([&] { return plainClicks() > before; }, 5.0));
    }
    int plainClicks() {
        return web->stringByEvaluatingJavaScriptFromString(u"String(window.plainClicks)"_qs).toInt();
    }
    bool counting = false;
    void press(QPoint at) { QTest::mousePress(target(), Qt::LeftButton, {}, at); }
    void release(QPoint at) { QTest::mouseRelease(target(), Qt::LeftButton, {}, at); }
    void move(QPoint to) { uitest::sendMove(target(), QPointF(to), QPointF(target()->mapToGlobal(to))); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::WebEngineView> web;
    std::shared_ptr<Loaded> loaded;
    std::unique_ptr<WebViewLongPressGesture> gesture;
    std::shared_ptr<Pressed> pressed;
};

} // namespace

// The press has two stages: the gesture becomes active with its highlight, and the hand-over
// follows while the button is still down. The checks in between depend on that order.
TEST_F(LongPress, AnEmailLinkIsHighlightedAndHandedOverAfterThreeQuartersOfASecond) {
    press({60, 72});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gesture->gestureActive(); }, 5.0));
    ASSERT_NE(gesture->highlightView(), nullptr);
    EXPECT_EQ(gesture->highlightView()->superview(), web.get());
    // The link starts at (20, 60) and measures 160 by 24. The highlight reaches 3 points beyond it
    // left and right and 2 above and below: 20 - 3 = 17, 60 - 2 = 58, 160 + 6 = 166, 24 + 4 = 28.
    EXPECT_EQ(gesture->highlightView()->frame(), QRectF(17, 58, 166, 28));
    EXPECT_TRUE(gesture->mailTo());
    uitest::saveScreenshot(*window, u"webview_long_press_mail"_qs);
    EXPECT_TRUE(pressed->presses.isEmpty());
    // Held still: handed over by itself, the highlight gone; the later release is not a click.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !pressed->presses.isEmpty(); }, 3.0));
    EXPECT_EQ(pressed->presses, QStringList{u"mail mailto:anna@example.com"_qs});
    EXPECT_EQ(gesture->highlightView(), nullptr);
    release({60, 72});
    waitForThePageToCatchUp();
    EXPECT_TRUE(loaded->links.isEmpty());
}

TEST_F(LongPress, EachPressEndsAsItsPlaceAndMovementSay) {
    // Plain text: no link, no highlight, no hand-over.
    press({60, 20});
    // Waiting for the failed state shows that the press was really judged; checking only that
    // nothing is active could pass before anyone had looked at it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return gesture->state() == WebViewLongPressGesture::State::Failed; }, 5.0));
    EXPECT_FALSE(gesture->gestureActive());
    EXPECT_EQ(gesture->highlightView(), nullptr);
    release({60, 20});
    EXPECT_TRUE(pressed->presses.isEmpty());

    // The page gives links with their scheme in small letters: one written in capitals is an e-mail
    // link too. Another scheme gets no highlight; lifting early hands it over at once.
    press({60, 156});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gesture->gestureActive(); }, 5.0));
    EXPECT_TRUE(gesture->mailTo());
    EXPECT_NE(gesture->highlightView(), nullptr);
    release({60, 156});
    EXPECT_EQ(pressed->presses, QStringList{u"mail mailto:ben@example.com"_qs});
    EXPECT_EQ(gesture->highlightView(), nullptr);
    pressed->presses.clear();
    press({60, 240});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gesture->gestureActive(); }, 5.0));
    EXPECT_FALSE(gesture->mailTo());
    EXPECT_EQ(gesture->highlightView(), nullptr);
    release({60, 240});
    EXPECT_EQ(pressed->presses, QStringList{u"link https://example.com/agenda"_qs});
    waitForThePageToCatchUp();
    EXPECT_TRUE(loaded->links.isEmpty());

    // Moving 11 points while held ends the press with no hand-over and removes the highlight.
    pressed->presses.clear();
    press({60, 72});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gesture->gestureActive(); }, 5.0));
    ASSERT_NE(gesture->highlightView(), nullptr);
    // The pointer goes from x 60 to 71 and stays inside the link, which reaches x 180, so it is
    // the distance that ends the press and not leaving the link.
    move({71, 72});
    EXPECT_FALSE(gesture->gestureActive());
    EXPECT_EQ(gesture->highlightView(), nullptr);
    release({71, 72});
    waitForThePageToCatchUp();
    EXPECT_TRUE(loaded->links.isEmpty());
    // Its automatic hand-over is gone too: a press held on another link is handed over by itself,
    // later than the moved press would have been, and alone.
    press({60, 240});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !pressed->presses.isEmpty(); }, 5.0));
    EXPECT_EQ(pressed->presses, QStringList{u"link https://example.com/agenda"_qs});
    release({60, 240});
    pressed->presses.clear();

    // A short tap is no long press: the page follows the link as usual.
    QTest::mouseClick(target(), Qt::LeftButton, {}, QPoint(60, 240));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !loaded->links.isEmpty(); }, 5.0));
    // This list is not cleared anywhere in the test, so the single entry also shows that none of
    // the earlier presses was followed as a link.
    EXPECT_EQ(loaded->links, QStringList{u"https://example.com/agenda"_qs});
    EXPECT_TRUE(pressed->presses.isEmpty());
}

using DetectedTextActions::Treatment;

TEST(DetectedTextActions, OnlyKnownSchemesAreOfferedAndFilesNever) {
    // The entries in capitals show that the case of the scheme must not change the outcome, for an
    // offered scheme as well as for a refused one.
    const std::vector<std::pair<QString, Treatment>> cases{
        {u"https://example.com/"_qs, Treatment::Offer},
        {u"HTTP://example.com/"_qs, Treatment::Offer},
        {u"mailto:anna@example.com"_qs, Treatment::Offer},
        {u"tel:+4930123"_qs, Treatment::Offer},
        {u"sms:+4930123"_qs, Treatment::Offer},
        {u"tvnmail://compose"_qs, Treatment::Offer},
        {u"ftp://example.com/f"_qs, Treatment::AskFirst},
        {u"javascript:alert(1)"_qs, Treatment::AskFirst},
        {u"file:///etc/passwd"_qs, Treatment::Never},
        {u"FILE:///etc/passwd"_qs, Treatment::Never},
    };
    for (const auto& [text, expected] : cases) {
        const auto url = fnd::Url::fromString(text);
        ASSERT_TRUE(url.has_value()) << text.toStdString();
        EXPECT_EQ(DetectedTextActions::treatmentForUrl(*url), expected) << text.toStdString();
    }
    // A refused link gives no sheet at all, so a caller has to expect null. A link that needs
    // asking gets a sheet whose title is the question, even when its text is empty.
    EXPECT_EQ(DetectedTextActions::actionSheetForContentLink(*fnd::Url::fromString(u"file:///etc/passwd"_qs),
                                                             u"x"_qs, nullptr),
              nullptr);
    const auto asking = DetectedTextActions::actionSheetForContentLink(
        *fnd::Url::fromString(u"ftp://example.com/f"_qs), {}, nullptr);
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->title(), u"Open this link in another application?"_qs);
}

// Presses reach the handler from the page (natively recognised) and from the application's world
// through the bridge; each becomes a sheet at the press's point, or nothing.
TEST_F(LongPress, TheEventHandlerTurnsPressesAndBridgeMessagesIntoSheets) {
    struct Shown {
        QString title;
        QString rows;
        unsigned x, y;
    };
    // Declared before the handler and so destroyed after it, since the callback writes to this
    // list by reference.
    QList<Shown> shown;
    const auto handler = JavaScriptEventHandler::handlerWithWebView(
        web,
        [&](const std::shared_ptr<CustomActionSheet>& sheet, unsigned x, unsigned y) {
            QStringList titles;
            // Rows are read until one has no action, so no row count is needed. Cancel entries
            // come from a list of their own and are put after a bar.
            for (int row = 0;; ++row) {
                const auto action = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(row, 0));
                if (!action)
                    break;
                titles << action->title;
            }
            QStringList cancels;
            for (const auto& cancel : sheet->cancelCustomActions())
                cancels << cancel->title;
            shown.append({sheet->title(), titles.join(u", "_qs) + u" | "_qs + cancels.join(u", "_qs), x, y});
        },
        nullptr);
    press({60, 240});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.isEmpty(); }, 5.0));
    release({60, 240});
    // The callback gets screen coordinates, so the pressed point is mapped from the web view
    // first. Points in bridge messages are expected back unchanged.
    const QPoint screen = web->mapToGlobal(QPoint(60, 240));
    EXPECT_EQ(shown.front().rows, u"Copy, Copy Link | Cancel"_qs); // the link's text "Agenda" differs
    EXPECT_EQ(shown.front().x, unsigned(screen.x()));
    EXPECT_EQ(shown.front().y, unsigned(screen.y()));

    shown.clear();
    // Five messages, two sheets: the file link, the string in place of a dictionary and the empty
    // map address must yield nothing. They are sent first, so a sheet made from one of them would
    // take an early place in the list and break the comparisons with 30, 40 and 50, 60.
    web->evaluateJavaScript(
        u"vesquorBridge.post('onUrlLongTap', {url: 'file:///etc/passwd', text: 'f', screenX: 1, screenY: 1});"
        "vesquorBridge.post('onUrlLongTap', 'not a dictionary');"
        "vesquorBridge.post('onMapAddressLongTap', {mapAddress: '', screenX: 2, screenY: 2});"
        "vesquorBridge.post('onUrlLongTap', {url: 'ftp://example.com/f', text: 'f', screenX: 30, screenY: "
        "40});"
        "vesquorBridge.post('onMapAddressLongTap', {mapAddress: '1 Infinite Loop', screenX: 50, screenY: 60});"_qs,
        {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.size() == 2; }, 10.0));
    EXPECT_EQ(shown[0].title, u"Open this link in another application?"_qs);
    EXPECT_EQ(std::pair(shown[0].x, shown[0].y), std::pair(30u, 40u));
    EXPECT_EQ(std::pair(shown[1].x, shown[1].y), std::pair(50u, 60u));
}

} // namespace web_view_long_press_test
