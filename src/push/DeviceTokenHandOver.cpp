/*
 * Holds one waiting pair of callbacks and answers it at most once, with a token or a failure. A
 * request stores the pair, then calls the installed registrar or, without one, runs the configured
 * program, whose exit or failed start leads back into the two answer methods. All of them share
 * State, where `process` names the program whose answer still counts; a program that is no longer
 * named there is ignored.
 */
#include "push/DeviceTokenHandOver.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>

using namespace Qt::StringLiterals;

namespace {
// The longest a token source may run before it is ended (its answer would be too late anyway).
constexpr int kTokenSourceLimitMs = 120 * 1000;
// The most of a failing source's error output kept in the error.
constexpr qsizetype kTokenSourceErrorTextLimit = 400;
} // namespace

// The two callbacks are set and cleared together, while the registrar stays for later requests.
// The QPointer turns null by itself when its QProcess is deleted.
struct DeviceTokenHandOver::State {
    DeviceTokenHandOver::SuccessCallback success;
    DeviceTokenHandOver::FailureCallback failure;
    DeviceTokenHandOver::Registrar registrar;
    QPointer<QProcess> process;
};

// The instance is never destroyed, so the raw `this` captured by the process handlers and the
// timer stays valid.
DeviceTokenHandOver& DeviceTokenHandOver::sharedInstance() {
    static auto* instance = new DeviceTokenHandOver;
    return *instance;
}

std::shared_ptr<DeviceTokenHandOver::State> DeviceTokenHandOver::state() {
    if (!state_)
        state_ = std::make_shared<State>();
    return state_;
}

void DeviceTokenHandOver::registerForRemoteNotificationsWithSuccessCallback(SuccessCallback success,
                                                                            FailureCallback failure) {
    if (!success || !failure)
        return;
    // The pair is stored before anything is asked, because the answer can come before this method
    // returns: with no source configured, runTokenSource fails synchronously.
    const auto s = state();
    s->success = std::move(success);
    s->failure = std::move(failure);
    if (s->registrar)
        s->registrar();
    else
        runTokenSource();
}

void DeviceTokenHandOver::didRegisterForRemoteNotificationsWithDeviceToken(
    const std::optional<QByteArray>& deviceToken) {
    const auto s = state();
    // A second or late answer ends here, since the first one cleared the pair.
    if (!s->success) {
        TVN_LOG_MODULE(
            kTvnModuleApns, TVNLOG_ERROR,
            u"didRegisterForRemoteNotificationsWithDeviceToken called but no success callback registered");
        return;
    }
    if (deviceToken && !deviceToken->isEmpty()) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO,
                       u"didRegisterForRemoteNotificationsWithDeviceToken - received device APNS token");
        // Both callbacks are cleared before the call, so a callback that registers again does not
        // have its new pair wiped afterwards. The explicit null is needed because a moved-from
        // std::function has an unspecified value.
        const SuccessCallback success = std::move(s->success);
        s->success = nullptr;
        s->failure = nullptr;
        success(deviceTokenString(*deviceToken));
        return;
    }
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"Received a nil device token - failing APNS registration");
    if (!s->failure)
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR,
                       u"Received nil device token but no failure callback was registered");
    const FailureCallback failure = std::move(s->failure);
    s->success = nullptr;
    s->failure = nullptr;
    if (failure)
        failure(missingTokenError());
}

void DeviceTokenHandOver::didFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error) {
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"%@",
                   fnd::format(u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                               u"Failed to register for remote notifications with error"_s, error.domain(),
                               error.code(), error.userInfo()));
    const auto s = state();
    // With no pair waiting, the failure is only logged.
    if (!s->failure)
        return;
    const FailureCallback failure = std::move(s->failure);
    s->success = nullptr;
    s->failure = nullptr;
    failure(error);
}

QString DeviceTokenHandOver::deviceTokenString(const QByteArray& deviceToken) {
    // Bytes 0A FF become "0aff"; leading zeros are kept, so the length is always twice the byte
    // count.
    return QString::fromLatin1(deviceToken.toHex());
}

