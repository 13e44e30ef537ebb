/*
 * Runs the compose screen's editing page inside a web view and translates between it and the
 * delegate. Calls into the page go either through send, which does not wait, or through evaluate,
 * which waits for the answer; key and paste messages come back over the bridge and are handled on
 * a later turn of the main queue. Settings made before the page has loaded are kept in fields and
 * sent by didFinishLoad, so a reload gets them again. Menu actions, Tab keys and pasted pictures
 * take the same route through the weakly held delegate, which may be gone at any time.
 */
#include "ui/compose/RichTextEditor.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/PastedImages.h"
#include "platform/webengine/ContentSchemes.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/WebViewUtils.h"
#include "util/LocaleUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QInputMethod>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The listeners of the application's world: the page's own scripts cannot reach the bridge.
const QString kBridgeListeners = uR"JS(
(function () {
    if (window.vesquorEditorListening) return;
    window.vesquorEditorListening = true;
    document.addEventListener('keyup', function () { vesquorBridge.post('onKeyPressEventCallback', {}); }, true);
    document.addEventListener('paste', function () { vesquorBridge.post('onPasteEventCallback', {}); }, true);
})();
)JS"_s;

// Text that becomes a script argument passes through here, so quotes and line breaks in it stay
// part of the string instead of ending it.
QString literal(const QString& text) {
    return fnd::javaScriptStringLiteral(text);
}

// Arguments are pasted in as script source, so texts must already be literals: call("f", {"1",
// "true"}) gives f(1,true); and no arguments give f();
QString call(const QString& function, const QStringList& arguments = {}) {
    return function + u'(' + arguments.join(u',') + u");"_s;
}

// Page answers arrive as text. Anything but the exact word, an empty answer included, counts as
// false.
bool isTrue(const QString& answer) {
    return answer == u"true";
}

} // namespace

// Construction takes two steps because setUp needs shared_from_this and weak_from_this, which work
// only once a shared_ptr owns the object.
std::shared_ptr<RichTextEditor> RichTextEditor::create(const QRectF& frame, bool allowRichTextControls,
                                                       std::weak_ptr<RichTextEditorDelegate> delegate,
                                                       bool spellChecking) {
    std::shared_ptr<RichTextEditor> editor(
        new RichTextEditor(frame, allowRichTextControls, std::move(delegate)));
    editor->setUp(spellChecking);
    return editor;
}

RichTextEditor::RichTextEditor(const QRectF& frame, bool allowRichTextControls,
                               std::weak_ptr<RichTextEditorDelegate> delegate)
    : ui::View(frame)
    , delegate_(std::move(delegate))
    , allowRichText_(allowRichTextControls) {}

void RichTextEditor::setUp(bool spellChecking) {
    webView_ = std::make_shared<ui::WebEngineView>(QRectF(QPointF(), frame().size()));
    webView_->setBackgroundColor(Qt::white);
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(
        std::static_pointer_cast<RichTextEditor>(shared_from_this())));
    webView_->setApplicationWorldScript(kBridgeListeners);
    // The editor owns the web view, which holds the bridge handler. A strong capture there would
    // close a cycle and the editor would never be destroyed.
    std::weak_ptr<View> weak = weak_from_this();
    // Handled after the bridge's delivery returns: the handlers ask the page and wait for its answer,
    // which cannot come while the page's message is still being delivered.
    webView_->setBridgeHandler([weak](const QString& name, const QVariantMap&) {
        fnd::DispatchQueue::main()->async([weak, name] {
            if (auto self = std::static_pointer_cast<RichTextEditor>(weak.lock()))
                self->bridgeMessage(name);
        });
    });
    addSubview(webView_);
    setContinuousSpellCheckingEnabled(spellChecking);
    if (allowRichText_)
        ui::MenuController::sharedMenuController().setMenuItems(highlightMenuItems());
    spellCheckObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kSpellCheckSettingChangedNotification), nullptr, fnd::DispatchQueue::main(),
        [weak](const fnd::Notification& notification) {
            auto self = std::static_pointer_cast<RichTextEditor>(weak.lock());
            const QString key = QString::fromUtf16(kSpellCheckValueKey);
            // A notification without the key says nothing about the setting, so the current one
            // stays.
            if (self && notification.userInfo.contains(key))
                self->setContinuousSpellCheckingEnabled(notification.userInfo.value(key).toBool());
        });
    // Input for the page is delivered to child widgets that the engine creates itself, so the
    // filter watches the whole application and eventFilter picks out the widgets inside the web
    // view.
    qApp->installEventFilter(this);
}

