/*
 * Turns a server out-of-office element into three message slots, one per audience, plus a state
 * and a time range, and back again. The constructor fills each slot with defaults and then
 * overlays the element's messages, so the getters and setters can use the slots without null
 * checks. Edits change the slots in place, and serializeToWireObject() collects them into a new
 * element.
 */
#include "activesync/ascontroller/OutOfOfficeWrapper.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Calendar.h"

using namespace Qt::StringLiterals;

namespace {

// Makes a separate message object, so edits to a copied wrapper leave the source wrapper alone;
// null stays null.
std::shared_ptr<SettingsOofMessage> copyOfMessage(const std::shared_ptr<SettingsOofMessage>& message) {
    return message ? SettingsOofMessage::createWithMessage(*message) : nullptr;
}

} // namespace

OutOfOfficeWrapper::OutOfOfficeWrapper(SettingsOofCore& element)
    : state(static_cast<quint64>(element.oofState))
    , internalSettings(std::make_shared<SettingsOofMessage>())
    , externalKnownSettings(std::make_shared<SettingsOofMessage>())
    , externalUnknownSettings(std::make_shared<SettingsOofMessage>()) {
    // Each message names its audience, also when the server's element left one out: a set request
    // carrying a message without its audience would change nothing, or the wrong audience.
    internalSettings->appliesToInternal = true;
    externalKnownSettings->appliesToExternalKnown = true;
    externalUnknownSettings->appliesToExternalUnknown = true;
    // Both times are replaced when either is missing: an element with only an end time loses it
    // and gets now and one day later. This keeps the range in order.
    if (!element.startTime || !element.endTime) {
        TVN_LOG(TVNLOG_INFO, u"%s received nil start or end time - setting date to time now",
                "OutOfOfficeWrapper");
        element.startTime = fnd::Date::now();
        // A calendar day may last 23 or 25 hours when clocks change; the fixed 86400 seconds, 24
        // hours, serve only if the calendar gives no date.
        element.endTime = fnd::Calendar()
                              .dateByAddingUnit(fnd::CalendarUnit::Day, 1, *element.startTime)
                              .value_or(element.startTime->addingTimeInterval(86400));
    }
    startTime = element.startTime;
    endTime = element.endTime;
    for (const auto& message : element.oofMessages) {
        if (!message)
            continue;
        std::shared_ptr<SettingsOofMessage> target;
        // The first audience that matches decides, in the order internal, external known, external
        // unknown. A message with no audience set therefore lands in the external unknown slot,
        // and a later message for the same slot overwrites an earlier one.
        if (message->appliesToInternal) {
            target = internalSettings;
            target->appliesToInternal = true;
        } else if (message->appliesToExternalKnown) {
            target = externalKnownSettings;
            target->appliesToExternalKnown = true;
        } else {
            target = externalUnknownSettings;
            target->appliesToExternalUnknown = true;
        }
        // Values are normalised for the getters: any nonzero enabled becomes 1, a null reply
        // becomes empty text, and a missing body type becomes TEXT.
        target->enabled = message->enabled != 0 ? 1 : 0;
        target->replyMessage = message->replyMessage.isNull() ? u""_s : message->replyMessage.trimmed();
        target->bodyType = message->bodyType.isNull() ? u"TEXT"_s : message->bodyType;
    }
}

OutOfOfficeWrapper::OutOfOfficeWrapper(const OutOfOfficeWrapper& other)
    : endTime(other.endTime)
    , startTime(other.startTime)
    , state(other.state)
    , internalSettings(copyOfMessage(other.internalSettings))
    , externalKnownSettings(copyOfMessage(other.externalKnownSettings))
    , externalUnknownSettings(copyOfMessage(other.externalUnknownSettings)) {}

std::shared_ptr<SettingsOofCore> OutOfOfficeWrapper::serializeToWireObject() const {
    auto core = std::make_shared<SettingsOofCore>();
    core->startTime = startTime;
    core->endTime = endTime;
    core->oofState = static_cast<qint64>(state);
    for (const auto& message : {internalSettings, externalKnownSettings, externalUnknownSettings}) {
        // The element shares the message objects with this wrapper, so a later edit through a
        // setter also shows in an element already returned.
        if (message)
            core->oofMessages.append(message);
    }
    return core;
}

bool OutOfOfficeWrapper::currentlyOutOfOffice() const {
    if (state == 1)
        return true;
    if (state != 2 || !startTime || !endTime)
        return false;
    const auto now = fnd::Date::now();
    // With a range from 09:00 to 17:00, both differences are zero or more from 09:00 up to and
    // including 17:00. At 17:01 the second is negative and the result is false.
    return now.timeIntervalSinceDate(*startTime) >= 0 && endTime->timeIntervalSinceDate(now) >= 0;
}

void OutOfOfficeWrapper::setExternalEnabled(bool enabled) {
    setExternalUnknowMessageEnabled(enabled);
    setExternalKnownMessageEnabled(enabled);
}

void OutOfOfficeWrapper::setInternalMessageToText(const QString& text) {
    internalSettings->replyMessage = text;
    // The type is set along with the text, because the previous reply may have had another body
    // type. Whether the message is enabled does not change.
    internalSettings->bodyType = u"TEXT"_s;
}

void OutOfOfficeWrapper::setExternalMessagesToText(const QString& text) {
    for (const auto& message : {externalKnownSettings, externalUnknownSettings}) {
        message->replyMessage = text;
        message->bodyType = u"TEXT"_s;
    }
}
