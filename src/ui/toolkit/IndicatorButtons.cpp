/*
 * Adapts the platform button in four ways, mostly by letting the base class act first and then
 * correcting frames, state or visibility. In the busy button the animating flag feeds state(),
 * which picks title and image, and layout then puts the two in reversed order. The stacked button
 * measures its title and may shrink the font before it places title and image. The rotating button
 * runs animations that write one shared angle, which layout and drawing read. The ring button
 * derives its ring's visibility from two flags whenever a setter changes one of them.
 */
#include "ui/toolkit/IndicatorButtons.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kStackedGap = 4;
} // namespace

// ---------------------------------------------------------------- BusyIndicatorButton

BusyIndicatorButton::BusyIndicatorButton(const QRectF& frame)
    : DynamicTypeButton(ui::ButtonType::Custom, frame) {
    titleLabel()->setNumberOfLines(0);
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    ui::ImageView* spinner = imageView();
    spinner->setContentMode(ui::ContentMode::Center);
    spinner->setAnimationDuration(0.5);
    const std::vector<ui::Image> frames = ImageViewUtils::busyLoadingAnimationImages();
    spinner->setAnimationImages(frames);
    // front() on an empty vector is undefined, hence the test. Without frames no image is set
    // here, and layoutSubviews() hides the spinner while currentImage() is null.
    if (!frames.empty())
        setImage(frames.front(), ButtonUtils::kControlStateApplication);
    spinner->sizeToFit();
    spinner->setHidden(true);
    setTitle(fnd::localized(QStringLiteral("Loading Message")), ButtonUtils::kControlStateApplication);
}

unsigned BusyIndicatorButton::state() const {
    // A disabled idle button and a normal animating one both give the application state, so both
    // pick the title and image that the constructor registered for it.
    const unsigned own = DynamicTypeButton::state();
    return own != ui::ControlStateNormal || animating_ ? ButtonUtils::kControlStateApplication
                                                       : unsigned(ui::ControlStateNormal);
}

void BusyIndicatorButton::setAnimating(bool animating) {
    // The flag must change before stateDidChange(), because state() is computed from it; in the
    // other order the button would refresh for its old state.
    animating_ = animating;
    if (animating)
        imageView()->startAnimating();
    else
        imageView()->stopAnimating();
    stateDidChange();
    setNeedsLayout();
}

void BusyIndicatorButton::setContentEdgeInsets(const ui::EdgeInsets& insets) {
    originalInsets_ = insets;
    DynamicTypeButton::setContentEdgeInsets(insets);
}

void BusyIndicatorButton::layoutSubviews() {
    DynamicTypeButton::layoutSubviews();
    // As the platform does, the image view shows only while the state has an image.
    ui::ImageView* spinner = imageView();
    spinner->setHidden(currentImage().isNull());
    if (spinner->isHidden())
        return;
    ui::Label* title = titleLabel();
    const QRectF image = spinner->frame();
    // The title takes over the image's corner and the spinner starts at the title's right edge.
    // With a label at top 10 and height 30 and an image 20 high, the spinner's top is 10 - (20 -
    // 30) / 2 = 15, so both are centred at 25.
    const QRectF label(image.topLeft(), title->frame().size());
    title->setFrame(label);
    spinner->setFrame(QRectF(label.right(), label.top() - (image.height() - label.height()) / 2,
                             image.width(), image.height()));
}

QSizeF BusyIndicatorButton::sizeThatFits(const QSizeF& size) const {
    const ui::Image image = currentImage();
    const QSizeF imageSize = image.isNull() ? QSizeF() : image.size();
    // The title wraps in the width the image leaves: with 200 offered and an image 20 wide it is
    // measured at 180. Image width and insets are added afterwards.
    const QSizeF maxSize(image.isNull() ? size.width() : size.width() - imageSize.width(), size.height());
    const QString title = currentTitle();
    const QSizeF titleSize = title.isEmpty()
                                 ? QSizeF()
                                 : StringUIUtils::sizeForFontAndMaxSize(title, titleLabel()->font(), maxSize);
    const ui::EdgeInsets insets = contentEdgeInsets();
    return QSizeF(titleSize.width() + imageSize.width() + insets.left + insets.right,
                  std::max(titleSize.height(), imageSize.height()) + insets.top + insets.bottom);
}

void BusyIndicatorButton::scaleDynamicType() {
    DynamicTypeButton::scaleDynamicType();
    const QString body = QString::fromUtf16(DynamicTypeBody);
    const double base = FontDynamicType::defaultPointSizeForTypeCategory(body);
    // A default size of 0 or less gives factor 1 instead of a division by zero. With a default of
    // 16 and a current size of 20 the factor is 1.25, and a left inset of 8 becomes 10.
    const double f = base > 0 ? FontDynamicType::pointSizeForTypeCategory(body) / base : 1;
    // This must be the base setter: the class's own one would record the scaled insets as the
    // originals, and repeated scaling would then compound.
    DynamicTypeButton::setContentEdgeInsets(ui::EdgeInsets{originalInsets_.top * f, originalInsets_.left * f,
                                                           originalInsets_.bottom * f,
                                                           originalInsets_.right * f});
    setNeedsLayout();
}

