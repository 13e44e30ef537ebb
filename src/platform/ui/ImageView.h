// An image view: shows an image (or its highlighted image) placed by the content mode; template
// images are drawn in the tint colour. With animation images set, startAnimating cycles through
// them, each shown for animationDuration / count seconds, without end.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <QtCore/QTimer>

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(const Image& image = {});
    explicit ImageView(const QRectF& frame);

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    const Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const Image& image);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void setAnimationImages(const std::vector<Image>& images) { animationImages_ = images; }
    const std::vector<Image>& animationImages() const { return animationImages_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }
    // The image shown now (the current animation frame while animating).
    Image displayedImage() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    Image image_;
    Image highlightedImage_;
    std::vector<Image> animationImages_;
    QTimer timer_;
    double animationDuration_ = 0;
    size_t frame_ = 0;
    bool highlighted_ = false;
};

// The rectangle an image of `size` takes in `bounds` under the content mode.
QRectF rectForContentMode(ContentMode mode, const QSizeF& size, const QRectF& bounds);

} // namespace ui
