// An alert with a content view of the caller's (a spinner, a short status) between its texts and its
// buttons, and one dismiss handler that receives the button index: that of the tapped button, or
// whatever index a dismissal in code names (negative ones included). Main thread only.
#pragma once

#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class CustomAlertView : public std::enable_shared_from_this<CustomAlertView> {
public:
    using DismissHandler = std::function<void(qsizetype buttonIndex)>;

    // The cancel button, when given, has index 0.
    CustomAlertView(const QString& title, const QString& message, const QString& cancelButtonTitle);

    QString title() const { return title_; }
    QString message() const { return message_; }
    qsizetype cancelButtonIndex() const { return cancelTitle_.isEmpty() ? -1 : 0; }
    // 238 points wide (the width of the alert's texts) and 44 high until the caller changes its
    // height; add subviews before showing.
    ui::View& contentView() { return *contentView_; }

    // Shows the alert over the key window's topmost screen; the handler runs once the alert is gone.
    void showWithDismissHandler(DismissHandler handler);
    // Removes the alert and runs the handler with `index`; nothing when the alert is not shown.
    void dismissWithClickedButtonIndex(qsizetype index, bool animated);
    bool isVisible() const { return controller_ != nullptr; }
    std::shared_ptr<ui::AlertController> controller() const { return controller_; }

private:
    void finish(qsizetype index, bool dismissInCode);

    QString title_;
    QString message_;
    QString cancelTitle_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::AlertController> controller_;
    DismissHandler handler_;
};
