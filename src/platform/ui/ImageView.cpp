/*
 * Paints a still, highlighted or animated picture inside a view. Image changes and timer ticks
 * just store state and ask for a repaint; drawRect then gets the current picture from
 * displayedImage and its place from rectForContentMode. The running timer doubles as the animating
 * flag, so while it runs with frames to show, they hide the other images.
 */
#include "platform/ui/ImageView.h"

#include <QtGui/QPainter>

namespace ui {

ImageView::ImageView(const Image& image)
    : View(QRectF(QPointF(), image.size()))
    , image_(image) {
    setUserInteractionEnabled(false);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // The list can be emptied while the timer runs, and the modulo below would then divide by
        // zero.
        if (animationImages_.empty())
            return;
        frame_ = (frame_ + 1) % animationImages_.size();
        update();
    });
}

ImageView::ImageView(const QRectF& frame)
    : ImageView(Image()) {
    // Replaces the frame the delegated constructor derived from a null image.
    setFrame(frame);
}

void ImageView::setImage(const Image& image) {
    image_ = image;
    update();
}

void ImageView::setHighlightedImage(const Image& image) {
    highlightedImage_ = image;
    update();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void ImageView::startAnimating() {
    if (animationImages_.empty())
        return;
    // Without a set duration, frames run at about 30 per second: 15 images give 0.5 s, so 33 ms
    // each. The floor of 1 ms avoids a zero interval, which would fire on every event loop pass.
    const double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    timer_.start(std::max(1, int(duration * 1000 / double(animationImages_.size()))));
}

void ImageView::stopAnimating() {
    timer_.stop();
    frame_ = 0;
    update();
}

Image ImageView::displayedImage() const {
    if (timer_.isActive() && !animationImages_.empty())
        return animationImages_[frame_ % animationImages_.size()];
    if (highlighted_ && !highlightedImage_.isNull())
        return highlightedImage_;
    return image_;
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const {
    return image_.size();
}

QRectF rectForContentMode(ContentMode mode, const QSizeF& size, const QRectF& bounds) {
    if (size.isEmpty())
        return {};
    QRectF r(QPointF(), size);
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const double sx = bounds.width() / size.width(), sy = bounds.height() / size.height();
        // A 100x50 image in 200x200 bounds has factors 2 and 4: fit gives 200x100, fill gives
        // 400x200, overflowing both sides equally.
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        r.setSize(size * s);
        r.moveCenter(bounds.center());
        return r;
    }
    case ContentMode::Center:
        r.moveCenter(bounds.center());
        return r;
    case ContentMode::Top:
        // Centring first settles the horizontal place; moveTop then changes only the vertical one.
        r.moveCenter(bounds.center());
        r.moveTop(bounds.top());
        return r;
    case ContentMode::Bottom:
        r.moveCenter(bounds.center());
        r.moveBottom(bounds.bottom());
        return r;
    case ContentMode::Left:
        r.moveCenter(bounds.center());
        r.moveLeft(bounds.left());
        return r;
    case ContentMode::Right:
        r.moveCenter(bounds.center());
        r.moveRight(bounds.right());
        return r;
    case ContentMode::TopLeft:
        r.moveTopLeft(bounds.topLeft());
        return r;
    case ContentMode::TopRight:
        r.moveTopRight(bounds.topRight());
        return r;
    case ContentMode::BottomLeft:
        r.moveBottomLeft(bounds.bottomLeft());
        return r;
    case ContentMode::BottomRight:
        r.moveBottomRight(bounds.bottomRight());
        return r;
    }
    return bounds;
}

void ImageView::drawRect(QPainter& painter, const QRectF& rect) {
    Image image = displayedImage();
    if (image.isNull())
        return;
    if (image.renderingMode() == ImageRenderingMode::AlwaysTemplate)
        image = image.tinted(tintColor());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is in points, so the image's pixels are scaled into it.
    painter.drawImage(rectForContentMode(contentMode(), image.size(), rect), image.qimage());
}

} // namespace ui
