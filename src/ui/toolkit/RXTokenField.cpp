/*
 * Turns typed text into tokens laid out in rows inside a text field, and keeps the field's height
 * and caret in step with them. Edits pass through an internal delegate to shouldChangeCharacters,
 * which settles deletes and tokenizing characters itself and asks the host's delegate about the
 * rest. Adding or removing a token changes tokens_ and reruns layoutTokensAnimated, which leaves
 * the caret for textRectForBounds and resizes the field. The stored text is never left empty:
 * placeholder characters stand for "nothing typed" and "token selected", and much of the editing
 * logic tests for them.
 */
#include "ui/toolkit/RXTokenField.h"

#include "platform/foundation/OutsideText.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace {

constexpr double kTokenPadding = 12; // 6 on each side of the title
constexpr double kStateReserve = 20; // room for the spinner or lock
constexpr double kTokenGap = 6;      // between tokens on a line
constexpr double kMinimumTypingRoom = 50;
constexpr double kResizeDuration = 0.3;

bool rightToLeft() {
    return DeviceRTLSupport::layoutDirectionNeedRTL();
}

// White space and line breaks, with the placeholder characters, gone from both ends.
QString trimmed(const QString& text) {
    // Blanks inside the text stay. Text made only of blanks gives an empty string, which
    // addTokenWithTitle ignores.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c.isSpace() || c == kRXTokenFieldNothingTyped || c == kRXTokenFieldRightToLeftMark;
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// ---------------------------------------------------------------- tokens

RXToken::RXToken(const QString& title)
    : RXToken(title, std::nullopt) {}

RXToken::RXToken(const QString& title, const std::optional<EasRecipient>& representedObject)
    : RXToken(title, representedObject, FontUtils::helveticaNeueBody()) {}

// Without a represented object the title as given, not the isolated form kept in title_, fills
// both recipient arguments. Sizing comes last because it measures title_ with font_.
RXToken::RXToken(const QString& title, const std::optional<EasRecipient>& representedObject,
                 const ui::Font& font)
    : title_(fnd::isolatedOutsideText(title))
    , recipient_(representedObject ? EasRecipient::fromDisplayNameAndEmail(*representedObject)
                                   : EasRecipient(title, title))
    , font_(font.isNull() ? FontUtils::helveticaNeueBody() : font) {
    setAccessibilityIdentifier(QStringLiteral("RXToken"));
    setAccessibilityLabel(title_);
    sizeToFit();
}

// An empty title is ignored, and recipient_ keeps its value whatever the new title is.
void RXToken::setTitle(const QString& title) {
    if (title.isEmpty())
        return;
    title_ = fnd::isolatedOutsideText(title);
    setAccessibilityLabel(title_);
    fitAndTell();
    update();
}

void RXToken::setFont(const ui::Font& font) {
    // A null font is replaced before the comparison, so passing null to a token already in the
    // body font changes nothing. The field's layout pass sets the font on each token it places,
    // which makes the early return the usual case.
    const ui::Font chosen = font.isNull() ? FontUtils::helveticaNeueBody() : font;
    if (chosen == font_)
        return;
    font_ = chosen;
    fitAndTell();
    update();
}

void RXToken::setMaxWidth(double width) {
    if (width == maxWidth_)
        return;
    maxWidth_ = width;
    fitAndTell();
}

// Refits the token and reports to its field only if the size really changed, because the report
// makes the field drop its cached layout steps. A token outside a field just resizes.
void RXToken::fitAndTell() {
    const QSizeF before = frame().size();
    sizeToFit();
    if (field_ && frame().size() != before)
        field_->tokenSizeChanged();
}

// Only a real change of state reaches the base class; the same holds for setSelected.
void RXToken::setHighlighted(bool highlighted) {
    if (highlighted != isHighlighted())
        ui::Control::setHighlighted(highlighted);
}

void RXToken::setSelected(bool selected) {
    if (selected != isSelected())
        ui::Control::setSelected(selected);
}

// The proposed size is ignored; maxWidth_ is the limit. With maxWidth_ 200 and a state view, the
// title gets up to 200 - 12 - 20 = 168; a title 90.2 wide then gives 91 + 32 = 123. A line height
// of 17.2 gives a height of 18 + 8 = 26. The width never falls below height - 3, here 23, even
// when maxWidth_ is smaller.
QSizeF RXToken::sizeThatFits(const QSizeF&) const {
    const double reserve = encryptionState_ != RXTokenEncryptionStateNone ? kStateReserve : 0;
    const double room = std::max(0.0, maxWidth_ - kTokenPadding - reserve);
    const double textWidth = std::min(std::ceil(font_.metrics().horizontalAdvance(title_)), room);
    const double textHeight = std::ceil(font_.lineHeight());
    const double height = std::floor(textHeight + 8);
    const double width = std::max(std::floor(textWidth + kTokenPadding + reserve), height - 3);
    return QSizeF(width, height);
}

void RXToken::layoutSubviews() {
    if (stateView_) {
        const QRectF b = bounds();
        // The state view takes the last 20 of the width, centred vertically: in a token of 123 by
        // 26 it sits at x 103, y 3.
        stateView_->setFrame(QRectF(b.width() - kStateReserve, (b.height() - kStateReserve) / 2,
                                    kStateReserve, kStateReserve));
    }
}

void RXToken::drawRect(QPainter& painter, const QRectF& rect) {
    const bool filled = isSelected() || isHighlighted();
    painter.setRenderHint(QPainter::Antialiasing);
    // A token is a bubble: light while not selected, so that it stands apart from typed text.
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    painter.fillPath(path,
                     filled ? ColorUtils::AppPrimaryActionColor() : ColorUtils::recipientTokenBubbleColor());
    // Must subtract the same padding and reserve that sizeThatFits adds: the token 123 wide with a
    // state view leaves 123 - 32 = 91 for the title. A change on one side alone would truncate
    // titles that fit or leave a gap.
    const double width =
        rect.width() -
        (encryptionState_ != RXTokenEncryptionStateNone ? kTokenPadding + kStateReserve : kTokenPadding);
    ui::TextStyle style;
    style.font = font_;
    style.color = filled ? QColor(Qt::white) : QColor(Qt::black);
    style.lineBreakMode = ui::LineBreakMode::TruncateTail;
    style.numberOfLines = 1;
    style.alignment = ui::TextAlignment::Left;
    const ui::AttributedString text(title_);
    const double textHeight = std::ceil(font_.lineHeight());
    ui::TextRendering::draw(painter, text, style,
                            QRectF(rect.left() + 6, rect.top() + (rect.height() - textHeight) / 2,
                                   std::max(0.0, width), textHeight));
}

void RXToken::setEncryptionState(unsigned state) {
    if (state == encryptionState_)
        return;
    // A token in a field moves from one state's count to the other's. Before it joins a field
    // nothing is counted here; addToken counts the state it arrives with.
    if (field_) {
        field_->countEncryptionState(encryptionState_, -1);
        field_->countEncryptionState(state, +1);
    }
    encryptionState_ = state;
    if (state == RXTokenEncryptionStateNone) {
        if (stateView_)
            stateView_->removeFromSuperview();
        stateView_.reset();
    } else if (state == RXTokenEncryptionStateLookup) {
        if (stateView_)
            stateView_->removeFromSuperview();
        stateView_ = std::make_shared<ui::View>(QRectF(0, 0, kStateReserve, kStateReserve));
        stateView_->setAccessibilityIdentifier(QStringLiteral("RXTokenEncryptionState"));
        stateView_->setUserInteractionEnabled(false);
        auto spinner = std::make_shared<IndeterminateProgressView>(QRectF(0, 0, kStateReserve, kStateReserve),
                                                                   IndeterminateProgressViewStyleNormal);
        spinner->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        stateView_->addSubview(spinner);
        spinner->startAnimating();
        addSubview(stateView_);
    } else {
        if (!stateView_) { // reached from state 1 only; made here all the same
            stateView_ = std::make_shared<ui::View>(QRectF(0, 0, kStateReserve, kStateReserve));
            stateView_->setUserInteractionEnabled(false);
            addSubview(stateView_);
        }
        // The holder view stays in place and only its content changes, so the spinner gives way to
        // the icon. Any state other than none, lookup and found shows the error icon.
        ViewUtils::removeAllSubViews(*stateView_);
        auto image = std::make_shared<ui::ImageView>(ui::Image::imageNamed(
            state == RXTokenEncryptionStateFound ? QStringLiteral("ico_s_lock")
                                                 : QStringLiteral("ico_s_unlock_error")));
        image->setFrame(QRectF(0, 0, kStateReserve, kStateReserve));
        image->setContentMode(ui::ContentMode::Center);
        stateView_->addSubview(image);
    }
    // The size comes first, because layoutSubviews places the state view from the new bounds. The
    // explicit layout is needed since the size may be unchanged, as between the spinner and an
    // icon, while the state view is new.
    fitAndTell();
    setNeedsLayout();
    layoutIfNeeded();
    update();
}

// ---------------------------------------------------------------- the field's own delegate

class RXTokenField::InternalDelegate : public ui::TextFieldDelegate {
public:
    explicit InternalDelegate(RXTokenField* field)
        : field_(field) {}

    // Each call locks the outer delegate afresh, so one that has gone away counts as none and the
    // answer is then yes.
    bool shouldBeginEditing(ui::TextField& field) override {
        auto outer = field_->outer_.lock();
        return !outer || outer->shouldBeginEditing(field);
    }
    void didBeginEditing(ui::TextField& field) override {
        if (auto outer = field_->outer_.lock())
            outer->didBeginEditing(field);
    }
    bool shouldEndEditing(ui::TextField& field) override {
        // Moving the host view between superviews in setResultsModeEnabled must not end editing,
        // so this is answered before the outer delegate is asked.
        if (field_->resultsModeChanging_)
            return false;
        auto outer = field_->outer_.lock();
        return !outer || outer->shouldEndEditing(field);
    }
    void didEndEditing(ui::TextField& field) override {
        if (auto outer = field_->outer_.lock())
            outer->didEndEditing(field);
    }
    bool shouldClear(ui::TextField& field) override {
        auto outer = field_->outer_.lock();
        return !outer || outer->shouldClear(field);
    }
    bool shouldReturn(ui::TextField& field) override {
        // Tokenizing first means the outer delegate already finds the typed text turned into
        // tokens. Its answer does not change the result.
        field_->tokenizeText();
        if (auto outer = field_->outer_.lock())
            outer->shouldReturn(field);
        return true;
    }
    bool shouldChangeCharactersInRange(ui::TextField&, fnd::Range range,
                                       const QString& replacement) override {
        return field_->shouldChangeCharacters(range, replacement);
    }

private:
    RXTokenField* field_;
};

// ---------------------------------------------------------------- the field

RXTokenField::RXTokenField(const QRectF& frame)
    : ui::TextField(frame) {
    setAccessibilityIdentifier(QStringLiteral("RXTokenField"));
    internal_ = std::make_shared<InternalDelegate>(this);
    // The base class setter is called by name because this class's own setDelegate only records
    // the outer delegate and never installs one.
    ui::TextField::setDelegate(internal_);
    setBorderStyle(ui::TextBorderStyle::None);
    setFont(FontUtils::helveticaNeueBody());
    setBackgroundColor(Qt::white);
    setKeyboardType(ui::KeyboardType::EmailAddress);
    setAutocorrectionType(ui::TextAutocorrectionType::No);
    setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // The typed text sits on the caret's line, at the top of its rectangle.
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);
    addAction(ui::ControlEventEditingDidBegin, [this](ui::Control&) { editingDidBegin(); });
    addAction(ui::ControlEventEditingDidEnd, [this](ui::Control&) { editingDidEnd(); });
    addAction(ui::ControlEventEditingChanged, [this](ui::Control&) { editingChanged(); });
    setPromptText(QStringLiteral("To:"));
    // Stores the placeholder, so the field starts in the "nothing typed" state rather than empty.
    setText(QString());
    setTextAlignment(rightToLeft() ? ui::TextAlignment::Natural : ui::TextAlignment::Left);
    // Set last: until now layoutTokensAnimated returns at once, so the prompt and font calls above
    // cannot start a layout on a half-built field.
    constructed_ = true;
}

