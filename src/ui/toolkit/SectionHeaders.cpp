/*
 * Builds header and row views whose labels, borders and images are created by their accessors on
 * first use and then kept. Constructors call those accessors before they add the members as
 * subviews, and layoutSubviews later computes frames from the current width, height and margin.
 * Subclasses run the base layout first and then place or replace frames on top of it. Setters in
 * the row view and the image header only store the value and request a new layout, so geometry is
 * worked out in one place.
 */
#include "ui/toolkit/SectionHeaders.h"

#include "platform/ui/Screen.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <cmath>

namespace {
// One device pixel in points: 0.5 at scale 2, a third at scale 3.
double headerHairline() {
    return 1.0 / ui::Screen::mainScreen().scale();
}
} // namespace

// ------------------------------------------------------------------------------ TableSectionHeader

TableSectionHeader::TableSectionHeader(ui::TableView* tableView, const QString& sectionTitle) {
    // The accessor creates the label, which is what makes the direct uses of textLabel_ below and
    // in layoutSubviews valid.
    textLabel()->setText(sectionTitle);
    textLabel_->sizeToFit();
    addSubview(textLabel_);
    // In other table styles the borders are not added as subviews; layoutSubviews still creates
    // and places them, but they do not show.
    if (!tableView || tableView->style() == ui::TableViewStyle::Plain) {
        setBackgroundColor(Qt::white);
        // The accessor in the condition creates the border before the member is read; it returns a
        // non-null pointer, so the null branch is not taken.
        addSubview(bottomBorder() ? bottomBorder_ : nullptr);
        addSubview(topBorder() ? topBorder_ : nullptr);
    }
}

ui::Font TableSectionHeader::labelViewFont() {
    return FontUtils::helveticaNeueLightCaption1();
}

double TableSectionHeader::heightForStandardHeader() {
    return FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        FontUtils::helveticaNeueLightCaption1(), QString::fromUtf16(DynamicTypeCaption1), 32);
}

// Makes a fresh label on each call and keeps no reference; the accessors store the result. The
// detail header uses it too, so title and detail share font and alignment.
std::shared_ptr<ui::Label> TableSectionHeader::labelView() const {
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                       : ui::TextAlignment::Left);
    label->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    label->setFont(labelViewFont());
    return label;
}

std::shared_ptr<ui::View> TableSectionHeader::border() const {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ColorUtils::AppDisabledActionColor());
    return view;
}

ui::Label* TableSectionHeader::textLabel() {
    if (!textLabel_)
        textLabel_ = labelView();
    return textLabel_.get();
}
ui::View* TableSectionHeader::topBorder() {
    if (!topBorder_)
        topBorder_ = border();
    return topBorder_.get();
}
ui::View* TableSectionHeader::bottomBorder() {
    if (!bottomBorder_)
        bottomBorder_ = border();
    return bottomBorder_.get();
}

void TableSectionHeader::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    const double m = marginWidth();
    const double p = headerHairline();
    // Only the fitted height is kept; the width is replaced below. With w 320, h 32 and a label 14
    // high, y is 9 and the width 288.
    textLabel_->sizeToFit();
    const QRectF label = textLabel_->frame();
    // Centred vertically, as its flexible margins place it.
    const double y = (h - label.height()) / 2;
    textLabel_->setFrame(QRectF(m, y, w - 2 * m, label.height()));
    topBorder()->setFrame(QRectF(0, 0, w, p));
    bottomBorder()->setFrame(QRectF(0, h - p, w, p));
    // The label already spans both margins, so x comes out as m again (320 - 16 - 288 = 16); the
    // natural alignment set in labelView is what moves the text to the right.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        textLabel_->setFrame(
            QRectF(w - m - textLabel_->frame().width(), y, textLabel_->frame().width(), label.height()));
}

DetailTableSectionHeader::DetailTableSectionHeader(ui::TableView* tableView, const QString& sectionTitle,
                                                   const QString& detail)
    : TableSectionHeader(tableView, sectionTitle) {
    detailLabel()->setText(detail);
    detailLabel_->sizeToFit();
    addSubview(detailLabel_);
}

ui::Label* DetailTableSectionHeader::detailLabel() {
    if (!detailLabel_)
        detailLabel_ = labelView();
    return detailLabel_.get();
}

