// A label: read-only text, plain or attributed, in one or more lines.
//
// The text is drawn vertically centred in the bounds (lines that do not fit are left out; the last
// shown line is cut with an ellipsis in the truncating line-break modes). numberOfLines 0 means no
// limit. With adjustsFontSizeToFitWidth a single-line text shrinks down to minimumScaleFactor times
// the font size to fit the width. A label ignores touches unless told otherwise.
#pragma once

#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
public:
    explicit Label(const QRectF& frame = {});

    QString text() const { return attributed_.string(); }
    void setText(const QString& text);
    const AttributedString& attributedText() const { return attributed_; }
    void setAttributedText(const AttributedString& text);
    Font font() const { return style_.font; }
    void setFont(const Font& font);
    QColor textColor() const { return style_.color; }
    void setTextColor(const QColor& color);
    QColor highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(const QColor& color);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return style_.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Whether a line-break mode was chosen (false: the label cuts its tail as labels do by default).
    bool isLineBreakModeChosen() const { return lineBreakModeChosen_; }
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double factor);
    // The width at which multi-line text wraps when sized with sizeThatFits/sizeToFit (0: none given).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxWidth_ = width; }

    // The font size the text is drawn at now (smaller than font's when shrunk to fit).
    double displayedFontSize() const;
    // The rectangle the text takes within `bounds` with the given line limit.
    QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // Whether the shown text is cut (lines left out or an ellipsis).
    bool isTruncated() const;

    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    TextStyle effectiveStyle() const;

    AttributedString attributed_;
    TextStyle style_;
    // The single line the last measure laid out, drawn if it still fits (Text.h).
    mutable TextRendering::KeptLayoutPtr kept_;
    QColor highlightedColor_;
    double minimumScale_ = 0;
    double preferredMaxWidth_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
    bool adjustsFont_ = false;
    bool lineBreakModeChosen_ = false;
};

} // namespace ui
