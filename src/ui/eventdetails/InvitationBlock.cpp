#include "ui/eventdetails/InvitationBlock.h"

#include "calendar/CalendarUtils.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/ICalendar.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/RecurrenceProcessor.h"
#include "calendar/TimeZoneProcessor.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/Popovers.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StatusViews.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"
#include "util/DateCategory.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace InvitationRows {

std::vector<Row> rows(const Shape& shape) {
    if (shape.meetingState == 0)
        return {};
    std::vector<Row> result{Row::Time};
    if (shape.hasLocation)
        result.push_back(Row::Location);
    const bool answerable = shape.meetingState == 5 || shape.hasEventToDelete;
    if (shape.folderSupportsResponse && answerable && !shape.selfOrganized && !shape.delegated)
        result.push_back(shape.meetingState == 4 ? Row::RemoveFromCalendar : Row::Response);
    return result;
}

QString prefixForMeetingState(quint32 meetingState) {
    static const char16_t* const words[] = {u"Accepted", u"Declined", u"Tentatively Accepted", u"Canceled"};
    return fnd::localized(meetingState >= 1 && meetingState <= 4 ? QString::fromUtf16(words[meetingState - 1])
                                                                 : u"Meeting"_s);
}

bool supportCalendarResponseForFolderType(std::optional<qint32> folderType) {
    return folderType == FolderTypeUserCreatedGeneric || folderType == FolderTypeInbox ||
           folderType == FolderTypeUserCreatedMail;
}

bool mayRemoveCancelledEvent(const QString& senderAddress, const QString& organizerAddress) {
    return !senderAddress.isEmpty() && senderAddress.compare(organizerAddress, Qt::CaseInsensitive) == 0;
}

fnd::Date shownDay(fnd::Date start, fnd::Date end, std::optional<fnd::Date> conflictStart, bool allDay,
                   const std::optional<fnd::TimeZone>& allDayZone) {
    const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    if (conflictStart && calendar.startOfDay(start) != calendar.startOfDay(end))
        start = *conflictStart;
    if (allDay && allDayZone)
        start = DateCategory::transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
                    start, allDayZone,
                    fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day)
                    .value_or(start);
    return calendar.startOfDay(start);
}

DayTitle dayTitleForDate(fnd::Date day, bool weekNumbers) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale::current());
    formatter.setDateFormat(
        fnd::DateFormatter::dateFormatFromTemplate(u"EEE, MMM d"_s, fnd::Locale::current()));
    DayTitle title{formatter.stringFromDate(day), QString()};
    if (weekNumbers) {
        const int week = DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(
            day, fnd::Locale::current(), &CalendarSharedCalendar::sharedCalendar());
        title.week = calendarDigits(fnd::format(fnd::localized(u"WeekNumber"_s), qint64(week)));
    }
    return title;
}

} // namespace InvitationRows

namespace {

constexpr double kInvitationGap = 8;
constexpr double kAnswerButtonSize = 44;

std::shared_ptr<EmailMeetingRequestItem> requestOf(const MessageItem& message) {
    const auto requests = EmailMeetingRequestItem::meetingRequestsOfMessage(message);
    return requests.empty() ? nullptr : requests.front();
}

double invitationLabelHeight(const ui::Label& label, double width) {
    return label.text().isEmpty() && label.attributedText().length() == 0
               ? 0
               : label.sizeThatFits(QSizeF(width, std::numeric_limits<double>::max())).height();
}

// The mark beside a row: its centre 8 + half its width from the leading edge, on the middle of the
// row's first line.
void placeRowMark(ui::ImageView& mark, const ui::Label& firstLine, double top) {
    const QSizeF size = mark.image().size();
    const double lineHeight = firstLine.font().lineHeight();
    mark.setFrame(QRectF(8, top + lineHeight / 2 - size.height() / 2, size.width(), size.height()));
}

// Watches the availability popover for its dismissal.
struct PopoverDismissal : ui::PopoverControllerDelegate {
    std::function<void()> dismissed;
    void popoverControllerDidDismissPopover(ui::PopoverController&) override {
        if (dismissed)
            dismissed();
    }
};

} // namespace

InvitationBlock::InvitationBlock(const MessageItemPtr& message, Services services, MessageDeleter deleter)
    : message_(message)
    , services_(std::move(services.responses))
    , calendar_(std::move(services.calendar))
    , details_(std::move(services.details))
    , deleter_(std::move(deleter)) {
    setAccessibilityIdentifier(u"InvitationBlock"_s);
    if (!deleter_)
        deleter_ = [](ui::ViewController* presenter, const MessageItemPtr&) {
            if (auto* messageView = dynamic_cast<MessageViewController*>(presenter))
                messageView->deleteMessage();
        };
}

