// A spinner: twelve spokes turning while animating; hidden while stopped unless told otherwise.
#pragma once

#include "platform/ui/View.h"

#include <QtCore/QTimer>

namespace ui {

// Fixes the size (37 points square for WhiteLarge, 20 for the others) and the starting colour,
// gray for Gray and white otherwise.
enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    // Starts hidden and stopped; startAnimating makes it visible.
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle style);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    // Depends on the style alone; the size offered is ignored.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    QTimer timer_;
    QColor color_;
    ActivityIndicatorViewStyle style_;
    // Current step, 0 to 11; kept across stops.
    int phase_ = 0;
    bool animating_ = false;
    // While false, stopping leaves the spokes visible but still.
    bool hidesWhenStopped_ = true;
};

} // namespace ui
