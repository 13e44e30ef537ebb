/*
 * Shows the user passing or standing status in several forms: an overlay for busy, success and
 * failure, a strip with an optional details button, a banner that a tap removes, and a popup that
 * fades out. The overlay goes from busy to either success or failure, and both of these drop the
 * busy parts first. Subviews are placed by hand from measured text, so height calculations and
 * layout methods share the same margins and must change together. Work that finishes later holds
 * its view weakly, except in the popup, which stays alive until its fade ends.
 */
#include "ui/toolkit/StatusViews.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ViewAnimation.h"
#include "ui/toolkit/ViewUtils.h"

namespace {

// Zero lines means no limit, so long text wraps instead of being cut. With interaction off, the
// label takes no touches.
std::shared_ptr<ui::Label> overlayLabel(const ui::Font& font, const QColor& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(Qt::transparent);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// ------------------------------------------------------------------------------------ StatusView

StatusView::StatusView(const QRectF& frame)
    : ui::View(frame) {
    setBackgroundColor(ColorUtils::UIColorFromRGBAlphaValue(0x000000, 0.5));
    // The overlay follows its parent's size, for instance on rotation, and layoutSubviews then
    // places the parts anew.
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

// Creates the spinner without adding it to the view; showBusyWithProgressText does that. After
// dropBusyParts the next call makes a new one.
IndeterminateProgressView* StatusView::busyIndicator() {
    if (!busyIndicator_) {
        busyIndicator_ = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
        busyIndicator_->setUserInteractionEnabled(false);
    }
    return busyIndicator_.get();
}

ui::Label* StatusView::progressLabel() {
    if (!progressLabel_)
        progressLabel_ = overlayLabel(FontUtils::helveticaNeue16(), Qt::black);
    return progressLabel_.get();
}

ui::ImageView* StatusView::backgroundImageView() {
    if (!backgroundImageView_)
        backgroundImageView_ = std::make_shared<ui::ImageView>();
    return backgroundImageView_.get();
}

// Returns the present label, or a new one after a finished success message has cleared the old.
ui::Label* StatusView::makeMessageLabel() {
    if (!messageLabel_)
        messageLabel_ = overlayLabel(FontUtils::helveticaNeueLightFixed35(), Qt::black);
    return messageLabel_.get();
}

ui::Label* StatusView::makeSecondaryMessageLabel() {
    if (!secondaryMessageLabel_)
        secondaryMessageLabel_ =
            overlayLabel(FontUtils::helveticaNeueFixed16(), ColorUtils::appSecondaryTextColor());
    return secondaryMessageLabel_.get();
}

// Covers the screen with a blurred picture of itself and puts the spinner and text on top. A
// repeated call reuses the existing parts and takes a new picture.
void StatusView::showBusyWithProgressText(const QString& text) {
    ui::Image picture;
    // The picture is taken before this call adds its parts. Without a key window it stays a
    // default-constructed image.
    if (ui::Window* window = ui::Application::sharedApplication().keyWindow())
        picture = ViewUtils::snapShot(*window);
    ui::ImageView* background = backgroundImageView();
    // The order of the additions is the stacking order: picture at the bottom, then spinner, then
    // text.
    addSubview(backgroundImageView_);
    // The white layer at 0.8 lightens the blurred picture, so the black text stays readable on it.
    background->setImage(ImageUtils::applyBlurWithRadius(picture, 6, QColor::fromRgbF(1, 1, 1, 0.8), 1));
    background->setFrame(frame());
    busyIndicator();
    addSubview(busyIndicator_);
    progressLabel();
    addSubview(progressLabel_);
    progressLabel_->setText(text);
    progressLabel_->setFrame(frame());
    // The frames set above are provisional; the layout pass centres the spinner and the text.
    setNeedsLayout();
    busyIndicator_->startAnimating();
}

// Stops and forgets the spinner and its text, so that layoutSubviews no longer places them. The
// background picture stays, and a following success message appears over it. Calling this with
// nothing shown does nothing.
void StatusView::dropBusyParts() {
    if (busyIndicator_) {
        busyIndicator_->stopAnimating();
        busyIndicator_->removeFromSuperview();
        busyIndicator_.reset();
    }
    if (progressLabel_) {
        progressLabel_->removeFromSuperview();
        progressLabel_.reset();
    }
}

void StatusView::showSuccessMessage(const QString& message, std::function<void(bool)> completion) {
    showSuccessMessage(message, QString(), std::move(completion));
}

// Shows the image and both texts, then fades the whole overlay out and removes the parts. The view
// must be owned by a shared pointer, because the animation and the weak reference are taken from
// it.
void StatusView::showSuccessMessage(const QString& message, const QString& secondaryMessage,
                                    std::function<void(bool)> completion) {
    dropBusyParts();
    // An earlier message has faded the overlay to 0, so a reused one has to be made visible again.
    setAlpha(1);
    makeMessageLabel()->setText(message);
    makeSecondaryMessageLabel()->setText(secondaryMessage);
    imageView_ = ImageViewUtils::successImageView();
    addSubview(imageView_);
    addSubview(messageLabel_);
    addSubview(secondaryMessageLabel_);
    setNeedsLayout();
    // Layout is forced now, so the parts are at their final places before the animation starts.
    layoutIfNeeded();
    std::weak_ptr<StatusView> weak = std::static_pointer_cast<StatusView>(sharedView());
    ViewAnimation::animateAlpha(
        sharedView(), 0, 0.3, 3.0,
        [weak, completion = std::move(completion)](bool finished) {
            // The parts are cleared whether or not the fade ran to its end. The background picture
            // is not among them and stays for the overlay's next use.
            if (auto self = weak.lock()) {
                for (auto* part : {&self->imageView_}) {
                    if (*part)
                        (*part)->removeFromSuperview();
                    part->reset();
                }
                for (auto* part : {&self->messageLabel_, &self->secondaryMessageLabel_}) {
                    if (*part)
                        (*part)->removeFromSuperview();
                    part->reset();
                }
            }
            // This stands outside the check above, so the caller is told even when the view has
            // gone in the meantime.
            if (completion)
                completion(finished);
        },
        QEasingCurve::InQuad);
}

// Clears the busy parts and presents the alert. Without an alert just the overlay changes; without
// a view controller the alert is logged but not presented.
void StatusView::showFailureAlert(const std::shared_ptr<ui::AlertController>& alert,
                                  ui::ViewController* viewController) {
    dropBusyParts();
    setAlpha(0);
    ViewAnimation::animateAlpha(sharedView(), 1, 0);
    if (!alert)
        return;
    logUserAlert(alert->title(), alert->message());
    if (viewController)
        ViewControllerAlertController::presentAlertFromViewController(*viewController, alert);
}

// Handles whichever parts exist now, so it serves the busy and the message states alike. The
// centre comes from the frame, which is in the parent's coordinates, so the sums presume an
// overlay at its parent's origin.
void StatusView::layoutSubviews() {
    const QSizeF size = frame().size();
    const double w = size.width();
    const double h = size.height();
    const QPointF c = frame().center();
    if (busyIndicator_)
        busyIndicator_->setCenter(c);
    if (backgroundImageView_)
        backgroundImageView_->setFrame(bounds());
    if (progressLabel_) {
        progressLabel_->sizeToFit();
        // The label's centre, not its top, lies 10 points below the spinner: a spinner ending at
        // 250 puts the centre at 260. The spinner has been placed above, which this line relies
        // on.
        progressLabel_->setCenter(QPointF(c.x(), busyIndicator()->frame().bottom() + 10));
    }
    if (messageLabel_) {
        // The message is the anchor for the image and the second text. In an overlay 320 by 480 it
        // may be 240 wide; when 40 high it spans 220 to 260.
        const QSizeF message = LabelUtils::textSizeConstrainedToSize(*messageLabel_, QSizeF(w - 80, h));
        messageLabel_->setFrame(QRectF((w - message.width()) / 2, c.y() - message.height() / 2,
                                       message.width(), message.height()));
        if (imageView_) {
            const QSizeF image = imageView_->frame().size();
            // Leaves 18 points between image and message. With the message's top at 220, an image
            // 60 high has its centre at 172 and ends at 202.
            imageView_->setCenter(QPointF(c.x(), messageLabel_->frame().top() - image.height() / 2 - 18));
        }
        if (secondaryMessageLabel_) {
            const QSizeF secondary =
                LabelUtils::textSizeConstrainedToSize(*secondaryMessageLabel_, QSizeF(w - 80, h));
            // The second text starts 28 points below the message, at 288 when the message ends at
            // 260.
            secondaryMessageLabel_->setFrame(QRectF((w - secondary.width()) / 2,
                                                    messageLabel_->frame().bottom() + 28, secondary.width(),
                                                    secondary.height()));
        }
    }
}

// ----------------------------------------------------------------------------- StatusIndicatorView

StatusIndicatorView::StatusIndicatorView(const QString& message, const ui::Image& statusImage,
                                         DetailsCallback detailsButtonCallback) {
    // This first accessor call creates the label, so messageLabel_ is set when it is added below.
    messageLabel()->setNumberOfLines(0);
    messageLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    messageLabel()->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                                : ui::TextAlignment::Left);
    setBackgroundColor(ColorUtils::irmIndicatorViewBackgroundColor());
    // The accessors return plain pointers while addSubview needs the shared one, so the comma
    // expression creates the view and then yields the field.
    addSubview(statusImageView_ ? statusImageView_ : (statusImageView(), statusImageView_));
    addSubview(messageLabel_);
    addSubview(detailsButton_ ? detailsButton_ : (detailsButton(), detailsButton_));
    setMessageLabelText(message);
    setStatusImage(statusImage);
    // Passing an empty callback hides the details button, and its width then goes to the message.
    setDetailsButtonTapCallback(std::move(detailsButtonCallback));
}

ui::ImageView* StatusIndicatorView::statusImageView() {
    if (!statusImageView_)
        statusImageView_ = std::make_shared<ui::ImageView>();
    return statusImageView_.get();
}

DynamicTypeLabel* StatusIndicatorView::messageLabel() {
    if (!messageLabel_) {
        messageLabel_ = std::make_shared<DynamicTypeLabel>();
        messageLabel_->setText(QString());
        messageLabel_->setFont(FontUtils::helveticaNeueCaption1());
        messageLabel_->setTextColor(ColorUtils::irmIndicatorViewMessageTextColor());
        messageLabel_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    }
    return messageLabel_.get();
}

// The handler holds a bare pointer to this view, so the button must not be kept in use after the
// view is gone.
DynamicTypeButton* StatusIndicatorView::detailsButton() {
    if (!detailsButton_) {
        detailsButton_ = ButtonUtils::customButtonWithTitle<DynamicTypeButton>(
            fnd::localized(QStringLiteral("Details")), ColorUtils::irmIndicatorViewDetailsButtonTextColor(),
            FontUtils::helveticaNeueCaption3(), [this] { onDetailsButtonPressed(); });
        detailsButton_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption3));
        detailsButton_->setAccessibilityIdentifier(QStringLiteral("StatusIndicatorDetails"));
    }
    return detailsButton_.get();
}

