// The recipient token field: a text field, growing line by line, that shows each recipient as a
// token (a rounded bubble) in wrapping lines after a grey prompt ("To:"), with the typed text after
// the last token.
//
// Text that the user types becomes tokens on a comma (nothing of that input is inserted), on Return
// and when editing ends; a Backspace with nothing typed selects the last token (filled, no caret)
// and a second one deletes it, while a typed character replaces it. A tap on a token selects it.
// The delegate decides what tokens mean (it may refuse adding or removing one) and hears of every
// change. The field's text is never empty: U+200B alone means nothing typed, U+200D alone a token
// selected; in a right-to-left layout the stored text starts with U+200F instead, and reading maps
// it back, so every rule reads the same in both directions.
//
// Layout: tokens go in lines after the prompt, the first line keeping room for the delegate's right
// view (the row's buttons); while editing at least 50 points stay free for typing; the field takes
// the height of its lines at once and sends the frame-will-change event, then frame-did-change
// once its resize animation (0.3 s when animated) is over. The text, placeholder and editing
// rectangles start at the caret after the last token. The field keeps where its layout stood
// before each token: a token added at the end, or the last one removed, is laid out alone, so that
// n tokens added one after the other (a mail link's recipients, a reply to all) take time linear in
// n; what moves every token (another width, font, prompt or right view, editing, a token's new
// size) lays them all out again, once.
//
// Results mode: while the suggestion list shows, the enclosing token field view (an
// RXTokenFieldHostView) is lifted into the outermost table view above it (else the outermost web
// view), so the list under the field can cover the screen, and put back when it ends; the field
// keeps the keyboard across the move and refuses to end editing meanwhile.
//
// Tokens carry the recipient they stand for and the state of its certificate lookup: nothing, a
// spinner, a lock or a broken lock at the token's right end. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "util/EasRecipient.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class AsyncOperationHandle;
class RXToken;
class RXTokenField;

enum RXTokenEncryptionState : unsigned {
    RXTokenEncryptionStateNone = 0,    // no certificate wanted
    RXTokenEncryptionStateLookup = 1,  // the certificate lookup runs: a spinner
    RXTokenEncryptionStateFound = 2,   // a certificate was found: "ico_s_lock"
    RXTokenEncryptionStateMissing = 3, // no usable certificate: "ico_s_unlock_error"
};

// The field's own control events (besides the standard ones).
inline constexpr unsigned kRXTokenFieldControlEventFrameWillChange = 1u << 24;
inline constexpr unsigned kRXTokenFieldControlEventFrameDidChange = 1u << 25;

inline constexpr QChar kRXTokenFieldNothingTyped = QChar(0x200B);
inline constexpr QChar kRXTokenFieldTokenSelected = QChar(0x200D);
inline constexpr QChar kRXTokenFieldRightToLeftMark = QChar(0x200F);

// A token: the title of one recipient, drawn filled while selected or highlighted.
class RXToken : public ui::Control {
public:
    explicit RXToken(const QString& title);
    // The recipient becomes a copy of the represented one (name and address each standing in for
    // the other); without one the title is both.
    RXToken(const QString& title, const std::optional<EasRecipient>& representedObject);
    RXToken(const QString& title, const std::optional<EasRecipient>& representedObject, const ui::Font& font);

    // The title as the token shows it: a recipient's name is outside text (fnd::isolatedOutsideText).
    QString title() const { return title_; }
    // An empty title is ignored.
    void setTitle(const QString& title);
    const EasRecipient& recipient() const { return recipient_; }
    ui::Font font() const { return font_; }
    // A null font sets the default (helveticaNeueBody).
    void setFont(const ui::Font& font);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);

    unsigned encryptionState() const { return encryptionState_; }
    void setEncryptionState(unsigned state);
    // The 20 x 20 holder of the spinner or lock (null in state 0).
    ui::View* encryptionStateView() const { return stateView_.get(); }

    // What the recipient row keeps with its token (the certificate lookup, the number of the latest
    // one, so that an answer to an earlier one is told apart, and what it found).
    std::shared_ptr<AsyncOperationHandle> exchangePublicCertFetchHandle;
    quint64 certificateLookupNumber = 0;
    QList<QByteArray> certs;

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    // Width: the title (one line, cut to maxWidth) plus 12, plus 20 with a state; height: the line
    // plus 8; never narrower than its height less 3.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    friend class RXTokenField;
    // sizeToFit, telling the field that holds the token when its size changed.
    void fitAndTell();

    // The field that holds the token (set while it is one of the field's tokens).
    QPointer<RXTokenField> field_;
    QString title_;
    EasRecipient recipient_;
    ui::Font font_;
    double maxWidth_ = 200;
    unsigned encryptionState_ = RXTokenEncryptionStateNone;
    std::shared_ptr<ui::View> stateView_;
};