// Undoes the registrations that reach beyond this object: the application's event filter, the page
// host's message parts and the web view's delegate, as others may share the web view and keep it
// alive longer.
RichTextEditor::~RichTextEditor() {
    qApp->removeEventFilter(this);
    if (!pageHost_.isEmpty())
        ui::CIDProtocol::unregisterMessage(pageHost_);
    if (webView_)
        webView_->setDelegate({});
}

// ---- Loading ----

void RichTextEditor::beginLoadingInitialContent() {
    // Until didFinishLoad sets this again, setTextLook and allowsCopyOfContent only record their
    // values and send nothing.
    pageLoaded_ = false;
    // The old host must be released before the load below replaces its name in pageHost_;
    // afterwards nothing here would know which entry to remove.
    if (!pageHost_.isEmpty())
        ui::CIDProtocol::unregisterMessage(pageHost_);
    const std::optional<fnd::Url> base =
        WebViewUtils::loadRichTextEditorHTMLWithContent(*webView_, content_, placeholder_, true);
    // A load without a base address leaves the host empty, and registerPartSource then does
    // nothing.
    pageHost_ = base ? base->host().value_or(QString()) : QString();
    registerPartSource();
}

void RichTextEditor::setPartSource(std::shared_ptr<ui::MessagePartSource> parts) {
    parts_ = std::move(parts);
    registerPartSource();
}

// Called both after a load and after a new part source, so the two may come in either order:
// whichever comes second finds the other in place and registers. A null source removes the host's
// entry.
void RichTextEditor::registerPartSource() {
    if (pageHost_.isEmpty())
        return;
    if (parts_)
        ui::CIDProtocol::registerMessage(pageHost_, parts_);
    else
        ui::CIDProtocol::unregisterMessage(pageHost_);
}

bool RichTextEditor::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                ui::WebViewNavigationType type) {
    // Tapped links open outside the editor (mail links in a new compose screen) and never replace
    // the page.
    return WebViewRequestHandler::loadRequestActionForRequest(url, type) == WebViewRequestHandler::LoadHere &&
           type != ui::WebViewNavigationType::LinkClicked;
}

// Brings a fresh page up to the recorded state: text size, offset, text look and copy rule. The
// delegate is told only after these have been sent, so content it adds in its callback comes after
// them.
void RichTextEditor::didFinishLoad(ui::WebView&) {
    pageLoaded_ = true;
    WebViewUtils::webPageDisableLinkLongPress(*webView_);
    scaleDynamicType();
    if (htmlYOffset_)
        moveEditorOffsetTo(static_cast<unsigned>(std::ceil(*htmlYOffset_)));
    if (!textLookCall_.isEmpty())
        send(textLookCall_);
    // Only a refusal is sent, since a new page is taken to allow copying. The flag survives a
    // reload, so the refusal does too.
    if (!copyAllowedInPage_)
        send(call(u"setCopyAllowed"_s, {u"false"_s}));
    watchContentWidget();
    if (auto delegate = delegate_.lock())
        delegate->onInitialContentDidLoadForRichTextEditor(*this);
    // The placeholder is moved to the right edge, where writing starts in a right-to-left
    // language.
    if (LocaleUtils::isRTLLanguage())
        send(u"document.getElementById('placeHolder').style.right=0;"_s);
}

void RichTextEditor::watchContentWidget() {
    watchedWidget_ = webView_->contentWidget();
}

// ---- Scripts ----

QString RichTextEditor::evaluate(const QString& script) {
    // Waits for the page's answer, so it must not run while a bridge message is still being
    // delivered; setUp postpones the handlers for that reason.
    return webView_->stringByEvaluatingJavaScriptFromString(script);
}

// For scripts whose result nobody needs. No callback is given, so a failure in the page goes
// unnoticed here.
void RichTextEditor::send(const QString& script) {
    webView_->evaluateJavaScript(script, nullptr);
}

void RichTextEditor::bridgeMessage(const QString& name) {
    if (name == u"onKeyPressEventCallback") {
        auto delegate = delegate_.lock();
        if (!delegate)
            return;
        // The caret is saved before the delegate hears of the key, so a restoreCaretPosition that
        // follows from its reaction returns to this place.
        saveCaretPosition();
        delegate->onKeyPressedForRichTextEditor(*this);
    } else if (name == u"onPasteEventCallback") {
        saveImagesFromPasteboard();
    }
}

// ---- Positioning ----

void RichTextEditor::setHtmlYOffset(std::optional<double> offset) {
    // Remembered as well as applied, because didFinishLoad moves a newly loaded page to it.
    // Clearing the offset only forgets it and leaves the current page where it is.
    htmlYOffset_ = offset;
    if (offset)
        moveEditorOffsetTo(static_cast<unsigned>(std::ceil(*offset)));
}

