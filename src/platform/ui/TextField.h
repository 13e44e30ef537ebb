// A single-line text field, editing through a Qt line edit inside it.
//
// Editing follows the delegate: a tap (or becomeFirstResponder) asks shouldBeginEditing, then the
// field takes the keyboard and didBeginEditing follows. Every change the user makes (typing,
// deleting, pasting, cutting, input-method text) is first offered to
// shouldChangeCharactersInRange with the range it replaces and the replacement; a refused change
// is not made. Tab and Shift+Tab ask shouldMoveKeyboardFocus, then move the keyboard to the next and
// previous field (KeyViewLoop) unless the delegate took them. Return asks shouldReturn; the clear button asks
// shouldClear; resigning asks shouldEndEditing and then didEndEditing follows. Setting the text in code asks
// nothing. The field posts kTextFieldTextDidChangeNotification (and did-begin/did-end editing) with itself as
// the sender, and sends the control events EditingDidBegin, EditingChanged and EditingDidEnd.
//
// Where the text, the placeholder, the side views and the clear button go comes from the
// ...RectForBounds methods, which subclasses may override (a token field puts the text after its
// tokens); the editor follows the content vertical alignment within its rectangle. An input view
// and an input accessory view, when set, are docked by the window in the keyboard's place while
// the field edits. Cut, copy, select and select all ask canPerformAction first.
//
// The placeholder (plain or attributed: its own font and colour) shows while the text is empty.
// While the field is not being edited, a text wider than it ends in an ellipsis (tail truncation);
// editing shows all of it, scrolled to the caret.
// Secure entry hides the text. Autocorrection, capitalisation, keyboard and return-key types are
// kept for the screens that set them; the desktop keyboard ignores them.
#pragma once

#include "platform/foundation/Range.h"
#include "platform/ui/Control.h"
#include "platform/ui/Text.h"

#include <memory>

class QLineEdit;

namespace ui {

class Button;
class TextField;

inline constexpr auto kTextFieldTextDidBeginEditingNotification =
    u"UITextFieldTextDidBeginEditingNotification";
inline constexpr auto kTextFieldTextDidEndEditingNotification = u"UITextFieldTextDidEndEditingNotification";
inline constexpr auto kTextFieldTextDidChangeNotification = u"UITextFieldTextDidChangeNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class ReturnKeyType {
    Default,
    Go,
    Google,
    Join,
    Next,
    Route,
    Search,
    Send,
    Yahoo,
    Done,
    EmergencyCall,
    Continue
};
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    Twitter,
    WebSearch
};
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField& /*field*/) { return true; }
    virtual void didBeginEditing(TextField& /*field*/) {}
    virtual bool shouldEndEditing(TextField& /*field*/) { return true; }
    virtual void didEndEditing(TextField& /*field*/) {}
    virtual bool shouldChangeCharactersInRange(TextField& /*field*/, fnd::Range /*range*/,
                                               const QString& /*replacement*/) {
        return true;
    }
    virtual bool shouldClear(TextField& /*field*/) { return true; }
    virtual bool shouldReturn(TextField& /*field*/) { return true; }
    // Tab (`forward`) or Shift+Tab while the field edits: false when the delegate moves the keyboard
    // itself (to a view outside the key-view loop, say), so the loop is not walked.
    virtual bool shouldMoveKeyboardFocus(TextField& /*field*/, bool /*forward*/) { return true; }
};

class TextField : public Control {
public:
    explicit TextField(const QRectF& frame = {});
    ~TextField() override;

    virtual QString text() const;
    virtual void setText(const QString& text);
    // The text with `range` replaced by `replacement` (what a change offered to the delegate makes).
    QString textByReplacing(fnd::Range range, const QString& replacement) const;
    // Replaces the range as text input does (a picker writing into the field): the delegate is not
    // asked; the editing-changed event and the text-did-change notice follow.
    void replaceText(fnd::Range range, const QString& replacement);
    QString placeholder() const { return placeholder_.string(); }
    void setPlaceholder(const QString& placeholder);
    const AttributedString& attributedPlaceholder() const { return placeholder_; }
    void setAttributedPlaceholder(const AttributedString& placeholder);
    Font font() const { return font_; }
    virtual void setFont(const Font& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType type) { keyboard_ = type; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType type) { returnKey_ = type; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBegin_ = clears; }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(const std::shared_ptr<View>& view);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(const std::shared_ptr<View>& view);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode mode);

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::weak_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

    // What takes the keyboard's place while the field edits (see View::inputView).
    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(const std::shared_ptr<View>& view);

    // Where each part goes within `bounds` (bounds coordinates). The text rectangle leaves room for
    // the side views and the clear button that show; editing and placeholder rectangles are the
    // text rectangle unless overridden.
    virtual QRectF textRectForBounds(const QRectF& bounds) const;
    virtual QRectF editingRectForBounds(const QRectF& bounds) const { return textRectForBounds(bounds); }
    virtual QRectF placeholderRectForBounds(const QRectF& bounds) const { return textRectForBounds(bounds); }
    virtual QRectF leftViewRectForBounds(const QRectF& bounds) const;
    virtual QRectF rightViewRectForBounds(const QRectF& bounds) const;
    virtual QRectF clearButtonRectForBounds(const QRectF& bounds) const;
    // Whether the edit action ("cut:", "copy:", "select:", "selectAll:", "paste:") may run now;
    // cut and copy are refused for secure text.
    virtual bool canPerformAction(const QString& action) const;

    bool isEditing() const { return editing_; }
    // Whether the view shows in that mode now (editing or not).
    bool shows(TextFieldViewMode mode) const;
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setEnabled(bool enabled) override;

    // The clear button, while shown.
    Button* clearButton() const;
    // The Qt editor inside (for tests that type).
    QLineEdit* editor() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

    // Called by the editor.
    bool offerChange(fnd::Range range, const QString& replacement);
    void editorTextEdited();
    void editorReturnPressed();
    // Tab (forward) or Shift+Tab: the keyboard moves along the window's key-view loop, unless the
    // delegate moves it.
    void editorTabPressed(bool forward);
    void editorTapped();
    void editorLostFocus();
    void firstResponderDidMove() override;

protected:
    // The clear button was tapped: the base begins editing (when it may), asks shouldClear and
    // empties the field as a user change.
    virtual void clearButtonTapped();
    // Empties the text as the user would (editing-changed event and notice follow).
    void clearAsUserChange();
    void post(const char16_t* name);

private:
    QRectF textRect() const { return textRectForBounds(bounds()); }
    bool showsClearButton() const;

    class Editor;
    Editor* editor_ = nullptr;
    std::shared_ptr<Button> clearButton_;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    AttributedString placeholder_;
    Font font_;
    QColor textColor_ = Qt::black;
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    KeyboardType keyboard_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightMode_ = TextFieldViewMode::Never;
    bool secure_ = false;
    bool clearsOnBegin_ = false;
    bool editing_ = false;
    bool resigning_ = false;
};

} // namespace ui