void RXTokenField::didMoveToSuperview() {
    ui::TextField::didMoveToSuperview();
    layoutTokensAnimated(false);
}

RXTokenField::~RXTokenField() {
    // The internal delegate holds a plain pointer to this field, so it is detached before the base
    // class is torn down.
    ui::TextField::setDelegate({});
}

// The token delegate also serves as the outer text delegate. This setter and setDelegate write the
// same two members, so the later call wins for both roles.
void RXTokenField::setTokenDelegate(const std::weak_ptr<RXTokenFieldDelegate>& delegate) {
    delegate_ = delegate;
    outer_ = delegate;
}

void RXTokenField::setDelegate(const std::weak_ptr<ui::TextFieldDelegate>& delegate) {
    outer_ = delegate;
    // A delegate without the token interface leaves delegate_ empty: it gets the text field calls
    // but none about tokens.
    delegate_ = std::dynamic_pointer_cast<RXTokenFieldDelegate>(delegate.lock());
}

QColor RXTokenField::promptTextColor() {
    return QColor(106, 106, 106);
}

QColor RXTokenField::promptBackgroundColor() {
    return Qt::transparent;
}

ui::Font RXTokenField::promptFont() {
    return FontUtils::helveticaNeueBody();
}

// --- text

QString RXTokenField::text() const {
    // Hides the right-to-left form of the stored text, so that the rest of the class compares
    // against one form. The mark followed by the "token selected" character loses the mark; the
    // mark followed by "abc" comes back as the "nothing typed" character and "abc".
    const QString stored = ui::TextField::text();
    if (stored.startsWith(kRXTokenFieldRightToLeftMark)) {
        if (stored.size() > 1 && stored[1] == kRXTokenFieldTokenSelected)
            return stored.mid(1);
        return kRXTokenFieldNothingTyped + stored.mid(1);
    }
    return stored;
}

