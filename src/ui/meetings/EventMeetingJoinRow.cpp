/*
 * Builds a table row of three stacked buttons and keeps two of them, join and dial-in, in step
 * with an EventMeetingJoin. configureForItem queues a parse whose findings reach the buttons
 * through join_'s onChange and updateButtons. The cell is made on the first request, so results
 * may arrive before there are buttons; cell() therefore applies the current state once it has
 * built them. Rows have to come from create, as the constructor alone leaves join_ null.
 */
#include "ui/meetings/EventMeetingJoinRow.h"

#include "calendar/CalendarItem.h"
#include "calendar/ParlaneUrlParser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/NavigationController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/RTLSupport.h"

using namespace Qt::StringLiterals;

EventDetailsViewFastJoinCell::EventDetailsViewFastJoinCell(std::shared_ptr<StackedButton> join,
                                                           std::shared_ptr<StackedButton> dialIn,
                                                           std::shared_ptr<StackedButton> runningLate)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, u"EventDetailsViewFastJoinCell"_s)
    , join_(std::move(join))
    , dialIn_(std::move(dialIn))
    , runningLate_(std::move(runningLate)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The loop reads the members because the constructor's parameters have been moved from and are
    // null by now.
    for (const auto& button : {join_, dialIn_, runningLate_})
        contentView()->addSubview(button);
}

void EventDetailsViewFastJoinCell::layoutSubviews() {
    // The base class lays out first, so the content view's bounds read below are the current ones.
    ui::TableViewCell::layoutSubviews();
    // Three equal columns across the row.
    const QRectF bounds = contentView()->bounds();
    const double width = bounds.width() / 3;
    const std::shared_ptr<StackedButton> order[] = {join_, dialIn_, runningLate_};
    for (int i = 0; i < 3; ++i) {
        // In a content view of 390 by 70 each button is 130 wide, at x 0, 130 and 260, and 62 high
        // from y 4, which leaves 4 points free above and below.
        order[i]->setFrame(QRectF(i * width, 4, width, bounds.height() - 8));
        // Each layout sets the frames afresh, so the right-to-left adjustment follows every time,
        // after the frame it applies to.
        if (DeviceRTLSupport::layoutDirectionNeedRTL())
            ViewRTLSupport::makeRTL(*order[i]);
    }
}

std::shared_ptr<EventMeetingJoinRow> EventMeetingJoinRow::create(Options options) {
    auto row = std::make_shared<EventMeetingJoinRow>(std::move(options));
    row->join_ = EventMeetingJoin::create(row->options_.join);
    std::weak_ptr<EventMeetingJoinRow> weak = row;
    // The row owns join_, and join_ owns this callback, so it holds the row weakly to avoid a
    // cycle that would keep both alive.
    row->join_->onChange = [weak] {
        if (auto self = weak.lock())
            self->updateButtons();
    };
    return row;
}

EventMeetingJoinRow::EventMeetingJoinRow(Options options)
    : options_(std::move(options))
    , meetingParserOperationQueue_(u"EventMeetingParser"_s) {}

void EventMeetingJoinRow::styleFastButton(StackedButton& button) {
    // Each button has only a third of the row, so a long title shrinks to fit its width.
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.setBackgroundColor(Qt::white);
    button.setTypeCategory(QString::fromUtf16(DynamicTypeCaption2));
    button.setFont(FontDynamicType::scaledPointSizeForTypeCategory(FontUtils::helveticaNeueMediumCaption2(),
                                                                   QString::fromUtf16(DynamicTypeCaption2)));
    button.setTitleColor(ColorUtils::eventDetailsFastJoinButtonTextColorNormal(), ui::ControlStateNormal);
    // This colour shows while updateButtons has the join or dial-in button disabled, for example
    // before a parse has found anything.
    button.setTitleColor(ColorUtils::eventDetailsFastJoinButtonTextColorDisabled(), ui::ControlStateDisabled);
    button.setTitleColor(QColor(0x53, 0x2C, 0x75), ui::ControlStateHighlighted);
}