// ---------------------------------------------------------------- StackedButton

StackedButton::StackedButton(const QRectF& frame)
    : DynamicTypeButton(ui::ButtonType::Custom, frame) {
    titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    titleLabel()->setNumberOfLines(0);
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
}

ui::TextStyle StackedButton::titleAttributes() const {
    ui::TextStyle style;
    style.font = titleLabel()->font();
    style.alignment = titleLabel()->textAlignment();
    style.lineBreakMode = titleLabel()->lineBreakMode();
    // Zero lifts the line limit, so the measured height covers the whole wrapped title.
    style.numberOfLines = 0;
    return style;
}

QSizeF StackedButton::measureTitle(const ui::TextStyle& style, double width) const {
    // The height is left unbounded so that a title too tall for its room reports its real height,
    // which the callers compare with that room.
    return ui::TextRendering::boundingSize(currentTitle(), style,
                                           QSizeF(width, std::numeric_limits<double>::max()));
}

QSizeF StackedButton::resizeTitleFontToFitSize(const QSizeF& size) {
    ui::TextStyle style = titleAttributes();
    const ui::Font start = style.font;
    double points = start.pointSize();
    QSizeF measured = measureTitle(style, size.width());
    // The font drops by at least one point even if the title already fits, so callers check first.
    // Only the height is tested; the width just sets the wrapping. If 16 points measure 56 high
    // and 15 points 48, a height of 50 stops the loop at 15. Reaching 0 points ends it in any
    // case.
    do {
        points = std::max(0.0, points - 1);
        style.font = start.fontWithSize(points);
        measured = measureTitle(style, size.width());
    } while (points > 0 && measured.height() > size.height());
    titleLabel()->setFont(style.font);
    return measured;
}

void StackedButton::layoutSubviews() {
    DynamicTypeButton::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    const double imageHeight = imageView()->frame().height();
    const double lineHeight = titleLabel()->font().lineHeight();
    QSizeF measured = measureTitle(titleAttributes(), w);
    const double room = std::max(0.0, h - imageHeight - kStackedGap);
    // Without room under the image the font is left alone, since shrinking for a height of 0 could
    // take it down to 0 points.
    if (room > 0 && measured.height() > room)
        measured = resizeTitleFontToFitSize(QSizeF(w, room));
    ui::Label* title = titleLabel();
    title->setFrame(QRectF(0, 0, measured.width(), measured.height() + 2));
    // Both centres come from centring image, gap and title as one block. With height 100, image 40
    // and a single line of 20, the title's centre is 72 and the image's 38: the image spans 18 to
    // 58 and the text 62 to 82, leaving the gap of 4 and equal margins of 18.
    title->setCenter(QPointF(w / 2, (h + imageHeight + kStackedGap) / 2));
    imageView()->setCenter(QPointF(w / 2, (h - lineHeight - kStackedGap) / 2));
}

// ---------------------------------------------------------------- RotatingButton

RotatingButton::RotatingButton(ui::ButtonType type, const QRectF& frame)
    : ui::Button(type, frame) {}

// Stopping an animation with an infinite loop count makes Qt emit finished, so the handler from
// rotationAnimation() runs during this call and still uses endless_ and finishing_.
RotatingButton::~RotatingButton() {
    // The animations are children of the widget; stop them before the button's members go.
    if (endless_)
        endless_->stop();
    for (const auto& animation : finishing_)
        if (animation)
            animation->stop();
}

double RotatingButton::presentationAngle() const {
    return angle_;
}

QVariantAnimation* RotatingButton::rotationAnimation() {
    // Read at single precision, as the shown angle is.
    const double from = static_cast<float>(angle_);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(kTwoPi);
    // The speed stays constant whatever the start: from a quarter turn, three quarters remain and
    // take 600 ms. The minimum of 1 ms avoids a zero duration when almost nothing is left.
    animation->setDuration(std::max(1, int(std::lround(800 * (kTwoPi - from) / kTwoPi))));
    QPointer<QVariantAnimation> guard(animation);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, guard](const QVariant& value) {
        // Only the most recently added running animation drives the angle shown.
        QVariantAnimation* driving = nullptr;
        // The last running entry wins, and finishing turns take precedence over the endless one.
        // After a quick off and on, the old turn thus completes before the endless animation
        // drives the angle, and the two don't fight over it.
        for (const auto& a : finishing_)
            if (a && a->state() == QAbstractAnimation::Running)
                driving = a;
        if (!driving && endless_ && endless_->state() == QAbstractAnimation::Running)
            driving = endless_;
        if (!driving || driving == guard.data())
            showAngle(value.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, guard] {
        std::erase_if(finishing_, [&](const QPointer<QVariantAnimation>& a) { return !a || a == guard; });
        if (guard)
            guard->deleteLater();
        // The angle is reset only when nothing else is left to turn the image; otherwise it would
        // jump upright in the middle of another animation.
        if (!endless_ && finishing_.empty())
            showAngle(0);
    });
    return animation;
}