void RXTokenField::setText(const QString& text) {
    // The reverse of text(): in a right-to-left layout the mark replaces a leading "nothing typed"
    // character but is put in front of a "token selected" one. Text starting with neither is
    // stored as given.
    QString stored = text.isEmpty() ? QString(kRXTokenFieldNothingTyped) : text;
    if (rightToLeft()) {
        if (stored.startsWith(kRXTokenFieldNothingTyped))
            stored = kRXTokenFieldRightToLeftMark + stored.mid(1);
        else if (stored.startsWith(kRXTokenFieldTokenSelected))
            stored = kRXTokenFieldRightToLeftMark + stored;
    }
    ui::TextField::setText(stored);
    setNeedsLayout();
    layoutIfNeeded();
}

// Typed text normally follows the placeholder, so only a placeholder standing alone means empty.
bool RXTokenField::hasNonEmptyText() const {
    const QString current = text();
    return current != QString(kRXTokenFieldNothingTyped) && current != QString(kRXTokenFieldTokenSelected);
}

void RXTokenField::setFont(const ui::Font& font) {
    ui::TextField::setFont(font);
    // The prompt label has to be measured again, and setPromptText also lays out the tokens that
    // start after it.
    if (!prompt_.isEmpty())
        setPromptText(prompt_);
}

