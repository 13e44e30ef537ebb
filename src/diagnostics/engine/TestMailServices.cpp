#include "diagnostics/engine/TestMailServices.h"

#include "logging/TvnLog.h"

#include <mutex>

namespace {
std::mutex& testMailServicesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void(EASTestManager&)>& pushStarter() {
    static auto* starter = new std::function<void(EASTestManager&)>;
    return *starter;
}
std::function<bool(const std::shared_ptr<MessageItem>&)>& mailQueue() {
    static auto* queue = new std::function<bool(const std::shared_ptr<MessageItem>&)>;
    return *queue;
}
} // namespace

void TestMailServices::startPushRegistration(EASTestManager& manager) {
    std::function<void(EASTestManager&)> starter;
    {
        std::lock_guard lock(testMailServicesMutex());
        starter = pushStarter();
    }
    if (starter)
        starter(manager);
    else
        TVN_LOG(TVNLOG_ERROR, u"Push registration is not available in this build.");
}

bool TestMailServices::queueTestMail(const std::shared_ptr<MessageItem>& message) {
    std::function<bool(const std::shared_ptr<MessageItem>&)> queue;
    {
        std::lock_guard lock(testMailServicesMutex());
        queue = mailQueue();
    }
    if (!queue) {
        TVN_LOG(TVNLOG_ERROR, u"Not sending test mail. No outbox service is available.");
        return false;
    }
    return queue(message);
}

void TestMailServices::setPushRegistrationStarter(std::function<void(EASTestManager&)> starter) {
    std::lock_guard lock(testMailServicesMutex());
    pushStarter() = std::move(starter);
}

void TestMailServices::setTestMailQueue(std::function<bool(const std::shared_ptr<MessageItem>&)> queue) {
    std::lock_guard lock(testMailServicesMutex());
    mailQueue() = std::move(queue);
}
