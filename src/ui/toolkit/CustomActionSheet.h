// The application's own action sheet: an optional title over a table of actions grouped in labelled
// sections. Shown in a view it is a bottom sheet that slides up over a dimmed background and ends in
// a Cancel button; shown from a bar item, a view, a rectangle or a table row it sits in a popover
// without Cancel button, and a tap outside the popover cancels. One process-wide event delegate is
// told when a sheet is about to show in a view and when any sheet is about to go.
//
// Sections are keyed "0", "1", ...; a new sheet has section "0" with an empty label, which shows no
// header. Cancel-style actions are never rows: they run, in the order added, when the sheet is
// cancelled. A chosen action's handler runs exactly once: after the sheet has gone when the action
// both animates its dismissal and handles after it, else at once while the sheet starts leaving.
// Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/Popovers.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class CustomActionSheet;
class PopoverControllerDelegate;
class QVariantAnimation;
class DynamicTypeButton;
class PaddedLabel;

class ActionSheetEventDelegate {
public:
    virtual ~ActionSheetEventDelegate() = default;
    virtual void willShowActionSheet(CustomActionSheet& sheet) = 0;
    virtual void willHideActionSheet(CustomActionSheet& sheet) = 0;
};

// The popover of an anchored sheet: never any passthrough views.
class ActionPopOverController : public RotatablePopoverController {
public:
    using RotatablePopoverController::RotatablePopoverController;
    void setPassthroughViews(const std::vector<ui::View*>& /*views*/) override {}
    // Run with true after the user has closed the popover.
    std::function<void(bool)> animationCompletion;
};

namespace ActionSheetColors {
// 200/255, 199/255, 204/255.
QColor ActionSheetSeparatorColor();
} // namespace ActionSheetColors

class CustomActionSheet : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::PopoverControllerDelegate {
public:
    using Action = CustomActionSheetAction;
    using ActionPtr = std::shared_ptr<CustomActionSheetAction>;

    CustomActionSheet();
    ~CustomActionSheet() override;

    static std::shared_ptr<CustomActionSheet> alertControllerWithTitle(const QString& title,
                                                                       const QString& message);
    static void setGlobalActionSheetEventDelegate(std::shared_ptr<ActionSheetEventDelegate> delegate);
    static std::shared_ptr<ActionSheetEventDelegate> globalActionSheetEventDelegate();

    // One-action delete confirmations: in the view on a phone or without anchor, else in a popover.
    static std::shared_ptr<CustomActionSheet>
    showDeleteActionSheetFromButton(const QString& title, ui::BarButtonItem* button, ui::View& inView,
                                    const QString& deleteTitle, std::function<void()> deleteBlock);
    static std::shared_ptr<CustomActionSheet>
    showDeleteActionSheetCenterView(const QString& title, ui::View* centerView, ui::View& inView,
                                    const QString& deleteTitle, unsigned arrowDirections,
                                    std::function<void()> deleteBlock);
    static std::shared_ptr<CustomActionSheet>
    showDeleteActionSheetFromIndexPath(const QString& title, const std::optional<ui::IndexPath>& indexPath,
                                       ui::TableView& tableView, const QString& deleteTitle,
                                       unsigned arrowDirections, ui::View* containerView,
                                       std::function<void()> deleteBlock);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString message() const { return message_; }
    void setMessage(const QString& message) { message_ = message; }
    QColor defaultActionColor, destructiveActionColor, cancelActionColor, disabledActionColor;
    std::weak_ptr<ui::ViewController> viewController;

    // --- building
    qsizetype addSectionWithLabelText(const QString& label);
    void setDefaultSectionLabelText(const QString& label);
    void addNewSection(const QString& key, const QString& label);
    void addAction(const ActionPtr& action);
    void addCancelAction();
    ActionPtr customActionForIndexPath(const ui::IndexPath& indexPath) const;
    QColor colorForCustomAction(const Action& action) const;
    static QString sectionKeyForCustomAction(const Action& action);
    QStringList sectionKeys() const { return sectionKeys_; }
    QString sectionLabel(const QString& key) const { return sectionLabels_.value(key); }
    const std::vector<ActionPtr>& cancelCustomActions() const { return cancelActions_; }

    // --- showing
    void showInView(ui::View& view);
    void showFromBarButtonItem(ui::BarButtonItem& item, bool animated);
    void showFromCenterOfView(ui::View& view, unsigned arrowDirections, bool animated);
    void showFromRect(const QRectF& rect, ui::View& view, unsigned arrowDirections, bool animated);
    void showFromIndexPath(const ui::IndexPath& indexPath, ui::TableView& tableView, unsigned arrowDirections,
                           bool animated);
    // Over a screen: on the tablet idiom in a popover from the anchor (its bar item, else its table
    // row, else its view and rectangle), else - on the phone, or without an anchor - at the bottom
    // of the screen's navigation controller's view (the screen's own view when it has none).
    void showOver(ui::ViewController& presenter, const ::PopoverControllerDelegate* anchor);

    // --- removing
    void cancelActionSheet();
    void removeActionSheetWithAction(const ActionPtr& action);

    // --- parts (made on first use)
    ui::View* content();
    PaddedLabel* titleLabel() const { return titleLabel_.get(); }
    ui::TableView* tableView();
    DynamicTypeButton* cancelButton();
    bool hasCancelButton() const { return cancel_ != nullptr; }
    std::shared_ptr<ActionPopOverController> popoverController() const { return popover_; }
    ui::View* hostingView() const { return hostingView_.data(); }
    ui::View* firstResponder() const { return firstResponder_.data(); }
    void setFirstResponder(ui::View* view) { firstResponder_ = view; }

    double titleHeightForWidth(double width) const;
    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;
    void scaleDynamicType();
    void keyboardWillShow();

    // --- table
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    QString titleForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // --- popover
    bool popoverControllerShouldDismissPopover(ui::PopoverController& popover) override;
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

private:
    std::shared_ptr<CustomActionSheet> self();
    std::shared_ptr<ActionPopOverController> actionPopOverController();
    void prepareForShow();
    void runCancelHandlers();
    void slide(double duration, bool in, std::function<void()> completion);
    double tableHeight();
    QRectF layoutArea() const;

    QString title_;
    QString message_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<PaddedLabel> titleLabel_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<DynamicTypeButton> cancel_;
    QStringList sectionKeys_;
    QMap<QString, QString> sectionLabels_;
    QMap<QString, std::vector<ActionPtr>> sectionData_;
    std::vector<ActionPtr> cancelActions_;
    QPointer<ui::View> firstResponder_;
    QPointer<ui::View> hostingView_;
    std::shared_ptr<ActionPopOverController> popover_;
    std::weak_ptr<ui::ViewController> viewControllerForPopover_;
    QPointer<QVariantAnimation> slideAnimation_;
    bool keyboardObserved_ = false;
};
