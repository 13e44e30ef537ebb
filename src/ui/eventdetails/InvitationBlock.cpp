#include "ui/eventdetails/InvitationBlock.h"

#include "calendar/CalendarUtils.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/ICalendar.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/RecurrenceProcessor.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/Popovers.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StatusViews.h"
#include "util/CalendarSharedCalendar.h"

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

} // namespace InvitationRows

namespace {

constexpr double kInvitationGap = 8;
constexpr double kAnswerButtonSize = 44;

std::shared_ptr<EmailMeetingRequestItem> requestOf(const MessageItem& message) {
    const auto requests = EmailMeetingRequestItem::meetingRequestsOfMessage(message);
    return requests.empty() ? nullptr : requests.front();
}

double invitationLabelHeight(const ui::Label& label, double width) {
    return label.text().isEmpty()
               ? 0
               : label.sizeThatFits(QSizeF(width, std::numeric_limits<double>::max())).height();
}

} // namespace

InvitationBlock::InvitationBlock(const MessageItemPtr& message, MeetingResponseServices services,
                                 DetailsFactory details, MessageDeleter deleter)
    : message_(message)
    , services_(std::move(services))
    , details_(std::move(details))
    , deleter_(std::move(deleter)) {
    setAccessibilityIdentifier(u"InvitationBlock"_s);
    if (!deleter_)
        deleter_ = [](ui::ViewController* presenter, const MessageItemPtr&) {
            if (auto* messageView = dynamic_cast<MessageViewController*>(presenter))
                messageView->deleteMessage();
        };
}

std::shared_ptr<InvitationBlock> InvitationBlock::create(const MessageItemPtr& message,
                                                         MeetingResponseServices services,
                                                         DetailsFactory details, MessageDeleter deleter) {
    if (!message || message->meetingState() == 0 || !requestOf(*message))
        return nullptr;
    auto block = std::make_shared<InvitationBlock>(message, std::move(services), std::move(details),
                                                   std::move(deleter));
    // Built once the block is shared: its actions and delegates hold it weakly.
    block->build();
    return block;
}

std::shared_ptr<InvitationBlock> InvitationBlock::blockForMessage(const MessageItemPtr& message) {
    return blockForMessage(message, EventDetailsServices::standard());
}

std::shared_ptr<InvitationBlock> InvitationBlock::blockForMessage(const MessageItemPtr& message,
                                                                  const EventDetailsServices& details) {
    return create(message, MeetingResponseServices::standard(), [details](const CalendarItemPtr& item) {
        return EventDetailsViewController::createWithTemporaryCalendarItem(item, details);
    });
}

void InvitationBlock::install(MessageViewServices& messageView,
                              std::function<EventDetailsServices()> details) {
    messageView.meetingBlock = [details](const MessageItemPtr& message, double) -> std::shared_ptr<ui::View> {
        return blockForMessage(message, details());
    };
    // An iCalendar attachment's event lives in a context of its own, never saved.
    messageView.calendarFileScreen =
        [details](const QString& path,
                  const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        const auto item = ICSFileParser::createCalendarItemFromICSFileAtFilePath(
            path, fnd::createUuidString(), nullptr, account, ManagedObjectContextUtils::createContext());
        return item ? EventDetailsViewController::createWithTemporaryCalendarItem(item, details()) : nullptr;
    };
}

