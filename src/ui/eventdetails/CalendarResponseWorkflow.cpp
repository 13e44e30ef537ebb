/*
 * Takes one answer to a meeting invitation from the button press to its delivery and recording.
 * The handler may first ask about occurrence or series, then about the response mail, and both
 * questions end in sendMeetingResponseWithStatus. That method makes, queues or opens the mail as
 * chosen, and dismissEventDetailsAndSaveMeetingResponse then records the answer and tells the rest
 * of the program. The store, outbox, service, sync and compose screen are reached through the
 * hooks in services_. The sheet actions and the compose callback run later and find the handler
 * through weak pointers, so a shared_ptr must own it before a sheet is shown.
 */
#include "ui/eventdetails/CalendarResponseWorkflow.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarUtils.h"
#include "calendar/ICalendar.h"
#include "logging/TvnLog.h"
#include "mail/MailModelServices.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "util/DateParser.h"
#include "util/LocaleUtils.h"

using namespace Qt::StringLiterals;

MeetingResponseServices MeetingResponseServices::standard() {
    MeetingResponseServices services;
    // Gives null when there is no store stack; sendMeetingResponseWithStatus then makes no mail.
    services.mainContext = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack ? stack->managedObjectContext() : nullptr;
    };
    services.createResponseMessage = [](qint64 status, const CalendarItemPtr& item, bool occurrence,
                                        const ContextPtr& context) {
        return MailModelServices::calendar().createMeetingResponseMessage(status, item, occurrence, context);
    };
    services.queueForDelivery = [](const store::ManagedObjectID& message) {
        SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(message);
    };
    services.sendMeetingResponse = [](qint64 status, const QString& accountId, const QString& collectionId,
                                      const QString& requestId, const QString& uid,
                                      const QString& instanceId) {
        MeetingResponseService::instance()->sendMeetingResponseWithStatus(status, accountId, collectionId,
                                                                          requestId, uid, instanceId);
    };
    services.backgroundSync = [](const QString& folderId, const QString& accountId) {
        ASController::sharedInstance().performBackgroundSyncForFolderId(folderId, accountId);
    };
    // The factory is looked up once, when this runs. If none is set by then, composeResponse stays
    // an empty function.
    if (const auto compose = CalendarInterface::shared().screenFactories().compose)
        services.composeResponse =
            [compose](ui::ViewController& presenter, const std::shared_ptr<MessageItem>& message,
                      std::function<void()> sent, const QString& startText, const ContextPtr& context) {
                // Compose hands back the message it sent. It is dropped here, because the handler
                // only needs to know that sending took place.
                auto screen = NewMessageViewController::createForCalendarResponseMessage(
                    message, [sent = std::move(sent)](const std::shared_ptr<MessageItem>&) { sent(); },
                    startText, context, *compose);
                NewMessageViewController::presentInNavigationController(screen, &presenter);
            };
    return services;
}

// Copies the account id and folder id out of the item at the start, so the answer can still be
// addressed if the item later loses its account or folder. With a null item the ids stay empty and
// the later steps return without doing anything.
CalendarResponseUIWorkflowHandler::CalendarResponseUIWorkflowHandler(
    CalendarItemPtr item, bool saveChangesToCalendarItem,
    std::weak_ptr<CalendarResponseOptionHandlerDelegate> delegate,
    std::function<void()> calendarItemDeletedCallback, QString occurrenceInstanceId,
    MeetingResponseServices services)
    : item_(std::move(item))
    , saveChanges_(saveChangesToCalendarItem)
    , delegate_(std::move(delegate))
    , deletedCallback_(std::move(calendarItemDeletedCallback))
    , occurrenceInstanceId_(std::move(occurrenceInstanceId))
    , services_(std::move(services)) {
    if (!item_)
        return;
    if (const auto account = item_->exchangeAccount()) {
        exchangeAccountId_ = account->accountId();
        protocolRequiresResponse_ = account->accountRequiresCalendarInvitationResponse();
    }
    if (const auto folder = item_->parentFolder())
        calendarFolderId_ = folder->folderId();
}

// The order of the titles must match CommentOption, because the sheet uses one number both as
// index into this list and as the option chosen.
QStringList CalendarResponseUIWorkflowHandler::responseOptionTitles(qint64 status) {
    static const char16_t* const words[] = {u"Accept", u"TentativelyAccept", u"Decline"};
    // The status is one-based and the table zero-based: 2 reads words[1], "TentativelyAccept". A
    // status outside 1 to 3 gives an empty list, which the caller takes as the sign of an invalid
    // status.
    if (status < 1 || status > 3)
        return {};
    const QString word = fnd::localized(QString::fromUtf16(words[status - 1]));
    const QString comment = fnd::localized(u"& Comment"_s);
    const QString joined =
        LocaleUtils::isChinese() ? QString(word + comment) : QString(word + u' ' + comment);
    return {word, joined, fnd::localized(u"No Response"_s)};
}

