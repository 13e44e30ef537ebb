#include "platform/ui/TextView.h"

#include <QtWidgets/QPlainTextEdit>

namespace ui {

TextView::TextView(const QRectF& frame)
    : View(frame)
    , editor_(new QPlainTextEdit(this)) {
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->show();
    setBackgroundColor(Qt::white);
    setFont(Font::systemFontOfSize(12));
}

QString TextView::text() const {
    return editor_->toPlainText();
}

void TextView::setText(const QString& text) {
    editor_->setPlainText(text);
}

void TextView::setFont(const Font& font) {
    font_ = font;
    editor_->setFont(font.qfont());
}

void TextView::setTextColor(const QColor& color) {
    color_ = color;
    QPalette p = editor_->palette();
    p.setColor(QPalette::Text, color);
    editor_->setPalette(p);
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    editor_->setReadOnly(!editable);
}

bool TextView::becomeFirstResponder() {
    if (!View::becomeFirstResponder())
        return false;
    editor_->setFocus();
    return true;
}

bool TextView::resignFirstResponder() {
    editor_->clearFocus();
    return View::resignFirstResponder();
}

void TextView::layoutSubviews() {
    editor_->setGeometry(QRectF(QPointF(), bounds().size()).toAlignedRect());
}

} // namespace ui