void InvitationBlock::build() {
    const auto request = requestOf(*message_);
    // The meeting of the mail lives in the block's own context (the mail read again there), never saved.
    scratch_ = ManagedObjectContextUtils::createContext();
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
        if (named &&
            InvitationRows::mayRemoveCancelledEvent(sender ? sender->emailAddress() : QString(),
                                                    organizer ? organizer->emailAddress() : QString()))
            eventToDelete_ = named;
        else if (named)
            TVN_LOG(TVNLOG_WARNING,
                    u"A cancellation from someone other than the organiser leaves the event alone");
    }
    rows_ = InvitationRows::rows(
        {state, request && !request->location().isEmpty(),
         InvitationRows::supportCalendarResponseForFolderType(message_->parentFolderType()),
         eventToDelete_ != nullptr, selfOrganized, request && request->isDelegatedRequest()});

    banner_ = std::make_shared<StatusIndicatorView>();
    banner_->setAccessibilityIdentifier(u"InvitationStatusBanner"_s);
    addSubview(banner_);

    time_ = std::make_shared<ui::Label>();
    time_->setNumberOfLines(0);
    time_->setFont(FontUtils::helveticaNeueCaption1());
    time_->setTextColor(ColorUtils::appPrimaryBlackColor());
    time_->setAccessibilityIdentifier(u"InvitationTimeRow"_s);
    if (item_) {
        time_->setText(InvitationRows::prefixForMeetingState(state) + u'\n' +
                       CalendarStrings::eventStartDateLabelText(item_->startDateConsideringAllDayEvent(),
                                                                item_->endDateConsideringAllDayEvent(),
                                                                item_->isAllDayEventValue()) +
                       u'\n' +
                       CalendarStrings::startAndEndTimeLabel(item_->startDateConsideringAllDayEvent(),
                                                             item_->endDateConsideringAllDayEvent(),
                                                             item_->isAllDayEventValue()));
    }
    time_->setUserInteractionEnabled(true);
    ui::TapGestureRecognizer::attach(*time_, ui::weakAction(this, &InvitationBlock::openEventDetails));
    addSubview(time_);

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
        location_->setTitleColor(locationHandler_ && locationHandler_->hasLocationActions()
                                     ? ColorUtils::AppPrimaryActionColor()
                                     : ColorUtils::appPrimaryBlackColor());
        location_->addAction(ui::ControlEventTouchUpInside, ui::weakAction(this, [](InvitationBlock& self) {
                                 if (self.locationHandler_ && self.locationHandler_->hasLocationActions())
                                     self.locationHandler_->performSingleTapAction();
                             }));
        addSubview(location_);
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
    updateBanner();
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
            fnd::localized(u"This event has already been removed from your calendar."_s));
        banner_->setStatusImage({});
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
    height += invitationLabelHeight(*time_, width - 32) + kInvitationGap;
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
    y += timeHeight + kInvitationGap;
    if (location_) {
        location_->titleLabel()->setPreferredMaxLayoutWidth(width - 32);
        const double h = location_->titleLabel()
                             ->sizeThatFits(QSizeF(width - 32, std::numeric_limits<double>::max()))
                             .height();
        location_->setFrame(QRectF(32, y, width - 32, h));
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
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (const auto& view : subviews())
            ViewRTLSupport::makeRTL(*view);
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

void InvitationBlock::openEventDetails() {
    ui::ViewController* presenter = viewControllerPresentingResponseOptions();
    ui::NavigationController* navigation = presenter ? presenter->navigationController() : nullptr;
    if (!item_ || !details_ || !navigation)
        return;
    const auto screen = details_(item_);
    if (!screen)
        return;
    screen->setPreferredContentSize(QSizeF(320, 660));
    navigation->pushViewController(screen, true);
}

void InvitationBlock::removeMeetingFromCalendar() {
    if (!eventToDelete_)
        return;
    eventToDelete_->prepareForDeleteCommit();
    const auto context = eventToDelete_->managedObjectContext();
    if (const fnd::Status saved = context->save(); !saved) {
        StoreLog::logSaveFailure(saved.error());
        context->rollback();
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
    shownDay_ = CalendarSharedCalendar::sharedCalendar().startOfDay(*shownStart_);
}

void InvitationBlock::onAvailabilityButtonPressed() {
    ui::ViewController* presenter = viewControllerPresentingResponseOptions();
    ui::NavigationController* navigation = presenter ? presenter->navigationController() : nullptr;
    // Once answered the day view no longer opens (the block keeps the answer's look).
    if (responded_ || !navigation || !shownDay_)
        return;
    const std::weak_ptr<InvitationBlock> weak = std::static_pointer_cast<InvitationBlock>(shared_from_this());
    dayView_ = std::make_shared<CalendarDayViewController>(
        ManagedObjectContextUtils::createContext(), false,
        [weak] {
            if (const auto self = weak.lock())
                self->dayView_.reset();
        },
        [details = details_](const CalendarItemPtr& item, EventDetailsScreen::DeletedCallback)
            -> std::shared_ptr<EventDetailsScreen> { return details ? details(item) : nullptr; });
    dayView_->setDelegate(std::static_pointer_cast<CalendarDayViewControllerDelegate>(weak.lock()));
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale::current());
    formatter.setDateFormat(
        fnd::DateFormatter::dateFormatFromTemplate(u"EEE, MMM d"_s, fnd::Locale::current()));
    dayView_->navigationItem().setTitle(formatter.stringFromDate(*shownDay_));
    configureCalendarAvailabilityView();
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