// The top inset is rounded up to a whole point, 56.3 becoming 57, and the stored value is the
// rounded one, so keepCaretInView calculates with the same room the page was given.
void RichTextEditor::setContentInset(const QMarginsF& inset) {
    const double top = std::ceil(inset.top());
    contentInset_ = QMarginsF(inset.left(), top, inset.right(), inset.bottom());
    // The room for the header lies above the page; the header itself rides on the page's scroll.
    webView_->setTopInset(top);
    // The top is zero here because setTopInset has already made that room; passing it again would
    // count it twice.
    webView_->setContentInset(QMarginsF(inset.left(), 0, inset.right(), inset.bottom()));
}

// Scrolls just far enough to show the caret's line and does nothing when the line is already fully
// visible or the page reports no caret.
void RichTextEditor::keepCaretInView() {
    ui::WebEngineView* web = webView_.get();
    const std::optional<double> caret = selectionYCoord();
    if (!caret)
        return;
    const unsigned scale = WebViewUtils::currentTextSizeAdjust();
    // The line height follows the text size in whole numbers: 100 gives 500 / 25 = 20, and 112
    // gives 560 / 25 = 22 with the fraction dropped.
    const double line = double((scale * 20 / 4) / 25);
    // The page's coordinates below the header's room.
    const double c = *caret + contentInset().top();
    // c and b are the top and bottom of the caret's line, o is the scroll offset and v the height
    // left above the bottom inset, so o to o + v is the visible range.
    const double b = c + line;
    const double o = web->scrollPosition().y();
    const double v = web->bounds().height() - contentInset().bottom();
    if (c >= o && b >= o && b <= o + v && c <= o + v)
        return;
    // Below the range, the line's bottom is placed 3 points above the lower edge: b = 920, o = 0
    // and v = 600 give 323, which shows 323 to 923. Above it, as with c = 100, b = 120 and o =
    // 400, the page scrolls to c itself.
    const double target = b + 3 >= o + v ? b + 3 - v : c;
    web->evaluateJavaScript(u"window.scrollTo(window.scrollX, %1);"_s.arg(std::max(0.0, target)), nullptr);
}

void RichTextEditor::setTextLook(const ui::Font& font, double sideMargin) {
    QStringList families;
    // Each family name is put between double quotes in a CSS list, so quotes and backslashes
    // inside the name are removed or they would break the list.
    for (const QString& family : font.qfont().families())
        families << u"\"%1\""_s.arg(QString(family).remove(u'"').remove(u'\\'));
    // The generic family goes last and unquoted; in quotes CSS would take it for the name of a
    // font.
    families << u"sans-serif"_s;
    const QString look =
        call(u"setEditorTextLook"_s, {literal(families.join(u", "_s)), QString::number(font.pointSize()),
                                      QString::number(std::max(0.0, sideMargin))});
    // The finished script call doubles as the record of the current look, so an unchanged font and
    // margin cost no page call.
    if (look == textLookCall_)
        return;
    textLookCall_ = look;
    // Before the load the call is only kept, and didFinishLoad sends it.
    if (pageLoaded_)
        send(textLookCall_);
}

void RichTextEditor::moveEditorOffsetTo(unsigned points) {
    // The width is rounded down, less 32: 390.5 gives 358. The floor of zero matters because
    // converting a negative double to unsigned is undefined, as would happen before the view has
    // been laid out.
    const auto width = static_cast<unsigned>(std::max(0.0, std::floor(webView_->bounds().width()) - 32));
    webView_->evaluateJavaScript(
        call(u"moveEditorBodyTo"_s, {QString::number(points), QString::number(width)}),
        [](const QVariant& result) {
            // The page function is expected to return some value; none means it did not run to its
            // end. This is only logged, and the offset is not tried again.
            if (!result.isValid() || result.isNull())
                TVN_LOG(TVNLOG_ERROR, u"Failed to set offset for rich text editor");
        });
}

void RichTextEditor::layoutSubviews() {
    // Takes the web view back if another view has adopted it in the meantime; otherwise it would
    // be sized here but shown elsewhere.
    if (webView_->superview() != this)
        addSubview(webView_);
    webView_->setFrame(bounds());
}

// ---- Caret and insertion ----

void RichTextEditor::focusWebView() {
    // Both focuses are needed: the widget's brings the keystrokes to the engine, and the element's
    // puts the caret into the editable part of the page.
    if (QWidget* widget = webView_->engineView())
        widget->setFocus(Qt::OtherFocusReason);
    send(u"document.getElementById('tovrinContentEditor').focus();"_s);
}

