// Buttons for cases the icon factories do not cover.
//
// - BusyIndicatorButton: a text button that shows "Loading Message" with a spinner while its work
//   runs, and also while it is pressed or disabled (its state() is then the application state, by
//   which the title and image are picked); its content insets follow the Body type size.
// - StackedButton: an icon with its title underneath, 4 points apart; the title font shrinks one
//   point at a time until the title fits the room under the image.
// - RotatingButton: spins endlessly while something is in progress and, when stopped, finishes the
//   turn it is in and stops upright.
// - ActionRingButton: an image button with a thin round ring in the primary action colour that marks
//   it as tappable; the ring never shows while the button takes no touches.
//
// Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtCore/QPointer>
#include <memory>
#include <vector>

class QVariantAnimation;

class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void startAnimating() = 0;
    virtual void stopAnimating() = 0;
};

class BusyIndicatorButton : public DynamicTypeButton, public BusyIndicator {
public:
    explicit BusyIndicatorButton(const QRectF& frame = {});

    // The application state (0x10000) while animating or in any state but normal; else normal.
    unsigned state() const override;
    bool isAnimating() const { return animating_; }
    void setAnimating(bool animating);
    void startAnimating() override { setAnimating(true); }
    void stopAnimating() override { setAnimating(false); }

    // A stored font: setting it leaves the title label's font alone (the owner sets that).
    ui::Font font() const { return font_; }
    void setFont(const ui::Font& font) { font_ = font; }
    // Records the insets as the unscaled ones, then applies them.
    void setContentEdgeInsets(const ui::EdgeInsets& insets);
    ui::EdgeInsets originalContentInsets() const { return originalInsets_; }

    // Title and spinner side by side, the spinner right of the title and centred on it.
    void layoutSubviews() override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // The title font as the base scales it; the insets become those last set (unscaled) times the Body
    // category's current / default point size.
    void scaleDynamicType() override;

private:
    ui::Font font_;
    ui::EdgeInsets originalInsets_;
    bool animating_ = false;
};

class StackedButton : public DynamicTypeButton {
public:
    explicit StackedButton(const QRectF& frame = {});

    // The title label's font, line break mode and alignment, as text measuring takes them.
    ui::TextStyle titleAttributes() const;
    // Shrinks the title font one point at a time (never below 0) until the title fits the size; sets
    // the last font tried on the title label and returns the last measured size.
    QSizeF resizeTitleFontToFitSize(const QSizeF& size);
    void layoutSubviews() override;

private:
    QSizeF measureTitle(const ui::TextStyle& style, double width) const;
};

class RotatingButton : public ui::Button {
public:
    explicit RotatingButton(ui::ButtonType type = ui::ButtonType::Custom, const QRectF& frame = {});
    ~RotatingButton() override;

    // One turn from the angle shown now (radians) to 2 pi over 0.8 s times the part of the turn left;
    // not started, owned by the button, removed when it ends.
    QVariantAnimation* rotationAnimation();
    // On: an endless turn (once). Off while on: the endless turn goes and one last turn from the
    // angle shown ends upright. The flag is stored in every case.
    void setRotating(bool rotating);
    bool isRotating() const { return rotating_; }
    // The angle shown now, in radians (0 when still).
    double presentationAngle() const;
    // Running animations: the endless one (kept under the key "rotate") and finishing turns.
    bool hasEndlessRotation() const { return !endless_.isNull(); }
    int runningAnimationCount() const;

    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

private:
    void showAngle(double radians);

    QPointer<QVariantAnimation> endless_;
    std::vector<QPointer<QVariantAnimation>> finishing_;
    double angle_ = 0;
    bool rotating_ = false;
};

class ActionRingButton : public ui::Button {
public:
    explicit ActionRingButton(ui::ButtonType type = ui::ButtonType::Custom, const QRectF& frame = {});

    // A hidden view of (0, 0, 2r, 2r) with a 1-point border in the primary action colour, corner
    // radius r, taking no touches.
    static std::shared_ptr<ui::View> actionRingWithRadius(double radius);
    ui::View* actionRing();
    // Sets the image, then fits the ring around it: the image's rectangle at (0, 0) grown by the
    // border width plus 1 on every side, corner radius half the image's width.
    void setImage(const ui::Image& image, unsigned state = ui::ControlStateNormal);
    bool isActionRingHidden() const { return ringHidden_; }
    void setActionRingHidden(bool hidden);
    void setUserInteractionEnabled(bool enabled);

private:
    void updateRing();

    std::shared_ptr<ui::View> ring_;
    bool ringHidden_ = false;
};
