// Whether a server test goes on into push registration after the account set-up. Push registration
// is not part of this build: the answer is NO until the push area installs its own.
#pragma once

#include <functional>

namespace PushRegistrationSwitch {
bool isPushNotificationEnabled();
// Null: back to NO.
void setProvider(std::function<bool()> provider);
} // namespace PushRegistrationSwitch