// Every method is optional: the defaults are what the field does without an answer.
class RXTokenFieldDelegate : public ui::TextFieldDelegate {
public:
    virtual bool tokenFieldWillAddToken(RXTokenField& /*field*/, RXToken& /*token*/) { return true; }
    virtual void tokenFieldDidAddToken(RXTokenField& /*field*/, RXToken& /*token*/) {}
    virtual bool tokenFieldWillRemoveToken(RXTokenField& /*field*/, RXToken& /*token*/) { return true; }
    virtual void tokenFieldDidRemoveToken(RXTokenField& /*field*/, RXToken& /*token*/) {}
    virtual void tokenFieldDidBeginEditing(RXTokenField& /*field*/,
                                           const std::vector<std::shared_ptr<RXToken>>& /*tokens*/) {}
    virtual void tokenFieldDidEndEditing(RXTokenField& /*field*/,
                                         const std::vector<std::shared_ptr<RXToken>>& /*tokens*/) {}
    // A suggestion row of the token field view (null: the standard row) and its height.
    virtual std::shared_ptr<ui::TableViewCell>
    tokenFieldResultsTableViewCellForRepresentedObject(RXTokenField& /*field*/, ui::TableView& /*table*/,
                                                       const EasRecipient& /*recipient*/) {
        return nullptr;
    }
    virtual std::optional<double>
    tokenFieldResultsTableViewHeightForRowAtIndexPath(RXTokenField& /*field*/, ui::TableView& /*table*/,
                                                      const ui::IndexPath& /*path*/) {
        return std::nullopt;
    }
    // The bar above the keyboard in portrait (null: none).
    virtual std::shared_ptr<ui::View> keyboardAccessoryView() { return nullptr; }
    // Room of this width stays free on the first line.
    virtual QRectF rightViewFrame() { return {}; }
    virtual bool tokenFieldWantsEncryption(RXTokenField& /*field*/) { return false; }
    virtual void tokenFieldEncryptionStateChanged(RXTokenField& /*field*/) {}
};

// The view that hosts a token field with its suggestion list; the field lifts it in results mode.
class RXTokenFieldHostView {
public:
    virtual ~RXTokenFieldHostView() = default;
    // Reloads and shows the suggestion table, or hides it.
    virtual void setResultsTableShown(bool shown) = 0;
};

class RXTokenField : public ui::TextField {
public:
    explicit RXTokenField(const QRectF& frame = {});
    ~RXTokenField() override;

    std::shared_ptr<RXTokenFieldDelegate> tokenDelegate() const { return delegate_.lock(); }
    // The outer delegate; the field keeps its own text-field delegate installed, which applies the
    // editing rules and forwards the text-field calls to it.
    void setTokenDelegate(const std::weak_ptr<RXTokenFieldDelegate>& delegate);
    // A plain text-field delegate becomes the outer delegate of the text-field calls only.
    void setDelegate(const std::weak_ptr<ui::TextFieldDelegate>& delegate) override;

    // The text as read (U+200B for nothing typed, U+200D for a token selected); see above.
    QString text() const override;
    void setText(const QString& text) override;
    // Also sets the prompt again.
    void setFont(const ui::Font& font) override;
    bool hasNonEmptyText() const;

    // A copy of the tokens in order.
    std::vector<std::shared_ptr<RXToken>> tokens() const { return tokens_; }
    size_t tokenCount() const { return tokens_.size(); }
    // How many of the tokens are in a certificate state (RXTokenEncryptionState), kept as they change.
    size_t tokenCountInEncryptionState(unsigned state) const {
        return state < stateCounts_.size() ? stateCounts_[state] : 0;
    }
    QStringList tokenTitles() const;
    RXToken* selectedToken() const { return selectedToken_.data(); }

    // For a non-empty title: a token with that title and the field's font, added; else null.
    std::shared_ptr<RXToken> addTokenWithTitle(const QString& title, bool shouldBecomeFirstResponder);
    void addToken(const std::shared_ptr<RXToken>& token) { addToken(token, true); }
    void addToken(const std::shared_ptr<RXToken>& token, bool shouldBecomeFirstResponder);
    void removeToken(RXToken* token);
    void removeAllTokens();
    void selectToken(RXToken* token);
    void deselectSelectedToken();
    void tokenizeText();

