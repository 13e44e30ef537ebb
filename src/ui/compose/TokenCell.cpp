/*
 * Runs one recipient row: it builds the field and its buttons, keeps the row's height in step with
 * the field, and works out one encryption state for all its tokens. Field events come in through
 * the delegate methods and go on to the row's own delegate, which is held weakly and may be gone.
 * Each token carries the number of its latest certificate lookup; an answer counts only while that
 * number matches and the token still waits. Any settled answer, added token or switch of
 * encryption ends in tokenFieldEncryptionStateChanged, which tells the delegate only when the
 * row's state differs from the last one.
 */
#include "ui/compose/TokenCell.h"

#include "activesync/engine/AsyncRequests.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/RTLSupport.h"

using namespace Qt::StringLiterals;

std::shared_ptr<TokenCell> TokenCell::create(const QString& accountId,
                                             std::shared_ptr<RecipientDirectory> directory,
                                             bool sMimeEncryptionEnabled, bool showEncryptionLockIcon,
                                             bool showAddButton) {
    // The work is split in two because setUp calls shared_from_this, which needs a shared_ptr that
    // already owns the row; the constructor alone could not do it. The constructor is protected,
    // so make_shared cannot reach it and plain new is used.
    std::shared_ptr<TokenCell> cell(new TokenCell(accountId, std::move(directory)));
    cell->setUp(sMimeEncryptionEnabled, showEncryptionLockIcon, showAddButton);
    return cell;
}

TokenCell::TokenCell(QString accountId, std::shared_ptr<RecipientDirectory> directory)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, QString())
    , accountId_(std::move(accountId))
    , directory_(std::move(directory)) {}

void TokenCell::setUp(bool sMimeEncryptionEnabled, bool showEncryptionLockIcon, bool showAddButton) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    tokenFieldView_ = RXTokenFieldView::create(QRectF(), accountId_, directory_);
    tokenField()->setTokenDelegate(std::static_pointer_cast<RXTokenFieldDelegate>(
        std::static_pointer_cast<TokenCell>(shared_from_this())));
    contentView()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // The title is still empty at this point; setTitle passes the real one to the field later.
    tokenField()->setPromptText(title_);
    tokenField()->addAction(ui::ControlEventEditingDidBegin | ui::ControlEventEditingDidEnd,
                            ui::weakAction(this, &TokenCell::tokenFieldChangedEditing));
    tokenField()->addAction(kRXTokenFieldControlEventFrameWillChange,
                            ui::weakAction(this, &TokenCell::tokenFieldFrameWillChange));
    wantsEncryption_ = sMimeEncryptionEnabled;

    accessory_ = std::make_shared<ui::View>();
    // x is the running left edge and ends as the accessory's width. Lock and add button: the lock
    // takes 0 to 44, the gap brings x to 52, the add button takes 52 to 96, so the width is 96.
    // The add button alone gives 44, the lock alone 52, and neither gives 0.
    double x = 0;
    if (showEncryptionLockIcon) {
        lockButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        lockButton_->addAction(ui::ControlEventTouchUpInside, ui::weakAction(this, [](TokenCell& cell) {
                                   if (auto delegate = cell.delegate_.lock())
                                       delegate->onEncryptionToggleButtonPressed();
                               }));
        lockButton_->setAccessibilityLabel(fnd::localized(u"Encryption"_s));
        lockButton_->setObjectName(u"encryptionLockButton"_s);
        updateEncryptionToggleButtonForState(sMimeEncryptionEnabled ? LockClosed : LockOpen);
        // Set after the first look, because updateEncryptionToggleButtonForState fits the button
        // to its image and could leave it larger than 44 by 44.
        lockButton_->setFrame(QRectF(0, 0, 44, 44));
        accessory_->addSubview(lockButton_);
        x = lockButton_->frame().right() + 8;
    }
    if (showAddButton) {
        addButton_ = ButtonUtils::addButtonWithTarget(ui::weakAction(this, [](TokenCell& cell) {
            if (auto delegate = cell.delegate_.lock())
                delegate->addTokenButtonPressed(cell);
        }));
        addButton_->setAccessibilityLabel(fnd::localized(u"Add Recipient"_s));
        addButton_->setObjectName(u"addRecipientButton"_s);
        addButton_->setFrame(QRectF(x, 0, 44, 44));
        accessory_->addSubview(addButton_);
        x += 44;
    }
    accessory_->setBounds(QRectF(0, 0, x, 44));
    accessory_->setHidden(true);
    contentView()->addSubview(tokenFieldView_);
    addSubview(accessory_);
    // Comes last because it reads both the field's view and the accessory, which must exist by
    // now.
    setTokenCellFrame();
}

