// The compose screen's drafts: the autosave (timer and move to the background), the manual save of
// Cancel's sheet, the cancellation mail's and the outbox item's sheets. A manual save the store
// refuses keeps the screen open with what was typed and says so; an autosave that fails is logged
// and made again on the next firing.
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "store/Folder.h"
#include "ui/compose/DraftWriter.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/TokenCell.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/DeviceUtils.h"

using namespace Qt::StringLiterals;

namespace {

using Handler = std::function<void(NewMessageViewController& screen)>;

// Makes one button of a sheet; the title is the key to localize. The action may outlive the
// screen, so the handler goes through a weak pointer and is skipped once the screen is gone.
std::shared_ptr<CustomActionSheetAction> cancelSheetAction(NewMessageViewController& screen,
                                                           const QString& title, int style, Handler handler) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    auto action = CustomActionSheetAction::actionWithTitle(
        fnd::localized(title), style, [weak, handler = std::move(handler)](CustomActionSheetAction&) {
            if (auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock()))
                handler(*self);
        });
    // The next two flags are opposites: on an iPhone the sheet is animated away and the handler is
    // not held back; on other devices there is no animation and the handler waits for the
    // dismissal.
    action->animateDismiss = DeviceUtils::iPhone();
    action->handleAfterDismiss = !DeviceUtils::iPhone();
    action->preventFirstResponder = true;
    return action;
}

// Saves nothing itself, so the discarding buttons use it directly as their handler.
void closeScreen(NewMessageViewController& screen) {
    screen.dismissNewMessageViewControllerWithDismissReason(NewMessageViewController::DismissClosed);
}

// "Save Draft": the screen closes once the draft is stored, and stays open (with an alert) when not.
void saveDraftAndClose(NewMessageViewController& screen) {
    TVN_LOG(TVNLOG_DETAIL, u"Save draft option selected on save draft action sheet");
    if (!screen.saveCurrentMessageOfDraftAsType(DraftWriter::DraftTypeManual)) {
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Cannot Save Draft"_s),
            fnd::localized(u"Your draft could not be saved. Try again later."_s), fnd::localized(u"OK"_s));
        return;
    }
    // Reached after a successful save alone, and called before the screen closes.
    if (screen.draftSavedCallback)
        screen.draftSavedCallback();
    closeScreen(screen);
}

} // namespace

// Collects the screen's content and passes it to the writer functions in services_. A manual save
// calls write; an autosave rewrites the row of the earlier autosave while that is alive, and
// otherwise writes a new one and remembers it. The result says whether the draft was stored.
bool NewMessageViewController::saveCurrentMessageOfDraftAsType(unsigned draftType) {
    if (!context_ || !account_)
        return false;
    // A page that has not loaded yet (or did not answer) gives no body: saving would empty the draft.
    const std::optional<RichTextEditor::Content> editorContent =
        richTextEditor() ? richTextEditor()->currentContent() : std::nullopt;
    if (!editorContent) {
        TVN_LOG(TVNLOG_INFO, u"The editor's page has not given its content yet: the draft is not saved now");
        return false;
    }
    DraftWriter::Content content;
    // A row whose cell does not exist counts as having no recipients.
    const auto rowAddresses = [&](TokenCell* cell) {
        return cell ? emailAddressesFromTokens(cell->tokenField()->tokens(), nullptr, context_)
                    : MessageItem::Addresses{};
    };
    content.to = rowAddresses(toTokenFieldCell());
    content.cc = rowAddresses(ccTokenCell());
    content.bcc = rowAddresses(bccTokenCell());
    content.subject = subjectText();
    content.bodyHtml = editorContent->html;
    content.bodyText = editorContent->plainText;
    content.attachments = localAttachments_;
    content.rightsManagementTemplateID = rightsManagementTemplateID_;
    content.mailPriority = mailPriority_;
    content.emailClassification = emailClassification_ ? emailClassification_->header : QString();
    const QString originalId = message_ ? message_->itemId() : QString();

    const auto& writer = services_.draftWriter;
    // Both functions are required up front, although a call uses one of them, so an incomplete
    // service fails at the first save and not at a later autosave.
    if (!writer.write || !writer.rewrite) {
        TVN_LOG(TVNLOG_ERROR, u"No draft writer in this build: the draft is not saved");
        return false;
    }
    // The content is moved into the draft here; the local variable must not be read below, which
    // is why the rewrite takes draft.content.
    const ComposeServices::DraftWriting::Draft draft{message_,   account_,     context_, std::move(content),
                                                     originalId, messageType_, draftType};
    // A manual save does not touch autoSaveDraftMessage_; deleteAutoSaveDraft removes that row.
    if (draftType == DraftWriter::DraftTypeManual)
        return writer.write(draft) != nullptr;
    // The first firing writes a row and the following ones rewrite it. If the row has been deleted
    // in the meantime, isAlive is false and a new one is made rather than writing into a dead
    // object.
    if (autoSaveDraftMessage_ && autoSaveDraftMessage_->isAlive()) {
        TVN_LOG(TVNLOG_INFO, u"Updating existing autosave draft message");
        // The rewrite is not given the source message, so that message's license goes along
        // separately.
        return writer.rewrite(autoSaveDraftMessage_, draft.content,
                              message_ ? message_->rightsManagementLicense() : nullptr, context_);
    }
    TVN_LOG(TVNLOG_INFO, u"Creating new autosave draft message");
    // A refused write leaves the pointer null, so the next firing starts with a new row.
    autoSaveDraftMessage_ = writer.write(draft);
    return autoSaveDraftMessage_ != nullptr;
}

