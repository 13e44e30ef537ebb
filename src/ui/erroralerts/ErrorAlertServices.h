// What the in-app error alerts ask of the rest of the application: the store's main context (the
// account in trouble is read there), the account controller (the password check, the new password
// taken by its engine, the account's error state cleared), the EWS engine's share of a new password,
// and the lock-screen notices. The application's composition fills it once; tests give their own.
// Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <functional>

class ASController;
class AuthFailedNotificationHandler;

struct ErrorAlertServices {
    std::function<store::ManagedObjectContextPtr()> mainContext;
    // Null: no password is checked and no error state cleared.
    ASController* accountController = nullptr;
    std::function<void(const QString& accountId, const QString& username, const QString& domain,
                       const QString& password)>
        changeEwsCredentials;
    // Null: no notice outside the application.
    AuthFailedNotificationHandler* notices = nullptr;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
        list(u"mainContext", mainContext);
        list(u"accountController", accountController);
        list(u"changeEwsCredentials", changeEwsCredentials);
        list(u"notices", notices);
    }
};
