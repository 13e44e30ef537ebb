// The body editor of the compose screen (and of an event's notes): one Chromium web view showing the
// application's editor page ("richtexteditor"), whose element "tovrinContentEditor" holds what the
// user writes. Native code drives the page only through the page's own functions, every value
// handed over as a JSON literal; the page reports key presses and pastes through the bridge (a
// listener of the application's world, since the page's own scripts cannot reach it). Tab and
// Shift+Tab go to the delegate first, which may move the keyboard out of the page. The editable
// element fills the page's height below the header's room, so a click anywhere under the text puts
// the caret in it.
//
// What it edits may be outside content: the quoted prior message and a reopened body come in already
// cleaned (MessageLoader), and the page's policy lets only its own scripts run, so nothing of a
// quoted body runs or fetches anything; its pictures come only from the parts source given
// (setPartSource: the prior message's own parts and the pictures pasted here).
//
// The editor keeps at most one tracked prior-message division (a second append makes a new one and
// forgets the first), knows whether the user changed it, and gives the text back as HTML (with or
// without the prior message, wrapped for the writing direction) or as plain text. Its edit menu
// (a right press) offers cut, copy, paste, the text styles and the highlight items as the rules of
// canPerformAction allow. Pasted pictures are saved as protected attachment files and handed to
// the delegate (ImagePastedNotificationPayload); an editor whose delegate takes none saves none.
// Main thread only; the pasted pictures are written on a background queue.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Font.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/View.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/compose/ImagePastedNotificationPayload.h"

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class FileAttachment;
class RichTextEditor;

class RichTextEditorDelegate {
public:
    virtual ~RichTextEditorDelegate() = default;
    // After a key press in the page (the caret was saved first).
    virtual void onKeyPressedForRichTextEditor(RichTextEditor& /*editor*/) {}
    // Tab (`forward`) or Shift+Tab pressed in the page: true when the delegate moved the keyboard
    // elsewhere (the page then never sees the key); false leaves the key to the page.
    virtual bool onTabPressedForRichTextEditor(RichTextEditor& /*editor*/, bool /*forward*/) { return false; }
    // The editor page has loaded.
    virtual void onInitialContentDidLoadForRichTextEditor(RichTextEditor& /*editor*/) {}
    // Whether pasted pictures are saved and handed over at all.
    virtual bool takesPastedImages() const { return false; }
    // Whether a saved pasted picture carries its digest (a shared-device installation's pictures do).
    virtual bool pastedImagesCarryTheirDigest() const { return false; }
    // A pasted picture was saved.
    virtual void onImagePastedForRichTextEditor(const ImagePastedNotificationPayload& /*payload*/,
                                                RichTextEditor& /*editor*/) {}
    // The bar over the keyboard on the phone (null: none).
    virtual std::shared_ptr<ui::View> keyboardAccessoryView() { return nullptr; }
    // Whether cut and copy are offered; nothing: allowed.
    virtual std::optional<bool> allowsCopyOfContent() { return std::nullopt; }
};

class RichTextEditor : public ui::View, public ui::WebViewDelegate, public ui::MenuTarget {
public:
    // The menu's actions.
    static constexpr auto kCutAction = u"cut:";
    static constexpr auto kCopyAction = u"copy:";
    static constexpr auto kPasteAction = u"paste:";
    static constexpr auto kSelectAllAction = u"selectAll:";
    static constexpr auto kBoldAction = u"toggleBoldface:";
    static constexpr auto kItalicAction = u"toggleItalics:";
    static constexpr auto kUnderlineAction = u"toggleUnderline:";
    static constexpr auto kHighlightAction = u"highlightSelectedTextBackground:";
    static constexpr auto kClearHighlightAction = u"clearSelectedTextBackground:";
    // The highlight colour as the page reports it.
    static constexpr auto kHighlightColor = u"rgb(255, 255, 0)";
    // The notification of a changed spell-checking setting and its value's key.
    static constexpr auto kSpellCheckSettingChangedNotification = u"kNotificationSpellCheckSettingChanged";
    static constexpr auto kSpellCheckValueKey = u"kNotificationSpellCheckValueKey";

