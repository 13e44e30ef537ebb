/*
 * Supports typing in text views and table rows: a text view with a placeholder, return-key
 * movement between rows, and a table that scrolls to the section being edited. The placeholder is
 * a label inside the text view; typing reaches it through the view's own delegate, which then
 * passes the event on to a secondary delegate. The return-key part walks a fixed order of index
 * paths and skips rows of zero height. The scrolling part remembers which index path is being
 * edited, and both the cell height and the scroll handling depend on it.
 */
#include "ui/toolkit/TextEntry.h"

#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <algorithm>

// ---------------------------------------------------------------- PlaceHolderTextView

// The view's own delegate: keeps the placeholder right, then asks or tells the secondary delegate.
class PlaceHolderTextView::Forwarder : public ui::TextViewDelegate {
public:
    // The owner is a plain pointer: the text view creates this object for itself and holds it in
    // forwarder_.
    explicit Forwarder(PlaceHolderTextView* owner)
        : owner_(owner) {}
    bool shouldBeginEditing(ui::TextView& view) override {
        // With no secondary delegate the answer is yes, so the view can be edited without one.
        auto d = owner_->secondaryDelegate();
        return !d || d->shouldBeginEditing(view);
    }
    bool shouldEndEditing(ui::TextView& view) override {
        auto d = owner_->secondaryDelegate();
        return !d || d->shouldEndEditing(view);
    }
    void didBeginEditing(ui::TextView& view) override {
        if (auto d = owner_->secondaryDelegate())
            d->didBeginEditing(view);
    }
    void didEndEditing(ui::TextView& view) override {
        if (auto d = owner_->secondaryDelegate())
            d->didEndEditing(view);
    }
    bool shouldChangeTextInRange(ui::TextView& view, fnd::Range range, const QString& replacement) override {
        auto d = owner_->secondaryDelegate();
        return !d || d->shouldChangeTextInRange(view, range, replacement);
    }
    void didChange(ui::TextView& view) override {
        // The label is updated before the secondary delegate is told, so that delegate finds the
        // placeholder already in its new state.
        owner_->placeHolderLabel()->setHidden(!owner_->text().isEmpty());
        if (auto d = owner_->secondaryDelegate())
            d->didChange(view);
    }
    void didChangeSelection(ui::TextView& view) override {
        if (auto d = owner_->secondaryDelegate())
            d->didChangeSelection(view);
    }

private:
    PlaceHolderTextView* owner_;
};

PlaceHolderTextView::PlaceHolderTextView(const QRectF& frame)
    : DynamicTypeTextView(frame)
    , placeholderColor_(QColor(170, 170, 170)) // the platform's light grey
    , forwarder_(std::make_shared<Forwarder>(this)) {
    // The internal forwarder takes the platform's delegate slot, which is why outside delegates
    // are kept separately as the secondary one.
    ui::TextView::setDelegate(forwarder_);
    // Called for its effect: label_ is null until this creates it, and the next line adds it as a
    // subview.
    placeHolderLabel();
    addSubview(label_);
}

DynamicTypeLabel* PlaceHolderTextView::placeHolderLabel() {
    // Created on first use from the current font, category and colour. The setters go through this
    // method rather than label_, so they never meet a null label.
    if (!label_) {
        label_ = std::make_shared<DynamicTypeLabel>();
        label_->setHidden(placeholder_.isEmpty());
        label_->setText(placeholder_);
        label_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label_->setNumberOfLines(0);
        label_->setFont(font());
        label_->setTypeCategory(typeCategory());
        label_->setBackgroundColor(Qt::transparent);
        label_->setTextColor(placeholderColor_);
        label_->setAlpha(1);
        label_->setTag(kPlaceHolderLabelTag);
        label_->setUserInteractionEnabled(false); // taps reach the text underneath
    }
    return label_.get();
}

void PlaceHolderTextView::updatePlaceholderVisibility() {
    // Shown just when there is a placeholder and no text.
    placeHolderLabel()->setHidden(placeholder_.isEmpty() || !text().isEmpty());
}

void PlaceHolderTextView::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    updatePlaceholderVisibility();
    placeHolderLabel()->setText(placeholder);
    setNeedsLayout();
}

void PlaceHolderTextView::setPlaceholderColor(const QColor& color) {
    placeholderColor_ = color;
    placeHolderLabel()->setTextColor(color);
}

