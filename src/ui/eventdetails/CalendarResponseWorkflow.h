// The answer to a meeting invitation (Accept, Tentative, Decline) from the event details screen or
// the invitation response cell of the message view.
//
// A CalendarResponseUIWorkflowHandler serves one button press: where needed it asks whether the
// answer is for one occurrence or for the whole series (a stored occurrence only), then, unless the
// organiser asked for no answers and the account's protocol needs none, whether a response mail goes
// to the organiser as it is, after the user edited it (compose), or not at all. A response mail sent
// as it is is saved through the calendar's store writer and then queued; recording the answer hands
// it to the meeting response service (which carries it to the server), sets the item's response
// type (saved through the writer for a stored item only), posts
// "reloadCalendarFolderTableInMonthView" and starts a sync of the calendar folder. When a save
// fails, an alert says so over the presenting screen and nothing more happens: a mail that was not
// saved is never queued, and an answer whose save failed is not carried to the server.
//
// Meeting response status: 1 accept, 2 tentatively accept, 3 decline; the item's response type
// becomes 3, 2 and 4.
//
// What the handler needs of the rest of the system comes in MeetingResponseServices, which the
// composition fills (the store's main context, the calendar's store writer, the mail model's
// response mail, the outbox, the meeting response service, the account controller's sync and the
// compose screen). The creator keeps the handler in
// a strong member while the exchange lasts; the sheets' actions and the compose callback hold it
// weakly, so a handler let go before the user chooses does nothing. Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/calendar/CalendarServices.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class MessageItem;
class CustomActionSheet;
namespace ui {
class View;
class ViewController;
} // namespace ui

inline constexpr auto kReloadCalendarFolderTableInMonthViewNotification =
    u"reloadCalendarFolderTableInMonthView";

class CalendarResponseOptionHandlerDelegate {
public:
    virtual ~CalendarResponseOptionHandlerDelegate() = default;
    // Presents the sheets, the compose screen and the alert of a failed save.
    virtual ui::ViewController* viewControllerPresentingResponseOptions() = 0;
    // The answer is about to be recorded (it was saved).
    virtual void willSendMeetingResponseWithStatus(qint64 /*status*/) {}
    // The answer has been recorded.
    virtual void didSendMeetingResponseWithStatus(qint64 /*status*/) {}
};

struct MeetingResponseServices {
    using ContextPtr = store::ManagedObjectContextPtr;
    // The context response mails are made and saved in.
    std::function<ContextPtr()> mainContext;
    // The saves of the response mail and of the answer (saveChanges).
    CalendarStoreWriter writer;
    // The unsaved response mail for the item, or null.
    std::function<std::shared_ptr<MessageItem>(qint64 status, const CalendarItemPtr& item, bool occurrence,
                                               const ContextPtr& context)>
        createResponseMessage;
    std::function<void(const store::ManagedObjectID& message)> queueForDelivery;
    std::function<void(qint64 status, const QString& accountId, const QString& collectionId,
                       const QString& requestId, const QString& uid, const QString& instanceId)>
        sendMeetingResponse;
    std::function<void(const QString& folderId, const QString& accountId)> backgroundSync;
    // Opens the compose screen over `presenter` on the response mail; `sent` runs once compose has
    // queued it (never when the user cancels).
    std::function<void(ui::ViewController& presenter, const std::shared_ptr<MessageItem>& message,
                       std::function<void()> sent, const QString& meetingStartText,
                       const ContextPtr& context)>
        composeResponse;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7] = *this;
        list(u"mainContext", mainContext);
        list(u"writer", writer);
        list(u"createResponseMessage", createResponseMessage);
        list(u"queueForDelivery", queueForDelivery);
        list(u"sendMeetingResponse", sendMeetingResponse);
        list(u"backgroundSync", backgroundSync);
        list(u"composeResponse", composeResponse);
    }
};

class CalendarResponseUIWorkflowHandler
    : public std::enable_shared_from_this<CalendarResponseUIWorkflowHandler> {
public:
    enum CommentOption : int { SendNow = 0, EditFirst = 1, NoResponseMail = 2 };

    CalendarResponseUIWorkflowHandler(CalendarItemPtr item, bool saveChangesToCalendarItem,
                                      std::weak_ptr<CalendarResponseOptionHandlerDelegate> delegate,
                                      std::function<void()> calendarItemDeletedCallback,
                                      QString occurrenceInstanceId, MeetingResponseServices services);

    // The entry point; `view` is the touched control (popover anchor on the tablet), or null.
    void processMeetingResponseFromView(ui::View* view, qint64 status);

    // The steps, public for the screens that skip a question.
    void presentInstanceOrSeriesActionSheetFromView(ui::View* view, qint64 status);
    void presentSendMeetingResponseOptionsActionSheetFromView(ui::View* view, qint64 status,
                                                              bool respondingToOccurrence);
    void sendMeetingResponseWithStatus(qint64 status, bool respondingToOccurrence, int commentOption);
    void dismissEventDetailsAndSaveMeetingResponse(qint64 status, const QString& instanceId);

    const CalendarItemPtr& calendarItem() const { return item_; }
    bool activeSyncProtocolRequiresResponse() const { return protocolRequiresResponse_; }

    // The titles of the response options sheet for a status: the status word, the word with
    // "& Comment" (no space under Chinese), "No Response".
    static QStringList responseOptionTitles(qint64 status);

private:
    void showSheet(const std::shared_ptr<CustomActionSheet>& sheet, ui::View* view);
    // Saves through the writer; false, with the alert over the presenting screen, when it fails.
    bool saveOrShowFailure(const store::ManagedObjectContextPtr& context);

    CalendarItemPtr item_;
    bool saveChanges_;
    std::weak_ptr<CalendarResponseOptionHandlerDelegate> delegate_;
    std::function<void()> deletedCallback_;
    QString occurrenceInstanceId_;
    MeetingResponseServices services_;
    bool protocolRequiresResponse_ = false;
    QString exchangeAccountId_;
    QString calendarFolderId_;
    std::shared_ptr<CustomActionSheet> sheet_;
};
