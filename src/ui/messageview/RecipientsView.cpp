/*
 * Lays out one address row of the message header and handles its taps, and adds selection helpers
 * for the subject text. Measuring and laying out run through the same render routine, which places
 * the title, then flows the buttons from the column shared with the sibling rows. The view tree
 * holds the buttons; the recipient list refers to them weakly and links a tapped button back to
 * its recipient. Visibility depends on the recipient count, so a row is filled with setTitle
 * before setRowHidden is called.
 */
#include "ui/messageview/RecipientsView.h"

#include "platform/foundation/OutsideText.h"
#include "platform/ui/Text.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>

namespace {

// Titles and the space character are both measured here, so the column and the gaps between
// buttons follow the same font.
double singleLineWidth(const QString& text, const ui::Font& font) {
    ui::TextStyle style;
    style.font = font;
    style.numberOfLines = 1;
    return ui::TextRendering::boundingSize(text, style, QSizeF(0, 0)).width();
}

// Uses the button's current font, so the button has to be scaled for dynamic type before it is
// measured.
QSizeF buttonTitleSize(const DynamicTypeButton& button) {
    ui::TextStyle style;
    style.font = button.font();
    style.numberOfLines = 1;
    return ui::TextRendering::boundingSize(ButtonUtils::defaultTitle(button), style, QSizeF(0, 0));
}

} // namespace

RecipientsView::RecipientsView(std::weak_ptr<RecipientsViewDelegate> delegate)
    : delegate_(std::move(delegate)) {}

// The row itself and null entries are dropped, so one list of all rows can be given to each of
// them; the row's own title is counted separately in leftMarginContentOffset.
void RecipientsView::addSiblingRecipientViews(const std::vector<std::shared_ptr<RecipientsView>>& siblings) {
    otherViews_.clear();
    for (const auto& sibling : siblings) {
        if (sibling && sibling.get() != this)
            otherViews_.push_back(sibling);
    }
}

void RecipientsView::removeAllSubViews() {
    // Works on a copy, because removing a subview changes the list being walked.
    const auto subviews = this->subviews();
    for (const auto& subview : subviews)
        subview->removeFromSuperview();
}

// With recipients given, the row must already be owned by a shared_ptr, because shared_from_this
// throws otherwise. The hidden state is not updated here.
void RecipientsView::setTitle(const QString& title, const QList<EasRecipient>& recipients) {
    removeAllSubViews();
    recipients_.clear();
    titleLabel_ = std::make_shared<DynamicTypeLabel>();
    titleLabel_->setText(title);
    titleLabel_->setFont(FontUtils::helveticaNeueBody());
    titleLabel_->setTextColor(ColorUtils::messageViewRecipientTitleColor());
    titleLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    addSubview(titleLabel_);
    for (const EasRecipient& recipient : recipients) {
        auto button = ButtonUtils::customButtonWithTitleAndBackgrounds<DynamicTypeButton>(
            fnd::isolatedOutsideText(recipient.displayName()), ColorUtils::AppPrimaryActionColor(), Qt::white,
            Qt::white, ColorUtils::AppPrimaryActionColor(), FontUtils::helveticaNeueBody(), {});
        // Layout narrows a name that is wider than its line, and the tail is then cut.
        button->titleLabel()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        button->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        // The row holds the button and the button holds this action, so a strong reference to the
        // row would form a cycle that keeps both alive.
        std::weak_ptr<RecipientsView> weakSelf = std::static_pointer_cast<RecipientsView>(shared_from_this());
        // Serves only as an identity to compare with, and is not dereferenced in the action.
        const DynamicTypeButton* key = button.get();
        button->addAction(ui::ControlEventTouchUpInside, [weakSelf, key](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->onRecipientButtonTapped(key);
        });
        addSubview(button);
        recipients_.push_back({recipient, button});
    }
    recipientsCount_ = recipients.size();
    setNeedsLayout();
}

DynamicTypeButton* RecipientsView::buttonAtIndex(qsizetype index) const {
    if (index < 0 || index >= qsizetype(recipients_.size()))
        return nullptr;
    return recipients_[size_t(index)].recipientButton.lock().get();
}

// Matches by button rather than by address, so two recipients with equal addresses stay distinct.
// A button no longer in the list matches nothing, and the tap is dropped.
void RecipientsView::onRecipientButtonTapped(const DynamicTypeButton* button) {
    for (const auto& information : recipients_) {
        if (information.recipientButton.lock().get() == button) {
            if (auto delegate = delegate_.lock())
                delegate->onRecipientLabelTapped(information.recipient);
            return;
        }
    }
}

void RecipientsView::setRowHidden(bool hidden) {
    setHidden(hidden || recipientsCount_ == 0);
}

ui::Font RecipientsView::titleFont() const {
    return titleLabel_ ? titleLabel_->font() : FontUtils::helveticaNeueBody();
}

double RecipientsView::titleWidthInFont(const ui::Font& font) const {
    // A hidden row counts as zero, so its title does not widen the column of the rows that are
    // shown.
    if (isHidden() || !titleLabel_)
        return 0;
    return singleLineWidth(titleLabel_->text(), font);
}

