// Cleaned bodies in a real Chromium page with scripts ON (a page that would run whatever survived),
// and the page scripts that read the body's background colour against the cleaner's reading.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "messagebody/HtmlSanitizer.h"
#include "messagebody/JSCodeFactory.h"
#include "platform/webengine/WebEngineView.h"

#include <QtCore/QDir>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace cleaned_body_in_page_test {

using namespace Qt::StringLiterals;
using messagebody::HtmlSanitizer;

namespace {

// Marks the page settled once its load event has passed and two frames have been drawn after it:
// handlers of loads and errors of the page's own content have run by then.
const QString kSettleScript =
    u"<script>window.addEventListener('load', function () { setTimeout(function () {"
    u" requestAnimationFrame(function () { requestAnimationFrame(function () {"
    u" document.documentElement.setAttribute('data-settled', '1'); }); }); }, 0); });</script>"_s;

// Each test gets a fresh view, and each load replaces the document in it, so a title or element
// left by the page before cannot leak into the next check. Chromium answers asynchronously; the
// helpers turn that into plain calls by waiting until a callback has set a local variable, which
// keeps the tests readable from top to bottom.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs once for each test, so this is called again for each, ahead of the view's
        // construction.
        ui::WebEngineView::prepareProcess();
        view_ = std::make_unique<QWebEngineView>();
        view_->resize(600, 700);
        // With scripts off the raw bodies could not run, so the entries expected to run would
        // fail, and the settling script could not mark the page either.
        view_->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        // The settling script waits for two animation frames, and Chromium delivers those to a
        // page that is visible.
        view_->show();
    }

    // Loads the page and waits for its load to finish.
    void load(const QString& html) {
        bool finished = false;
        // Connected before setHtml, so that a load that finishes quickly is not missed. The
        // signal's success flag is ignored: a load that ends in failure counts as finished too.
        const auto connection = QObject::connect(view_->page(), &QWebEnginePage::loadFinished,
                                                 [&finished](bool) { finished = true; });
        // The base address gives the page an ordinary https origin, against which relative
        // addresses resolve.
        view_->setHtml(html, QUrl(u"https://mail.example.test/"_s));
        // A fatal assertion in a helper returns from the helper alone: after a time-out the test
        // is marked failed, but its next statement still runs.
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }, 30));
        // The slot writes to a local through a reference, so it is cut off before this frame ends;
        // the next load on the same page would otherwise write to a variable that is gone.
        QObject::disconnect(connection);
    }

    // Returns the value of the script's last expression as text, so a count of two comes back as
    // "2" and a JavaScript null as an empty string. ASSERT cannot be used in a function that
    // returns a value; a time-out is therefore recorded as a failure and answered with an empty
    // string.
    QString evaluate(const QString& script) {
        std::optional<QString> answer;
        view_->page()->runJavaScript(script, [&answer](const QVariant& value) { answer = value.toString(); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 10));
        return answer.value_or(QString());
    }

    // The page's title once something set it to "pwned", or once the page has settled.
    QString titleAfterSettling() {
        // The outcome of the wait is not checked: a page that has neither been marked nor settled
        // after 15 seconds is judged by the title it has then.
        testsupport::waitUntil(
            [&] {
                return evaluate(u"document.title"_s) == u"pwned" ||
                       evaluate(u"document.documentElement.getAttribute('data-settled')"_s) == u"1";
            },
            15);
        return evaluate(u"document.title"_s);
    }

    // A CSS colour as the page computes it.
    QString computedColour(const QString& colour) {
        // This replaces the page in the view, so a caller has to read what it needs from its own
        // page first.
        load(u"<html><body>x</body></html>"_s);
        // The colour is put between single quotes in the script, so quotes within it are removed
        // lest they end the literal. "blue" comes back as "rgb(0, 0, 255)"; text that is not a
        // colour is ignored by the assignment and leaves the default, transparent.
        return evaluate(
            u"document.body.style.backgroundColor = %1; getComputedStyle(document.body).backgroundColor"_s
                .arg(u"'"_s + QString(colour).remove(u'\'') + u"'"_s));
    }

    std::unique_ptr<QWebEngineView> view_;
};

