// The compose screen's Send: the outgoing message built from the screen (the three rows' tokens,
// the subject, the editor's body, the attachments that go with it, priority, classification and
// rights-management template) in the screen's context, saved, and queued on the outbox service with
// its ActiveSync message type and the replied or forwarded item's ids.
//
// A reply or forward goes as a smart reply or smart forward (the server appends the prior message
// and, for a forward, its attachments) when the server offers those commands and nothing the server
// would append was changed: the quoted text, a forwarded attachment, an S/MIME source or send, an
// inline picture added here. Otherwise it goes as a complete message with the quoted text.
//
// The outbox's message types (stored in its items, so fixed): 0 new mail, 1 smart reply,
// 3 smart forward, 4 reply sent complete, 5 forward sent complete.
//
// A meeting's cancellation with a comment (a compose screen made for a calendar response with a
// callback) is saved and handed to the callback, not queued: the meeting's delete sends it.
//
// Nothing saved (the store refused it): the screen stays open with what was typed, an alert says
// so and nothing is queued. Queued: the screen closes as sent; the draft or outbox copy being
// edited is deleted once the outbox says it saved its item, and kept when it did not.
#pragma once

#include "ui/compose/NewMessageViewController.h"

#include <QtCore/QtGlobal>

class MessageItem;

namespace compose {

// The compose screen's answers that decide a smart operation, gathered so the rule can be checked
// without a page.
struct SmartOperationInputs {
    ComposeType composeType = ComposeType::NewMessage;
    qint32 meetingResponseType = 0;
    bool contentExpired = false;
    qint32 mimeState = 0;
    bool inlinePictureAdded = false;
    bool signOrEncrypt = false;
    bool hasParentFolder = false;
    bool serverOffersSmartOperations = false;
    bool priorMessageUnchanged = false;
    // Forward: the source's attachments all still in the screen's list; the list is empty; the
    // source has attachments.
    bool sourceAttachmentsKept = false;
    bool localAttachmentsEmpty = true;
    bool sourceHasAttachments = false;
};
bool shouldUseSmartOperation(const SmartOperationInputs& inputs);
// The gathering from the screen (asks the editor's page whether the quoted text changed).
SmartOperationInputs smartOperationInputs(NewMessageViewController& screen);

// The outbox's message type of a compose type sent smart or not.
qint32 activeSyncMessageType(ComposeType composeType, bool smart);

// The screen's attachments that go with the message, in their order: all for a new message; for a
// reply, none of the source's inline pictures that were never downloaded; for a smart forward, only
// those added here (the server adds the source's).
NewMessageViewController::Attachments
resultantFileAttachments(const NewMessageViewController::Attachments& attachments, ComposeType composeType,
                         const MessageItem* source, bool smart);

void handOffToOutbox(NewMessageViewController& screen);

} // namespace compose
