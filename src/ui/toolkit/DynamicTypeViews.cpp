#include "ui/toolkit/DynamicTypeViews.h"

#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SearchBarUtils.h"

void DynamicTypeLabel::scaleDynamicType() {
    setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory_));
}

double DynamicTypeLabel::yDifferentialForMatchingDefaultBaseLine() const {
    return FontDynamicType::yDifferentialForMatchingDefaultBaseLineForTypeCategory(font(), typeCategory_);
}

void DynamicTypeTextField::scaleDynamicType() {
    setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory_));
    const QString text =
        !attributedPlaceholder().string().isEmpty() ? attributedPlaceholder().string() : placeholder();
    if (!text.isEmpty())
        TextFieldDynamicType::setDynamicTypePlaceHolderText(*this, text);
}

double DynamicTypeTextField::yDifferentialForMatchingDefaultBaseLine() const {
    return FontDynamicType::yDifferentialForMatchingDefaultBaseLineForTypeCategory(font(), typeCategory_);
}

void DynamicTypeButton::setFont(const ui::Font& font) {
    titleLabel()->setFont(font);
    setNeedsLayout();
}

void DynamicTypeButton::scaleDynamicType() {
    titleLabel()->setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory_));
    setNeedsLayout();
}

double DynamicTypeButton::yDifferentialForMatchingDefaultBaseLine() const {
    return FontDynamicType::yDifferentialForMatchingDefaultBaseLineForTypeCategory(font(), typeCategory_);
}

void DynamicTypeTextView::scaleDynamicType() {
    setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory_));
}

double DynamicTypeTextView::yDifferentialForMatchingDefaultBaseLine() const {
    return FontDynamicType::yDifferentialForMatchingDefaultBaseLineForTypeCategory(font(), typeCategory_);
}

double DynamicTypeTextView::scaleDefaultCellHeightForDefaultCellHeight(double height) const {
    return FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(font(), typeCategory_,
                                                                                   height);
}

ui::Font DynamicTypeSegmentedControl::font() const {
    return titleTextAttributesForState(ui::ControlStateNormal).font.value_or(ui::Font::systemFontOfSize(13));
}

void DynamicTypeSegmentedControl::setFont(const ui::Font& font) {
    setTitleTextAttributes(ui::TextAttributes{.font = font}, ui::ControlStateNormal);
}

void DynamicTypeSegmentedControl::scaleDynamicType() {
    setFont(FontDynamicType::scaledPointSizeForTypeCategory(font(), typeCategory_));
    setNeedsLayout();
}

DynamicTypeSearchBar::DynamicTypeSearchBar(const QRectF& frame)
    : ui::SearchBar(frame) {
    typeCategory_ = QString::fromUtf16(DynamicTypeCaption3);
    scaleDynamicType();
}

ui::TextField* DynamicTypeSearchBar::textFieldForSearchBar() {
    if (auto known = field_.lock())
        return static_cast<ui::TextField*>(known.get());
    for (const auto& view : subviews())
        if (auto* field = dynamic_cast<ui::TextField*>(view.get())) {
            field_ = view;
            field->setFont(FontUtils::helveticaNeueCaption3());
            return field;
        }
    return nullptr;
}

void DynamicTypeSearchBar::addSubview(const std::shared_ptr<ui::View>& view) {
    ui::SearchBar::addSubview(view);
    if (field_.expired())
        scaleDynamicType();
}

void DynamicTypeSearchBar::resetBorderWidthToNonZero() {
    SearchBarUtils::applyNonZeroBorder(*this);
}

void DynamicTypeSearchBar::scaleDynamicType() {
    for (unsigned state : {0u, 1u, 2u, 4u})
        setScopeBarButtonTitleTextAttributes(ui::TextAttributes{.font = FontUtils::helveticaNeueCaption3()},
                                             state);
    ui::TextField* field = textFieldForSearchBar();
    if (!field)
        return;
    field->setFont(FontDynamicType::scaledPointSizeForTypeCategory(field->font(), typeCategory_));
    field->setNeedsLayout();
    if (field->isFirstResponder()) {
        field->resignFirstResponder();
        field->becomeFirstResponder();
    }
}
