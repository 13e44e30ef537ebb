// The compose screen's recipients: the To, Cc and Bcc rows and their previews, filling them for each
// compose type, the reply / reply-all switch, the tapped token's actions, recipients from the company
// directory, the combined encryption state with the subtitle and the Send rule, and the address
// rows of the tokens.
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SettingsCells.h"
#include "util/StringMailUtils.h"

using namespace Qt::StringLiterals;

// ---- Filling the rows ----

void NewMessageViewController::initializeTokenFieldsBasedOnMessageType() {
    // A new message takes its recipients straight from the message's To, Cc and Bcc sets. The
    // other types ask the message which recipients suit the compose type, since a reply and a
    // reply to all differ.
    if (messageType_ == ComposeType::NewMessage)
        initializeTokenFieldsForCompose();
    else
        initializeTokenFieldsForMessageWithExistingRecipients();
}

void NewMessageViewController::setEditable(bool editable) {
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()})
        cell->tokenField()->setEditable(editable);
}

// Needs message_ to be set. It also refills the rows after a switch between Reply and Reply All,
// so the rows should be empty on entry or the recipients would appear twice.
void NewMessageViewController::initializeTokenFieldsForMessageWithExistingRecipients() {
    // Adding tokens must not take the focus.
    setEditable(false);
    // The recipient type doubles as the index into this array, so the order To, Cc, Bcc must match
    // the values the loop below runs through.
    TokenCell* cells[] = {toTokenFieldCell(), ccTokenCell(), bccTokenCell()};
    for (int type = MessageRecipientTypeTo; type <= MessageRecipientTypeBcc; ++type) {
        for (const auto& recipient :
             message_->recipientsOfType(type, ComposeRules::composeTypeNumber(messageType_))) {
            if (!recipient)
                continue;
            // A recipient without a display name is shown by its address, so a token does not end
            // up with a blank title.
            const QString title =
                !recipient->displayName().isEmpty() ? recipient->displayName() : recipient->emailAddress();
            cells[type]->tokenField()->addToken(
                std::make_shared<RXToken>(title, EasRecipient::fromDisplayNameAndEmail(*recipient)), false);
        }
    }
    setEditable(true);
    giveTokenFieldsTheirActionSheet();
}

void NewMessageViewController::initializeTokenFieldsForCompose() {
    // Without a message the rows stay empty, but the fields still get their tap handler below,
    // because the user can add tokens by hand.
    if (message_) {
        setEditable(false);
        setTokenToRecipientsInSet(message_->toRecipients(), *toTokenFieldCell()->tokenField());
        setTokenToRecipientsInSet(message_->ccRecipients(), *ccTokenCell()->tokenField());
        setTokenToRecipientsInSet(message_->bccRecipients(), *bccTokenCell()->tokenField());
        setEditable(true);
    }
    giveTokenFieldsTheirActionSheet();
}

void NewMessageViewController::setTokenToRecipientsInSet(const MessageItem::Addresses& recipients,
                                                         RXTokenField& field) {
    for (const auto& recipient : recipients) {
        // Entries whose address does not pass validation get no token. The path for replies and
        // forwards has no such check and skips only null recipients.
        if (!recipient || !StringMailUtils::isValidEmailAddress(recipient->emailAddress()))
            continue;
        const QString title =
            !recipient->displayName().isEmpty() ? recipient->displayName() : recipient->emailAddress();
        field.addToken(std::make_shared<RXToken>(title, EasRecipient::fromDisplayNameAndEmail(*recipient)),
                       false);
    }
}

// Assigns a single handler per field, so running this again after a refill replaces the handler
// instead of adding a second one.
void NewMessageViewController::giveTokenFieldsTheirActionSheet() {
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()}) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The handler is stored in the field itself and may outlive the screen, so it holds both
        // weakly and acts only while both exist.
        QPointer<RXTokenField> field = cell->tokenField();
        cell->tokenField()->editableTokenSelected = [weak, field](RXToken& token) {
            auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
            if (self && field)
                self->displayActionSheetForRecipientToken(token, *field);
        };
    }
}

// ---- Reply and reply all ----

