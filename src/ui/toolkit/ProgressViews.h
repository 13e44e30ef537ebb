// The application's own spinner, the download ring, the embossed line along a bar's edge and the
// hairline separator with its placements. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>

enum IndeterminateProgressViewStyle : unsigned {
    IndeterminateProgressViewStyleWhite = 0,
    IndeterminateProgressViewStyleNormal = 1,
    IndeterminateProgressViewStyleSmall = 2,
};

// An image view cycling the four frames of its style (white for an unknown style) every 0.5 s once
// started; it does not start by itself.
class IndeterminateProgressView : public ui::ImageView {
public:
    // Frame (0, 0, 28, 28).
    explicit IndeterminateProgressView(unsigned style);
    IndeterminateProgressView(const QRectF& frame, unsigned style);

    bool allowHighlighted() const { return allowHighlighted_; }
    void setAllowHighlighted(bool allow) { allowHighlighted_ = allow; }
    // Takes the state only when allowed; otherwise stays unhighlighted.
    void setHighlighted(bool highlighted) override;

private:
    void initializeWithStyle(unsigned style);
    bool allowHighlighted_ = true;
};

// A ring filling clockwise from the top with the progress, over a track, with the stop image in its
// middle. A new progress animates over animationDuration from what is shown (from empty after 0).
class CircularProgressView : public ui::Control {
public:
    explicit CircularProgressView(const QRectF& frame = {});

    float progress() const { return progress_; }
    void setProgress(float progress);
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    // The stroke end drawn now (0 to 1).
    double shownStrokeEnd() const { return strokeEnd_; }
    bool isAnimating() const { return animation_ != nullptr; }
    ui::ImageView* stopImageView() const { return stopImage_.get(); }

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    std::shared_ptr<ui::ImageView> stopImage_;
    QPointer<QVariantAnimation> animation_;
    float progress_ = 0;
    double strokeEnd_ = 0;
    double animationDuration_ = 0;
};

enum EmbossedLineAlignment : unsigned { EmbossedLineAlignmentBottom = 0, EmbossedLineAlignmentTop = 1 };

// A one- or two-pixel line stuck to the top or bottom edge of its superview.
class EmbossedLine : public ui::View {
public:
    explicit EmbossedLine(const QRectF& frame = {});

    static std::shared_ptr<EmbossedLine> addEmbossedLineToView(ui::View& view, unsigned alignment,
                                                               bool singleLine);
    // Whether a direct subview is an embossed line.
    static bool embossedLinePresentInView(const ui::View& view);

    unsigned alignment() const { return alignment_; }
    void setAlignment(unsigned alignment);
    bool singleLine() const { return singleLine_; }
    void setSingleLine(bool single) { singleLine_ = single; }

    void didMoveToSuperview() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    unsigned alignment_ = EmbossedLineAlignmentBottom;
    bool singleLine_ = false;
};

// A hairline (one pixel high), solid or dotted.
class SeparatorLineView : public ui::View {
public:
    explicit SeparatorLineView(const QRectF& frame = {});

    QColor foregroundColor() const { return foreground_; }
    void setForegroundColor(const QColor& color);
    bool dotted() const { return dotted_; }
    void setDotted(bool dotted);

    // Placements inside or just outside the top or bottom edge of a view (the line is added to it).
    void addToTopOfView(ui::View& view);
    void addToBottomOfView(ui::View& view);
    void addToOutsideTopOfView(ui::View& view);
    void addToOutsideBottomOfView(ui::View& view);
    void addToBottomOfViewWithInsets(ui::View& view, const ui::EdgeInsets& insets);

    // New lines (background colour `color` when valid) placed as their names say.
    static void addSeparatorToTopOfView(ui::View& view, const QColor& color = {});
    static void addSeparatorToBottomOfView(ui::View& view, const QColor& color = {});
    static void addSeparatorToTopAndBottomOfView(ui::View& view, const QColor& color = {});
    static void addSeparatorToOutsideTopOfView(ui::View& view, const QColor& color = {});
    static void addSeparatorToOutsideBottomOfView(ui::View& view, const QColor& color = {});
    static void addSeparatorToOutsideTopAndBottomOfView(ui::View& view, const QColor& color = {});
    static void addToBottomOfViewColorWithInsets(ui::View& view, const QColor& color,
                                                 const ui::EdgeInsets& insets);

    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    QColor foreground_;
    bool dotted_ = false;
};
