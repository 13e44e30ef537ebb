/*
 * Builds alert boxes and runs them as presented view controllers. An AlertController collects
 * actions and fields, and lays them out once its view is loaded; a tap dismisses it and then runs
 * the action's handler. AlertView wraps such a controller behind button indexes and callbacks, and
 * a process-wide list keeps it alive while shown. When another window becomes key, the listed
 * alerts are moved over it. Both classes rely on shared_from_this, so their objects must be held
 * by a shared_ptr.
 */
#include "platform/ui/AlertController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>

namespace ui {

namespace {
constexpr double kWidth = 270;
constexpr double kButtonHeight = 44;
const QColor kLine(0xC8, 0xC7, 0xCC);

// The alert's box: draws the lines between its buttons.
class AlertBoxView : public View {
public:
    std::vector<QLineF> lines;
    void drawRect(QPainter& painter, const QRectF&) override {
        const double h = Screen::mainScreen().hairline();
        for (const QLineF& line : lines) {
            // A line is horizontal if its ends share a y. Its length is used as a width or height,
            // so lines must run left to right or top to bottom.
            if (line.dy() == 0)
                painter.fillRect(QRectF(line.x1(), line.y1(), line.dx(), h), kLine);
            else
                painter.fillRect(QRectF(line.x1(), line.y1(), h, line.dy()), kLine);
        }
    }
};
} // namespace

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(const QString& title, AlertActionStyle style,
                                                          Handler handler) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
}

void AlertAction::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Set by the controller's loadView to keep the button in step. It is called even when the
    // state hasn't changed.
    if (enabledChanged)
        enabledChanged(enabled);
}

