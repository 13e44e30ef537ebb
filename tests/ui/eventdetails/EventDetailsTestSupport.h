// What the event screen tests share: the calendar tests' store (the logged-on account with its
// calendar folder), meetings with attendees and notes saved in it, recording services for the
// details screen and the meeting response workflow (what would reach the outbox, the meeting
// response service, the sync and compose), and the sheet on screen.
#pragma once

#include "../calendar/CalendarUiTestSupport.h"
#include "EventScreensTestServices.h"
#include "SheetDriving.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/toolkit/CustomActionSheet.h"

namespace eventdetails_test {

using namespace Qt::StringLiterals;

struct SentResponse {
    qint64 status = 0;
    QString accountId, collectionId, requestId, uid, instanceId;
};

// Records what the workflow and the screen hand to the rest of the system.
struct Recorder {
    std::vector<SentResponse> responses;
    std::vector<store::ManagedObjectID> queuedMails;
    std::vector<std::pair<QString, QString>> syncs;
    // Compose screens asked for: the message and the "sent" hook (empty: a plain compose).
    std::vector<std::pair<std::shared_ptr<MessageItem>, std::function<void()>>> composed;
    std::vector<std::pair<CalendarItemPtr, std::optional<fnd::Date>>> forwards;
    store::ManagedObjectContextPtr context;

    MeetingResponseServices responseServices() {
        MeetingResponseServices services = event_screens_test_services::responseServices();
        services.mainContext = [this] { return context; };
        services.queueForDelivery = [this](const store::ManagedObjectID& id) { queuedMails.push_back(id); };
        services.sendMeetingResponse = [this](qint64 status, const QString& account,
                                              const QString& collection, const QString& request,
                                              const QString& uid, const QString& instance) {
            responses.push_back({status, account, collection, request, uid, instance});
        };
        services.backgroundSync = [this](const QString& folder, const QString& account) {
            syncs.emplace_back(folder, account);
        };
        services.composeResponse = [this](ui::ViewController&, const std::shared_ptr<MessageItem>& message,
                                          std::function<void()> sent, const QString&,
                                          const store::ManagedObjectContextPtr&) {
            composed.emplace_back(message, std::move(sent));
        };
        return services;
    }
    EventDetailsServices detailsServices() {
        EventDetailsServices services = event_screens_test_services::detailsServices();
        services.responses = responseServices();
        services.mainContext = [this] { return context; };
        services.backgroundSync = [this](const QString& folder, const QString& account) {
            syncs.emplace_back(folder, account);
        };
        services.composeMessage = [this](ui::ViewController&, const std::shared_ptr<MessageItem>& message,
                                         EventDetailsServices::ComposeSent sent) {
            // Sent as it was given (nothing edited).
            composed.emplace_back(message, sent ? std::function<void()>([sent, message] { sent(message); })
                                                : std::function<void()>());
        };
        services.composeForward = [this](ui::ViewController&, const CalendarItemPtr& item,
                                         std::optional<fnd::Date> instance) {
            forwards.emplace_back(item, instance);
        };
        return services;
    }
};

// A meeting of "boss@example.test" with the user and two more invitees, notes as plain text.
inline CalendarItemPtr addInvitation(calendar_ui_test_support::CalendarStore& store, const QString& subject,
                                     bool responseRequested = true, qint32 responseType = 5) {
    const auto item = store.addEvent(subject, calendar_ui_test_support::localTime(1, 10),
                                     calendar_ui_test_support::localTime(1, 11), false, responseType);
    const auto& context = store.context;
    item->setMeetingStatus(3);
    item->setIsResponseRequested(responseRequested);
    auto organizer = MessageEmailAddress::insertInManagedObjectContext(context);
    organizer->setEmailAddress(u"boss@example.test"_s);
    organizer->setDisplayName(u"Big Boss"_s);
    item->setOrganizer(organizer);
    for (const auto& [address, name, type] :
         std::initializer_list<std::tuple<QString, QString, int>>{{u"me@example.test"_s, u"Me Myself"_s, 1},
                                                                  {u"zed@example.test"_s, u"zed"_s, 1},
                                                                  {u"room@example.test"_s, u"Room 4"_s, 3}}) {
        auto attendee = AttendeeItem::createWithAddress(address, name, type, 0, context);
        attendee->setCalendarItem(item);
    }
    auto notes = BodyItem::insertInManagedObjectContext(context);
    notes->setBody(u"Agenda: see https://example.test/agenda or call +1 650 253 0000.\n<b>not bold</b>"_s);
    notes->setBodyType(1);
    item->setMeetingNotes(notes);
    EXPECT_TRUE(context->save());
    return item;
}

// Waits until text shows below the details screen's header (the notes page drawn).
inline bool waitForPaintedNotes(ui::Window& window, EventDetailsViewController& screen) {
    ui::TableView& header = *screen.headerTableView();
    return uitest::waitForPaintedText(
        window, header.convertPointToView(QPointF(0, header.bounds().height()), nullptr).y() + 8, 20);
}

// The custom view of the top screen's toolbar item with that identifier (null when none).
inline ui::View* toolbarButton(ui::Window& window, ui::NavigationController& navigation,
                               const QString& identifier) {
    window.layoutIfNeeded();
    for (const auto& item : navigation.topViewController()->toolbarItems())
        if (item->accessibilityIdentifier() == identifier)
            return item->customView().get();
    return nullptr;
}

using uitest::sheetTitles;
using uitest::tapSheetRow;
using uitest::visibleSheet;

} // namespace eventdetails_test
