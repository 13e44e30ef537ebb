// Text scaling, page scaffolds, script injection and page queries of the application's web views,
// and what a tapped link does (WebViewRequestHandler).
//
// Everything works through the web view's scripts (ui::WebView: the Chromium engine runs them, the
// light engine does not and answers with empty texts). Changes are sent without waiting; queries
// use the waiting form and give the answer's text. Page functions come from the bundle scripts
// "dynamicTypefunctions" and "insertScript"; the rich-text editor is the bundle page
// "richtexteditor", loaded as an in-memory page with its content and start script beside it.
// Texts put into pages and scripts are escaped: a placeholder, a text made into a page, a script
// handed to loadScript. Main thread only.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/ui/Font.h"
#include "platform/ui/WebView.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace WebViewUtils {

// The text-size percentage of a content size (ui::kContentSizeCategory...); 100 for others.
unsigned webkitTextSizeAdjustForDynamicTextSize(const QString& contentSize);
// The percentage of the application's current content size.
unsigned currentTextSizeAdjust();
// "html {-webkit-text-size-adjust:<percent>%}".
QString styleRuleForDynamicType();
// The UTF-8 text of the bundle resource "<name>.<type>"; nothing when the bundle lacks it.
std::optional<QString> bundleText(const QString& name, const QString& type);
// The bundle script "dynamicTypefunctions"; nothing when the bundle lacks it.
std::optional<QString> dynamicTypeJavascript();
// The head lines of a message body page (viewport, style rule, the dynamic-type script).
QString zoomAndDynamicTypeHeaderText();
// A whole page for a plain text: escaped, line feeds as <br>.
QString htmlContentFromTextContent(const QString& text);
// The style rules of the pages whose look is the application's own (the message, notes, preview and
// editor pages), for their heads: the application's face (the "HelveticaNeue" faces mapped, in the
// page as in ui::FontFaces, to the installed free faces, and the root's family), the palette's text
// and accent colours for the text and its links, and thin scroll bars without arrow buttons. CSS
// only, with no quote, no backslash and no markup, so that it goes into any page or script as it is.
QString applicationPageStyle();

void scaleDynamicType(ui::WebView& webView);
void initializeDynamicTypeScale(ui::WebView& webView);
// Defines the bundle script `name` ("js") in the page through loadScript; false when the bundle
// lacks it or "insertScript".
bool loadJavascriptFile(ui::WebView& webView, const QString& name);

QString webPageDocumentBodyInnerHtml(ui::WebView& webView);
QString webPageDocumentBodyInnerText(ui::WebView& webView);
QString getSelectedText(ui::WebView& webView);
void webPageDisableLinkLongPress(ui::WebView& webView);
void webPageChangeViewPortWithWidth(ui::WebView& webView, double width);
void webPageSetFont(ui::WebView& webView, const ui::Font& font);
// The page's CSS width over the view's width (1 when the page does not answer).
double webPageHtmlScale(ui::WebView& webView);
void clearAlreadyDisplayedContents(ui::WebView& webView);

// The page function that finds the linked element at or near a point (exactly as in the pages).
extern const QString javaScriptFindElementWithHRefFromPoint;
// Runs `scriptFormat` (two %d: the point in page coordinates) with the body's margins pushed past
// the view's content insets for the duration, all in one evaluation; gives its answer.
QString webPageScriptForElementAtViewLocation(ui::WebView& webView, QPointF point,
                                              const QString& scriptFormat);
QString webPageHRefForElementWithHRefAtViewLocation(ui::WebView& webView, QPointF point);
// The rectangle of that element in the view, widened for touch; null when there is none.
QRectF webPageRectForElementWithHRefAtViewLocation(ui::WebView& webView, QPointF point);

// The rich-text editor (its start script writes the placeholder from the right when right to left).
QString initializationScriptForContent(const QString& content, const QString& placeHolderText,
                                       bool allowEditing);
QString pathForFile(const QString& fileName, const fnd::Url& baseDocument);
// Loads the editor page; returns its base URL (an in-memory page), nothing without the bundle page.
std::optional<fnd::Url> loadRichTextEditorHTMLWithContent(ui::WebView& webView, const QString& content,
                                                          const QString& placeHolderText, bool allowEditing);
void setEditorOffset(ui::WebView& webView, double offset, double scaleFactor);
void setEditorScaleFactor(ui::WebView& webView, double scaleFactor);

} // namespace WebViewUtils

namespace WebViewRequestHandler {

// What a tapped link did: loaded here, opened by the system, taken by the compose screen, or
// cannot be opened.
enum LoadRequestAction : int { LoadHere = 0, OpenedBySystem = 1, OpenedInCompose = 2, CannotOpen = 3 };

// The compose screen's entry for "mailto:" links; without one such links go to the system.
using MailToHandler = std::function<void(const fnd::Url&)>;
void setMailToHandler(MailToHandler handler);
// Hands the "mailto:" URL to the compose screen's entry; false when none is installed.
bool openMailToInCompose(const fnd::Url& url);

int loadRequestActionForRequest(const fnd::Url& url, ui::WebViewNavigationType navigationType);

} // namespace WebViewRequestHandler
