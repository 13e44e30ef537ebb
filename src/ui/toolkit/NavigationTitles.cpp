/*
 * Lays out and sizes the labels of two navigation bar title views. In the first, each title is
 * paired with a count, and the pair is centred as a unit; the setters change texts, refit the
 * frame without a bound, and hand the view to the navigation item again so that the bar takes up
 * the new size. The measuring helpers feed both sizeThatFits and layoutSubviews, so the size asked
 * for and the frames given rest on the same arithmetic. The second view stacks two labels and
 * tells its superview to lay out again when their combined size changes.
 */
#include "ui/toolkit/NavigationTitles.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <limits>

namespace {

// Reserved even when the count is empty. titleWidth, the two max-width methods and the centring in
// layoutSubviews all add it, so they have to stay in step.
constexpr double kTitleCountGap = 10;

std::shared_ptr<ui::Label> titleLabel(const ui::Font& font, const QColor& color) {
    auto label = std::make_shared<ui::Label>(QRectF());
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

QSizeF measured(const ui::Label& label, const QSizeF& within) {
    return label.text().isEmpty() ? QSizeF()
                                  : StringUIUtils::sizeForFontAndMaxSize(label.text(), label.font(), within);
}

// The count and the gap take their room first and the title gets what is left. In a width of 200
// with a count 30 wide the room is 160: a title of 90 keeps 90, one of 180 is cut to 160. The
// result never drops below zero, even when the count alone overfills the width.
double titleWidth(const ui::Label& title, const QSizeF& size, const QSizeF& countSize) {
    const double room = size.width() - (countSize.width() + kTitleCountGap);
    const double text = measured(title, size).width();
    return text <= room ? text : std::max(0.0, room);
}

} // namespace

// ---------------------------------------------------------------- NavigationItemTitleControl

NavigationItemTitleControl::NavigationItemTitleControl(ui::NavigationItem* item)
    : item_(item)
    , major_(titleLabel(FontUtils::navigationItemTitleFont(), ColorUtils::appPrimaryBlackColor()))
    , majorCount_(titleLabel(FontUtils::navigationItemTitleUnreadFont(), ColorUtils::AppTitleColor()))
    , minor_(titleLabel(FontUtils::navigationItemMinorTitleFont(), ColorUtils::AppPrimaryActionColor()))
    , minorCount_(titleLabel(FontUtils::navigationItemMinorTitleFont(), ColorUtils::AppTitleColor())) {
    // Hidden until setMinorTitle brings a text, because sizeThatFits counts the second line
    // whenever this label is not hidden.
    minor_->setHidden(true);
    addSubview(major_);
    addSubview(majorCount_);
    addSubview(minor_);
    addSubview(minorCount_);
}

// The constructor only stores the item. Attaching is done here, once make_shared has returned and
// a shared pointer to the control exists.
std::shared_ptr<NavigationItemTitleControl>
NavigationItemTitleControl::forNavigationItem(ui::NavigationItem& item) {
    auto control = std::make_shared<NavigationItemTitleControl>(&item);
    item.setTitleView(control);
    return control;
}

QString NavigationItemTitleControl::countText(unsigned long count) {
    // Zero gives an empty text, so no "0" is drawn beside the title.
    if (count == 0)
        return {};
    const QString text = QString::number(count);
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text)
               : text;
}

void NavigationItemTitleControl::reattach() {
    if (!item_)
        return;
    item_->setTitleView(nullptr);
    item_->setTitleView(std::static_pointer_cast<ui::View>(sharedView()));
}

void NavigationItemTitleControl::setTitle(const QString& title, unsigned long messageCount) {
    if (item_)
        item_->setTitleView(nullptr);
    major_->setText(title);
    majorCount_->setText(countText(messageCount));
    fitToTexts();
    setNeedsLayout();
    if (item_)
        item_->setTitleView(sharedView());
}