AlertController::AlertController(const QString& title, const QString& message, AlertControllerStyle style)
    : message_(message)
    , style_(style) {
    setTitle(title);
    setModalPresentationStyle(ModalPresentationStyle::Alert);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(const QString& title,
                                                                           const QString& message,
                                                                           AlertControllerStyle style) {
    return std::make_shared<AlertController>(title, message, style);
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (action)
        actions_.push_back(action);
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& handler) {
    if (style_ != AlertControllerStyle::Alert) {
        qWarning() << "AlertController: text fields are only for alerts";
        return;
    }
    auto field = std::make_shared<TextField>(QRectF(0, 0, kWidth - 32, 25));
    field->setBorderStyle(TextBorderStyle::Line);
    field->setFont(Font::systemFontOfSize(13));
    // The number is the field's index, counted before it is added, so the first field gets 0. The
    // handler runs later and may replace any of these settings.
    field->setAccessibilityIdentifier(QStringLiteral("AlertTextField:%1").arg(fields_.size()));
    if (handler)
        handler(*field);
    // Fields are only collected here and get their place in loadView.
    fields_.push_back(field);
}

// The pointers are borrowed: the controller owns the fields, and they last no longer than its hold
// on them.
std::vector<TextField*> AlertController::textFields() {
    std::vector<TextField*> result;
    for (const auto& field : fields_)
        result.push_back(field.get());
    return result;
}

Button* AlertController::buttonForAction(const AlertAction& action) {
    // Matches the action object itself, not its title. Buttons exist only once the view has been
    // loaded; before that the result is null.
    for (const auto& [a, button] : buttons_)
        if (a == &action)
            return button.get();
    return nullptr;
}

void AlertController::performAction(const std::shared_ptr<AlertAction>& action) {
    if (!action || !action->isEnabled())
        return;
    // Keeps the controller alive until this method returns, even if dismissing it drops the last
    // other reference.
    auto self = shared_from_this();
    // Holds the action by shared pointer, so it survives until the handler has run, whenever the
    // dismissal calls it.
    auto run = [action] {
        if (action->handler())
            action->handler()(*action);
    };
    // While presented, the handler is passed as the dismissal's completion, so it can present
    // something else. A controller that isn't presented just runs it.
    if (presentingViewController())
        dismissViewControllerAnimated(false, run);
    else
        run();
}

void AlertController::loadView() {
    auto box = std::make_shared<AlertBoxView>();
    box->setBackgroundColor(QColor(0xF9, 0xF9, 0xF9));
    box->setCornerRadius(13);
    setView(box);
    // `y` is the running top edge: each part is placed at it and then moves it down. With no
    // labels, fields or content it ends at 20 + 16 = 36, where the buttons begin.
    double y = 20;
    auto addLabel = [&](const QString& text, const Font& font, const QString& id) {
        // An empty title or message takes no space at all, not even the gap.
        if (text.isEmpty())
            return;
        auto label = std::make_shared<Label>();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setTextAlignment(TextAlignment::Center);
        label->setAccessibilityIdentifier(id);
        const QSizeF s = label->sizeThatFits(QSizeF(kWidth - 32, 0));
        label->setFrame(QRectF(16, y, kWidth - 32, s.height()));
        box->addSubview(label);
        y += s.height() + 4;
    };
    addLabel(title(), Font::systemFontOfSize(17, FontWeight::Semibold), QStringLiteral("AlertTitle"));
    addLabel(message_, Font::systemFontOfSize(13), QStringLiteral("AlertMessage"));
    for (const auto& field : fields_) {
        y += 8;
        field->setFrame(QRectF(16, y, kWidth - 32, 25));
        box->addSubview(field);
        y += 25;
    }
    if (contentView_) {
        y += 8;
        // The content view keeps its own height, so it must have been set before loading; only its
        // position and width are changed.
        const double contentHeight = contentView_->frame().height();
        contentView_->setFrame(QRectF(16, y, kWidth - 32, contentHeight));
        box->addSubview(contentView_);
        y += contentHeight;
    }
    y += 16;

    // Buttons: two side by side (cancel first), else stacked with cancel last.
    std::vector<std::shared_ptr<AlertAction>> ordered;
    for (const auto& a : actions_)
        if (a->style() != AlertActionStyle::Cancel)
            ordered.push_back(a);
    // Counts all actions, whatever their style. An action sheet is stacked even with two.
    const bool sideBySide = actions_.size() == 2 && style_ == AlertControllerStyle::Alert;
    for (const auto& a : actions_)
        if (a->style() == AlertActionStyle::Cancel) {
            if (sideBySide)
                ordered.insert(ordered.begin(), a);
            else
                ordered.push_back(a);
        }
    // A repeated load starts over with fresh buttons instead of adding to the old map.
    buttons_.clear();
    // The controller owns the buttons, and they own these closures; a strong pointer here would
    // form a cycle and keep the alert alive for good.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto& action = ordered[i];
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(action->title());
        const bool bold = action->style() == AlertActionStyle::Cancel || action == preferred_;
        button->setFont(Font::systemFontOfSize(17, bold ? FontWeight::Semibold : FontWeight::Regular));
        if (action->style() == AlertActionStyle::Destructive)
            button->setTitleColor(QColor(0xFF, 0x3B, 0x30));
        button->setEnabled(action->isEnabled());
        button->setAccessibilityIdentifier(QStringLiteral("AlertAction:%1").arg(action->title()));
        std::weak_ptr<AlertAction> weakAction = action;
        std::weak_ptr<Button> weakButton = button;
        // The action may outlive the button, so the button is held weakly. There is one such
        // callback per action: loading another controller with the same action redirects it there.
        action->enabledChanged = [weakButton](bool enabled) {
            if (auto b = weakButton.lock())
                b->setEnabled(enabled);
        };
        button->addAction(ControlEventTouchUpInside, [weakSelf, weakAction](Control&) {
            // weak_from_this yields the base type, hence the cast. A vanished action arrives as
            // null, which performAction ignores.
            auto self = std::static_pointer_cast<AlertController>(weakSelf.lock());
            if (self)
                self->performAction(weakAction.lock());
        });
        QRectF frame;
        // Two halves of 135 points: the first at x = 0, the second at x = 135.
        if (sideBySide)
            frame = QRectF(i * kWidth / 2, y, kWidth / 2, kButtonHeight);
        else
            frame = QRectF(0, y + double(i) * kButtonHeight, kWidth, kButtonHeight);
        button->setFrame(frame);
        box->addSubview(button);
        buttons_.emplace_back(action.get(), button);
        box->lines.emplace_back(QPointF(0, frame.top()), QPointF(kWidth, frame.top()));
        if (sideBySide && i == 1)
            box->lines.emplace_back(QPointF(frame.left(), frame.top()),
                                    QPointF(frame.left(), frame.bottom()));
    }
    // Side by side the buttons take one row, stacked one row each. From y = 36, two side by side
    // give a height of 80 and three stacked give 168.
    const double height = y + (sideBySide ? kButtonHeight : double(ordered.size()) * kButtonHeight);
    box->setFrame(QRectF(0, 0, kWidth, height));
    setPreferredContentSize(QSizeF(kWidth, height));
}

