// The delegate's answers to the application's local notifications: responses from the notification
// centre (the default action, the action buttons, typed text), notifications due while the
// application is active, the older per-notification callbacks (a notification opened by the user or
// handed over at launch, an action button) and the effects they all end in: the message or calendar
// item shown, a message deleted or answered, a meeting request accepted or declined, a running-late
// mail sent. Main thread only; every completion is called once, after the work.
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "mail/MailModelServices.h"
#include "mail/MessageItem.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "platform/foundation/Device.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;
namespace ids = LocalNotificationIdentifiers;

namespace appdelegate_local_notifications {

// The idiom is asked for on each call. It decides most of the presentation below: the tablet works
// through the container callbacks of the shell services, other devices present or push screens
// themselves.
bool isPadDevice() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// The shared main context can be null here. The two item lookups test for that and return null, so
// callers check the item rather than the context.
store::ManagedObjectContextPtr mainStoreContext() {
    return StoreStack::sharedInstance()->managedObjectContext();
}

// An exact, case-sensitive comparison with a null-terminated UTF-16 constant. An identifier that
// matches none of the constants falls through the if-chains below and has no effect.
bool isAction(const QString& identifier, const char16_t* name) {
    return identifier == QString::fromUtf16(name);
}

// Saves the context; a failure is logged. Whether it was saved.
bool saveLogged(const store::ManagedObjectContextPtr& context) {
    // A null context counts as not saved and is not logged, so callers that act only on a
    // successful save stop here too.
    if (!context)
        return false;
    const fnd::Status saved = context->save();
    if (!saved)
        StoreLog::logSaveFailure(saved.error());
    return saved.ok();
}

// Removes a notification from the schedule and from the delivered list.
void cancelNotification(const notify::NotificationRequest& notification) {
    // A notification rebuilt from a bare user-info map has no identifier (see
    // localNotificationFromLaunchOption), so there is nothing to look it up by.
    if (notification.identifier.isEmpty())
        return;
    auto& center = notify::UserNotificationCenter::current();
    // The notification may still be waiting or already be on screen, and each removal covers only
    // one of these states, so both are made with the same identifier.
    center.removePendingNotificationRequests({notification.identifier});
    center.removeDeliveredNotifications({notification.identifier});
}

// The compose screen's presentation: a sheet on the tablet, the whole screen elsewhere.
ui::ModalPresentationStyle composePresentationStyle() {
    return isPadDevice() ? ui::ModalPresentationStyle::FormSheet : ui::ModalPresentationStyle::FullScreen;
}

// The responder the notification centre holds (weakly): forwards to the delegate while it lives.
class CenterDelegate : public notify::UserNotificationCenterDelegate {
public:
    // Only a weak reference is kept: the delegate owns this object through
    // notificationCenterDelegate_, and a strong one back would keep both alive for good.
    explicit CenterDelegate(std::weak_ptr<AppDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    // The lock holds a strong reference for the length of the call, so the delegate cannot be
    // destroyed while it handles the notification.
    void willPresentNotification(const notify::DeliveredNotification& notification,
                                 std::function<void(unsigned)> completion) override {
        if (auto delegate = delegate_.lock()) {
            delegate->willPresentNotification(notification, completion);
            return;
        }
        // With the delegate gone the centre still gets its answer, here to present nothing. When
        // the delegate is alive it calls the completion itself, so this line must not be reached
        // as well.
        completion(notify::PresentationOptionNone);
    }
    void didReceiveNotificationResponse(const notify::NotificationResponse& response,
                                        std::function<void()> completion) override {
        if (auto delegate = delegate_.lock()) {
            delegate->didReceiveNotificationResponse(response, completion);
            return;
        }
        // Completes the response unhandled once the delegate is gone; the forwarding branch
        // returns early so that the completion is not called twice.
        completion();
    }

private:
    std::weak_ptr<AppDelegate> delegate_;
};

} // namespace appdelegate_local_notifications

using namespace appdelegate_local_notifications;

void AppDelegate::registerDelegateWithCurrentNotificationCenter() {
    if (!notify::UserNotificationCenter::isAvailable())
        return;
    // The member is the strong owner, because the centre holds its delegate weakly; a local object
    // would vanish on return. It is created once and reused on later calls. weak_from_this() gives
    // an empty pointer until a shared_ptr owns the AppDelegate, and since the object is never
    // rebuilt, a first call from the constructor would leave it forwarding to nothing.
    if (!notificationCenterDelegate_)
        notificationCenterDelegate_ = std::make_shared<CenterDelegate>(weak_from_this());
    notify::UserNotificationCenter::current().setDelegate(notificationCenterDelegate_);
}

// ---- Looking up the item ----

std::shared_ptr<MessageItem>
AppDelegate::messageItemFromUserInfo(const QVariantMap& userInfo,
                                     const store::ManagedObjectContextPtr& context) {
    // The notification carries the object's URI as a string, not the object. It is turned into an
    // object id by the coordinator and then into a row of the given context, and each of these
    // steps can fail and give null. Nothing is logged here; callers that care log the null
    // themselves.
    const QString uri = userInfo.value(QString::fromUtf16(ids::kMessageItemCoreDataIdKey)).toString();
    if (uri.isEmpty() || !context)
        return nullptr;
    const auto coordinator = StoreStack::sharedInstance()->persistentStoreCoordinator();
    const auto objectId = coordinator ? coordinator->managedObjectIDForURIRepresentation(uri) : std::nullopt;
    if (!objectId)
        return nullptr;
    fnd::Error error;
    // Only a message: a URI naming a row of another entity gives nothing.
    auto message = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(*objectId, &error));
    // An object already marked deleted in the context can still be returned by the lookup, so it
    // is treated like one that was not found.
    return message && !message->isDeleted() ? message : nullptr;
}

