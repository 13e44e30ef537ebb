// The settings screen's "Sync with Local Contacts": the account's contacts copied into the device
// address book's group, or the group emptied, each after a confirmation.
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

// Moves the switch if its cell has been built. A cell made later reads the stored setting in
// makeCell, so the callers change the setting as well as the switch. The cast holds because this
// row is listed in SettingsRows::isSwitchRow.
void SettingsViewController::setLocalContactsSwitch(bool on) {
    if (auto it = cells_.find(SettingsRow::AutoSyncToLocalContacts); it != cells_.end())
        static_cast<SwitchCell&>(*it->second).enabledSwitch()->setOn(on);
}

void SettingsViewController::onAutoSyncToLocalContactsSwitchChanged(bool on) {
    // A value equal to the stored one asks for nothing, so no second confirmation appears.
    if (on == Settings::autoSyncToLocalContacts())
        return;
    // Written before the user has confirmed. Cancel, refused access, an incomplete export and a
    // failed deletion therefore each have to put the setting back themselves.
    Settings::setAutoSyncToLocalContacts(on);
    const QString title =
        fnd::localized(on ? u"Sync with Local Contacts" : u"Delete Teku Mail Contacts from Local Contacts?");
    const QString message =
        fnd::localized(on ? u"Your Teku Mail contacts will be exported to your local contacts."
                          : u"Your Teku Mail contacts will no longer appear in your local email contacts.");
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    // Cancel puts the switch and the setting back where they were.
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Cancel"), ui::AlertActionStyle::Default,
                                         ui::weakAction(this, [](SettingsViewController& self) {
                                             // The setting already holds the new value, so its
                                             // opposite is the one before the tap. Turning the
                                             // switch on stores true; Cancel then computes false
                                             // and applies it to both switch and setting.
                                             const bool before = !Settings::autoSyncToLocalContacts();
                                             self.setLocalContactsSwitch(before);
                                             Settings::setAutoSyncToLocalContacts(before);
                                         })));
    // The two directions differ in more than the text: on goes through the progress overlay, off
    // is marked destructive and goes straight to the deletion.
    if (on)
        alert->addAction(ui::AlertAction::actionWithTitle(
            fnd::localized(u"OK"), ui::AlertActionStyle::Default,
            ui::weakAction(this, &SettingsViewController::exportToLocalContactsWithAnimation)));
    else
        alert->addAction(ui::AlertAction::actionWithTitle(
            fnd::localized(u"Yes, Delete"), ui::AlertActionStyle::Destructive,
            ui::weakAction(this, &SettingsViewController::deleteLocalTekuMailContacts)));
    logUserAlert(title, message);
    presentViewController(alert, true);
}

void SettingsViewController::exportToLocalContactsWithAnimation() {
    ui::NavigationController* navigation = navigationController();
    // The navigation controller's view is preferred, so that the overlay covers the bars too while
    // the export runs; without one it covers just this screen.
    ui::View* host = navigation ? navigation->view() : view();
    auto overlay = std::make_shared<StatusView>(QRectF(QPointF(), host->bounds().size()));
    host->addSubview(overlay);
    overlay->showBusyWithProgressText(QString());
    exportToLocalContacts(overlay);
}

