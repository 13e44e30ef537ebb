// ZulManager(Callbacks): the application's answers that the library calls. The library gets one
// table of plain C functions; each reads the callbacks kept here under a lock and calls a copy, so
// that a change of callbacks (or their removal at the end of the process) never races a call.
#include "logging/framework/LogFramework.h"
#include "management/bridge/TvnWrapperApi.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "management/bridge/ZulManager.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex& callbacksMutex() {
    static std::mutex mutex;
    return mutex;
}

ZulManager::AppCallbacks& installedCallbacks() {
    static ZulManager::AppCallbacks callbacks;
    return callbacks;
}

ZulManager::AppCallbacks current() {
    std::lock_guard lock(callbacksMutex());
    return installedCallbacks();
}

QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

void stateDidChange(const char* newState) {
    if (const auto callback = current().stateDidChange)
        callback(text(newState));
}

void didGetCrashWithInfo(const TvnWrapperCrashInfo* info) {
    const auto callback = current().didGetCrashWithInfo;
    if (!callback)
        return;
    if (!info) {
        callback(std::nullopt);
        return;
    }
    callback(ZulManager::CrashInfo{text(info->crashUUID), text(info->crashReportContent),
                                   text(info->crashedProcessName)});
}

void didLogoffActiveUser() {
    if (const auto callback = current().didLogoffActiveUser)
        callback();
}

char* answerResourceFile(const char* resourceName) {
    const auto callback = current().appSpecificResourceFile;
    const std::optional<QString> answer = callback ? callback(text(resourceName)) : std::nullopt;
    if (!answer)
        return nullptr;
    const QByteArray bytes = answer->toUtf8();
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return out;
}

const TvnWrapperAppCallbacks kTable = {&stateDidChange, &didGetCrashWithInfo, &didLogoffActiveUser,
                                       &answerResourceFile};

bool anySet(const ZulManager::AppCallbacks& callbacks) {
    return callbacks.stateDidChange || callbacks.didGetCrashWithInfo || callbacks.didLogoffActiveUser ||
           callbacks.appSpecificResourceFile;
}

} // namespace

bool ZulManager::setAppCallbacks(AppCallbacks callbacks, fnd::Error* error) {
    const bool registering = anySet(callbacks);
    {
        std::lock_guard lock(callbacksMutex());
        installedCallbacks() = std::move(callbacks);
    }
    if (!isAppManaged())
        return true;
    auto function = TvnZulDylibHelper::function<TvnWrapperRegisterAppCallbacksFunction>(
        "TvnWrapperRegisterAppCallbacks", error);
    if (!function)
        return false;
    if (function(registering ? &kTable : nullptr))
        return true;
    const QString message = QStringLiteral("Failed to register the application's callbacks.");
    if (error)
        *error = TvnZulDylibHelper::error(message);
    else
        logfw::consoleLog(message);
    return false;
}

bool ZulManager::hasAppCallbacks() {
    std::lock_guard lock(callbacksMutex());
    return anySet(installedCallbacks());
}

ZulManager::AppCallbacks ZulManager::appCallbacks() {
    return current();
}