void CalendarResponseUIWorkflowHandler::processMeetingResponseFromView(ui::View* view, qint64 status) {
    if (!item_)
        return;
    // Only an occurrence whose changes are saved raises the series question. Any other item goes
    // straight to the mail question, and an unsaved occurrence is then answered for itself alone.
    const bool occurrence = item_->isOccurrence();
    if (occurrence && saveChanges_)
        presentInstanceOrSeriesActionSheetFromView(view, status);
    else
        presentSendMeetingResponseOptionsActionSheetFromView(view, status, occurrence);
}

// Shows nothing when the delegate is gone or names no presenter; the answer then goes no further.
void CalendarResponseUIWorkflowHandler::showSheet(const std::shared_ptr<CustomActionSheet>& sheet,
                                                  ui::View* view) {
    const auto delegate = delegate_.lock();
    ui::ViewController* presenter = delegate ? delegate->viewControllerPresentingResponseOptions() : nullptr;
    if (!presenter)
        return;
    // Held in a member so that the sheet outlives this call. The second question's sheet takes the
    // place of the first.
    sheet_ = sheet;
    ui::NavigationController* navigation = presenter->navigationController();
    // The popover needs a view to point at, a tablet and a navigation controller set to show
    // sheets that way. If one of these is lacking, the sheet opens in the navigation controller's
    // view, or in the presenter's own view when there is no navigation controller.
    if (view && ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad &&
        navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation)) {
        sheet->showFromRect(view->bounds(), *view, 15, true);
        return;
    }
    sheet->showInView(navigation ? *navigation->view() : *presenter->view());
}

void CalendarResponseUIWorkflowHandler::presentInstanceOrSeriesActionSheetFromView(ui::View* view,
                                                                                   qint64 status) {
    auto sheet = std::make_shared<CustomActionSheet>();
    std::weak_ptr<CalendarResponseUIWorkflowHandler> weak = weak_from_this();
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Just this occurence"_s), CustomActionSheetAction::StyleDefault,
        [weak, view = QPointer<ui::View>(view), status](CustomActionSheetAction&) {
            if (const auto self = weak.lock())
                self->presentSendMeetingResponseOptionsActionSheetFromView(view.data(), status, true);
        }));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Whole series"_s), CustomActionSheetAction::StyleDefault,
        [weak, view = QPointer<ui::View>(view), status](CustomActionSheetAction&) {
            if (const auto self = weak.lock())
                self->presentSendMeetingResponseOptionsActionSheetFromView(view.data(), status, false);
        }));
    showSheet(sheet, view);
}

void CalendarResponseUIWorkflowHandler::presentSendMeetingResponseOptionsActionSheetFromView(
    ui::View* view, qint64 status, bool respondingToOccurrence) {
    if (!item_)
        return;
    // Fetching the titles also checks the status, so it comes before the shortcut below, which
    // would otherwise record an invalid answer.
    const QStringList titles = responseOptionTitles(status);
    if (titles.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid response status %ld passed", static_cast<long>(status));
        return;
    }
    // With no answer asked for by the organiser and none needed by the protocol, there is nothing
    // to choose, and the answer is recorded at once without a mail.
    if (!item_->isResponseRequestedValue() && !protocolRequiresResponse_) {
        sendMeetingResponseWithStatus(status, respondingToOccurrence, NoResponseMail);
        return;
    }
    auto sheet = std::make_shared<CustomActionSheet>();
    std::weak_ptr<CalendarResponseUIWorkflowHandler> weak = weak_from_this();
    // The loop number is title index and comment option in one: 1 shows titles[1], the word with
    // the comment suffix, and passes on EditFirst.
    for (int option = SendNow; option <= NoResponseMail; ++option) {
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            titles[option], CustomActionSheetAction::StyleDefault,
            [weak, status, respondingToOccurrence, option](CustomActionSheetAction&) {
                if (const auto self = weak.lock())
                    self->sendMeetingResponseWithStatus(status, respondingToOccurrence, option);
            }));
    }
    showSheet(sheet, view);
}