QStringList RXTokenField::tokenTitles() const {
    QStringList titles;
    for (const auto& token : tokens_)
        titles << token->title();
    return titles;
}

void RXTokenField::setPromptText(const QString& text) {
    prompt_ = text;
    if (text.isEmpty()) {
        setLeftView(nullptr);
    } else {
        // A label already in place is reused; another kind of left view is replaced by a new
        // label.
        auto label = std::dynamic_pointer_cast<ui::Label>(leftView());
        if (!label) {
            label = std::make_shared<ui::Label>();
            label->setAccessibilityIdentifier(QStringLiteral("RXTokenFieldPrompt"));
            label->setBackgroundColor(promptBackgroundColor());
            label->setTextColor(promptTextColor());
            setLeftView(label);
        }
        label->setFont(promptFont());
        label->setText(text);
        label->sizeToFit();
        setLeftViewMode(ui::TextFieldViewMode::Always);
    }
    // Runs after the label has its final size, because the first row starts at the left view's
    // width plus 12.
    layoutTokensAnimated(false);
    setNeedsLayout();
}

// --- editing rules

bool RXTokenField::shouldChangeCharacters(fnd::Range range, const QString& replacement) {
    // Delegate calls made below may release the last outside reference to the field; this one
    // keeps it alive until the method returns. The same line does the same job in the other
    // methods.
    const std::shared_ptr<ui::View> keep = sharedView();
    const QString current = text();
    // A delete with nothing typed selects the last token instead of removing it; the edit is
    // refused so that the selection marker stays. A second delete then takes the branch below and
    // removes the token.
    if (!tokens_.empty() && replacement.isEmpty() && current == QString(kRXTokenFieldNothingTyped)) {
        selectToken(tokens_.back().get());
        return false;
    }
    // Any edit while a token is selected removes that token. A delete ends there, while typed
    // characters are let through to start new text. Should the delegate refuse the removal, the
    // token stays but is no longer selected.
    if (current == QString(kRXTokenFieldTokenSelected)) {
        if (RXToken* selected = selectedToken_.data())
            removeToken(selected);
        else
            setText(QString());
        return !replacement.isEmpty();
    }
    // A tokenizing character closes what has been typed so far and is not inserted itself.
    for (const QChar c : replacement)
        if (isTokenizing(c)) {
            tokenizeText();
            return false;
        }
    auto outer = outer_.lock();
    return !outer || outer->shouldChangeCharactersInRange(*this, range, replacement);
}

