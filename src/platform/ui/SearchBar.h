// A search bar: a rounded search field, a Cancel button beside it on demand, and, optionally, a
// scope bar of titled buttons below it. The field is added as a subview the first time the bar lays
// out (as the platform's own bar does), so subclasses that watch addSubview see it arrive.
//
// The delegate hears of the user's doings: editing asked for and begun, asked to end and ended,
// every change of the text (typed, deleted, pasted, the clear button), the Search key (Return:
// the bar stays the first responder, the delegate decides), the Cancel button and a new scope.
// Setting the text, the scope or the Cancel button in code tells it nothing. The clear button
// shows whenever there is text; tapped while the bar is not editing, it empties the field first
// and then asks to begin editing. A search display controller attached to the bar hears of the
// same events after the delegate (SearchDisplayController).
//
// Looks: the bar's colour is the bar tint colour when set (default and prominent styles), else
// its background colour; the minimal style draws no bar. The tint colours the caret and the
// Cancel button. In a right-to-left layout (the application's, or the bar's own set with
// QWidget::setLayoutDirection) the Cancel button stands at the left. Main thread only.
#pragma once

#include "platform/foundation/Range.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

#include <optional>

namespace ui {

class SearchBar;

// What the delegate does not answer (nullopt) counts as yes.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual std::optional<bool> shouldBeginEditing(SearchBar& /*searchBar*/) { return std::nullopt; }
    virtual void textDidBeginEditing(SearchBar& /*searchBar*/) {}
    virtual std::optional<bool> shouldEndEditing(SearchBar& /*searchBar*/) { return std::nullopt; }
    virtual void textDidEndEditing(SearchBar& /*searchBar*/) {}
    virtual void textDidChange(SearchBar& /*searchBar*/, const QString& /*searchText*/) {}
    virtual std::optional<bool> shouldChangeTextInRange(SearchBar& /*searchBar*/, fnd::Range /*range*/,
                                                        const QString& /*text*/) {
        return std::nullopt;
    }
    virtual void searchButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void bookmarkButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void cancelButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void resultsListButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void selectedScopeButtonIndexDidChange(SearchBar& /*searchBar*/, qsizetype /*selectedScope*/) {}
};

// The search display controller's side of the bar (the controller attaches itself).
class SearchBarDisplayHooks {
public:
    virtual ~SearchBarDisplayHooks() = default;
    virtual void searchBarDidBeginEditing(SearchBar& searchBar) = 0;
    virtual void searchBarTextDidChange(SearchBar& searchBar) = 0;
    virtual void searchBarScopeDidChange(SearchBar& searchBar) = 0;
    virtual void searchBarSearchButtonClicked(SearchBar& searchBar) = 0;
    virtual void searchBarCancelButtonClicked(SearchBar& searchBar) = 0;
};

enum class SearchBarStyle { Default, Prominent, Minimal };

class SearchBar : public View {
public:
    explicit SearchBar(const QRectF& frame = {});
    ~SearchBar() override;

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<SearchBarDelegate>& delegate) { delegate_ = delegate; }

    QString text() const { return field_ ? field_->text() : pendingText_; }
    void setText(const QString& text);
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    QStringList scopeButtonTitles() const { return scopeTitles_; }
    void setScopeButtonTitles(const QStringList& titles);
    bool showsScopeBar() const { return showsScopeBar_; }
    void setShowsScopeBar(bool shows);
    qsizetype selectedScopeButtonIndex() const;
    void setSelectedScopeButtonIndex(qsizetype index);
    TextAttributes scopeBarButtonTitleTextAttributesForState(unsigned state) const;
    void setScopeBarButtonTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    // Drawn behind the scope bar (stretched); null: the bar's colour.
    const Image& scopeBarBackgroundImage() const { return scopeBackground_; }
    void setScopeBarBackgroundImage(const Image& image);

    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    // The Cancel button while shown, else null.
    Button* cancelButton() const;

    SearchBarStyle searchBarStyle() const { return style_; }
    void setSearchBarStyle(SearchBarStyle style);
    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);

    // The field's keyboard settings (Search key, no capitalisation by default).
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType type);
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType type);
    TextAutocapitalizationType autocapitalizationType() const { return capitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type);
    TextAutocorrectionType autocorrectionType() const { return correction_; }
    void setAutocorrectionType(TextAutocorrectionType type);

    // The bar's own search field (null until the bar first lays out).
    TextField* searchField() const { return field_.get(); }

    // The first-responder calls go to the field (which the bar makes first if need be).
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // Set by the search display controller that shows the bar (null: none).
    SearchBarDisplayHooks* displayHooks() const { return hooks_; }
    void setDisplayHooks(SearchBarDisplayHooks* hooks) { hooks_ = hooks; }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void tintColorDidChange() override;

private:
    class FieldDelegate;
    class SearchField;
    void ensureField();
    void applyFieldSettings();
    void cancelTapped();
    void scopeChanged();
    void textChangedByUser();

    std::shared_ptr<TextField> field_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<SegmentedControl> scope_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    SearchBarDisplayHooks* hooks_ = nullptr;
    QStringList scopeTitles_;
    QString placeholder_;
    QString pendingText_;
    Image scopeBackground_;
    QColor barTint_;
    SearchBarStyle style_ = SearchBarStyle::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Search;
    KeyboardType keyboard_ = KeyboardType::Default;
    TextAutocapitalizationType capitalization_ = TextAutocapitalizationType::None;
    TextAutocorrectionType correction_ = TextAutocorrectionType::Default;
    bool showsScopeBar_ = false;
    bool showsCancel_ = false;
};

} // namespace ui