void RichTextEditor::saveCaretPosition() {
    send(call(u"saveSelection"_s));
}

void RichTextEditor::restoreCaretPosition() {
    send(call(u"restoreSelection"_s));
}

void RichTextEditor::hidePlaceholderText() {
    send(call(u"hidePlaceholderText"_s));
}

std::optional<double> RichTextEditor::selectionYCoord() {
    // The page answers with two numbers, the caret's top in the window and the scroll offset:
    // "120,300" gives 420 in page coordinates. An empty answer splits into a single part and so
    // yields no position, rather than a false zero.
    const QStringList parts = evaluate(call(u"getCaretClientPositionAndTop"_s)).split(u',');
    bool topRead = false;
    bool scrollRead = false;
    const double top = parts.size() == 2 ? parts[0].toDouble(&topRead) : 0;
    const double scroll = parts.size() == 2 ? parts[1].toDouble(&scrollRead) : 0;
    if (!topRead || !scrollRead)
        return std::nullopt;
    return top + scroll;
}

QString RichTextEditor::selectedText() {
    return WebViewUtils::getSelectedText(*webView_);
}

void RichTextEditor::insertHtmlAtCurrentInsertionPoint(const QString& html) {
    send(call(u"insertHtmlStringAtCurrentInsertionPoint"_s, {literal(html)}));
}

void RichTextEditor::appendHtmlContentToEditor(const QString& html) {
    if (html.isEmpty())
        return;
    send(call(u"appendHtmlToEditor"_s, {literal(html)}));
}

// Accepts 1 to 250 characters of a fixed set: "image001.png@01D9" passes, while an empty id or
// "<a@b>" with its brackets does not. The set contains the apostrophe, so an accepted id must
// still go through literal before it enters a script.
bool RichTextEditor::isValidContentId(const QString& contentId) {
    static const QRegularExpression pattern(u"^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.@-]{1,250}$"_s);
    return pattern.match(contentId).hasMatch();
}

// False covers both a refused id and a page that did not answer "true"; only the first is logged.
bool RichTextEditor::replaceFirstWebKitFakeUrlWithImageContentId(const QString& contentId) {
    if (!isValidContentId(contentId)) {
        TVN_LOG(TVNLOG_ERROR, u"Not a content id: %@", contentId);
        return false;
    }
    return isTrue(evaluate(call(u"replaceFirstWebkitImageUrlWithContentId"_s, {literal(contentId)})));
}

// ---- Prior message ----

void RichTextEditor::appendPriorMessageHeader(const QString& headerHtml, const QString& bodyHtml) {
    appendPriorMessage(headerHtml, bodyHtml, false);
}

void RichTextEditor::appendReadonlyPriorMessageHeader(const QString& headerHtml, const QString& bodyHtml) {
    appendPriorMessage(headerHtml, bodyHtml, true);
}

// Each call makes a new div id and overwrites the last one, so reading, comparing and removing
// apply to the message appended most recently.
void RichTextEditor::appendPriorMessage(const QString& headerHtml, const QString& bodyHtml, bool readOnly) {
    priorMessageDivId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    send(call(u"appendPriorMessage"_s, {literal(priorMessageDivId_), literal(headerHtml), literal(bodyHtml),
                                        readOnly ? u"true"_s : u"false"_s}));
    // The hash is taken from what the page gives back, not from the strings passed in, because a
    // browser writes HTML out in its own form and the two would differ without any edit. It
    // therefore has to follow the append.
    priorMessageHash_ = qHash(priorMessageHtmlContent());
}

QString RichTextEditor::priorMessageHtmlContent() {
    if (priorMessageDivId_.isEmpty())
        return {};
    return evaluate(call(u"innerHtmlOfElementWithId"_s, {literal(priorMessageDivId_)}));
}

// Compares hashes, so no second copy of a long message has to be kept.
bool RichTextEditor::isPriorMessageUnchanged() {
    return qHash(priorMessageHtmlContent()) == priorMessageHash_;
}

// Removes the message from the live page, not from a copy. The id stays set afterwards.
void RichTextEditor::removePriorMessageAndHeaderDiv() {
    if (priorMessageDivId_.isEmpty())
        return;
    evaluate(call(u"removeElementWithId"_s, {literal(priorMessageDivId_)}));
}

// Drops the editing attribute from the prior message's div, so that it does not travel with the
// HTML that is read out. It waits for the page, so a read that follows sees the cleaned div.
void RichTextEditor::cleanPriorMessageDivAttributes() {
    if (priorMessageDivId_.isEmpty())
        return;
    evaluate(
        call(u"removeAttributesForElementWithId"_s, {u"['contenteditable']"_s, literal(priorMessageDivId_)}));
}

