// Out-of-office settings as the Settings command carries them, in both directions.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

// One automatic reply for one audience.
class SettingsOofMessage {
public:
    // A copy of `message`: a nil reply message becomes "", a nil body type stays nil.
    static std::shared_ptr<SettingsOofMessage> createWithMessage(const SettingsOofMessage& message);

    bool appliesToInternal = false;
    bool appliesToExternalKnown = false;
    bool appliesToExternalUnknown = false;
    // 0 off, anything else on.
    qint64 enabled = 0;
    QString replyMessage;
    // "HTML" or "TEXT" as the server gives it.
    QString bodyType;
};

class SettingsOofCore {
public:
    SettingsOofCore() { oofMessages.reserve(3); }

    // The server's out-of-office state number, passed through unchanged.
    qint64 oofState = 0;
    std::optional<fnd::Date> startTime;
    std::optional<fnd::Date> endTime;
    QList<std::shared_ptr<SettingsOofMessage>> oofMessages;

    void addOofMessage(std::shared_ptr<SettingsOofMessage> message) {
        oofMessages.append(std::move(message));
    }
};
