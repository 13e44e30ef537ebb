#include "ui/toolkit/DynamicTypePromptAction.h"

#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/LabelUtils.h"

#include <cmath>

DynamicTypePromptAction::DynamicTypePromptAction(const QRectF& frame)
    : ui::View(frame) {
    addSubview(prompt_ = std::make_shared<DynamicTypeLabel>());
    action_ = std::make_shared<DynamicTypeButton>(ui::ButtonType::Custom);
    action_->setTitleColor(ColorUtils::AppPrimaryActionColor(), ui::ControlStateNormal);
    addSubview(action_);
}

DynamicTypeLabel* DynamicTypePromptAction::prompt() {
    return prompt_.get();
}
DynamicTypeButton* DynamicTypePromptAction::action() {
    return action_.get();
}

void DynamicTypePromptAction::setPromptText(const QString& text) {
    prompt_->setText(text);
    setNeedsLayout();
}

void DynamicTypePromptAction::setActionText(const QString& text) {
    action_->setTitle(text, ui::ControlStateNormal);
    setNeedsLayout();
}

void DynamicTypePromptAction::addTarget(ui::Control::Action action) {
    action_->addAction(ui::ControlEventTouchUpInside, std::move(action));
}

ui::Font DynamicTypePromptAction::font() {
    return prompt_->font();
}

void DynamicTypePromptAction::setFont(const ui::Font& font) {
    prompt_->setFont(font);
    action_->setFont(font);
    setNeedsLayout();
}

void DynamicTypePromptAction::setTypeCategory(const QString& category) {
    typeCategory_ = category;
    prompt_->setTypeCategory(category);
    action_->setTypeCategory(category);
}

void DynamicTypePromptAction::scaleDynamicType() {
    prompt_->scaleDynamicType();
    action_->scaleDynamicType();
    setNeedsLayout();
}

std::pair<QSizeF, QSizeF> DynamicTypePromptAction::partSizes(double width, double height) const {
    return {ButtonUtils::singleLineTitleSizeWithMaxWidth(*action_, width),
            LabelUtils::textSizeConstrainedToSize(*prompt_, QSizeF(width, height))};
}

double DynamicTypePromptAction::spaceWidth() const {
    return std::ceil(prompt_->font().metrics().horizontalAdvance(QLatin1Char(' ')));
}

void DynamicTypePromptAction::layoutSubviews() {
    const double W = bounds().width();
    auto [button, prompt] = partSizes(W, bounds().height());
    const double space = spaceWidth();
    if (button.width() + space + prompt.width() > W) {
        action_->setContentEdgeInsets(ui::EdgeInsets{});
        prompt_->setFrame(QRectF((W - prompt.width()) / 2, 0, prompt.width(), prompt.height()));
        action_->setFrame(
            QRectF((W - button.width()) / 2, prompt_->frame().bottom(), button.width(), button.height()));
    } else {
        // Side by side they read as one sentence: the button's title starts a space after the
        // prompt ("content. Try Again?"), the button reaching back to the prompt's edge.
        action_->setContentEdgeInsets(ui::EdgeInsets{0, space, 0, 0});
        button.setWidth(button.width() + space);
        prompt_->setFrame(
            QRectF((W - (button.width() + prompt.width())) / 2, 0, prompt.width(), prompt.height()));
        action_->setFrame(QRectF(prompt_->frame().right(), 1, button.width(), button.height()));
    }
}

QSizeF DynamicTypePromptAction::sizeThatFits(const QSizeF& size) const {
    const auto [button, prompt] = partSizes(size.width(), size.height() > 0 ? size.height() : 1e6);
    const bool stacked = button.width() + spaceWidth() + prompt.width() > size.width();
    return QSizeF(size.width(),
                  stacked ? button.height() + prompt.height() : std::max(button.height(), prompt.height()));
}
