// What the contacts model tells the rest of the application: a client change to push (a contact
// marked for upload by a VIP change). Does nothing until the push service installs its handler.
#pragma once

#include <functional>

namespace ContactsServices {

// Sets the push service's client-change flag.
void registerClientChangeOccurred();
// The handler the push service installs (empty: none); returns the previous one.
std::function<void()> setClientChangeHandler(std::function<void()> handler);

} // namespace ContactsServices
