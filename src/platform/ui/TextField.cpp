/*
 * Edits one line of text in a QLineEdit child and lays out the side views, the clear button and
 * the placeholder around it. Input reaches the line edit first; it asks the field, which asks the
 * delegate, and Qt makes the change when neither refuses. The field then lays itself out again,
 * sends its control event and posts its notification. The flag editing_ ties this together:
 * becomeFirstResponder sets it, resignFirstResponder clears it, and the layout, the side views
 * shown and the ellipsis follow from it. setText goes round the delegate and the events.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyViewLoop.h"
#include "platform/ui/TextEditing.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const QColor kPlaceholderColor(0xC7, 0xC7, 0xCD);
constexpr double kClearWidth = 28;

// The clear button: a grey disc with a white cross.
class ClearButton : public Button {
public:
    ClearButton()
        : Button(ButtonType::Custom) {
        setAccessibilityIdentifier(QStringLiteral("TextFieldClearButton"));
    }
    void drawRect(QPainter& painter, const QRectF& rect) override {
        painter.setRenderHint(QPainter::Antialiasing);
        // The disc keeps its size however large the button is: in a rectangle 28 by 30 it spans
        // 6.5 to 21.5 across and 7.5 to 22.5 down.
        const QRectF disc(rect.center() - QPointF(7.5, 7.5), QSizeF(15, 15));
        painter.setPen(Qt::NoPen);
        painter.setBrush(isHighlighted() ? QColor(0x8E, 0x8E, 0x93) : QColor(0xB4, 0xB4, 0xB9));
        painter.drawEllipse(disc);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        painter.drawLine(c + QPointF(-3.2, -3.2), c + QPointF(3.2, 3.2));
        painter.drawLine(c + QPointF(-3.2, 3.2), c + QPointF(3.2, -3.2));
    }
};
} // namespace

// The Qt line edit that edits the text: offers every change to the field before making it.
class TextField::Editor : public QLineEdit {
public:
    explicit Editor(TextField* owner)
        : QLineEdit(owner)
        , owner_(owner) {
        setFrame(false);
        // A click must not give the line edit the focus by itself. becomeFirstResponder raises the
        // policy once the delegate has agreed, and resignFirstResponder lowers it again.
        setFocusPolicy(Qt::NoFocus);
        // Qt's context menu, and dragging and dropping, would change the text without passing
        // through offerChange, so they are switched off.
        setContextMenuPolicy(Qt::NoContextMenu);
        setDragEnabled(false);
        setAcceptDrops(false);
        setAutoFillBackground(false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        // Qt emits textEdited for the user's edits but not for setText or clear, so code that
        // wants such a change reported calls editorTextEdited itself.
        QObject::connect(this, &QLineEdit::textEdited, this, [this] { owner_->editorTextEdited(); });
    }

protected:
    // Tab and Shift+Tab move to the next and previous field (KeyViewLoop), before Qt's own focus
    // chain sees them; they never type.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                event->accept();
                // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both
                // count as backwards.
                owner_->editorTabPressed(key->key() == Qt::Key_Tab &&
                                         !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            owner_->editorReturnPressed();
            return;
        }
        // Copy and select-all change no text, so changeForKeyPress has nothing to say about them
        // and the field's permission is checked here.
        if ((event->matches(QKeySequence::Copy) && !owner_->canPerformAction(QStringLiteral("copy:"))) ||
            (event->matches(QKeySequence::SelectAll) &&
             !owner_->canPerformAction(QStringLiteral("selectAll:")))) {
            event->accept();
            return;
        }
        // The options for line breaks and tabs stay false, as Return is handled above and Tab in
        // event(). In a secure field cutAllowed is false, which makes a cut end here as swallowed.
        const auto change = textediting::changeForKeyPress(
            *event, state(),
            textediting::KeyOptions{.cutAllowed = owner_->canPerformAction(QStringLiteral("cut:"))});
        // An accepted offer makes keyPressStops return false, and QLineEdit then makes the change
        // itself below. The delegate is therefore asked while the old text is still in place.
        if (textediting::keyPressStops(change, [this](const fnd::Range& range, const QString& text) {
                return owner_->offerChange(range, text);
            })) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        if (const auto range = textediting::rangeForInputMethod(*event, state());
            range && !owner_->offerChange(*range, event->commitString())) {
            // A refused commit still passes on its pre-edit text, so the composition on show stays
            // in step with the input method. The new event carries no commit string and no
            // replacement, so the text itself does not change.
            QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
            QLineEdit::inputMethodEvent(&withoutCommit);
            return;
        }
        QLineEdit::inputMethodEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (!owner_->isEnabled()) {
            event->ignore();
            return;
        }
        // The press that begins editing also goes on to QLineEdit, which puts the caret under it.
        // When editing was refused the press ends here, or it would move the caret in a field that
        // is not being edited.
        if (!owner_->isEditing()) {
            owner_->editorTapped();
            if (!owner_->isEditing()) {
                event->accept();
                return;
            }
        }
        QLineEdit::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!owner_->isEnabled()) {
            event->ignore();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        // The base class handles the loss first, because editorLostFocus may end editing or set
        // the focus straight back.
        QLineEdit::focusOutEvent(event);
        if (textediting::focusLossEndsEditing(*event))
            owner_->editorLostFocus();
    }

    // A field not being edited shows a text wider than it up to an ellipsis at its end (the line
    // edit alone would cut it off mid-character); editing shows all of it, scrolled to the caret.
    // The line edit still paints (it keeps its scrolling as it paints), its text then transparent.
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        if (!elided_)
            return;
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(textColor_);
        const QRect area = textArea();
        const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
        // The side is already chosen from the layout direction, and AlignAbsolute keeps Qt from
        // mirroring it again. The field's own horizontal alignment is left out, as a cut text
        // fills about the whole width.
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(area, int(side | Qt::AlignAbsolute | (vertical ? vertical : Qt::AlignVCenter)),
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, area.width()));
    }

public:
    // The text's colour (the line edit's own is transparent while the field draws the text cut).
    void setTextColor(const QColor& color) {
        textColor_ = color;
        applyTextColor();
    }
    // Whether the text is drawn cut with an ellipsis now: not editing, not secure, wider than the
    // field. Asked again whenever the text, the font, the geometry or the editing changes.
    void refreshElision() {
        // The full width of the text is compared with the area it is drawn in: a text 120 wide in
        // an area of 100 is cut, one of exactly 100 is not.
        const bool elide = !owner_->isEditing() && echoMode() == QLineEdit::Normal && !text().isEmpty() &&
                           QFontMetricsF(font()).horizontalAdvance(text()) > textArea().width();
        // Layout asks this on each pass, so the palette and the repaint are left alone when the
        // answer has not changed.
        if (elide == elided_)
            return;
        elided_ = elide;
        applyTextColor();
        update();
    }

private:
    void applyTextColor() {
        QPalette p = palette();
        p.setColor(QPalette::Text, elided_ ? QColor(Qt::transparent) : textColor_);
        setPalette(p);
    }
    // Where the line edit draws its text (inside its margins, as it lays the text out).
    QRect textArea() const {
        // QLineEdit keeps these margins inside its contents without offering them to callers.
        // Other values would shift the cut text against the text shown while editing. Contents 100
        // wide without text margins leave 96 for the text.
        constexpr int kHorizontalMargin = 2;
        constexpr int kVerticalMargin = 1;
        return contentsRect()
            .marginsRemoved(textMargins())
            .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
    }

    textediting::EditorState state() const {
        textediting::EditorState state{text(), cursorPosition(), std::nullopt};
        // The cursor may stand at either end of a selection, so the range is taken from
        // selectionStart and not from the cursor.
        if (hasSelectedText())
            state.selection = fnd::Range{selectionStart(), selectedText().size()};
        return state;
    }

    TextField* owner_;
    QColor textColor_ = Qt::black;
    bool elided_ = false;
};

TextField::TextField(const QRectF& frame)
    : Control(frame) {
    font_ = Font::systemFontOfSize(17);
    // The editor is a Qt child of the field, which deletes it. It has to exist before the setters
    // below, as they write to it directly.
    editor_ = new Editor(this);
    editor_->setFont(font_.qfont());
    editor_->show();
    setTextColor(textColor_);
    setTextAlignment(alignment_);
}

TextField::~TextField() = default;

QLineEdit* TextField::editor() const {
    return editor_;
}

QString TextField::text() const {
    return editor_->text();
}

void TextField::setText(const QString& text) {
    editor_->setText(text);
    // A field being edited keeps the caret at the end; one that is not shows the text's start (a
    // text wider than the field would otherwise show only its end).
    editor_->setCursorPosition(editing_ ? int(text.size()) : 0);
    editor_->refreshElision();
    setNeedsLayout();
    update();
}

// Gives the text as it would be after a change, without making it. The range is clamped to the
// text: in "hello", location 3 with length 10 becomes 3 and 2, and location 9 becomes 5 with
// length 0, which appends.
QString TextField::textByReplacing(fnd::Range range, const QString& replacement) const {
    QString result = text();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, result.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, result.size() - start);
    return result.replace(start, length, replacement);
}

// Makes a change from code that is reported like the user's own, though the delegate is not asked
// for its consent.
void TextField::replaceText(fnd::Range range, const QString& replacement) {
    // Handlers run by editorTextEdited may release the last other reference to the field; this one
    // keeps it alive until the method returns.
    const std::shared_ptr<View> keep = sharedView();
    setText(textByReplacing(range, replacement));
    editorTextEdited();
}

void TextField::setPlaceholder(const QString& placeholder) {
    placeholder_ = AttributedString(placeholder);
    update();
}

void TextField::setAttributedPlaceholder(const AttributedString& placeholder) {
    placeholder_ = placeholder;
    update();
}

void TextField::setFont(const Font& font) {
    // Both copies are needed: the field measures lines and draws the placeholder with font_, while
    // the editor draws the text with the Qt font.
    font_ = font;
    editor_->setFont(font.qfont());
    editor_->refreshElision();
    setNeedsLayout();
    update();
}

void TextField::setTextColor(const QColor& color) {
    // An invalid colour, such as a default-constructed QColor, resets the text to black.
    textColor_ = color.isValid() ? color : QColor(Qt::black);
    editor_->setTextColor(textColor_);
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    Qt::Alignment a = Qt::AlignVCenter;
    switch (alignment) {
    case TextAlignment::Left:
        // Without AlignAbsolute Qt would swap left and right in a right-to-left layout.
        a |= Qt::AlignLeft | Qt::AlignAbsolute;
        break;
    case TextAlignment::Center:
        a |= Qt::AlignHCenter;
        break;
    case TextAlignment::Right:
        a |= Qt::AlignRight | Qt::AlignAbsolute;
        break;
    // Natural and Justified both end up here and start at the side the layout direction reads
    // from.
    default:
        a |= Qt::AlignLeading;
        break;
    }
    editor_->setAlignment(a);
    update();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    // The white fill is given only where no background has been set, so a caller's own background
    // stays. The corners are rounded in the same case, and only if they are still square.
    if (style == TextBorderStyle::RoundedRect && backgroundBrush().style() == Qt::NoBrush) {
        setBackgroundColor(Qt::white);
        if (cornerRadius() == 0)
            setCornerRadius(5);
    }
    setNeedsLayout();
    update();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    editor_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    // Only normal echo is cut with an ellipsis, so turning secure entry on has to give the line
    // edit its visible text colour back.
    editor_->refreshElision();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearMode_ = mode;
    setNeedsLayout();
    // The clear button is created and hidden during layout, so laying out at once lets
    // clearButton() answer for the new mode straight away.
    layoutIfNeeded();
}

void TextField::setLeftView(const std::shared_ptr<View>& view) {
    // The old view may have been moved to another parent since it was set; it is removed only
    // while it still belongs to this field.
    if (leftView_ && leftView_->superview() == this)
        leftView_->removeFromSuperview();
    leftView_ = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftMode_ = mode;
    setNeedsLayout();
}

void TextField::setRightView(const std::shared_ptr<View>& view) {
    if (rightView_ && rightView_->superview() == this)
        rightView_->removeFromSuperview();
    rightView_ = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightMode_ = mode;
    setNeedsLayout();
}

void TextField::setEnabled(bool enabled) {
    // Editing ends while the field is still enabled, so the delegate and the handlers of the end
    // event see an enabled control.
    if (!enabled && editing_)
        resignFirstResponder();
    editor_->setReadOnly(!enabled);
    Control::setEnabled(enabled);
}

// Gives null until a layout has first needed the button, and again while it is hidden; the button
// object itself is kept for later.
Button* TextField::clearButton() const {
    return clearButton_ && !clearButton_->isHidden() ? clearButton_.get() : nullptr;
}

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return editing_;
    case TextFieldViewMode::UnlessEditing:
        return !editing_;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

// The view keeps its own size and is centred vertically: one of 20 by 20 in a bordered field 40
// high sits at x 2, y 10.
QRectF TextField::leftViewRectForBounds(const QRectF& b) const {
    if (!leftView_)
        return {};
    const double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    const QSizeF s = leftView_->frame().size();
    return QRectF(b.left() + (pad > 0 ? 2 : 0), b.top() + (b.height() - s.height()) / 2, s.width(),
                  s.height());
}

QRectF TextField::rightViewRectForBounds(const QRectF& b) const {
    if (!rightView_)
        return {};
    const double right = b.right() - (borderStyle_ == TextBorderStyle::None ? 0 : 2);
    const QSizeF s = rightView_->frame().size();
    return QRectF(right - s.width(), b.top() + (b.height() - s.height()) / 2, s.width(), s.height());
}

QRectF TextField::clearButtonRectForBounds(const QRectF& b) const {
    const double inset = borderStyle_ == TextBorderStyle::None ? 0 : 2;
    // Right to left the clear button is at the text's end there: the left, after the left view.
    if (Application::sharedApplication().isRightToLeft()) {
        double left = b.left() + inset;
        if (leftView_ && shows(leftMode_))
            left = leftViewRectForBounds(b).right();
        return QRectF(left, b.top(), kClearWidth, b.height());
    }
    // Works inwards from the right edge. In bounds 200 wide with a border and a right view 20 wide
    // on show, that view starts at 178 and the clear button spans 150 to 178.
    double right = b.right() - inset;
    if (rightView_ && shows(rightMode_))
        right = rightViewRectForBounds(b).left();
    return QRectF(right - kClearWidth, b.top(), kClearWidth, b.height());
}

// Takes off the border's padding, then the side views now on show, then the clear button. Left to
// right in bounds 200 wide, with a border, a clear button and no side views, the text runs from 7
// to 170.
QRectF TextField::textRectForBounds(const QRectF& b) const {
    const double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    QRectF r = b.adjusted(pad, 0, -pad, 0);
    if (leftView_ && shows(leftMode_))
        r.setLeft(leftViewRectForBounds(b).right() + (pad > 0 ? 0 : 2));
    if (rightView_ && shows(rightMode_))
        r.setRight(rightViewRectForBounds(b).left());
    if (showsClearButton()) {
        const QRectF clear = clearButtonRectForBounds(b);
        if (Application::sharedApplication().isRightToLeft())
            r.setLeft(std::max(r.left(), clear.right()));
        else
            r.setRight(clear.left());
    }
    // In a narrow field the parts overlap. At 40 wide with a border, a left view of 20 and the
    // clear button, the left edge is 22 and the right edge 10, and the width of -12 becomes 0.
    if (r.width() < 0)
        r.setWidth(0);
    return r;
}

// The answer depends on the text, so a change of text must be followed by a layout; setText and
// editorTextEdited both ask for one.
bool TextField::showsClearButton() const {
    return shows(clearMode_) && !editor_->text().isEmpty() && isEnabled();
}

// The editor asks this before it carries out a shortcut. A secure field refuses cut and copy,
// which would put its text on the clipboard, and other names are allowed.
bool TextField::canPerformAction(const QString& action) const {
    if (action == u"cut:" || action == u"copy:")
        return !secure_;
    return true;
}

void TextField::setInputView(const std::shared_ptr<View>& view) {
    inputView_ = view;
}

void TextField::setInputAccessoryView(const std::shared_ptr<View>& view) {
    inputAccessoryView_ = view;
}

// What is shown and where is worked out anew on each pass from editing_, the modes, the text and
// the bounds. Code that changes one of these has to call setNeedsLayout, or the old arrangement
// stays.
void TextField::layoutSubviews() {
    const QRectF b = bounds();
    if (leftView_) {
        leftView_->setHidden(!shows(leftMode_));
        leftView_->setFrame(leftViewRectForBounds(b));
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightMode_));
        rightView_->setFrame(rightViewRectForBounds(b));
    }
    const bool showClear = showsClearButton();
    // The button is made at the first layout that shows it; later passes just hide it or show it
    // again.
    if (showClear && !clearButton_) {
        clearButton_ = std::make_shared<ClearButton>();
        clearButton_->addAction(ControlEventTouchUpInside, [this](Control&) { clearButtonTapped(); });
        addSubview(clearButton_);
    }
    if (clearButton_) {
        clearButton_->setHidden(!showClear);
        clearButton_->setFrame(clearButtonRectForBounds(b));
    }
    // The editor takes the rectangle's width; its height follows the vertical alignment.
    const QRectF r = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    // Allows four points beyond the rounded-up line, but no more than the field has: a line height
    // of 20.3 gives 25. This matters for top and bottom alignment; otherwise the editor takes the
    // full height and centres its text itself.
    const double lineHeight = std::min(r.height(), std::ceil(font_.lineHeight()) + 4);
    QRectF editorRect = r;
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Top:
        editorRect.setHeight(lineHeight);
        break;
    case ContentVerticalAlignment::Bottom:
        editorRect.setTop(r.bottom() - lineHeight);
        break;
    default:
        break;
    }
    // Qt widgets need whole coordinates. toAlignedRect rounds outwards, so an editor from 7.5 to
    // 170.2 becomes 7 to 171 and loses nothing at its edges.
    editor_->setGeometry(editorRect.toAlignedRect());
    // Comes last because the check compares the text with the editor's new width.
    editor_->refreshElision();
}

// Keeps the present width and ignores the size offered. A line height of 20.3 gives a height of 33
// with a rounded border and 25 with the other styles; a rounded field is never lower than 30.
QSizeF TextField::sizeThatFits(const QSizeF&) const {
    const double height =
        std::ceil(font_.lineHeight()) + (borderStyle_ == TextBorderStyle::RoundedRect ? 12 : 4);
    return QSizeF(frame().width(),
                  std::max(height, borderStyle_ == TextBorderStyle::RoundedRect ? 30.0 : 0.0));
}

void TextField::drawRect(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    switch (borderStyle_) {
    case TextBorderStyle::RoundedRect:
        painter.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.5));
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so an inset of half the pen's width keeps all of it
        // inside the rectangle. The other borders do the same with 0.5 for a pen of 1.
        painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
        break;
    case TextBorderStyle::Line:
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case TextBorderStyle::Bezel:
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case TextBorderStyle::None:
        break;
    }
    // The field draws the placeholder itself, beneath the line edit, whose transparent base lets
    // it show through.
    if (text().isEmpty() && !placeholder_.isEmpty()) {
        TextStyle style;
        style.font = font_;
        style.color = kPlaceholderColor;
        style.alignment = alignment_;
        style.lineBreakMode = LineBreakMode::TruncateTail;
        const QRectF r = placeholderRectForBounds(bounds());
        const QSizeF size = TextRendering::boundingSize(placeholder_, style, QSizeF(r.width(), 0));
        // Follows the vertical alignment as the editor does, two points in from the top or bottom,
        // else centred: a placeholder 20 high in a rectangle of 30 starts 5 below its top.
        const double top = contentVerticalAlignment() == ContentVerticalAlignment::Top ? r.top() + 2
                           : contentVerticalAlignment() == ContentVerticalAlignment::Bottom
                               ? r.bottom() - size.height() - 2
                               : r.top() + (r.height() - size.height()) / 2;
        TextRendering::draw(painter, placeholder_, style,
                            QRectF(r.left() + 1, top, r.width() - 1, size.height()));
    }
    if (!isEnabled())
        painter.fillRect(rect, QColor(255, 255, 255, 0));
}

// ---------------------------------------------------------------- editing

void TextField::post(const char16_t* name) {
    fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(name), this);
}

// Asks the delegate and then the base class before it changes anything, so a refusal leaves the
// field as it was. The event, the delegate's notice and the notification come last, when editing_
// is set and the layout is done.
bool TextField::becomeFirstResponder() {
    if (editing_)
        return true;
    if (!isEnabled())
        return false;
    // The delegate or an action handler may let go of the field; this reference keeps it alive for
    // the calls that follow.
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate(); delegate && !delegate->shouldBeginEditing(*this))
        return false;
    if (!View::becomeFirstResponder())
        return false;
    editing_ = true;
    // Typing goes on at the end, unless the tap that began editing puts the caret elsewhere.
    editor_->end(false);
    editor_->setFocusPolicy(Qt::StrongFocus);
    // QLineEdit selects all its text when the focus comes by Tab or a shortcut. The mouse reason
    // avoids that and leaves the caret at the end, where it was just put.
    editor_->setFocus(Qt::MouseFocusReason);
    // Emptied before the layout below, so that the clear button and the text's rectangle are
    // worked out for the empty text.
    if (clearsOnBegin_)
        editor_->clear();
    setNeedsLayout();
    layoutIfNeeded();
    update();
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    if (auto delegate = this->delegate())
        delegate->didBeginEditing(*this);
    post(kTextFieldTextDidBeginEditingNotification);
    return true;
}

// A refusal by the delegate returns false with editing still on. Otherwise editing_ is cleared
// before the base class and Qt are told, so whatever they call back finds editing already over.
bool TextField::resignFirstResponder() {
    if (!editing_)
        return View::resignFirstResponder();
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate(); delegate && !delegate->shouldEndEditing(*this))
        return false;
    editing_ = false;
    View::resignFirstResponder();
    // clearFocus can bring a call of editorLostFocus while this method is still at work; the flag
    // turns it away.
    resigning_ = true;
    editor_->clearFocus();
    editor_->setFocusPolicy(Qt::NoFocus);
    editor_->deselect();
    // Scrolls a long text back to its start, which is what a field at rest shows after setText
    // too.
    editor_->home(false);
    resigning_ = false;
    setNeedsLayout();
    layoutIfNeeded();
    update();
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    if (auto delegate = this->delegate())
        delegate->didEndEditing(*this);
    post(kTextFieldTextDidEndEditingNotification);
    return true;
}

// Refuses without asking when the field is not being edited, and accepts when there is no
// delegate. The range refers to the text before the change: typing "b" between the letters of "ac"
// offers location 1, length 0 and "b".
bool TextField::offerChange(fnd::Range range, const QString& replacement) {
    if (!editing_ || !isEnabled())
        return false;
    auto delegate = this->delegate();
    return !delegate || delegate->shouldChangeCharactersInRange(*this, range, replacement);
}

// The shared last step of a change, run after the text has changed by typing, replaceText or the
// clear button. The layout comes before the event, so handlers find the clear button already shown
// or hidden to match the text.
void TextField::editorTextEdited() {
    setNeedsLayout();
    layoutIfNeeded();
    update();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification);
}

void TextField::editorReturnPressed() {
    const std::shared_ptr<View> keep = sharedView();
    auto delegate = this->delegate();
    const bool proceed = !delegate || delegate->shouldReturn(*this);
    // Return ends editing only when the delegate agrees and there is an action for this event;
    // without one the field keeps the keyboard.
    if (proceed && hasActionsForControlEvents(ControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::editorTabPressed(bool forward) {
    if (!editing_)
        return;
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate(); delegate && !delegate->shouldMoveKeyboardFocus(*this, forward))
        return;
    // Asked a second time because the delegate may have ended editing while it was deciding, and
    // the focus is then no longer this field's to move.
    if (editing_)
        moveKeyboardFocus(*this, forward);
}

// Returns no result: mousePressEvent looks at isEditing() afterwards to learn whether editing
// began.
void TextField::editorTapped() {
    becomeFirstResponder();
}

void TextField::editorLostFocus() {
    // The loss is ignored when resignFirstResponder caused it, or while the first responder is
    // moving, when firstResponderDidMove can take the focus back.
    if (!editing_ || resigning_ || View::isMovingFirstResponder())
        return;
    // A hidden editor is not given the focus back, even when the delegate refuses to end editing.
    if (!resignFirstResponder() && editor_->isVisible())
        editor_->setFocus(Qt::OtherFocusReason); // the delegate keeps the keyboard here
}

void TextField::firstResponderDidMove() {
    if (editing_)
        editor_->setFocus(Qt::OtherFocusReason);
}

void TextField::clearButtonTapped() {
    const std::shared_ptr<View> keep = sharedView();
    // In a field at rest the button first begins editing, and a refusal there leaves the text
    // alone. The delegate then has its own say on clearing.
    if (!editing_ && !becomeFirstResponder())
        return;
    if (auto delegate = this->delegate(); delegate && !delegate->shouldClear(*this))
        return;
    clearAsUserChange();
}

// QLineEdit::clear does not emit textEdited, so the change is reported by hand.
void TextField::clearAsUserChange() {
    editor_->clear();
    editorTextEdited();
}

} // namespace ui
