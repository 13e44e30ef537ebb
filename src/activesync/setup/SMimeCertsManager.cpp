/*
 * Answers the certificate question through one replaceable callback kept in a mutex-guarded slot.
 */
#include "activesync/setup/SMimeCertsManager.h"

#include <mutex>

namespace {

std::mutex& lookupMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
SMimeCertsManager::Lookup& lookupSlot() {
    static auto* slot = new SMimeCertsManager::Lookup;
    return *slot;
}

} // namespace

bool SMimeCertsManager::certsPresentForSigningAndEncryptionForAccountEmail(const QString& accountEmail) {
    Lookup lookup;
    {
        // Copies the callback under the mutex and calls it unlocked, so a lookup may itself call
        // setLookup without deadlock.
        std::lock_guard lock(lookupMutex());
        lookup = lookupSlot();
    }
    return lookup && lookup(accountEmail);
}

void SMimeCertsManager::setLookup(Lookup lookup) {
    std::lock_guard lock(lookupMutex());
    lookupSlot() = std::move(lookup);
}
