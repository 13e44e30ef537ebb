// One recipient row: a token field view (RXTokenFieldView) and, at the end of its first line while
// it is edited, up to two buttons: the encryption lock (the To row of an S/MIME account) and the add
// button that opens the company directory. The row is its field's delegate and passes the field's
// events on to its own delegate (the compose screen).
//
// With encryption wanted every token's certificates are looked up, by the recipient's address,
// through the directory given; the token shows a spinner, then a lock or a broken lock, and the row
// keeps one state for all of them: 0 no tokens, 1 not settled (text typed and not yet a token, or a
// lookup running), 2 every token has its certificates, 3 some recipient has none. A lookup that
// cannot start ends in "no certificate" at once; an answer to a lookup that was cancelled or
// started again is dropped. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "ui/compose/RXTokenFieldView.h"

#include <memory>
#include <vector>

class TokenCell;

class TokenCellDelegate {
public:
    virtual ~TokenCellDelegate() = default;
    virtual void addTokenButtonPressed(TokenCell& cell) = 0;
    virtual void tokenFieldFrameChanged() {}
    virtual void didAddToken(TokenCell& /*cell*/, RXToken& /*token*/) {}
    virtual void didRemoveToken() {}
    virtual void didBeginEditing(TokenCell& /*cell*/) {}
    virtual void didEndEditing(TokenCell& /*cell*/) {}
    virtual std::shared_ptr<ui::View> tokenFieldkeyboardAccessoryView() { return nullptr; }
    virtual void onEncryptionToggleButtonPressed() {}
    virtual void onEncryptionStateChanged() {}
};

class TokenCell : public ui::TableViewCell, public RXTokenFieldDelegate {
public:
    // The lock's looks (updateEncryptionToggleButtonForState).
    enum LockLook : unsigned { LockClosed = 0, LockOpen = 1, LockBroken = 2 };

    static std::shared_ptr<TokenCell> create(const QString& accountId,
                                             std::shared_ptr<RecipientDirectory> directory,
                                             bool sMimeEncryptionEnabled, bool showEncryptionLockIcon,
                                             bool showAddButton);

    RXTokenFieldView* tokenFieldView() const { return tokenFieldView_.get(); }
    RXTokenField* tokenField() const { return tokenFieldView_->tokenField(); }
    QString title() const { return title_; }
    void setTitle(const QString& title);
    std::shared_ptr<TokenCellDelegate> tokenDelegate() const { return delegate_.lock(); }
    void setTokenDelegate(std::weak_ptr<TokenCellDelegate> delegate) { delegate_ = std::move(delegate); }
    ui::Button* toggleEncryptionButton() const { return lockButton_.get(); }
    ui::Button* addButton() const { return addButton_.get(); }
    ui::View* cellAccessoryView() const { return accessory_.get(); }
    bool wantsEncryption() const { return wantsEncryption_; }
    unsigned encryptionState() const { return encryptionState_; }
    // The lock's look last set.
    unsigned lockLook() const { return lockLook_; }

    // The row's state from its typed text and how many of its tokens are in each state: a lookup
    // while any runs, else missing when any token has no certificate, else found (none without
    // tokens). Read from the field's counts, so that each added token costs the same.
    static unsigned rowEncryptionState(bool hasNonEmptyText, const RXTokenField& field);

    // Encryption switched for the message: lookups start (for tokens without certificates) or are
    // cancelled, then the state is worked out again.
    void messageLevelEncryptionToggledTo(bool enabled);
    // The broken lock for state 3, the closed one otherwise.
    void updateCellUXForEncryptionState(unsigned state);
    void updateEncryptionToggleButtonForState(unsigned look);
    // Looks up every token in state 0 or 3 again.
    void fetchPublicCertficates();
    void cancelPublicCertificateFetch();
    void setTokenCellFrame();
    void scaleDynamicType();
    void layoutSubviews() override;

    // RXTokenFieldDelegate
    void tokenFieldDidAddToken(RXTokenField& field, RXToken& token) override;
    void tokenFieldDidRemoveToken(RXTokenField& field, RXToken& token) override;
    void tokenFieldDidBeginEditing(RXTokenField& field,
                                   const std::vector<std::shared_ptr<RXToken>>& tokens) override;
    void tokenFieldDidEndEditing(RXTokenField& field,
                                 const std::vector<std::shared_ptr<RXToken>>& tokens) override;
    std::shared_ptr<ui::View> keyboardAccessoryView() override;
    QRectF rightViewFrame() override;
    bool tokenFieldWantsEncryption(RXTokenField& field) override;
    void tokenFieldEncryptionStateChanged(RXTokenField& field) override;

protected:
    TokenCell(QString accountId, std::shared_ptr<RecipientDirectory> directory);

private:
    void setUp(bool sMimeEncryptionEnabled, bool showEncryptionLockIcon, bool showAddButton);
    void fetchPublicCertficatesForToken(RXToken& token);
    void tokenFieldChangedEditing();
    void tokenFieldFrameWillChange();

    QString accountId_;
    std::shared_ptr<RecipientDirectory> directory_;
    std::shared_ptr<RXTokenFieldView> tokenFieldView_;
    std::shared_ptr<ui::View> accessory_;
    std::shared_ptr<ui::Button> lockButton_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::View> inputAccessory_;
    std::weak_ptr<TokenCellDelegate> delegate_;
    QString title_;
    bool wantsEncryption_ = false;
    unsigned encryptionState_ = 0;
    unsigned lockLook_ = LockOpen;
};
