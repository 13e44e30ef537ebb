// What the attachment lists share for the kinds that never reach the preview factory: the contact
// screen of a vCard attachment (its first card, an unsaved contact; saving or cancelling pops it),
// the busy row while an attached mail is parsed (the row's spinner, the table's taps off), and the
// three failure alerts ("Sorry, Teku Mail Could Not Open the Event", "Can't Preview Contact",
// "Error"), each logged as every alert is. Main thread only.
#pragma once

#include "platform/ui/TableView.h"

#include <memory>

class FileAttachment;
class ContactViewController;
namespace ui {
class ViewController;
}

namespace AttachmentPreviewScreens {

// `contact` (a new contact screen of the contacts area) showing the first card of the file; null
// (logged) when it cannot be read or holds no card, or no screen is given.
std::shared_ptr<ContactViewController>
contactViewControllerForDisplayingVCardAttachment(const FileAttachment& attachment,
                                                  std::shared_ptr<ContactViewController> contact);
// Pushes it on the screen's navigation, or presents the cannot-preview alert.
void pushContactViewControllerForContactVCardFile(ui::ViewController& screen,
                                                  const FileAttachment& attachment,
                                                  std::shared_ptr<ContactViewController> contact);

void presentCannotOpenEventAlertController(ui::ViewController& screen);
void presentCannotPreviewVCardAlertView(ui::ViewController& screen);
void presentGenericPreviewFailureAlert(ui::ViewController& screen);

// The row's spinner and the table's taps, only for a download row.
void emlFileParsingStartedAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath);
void emlFileParsingCompletedAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath);

} // namespace AttachmentPreviewScreens
