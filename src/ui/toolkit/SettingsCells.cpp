/*
 * Builds the rows of settings screens by styling the platform's table cell and correcting its
 * layout. The layoutSubviews overrides first let the base class place its own parts, then move or
 * resize frames from the results, so that call has to stay first. Subviews are made by their
 * accessors on first use and held by the cell, and constructors call those accessors where later
 * code uses the fields directly. Setters store a number and request a layout pass instead of
 * moving frames themselves. The factory functions at the end return styled cells that carry no
 * link back to the data they show.
 */
#include "ui/toolkit/SettingsCells.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <cmath>

namespace {
// Call this after the frames have been set left to right in the same layout pass, since it turns
// the positions it finds. Null entries are skipped, so a caller can pass an accessory view that
// may not exist.
void mirrorWhenRightToLeft(std::initializer_list<ui::View*> views) {
    if (!DeviceRTLSupport::layoutDirectionNeedRTL())
        return;
    for (ui::View* view : views)
        if (view)
            ViewRTLSupport::makeRTL(*view);
}
} // namespace

// ----------------------------------------------------------------------------------- SwitchCell

SwitchCell::SwitchCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Going through the setter gives the default switch the same accessibility setup and accessory
    // slot as a replacement gets.
    setEnabledSwitch(std::make_shared<SwitchView>());
}

// The view must not be null, as it is dereferenced at once. Actions added to the former switch
// stay with that one and are not carried over, so a caller that swaps the switch has to add its
// handlers again.
void SwitchCell::setEnabledSwitch(const std::shared_ptr<SwitchView>& view) {
    switch_ = view;
    AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(*switch_, QString(),
                                                                          AccessibilityTraitNone);
    switch_->setAccessibleDescription(switchAccessibilityHint());
    setAccessoryView(switch_);
}

QString SwitchCell::switchAccessibilityHint() const {
    return fnd::localized(QStringLiteral("Double tap to toggle setting"));
}

std::shared_ptr<SwitchCell> SwitchCell::settingsSwitchCellWithText(const QString& text, bool value,
                                                                   std::function<void(SwitchView&)> changed) {
    auto cell = std::make_shared<SwitchCell>();
    // The value is set before the action is added, so setting the initial state cannot reach
    // `changed`.
    cell->enabledSwitch()->setOn(value);
    // An empty function is not registered, because calling one would throw.
    if (changed)
        cell->enabledSwitch()->addAction(ui::ControlEventValueChanged, [changed](ui::Control& control) {
            // The cast holds because the action is registered on the SwitchView itself, which is
            // the control it reports.
            changed(static_cast<SwitchView&>(control));
        });
    cell->textLabel()->setTextColor(ColorUtils::AppTitleColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    return cell;
}

// --------------------------------------------------------------------------------- TextFieldCell

TextFieldCell::TextFieldCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Both accessors run here because layoutSubviews uses titleLabel_ and textField_ without a
    // null check.
    titleLabel();
    contentView()->addSubview(titleLabel_);
    textField();
    contentView()->addSubview(textField_);
    gap_ = 1;
    // The default margin is 10 on a phone and 16 elsewhere; it replaces the field's initial value,
    // and setTitleLabelLeftMargin can override it later.
    leftMargin_ = DeviceUtils::iPhone() ? 10 : 16;
}

// Made on first call and then reused. The Left alignment set here selects the branch of
// layoutSubviews that measures the text; a caller that changes it to Right gets a fixed-width
// title instead.
DynamicTypeLabel* TextFieldCell::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<DynamicTypeLabel>();
        titleLabel_->setFont(FontUtils::helveticaNeueBoldBody());
        titleLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        titleLabel_->setBackgroundColor(Qt::transparent);
        titleLabel_->setTextColor(Qt::lightGray);
        titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    }
    return titleLabel_.get();
}

DynamicTypeTextField* TextFieldCell::textField() {
    if (!textField_) {
        textField_ = std::make_shared<DynamicTypeTextField>();
        textField_->setBackgroundColor(Qt::transparent);
        textField_->setFont(FontUtils::helveticaNeueBody());
        textField_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    }
    return textField_.get();
}

