// The navigation bar and the toolbar of a navigation controller.
//
// The navigation bar shows the top navigation item: on the left its left items, or a back button
// (the chevron "ico_back" in the bar's tint, then the previous item's back item title, else its
// title, else "Back"; the chevron points right and stands at the right right to left) when there is
// a previous item and the top item does not hide it; in the middle its title view or title; on the
// right its right items (the first item outermost). It is white and not translucent by default,
// with a hairline at its bottom edge. A background image for the bar's metrics (compact where the
// height is compact: a phone in landscape; default otherwise) is drawn over its width and height in
// place of the tint. The toolbar spreads its items over its width (flexible spaces share what is
// left) with a hairline at its top edge.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>

namespace ui {

class Button;

enum class BarMetrics { Default, Compact };

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    NavigationBar();

    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // Font and colour of the title.
    const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TextAttributes& attributes);
    bool showsHairline() const { return hairline_; }
    void setShowsHairline(bool shows);
    // Null: none for those metrics.
    Image backgroundImage(BarMetrics metrics) const;
    void setBackgroundImage(const Image& image, BarMetrics metrics);
    // The metrics the bar shows now (from its trait collection's vertical size class).
    BarMetrics currentMetrics() const;
    QColor hairlineColor() const { return hairlineColor_; }
    void setHairlineColor(const QColor& color);

    // The stack of items, top last (set by the navigation controller).
    void setItems(const std::vector<NavigationItem*>& items);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    // Called when the back button is tapped.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // What the bar shows (for tests and accessibility).
    QString displayedTitle() const;
    Button* backButton() const;
    Label* titleLabel() const { return titleLabel_.get(); }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void itemsChanged();
    std::function<void()> changeHandler();

    std::vector<NavigationItem*> items_;
    std::vector<std::shared_ptr<View>> shown_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::function<void()> backAction_;
    TextAttributes titleAttributes_;
    QColor barTint_ = Qt::white;
    Image defaultBackground_;
    Image compactBackground_;
    QColor hairlineColor_ = QColor(0xB2, 0xB2, 0xB2);
    bool translucent_ = false;
    bool hairline_ = true;
};

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;

    Toolbar();

    const BarButtonItems& items() const { return items_; }
    void setItems(const BarButtonItems& items, bool animated = false);
    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    BarButtonItems items_;
    std::vector<std::shared_ptr<View>> shown_;
    QColor barTint_ = QColor(0xF7, 0xF7, 0xF7);
    bool translucent_ = false;
};

} // namespace ui
