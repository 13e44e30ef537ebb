// The prompt panel above the message chooser of an opened file: what to do ("Select a message for
// this attachment" or "... these attachments"), how many files wait and how large they are ("1 file,
// 12 KB"), and the New Message button, whose taps go to the callback. Texts follow the text size;
// digits are Eastern Arabic when the language is Arabic. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

class DynamicTypeButton;
class DynamicTypeLabel;

class SelectMessageForReplyView : public ui::View {
public:
    SelectMessageForReplyView();

    void configureWithAttachmentCount(qsizetype count, qint64 totalBytes);
    void setComposeButtonAction(std::function<void()> action);

    DynamicTypeLabel* promptLabel() const { return prompt_.get(); }
    DynamicTypeLabel* attachmentLabel() const { return attachment_.get(); }
    DynamicTypeButton* composeButton() const { return button_.get(); }

    // The width given and the panel's height.
    QSizeF systemLayoutSizeFittingSize(const QSizeF& size) const;
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    // The prompt's wrapped height in a panel of the width.
    double promptHeightForWidth(double width) const;

    std::shared_ptr<DynamicTypeLabel> prompt_, attachment_;
    std::shared_ptr<DynamicTypeButton> button_;
    std::function<void()> compose_;
    bool composeWired_ = false;
};
