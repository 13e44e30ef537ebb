/*
 * Runs a multi-line text view on a child QPlainTextEdit, keeping the delegate's editing session in
 * step with Qt's keyboard focus. Key presses and input-method commits are put to offerChange
 * before Qt applies them, and Qt's textChanged signal then reaches the delegate through
 * textDidChange. A press or a focus loss in the editor leads to becomeFirstResponder or
 * resignFirstResponder, which ask the delegate and flip editing_. The flags settingText_ and
 * resigning_ mark work done by code, so the signals and focus events it sets off are not taken for
 * the user's.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/TextEditing.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

// The Qt editor: offers every user change to the view before making it.
class TextView::Editor : public QPlainTextEdit {
public:
    explicit Editor(TextView* owner)
        : QPlainTextEdit(owner)
        , owner_(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (isReadOnly()) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        const auto change = textediting::changeForKeyPress(
            *event, state(), textediting::KeyOptions{.returnTypesLineBreak = true, .tabIsText = true});
        if (textediting::keyPressStops(change, [this](const fnd::Range& range, const QString& text) {
                return owner_->offerChange(range, text);
            })) {
            // An accepted key goes no further; an ignored one would be passed on to the parent
            // widget.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        if (const auto range =
                isReadOnly() ? std::nullopt : textediting::rangeForInputMethod(*event, state());
            range && !owner_->offerChange(*range, event->commitString())) {
            QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
            QPlainTextEdit::inputMethodEvent(&withoutCommit);
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Editing has to begin before Qt handles the press, so that the caret it places already
        // belongs to a running session.
        if (!owner_->isEditing() && !isReadOnly()) {
            owner_->editorTapped();
            if (!owner_->isEditing() && owner_->window()) {
                clearFocus(); // the delegate (or the cell) refused editing
                event->accept();
                return;
            }
        }
        QPlainTextEdit::mousePressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        if (textediting::focusLossEndsEditing(*event))
            owner_->editorLostFocus();
    }

    void scrollContentsBy(int dx, int dy) override {
        QPlainTextEdit::scrollContentsBy(dx, dy);
        // Qt can still scroll to follow the caret when the bar is hidden. Setting 0 re-enters this
        // method once, finds the value at 0 and stops.
        if (!owner_->isScrollEnabled() && verticalScrollBar()->value() != 0)
            verticalScrollBar()->setValue(0);
    }

private:
    textediting::EditorState state() const {
        const QTextCursor cursor = textCursor();
        textediting::EditorState state{toPlainText(), cursor.position(), std::nullopt};
        // selectionStart is the lower end whichever way the user dragged: a selection between
        // positions 2 and 5 gives the range {2, 3}.
        if (cursor.hasSelection())
            state.selection =
                fnd::Range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        return state;
    }

    TextView* owner_;
};

TextView::TextView(const QRectF& frame)
    : View(frame)
    , editor_(new Editor(this)) {
    editor_->setFrameShape(QFrame::NoFrame);
    // Lines wrap at the view's width: a text view never scrolls sideways, and a line that only
    // just fits shows no scroll bar over itself.
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll position shows as a thin indicator at the trailing edge, as in every other list of
    // the application, not as a desktop scroll bar with arrow buttons.
    editor_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 5px; background: transparent; margin: 2px 1px 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 90); border-radius: 1px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    editor_->show();
    setBackgroundColor(Qt::white);
    setFont(Font::systemFontOfSize(12));
    QObject::connect(editor_, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
    // Caret moves count as selection changes only within a session, and not when setText resets
    // the caret.
    QObject::connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (auto delegate = this->delegate(); delegate && editing_ && !settingText_)
            delegate->didChangeSelection(*this);
    });
}

QPlainTextEdit* TextView::editor() const {
    return editor_;
}

QString TextView::text() const {
    return editor_->toPlainText();
}

void TextView::setText(const QString& text) {
    // setPlainText emits its signals before it returns, so the flag needs to cover just this call.
    settingText_ = true;
    editor_->setPlainText(text);
    settingText_ = false;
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

void TextView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    editor_->setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!enabled)
        editor_->verticalScrollBar()->setValue(0);
}

QPointF TextView::contentOffset() const {
    return QPointF(0, editor_->verticalScrollBar()->value());
}

void TextView::setContentOffset(const QPointF& offset) {
    editor_->verticalScrollBar()->setValue(int(std::lround(offset.y())));
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    inset_ = inset;
    // Inset and padding become set together. From then on layoutSubviews makes the space by
    // shrinking the editor, and Qt's own document margin must be 0 or it would be added on top.
    if (!padding_)
        padding_ = 0;
    editor_->document()->setDocumentMargin(0);
    setNeedsLayout();
}

void TextView::setLineFragmentPadding(double padding) {
    padding_ = padding;
    // layoutSubviews looks at inset_ alone, so a padding without an inset would have no effect
    // there.
    if (!inset_)
        inset_ = EdgeInsets();
    editor_->document()->setDocumentMargin(0);
    setNeedsLayout();
}

QSizeF TextView::sizeThatFits(const QSizeF& size) const {
    const EdgeInsets inset = textContainerInset();
    const double margin = inset_ ? 0 : editor_->document()->documentMargin();
    // At width 200, with insets of 5 left and right, padding 3 and no margin, the text wraps at
    // 184. The floor of 1 matters because QTextDocument takes a negative width as no wrapping.
    const double width =
        std::max(1.0, size.width() - inset.left - inset.right - 2 * lineFragmentPadding() - 2 * margin);
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font_.qfont());
    // A space stands in for empty text, so an empty view measures one line high.
    measure.setPlainText(text().isEmpty() ? QStringLiteral(" ") : text());
    measure.setTextWidth(width);
    const double height = std::ceil(measure.size().height()) + inset.top + inset.bottom + 2 * margin;
    return QSizeF(size.width(), height);
}

bool TextView::becomeFirstResponder() {
    if (editing_)
        return true;
    if (!editable_)
        return false;
    // Holds the view alive until return, even if a delegate callback drops the last other
    // reference.
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate(); delegate && !delegate->shouldBeginEditing(*this))
        return false;
    if (!View::becomeFirstResponder())
        return false;
    // Set before the focus moves and the delegate hears of it, so both find isEditing() true.
    editing_ = true;
    editor_->setFocus(Qt::MouseFocusReason);
    if (auto delegate = this->delegate())
        delegate->didBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) {
        editor_->clearFocus();
        return View::resignFirstResponder();
    }
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate(); delegate && !delegate->shouldEndEditing(*this))
        return false;
    // Cleared only after the delegate agrees, and before focus goes, so the resulting focus-out
    // finds no session to end in editorLostFocus.
    editing_ = false;
    View::resignFirstResponder();
    resigning_ = true;
    editor_->clearFocus();
    resigning_ = false;
    if (auto delegate = this->delegate())
        delegate->didEndEditing(*this);
    return true;
}

bool TextView::offerChange(fnd::Range range, const QString& replacement) {
    auto delegate = this->delegate();
    // With no delegate, or one already destroyed, every change is allowed.
    return !delegate || delegate->shouldChangeTextInRange(*this, range, replacement);
}

void TextView::textDidChange() {
    if (settingText_)
        return;
    if (auto delegate = this->delegate())
        delegate->didChange(*this);
}

void TextView::editorTapped() {
    becomeFirstResponder();
}

void TextView::editorLostFocus() {
    if (!editing_ || resigning_)
        return;
    if (!resignFirstResponder() && editor_->isVisible())
        editor_->setFocus(Qt::OtherFocusReason); // the delegate keeps the keyboard here
}

void TextView::layoutSubviews() {
    QRectF area(QPointF(), bounds().size());
    if (inset_) {
        const double p = lineFragmentPadding();
        // A 200 by 100 view with insets of 5 and padding 3 puts the editor at (8, 5), sized 184 by
        // 90, the same width sizeThatFits wraps at.
        area = area.adjusted(inset_->left + p, inset_->top, -(inset_->right + p), -inset_->bottom);
    }
    editor_->setGeometry(area.toAlignedRect());
}

} // namespace ui
