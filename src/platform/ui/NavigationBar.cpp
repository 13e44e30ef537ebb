#include "platform/ui/NavigationBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <QtGui/QPainter>

namespace ui {

namespace {
constexpr double kBarMargin = 8;
constexpr double kSpacing = 8;
// Between the back item's chevron and its title.
constexpr double kChevronGap = 6;

void mirror(View& view, double width) {
    QRectF f = view.frame();
    f.moveLeft(width - f.right());
    view.setFrame(f);
}
} // namespace

NavigationBar::NavigationBar()
    : View(QRectF(0, 0, 320, kHeight)) {
    setBackgroundColor(barTint_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setFont(Font::systemFontOfSize(17, FontWeight::Semibold));
    titleLabel_->setAccessibilityIdentifier(QStringLiteral("NavigationBarTitle"));
    addSubview(titleLabel_);
    backButton_ = std::make_shared<Button>(ButtonType::System);
    backButton_->setFont(Font::systemFontOfSize(17));
    backButton_->setAccessibilityIdentifier(QStringLiteral("NavigationBarBackButton"));
    backButton_->addAction(ControlEventTouchUpInside, [this](Control&) {
        if (backAction_) {
            auto action = backAction_;
            action();
        }
    });
    backButton_->setHidden(true);
    addSubview(backButton_);
}

void NavigationBar::setBarTintColor(const QColor& color) {
    barTint_ = color;
    QColor fill = color.isValid() ? color : QColor(Qt::white);
    if (translucent_)
        fill.setAlphaF(0.85);
    setBackgroundColor(fill);
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setBarTintColor(barTint_);
}

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes) {
    titleAttributes_ = attributes;
    setNeedsLayout();
}

void NavigationBar::setShowsHairline(bool shows) {
    hairline_ = shows;
    update();
}

void NavigationBar::setHairlineColor(const QColor& color) {
    hairlineColor_ = color;
    update();
}

void NavigationBar::setItems(const std::vector<NavigationItem*>& items) {
    for (NavigationItem* item : items_)
        item->setChangeHandler({});
    items_ = items;
    if (NavigationItem* top = topItem())
        top->setChangeHandler(changeHandler());
    itemsChanged();
}

std::function<void()> NavigationBar::changeHandler() {
    std::weak_ptr<View> weak = weak_from_this();
    return [weak] {
        if (auto view = weak.lock())
            static_cast<NavigationBar*>(view.get())->itemsChanged();
    };
}

void NavigationBar::itemsChanged() {
    setNeedsLayout();
    layoutIfNeeded();
}

QString NavigationBar::displayedTitle() const {
    NavigationItem* top = topItem();
    return top && !top->titleView() ? top->title() : QString();
}

Button* NavigationBar::backButton() const {
    return backButton_->isHidden() ? nullptr : backButton_.get();
}

QSizeF NavigationBar::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), kHeight);
}

void NavigationBar::layoutSubviews() {
    for (const auto& view : shown_)
        if (view->superview() == this)
            view->removeFromSuperview();
    shown_.clear();
    NavigationItem* top = topItem();
    const double width = bounds().width(), height = bounds().height();
    double left = kBarMargin, right = width - kBarMargin;

    // Back button, unless left items replace it.
    NavigationItem* back = backItem();
    const bool showBack = top && back && !top->hidesBackButton() &&
                          (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton());
    backButton_->setHidden(!showBack);
    if (showBack) {
        QString title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (!back->backBarButtonItem() && title.isEmpty())
            title = QStringLiteral("Back");
        // The chevron before the title, in the bar's tint, pointing towards the leading edge; an
        // empty back item keeps its chevron: without it the bar had no way back to tap.
        const bool rightToLeft = Application::sharedApplication().isRightToLeft();
        const Image chevron = Image::imageNamed(QStringLiteral("ico_back"));
        backButton_->setImage(rightToLeft ? chevron.horizontallyFlipped() : chevron);
        // A title too wide for a third of the bar is shown as "Back", and the chevron alone where that
        // too is too wide, rather than cut in its middle.
        const auto sizeFor = [&](const QString& shown) {
            backButton_->setTitle(shown);
            const double gap = shown.isEmpty() ? 0 : kChevronGap;
            backButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Leading);
            backButton_->setContentEdgeInsets(EdgeInsets{0, rightToLeft ? gap : 0, 0, rightToLeft ? 0 : gap});
            backButton_->setTitleEdgeInsets(EdgeInsets{0, rightToLeft ? 0 : gap, 0, rightToLeft ? gap : 0});
            backButton_->sizeToFit();
            return backButton_->frame().size();
        };
        QSizeF s = sizeFor(title);
        for (const QString& shorter : {QStringLiteral("Back"), QString()})
            if (s.width() > width / 3 && title != shorter && !title.isEmpty())
                s = sizeFor(shorter);
        // The arrow alone still gets a finger's width.
        s.setWidth(std::min(std::max(s.width(), 44.0), width / 3));
        backButton_->setFrame(QRectF(QPointF(left, (height - s.height()) / 2), s));
        left += s.width() + kSpacing;
    }
    auto place = [&](const BarButtonItems& items, bool fromLeft) {
        for (const auto& item : items) {
            if (item->isSpace()) {
                if (fromLeft)
                    left += item->width();
                else
                    right -= item->width();
                continue;
            }
            std::shared_ptr<View> view = item->barView();
            if (!view)
                continue;
            item->setChangeHandler(changeHandler());
            QSizeF s = view->frame().size();
            if (s.isEmpty()) {
                view->sizeToFit();
                s = view->frame().size();
            }
            if (item->width() > 0)
                s.setWidth(item->width());
            s.setHeight(std::min(s.height(), height));
            const double x = fromLeft ? left : right - s.width();
            view->setFrame(QRectF(QPointF(x, (height - s.height()) / 2), s));
            addSubview(view);
            shown_.push_back(view);
            if (fromLeft)
                left += s.width() + kSpacing;
            else
                right -= s.width() + kSpacing;
        }
    };
    if (top) {
        place(top->leftBarButtonItems(), true);
        place(top->rightBarButtonItems(), false);
    }
    // The title, centred in the bar when it fits between the items.
    const double room = std::max(0.0, right - left);
    if (top && top->titleView()) {
        titleLabel_->setHidden(true);
        auto view = top->titleView();
        QSizeF s = view->frame().size();
        s.setWidth(std::min(s.width(), room));
        s.setHeight(std::min(s.height(), height));
        double x = (width - s.width()) / 2;
        x = std::clamp(x, left, std::max(left, right - s.width()));
        view->setFrame(QRectF(QPointF(x, (height - s.height()) / 2), s));
        addSubview(view);
        shown_.push_back(view);
    } else {
        titleLabel_->setHidden(!top);
        titleLabel_->setText(top ? top->title() : QString());
        titleLabel_->setFont(
            titleAttributes_.font.value_or(Font::systemFontOfSize(17, FontWeight::Semibold)));
        titleLabel_->setTextColor(titleAttributes_.foregroundColor.isValid()
                                      ? titleAttributes_.foregroundColor
                                      : QColor(Qt::black));
        QSizeF s = titleLabel_->sizeThatFits(QSizeF());
        s.setWidth(std::min(s.width(), room));
        double x = (width - s.width()) / 2;
        x = std::clamp(x, left, std::max(left, right - s.width()));
        titleLabel_->setFrame(QRectF(x, (height - s.height()) / 2, s.width(), s.height()));
    }
    if (Application::sharedApplication().isRightToLeft()) {
        for (const auto& view : subviews())
            if (!view->isHidden())
                mirror(*view, width);
    }
}

