// What the contacts model tells the rest of the application (a client change to push: a contact
// marked for upload by a VIP change; does nothing until the push service installs its handler), and
// what it gives the mail model (the senders of messages read from the server become recipient
// suggestions; their VIP links are the VIP engine's).
#pragma once

#include <functional>

namespace ContactsServices {

// Sets the push service's client-change flag.
void registerClientChangeOccurred();
// The handler the push service installs (empty: none); returns the previous one.
std::function<void()> setClientChangeHandler(std::function<void()> handler);
bool hasClientChangeHandler();

// Installs the contacts model's side of the mail model's services (MailModelServices::vip()).
void installMailModelServices();

} // namespace ContactsServices
