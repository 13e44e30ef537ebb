// The mail side of the application's composition: the message screen's hooks, the mail list's
// screens and the compose screen's services.
#include "app/composition/CompositionParts.h"
#include "platform/foundation/Bundle.h"
#include "ui/attachments/AttachmentComposeEntries.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

using namespace Qt::StringLiterals;

namespace composition {

void installMessageViewScreens(MessageViewServices& services,
                               const std::shared_ptr<const ContactScreenServices>& contacts) {
    services.chooseMoveTargetFolder = [](ui::ViewController& presenter, const QString& accountId,
                                         const QString& highlightedFolderId,
                                         std::function<void(const std::optional<QString>&)> chosen) {
        FolderSelectorViewController::presentMoveTargetChooser(
            presenter, accountId, fnd::localized(u"Move Message"_s), highlightedFolderId, std::move(chosen));
    };
    services.contactScreen =
        [contacts](const QString& emailAddress, const QString& displayName,
                   const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                   std::function<void()> saved,
                   std::function<void()> cancelled) -> std::shared_ptr<ui::ViewController> {
        auto contact = std::make_shared<ContactViewController>(contacts);
        contact->setCertificateInfo(certificate);
        const auto handBack = [](std::function<void()> done) {
            return [done = std::move(done)](MultiActionBarButtonItem&) {
                if (done)
                    done();
            };
        };
        contact->saveButton().addSecondaryTarget(contact, u"popContactViewControllerAndUpdateHeader"_s,
                                                 handBack(std::move(saved)));
        contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s,
                                                   handBack(std::move(cancelled)));
        contact->setContactWithDisplayName(displayName, emailAddress, accountId);
        return contact;
    };
}

MailListScreens mailListScreens(const std::shared_ptr<const ContactScreenServices>& contacts) {
    MailListScreens screens;
    MessageViewListScreens::install(screens);
    compose::installMailListComposeScreen(screens);
    FileAttachmentTableViewController::install(screens);
    screens.vipContactStrip = VIPContactBarViewController::makerForMailList(contacts);
    return screens;
}

void installComposeServices(ComposeServices& services,
                            const std::shared_ptr<const ContactScreenServices>& contacts) {
    AttachmentComposeEntries::install(services);
    services.directoryPicker =
        [contacts](const QString& superTitle, const QString&,
                   ComposeServices::PickedRecipient picked) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<GALContactsViewController>(std::move(picked), superTitle, contacts);
    };
}

} // namespace composition