// New text can need another height. This requests just the view's own layout, so the owner has to
// ask sizeThatFits again and set the frame.
void StatusIndicatorView::setMessageLabelText(const QString& text) {
    messageLabel()->setText(text);
    setNeedsLayout();
}

void StatusIndicatorView::setStatusImage(const ui::Image& image) {
    statusImageView()->setImage(image);
    // Sets the size to that of the image; layoutSubviews then just moves the centre.
    statusImageView_->setBounds(QRectF(QPointF(), image.size()));
    setNeedsLayout();
}

// The button's visibility follows the callback. A hidden button counts as zero wide in the width
// calculations, so the layout has to run again.
void StatusIndicatorView::setDetailsButtonTapCallback(DetailsCallback callback) {
    callback_ = std::move(callback);
    detailsButton()->setHidden(!callback_);
    setNeedsLayout();
}

void StatusIndicatorView::onDetailsButtonPressed() {
    // The copy keeps the callback alive while it runs, even if it sets another one.
    if (auto callback = callback_)
        callback(*detailsButton());
}

// The image's width plus the gap of 8 before the message, or 0 without an image. An image 20 wide
// takes 28.
double StatusIndicatorView::imageSpace() const {
    return statusImageView_ && !statusImageView_->image().isNull()
               ? statusImageView_->image().size().width() + 8
               : 0;
}