// The same URI, id and row steps as for a message, but the coordinator comes from the context
// passed in, and a URI that is missing or cannot be resolved is logged here.
std::shared_ptr<CalendarItem>
AppDelegate::calendarItemFromUserInfo(const QVariantMap& userInfo,
                                      const store::ManagedObjectContextPtr& context) {
    if (!context)
        return nullptr;
    const QString uri = userInfo.value(QString::fromUtf16(ids::kCalendarIdKey)).toString();
    const auto coordinator = context->persistentStoreCoordinator();
    // An empty URI is not passed to the coordinator. It ends in the same logged failure as a URI
    // the coordinator does not know.
    const auto objectId =
        coordinator && !uri.isEmpty() ? coordinator->managedObjectIDForURIRepresentation(uri) : std::nullopt;
    if (!objectId) {
        TVN_LOG(TVNLOG_ERROR,
                u"Unable to create an NSManagedObjectID for the given calendar item URL representation %@",
                uri);
        return nullptr;
    }
    fnd::Error error;
    // A row that is gone, belongs to another entity or is marked deleted gives null without a log
    // line, unlike the failure above; callers report it where they need to.
    auto item = std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(*objectId, &error));
    return item && !item->isDeleted() ? item : nullptr;
}

// ---- The notification centre ----

