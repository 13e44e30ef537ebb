/*
 * Builds the HTML, CSS and JavaScript texts used with web views, sends them to the page or asks it
 * questions, and decides what becomes of a tapped link. Texts from the bundle come through
 * bundleText, so a missing resource shows up as an empty optional that callers test or replace.
 * Hit tests turn a view point into page pixels by way of webPageHtmlScale and the content insets,
 * and rectangles take the reverse way back. The editor is stored as in-memory pages before the
 * view is told to load it. The one changeable state kept here is the mail handler that the link
 * decision consults.
 */
#include "ui/toolkit/WebViewUtils.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Application.h"
#include "ui/toolkit/ColorUtils.h"
#include "util/StringHTMLString.h"
#include "util/URLUtils.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <cmath>

namespace WebViewUtils {

// Gives nothing when the resource has no path or its file cannot be opened. A file that opens but
// is empty gives an empty text instead, which counts as found.
std::optional<QString> bundleText(const QString& name, const QString& type) {
    const QString path = fnd::Bundle::mainBundle().pathForResource(name, type);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

namespace {

// With no callback the script's result is dropped, so this suits scripts run for their effect.
// setEditorOffset checks its result and therefore calls evaluateJavaScript itself.
void send(ui::WebView& webView, const QString& script) {
    webView.evaluateJavaScript(script, nullptr);
}

} // namespace

unsigned webkitTextSizeAdjustForDynamicTextSize(const QString& contentSize) {
    // Built on the first call and kept. Lookups are exact, so an unknown or empty category falls
    // to the 100 that the Large category also has.
    static const QHash<QString, unsigned> percentages = {
        {QString::fromUtf16(ui::kContentSizeCategoryExtraSmall), 81},
        {QString::fromUtf16(ui::kContentSizeCategorySmall), 88},
        {QString::fromUtf16(ui::kContentSizeCategoryMedium), 94},
        {QString::fromUtf16(ui::kContentSizeCategoryLarge), 100},
        {QString::fromUtf16(ui::kContentSizeCategoryExtraLarge), 113},
        {QString::fromUtf16(ui::kContentSizeCategoryExtraExtraLarge), 125},
        {QString::fromUtf16(ui::kContentSizeCategoryExtraExtraExtraLarge), 138},
        {QString::fromUtf16(ui::kContentSizeCategoryAccessibilityMedium), 156},
        {QString::fromUtf16(ui::kContentSizeCategoryAccessibilityLarge), 183},
        {QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraLarge), 222},
        {QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraLarge), 261},
        {QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge), 300},
    };
    return percentages.value(contentSize, 100);
}

unsigned currentTextSizeAdjust() {
    return webkitTextSizeAdjustForDynamicTextSize(
        ui::Application::sharedApplication().preferredContentSizeCategory());
}

QString styleRuleForDynamicType() {
    // Only the first percent sign belongs to a place marker; the second stays as the CSS unit, so
    // 113 gives "html {-webkit-text-size-adjust:113%}".
    return QStringLiteral("html {-webkit-text-size-adjust:%1%}").arg(currentTextSizeAdjust());
}

std::optional<QString> dynamicTypeJavascript() {
    return bundleText(QStringLiteral("dynamicTypefunctions"), QStringLiteral("js"));
}

QString zoomAndDynamicTypeHeaderText() {
    // JavaScript treats the two HTML comment marks as single-line comments, so the script text
    // must stay on lines of its own between them. Without the bundle script the element is just
    // empty.
    return QStringLiteral("<meta name=\"viewport\" content=\"initial-scale=1.0 , maximum-scale=10.0\">\n"
                          "<style type=\"text/css\" title=\"tovrinCSSForTekuMail\">\n"
                          "  %1\n"
                          "</style>\n"
                          "<script>\n"
                          "<!--\n"
                          "  %2\n"
                          "-->\n"
                          "</script>\n")
        .arg(styleRuleForDynamicType(), dynamicTypeJavascript().value_or(QString()));
}

