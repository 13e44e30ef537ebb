/*
 * Fills and pushes a contact screen from a vCard file, shows fixed failure alerts, and switches a
 * table between busy and idle around the parsing of an attached mail. A contact takes two steps:
 * one function reads the file and fills the blank screen, the other pushes the result or falls
 * back to an alert. The alerts share one helper, which logs before it presents. No state is kept
 * between calls, so the two parsing functions have to be called as a pair for the same row.
 */
#include "ui/attachments/AttachmentPreviewScreens.h"

#include "contacts/ContactVCard.h"
#include "contacts/VCardParser.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

namespace AttachmentPreviewScreens {

namespace {
void presentAlert(ui::ViewController& screen, const QString& title, const QString& message,
                  ui::AlertActionStyle style) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(u"Close"_s), style));
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(screen, alert);
}
} // namespace

std::shared_ptr<ContactViewController>
contactViewControllerForDisplayingVCardAttachment(const FileAttachment& attachment,
                                                  std::shared_ptr<ContactViewController> contact) {
    if (!contact)
        return nullptr;
    const auto cards = ContactVCard::readCardsFromFile(attachment.absoluteFilePath());
    if (!cards) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"Error encountered while reading VCard file from disk"_s, cards.error().domain(),
                cards.error().code(), cards.error().description());
        return nullptr;
    }
    // A file that parses can still give an empty list or a null first entry. isEmpty() has to be
    // asked first because front() needs an element, and both tests protect the dereference further
    // down.
    if (cards->isEmpty() || !cards->front()) {
        TVN_LOG(TVNLOG_INFO, u"Could not find any valid VCards after parsing VCard attachment data.");
        return nullptr;
    }
    // The handlers are given to buttons of the contact screen itself, so they hold it weakly; a
    // strong pointer stored there would let the screen keep itself alive. If the screen is gone or
    // has no navigation, the pop does nothing.
    const std::weak_ptr<ContactViewController> weak = contact;
    const auto pop = [weak](MultiActionBarButtonItem&) {
        if (const auto shown = weak.lock())
            if (ui::NavigationController* navigation = shown->navigationController())
                navigation->popViewControllerAnimated(true);
    };
    contact->saveButton().addSecondaryTarget(contact, u"popContactViewController"_s, pop);
    contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s, pop);
    contact->setContactWithVCard(*cards->front());
    return contact;
}

void pushContactViewControllerForContactVCardFile(ui::ViewController& screen,
                                                  const FileAttachment& attachment,
                                                  std::shared_ptr<ContactViewController> blank) {
    const auto contact = contactViewControllerForDisplayingVCardAttachment(attachment, std::move(blank));
    ui::NavigationController* navigation = screen.navigationController();
    // A null blank screen, an unreadable file, a file without a card and a screen outside any
    // navigation all end in the same alert; the log tells the two file cases apart.
    if (!contact || !navigation) {
        presentCannotPreviewVCardAlertView(screen);
        return;
    }
    navigation->pushViewController(contact, true);
}

void presentCannotOpenEventAlertController(ui::ViewController& screen) {
    presentAlert(screen, fnd::localized(u"Sorry, Teku Mail Could\u00A0Not Open the Event"_s), QString(),
                 ui::AlertActionStyle::Cancel);
}

void presentCannotPreviewVCardAlertView(ui::ViewController& screen) {
    presentAlert(screen, fnd::localized(u"Can't Preview Contact"_s),
                 fnd::localized(u"The vCard data is unreadable."_s), ui::AlertActionStyle::Cancel);
}

void presentGenericPreviewFailureAlert(ui::ViewController& screen) {
    presentAlert(screen, fnd::localized(u"Error"_s),
                 fnd::localized(u"Teku Mail could not open this attachment."_s),
                 ui::AlertActionStyle::Default);
}

void emlFileParsingStartedAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // The cast gives null for a missing cell as well as for one of another class; then neither the
    // spinner nor the table's interaction changes.
    if (auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(table.cellForRowAtIndexPath(indexPath))) {
        cell->startAnimatingActivityIndicator();
        table.setUserInteractionEnabled(false);
    }
}

void emlFileParsingCompletedAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    if (auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(table.cellForRowAtIndexPath(indexPath))) {
        cell->stopAnimatingActivityIndicator();
        table.setUserInteractionEnabled(true);
    }
}

} // namespace AttachmentPreviewScreens
