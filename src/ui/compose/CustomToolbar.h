// A plain bar of buttons placed from the right edge leftwards, each new one left of the previous:
// above the keyboard (with a hairline on top, 32 points high in landscape) or beside the subject.
// Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>

class CustomToolbar : public ui::View {
public:
    static std::shared_ptr<CustomToolbar> create(double rightMargin, bool forKeyboard);

    double rightMargin() const { return rightMargin_; }
    double rightButtonMargin() const { return rightButtonMargin_; }
    ui::View* separatorLine() const { return separatorLine_.get(); }
    // The button takes the bar's height and its own width, its right edge rightButtonMargin from the
    // bar's right edge; the next one goes 16 points further left.
    void addButtonItem(const std::shared_ptr<ui::Button>& button);
    // The width the buttons need.
    double widthWithButtons() const { return rightButtonMargin_ - 16 + rightMargin_; }
    // The keyboard form's height for the orientation (its bottom edge kept).
    void keyboardWillShow();

private:
    CustomToolbar(double rightMargin);
    double rightMargin_ = 0;
    double rightButtonMargin_ = 0;
    std::shared_ptr<ui::View> separatorLine_;
    fnd::ObserverToken keyboardObserver_;
};