// A lower bound for the title's width, used when the title is left aligned. With a minimum of 100,
// a title measuring 70 gets 100 and one measuring 130 keeps 130, so the fields of rows with short
// titles line up.
void TextFieldCell::setMinTitleWidth(int width) {
    minTitleWidth_ = width;
    setNeedsLayout();
}
// Zero means no column, and the field then follows the title's right edge. Another value fixes
// where the field starts, whatever the title's width, with the gap still added: column 120 and gap
// 1 put it at 121.
void TextFieldCell::setTextFieldColumn(double column) {
    column_ = column;
    setNeedsLayout();
}
// The margin counts twice in layoutSubviews: before the title and after the field.
void TextFieldCell::setTitleLabelLeftMargin(double margin) {
    leftMargin_ = margin;
    setNeedsLayout();
}
void TextFieldCell::setGapBetweenTitleLableAndTextField(double gap) {
    gap_ = gap;
    setNeedsLayout();
}

// Turning off interaction stops taps from starting an edit, while code can still set the text.
void TextFieldCell::makeReadOnly() {
    textField()->setUserInteractionEnabled(false);
}

// Scaled fonts change the measured title width, and with it the start of the field, so a layout
// pass has to follow.
void TextFieldCell::scaleDynamicType() {
    titleLabel()->scaleDynamicType();
    textField()->scaleDynamicType();
    setNeedsLayout();
}

// Places the title first, then gives the field what is left of the row. In a content view 320 wide
// with margin 10, gap 1, no column and a title measuring 70, the title spans 10 to 80 and the
// field starts at 81 with width 229, ending at 310. With column 120 it starts at 121 with width
// 189 and ends at 310 too.
void TextFieldCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->frame().width();
    const double h = contentView()->frame().height();
    const double m = leftMargin_;
    switch (titleLabel_->textAlignment()) {
    case ui::TextAlignment::Left: {
        // Measured as a single line in the label's current font, so a font change has to be
        // followed by a layout pass.
        const double text = ui::TextRendering::boundingSize(titleLabel_->text(),
                                                            ui::TextStyle{titleLabel_->font(), Qt::black,
                                                                          ui::TextAlignment::Left,
                                                                          ui::LineBreakMode::Clip, 1},
                                                            QSizeF())
                                .width();
        titleLabel_->setFrame(QRectF(m, 0, std::max(text, double(minTitleWidth_)), h));
        break;
    }
    case ui::TextAlignment::Right:
        // A right-aligned title has a fixed width of 125 and ignores the minimum width. Its colour
        // is set again on each pass, so a colour set by the caller does not last in this mode.
        titleLabel_->setTextColor(Qt::gray);
        titleLabel_->setFrame(QRectF(m, 0, 125, h));
        break;
    default:
        break;
    }
    // QRectF::right() is x plus width, without the one-off of the integer QRect, so the gap is
    // added to the true edge.
    const double right = titleLabel_->frame().right();
    if (column_ == 0)
        textField_->setFrame(QRectF(right + gap_, 0, w - right - gap_ - m, h));
    else
        textField_->setFrame(QRectF(column_ + gap_, 0, w - column_ - gap_ - m, h));
    mirrorWhenRightToLeft({titleLabel_.get(), textField_.get()});
}

// ---------------------------------------------------------------------------------- TextViewCell

TextViewCell::TextViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// Creates the view and puts it into the row on first use; later calls return the same one.
ui::TextView* TextViewCell::textView() {
    if (!textView_) {
        textView_ = std::make_shared<ui::TextView>();
        textView_->setBackgroundColor(Qt::transparent);
        contentView()->addSubview(textView_);
    }
    return textView_.get();
}

// Forwards focus to the text view, creating it if needed, so a screen can start editing by
// addressing the row.
bool TextViewCell::becomeFirstResponder() {
    return textView()->becomeFirstResponder();
}