void PlaceHolderTextView::setText(const QString& text) {
    DynamicTypeTextView::setText(text);
    // Does for text set by code what the forwarder's didChange does for typed text.
    placeHolderLabel()->setHidden(!text.isEmpty());
}

void PlaceHolderTextView::setFont(const ui::Font& font) {
    placeHolderLabel()->setFont(font);
    DynamicTypeTextView::setFont(font);
}

void PlaceHolderTextView::setTypeCategory(const QString& category) {
    placeHolderLabel()->setTypeCategory(category);
    DynamicTypeTextView::setTypeCategory(category);
}

void PlaceHolderTextView::scaleDynamicType() {
    // The base setter is used on purpose: this class's own setFont would also copy the text's font
    // to the label, which is scaled from its own font just below.
    DynamicTypeTextView::setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory()));
    placeHolderLabel()->setFont(
        FontDynamicType::scaledPointSizeForTypeCategory(placeHolderLabel()->font(), typeCategory()));
    setNeedsLayout();
}

void PlaceHolderTextView::layoutSubviews() {
    DynamicTypeTextView::layoutSubviews();
    const ui::EdgeInsets inset = textContainerInset();
    const double p = lineFragmentPadding();
    // The line fragment padding applies on both sides. Bounds 320 wide with zero insets and a
    // padding of 5 give a label 310 wide at x = 5, in line with the typed text. A view narrower
    // than its insets gives 0 instead of a negative width.
    const double width = std::max(0.0, bounds().width() - inset.left - inset.right - 2 * p);
    DynamicTypeLabel* label = placeHolderLabel();
    label->setFrame(QRectF(inset.left + p, inset.top, width, LabelUtils::heightForWidth(*label, width)));
    // Mirrored last, since it works on the frame that has just been set.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*label);
}

// ---------------------------------------------------------------- ReturnKeyController

std::optional<ui::IndexPath>
ReturnKeyController::nextVisibleIndexPathFromIndexPath(const ui::IndexPath& indexPath) const {
    if (order_.empty())
        return std::nullopt;
    const auto it = std::find(order_.begin(), order_.end(), indexPath);
    // A row that is not in the order has no successor, so its key reads Done and return ends the
    // editing.
    if (it == order_.end())
        return std::nullopt;
    ui::TableView* table = tableView_.data();
    auto delegate = table ? table->delegate() : nullptr;
    for (auto next = it + 1; next != order_.end(); ++next) {
        std::optional<double> height;
        if (delegate)
            height = delegate->heightForRowAtIndexPath(*table, *next);
        // A height of exactly 0 marks a collapsed row. A missing delegate, or one that gives no
        // height, counts as visible: in the order A, B, C with B at 0, the row after A is C.
        if (!height || *height != 0)
            return *next;
    }
    return std::nullopt;
}

ui::ReturnKeyType ReturnKeyController::returnKeyTypeForIndexPath(const ui::IndexPath& indexPath) const {
    // Uses the same look-up as textFieldShouldReturnForCell, so the key's label agrees with what
    // pressing it does.
    return nextVisibleIndexPathFromIndexPath(indexPath) ? ui::ReturnKeyType::Next : ui::ReturnKeyType::Done;
}

bool ReturnKeyController::textFieldShouldReturnForCell(ui::TableViewCell& cell,
                                                       const ui::IndexPath& indexPath) {
    const auto next = nextVisibleIndexPathFromIndexPath(indexPath);
    ui::TableView* table = tableView_.data();
    if (next && table) {
        table->scrollToRowAtIndexPath(*next, ui::TableViewScrollPosition::None, true);
        if (ui::TableViewCell* nextCell = table->cellForRowAtIndexPath(*next))
            nextCell->becomeFirstResponder();
    } else {
        cell.endEditing(true);
    }
    // Return has been dealt with here in both cases, so the field is told not to process it
    // further.
    return false;
}

// ---------------------------------------------------------------- TextViewCellFirstResponderController

double TextViewCellFirstResponderController::sectionHeaderHeight(qsizetype section) const {
    ui::TableView* table = tableView_.data();
    if (!table)
        return 0;
    // The delegate's figure comes first; the table's own header rectangle is the fallback when
    // there is no delegate or it gives no height.
    if (auto delegate = table->delegate())
        if (auto height = delegate->heightForHeaderInSection(*table, section))
            return *height;
    return table->rectForHeaderInSection(section).height();
}

