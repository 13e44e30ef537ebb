// An on/off switch (51 x 31 points). A tap flips it and sends ValueChanged; setOn does not. On, its
// track is filled with the on tint; off, with the off tint (a mid grey by default, so that an off
// switch shows on a white row as the toolkit's switches do), the white thumb at the left.
#pragma once

#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    explicit Switch(const QRectF& frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    QColor onTintColor() const { return onTint_; }
    void setOnTintColor(const QColor& color);
    QColor offTintColor() const { return offTint_; }
    void setOffTintColor(const QColor& color);
    QColor thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(const QColor& color);

    QSizeF sizeThatFits(const QSizeF& size) const override {
        return QSizeF(51, 31) + QSizeF(0 * size.width(), 0);
    }
    void drawRect(QPainter& painter, const QRectF& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor onTint_ = QColor(0x4C, 0xD9, 0x64);
    QColor offTint_ = QColor(0xCC, 0xCC, 0xCC);
    QColor thumbTint_ = Qt::white;
    bool on_ = false;
};

} // namespace ui
