/*
 * Holds one process-wide client-change handler behind a mutex and passes the sender of each
 * changed message to the recipient suggestions. The handler is swapped and read under the lock but
 * run outside it.
 */
#include "contacts/ContactsServices.h"

#include "contacts/AutoSuggestListEntry.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/TKExchangeAccount.h"

#include <mutex>

namespace ContactsServices {

namespace {
std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void()>& handlerSlot() {
    // Never deleted, so the slot stays valid while other statics are destroyed at exit.
    static auto* handler = new std::function<void()>();
    return *handler;
}
} // namespace

void registerClientChangeOccurred() {
    // Copied under the lock and called after its release, so a handler may itself call
    // setClientChangeHandler() without deadlocking on the non-recursive mutex.
    std::function<void()> handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler)
        handler();
}

std::function<void()> setClientChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex());
    return std::exchange(handlerSlot(), std::move(handler));
}

bool hasClientChangeHandler() {
    std::lock_guard lock(handlerMutex());
    return static_cast<bool>(handlerSlot());
}

namespace {
// A message read from the server (sync or search) teaches its sender to the recipient suggestions.
class ContactsMessageVip : public MessageVip {
public:
    void messageDidChange(MessageItem& message) override {
        const auto from = message.from();
        // A message without a sender has nothing to teach.
        if (!from)
            return;
        AutoSuggestListEntry::didReceiveMessageWithFromAddress(from->emailAddress(), from->displayName(),
                                                               message.exchangeAccount());
    }
};
} // namespace

void installMailModelServices() {
    MailModelServices::setVip(std::make_shared<ContactsMessageVip>());
}

} // namespace ContactsServices