void AppDelegate::didReceiveNotificationResponse(const notify::NotificationResponse& response,
                                                 const std::function<void()>& completion) {
    // Captures the completion by reference, which holds only because it is called before this
    // method returns. Copy the completion instead if the lambda is ever stored or run later.
    const auto complete = [&completion] {
        if (completion)
            completion();
    };
    // No store object may be looked up during the upgrade, so this test comes before the main
    // context is fetched. The response is dropped, not kept for later, but is still completed.
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_INFO, u"Received local notification while DB update was in progress - ignoring");
        complete();
        return;
    }
    const QString& action = response.actionIdentifier;
    // Dismissing has no effect on the item. It must be filtered out before the count-only branch,
    // which does not look at the action and would otherwise open the mail list.
    if (isAction(action, notify::kDismissActionIdentifier)) {
        complete();
        return;
    }
    const bool defaultAction = isAction(action, notify::kDefaultActionIdentifier);
    const QVariantMap& userInfo = response.notification.request.content.userInfo;
    const auto context = mainStoreContext();
    // The kinds are tested in order and the first match wins. A count-only notification names no
    // single item, so every action that gets this far has the same effect.
    if (ids::isCountOnlyMessageAndInvitationNotification(userInfo)) {
        didSelectCountOnlyNotification();
    } else if (ids::isCalendarNotification(userInfo)) {
        const auto item = calendarItemFromUserInfo(userInfo, context);
        if (!item) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Unable to get calendarItem object from notification - not processing this notification");
        } else if (defaultAction) {
            TVN_LOG(TVNLOG_INFO, u"Received a notification to display a calendar item");
            didSelectViewOfCalendarItem(item);
        } else if (isAction(action, ids::kCalendarActionReply)) {
            TVN_LOG(TVNLOG_INFO, u"Received a notification to reply to a calendar item");
            didSelectReplyToCalendarItem(item);
        } else if (isAction(action, ids::kCalendarActionRunningLate)) {
            // The test is for the presence of text, not its content: an empty but present text
            // still sends the message. A response without any text sends nothing.
            if (response.userText) {
                TVN_LOG(TVNLOG_INFO,
                        u"Received a notification to reply with a running late message to a calendar item");
                didReceiveRunningLateNotificationWithUserText(*response.userText, item, context);
            } else {
                TVN_LOG(TVNLOG_INFO, u"Received a running late notification that should have been a text "
                                     u"notification but which was not - not processing this notification");
            }
        }
    } else if (ids::isMessageNotification(userInfo)) {
        if (const auto message = messageItemFromUserInfo(userInfo, context)) {
            if (defaultAction) {
                TVN_LOG(TVNLOG_INFO, u"Received notification to display a message");
                didSelectViewOfMessageItem(message, context);
            } else if (isAction(action, ids::kMailActionDelete)) {
                TVN_LOG(TVNLOG_INFO, u"Received a notification to delete a message");
                didSelectDeleteOfMessageItem(message, context);
            } else if (isAction(action, ids::kMailActionReply)) {
                TVN_LOG(TVNLOG_INFO, u"Received a notification to reply to a message");
                didSelectReplyToMessage(message, context);
            } else if (isAction(action, ids::kMeetingActionAccept)) {
                TVN_LOG(TVNLOG_INFO,
                        u"Received a notification to accept a meeting request contained in a message");
                // The object id is passed rather than the message because the responder loads its
                // own copy in a separate context. Status 1 stands for accept here and 3 for
                // decline below.
                didSelectRespondToMeetingItemInMessageItemWithId(message->objectID(), 1);
            } else if (isAction(action, ids::kMeetingActionDecline)) {
                TVN_LOG(TVNLOG_INFO,
                        u"Received a notification to decline a meeting request contained in a message");
                didSelectRespondToMeetingItemInMessageItemWithId(message->objectID(), 3);
            }
        } else {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Couldn't find the message item referred to by the notification - it may have been deleted");
        }
    } else {
        TVN_LOG(TVNLOG_WARNING,
                u"Received a local notification but neither the calendar item nor a message item could be "
                u"extracted");
    }
    // Every branch of the chain, failures included, ends here, and the two early returns above
    // have completed for themselves, so the completion runs once on each path.
    complete();
}

void AppDelegate::willPresentNotification(const notify::DeliveredNotification& notification,
                                          const std::function<void(unsigned)>& completion) {
    // Only calendar notifications produce something while the application is in front: its own
    // alert for the item. Other kinds are suppressed without a trace.
    const QVariantMap& userInfo = notification.request.content.userInfo;
    if (ids::isCalendarNotification(userInfo)) {
        if (const auto item = calendarItemFromUserInfo(userInfo, mainStoreContext()))
            CalendarNotificationScheduler::showNotificationAlertForCalendarItem(item);
        else
            TVN_LOG(
                TVNLOG_WARNING,
                u"Unable to build calendarItem object to present as notification when app is in foreground");
    }
    // Nothing of the application's own is shown by the desktop while it is in front.
    if (completion)
        completion(notify::PresentationOptionNone);
}

