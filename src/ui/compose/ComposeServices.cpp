/*
 * Completes a ComposeServices with the compose area's own functions, leaving hooks that are
 * already filled as they are. The installed functions capture nothing and work on the screen or
 * draft passed to them, so one set of services can serve several screens.
 */
#include "ui/compose/ComposeServices.h"

#include "ui/compose/ComposeAttachmentList.h"
#include "ui/compose/ComposeMedia.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/SendChecks.h"

namespace compose {

// Hooks are tested one by one, except the attachment list's pair, so a caller can replace one
// draft hook and still get the others. Calling this a second time changes nothing.
void installOwnHooks(ComposeServices& services) {
    if (!services.draftWriter.write)
        services.draftWriter.write = [](const ComposeServices::DraftWriting::Draft& draft) {
            return DraftWriter::saveMessageAsDraft(draft.source, draft.account, draft.context, draft.content,
                                                   draft.originalMessageId, draft.messageType,
                                                   draft.draftType);
        };
    if (!services.draftWriter.rewrite)
        services.draftWriter.rewrite = &DraftWriter::updateDraftMessage;
    if (!services.send)
        services.send = compose::onSendButtonPressed;
    // The view alone decides for the pair: a height set without a view is replaced, and a view set
    // without a height keeps its height empty. Set both or neither.
    if (!services.attachments.view) {
        services.attachments.view = [](NewMessageViewController& screen) -> std::shared_ptr<ui::View> {
            return ComposeAttachmentList::create(screen);
        };
        services.attachments.height = [](NewMessageViewController& screen) {
            // The list is found by its type among the header's direct subviews; nested deeper, or
            // before it is added, it counts as height 0.
            for (const auto& view : screen.headerView()->subviews())
                if (auto* list = dynamic_cast<ComposeAttachmentList*>(view.get()))
                    return list->heightForScreen();
            return 0.0;
        };
    }
    if (!services.addAttachment)
        services.addAttachment = compose::onAttachmentButtonTapped;
    auto& drafts = services.drafts;
    if (!drafts.promptForSaveDraft)
        drafts.promptForSaveDraft = [](NewMessageViewController& screen) {
            screen.displayPromptForSaveDraftActionSheet();
        };
    if (!drafts.promptForDeletingCancelMeetingDraft)
        drafts.promptForDeletingCancelMeetingDraft = [](NewMessageViewController& screen) {
            screen.displayPromptForDeletingCancelMeetingDraft();
        };
    if (!drafts.outboxActionSheet)
        drafts.outboxActionSheet = [](NewMessageViewController& screen) {
            screen.displayOutboxActionSheet();
        };
    if (!drafts.autoSaveTimerDidFire)
        drafts.autoSaveTimerDidFire = [](NewMessageViewController& screen) {
            screen.draftAutoSaveTimerDidFire();
        };
    // Runs the same method as the timer's tick, so a change to that method also affects the save
    // made when the application goes to the background.
    if (!drafts.saveDraftNow)
        drafts.saveDraftNow = [](NewMessageViewController& screen) { screen.draftAutoSaveTimerDidFire(); };
}

} // namespace compose