// Returns the same cell on every call. The three buttons are created together on the first one,
// which is why updateButtons needs to test only joinButton_.
std::shared_ptr<ui::TableViewCell> EventMeetingJoinRow::cell() {
    if (!cell_) {
        std::weak_ptr<EventMeetingJoinRow> weak = weak_from_this();
        const auto make = [&](ButtonUtils::IconButtonKind kind, const char16_t* identifier,
                              std::function<void(EventMeetingJoinRow&)> action) {
            auto button = std::make_shared<StackedButton>();
            // The click handler outlives this call, so it copies the action and holds the row
            // weakly. The row owns the button, and a strong pointer back would keep both from
            // being freed.
            ButtonUtils::configureIconButton(*button, kind, [weak, action] {
                if (auto self = weak.lock())
                    action(*self);
            });
            styleFastButton(*button);
            button->setAccessibilityIdentifier(QString::fromUtf16(identifier));
            return button;
        };
        joinButton_ = make(ButtonUtils::IconButtonKind::Meeting, kJoinMeetingButtonIdentifier,
                           [](EventMeetingJoinRow& row) { row.joinTheMeeting(); });
        dialInButton_ = make(ButtonUtils::IconButtonKind::Call, kCallButtonIdentifier,
                             [](EventMeetingJoinRow& row) { row.dialIntoMeeting(); });
        runningLateButton_ = make(ButtonUtils::IconButtonKind::Late, kRunningLateButtonIdentifier,
                                  [](EventMeetingJoinRow& row) {
                                      // The hook is optional; without one a tap on Running Late
                                      // does nothing. It is read at the time of the tap, from the
                                      // row's own options.
                                      if (row.options_.runningLate)
                                          row.options_.runningLate();
                                  });
        cell_ =
            std::make_shared<EventDetailsViewFastJoinCell>(joinButton_, dialInButton_, runningLateButton_);
        // Catches up with results that came before the buttons existed, which updateButtons had to
        // skip then.
        updateButtons();
    }
    return cell_;
}

void EventMeetingJoinRow::configureForItem(const CalendarItem& item) {
    // With telephony the parse looks for both the join link and the dial-in details; without it,
    // for the join link alone.
    const quint32 options = options_.join.hasTelephony ? MeetingParserOperation::kOptionJoinLink |
                                                             MeetingParserOperation::kOptionDialIn
                                                       : MeetingParserOperation::kOptionJoinLink;
    meetingParserOperationQueue_.addOperation(std::make_shared<MeetingParserOperation>(item, options, join_));
}

void EventMeetingJoinRow::cancel() {
    join_->cancelLookup();
}

void EventMeetingJoinRow::updateButtons() {
    // Before the first cell() there is nothing to update. The state is not lost, as it stays in
    // join_ and is read again when the buttons are made.
    if (!joinButton_)
        return;
    const auto& parser = join_->meetingUrlParser();
    joinButton_->setEnabled(join_->canJoin());
    // The cast also fails for a null parser, so an event without a link gets image type 0, the
    // same as a link of another service.
    ButtonUtils::setButtonImageForMeetingType(*joinButton_,
                                              std::dynamic_pointer_cast<ParlaneUrlParser>(parser) ? 1 : 0);
    dialInButton_->setEnabled(join_->canDialIn());
}

void EventMeetingJoinRow::joinTheMeeting() {
    // A true result means there is nothing left to do; false leads to the alert, so the tap does
    // not pass without a response.
    if (join_->join())
        return;
    AlertViewUtils::showAlertViewWithTitleMessage(
        fnd::localized(u"Cannot Join Meeting"),
        fnd::localized(u"Please install an app from the App Store, such as Parlane, to join this meeting."));
}

void EventMeetingJoinRow::dialIntoMeeting() {
    const auto& parser = join_->phoneNumberParser();
    // Covers a call made while no numbers are known, since this method can also be called without
    // the button.
    if (!parser || !join_->canDialIn())
        return;
    if (join_->singleDialUrl()) {
        join_->dialSingleNumber();
        return;
    }
    // The screen is needed only for the sheet, so a single number is dialled above even when the
    // screen is gone.
    auto screen = options_.screen.lock();
    if (!screen)
        return;
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->setTitle(fnd::localized(u"Select a phone number"));
    parser->enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString& label, bool&) {
        // Each locale opens its own section, and the index returned here is given to the actions
        // made for its numbers.
        const qsizetype section = sheet->addSectionWithLabelText(label);
        parser->enumeratePhoneNumbersInLocale(key, [&](const GenericPhoneNumber& number, bool&) {
            const std::optional<fnd::Url> dial = EventMeetingJoin::checkedDialUrl(number);
            // A number that yields no checked URL is left out of the sheet, and the enumeration
            // goes on with the next one.
            if (!dial)
                return;
            // The URL is captured by value because the tap comes after this callback has returned.
            auto action = CustomActionSheetAction::actionWithTitle(
                number.label, CustomActionSheetAction::StyleDefault,
                [dial](CustomActionSheetAction&) { fnd::UrlOpener::openUrl(*dial); });
            action->section = int(section);
            sheet->addAction(action);
        });
    });
    sheet->addCancelAction();
    // A null result, from no navigation controller or one of another type, rules out the popover
    // and makes the screen's own view the place for the sheet.
    auto* navigation = dynamic_cast<AppNavigationController*>(screen->navigationController());
    // The popover points at the dial-in button, so it is used only while that button is in a
    // window. A cell scrolled out of the table may not be, and then the sheet shows in the view.
    if (navigation && navigation->actionSheetsInPopover() && dialInButton_->window())
        sheet->showFromCenterOfView(*dialInButton_,
                                    ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight, true);
    else
        sheet->showInView(navigation ? *navigation->view() : *screen->view());
}