void NewMessageViewController::createToFieldButtonForMessageType(ComposeType type) {
    // The button offers the opposite of the current type: Reply All while replying, Reply while
    // replying to all, and only if the message supports that action. For a forward or a new
    // message it stays null.
    std::shared_ptr<ui::Button> button;
    if (type == ComposeType::Reply && message_ && message_->messageSupportsReplyAll()) {
        button = ButtonUtils::replyAllButtonWithTarget(
            ui::weakAction(this, &NewMessageViewController::replyAllButtonPressed));
        button->setObjectName(u"composeReplyAllButton"_s);
        button->setAccessibilityLabel(fnd::localized(u"Reply All"_s));
    } else if (type == ComposeType::ReplyAll && message_ && message_->messageSupportsReply()) {
        button = ButtonUtils::replyButtonWithTarget(
            ui::weakAction(this, &NewMessageViewController::replyToButtonPressed));
        button->setObjectName(u"composeReplyButton"_s);
        button->setAccessibilityLabel(fnd::localized(u"Reply"_s));
    }
    if (button) {
        ButtonUtils::sizeForTouchGuidelines(*button);
        button->setBackgroundColor(Qt::transparent);
    }
    // A null button is passed on as well, which clears the accessory left from an earlier type
    // when the switch is no longer offered.
    toPreviewButton_ = button;
    toPreviewTextCell()->setAccessoryView(button);
    toPreviewTextCell()->textField()->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
}

void NewMessageViewController::replyAllButtonPressed() {
    // The type is changed first, because the button, the recipient lookup and the title refreshed
    // below are all derived from messageType_.
    messageType_ = ComposeType::ReplyAll;
    createToFieldButtonForMessageType(messageType_);
    resetTokenFieldsAndLayoutController();
}

void NewMessageViewController::replyToButtonPressed() {
    messageType_ = ComposeType::Reply;
    createToFieldButtonForMessageType(messageType_);
    resetTokenFieldsAndLayoutController();
}

// Clears the three rows and fills them again from the message alone, so recipients the user added
// by hand go too.
void NewMessageViewController::resetTokenFieldsAndLayoutController() {
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()})
        cell->tokenField()->removeAllTokens();
    initializeTokenFieldsForMessageWithExistingRecipients();
    updateViewControllerTitle();
    view()->setNeedsLayout();
}

// ---- A tapped token ----

void NewMessageViewController::displayActionSheetForRecipientToken(RXToken& token, RXTokenField& field) {
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak_from_this();
    field.customActionSheet = sheet.get();
    // These pointers are only compared while the sheet is being built, to leave out the move into
    // the row the token is already in. The actions look the fields up again when they run.
    RXTokenField* to = toTokenFieldCell()->tokenField();
    RXTokenField* cc = ccTokenCell()->tokenField();
    RXTokenField* bcc = bccTokenCell()->tokenField();
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<ui::View> weakToken = token.weak_from_this();
    QPointer<RXTokenField> from = &field;
    // Moves the token (by identity: it may have moved since the sheet opened) into another row.
    const auto move = [weak, weakToken, from](int row) {
        auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
        auto moved = std::static_pointer_cast<RXToken>(weakToken.lock());
        if (!self || !moved || !from)
            return;
        // When the Cc/Bcc row is collapsed to its text preview, it is opened first so that the
        // moved token can be seen. Moving to To (row 0) does not need this.
        if (row != 0 && self->ccBccFieldDisplayMode_ == 1) {
            self->ccBccFieldDisplayMode_ = 0;
            self->view()->setNeedsLayout();
        }
        // The locked pointer keeps the token alive after the field lets go of it, so its title and
        // recipient can still be read for the copy below.
        from->removeToken(moved.get());
        RXTokenField* target = row == 0   ? self->toTokenFieldCell()->tokenField()
                               : row == 1 ? self->ccTokenCell()->tokenField()
                                          : self->bccTokenCell()->tokenField();
        // A token is a view that belonged to the old field, so the target row gets a new one built
        // from the same title and recipient.
        auto copy = std::make_shared<RXToken>(moved->title(), moved->recipient());
        target->addToken(copy);
    };
    if (&field != to)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Move to To"_s), CustomActionSheetAction::StyleDefault,
            [move](CustomActionSheetAction&) { move(0); }));
    if (&field != cc)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Move to Cc"_s), CustomActionSheetAction::StyleDefault,
            [move](CustomActionSheetAction&) { move(1); }));
    if (&field != bcc)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Move to Bcc"_s), CustomActionSheetAction::StyleDefault,
            [move](CustomActionSheetAction&) { move(2); }));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Delete"_s), CustomActionSheetAction::StyleDestructive,
        [weakToken, from](CustomActionSheetAction&) {
            // Deleting needs only the token and its field, so the screen is not captured. If
            // either is gone, the tap has no effect.
            auto removed = std::static_pointer_cast<RXToken>(weakToken.lock());
            if (removed && from)
                from->removeToken(removed.get());
        }));
    ui::NavigationController* navigation = navigationController();
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation))
        sheet->showFromCenterOfView(token, ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight,
                                    true);
    else
        sheet->showInView(navigation ? *navigation->view() : *view());
}

// ---- The company directory ----