// Each sets the page's title to "pwned" when it runs; a few need a click or a focus, which the test
// gives them. `runsAsItIs`: Chromium runs it when the body is shown as it is (the others are kept
// because an older engine or another parser would).
struct Attack {
    // A fragment to be placed inside a body. An element that needs a click or a focus has the id
    // "go", which interact() looks for.
    QString html;
    bool runsAsItIs;
};

const std::vector<Attack>& attacks() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Attack> list = {
        {u"<script>document.title='pwned'</script>"_s, true},
        {u"<img src=\"data:,x\" onerror=\"document.title='pwned'\">"_s, true},
        {u"<svg><image href=\"data:,x\" onerror=\"document.title='pwned'\"></image></svg>"_s, true},
        {u"<svg onload=\"document.title='pwned'\"></svg>"_s, true},
        {u"<iframe srcdoc=\"<script>parent.document.title='pwned'</script>\"></iframe>"_s, true},
        {u"<a id=\"go\" href=\"javascript:void(document.title='pwned')\">go</a>"_s, true},
        {u"<a id=\"go\" href=\" java&#x09;script:void(document.title='pwned')\">go</a>"_s, true},
        {u"<details open ontoggle=\"document.title='pwned'\"><summary>s</summary>d</details>"_s, true},
        {u"<input id=\"go\" onfocus=\"document.title='pwned'\" autofocus>"_s, true},
        {u"<form><button id=\"go\" formaction=\"javascript:void(document.title='pwned')\">b</button></form>"_s,
         true},
        {u"<noscript><p title=\"</noscript><img src=data:,x onerror=document.title='pwned'>\"></noscript>"_s,
         true},
        {u"<video><source onerror=\"document.title='pwned'\"></video>"_s, true},
        {u"<body onload=\"document.title='pwned'\">b</body>"_s, true},
        {u"<style onload=\"document.title='pwned'\">p{}</style>"_s, true},
        {u"<object data=\"javascript:parent.document.title='pwned'\"></object>"_s, false},
        {u"<embed src=\"javascript:parent.document.title='pwned'\">"_s, false},
        {u"<div style=\"background:url(javascript:document.title='pwned')\">u</div>"_s, false},
        {u"<math><maction actiontype=\"statusline\" xlink:href=\"javascript:document.title='pwned'\">m</maction></math>"_s,
         false},
        {u"<xmp><script>document.title='pwned'</script></xmp><textarea><script>document.title='pwned'</script></textarea>"_s,
         false},
    };
    return list;
}

void interact(QWebEnginePage* page) {
    // Focus comes before the click, so both focus handlers and javascript: links get their chance;
    // bodies without such an element are left alone. Nothing is waited for here, as the polling of
    // the title that follows sees the effect.
    page->runJavaScript(u"var e = document.getElementById('go'); if (e) { e.focus(); e.click(); }"_s);
}

} // namespace

// Each body is shown twice in the same view, raw and then cleaned. The raw showing proves that the
// payload is live in this engine; without it a clean title in the second showing would say little
// about the cleaner.
TEST_F(PageTest, HostileBodiesRunAsTheyAreAndNothingRunsOnceCleaned) {
    for (const auto& attack : attacks()) {
        SCOPED_TRACE(attack.html.toStdString());
        // The title starts as "clean", so an untouched page can be told from one whose title was
        // set or lost. The settling script is added outside the attack.
        load(u"<html><head><title>clean</title></head><body><p>text</p>"_s + attack.html +
             u"</body></html>"_s + kSettleScript);
        interact(view_->page());
        // The comparison works both ways: an entry marked false that starts to run in Chromium
        // fails here as well.
        EXPECT_EQ(titleAfterSettling() == u"pwned", attack.runsAsItIs)
            << "the attack runs as expected as it is";
        // The cleaner gets the fragment alone. The page frame and the settling script are added
        // afterwards, so that script still runs around the cleaned body.
        const auto cleaned = HtmlSanitizer::sanitize(u"<p>text</p>"_s + attack.html);
        ASSERT_TRUE(cleaned);
        load(u"<html><head><title>clean</title></head><body>"_s + cleaned->innerHtml + u"</body></html>"_s +
             kSettleScript);
        interact(view_->page());
        EXPECT_EQ(titleAfterSettling(), u"clean"_s) << cleaned->innerHtml.toStdString();
        // The harmless paragraph has to survive, so a cleaner that returned nothing would not
        // pass.
        EXPECT_EQ(evaluate(u"document.body.innerText.trim().split('\\n')[0]"_s), u"text"_s);
    }
}

