/*
 * Builds a status placeholder from a disposition, then measures, places and lays it out. The
 * constructor settles the picture and the two texts; measuring and layout work from those parts
 * afterwards. centerInView sizes the frame with sizeThatFits, and layoutSubviews stacks the parts
 * inside that frame. The gaps of 10 and 16 points appear in both sums, so they must be changed
 * together or the explanation gets the wrong height.
 */
#include "ui/documentpreview/DocumentOverlayStatusView.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/StringUtils+Measurement.h"

#include <cmath>

namespace {

QString overlayText(const char16_t* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(key), QString());
}

// Rounds outwards, so the result still covers the whole rectangle: 10.5 to 30.5 becomes 10 to 31,
// a width of 21 rather than 20.
QRectF integral(const QRectF& rect) {
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

} // namespace

DocumentOverlayStatusView::DocumentOverlayStatusView(const QRectF& frame, unsigned disposition)
    : ui::View(frame)
    , disposition_(disposition) {
    switch (disposition) {
    case DocumentOverlayUnsupportedFile:
        image_ = ImageViewUtils::unsupportedFileTypeImageView();
        primaryText_ = overlayText(u"Can't Open File");
        secondaryText_ = overlayText(u"Tap Share to open with another app.");
        break;
    case DocumentOverlayCannotOpenFile:
        image_ = ImageViewUtils::unsupportedFileTypeImageView();
        primaryText_ = overlayText(u"Can't Open File");
        break;
    case DocumentOverlayNoFileSelected:
        image_ = ImageViewUtils::noFileSelectedImageView();
        primaryText_ = overlayText(u"Tap any file");
        break;
    case DocumentOverlayNoMessageSelected:
        image_ = ImageViewUtils::noMessageSelectedImageView();
        primaryText_ = overlayText(u"Tap any message");
        break;
    default:
        // An unknown disposition still gets an image view, because sizeThatFits and layoutSubviews
        // use image_ without a null check.
        image_ = std::make_shared<ui::ImageView>();
        break;
    }
    primaryLabel_ = std::make_shared<DynamicTypeLabel>();
    primaryLabel_->setTextAlignment(ui::TextAlignment::Center);
    primaryLabel_->setTextColor(ColorUtils::AppTitleColor());
    primaryLabel_->setFont(FontUtils::helveticaNeueMediumHeadline3());
    primaryLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline3));
    primaryLabel_->setNumberOfLines(1);
    primaryLabel_->setText(primaryText_);
    secondaryLabel_ = std::make_shared<DynamicTypeLabel>();
    secondaryLabel_->setTextAlignment(ui::TextAlignment::Center);
    secondaryLabel_->setTextColor(ColorUtils::AppTitleColor());
    secondaryLabel_->setFont(FontUtils::helveticaNeueBody2());
    secondaryLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeBody2));
    secondaryLabel_->setNumberOfLines(0);
    secondaryLabel_->setText(secondaryText_);
    addSubview(image_);
    addSubview(primaryLabel_);
    addSubview(secondaryLabel_);
}

QSizeF DocumentOverlayStatusView::sizeThatFits(const QSizeF& size) const {
    const QSizeF picture = image_->image().size();
    const QSizeF headline = primaryLabel_->sizeThatFits(size);
    QSizeF explanation = secondaryLabel_->sizeThatFits(size);
    // In a box 320 wide the limit is 304: an explanation measured at 400 is measured again at 304,
    // so its extra lines count in the height.
    if (explanation.width() > size.width() - 16) {
        explanation = StringUtils::textSizeConstrainedToSize(
            secondaryText_, QSizeF(size.width() - 16, 0), ui::LineBreakMode::WordWrap,
            ui::TextAlignment::Center, secondaryLabel_->font().qfont());
    }
    const double width = std::max({picture.width(), headline.width(), explanation.width()});
    // With a picture of 100, a headline of 20 and an explanation of 30 this gives 176. The 16 is
    // the gap above the explanation and is counted even when there is none.
    const double height = picture.height() + 10 + headline.height() + explanation.height() + 16;
    return QSizeF(width, height);
}

// Can be called again after a size or font change, as it measures afresh each time. A fit of 200
// by 176 in a 300 by 500 parent lands at x 50, y 142. The view must be owned by a shared_ptr, or
// shared_from_this fails.
void DocumentOverlayStatusView::centerInView(ui::View& parent) {
    const QSizeF box = parent.frame().size();
    const QSizeF fit = sizeThatFits(box);
    setFrame(QRectF((box.width() - fit.width()) / 2, (box.height() - fit.height()) / 2 - 20, fit.width(),
                    fit.height()));
    setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                        ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    parent.addSubview(shared_from_this());
}

// Changes the fonts but not the frame; the owner calls centerInView afterwards to fit the new text
// size.
void DocumentOverlayStatusView::scaleDynamicType() {
    primaryLabel_->scaleDynamicType();
    secondaryLabel_->scaleDynamicType();
    setNeedsLayout();
}

void DocumentOverlayStatusView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    const QSizeF picture = image_->image().size();
    image_->setFrame(integral(QRectF((w - picture.width()) / 2, 0, picture.width(), picture.height())));
    const QRectF headline =
        integral(QRectF(0, image_->frame().bottom() + 10, w, primaryLabel_->font().lineHeight()));
    primaryLabel_->setFrame(headline);
    const double y = headline.bottom() + 16;
    // The explanation takes what is left: with a height of 176, a picture of 100 and a line height
    // of 20, y is 146 and 30 remain. A frame too short for the parts above gives zero, not a
    // negative height.
    secondaryLabel_->setFrame(integral(QRectF(0, y, w, std::ceil(std::max(0.0, h - y)))));
}