// ---- The older callbacks ----

void AppDelegate::didReceiveLocalNotification(const notify::NotificationRequest& notification) {
    TVN_LOG(TVNLOG_INFO, u"application:didReceiveLocalNotification:");
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_INFO, u"didReceiveLocalNotification while upgrade in progress - taking no action");
        return;
    }
    // When the application is not active, the callback is taken to mean that the user opened the
    // notification, so it goes on to the item. When active, the notification has merely come due,
    // and jumping to another screen would interrupt the user.
    if (fnd::Device::applicationState() != fnd::ApplicationState::Active) {
        handleLocalNotification(notification);
        return;
    }
    const QVariantMap& userInfo = notification.content.userInfo;
    // Message and count-only notifications that come due while the application is active are
    // ignored and stay where they are; only calendar ones are shown and cancelled.
    if (!ids::isCalendarNotification(userInfo))
        return;
    TVN_LOG(TVNLOG_INFO,
            u"Notification corresponds to calendar notification while we are in the foreground - "
            u"showing alert view for calendar item");
    if (const auto item = calendarItemFromUserInfo(userInfo, mainStoreContext()))
        CalendarNotificationScheduler::showNotificationAlertForCalendarItem(item);
    // Cancelled whether or not the item was found, so that a reminder for a deleted item does not
    // linger in the list.
    cancelNotification(notification);
}

// Accepts two shapes. A map such as {identifier: "a", userInfo: {k: v}} gives identifier "a" and
// user info {k: v}; a bare {k: v} becomes the user info itself and leaves the identifier empty,
// which makes a later cancel do nothing. An option that is not a map gives an empty request,
// matching the path for missing data.
notify::NotificationRequest AppDelegate::localNotificationFromLaunchOption(const QVariant& option) {
    notify::NotificationRequest request;
    const QVariantMap map = option.toMap();
    const QVariant userInfo = map.value(u"userInfo"_s);
    // The nested value must be exactly a QVariantMap. If the key is absent or holds another type,
    // the whole map is taken as the user info.
    if (userInfo.typeId() == QMetaType::QVariantMap) {
        request.identifier = map.value(u"identifier"_s).toString();
        request.content.userInfo = userInfo.toMap();
    } else {
        request.content.userInfo = map;
    }
    return request;
}

// Opens what the notification refers to. There is no upgrade test here, so a caller must make it
// first, as didReceiveLocalNotification does.
void AppDelegate::handleLocalNotification(const notify::NotificationRequest& notification) {
    const QVariantMap& userInfo = notification.content.userInfo;
    const auto context = mainStoreContext();
    if (ids::isMessageNotification(userInfo)) {
        TVN_LOG(TVNLOG_INFO, u"UILocalNotification was a message notification");
        if (const auto message = messageItemFromUserInfo(userInfo, context))
            didSelectViewOfMessageItem(message, context);
    } else if (ids::isCalendarNotification(userInfo)) {
        TVN_LOG(TVNLOG_INFO, u"UILocalNotification was a calendar notification");
        if (const auto item = calendarItemFromUserInfo(userInfo, context)) {
            TVN_LOG(TVNLOG_INFO, u"Presenting calendar item for local notification");
            didSelectViewOfCalendarItem(item);
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Could not get calendar item from UILocalNotification");
        }
        // A calendar notification is cancelled even when its item could not be found. The message
        // branch above does not cancel at all.
        cancelNotification(notification);
    } else if (ids::isCountOnlyMessageAndInvitationNotification(userInfo)) {
        TVN_LOG(TVNLOG_INFO, u"UILocalNotification was a count only message notification");
        cancelNotification(notification);
        didSelectCountOnlyNotification();
    }
}

