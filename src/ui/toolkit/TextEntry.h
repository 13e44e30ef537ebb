// Text entry in table-based editing screens:
// - PlaceHolderTextView: a multi-line text view showing a grey placeholder while it is empty, which
//   passes every text-view delegate call on to a second delegate (held weakly).
// - ReturnKeyController: return moves the focus to the next visible text row (Next), or ends
//   editing on the last one (Done).
// - TextViewCellFirstResponderController: while a multi-line text row is edited, holds its section at
//   the table's top and gives the row the height between the section header and the keyboard.
// - TextEntryUtils: configured text fields and text views in one call.
// Main thread only.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtCore/QPointer>
#include <memory>
#include <optional>
#include <vector>

class PlaceHolderTextView : public DynamicTypeTextView {
public:
    static constexpr int kPlaceHolderLabelTag = 999;

    explicit PlaceHolderTextView(const QRectF& frame = {});

    QString placeholder() const { return placeholder_; }
    // The label hides when the placeholder is empty or the text is not.
    void setPlaceholder(const QString& placeholder);
    QColor placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const QColor& color);
    // Made on first access: tag 999, word-wrapped, in the view's font, hidden while not needed.
    DynamicTypeLabel* placeHolderLabel();

    // The object a user of the view sets is the secondary delegate; the view stays its own.
    void setDelegate(const std::weak_ptr<ui::TextViewDelegate>& delegate) override { secondary_ = delegate; }
    std::shared_ptr<ui::TextViewDelegate> secondaryDelegate() const { return secondary_.lock(); }

    void setText(const QString& text) override;
    void setFont(const ui::Font& font) override;
    void setTypeCategory(const QString& category) override;
    void scaleDynamicType() override;
    void layoutSubviews() override;

private:
    class Forwarder;
    void updatePlaceholderVisibility();

    QString placeholder_;
    QColor placeholderColor_;
    std::shared_ptr<DynamicTypeLabel> label_;
    std::shared_ptr<Forwarder> forwarder_;
    std::weak_ptr<ui::TextViewDelegate> secondary_;
};

class ReturnKeyController {
public:
    // The rows holding text fields, in the order the return key visits them (filled by the screen).
    const std::vector<ui::IndexPath>& nextIndexPathOrder() const { return order_; }
    void setNextIndexPathOrder(std::vector<ui::IndexPath> order) { order_ = std::move(order); }
    ui::TableView* tableView() const { return tableView_.data(); }
    void setTableView(ui::TableView* tableView) { tableView_ = tableView; }

    // Next when a later visible row exists, else Done.
    ui::ReturnKeyType returnKeyTypeForIndexPath(const ui::IndexPath& indexPath) const;
    // Moves to the next visible row (scrolled into view, its cell made first responder) or ends
    // editing in `cell`; always false (the field does nothing more with the key).
    bool textFieldShouldReturnForCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath);
    // The first later row of the order whose height is not 0; none without an order or when the
    // path is not in it.
    std::optional<ui::IndexPath> nextVisibleIndexPathFromIndexPath(const ui::IndexPath& indexPath) const;

private:
    std::vector<ui::IndexPath> order_;
    QPointer<ui::TableView> tableView_;
};

class TextViewCellFirstResponderController {
public:
    static constexpr double kScrollDuration = 0.3;

    ui::TableView* tableView() const { return tableView_.data(); }
    void setTableView(ui::TableView* tableView) { tableView_ = tableView; }
    const std::optional<ui::IndexPath>& indexPathForTextViewFirstResponder() const { return indexPath_; }
    // With a path: remembers the offset and scrolls the path's section header to the top, then lets
    // the table recompute its row heights; with none: scrolls back to the remembered offset.
    void setIndexPathForTextViewFirstResponder(const std::optional<ui::IndexPath>& indexPath);
    QPointF previousContentOffset() const { return previousContentOffset_; }
    // 0 for any path but the editing one; else the space between its section header and the keyboard
    // (window coordinates; a keyboard of height 0: the table's height less the header), less the
    // table's top inset.
    double cellHeightForIndexPath(const ui::IndexPath& indexPath, const QRectF& keyboardFrame) const;
    // Forwarded by the screen: holds the editing row's section at the top.
    void scrollViewDidScroll(ui::ScrollView& scrollView);

private:
    double sectionHeaderHeight(qsizetype section) const;

    QPointer<ui::TableView> tableView_;
    std::optional<ui::IndexPath> indexPath_;
    QPointF previousContentOffset_;
    std::shared_ptr<int> scrollGeneration_ = std::make_shared<int>(0);
};

namespace TextEntryUtils {

// A new field of class F: text, placeholder, the clear button while editing, font, colour, a clear
// background and the four keyboard settings. (`usesAutoLayout` has no meaning here: views are placed
// by frames.)
template <class F = ui::TextField>
std::shared_ptr<F> textField(const QString& text, const QString& placeholder, const ui::Font& font,
                             const QColor& color, ui::KeyboardType keyboardType,
                             ui::ReturnKeyType returnKeyType, ui::TextAutocorrectionType autocorrection,
                             ui::TextAutocapitalizationType autocapitalization, bool usesAutoLayout = false) {
    (void)usesAutoLayout;
    auto field = std::make_shared<F>();
    field->setText(text);
    field->setPlaceholder(placeholder);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setFont(font);
    field->setTextColor(color);
    field->setBackgroundColor(Qt::transparent);
    field->setKeyboardType(keyboardType);
    field->setReturnKeyType(returnKeyType);
    field->setAutocorrectionType(autocorrection);
    field->setAutocapitalizationType(autocapitalization);
    return field;
}

// Sets those properties of the field and adds the action for editing-changed.
void setTextField(ui::TextField& field, const QString& text, const QString& placeholder, const ui::Font& font,
                  const QColor& color, ui::KeyboardType keyboardType, ui::ReturnKeyType returnKeyType,
                  ui::TextAutocorrectionType autocorrection,
                  ui::TextAutocapitalizationType autocapitalization, ui::Control::Action editingChanged);

// A new text view with the font, colour, editability and scrolling, on a clear background.
std::shared_ptr<ui::TextView> textViewWithFont(const ui::Font& font, const QColor& color, bool editable,
                                               bool scrollEnabled);

} // namespace TextEntryUtils