// ---------------------------------------------------------------- AlertView

namespace {
// Never destroyed: an alert still shown when the application ends holds widgets, which must not be
// torn down by the static destructors after the application object has gone.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static auto* alerts = new std::vector<std::shared_ptr<AlertView>>;
    return *alerts;
}
} // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles)
    : title_(title)
    , message_(message) {
    if (!cancelButtonTitle.isEmpty()) {
        // Cancel takes index 0 when there is one, and the other titles follow. "Cancel" with
        // "Delete" and "Move" gives 0, 1 and 2; without a cancel title "Delete" is 0.
        cancelIndex_ = 0;
        titles_ << cancelButtonTitle;
    }
    titles_ << otherButtonTitles;
}

qsizetype AlertView::addButtonWithTitle(const QString& title) {
    // show() copies the titles into actions, so a button added while the alert is up doesn't
    // appear in it.
    titles_ << title;
    return titles_.size() - 1;
}

TextField* AlertView::textFieldAtIndex(qsizetype index) {
    // During the callbacks of finish() the controller has already moved to dismissing_, so the
    // typed text can still be read there. Before showing and after the callbacks both are empty
    // and the result is null.
    const auto& controller = controller_ ? controller_ : dismissing_;
    if (!controller)
        return nullptr;
    const auto fields = controller->textFields();
    return index >= 0 && index < qsizetype(fields.size()) ? fields[size_t(index)] : nullptr;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() {
    // Returned as a copy, so a caller can close alerts while walking through it.
    return shownAlerts();
}

namespace {
// The screen an alert view goes over in the window: its root's topmost presented one.
ViewController* topmostScreen(Window* window) {
    ViewController* presenter = window ? window->rootViewController().get() : nullptr;
    while (presenter && presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    return presenter;
}
} // namespace

void AlertView::followKeyWindow() {
    // One observer for the process, kept as long as it runs (as the list of shown alerts).
    static const auto* observer =
        new fnd::ObserverToken(fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kWindowDidBecomeKeyNotification), nullptr, fnd::DispatchQueue::main(),
            [](const fnd::Notification&) {
                // A window becomes key before it shows (makeKeyAndVisible), and the menu layer's window
                // only for a moment: the alerts move on a later turn, to the key window then.
                fnd::DispatchQueue::main()->async([] {
                    Window* key = Application::sharedApplication().keyWindow();
                    if (!key || !key->isVisibleWindow())
                        return;
                    // Walks a copy: it keeps each alert alive and the loop valid if moving one
                    // changes the list.
                    for (const auto& alert : std::vector<std::shared_ptr<AlertView>>(shownAlerts()))
                        alert->moveOverWindow(*key);
                });
            }));
    (void)observer;
}

