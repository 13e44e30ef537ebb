// What the sign-on screen asks of the rest of the application: the store context it works in, the
// network test, the ActiveSync and EWS engines' share of a credentials change, the first download of
// a new account, the mail client's services started after a sign-on, the background fetch, the
// notification question and the tablet's mail list. The application's composition fills it once;
// tests give recording ones. A member left null is skipped. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class ASController;

struct SignOnServices {
    // The store's main context the factory's screen works in.
    std::function<store::ManagedObjectContextPtr()> mainContext;
    std::function<bool()> isNetworkReachable;
    std::function<bool()> isPushNotificationEnabled;
    // The ActiveSync engine of an existing account: new credentials, the certificate rule.
    std::function<void(const QString& accountId, const QString& username, const QString& domain,
                       const QString& password)>
        changeCredentials;
    std::function<void(const QString& accountId, bool acceptAll)> setAcceptAllCertificates;
    // The EWS engine of an existing account: new credentials, the certificate rule.
    std::function<void(const QString& accountId, const QString& username, const QString& domain,
                       const QString& password)>
        changeEwsCredentials;
    std::function<void(const QString& accountId, bool acceptAll)> setEwsAcceptAllCertificates;
    // The first download of a new account (Inbox, Calendar, Contacts, then the ping), on a worker
    // queue; returns at once.
    std::function<void(const QString& accountId)> startFirstDownload;
    // Client-change push, outbox, meeting responses, the settings log; then background fetch.
    std::function<void()> startMailServices;
    std::function<void()> requestUserConsentForNotifications;
    // Tablet only: the mail list shows the new account's Inbox.
    std::function<void(const QString& inboxFolderId)> showInbox;
    std::function<void()> registerForBackgroundFetch;

    // The first download itself through `controller`, on the calling thread (a worker's): one
    // content sync of Inbox, Calendar and Contacts, those the account has, in that order; then the
    // ping starts.

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12] = *this;
        list(u"mainContext", mainContext);
        list(u"isNetworkReachable", isNetworkReachable);
        list(u"isPushNotificationEnabled", isPushNotificationEnabled);
        list(u"changeCredentials", changeCredentials);
        list(u"setAcceptAllCertificates", setAcceptAllCertificates);
        list(u"changeEwsCredentials", changeEwsCredentials);
        list(u"setEwsAcceptAllCertificates", setEwsAcceptAllCertificates);
        list(u"startFirstDownload", startFirstDownload);
        list(u"startMailServices", startMailServices);
        list(u"requestUserConsentForNotifications", requestUserConsentForNotifications);
        list(u"showInbox", showInbox);
        list(u"registerForBackgroundFetch", registerForBackgroundFetch);
    }

    static void firstDownload(ASController& controller, const QString& accountId);
};

namespace ui {
class ViewController;
}

// The first-use sign-on screen the shell presents: the provisioning parameters of the management
// user name, the screen over the services' main context in an AppNavigationController (page sheet),
// and the callback given the new account id. The shell takes it as its sign-on factory; the screen
// gets `services` (kept by the factory: a member filled after the factory was made is seen).
using SignOnScreenMaker = std::function<std::shared_ptr<ui::ViewController>(
    const QString& zulUserName, std::function<void(const QString& accountId)> didCompleteProvisioning)>;
SignOnScreenMaker signOnScreenFactory(std::shared_ptr<const SignOnServices> services);
