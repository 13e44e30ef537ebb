#include "platform/ui/SearchBar.h"

namespace ui {

SearchBar::SearchBar(const QRectF& frame)
    : View(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 44)) : frame) {
    setBackgroundColor(QColor(0xC9, 0xC9, 0xCE));
    scope_ = std::make_shared<SegmentedControl>();
    scope_->setHidden(true);
}

void SearchBar::setText(const QString& text) {
    pendingText_ = text;
    if (field_)
        field_->setText(text);
}

void SearchBar::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    if (field_)
        field_->setPlaceholder(placeholder);
}

void SearchBar::setScopeButtonTitles(const QStringList& titles) {
    scopeTitles_ = titles;
    auto fresh = std::make_shared<SegmentedControl>(titles);
    for (unsigned state : {0u, 1u, 2u, 4u})
        fresh->setTitleTextAttributes(scope_->titleTextAttributesForState(state), state);
    fresh->setSelectedSegmentIndex(titles.isEmpty() ? SegmentedControl::kNoSegment : 0);
    if (scope_->superview())
        scope_->removeFromSuperview();
    scope_ = fresh;
    setNeedsLayout();
}

void SearchBar::setShowsScopeBar(bool shows) {
    showsScopeBar_ = shows;
    setNeedsLayout();
}

qsizetype SearchBar::selectedScopeButtonIndex() const {
    return scope_->selectedSegmentIndex();
}

void SearchBar::setSelectedScopeButtonIndex(qsizetype index) {
    scope_->setSelectedSegmentIndex(index);
}

TextAttributes SearchBar::scopeBarButtonTitleTextAttributesForState(unsigned state) const {
    return scope_->titleTextAttributesForState(state);
}

void SearchBar::setScopeBarButtonTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    scope_->setTitleTextAttributes(attributes, state);
}

QSizeF SearchBar::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), showsScopeBar_ && !scopeTitles_.isEmpty() ? 88 : 44);
}

void SearchBar::layoutSubviews() {
    if (!field_) {
        auto field = std::make_shared<TextField>();
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setClearButtonMode(TextFieldViewMode::WhileEditing);
        field->setFont(Font::systemFontOfSize(14));
        field->setPlaceholder(placeholder_);
        field->setText(pendingText_);
        field->setAccessibilityIdentifier(QStringLiteral("SearchBarField"));
        field_ = field;
        addSubview(field);
    }
    const QRectF b = bounds();
    field_->setFrame(QRectF(8, 8, std::max(0.0, b.width() - 16), 28));
    const bool scope = showsScopeBar_ && !scopeTitles_.isEmpty();
    if (scope && scope_->superview() != this)
        addSubview(scope_);
    scope_->setHidden(!scope);
    if (scope)
        scope_->setFrame(QRectF(8, 52, std::max(0.0, b.width() - 16), 29));
}

} // namespace ui
