// Text views and controls that follow the type scale: each keeps a type category beside its font,
// and scaleDynamicType refits the font (same face and traits) to that category at the current
// content size. Setting the category does not change the font; a null category leaves it as is.
// Screens call scaleDynamicType on each of these views when TovrinAppsNotification_ScaleDynamicType
// arrives. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class DynamicTypeViewProtocol {
public:
    virtual ~DynamicTypeViewProtocol() = default;
    virtual void scaleDynamicType() = 0;
    virtual QString typeCategory() const = 0;
    virtual void setTypeCategory(const QString& category) = 0;
};

class DynamicTypeLabel : public ui::Label, public DynamicTypeViewProtocol {
public:
    using ui::Label::Label;
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }
    double yDifferentialForMatchingDefaultBaseLine() const;

private:
    QString typeCategory_;
};

class DynamicTypeTextField : public ui::TextField, public DynamicTypeViewProtocol {
public:
    using ui::TextField::TextField;
    // Sets the font, then makes the placeholder again in the new font.
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }
    double yDifferentialForMatchingDefaultBaseLine() const;

private:
    QString typeCategory_;
};

class DynamicTypeButton : public ui::Button, public DynamicTypeViewProtocol {
public:
    using ui::Button::Button;
    ui::Font font() const { return titleLabel()->font(); }
    void setFont(const ui::Font& font);
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }
    double yDifferentialForMatchingDefaultBaseLine() const;

private:
    QString typeCategory_;
};

class DynamicTypeTextView : public ui::TextView, public DynamicTypeViewProtocol {
public:
    using ui::TextView::TextView;
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }
    double yDifferentialForMatchingDefaultBaseLine() const;
    // The height unchanged at Large or when the font is at least the category's default size; else
    // shrunk in proportion to the line heights.
    double scaleDefaultCellHeightForDefaultCellHeight(double height) const;

private:
    QString typeCategory_;
};

class DynamicTypeSegmentedControl : public ui::SegmentedControl, public DynamicTypeViewProtocol {
public:
    using ui::SegmentedControl::SegmentedControl;
    // The font of the normal state's title attributes; setting it replaces those attributes by the
    // font alone.
    ui::Font font() const;
    void setFont(const ui::Font& font);
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }

private:
    QString typeCategory_;
};

class DynamicTypeSearchBar : public ui::SearchBar, public DynamicTypeViewProtocol {
public:
    // Category DynamicTypeCaption3, scaled at once.
    explicit DynamicTypeSearchBar(const QRectF& frame = {});
    // Fits the scope buttons' titles and the search field to the current content size; a field being
    // edited keeps the keyboard.
    void scaleDynamicType() override;
    QString typeCategory() const override { return typeCategory_; }
    void setTypeCategory(const QString& category) override { typeCategory_ = category; }
    // The bar's own text field (found among its subviews and given helveticaNeueCaption3), or null.
    ui::TextField* textFieldForSearchBar();
    // Adds the view; while no field is known, rescales so a field the bar adds is fitted at once.
    void addSubview(const std::shared_ptr<ui::View>& view) override;
    // The bordered look of the standard bar (SearchBarUtils); subclasses that draw their edges
    // otherwise override it.
    virtual void resetBorderWidthToNonZero();

private:
    QString typeCategory_;
    std::weak_ptr<ui::View> field_;
};