void NavigationItemTitleControl::setMinorTitle(const QString& title, unsigned long messageCount) {
    minor_->setText(title);
    minorCount_->setText(countText(messageCount));
    const bool hasMinor = !minor_->text().isEmpty();
    // The font has to be chosen before fitToTexts, which measures the major title with whatever
    // font the label holds.
    major_->setFont(hasMinor ? FontUtils::navigationItemMajorTitleFont()
                             : FontUtils::navigationItemTitleFont());
    // Only a line that was hidden starts from alpha 0. A new text for a line already shown does
    // not restart the fade.
    if (hasMinor && minor_->isHidden()) {
        for (auto* label : {minor_.get(), minorCount_.get()}) {
            label->setHidden(false);
            label->setAlpha(0);
        }
    }
    // Measured with the minor line shown when there is one.
    fitToTexts();
    if (item_)
        item_->setTitleView(sharedView());
    layoutIfNeeded();
    // The layout pass just above still placed the labels in the former form. From here on
    // layoutSubviews uses the new one.
    layoutWithMinor_ = hasMinor;
    reattach();
    // The lines are placed anew for the minor line's coming or going.
    setNeedsLayout();
    layoutIfNeeded();
    // A weak pointer, so a running animation does not keep the control alive; if the control is
    // gone by the end, the completion does nothing.
    const std::weak_ptr<ui::View> weak = sharedView();
    ui::Animation(0.2, 0, QEasingCurve::OutQuad)
        .alpha(*minor_, hasMinor ? 1 : 0)
        .alpha(*minorCount_, hasMinor ? 1 : 0)
        .start([weak, hasMinor](bool) {
            if (auto self = std::static_pointer_cast<NavigationItemTitleControl>(weak.lock())) {
                // Hiding waits for the end of the animation, since a hidden label could not be
                // seen fading out.
                self->minor_->setHidden(!hasMinor);
                self->minorCount_->setHidden(!hasMinor);
            }
        });
}

// Measured without a bound: sizeToFit would pass the present frame, which caps a longer title at the
// width of the one before it ("Inbox 2" and then "2 Selected").
void NavigationItemTitleControl::fitToTexts() {
    // QSizeF() has sides of -1, which sizeThatFits takes as no bound. The origin is kept; only the
    // size changes.
    setFrame(QRectF(frame().topLeft(), sizeThatFits(QSizeF())));
}

double NavigationItemTitleControl::majorWidthForSize(const QSizeF& size, const QSizeF& countSize) const {
    return titleWidth(*major_, size, countSize);
}

// Width of the whole pair. With 200 available, a count of 30 and a title of 90 it is 130; a title
// of 180 is cut to 160 and the pair fills the 200.
double NavigationItemTitleControl::majorMaxWidthForSize(const QSizeF& size) const {
    const QSizeF count = measured(*majorCount_, size);
    return count.width() + majorWidthForSize(size, count) + kTitleCountGap;
}

double NavigationItemTitleControl::minorWidthForSize(const QSizeF& size, const QSizeF& countSize) const {
    return titleWidth(*minor_, size, countSize);
}

double NavigationItemTitleControl::minorMaxWidthForSize(const QSizeF& size) const {
    const QSizeF count = measured(*minorCount_, size);
    return count.width() + minorWidthForSize(size, count) + kTitleCountGap;
}

// A side that is zero or negative means unbounded. A given width only caps the result, while a
// given height is returned as it is, whatever the lines need: if the wider pair takes 130, a bound
// of 100 by 44 gives 100 by 44.
QSizeF NavigationItemTitleControl::sizeThatFits(const QSizeF& size) const {
    constexpr double kLargest = std::numeric_limits<float>::max();
    const QSizeF measuring(size.width() > 0 ? size.width() : kLargest,
                           size.height() > 0 ? size.height() : kLargest);
    double f = majorMaxWidthForSize(measuring);
    double g = FontUtils::viewHeight(major_->font());
    if (!minor_->isHidden()) {
        f = std::max(f, minorMaxWidthForSize(measuring));
        g += FontUtils::viewHeight(minor_->font());
    }
    return QSizeF(size.width() > 0 ? std::min(f, size.width()) : f, size.height() > 0 ? size.height() : g);
}

// The order matters: each count is placed from its title's right edge and baseline, and the minor
// title from the major one's bottom edge.
void NavigationItemTitleControl::layoutSubviews() {
    const QSizeF size = frame().size();
    const QSizeF majorCountSize = measured(*majorCount_, size);
    const QSizeF minorCountSize = measured(*minorCount_, size);
    const double m = majorWidthForSize(size, majorCountSize);
    const double n = minorWidthForSize(size, minorCountSize);
    const double majorCountHeight = FontUtils::viewHeight(majorCount_->font());
    const double minorHeight = FontUtils::viewHeight(minor_->font());
    const bool tight = superview() && superview()->frame().height() < majorCountHeight + minorHeight;
    const double W = size.width();
    // Centres title, gap and count together. With W 200, a title of 90 and a count of 30, the
    // title runs from 35 to 125 and the count from 135 to 165.
    const double majorX = (W - (m + kTitleCountGap + majorCountSize.width())) / 2;
    const double minorX = (W - (n + kTitleCountGap + minorCountSize.width())) / 2;
    if (layoutWithMinor_ && tight)
        major_->setFrame(QRectF(majorX, -5, m, FontUtils::viewHeight(major_->font())));
    else if (layoutWithMinor_)
        // Raised into the bar's top margin only when the control is too short for both lines.
        major_->setFrame(QRectF(
            majorX,
            size.height() >= majorCountHeight + minorHeight ? 0 : -(ui::Screen::mainScreen().hairline() + 7),
            m, majorCountHeight));
    else
        major_->setFrame(QRectF(majorX, 0, m, FontUtils::viewHeight(major_->font())));
    majorCount_->setFrame(QRectF(major_->frame().right() + kTitleCountGap,
                                 FontUtils::originYForMatchingBaseLineLabel(majorCount_->font(), *major_),
                                 majorCountSize.width(), majorCountHeight));
    // In a tight bar the minor line also overlaps the major one by 3 points. With a major font 20
    // high, the major line spans -5 to 15 and the minor line starts at 12.
    minor_->setFrame(QRectF(minorX, major_->frame().bottom() - (tight ? 3 : 0), n, minorHeight));
    minorCount_->setFrame(QRectF(minor_->frame().right() + kTitleCountGap,
                                 FontUtils::originYForMatchingBaseLineLabel(minorCount_->font(), *minor_),
                                 minorCountSize.width(), FontUtils::viewHeight(minorCount_->font())));
    // Comes last, because the placing above reads the labels' left-to-right frames.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (auto* label : {major_.get(), majorCount_.get(), minor_.get(), minorCount_.get()})
            ViewRTLSupport::makeRTL(*label);
}