// Handles the action buttons only: the default action is not among the identifiers tested, so it
// has no effect here. The upgrade test is the first link of the chain instead of an early return,
// so all paths share the single completion call at the end.
void AppDelegate::handleActionWithIdentifier(const QString& identifier,
                                             const notify::NotificationRequest& notification,
                                             const std::optional<QVariantMap>& responseInfo,
                                             const std::function<void()>& completion) {
    const QVariantMap& userInfo = notification.content.userInfo;
    const auto context = mainStoreContext();
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_INFO,
                u"handleActionWithIdentifier called when upgrade in progress - taking no action");
    } else if (ids::isMessageNotification(userInfo)) {
        const auto message = messageItemFromUserInfo(userInfo, context);
        if (!message) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Couldn't find the message item referred to by the notification - it may have been deleted");
        } else if (isAction(identifier, ids::kMailActionDelete)) {
            didSelectDeleteOfMessageItem(message, context);
        } else if (isAction(identifier, ids::kMailActionReply)) {
            didSelectReplyToMessage(message, context);
        } else if (isAction(identifier, ids::kMeetingActionAccept)) {
            didSelectRespondToMeetingItemInMessageItemWithId(message->objectID(), 1);
        } else if (isAction(identifier, ids::kMeetingActionDecline)) {
            didSelectRespondToMeetingItemInMessageItemWithId(message->objectID(), 3);
        }
    } else if (ids::isCalendarNotification(userInfo)) {
        const auto item = calendarItemFromUserInfo(userInfo, context);
        if (!item) {
            TVN_LOG(TVNLOG_ERROR, u"Couldn't find the calendar item referred to by the notification - it may "
                                  u"have been deleted");
        } else if (isAction(identifier, ids::kCalendarActionReply)) {
            // Without a response dictionary nothing is sent. With one that lacks the typed-text
            // key, value() gives an invalid QVariant, whose toString() is an empty string.
            didSelectReplyToCalendarItem(item);
        } else if (isAction(identifier, ids::kCalendarActionRunningLate) && responseInfo) {
            // No typed text sends the message with an empty one.
            didReceiveRunningLateNotificationWithUserText(
                responseInfo->value(QString::fromUtf16(kActionResponseTypedTextKey)).toString(), item,
                context);
        }
    }
    if (completion)
        completion();
}

// ---- Effects ----

void AppDelegate::didSelectViewOfMessageItem(const std::shared_ptr<MessageItem>& message,
                                             const store::ManagedObjectContextPtr& context) {
    // The shell services must be in place before any of the effects run, since shell_ is
    // dereferenced unchecked. The individual callbacks are optional, and each is tested before its
    // call.
    const ShellServices& services = *shell_;
    if (isPadDevice()) {
        // The order matters: the container becomes the root first, then its mail side is shown,
        // and only then is the message selected in it.
        if (services.containerViewController)
            setAppRootViewController(services.containerViewController());
        if (services.showMailInContainer)
            services.showMailInContainer();
        TVN_LOG(TVNLOG_INFO, u"Selecting message from local notification");
        if (services.selectMessageInContainer)
            services.selectMessageInContainer(message);
        return;
    }
    const auto account =
        TKExchangeAccount::findWithAccountId(TKUserManager::sharedInstance().loggedOnAccountId(), context);
    const auto screen =
        services.messageViewController ? services.messageViewController(message, context, account) : nullptr;
    if (!screen) {
        TVN_LOG(TVNLOG_WARNING, u"No message screen to present the message of a local notification");
        return;
    }
    auto navigation = std::make_shared<AppNavigationController>(screen);
    // The button belongs to the screen's navigation item, so a strong capture of the screen would
    // form a cycle and it would never be freed. If either object is gone when the button is
    // pressed, nothing happens.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    screen->navigationItem().setRightBarButtonItem(
        BarButtonItemUtils::doneButton([weakSelf, weakScreen](ui::BarButtonItem&) {
            auto self = weakSelf.lock();
            auto shown = weakScreen.lock();
            if (self && shown)
                self->dismissViewController(*shown);
        }));
    TVN_LOG(TVNLOG_INFO, u"Presenting message from local notification");
    // The utility's presenter is preferred; the topmost screen of this delegate's own window is
    // the fallback. If both are null, the message is not shown.
    ui::ViewController* presenter = ApplicationUtils::rootPresentingViewController();
    if (!presenter)
        presenter = topPresentedOfWindowRoot();
    if (presenter)
        presenter->presentViewController(navigation, true);
}