std::shared_ptr<InvitationBlock> InvitationBlock::create(const MessageItemPtr& message, Services services,
                                                         MessageDeleter deleter) {
    if (!message || message->meetingState() == 0 || !requestOf(*message))
        return nullptr;
    auto block = std::make_shared<InvitationBlock>(message, std::move(services), std::move(deleter));
    // Built once the block is shared: its actions and delegates hold it weakly.
    block->build();
    return block;
}

void InvitationBlock::build() {
    const auto request = requestOf(*message_);
    // The meeting of the mail lives in the block's own context (the mail read again there), never saved.
    scratch_ = calendar_->createContext();
    const auto mail =
        scratch_
            ? std::dynamic_pointer_cast<MessageItem>(scratch_->existingObjectWithID(message_->objectID()))
            : nullptr;
    item_ = request && mail ? CalendarItem::calendarItemFromMessageItemManagedObjectContext(*mail, scratch_)
                            : nullptr;
    const quint32 state = message_->meetingState();
    const bool selfOrganized = item_ && item_->isSelfOrganizedMeeting();
    setUpShownMeeting();
    if (state == 4 && request) {
        const auto account = message_->exchangeAccount();
        const auto sender = message_->from() ? message_->from() : message_->sender();
        CalendarItemPtr named;
        if (request->recurrenceId())
            named = CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(*request->recurrenceId(),
                                                                               request->uId(), account);
        if (!named)
            named = CalendarItem::findBaseOrNormalMeetingForUidAccount(request->uId(), account);
        const auto organizer = named ? named->organizer() : nullptr;
        const QString senderAddress = sender ? sender->emailAddress() : QString();
        if (named && InvitationRows::mayRemoveCancelledEvent(
                         senderAddress, organizer ? organizer->emailAddress() : QString())) {
            eventToDelete_ = named;
        } else if (named) {
            // The event stays: the banner says the cancellation was not applied.
            cancellationNotApplied_ = true;
            TVN_LOG(TVNLOG_WARNING,
                    u"The cancellation of the meeting with uid %@ was not applied: its sender <%@> is not "
                    u"the event's organiser <%@>, so the event stays in the calendar",
                    request->uId(), senderAddress, organizer ? organizer->emailAddress() : QString());
        }
    }
    rows_ = InvitationRows::rows(
        {state, request && !request->location().isEmpty(),
         InvitationRows::supportCalendarResponseForFolderType(message_->parentFolderType()),
         eventToDelete_ != nullptr, selfOrganized, request && request->isDelegatedRequest()});

    banner_ = std::make_shared<StatusIndicatorView>();
    banner_->setAccessibilityIdentifier(u"InvitationStatusBanner"_s);
    addSubview(banner_);

    // The time row: the state word, then the date part (for a series its recurrence and the time
    // line, "Starting" with its first day below); the calendar mark, or the private one.
    time_ = std::make_shared<ui::Label>();
    time_->setNumberOfLines(0);
    time_->setFont(FontUtils::helveticaNeueCaption1());
    time_->setTextColor(ColorUtils::appPrimaryBlackColor());
    time_->setAccessibilityIdentifier(u"InvitationTimeRow"_s);
    timeDetail_ = std::make_shared<ui::Label>();
    timeDetail_->setFont(FontUtils::helveticaNeueCaption1());
    timeDetail_->setTextColor(ColorUtils::appPrimaryBlackColor());
    timeDetail_->setAccessibilityIdentifier(u"InvitationTimeDetail"_s);
    if (item_ && request) {
        const auto start = item_->startDateConsideringAllDayEvent();
        const auto end = item_->endDateConsideringAllDayEvent();
        const bool allDay = item_->isAllDayEventValue();
        const auto recurrences = request->recurrences();
        const QString recurrence =
            recurrences.empty()
                ? QString()
                : MeetingRecurrenceFormatter::stringForMeetingRecurrence(*recurrences.front());
        QString datePart;
        if (!recurrence.isEmpty()) {
            datePart = recurrence + u'\n' + CalendarStrings::startAndEndTimeLabel(start, end, allDay);
            timeDetail_->setText(
                fnd::format(fnd::localized(u"Starting %@"_s),
                            CalendarStrings::recurringEventStartDateLabelText(start, end, allDay)));
        } else {
            datePart = CalendarStrings::eventStartDateLabelText(start, end, allDay);
            timeDetail_->setText(CalendarStrings::startAndEndTimeLabel(start, end, allDay));
        }
        ui::TextAttributes stateAttributes;
        stateAttributes.font = FontUtils::helveticaNeueCaption1();
        stateAttributes.foregroundColor = ColorUtils::weekNumberTextColor();
        ui::TextAttributes dateAttributes;
        dateAttributes.font = FontUtils::helveticaNeueCaption1();
        dateAttributes.foregroundColor = ColorUtils::appPrimaryBlackColor();
        time_->setAttributedText(
            AttributedStringUtils::attributedStringWithTitleText(InvitationRows::prefixForMeetingState(state),
                                                                 stateAttributes, datePart, dateAttributes)
                .value_or(ui::AttributedString()));
    }
    addSubview(time_);
    addSubview(timeDetail_);
    timeIcon_ = std::make_shared<ui::ImageView>();
    timeIcon_->setAccessibilityIdentifier(u"InvitationTimeMark"_s);
    ImageViewUtils::setCalendarImageWithPrivateStatus(*timeIcon_,
                                                      request && request->sensitivityValue() == 2);
    addSubview(timeIcon_);

    if (hasRow(InvitationRows::Row::Location)) {
        location_ = std::make_shared<ui::Button>();
        location_->titleLabel()->setFont(FontUtils::helveticaNeueCaption1());
        location_->titleLabel()->setNumberOfLines(0);
        location_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Leading);
        location_->setTitle(request->location());
        location_->setAccessibilityIdentifier(u"InvitationLocationRow"_s);
        locationHandler_ = TextCheckingActionHandler::handlerWithAddressText(
            request->location(),
            std::dynamic_pointer_cast<TextCheckingActionHandlerProtocol>(shared_from_this()), {});
        const bool hasActions = locationHandler_ && locationHandler_->hasLocationActions();
        location_->setTitleColor(hasActions ? ColorUtils::AppPrimaryActionColor()
                                            : ColorUtils::appPrimaryBlackColor());
        location_->addAction(ui::ControlEventTouchUpInside, ui::weakAction(this, [](InvitationBlock& self) {
                                 if (self.locationHandler_ && self.locationHandler_->hasLocationActions())
                                     self.locationHandler_->performSingleTapAction();
                             }));
        // A press of half a second takes the richer actions, only where the text has actions.
        if (hasActions) {
            auto* press = ui::LongPressGestureRecognizer::attach(
                *location_,
                ui::weakAction(this, [](InvitationBlock& self, ui::GestureRecognizer& recognizer) {
                    if (recognizer.state() == ui::GestureRecognizerState::Began)
                        self.onLocationLongPressed();
                }));
            press->setMinimumPressDuration(0.5);
        }
        addSubview(location_);
        locationIcon_ = std::make_shared<ui::ImageView>(
            ui::Image::imageNamed(hasActions ? u"ico_s_location_purple"_s : u"ico_s_location"_s));
        locationIcon_->setAccessibilityIdentifier(u"InvitationLocationMark"_s);
        addSubview(locationIcon_);
    }
    if (hasRow(InvitationRows::Row::Response)) {
        const auto answer = [this](qint64 status) {
            return ui::weakAction(this, [status](InvitationBlock& self) {
                ui::Button* button = status == 1   ? self.accept_.get()
                                     : status == 2 ? self.tentative_.get()
                                                   : self.decline_.get();
                self.respond(status, *button);
            });
        };
        accept_ = ButtonUtils::selectCheckButtonWithTarget(answer(1));
        tentative_ = ButtonUtils::selectMaybeButtonWithTarget(answer(2));
        decline_ = ButtonUtils::selectXButtonWithTarget(answer(3));
        accept_->setAccessibilityIdentifier(u"CalendarInviteResponseCellAcceptButton"_s);
        tentative_->setAccessibilityIdentifier(u"CalendarInviteResponseCellTentativeButton"_s);
        decline_->setAccessibilityIdentifier(u"CalendarInviteResponseCellDeclineButton"_s);
        for (const auto& button : {accept_, tentative_, decline_}) {
            button->setFrame(QRectF(0, 0, kAnswerButtonSize, kAnswerButtonSize));
            addSubview(button);
        }
        // The answer already given, as the mail tells it.
        const qint64 status = MessageItem::meetingResponseStatusFromMeetingResponseMessageType(
            message_->meetingResponseTypeValue());
        selectButtonForResponse(CalendarUtils::responseTypeFromMeetingResponseStatus(status));
        auto availability = ButtonUtils::customButtonWithTitleAndBackgrounds<DynamicTypeButton>(
            fnd::localized(u"Availability"_s), ColorUtils::AppPrimaryActionColor(), Qt::white, Qt::white,
            ColorUtils::AppPrimaryActionColor(), FontUtils::helveticaNeueBody(),
            ui::weakAction(this, &InvitationBlock::onAvailabilityButtonPressed));
        availability->setTypeCategory(u"DynamicTypeBody"_s);
        availability_ = std::move(availability);
        availability_->setTitleColor(ColorUtils::AppDisabledActionColor(), ui::ControlStateDisabled);
        availability_->setAccessibilityIdentifier(u"CalendarInviteResponseCellAvailabilityButton"_s);
        addSubview(availability_);
    }
    if (hasRow(InvitationRows::Row::RemoveFromCalendar)) {
        remove_ = std::make_shared<ui::Button>();
        remove_->setTitle(fnd::localized(u"Remove from My Calendar"_s));
        remove_->setTitleColor(ColorUtils::AppPrimaryActionColor());
        remove_->titleLabel()->setFont(FontUtils::helveticaNeueBody());
        remove_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Leading);
        remove_->setAccessibilityIdentifier(u"removeFromCalendarCellIdentifier"_s);
        remove_->addAction(ui::ControlEventTouchUpInside,
                           ui::weakAction(this, &InvitationBlock::removeMeetingFromCalendar));
        addSubview(remove_);
    }
    if (state == 5 || state == 4)
        updateBanner();
    else
        banner_->setHidden(true);
    // A request follows the calendar syncs of its account: the availability and a stored answer.
    if (state == 5) {
        const auto account = message_->exchangeAccount();
        const auto calendarFolder =
            account ? Folder::getFolderForAccountId(account->accountId(), FolderTypeCalendar,
                                                    message_->managedObjectContext())
                    : nullptr;
        calendarFolderId_ = calendarFolder ? calendarFolder->folderId() : QString();
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const auto* name : {NotificationDispatcher::kSyncWindowDeliveredForFolders,
                                 NotificationDispatcher::kSyncLastWindowArrivedForFolders})
            syncObservers_.push_back(
                center.addObserverForName(QString::fromUtf16(name), nullptr, fnd::DispatchQueue::main(),
                                          ui::weakAction(this, &InvitationBlock::calendarSyncCompleted)));
    }
}