void RXTokenField::tokenizeText() {
    if (!hasNonEmptyText())
        return;
    // The text is copied and fully split before any token is added, since addToken resets the
    // field's text. If ';' is a tokenizing character, "a; b;" gives "a", " b" and an empty last
    // piece; trimming turns the second into "b", and the empty one adds no token. Trimming also
    // takes the placeholder off the first piece.
    const QString current = text();
    QStringList pieces;
    QString piece;
    for (const QChar c : current) {
        if (isTokenizing(c)) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces << piece;
    for (const QString& part : pieces)
        addTokenWithTitle(trimmed(part), false);
}

// --- tokens

std::shared_ptr<RXToken> RXTokenField::addTokenWithTitle(const QString& title,
                                                         bool shouldBecomeFirstResponder) {
    if (title.isEmpty())
        return nullptr;
    auto token = std::make_shared<RXToken>(title, std::nullopt, font());
    addToken(token, shouldBecomeFirstResponder);
    return token;
}

void RXTokenField::addToken(const std::shared_ptr<RXToken>& token, bool shouldBecomeFirstResponder) {
    if (!token)
        return;
    const std::shared_ptr<ui::View> keep = sharedView();
    // The delegate is asked both questions before anything changes. Focus is then taken if
    // requested, even when the token is refused.
    auto delegate = delegate_.lock();
    const bool accepted = !delegate || delegate->tokenFieldWillAddToken(*this, *token);
    const bool encrypt = delegate && delegate->tokenFieldWantsEncryption(*this);
    if (shouldBecomeFirstResponder)
        becomeFirstResponder();
    if (!accepted)
        return;
    RXToken* raw = token.get();
    // The token owns this gesture, so a shared pointer to the token in here would keep it alive
    // for good. Both weak pointers are checked because either object may be gone when the tap
    // arrives.
    ViewUtils::addTapGesture(*token, [field = QPointer<RXTokenField>(this), weak = QPointer<RXToken>(raw)] {
        if (field && weak)
            field->tokenTouched(weak.data());
    });
    // Set before field_ is assigned, so setEncryptionState does not count it. The single count
    // below covers the token whatever its state; assigning field_ earlier would count it twice.
    if (encrypt)
        token->setEncryptionState(RXTokenEncryptionStateLookup);
    tokens_.push_back(token);
    token->field_ = this;
    countEncryptionState(token->encryptionState(), +1);
    // Must come before the layout, which gives a place only to tokens whose superview is this
    // field.
    addSubview(token);
    layoutTokensAnimated(false);
    // Fetched again, as the delegate may have been replaced during the calls above.
    if ((delegate = delegate_.lock())) {
        delegate->tokenFieldDidAddToken(*this, *token);
        delegate->tokenFieldEncryptionStateChanged(*this);
    }
    // Leaving results mode and deselecting finish the addition; deselectSelectedToken also clears
    // the typed text the token came from.
    setResultsModeEnabled(false, true);
    deselectSelectedToken();
}

void RXTokenField::removeToken(RXToken* token) {
    if (!token)
        return;
    const std::shared_ptr<ui::View> keep = sharedView();
    // From the end: the last token is the one removed most often (all of them, last first).
    const auto found =
        std::find_if(tokens_.rbegin(), tokens_.rend(), [token](const auto& t) { return t.get() == token; });
    if (found == tokens_.rend())
        return;
    // Keeps the token alive after it leaves tokens_, so that the delegate can still be handed it
    // below.
    const std::shared_ptr<RXToken> held = *found;
    // Done before the delegate is asked, so a refused removal still leaves the token deselected.
    if (token == selectedToken_.data())
        deselectSelectedToken();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->tokenFieldWillRemoveToken(*this, *token))
        return;
    held->removeFromSuperview();
    // Searched again because the delegate may have changed tokens_, which would make the first
    // iterator invalid.
    const auto it = std::find(tokens_.rbegin(), tokens_.rend(), held);
    if (it == tokens_.rend())
        return; // the delegate removed it meanwhile
    // base() of a reverse iterator points one past the match, so the token at index 2 gives 3 - 1
    // = 2. Step 2 describes the row just before that token, so steps 0 to 2 are kept and the later
    // ones dropped.
    const size_t index = size_t(std::distance(tokens_.begin(), it.base())) - 1;
    tokens_.erase(tokens_.begin() + std::ptrdiff_t(index));
    countEncryptionState(held->encryptionState(), -1);
    // From here on, size or state changes of the removed token no longer reach this field.
    held->field_.clear();
    // The steps before the removed token still hold; the tokens after it move.
    if (layoutSteps_.size() > index + 1)
        layoutSteps_.resize(index + 1);
    layoutTokensAnimated(false);
    if ((delegate = delegate_.lock())) {
        delegate->tokenFieldDidRemoveToken(*this, *held);
        delegate->tokenFieldEncryptionStateChanged(*this);
    }
    setResultsModeEnabled(false, true);
}

void RXTokenField::removeAllTokens() {
    // Walks a copy, since removeToken erases from tokens_. A token whose removal the delegate
    // refuses stays in the field.
    const auto all = tokens_;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        removeToken(it->get());
    setText(QString());
}

void RXTokenField::selectToken(RXToken* token) {
    // Resets the text to "nothing typed", so the marker has to be written last. The marker is what
    // makes the next edit remove the token and textRectForBounds hide the caret. Text typed before
    // the selection is lost.
    deselectSelectedToken();
    selectedToken_ = token;
    if (token)
        token->setSelected(true);
    becomeFirstResponder();
    setText(QString(kRXTokenFieldTokenSelected));
}

void RXTokenField::deselectSelectedToken() {
    if (RXToken* token = selectedToken_.data())
        token->setSelected(false);
    selectedToken_.clear();
    // Happens even when no token was selected; addToken relies on it to empty the field.
    setText(QString(kRXTokenFieldNothingTyped));
}

void RXTokenField::tokenTouched(RXToken* token) {
    if (!editable_)
        return;
    const std::shared_ptr<ui::View> keep = sharedView();
    selectToken(token);
    if (editableTokenSelected)
        editableTokenSelected(*token);
}

// --- layout

double RXTokenField::leftViewWidth() const {
    // A left view whose mode hides it at the moment takes no room in the first row.
    auto view = leftView();
    return view && shows(leftViewMode()) ? view->bounds().width() : 0;
}

double RXTokenField::rightViewWidth() const {
    auto view = rightView();
    return view && shows(rightViewMode()) ? view->bounds().width() : 0;
}

ui::ScrollView* RXTokenField::scrollView() const {
    return dynamic_cast<ui::ScrollView*>(superview());
}

