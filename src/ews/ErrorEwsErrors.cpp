#include "ews/ErrorEwsErrors.h"

#include "platform/foundation/StringFormat.h"

namespace ErrorEwsErrors {
namespace {
fnd::Error make(EwsErrorCode code, const QString& description) {
    return fnd::Error::withDescription(QString::fromUtf16(kEwsErrorDomain), code, description);
}
} // namespace

fnd::Error ewsInvalidParameterError() {
    return make(EwsInvalidParameter, QStringLiteral("A required parameter was invalid"));
}

fnd::Error ewsInvalidResponseError() {
    return make(EwsInvalidResponse, QStringLiteral("Invalid Parameters"));
}

fnd::Error ewsControllerAccountNotFoundErrorWithAccountId(const QString& accountId) {
    return make(EwsControllerAccountNotFound,
                fnd::format(u"The controller could not find the account object for accountId=%@", accountId));
}

fnd::Error ewsControllerFailedToCreateNetworkHandleError() {
    return make(EwsControllerFailedToCreateNetworkHandle,
                QStringLiteral("The controller could not create the asynchronous networking object"));
}

fnd::Error ewsControllerCouldNotCreateEngineErrorWithAccountId(const QString& accountId) {
    return make(
        EwsControllerCouldNotCreateEngine,
        fnd::format(u"The controller could not create the EWS engine instance for accountId=%@", accountId));
}

fnd::Error ewsResponseParseError() {
    return make(EwsResponseParse, QStringLiteral("The EWS response could not be parsed"));
}
} // namespace ErrorEwsErrors
