// Text with attributes, and the measuring and drawing of text shared by labels, buttons and cells.
//
// Text is laid out with Qt's QTextLayout: lines break at word boundaries (or anywhere, or not at all;
// a word wider than its line, a path or a dotted name, breaks after a ".", "/", ":" or "-" where it
// has one, else after its last character that fits), "\n" starts a new line, and a text cut off by
// the line limit ends in an ellipsis where the line break mode asks for one. Sizes are in points.
// Main thread (fonts are measured there).
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class UnderlineStyle { None, Single, Double };

// The attributes of a run of text; unset members take the view's own values.
struct TextAttributes {
    std::optional<Font> font;
    QColor foregroundColor;
    QColor backgroundColor;
    UnderlineStyle underline = UnderlineStyle::None;
    bool strikethrough = false;
    QString link;
    std::optional<TextAlignment> alignment;
    // The base writing direction of the paragraph the run is in (unset: from its text).
    std::optional<LayoutDirection> baseWritingDirection;
    // An image shown in place of the run's text (an attachment character).
    Image attachment;

    bool operator==(const TextAttributes& other) const;
};

class AttributedString {
public:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& string, const TextAttributes& attributes = {});

    const QString& string() const { return string_; }
    qsizetype length() const { return string_.size(); }
    bool isEmpty() const { return string_.isEmpty(); }
    const std::vector<Run>& runs() const { return runs_; }

    void append(const AttributedString& other);
    void append(const QString& text, const TextAttributes& attributes = {});
    // Sets the attributes' set members over the range (other members stay).
    void addAttributes(const TextAttributes& attributes, qsizetype start, qsizetype length);
    TextAttributes attributesAtIndex(qsizetype index) const;

    bool operator==(const AttributedString& other) const;

private:
    void split(qsizetype at);
    void merge();

    QString string_;
    std::vector<Run> runs_; // cover the string without gaps
};

struct TextStyle {
    Font font;
    QColor color = Qt::black;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    int numberOfLines = 1; // 0: no limit
};

namespace TextRendering {
// The size of the text laid out within `maxSize` (lines limited by the style), rounded up to whole
// points. Empty text measures zero.
QSizeF boundingSize(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize);
QSizeF boundingSize(const QString& text, const TextStyle& style, const QSizeF& maxSize);
// Draws the text in `rect`, from its top.
void draw(QPainter& painter, const AttributedString& text, const TextStyle& style, const QRectF& rect);
// Draws the text in `rect`, centred vertically when it is lower than the box (as labels draw).
void drawCentredVertically(QPainter& painter, const AttributedString& text, const TextStyle& style,
                           const QRectF& rect);
// A line of text laid out by a measure and kept for drawing it (a label measured for its cell's
// layout, then drawn): only one unwrapped line drawn from the left edge in left-to-right text, which
// comes out the same in any box at least as wide as the line.
struct KeptLayout;
using KeptLayoutPtr = std::shared_ptr<KeptLayout>;
// As boundingSize; the layout is kept in `kept` when it is such a line, else `kept` is emptied. A
// line kept of the same text, style and box is measured again without a new layout.
QSizeF boundingSize(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize,
                    KeptLayoutPtr& kept);
// As drawCentredVertically, drawing the kept layout when it was made of the same text and style and
// fits the box (nothing laid out again), else laying the text out as the other does.
void drawCentredVertically(QPainter& painter, const AttributedString& text, const TextStyle& style,
                           const QRectF& rect, const KeptLayoutPtr& kept);
// The lines of the text laid out within `maxSize` as boundingSize lays them out: where each starts and
// ends in the string and how wide it is, for checks of where lines break.
struct LaidLine {
    qsizetype start = 0;
    qsizetype end = 0;
    double width = 0;
};
std::vector<LaidLine> laidLines(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize);
// The largest font size from `style.font`'s down to `minimumSize` at which the single-line text fits
// `width`.
double fittingFontSize(const QString& text, const Font& font, double width, double minimumSize);
} // namespace TextRendering

} // namespace ui
