/*
 * Reads and writes the stored values behind the settings screen's switch rows. Two rows, Check
 * Spelling and S/MIME, are columns of the account and need its managed object context saved; the
 * other rows go through the static accessors of Settings. A change is written first, then saved
 * where the account is involved, and posted last, so a refused save returns its error before a
 * listener hears of it. Rows that are not switches read as false, and changing them succeeds
 * without doing anything.
 */
#include "ui/settings/SettingsSwitches.h"

#include "activesync/services/BackgroundMailServices.h"
#include "logging/TvnLog.h"
#include "mail/AllowedInlineSender.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/settings/SettingsViewController.h"

using namespace Qt::StringLiterals;

namespace {

// Saves the account's context; a refused save drops the unsaved changes of `changed` (the account,
// deleted senders), so that they read their stored rows again, and is logged and returned.
fnd::Status saveOrUndo(const std::shared_ptr<TKExchangeAccount>& account,
                       const std::vector<store::ManagedObjectPtr>& changed) {
    // The account must not be null here; changeSwitch checks it before each call.
    const auto context = account->managedObjectContext();
    // An account without a context has nothing to save. The default Status counts as success, so
    // the caller goes on to post its notification.
    if (!context)
        return {};
    fnd::Status saved = context->save();
    if (!saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().userInfo(), saved.error().domain(), saved.error().code());
        // The error is already held in `saved`, so refreshing cannot lose it. Passing false asks
        // for no merge: the pending values are dropped instead of being laid over the stored row.
        for (const auto& object : changed)
            context->refreshObject(object, false);
    }
    return saved;
}

bool storedSwitch(SettingsRow row, const std::shared_ptr<TKExchangeAccount>& account) {
    switch (row) {
    case SettingsRow::PromptForDelete:
        return Settings::getPromptForDelete();
    case SettingsRow::OrganizeByThread:
        return Settings::OrganizeByThread();
    case SettingsRow::PrefetchAttachments:
        return Settings::autoDownloadAttachmentsOnWifi();
    case SettingsRow::AutoLoadInlineImages:
        return Settings::autoLoadInlineImages();
    case SettingsRow::SpellChecking:
        // Without an account the switch shows off, the same answer that the S/MIME row gives.
        return account && account->isContinuousSpellCheckingEnabledValue();
    case SettingsRow::SMime:
        return account && account->smimeEnabledValue();
    case SettingsRow::WeekNumber:
        return Settings::weekNumberEnabled();
    case SettingsRow::AutoSyncToLocalContacts:
        return Settings::autoSyncToLocalContacts();
    default:
        return false;
    }
}

fnd::Status changeSwitch(SettingsRow row, bool on, const std::shared_ptr<TKExchangeAccount>& account) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    switch (row) {
    case SettingsRow::PromptForDelete:
        Settings::setPromptForDelete(on);
        break;
    case SettingsRow::OrganizeByThread:
        Settings::setOrganizeByThread(on);
        // Posted after the write, so an observer that reads the setting in its handler gets the
        // new value.
        center.post(QString::fromUtf16(kOrganizeByThreadSettingChangedNotification));
        break;
    case SettingsRow::PrefetchAttachments:
        Settings::setAutoDownloadAttachmentsOnWifi(on);
        // The background service is told by a direct call, while the screens learn the new value
        // from the notification's payload.
        BackgroundMailServices::setAllowAutoDownloadOnWifi(on);
        center.post(
            QString::fromUtf16(MessageViewController::kAutoLoadWifiSettingChangedNotification), nullptr,
            QVariantMap{{QString::fromUtf16(MessageViewController::kAutoWifiDownloadSettingKey), on}});
        break;
    case SettingsRow::AutoLoadInlineImages:
        // Every sender's pictures load now: the senders allowed one by one are no longer kept.
        if (on && account && account->managedObjectContext()) {
            // The list doubles as the undo list for saveOrUndo and starts with the account itself.
            // Two allowed senders give three entries, all of which are refreshed if the save is
            // refused.
            std::vector<store::ManagedObjectPtr> senders{account};
            for (const auto& sender : account->allowedInlineSenders()) {
                account->managedObjectContext()->deleteObject(sender);
                senders.push_back(sender);
            }
            // A size of one means that no sender was deleted, so there is nothing to save. The
            // setting is written further down, after this save, so a refusal leaves both the
            // senders and the setting as they were.
            if (senders.size() > 1)
                if (fnd::Status saved = saveOrUndo(account, senders); !saved)
                    return saved;
        }
        Settings::setAutoLoadInlineImages(on);
        center.post(QString::fromUtf16(MessageViewController::kShowPicturesSettingsChangedNotification),
                    nullptr,
                    QVariantMap{{QString::fromUtf16(MessageViewController::kShowPicturesSettingKey), on}});
        break;
    case SettingsRow::SpellChecking:
        if (!account)
            break;
        account->setIsContinuousSpellCheckingEnabledValue(on);
        if (fnd::Status saved = saveOrUndo(account, {account}); !saved)
            return saved;
        NotificationDispatcher::postSpellCheckingValueChangedForAccountId(account->accountId(), on);
        break;
    case SettingsRow::SMime:
        if (!account)
            break;
        account->setSmimeEnabledValue(on);
        // Nothing is posted for S/MIME; the settings screen rebuilds its own Mail rows once this
        // returns success.
        if (fnd::Status saved = saveOrUndo(account, {account}); !saved)
            return saved;
        break;
    case SettingsRow::WeekNumber:
        Settings::setWeekNumberEnabled(on);
        center.post(QString::fromUtf16(kCalendarWeekNumberSettingChangedNotification));
        break;
    // The settings screen does not come through here for this row: switchChanged sends it to the
    // confirmation flow, which writes the setting itself.
    case SettingsRow::AutoSyncToLocalContacts:
        Settings::setAutoSyncToLocalContacts(on);
        break;
    default:
        break;
    }
    return {};
}

} // namespace

SettingsSwitches settingsSwitchesOverTheStore() {
    // Both hooks are plain functions without captured state, so a copy can still be called after
    // the screen has gone. The delayed attachment switch in SettingsViewController::switchChanged
    // depends on that.
    return SettingsSwitches{&storedSwitch, &changeSwitch};
}