void DetailTableSectionHeader::layoutSubviews() {
    // Places the borders; the title frame it sets is replaced below, once the detail's width is
    // known.
    TableSectionHeader::layoutSubviews();
    const double w = frame().width();
    const double h = frame().height();
    const double m = marginWidth();
    // The detail is measured first, against the full width between the margins, and the title gets
    // what remains.
    const QSizeF s = StringUIUtils::sizeForFontAndMaxSize(detailLabel_->text(), detailLabel_->font(),
                                                          QSizeF(w - 2 * m, h));
    // Rounded up so that a fractional width does not cut the text; going through float first drops
    // tiny excesses that would otherwise add a whole point.
    const double f = std::ceil(float(s.width()));
    detailLabel_->setFrame(QRectF(w - m - f, h / 2 - s.height() / 2, f, s.height()));
    // Leaves half a margin between the two labels. With w 320, m 16 and f 50, t is 230: the title
    // ends at 246 and the detail starts at 254.
    const double t = w - 2 * m - (m / 2 + f);
    textLabel()->setFrame(QRectF(m, 0, t, h));
    // Mirroring comes last, because it has to start from the left-to-right frames just set.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*textLabel());
        ViewRTLSupport::makeRTL(*detailLabel_);
    }
}

// -------------------------------------------------------------------- BottomLineTableSectionHeader

BottomLineTableSectionHeader::BottomLineTableSectionHeader(const Title& sectionTitle,
                                                           double horizontalMargin) {
    // Must come before the border is created, since bottomBorder takes its x and width from
    // margin_. It also creates the title label.
    setHorizontalMargin(horizontalMargin);
    // The empty alternative matches neither branch and leaves the label without a title.
    if (const auto* text = std::get_if<QString>(&sectionTitle))
        textLabel()->setText(*text);
    else if (const auto* attributed = std::get_if<ui::AttributedString>(&sectionTitle))
        textLabel()->setAttributedText(*attributed);
    textLabel()->sizeToFit();
    addSubview(textLabel_);
    bottomBorder();
    addSubview(bottomBorder_);
    setBackgroundColor(Qt::white);
}

ui::Font BottomLineTableSectionHeader::labelFont() {
    return FontUtils::helveticaNeueLightBody();
}

ui::Label* BottomLineTableSectionHeader::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<ui::Label>(QRectF(margin_, 0, frame().width(), frame().height()));
        textLabel_->setFont(labelFont());
        textLabel_->setTextAlignment(ui::TextAlignment::Natural);
        textLabel_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin |
                                        ui::AutoresizingFlexibleBottomMargin);
    }
    return textLabel_.get();
}

ui::View* BottomLineTableSectionHeader::bottomBorder() {
    if (!bottomBorder_) {
        // A header that has no width yet would give the line a negative one (0 - 16), so it starts
        // at 0 and layoutSubviews sets the real width.
        const double w = frame().width() > 0 ? frame().width() - margin_ : 0;
        bottomBorder_ = std::make_shared<ui::View>(QRectF(margin_, 0, w, headerHairline()));
        bottomBorder_->setBackgroundColor(ColorUtils::UIColorFromRGB(0xCCCCCC));
        bottomBorder_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    }
    return bottomBorder_.get();
}

// Moves the label at once; the bottom line takes up the new margin at the next layout pass.
void BottomLineTableSectionHeader::setHorizontalMargin(double margin) {
    margin_ = margin;
    textLabel()->setFrame(QRectF(margin, 0, frame().width(), frame().height()));
    textLabel_->sizeToFit();
}

void BottomLineTableSectionHeader::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    const double m = margin_;
    // Centring uses a height taken from the font, not from the measured text, so the title's top
    // does not depend on its wording. With h 44 and v 20, y is 12.
    const double v = FontUtils::viewHeight(textLabel_->font());
    // The label is made only as wide as its text, up to w - m. The image header relies on this to
    // put its image right after the title.
    const QSizeF size = LabelUtils::textSizeConstrainedToSize(*textLabel_, QSizeF(w - m, v));
    textLabel_->setFrame(QRectF(QPointF(m, (h - v) / 2), size));
    // The line is inset on both sides: 288 wide for w 320 and m 16.
    bottomBorder()->setFrame(QRectF(m, h - headerHairline(), w - 2 * m, headerHairline()));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*textLabel_);
}

BottomLineWithImageTableSectionHeader::BottomLineWithImageTableSectionHeader(const Title& sectionTitle,
                                                                             double horizontalMargin)
    : BottomLineTableSectionHeader(sectionTitle, horizontalMargin) {
    imageView();
    addSubview(imageView_);
}

ui::ImageView* BottomLineWithImageTableSectionHeader::imageView() {
    if (!imageView_)
        imageView_ = std::make_shared<ui::ImageView>();
    return imageView_.get();
}

void BottomLineWithImageTableSectionHeader::setImage(const ui::Image& image) {
    imageView()->setImage(image);
    // The image's size decides its frame, so a new image needs a new layout.
    setNeedsLayout();
}