void NewMessageViewController::addTokenButtonPressed(TokenCell& cell) {
    view()->endEditing(true);
    if (!services_.directoryPicker)
        return;
    // The picker may report a choice after the row has gone, so the row is held weakly and the
    // choice is then dropped.
    std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
    auto picker = services_.directoryPicker(
        fnd::localized(u"Choose a recipient"_s), account_ ? account_->accountId() : QString(),
        [weakCell](const EasRecipient& recipient) {
            if (auto row = std::static_pointer_cast<TokenCell>(weakCell.lock()))
                row->tokenField()->addToken(std::make_shared<RXToken>(recipient.displayName(), recipient));
        });
    if (!picker)
        return;
    auto navigation = std::make_shared<AppNavigationController>(picker);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    // The picker is presented from the navigation controller if there is one, since that is what
    // shows this screen; otherwise the screen presents it itself.
    ui::ViewController* presenter =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presenter->presentViewController(navigation, true);
}

// ---- The rows' delegate ----

void NewMessageViewController::didAddToken(TokenCell&, RXToken&) {
    // With encryption on, a new recipient may lack a certificate, so the full rule decides about
    // Send. Without encryption, one recipient is enough, and one has just been added.
    if (encryptionEnabled_)
        adjustUIControlsOnEncryptionStateChange();
    else
        sendBarButtonItem()->setEnabled(true);
}

// The count covers all three rows: removing the last To token while one Cc token remains leaves a
// count of 1 and Send enabled. With encryption on, the recipients' certificate state then
// overrides this first answer.
void NewMessageViewController::didRemoveToken() {
    const size_t count = toTokenFieldCell()->tokenField()->tokenCount() +
                         ccTokenCell()->tokenField()->tokenCount() +
                         bccTokenCell()->tokenField()->tokenCount();
    sendBarButtonItem()->setEnabled(count > 0);
    if (encryptionEnabled_)
        adjustUIControlsOnEncryptionStateChange();
}

void NewMessageViewController::didBeginEditing(TokenCell& cell) {
    tokenCellShowAsTokens(cell, true);
}

void NewMessageViewController::didEndEditing(TokenCell& cell) {
    tokenCellShowAsTokens(cell, false);
}

// Mode 0 shows the tokens and mode 1 the one-line text preview. The To row has its own mode, while
// Cc and Bcc share one, so editing either opens both.
void NewMessageViewController::tokenCellShowAsTokens(TokenCell& cell, bool showTokens) {
    if (&cell == toCell_.get())
        toFieldDisplayMode_ = showTokens ? 0 : 1;
    else
        ccBccFieldDisplayMode_ = showTokens ? 0 : 1;
    view()->setNeedsLayout();
}

void NewMessageViewController::tokenFieldFrameChanged() {
    // Frame changes reported before the first layout are ignored, as that layout will read the new
    // sizes anyway.
    if (viewControllerSubviewsLaidOut_)
        view()->setNeedsLayout();
}

std::shared_ptr<ui::View> NewMessageViewController::tokenFieldkeyboardAccessoryView() {
    if (!DeviceUtils::iPhone())
        return nullptr;
    // The getter is called first so that the toolbar member is filled; the shared pointer is then
    // returned.
    richTextEditorToolbar();
    return richTextEditorToolbar_;
}

void NewMessageViewController::onEncryptionStateChanged() {
    adjustUIControlsOnEncryptionStateChange();
}

void NewMessageViewController::onEncryptionToggleButtonPressed() {
    TokenCell* cells[] = {toTokenFieldCell(), ccTokenCell(), bccTokenCell()};
    // One row with a missing certificate is enough to turn this press into a new certificate
    // search; encryptionEnabled_ then keeps its value. Only when nothing is missing does the press
    // switch encryption on or off and pass the new value to each row.
    const bool missing = std::any_of(std::begin(cells), std::end(cells), [](TokenCell* cell) {
        return cell->encryptionState() == RXTokenEncryptionStateMissing;
    });
    if (missing) {
        for (TokenCell* cell : cells)
            cell->fetchPublicCertficates();
    } else {
        encryptionEnabled_ = !encryptionEnabled_;
        for (TokenCell* cell : cells)
            cell->messageLevelEncryptionToggledTo(encryptionEnabled_);
    }
    adjustUIControlsOnEncryptionStateChange();
}

// ---- Encryption status and Send ----

unsigned NewMessageViewController::combinedEncryptionStateForToCcBcc() {
    return ComposeRules::combinedEncryptionState(toTokenFieldCell()->encryptionState(),
                                                 ccTokenCell()->encryptionState(),
                                                 bccTokenCell()->encryptionState());
}