// Every title is measured in this row's font. With shown titles of 28 and 31, a hidden one of 90
// and a space of 4, the column is 31 + 4 = 35.
double RecipientsView::leftMarginContentOffset() const {
    const ui::Font font = titleFont();
    double widest = titleWidthInFont(font);
    for (const auto& weak : otherViews_) {
        if (const auto sibling = weak.lock())
            widest = std::max(widest, sibling->titleWidthInFont(font));
    }
    return widest + singleLineWidth(QStringLiteral(" "), font);
}

// A line height of 20 gives (44 - 20) / 2 = 12; one of 50 would give -3 and is raised to 0.
double RecipientsView::verticalHeightBetweenFields() const {
    if (isHidden())
        return 0;
    return std::max(0.0, (44.0 - titleFont().lineHeight()) / 2.0);
}

// Reads the frame as last set, so the row has to be laid out first for a current value.
double RecipientsView::getRecipientButtonHeight() const {
    if (recipients_.empty())
        return 0;
    const auto button = recipients_.back().recipientButton.lock();
    return button ? button->frame().height() : 0;
}

// Only the width of the size matters. Example: width 300, column 40, space 4, height 20, line gap
// 12, names 100, 120 and 90 wide. The first sits at 40, the second at 40 + 100 + 12 = 152; the
// third would start at 284 with 16 left, so it wraps to x 40, y 32. The result is (300, 32).
QSizeF RecipientsView::renderAndReturnSizeForContainerSize(const QSizeF& size) {
    const double width = size.width();
    const double column = leftMarginContentOffset();
    const bool rightToLeft = DeviceRTLSupport::layoutDirectionNeedRTL();
    if (titleLabel_) {
        titleLabel_->scaleDynamicType();
        titleLabel_->sizeToFit();
        titleLabel_->setFrame(QRectF(QPointF(0, 0), titleLabel_->frame().size()));
    }
    const double space = singleLineWidth(QStringLiteral(" "), titleFont());
    double x = column;
    double y = 0;
    for (const auto& information : recipients_) {
        const auto button = information.recipientButton.lock();
        if (!button)
            continue;
        button->scaleDynamicType();
        const QSizeF title = buttonTitleSize(*button);
        double w = title.width();
        const double h = title.height();
        if (w > width - x) {
            // A name already first on its line is narrowed in place; wrapping it would only leave
            // an empty line above.
            if (x == column) {
                w = width - x;
            } else {
                y += h + verticalHeightBetweenFields();
                x = column;
                w = std::min(w, width - column);
            }
        }
        // The width is clamped because a column wider than the row leaves a negative remainder.
        button->setFrame(QRectF(x, y, std::max(0.0, w), h));
        x += w + 3 * space;
        // Applied after the frame is set afresh, so the flow is computed left to right and
        // repeated passes do not build on an earlier conversion.
        if (rightToLeft)
            ViewRTLSupport::makeRTL(*button);
    }
    if (rightToLeft && titleLabel_)
        ViewRTLSupport::makeRTL(*titleLabel_);
    return QSizeF(width, y);
}

void RecipientsView::layoutSubviews() {
    renderAndReturnSizeForContainerSize(bounds().size());
}

QSizeF RecipientsView::sizeThatFits(const QSizeF& size) const {
    // Laying out changes only the subviews' frames, which the next layout pass sets again.
    const QSizeF rendered = const_cast<RecipientsView*>(this)->renderAndReturnSizeForContainerSize(size);
    const double titleHeight = titleLabel_ ? titleLabel_->frame().height() : 0;
    // The render height is the top of the last line, so one line's height is added: 32 + 20 = 52
    // in the example above, and just the title's height for a single line.
    return QSizeF(size.width(), rendered.height() + titleHeight);
}

// The fonts are scaled in the layout pass this requests, because new text sizes can also change
// the wrapping.
void RecipientsView::scaleDynamicType() {
    setNeedsLayout();
}

std::shared_ptr<MessageSubjectFieldTextView>
MessageSubjectFieldTextView::textViewWithFont(const ui::Font& font, const QColor& textColor, bool isEditable,
                                              bool isScrollEnabled) {
    auto view = std::make_shared<MessageSubjectFieldTextView>();
    view->setFont(font);
    view->setTextColor(textColor);
    view->setEditable(isEditable);
    view->setScrollEnabled(isScrollEnabled);
    view->setBackgroundColor(Qt::transparent);
    return view;
}

// The start is the lower end whichever way the user selected, so the length is never negative;
// without a selection it is 0.
std::pair<qsizetype, qsizetype> MessageSubjectFieldTextView::selectedRange() const {
    const QTextCursor cursor = editor()->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// The first setPosition moves the anchor too, the second extends from it: start 3 and length 4
// select from 3 to 7. The cursor is a copy, so it takes effect only once handed back to the
// editor.
void MessageSubjectFieldTextView::setSelectedRange(qsizetype start, qsizetype length) {
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
}

bool MessageSubjectFieldTextView::canPerformAction(const QString& action) const {
    const auto [start, length] = selectedRange();
    // For an empty text the range (0, 0) already covers everything, so the action is not offered.
    if (action == u"selectAll:")
        return !(start == 0 && length == text().size());
    if (action == u"copy:")
        return length > 0;
    return false;
}
