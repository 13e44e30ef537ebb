// Deleting an account with everything it holds from the store: the one way the application removes
// an account's rows (a new set-up of the same server and user replacing the earlier account).
#pragma once

#include "platform/foundation/Error.h"

#include <memory>

class TKExchangeAccount;

namespace AccountDeletion {

// Deletes the saved account and everything it holds (the model's cascades, the meeting requests of
// its messages and its waiting meeting answers) in one transaction of set-based deletes
// (store::deleteObjectGraphsInStore), so that an account of thousands of messages goes in a moment;
// the rows that keep something outside the store (downloaded attachment files, outbox files,
// address-book cards) run their deletion hooks as in an object-by-object delete. The account's
// context must have no unsaved changes; a failure leaves the account whole. Its secrets, log folder
// and engine are the caller's to remove once this succeeded.
fnd::Status deleteAccountFromStore(const std::shared_ptr<TKExchangeAccount>& account);

} // namespace AccountDeletion
