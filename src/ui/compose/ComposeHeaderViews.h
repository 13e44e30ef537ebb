// The compose header's own row: the subject cell, a text field row whose keyboard accessory (the
// bar over the keyboard on the phone) the screen gives.
#pragma once

#include "ui/toolkit/SettingsCells.h"

#include <memory>

class NewMessageSubjectCell : public TextFieldCell {
public:
    explicit NewMessageSubjectCell(std::weak_ptr<ui::TextFieldDelegate> delegate);
    std::shared_ptr<ui::View> keyboardAccessoryView() const { return keyboardAccessoryView_; }
    void setKeyboardAccessoryView(std::shared_ptr<ui::View> view);

private:
    std::shared_ptr<ui::View> keyboardAccessoryView_;
};
