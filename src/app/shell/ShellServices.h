// What the mail client's start-up and entry points ask of areas that plug in beside the shell: the
// screens (containers, compose, the message picker), local and mail notifications, push
// subscription, calendar reminders and the management library. One instance, owned by the
// application's composition, which fills each function from the areas' parts and hands it to the
// delegate (and through it to the URL handler); an empty one does nothing (or answers "nothing"), so
// the shell runs with whatever is filled. Filled on the main thread before the start-up chain runs;
// read on the main thread (the migration's notification clean-up runs there too).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarItem;
class FileAttachment;
class MessageItem;
class TKExchangeAccount;

namespace ui {
class ViewController;
class Window;
} // namespace ui

struct ShellServices {
    // ---- Notifications ----
    // Cancels every scheduled local notification of the application.
    std::function<void()> cancelAllLocalNotifications;
    // Removes the delivered new-mail notifications.
    std::function<void()> cancelAllCurrentMailNotifications;
    // Sets the launcher badge.
    std::function<void(qint64)> setBadgeNumber;
    std::function<void()> unregisterForRemoteNotifications;
    // Schedules an account's calendar reminders (must schedule).
    std::function<void(const QString& accountId)> scheduleAllCalendarNotificationsForAccount;
    // Asks the user once whether the application may notify (the notification area's prompt).
    std::function<void()> requestUserConsentForNotifications;
    // A local notification handed over with the launch options, handled as if tapped.
    std::function<void(const QVariant& notification)> handleLocalNotification;

    // ---- Push ----
    std::function<bool()> isPushNotificationEnabled;
    std::function<QString()> pushNotificationParametersString;
    std::function<void(const QString& accountId, const QString& sessionId)> performDevicePushSubscription;
    std::function<void(const QString& accountId, const QString& sessionId)> unSubscribeForAccount;

    // ---- Screens ----
    // The iPhone mail root and the iPad container (made by the container area).
    std::function<std::shared_ptr<ui::ViewController>()> messageFolderNavigationController;
    std::function<std::shared_ptr<ui::ViewController>()> calendarNavigationController;
    std::function<std::shared_ptr<ui::ViewController>()> containerViewController;
    // The mail client's main window, once the start-up chain made it (the phone's menu window is
    // stacked above it in one surface, touches falling through to it).
    std::function<void(const std::shared_ptr<ui::Window>& window)> setMainWindow;
    // The slide-out menu: hide it; bring the menu window up.
    std::function<void()> hideSlideOutMenu;
    // The phone's menu tab hides while an action sheet covers the content (true) and comes back
    // after (false).
    std::function<void(bool covered)> coverMenuTab;
    std::function<void()> showMenuWindow;
    // Inbox and calendar of the quick actions, on the given root.
    std::function<void(const QString& inboxFolderId)> showInbox;
    std::function<void()> showCalendar;
    // Removes every screen of the previous user (the user switch).
    std::function<void()> resetAppUI;
    // The contacts pane (made by the contacts area): on the phone a navigation over the contact list,
    // on the tablet the split view of the list and the contact screen; MailPanes answers them for the
    // menus. The live contact list follows a new sort order or display order of the settings.
    std::function<std::shared_ptr<ui::ViewController>()> contactsNavigationController;
    std::function<std::shared_ptr<ui::ViewController>()> contactsSplitViewController;
    std::function<void()> updateContactSortSettings;
    std::function<void()> updateContactTableViewDisplay;
    // Dismisses the triage view, then runs the completion (at once when there is none).
    std::function<void(std::function<void()> completion)> dismissTriageViewWithCompletion;
    // The compose screen: a new message; a prepared message (send and cancel return URLs); a
    // reply-all to a message with further attachments.
    std::function<void()> presentNewMessage;
    std::function<void(const std::shared_ptr<MessageItem>& message,
                       const std::vector<std::shared_ptr<FileAttachment>>& additionalAttachments,
                       const std::optional<fnd::Url>& sendReturnUrl,
                       const std::optional<fnd::Url>& cancelReturnUrl)>
        presentComposeMessage;
    std::function<void(const std::shared_ptr<MessageItem>& message,
                       const std::vector<std::shared_ptr<FileAttachment>>& additionalAttachments,
                       const std::optional<fnd::Url>& sendReturnUrl,
                       const std::optional<fnd::Url>& cancelReturnUrl)>
        presentReplyAllToMessage;
    // The compose screen of a new message with the contacts (object ids) attached as vCards.
    std::function<void(const std::vector<store::ManagedObjectID>& contactObjectIDs)>
        presentMessageWithContacts;
    // The message picker of an opened file: answers through the callbacks (new message, an existing
    // message, cancelled); when none is installed the file goes into a new message.
    struct MessagePickerCallbacks {
        std::function<void()> newMessage;
        std::function<void(const std::shared_ptr<MessageItem>& message)> existingMessage;
        std::function<void()> cancelled;
    };
    std::function<void(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                       MessagePickerCallbacks callbacks)>
        presentSelectMessage;
    // The settings export of a "tvnmailex" URL with the host "exportsettings".
    std::function<void(const std::shared_ptr<MessageItem>& message,
                       const std::optional<fnd::Url>& successReturnUrl)>
        exportSettingsUsingPopulatedMessageItem;
    // The file-sharing request waiting for the answer of a "tvnmail" URL with the host "attachFiles";
    // false when none waits.
    std::function<bool(const fnd::Url& url)> invokeOmbrelDelegateForUrl;
    // The file-sharing request waiting for its answer is dropped (a change of user).
    std::function<void()> endOmbrelExchange;
    // One-button alert (title, message).
    std::function<void(const QString& title, const QString& message)> showAlert;

