// A multi-line editable (or read-only) text view on a Qt plain-text editor.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class QPlainTextEdit;

namespace ui {

class TextView : public View {
public:
    explicit TextView(const QRectF& frame = {});

    QString text() const;
    void setText(const QString& text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    QPlainTextEdit* editor() const { return editor_; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void layoutSubviews() override;

private:
    QPlainTextEdit* editor_;
    Font font_;
    QColor color_ = Qt::black;
    bool editable_ = true;
};

} // namespace ui
