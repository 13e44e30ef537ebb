// The calendar side of the application's composition: the calendar's services (the store, its
// writer, the device calendars, the overlay's themes, the sync), the event details screen, the event
// editor and the meeting response workflow behind its factories, the calendar interface the shell
// and the menus reach, and the message view's meeting slot and calendar-file screen.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "app/shell/MobileMail.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/ICalendar.h"
#include "calendar/NativeCalendarManager.h"
#include "mail/MailModelServices.h"
#include "mail/MessageItem.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RecipientDirectory.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/eventdetails/InvitationBlock.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/meetings/EventMeetingJoinButtons.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ScreenSwitchLock.h"
#include "util/UserDefaultsTKUtils.h"

using namespace Qt::StringLiterals;

namespace composition {

namespace {

// The account controller's background sync of a folder.
std::function<void(const QString& folderId, const QString& accountId)>
backgroundSync(const ModelServices& model) {
    // The controller handle is copied into the closure, so the returned function does not refer to
    // the model structure and can be kept after that is gone. Note the argument order, folder
    // before account: both are strings and the compiler would not notice an exchange.
    return [controller = model.accountController](const QString& folderId, const QString& accountId) {
        controller->performBackgroundSyncForFolderId(folderId, accountId);
    };
}

// Supplies the availability lookups of the event editor. The contacts are taken by value and moved
// into the result, and the requests run through the account controller.
FreeBusyServices freeBusyServices(const ModelServices& model,
                                  std::shared_ptr<const ContactScreenServices> contacts) {
    FreeBusyServices services;
    services.contacts = std::move(contacts);
    // The controller's return value and its error pointer are passed through unchanged, so the
    // caller handles an immediate failure just as if it had called the controller itself.
    services.resolveRecipients = [controller = model.accountController](
                                     const QString& accountId, const QStringList& recipients, fnd::Date start,
                                     fnd::Date end, FreeBusyServices::Reply reply,
                                     FreeBusyServices::Failure failure, fnd::Error* error) {
        return controller->asyncResolveRecipientsForAccountId(accountId, recipients, start, end,
                                                              std::move(reply), std::move(failure), error);
    };
    // Here the two callbacks come first and the account after them, the opposite of the recipient
    // lookup above. Code that is copied from one to the other has to be reordered.
    services.requestAvailabilitySlots =
        [controller = model.accountController](
            FreeBusyServices::Slots answer, FreeBusyServices::SlotsFailure failure, const QString& accountId,
            const QStringList& invitees, fnd::Date start, fnd::Date end, fnd::Error* error) {
            return controller->requestAvailabilitySlotsFromServer(std::move(answer), std::move(failure),
                                                                  accountId, invitees, start, end, error);
        };
    // The controller is dereferenced while composing, not on first use, so the model must already
    // carry a valid one when this function is called.
    services.directory = RecipientDirectory::overAccountController(*model.accountController);
    return services;
}

// Collects what answering an invitation needs: making the response mail, queueing it, telling the
// server, syncing and, where the user wants to write a text, the compose screen. Each step is a
// separate closure; their order is up to the response workflow.
MeetingResponseServices meetingResponseServices(const ModelServices& model, const CalendarStoreWriter& writer,
                                                const std::shared_ptr<const ComposeServices>& compose) {
    MeetingResponseServices services;
    services.mainContext = model.mainContext;
    services.writer = writer;
    services.createResponseMessage =
        [calendarMail = model.calendarMail](qint64 status, const CalendarItemPtr& item, bool occurrence,
                                            const store::ManagedObjectContextPtr& context) {
            return calendarMail->createMeetingResponseMessage(status, item, occurrence, context);
        };
    // The outbox is stored as a getter and called at each delivery, so the object is fetched only
    // when a message is to be queued. The message travels as an object id and not as an object,
    // which belongs to its context.
    services.queueForDelivery = [outbox = model.outbox](const store::ManagedObjectID& message) {
        outbox()->queueMessageForDeliveryWithMessageId(message);
    };
    // The response service is likewise fetched by a getter at the time of sending. Four of the
    // arguments are ids or a uid of the same string type, followed by the instance, so their order
    // has to be kept exactly.
    services.sendMeetingResponse =
        [responses = model.meetingResponses](qint64 status, const QString& accountId,
                                             const QString& collectionId, const QString& requestId,
                                             const QString& uid, const QString& instanceId) {
            responses()->sendMeetingResponseWithStatus(status, accountId, collectionId, requestId, uid,
                                                       instanceId);
        };
    services.backgroundSync = backgroundSync(model);
    // Holds the compose services strongly, since the closure may run long after composition. The
    // presenter is used only during the call, to show the new screen over it.
    services.composeResponse = [compose](ui::ViewController& presenter,
                                         const std::shared_ptr<MessageItem>& message,
                                         std::function<void()> sent, const QString& startText,
                                         const store::ManagedObjectContextPtr& context) {
        // The compose screen reports the sent message, but the response workflow wants only the
        // fact that it was sent. The wrapper drops the message and calls the plain callback.
        auto screen = NewMessageViewController::createForCalendarResponseMessage(
            message, [sent = std::move(sent)](const std::shared_ptr<MessageItem>&) { sent(); }, startText,
            context, *compose);
        NewMessageViewController::presentInNavigationController(screen, &presenter);
    };
    return services;
}

// What every conference chooser shares: the device's reachability, the counted activity indicator.
ExternalMeetingsListViewController::Services conferenceServicesBase() {
    ExternalMeetingsListViewController::Services chooser;
    // Asked on every call, so the answer follows the device's present connection. Only the status
    // NotReachable counts as offline; every other status is taken as a usable network.
    chooser.networkReachable = [] {
        return fnd::Reachability::forInternetConnection()->currentStatus() !=
               fnd::Reachability::Status::NotReachable;
    };
    chooser.networkActivity = &MobileMail::setNetworkActivityIndicatorVisible;
    return chooser;
}

// What every details screen's Join Meeting and Dial In share; each screen adds itself, the item's
// management user and the device's telephony (and the consent alert over itself).
EventMeetingJoinButtons::Options meetingJoinBase(const ModelServices& model) {
    EventMeetingJoinButtons::Options options;
    options.join.networkActivity = &MobileMail::setNetworkActivityIndicatorVisible;
    options.meetingAppInstalled = &DeviceUtils::hasParlaneInstalled;
    // The policies are copied into the closure and asked when the answer is needed. Both
    // conditions must hold: with a build target of 1 the result is false even for a managed
    // application, with a target of 2 it is whatever appManaged says.
    options.appsFromCatalog = [policies = model.policies] {
        return policies.buildTarget() != 1 && policies.appManaged();
    };
    return options;
}

// Builds the editor's services once; the editor screens are made from this one set. The writer is
// the calendar's own, so edits go through the same writer as those of the calendar and the details
// screen.
EventEditorServices
eventEditorServices(const ModelServices& model, const CalendarStoreWriter& writer,
                    const std::shared_ptr<const ContactScreenServices>& contacts,
                    std::shared_ptr<const ExternalMeetingsListViewController::Services> conference) {
    EventEditorServices services;
    services.createContext = model.createContext;
    services.writer = writer;
    services.meetingMails = model.meetingMails;
    services.backgroundSync = backgroundSync(model);
    services.classificationEnabled = model.policies.classificationMarkings;
    services.markings = model.classifications;
    services.attachmentsEnabled = model.policies.fileSharingLinks;
    services.webAndAudioOptionsPolicy = model.policies.calendarWebAndAudioOptions;
    // The conference services depend on the event's account, so each request starts from a copy of
    // the shared base and fills in that account. The base is constant and stays free of account
    // data, so one event's account cannot turn up in another's chooser.
    services.conferenceServices = [base = std::move(conference)](const CalendarItem& item) {
        ExternalMeetingsListViewController::Services chooser = *base;
        // An item without an account leaves both fields as the base has them, and the base sets
        // neither.
        if (const auto account = item.exchangeAccount()) {
            chooser.accountId = account->accountId();
            chooser.zulUserName = account->zulUserName();
        }
        return chooser;
    };
    services.freeBusy = freeBusyServices(model, contacts);
    services.analytics = model.analytics;
    return services;
}

// Gathers what the event details screen can open or start. Fields are copied out of the calendar's
// services and no pointer to them is kept, which matters because those services later hold the
// details in turn.
EventDetailsServices eventDetailsServices(const ModelServices& model, const CalendarServices& calendar,
                                          std::shared_ptr<const ContactScreenServices> contacts,
                                          const std::shared_ptr<const ComposeServices>& compose,
                                          const std::shared_ptr<const AttachmentServices>& attachments,
                                          std::shared_ptr<const EventEditorServices> editor,
                                          std::shared_ptr<const EventMeetingJoinButtons::Options> join) {
    EventDetailsServices services;
    services.responses = meetingResponseServices(model, calendar.writer, compose);
    services.mainContext = calendar.mainContext;
    services.createContext = calendar.createContext;
    services.writer = calendar.writer;
    services.themes = calendar.themes;
    services.loggedOnAccountId = calendar.loggedOnAccountId;
    services.backgroundSync = backgroundSync(model);
    services.meetingJoin = [join](ui::ViewController& screen) -> std::shared_ptr<EventDetailsMeetingJoin> {
        // The hook receives a general screen and finds the details screen by a cast. The screen
        // must already be owned by a shared pointer, so this cannot be called from its
        // constructor. Any other kind of screen gets no join buttons.
        auto details = std::dynamic_pointer_cast<EventDetailsViewController>(screen.shared_from_this());
        if (!details)
            return nullptr;
        // A copy, because the lines below add data of this one screen. The shared options stay as
        // meetingJoinBase made them.
        EventMeetingJoinButtons::Options options = *join;
        // The user name is read from the item's account. With no item, or an item without an
        // account, the name stays as it is in the shared options.
        if (const auto& item = details->calendarItem(); item && item->exchangeAccount())
            options.join.zulUserName = item->exchangeAccount()->zulUserName();
        options.join.hasTelephony = DeviceUtils::hasTelephonyCapabilities();
        options.screen = details;
        return EventMeetingJoinButtons::create(std::move(options));
    };
    // One hook for two kinds of compose screen, chosen by whether the caller passes a callback.
    // Both work in the message's own context, so the message has to be non-null and still belong
    // to one.
    services.composeMessage = [compose](ui::ViewController& presenter,
                                        const std::shared_ptr<MessageItem>& message,
                                        EventDetailsServices::ComposeSent sent) {
        std::shared_ptr<NewMessageViewController> screen;
        // Only the calendar response factory takes a sent callback, so a caller who wants to be
        // told gets that screen, with an empty start text. Without a callback the ordinary compose
        // screen is made.
        if (sent)
            screen = NewMessageViewController::createForCalendarResponseMessage(
                message, std::move(sent), QString(), message->managedObjectContext(), *compose);
        else
            screen = NewMessageViewController::createForComposeWithMessage(
                message, message->managedObjectContext(), *compose);
        NewMessageViewController::presentInNavigationController(screen, &presenter);
    };
    // The optional date is passed on as it comes: with a value it names one occurrence of the
    // item, without one no occurrence is singled out.
    services.composeForward = [compose](ui::ViewController& presenter, const CalendarItemPtr& item,
                                        std::optional<fnd::Date> instance) {
        NewMessageViewController::presentInNavigationController(
            NewMessageViewController::createForForwardingCalendarItem(item, instance, *compose), &presenter);
    };
    // Each call makes a new contact screen, while the contact services behind it are shared.
    services.contactScreen = [contacts] { return std::make_shared<ContactViewController>(contacts); };
    services.editEvent = [editor](ui::ViewController& presenter, const store::ManagedObjectID& item,
                                  std::function<void()> saved) {
        // The editor is already presented when it is returned, and the saved hook is added to its
        // button afterwards. Without a saved callback the button is left with the editor's own
        // handling.
        const auto screen = EditCalendarItemViewController::presentEditor(presenter, item, *editor);
        // The presenter is the target and is given weakly, so the button does not keep it alive.
        // The handler owns a copy of the callback, since this closure has returned long before the
        // user saves.
        if (saved)
            screen->saveButton()->addSecondaryTarget(presenter.weak_from_this(), u"reloadAfterEdit"_s,
                                                     [saved](MultiActionBarButtonItem&) { saved(); });
    };
    // The policy is kept as a function and asked for each table, so a changed policy takes effect
    // with the next details screen that is opened. Null tells that screen to show no attachments,
    // and the delegate is then not used.
    services.attachmentTable = [attachments, shown = model.policies.calendarAttachments](
                                   std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
                                   const std::shared_ptr<TKExchangeAccount>& account)
        -> std::shared_ptr<AttachmentTableViewController> {
        if (!shown())
            return nullptr;
        return std::make_shared<AttachmentTableViewController>(std::move(delegate), account, *attachments);
    };
    services.attachedMailScreen = attachedMailScreenOpener(attachments);
    return services;
}

} // namespace

// Builds the calendar's services from the model alone, with no event screens in them. The result
// is not constant, so that composeCalendar can add the makers for details and editor, which need
// these services first.
std::shared_ptr<CalendarServices> calendarServices(const ModelServices& model) {
    auto services = std::make_shared<CalendarServices>();
    services->mainContext = model.mainContext;
    services->createContext = model.createContext;
    // The user manager is asked at each call, so the id follows a change of user and is not the
    // one found at composition.
    services->loggedOnAccountId = [users = model.users] { return users->loggedOnAccountId(); };
    services->writer = calendarStoreWriter();
    services->sync = accountControllerFolderSync(model);
    services->deviceCalendars = model.deviceCalendars;
    // The theme identifier is read from the user defaults once, here, as the starting value of the
    // theme manager.
    services->themes = std::make_shared<PersonalCalendarOverlayThemeManager>(
        UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    services->analytics = model.analytics;
    services->overlayFeatureEnabled = model.policies.personalCalendarOverlay;
    services->attachmentsShown = model.policies.calendarAttachments;
    services->switchLock = ScreenSwitchLock::holder(model.switchLock);
    return services;
}

// The order of the steps follows from what each one needs: the calendar's services come first, the
// editor takes their writer and the conference base, the details take the editor and the join
// options, and the invitation block takes the details. The caller has to keep the returned parts,
// because installMeetingScreens refers to them only weakly.
CalendarParts composeCalendar(const ModelServices& model,
                              std::shared_ptr<const ContactScreenServices> contacts,
                              std::weak_ptr<MailInterface> menus,
                              std::shared_ptr<const ComposeServices> compose,
                              std::shared_ptr<const AttachmentServices> attachments) {
    CalendarParts parts;
    const std::shared_ptr<CalendarServices> services = calendarServices(model);
    // The details screen and the editor are the event screens'; their services are built once here
    // from the calendar's, and each screen made gets a copy.
    const auto conference =
        std::make_shared<const ExternalMeetingsListViewController::Services>(conferenceServicesBase());
    const auto editor = std::make_shared<const EventEditorServices>(
        eventEditorServices(model, services->writer, contacts, conference));
    const auto join = std::make_shared<const EventMeetingJoinButtons::Options>(meetingJoinBase(model));
    const auto details = std::make_shared<const EventDetailsServices>(
        eventDetailsServices(model, *services, contacts, compose, attachments, editor, join));
    // The calendar's services now hold the details and editor services strongly through these
    // makers. This closes no ring through the functions above, as they copied single fields out of
    // the services and did not keep the pointer.
    services->screens.eventDetails = [details](const CalendarItemPtr& item,
                                               EventDetailsScreen::DeletedCallback deleted) {
        return std::make_shared<EventDetailsViewController>(item, std::move(deleted), *details);
    };
    services->screens.eventEditor = [editor] {
        return std::make_shared<EditCalendarItemViewController>(*editor);
    };
    parts.services = services;
    parts.eventDetails = details;
    parts.eventEditor = editor;
    parts.meetingJoin = join;
    parts.conference = conference;
    // The message view's meeting slot: the details' answers, the calendar's services and the details
    // of a never-stored meeting.
    const std::weak_ptr<const EventDetailsServices> weakDetails = details;
    // Initialised by position: the response services, the calendar's services, then the opener for
    // a temporary item. The responses are a copy of those in the details, so answering from the
    // message view and from the details screen runs through the same closures.
    parts.invitationBlock = std::make_shared<const InvitationBlock::Services>(InvitationBlock::Services{
        details->responses, services,
        [weakDetails](const CalendarItemPtr& item) -> std::shared_ptr<EventDetailsViewController> {
            // The opener holds the details services weakly because it is also copied into the
            // message services. If they have been released it gives null, and otherwise the lock
            // keeps them until the screen is made.
            const auto shown = weakDetails.lock();
            return shown ? EventDetailsViewController::createWithTemporaryCalendarItem(item, *shown)
                         : nullptr;
        }});
    // The menus are held weakly, so the calendar interface does not keep them alive.
    parts.interface = std::make_shared<CalendarInterface>(parts.services, [menus = std::move(menus)] {
        const auto shown = menus.lock();
        // Covers both cases in one test: menus that are gone and menus without a container each
        // give null, and the request then has no effect. Otherwise the calendar opens just as if
        // its button had been tapped.
        if (const auto container = shown ? shown->containerViewController() : nullptr)
            container->didTapCalendarButton();
    });
    return parts;
}

// Puts the meeting block and the calendar file screen into the message view's services. It must be
// given the result of composeCalendar, since the invitation block is dereferenced at once. The
// calendar parts are held weakly, so after their release the message view simply shows neither.
void installMeetingScreens(const CalendarParts& calendar, MessageViewServices& services) {
    const std::weak_ptr<const CalendarServices> weakCalendar = calendar.services;
    const std::weak_ptr<const InvitationBlock::Services> weakBlock = calendar.invitationBlock;
    // The opener itself is copied out of the block, so it can be called without locking the block.
    // It carries only a weak reference to the details services, so this copy does not extend the
    // life of the calendar parts.
    const auto detailsOfTemporaryItem = calendar.invitationBlock->details;
    // The number passed with the message is not used; the block is made from the message alone. A
    // released calendar gives no block.
    services.meetingBlock = [weakBlock](const MessageItemPtr& message, double) -> std::shared_ptr<ui::View> {
        const auto block = weakBlock.lock();
        return block ? InvitationBlock::create(message, *block) : nullptr;
    };
    // An iCalendar attachment's event lives in a context of its own, never saved. It carries the
    // message's item id, folder and account (looked up in that context), and offers no answers: an
    // invitation read from a file is no meeting of the user's calendar, whoever organises it.
    services.calendarFileScreen = [weakCalendar, detailsOfTemporaryItem](
                                      const QString& path,
                                      const MessageItemPtr& message) -> std::shared_ptr<ui::ViewController> {
        const auto calendarServices = weakCalendar.lock();
        // Every opened file gets a context of its own. If the calendar's services are gone or no
        // context can be made, the function stops before anything is read from the file.
        const auto context = calendarServices ? calendarServices->createContext() : nullptr;
        if (!context)
            return nullptr;
        // All three stay empty when the file is opened without a message. The parser is then still
        // called, with a null folder, a null account and an empty item id.
        std::shared_ptr<Folder> folder;
        std::shared_ptr<TKExchangeAccount> account;
        QString itemId;
        if (message) {
            itemId = message->itemId();
            // An object must not be used across contexts, so the message's folder is not handed
            // over itself but found again by its object id in the new context. A message without a
            // folder, or an object of another class, leaves this null; the account below is
            // treated alike.
            if (const auto parent = message->parentFolder())
                folder = std::dynamic_pointer_cast<Folder>(context->existingObjectWithID(parent->objectID()));
            if (const auto own = message->exchangeAccount())
                account = std::dynamic_pointer_cast<TKExchangeAccount>(
                    context->existingObjectWithID(own->objectID()));
        }
        const auto item =
            ICSFileParser::createCalendarItemFromICSFileAtFilePath(path, itemId, folder, account, context);
        // A file from which no event could be made opens no screen, and the caller gets null.
        if (!item)
            return nullptr;
        // Has to be set before the details screen is made in the next line, so that the screen
        // finds the item already marked as one that offers no answers.
        item->setCalendarItemDoesNotSupportResponseOptions(true);
        return detailsOfTemporaryItem(item);
    };
}

} // namespace composition
