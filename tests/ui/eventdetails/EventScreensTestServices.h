// The event screens' services as the screen tests build them from the real model objects: the
// store (the shared stack the case set), the calendar's store writer, the mail model's response and
// meeting mails, the outbox, the meeting response service, the account controller's sync and
// free/busy, and the screens the details screen opens (compose, the contact screen, the editor, the
// attachment table, the meeting join buttons; compose over tests/support/ComposeTestServices.h). A
// case replaces what it records.
#pragma once

#include "../calendar/CalendarTestServices.h"
#include "ComposeTestServices.h"
#include "MessageViewTestServices.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/MailModelServices.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "mime/EmailClassificationsManager.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RecipientDirectory.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/meetings/EventMeetingJoinButtons.h"
#include "ui/toolkit/DeviceUtils.h"

namespace event_screens_test_services {

using namespace Qt::StringLiterals;

inline void accountControllerSync(const QString& folderId, const QString& accountId) {
    ASController::sharedInstance().performBackgroundSyncForFolderId(folderId, accountId);
}

inline FreeBusyServices freeBusyServices() {
    FreeBusyServices services;
    services.contacts = ContactScreenServices::standard();
    services.resolveRecipients = [](const QString& accountId, const QStringList& recipients, fnd::Date start,
                                    fnd::Date end, FreeBusyServices::Reply reply,
                                    FreeBusyServices::Failure failure, fnd::Error* error) {
        return ASController::sharedInstance().asyncResolveRecipientsForAccountId(
            accountId, recipients, start, end, std::move(reply), std::move(failure), error);
    };
    services.requestAvailabilitySlots =
        [](FreeBusyServices::Slots answer, FreeBusyServices::SlotsFailure failure, const QString& accountId,
           const QStringList& invitees, fnd::Date start, fnd::Date end, fnd::Error* error) {
            return ASController::sharedInstance().requestAvailabilitySlotsFromServer(
                std::move(answer), std::move(failure), accountId, invitees, start, end, error);
        };
    services.directory = RecipientDirectory::overAccountController(ASController::sharedInstance());
    return services;
}

inline MeetingResponseServices responseServices() {
    MeetingResponseServices services;
    services.mainContext = &calendar_test_services::sharedStoreMainContext;
    services.writer = calendarStoreWriter();
    services.createResponseMessage = [](qint64 status, const CalendarItemPtr& item, bool occurrence,
                                        const store::ManagedObjectContextPtr& context) {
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
    services.backgroundSync = &accountControllerSync;
    services.composeResponse = [compose = composetest::realModelServicesShared()](
                                   ui::ViewController& presenter, const std::shared_ptr<MessageItem>& message,
                                   std::function<void()> sent, const QString& startText,
                                   const store::ManagedObjectContextPtr& context) {
        auto screen = NewMessageViewController::createForCalendarResponseMessage(
            message, [sent = std::move(sent)](const std::shared_ptr<MessageItem>&) { sent(); }, startText,
            context, *compose);
        NewMessageViewController::presentInNavigationController(screen, &presenter);
    };
    return services;
}

inline EventEditorServices editorServices() {
    EventEditorServices services;
    services.createContext = [] { return ManagedObjectContextUtils::createContext(); };
    services.writer = calendarStoreWriter();
    services.meetingMails = CalendarNotificationMails::shared();
    services.backgroundSync = &accountControllerSync;
    services.classificationEnabled = [] {
        return EmailClassificationsManager::isEmailClassificationEnabled();
    };
    services.markings = &EmailClassificationsManager::sharedInstance();
    services.attachmentsEnabled = [] { return ZulManager::isOmbrelEnabled(); };
    services.webAndAudioOptionsPolicy = [] { return ZulManager::calendarWebAndAudioOptionsPolicy(); };
    services.conferenceServices = [](const CalendarItem& item) {
        ExternalMeetingsListViewController::Services chooser;
        if (const auto account = item.exchangeAccount()) {
            chooser.accountId = account->accountId();
            chooser.zulUserName = account->zulUserName();
        }
        return chooser;
    };
    services.freeBusy = freeBusyServices();
    services.analytics = &AnalyticsManager::globalInstance;
    return services;
}

inline EventDetailsServices detailsServices() {
    EventDetailsServices services;
    services.responses = responseServices();
    services.mainContext = &calendar_test_services::sharedStoreMainContext;
    services.createContext = [] { return ManagedObjectContextUtils::createContext(); };
    services.writer = calendarStoreWriter();
    services.themes = std::make_shared<PersonalCalendarOverlayThemeManager>(
        UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    services.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    services.backgroundSync = &accountControllerSync;
    services.meetingJoin = [](ui::ViewController& screen) -> std::shared_ptr<EventDetailsMeetingJoin> {
        auto details = std::dynamic_pointer_cast<EventDetailsViewController>(screen.shared_from_this());
        if (!details)
            return nullptr;
        EventMeetingJoinButtons::Options options;
        if (const auto& item = details->calendarItem(); item && item->exchangeAccount())
            options.join.zulUserName = item->exchangeAccount()->zulUserName();
        options.join.hasTelephony = DeviceUtils::hasTelephonyCapabilities();
        options.screen = details;
        return EventMeetingJoinButtons::create(std::move(options));
    };
    const auto compose = composetest::realModelServicesShared();
    services.composeMessage = [compose](ui::ViewController& presenter,
                                        const std::shared_ptr<MessageItem>& message,
                                        EventDetailsServices::ComposeSent sent) {
        std::shared_ptr<NewMessageViewController> screen;
        if (sent)
            screen = NewMessageViewController::createForCalendarResponseMessage(
                message, std::move(sent), QString(), message->managedObjectContext(), *compose);
        else
            screen = NewMessageViewController::createForComposeWithMessage(
                message, message->managedObjectContext(), *compose);
        NewMessageViewController::presentInNavigationController(screen, &presenter);
    };
    services.composeForward = [compose](ui::ViewController& presenter, const CalendarItemPtr& item,
                                        std::optional<fnd::Date> instance) {
        NewMessageViewController::presentInNavigationController(
            NewMessageViewController::createForForwardingCalendarItem(item, instance, *compose), &presenter);
    };
    services.contactScreen = [] {
        return std::make_shared<ContactViewController>(ContactScreenServices::standard());
    };
    services.editEvent = [](ui::ViewController& presenter, const store::ManagedObjectID& item,
                            std::function<void()> saved) {
        const auto editor = EditCalendarItemViewController::presentEditor(presenter, item, editorServices());
        if (saved)
            editor->saveButton()->addSecondaryTarget(presenter.weak_from_this(), u"reloadAfterEdit"_s,
                                                     [saved](MultiActionBarButtonItem&) { saved(); });
    };
    services.attachmentTable =
        [attachments = std::shared_ptr<const AttachmentServices>(testsupport::storeAttachmentServices())](
            std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
            const std::shared_ptr<TKExchangeAccount>& account)
        -> std::shared_ptr<AttachmentTableViewController> {
        if (!FeatureManager::isCalendarAttachmentsFeatureEnabled())
            return nullptr;
        return std::make_shared<AttachmentTableViewController>(std::move(delegate), account, *attachments);
    };
    return services;
}

} // namespace event_screens_test_services
