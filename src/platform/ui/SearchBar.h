// A search bar: a rounded search field and, optionally, a scope bar of titled buttons below it.
// The field is added as a subview the first time the bar lays out (as the platform's own bar does),
// so subclasses that watch addSubview see it arrive.
#pragma once

#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

namespace ui {

class SearchBar : public View {
public:
    explicit SearchBar(const QRectF& frame = {});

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
    // The bar's own search field (null until the bar first lays out).
    TextField* searchField() const { return field_.get(); }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<TextField> field_;
    std::shared_ptr<SegmentedControl> scope_;
    QStringList scopeTitles_;
    QString placeholder_;
    QString pendingText_;
    bool showsScopeBar_ = false;
};

} // namespace ui