// Follows the presentation chain to its end: if the root presents A and A presents B, the result
// is B. The root itself is returned when it presents nothing, and null when there is no window or
// no root. The pointer is not owned, so use it at once.
ui::ViewController* AppDelegate::topPresentedOfWindowRoot() const {
    ui::ViewController* top = window_ ? window_->rootViewController().get() : nullptr;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

void AppDelegate::dismissViewController(ui::ViewController& messageScreen) {
    ui::ViewController* shown = &messageScreen;
    // The screen was wrapped in a navigation controller before being presented, so that wrapper is
    // what has to be dismissed. A screen without one is dismissed directly.
    if (auto* navigation = messageScreen.navigationController())
        shown = navigation;
    // Null when the screen is no longer presented, for example on a second press of the button;
    // then there is nothing to dismiss.
    if (auto* presenting = shown->presentingViewController())
        presenting->dismissViewControllerAnimated(true);
}

void AppDelegate::didSelectDeleteOfMessageItem(const std::shared_ptr<MessageItem>& message,
                                               const store::ManagedObjectContextPtr& context) {
    message->deleteMessage();
    saveLogged(context);
    // The lists refresh whether or not the save went through.
    NotificationCenterUtil::sendMailDeletedNotification();
}

void AppDelegate::didSelectReplyToMessage(const std::shared_ptr<MessageItem>& message,
                                          const store::ManagedObjectContextPtr& context) {
    // The message is marked read and saved before the reply opens. A failed save is only logged:
    // the read-state notification is still sent and the reply still appears.
    message->markAsRead(true);
    saveLogged(context);
    NotificationCenterUtil::sendMailReadStateChangedNotification();
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // The reply screen is built and presented only in the completion, once the triage view is out
    // of the way. The message and its context are captured strongly so that they outlive the wait;
    // the delegate is captured weakly and may be gone by then.
    dismissTriageViewWithCompletion([weakSelf, message, context] {
        auto self = weakSelf.lock();
        const auto& factory = self ? self->shell_->replyViewController : nullptr;
        const auto screen = factory ? factory(message, context) : nullptr;
        // A missing delegate, a missing factory and a factory that returns null all end here, so
        // below this line self is known to be non-null.
        if (!screen)
            return;
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(composePresentationStyle());
        if (ui::ViewController* presenter = self->topPresentedOfWindowRoot())
            presenter->presentViewController(navigation, true);
    });
}

void AppDelegate::didSelectRespondToMeetingItemInMessageItemWithId(const store::ManagedObjectID& messageId,
                                                                   qint64 responseStatus) {
    // The work is done in a fresh context of its own, so saving it does not write out unrelated
    // pending changes of the main context. Everything loaded from it below belongs to that
    // context.
    const auto worker = ManagedObjectContextUtils::createContext();
    fnd::Error error;
    const auto message =
        worker ? std::dynamic_pointer_cast<MessageItem>(worker->existingObjectWithID(messageId, &error))
               : nullptr;
    // Covers three failures: no context, no such row, or a row of another entity. The error has
    // details only if the lookup filled it in; otherwise the log shows its default values.
    if (!message) {
        TVN_LOG(TVNLOG_ERROR,
                u"existingObjectWithId for objectId=%@ failed with Error message=%@, error.domain=%@ and "
                u"error.code=%ld",
                messageId.uriRepresentation(), error.userInfo(), error.domain(),
                static_cast<long>(error.code()));
        return;
    }
    message->markAsRead(true);
    // Observers are told only after a successful save, because the change was made in this
    // separate context. A failed save does not stop the response itself.
    if (saveLogged(worker))
        NotificationCenterUtil::sendMailReadStateChangedNotification();
    const auto item = CalendarItem::calendarItemFromMessageItemManagedObjectContext(*message, worker);
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"Could not create calendar item from message item");
        return;
    }
    const auto account = message->exchangeAccount();
    // A mail to the organizer is made when either condition holds: the account demands it or the
    // meeting asks for a response. With no account, only the item's own flag counts.
    const bool responseMail =
        (account && account->accountRequiresCalendarInvitationResponse()) || item->isResponseRequestedValue();
    if (responseMail) {
        const auto main = mainStoreContext();
        const auto response = main ? MailModelServices::calendar().createMeetingResponseMessage(
                                         responseStatus, item, item->instanceIdAsDate().has_value(), main)
                                   : nullptr;
        // The mail is saved before it is queued because the service receives only an object id,
        // not the object. If creation or saving fails, no mail is queued, but the meeting response
        // below is still sent.
        if (response && saveLogged(main))
            SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(response->objectID());
    }
    // The account or the folder may be missing; an empty string is then passed in place of its id,
    // and the response is sent all the same.
    const auto itemAccount = item->exchangeAccount();
    const auto folder = item->parentFolder();
    MeetingResponseService::instance()->sendMeetingResponseWithStatus(
        responseStatus, itemAccount ? itemAccount->accountId() : QString(),
        folder ? folder->folderId() : QString(), item->itemId(), item->uid(), item->instanceId());
}

