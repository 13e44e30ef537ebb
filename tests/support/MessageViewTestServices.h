// The message screen's and the attachment screens' services for the tests of one screen's own rules,
// as the application's composition builds them (composition::composeMessageView()) over the case's
// model services: the process's own by default (the store's main context, the account controller and
// its download queue, the store writes), with the compose screens over tests/support/
// ComposeTestServices.h's, the mail list's Move chooser and the contacts' contact screen. The shell's
// functions the attachment screens hand compose and the message chooser to are the kit's own
// (empty: a case fills what it records). The two structs open each other's screens: the attachment
// services hold the message screen's weakly, the kit holds both.
#pragma once

#include "ComposeTestServices.h"
#include "MailListTestServices.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/messageview/MessageViewServices.h"

#include <memory>

namespace testsupport {

struct MessageViewKit {
    // The shell's functions the attachment screens reach (compose with attachments, the message
    // chooser): empty until a case fills one.
    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<MessageViewServices> messageView;
    std::shared_ptr<AttachmentServices> attachments;
    std::shared_ptr<FileAttachmentStateManager> offlineFiles;
};

// Both, as the composition joins them: the message screen shows the attachment table (an iCalendar
// file opening `calendarFileScreen`'s screen), and an attached or stored mail opens in a message
// screen with the kit's message services.
inline MessageViewKit messageViewKit(const ModelServices& model = processModelServices()) {
    MessageViewKit kit;
    kit.shell = std::make_shared<ShellServices>();
    const auto contacts = composition::contactScreenServices(model, kit.shell);
    const auto compose = composition::composeServices(model, contacts);
    composition::MessageViewParts parts =
        composition::composeMessageView(model, kit.shell, contacts, compose);
    kit.messageView = std::move(parts.messageView);
    kit.attachments = std::move(parts.attachments);
    kit.offlineFiles = std::move(parts.offlineFiles);
    return kit;
}

// The attachment screens' services alone (their message screen gone with the kit: an attached mail
// opens in none, and the shell's functions they reach are gone too).
inline std::shared_ptr<AttachmentServices> storeAttachmentServices() {
    return messageViewKit().attachments;
}

// The message screen's services alone (the attachment table over the kit's attachment services).
inline MessageViewServices storeMessageViewServices() {
    return *messageViewKit().messageView;
}

} // namespace testsupport