void AlertView::moveOverWindow(Window& window) {
    // Nothing to move if the alert has ended, has no view yet or is already in that window.
    if (!controller_ || !controller_->isViewLoaded() || controller_->view()->window() == &window)
        return;
    ViewController* presenter = topmostScreen(&window);
    if (!presenter || presenter == controller_.get())
        return;
    // Local references hold the alert and its controller through the dismissal, which releases the
    // old presenter's hold.
    const auto keep = shared_from_this();
    const auto alert = controller_;
    // Dismissed without a completion and without finish(), so no callback fires and the alert
    // stays listed as shown. It must leave its old presenter before the new one can take it.
    alert->dismissViewControllerAnimated(false);
    presenter->presentViewController(alert, false);
    if (!alert->presentingViewController())
        qWarning() << "AlertView: could not move the alert over the key window";
}

void AlertView::show() {
    // A second call while shown does nothing. finish() clears the controller, so the same alert
    // can be shown again afterwards.
    if (controller_)
        return;
    followKeyWindow();
    Window* window = Application::sharedApplication().keyWindow();
    ViewController* presenter = topmostScreen(window);
    if (!presenter) {
        qWarning() << "AlertView: no key window to show the alert in";
        return;
    }
    controller_ = AlertController::alertControllerWithTitle(title_, message_, AlertControllerStyle::Alert);
    if (style_ == AlertViewStyle::PlainTextInput || style_ == AlertViewStyle::LoginAndPasswordInput)
        controller_->addTextFieldWithConfigurationHandler();
    // For login and password this adds a second field, so index 0 is the plain one and index 1 the
    // hidden one.
    if (style_ == AlertViewStyle::SecureTextInput || style_ == AlertViewStyle::LoginAndPasswordInput)
        controller_->addTextFieldWithConfigurationHandler(
            [](TextField& field) { field.setSecureTextEntry(true); });
    // The alert owns the controller, which owns the actions; a weak pointer in their handlers
    // avoids a cycle.
    std::weak_ptr<AlertView> weak = weak_from_this();
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        const auto style = i == cancelIndex_ ? AlertActionStyle::Cancel : AlertActionStyle::Default;
        controller_->addAction(AlertAction::actionWithTitle(titles_[i], style, [weak, i](AlertAction&) {
            if (auto self = weak.lock())
                self->finish(i, true);
        }));
    }
    // From here the list holds a reference, so the alert stays up even if the caller drops its
    // own.
    shownAlerts().push_back(shared_from_this());
    presenter->presentViewController(controller_, false);
    // The presentation was refused: undo the listing and the controller, so the alert counts as
    // not shown and a later show() can try again.
    if (!controller_->presentingViewController()) {
        std::erase(shownAlerts(), shared_from_this());
        controller_.reset();
    }
}

// Closes the alert from code: only the did-dismiss callback follows, not the clicked one. The
// index is passed on unchecked, and the second argument has no effect.
void AlertView::dismissWithClickedButtonIndex(qsizetype index, bool) {
    if (!controller_)
        return;
    controller_->dismissViewControllerAnimated(false);
    finish(index, false);
}

void AlertView::finish(qsizetype index, bool clicked) {
    // Removing the alert from the list may drop its last outside reference; this one keeps it
    // valid until the callbacks are done.
    auto self = shared_from_this();
    // Ends a second call, so the callbacks run once per showing.
    if (!controller_)
        return;
    // A tap: the controller is already dismissed; in code: dismissed by the caller. Its fields stay
    // readable through the callbacks.
    dismissing_ = std::move(controller_);
    controller_.reset();
    // The alert is unlisted and its controller cleared before any callback, so a callback sees it
    // as closed and may call show() again.
    std::erase(shownAlerts(), self);
    if (clicked && clickedButtonAtIndex)
        clickedButtonAtIndex(*this, index);
    if (didDismissWithButtonIndex)
        didDismissWithButtonIndex(*this, index);
    // Releases the old controller and its fields; pointers from textFieldAtIndex must not be kept
    // beyond the callbacks.
    dismissing_.reset();
}

} // namespace ui