void AppDelegate::didSelectCountOnlyNotification() {
    const ShellServices& services = *shell_;
    if (isPadDevice()) {
        // The tablet only switches the container to mail, without replacing the window's root as
        // the two item views do.
        if (services.showMailInContainer)
            services.showMailInContainer();
        return;
    }
    if (services.messageFolderNavigationController)
        setAppRootViewController(services.messageFolderNavigationController());
    // Done even when no folder navigation was available, so an open menu never stays over the
    // list.
    hideSlideOutMenu();
}

void AppDelegate::presentNewMessageViewForMessage(const std::shared_ptr<MessageItem>& message) {
    // Callers pass on the result of creating a reply without checking it; a null one ends here and
    // no compose screen opens.
    if (!message)
        return;
    if (const auto& present = shell_->presentComposeMessage)
        present(message, {}, std::nullopt, std::nullopt);
}

void AppDelegate::didSelectViewOfCalendarItem(const std::shared_ptr<CalendarItem>& item) {
    const ShellServices& services = *shell_;
    if (isPadDevice()) {
        if (services.containerViewController)
            setAppRootViewController(services.containerViewController());
        if (services.displayCalendarItemInContainer)
            services.displayCalendarItemInContainer(item);
        return;
    }
    const auto screen =
        services.eventDetailsViewController ? services.eventDetailsViewController(item) : nullptr;
    // Other devices push the details onto the navigation already at the window's root. With no
    // window, or a root of another type, the cast gives null and the item is only reported as not
    // shown.
    auto* navigation =
        window_ ? dynamic_cast<ui::NavigationController*>(window_->rootViewController().get()) : nullptr;
    if (screen && navigation)
        navigation->pushViewController(screen, false);
    else
        TVN_LOG(TVNLOG_WARNING, u"No navigation to show the calendar item of a local notification in");
}

void AppDelegate::didSelectReplyToCalendarItem(const std::shared_ptr<CalendarItem>& item) {
    // The direction depends on who organized the meeting: the user's own meeting is answered to
    // its attendees, someone else's to its organizer.
    const auto reply = item->isSelfOrganizedMeeting() ? item->createReplyToAttendeesMessage()
                                                      : item->createReplyToOrganizerMessage();
    // On the tablet the event list is dismissed before the compose screen is presented, so the two
    // do not overlap.
    if (isPadDevice()) {
        if (const auto& dismiss = shell_->dismissEventList)
            dismiss();
    }
    presentNewMessageViewForMessage(reply);
}

void AppDelegate::didReceiveRunningLateNotificationWithUserText(
    const QString& text, const std::shared_ptr<CalendarItem>& item,
    const store::ManagedObjectContextPtr& context) {
    // The context must be the one the item was loaded from, as both callers ensure, since saving
    // it is what stores the new message. Queueing follows only a successful save; otherwise
    // nothing is sent, and a failed save is logged.
    const auto message = item->createRunningLateMessageWithRunningLateText(text);
    if (message && saveLogged(context))
        SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(message->objectID());
}