void RotatingButton::setRotating(bool rotating) {
    if (rotating && !rotating_) {
        QVariantAnimation* animation = rotationAnimation();
        animation->setLoopCount(-1);
        endless_ = animation;
        animation->start();
    } else if (!rotating && rotating_) {
        if (endless_) {
            // Stop while endless_ is still set: finished is emitted here, and with endless_
            // already null and no finishing turns the handler would reset the angle to 0. The last
            // turn created below must start from the angle still shown.
            endless_->stop();
            endless_->deleteLater();
            endless_ = nullptr;
        }
        QVariantAnimation* last = rotationAnimation();
        last->setLoopCount(1);
        // The turn is listed before it starts, so that the value handler already finds it as the
        // driving animation.
        finishing_.emplace_back(last);
        last->start();
    }
    rotating_ = rotating;
}

int RotatingButton::runningAnimationCount() const {
    int count = endless_ ? 1 : 0;
    for (const auto& animation : finishing_)
        if (animation)
            ++count;
    return count;
}

void RotatingButton::showAngle(double radians) {
    // The end value of a full turn wraps to exactly 0, which layoutSubviews() and drawRect()
    // compare against to switch back to the ordinary image view.
    angle_ = std::fmod(radians, kTwoPi);
    setNeedsLayout();
    update();
}

void RotatingButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // While turning the button draws its image itself, turned about the image's centre.
    imageView()->setHidden(angle_ != 0);
}

void RotatingButton::drawRect(QPainter& painter, const QRectF& rect) {
    ui::Button::drawRect(painter, rect);
    if (angle_ == 0)
        return;
    const ui::Image image = currentImage();
    if (image.isNull())
        return;
    const QRectF target = imageView()->frame();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin moved to the image's centre, the rectangle drawn around (0, 0) turns in
    // place. The hidden image view still supplies the frame.
    painter.translate(target.center());
    painter.rotate(angle_ * 180 / std::numbers::pi);
    painter.drawImage(QRectF(-target.width() / 2, -target.height() / 2, target.width(), target.height()),
                      image.qimage());
    painter.restore();
}

// ---------------------------------------------------------------- ActionRingButton

ActionRingButton::ActionRingButton(ui::ButtonType type, const QRectF& frame)
    : ui::Button(type, frame) {
    // addSubview() takes shared ownership, so the raw pointer is turned back into a shared
    // pointer; ring_ keeps its own reference.
    addSubview(std::static_pointer_cast<ui::View>(actionRing()->shared_from_this()));
}

std::shared_ptr<ui::View> ActionRingButton::actionRingWithRadius(double radius) {
    auto ring = std::make_shared<ui::View>(QRectF(0, 0, 2 * radius, 2 * radius));
    ring->setBackgroundColor(Qt::transparent);
    ring->setBorder(1, ColorUtils::AppPrimaryActionColor());
    ring->setCornerRadius(radius);
    ring->setUserInteractionEnabled(false);
    ring->setHidden(true);
    return ring;
}

ui::View* ActionRingButton::actionRing() {
    // The ring is made on first use with radius 0 and gets its real size in setImage().
    if (!ring_)
        ring_ = actionRingWithRadius(0);
    return ring_.get();
}

void ActionRingButton::setImage(const ui::Image& image, unsigned state) {
    ui::Button::setImage(image, state);
    ui::View* ring = actionRing();
    // With the 1-point border this is 2, so a 40 by 40 image gets a ring frame of (-2, -2, 44, 44)
    // with corner radius 20. The ring follows the image set last, for whichever state.
    const double grow = ring->borderWidth() + 1;
    const QSizeF size = image.size();
    ring->setFrame(QRectF(-grow, -grow, size.width() + 2 * grow, size.height() + 2 * grow));
    ring->setCornerRadius(size.width() / 2);
}

void ActionRingButton::setActionRingHidden(bool hidden) {
    ringHidden_ = hidden;
    updateRing();
}

void ActionRingButton::setUserInteractionEnabled(bool enabled) {
    // The base must store the flag first, because updateRing() reads it back through
    // isUserInteractionEnabled().
    ui::Button::setUserInteractionEnabled(enabled);
    updateRing();
}

void ActionRingButton::updateRing() {
    // The wish in ringHidden_ survives while touches are off, so enabling them again restores the
    // ring unless it was hidden explicitly.
    actionRing()->setHidden(ringHidden_ || !isUserInteractionEnabled());
}
