// What a server test needs from the areas that come after the tool: push registration after a
// successful set-up, and the outbox that sends the test mail. Until they install their own, push
// registration reports nothing and the test mail is not queued (it is logged as not sent).
#pragma once

#include <functional>
#include <memory>

class EASTestManager;
class MessageItem;

namespace TestMailServices {
// Starts push registration for the manager's current account; the push area reports back through
// the set-up's status (65 when it completed).
void startPushRegistration(EASTestManager& manager);
// Queues the saved message for sending; YES when it was queued.
bool queueTestMail(const std::shared_ptr<MessageItem>& message);

void setPushRegistrationStarter(std::function<void(EASTestManager&)> starter);
void setTestMailQueue(std::function<bool(const std::shared_ptr<MessageItem>&)> queue);
} // namespace TestMailServices