TEST_F(PageTest, ThePageScriptReadsTheColourTheCleanerReads) {
    // The colour comes from the attribute, the inline style, a style sheet's shorthand, an
    // attribute that competes with a style, and nowhere. No expected colour is written down: the
    // test asks that the two readings agree.
    const QStringList bodies = {
        u"<body bgcolor=\"#ffeecc\"><p>x</p></body>"_s,
        u"<body style=\"background-color: rgb(1, 2, 3)\">x</body>"_s,
        u"<head><style>body { background: #123456 url(cid:a) no-repeat }</style></head><body>t</body>"_s,
        u"<body bgcolor=red style=\"background-color: blue\">t</body>"_s,
        u"<body>no colour</body>"_s,
    };
    for (const QString& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        load(u"<html>"_s + body + u"</html>"_s);
        // Read while the body is still loaded, since computedColour below replaces the page.
        const QString inPage =
            evaluate(JSCodeFactory::codeForExtractingBodyBackgroundColorUsingStyleOrAttribute());
        const auto cleaned = HtmlSanitizer::sanitize(body);
        ASSERT_TRUE(cleaned);
        // No colour from the cleaner means the page script must find none either; there is then
        // nothing to compare as drawn.
        if (cleaned->backgroundColor.isEmpty()) {
            EXPECT_EQ(inPage, QString());
            continue;
        }
        // Either may be written in another form ("blue", "rgb(0, 0, 255)"): both as the page draws them.
        EXPECT_EQ(computedColour(inPage), computedColour(cleaned->backgroundColor));
        // Two unreadable values would both compute to transparent and so look equal above; this
        // check rules that out.
        EXPECT_NE(computedColour(inPage), computedColour(u"transparent"_s));
    }
    // The single quote in the title has to come back unchanged from the script that reads the
    // attribute.
    load(u"<html><body title=\"a'b\" style=\"color: red\">x</body></html>"_s);
    EXPECT_EQ(evaluate(JSCodeFactory::codeForExtractingBodyAttributeWithName(u"title"_s)), u"a'b"_s);
    EXPECT_EQ(evaluate(JSCodeFactory::codeForExtractingBodyInlineStyleAttributeWithName(u"color"_s)),
              u"red"_s);
}

TEST_F(PageTest, ACleanedNewsletterIsDrawn) {
    // Ordinary newsletter markup mixed with what must go: a click handler, a script inside a cell,
    // and a form with an input.
    const QString html =
        u"<html><head><style>body { background: #eef } .card { border: 1px solid #99a; padding: 6px;"
        u" margin: 4px } td.price { color: #060; font-weight: bold }</style></head>"
        u"<body bgcolor=\"#eeeeff\"><h2 onclick=\"x()\">Weekly offers</h2>"
        u"<table width=\"100%\"><tr><td class=\"card\">Lamp <a href=\"https://shop.example.test/1\">"
        u"see</a><script>track()</script></td><td class=\"price\">9.99</td></tr>"
        u"<tr><td class=\"card\"><img src=\"cid:pic@x\" alt=\"[picture]\" width=\"40\" height=\"20\">"
        u" Chair</td><td class=\"price\">19.99</td></tr></table>"
        u"<form action=\"https://evil.test/\">Name: <input name=n></form><p>Call +1 650 253 0000</p></body></html>"_s;
    const auto cleaned = HtmlSanitizer::sanitize(html);
    ASSERT_TRUE(cleaned);
    // The cleaner hands over the colour and the inner HTML separately, so the page is put together
    // from both.
    load(u"<html><body style=\"background-color: "_s + cleaned->backgroundColor + u"\">"_s +
         cleaned->innerHtml + u"</body></html>"_s + kSettleScript);
    // Called for its waiting; the returned title is of no interest here.
    titleAfterSettling();
    // Both price cells are still there with their class, so the table and what its style rules
    // select by came through.
    EXPECT_EQ(evaluate(u"document.querySelectorAll('td.price').length"_s), u"2"_s);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('form, input, [onclick]').length"_s), u"0"_s);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('script').length"_s), u"1"_s)
        << "the settling script alone";
    // The picture is saved after the checks and is not compared with anything here.
    uitest::saveScreenshot(view_->grab(), u"message_body_cleaned_newsletter"_s);
}

} // namespace cleaned_body_in_page_test
