// The compose screen's priority, classification marking and rights-management template.
#include "activesync/setup/RightsManagementTemplatesRequest.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "logging/TvnLog.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/WeakAction.h"
#include "store/RightsManagementTemplate.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/EmailClassificationsViewController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/security/RightsTemplateChooserViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

ui::Button* NewMessageViewController::priorityButton() {
    // The button is built on first use and kept for later calls. Its tap handler dereferences
    // priorityButton_ only when it runs, and by then the member has been set.
    if (!priorityButton_) {
        priorityButton_ =
            ButtonUtils::priorityButtonWithTarget(ui::weakAction(this, [](NewMessageViewController& screen) {
                screen.onMailPriorityButtonTapped(*screen.priorityButton_);
            }));
        ButtonUtils::sizeForTouchGuidelines(*priorityButton_);
        priorityButton_->setObjectName(u"priorityButtonIdentifier"_s);
        priorityButton_->setAccessibilityLabel(fnd::localized(u"Priority"_s));
    }
    return priorityButton_.get();
}

ui::Button* NewMessageViewController::irmButton() {
    if (!irmButton_) {
        irmButton_ = ButtonUtils::irmButtonWithTarget(ui::weakAction(
            this, [](NewMessageViewController& screen) { screen.onIRMButtonPressed(*screen.irmButton_); }));
        ButtonUtils::sizeForTouchGuidelines(*irmButton_);
        irmButton_->setObjectName(u"irmButtonIdentifier"_s);
        irmButton_->setAccessibilityLabel(fnd::localized(u"Rights Management"_s));
    }
    return irmButton_.get();
}

// The toolbar needs the policy, a message that supports export, and no calendar forwarding. A
// message with meeting requests is refused only while it is being forwarded: with
// ComposeType::Forward the inner pair is true and the negation gives false, while a reply to the
// same message passes this test. A kCalendarForwardResponseType message is refused whatever the
// compose type.
bool NewMessageViewController::shouldShowIRMToolbar() const {
    return compose::holds(services_.policies.rightsManagement) && message_ &&
           message_->messageSupportsExport() &&
           !(!EmailMeetingRequestItem::meetingRequestsOfMessage(*message_).empty() &&
             messageType_ == ComposeType::Forward) &&
           message_->meetingResponseTypeValue() != kCalendarForwardResponseType;
}

// ---- Priority ----

void NewMessageViewController::setOutgoingMailPriority(unsigned priority) {
    // Going through priorityButton() instead of the member lets viewDidLoad() set the starting
    // priority before anything else has asked for the button.
    ButtonUtils::setButtonImageForMailPriority(*priorityButton(), priority);
    mailPriority_ = priority;
}

void NewMessageViewController::onMailPriorityButtonTapped(ui::Button& button) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak_from_this();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The numbers are what mailPriority_ stores, so they must agree with the 1 (Normal) that
    // viewDidLoad() falls back to when a message has no importance.
    const std::pair<const char16_t*, unsigned> choices[] = {{u"High", 2}, {u"Normal", 1}, {u"Low", 0}};
    for (const auto& [title, value] : choices) {
        // Each action captures its own copy by value, because the choices array is gone by the
        // time the user taps.
        const unsigned priority = value;
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(QString::fromUtf16(title)), CustomActionSheetAction::StyleDefault,
            [weak, priority](CustomActionSheetAction&) {
                // The sheet's actions hold the screen weakly, so an open sheet does not keep a
                // closed screen alive; a late tap then does nothing.
                if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                    self->setOutgoingMailPriority(priority);
            }));
    }
    ui::NavigationController* navigation = navigationController();
    // In popover mode the sheet is anchored to the button, with its arrow direction mirrored for
    // right-to-left layouts. Otherwise it covers the navigation controller's view, or this
    // screen's own view when there is no navigation controller.
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation))
        sheet->showFromCenterOfView(button,
                                    DeviceRTLSupport::layoutDirectionNeedRTL()
                                        ? ui::PopoverArrowDirectionLeft
                                        : ui::PopoverArrowDirectionRight,
                                    true);
    else
        sheet->showInView(navigation ? *navigation->view() : *view());
}

// ---- Classification ----

void NewMessageViewController::setEmailClassification(
    const std::optional<EmailClassification>& classification) {
    // The value is stored even when there is no classification row to show it. An empty optional
    // clears both the marking and the row's detail text.
    emailClassification_ = classification;
    if (Value1RowView* row = classificationView())
        row->setDetailText(classification ? classification->name : QString());
}