// Runs in three stages: permission is asked for, a conflicting Exchange contacts sync is ruled
// out, and then the copy is made on the global queue. The overlay is handed from stage to stage,
// and each outcome has to remove it.
void SettingsViewController::exportToLocalContacts(const std::shared_ptr<StatusView>& overlay) {
    const auto a = account();
    // The id is taken as a string here because the account object belongs to the screen's context,
    // while the worker opens a context of its own.
    const QString accountId = a ? a->accountId() : QString();
    auto book = std::make_shared<IOSAddressBook>();
    // The callback captures the address book as a shared_ptr, which keeps it alive until the
    // permission answer has arrived.
    book->requestAccess(
        ui::weakAction(this, [overlay, accountId, book](SettingsViewController& self, bool granted) {
            // Captures by reference, which is valid because it is called inside this callback
            // alone. It must not be handed to another queue.
            const auto stopOff = [&self, &overlay] {
                overlay->removeFromSuperview();
                Settings::setAutoSyncToLocalContacts(false);
                self.setLocalContactsSwitch(false);
            };
            if (!granted) {
                stopOff();
                AlertViewUtils::showContactsPrivacyDeniedError();
                return;
            }
            if (IOSAddressBook::contactsSyncEnabledForExchange()) {
                // The alert's only button ("Close") ends with the setting off.
                stopOff();
                AlertViewUtils::showDisableExchangeSyncForContactsExportError();
                return;
            }
            std::weak_ptr<SettingsViewController> weak =
                std::static_pointer_cast<SettingsViewController>(self.shared_from_this());
            fnd::DispatchQueue::global()->async([weak, overlay, accountId] {
                const auto context = ManagedObjectContextUtils::createContext();
                IOSAddressBook worker;
                // The group is emptied first, so that exporting again does not add the same
                // contacts a second time.
                worker.deleteAllContactsInTekumailGroup();
                const auto contacts = ManagedObjectContact::contactsForAccountId(accountId, context)
                                          .value_or(std::vector<ManagedObjectContactPtr>());
                qsizetype exported = 0;
                // A null entry or a refused contact is not counted as exported but stays part of
                // the total, so a single one makes the two numbers differ.
                for (const auto& contact : contacts)
                    if (contact && worker.addContact(*contact))
                        ++exported;
                // With no contacts there is nothing to save, and that counts as saved.
                const bool saved = contacts.empty() || bool(context->save());
                const qsizetype total = qsizetype(contacts.size());
                fnd::DispatchQueue::main()->async([weak, overlay, exported, total, saved] {
                    // An account without contacts ends quietly: the overlay goes, no message
                    // appears and the setting stays on.
                    if (total == 0) {
                        overlay->removeFromSuperview();
                        return;
                    }
                    // Both conditions are needed. With 40 contacts, 39 exported is a failure, and
                    // so is 40 exported with a refused save.
                    if (exported == total && saved) {
                        overlay->showSuccessMessage(fnd::localized(total == 1
                                                                       ? u"Contact exported successfully"
                                                                       : u"Contacts exported successfully"),
                                                    [overlay](bool) { overlay->removeFromSuperview(); });
                        return;
                    }
                    // Not every contact reached the address book: said so, and the setting is off.
                    TVN_LOG(TVNLOG_ERROR, u"Exported %ld of %ld contacts to the local contacts",
                            qint64(exported), qint64(total));
                    overlay->removeFromSuperview();
                    // The setting is changed even if the screen has been closed meanwhile; just
                    // the switch needs the screen.
                    Settings::setAutoSyncToLocalContacts(false);
                    if (const auto screen = weak.lock())
                        screen->setLocalContactsSwitch(false);
                    AlertViewUtils::showAlertViewWithTitleMessage(
                        fnd::localized(u"Sync with Local Contacts"),
                        fnd::localized(u"Contacts could not be exported."));
                });
            });
        }));
}

void SettingsViewController::deleteLocalTekuMailContacts() {
    IOSAddressBook book;
    book.deleteLocalTekuMailContacts(ui::weakAction(this, [](SettingsViewController& self, bool success) {
        // Nothing to store on success: the setting was already turned off before the confirmation.
        if (success) {
            TVN_LOG(TVNLOG_INFO, u"All local tekumail contacts deleted");
            return;
        }
        TVN_LOG(TVNLOG_INFO, u"Local contacts deletion could not complete. Access to Contacts denied.");
        // The contacts were not removed, so the switch and the setting both return to on.
        self.setLocalContactsSwitch(true);
        Settings::setAutoSyncToLocalContacts(true);
        ViewControllerAlertController::presentAlertFromViewController(
            self, AlertControllerUtils::alertControllerForContactsPrivacyDeniedError());
    }));
}
