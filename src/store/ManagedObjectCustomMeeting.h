// User-defined conferences of an account (entity "ManagedObjectCustomMeeting"): a title and a
// free-text block of details. What the settings file needs of them; the conference chooser builds
// on the same entity.
#pragma once

#include "store/_ManagedObjectCustomMeeting.h"

#include <memory>

class TKExchangeAccount;

namespace ManagedObjectCustomMeeting {
// A new conference in the account's own context with the two texts (either may be empty), added to
// the account's conferences. Not saved: the caller saves.
std::shared_ptr<_ManagedObjectCustomMeeting>
createWithAccount(const std::shared_ptr<TKExchangeAccount>& account, const QString& title,
                  const QString& details);
} // namespace ManagedObjectCustomMeeting
