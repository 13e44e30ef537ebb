/*
 * Wraps the address book export in what the user sees and supplies the permission question. The
 * export's result may arrive on any thread, so it is moved to the main queue before a view is
 * touched. Each result ends in one call of the completion and in the overlay's removal, at once on
 * failure and after the message on success.
 */
#include "ui/contacts/ContactExportUI.h"

#include "contacts/IOSAddressBook.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Geometry.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

namespace ContactExportUI {

void exportContactsToAddressBook(const std::vector<QString>& contactObjectURIs, ui::View* view,
                                 std::function<void(bool)> completion) {
    auto status = std::make_shared<StatusView>(view ? view->bounds() : QRectF());
    status->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (view)
        view->addSubview(status);
    status->showBusyWithProgressText(QString());
    // Chooses the wording only; an empty list gets the plural text.
    const bool one = contactObjectURIs.size() == 1;
    IOSAddressBook::exportContactsToAddressBook(
        contactObjectURIs, [status, one, completion](ContactExportResult result) {
            // The closures share ownership of the overlay, so it lives until the result is handled
            // even when there was no view to add it to.
            fnd::DispatchQueue::main()->async([status, one, completion, result] {
                switch (result) {
                case ContactExportResult::Exported:
                    // The caller learns of the success before the message is shown, so its
                    // completion runs while the overlay is still up.
                    if (completion)
                        completion(true);
                    status->showSuccessMessage(fnd::localized(one ? u"Contact exported successfully"_s
                                                                  : u"Contacts exported successfully"_s),
                                               IOSAddressBook::contactExportSecondaryText(),
                                               [status](bool) { status->removeFromSuperview(); });
                    return;
                case ContactExportResult::Failed:
                    status->removeFromSuperview();
                    AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Contact export failed."_s),
                                                                  QString());
                    // The failure cases leave the switch here to share the completion call below;
                    // success has already returned, so the completion is not called twice.
                    break;
                case ContactExportResult::ExchangeSyncEnabled:
                    status->removeFromSuperview();
                    AlertViewUtils::showDisableExchangeSyncForContactsExportError();
                    break;
                case ContactExportResult::AccessDenied:
                    status->removeFromSuperview();
                    AlertViewUtils::showContactsPrivacyDeniedError();
                    break;
                }
                if (completion)
                    completion(false);
            });
        });
}

void installAccessPrompt() {
    IOSAddressBook::setAccessPrompt([](std::function<void(bool)> answer) {
        auto alert = std::make_shared<ui::AlertView>(
            fnd::localized(u"\"Vesquor\" Would Like to Access Your Contacts"_s),
            fnd::localized(u"Your Exchange contacts are copied into the address book."_s),
            fnd::localized(u"Don't Allow"_s), QStringList{fnd::localized(u"OK"_s)});
        alert->clickedButtonAtIndex = [answer](ui::AlertView& shown, qsizetype index) {
            // Any button other than the cancel button grants access.
            answer(index != shown.cancelButtonIndex());
        };
        logUserAlert(alert->title(), alert->message());
        alert->show();
    });
}

} // namespace ContactExportUI