void BottomLineWithImageTableSectionHeader::layoutSubviews() {
    // Has to run first, as the image is placed from the title's final frame: a title from x 16
    // that is 100 wide ends at 116, so the image starts at 124, centred on the title's height.
    BottomLineTableSectionHeader::layoutSubviews();
    const QRectF label = textLabel()->frame();
    const QSizeF size = imageView_->image().size();
    imageView_->setFrame(
        QRectF(label.right() + 8, label.center().y() - size.height() / 2, size.width(), size.height()));
}

// ---------------------------------------------------------------------------- TableCellAccessoryView

std::shared_ptr<TableCellAccessoryView>
TableCellAccessoryView::importAccessoryViewWithBlock(std::function<void()> block) {
    // Created without a target, because the tap is wired by the action below.
    auto button = ButtonUtils::importButtonWithTarget<TableCellAccessoryView>({});
    // The button owns this action, so a strong capture would be a cycle that keeps the button
    // alive.
    std::weak_ptr<TableCellAccessoryView> weak = button;
    button->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->callAccessoryBlock();
    });
    // The action looks this member up at each tap, so it can be set after the wiring and replaced
    // later.
    button->accessoryViewTapped = std::move(block);
    button->setAccessibilityIdentifier(QStringLiteral("contactImportButtonIdentifier"));
    return button;
}

std::shared_ptr<TableCellAccessoryView>
TableCellAccessoryView::importVipAccessoryViewWithBlock(std::function<void()> block) {
    auto button = ButtonUtils::vipImportButtonWithTarget<TableCellAccessoryView>({});
    // Weak for the same reason as in importAccessoryViewWithBlock: the action belongs to the
    // button it calls.
    std::weak_ptr<TableCellAccessoryView> weak = button;
    button->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->callAccessoryBlock();
    });
    button->accessoryViewTapped = std::move(block);
    return button;
}

void TableCellAccessoryView::callAccessoryBlock() {
    // Runs a copy, so the block may replace or clear accessoryViewTapped while it is running. An
    // empty block makes the tap do nothing.
    if (auto block = accessoryViewTapped)
        block();
}

void TableCellAccessoryView::sizeForTouchGuidelines() {
    ButtonUtils::sizeHeightForTouchGuidelines(*this);
}

// ------------------------------------------------------------------------------------ Value1RowView

Value1RowView::Value1RowView(const QRectF& frame)
    : ui::Control(frame) {
    // Both labels are created here and not on demand, so the setters and the layout use them
    // without a null check.
    for (auto* label : {&textLabel_, &detailLabel_}) {
        *label = std::make_shared<DynamicTypeLabel>();
        (*label)->setFont(FontUtils::helveticaNeueBody());
        (*label)->setAdjustsFontSizeToFitWidth(true);
        (*label)->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        addSubview(*label);
    }
}

void Value1RowView::setHorizontalMargin(double margin) {
    margin_ = margin;
    setNeedsLayout();
}

void Value1RowView::setText(const QString& text) {
    textLabel_->setText(text);
    setNeedsLayout();
}

void Value1RowView::setDetailText(const QString& text) {
    detailLabel_->setText(text);
    setNeedsLayout();
}

void Value1RowView::scaleDynamicType() {
    textLabel_->scaleDynamicType();
    detailLabel_->scaleDynamicType();
    // Scaled fonts change the widths the texts need, which the layout shares out.
    setNeedsLayout();
}

// Gives each label the width its text wants and, when the two do not fit, takes the excess from
// both in proportion to their widths.
void Value1RowView::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    const double m = margin_;
    const double a = w - 2 * m;
    double c = std::max(0.0, textLabel_->sizeThatFits(QSizeF(a, h)).width());
    double d = std::max(0.0, detailLabel_->sizeThatFits(QSizeF(a, h)).width());
    // The second test prevents a division by zero when both texts are empty and the row is
    // narrower than its two margins, which makes a negative.
    if (c + d > a && c + d > 0) {
        const double o = c + d - a;
        // With a 288, c 200 and d 150 the excess o is 62. The detail gives up ceil(150 * 62 / 350)
        // = 27 and becomes 123, the title gives up the other 35 and becomes 165, and together they
        // fill 288 exactly.
        const double g = std::ceil(float(d * o / (c + d)));
        d -= g;
        c -= o - g;
    }
    textLabel_->setFrame(QRectF(m, 0, c, h));
    // Placed by its right edge, so any spare width falls between the two labels.
    detailLabel_->setFrame(QRectF(w - m - d, 0, d, h));
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*textLabel_);
        ViewRTLSupport::makeRTL(*detailLabel_);
    }
}
