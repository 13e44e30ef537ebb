// The error vocabulary of the Exchange Web Services layer: domain "com.tovrin.mail.ews.errorDomain",
// each error with one localized description.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>

inline constexpr auto kEwsErrorDomain = u"com.tovrin.mail.ews.errorDomain";

enum EwsErrorCode : qint64 {
    EwsInvalidParameter = 1,
    EwsInvalidResponse = 2,
    EwsControllerAccountNotFound = 3,
    EwsControllerFailedToCreateNetworkHandle = 4,
    EwsControllerCouldNotCreateEngine = 5,
    EwsResponseParse = 6,
};

namespace ErrorEwsErrors {
fnd::Error ewsInvalidParameterError();
fnd::Error ewsInvalidResponseError();
fnd::Error ewsControllerAccountNotFoundErrorWithAccountId(const QString& accountId);
fnd::Error ewsControllerFailedToCreateNetworkHandleError();
fnd::Error ewsControllerCouldNotCreateEngineErrorWithAccountId(const QString& accountId);
fnd::Error ewsResponseParseError();
} // namespace ErrorEwsErrors