    void layoutTokensAnimated(bool animated);
    int numberOfLines() const { return numberOfLines_; }
    QPointF tokenCaret() const { return tokenCaret_; }

    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    QString tokenizingCharacters() const { return tokenizing_; }
    void setTokenizingCharacters(const QString& characters) { tokenizing_ = characters; }
    bool shouldTokenizeOnEndEditing() const { return tokenizeOnEnd_; }
    void setShouldTokenizeOnEndEditing(bool tokenize) { tokenizeOnEnd_ = tokenize; }
    std::function<void(RXToken&)> editableTokenSelected;
    // An action sheet opened for one of the tokens: while set, the end-of-editing steps are skipped.
    QPointer<QObject> customActionSheet;
    QString accountId;

    // The prompt (a grey label as the left view, always shown); an empty string removes it.
    void setPromptText(const QString& text);
    static QColor promptTextColor();
    static QColor promptBackgroundColor();
    static ui::Font promptFont();

    bool isResultsModeEnabled() const { return resultsMode_; }
    bool isResultsModeEnabledChanging() const { return resultsModeChanging_; }
    void setResultsModeEnabled(bool enabled) { setResultsModeEnabled(enabled, true); }
    void setResultsModeEnabled(bool enabled, bool animated);

    double leftViewWidth() const;
    double rightViewWidth() const;
    // The superview when it is a scroll view.
    ui::ScrollView* scrollView() const;

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const QString& action) const override;
    std::shared_ptr<ui::View> inputAccessoryView() const override;
    void setFrame(const QRectF& frame) override;
    QRectF textRectForBounds(const QRectF& bounds) const override;
    QRectF editingRectForBounds(const QRectF& bounds) const override { return textRectForBounds(bounds); }
    QRectF placeholderRectForBounds(const QRectF& bounds) const override { return textRectForBounds(bounds); }
    QRectF leftViewRectForBounds(const QRectF& bounds) const override;
    QRectF rightViewRectForBounds(const QRectF& bounds) const override;

    void didMoveToSuperview() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class InternalDelegate;
    friend class InternalDelegate;
    friend class RXToken;

    // Where the layout stands before a token: the caret, the room kept on the first line, that
    // line's indent, the height of the line so far and the number of lines.
    struct LayoutStep {
        QPointF caret;
        double rightReserve = 0;
        double firstLineIndent = 0;
        double line = 0;
        int lines = 1;
    };
    // What the steps were computed for.
    struct LayoutKey {
        double width = 0;
        ui::Font font;
        double lineStart = 0;
        double rightReserve = 0;
        bool rightToLeft = false;
        bool editing = false;
        bool operator==(const LayoutKey&) const = default;
    };
    // A token's size changed outside the layout: every token is laid out again.
    void tokenSizeChanged();
    // A token of `state` came (+1) or went (-1).
    void countEncryptionState(unsigned state, int change);

    bool shouldChangeCharacters(fnd::Range range, const QString& replacement);
    void tokenTouched(RXToken* token);
    void editingDidBegin();
    void editingDidEnd();
    void editingChanged();
    bool isTokenizing(QChar c) const { return tokenizing_.contains(c); }

    std::shared_ptr<InternalDelegate> internal_;
    std::weak_ptr<ui::TextFieldDelegate> outer_;
    std::weak_ptr<RXTokenFieldDelegate> delegate_;
    std::vector<std::shared_ptr<RXToken>> tokens_;
    // layoutSteps_[i]: before tokens_[i]; one more than the tokens laid out for layoutKey_.
    std::optional<LayoutKey> layoutKey_;
    std::vector<LayoutStep> layoutSteps_;
    bool layingOut_ = false;
    std::array<size_t, 4> stateCounts_{};
    QPointer<RXToken> selectedToken_;
    QString tokenizing_ = QStringLiteral(",");
    QString prompt_;
    QPointF tokenCaret_;
    QPointer<ui::View> savedSuperview_;
    double savedX_ = 0;
    int numberOfLines_ = 1;
    bool editable_ = true;
    bool tokenizeOnEnd_ = true;
    bool resultsMode_ = false;
    bool resultsModeChanging_ = false;
    bool resizing_ = false;
    bool constructed_ = false;
};
