/*
 * Checks the helpers that build HTML and scripts for web views and that route link taps, first
 * without a window and then against a live page. The fixture tests load a page, run a helper and
 * read the result back with small scripts. Loading is asynchronous, so they count finished loads
 * and wait for the count to grow. Content size, layout direction and URL handlers are shared by
 * the whole process, so whatever a test changes has to be put back before the next one runs.
 */
#include "ui/toolkit/WebViewUtils.h"

#include "TestSupport.h"
#include "WebPageChecks.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace web_view_utils_test {

using namespace WebViewUtils;

namespace {

// A count and not a flag, since a test may load several pages into the same view and must tell one
// finish from the next.
class Finished : public ui::WebViewDelegate {
public:
    int finished = 0;
    void didFinishLoad(ui::WebView&) override { ++finished; }
};

struct PageFixture : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 500));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        web = std::make_shared<ui::WebEngineView>(QRectF(0, 0, 375, 500));
        delegate = std::make_shared<Finished>();
        web->setDelegate(delegate);
        root->view()->addSubview(web);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // TearDown also runs after a test that stopped at a fatal failure, so later tests start
        // from Large, the size that stands for 100%.
        ui::Application::sharedApplication().setPreferredContentSizeCategory(
            QString::fromUtf16(ui::kContentSizeCategoryLarge));
        web.reset();
        root.reset();
        window.reset();
    }
    void load(const QString& html) {
        // Read before the load starts, so the finish of an earlier page cannot satisfy the wait:
        // with one load done, it waits for the second.
        const int before = delegate->finished;
        web->loadApplicationPage(html);
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished > before; }, 20.0));
    }
    QString eval(const QString& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::WebEngineView> web;
    std::shared_ptr<Finished> delegate;
};

} // namespace

TEST(WebViewTextSize, PercentagesFollowTheContentSize) {
    EXPECT_EQ(webkitTextSizeAdjustForDynamicTextSize(QString::fromUtf16(ui::kContentSizeCategoryLarge)),
              100u);
    EXPECT_EQ(webkitTextSizeAdjustForDynamicTextSize(QString::fromUtf16(ui::kContentSizeCategoryExtraSmall)),
              81u);
    EXPECT_EQ(webkitTextSizeAdjustForDynamicTextSize(
                  QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge)),
              300u);
    // A name that is no known size falls back to 100, the same value as for Large.
    EXPECT_EQ(webkitTextSizeAdjustForDynamicTextSize(u"UICTContentSizeCategoryHuge"_qs), 100u);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge));
    EXPECT_EQ(styleRuleForDynamicType(), u"html {-webkit-text-size-adjust:300%}"_qs);
    // The header check below expects 100%, and this test has no fixture that would restore the
    // size for the tests after it.
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
    EXPECT_EQ(styleRuleForDynamicType(), u"html {-webkit-text-size-adjust:100%}"_qs);
    const QString header = zoomAndDynamicTypeHeaderText();
    EXPECT_TRUE(
        header.startsWith(u"<meta name=\"viewport\" content=\"initial-scale=1.0 , maximum-scale=10.0\">\n"
                          "<style type=\"text/css\" title=\"tovrinCSSForTekuMail\">\n"
                          "  html {-webkit-text-size-adjust:100%}\n</style>\n<script>\n<!--\n  "_qs));
    EXPECT_TRUE(header.endsWith(u"\n-->\n</script>\n"_qs));
    EXPECT_TRUE(header.contains(u"function setWebkitFontSizeAdjustToPercentage"_qs));
}

TEST(WebViewTextSize, TextPagesEscapeTheTextAndBreakItsLines) {
    const QString page = htmlContentFromTextContent(u"Terms & <b>conditions</b>\nSecond line"_qs);
    EXPECT_TRUE(page.startsWith(u"<html>\n<head>\n    <meta http-equiv=\"Content-Type\""_qs));
    // The break tag has to arrive as markup while the text's own tags arrive escaped, so the
    // escaping must not touch the breaks that are put in for line ends.
    EXPECT_TRUE(page.contains(
        u"<body>\nTerms &amp; &lt;b&gt;conditions&lt;/b&gt;<br>Second line</body>\n</html>"_qs));
    EXPECT_FALSE(page.endsWith(u"\n"_qs));
}

