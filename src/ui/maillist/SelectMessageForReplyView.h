// The prompt panel above the message chooser of an opened file: what to do ("Select a message for
// this attachment" or "... these attachments"), how many files wait and how large they are ("1 file,
// 12 KB"), and the full-width New Message button (the compose icon and its title, hairlines along
// its edges), whose taps go to the callback; without one a tap does nothing. The button row is as
// high as a row at the text size the panel was made at; the texts follow later text sizes (the
// prompt wraps rather than being cut). Digits are Eastern Arabic when the language is Arabic. Main
// thread only.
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

    // The height of the button row, fixed when the panel is made (44, 48 or 52 by text size).
    double heightForViews() const { return heightForViews_; }
    // The width given and the panel's height: the prompt, the count line and the button row, with
    // 8 above the prompt, 9 and 8 between them.
    QSizeF systemLayoutSizeFittingSize(const QSizeF& size) const;
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    // The prompt's wrapped height in a panel of the width.
    double promptHeightForWidth(double width) const;

    std::shared_ptr<DynamicTypeLabel> prompt_, attachment_;
    std::shared_ptr<DynamicTypeButton> button_;
    // The callback, shared with the button's action (made before the view has a weak self).
    std::shared_ptr<std::function<void()>> compose_ = std::make_shared<std::function<void()>>();
    double heightForViews_ = 44;
};