    // `allowRichTextControls`: the account may send HTML mail (the text styles and highlight items);
    // `spellChecking`: the account's continuous spell checking.
    static std::shared_ptr<RichTextEditor> create(const QRectF& frame, bool allowRichTextControls,
                                                  std::weak_ptr<RichTextEditorDelegate> delegate,
                                                  bool spellChecking);
    ~RichTextEditor() override;

    ui::WebEngineView* webView() const { return webView_.get(); }
    std::shared_ptr<RichTextEditorDelegate> richTextEditorDelegate() const { return delegate_.lock(); }
    bool allowsRichTextControls() const { return allowRichText_; }

    // --- loading
    QString content() const { return content_; }
    void setContent(const QString& html) { content_ = html; }
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& text) { placeholder_ = text; }
    // Loads the editor page with the content and placeholder, editing allowed.
    void beginLoadingInitialContent();
    bool isPageLoaded() const { return pageLoaded_; }
    // The pictures the page may show (by content id), kept for the page's life.
    void setPartSource(std::shared_ptr<ui::MessagePartSource> parts);

    // --- positioning
    std::optional<double> htmlYOffset() const { return htmlYOffset_; }
    void setHtmlYOffset(std::optional<double> offset);
    QMarginsF contentInset() const { return contentInset_; }
    // The top inset is the room of the native header over the page (top rounded up to whole
    // points); the others are kept.
    void setContentInset(const QMarginsF& inset);
    void moveEditorOffsetTo(unsigned points);
    // The font of the text written in the editor and the room it keeps from both sides of the page
    // (the screen around it gives those of its own rows, so that the body lines up with them); set
    // on the page now when it is loaded, else once it is.
    void setTextLook(const ui::Font& font, double sideMargin);
    // Scrolls the page so that the caret's line shows: a line below the visible part ends 3 points
    // above its bottom, a line above it starts at the top; nothing when it shows already.
    void keepCaretInView();

    // --- caret and insertion
    void focusWebView();
    void saveCaretPosition();
    void restoreCaretPosition();
    void hidePlaceholderText();
    // The caret's top in the page's scroll coordinates; nothing when the page does not answer.
    std::optional<double> selectionYCoord();
    QString selectedText();
    void insertHtmlAtCurrentInsertionPoint(const QString& html);
    // Ignored when empty; added at the end of the editable element.
    void appendHtmlContentToEditor(const QString& html);
    // The first pasted picture still waiting refers to the attachment of that content id; false
    // (nothing changed) for a content id that is not one (isValidContentId) or with none waiting.
    bool replaceFirstWebKitFakeUrlWithImageContentId(const QString& contentId);
    // A content id as RFC 2392 and RFC 5322 allow it in a "cid:" URL: an addr-spec's characters
    // (atext, ".", "@"), 1 to 250 of them, angle brackets not included.
    static bool isValidContentId(const QString& contentId);

    // --- prior message
    void appendPriorMessageHeader(const QString& headerHtml, const QString& bodyHtml);
    void appendReadonlyPriorMessageHeader(const QString& headerHtml, const QString& bodyHtml);
    const QString& priorMessageDivId() const { return priorMessageDivId_; }
    QString priorMessageHtmlContent();
    bool isPriorMessageUnchanged();
    void removePriorMessageAndHeaderDiv();
    void cleanPriorMessageDivAttributes();

    // --- read-back
    // <div dir="auto">…</div> around the editable element's inner HTML (read-only marking removed).
    QString editorHTMLContent();
    // The font wrapper with the writing direction ("auto" unless a right-to-left language may be
    // typed) around editorHTMLContent.
    QString editorHtmlContentAccountingForLanguageDirection();
    // These two remove the prior message from the page first.
    QString editorHtmlWithoutPriorMessage();
    QString editorContentAsPlainText();
    QString plainTextWithoutPriorMessage();
    // editorHTMLContent and the plain text together, read in one script; nothing while the page has
    // not loaded or when it did not answer (a save then keeps what is stored instead of writing the
    // empty body a page that is not there gives).
    struct Content {
        QString html;
        QString plainText;
    };
    std::optional<Content> currentContent();
    // The attachments whose content id is valid and whose picture is in the page; nothing for none.
    std::vector<std::shared_ptr<FileAttachment>>
    inlineAttachmentsPresentInEditorFromSet(const std::vector<std::shared_ptr<FileAttachment>>& attachments);

    // --- edit menu
    // Shows the edit menu at a point of the editor (a right press does so).
    void showEditMenuAt(const QPointF& point);
    // The standard items the menu may offer, in order.
    static std::vector<ui::MenuItem> standardMenuItems();
    // The items of the process-wide edit menu this editor sets (Highlight, De-Highlight).
    static std::vector<ui::MenuItem> highlightMenuItems();
    // Which action the menu offers, from the selection and the two rules below.
    bool canPerformAction(const QString& action) override;
    void performAction(const QString& action) override;
    // The text styles follow the account's HTML rule, cut and copy the delegate; others are the
    // page's: true.
    static bool coreCanPerformAction(const QString& action, bool allowsHtmlEmail, bool allowsCopy);
    // The highlight items, by the selection: none without one, De-Highlight alone on yellow, else
    // Highlight alone.
    static bool canPerformHighlightAction(const QString& action, const QString& selectedText,
                                          const QString& selectionBackgroundColor);
    QString currentSelectionBackgroundColor();
    void highlightSelectedTextBackground();
    void clearSelectedTextBackground();
    bool allowsCopyOfContent();
    std::shared_ptr<ui::View> keyboardAccessoryView();

    // --- other
    void scaleDynamicType();
    void setContinuousSpellCheckingEnabled(bool enabled);
    // The language's script runs right to left (ICU's character direction of the language).
    static bool isLanguageRTL(const QString& languageCode);
    // A right-to-left language may be typed: the input method's or one of the user's languages.
    static bool canLanguageBeRTL();

    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    std::shared_ptr<ui::View> inputAccessoryView() const override;
    void layoutSubviews() override;

    // ui::WebViewDelegate
    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didFinishLoad(ui::WebView& webView) override;

    // Saves the clipboard's pictures (a paste in the page) and hands each to the delegate.
    void saveImagesFromPasteboard();