// Gives the text view a height of whole lines, so that no line is cut at the bottom, and centres
// it in the row. With height 100 and line height 18, five lines fit and the view is 90 high.
void TextViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->frame().width();
    const double h = contentView()->frame().height();
    // The accessor call also makes sure that textView_ exists before the frame is set below.
    const double line = textView()->font().lineHeight();
    // A font without a line height would make the divisions below meaningless, so the view keeps
    // its present frame.
    if (line <= 0)
        return;
    double height = std::floor(h / line) * line;
    // The table may be the direct parent or sit further up, so the ancestors are searched when the
    // direct parent is something else.
    auto* table = dynamic_cast<ui::TableView*>(superview());
    if (!table)
        table = firstSuperviewOfKind<ui::TableView>();
    // In a grouped table 7 points have to stay free. At height 94 and line height 18, five lines
    // take 90, and 90 + 7 is over 94, so the height drops to four lines, 72. At height 100 the sum
    // is 97 and the five lines stay.
    if (table && table->style() == ui::TableViewStyle::Grouped && height + 7 > h)
        height = std::floor((height - 7) / line) * line;
    textView_->setFrame(CGRectHelper::centerRectInHeight(QRectF(2, 0, w - 4, height), h));
}

// --------------------------------------------------------------------------- SimpleTextFieldCell

SimpleTextFieldCell::SimpleTextFieldCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

// Creates the field together with the setup of the hidden label beside it. Layout depends on both,
// so they are prepared in one step.
ui::TextField* SimpleTextFieldCell::textField() {
    if (!textField_) {
        textField_ = std::make_shared<ui::TextField>();
        textField_->setFont(FontUtils::helveticaNeue14());
        textField_->setBackgroundColor(Qt::transparent);
        textField_->setTextColor(ColorUtils::AppFontColor());
        contentView()->addSubview(textField_);
        // The hidden text label keeps the platform's text position, which the field takes.
        textLabel()->setTextAlignment(textField_->textAlignment());
        textLabel()->setHidden(true);
        textLabel()->setText(QStringLiteral("place holder"));
    }
    return textField_.get();
}

bool SimpleTextFieldCell::becomeFirstResponder() {
    return textField()->becomeFirstResponder();
}

// Takes its x from the hidden text label, is 20 narrower than the content view and one line high,
// and is centred vertically. A content view 320 wide with the label at 15 gives a field from 15 to
// 315.
void SimpleTextFieldCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->frame().width();
    const double h = contentView()->frame().height();
    // Calling the accessor here creates the field if nobody has asked for it yet, which the direct
    // uses of textField_ below need.
    const double line = textField()->font().lineHeight();
    textField_->setFrame(
        CGRectHelper::centerRectInHeight(QRectF(textLabel()->frame().x(), 0, w - 20, line), h));
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*textField_);
        const QRectF f = textField_->frame();
        // Mirroring can leave the field too near the left edge. A field from 15 to 315 in a width
        // of 320 turns into 5 to 305; it is then moved to 20 and narrowed from 300 to 285, which
        // keeps its right edge at 305.
        if (f.x() < 20)
            textField_->setFrame(QRectF(20, f.y(), f.width() - (20 - f.x()), f.height()));
    }
}

// -------------------------------------------------------------------------------- CheckMarkCell

CheckMarkCell::CheckMarkCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The separator's inset of 16 matches the x at which layoutSubviews puts the check image.
    setSeparatorInset(ui::EdgeInsets{0, 16, 0, 0});
}

// The button is made once and its handler holds a bare pointer to this cell, so the button must
// not be kept in use after the cell is gone.
ui::Button* CheckMarkCell::infoButton() {
    if (!infoButton_)
        infoButton_ = ButtonUtils::informationButtonWithTarget([this] { onInfoButtonPressed(); });
    return infoButton_.get();
}

// Can be called again on a reused row: it sets the text, image, block and accessory anew and hides
// the check image. Call showSelected after it, not before, or the mark is lost.
void CheckMarkCell::configureCellWithName(const QString& name, std::function<void()> infoBlock) {
    textLabel()->setText(name);
    textLabel()->setTextColor(ColorUtils::textLabelColor());
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    textLabel()->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                             : ui::TextAlignment::Left);
    // A name the default text size shows whole shrinks rather than lose its end at a larger size.
    textLabel()->setAdjustsFontSizeToFitWidth(true);
    textLabel()->setMinimumScaleFactor(0.5);
    // The image is set even while hidden because layoutSubviews takes its width to place the name.
    // Names therefore line up in marked and unmarked rows.
    ImageViewUtils::setImageToCheckImage(*imageView());
    imageView()->setHidden(true);
    infoBlock_ = std::move(infoBlock);
    if (infoBlock_) {
        infoButton();
        setAccessoryView(infoButton_);
    } else {
        // Clears the accessory of a reused row that had a block before. The button object is kept
        // for a later configuration that needs it.
        setAccessoryView(nullptr);
    }
    setNeedsLayout();
}

