/*
 * Provides small status views: an animated spinner, a progress ring and thin dividing lines. The
 * spinner picks a set of images by style. For the ring, setProgress() moves strokeEnd_, at once or
 * through an animation, and drawRect() paints what strokeEnd_ holds, so the ring shown can lag
 * behind progress_. Both kinds of line take their thickness from the screen scale, so that it
 * comes to whole device pixels, and their frame from the view they join, either on joining or just
 * before.
 */
#include "ui/toolkit/ProgressViews.h"

#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageViewUtils.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <numbers>

// ---------------------------------------------------------------------------------------- spinner

IndeterminateProgressView::IndeterminateProgressView(unsigned style)
    : IndeterminateProgressView(QRectF(0, 0, 28, 28), style) {}

IndeterminateProgressView::IndeterminateProgressView(const QRectF& frame, unsigned style)
    : ui::ImageView(frame) {
    initializeWithStyle(style);
}

void IndeterminateProgressView::initializeWithStyle(unsigned style) {
    std::vector<ui::Image> frames;
    // A style value that is neither Normal nor Small gets the white images.
    if (style == IndeterminateProgressViewStyleNormal)
        frames = ImageViewUtils::busyLoadingAnimationImages();
    else if (style == IndeterminateProgressViewStyleSmall)
        frames = ImageViewUtils::busySmallLoadingAnimationImages();
    else
        frames = ImageViewUtils::busyWhiteLoadingAnimationImages();
    setAnimationImages(frames);
    setAnimationDuration(0.5);
    allowHighlighted_ = true;
}

void IndeterminateProgressView::setHighlighted(bool highlighted) {
    // With allowHighlighted_ off the view stays unhighlighted whatever is asked;
    // initializeWithStyle() turns it on again.
    ui::ImageView::setHighlighted(allowHighlighted_ && highlighted);
}

// ------------------------------------------------------------------------------------------- ring

CircularProgressView::CircularProgressView(const QRectF& frame)
    : ui::Control(frame) {
    setContentMode(ui::ContentMode::Redraw);
    setBackgroundColor(Qt::transparent);
    stopImage_ = ImageViewUtils::stopDownloadImageView();
    addSubview(stopImage_);
    bringSubviewToFront(stopImage_.get());
}

void CircularProgressView::setProgress(float progress) {
    // A running animation is stopped first; otherwise two of them would write strokeEnd_ in turns.
    if (animation_)
        animation_->stop();
    if (progress > 0) {
        // A new animation starts from what is on screen, not from the last target. If a run from
        // 0.2 to 0.6 is cut off at 0.4 by a call with 0.8, the next one goes from 0.4 to 0.8.
        // progress_ must still hold the former value here, so it is assigned at the end.
        const double from = progress_ == 0 ? 0.0 : strokeEnd_;
        if (animationDuration_ > 0) {
            auto* animation = new QVariantAnimation(this);
            animation->setStartValue(from);
            animation->setEndValue(double(progress));
            animation->setDuration(int(animationDuration_ * 1000));
            // With this view as parent and as context object, the animation and the connection
            // both end with it, so the lambda does not run on a destroyed view.
            QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                             [this](const QVariant& value) {
                                 strokeEnd_ = value.toDouble();
                                 update();
                             });
            animation_ = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            strokeEnd_ = progress;
        }
    } else {
        // Zero or less empties the ring at once, without animation.
        strokeEnd_ = 0;
    }
    progress_ = progress;
    update();
}

void CircularProgressView::layoutSubviews() {
    // The image keeps its own size: one of 10 by 10 in bounds of 40 by 40 is put at (15, 15).
    const QSizeF size = stopImage_->image().size();
    stopImage_->setFrame(QRectF(bounds().center() - QPointF(size.width() / 2, size.height() / 2), size));
}

