// Title views of navigation bars: a tappable title with a count beside it and, on demand, a minor
// title with its own count on a second line (switching forms with a 0.2 s fade); and a plain
// two-line title (a super-title over a subtitle). Main thread only.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <memory>

class NavigationItemTitleControl : public ui::Control {
public:
    // Becomes the item's title view; the item is kept as a plain pointer (it lives in its screen).
    explicit NavigationItemTitleControl(ui::NavigationItem* item);
    static std::shared_ptr<NavigationItemTitleControl> forNavigationItem(ui::NavigationItem& item);

    ui::Label* majorLabel() const { return major_.get(); }
    ui::Label* majorCountLabel() const { return majorCount_.get(); }
    ui::Label* minorLabel() const { return minor_.get(); }
    ui::Label* minorCountLabel() const { return minorCount_.get(); }
    bool layoutWithMinor() const { return layoutWithMinor_; }
    bool focusOnMinor() const { return focusOnMinor_; }
    void setFocusOnMinor(bool focus) { focusOnMinor_ = focus; }

    void setTitle(const QString& title, unsigned long messageCount = 0);
    // An empty title returns the control to one line.
    void setMinorTitle(const QString& title, unsigned long messageCount);

    double majorWidthForSize(const QSizeF& size, const QSizeF& majorCountSize) const;
    double majorMaxWidthForSize(const QSizeF& size) const;
    double minorWidthForSize(const QSizeF& size, const QSizeF& minorCountSize) const;
    double minorMaxWidthForSize(const QSizeF& size) const;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    static QString countText(unsigned long count);

private:
    void reattach();
    void fitToTexts();

    ui::NavigationItem* item_;
    std::shared_ptr<ui::Label> major_, majorCount_, minor_, minorCount_;
    bool layoutWithMinor_ = false;
    bool focusOnMinor_ = false;
};

class SuperTitleSubTitleView : public ui::View {
public:
    SuperTitleSubTitleView(const QString& superTitle, const ui::Font& superFont, const QColor& superColor,
                           const QString& subTitle, const ui::Font& subFont, const QColor& subColor);
    // The 24-point title in black over the 12-point medium subtitle in the function colour.
    SuperTitleSubTitleView(const QString& superTitle, const QString& subTitle);

    ui::Label* superTitleView() const { return superTitle_.get(); }
    ui::Label* subTitleView() const { return subTitle_.get(); }
    void setSuperTitleText(const QString& text);
    void setSubTitleText(const QString& text, const std::optional<QColor>& color = std::nullopt);
    // The size of both texts; the bar holding the view places it again.
    void setViewBounds();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> superTitle_, subTitle_;
    QSizeF textsSize_;
};
