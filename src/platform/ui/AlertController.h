// Alerts: the alert controller (a title, a message, actions and optional text fields, presented
// modally in a centred box over a dimmed screen) and the older alert view (button titles by index,
// a callback with the tapped index, shown over whatever is on screen and dismissable in code).
// An alert view stays above every window of the application: shown over the key window's topmost
// screen, it moves over the topmost screen of any window that becomes key while it shows (the
// mail client's window brought up in front of the diagnostics window, say), on the next turn of
// the main loop, once that window is on screen.
//
// Tapping an action dismisses the alert and then runs the action's handler. With two actions they
// sit side by side (a cancel action on the left); otherwise they are stacked, the cancel action
// last. Buttons and fields carry accessibility identifiers ("AlertAction:<title>",
// "AlertTextField:<index>") so tests find them.
#pragma once

#include "platform/ui/ViewController.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Button;
class Label;
class TextField;
class Window;

enum class AlertControllerStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> actionWithTitle(const QString& title, AlertActionStyle style,
                                                        Handler handler = {});

    AlertAction(QString title, AlertActionStyle style, Handler handler)
        : title_(std::move(title))
        , style_(style)
        , handler_(std::move(handler)) {}

    QString title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const Handler& handler() const { return handler_; }
    // Set by the alert showing the action.
    std::function<void(bool)> enabledChanged;

private:
    QString title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

class AlertController : public ViewController {
public:
    AlertController(const QString& title, const QString& message, AlertControllerStyle style);
    static std::shared_ptr<AlertController>
    alertControllerWithTitle(const QString& title, const QString& message, AlertControllerStyle style);

    QString message() const { return message_; }
    void setMessage(const QString& message) { message_ = message; }
    AlertControllerStyle preferredStyle() const { return style_; }
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    void addAction(const std::shared_ptr<AlertAction>& action);
    std::shared_ptr<AlertAction> preferredAction() const { return preferred_; }
    void setPreferredAction(const std::shared_ptr<AlertAction>& action) { preferred_ = action; }
    // Adds a text field (alerts only); the handler configures it (placeholder, secure entry).
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& handler = {});
    std::vector<TextField*> textFields();
    // A view of the caller's shown below the texts and fields, above the buttons, as wide as the
    // texts and as high as its frame (alerts only; set before the alert is shown).
    void setContentView(const std::shared_ptr<View>& view) { contentView_ = view; }
    std::shared_ptr<View> contentView() const { return contentView_; }

    // The button of an action, once the alert is shown.
    Button* buttonForAction(const AlertAction& action);
    // Runs an action as a tap on its button would: dismiss, then the handler.
    void performAction(const std::shared_ptr<AlertAction>& action);

    void loadView() override;

private:
    QString message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<AlertAction> preferred_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::shared_ptr<View> contentView_;
    std::vector<std::pair<AlertAction*, std::shared_ptr<Button>>> buttons_;
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    using IndexCallback = std::function<void(AlertView&, qsizetype buttonIndex)>;

    AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
              const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    QString message() const { return message_; }
    qsizetype addButtonWithTitle(const QString& title);
    qsizetype numberOfButtons() const { return titles_.size(); }
    QString buttonTitleAtIndex(qsizetype index) const { return titles_.value(index); }
    qsizetype cancelButtonIndex() const { return cancelIndex_; }
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style) { style_ = style; }
    // The text fields of the input styles, once shown (index 0, and 1 for the password of the login
    // style), also in the callbacks of its dismissal.
    TextField* textFieldAtIndex(qsizetype index);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // A button was tapped; then the alert is gone (both run after the alert left the screen).
    IndexCallback clickedButtonAtIndex;
    IndexCallback didDismissWithButtonIndex;

    // Shows the alert over the key window's topmost screen (the alert stays alive while shown).
    void show();
    // Dismisses the alert in code: didDismissWithButtonIndex follows, clickedButtonAtIndex does not.
    void dismissWithClickedButtonIndex(qsizetype index, bool animated);
    bool isVisible() const { return controller_ != nullptr; }
    std::shared_ptr<AlertController> controller() const { return controller_; }

    // The alert views shown now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

private:
    void finish(qsizetype index, bool clicked);
    // Moves the shown alert over the topmost screen of the window, unless it is there already.
    void moveOverWindow(Window& window);
    // The shown alert views move over the key window (see above).
    static void followKeyWindow();

    QString title_;
    QString message_;
    QStringList titles_;
    qsizetype cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::shared_ptr<AlertController> controller_;
    std::shared_ptr<AlertController> dismissing_;
    int tag_ = 0;
};

} // namespace ui
