// The application's own on/off switch: a bar tinted in the primary action colour when on and the
// disabled-action colour when off, and a knob at the on or off end (on at the left in right-to-left
// layout). Targets get the value-changed event only from the user: once per change of the value last
// reported, at the end of a touch (a tap toggles; a drag follows the finger from side to side).
// Code that sets the state (setOn, setOn with animation) never reports it, and the value it sets
// counts as reported. A disabled switch shows its bar at half opacity and ignores touches. Without the bar
// and knob artwork the switch draws a plain bar and knob of the standard size. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

class SwitchView : public ui::Control {
public:
    explicit SwitchView(const QRectF& frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on);
    void setOn(bool on, bool animated);
    bool notifyOnValue() const { return notifyOnValue_; }

    ui::ImageView* knob();
    ui::ImageView* backgroundBar();
    QString accessibilityValue() const { return accessibilityValue_; }

    void setEnabled(bool enabled) override;
    // The opacity of a disabled switch's bar.
    static constexpr double kDisabledAlpha = 0.5;

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setNotifyOnValue(bool value);
    void completeTracking();
    QPointF knobCenter(bool on) const;
    bool hasArtwork() const;

    std::shared_ptr<ui::ImageView> knob_;
    std::shared_ptr<ui::ImageView> bar_;
    QString accessibilityValue_;
    bool on_ = false;
    bool notifyOnValue_ = false;
    bool swipedToSet_ = false;
    bool tracking_ = false;
};