TEST(WebViewRichTextEditor, StartScriptsAndPathsEscapeWhatTheyCarry) {
    EXPECT_EQ(initializationScriptForContent(u"<p>x</p>"_qs, QString(), true),
              u"setDivContentEditable('tovrinContentEditor','true');"
              "setDivContent('tovrinContentEditor',\"\\u003cp>x\\u003c/p>\");"_qs);
    // With a placeholder the content is left out of the script altogether. The placeholder counts
    // as plain text, so it is HTML-escaped before it goes into innerHTML and its tags show as
    // typed.
    EXPECT_EQ(initializationScriptForContent(u"<p>x</p>"_qs, u"It's <i>here</i>"_qs, false),
              u"setDivContentEditable('tovrinContentEditor','false');"
              "document.getElementById('placeHolder').innerHTML = \"It&#39;s &lt;i&gt;here&lt;/i&gt;\";"_qs);
    EXPECT_EQ(initializationScriptForContent(QString(), QString(), false),
              u"setDivContentEditable('tovrinContentEditor','false');"_qs);
    // With a right-to-left layout the placeholder is written from the right.
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::RightToLeft);
    EXPECT_EQ(initializationScriptForContent(QString(), u"Notes"_qs, true),
              u"setDivContentEditable('tovrinContentEditor','true');"
              "document.getElementById('placeHolder').innerHTML = \"Notes\";"
              "document.getElementById('placeHolder').dir = 'rtl';"_qs);
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::LeftToRight);
    // Only the last part of the path is exchanged; scheme and host stay, which places the content
    // page beside the editor page.
    EXPECT_EQ(
        pathForFile(u"content.html"_qs, *fnd::Url::fromString(u"vesquor-page://abc/richtextedit.html"_qs)),
        u"vesquor-page://abc/content.html"_qs);
}

TEST(WebViewLinkTaps, EachSchemeGoesWhereItBelongs) {
    QStringList opened;
    QSet<QString> openable{u"tel"_qs, u"https"_qs};
    // Both functions use the same set of schemes, so the question whether a URL can be opened and
    // the attempt to open it agree. Recording the attempts lets the test check the rewritten
    // address as well as the returned number.
    fnd::UrlOpener::setHandlers([&](const fnd::Url& url) { return openable.contains(*url.scheme()); },
                                [&](const fnd::Url& url) {
                                    opened << url.absoluteString();
                                    return openable.contains(*url.scheme());
                                });
    QStringList composed;
    WebViewRequestHandler::setMailToHandler([&](const fnd::Url& url) { composed << url.absoluteString(); });
    const auto action = [](const QString& url,
                           ui::WebViewNavigationType type = ui::WebViewNavigationType::LinkClicked) {
        return WebViewRequestHandler::loadRequestActionForRequest(*fnd::Url::fromString(url), type);
    };
    EXPECT_EQ(action(u"https://example.com/"_qs, ui::WebViewNavigationType::Other), 0);
    EXPECT_EQ(action(u"mailto:a@example.com"_qs), 2);
    EXPECT_EQ(composed, QStringList{u"mailto:a@example.com"_qs});
    // The tvntel scheme is opened as tel, and the semicolon becomes three commas. Since tvntel is
    // not in the set of openable schemes, the link could not be opened without being rewritten.
    EXPECT_EQ(action(u"tvntel:+15551234;567"_qs), 1);
    EXPECT_EQ(action(u"https://example.com/a"_qs), 1);
    EXPECT_EQ(opened, (QStringList{u"tel:+15551234,,,567"_qs, u"https://example.com/a"_qs}));
    EXPECT_EQ(action(u"x-apple-data-detectors://0"_qs), 0);
    EXPECT_EQ(action(u"gopher://example.com/"_qs), 3);
    // The handlers hold references to local variables of this test, so they must be removed before
    // it returns. The checks above are non-fatal, so these lines are reached even when one of them
    // fails.
    WebViewRequestHandler::setMailToHandler(nullptr);
    fnd::UrlOpener::setHandlers(nullptr, nullptr);
}

