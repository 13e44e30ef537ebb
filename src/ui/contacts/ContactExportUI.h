// The screens' side of the contact export to the device address book: the busy overlay while the
// copies are written, then the success message with the policy notice, or the failure alert; and the
// question the first export asks before the address book may be used.
// Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

namespace ContactExportUI {

// Exports the contacts (object URIs) over `view`: a status overlay the size of the view, busy at
// once; on success "Contact exported successfully" (one) or "Contacts exported successfully" with the
// policy notice, the overlay removed when it has faded; on failure the overlay removed and the alert
// of the cause. The completion (optional) gets whether the export succeeded.
void exportContactsToAddressBook(const std::vector<QString>& contactObjectURIs, ui::View* view,
                                 std::function<void(bool)> completion);

// Installs the question asked when access to the address book is not determined yet: an alert
// with "Don't Allow" and "OK".
void installAccessPrompt();

} // namespace ContactExportUI
