// The checks and errors both keychain stores share (their definitions are in Keychain.cpp).
#pragma once

#include "platform/security/Keychain.h"

namespace sec::detail {

// kErrSecParam when the service name is empty.
fnd::Status checkService(const QString& service);
// kErrSecInteractionNotAllowed for an item that needs an unlocked device while it is locked.
fnd::Status checkAvailable(Accessibility accessibility);
// kErrSecItemNotFound.
fnd::Error notFound();

} // namespace sec::detail