bool InvitationBlock::hasRow(InvitationRows::Row row) const {
    return std::find(rows_.begin(), rows_.end(), row) != rows_.end();
}

void InvitationBlock::updateBanner() {
    const auto request = requestOf(*message_);
    if (!request) {
        banner_->setHidden(true);
        return;
    }
    if (message_->meetingState() == 4) {
        banner_->setHidden(eventToDelete_ != nullptr);
        banner_->setMessageLabelText(
            cancellationNotApplied_
                ? fnd::localized(u"InvitationCancellationNotApplied"_s)
                : fnd::localized(u"This event has already been removed from your calendar."_s));
        banner_->setStatusImage({});
        return;
    }
    // Answers of others (response mails) have no status line.
    if (message_->meetingState() != 5) {
        banner_->setHidden(true);
        return;
    }
    if (item_ && item_->isSelfOrganizedMeeting()) {
        banner_->setMessageLabelText(fnd::localized(u"You are the organizer"_s));
        banner_->setStatusImage({});
    } else if (request->isDelegatedRequest()) {
        banner_->setMessageLabelText(fnd::localized(
            u"You are being notified of this event because you are a delegate of an invitee."_s));
        banner_->setStatusImage({});
    } else if (!responded_ && shownStart_ && shownEnd_) {
        const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
        const fnd::Date from = calendar.startOfDay(*shownStart_);
        const fnd::Date to = calendar.startOfDay(*shownEnd_).addingTimeInterval(24 * 3600 - 1);
        QList<CalendarItemPtr> events;
        for (const auto& event : CalendarItem::findDisplayableCalendarItemsFromToDateAccount(
                 from, to, message_->exchangeAccount()))
            events.append(event);
        int status = 0;
        CalendarUtils::meetingInviteStatusFromSourceContainer(
            events, *shownStart_, *shownEnd_, request->uId(),
            [&status](int found, std::optional<fnd::Date>) { status = found; });
        const bool recurring = !request->recurrences().empty();
        banner_->setMessageLabelText(CalendarStrings::messageLabelForMeetingInviteStatus(status, recurring));
        banner_->setStatusImage(
            ui::Image::imageNamed(status == 2 ? u"ico_s_alert"_s : u"ico_s_check_green"_s));
    }
    banner_->setHidden(false);
}

