// What the REST engine needs of a reply object, and of the object that authorizes its requests.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <optional>

// Every object an allocate block returns: the engine sets a transport error into it.
class TovrinRestResponse {
public:
    virtual ~TovrinRestResponse() = default;
    virtual void setError(const std::optional<fnd::Error>& error) = 0;
};

class TovrinRestEngineAuthorizationDelegate {
public:
    virtual ~TovrinRestEngineAuthorizationDelegate() = default;
    // The complete value of the "Authorization" header; empty for none.
    virtual QString authorizationHeaderValue() const = 0;
};
