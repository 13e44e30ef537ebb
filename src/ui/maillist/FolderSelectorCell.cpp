/*
 * Draws one reusable row of the folder list from values handed to it. A configure call rebuilds
 * the text, icon and accessory button, stores the tap callback and asks for a layout; the layout
 * pass then places the icon by indentation level and fits the texts between it and the accessory.
 * Since the same cell serves different folders in turn, each configure call must overwrite or
 * clear what the previous one left.
 */
#include "ui/maillist/FolderSelectorCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WeakAction.h"
#include "ui/maillist/MailListRules.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Must stay equal to the style FolderSelectorViewController::folderIconStyleForFolder returns for
// the Outbox, as the red count hangs on it.
constexpr int kOutboxIconStyle = 5;
constexpr auto kRightToLeftMark = u"\u200F";

} // namespace

FolderSelectorCell::FolderSelectorCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
    setBackgroundColor(Qt::white);
    setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
}

void FolderSelectorCell::configureWithFolderName(const QString& name, std::optional<qint64> count,
                                                 int folderIconStyle, int accessoryViewStyle,
                                                 std::function<void()> callback) {
    // The icon style goes to the text as well, because it picks the count's colour.
    configureTextLabel(name, count, folderIconStyle);
    // The clamp keeps a negative style from wrapping to a huge unsigned number.
    ImageViewUtils::setFolderImageForFolderStyle(*imageView(), unsigned(std::max(0, folderIconStyle)));
    configureAccessoryView(accessoryViewStyle);
    accessoryButtonTapCallback_ = std::move(callback);
    setNeedsLayout();
}

void FolderSelectorCell::configureTextLabel(const QString& name, std::optional<qint64> count,
                                            int folderIconStyle) {
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    ui::AttributedString text;
    if (!name.isEmpty()) {
        // The invisible mark makes a name that starts with Latin letters still run right to left,
        // with its count on the proper side.
        if (rtl)
            text.append(QString::fromUtf16(kRightToLeftMark));
        ui::TextAttributes attributes;
        attributes.font = FontUtils::helveticaNeueBody();
        attributes.foregroundColor = ColorUtils::textLabelColor();
        text.append(name, attributes);
    }
    // A count of 0 is drawn like any other; to show no number the caller has to pass nullopt.
    if (count) {
        if (rtl)
            text.append(QString::fromUtf16(kRightToLeftMark));
        ui::TextAttributes attributes;
        attributes.font = FontUtils::helveticaNeueBody2();
        attributes.foregroundColor =
            folderIconStyle == kOutboxIconStyle ? QColor(Qt::red) : ColorUtils::unreadCountColor();
        text.append(u"   "_s + MailListRules::localeDigits(QString::number(*count)), attributes);
    }
    textLabel()->setAttributedText(text);
    textLabel()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    detailTextLabel()->setFont(FontUtils::helveticaNeueCaption3());
}

void FolderSelectorCell::configureAccessoryView(int style) {
    auto tapped = ui::weakAction(this, &FolderSelectorCell::onAccessoryButtonTapped);
    std::shared_ptr<ui::Button> button;
    QString identifier;
    switch (style) {
    case AccessoryCheck:
        button = ButtonUtils::checkButtonWithTarget(tapped);
        identifier = u"kFolderAccessoryCheckButtonIdentifier"_s;
        break;
    case AccessoryCheckDisabled:
        button = ButtonUtils::checkDisabledButtonWithTarget(tapped);
        identifier = u"kFolderAccessoryCheckMarkDisabledButtonIdentifier"_s;
        break;
    case AccessoryUpArrow:
        button = ButtonUtils::smallUpArrowButtonWithTarget(tapped);
        identifier = u"kFolderAccessoryUpArrowButtonIdentifier"_s;
        break;
    case AccessoryDownArrow:
        button = ButtonUtils::smallDownArrowButtonWithTarget(tapped);
        identifier = u"kFolderAccessoryDownArrowButtonIdentifier"_s;
        break;
    // Clearing matters for reuse: a row without an accessory would otherwise keep the arrow or
    // tick of the folder drawn before.
    default:
        setAccessoryView(nullptr);
        return;
    }
    QRectF frame = button->frame();
    // The arrows' frames are enlarged to the minimum touch size; the ticks keep the frame they
    // were made with.
    if (style == AccessoryUpArrow || style == AccessoryDownArrow)
        UIGuidelines::adjustRectForTouchMinimums(frame);
    button->setFrame(frame);
    button->setAccessibilityIdentifier(identifier);
    setAccessoryView(button);
}

void FolderSelectorCell::onAccessoryButtonTapped() {
    // Rows such as search results are configured with an empty callback, and calling an empty
    // std::function would throw.
    if (accessoryButtonTapCallback_)
        accessoryButtonTapCallback_();
}

void FolderSelectorCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::ImageView* image = imageView();
    // Without an icon there is nothing to align to, so the base class's layout stands.
    if (image->image().isNull())
        return;
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    ui::Label* text = textLabel();
    ui::Label* detail = detailTextLabel();
    ui::View* accessory = accessoryView().get();
    std::vector<ui::View*> views{image, text, detail};
    if (accessory)
        views.push_back(accessory);
    // The positions below are worked out left to right. The views are turned to that direction
    // first and mirrored back at the end, so both loops must cover the same views.
    if (rtl)
        for (ui::View* view : views)
            ViewRTLSupport::makeLTR(*view);
    const double contentWidth = contentView()->bounds().width();
    // Deep folders stop moving right 96 points before the content's edge, which leaves room for
    // text. With a margin of 16 and a width of 320, level 2 puts the icon at 80, while level 7
    // would give 240 and is held at 224.
    QRectF imageFrame = image->frame();
    imageFrame.moveLeft(std::min(layoutMargin() + indentationLevel() * kIndentationWidth,
                                 contentWidth - 3 * kIndentationWidth));
    image->setFrame(imageFrame);
    if (auto* button = dynamic_cast<ui::Button*>(accessory))
        button->setContentEdgeInsets(ui::EdgeInsets{-20, -20, -20, -20});
    const double x = imageFrame.right() + 15;
    // The accessory sits beside the content view, in the row's coordinates.
    const double limit = accessory ? std::min(contentWidth, accessory->frame().x()) : contentWidth;
    QRectF textFrame = text->frame();
    // Keeps 5 points free before the limit. With x at 120 and a limit of 300 the text gets 175
    // points; the max stops a narrow row from giving a negative width.
    text->setFrame(QRectF(x, textFrame.y(), std::max(0.0, limit - 5 - x), textFrame.height()));
    if (!detail->text().isEmpty()) {
        // Read back after the title was placed, so the detail line takes the title's new left edge
        // and width.
        const QRectF t = text->frame();
        const double height = std::ceil(detail->font().lineHeight());
        detail->setFrame(QRectF(std::floor(t.x()), std::floor(t.bottom()), std::ceil(t.width()), height));
    }
    if (rtl)
        for (ui::View* view : views)
            ViewRTLSupport::makeRTL(*view);
}
