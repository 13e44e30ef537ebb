// A multi-line editable (or read-only) text view on a Qt plain-text editor.
//
// Editing follows the delegate, as a text field's does: a tap (or becomeFirstResponder) asks
// shouldBeginEditing, then the view becomes first responder and reports didBeginEditing; every
// change a user makes (typing, deleting, pasting, return) is offered to shouldChangeTextInRange
// first and refused changes are not made; didChange follows each user change (not setText);
// resigning asks shouldEndEditing, then reports didEndEditing.
//
// The text container: unless set, the editor fills the view with Qt's own margin. A set inset and
// line-fragment padding place the first character at (left + padding, top).
#pragma once

#include "platform/foundation/Range.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

class QPlainTextEdit;

namespace ui {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool shouldBeginEditing(TextView& /*textView*/) { return true; }
    virtual bool shouldEndEditing(TextView& /*textView*/) { return true; }
    virtual void didBeginEditing(TextView& /*textView*/) {}
    virtual void didEndEditing(TextView& /*textView*/) {}
    virtual bool shouldChangeTextInRange(TextView& /*textView*/, fnd::Range /*range*/,
                                         const QString& /*replacement*/) {
        return true;
    }
    virtual void didChange(TextView& /*textView*/) {}
    virtual void didChangeSelection(TextView& /*textView*/) {}
};

class TextView : public View {
public:
    explicit TextView(const QRectF& frame = {});

    QString text() const;
    virtual void setText(const QString& text);
    Font font() const { return font_; }
    virtual void setFont(const Font& font);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    QPlainTextEdit* editor() const;

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::weak_ptr<TextViewDelegate>& delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }

    // Whether the text scrolls inside the view (off: it stays at its top).
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // The vertical scroll of the text (x is always 0).
    QPointF contentOffset() const;
    void setContentOffset(const QPointF& offset);
    EdgeInsets textContainerInset() const { return inset_.value_or(EdgeInsets()); }
    void setTextContainerInset(const EdgeInsets& inset);
    double lineFragmentPadding() const { return padding_.value_or(0); }
    void setLineFragmentPadding(double padding);
    // The height the whole text needs at the width (with the container inset).
    QSizeF sizeThatFits(const QSizeF& size) const override;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void layoutSubviews() override;

    // Called by the editor.
    bool offerChange(fnd::Range range, const QString& replacement);
    void editorTapped();
    void editorLostFocus();

private:
    class Editor;
    void textDidChange();
    Editor* editor_;
    std::weak_ptr<TextViewDelegate> delegate_;
    Font font_;
    QColor color_ = Qt::black;
    std::optional<EdgeInsets> inset_;
    std::optional<double> padding_;
    bool editable_ = true;
    bool editing_ = false;
    bool resigning_ = false;
    bool settingText_ = false;
    bool scrollEnabled_ = true;
};

} // namespace ui
