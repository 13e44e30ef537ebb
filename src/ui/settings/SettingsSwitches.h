// What the settings screen's switches change, handed over as the user's intent: a switch row's
// stored value, and the change of it (the setting written and saved, those who follow it told, the
// background services it governs changed), which returns its outcome. The screen shows a refused
// change to the user and puts the switch back to the stored value. Main thread only.
#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>

class TKExchangeAccount;
enum class SettingsRow;

struct SettingsSwitches {
    // The value a switch row shows: the stored setting (the account's column for Check Spelling and
    // S/MIME; false without an account).
    std::function<bool(SettingsRow row, const std::shared_ptr<TKExchangeAccount>& account)> stored;
    // Writes the row's setting and saves it, then tells those who follow it and changes what it
    // governs. A save the store refuses is undone on the account (the stored value stays) and its
    // error returned; nothing is told then.
    std::function<fnd::Status(SettingsRow row, bool on, const std::shared_ptr<TKExchangeAccount>& account)>
        change;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2] = *this;
        list(u"stored", stored);
        list(u"change", change);
    }
};

// The switches over the user defaults and the account's store context: Ask Before Deleting,
// Organize By Conversation (posts kOrganizeByThreadSettingChangedNotification), Load Attachments on
// Wi-Fi (the background mail services' automatic downloads follow; posts the Wi-Fi download
// notification), Show Pictures (posts the show-pictures notification; on, the senders allowed one by
// one are no longer kept), Check Spelling (the spell-checking notification of the account), S/MIME
// and Week Number (posts the calendar's week-number notification).
SettingsSwitches settingsSwitchesOverTheStore();