TEST_F(PageFixture, ScriptsScaleTheTextAndQueryThePage) {
    load(u"<html><body><p id='p'>Some \"quoted\" text</p></body></html>"_qs);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge));
    // The bundle script holds quotes and line breaks: it still defines its functions in one call.
    initializeDynamicTypeScale(*web);
    EXPECT_EQ(eval(u"document.documentElement.style.fontSize"_qs), u"300%"_qs);
    EXPECT_EQ(eval(u"typeof setWebkitFontSizeAdjustToPercentage"_qs), u"function"_qs);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryExtraSmall));
    // The page is not loaded again: this call brings the changed size to the open page, from 300%
    // to 81%.
    scaleDynamicType(*web);
    EXPECT_EQ(eval(u"document.documentElement.style.fontSize"_qs), u"81%"_qs);

    EXPECT_EQ(webPageDocumentBodyInnerText(*web), u"Some \"quoted\" text"_qs);
    EXPECT_TRUE(webPageDocumentBodyInnerHtml(*web).contains(u"<p id=\"p\">"_qs));
    EXPECT_EQ(getSelectedText(*web), QString());
    eval(u"window.getSelection().selectAllChildren(document.getElementById('p'))"_qs);
    EXPECT_EQ(getSelectedText(*web), u"Some \"quoted\" text"_qs);
    webPageSetFont(*web, ui::Font::fontWithName(u"HelveticaNeue"_qs, 17.6));
    EXPECT_EQ(eval(u"document.body.style.fontFamily"_qs), u"HelveticaNeue"_qs);
    EXPECT_DOUBLE_EQ(webPageHtmlScale(*web), 1.0);

    setEditorScaleFactor(*web, 3);
    // This page has no editor element, and the call before must cope with that and not create one.
    // The script's null comes back as an empty string.
    EXPECT_EQ(eval(u"document.getElementById('tovrinContentEditor')"_qs), QString());
    clearAlreadyDisplayedContents(*web);
    // Clearing causes a load of its own, so the count goes from 1 to 2, and only then is the
    // body's text worth reading.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 2; }, 20.0));
    EXPECT_EQ(webPageDocumentBodyInnerText(*web), QString());
}

// The application's page style: the text of the page and the "HelveticaNeue" a quoted header asks for
// show in the application's face, the text and its links in the palette's colours, scroll bars
// thin; a page without it shows the engine's own face, blue links and wide bars. The style goes
// into pages and scripts as it is.
TEST_F(PageFixture, TheApplicationsPageStyleGivesItsFaceColoursAndThinScrollBars) {
    const QString style = applicationPageStyle();
    // A quote, backslash or line break could end or change a script string that carries the style,
    // and an opening angle bracket could begin the tag that closes the style element.
    EXPECT_FALSE(style.contains(u'"') || style.contains(u'\'') || style.contains(u'\\') ||
                 style.contains(u'<') || style.contains(u'\n'))
        << style.toStdString();
    const QString body =
        u"<p id='plain'>Plain words of a page</p>"
        u"<div id='header' style='font-family:Calibri,HelveticaNeue,sans-serif;'><b>From:</b> "
        u"Bob Builder</div><p><a href='https://example.test/'>a link</a></p>"_qs;
    // The unstyled run is the control: it shows that the measurements can tell the two apart, so
    // the styled results come from the style and not from the engine's defaults.
    const struct {
        const char* name;
        bool styled;
    } cases[] = {{"styled", true}, {"unstyled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(u"<html><head>"_qs + (c.styled ? u"<style>"_qs + style + u"</style>"_qs : QString()) +
             u"</head><body>"_qs + body + u"</body></html>"_qs);
        for (const QString selector : {u"#plain"_qs, u"#header"_qs, u"#header b"_qs}) {
            const uitest::PageLook look = uitest::pageLook(*web, selector);
            ASSERT_TRUE(look.answered) << selector.toStdString();
            EXPECT_EQ(look.applicationFace, c.styled) << selector.toStdString();
        }
        const uitest::PageLook look = uitest::pageLook(*web, u"#plain"_qs);
        if (c.styled) {
            EXPECT_EQ(look.textColour, u"rgb(51, 51, 51)"_qs);
            EXPECT_EQ(look.linkColour, u"rgb(157, 83, 220)"_qs);
            EXPECT_EQ(look.scrollBarWidth, 5);
        } else {
            EXPECT_EQ(look.linkColour, u"rgb(0, 0, 238)"_qs);
            EXPECT_GT(look.scrollBarWidth, 10);
        }
    }
}