QString htmlContentFromTextContent(const QString& text) {
    // Escaping comes first. The other way round, the inserted break tags would be escaped too and
    // show as text.
    const QString body = StringHTMLString::replaceLineFeedWithBrakeTag(fnd::htmlEscaped(text));
    // One arg call fills all three markers together. With chained calls, a "%1" inside the
    // inserted script would be taken for a marker when the body is filled in.
    return QStringLiteral("<html>\n"
                          "<head>\n"
                          "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                          "    <meta name=\"viewport\" content=\"initial-scale=1.0, maximum-scale=10.0\">\n"
                          "    <style type=\"text/css\" title=\"tovrinCSSForTekuMail\">\n"
                          "        %1\n"
                          "    </style>\n"
                          "</head>\n"
                          "<script>\n"
                          "%2\n"
                          "</script>\n"
                          "<body>\n"
                          "%3</body>\n"
                          "</html>")
        .arg(styleRuleForDynamicType(), dynamicTypeJavascript().value_or(QString()), body);
}

namespace {

// A family name as CSS takes it unquoted (letters, digits, spaces and hyphens: names of installed
// faces), empty when it holds anything else.
QString unquotedFamily(const QString& family) {
    // The first character must be a letter because an unquoted CSS name cannot begin with a digit.
    // A comma is refused since it would start another entry in the family list.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9 -]*$"));
    return plain.match(family).hasMatch() ? family : QString();
}

// Alpha is written as a fraction with three decimals: black with alpha 90 is 90 / 255 and gives
// "rgba(0, 0, 0, 0.353)".
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

// Families keep the order of sansFamilies, which is the order of preference in the src lists and
// in the root rule, as a browser takes the first entry it can use.
QString applicationPageStyle() {
    QStringList families;
    for (const QString& family : ui::FontFaces::sansFamilies())
        if (const QString name = unquotedFamily(family); !name.isEmpty())
            families << name;
    // The four faces of "HelveticaNeue" (pages of ours and quoted mail ask for it by that name), each
    // from the first installed family that has it, by its full name.
    QString style;
    const struct {
        const char* weight;
        const char* fontStyle;
        const char* suffix;
    } faces[] = {{"100 500", "normal", ""},
                 {"600 900", "normal", " Bold"},
                 {"100 500", "italic", " Italic"},
                 {"600 900", "italic", " Bold Italic"}};
    // Each pass writes one rule. For a family "Foo Sans" the bold italic face lists local(Foo Sans
    // Bold Italic). The weight ranges make CSS weight 400 pick a plain face and 700 a bold one.
    for (const auto& face : faces) {
        QStringList sources;
        for (const QString& family : families) {
            sources << QStringLiteral("local(%1%2)").arg(family, QLatin1String(face.suffix));
            // An empty suffix means the plain face. Some fonts have "Regular" in its full name and
            // others do not, so both spellings are listed.
            if (!*face.suffix)
                sources << QStringLiteral("local(%1 Regular)").arg(family);
        }
        style += QStringLiteral("@font-face { font-family: HelveticaNeue; font-weight: %1; font-style: %2; "
                                "src: %3; } ")
                     .arg(QLatin1String(face.weight), QLatin1String(face.fontStyle), sources.join(u", "));
    }
    style += QStringLiteral("html { font-family: HelveticaNeue, %1, sans-serif; color: %2; } ")
                 .arg(families.join(u", "), cssColor(ColorUtils::textLabelColor()));
    style +=
        QStringLiteral("a, a:visited { color: %1; } ").arg(cssColor(ColorUtils::AppPrimaryActionColor()));
    // Thin bars over a clear track, as the application's lists have; no arrow buttons.
    style +=
        QStringLiteral("::-webkit-scrollbar { width: 5px; height: 5px; background: transparent; } "
                       "::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: transparent; } "
                       "::-webkit-scrollbar-thumb { background: %1; border-radius: 2.5px; } "
                       "::-webkit-scrollbar-button { display: none; width: 0; height: 0; } ")
            .arg(cssColor(QColor(0, 0, 0, 90)));
    return style;
}

// The page must already define this function. The percentage is read at each call, so call again
// after the content size changes.
void scaleDynamicType(ui::WebView& webView) {
    send(webView, QStringLiteral("setWebkitFontSizeAdjustToPercentage(%1)").arg(currentTextSizeAdjust()));
}

void initializeDynamicTypeScale(ui::WebView& webView) {
    // The file goes in before the next script, which calls a function that must exist by then.
    loadJavascriptFile(webView, QStringLiteral("dynamicTypefunctions"));
    send(webView, QStringLiteral("insertDynamicTypeCSSWebkitFontSizeAdjustToPercentage(%1);")
                      .arg(currentTextSizeAdjust()));
}

// Both texts are read before anything is sent, so a failure leaves the page untouched. True means
// that the script was sent, not that it ran without error.
bool loadJavascriptFile(ui::WebView& webView, const QString& name) {
    const std::optional<QString> script = bundleText(name, QStringLiteral("js"));
    const std::optional<QString> loader = bundleText(QStringLiteral("insertScript"), QStringLiteral("js"));
    if (!script || !loader)
        return false;
    // The loader stands before the call, so loadScript is defined within the same evaluation. As a
    // string literal, the script's own quotes and line feeds cannot end the argument early.
    send(webView, *loader + QStringLiteral("\nloadScript(%1);").arg(fnd::javaScriptStringLiteral(*script)));
    return true;
}

QString webPageDocumentBodyInnerHtml(ui::WebView& webView) {
    return webView.stringByEvaluatingJavaScriptFromString(QStringLiteral("document.body.innerHTML"));
}

QString webPageDocumentBodyInnerText(ui::WebView& webView) {
    return webView.stringByEvaluatingJavaScriptFromString(QStringLiteral("document.body.innerText"));
}

QString getSelectedText(ui::WebView& webView) {
    return webView.stringByEvaluatingJavaScriptFromString(QStringLiteral("window.getSelection().toString()"));
}

// This is an inline style of the present body, so it is gone after the next page load and must be
// sent again.
void webPageDisableLinkLongPress(ui::WebView& webView) {
    send(webView, QStringLiteral("document.body.style.webkitTouchCallout='none';"));
}

// The page needs a viewport meta element, as htmlContentFromTextContent writes one. Its whole
// content is replaced, so an earlier maximum-scale is lost. A width of 320 is written as
// 320.000000, never with an exponent.
void webPageChangeViewPortWithWidth(ui::WebView& webView, double width) {
    send(webView, QStringLiteral("var viewport=document.querySelector(\"meta[name='viewport']\");"
                                 "viewport.setAttribute('content', 'width=%1, initial-scale=1.0');")
                      .arg(width, 0, 'f', 6));
}

void webPageSetFont(ui::WebView& webView, const ui::Font& font) {
    send(webView,
         QStringLiteral("document.body.style.fontFamily=%1,\"serif\";document.body.style.fontSize=%2;")
             .arg(fnd::javaScriptStringLiteral(font.fontName()))
             .arg(static_cast<int>(font.pointSize())));
}

// Gives page pixels per view unit: an inner width of 980 in a view 490 wide is 2. View lengths are
// multiplied by it and page lengths divided. An empty answer reads as 0 and falls to 1, so callers
// can divide by the result.
double webPageHtmlScale(ui::WebView& webView) {
    const double width = webView.bounds().width();
    const double inner =
        webView.stringByEvaluatingJavaScriptFromString(QStringLiteral("window.innerWidth")).toDouble();
    if (width <= 0 || inner <= 0)
        return 1.0;
    return inner / width;
}

void clearAlreadyDisplayedContents(ui::WebView& webView) {
    webView.loadHTMLString(QString());
}

// If the element at the point has no href, the function probes up and down pixel by pixel and
// takes the nearer link, the lower one on a tie. Only when that finds none does it probe left and
// right, where a tie goes right. Hits count up to 15 pixels away, since an offset of 16 is also
// how an empty search ends. With links 5 above and 9 below, the upper one is returned; with none
// near, the element at the point comes back.
const QString javaScriptFindElementWithHRefFromPoint = QStringLiteral(
    "function findElementWithHRefFromPoint(x,y){var element = document.elementFromPoint(x,y);if "
    "(!element.href){var elementAbove = null;var elementBelow = null;var elementLeft = null;var elementRight "
    "= "
    "null;var aboveOffset = 0;var belowOffset = 0;var leftOffset = 0;var rightOffset = 0;while(!elementAbove "
    "&& "
    "aboveOffset < 16){aboveOffset++;elementAbove=document.elementFromPoint(x,y-aboveOffset);if(elementAbove "
    "&& "
    "!elementAbove.href) elementAbove = null;}while(!elementBelow && belowOffset < "
    "16){belowOffset++;elementBelow=document.elementFromPoint(x,y+belowOffset);if(elementBelow && "
    "!elementBelow.href) elementBelow = null;}if(aboveOffset < belowOffset) element = "
    "elementAbove;if(belowOffset "
    "<= aboveOffset && belowOffset < 16) element = elementBelow;if(!element.href){while(!elementLeft && "
    "leftOffset < 16){leftOffset++;elementLeft=document.elementFromPoint(x-leftOffset,y);if(elementLeft && "
    "!elementLeft.href) elementLeft = null;}while(!elementRight && rightOffset < "
    "16){rightOffset++;elementRight=document.elementFromPoint(x+rightOffset,y);if(elementRight && "
    "!elementRight.href) elementRight = null;}if(leftOffset < rightOffset) element = "
    "elementLeft;if(rightOffset "
    "<= leftOffset && rightOffset < 16) element = elementRight;}}return element;}");

// The format must hold two %d markers, x before y. The point is given in view units.
QString webPageScriptForElementAtViewLocation(ui::WebView& webView, QPointF point,
                                              const QString& scriptFormat) {
    const double scale = webPageHtmlScale(webView);
    const QMarginsF inset = webView.contentInset();
    double x = point.x();
    double y = point.y();
    QString push;
    QString restore;
    // Near the top (left) inset the page's edge lies under the inset: the body's margin is pushed
    // by the inset for the duration of the script, and the point kept.
    if (y < inset.top() + 16) {
        // With a top inset of 64 and scale 1, a touch at y 70 lies under 80, so the body moves
        // down by 64 and y stays 70. A touch at 100 needs no push and becomes 36. The extra 16 is
        // the reach of the link search, which so keeps room above the point.
        push += QStringLiteral("var mt=b.style.marginTop;b.style.marginTop=((parseFloat(mt)||0)+%1)+'px';")
                    .arg(scale * inset.top(), 0, 'f', 6);
        // Puts back the saved style text rather than a number, so a margin that was unset becomes
        // unset again.
        restore += QStringLiteral("b.style.marginTop=mt;");
    } else {
        y -= inset.top();
    }
    // Judged apart from the top edge, so a touch in the corner collects both pushes and both
    // restores.
    if (x < inset.left() + 16) {
        push += QStringLiteral("var ml=b.style.marginLeft;b.style.marginLeft=((parseFloat(ml)||0)+%1)+'px';")
                    .arg(scale * inset.left(), 0, 'f', 6);
        restore += QStringLiteral("b.style.marginLeft=ml;");
    } else {
        x -= inset.left();
    }
    QString filled = scriptFormat;
    filled.replace(QStringLiteral("%d"), QStringLiteral("\x01"));
    // The insets are view units and were taken off before this scaling. The cast drops the
    // fraction: 73.4 gives 73.
    const int px = static_cast<int>(scale * x);
    const int py = static_cast<int>(scale * y);
    // Each search finds the first marker still left, so x must be filled in before y.
    filled.replace(filled.indexOf(u'\x01'), 1, QString::number(px));
    filled.replace(filled.indexOf(u'\x01'), 1, QString::number(py));
    // The indirect eval runs the text in the global scope and gives the value of its last
    // expression, so a format can declare functions and then call them. An error, such as reading
    // href of null, becomes an empty text, and the finally part restores the margins either way.
    // The pushed code relies on the b declared here.
    const QString script =
        QStringLiteral(
            "(function(){var b=document.body;%1var r;try{r=(0,eval)(%2);}catch(e){r='';}finally{%3}"
            "return r===undefined||r===null?'':r;})()")
            .arg(push, fnd::javaScriptStringLiteral(filled), restore);
    return webView.stringByEvaluatingJavaScriptFromString(script);
}

QString webPageHRefForElementWithHRefAtViewLocation(ui::WebView& webView, QPointF point) {
    // The %d markers survive this arg call, which replaces only a percent sign followed by a
    // number.
    const QString format = QStringLiteral("%1; findElementWithHRefFromPoint(%d,%d,0).href")
                               .arg(javaScriptFindElementWithHRefFromPoint);
    return webPageScriptForElementAtViewLocation(webView, point, format);
}

QRectF webPageRectForElementWithHRefAtViewLocation(ui::WebView& webView, QPointF point) {
    const QString format = QStringLiteral("%1 function f(){ var r = findElementWithHRefFromPoint(%d,%d,0)"
                                          ".getBoundingClientRect(); return "
                                          "'{{'+r.left+','+r.top+'},{'+r.width+','+r.height+'}}'; } f();")
                               .arg(javaScriptFindElementWithHRefFromPoint);
    const QString answer = webPageScriptForElementAtViewLocation(webView, point, format);
    // The answer has the form {{left,top},{width,height}}. The empty text of a failed script does
    // not match and gives a null rectangle. The e is allowed because JavaScript writes very small
    // numbers like 1e-7.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\{\{([-0-9.e]+),([-0-9.e]+)\},\{([-0-9.e]+),([-0-9.e]+)\}\}$)"));
    const QRegularExpressionMatch match = shape.match(answer);
    if (!match.hasMatch())
        return {};
    const double scale = webPageHtmlScale(webView);
    const QMarginsF inset = webView.contentInset();
    // The page measured while the margin was pushed, so near the top the inset is already counted.
    // Further down it had been taken off the point and is added back.
    double y = match.captured(2).toDouble() / scale;
    if (point.y() > inset.top() + 16)
        y += inset.top();
    double x = match.captured(1).toDouble() / scale;
    if (x > inset.left() + 16)
        x += inset.left();
    const QPointF offset = webView.overlayContentOffset();
    x += offset.x();
    y += offset.y();
    // Adds 3 units on the left and right and 2 above and below: a link of 100 by 20 page pixels at
    // scale 2 becomes 56 by 14.
    return {x - 3, y - 2, match.captured(3).toDouble() / scale + 6, match.captured(4).toDouble() / scale + 4};
}

QString initializationScriptForContent(const QString& content, const QString& placeHolderText,
                                       bool allowEditing) {
    QString script = QStringLiteral("setDivContentEditable('tovrinContentEditor','%1');")
                         .arg(allowEditing ? u"true"_qs : u"false"_qs);
    // A placeholder goes before content: when both are given, only the placeholder is written. It
    // is escaped for HTML and then as a script literal, while content is markup already and needs
    // only the second step.
    if (!placeHolderText.isEmpty()) {
        script += QStringLiteral("document.getElementById('placeHolder').innerHTML = %1;")
                      .arg(fnd::javaScriptStringLiteral(fnd::htmlEscaped(placeHolderText)));
        // The placeholder stands where the screen's writing starts.
        if (ui::Application::sharedApplication().isRightToLeft())
            script += QStringLiteral("document.getElementById('placeHolder').dir = 'rtl';");
    } else if (!content.isEmpty())
        script += QStringLiteral("setDivContent('tovrinContentEditor',%1);")
                      .arg(fnd::javaScriptStringLiteral(content));
    return script;
}

// Swaps the last path part: a base ending in "/richtextedit.html" with "richtextinit.js" gives the
// same address ending in "/richtextinit.js". A base with no last part comes back unchanged.
QString pathForFile(const QString& fileName, const fnd::Url& baseDocument) {
    QString absolute = baseDocument.absoluteString();
    const QString last = baseDocument.lastPathComponent();
    if (!last.isEmpty())
        absolute.replace(last, fileName);
    return absolute;
}

std::optional<fnd::Url> loadRichTextEditorHTMLWithContent(ui::WebView& webView, const QString& content,
                                                          const QString& placeHolderText, bool allowEditing) {
    const std::optional<QString> page = bundleText(QStringLiteral("richtexteditor"), QStringLiteral("html"));
    if (!page)
        return std::nullopt;
    // A fresh host for each load gives the page and its script their own addresses, so two editors
    // do not overwrite each other's stored pages.
    const QString host = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<fnd::Url> base = fnd::Url::fromString(
        QStringLiteral("%1://%2/richtextedit.html").arg(ui::WebView::memoryPageScheme(), host));
    if (!base)
        return std::nullopt;
    // Both pages must be stored before loadRequest, so that the load finds them.
    ui::WebView::setMemoryPage(
        pathForFile(QStringLiteral("richtextinit.js"), *base),
        initializationScriptForContent(content, placeHolderText, allowEditing).toUtf8(), "text/javascript");
    // The page's policy lets only its own scripts run (its inline script by a nonce of this load):
    // handlers and script links of a quoted body put into the editor run nowhere.
    QString withNonce = *page;
    // Every occurrence of the marker gets the same value, written as 32 hex digits without braces
    // or hyphens.
    withNonce.replace(QStringLiteral("{{nonce}}"), QUuid::createUuid().toString(QUuid::Id128));
    withNonce.replace(QStringLiteral("/*{{applicationStyle}}*/"), applicationPageStyle());
    ui::WebView::setMemoryPage(base->absoluteString(), withNonce.toUtf8(), "text/html");
    webView.loadRequest(*base);
    return base;
}

// Lengths are divided by the scale to become page pixels: an offset of 100 at scale 2 gives a top
// of 50px and side margins of 4px. The casts cut fractions and hold no sign, so the offset must
// not be negative and the scale must be above zero.
void setEditorOffset(ui::WebView& webView, double offset, double scaleFactor) {
    const QString script =
        QStringLiteral(
            "var editorDiv=document.getElementById('tovrinContentEditor');editorDiv.style.position="
            "'absolute';editorDiv.style.align='center';editorDiv.style.top='%1px';editorDiv.style."
            "marginLeft='%2px';editorDiv.style.marginRight='%2px';editorDiv.style.top;")
            .arg(static_cast<unsigned long>(offset / scaleFactor))
            .arg(static_cast<unsigned long>(8 / scaleFactor));
    // The script ends by reading style.top, so success gives a text such as "50px". An invalid or
    // empty result means that the position was not set.
    webView.evaluateJavaScript(script, [](const QVariant& result) {
        if (!result.isValid() || result.toString().isEmpty())
            TVN_LOG(TVNLOG_ERROR, u"Failed to set offset for rich text editor");
    });
}

void setEditorScaleFactor(ui::WebView& webView, double scaleFactor) {
    // Rounds up so that the margin does not fall below 8 view units: 8 / 3 is 2.67 and becomes 3.
    const auto margin = static_cast<unsigned long>(std::ceil(8.0f / static_cast<float>(scaleFactor)));
    send(webView,
         QStringLiteral("var editorDiv=document.getElementById('tovrinContentEditor');editorDiv.style."
                        "marginLeft='%1px';editorDiv.style.marginRight='%1px';")
             .arg(margin));
}

} // namespace WebViewUtils