protected:
    RichTextEditor(const QRectF& frame, bool allowRichTextControls,
                   std::weak_ptr<RichTextEditorDelegate> delegate);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp(bool spellChecking);
    void bridgeMessage(const QString& name);
    void appendPriorMessage(const QString& headerHtml, const QString& bodyHtml, bool readOnly);
    QString evaluate(const QString& script);
    void send(const QString& script);
    void registerPartSource();
    void watchContentWidget();

    std::shared_ptr<ui::WebEngineView> webView_;
    std::weak_ptr<RichTextEditorDelegate> delegate_;
    bool allowRichText_ = false;
    QString content_;
    QString placeholder_;
    std::optional<double> htmlYOffset_;
    // The editor's text look as the page's script takes it (empty: the page's own).
    QString textLookCall_;
    QMarginsF contentInset_;
    QString priorMessageDivId_;
    size_t priorMessageHash_ = 0;
    QString pageHost_;
    std::shared_ptr<ui::MessagePartSource> parts_;
    bool pageLoaded_ = false;
    bool copyAllowedInPage_ = true;
    QPointer<QWidget> watchedWidget_;
    // A Tab the delegate took: its release is kept from the page too.
    bool tabTaken_ = false;
    fnd::ObserverToken spellCheckObserver_;
};
