// Settings-style table cells: a switch row, the two-column title and text-field row of the forms,
// one-text-view and one-field rows, a check-mark row with an optional information button, a row
// with a spinner before its text, and ready-made settings rows. Rows do not set their own height.
// Frames are computed left to right and mirrored in right-to-left layout. Main thread only.
#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SwitchView.h"

#include <functional>

class IndeterminateProgressView;

class SwitchCell : public ui::TableViewCell {
public:
    explicit SwitchCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                        const QString& reuseIdentifier = {});
    const std::shared_ptr<SwitchView>& enabledSwitch() const { return switch_; }
    void setEnabledSwitch(const std::shared_ptr<SwitchView>& view);
    QString switchAccessibilityHint() const;

    // A default-style row with the text and the switch set to the value, `changed` running on the
    // user's changes.
    static std::shared_ptr<SwitchCell> settingsSwitchCellWithText(const QString& text, bool value,
                                                                  std::function<void(SwitchView&)> changed);

private:
    std::shared_ptr<SwitchView> switch_;
};

class TextFieldCell : public ui::TableViewCell {
public:
    explicit TextFieldCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = {});

    DynamicTypeLabel* titleLabel();
    DynamicTypeTextField* textField();
    int minTitleWidth() const { return minTitleWidth_; }
    void setMinTitleWidth(int width);
    double textFieldColumn() const { return column_; }
    void setTextFieldColumn(double column);
    double titleLabelLeftMargin() const { return leftMargin_; }
    void setTitleLabelLeftMargin(double margin);
    double gapBetweenTitleLableAndTextField() const { return gap_; }
    void setGapBetweenTitleLableAndTextField(double gap);
    // The value can be read but not edited.
    void makeReadOnly();
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    std::shared_ptr<DynamicTypeLabel> titleLabel_;
    std::shared_ptr<DynamicTypeTextField> textField_;
    int minTitleWidth_ = 0;
    double column_ = 0;
    double leftMargin_ = 10;
    double gap_ = 1;
};

class TextViewCell : public ui::TableViewCell {
public:
    TextViewCell();
    ui::TextView* textView();
    bool becomeFirstResponder() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::TextView> textView_;
};

class SimpleTextFieldCell : public ui::TableViewCell {
public:
    explicit SimpleTextFieldCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = {});
    ui::TextField* textField();
    bool becomeFirstResponder() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::TextField> textField_;
};

class CheckMarkCell : public ui::TableViewCell {
public:
    explicit CheckMarkCell(const QString& reuseIdentifier = {});
    // The name (shrinking to fit the row's width, down to half its size), the check image hidden,
    // and the information button when there is a block.
    void configureCellWithName(const QString& name, std::function<void()> infoBlock);
    ui::Button* infoButton();
    void onInfoButtonPressed();
    void showSelected(bool selected);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> infoButton_;
    std::function<void()> infoBlock_;
};

class ProgressIndicatorCell : public ui::TableViewCell {
public:
    explicit ProgressIndicatorCell(const QString& reuseIdentifier = {});
    IndeterminateProgressView* indeterminateProgressView();
    void showProgressIndicator(bool show);
    void layoutSubviews() override;

private:
    std::shared_ptr<IndeterminateProgressView> spinner_;
};

// Widens a too narrow value-1 detail (non-empty, under 32 points) to 32 points, keeping the title clear.
class SettingsPushCell : public ui::TableViewCell {
public:
    explicit SettingsPushCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = {});
    ui::TableViewCellStyle currentStyle() const { return style(); }
    void layoutSubviews() override;
};

// The image at x 8, the texts 10 points after it.
class MessageAttachmentInviteBaseCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    void layoutSubviews() override;
};

namespace TableViewCellStyleFactories {
std::shared_ptr<ui::TableViewCell> settingsPushCellWithText(const QString& text);
std::shared_ptr<SettingsPushCell> settingsPushCellWithTextDetailText(const QString& text,
                                                                     const QString& detail);
std::shared_ptr<SettingsPushCell>
settingsCellWithTextDetailTextStyle(const QString& text, const QString& detail, ui::TableViewCellStyle style);
std::shared_ptr<SettingsPushCell> settingsCellWithTextDetailText(const QString& text, const QString& detail);
std::shared_ptr<SettingsPushCell> subtitleSettingsCellWithTextSubtitleText(const QString& text,
                                                                           const QString& subtitle);
} // namespace TableViewCellStyleFactories