void InvitationBlock::selectButtonForResponse(qint64 responseType) {
    if (!accept_)
        return;
    accept_->setSelected(responseType == 3);
    tentative_->setSelected(responseType == 2);
    decline_->setSelected(responseType == 4);
}

QSizeF InvitationBlock::sizeThatFits(const QSizeF& size) const {
    const double width = size.width();
    double height = 0;
    if (!banner_->isHidden())
        height += banner_->sizeThatFits(QSizeF(width, 0)).height() + kInvitationGap;
    height += invitationLabelHeight(*time_, width - 32) + invitationLabelHeight(*timeDetail_, width - 32) +
              kInvitationGap;
    if (location_)
        height += location_->titleLabel()
                      ->sizeThatFits(QSizeF(width - 32, std::numeric_limits<double>::max()))
                      .height() +
                  kInvitationGap;
    if (accept_ || remove_)
        height += kAnswerButtonSize;
    return {width, std::ceil(height)};
}

void InvitationBlock::layoutSubviews() {
    const double width = bounds().width();
    double y = 0;
    if (!banner_->isHidden()) {
        const double h = banner_->sizeThatFits(QSizeF(width, 0)).height();
        banner_->setFrame(QRectF(0, y, width, h));
        y += h + kInvitationGap;
    }
    const double timeHeight = invitationLabelHeight(*time_, width - 32);
    time_->setFrame(QRectF(32, y, width - 32, timeHeight));
    placeRowMark(*timeIcon_, *time_, y);
    y += timeHeight;
    const double detailHeight = invitationLabelHeight(*timeDetail_, width - 32);
    timeDetail_->setFrame(QRectF(32, y, width - 32, detailHeight));
    y += detailHeight + kInvitationGap;
    if (location_) {
        location_->titleLabel()->setPreferredMaxLayoutWidth(width - 32);
        const double h = location_->titleLabel()
                             ->sizeThatFits(QSizeF(width - 32, std::numeric_limits<double>::max()))
                             .height();
        location_->setFrame(QRectF(32, y, width - 32, h));
        placeRowMark(*locationIcon_, *location_->titleLabel(), y);
        y += h + kInvitationGap;
    }
    if (accept_) {
        const double gap = std::min(16.0, std::max(0.0, (width - 16 - 3 * kAnswerButtonSize) / 2));
        double x = kInvitationGap;
        for (const auto& button : {accept_, tentative_, decline_}) {
            button->setFrame(QRectF(x, y, kAnswerButtonSize, kAnswerButtonSize));
            x += kAnswerButtonSize + gap;
        }
        const double titleWidth =
            std::ceil(availability_->titleLabel()
                          ->sizeThatFits(QSizeF(std::max(0.0, width - kAnswerButtonSize - 8), 44))
                          .width());
        availability_->setFrame(QRectF(width - 8 - titleWidth, y, titleWidth, kAnswerButtonSize));
    }
    if (remove_)
        remove_->setFrame(QRectF(32, y, width - 32, kAnswerButtonSize));
    // Mirrored within the block's own width (the toolkit's flip leaves a view alone whose centre
    // happens to match the block's in its superview, as a row inset by half its margin does).
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (const auto& view : subviews()) {
            const QRectF frame = view->frame();
            view->setFrame(
                QRectF(width - frame.x() - frame.width(), frame.y(), frame.width(), frame.height()));
        }
    }
}