// The one place that derives the subtitle, Send and sendUnencrypted_ from the rows. It recomputes
// them from the current state instead of adjusting them, so it can be called after any change to
// the tokens, the certificates or the switch.
void NewMessageViewController::adjustUIControlsOnEncryptionStateChange() {
    const size_t count = toTokenFieldCell()->tokenField()->tokenCount() +
                         ccTokenCell()->tokenField()->tokenCount() +
                         bccTokenCell()->tokenField()->tokenCount();
    // Cleared on each pass, so that permission to send unencrypted does not outlast the state that
    // granted it.
    sendUnencrypted_ = false;
    SuperTitleSubTitleView* title = superTitleView();
    if (!title)
        TVN_LOG(TVNLOG_ERROR,
                u"When encryption is enabled navigation title view should be of SuperTitleSubTitleView type");
    ui::BarButtonItem* send = sendBarButtonItem();
    // An empty recipient list has no state to report, so it takes the plain branch even with
    // encryption on: no subtitle, and Send disabled because the count is 0.
    if (encryptionEnabled_ && count > 0) {
        const unsigned state = combinedEncryptionStateForToCcBcc();
        switch (state) {
        case RXTokenEncryptionStateNone:
            TVN_LOG(TVNLOG_ERROR, u"Invalid combined encryption state for To, CC and BCC");
            send->setEnabled(true);
            break;
        case RXTokenEncryptionStateLookup:
            if (title)
                title->setSubTitleText(fnd::localized(u"Validating"_s), ColorUtils::functionColor());
            // Send waits while certificates are still being looked up, because the outcome decides
            // whether the mail can be encrypted.
            send->setEnabled(false);
            break;
        case RXTokenEncryptionStateFound:
            if (title)
                title->setSubTitleText(fnd::localized(u"Encrypted"_s), ColorUtils::functionColor());
            send->setEnabled(true);
            break;
        default:
            if (title)
                title->setSubTitleText(fnd::localized(u"Not Encrypted"_s),
                                       ColorUtils::sMimeNotEncryptedTextColor());
            // The remaining states mean the mail cannot be encrypted for everyone. Send then
            // depends on policy: if encryption is optional, both sendUnencrypted_ and Send become
            // true; if it is required, both are false and the user has to change the recipients or
            // find certificates.
            sendUnencrypted_ = compose::holds(services_.policies.encryptionOptional);
            send->setEnabled(sendUnencrypted_);
            break;
        }
        toTokenFieldCell()->updateCellUXForEncryptionState(state);
    } else {
        if (title)
            title->setSubTitleText(QString());
        send->setEnabled(count > 0);
    }
    if (title)
        title->setViewBounds();
}

// ---- Previews ----

namespace {
// Tokens without a title are left out so that they do not leave empty entries in the joined
// preview.
QStringList titlesOf(const std::vector<std::shared_ptr<RXToken>>& tokens) {
    QStringList names;
    for (const auto& token : tokens)
        if (!token->title().isEmpty())
            names << token->title();
    return names;
}
} // namespace

QString NewMessageViewController::previewTextForToField() {
    return ComposeRules::previewTextForRecipients(titlesOf(toTokenFieldCell()->tokenField()->tokens()),
                                                  FontUtils::helveticaNeueBody().qfont(),
                                                  fnd::localized(u"To:"_s), view()->bounds().width());
}

QString NewMessageViewController::previewTextForCcAndBccField() {
    // Cc names come before Bcc names in one shared preview, matching the single collapsed row that
    // stands for both fields. The view's width is passed along because the text is fitted to it.
    QStringList names = titlesOf(ccTokenCell()->tokenField()->tokens());
    names += titlesOf(bccTokenCell()->tokenField()->tokens());
    return ComposeRules::previewTextForRecipients(names, FontUtils::helveticaNeueBody().qfont(),
                                                  fnd::localized(u"Cc/Bcc:"_s), view()->bounds().width());
}

// ---- Addresses for sending and drafts ----

MessageItem::Addresses
NewMessageViewController::emailAddressesFromTokens(const std::vector<std::shared_ptr<RXToken>>& tokens,
                                                   QMap<QString, QList<QByteArray>>* certificates,
                                                   const store::ManagedObjectContextPtr& context) {
    MessageItem::Addresses addresses;
    for (const auto& token : tokens) {
        auto address = MessageEmailAddress::createWithContext(context, token->recipient().emailAddress(),
                                                              token->recipient().displayName());
        if (!address)
            continue;
        // Certificates are collected only if the caller passes a map. They are keyed by address,
        // so if two tokens carry the same address and both have certificates, the later token's
        // replace the earlier ones.
        if (certificates && !token->certs.isEmpty())
            certificates->insert(address->emailAddress(), token->certs);
        addresses.push_back(std::move(address));
    }
    return addresses;
}