void TextViewCellFirstResponderController::setIndexPathForTextViewFirstResponder(
    const std::optional<ui::IndexPath>& indexPath) {
    indexPath_ = indexPath;
    ui::TableView* table = tableView_.data();
    if (!table)
        return;
    double target;
    if (indexPath) {
        // Saved before the scroll begins, so that a later call without an index path can return
        // the table to this place.
        previousContentOffset_ = table->contentOffset();
        target = table->rectForHeaderInSection(indexPath->section).y();
    } else {
        target = previousContentOffset_.y();
    }
    // A newer scroll replaces one still running (the platform removes the running animations).
    const int generation = ++*scrollGeneration_;
    std::weak_ptr<int> token = scrollGeneration_;
    const QPointF start = table->contentOffset();
    QPointer<ui::TableView> weak(table);
    const bool recompute = indexPath.has_value();
    ui::Animation(kScrollDuration)
        .step([token, weak, start, target, generation](double progress) {
            const auto current = token.lock(); // gone with the controller
            // Linear from start to target: from 100 to 300, a progress of 0.25 gives 150. The
            // horizontal offset stays at its starting value.
            if (weak && current && *current == generation)
                weak->setContentOffset(QPointF(start.x(), start.y() + (target - start.y()) * progress));
        })
        .start([weak, recompute](bool) {
            // An empty update block, which on a UIKit-style table makes it ask for row heights
            // again, so the edited row can take its new height. It is left out on the way back.
            if (weak && recompute) {
                weak->beginUpdates();
                weak->endUpdates();
            }
        });
}

double TextViewCellFirstResponderController::cellHeightForIndexPath(const ui::IndexPath& indexPath,
                                                                    const QRectF& keyboardFrame) const {
    ui::TableView* table = tableView_.data();
    // Just the row being edited gets a computed height; 0 means that this controller has none to
    // offer.
    if (!table || !indexPath_ || *indexPath_ != indexPath)
        return 0;
    // Converted to window coordinates, and the keyboard frame must be in the same space for the
    // comparison below to hold.
    const QRectF visible = table->convertRectToView(table->bounds(), nullptr);
    const double frameHeight = table->frame().height();
    const double header = sectionHeaderHeight(indexPath.section);
    double height;
    if (keyboardFrame.height() != 0 && visible.bottom() > keyboardFrame.top())
        height = keyboardFrame.top() - header - visible.top();
    else
        height = frameHeight - header;
    return height - table->contentInset().top;
}

void TextViewCellFirstResponderController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    ui::TableView* table = tableView_.data();
    // Scrolling of other views, such as a text view inside a row, is ignored, and so is the
    // table's own while nothing is being edited.
    if (!table || &scrollView != table || !indexPath_)
        return;
    const double y = table->rectForHeaderInSection(indexPath_->section).y();
    if (table->contentOffset().y() != y)
        table->setContentOffset(QPointF(table->contentOffset().x(), y - table->contentInset().top));
}

// ---------------------------------------------------------------- factories

namespace TextEntryUtils {

void setTextField(ui::TextField& field, const QString& text, const QString& placeholder, const ui::Font& font,
                  const QColor& color, ui::KeyboardType keyboardType, ui::ReturnKeyType returnKeyType,
                  ui::TextAutocorrectionType autocorrection,
                  ui::TextAutocapitalizationType autocapitalization, ui::Control::Action editingChanged) {
    field.setText(text);
    field.setPlaceholder(placeholder);
    field.setFont(font);
    field.setTextColor(color);
    field.setKeyboardType(keyboardType);
    field.setReturnKeyType(returnKeyType);
    field.setAutocorrectionType(autocorrection);
    field.setAutocapitalizationType(autocapitalization);
    // An empty action registers nothing, so callers without interest in edits can pass none.
    if (editingChanged)
        field.addAction(ui::ControlEventEditingChanged, std::move(editingChanged));
}

// The clear background lets the colour of whatever contains the text view show through.
std::shared_ptr<ui::TextView> textViewWithFont(const ui::Font& font, const QColor& color, bool editable,
                                               bool scrollEnabled) {
    auto view = std::make_shared<ui::TextView>();
    view->setFont(font);
    view->setTextColor(color);
    view->setEditable(editable);
    view->setScrollEnabled(scrollEnabled);
    view->setBackgroundColor(Qt::transparent);
    return view;
}

} // namespace TextEntryUtils