// ---------------------------------------------------------------- SuperTitleSubTitleView

SuperTitleSubTitleView::SuperTitleSubTitleView(const QString& superTitle, const ui::Font& superFont,
                                               const QColor& superColor, const QString& subTitle,
                                               const ui::Font& subFont, const QColor& subColor) {
    // The tuples hold pointers to the members, so the loop fills superTitle_ and subTitle_
    // themselves. Both must exist and be sized before setViewBounds reads their frames.
    for (auto [label, text, font, color] : {std::tuple{&superTitle_, superTitle, superFont, superColor},
                                            std::tuple{&subTitle_, subTitle, subFont, subColor}}) {
        *label = LabelUtils::labelWithText(text, font, color);
        (*label)->setTextAlignment(ui::TextAlignment::Center);
        (*label)->setBackgroundColor(Qt::transparent);
        (*label)->sizeToFit();
        addSubview(*label);
    }
    setViewBounds();
}

SuperTitleSubTitleView::SuperTitleSubTitleView(const QString& superTitle, const QString& subTitle)
    : SuperTitleSubTitleView(superTitle, FontUtils::helveticaNeueFixed24(), Qt::black, subTitle,
                             FontUtils::helveticaNeueMediumFixed12(), ColorUtils::functionColor()) {}

// Resizes the label only. The view's own bounds follow at the next setViewBounds, called directly
// or at the end of layoutSubviews.
void SuperTitleSubTitleView::setSuperTitleText(const QString& text) {
    superTitle_->setText(text);
    superTitle_->sizeToFit();
}

// Without a colour the label keeps the one it has.
void SuperTitleSubTitleView::setSubTitleText(const QString& text, const std::optional<QColor>& color) {
    subTitle_->setText(text);
    if (color)
        subTitle_->setTextColor(*color);
    subTitle_->sizeToFit();
}

void SuperTitleSubTitleView::setViewBounds() {
    const QSizeF a = superTitle_->frame().size();
    const QSizeF b = subTitle_->frame().size();
    // The wider width and the sum of the heights: 80 by 29 over 120 by 15 gives 120 by 44.
    const QSizeF texts(std::max(a.width(), b.width()), a.height() + b.height());
    // Unchanged texts keep the place the bar gave (it narrows a view wider than its room).
    if (texts == textsSize_)
        return;
    textsSize_ = texts;
    setBounds(QRectF(QPointF(0, 0), texts));
    // The bar sized and centred the view for its texts as they were.
    if (ui::View* bar = superview())
        bar->setNeedsLayout();
}

void SuperTitleSubTitleView::layoutSubviews() {
    // In a bar lower than both lines (fonts with a tall line height) the subtitle keeps its place at
    // the bottom and the title its own height from the top, the title's empty line room under its
    // letters running behind the subtitle.
    const double subHeight = subTitle_->frame().height();
    // Asked from the label rather than read from its frame, which an earlier pass in a lower bar
    // may have cut.
    const double superHeight = std::min(superTitle_->sizeThatFits(QSizeF()).height(), bounds().height());
    // With lines of 29 and 15 in a height of 40, the subtitle starts at 25 and covers the title's
    // last 4 points. In a height of 50 it starts at 29, right below the title.
    const double subTop = std::max(0.0, std::min(superHeight, bounds().height() - subHeight));
    superTitle_->setFrame(QRectF(0, 0, bounds().width(), superHeight));
    subTitle_->setFrame(QRectF(0, subTop, bounds().width(), subHeight));
    // The labels now have the view's width, so that width is what gets compared. A further pass
    // with the same bounds and texts finds the size unchanged and does not mark the bar again.
    setViewBounds();
}