// The title is measured on a single line with the view's whole width as its limit. A hidden button
// takes no room, and callers then leave out its gap too.
double StatusIndicatorView::detailsWidthForWidth(double width) const {
    if (!detailsButton_ || detailsButton_->isHidden())
        return 0;
    return ButtonUtils::singleLineTitleSizeWithMaxWidth(*detailsButton_, width).width();
}

// Returns the width left for the message, not the button's. At 320, with an image 20 wide and a
// button of 50, it is 320 - 32 - 28 - 58 = 202. sizeThatFits and layoutSubviews do the same sum,
// so the three must stay in step.
double StatusIndicatorView::widthForDetailsForWidth(double width) {
    const double d = detailsWidthForWidth(width);
    return width - 32 - imageSpace() - (d != 0 ? d + 8 : 0);
}

// Keeps the given width and answers with the wrapped message's height plus 16, so text 30 high
// gives 46. The label width must equal the one in layoutSubviews, or the text wraps differently
// from what was measured.
QSizeF StatusIndicatorView::sizeThatFits(const QSizeF& size) const {
    const double d = detailsWidthForWidth(size.width());
    const double available = size.width() - 32 - imageSpace() - (d != 0 ? d + 8 : 0);
    const QSizeF text =
        LabelUtils::textSizeConstrainedToSize(*messageLabel_, QSizeF(available, size.height()));
    return {size.width(), text.height() + 16};
}