// Finds the message whose marking sets the lowest choice in the classification chooser. A draft or
// outbox item points back to the mail it answers or forwards, so that original is looked up by id
// within the message's account. Any other message is its own source. A null result means there is
// no minimum, for example for a draft with an empty original id.
std::shared_ptr<MessageItem> NewMessageViewController::minimumClassificationSourceMessage() const {
    if (!message_)
        return nullptr;
    const auto account = message_->exchangeAccount();
    const QString accountId = account ? account->accountId() : QString();
    if (message_->isInDraftsFolder()) {
        const QString original = message_->draftOriginalMessageId();
        return original.isEmpty() ? nullptr : MessageItem::findItemWithItemId(original, accountId, context_);
    }
    if (message_->isInOutboxFolder()) {
        const auto outbox = message_->inverseOutboxItem();
        const QString original = outbox ? outbox->replyOrForwardItemId() : QString();
        return original.isEmpty() ? nullptr : MessageItem::findItemWithItemId(original, accountId, context_);
    }
    return message_;
}

void NewMessageViewController::onClassificationViewPressed() {
    const auto source = minimumClassificationSourceMessage();
    EmailClassificationsManager* markings = services_.classifications;
    if (!markings) {
        TVN_LOG(TVNLOG_INFO, u"No classification markings in this build");
        return;
    }
    // The minimum stays empty when there is no source message, and the chooser is then given no
    // lower limit.
    const std::optional<EmailClassification> minimum =
        source ? markings->classificationForHeader(source->emailClassification()) : std::nullopt;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto chooser = std::make_shared<EmailClassificationsViewController>(
        markings->emailClassifications(), emailClassification_, minimum,
        [weak](const std::optional<EmailClassification>& chosen) {
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                self->setEmailClassification(chosen);
        });
    // Editing ends before the push, so the keyboard does not stay up over the chooser.
    view()->endEditing(true);
    if (auto* navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

// ---- Rights-management template ----

void NewMessageViewController::setIrmIndicatorViewAndToolbarImageWithMessage(const QString& templateName) {
    ButtonUtils::setButtonImageForIRMLocked(*irmButton(), !templateName.isEmpty());
    irmIndicatorView()->setMessageLabelText(templateName);
}

void NewMessageViewController::onIRMButtonPressed(ui::Button& button) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // While no template has been chosen, the chooser receives the id "0" as its current selection
    // instead of an empty string.
    auto chooser = std::make_shared<RightsTemplateChooserViewController>(
        rightsManagementTemplateID_.isEmpty() ? u"0"_s : rightsManagementTemplateID_,
        message_ ? message_->exchangeAccount() : nullptr,
        std::make_shared<SettingsRightsManagementTemplatesRequester>(), [weak](const QString& templateId) {
            auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
            if (!self)
                return;
            // The screen holds its popover (the chooser holding it would keep both alive).
            if (const auto popover = std::move(self->rightsTemplateChooserPopover_))
                popover->dismissPopoverAnimated(true);
            // The id is kept even if the lookup below finds no template. In that case the name is
            // empty, so the button and indicator show the unlocked state.
            self->rightsManagementTemplateID_ = templateId;
            const auto found = RightsManagementTemplate::findRightsManagementTemplateWithTemplateID(
                templateId, self->context_, self->message_ ? self->message_->exchangeAccount() : nullptr);
            self->setIrmIndicatorViewAndToolbarImageWithMessage(found ? found->templateName() : QString());
            self->view()->setNeedsLayout();
        });
    // On a phone the chooser is pushed and rightsTemplateChooserPopover_ stays null, which is why
    // the callback above tests it before dismissing.
    if (DeviceUtils::iPhone()) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(chooser, true);
        return;
    }
    auto navigation = std::make_shared<AppNavigationController>(chooser, true);
    rightsTemplateChooserPopover_ = std::make_shared<ui::PopoverController>(navigation);
    // shared_from_this() yields the base view controller, so it is cast down to this class first;
    // only from there can it be converted to the delegate interface.
    rightsTemplateChooserPopover_->setDelegate(std::static_pointer_cast<ui::PopoverControllerDelegate>(
        std::static_pointer_cast<NewMessageViewController>(shared_from_this())));
    rightsTemplateChooserPopover_->presentPopoverFromRect(button.bounds(), button,
                                                          ui::PopoverArrowDirectionUp, true);
}

// Releases the popover when it closes by itself. After a choice, the callback has already moved
// the pointer out of the member, so the comparison fails and nothing is released twice.
void NewMessageViewController::popoverControllerDidDismissPopover(ui::PopoverController& popover) {
    if (rightsTemplateChooserPopover_.get() == &popover)
        rightsTemplateChooserPopover_.reset();
}
