// What the sign-on screen asks of the rest of the application: the network test, the EWS engine's
// share of a credentials change, the first download of a new account, the mail client's services
// started after a sign-on, the background fetch, the notification question and the tablet's mail
// list. standard() answers each with the application's own where this library reaches it (the shell
// adds the background fetch and the notification question); tests replace single members. Main
// thread only.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>

struct SignOnServices {
    std::function<bool()> isNetworkReachable;
    std::function<bool()> isPushNotificationEnabled;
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

    static SignOnServices standard();
    // The first download itself, on the calling thread (a worker's): one content sync of Inbox,
    // Calendar and Contacts, those the account has, in that order; then the ping starts.
    static void firstDownload(const QString& accountId);
};

namespace ui {
class ViewController;
}

// The first-use sign-on screen the shell presents: the provisioning parameters of the management
// user name, the screen over the store's main context in an AppNavigationController (page sheet),
// and the callback given the new account id. The shell takes it as its sign-on factory.
using SignOnScreenMaker = std::function<std::shared_ptr<ui::ViewController>(
    const QString& zulUserName, std::function<void(const QString& accountId)> didCompleteProvisioning)>;
SignOnScreenMaker signOnScreenFactory(SignOnServices services = SignOnServices::standard());
