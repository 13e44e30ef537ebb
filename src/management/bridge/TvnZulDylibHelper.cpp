#include "management/bridge/TvnZulDylibHelper.h"

#include "logging/TvnLogManager.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/StringFormat.h"

#include <dlfcn.h>

void* TvnZulDylibHelper::GetLibraryHandleWithError(fnd::Error* error) {
    void* handle = TvnLogManager::GetLibraryHandle();
    if (handle)
        return handle;
    if (error)
        *error = TvnZulDylibHelper::error(QStringLiteral("Error: cannot open dylib."));
    else
        logfw::consoleLog(
            fnd::format(u"%s: Error: cannot open dylib.", "TvnZulDylibHelper::GetLibraryHandleWithError"));
    return nullptr;
}

void* TvnZulDylibHelper::getPointerToDylibFunction(const char* name, fnd::Error* error) {
    if (error)
        *error = fnd::Error();
    void* handle = GetLibraryHandleWithError(error);
    if (!handle)
        return nullptr;
    void* function = ::dlsym(handle, name);
    if (function)
        return function;
    if (error)
        *error = TvnZulDylibHelper::error(fnd::format(u"Could not load %s from dylib.", name));
    else
        logfw::consoleLog(fnd::format(u"%s: Could not load %s from dylib.",
                                      "TvnZulDylibHelper::getPointerToDylibFunction", name));
    return nullptr;
}

fnd::Error TvnZulDylibHelper::methodNotImplementedError() {
    return error(QStringLiteral("Not Implemented."));
}

fnd::Error TvnZulDylibHelper::error(const QString& message, qint64 code) {
    return fnd::Error::withDescription(QString::fromUtf16(mgmt::kZulErrorDomain), code, message);
}
