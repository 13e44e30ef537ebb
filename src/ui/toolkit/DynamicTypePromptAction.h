// A one-line prompt followed by a text button that acts on it: side by side and centred as a pair
// when both fit the width (the button's title a space after the prompt), else stacked and each
// centred. Follows Dynamic Type. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <memory>

class DynamicTypePromptAction : public ui::View, public DynamicTypeViewProtocol {
public:
    explicit DynamicTypePromptAction(const QRectF& frame = {});

    DynamicTypeLabel* prompt();
    DynamicTypeButton* action();
    void setPromptText(const QString& text);
    void setActionText(const QString& text);
    void addTarget(ui::Control::Action action);
    ui::Font font();
    void setFont(const ui::Font& font);

    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override;
    void scaleDynamicType() override;
    void layoutSubviews() override;
    QSizeF sizeThatFits(const QSizeF& size) const override;

private:
    // The button's and the prompt's sizes for width W (and height H for the prompt).
    std::pair<QSizeF, QSizeF> partSizes(double width, double height) const;
    // A space of the prompt's font: what keeps the two apart side by side.
    double spaceWidth() const;

    QString typeCategory_;
    std::shared_ptr<DynamicTypeLabel> prompt_;
    std::shared_ptr<DynamicTypeButton> action_;
};