void RXTokenField::tokenSizeChanged() {
    // The layout pass itself changes token fonts and widths, which leads back here; clearing then
    // would destroy the steps it is building. At other times the next pass starts again from the
    // first token.
    if (!layingOut_)
        layoutSteps_.clear();
}

void RXTokenField::countEncryptionState(unsigned state, int change) {
    // States beyond the array are not counted. Each +1 needs a later -1 for the same state, or the
    // unsigned count would wrap.
    if (state < stateCounts_.size())
        stateCounts_[state] = size_t(qsizetype(stateCounts_[state]) + change);
}

void RXTokenField::layoutTokensAnimated(bool animated) {
    if (!constructed_) // the first layout comes with the first frame or superview
        return;
    const double width = bounds().width();
    const double lineHeight = font().lineHeight();
    // With a line height of 21, top is 12, a row starts at y 11 and is at least 12 + 21 + 5 = 38
    // high. One row therefore needs a field height of 49, and two rows need 87.
    const double top = std::floor(lineHeight * 4 / 7);
    auto delegate = delegate_.lock();
    // Holds the values the cached steps depend on; a change in any of them discards all steps.
    // Editing is included because room for typing is kept only then. A new input to the placement
    // has to be added here, or stale positions would be reused.
    const LayoutKey key{width,
                        font(),
                        leftViewWidth() + 12,
                        (delegate ? delegate->rightViewFrame().width() : 0) + 8,
                        rightToLeft(),
                        isEditing()};
    if (layoutKey_ != key) {
        layoutKey_ = key;
        layoutSteps_.clear();
    }
    const double lineStart = key.lineStart;
    const double freshLine = top + lineHeight + 5;
    // layoutSteps_[i] is the row state before token i, so the list has one entry more than the
    // tokens placed, beginning with this one.
    if (layoutSteps_.empty())
        layoutSteps_.push_back({QPointF(lineStart, top - 1), key.rightReserve, lineStart, freshLine, 1});
    LayoutStep step = layoutSteps_.back();
    // A token that wraps gives up the right reserve, so the following rows use the full width. A
    // break made only to gain typing room keeps it.
    auto newLine = [&](bool keepReserve) {
        ++step.lines;
        if (!keepReserve)
            step.rightReserve = 0;
        step.caret.setX(lineStart);
        step.caret.setY(step.caret.y() + std::floor(step.line));
        step.line = freshLine;
    };
    layingOut_ = true;
    // Starts at the first token without a valid step: with three tokens placed there are four
    // steps, so a token just appended is the only one handled.
    for (size_t i = layoutSteps_.size() - 1; i < tokens_.size(); ++i) {
        RXToken& token = *tokens_[i];
        token.setFont(font());
        // A title too long for a row is truncated to fit it. With a field 320 wide, a line start
        // of 40 and a reserve of 8, the first token may be 272 wide.
        token.setMaxWidth(width - step.rightReserve - (step.lines == 1 ? step.firstLineIndent : lineStart));
        if (token.superview() == this) {
            const QSizeF size = token.frame().size();
            // In a field 320 wide with a reserve of 8, a token 70 wide at x 250 would need 328 and
            // wraps.
            if (step.caret.x() + size.width() + step.rightReserve > width)
                newLine(false);
            // The caret always counts from the leading edge and is mirrored only here: at caret
            // 40, a token 70 wide in a field of 320 lands at x 210.
            const double x = key.rightToLeft ? width - step.caret.x() - size.width() : step.caret.x();
            token.setFrame(QRectF(QPointF(x, step.caret.y()), size));
            step.line = std::max(step.line, size.height() + 5);
            step.caret.setX(step.caret.x() + size.width() + kTokenGap);
            // With the caret at 270 in a field of 320 and a reserve of 8, only 42 is left, so
            // typing moves to a new row.
            if (key.editing && width - step.caret.x() - step.rightReserve < kMinimumTypingRoom)
                newLine(true);
        }
        // Lowers the width limit of further tokens on the first row by 20, in the example above
        // from 272 to 252; their positions do not depend on it.
        if (i == 0)
            step.firstLineIndent += 20;
        // Pushed even for a token that got no place, so that step and token indices stay matched.
        layoutSteps_.push_back(step);
    }
    layingOut_ = false;
    numberOfLines_ = step.lines;
    const QPointF caret = step.caret;
    const double line = step.line;
    tokenCaret_ = caret;
    const double needed = caret.y() + line;
    setNeedsLayout();
    // An unchanged height sends no frame events, so hosts hear only of real resizes.
    if (std::abs(needed - frame().height()) < 0.001)
        return;
    // The new height at once (hosts read it in frame-will-change); did-change once the resize
    // animation's time is over.
    resizing_ = true;
    // While resizing_ is set, a call that reaches setFrame does not start another layout pass.
    ui::TextField::setFrame(QRectF(frame().topLeft(), QSizeF(frame().width(), needed)));
    resizing_ = false;
    sendActionsForControlEvents(kRXTokenFieldControlEventFrameWillChange);
    // The field may be gone when the animation ends, so the completion holds it weakly.
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::Animation(animated ? kResizeDuration : 0).start([weak](bool) {
        if (auto self = weak.lock())
            static_cast<RXTokenField*>(self.get())
                ->sendActionsForControlEvents(kRXTokenFieldControlEventFrameDidChange);
    });
}

