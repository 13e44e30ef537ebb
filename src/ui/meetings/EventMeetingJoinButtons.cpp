#include "ui/meetings/EventMeetingJoinButtons.h"

#include "calendar/CalendarItem.h"
#include "calendar/ParlaneUrlParser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/NavigationController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/CustomActionSheet.h"

using namespace Qt::StringLiterals;

std::shared_ptr<EventMeetingJoinButtons> EventMeetingJoinButtons::create(Options options) {
    auto buttons = std::make_shared<EventMeetingJoinButtons>(std::move(options));
    buttons->join_ = EventMeetingJoin::create(buttons->options_.join);
    std::weak_ptr<EventMeetingJoinButtons> weak = buttons;
    buttons->join_->onChange = [weak] {
        if (auto self = weak.lock())
            self->updateButtons();
    };
    return buttons;
}

EventMeetingJoinButtons::EventMeetingJoinButtons(Options options)
    : options_(std::move(options))
    , meetingParserOperationQueue_(u"EventMeetingParser"_s) {}

void EventMeetingJoinButtons::attachButtons(const std::shared_ptr<ui::Button>& join,
                                            const std::shared_ptr<ui::Button>& dialIn) {
    joinButton_ = join;
    dialInButton_ = dialIn;
    std::weak_ptr<EventMeetingJoinButtons> weak = weak_from_this();
    if (join)
        join->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->joinTheMeeting();
        });
    if (dialIn)
        dialIn->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->dialIntoMeeting();
        });
    updateButtons();
}

void EventMeetingJoinButtons::configureForItem(const CalendarItem& item) {
    const quint32 options = options_.join.hasTelephony ? MeetingParserOperation::kOptionJoinLink |
                                                             MeetingParserOperation::kOptionDialIn
                                                       : MeetingParserOperation::kOptionJoinLink;
    meetingParserOperationQueue_.addOperation(std::make_shared<MeetingParserOperation>(item, options, join_));
}

void EventMeetingJoinButtons::cancel() {
    join_->cancelLookup();
}

void EventMeetingJoinButtons::updateButtons() {
    if (const auto join = joinButton_.lock()) {
        join->setEnabled(join_->canJoin());
        ButtonUtils::setButtonImageForMeetingType(
            *join, std::dynamic_pointer_cast<ParlaneUrlParser>(join_->meetingUrlParser()) ? 1 : 0);
    }
    if (const auto dialIn = dialInButton_.lock())
        dialIn->setEnabled(join_->canDialIn());
}

void EventMeetingJoinButtons::joinTheMeeting() {
    if (join_->join())
        return;
    AlertViewUtils::showAlertViewWithTitleMessage(
        fnd::localized(u"Cannot Join Meeting"),
        fnd::localized(u"Please install an app from the App Store, such as Parlane, to join this meeting."));
}

void EventMeetingJoinButtons::dialIntoMeeting() {
    const auto& parser = join_->phoneNumberParser();
    if (!parser || !join_->canDialIn())
        return;
    if (join_->singleDialUrl()) {
        join_->dialSingleNumber();
        return;
    }
    auto screen = options_.screen.lock();
    if (!screen)
        return;
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->setTitle(fnd::localized(u"Select a phone number"));
    parser->enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString& label, bool&) {
        const qsizetype section = sheet->addSectionWithLabelText(label);
        parser->enumeratePhoneNumbersInLocale(key, [&](const GenericPhoneNumber& number, bool&) {
            const std::optional<fnd::Url> dial = EventMeetingJoin::checkedDialUrl(number);
            if (!dial)
                return;
            auto action = CustomActionSheetAction::actionWithTitle(
                number.label, CustomActionSheetAction::StyleDefault,
                [dial](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(*dial); });
            action->section = int(section);
            sheet->addAction(action);
        });
    });
    sheet->addCancelAction();
    auto* navigation = dynamic_cast<AppNavigationController*>(screen->navigationController());
    const auto dialIn = dialInButton_.lock();
    if (navigation && navigation->actionSheetsInPopover() && dialIn && dialIn->window())
        sheet->showFromCenterOfView(*dialIn, ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight,
                                    true);
    else
        sheet->showInView(navigation ? *navigation->view() : *screen->view());
}