void CircularProgressView::drawRect(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPen track(ColorUtils::attachmentCellDownloadingEllipsisColor(), 2);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect.adjusted(4, 4, -4, -4));
    if (strokeEnd_ <= 0)
        return;
    // A clockwise arc from the top, radius half the width less 4.
    const double radius = bounds().width() / 2 - 4;
    const QPointF c = bounds().center();
    QPainterPath ring;
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // Without arcMoveTo() the path would begin at (0, 0) and arcTo() would join that point to the
    // arc with a line. Qt counts angles counter-clockwise from three o'clock, so 90 is the top and
    // a negative sweep runs clockwise: 0.25 sweeps -90 and ends at three o'clock. Values above 1
    // stop at a full circle.
    ring.arcMoveTo(box, 90);
    ring.arcTo(box, 90, -360 * std::min(1.0, strokeEnd_));
    painter.setPen(QPen(ColorUtils::attachmentCellDownloadingStrokeColor(), 2));
    painter.drawPath(ring);
}

// --------------------------------------------------------------------------------- embossed line

EmbossedLine::EmbossedLine(const QRectF& frame)
    : ui::View(frame) {
    setBackgroundColor(ColorUtils::embossedLineColor());
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
}

std::shared_ptr<EmbossedLine> EmbossedLine::addEmbossedLineToView(ui::View& view, unsigned alignment,
                                                                  bool singleLine) {
    auto line = std::make_shared<EmbossedLine>();
    // Both settings go in before addSubview(), because didMoveToSuperview() reads them to work out
    // the frame, and setAlignment() alone does not move the line.
    line->setAlignment(alignment);
    line->setSingleLine(singleLine);
    view.addSubview(line);
    return line;
}

bool EmbossedLine::embossedLinePresentInView(const ui::View& view) {
    return view.firstSubviewOfKind<EmbossedLine>() != nullptr;
}

void EmbossedLine::setAlignment(unsigned alignment) {
    alignment_ = alignment;
    // The flexible top margin lets a bottom line follow the lower edge when the parent changes
    // height; other alignments stay at the top.
    setAutoresizingMask(alignment == EmbossedLineAlignmentBottom
                            ? ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin
                            : unsigned(ui::AutoresizingFlexibleWidth));
}

void EmbossedLine::didMoveToSuperview() {
    ui::View* parent = superview();
    if (!parent)
        return;
    const double scale = ui::Screen::mainScreen().scale();
    // One or two device pixels: at scale 2 a single line is 0.5 high and a double one 1, so at the
    // bottom of a parent 100 high they start at 99.5 and 99.
    const double h = (singleLine_ ? 1.0 : 2.0) / scale;
    const QSizeF size = parent->frame().size();
    setFrame(alignment_ == EmbossedLineAlignmentBottom ? QRectF(0, size.height() - h, size.width(), h)
                                                       : QRectF(0, 0, size.width(), h));
}

void EmbossedLine::drawRect(QPainter& painter, const QRectF& rect) {
    if (singleLine_) {
        painter.fillRect(rect, ColorUtils::embossedLineColor());
        return;
    }
    if (alignment_ != EmbossedLineAlignmentBottom)
        return;
    const QRectF first = QRectF(rect.x(), 0, rect.width(), 1).intersected(rect);
    const QRectF second = QRectF(rect.x(), 1, rect.width(), 1).intersected(rect);
    if (!first.isEmpty())
        painter.fillRect(first, ColorUtils::embossedLineColor());
    if (!second.isEmpty())
        painter.fillRect(second, Qt::white);
}

// ---------------------------------------------------------------------------------- separator line

SeparatorLineView::SeparatorLineView(const QRectF& frame)
    : ui::View(frame) {
    setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    setBackgroundColor(ColorUtils::AppDisabledActionColor());
    foreground_ = ColorUtils::AppDisabledActionColor();
}

void SeparatorLineView::setForegroundColor(const QColor& color) {
    foreground_ = color;
    update();
}

void SeparatorLineView::setDotted(bool dotted) {
    dotted_ = dotted;
    update();
}

namespace {
double separatorHeight() {
    return 1.0 / ui::Screen::mainScreen().scale();
}
constexpr unsigned kWidthAndTop = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin;
} // namespace

void SeparatorLineView::addToTopOfView(ui::View& view) {
    // The frame is computed once, from the size the view has now; later changes reach the line
    // through the autoresizing mask, so the view should have its size before the call. The other
    // placing methods work the same way.
    setFrame(QRectF(0, 0, view.frame().width(), separatorHeight()));
    setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    view.addSubview(sharedView());
}