void CheckMarkCell::onInfoButtonPressed() {
    // The block is copied before the call, so one that configures this cell again, and so replaces
    // infoBlock_, does not destroy itself while running.
    if (auto block = infoBlock_)
        block();
}

// No layout pass is needed, since the image's space is reserved whether it shows or not.
void CheckMarkCell::showSelected(bool selected) {
    imageView()->setHidden(!selected);
}

// Moves the image to 16 and the name to 8 points after it: an image 14 wide puts the name at 38.
// Widths and vertical positions stay as the base class set them.
void CheckMarkCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::ImageView* image = imageView();
    const QRectF imageFrame = image->frame();
    image->setFrame(QRectF(16, imageFrame.y(), imageFrame.width(), imageFrame.height()));
    const QRectF text = textLabel()->frame();
    textLabel()->setFrame(
        QRectF(image->image().size().width() + 16 + 8, text.y(), text.width(), text.height()));
    if (auto accessory = accessoryView()) {
        const QRectF a = accessory->frame();
        // The accessory ends 16 points before the cell's right edge. In a cell at x 0 with width
        // 320, a button 22 wide starts at 282.
        accessory->setFrame(
            QRectF(frame().x() + frame().width() - a.width() - 16, a.y(), a.width(), a.height()));
    }
    mirrorWhenRightToLeft({textLabel(), accessoryView().get(), image});
}

// ------------------------------------------------------------------------ ProgressIndicatorCell

ProgressIndicatorCell::ProgressIndicatorCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setSeparatorInset(ui::EdgeInsets{0, 16, 0, 0});
    // The spinner is created here because the show and layout methods use spinner_ without a null
    // check.
    indeterminateProgressView();
    contentView()->addSubview(spinner_);
}

IndeterminateProgressView* ProgressIndicatorCell::indeterminateProgressView() {
    if (!spinner_) {
        spinner_ = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
        spinner_->setAllowHighlighted(false);
        spinner_->setHidden(true);
    }
    return spinner_.get();
}

// Animation runs only while the spinner is visible. The text does not move, since its place
// depends on the spinner's frame and not on its visibility.
void ProgressIndicatorCell::showProgressIndicator(bool show) {
    spinner_->setHidden(!show);
    if (show)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
}

// Stretches the content view over the full cell and places spinner and text in it. In a cell 320
// by 44, a spinner of size 20 lies at 16, 12, and the text runs from 48 to 304. Both frames are
// rounded outward to whole points.
void ProgressIndicatorCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = frame().width();
    const double h = frame().height();
    contentView()->setFrame(QRectF(0, 0, w, h));
    const QSizeF s = spinner_->frame().size();
    spinner_->setFrame(QRectF(16, (h - s.height()) / 2, s.width(), s.height()).toAlignedRect());
    const double x = spinner_->frame().right() + 12;
    textLabel()->setFrame(QRectF(x, 0, w - x - 16, h).toAlignedRect());
    mirrorWhenRightToLeft({textLabel(), spinner_.get()});
}

// ----------------------------------------------------------------------------- SettingsPushCell

SettingsPushCell::SettingsPushCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