ui::ViewController* InvitationBlock::viewControllerPresentingResponseOptions() {
    // The screen that shows the block (the message view).
    for (ui::View* view = this; view; view = view->superview())
        if (view->viewController())
            return view->viewController();
    return nullptr;
}

void InvitationBlock::willSendMeetingResponseWithStatus(qint64 status) {
    selectButtonForResponse(CalendarUtils::responseTypeFromMeetingResponseStatus(status));
}

void InvitationBlock::didSendMeetingResponseWithStatus(qint64 status) {
    responded_ = true;
    responseType_ = CalendarUtils::responseTypeFromMeetingResponseStatus(status);
    // An open day view shows the answer: a declined meeting leaves the day.
    if (dayView_)
        configureCalendarAvailabilityView();
    // On the phone the answered screen leaves (back to the list it came from).
    if (DeviceUtils::iPad())
        return;
    ui::ViewController* presenter = viewControllerPresentingResponseOptions();
    ui::NavigationController* navigation = presenter ? presenter->navigationController() : nullptr;
    if (navigation && navigation->topViewController() == presenter &&
        navigation->viewControllers().size() > 1)
        navigation->popViewControllerAnimated(true);
}

void InvitationBlock::respond(qint64 status, ui::Button& button) {
    if (!item_)
        return;
    // The occurrence the mail names, else the whole meeting, without asking.
    handler_ = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item_, false, std::dynamic_pointer_cast<CalendarResponseOptionHandlerDelegate>(shared_from_this()),
        std::function<void()>{}, item_->instanceId(), services_);
    handler_->processMeetingResponseFromView(&button, status);
}

void InvitationBlock::textCheckingActionHandlerShowActionSheetForAddressActions(
    TextCheckingActionHandler&, const std::shared_ptr<CustomActionSheet>& sheet) {
    ui::ViewController* presenter = viewControllerPresentingResponseOptions();
    if (!sheet || !presenter)
        return;
    sheet_ = sheet;
    ui::NavigationController* navigation = presenter->navigationController();
    sheet->showInView(navigation ? *navigation->view() : *presenter->view());
}

void InvitationBlock::onLocationLongPressed() {
    if (locationHandler_ && locationHandler_->hasLocationActions())
        locationHandler_->performLongTapAction();
}