void SeparatorLineView::addToBottomOfView(ui::View& view) {
    const double h = separatorHeight();
    setFrame(QRectF(0, view.frame().height() - h, view.frame().width(), h));
    setAutoresizingMask(kWidthAndTop);
    view.addSubview(sharedView());
}

void SeparatorLineView::addToOutsideTopOfView(ui::View& view) {
    const double h = separatorHeight();
    // The negative y puts the line just above the view, outside its bounds, so a view that clips
    // its children would hide it.
    setFrame(QRectF(0, -h, view.frame().width(), h));
    setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    view.addSubview(sharedView());
}

void SeparatorLineView::addToOutsideBottomOfView(ui::View& view) {
    setFrame(QRectF(0, view.frame().height(), view.frame().width(), separatorHeight()));
    setAutoresizingMask(kWidthAndTop);
    view.addSubview(sharedView());
}

void SeparatorLineView::addToBottomOfViewWithInsets(ui::View& view, const ui::EdgeInsets& insets) {
    const double h = separatorHeight();
    // A view 320 wide with a left inset of 15 and a right one of 5 gives x 15 and width 300.
    setFrame(
        QRectF(insets.left, view.frame().height() - h, view.frame().width() - insets.left - insets.right, h));
    setAutoresizingMask(kWidthAndTop);
    view.addSubview(sharedView());
}

namespace {
std::shared_ptr<SeparatorLineView> newSeparator(const QColor& color) {
    auto line = std::make_shared<SeparatorLineView>();
    // An invalid colour, such as a default QColor, keeps the colour set by the constructor.
    if (color.isValid())
        line->setBackgroundColor(color);
    return line;
}
} // namespace

void SeparatorLineView::addSeparatorToTopOfView(ui::View& view, const QColor& color) {
    newSeparator(color)->addToTopOfView(view);
}
void SeparatorLineView::addSeparatorToBottomOfView(ui::View& view, const QColor& color) {
    newSeparator(color)->addToBottomOfView(view);
}
void SeparatorLineView::addSeparatorToTopAndBottomOfView(ui::View& view, const QColor& color) {
    // Two objects are needed, since a line has a single frame and the second placing would
    // overwrite the first.
    newSeparator(color)->addToTopOfView(view);
    newSeparator(color)->addToBottomOfView(view);
}
void SeparatorLineView::addSeparatorToOutsideTopOfView(ui::View& view, const QColor& color) {
    newSeparator(color)->addToOutsideTopOfView(view);
}
void SeparatorLineView::addSeparatorToOutsideBottomOfView(ui::View& view, const QColor& color) {
    newSeparator(color)->addToOutsideBottomOfView(view);
}
void SeparatorLineView::addSeparatorToOutsideTopAndBottomOfView(ui::View& view, const QColor& color) {
    newSeparator(color)->addToOutsideTopOfView(view);
    newSeparator(color)->addToOutsideBottomOfView(view);
}
void SeparatorLineView::addToBottomOfViewColorWithInsets(ui::View& view, const QColor& color,
                                                         const ui::EdgeInsets& insets) {
    newSeparator(color)->addToBottomOfViewWithInsets(view, insets);
}

void SeparatorLineView::drawRect(QPainter& painter, const QRectF& rect) {
    // The pen is as thick as the rectangle is high and runs along its middle, so the stroke fills
    // the height.
    QPen pen(foreground_, rect.height());
    if (dotted_) {
        const double scale = ui::Screen::mainScreen().scale();
        // Dash lengths in units of the pen width, as Qt counts them.
        const double unit = rect.height() > 0 ? rect.height() : 1;
        // At scale 2 and height 0.5 the pattern is 4 pen widths on and 4 off, which makes 2 units
        // each. The fallback unit of 1 avoids dividing by a zero height.
        pen.setDashPattern({scale / unit, scale / unit});
    }
    // Qt's default square cap would lengthen the dashes by half a pen width at both ends and eat
    // into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const double y = rect.y() + rect.height() / 2;
    painter.drawLine(QPointF(rect.x(), y), QPointF(rect.width(), y));
}
