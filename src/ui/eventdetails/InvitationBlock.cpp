#include "ui/eventdetails/InvitationBlock.h"

#include "calendar/CalendarUtils.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/ICalendar.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/FontUtils.h"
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
                                 DetailsFactory details)
    : message_(message)
    , services_(std::move(services))
    , details_(std::move(details)) {
    setAccessibilityIdentifier(u"InvitationBlock"_s);
}

std::shared_ptr<InvitationBlock> InvitationBlock::create(const MessageItemPtr& message,
                                                         MeetingResponseServices services,
                                                         DetailsFactory details) {
    if (!message || message->meetingState() == 0 || !requestOf(*message))
        return nullptr;
    auto block = std::make_shared<InvitationBlock>(message, std::move(services), std::move(details));
    // Built once the block is shared: its actions and delegates hold it weakly.
    block->build();
    return block;
}

std::shared_ptr<InvitationBlock> InvitationBlock::blockForMessage(const MessageItemPtr& message) {
    return create(message, MeetingResponseServices::standard(), [](const CalendarItemPtr& item) {
        return EventDetailsViewController::createWithTemporaryCalendarItem(item);
    });
}

void InvitationBlock::install() {
    MessageViewServices::shared().meetingBlock = [](const MessageItemPtr& message,
                                                    double) -> std::shared_ptr<ui::View> {
        return blockForMessage(message);
    };
    // An iCalendar attachment's event lives in a context of its own, never saved.
    MessageViewServices::shared().calendarFileScreen =
        [](const QString& path,
           const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        const auto item = ICSFileParser::createCalendarItemFromICSFileAtFilePath(
            path, fnd::createUuidString(), nullptr, account, ManagedObjectContextUtils::createContext());
        return item ? EventDetailsViewController::createWithTemporaryCalendarItem(item) : nullptr;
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
    } else if (!responded_ && item_ && item_->start() && item_->end()) {
        const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
        const fnd::Date from = calendar.startOfDay(*item_->start());
        const fnd::Date to = calendar.startOfDay(*item_->end()).addingTimeInterval(24 * 3600 - 1);
        QList<CalendarItemPtr> events;
        for (const auto& event : CalendarItem::findDisplayableCalendarItemsFromToDateAccount(
                 from, to, message_->exchangeAccount()))
            events.append(event);
        int status = 0;
        CalendarUtils::meetingInviteStatusFromSourceContainer(
            events, *item_->start(), *item_->end(), request->uId(),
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

void InvitationBlock::didSendMeetingResponseWithStatus(qint64) {
    responded_ = true;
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
}