// ---- Read-back ----

QString RichTextEditor::editorHTMLContent() {
    cleanPriorMessageDivAttributes();
    return u"<div dir=\"auto\">%1</div>"_s.arg(
        evaluate(u"document.getElementById('tovrinContentEditor').innerHTML"_s));
}

QString RichTextEditor::editorHtmlContentAccountingForLanguageDirection() {
    // The direction stays "auto" unless a right-to-left language is in play, which also spares
    // other users two waiting page calls.
    QString direction = u"auto"_s;
    if (canLanguageBeRTL()) {
        // The correction comes first, because both the direction asked for next and the HTML read
        // at the end should reflect it.
        evaluate(call(u"fixWritingDirectionForElementWithId"_s, {literal(u"tovrinContentEditor"_s)}));
        const QString answer = evaluate(call(u"getDirForContentEditorDiv"_s));
        // The answer goes into an HTML attribute, so only these three values are taken over;
        // anything else leaves "auto".
        if (answer == u"rtl" || answer == u"ltr" || answer == u"auto")
            direction = answer;
    }
    // Both values go in with one arg call, so a "%1" typed in the message stays as it is.
    // editorHTMLContent adds a div of its own, so the content ends up inside an "auto" div within
    // the one carrying the direction.
    return u"<div style=\"font-family:Calibri,HelveticaNeue,sans-serif;\"><div dir=\"%1\">%2</div></div>"_s
        .arg(direction, editorHTMLContent());
}

QString RichTextEditor::editorHtmlWithoutPriorMessage() {
    // The prior message must go before the read, and it is gone from the page afterwards too.
    removePriorMessageAndHeaderDiv();
    return editorHtmlContentAccountingForLanguageDirection();
}

QString RichTextEditor::editorContentAsPlainText() {
    // innerText follows the rendered page, with its line breaks and without hidden elements,
    // unlike textContent.
    return evaluate(u"document.getElementById('tovrinContentEditor').innerText"_s);
}

std::optional<RichTextEditor::Content> RichTextEditor::currentContent() {
    // No value means that the page is not ready, which a caller can tell apart from an empty
    // draft.
    if (!pageLoaded_)
        return std::nullopt;
    cleanPriorMessageDivAttributes();
    // One script fetches both forms, so HTML and text describe the same moment even while the user
    // types. They travel as a JSON array because any plain separator could also occur in the
    // message.
    const QJsonArray parts =
        QJsonDocument::fromJson(
            evaluate(u"(function () { var e = document.getElementById('tovrinContentEditor');"
                     u" return e ? JSON.stringify([e.innerHTML, e.innerText]) : ''; })()"_s)
                .toUtf8())
            .array();
    // If the editor element is missing, the script returns an empty string, which parses to an
    // empty array and ends here.
    if (parts.size() != 2 || !parts[0].isString() || !parts[1].isString())
        return std::nullopt;
    return Content{u"<div dir=\"auto\">%1</div>"_s.arg(parts[0].toString()), parts[1].toString()};
}

QString RichTextEditor::plainTextWithoutPriorMessage() {
    removePriorMessageAndHeaderDiv();
    return editorContentAsPlainText();
}

std::vector<std::shared_ptr<FileAttachment>> RichTextEditor::inlineAttachmentsPresentInEditorFromSet(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments) {
    std::vector<std::shared_ptr<FileAttachment>> present;
    for (const auto& attachment : attachments) {
        // A null attachment gets an empty id, which the check below refuses, so it needs no test
        // of its own.
        const QString contentId = attachment ? attachment->contentId() : QString();
        // A content id from received mail goes into the script only when it is one.
        if (!isValidContentId(contentId))
            continue;
        // One waiting page call per attachment. The result keeps the order of the given list.
        if (isTrue(evaluate(call(u"doesImageWithContentIdExist"_s, {literal(contentId)}))))
            present.push_back(attachment);
    }
    return present;
}

// ---- Edit menu ----

std::vector<ui::MenuItem> RichTextEditor::standardMenuItems() {
    return {{fnd::localized(u"Cut"_s), QString::fromUtf16(kCutAction)},
            {fnd::localized(u"Copy"_s), QString::fromUtf16(kCopyAction)},
            {fnd::localized(u"Paste"_s), QString::fromUtf16(kPasteAction)},
            {fnd::localized(u"Select All"_s), QString::fromUtf16(kSelectAllAction)},
            {fnd::localized(u"Bold"_s), QString::fromUtf16(kBoldAction)},
            {fnd::localized(u"Italic"_s), QString::fromUtf16(kItalicAction)},
            {fnd::localized(u"Underline"_s), QString::fromUtf16(kUnderlineAction)}};
}

