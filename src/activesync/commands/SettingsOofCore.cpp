#include "activesync/commands/SettingsOofCore.h"

std::shared_ptr<SettingsOofMessage> SettingsOofMessage::createWithMessage(const SettingsOofMessage& message) {
    auto copy = std::make_shared<SettingsOofMessage>();
    copy->appliesToInternal = message.appliesToInternal;
    copy->appliesToExternalKnown = message.appliesToExternalKnown;
    copy->appliesToExternalUnknown = message.appliesToExternalUnknown;
    copy->enabled = message.enabled;
    copy->bodyType = message.bodyType;
    copy->replyMessage = message.replyMessage.isNull() ? QStringLiteral("") : message.replyMessage;
    return copy;
}