namespace WebViewRequestHandler {

namespace {
// A function-local static is built on first use, so it is ready even during static initialisation.
// An empty function stored here counts as no handler.
MailToHandler& mailToHandler() {
    static MailToHandler handler;
    return handler;
}
} // namespace

void setMailToHandler(MailToHandler handler) {
    mailToHandler() = std::move(handler);
}

bool openMailToInCompose(const fnd::Url& url) {
    if (!mailToHandler())
        return false;
    mailToHandler()(url);
    return true;
}

// Only tapped links are taken over; other navigation loads in the view. A mail link without a
// handler falls through to the system opener like other schemes.
int loadRequestActionForRequest(const fnd::Url& url, ui::WebViewNavigationType navigationType) {
    if (navigationType != ui::WebViewNavigationType::LinkClicked)
        return LoadHere;
    fnd::Url target = url;
    QString scheme = target.scheme().value_or(QString()).toLower();
    if (scheme == u"tvntel") {
        if (std::optional<fnd::Url> tel = URLUtils::replaceSchemeWithTelScheme(target))
            target = *tel;
        // The scheme was read before target changed, so it is set by hand for the test below.
        scheme = QStringLiteral("tel");
    }
    if (scheme == u"mailto" && mailToHandler()) {
        mailToHandler()(target);
        return OpenedInCompose;
    }
    if (scheme == u"tel") {
        // Dialling pauses in place of the separators.
        QString text = target.absoluteString();
        // For example, "tel:5551234;99" becomes "tel:5551234,,,99".
        text.replace(u';', QStringLiteral(",,,"));
        const std::optional<fnd::Url> dial = fnd::Url::fromString(text);
        return dial && fnd::UrlOpener::openUrl(*dial) ? OpenedBySystem : CannotOpen;
    }
    if (fnd::UrlOpener::openUrl(target))
        return OpenedBySystem;
    // Reached only after the system has refused the URL; a detector link then stays with the page.
    return scheme == u"x-apple-data-detectors" ? LoadHere : CannotOpen;
}

} // namespace WebViewRequestHandler