// The base class's frames are taken as already the right way round for the layout direction, so
// the two directions are handled apart and nothing is mirrored at the end. The style test comes
// first because the detail label is dereferenced without a null check.
void SettingsPushCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    if (style() != ui::TableViewCellStyle::Value1)
        return;
    ui::Label* detail = detailTextLabel();
    const QRectF d = detail->frame();
    if (detail->text().isEmpty() || d.width() >= 32)
        return;
    ui::Label* title = textLabel();
    const QRectF t = title->frame();
    if (!DeviceRTLSupport::layoutDirectionNeedRTL()) {
        // The detail grows to the left and keeps its right edge. From x 290 with width 10 it
        // becomes 268 to 300; a title that ended at 280 then loses 12 points and ends at 268.
        const QRectF widened(d.x() - (32 - d.width()), d.y(), 32, d.height());
        detail->setFrame(widened);
        if (widened.x() < t.right())
            title->setFrame(QRectF(t.x(), t.y(), t.width() - (t.right() - widened.x()), t.height()));
    } else {
        // Here the detail keeps its left edge and grows to the right. From 20 with width 10 it
        // reaches 52; a title from 40 to 304 then starts at 52 and is 12 narrower, so its right
        // edge stays.
        const QRectF widened(d.x(), d.y(), 32, d.height());
        detail->setFrame(widened);
        if (t.x() < widened.right()) {
            const double shift = widened.right() - t.x();
            title->setFrame(QRectF(widened.right(), t.y(), t.width() - shift, t.height()));
        }
    }
}

// Moves parts sideways without resizing them: an image 40 wide ends at 48, and the texts start at
// 58.
void MessageAttachmentInviteBaseCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const QRectF image = imageView()->frame();
    imageView()->setFrame(QRectF(8, image.y(), image.width(), image.height()));
    const QRectF text = textLabel()->frame();
    const double x = imageView()->frame().right() + 10;
    textLabel()->setFrame(QRectF(x, text.y(), text.width(), text.height()));
    // The default style has no detail label.
    if (ui::Label* detailLabel = detailTextLabel()) {
        const QRectF detail = detailLabel->frame();
        detailLabel->setFrame(QRectF(x, detail.y(), detail.width(), detail.height()));
    }
}

namespace TableViewCellStyleFactories {

namespace {
// The cell's style must be one with a detail label, since that label is used without a check. With
// detailFits false the detail is not set to shrink when it is too long.
void styleSettingsTexts(ui::TableViewCell& cell, const QString& text, const QString& detail,
                        const QColor& detailColor, bool detailFits) {
    cell.textLabel()->setText(text);
    cell.textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell.textLabel()->setTextColor(ColorUtils::AppTitleColor());
    cell.textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell.detailTextLabel()->setText(detail);
    cell.detailTextLabel()->setFont(FontUtils::helveticaNeueBody());
    cell.detailTextLabel()->setTextColor(detailColor);
    if (detailFits)
        cell.detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
}
} // namespace

std::shared_ptr<ui::TableViewCell> settingsPushCellWithText(const QString& text) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    return cell;
}

// Uses the value-1 style, the one for which SettingsPushCell widens a short detail.
std::shared_ptr<SettingsPushCell> settingsPushCellWithTextDetailText(const QString& text,
                                                                     const QString& detail) {
    auto cell = std::make_shared<SettingsPushCell>(ui::TableViewCellStyle::Value1);
    styleSettingsTexts(*cell, text, detail, ColorUtils::AppPrimaryActionColor(), true);
    return cell;
}

// The style must provide a detail label, so the default style cannot be passed here.
std::shared_ptr<SettingsPushCell> settingsCellWithTextDetailTextStyle(const QString& text,
                                                                      const QString& detail,
                                                                      ui::TableViewCellStyle style) {
    auto cell = std::make_shared<SettingsPushCell>(style);
    styleSettingsTexts(*cell, text, detail, Qt::darkGray, false);
    return cell;
}

std::shared_ptr<SettingsPushCell> settingsCellWithTextDetailText(const QString& text, const QString& detail) {
    return settingsCellWithTextDetailTextStyle(text, detail, ui::TableViewCellStyle::Value1);
}

// The widening in SettingsPushCell does not apply to this style, so the subtitle keeps the
// platform's frame.
std::shared_ptr<SettingsPushCell> subtitleSettingsCellWithTextSubtitleText(const QString& text,
                                                                           const QString& subtitle) {
    return settingsCellWithTextDetailTextStyle(text, subtitle, ui::TableViewCellStyle::Subtitle);
}

} // namespace TableViewCellStyleFactories