Image NavigationBar::backgroundImage(BarMetrics metrics) const {
    return metrics == BarMetrics::Compact ? compactBackground_ : defaultBackground_;
}

void NavigationBar::setBackgroundImage(const Image& image, BarMetrics metrics) {
    (metrics == BarMetrics::Compact ? compactBackground_ : defaultBackground_) = image;
    setNeedsDisplay();
}

BarMetrics NavigationBar::currentMetrics() const {
    return traitCollection().verticalSizeClass == UserInterfaceSizeClass::Compact ? BarMetrics::Compact
                                                                                  : BarMetrics::Default;
}

void NavigationBar::drawRect(QPainter& painter, const QRectF& rect) {
    const Image background = backgroundImage(currentMetrics());
    if (const Image& shown = background ? background : defaultBackground_)
        painter.drawImage(QRectF(QPointF(), bounds().size()), shown.qimage());
    if (hairline_) {
        const double h = Screen::mainScreen().hairline();
        painter.fillRect(QRectF(rect.left(), rect.bottom() - h, rect.width(), h), hairlineColor_);
    }
}

// ---------------------------------------------------------------- Toolbar

Toolbar::Toolbar()
    : View(QRectF(0, 0, 320, kHeight)) {
    setBackgroundColor(barTint_);
}

void Toolbar::setItems(const BarButtonItems& items, bool) {
    items_ = items;
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::setBarTintColor(const QColor& color) {
    barTint_ = color;
    setBackgroundColor(color);
}

QSizeF Toolbar::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), kHeight);
}

void Toolbar::layoutSubviews() {
    for (const auto& view : shown_)
        if (view->superview() == this)
            view->removeFromSuperview();
    shown_.clear();
    const double width = bounds().width(), height = bounds().height();
    constexpr double margin = 16, spacing = 8;
    // Widths of the fixed parts; flexible spaces share the rest.
    std::vector<double> widths;
    std::vector<std::shared_ptr<View>> views;
    double used = 2 * margin;
    int flexible = 0;
    for (const auto& item : items_) {
        std::weak_ptr<View> weak = weak_from_this();
        item->setChangeHandler([weak] {
            if (auto view = weak.lock())
                view->setNeedsLayout();
        });
        std::shared_ptr<View> view = item->isSpace() ? nullptr : item->barView();
        double w = 0;
        if (item->isFlexibleSpace())
            ++flexible;
        else if (item->isFixedSpace())
            w = item->width();
        else if (view) {
            if (view->frame().isEmpty())
                view->sizeToFit();
            w = item->width() > 0 ? item->width() : view->frame().width();
        }
        widths.push_back(w);
        views.push_back(view);
        used += w;
    }
    const qsizetype gaps = std::max<qsizetype>(0, qsizetype(items_.size()) - 1 - flexible);
    used += double(gaps) * spacing;
    const double share = flexible > 0 ? std::max(0.0, width - used) / flexible : 0;
    double x = margin;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item->isFlexibleSpace()) {
            x += share;
            continue;
        }
        if (views[i]) {
            const double h =
                std::min(height, views[i]->frame().height() > 0 ? views[i]->frame().height() : height);
            views[i]->setFrame(QRectF(x, (height - h) / 2, widths[i], h));
            addSubview(views[i]);
            shown_.push_back(views[i]);
        }
        x += widths[i];
        if (i + 1 < items_.size() && !items_[i + 1]->isFlexibleSpace())
            x += spacing;
    }
    if (Application::sharedApplication().isRightToLeft())
        for (const auto& view : shown_)
            mirror(*view, width);
}

void Toolbar::drawRect(QPainter& painter, const QRectF& rect) {
    const double h = Screen::mainScreen().hairline();
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), h), QColor(0xB2, 0xB2, 0xB2));
}

} // namespace ui