std::vector<ui::MenuItem> RichTextEditor::highlightMenuItems() {
    return {{fnd::localized(u"Highlight"_s), QString::fromUtf16(kHighlightAction)},
            {fnd::localized(u"De-Highlight"_s), QString::fromUtf16(kClearHighlightAction)}};
}

// The first gate, decided from settings alone. Unknown actions pass here, and canPerformAction
// refuses the ones it does not know.
bool RichTextEditor::coreCanPerformAction(const QString& action, bool allowsHtmlEmail, bool allowsCopy) {
    if (action == kBoldAction || action == kItalicAction || action == kUnderlineAction ||
        action == u"_showTextStyleOptions:")
        return allowsHtmlEmail;
    if (action == kCutAction || action == kCopyAction)
        return allowsCopy;
    return true;
}

bool RichTextEditor::canPerformHighlightAction(const QString& action, const QString& selectedText,
                                               const QString& selectionBackgroundColor) {
    if (selectedText.isEmpty())
        return false;
    // Exactly one of the two actions is offered for a selection: clearing when it is highlighted,
    // highlighting otherwise. The comparison is by text, so the page must report the colour in the
    // same spelling as the constant.
    const bool yellow = selectionBackgroundColor == kHighlightColor;
    if (action == kClearHighlightAction)
        return yellow;
    if (action == kHighlightAction)
        return !yellow;
    return false;
}

bool RichTextEditor::canPerformAction(const QString& action) {
    // Highlighting is settled first and on its own. The rich text flag is tested before the page
    // is asked for its selection and colour, which spares both calls when it is off.
    if (action == kHighlightAction || action == kClearHighlightAction)
        return allowRichText_ &&
               canPerformHighlightAction(action, selectedText(), currentSelectionBackgroundColor());
    // allowsCopyOfContent runs for every action that gets here, even Paste, and so also brings the
    // page's copy rule up to date.
    if (!coreCanPerformAction(action, allowRichText_, allowsCopyOfContent()))
        return false;
    // What the page itself offers: cutting, copying and styling need a selection.
    if (action == kPasteAction || action == kSelectAllAction)
        return true;
    if (action == kCutAction || action == kCopyAction || action == kBoldAction || action == kItalicAction ||
        action == kUnderlineAction)
        return !selectedText().isEmpty();
    return false;
}

// Only carries an action out; canPerformAction decides whether it is offered. Without an engine
// page, or for an unknown action, nothing happens.
void RichTextEditor::performAction(const QString& action) {
    QWebEnginePage* page = webView_->engineView() ? webView_->engineView()->page() : nullptr;
    if (!page)
        return;
    // The highlight actions run through the page's own script, while the rest are the engine's
    // built-in edit commands.
    if (action == kHighlightAction)
        highlightSelectedTextBackground();
    else if (action == kClearHighlightAction)
        clearSelectedTextBackground();
    else if (action == kCutAction)
        page->triggerAction(QWebEnginePage::Cut);
    else if (action == kCopyAction)
        page->triggerAction(QWebEnginePage::Copy);
    else if (action == kPasteAction)
        page->triggerAction(QWebEnginePage::Paste);
    else if (action == kSelectAllAction)
        page->triggerAction(QWebEnginePage::SelectAll);
    else if (action == kBoldAction)
        page->triggerAction(QWebEnginePage::ToggleBold);
    else if (action == kItalicAction)
        page->triggerAction(QWebEnginePage::ToggleItalic);
    else if (action == kUnderlineAction)
        page->triggerAction(QWebEnginePage::ToggleUnderline);
}

// The point is in this view's coordinates and is turned into screen coordinates for the menu.
void RichTextEditor::showEditMenuAt(const QPointF& point) {
    QWidget* widget = webView_->engineView();
    if (!widget)
        return;
    const QPoint global = mapToGlobal(point.toPoint());
    ui::MenuController::sharedMenuController().showMenu(widget, global, this, standardMenuItems());
}

