/*
 * Builds a search bar from a text field, an optional Cancel button and an optional row of scope
 * buttons. The bar keeps the text, placeholder and keyboard settings itself, because the field is
 * created on first need by ensureField, which then applies them. What the user does reaches the
 * bar through FieldDelegate and control actions, and goes to the bar's delegate first and, for
 * most events, then to hooks_. layoutSubviews places the parts, and setShowsCancelButton reuses
 * its result as the end point of an animation.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"

#include <QtGui/QPainter>

namespace ui {

namespace {
// The margins above and below the 28-point field make up the 44-point bar. The scope row starts 8
// points below that, at 52, and ends at 81 within the 88 points of the taller bar. sizeThatFits
// and drawRect repeat 44 and 88 as plain numbers, so they must change together with these.
constexpr double kMargin = 8;
constexpr double kFieldHeight = 28;
constexpr double kCancelGap = 6;
constexpr double kScopeTop = 52;
constexpr double kScopeHeight = 29;
constexpr double kAnimationDuration = 0.25;
} // namespace

// The field inside the bar: its clear button shows whenever there is text, and tapped while the
// bar is not editing it empties the field before editing is asked for.
class SearchBar::SearchField : public TextField {
public:
    SearchField() {
        setBorderStyle(TextBorderStyle::RoundedRect);
        setClearButtonMode(TextFieldViewMode::Always);
        setFont(Font::systemFontOfSize(14));
        setAccessibilityIdentifier(QStringLiteral("SearchBarField"));
    }

protected:
    void clearButtonTapped() override {
        if (isEditing()) {
            TextField::clearButtonTapped();
            return;
        }
        // The delegate or the change of text may release the field, which is still needed for
        // becomeFirstResponder.
        const std::shared_ptr<View> keep = sharedView();
        // A refusal stops here: the text stays and editing does not start.
        if (auto delegate = this->delegate(); delegate && !delegate->shouldClear(*this))
            return;
        clearAsUserChange();
        becomeFirstResponder();
    }
};

// The field's delegate: the bar's delegate decides, the display controller hears.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar* bar)
        : bar_(bar) {}
    // Yes unless the bar's delegate says no: having no delegate and a delegate that returns an
    // empty optional both count as consent. The other two questions that are passed on work the
    // same way.
    bool shouldBeginEditing(TextField&) override {
        auto delegate = bar_->delegate();
        return !delegate || delegate->shouldBeginEditing(*bar_).value_or(true);
    }
    void didBeginEditing(TextField&) override {
        // The delegate may let go of the bar, which is read again for its hooks right after.
        const std::shared_ptr<View> keep = bar_->sharedView();
        if (auto delegate = bar_->delegate())
            delegate->textDidBeginEditing(*bar_);
        if (SearchBarDisplayHooks* hooks = bar_->hooks_)
            hooks->searchBarDidBeginEditing(*bar_);
    }
    bool shouldEndEditing(TextField&) override {
        auto delegate = bar_->delegate();
        return !delegate || delegate->shouldEndEditing(*bar_).value_or(true);
    }
    void didEndEditing(TextField&) override {
        if (auto delegate = bar_->delegate())
            delegate->textDidEndEditing(*bar_);
    }
    bool shouldChangeCharactersInRange(TextField&, fnd::Range range, const QString& replacement) override {
        auto delegate = bar_->delegate();
        return !delegate || delegate->shouldChangeTextInRange(*bar_, range, replacement).value_or(true);
    }
    // Return means search here: the delegate and then the hooks are told, and the field gets false
    // in every case.
    bool shouldReturn(TextField&) override {
        const std::shared_ptr<View> keep = bar_->sharedView();
        if (auto delegate = bar_->delegate())
            delegate->searchButtonClicked(*bar_);
        if (SearchBarDisplayHooks* hooks = bar_->hooks_)
            hooks->searchBarSearchButtonClicked(*bar_);
        return false;
    }

private:
    // Not owned. The bar's destructor takes this object off the field, so the pointer is not used
    // once the bar is gone, even if the field lives on.
    SearchBar* bar_;
};

// A frame with no width or no height keeps its origin but becomes 320 x 44 as a whole, so a frame
// of 500 x 0 does not stay 500 wide.
SearchBar::SearchBar(const QRectF& frame)
    : View(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 44)) : frame) {
    setBackgroundColor(QColor(0xC9, 0xC9, 0xCE));
    // Created at once, though hidden and without a superview, so the scope methods can use scope_
    // without a null check.
    scope_ = std::make_shared<SegmentedControl>();
    scope_->setHidden(true);
    fieldDelegate_ = std::make_shared<FieldDelegate>(this);
}

SearchBar::~SearchBar() {
    // The field may outlive the bar (someone else may hold it): it forgets the bar.
    if (field_) {
        field_->setDelegate({});
        field_->removeAllActions();
    }
    scope_->removeAllActions();
}

// The text is stored even when there is no field yet; ensureField puts it into the field it
// creates.
void SearchBar::setText(const QString& text) {
    pendingText_ = text;
    if (field_) {
        field_->setText(text);
        field_->setNeedsLayout();
    }
}

void SearchBar::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    if (field_)
        field_->setPlaceholder(placeholder);
}

// Replaces the whole control instead of changing its titles, so the selection goes back to the
// first segment, or to none for an empty list. The title attributes for the four listed states are
// copied from the old control.
void SearchBar::setScopeButtonTitles(const QStringList& titles) {
    scopeTitles_ = titles;
    auto fresh = std::make_shared<SegmentedControl>(titles);
    for (unsigned state : {0u, 1u, 2u, 4u})
        fresh->setTitleTextAttributes(scope_->titleTextAttributesForState(state), state);
    fresh->setSelectedSegmentIndex(titles.isEmpty() ? SegmentedControl::kNoSegment : 0);
    fresh->setAccessibilityIdentifier(QStringLiteral("SearchBarScopeBar"));
    // Attached after the initial selection, so that selection cannot reach the delegate as a
    // change by the user.
    fresh->addAction(ControlEventValueChanged, [this](Control&) { scopeChanged(); });
    // layoutSubviews adds the new control but knows nothing of the old one, which would otherwise
    // stay in the bar.
    if (scope_->superview())
        scope_->removeFromSuperview();
    scope_ = fresh;
    setNeedsLayout();
}

void SearchBar::setShowsScopeBar(bool shows) {
    showsScopeBar_ = shows;
    // Both are needed: the layout places or hides the buttons, and the repaint adds or removes the
    // background behind them.
    setNeedsLayout();
    update();
}

qsizetype SearchBar::selectedScopeButtonIndex() const {
    return scope_->selectedSegmentIndex();
}

void SearchBar::setSelectedScopeButtonIndex(qsizetype index) {
    scope_->setSelectedSegmentIndex(index);
}

TextAttributes SearchBar::scopeBarButtonTitleTextAttributesForState(unsigned state) const {
    return scope_->titleTextAttributesForState(state);
}

void SearchBar::setScopeBarButtonTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    scope_->setTitleTextAttributes(attributes, state);
}

void SearchBar::setScopeBarBackgroundImage(const Image& image) {
    scopeBackground_ = image;
    update();
}

void SearchBar::setSearchBarStyle(SearchBarStyle style) {
    style_ = style;
    update();
}

void SearchBar::setBarTintColor(const QColor& color) {
    barTint_ = color;
    update();
}

void SearchBar::setReturnKeyType(ReturnKeyType type) {
    returnKey_ = type;
    applyFieldSettings();
}

void SearchBar::setKeyboardType(KeyboardType type) {
    keyboard_ = type;
    applyFieldSettings();
}

void SearchBar::setAutocapitalizationType(TextAutocapitalizationType type) {
    capitalization_ = type;
    applyFieldSettings();
}

void SearchBar::setAutocorrectionType(TextAutocorrectionType type) {
    correction_ = type;
    applyFieldSettings();
}

// Before the field exists this does nothing; the setters have stored their values, and ensureField
// calls it again.
void SearchBar::applyFieldSettings() {
    if (!field_)
        return;
    field_->setReturnKeyType(returnKey_);
    field_->setKeyboardType(keyboard_);
    field_->setAutocapitalizationType(capitalization_);
    field_->setAutocorrectionType(correction_);
}

void SearchBar::tintColorDidChange() {
    if (cancel_)
        cancel_->setTitleColor(tintColor());
}

// ---------------------------------------------------------------- Cancel

Button* SearchBar::cancelButton() const {
    // Null while the button is hidden or fading out, although the object is kept for the next
    // time.
    return showsCancel_ ? cancel_.get() : nullptr;
}

// Asking for the present state returns at once, so a repeated call does not restart the fade.
void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    if (shows == showsCancel_)
        return;
    showsCancel_ = shows;
    if (shows && !cancel_) {
        cancel_ = std::make_shared<Button>(ButtonType::System);
        cancel_->setTitle(QStringLiteral("Cancel"));
        cancel_->setTitleColor(tintColor());
        cancel_->setFont(Font::systemFontOfSize(17));
        cancel_->setAccessibilityIdentifier(QStringLiteral("SearchBarCancelButton"));
        cancel_->addAction(ControlEventTouchUpInside, [this](Control&) { cancelTapped(); });
        cancel_->sizeToFit();
    }
    if (shows && cancel_->superview() != this) {
        cancel_->setAlpha(animated ? 0 : 1);
        addSubview(cancel_);
    }
    // The field's frame is read next, possibly before the bar's first layout.
    ensureField();
    const QRectF fieldFrom = field_->frame();
    const QRectF cancelFrom = cancel_ ? cancel_->frame() : QRectF();
    // Run directly rather than scheduled, because the final frames are needed now. The field is
    // then put back where it was and animated to its new frame, while a button being shown stands
    // in its final place and fades in.
    layoutSubviews();
    if (!animated || !cancel_) {
        if (!shows && cancel_)
            cancel_->removeFromSuperview();
        return;
    }
    // The field makes or gives back the room while the button fades.
    const QRectF fieldTo = field_->frame();
    const QRectF cancelTo = cancel_->frame();
    field_->setFrame(fieldFrom);
    if (shows)
        cancel_->setFrame(cancelTo);
    else
        cancel_->setFrame(cancelFrom);
    std::weak_ptr<View> weakSelf = weak_from_this();
    Animation(kAnimationDuration)
        .frame(*field_, fieldTo)
        .alpha(*cancel_, shows ? 1 : 0)
        .start([weakSelf](bool) {
            auto self = std::static_pointer_cast<SearchBar>(weakSelf.lock());
            // The flag is checked again because the button may have been asked for once more
            // during the fade, and then it has to stay.
            if (self && !self->showsCancel_ && self->cancel_)
                self->cancel_->removeFromSuperview();
        });
}

void SearchBar::cancelTapped() {
    // The delegate may well dismiss the search and with it the bar; the reference keeps hooks_
    // readable afterwards. scopeChanged and textChangedByUser do the same.
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate())
        delegate->cancelButtonClicked(*this);
    if (hooks_)
        hooks_->searchBarCancelButtonClicked(*this);
}

void SearchBar::scopeChanged() {
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = this->delegate())
        delegate->selectedScopeButtonIndexDidChange(*this, selectedScopeButtonIndex());
    if (hooks_)
        hooks_->searchBarScopeDidChange(*this);
}

void SearchBar::textChangedByUser() {
    const std::shared_ptr<View> keep = sharedView();
    // Stored before anyone is told, so the bar's own copy of the text already matches the field's.
    pendingText_ = field_->text();
    if (auto delegate = this->delegate())
        delegate->textDidChange(*this, field_->text());
    if (hooks_)
        hooks_->searchBarTextDidChange(*this);
}

// ---------------------------------------------------------------- first responder

bool SearchBar::becomeFirstResponder() {
    // Lets editing start before the first layout has created the field.
    ensureField();
    return field_->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder() {
    // Without a field there is nothing to give up, which counts as success.
    return field_ ? field_->resignFirstResponder() : true;
}

bool SearchBar::isFirstResponder() const {
    return field_ && field_->isFirstResponder();
}

// ---------------------------------------------------------------- layout and look

void SearchBar::ensureField() {
    if (field_)
        return;
    auto field = std::make_shared<SearchField>();
    // The placeholder and text go in before the delegate and the action are attached, so filling a
    // new field is not reported as typing.
    field->setPlaceholder(placeholder_);
    field->setText(pendingText_);
    field->setDelegate(fieldDelegate_);
    field->addAction(ControlEventEditingChanged, [this](Control&) { textChangedByUser(); });
    // Must come before applyFieldSettings, which returns early while field_ is null.
    field_ = field;
    applyFieldSettings();
    addSubview(field);
}

// Titles are needed as well as the flag: a scope bar switched on with no titles takes no room.
// layoutSubviews and drawRect apply the same test.
QSizeF SearchBar::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), showsScopeBar_ && !scopeTitles_.isEmpty() ? 88 : 44);
}

void SearchBar::layoutSubviews() {
    ensureField();
    const QRectF b = bounds();
    // The widget's direction: the application's unless the bar is set to one of its own.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double fieldLeft = kMargin;
    double fieldWidth = std::max(0.0, b.width() - 2 * kMargin);
    // In a bar 320 wide with a button 50 wide, the field shrinks from 304 to 304 - 50 - 6 = 248
    // and ends at 256, and the button starts at 262. Right to left, the button starts at 8 and the
    // field at 64. In a very narrow bar the field's width stops at 0.
    if (showsCancel_ && cancel_) {
        cancel_->sizeToFit();
        const double width = cancel_->frame().width();
        const double x = rtl ? kMargin : b.width() - kMargin - width;
        cancel_->setFrame(QRectF(x, kMargin, width, kFieldHeight));
        fieldWidth = std::max(0.0, fieldWidth - width - kCancelGap);
        if (rtl)
            fieldLeft += width + kCancelGap;
    }
    field_->setFrame(QRectF(fieldLeft, kMargin, fieldWidth, kFieldHeight));
    const bool scope = showsScopeBar_ && !scopeTitles_.isEmpty();
    // Added the first time it is needed; from then on it is hidden rather than removed.
    if (scope && scope_->superview() != this)
        addSubview(scope_);
    scope_->setHidden(!scope);
    if (scope)
        scope_->setFrame(QRectF(kMargin, kScopeTop, std::max(0.0, b.width() - 2 * kMargin), kScopeHeight));
}

void SearchBar::drawRect(QPainter& painter, const QRectF& rect) {
    if (style_ == SearchBarStyle::Minimal)
        return;
    // An invalid colour means no tint was set, and nothing is painted over the bar's background
    // colour.
    if (barTint_.isValid())
        painter.fillRect(rect, barTint_);
    const bool scope = showsScopeBar_ && !scopeTitles_.isEmpty();
    if (scope && !scopeBackground_.isNull())
        painter.drawImage(QRectF(0, 44, rect.width(), rect.height() - 44), scopeBackground_.qimage());
}

} // namespace ui