void InvitationBlock::removeMeetingFromCalendar() {
    if (!eventToDelete_)
        return;
    if (const fnd::Status saved = services_.writer.deleteEvent(*eventToDelete_); !saved) {
        // The writer put the event back: it stays, and so does the mail.
        StoreLog::logSaveFailure(saved.error());
        if (ui::ViewController* presenter = viewControllerPresentingResponseOptions())
            ViewControllerAlertController::presentAlertFromViewController(
                *presenter, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                                fnd::localized(u"Cannot Delete Event"_s),
                                fnd::localized(u"The event could not be deleted. Try again later."_s)));
        return;
    }
    const auto folder = eventToDelete_->parentFolder();
    const auto account = eventToDelete_->exchangeAccount();
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification));
    if (services_.backgroundSync && folder && account)
        services_.backgroundSync(folder->folderId(), account->accountId());
    eventToDelete_.reset();
    remove_->setEnabled(false);
    updateBanner();
    setNeedsLayout();
    // The cancellation has done its work: the mail goes as the trash action takes it.
    if (deleter_)
        deleter_(viewControllerPresentingResponseOptions(), message_);
}

// ---- The shown meeting and the availability day view ----

std::optional<fnd::Date> InvitationBlock::nearestMeetingStartForRecurringEvent() {
    const auto request = requestOf(*message_);
    if (!request)
        return std::nullopt;
    const std::optional<fnd::Date> fallback = request->startTime();
    const auto recurrences = request->recurrences();
    if (recurrences.empty())
        return fallback;
    // A meeting of its own in the scratch context with a copy of the rule, expanded from now on.
    const auto mail =
        std::dynamic_pointer_cast<MessageItem>(scratch_->existingObjectWithID(message_->objectID()));
    const auto probe =
        mail ? CalendarItem::calendarItemFromMessageItemManagedObjectContext(*mail, scratch_) : nullptr;
    const auto rule = recurrences.front()->copyInContext(scratch_);
    if (!probe || !rule) {
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to get recurrences from message item with objectId=%@ in secondary context",
                message_->objectID().uriRepresentation());
        return fallback;
    }
    probe->setInstanceIdAsDate(std::nullopt);
    probe->setRecurrence(rule);
    const fnd::Date now = fnd::Date::now();
    fnd::Date end = CalendarSharedCalendar::sharedCalendar()
                        .dateByAddingUnit(fnd::CalendarUnit::Month, 12, now)
                        .value_or(now.addingTimeInterval(365 * 24 * 3600.0));
    if (rule->until() && *rule->until() < end)
        end = *rule->until();
    const auto starts =
        RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(*probe, now, end);
    return starts.empty() ? fallback : std::optional<fnd::Date>(starts.front());
}

void InvitationBlock::setUpShownMeeting() {
    const auto request = requestOf(*message_);
    if (!request || !request->startTime() || !request->endTime())
        return;
    shownStart_ = request->startTime();
    shownEnd_ = request->endTime();
    if (!request->recurrences().empty()) {
        const double duration = shownEnd_->timeIntervalSinceDate(*shownStart_);
        shownStart_ = nearestMeetingStartForRecurringEvent();
        shownEnd_ = shownStart_->addingTimeInterval(duration);
    }
    // A meeting over several days shows the day where a conflicting event starts.
    std::optional<fnd::Date> conflict;
    const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    if (calendar.startOfDay(*shownStart_) != calendar.startOfDay(*shownEnd_)) {
        QList<CalendarItemPtr> events;
        for (const auto& event : CalendarItem::findDisplayableCalendarItemsFromToDateAccount(
                 calendar.startOfDay(*shownStart_),
                 calendar.startOfDay(*shownEnd_).addingTimeInterval(24 * 3600 - 1),
                 message_->exchangeAccount()))
            events.append(event);
        CalendarUtils::meetingInviteStatusFromSourceContainer(
            events, *shownStart_, *shownEnd_, request->uId(),
            [&conflict](int found, std::optional<fnd::Date> start) {
                if (found == 2)
                    conflict = start;
            });
    }
    // An all-day meeting's day is the one of its own zone.
    std::optional<fnd::TimeZone> zone;
    if (request->allDayEventValue() && !request->timeZone().isEmpty())
        if (const QString name = TimeZoneProcessor::timezoneFromb64TimeZoneString(request->timeZone());
            !name.isEmpty())
            zone = fnd::TimeZone::withName(name);
    shownDay_ =
        InvitationRows::shownDay(*shownStart_, *shownEnd_, conflict, request->allDayEventValue(), zone);
}