// Sees the events of the whole application, so the cheap type test comes first. Returning true
// keeps an event from the page.
bool RichTextEditor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::ContextMenu && type != QEvent::KeyPress &&
        type != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* engine = webView_ ? webView_->engineView() : nullptr;
    // Only the engine's widget and its descendants count; keys and clicks in the rest of the
    // window pass untouched.
    if (!widget || !engine || (widget != engine && !engine->isAncestorOf(widget)))
        return false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        // A release follows its press: if the delegate took the Tab, the page must not see a
        // release without a press. While the key is held, auto-repeat may send releases too, and
        // those leave the flag alone until the real one clears it.
        if (type == QEvent::KeyRelease) {
            const bool taken = tabTaken_;
            if (!key->isAutoRepeat())
                tabTaken_ = false;
            return taken;
        }
        // Qt usually reports Shift+Tab as Backtab; a Tab with Shift held is treated as backward as
        // well.
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // The delegate may drop its last reference to the editor while handling the key. This one
        // keeps the object alive until tabTaken_ has been written and returned.
        const std::shared_ptr<View> keep = sharedView();
        const auto delegate = delegate_.lock();
        tabTaken_ = delegate && delegate->onTabPressedForRichTextEditor(*this, forward);
        return tabTaken_;
    }
    // The right press below has already brought up the edit menu, so the context menu event is
    // swallowed to keep the engine's own menu from appearing as well.
    if (type == QEvent::ContextMenu)
        return true;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::RightButton)
        return false;
    // Swallowing the press also keeps it from changing the selection that the menu is about to act
    // on.
    showEditMenuAt(mapFromGlobal(press->globalPosition().toPoint()));
    return true;
}

QString RichTextEditor::currentSelectionBackgroundColor() {
    return evaluate(call(u"getSelectionBackgroundColor"_s));
}

void RichTextEditor::highlightSelectedTextBackground() {
    evaluate(call(u"setSelectionBackgroundColorToColor"_s, {literal(QString::fromUtf16(kHighlightColor))}));
}

void RichTextEditor::clearSelectedTextBackground() {
    // Clearing paints the selection white rather than removing the colour.
    // canPerformHighlightAction looks only for the highlight colour, so white text can be
    // highlighted again.
    evaluate(call(u"setSelectionBackgroundColorToColor"_s, {literal(u"white"_s)}));
}

bool RichTextEditor::allowsCopyOfContent() {
    const auto delegate = delegate_.lock();
    const std::optional<bool> answer = delegate ? delegate->allowsCopyOfContent() : std::nullopt;
    // Copying is allowed when there is no delegate or when it gives no answer; only an explicit
    // false forbids it.
    const bool allowed = answer.value_or(true);
    // The page is told only when the answer changes. Before the load the flag is just recorded,
    // and didFinishLoad sends a refusal.
    if (allowed != copyAllowedInPage_) {
        // Keyboard copies follow the same rule as the menu's.
        copyAllowedInPage_ = allowed;
        if (pageLoaded_)
            send(call(u"setCopyAllowed"_s, {allowed ? u"true"_s : u"false"_s}));
    }
    return allowed;
}

std::shared_ptr<ui::View> RichTextEditor::keyboardAccessoryView() {
    if (!DeviceUtils::iPhone())
        return nullptr;
    const auto delegate = delegate_.lock();
    return delegate ? delegate->keyboardAccessoryView() : nullptr;
}

std::shared_ptr<ui::View> RichTextEditor::inputAccessoryView() const {
    return const_cast<RichTextEditor*>(this)->keyboardAccessoryView();
}

// Takes the focus from the page's element as well as from the widget, the counterpart of
// focusWebView. It reports true whatever the base class returns.
bool RichTextEditor::resignFirstResponder() {
    send(u"document.activeElement.blur();"_s);
    if (QWidget* widget = webView_->engineView())
        widget->clearFocus();
    ui::View::resignFirstResponder();
    return true;
}

// ---- Other ----

void RichTextEditor::scaleDynamicType() {
    send(call(u"setWebkitFontSizeAdjustToPercentage"_s,
              {QString::number(WebViewUtils::currentTextSizeAdjust())}));
}

void RichTextEditor::setContinuousSpellCheckingEnabled(bool enabled) {
    webView_->setContinuousSpellCheckingEnabled(enabled);
}

// Takes codes such as "ar" or "he-IL", which give true, while "en" and an empty code give false.
bool RichTextEditor::isLanguageRTL(const QString& languageCode) {
    if (languageCode.isEmpty())
        return false;
    return QLocale(languageCode).textDirection() == Qt::RightToLeft;
}

bool RichTextEditor::canLanguageBeRTL() {
    // The keyboard is asked on each call because the user can switch it while writing, and it may
    // be right-to-left even if no interface language is.
    if (QInputMethod* input = QGuiApplication::inputMethod();
        input && input->locale().textDirection() == Qt::RightToLeft)
        return true;
    const QStringList languages = QLocale::system().uiLanguages();
    return std::any_of(languages.begin(), languages.end(),
                       [](const QString& language) { return isLanguageRTL(language); });
}

