// Helpers shared by the engine's facets (not part of its interface).
#pragma once

#include "activesync/engine/EasErrors.h"
#include "activesync/exceptions/ASExceptions.h"
#include "logging/TvnLog.h"

namespace engine_detail {

// The log lines some callers write when the guard fails; none by default.
struct GuardLogs {
    const char16_t* negotiationFailed = nullptr;
    const char16_t* noInternet = nullptr;
};

// Runs the steps before a command is sent (the command guard, the body): the exceptions they raise
// become the command's error. Returns whether the steps completed.
template <typename Work> bool runBeforeSending(Work&& work, fnd::Error* error, GuardLogs logs = {}) {
    try {
        work();
        return true;
    } catch (const NegotationFailedException& exception) {
        if (logs.negotiationFailed)
            TVN_LOG(TVNLOG_ERROR, QStringView(logs.negotiationFailed));
        fnd::setError(error, exception.error());
    } catch (const NoInternetReachabilityException&) {
        if (logs.noInternet)
            TVN_LOG(TVNLOG_ERROR, QStringView(logs.noInternet));
        fnd::setError(error, ErrorEasErrors::activeSyncNoNetworkError());
    } catch (const OperationNotSupportedException&) {
        fnd::setError(error, ErrorEasErrors::activeSyncOperationNotSupportedError());
    } catch (const ParserException&) {
        // A request that cannot write its body: nothing is sent.
        fnd::setError(error, ErrorEasErrors::activeSyncWbxmlParseFailedError());
    }
    return false;
}

// "<prefix> error.domain=..., error.code=..., Error message=<user info>" at ERROR.
inline void logErrorWithPrefix(const QString& prefix, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", prefix, error.domain(),
            error.code(), QVariant(error.userInfo()));
}

} // namespace engine_detail
