// Opens the management library and resolves its entry points by C name.
//
// The library is "RezoraZovov.bundle/RezoraZovov.dylib" in the bundle folder. Its handle is the one
// the logging core holds (TvnLogManager::GetLibraryHandle): opened once with immediate binding and
// kept; a failed open is tried again on the next lookup. Entry points are resolved on every call.
//
// Errors are in kZulErrorDomain with code -1 and the message as localized description. When the
// caller passes no error out-parameter, the failure goes to the system console instead, prefixed
// with the operation's name.
#pragma once

#include "platform/foundation/Error.h"

namespace mgmt {
inline constexpr auto kZulErrorDomain = u"com.tovrin.TekuFramework.RezoraZovov.ErrorDomain";
}

class TvnZulDylibHelper {
public:
    // The library handle, or null with "Error: cannot open dylib.".
    static void* GetLibraryHandleWithError(fnd::Error* error);
    // The entry point, or null with the open error or "Could not load <name> from dylib.". The error
    // out-parameter is cleared first.
    static void* getPointerToDylibFunction(const char* name, fnd::Error* error);
    // The same, typed.
    template <typename Function> static Function function(const char* name, fnd::Error* error) {
        return reinterpret_cast<Function>(getPointerToDylibFunction(name, error));
    }
    // A new error "Not Implemented.".
    static fnd::Error methodNotImplementedError();
    // An error of the bridge's domain with `message`.
    static fnd::Error error(const QString& message, qint64 code = -1);
};