fnd::Error DeviceTokenHandOver::missingTokenError() {
    return fnd::Error::withDescription(
        QString(kRemoteNotificationsErrorDomain), 1,
        u"didRegisterForRemoteNotificationsWithDeviceToken was called by the system with a nil device token"_s);
}

void DeviceTokenHandOver::setRegistrar(Registrar registrar) {
    state()->registrar = std::move(registrar);
}

void DeviceTokenHandOver::stopTokenSource() {
    const auto s = state();
    // Forgetting and disconnecting the process come before the kill, so that the kill is not
    // reported as a registration failure. The wait blocks the calling thread for up to 5 seconds.
    // The waiting pair is not answered.
    if (QProcess* process = s->process) {
        s->process = nullptr;
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
        process->deleteLater();
    }
}

void DeviceTokenHandOver::runTokenSource() {
    stopTokenSource();
    const QString commandLine = fnd::UserDefaults::standardUserDefaults()
                                    .stringForKey(QString(kDeviceTokenSourceDefaultsKey))
                                    .value_or(QString())
                                    .trimmed();
    // A missing, empty or blank default gives an empty list and so error code 1. Double quotes
    // group words: prog "a b" is the program with one argument.
    const QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty()) {
        didFailToRegisterForRemoteNotificationsWithError(fnd::Error::withDescription(
            QString(kDeviceTokenSourceErrorDomain), 1,
            u"No device token source is configured: the user default \"%1\" names none."_s.arg(
                QString(kDeviceTokenSourceDefaultsKey))));
        return;
    }
    // The process has no parent, so each way it can end (failed start, exit, stop) has to delete
    // it.
    auto* process = new QProcess;
    state()->process = process;
    process->setProgram(arguments.first());
    process->setArguments(arguments.mid(1));
    QObject::connect(
        process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
            // Other errors, a crash for instance, are followed by finished() and handled there; a
            // failed start is not.
            if (error != QProcess::FailedToStart || state()->process != process)
                return;
            // Cleared before the failure is reported, so a callback that registers again does not
            // stop this process a second time. deleteLater leaves the object usable for
            // errorString() below.
            state()->process = nullptr;
            process->deleteLater();
            didFailToRegisterForRemoteNotificationsWithError(fnd::Error::withDescription(
                QString(kDeviceTokenSourceErrorDomain), 2,
                u"The device token source could not be started: %1"_s.arg(process->errorString())));
        });
    QObject::connect(
        process, &QProcess::finished, process,
        [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
            if (state()->process != process)
                return;
            state()->process = nullptr;
            process->deleteLater();
            // The exit code means something only after a normal exit, hence both tests. The output
            // is taken byte for byte: "abc" with a final newline becomes the token 6162630a.
            if (exitStatus == QProcess::NormalExit && exitCode == 0) {
                const QByteArray token = process->readAllStandardOutput();
                didRegisterForRemoteNotificationsWithDeviceToken(
                    token.isEmpty() ? std::nullopt : std::optional<QByteArray>(token));
                return;
            }
            const QString errorText =
                QString::fromUtf8(process->readAllStandardError()).trimmed().left(kTokenSourceErrorTextLimit);
            didFailToRegisterForRemoteNotificationsWithError(fnd::Error::withDescription(
                QString(kDeviceTokenSourceErrorDomain), 3,
                u"The device token source failed with status %1: %2"_s.arg(exitCode).arg(errorText)));
        });
    // The timer is not cancelled when the program ends. The guard is null once the process is
    // deleted, so a later process at the same address is not mistaken for it.
    QPointer<QProcess> guard(process);
    (void)fnd::DispatchQueue::main()->asyncAfter(kTokenSourceLimitMs / 1000.0, [this, guard] {
        if (guard && state()->process == guard.data())
            stopTokenSource();
    });
    // Started last, so that a failure reported during start() already finds its handler connected.
    process->start(QIODevice::ReadWrite);
}