void TokenCell::setTitle(const QString& title) {
    title_ = title;
    tokenField()->setPromptText(title);
}

// ---- Layout ----

void TokenCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    setTokenCellFrame();
}

void TokenCell::setTokenCellFrame() {
    // A field that turns its text into tokens when editing ends sets the row's height, plus one
    // point: a field 43 high gives a row of 44. Otherwise the row keeps its own height, so the
    // resize below does not run.
    const double height =
        tokenField()->shouldTokenizeOnEndEditing() ? tokenField()->frame().height() + 1 : frame().height();
    const double width = frame().width();
    // While its suggestions show, the field's view stands over the screen at the height they need.
    if (tokenField()->isResultsModeEnabled())
        tokenFieldView_->setFrame(
            QRectF(tokenFieldView_->frame().topLeft(), QSizeF(width, tokenFieldView_->frame().height())));
    else
        tokenFieldView_->setFrame(QRectF(0, 0, width, height));
    QRectF own = frame();
    if (own.height() != height) {
        own.setHeight(height);
        // Null while the row is not directly inside a table; the frame is then set without the
        // update pair.
        auto* table = dynamic_cast<ui::TableView*>(superview());
        if (table)
            table->beginUpdates();
        ui::View::setFrame(own);
        if (table)
            table->endUpdates();
    }
    const QSizeF size = accessory_->bounds().size();
    // The accessory keeps its size and sits against the right edge: in a row 320 wide, an
    // accessory 96 wide starts at 224.
    accessory_->setFrame(QRectF(QPointF(width - size.width(), 0), size));
    // Mirroring comes after both frames are set for left to right, since each call to this method
    // writes those frames afresh.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*tokenFieldView_);
        ViewRTLSupport::makeRTL(*accessory_);
    }
}

void TokenCell::tokenFieldChangedEditing() {
    // Only the row being edited shows its buttons; see the begin and end of editing below.
}

void TokenCell::tokenFieldFrameWillChange() {
    QRectF grown = tokenField()->frame();
    grown.setHeight(grown.height() + 1);
    grown.moveTopLeft(frame().topLeft());
    grown.setWidth(frame().width());
    // Inside a table only the row's frame changes here, between the table's update calls. Outside
    // one, nobody else reacts to the growth, so the field's view is resized too and the delegate
    // is told.
    if (auto* table = dynamic_cast<ui::TableView*>(superview())) {
        table->beginUpdates();
        ui::View::setFrame(grown);
        table->endUpdates();
        return;
    }
    ui::View::setFrame(grown);
    tokenFieldView_->setFrame(QRectF(0, 0, grown.width(), grown.height()));
    if (auto delegate = delegate_.lock())
        delegate->tokenFieldFrameChanged();
}

void TokenCell::scaleDynamicType() {
    tokenFieldView_->scaleDynamicType();
}

// ---- Encryption ----

unsigned TokenCell::rowEncryptionState(bool hasNonEmptyText, const RXTokenField& field) {
    // The order of the tests is the priority: one running lookup hides any missing certificate.
    // With three tokens, one looking up, one missing and one found, the row is in Lookup; when the
    // lookup succeeds it becomes Missing, because of the second token.
    if (hasNonEmptyText || field.tokenCountInEncryptionState(RXTokenEncryptionStateLookup) > 0)
        return RXTokenEncryptionStateLookup;
    if (field.tokenCountInEncryptionState(RXTokenEncryptionStateMissing) > 0)
        return RXTokenEncryptionStateMissing;
    return field.tokenCount() == 0 ? RXTokenEncryptionStateNone : RXTokenEncryptionStateFound;
}