void InvitationBlock::onAvailabilityButtonPressed() {
    ui::ViewController* presenter = viewControllerPresentingResponseOptions();
    ui::NavigationController* navigation = presenter ? presenter->navigationController() : nullptr;
    // Once answered the day view no longer opens (the block keeps the answer's look).
    if (responded_ || !navigation || !shownDay_)
        return;
    const std::weak_ptr<InvitationBlock> weak = std::static_pointer_cast<InvitationBlock>(shared_from_this());
    // The day view's events open the details of never-stored items, as the block's own time row does.
    auto dayServices = std::make_shared<CalendarServices>(*calendar_);
    dayServices->screens.eventDetails =
        [details = details_](const CalendarItemPtr& item,
                             EventDetailsScreen::DeletedCallback) -> std::shared_ptr<EventDetailsScreen> {
        return details ? details(item) : nullptr;
    };
    dayView_ = std::make_shared<CalendarDayViewController>(
        calendar_->createContext(), false,
        [weak] {
            if (const auto self = weak.lock()) {
                self->unregisterFromCalendarNotifications();
                self->dayView_.reset();
            }
        },
        std::move(dayServices));
    dayView_->setDelegate(std::static_pointer_cast<CalendarDayViewControllerDelegate>(weak.lock()));
    configureTitle();
    configureCalendarAvailabilityView();
    registerForCalendarNotifications();
    if (!DeviceUtils::iPad()) {
        navigation->pushViewController(dayView_, true);
        return;
    }
    // The tablet: a popover from the button, in a navigation of its own (the day view's details
    // are pushed there).
    if (availabilityPopover_ && availabilityPopover_->isPopoverVisible())
        availabilityPopover_->dismissPopoverAnimated(false);
    auto container = std::make_shared<AppNavigationController>(dayView_, true);
    availabilityPopover_ = std::make_shared<RotatablePopoverController>(container);
    auto watch = std::make_shared<PopoverDismissal>();
    watch->dismissed = [weak] {
        if (const auto self = weak.lock())
            self->unregisterFromCalendarNotifications();
    };
    popoverWatch_ = watch;
    availabilityPopover_->setDelegate(popoverWatch_);
    availabilityPopover_->setPopoverContentSize(QSizeF(320, 660));
    availabilityPopover_->presentFromRect(availability_->bounds().translated(-10, 0), *availability_, 15,
                                          true);
}

void InvitationBlock::configureCalendarAvailabilityView() {
    if (!dayView_ || !shownDay_)
        return;
    const auto request = requestOf(*message_);
    const auto& context = dayView_->managedObjectContext();
    dayItems_.clear();
    if (!request || !context)
        return;
    context->reset();
    const auto account = message_->exchangeAccount()
                             ? std::dynamic_pointer_cast<TKExchangeAccount>(
                                   context->existingObjectWithID(message_->exchangeAccount()->objectID()))
                             : nullptr;
    const fnd::Date dayEnd = shownDay_->addingTimeInterval(24 * 3600 - 1);
    if (account)
        for (const auto& event :
             CalendarItem::findDisplayableCalendarItemsFromToDateAccount(*shownDay_, dayEnd, account))
            dayItems_.push_back(event);
    const QString uid = request->uId();
    const auto sameMeeting = [&uid](const CalendarItemPtr& event) { return event && event->uid() == uid; };
    if (responseType_ == 4) {
        // Declined: the meeting leaves the day.
        std::erase_if(dayItems_, sameMeeting);
    } else if (!responded_) {
        // The invitation in place of the stored copy of it (if any), at the shown time.
        std::optional<fnd::Date> start = shownStart_, end = shownEnd_;
        CalendarItemPtr stored;
        for (const auto& event : dayItems_)
            if (sameMeeting(event)) {
                start = event->start();
                end = event->end();
            }
        if (const auto found = std::find_if(dayItems_.begin(), dayItems_.end(), sameMeeting);
            found != dayItems_.end()) {
            stored = *found;
            dayItems_.erase(found);
        }
        const auto mail =
            std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(message_->objectID()));
        if (const auto invited =
                mail ? CalendarItem::calendarItemFromMessageItemManagedObjectContext(*mail, context)
                     : nullptr) {
            if (stored && stored->organizer() && !stored->organizer()->emailAddress().isEmpty() &&
                !invited->organizer())
                invited->setOrganizer(stored->organizer());
            if (!request->recurrences().empty()) {
                invited->setStart(start);
                invited->setEnd(end);
            }
            dayItems_.push_back(invited);
        }
        dayView_->setMessageMeetingRequestUid(uid);
        int status = 0;
        QList<CalendarItemPtr> events(dayItems_.begin(), dayItems_.end());
        if (shownStart_ && shownEnd_)
            CalendarUtils::meetingInviteStatusFromSourceContainer(
                events, *shownStart_, *shownEnd_, uid,
                [&status](int found, std::optional<fnd::Date>) { status = found; });
        dayView_->setMessageMeetingRequestStatus(quint64(status));
    }
    std::stable_sort(
        dayItems_.begin(), dayItems_.end(), [](const CalendarItemPtr& a, const CalendarItemPtr& b) {
            const auto as = a->start().value_or(fnd::Date()), bs = b->start().value_or(fnd::Date());
            if (as != bs)
                return as < bs;
            return a->end().value_or(fnd::Date()) > b->end().value_or(fnd::Date());
        });
    dayView_->refreshCalendarWithSelectedDateDateSourceUpdated(*shownDay_, true);
}