void RXTokenField::setFrame(const QRectF& frame) {
    // Once constructed, the height passed in does not last: the pass below replaces it with what
    // the rows need. A new width changes the layout key and places every token again.
    ui::TextField::setFrame(frame);
    if (!resizing_)
        layoutTokensAnimated(false);
}

QRectF RXTokenField::textRectForBounds(const QRectF& b) const {
    if (text() == QString(kRXTokenFieldTokenSelected))
        return QRectF(0, -20, 0, 0); // no caret while a token is selected
    // In a field 320 wide with the caret at 110 and no right view, the text is 320 - 120 = 200
    // wide. It starts at 112 from the left, or in a right-to-left layout spans 10 to 210, ending
    // where the tokens begin.
    const double narrowed = tokenCaret_.x() + rightViewWidth() + 10;
    const double x = rightToLeft() ? b.left() + rightViewWidth() + 10 : b.left() + tokenCaret_.x() + 2;
    return QRectF(x, b.top() + tokenCaret_.y() + 3, std::max(0.0, b.width() - narrowed), b.height());
}

QRectF RXTokenField::leftViewRectForBounds(const QRectF& b) const {
    auto view = leftView();
    if (!view)
        return {};
    const QSizeF size = view->frame().size();
    // A prompt 28 wide spans 10 to 38, just short of the first token at 28 + 12 = 40.
    const double y = std::ceil(font().lineHeight() * 4 / 7);
    // The prompt stands at the leading edge: the right one in a right-to-left layout.
    const double x = rightToLeft() ? b.width() - 10 - size.width() : 10;
    return QRectF(QPointF(b.left() + x, b.top() + y), size);
}

QRectF RXTokenField::rightViewRectForBounds(const QRectF& b) const {
    auto view = rightView();
    if (!view)
        return {};
    if (rightToLeft()) {
        // Where the prompt stands in a left-to-right layout, mirrored: the leading corner's
        // counterpart, at the prompt label's size.
        auto prompt = std::dynamic_pointer_cast<ui::Label>(leftView());
        if (!prompt)
            return {};
        // When the label is exactly as wide as its text, the two mirror steps put the view at x
        // 10. Without a prompt label there is no place to derive, and the rectangle is empty.
        const double promptWidth = std::ceil(prompt->font().metrics().horizontalAdvance(prompt->text()));
        const double y = std::ceil(font().lineHeight() * 4 / 7);
        const QSizeF size = prompt->frame().size();
        const QRectF rect(QPointF(b.width() - 10 - promptWidth, y), size);
        return QRectF(QPointF(b.width() - rect.right(), y), size); // mirrored across the field
    }
    const QSizeF size = view->frame().size();
    const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    // Sits in the bottom corner, reaching 2 past the right edge on a pad and 4 elsewhere.
    return QRectF(QPointF(b.right() - size.width() + (pad ? 2 : 4), b.bottom() - size.height()), size);
}

// --- first responder and touches

bool RXTokenField::becomeFirstResponder() {
    if (!editable_)
        return false;
    return ui::TextField::becomeFirstResponder();
}

bool RXTokenField::resignFirstResponder() {
    // The base class is still called during a results mode change, but the caller is told that
    // focus was kept.
    const bool resigned = ui::TextField::resignFirstResponder();
    return resultsModeChanging_ ? false : resigned;
}

bool RXTokenField::canPerformAction(const QString& action) const {
    // The placeholder is real stored text, so without this check the menu could select or copy it
    // in a field that looks empty.
    if (text() == QString(kRXTokenFieldNothingTyped) &&
        (action == u"cut:" || action == u"copy:" || action == u"select:" || action == u"selectAll:"))
        return false;
    return ui::TextField::canPerformAction(action);
}

std::shared_ptr<ui::View> RXTokenField::inputAccessoryView() const {
    auto delegate = delegate_.lock();
    if (!delegate)
        return nullptr;
    const auto orientation = ui::Device::currentDevice().orientation();
    if (orientation != ui::DeviceOrientation::Portrait &&
        orientation != ui::DeviceOrientation::PortraitUpsideDown)
        return nullptr;
    return delegate->keyboardAccessoryView();
}

void RXTokenField::mousePressEvent(QMouseEvent* event) {
    // Clears the selection marker before the base class handles the press, so the caret gets a
    // visible text rectangle again.
    if (selectedToken_ && event->button() == Qt::LeftButton)
        deselectSelectedToken();
    ui::TextField::mousePressEvent(event);
}