// Larger fonts change the button's width and the message's height, so layout follows, and the
// owner has to ask for the size again.
void StatusIndicatorView::scaleDynamicType() {
    detailsButton()->scaleDynamicType();
    messageLabel()->scaleDynamicType();
    setNeedsLayout();
}

// With width 320, an image 20 wide and a button of 50, the image spans 16 to 36, the message 44 to
// 246 and the button 254 to 304. Gaps are 8 and side margins 16.
void StatusIndicatorView::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    const double d = detailsWidthForWidth(w);
    const double detailsSpace = d != 0 ? d + 8 : 0;
    const double image = imageSpace();
    messageLabel_->setFrame(QRectF(image + 16, 0, w - image - detailsSpace - 32, h));
    detailsButton_->setFrame(QRectF(w - d - 16, 0, d, h));
    const double imageWidth = statusImageView_->image().size().width();
    statusImageView_->setCenter(QPointF(imageWidth / 2 + 16, h / 2));
    // Mirroring comes last, since the frames above are written for left to right.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*messageLabel_);
        ViewRTLSupport::makeRTL(*detailsButton_);
        ViewRTLSupport::makeRTL(*statusImageView_);
    }
}

// --------------------------------------------------------------------------------------- banner

InAppNotificationView::InAppNotificationView(const QString& notificationText) {
    // A tap anywhere on the banner does the same as the close button.
    ViewUtils::addTapGesture(*this, [this] { onDismissButtonPressed(); });
    dismissButton_ = ButtonUtils::buttonWithImageHighlightedImage(
        ui::Image::imageNamed(QStringLiteral("ico_s_close")),
        ui::Image::imageNamed(QStringLiteral("ico_s_close_press")), [this] { onDismissButtonPressed(); });
    dismissButton_->setAccessibilityIdentifier(QStringLiteral("InAppNotificationClose"));
    addSubview(dismissButton_);
    textLabel_ = LabelUtils::labelWithText(notificationText, FontUtils::helveticaNeueCaption1(), Qt::white);
    // The banner is as high as the wrapped text: the label wraps to show all of it.
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    addSubview(textLabel_);
    setAlpha(0.9);
    setBackgroundColor(ColorUtils::appListHeadline2Color());
    setUserInteractionEnabled(true);
    // Just the width follows the parent. The height stays as the viewer computed it for the width
    // at the time of showing.
    setAutoresizingMask(ui::AutoresizingFlexibleWidth);
}

// Removes the banner with a transition on its parent, as it is the parent's content that changes.
// Without a parent there is nothing to remove, so a repeated tap or an early dismiss does nothing.
void InAppNotificationView::onDismissButtonPressed() {
    ui::View* parent = superview();
    if (!parent)
        return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    ViewAnimation::transitionWithView(*parent, 0.3, [weak] {
        // The lock also keeps the banner alive through the removal, when the parent may give up
        // the last other reference.
        if (auto self = weak.lock())
            self->removeFromSuperview();
    });
}

// The label starts at 16 and ends 24 before the right edge, so a banner 320 wide has 280 for text.
// layoutSubviews uses the same 40, and the two must agree for the measured height to fit.
double InAppNotificationView::notificationTextLabelWidthForNotificationViewWidth(double width) {
    return width - 40;
}

// Measures with the label's own font and wrapping, with a floor of 32. Text 15 high gives 32, and
// text 45 high gives 45.
double InAppNotificationView::heightForNotificationText(const QString& text, double availableWidth) {
    const QSizeF size = StringUtils::textSizeConstrainedToSize(
        text, QSizeF(notificationTextLabelWidthForNotificationViewWidth(availableWidth), 0),
        ui::LineBreakMode::WordWrap, ui::TextAlignment::Left, FontUtils::helveticaNeueCaption1().qfont());
    return std::max(32.0, size.height());
}

