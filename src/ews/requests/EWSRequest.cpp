/*
 * Reports a failure together with a shared pointer to the request, which a shared_ptr must
 * therefore already own.
 */
#include "ews/requests/EWSRequest.h"

void EWSRequest::callFailure(const fnd::Error& error) {
    if (failureCallback_)
        failureCallback_(shared_from_this(), error);
}