void RXTokenField::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the base class handles the release, which may end the tracking.
    const bool inside = isTracking() && bounds().contains(event->position() + bounds().topLeft());
    ui::TextField::mouseReleaseEvent(event);
    if (inside && !isEditing())
        becomeFirstResponder();
}

// --- editing events

void RXTokenField::editingDidBegin() {
    if (auto delegate = delegate_.lock())
        delegate->tokenFieldDidBeginEditing(*this, tokens_);
    // Editing is part of the layout key, so tokens may now wrap earlier to leave typing room.
    layoutTokensAnimated(false);
}

void RXTokenField::editingDidEnd() {
    // Focus changes caused by the results mode switch, or while customActionSheet is set, do not
    // count as the end of editing.
    if (resultsModeChanging_ || customActionSheet)
        return;
    const std::shared_ptr<ui::View> keep = sharedView();
    // deselectSelectedToken is not used here because it resets the text, which would lose typed
    // text before it is tokenized.
    if (RXToken* token = selectedToken_.data())
        token->setSelected(false);
    selectedToken_.clear();
    if (tokenizeOnEnd_)
        tokenizeText();
    if (auto delegate = delegate_.lock())
        delegate->tokenFieldDidEndEditing(*this, tokens_);
    setResultsModeEnabled(false, true);
    layoutTokensAnimated(false);
}

void RXTokenField::editingChanged() {
    // An edit can remove the placeholder too. It is put back so that the next delete still arrives
    // as a change and can select a token.
    if (ui::TextField::text().isEmpty())
        setText(QString());
}

// --- results mode

void RXTokenField::setResultsModeEnabled(bool enabled, bool animated) {
    // The focus and superview changes below can lead back into this method through the editing
    // events.
    if (resultsModeChanging_)
        return;
    const std::shared_ptr<ui::View> keep = sharedView();
    layoutTokensAnimated(animated);
    if (ui::ScrollView* scroll = scrollView()) {
        // Scrolls the caret's row to the top when there are several. With a line height of 21 and
        // the caret on the second row at y 49, the offset is 49 - 12 + 1 = 38, exactly the first
        // row's height. Layout and scrolling happen even when the mode stays the same.
        const double lineOffset = enabled && numberOfLines_ != 1
                                      ? tokenCaret_.y() - std::floor(font().lineHeight() * 4 / 7) + 1
                                      : 0;
        scroll->setContentOffset(QPointF(0, frame().top() + lineOffset), false);
    }
    if (enabled == resultsMode_)
        return;
    // While set, shouldEndEditing refuses and editingDidEnd does nothing, so the field keeps its
    // focus as its ancestors are moved. A return added before the reset at the end would leave the
    // field unable to end editing.
    resultsModeChanging_ = true;
    ui::View* outermostTable = nullptr;
    ui::View* outermostHostView = nullptr;
    ui::View* outermostWeb = nullptr;
    // Climbs to the window without stopping at a match, so each variable ends up with the
    // outermost view of its kind.
    for (ui::View* view = superview(); view && !dynamic_cast<ui::Window*>(view); view = view->superview()) {
        if (dynamic_cast<ui::TableView*>(view))
            outermostTable = view;
        if (dynamic_cast<RXTokenFieldHostView*>(view))
            outermostHostView = view;
        if (dynamic_cast<ui::WebView*>(view))
            outermostWeb = view;
    }
    auto* hostView = dynamic_cast<RXTokenFieldHostView*>(outermostHostView);
    const bool rtl = rightToLeft();
    if (enabled) {
        resultsMode_ = true;
        // An enclosing table is preferred to a web view. With neither, or without a host view, the
        // mode is still switched on but nothing is moved.
        ui::View* host = outermostTable ? outermostTable : outermostWeb;
        if (host && outermostHostView) {
            // Remembered so that leaving the mode can put the host view back; without it the view
            // would stay in the table or web view.
            savedSuperview_ = outermostHostView->superview();
            if (rtl) {
                // In a right-to-left layout the host view goes to x 0 for the time of the mode and
                // gets this x back afterwards.
                savedX_ = outermostHostView->frame().x();
                outermostHostView->setFrame(
                    QRectF(QPointF(0, outermostHostView->frame().y()), outermostHostView->frame().size()));
            }
            host->addSubview(outermostHostView->sharedView());
            hostView->setResultsTableShown(true);
            becomeFirstResponder();
        }
    } else {
        if (hostView)
            hostView->setResultsTableShown(false);
        // Nothing is moved back when entering the mode moved nothing, or when the former superview
        // is gone.
        if (outermostHostView && savedSuperview_) {
            savedSuperview_->addSubview(outermostHostView->sharedView());
            if (rtl)
                outermostHostView->setFrame(QRectF(QPointF(savedX_, outermostHostView->frame().y()),
                                                   outermostHostView->frame().size()));
        }
        savedSuperview_.clear();
        resultsMode_ = false;
        if (outermostHostView)
            outermostHostView->update();
    }
    resultsModeChanging_ = false;
}
