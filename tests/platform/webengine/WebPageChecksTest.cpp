// The harness's look checks of web views (tests/support/WebPageChecks.h) over a table of small
// pages, each the fault or one of its look-alikes: a page wider than its view (by a long word, a form
// control, or content laid out wider and zoomed in) beside content laid out wider by its author; a page
// zoomed past the text-size table (zoomed, zoomed and root-scaled at the largest text, root-scaled at the
// default) beside a root scaled by the table at the largest text; a page whose text stays at its default
// size at the largest text beside one with no text; and a view blank where its page holds text
// (the window's snapshot without the page's frame) beside pages with nothing to show (no text, hidden text,
// text in its background's colour, text under a native view). Then the harness's wait: a window saved at once
// after a load shows its text.
#include "WebPageChecks.h"

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <optional>

namespace web_page_checks_test {

using namespace Qt::StringLiterals;

class WebPageChecks : public ::testing::Test {
protected:
    void SetUp() override { makeWindow(); }
    void TearDown() override {
        web.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    void makeWindow() {
        web.reset();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 500));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        web = std::make_shared<ui::WebEngineView>(QRectF(0, 0, 375, 500));
        web->setAccessibilityIdentifier(u"checked page"_s);
        root->view()->addSubview(web);
        window->layoutIfNeeded();
    }
    // Loads the page (one of ours, or outside content) and waits for it to be drawn.
    void load(const QString& html, bool own) {
        if (own)
            web->loadApplicationPage(html);
        else
            web->loadHTMLString(html);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !web->isLoading() && web->currentUrl(); }, 20.0));
        uitest::waitForWebPages(*window);
    }
    // The faults found in the view, against the window's snapshot or a blank picture of its size.
    QStringList faults(bool blankSnapshot) {
        window->layoutIfNeeded();
        QImage shot = window->snapshot();
        if (blankSnapshot)
            shot.fill(Qt::white);
        QStringList found;
        for (const auto& finding : uitest::webPageFindings(*web, *window, uitest::readWebPage(*web), shot))
            found << finding.fault;
        return found;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::WebEngineView> web;
};

TEST_F(WebPageChecks, EachFaultIsFoundAndItsLookAlikesPass) {
    const QString text = u"<p>Words that fit the view.</p>"_s;
    const QString longWord = u"<p style='font-size: 300%'>Unbreakablewordthatrunspastthesideofthephone</p>"_s;
    const struct Case {
        const char* name;
        QString html;
        bool own;
        double zoom;
        bool largestText;
        bool blankSnapshot;
        bool coverWithAView;
        const char16_t* fault; // the start of the one fault expected; null: none
    } cases[] = {
        {"OurPageFits", u"<html><body>"_s + text + u"</body></html>"_s, true, 1, false, false, false,
         nullptr},
        {"OurPageHoldingContentLaidOutWider",
         u"<div style='width: 600px'>A quoted box of a fixed width</div>"_s, true, 1, false, false, false,
         nullptr},
        {"OurPageWithALongWord", longWord, true, 1, false, false, false, u"a page wider than its web view"},
        {"OutsideContentLaidOutWiderByItsAuthor",
         u"<table width='700'><tr><td>A newsletter's fixed table</td></tr></table>"_s, false, 1, false, false,
         false, nullptr},
        {"OutsideContentWiderByAFormControl", u"<p>Name <input size='90'></p>"_s, false, 1, false, false,
         false, u"a page wider than its web view"},
        {"OutsideContentWiderByALongWord", longWord, false, 1, false, false, false,
         u"a page wider than its web view"},
        {"OutsideContentLaidOutWiderAndZoomedIn", u"<div style='width: 300px'>Fits only unzoomed</div>"_s,
         false, 1.5, true, false, false, u"a page wider than its web view"},
        {"ZoomedPastTheTableAtTheDefaultTextSize", text, false, 2, false, false, false,
         u"a page zoomed past the text-size table"},
        {"ZoomedAndRootScaledAtTheLargestTextSize",
         u"<html style='font-size: 300%'><body style='overflow-wrap: break-word'>"_s + text +
             u"</body></html>"_s,
         false, 3, true, false, false, u"a page zoomed past the text-size table"},
        {"RootScaledByTheTableAtTheLargestTextSize",
         u"<html style='font-size: 300%'><body style='overflow-wrap: break-word'>"_s + text +
             u"</body></html>"_s,
         true, 1, true, false, false, nullptr},
        {"TextNotGrownAtTheLargestTextSize", text, true, 1, true, false, false,
         u"a page whose text keeps its default size at the largest text size"},
        {"NoTextToGrowAtTheLargestTextSize", u"<div style='height: 40px; background: #ccc'></div>"_s, true, 1,
         true, false, false, nullptr},
        {"RootScaledAtTheDefaultTextSize",
         u"<html style='font-size: 300%'><body>"_s + text + u"</body></html>"_s, true, 1, false, false, false,
         u"a page zoomed past the text-size table"},
        {"TextNotDrawn", text, false, 1, false, true, false, u"a web view blank where its page holds text"},
        {"NoTextAndNothingDrawn", u"<div style='height: 40px'></div>"_s, false, 1, false, true, false,
         nullptr},
        {"HiddenTextAndNothingDrawn", u"<p style='visibility: hidden'>Hidden words</p>"_s, false, 1, false,
         true, false, nullptr},
        {"TextInItsBackgroundsColourAndNothingDrawn",
         u"<body style='background: white'><p style='color: white'>Preheader</p></body>"_s, false, 1, false,
         true, false, nullptr},
        {"TextUnderANativeViewAndNothingDrawn", text, false, 1, false, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<uitest::LookSetUp> look;
        if (c.largestText)
            look.emplace(uitest::kScreenLooks[3]);
        makeWindow();
        ASSERT_NO_FATAL_FAILURE(load(c.html, c.own));
        if (c.zoom != 1) {
            web->setZoomScale(c.zoom);
            uitest::waitForWebPages(*window);
        }
        std::shared_ptr<ui::View> cover;
        if (c.coverWithAView) {
            cover = std::make_shared<ui::View>(QRectF(0, 0, 375, 500));
            cover->setBackgroundColor(Qt::white);
            root->view()->addSubview(cover);
        }
        const QStringList found = faults(c.blankSnapshot);
        if (!c.fault) {
            EXPECT_TRUE(found.isEmpty()) << found.join(u"; "_s).toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1) << found.join(u"; "_s).toStdString();
        EXPECT_TRUE(found.front().startsWith(QString::fromUtf16(c.fault))) << found.front().toStdString();
    }
}

// The harness waits for a page's first frame: a window saved right after its page loaded shows the
// page's text, and no check fails.
TEST_F(WebPageChecks, AWindowSavedAsItsPageLoadsShowsThePagesText) {
    web->loadHTMLString(u"<p style='font-size: 40px; margin: 0'>Drawn</p>"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !web->isLoading() && web->currentUrl(); }, 20.0));
    const QImage shot = uitest::saveScreenshot(*window, u"web_page_checks_first_frame"_s);
    bool dark = false;
    for (int y = 0; y < 50 && !dark; ++y)
        for (int x = 0; x < 200 && !dark; ++x)
            dark = qGray(shot.pixel(x, y)) < 100;
    EXPECT_TRUE(dark) << "the page's text is in the saved picture";
}

} // namespace web_page_checks_test