void TokenCell::tokenFieldEncryptionStateChanged(RXTokenField& field) {
    if (!wantsEncryption_)
        return;
    const unsigned state = rowEncryptionState(field.hasNonEmptyText(), field);
    // The field and the lookups call this often with nothing changed; the delegate hears of real
    // changes only.
    if (state == encryptionState_)
        return;
    encryptionState_ = state;
    if (auto delegate = delegate_.lock())
        delegate->onEncryptionStateChanged();
}

void TokenCell::updateEncryptionToggleButtonForState(unsigned look) {
    if (!lockButton_)
        return;
    QString normal, pressed;
    switch (look) {
    case LockClosed:
        normal = u"ico_lock"_s;
        pressed = u"ico_lock_press"_s;
        break;
    case LockOpen:
        normal = u"ico_unlock"_s;
        pressed = u"ico_unlock_press"_s;
        break;
    case LockBroken:
        normal = u"ico_unlock_error"_s;
        pressed = u"ico_unlock_error_press"_s;
        break;
    default:
        return;
    }
    // Reached only for a known look, so lockLook_ matches the images on the button.
    lockLook_ = look;
    lockButton_->setImage(ui::Image::imageNamed(normal), ui::ControlStateNormal);
    lockButton_->setImage(ui::Image::imageNamed(pressed), ui::ControlStateHighlighted);
    lockButton_->sizeToFit();
    // If either side came out below 44, both are set to 44, which keeps the touch area from
    // shrinking to the image.
    if (lockButton_->frame().width() < 44 || lockButton_->frame().height() < 44)
        lockButton_->setFrame(QRectF(lockButton_->frame().topLeft(), QSizeF(44, 44)));
}

void TokenCell::messageLevelEncryptionToggledTo(bool enabled) {
    // Set first, because tokenFieldWantsEncryption and tokenFieldEncryptionStateChanged read it
    // during the calls below.
    wantsEncryption_ = enabled;
    if (enabled) {
        updateEncryptionToggleButtonForState(LockClosed);
        fetchPublicCertficates();
    } else {
        updateEncryptionToggleButtonForState(LockOpen);
        cancelPublicCertificateFetch();
        tokenField()->layoutTokensAnimated(false);
    }
    tokenFieldEncryptionStateChanged(*tokenField());
}

void TokenCell::updateCellUXForEncryptionState(unsigned state) {
    updateEncryptionToggleButtonForState(state == RXTokenEncryptionStateMissing ? LockBroken : LockClosed);
}

void TokenCell::fetchPublicCertficates() {
    for (const auto& token : tokenField()->tokens()) {
        // Tokens already found or still being looked up are passed over, so a running lookup is
        // not started twice.
        if (token->encryptionState() == RXTokenEncryptionStateNone ||
            token->encryptionState() == RXTokenEncryptionStateMissing) {
            // The state must be Lookup before the request starts: an answer given within the call
            // is dropped for a token in another state.
            token->setEncryptionState(RXTokenEncryptionStateLookup);
            fetchPublicCertficatesForToken(*token);
        }
    }
    tokenField()->layoutTokensAnimated(true);
    tokenFieldEncryptionStateChanged(*tokenField());
}

void TokenCell::cancelPublicCertificateFetch() {
    for (const auto& token : tokenField()->tokens()) {
        token->setEncryptionState(RXTokenEncryptionStateNone);
        // State and number change before the cancel, so an answer that arrives during or after
        // cancelOperation no longer matches and is dropped.
        ++token->certificateLookupNumber;
        if (token->exchangePublicCertFetchHandle)
            token->exchangePublicCertFetchHandle->cancelOperation();
        token->exchangePublicCertFetchHandle.reset();
    }
    tokenField()->layoutTokensAnimated(true);
    tokenFieldEncryptionStateChanged(*tokenField());
}

