// The editable out-of-office model of the settings screens: built from the server's out-of-office
// element, copied for editing, changed through a few setters, and turned back into the element a
// Settings set request carries. A plain model object for one thread.
#pragma once

#include "activesync/commands/SettingsOofCore.h"
#include "platform/foundation/Date.h"

#include <memory>
#include <optional>

class OutOfOfficeWrapper {
public:
    // Missing start or end times are written into `element` itself as now and now plus one day.
    explicit OutOfOfficeWrapper(SettingsOofCore& element);
    // A copy for editing (the messages copied, not shared).
    OutOfOfficeWrapper(const OutOfOfficeWrapper& other);
    OutOfOfficeWrapper& operator=(const OutOfOfficeWrapper&) = delete;

    std::shared_ptr<SettingsOofCore> serializeToWireObject() const;
    // State 1; or state 2 with now between the start and the end, both included.
    bool currentlyOutOfOffice() const;
    bool isTimeBased() const { return state == 2; }
    bool internalOn() const { return internalSettings->enabled != 0; }
    bool externalOn() const { return isExternalKnownEnabled() || isExternalUnknownEnabled(); }
    bool isExternalKnownEnabled() const { return externalKnownSettings->enabled != 0; }
    bool isExternalUnknownEnabled() const { return externalUnknownSettings->enabled != 0; }
    QString internalReplyMessage() const { return internalSettings->replyMessage; }
    QString externalKnownText() const { return externalKnownSettings->replyMessage; }
    QString externalUnknownText() const { return externalUnknownSettings->replyMessage; }
    void setInternalReplyMessageEnabled(bool enabled) { internalSettings->enabled = enabled ? 1 : 0; }
    void setExternalKnownMessageEnabled(bool enabled) { externalKnownSettings->enabled = enabled ? 1 : 0; }
    void setExternalUnknowMessageEnabled(bool enabled) { externalUnknownSettings->enabled = enabled ? 1 : 0; }
    void setExternalEnabled(bool enabled);
    void setInternalMessageToText(const QString& text);
    void setExternalMessagesToText(const QString& text);

    std::optional<fnd::Date> endTime;
    std::optional<fnd::Date> startTime;
    quint64 state = 0;
    std::shared_ptr<SettingsOofMessage> internalSettings;
    std::shared_ptr<SettingsOofMessage> externalKnownSettings;
    std::shared_ptr<SettingsOofMessage> externalUnknownSettings;
};
