// The device token hand-over: the device push subscription asks for the push token through one
// request that stores a pair of callbacks, and the pair is answered by the first of the two ways the
// token request ends (a token, or a failure).
//
// Where the token comes from: the token source, a program named by the user default
// kDeviceTokenSourceDefaultsKey (a command line: the program and its arguments, split as a shell
// would without running one). The program's standard output, once it exits with status 0, is the
// token's bytes (nothing at all counts as no token); any other exit is a registration failure. A
// program that never answers leaves the pair waiting (the subscription's own time-out ends it).
// Without a source the request fails at once with an error that says so.
//
// Everything runs on the main thread: the request, the program's answer and the callbacks, which are
// called synchronously from the answer.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

inline const QString kDeviceTokenSourceDefaultsKey = QStringLiteral("RemoteNotificationsTokenSource");
inline const QString kRemoteNotificationsErrorDomain =
    QStringLiteral("com.tovrin.mail.remotenotficationserrordomain");
// Registration failures of the token source: code 1 no source configured, 2 the program could not
// start, 3 it exited with a failure (its status and error output in the description).
inline const QString kDeviceTokenSourceErrorDomain = QStringLiteral("DeviceTokenSourceErrorDomain");

class DeviceTokenHandOver {
public:
    using SuccessCallback = std::function<void(const QString& deviceToken)>;
    using FailureCallback = std::function<void(const fnd::Error& error)>;
    // What asking the system to register does; the default runs the token source.
    using Registrar = std::function<void()>;

    static DeviceTokenHandOver& sharedInstance();

    // Only when both blocks are given: keeps them as the waiting pair (replacing an earlier pair,
    // which is never called) and asks for a token. Otherwise nothing happens.
    void registerForRemoteNotificationsWithSuccessCallback(SuccessCallback success, FailureCallback failure);

    // The two answers. A token (none: the missing-token error) goes to the waiting success
    // callback; a failure to the waiting failure callback. The first answer takes the pair.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::optional<QByteArray>& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error);

    // A 32-byte token as 64 lower-case hex digits (eight big-endian 32-bit words); any other length
    // as two lower-case hex digits per byte.
    static QString deviceTokenString(const QByteArray& deviceToken);
    static fnd::Error missingTokenError();

    // Null: back to the token source.
    void setRegistrar(Registrar registrar);
    // Ends a token-source program still running (tests, and a new request).
    void stopTokenSource();

private:
    DeviceTokenHandOver() = default;
    void runTokenSource();

    struct State;
    std::shared_ptr<State> state();
    std::shared_ptr<State> state_;
};