// ---- Pasted pictures ----

namespace {

// Carries a written picture from the background queue to the main queue. The digest is present
// only when it was asked for.
struct SavedPicture {
    QString relativePath;
    QString absolutePath;
    std::optional<QString> sha256;
    quint64 size = 0;
    QString extension;
    QString mimeType;
};

// Writes one pasted picture as a protected attachment file; nothing (logged) when it cannot.
std::optional<SavedPicture> savePastedPicture(const ui::PastedImage& image, bool sharedDevice) {
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryPastedImage);
    QString absolute;
    const QString relative = FileManagerAttachments::createMailAttachmentFileWithBaseName(
        u"%1.%2"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces), image.fileExtension), &absolute,
        protection);
    // The absolute path is the sign of success: it stays empty when no file could be created.
    if (absolute.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to generate attachment to path %@", relative);
        return std::nullopt;
    }
    QByteArray bytes = image.data;
    if (image.fileExtension.compare(u"jpg"_s, Qt::CaseInsensitive) == 0) {
        // A photograph taken sideways is stored upright, at half quality.
        QBuffer source(&bytes);
        QImageReader reader(&source, "jpeg");
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        // If the picture cannot be decoded or encoded again, the original bytes are written
        // instead, so the paste is not lost.
        if (!upright.isNull()) {
            QByteArray encoded;
            QBuffer target(&encoded);
            target.open(QIODevice::WriteOnly);
            QImageWriter writer(&target, "jpeg");
            writer.setQuality(50);
            if (writer.write(upright))
                bytes = encoded;
        }
    }
    if (const fnd::Status written = fnd::FileManager::writeData(absolute, bytes, protection, true);
        !written) {
        TVN_LOG(TVNLOG_ERROR, u"writeToFile failed writing image data to path %@", absolute);
        return std::nullopt;
    }
    SavedPicture saved;
    // The digest is taken after any re-encoding, over the bytes that were written, so it matches
    // the file and not the clipboard's data.
    if (sharedDevice)
        saved.sha256 = fnd::sha256Hex(bytes);
    const auto attributes = fnd::FileManager::attributesOfItem(absolute);
    if (!attributes) {
        TVN_LOG(TVNLOG_ERROR,
                u"attributesOfItemAtPath for path %@ failed with error.domain=%@ and error.code=%ld",
                absolute, attributes.error().domain(), static_cast<long>(attributes.error().code()));
        return std::nullopt;
    }
    saved.relativePath = relative;
    saved.absolutePath = absolute;
    // The size is read from the finished file, since a re-encoded photograph differs in size from
    // the pasted data.
    saved.size = static_cast<quint64>(attributes.value().size);
    saved.extension = image.fileExtension;
    saved.mimeType = image.mimeType;
    return saved;
}

} // namespace

void RichTextEditor::saveImagesFromPasteboard() {
    // The delegate is asked before the clipboard is read, so no pictures are decoded for a screen
    // that does not take them.
    const auto delegate = delegate_.lock();
    if (!delegate || !delegate->takesPastedImages())
        return;
    // The clipboard is the main thread's; the files are written on a background queue.
    std::vector<ui::PastedImage> images = ui::imagesOnPasteboard();
    if (images.empty())
        return;
    // Read here and passed along as a value, so the background job never has to call the delegate.
    const bool sharedDevice = delegate->pastedImagesCarryTheirDigest();
    std::weak_ptr<View> weak = weak_from_this();
    fnd::DispatchQueue::global()->async([weak, images = std::move(images), sharedDevice] {
        for (const ui::PastedImage& image : images) {
            // Once the editor is gone, the remaining pictures are not written.
            if (weak.expired())
                return;
            std::optional<SavedPicture> saved = savePastedPicture(image, sharedDevice);
            // A picture that fails, already logged, does not stop the ones after it.
            if (!saved)
                continue;
            // Each picture is reported as soon as it is written, in clipboard order, without
            // waiting for the rest. The editor and its delegate are looked up anew, since either
            // may have gone during the write.
            fnd::DispatchQueue::main()->async([weak, saved = std::move(*saved)] {
                auto self = std::static_pointer_cast<RichTextEditor>(weak.lock());
                const auto editorDelegate = self ? self->delegate_.lock() : nullptr;
                if (!editorDelegate)
                    return;
                editorDelegate->onImagePastedForRichTextEditor(
                    ImagePastedNotificationPayload(saved.relativePath, saved.absolutePath, saved.sha256,
                                                   saved.size, saved.extension, saved.mimeType),
                    *self);
            });
        }
    });
}
