#include "ui/compose/ComposeServices.h"

#include "smime/SMimeCertsManager.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/OutboxHandOff.h"

ComposeServices& ComposeServices::shared() {
    static ComposeServices services;
    return services;
}

ComposeServices ComposeServices::standard() {
    ComposeServices services = shared();
    if (!services.directory)
        services.directory = RecipientDirectory::accountController();
    if (!services.hasOwnEncryptionCertificate)
        services.hasOwnEncryptionCertificate = [](const TKExchangeAccount& account) {
            return SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(
                account.primarySMTPAddress());
        };
    if (!services.send)
        services.send = compose::handOffToOutbox;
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
    if (!drafts.saveDraftNow)
        drafts.saveDraftNow = [](NewMessageViewController& screen) { screen.draftAutoSaveTimerDidFire(); };
    return services;
}