TEST_F(PageFixture, LinksAreFoundNearThePointAndTheirRectanglesMeasured) {
    load(u"<html><body style='margin:0'>"
         "<div style='height:40px'>plain text</div>"
         "<a id='mail' href='mailto:someone@example.com' style='display:block;margin-left:20px;width:100px;"
         "height:20px'>Someone</a><div style='height:40px'>more text</div></body></html>"_qs);
    // On the link, 10 points above it (the nearest below wins), and far from it.
    EXPECT_EQ(webPageHRefForElementWithHRefAtViewLocation(*web, {50, 50}), u"mailto:someone@example.com"_qs);
    // The link covers y 40 to 60. A point at 30 is 10 above its top and still finds it; one at 100
    // is 40 below its bottom and finds nothing.
    EXPECT_EQ(webPageHRefForElementWithHRefAtViewLocation(*web, {50, 30}), u"mailto:someone@example.com"_qs);
    EXPECT_EQ(webPageHRefForElementWithHRefAtViewLocation(*web, {50, 100}), QString());
    // The link's box at (20, 40), 100 by 20, grows by 3 points left and right and by 2 above and
    // below: 17, 38, 106, 24.
    EXPECT_EQ(webPageRectForElementWithHRefAtViewLocation(*web, {50, 50}), QRectF(17, 38, 106, 24));

    // Near a top inset the body's margin is pushed for the script and put back afterwards.
    web->setContentInset(QMarginsF(0, 30, 0, 0));
    eval(u"document.body.style.marginTop='0px'"_qs);
    // The inset moves the page's top to 30 in the view. The point at 20 lies above that, so while
    // the script runs the margin is 30px and the point is passed on as it is, 50 and 20.
    EXPECT_EQ(webPageScriptForElementAtViewLocation(
                  *web, {50, 20}, u"document.body.style.marginTop + ',' + %d + ',' + %d"_qs),
              u"30px,50,20"_qs);
    EXPECT_EQ(eval(u"document.body.style.marginTop"_qs), u"0px"_qs);
    // Below the inset the point is turned into page coordinates: 80 - 30 = 50.
    EXPECT_EQ(webPageScriptForElementAtViewLocation(*web, {50, 80}, u"%d + ',' + %d"_qs), u"50,50"_qs);
}

TEST_F(PageFixture, TheEditorShowsItsContentOrItsPlaceholder) {
    const auto base =
        loadRichTextEditorHTMLWithContent(*web, u"<p>Hello <b>editor</b></p>"_qs, QString(), true);
    ASSERT_TRUE(base.has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 1; }, 20.0));
    // A finished load does not yet prove that the content has reached the editor, so its text is
    // polled for separately.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return eval(u"document.getElementById('tovrinContentEditor').innerText"_qs) == u"Hello editor"_qs;
    }));
    EXPECT_EQ(eval(u"document.getElementById('tovrinContentEditor').isContentEditable"_qs), u"true"_qs);
    setEditorOffset(*web, 30, 3);
    EXPECT_EQ(eval(u"var s=document.getElementById('tovrinContentEditor').style;s.top+','+s.marginLeft"_qs),
              u"10px,2px"_qs);
    setEditorScaleFactor(*web, 3);
    EXPECT_EQ(eval(u"document.getElementById('tovrinContentEditor').style.marginRight"_qs), u"3px"_qs);

    // Content and placeholder: the placeholder shows, as text, and no content page is kept.
    const auto second =
        loadRichTextEditorHTMLWithContent(*web, u"<p>ignored</p>"_qs, u"<b>Write</b> here"_qs, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 2; }, 20.0));
    // The content page would stand beside the editor page, so its address follows from the
    // returned one. No entry there means that the ignored content was not stored.
    EXPECT_FALSE(ui::WebView::memoryPage(pathForFile(u"content.html"_qs, *second)).has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return eval(u"document.getElementById('placeHolder').innerText"_qs) == u"<b>Write</b> here"_qs;
    }));
    EXPECT_EQ(eval(u"document.getElementById('tovrinContentEditor').isContentEditable"_qs), u"false"_qs);
}

// A quoted body in the editor is outside content: its handlers and script links do not run,
// although the editor page runs its own scripts.
TEST_F(PageFixture, TheEditorRunsNoScriptOfTheContentItShows) {
    loadRichTextEditorHTMLWithContent(
        *web,
        u"<p>Quoted text</p><img id='bad' src='x' onerror=\"document.title='pwned'\">"
        "<a id='js' href=\"javascript:document.title='pwned'\">link</a>"_qs,
        QString(), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->finished == 1; }, 20.0));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return eval(u"document.getElementById('tovrinContentEditor').innerText"_qs)
            .startsWith(u"Quoted text"_qs);
    }));
    // The broken image must have finished failing first. Its error handler could run only then,
    // and an earlier look at the title would pass without proving anything.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return eval(u"document.getElementById('bad').complete"_qs) == u"true"_qs; }));
    eval(u"document.getElementById('js').click()"_qs);
    // One check covers both ways in, as the image's handler and the clicked script link would set
    // the same title.
    EXPECT_NE(eval(u"document.title"_qs), u"pwned"_qs);
    // Its own scripts still run: the placeholder follows typing.
    EXPECT_EQ(eval(u"typeof hidePlaceHolderWhileTyping"_qs), u"function"_qs);
    EXPECT_EQ(eval(u"document.getElementById('tovrinContentEditor').isContentEditable"_qs), u"true"_qs);
}

} // namespace web_view_utils_test