void InAppNotificationView::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    const double buttonWidth = dismissButton_->frame().width();
    // Puts the button's right edge 16 from the banner's: at width 320, a button 12 wide is centred
    // at 298 and ends at 304.
    dismissButton_->setCenter(QPointF(w - (buttonWidth / 2 + 16), h / 2));
    textLabel_->setFrame(QRectF(16, 0, w - 40, h).toAlignedRect());
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*dismissButton_);
        ViewRTLSupport::makeRTL(*textLabel_);
    }
}

// The text is kept besides the view because the height can be worked out only once the
// controller's width is known. Viewers should come from here, as the other methods use
// contentView_ without a check.
std::shared_ptr<InAppNotificationViewer>
InAppNotificationViewer::notificationViewerForNotificationText(const QString& text) {
    auto viewer = std::make_shared<InAppNotificationViewer>();
    viewer->contentView_ = std::make_shared<InAppNotificationView>(text);
    viewer->text_ = text;
    return viewer;
}

void InAppNotificationViewer::showInViewController(ui::ViewController& controller) {
    ui::View* view = controller.view();
    const double width = view->frame().width();
    // The banner starts with no height and gets its full one inside the transition.
    contentView_->setFrame(QRectF(0, 0, width, 0));
    const double height = InAppNotificationView::heightForNotificationText(text_, width);
    // The block does not keep the viewer alive, so the caller has to hold it until the transition
    // has run the block; otherwise no banner is added. The controller's view is held as a plain
    // pointer and must last as long.
    std::weak_ptr<InAppNotificationViewer> weak = weak_from_this();
    ViewAnimation::transitionWithView(*view, 0.3, [weak, view, width, height] {
        if (auto self = weak.lock()) {
            self->contentView_->setFrame(QRectF(0, 0, width, height));
            view->addSubview(self->contentView_);
            view->bringSubviewToFront(self->contentView_.get());
        }
    });
}

// Takes the same path as a tap on the banner, so it also does nothing when the banner is not on
// screen.
void InAppNotificationViewer::dismiss() {
    contentView_->onDismissButtonPressed();
}

// --------------------------------------------------------------------------------------- popup

PopupMessage::PopupMessage() {
    messageLabel_ = std::make_shared<PaddedLabel>();
    messageLabel_->setPadding(ui::EdgeInsets{16, 16, 16, 16});
    // Leaves 32 points of the screen's width free: on a screen 320 wide the limit is 288. It is
    // read once, when the popup is made.
    messageLabel_->setPreferredMaxLayoutWidth(ui::Screen::mainScreen().bounds().width() - 32);
    messageLabel_->setTextColor(ColorUtils::popupTextColor());
    messageLabel_->setBackgroundColor(ColorUtils::popupBackgroundColor());
    messageLabel_->setFont(FontUtils::helveticaNeueCaption1());
    messageLabel_->setCornerRadius(3);
    messageLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
}

PaddedLabel* PopupMessage::messageLabel() const {
    return messageLabel_.get();
}

// The result may be dropped, since the running animation keeps the popup alive.
std::shared_ptr<PopupMessage> PopupMessage::showMessage(const QString& message, ui::View& view) {
    auto popup = std::make_shared<PopupMessage>();
    popup->showMessageInView(message, view);
    return popup;
}

// The popup must already be owned by a shared pointer, because shared_from_this fails otherwise.
// The text is set before the label is sized, and the label is sized before it is centred, as each
// step depends on the one before.
void PopupMessage::showMessageInView(const QString& message, ui::View& view) {
    messageLabel_->setText(message);
    LabelUtils::sizeToFitUsingPreferredMaxLayoutWidth(*messageLabel_);
    messageLabel_->setCenter(view.center());
    // An earlier fade leaves the label at 0, so showing the same popup again needs this reset.
    messageLabel_->setAlpha(1);
    view.addSubview(messageLabel_);
    // The strong reference in the callback keeps the popup until the label has been removed from
    // the view.
    auto self = shared_from_this();
    ViewAnimation::animateAlpha(messageLabel_, 0, 1.3, 0,
                                [self](bool) { self->messageLabel_->removeFromSuperview(); });
}