void InvitationBlock::configureTitle() {
    if (!dayView_ || !shownDay_)
        return;
    const auto title = InvitationRows::dayTitleForDate(*shownDay_, Settings::weekNumberEnabled());
    ui::NavigationItem& item = dayView_->navigationItem();
    item.setTitle(title.day);
    if (title.week.isEmpty()) {
        item.setTitleView(nullptr);
        return;
    }
    // Two centred lines as tall as the bar: the day, and the week under it.
    const auto line = [](const QString& text, const ui::Font& font, const QColor& color,
                         const QString& name) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(font);
        label->setTextColor(color);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(text);
        label->setAccessibilityIdentifier(name);
        return label;
    };
    const auto dayLine = line(title.day, FontUtils::helveticaNeueMediumFixed20(),
                              ColorUtils::navigationItemTitleColor(), u"InvitationDayTitle"_s);
    const auto weekLine = line(title.week, FontUtils::helveticaNeueMediumFixed12(),
                               ColorUtils::weekNumberTextColor(), u"InvitationWeekTitle"_s);
    const QSizeF daySize = dayLine->sizeThatFits(QSizeF());
    const QSizeF weekSize = weekLine->sizeThatFits(QSizeF());
    const double width = std::ceil(std::max(daySize.width(), weekSize.width()));
    ui::NavigationController* navigation = dayView_->navigationController();
    const double barHeight = navigation ? navigation->navigationBar()->frame().height() : 0;
    const double height = barHeight > 0 ? barHeight : 44;
    const double weekHeight = std::min(weekSize.height(), height);
    const double dayHeight = std::min(daySize.height(), height - weekHeight);
    const double top = (height - dayHeight - weekHeight) / 2;
    auto label = std::make_shared<ui::View>(QRectF(0, 0, width, height));
    label->setAccessibilityIdentifier(u"InvitationDayTitleView"_s);
    dayLine->setFrame(QRectF(0, top, width, dayHeight));
    weekLine->setFrame(QRectF(0, top + dayHeight, width, weekHeight));
    label->addSubview(dayLine);
    label->addSubview(weekLine);
    item.setTitleView(label);
}

void InvitationBlock::registerForCalendarNotifications() {
    unregisterFromCalendarNotifications();
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto* name :
         {CalendarItem::kRefreshCalendarUINotification, kReloadCalendarFolderTableInMonthViewNotification})
        calendarObservers_.push_back(center.addObserverForName(
            QString::fromUtf16(name), nullptr, fnd::DispatchQueue::main(),
            ui::weakAction(this, &InvitationBlock::refreshAvailabilityViewOnNotification)));
}

void InvitationBlock::unregisterFromCalendarNotifications() {
    calendarObservers_.clear();
}

void InvitationBlock::calendarSyncCompleted(const fnd::Notification& notification) {
    const auto account = message_->exchangeAccount();
    const auto& info = notification.userInfo;
    if (!account || calendarFolderId_.isEmpty() ||
        info.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey)).toString() !=
            account->accountId() ||
        !info.value(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey))
             .toStringList()
             .contains(calendarFolderId_))
        return;
    // The sync was saved in a context of its own: the mail's context reads the store again.
    showStoredAnswer();
    updateBanner();
    // The line may take another height: the screen lays its header out again.
    setNeedsLayout();
    if (ui::ViewController* presenter = viewControllerPresentingResponseOptions())
        presenter->view()->setNeedsLayout();
    if (dayView_ && dayView_->isViewLoaded() && dayView_->view()->window())
        configureCalendarAvailabilityView();
}

void InvitationBlock::showStoredAnswer() {
    // An answer given elsewhere (another device, the calendar) is stored with the meeting.
    const auto request = requestOf(*message_);
    const auto account = message_->exchangeAccount();
    if (!request || !account || responded_)
        return;
    const auto stored = CalendarItem::findBaseOrNormalMeetingForUidAccount(request->uId(), account);
    const qint64 answer = stored ? stored->responseTypeValue() : 0;
    if (answer >= 2 && answer <= 4)
        selectButtonForResponse(answer);
}

void InvitationBlock::refreshAvailabilityViewOnNotification(const fnd::Notification& notification) {
    const auto request = requestOf(*message_);
    if (!request)
        return;
    if (notification.name == QString::fromUtf16(kReloadCalendarFolderTableInMonthViewNotification) &&
        notification.userInfo.value(u"calendarItemUid"_s).toString() == request->uId()) {
        // An answer recorded for this meeting, from here or from another screen.
        responded_ = true;
        responseType_ = notification.userInfo.value(u"responseType"_s).toLongLong();
        selectButtonForResponse(responseType_);
    }
    if (dayView_)
        configureCalendarAvailabilityView();
}