void NewMessageViewController::draftAutoSaveTimerDidFire() {
    TVN_LOG(TVNLOG_INFO, u"Processing draft autosave timer firing");
    saveCurrentMessageOfDraftAsType(DraftWriter::DraftTypeAutoSave);
}

// Removes the autosave row, if there is one, and saves at once. The pointer is dropped even when
// that save fails, so a later autosave does not write into a row marked as deleted.
void NewMessageViewController::deleteAutoSaveDraft() {
    if (!autoSaveDraftMessage_)
        return;
    if (autoSaveDraftMessage_->isAlive() && context_) {
        context_->deleteObject(autoSaveDraftMessage_);
        if (const fnd::Status saved = context_->save(); !saved)
            TVN_LOG(TVNLOG_ERROR,
                    u"The autosave draft could not be deleted - error.domain=%@, error.code=%ld",
                    saved.error().domain(), static_cast<long>(saved.error().code()));
    }
    autoSaveDraftMessage_.reset();
}

// On an iPhone, or with no left bar button to point at, the sheet goes over the navigation
// controller's view, or over the screen's own when there is none. Elsewhere it is anchored to that
// button.
void NewMessageViewController::showCancelSheet(const std::shared_ptr<CustomActionSheet>& sheet) {
    sheet->viewController = weak_from_this();
    ui::NavigationController* navigation = navigationController();
    const auto cancel = navigationItem().leftBarButtonItem();
    if (DeviceUtils::iPhone() || !cancel)
        sheet->showInView(navigation ? *navigation->view() : *view());
    else
        sheet->showFromBarButtonItem(*cancel, true);
}

void NewMessageViewController::displayPromptForSaveDraftActionSheet() {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    // The order of the tests matters: a forwarded meeting reopened from the Drafts folder takes
    // this branch and can be saved. The stored draft survives "Delete Changes", since autosaves go
    // to another row.
    if (message_ && message_->isInDraftsFolder()) {
        sheet->addAction(cancelSheetAction(*this, u"Save Draft"_s, CustomActionSheetAction::StyleDefault,
                                           saveDraftAndClose));
        sheet->addAction(cancelSheetAction(*this, u"Delete Changes"_s,
                                           CustomActionSheetAction::StyleDestructive, closeScreen));
    } else if (message_ && message_->meetingResponseTypeValue() == kCalendarForwardResponseType) {
        // A meeting forward that is not yet a draft gets no save choice.
        sheet->addAction(cancelSheetAction(*this, u"Delete Message"_s,
                                           CustomActionSheetAction::StyleDestructive, closeScreen));
    } else {
        sheet->addAction(cancelSheetAction(*this, u"Save Draft"_s, CustomActionSheetAction::StyleDefault,
                                           saveDraftAndClose));
        sheet->addAction(cancelSheetAction(*this, u"Delete Draft"_s,
                                           CustomActionSheetAction::StyleDestructive, closeScreen));
    }
    showCancelSheet(sheet);
}

void NewMessageViewController::displayPromptForDeletingCancelMeetingDraft() {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->addAction(cancelSheetAction(*this, u"Discard Changes"_s, CustomActionSheetAction::StyleDestructive,
                                       closeScreen));
    showCancelSheet(sheet);
}

void NewMessageViewController::displayOutboxActionSheet() {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->addAction(
        cancelSheetAction(*this, u"Leave in Outbox"_s, CustomActionSheetAction::StyleDefault, closeScreen));
    sheet->addAction(cancelSheetAction(*this, u"Delete"_s, CustomActionSheetAction::StyleDestructive,
                                       [](NewMessageViewController& screen) {
                                           // The message is deleted before the screen closes; a
                                           // screen without a message just closes.
                                           if (screen.message())
                                               screen.message()->deleteMessage();
                                           closeScreen(screen);
                                       }));
    showCancelSheet(sheet);
}