void CalendarResponseUIWorkflowHandler::sendMeetingResponseWithStatus(qint64 status,
                                                                      bool respondingToOccurrence,
                                                                      int commentOption) {
    // An empty instance id stands for the whole series or a single meeting, and is passed on
    // unchanged to the meeting response service.
    const QString instanceId = respondingToOccurrence ? occurrenceInstanceId_ : QString();
    // A missing account is taken as the sign that the item has left the store. The occurrence is
    // then looked up again by its instance id, uid and item id, and the null check below covers a
    // lookup that finds nothing. An answer for a series skips this and relies on the ids kept by
    // the constructor.
    if (respondingToOccurrence && item_ && !item_->exchangeAccount()) {
        TVN_LOG(TVNLOG_WARNING,
                u"Reloading the calendar event: the event first shown is no longer in the store");
        item_ = CalendarItem::calendarItemWithInstanceIdUidItemId(occurrenceInstanceId_, item_->uid(),
                                                                  item_->itemId(), services_.mainContext());
    }
    if (!item_)
        return;
    const auto delegate = delegate_.lock();
    switch (commentOption) {
    case SendNow: {
        TVN_LOG(TVNLOG_INFO, u"Responding to meeting with no comments with itemId<%@>", item_->itemId());
        if (delegate)
            delegate->willSendMeetingResponseWithStatus(status);
        const auto context = services_.mainContext();
        const auto mail =
            context ? services_.createResponseMessage(status, item_, respondingToOccurrence, context)
                    : nullptr;
        // Without a mail nothing is queued and the answer is not recorded.
        if (!mail)
            return;
        // The save comes before queueing because the outbox is given only the object id, not the
        // message itself.
        StoreLog::saveContext(context);
        services_.queueForDelivery(mail->objectID());
        dismissEventDetailsAndSaveMeetingResponse(status, instanceId);
        return;
    }
    // Opening compose records nothing. The answer is recorded in the callback, after the user has
    // sent the mail, so cancelling leaves the item's response type as it was.
    case EditFirst: {
        const auto context = services_.mainContext();
        const auto mail =
            context ? services_.createResponseMessage(status, item_, respondingToOccurrence, context)
                    : nullptr;
        ui::ViewController* presenter =
            delegate ? delegate->viewControllerPresentingResponseOptions() : nullptr;
        if (!mail || !presenter)
            return;
        std::weak_ptr<CalendarResponseUIWorkflowHandler> weak = weak_from_this();
        services_.composeResponse(
            *presenter, mail,
            [weak, status, instanceId] {
                const auto self = weak.lock();
                if (!self || !self->item_)
                    return;
                TVN_LOG(TVNLOG_INFO, u"Responding to meeting with comments with itemId<%@>",
                        self->item_->itemId());
                if (const auto d = self->delegate_.lock())
                    d->willSendMeetingResponseWithStatus(status);
                self->dismissEventDetailsAndSaveMeetingResponse(status, instanceId);
            },
            DateParser::dateToDayNameAndMonthDayAndYearString(item_->start()), context);
        return;
    }
    // Leaves out only the mail to the organiser; the answer itself is still handed to the service
    // and set on the item.
    case NoResponseMail:
        TVN_LOG(TVNLOG_INFO, u"Not responding to meeting with itemId<%@>", item_->itemId());
        if (delegate)
            delegate->willSendMeetingResponseWithStatus(status);
        dismissEventDetailsAndSaveMeetingResponse(status, instanceId);
        return;
    default:
        return;
    }
}

// Records the answer, the last step for each of the three options. Observers and the delegate are
// told only after the response type is set, so they read the new value from the item.
void CalendarResponseUIWorkflowHandler::dismissEventDetailsAndSaveMeetingResponse(qint64 status,
                                                                                  const QString& instanceId) {
    if (!item_)
        return;
    // Used for the log line only. A recurring item with an empty instance id counts as a series
    // answer.
    const QString kind = !item_->isOccurrence()  ? u"NonRecurring"_s
                         : !instanceId.isEmpty() ? u"Occurrence"_s
                                                 : u"Series"_s;
    TVN_LOG(TVNLOG_INFO, u"%@ %@ with itemId<%@>", ICSWriter::meetingResponseStatusAsString(status), kind,
            item_->itemId());
    const auto folder = item_->parentFolder();
    const auto account = item_->exchangeAccount();
    // The item's current account and folder come first; the ids copied by the constructor step in
    // when the item no longer has them.
    services_.sendMeetingResponse(status, account ? account->accountId() : exchangeAccountId_,
                                  folder ? folder->folderId() : calendarFolderId_, item_->itemId(),
                                  item_->uid(), instanceId);
    const qint32 responseType = CalendarUtils::responseTypeFromMeetingResponseStatus(status);
    item_->setResponseType(responseType);
    // An item that is not to be saved still carries the new response type in memory.
    if (saveChanges_)
        StoreLog::saveContext(item_->managedObjectContext());
    QVariantMap userInfo{{u"calendarItemUid"_s, item_->uid()}, {u"responseType"_s, responseType}};
    // Only a decline (3) adds the item's URI to the notification and runs the deletion callback.
    // The URI is read first, before the callback can touch the item.
    if (status == 3) {
        userInfo.insert(u"declinedCalendarItem"_s, item_->objectID().uriRepresentation());
        if (deletedCallback_)
            deletedCallback_();
    }
    // The handler may go with its screen in the callbacks below.
    const auto keep = shared_from_this();
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kReloadCalendarFolderTableInMonthViewNotification), this, userInfo);
    if (const auto delegate = delegate_.lock())
        delegate->didSendMeetingResponseWithStatus(status);
    // Uses the ids from the constructor, so the sync does not depend on what the callbacks above
    // did to the item.
    services_.backgroundSync(calendarFolderId_, exchangeAccountId_);
}