    // ---- Screens the notification responses open ----
    // Tablet: the container shows its mail pane (its mail button tapped).
    std::function<void()> showMailInContainer;
    // Tablet: the mail list moves to the message's folder when it shows another one, and selects it.
    std::function<void(const std::shared_ptr<MessageItem>& message)> selectMessageInContainer;
    // The message screen of a message for the account (phone); the shell presents it with Done.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MessageItem>& message,
                                                      const store::ManagedObjectContextPtr& context,
                                                      const std::shared_ptr<TKExchangeAccount>& account)>
        messageViewController;
    // The compose screen of a reply to the message; the shell presents it.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MessageItem>& message,
                                                      const store::ManagedObjectContextPtr& context)>
        replyViewController;
    // The details screen of a calendar item (phone); the shell pushes it.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<CalendarItem>& item)>
        eventDetailsViewController;
    // Tablet: the container shows its calendar on the item's day with the item displayed.
    std::function<void(const std::shared_ptr<CalendarItem>& item)> displayCalendarItemInContainer;
    // Tablet: the calendar's event list is closed.
    std::function<void()> dismissEventList;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,
                                      _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30,
                                      _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, _41, _42] = *this;
        list(u"cancelAllLocalNotifications", cancelAllLocalNotifications);
        list(u"cancelAllCurrentMailNotifications", cancelAllCurrentMailNotifications);
        list(u"setBadgeNumber", setBadgeNumber);
        list(u"unregisterForRemoteNotifications", unregisterForRemoteNotifications);
        list(u"scheduleAllCalendarNotificationsForAccount", scheduleAllCalendarNotificationsForAccount);
        list(u"requestUserConsentForNotifications", requestUserConsentForNotifications);
        list(u"handleLocalNotification", handleLocalNotification);
        list(u"isPushNotificationEnabled", isPushNotificationEnabled);
        list(u"pushNotificationParametersString", pushNotificationParametersString);
        list(u"performDevicePushSubscription", performDevicePushSubscription);
        list(u"unSubscribeForAccount", unSubscribeForAccount);
        list(u"messageFolderNavigationController", messageFolderNavigationController);
        list(u"calendarNavigationController", calendarNavigationController);
        list(u"containerViewController", containerViewController);
        list(u"setMainWindow", setMainWindow);
        list(u"hideSlideOutMenu", hideSlideOutMenu);
        list(u"coverMenuTab", coverMenuTab);
        list(u"showMenuWindow", showMenuWindow);
        list(u"showInbox", showInbox);
        list(u"showCalendar", showCalendar);
        list(u"resetAppUI", resetAppUI);
        list(u"contactsNavigationController", contactsNavigationController);
        list(u"contactsSplitViewController", contactsSplitViewController);
        list(u"updateContactSortSettings", updateContactSortSettings);
        list(u"updateContactTableViewDisplay", updateContactTableViewDisplay);
        list(u"dismissTriageViewWithCompletion", dismissTriageViewWithCompletion);
        list(u"presentNewMessage", presentNewMessage);
        list(u"presentComposeMessage", presentComposeMessage);
        list(u"presentReplyAllToMessage", presentReplyAllToMessage);
        list(u"presentMessageWithContacts", presentMessageWithContacts);
        list(u"presentSelectMessage", presentSelectMessage);
        list(u"exportSettingsUsingPopulatedMessageItem", exportSettingsUsingPopulatedMessageItem);
        list(u"invokeOmbrelDelegateForUrl", invokeOmbrelDelegateForUrl);
        list(u"endOmbrelExchange", endOmbrelExchange);
        list(u"showAlert", showAlert);
        list(u"showMailInContainer", showMailInContainer);
        list(u"selectMessageInContainer", selectMessageInContainer);
        list(u"messageViewController", messageViewController);
        list(u"replyViewController", replyViewController);
        list(u"eventDetailsViewController", eventDetailsViewController);
        list(u"displayCalendarItemInContainer", displayCalendarItemInContainer);
        list(u"dismissEventList", dismissEventList);
    }
};