void TokenCell::fetchPublicCertficatesForToken(RXToken& token) {
    // Suppose the token carries 4: this lookup takes 5. If another starts before the answer, the
    // token carries 6, and the answer holding 5 is ignored by finish.
    const quint64 number = ++token.certificateLookupNumber;
    // Weak references let the token be removed or the screen closed while the lookup runs; the
    // answer then finds nothing to update.
    std::weak_ptr<View> weakToken = token.weak_from_this();
    std::weak_ptr<View> weakCell = weak_from_this();
    // Only the lookup whose number the token still carries may finish it, and only while it waits.
    const auto finish = [weakToken, weakCell, number](const std::optional<QList<QByteArray>>& certificates) {
        auto lookedUp = std::static_pointer_cast<RXToken>(weakToken.lock());
        if (!lookedUp || lookedUp->certificateLookupNumber != number ||
            lookedUp->encryptionState() != RXTokenEncryptionStateLookup)
            return;
        lookedUp->exchangePublicCertFetchHandle.reset();
        // A failed lookup, or one that did not start, comes as nullopt and counts as an empty
        // list, so it ends in Missing just as an answer without certificates does.
        lookedUp->certs = certificates.value_or(QList<QByteArray>());
        lookedUp->setEncryptionState(lookedUp->certs.isEmpty() ? RXTokenEncryptionStateMissing
                                                               : RXTokenEncryptionStateFound);
        if (auto cell = std::static_pointer_cast<TokenCell>(weakCell.lock()))
            cell->tokenFieldEncryptionStateChanged(*cell->tokenField());
    };
    const QString address = token.recipient().emailAddress();
    std::shared_ptr<AsyncOperationHandle> handle;
    if (directory_)
        handle = directory_->lookUpCertificates(
            accountId_, address, [finish](const QList<QByteArray>& certificates) { finish(certificates); },
            [finish](const fnd::Error&) { finish(std::nullopt); });
    if (!handle) {
        // Nothing will answer: the recipient has no certificate (Send does not wait for ever).
        TVN_LOG(TVNLOG_WARNING, u"The certificate lookup of %@ could not start", address);
        // Goes through the same test as a real answer, so it changes nothing if the directory
        // answered within the call and then returned no handle.
        finish(std::nullopt);
        return;
    }
    // The answer may have come before lookUpCertificates returned. Keeping the handle then would
    // leave a finished lookup's handle on the token.
    if (token.certificateLookupNumber == number && token.encryptionState() == RXTokenEncryptionStateLookup)
        token.exchangePublicCertFetchHandle = std::move(handle);
}

// ---- The field's delegate ----

void TokenCell::tokenFieldDidAddToken(RXTokenField& field, RXToken& token) {
    // The typed text became the token: a directory search for it would bring its suggestions back.
    tokenFieldView_->cancelInFlightAndPendingGalSearches();
    if (wantsEncryption_) {
        // Marked and reported before the lookup starts, so the row reads as unsettled from the
        // moment the token exists, even if the answer comes at once.
        token.setEncryptionState(RXTokenEncryptionStateLookup);
        tokenFieldEncryptionStateChanged(field);
        fetchPublicCertficatesForToken(token);
    }
    if (auto delegate = delegate_.lock())
        delegate->didAddToken(*this, token);
}

void TokenCell::tokenFieldDidRemoveToken(RXTokenField&, RXToken&) {
    if (auto delegate = delegate_.lock())
        delegate->didRemoveToken();
}

void TokenCell::tokenFieldDidBeginEditing(RXTokenField&, const std::vector<std::shared_ptr<RXToken>>&) {
    if (auto delegate = delegate_.lock())
        delegate->didBeginEditing(*this);
    accessory_->setHidden(false);
    // The accessory overlaps the end of the field's view, so it has to be in front to be seen and
    // tapped.
    bringSubviewToFront(accessory_.get());
}

void TokenCell::tokenFieldDidEndEditing(RXTokenField&, const std::vector<std::shared_ptr<RXToken>>&) {
    if (auto delegate = delegate_.lock())
        delegate->didEndEditing(*this);
    accessory_->setHidden(true);
}

std::shared_ptr<ui::View> TokenCell::keyboardAccessoryView() {
    // Cleared first, so a row whose delegate has gone returns null and not the view of an earlier
    // call.
    inputAccessory_.reset();
    if (auto delegate = delegate_.lock())
        inputAccessory_ = delegate->tokenFieldkeyboardAccessoryView();
    return inputAccessory_;
}

QRectF TokenCell::rightViewFrame() {
    // The field gets its delegate early in setUp, before the accessory is made; a question in
    // between is answered with an empty rectangle.
    return accessory_ ? accessory_->frame() : QRectF();
}

bool TokenCell::tokenFieldWantsEncryption(RXTokenField&) {
    return wantsEncryption_;
}
