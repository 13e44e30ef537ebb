#include "platform/ui/Text.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <cmath>
#include <vector>

namespace ui {

bool TextAttributes::operator==(const TextAttributes& other) const {
    return font == other.font && foregroundColor == other.foregroundColor &&
           backgroundColor == other.backgroundColor && underline == other.underline &&
           strikethrough == other.strikethrough && link == other.link && alignment == other.alignment &&
           baseWritingDirection == other.baseWritingDirection && attachment == other.attachment;
}

// ---------------------------------------------------------------- AttributedString

AttributedString::AttributedString(const QString& string, const TextAttributes& attributes)
    : string_(string) {
    if (!string_.isEmpty())
        runs_.push_back({0, string_.size(), attributes});
}

void AttributedString::append(const AttributedString& other) {
    const qsizetype offset = string_.size();
    string_ += other.string_;
    for (Run run : other.runs_) {
        run.start += offset;
        runs_.push_back(run);
    }
    merge();
}

void AttributedString::append(const QString& text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

void AttributedString::split(qsizetype at) {
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (at > run.start && at < run.start + run.length) {
            Run tail = run;
            tail.start = at;
            tail.length = run.start + run.length - at;
            run.length = at - run.start;
            runs_.insert(runs_.begin() + qsizetype(i) + 1, tail);
            return;
        }
    }
}

void AttributedString::merge() {
    std::vector<Run> merged;
    for (const Run& run : runs_) {
        if (run.length <= 0)
            continue;
        if (!merged.empty() && merged.back().attributes == run.attributes &&
            merged.back().start + merged.back().length == run.start)
            merged.back().length += run.length;
        else
            merged.push_back(run);
    }
    runs_ = std::move(merged);
}

void AttributedString::addAttributes(const TextAttributes& attributes, qsizetype start, qsizetype length) {
    start = std::clamp<qsizetype>(start, 0, string_.size());
    length = std::clamp<qsizetype>(length, 0, string_.size() - start);
    if (length == 0)
        return;
    split(start);
    split(start + length);
    for (Run& run : runs_) {
        if (run.start < start || run.start >= start + length)
            continue;
        TextAttributes& a = run.attributes;
        if (attributes.font)
            a.font = attributes.font;
        if (attributes.foregroundColor.isValid())
            a.foregroundColor = attributes.foregroundColor;
        if (attributes.backgroundColor.isValid())
            a.backgroundColor = attributes.backgroundColor;
        if (attributes.underline != UnderlineStyle::None)
            a.underline = attributes.underline;
        if (attributes.strikethrough)
            a.strikethrough = true;
        if (!attributes.link.isEmpty())
            a.link = attributes.link;
        if (attributes.alignment)
            a.alignment = attributes.alignment;
        if (attributes.baseWritingDirection)
            a.baseWritingDirection = attributes.baseWritingDirection;
        if (!attributes.attachment.isNull())
            a.attachment = attributes.attachment;
    }
    merge();
}

TextAttributes AttributedString::attributesAtIndex(qsizetype index) const {
    for (const Run& run : runs_)
        if (index >= run.start && index < run.start + run.length)
            return run.attributes;
    return {};
}

bool AttributedString::operator==(const AttributedString& other) const {
    if (string_ != other.string_ || runs_.size() != other.runs_.size())
        return false;
    for (size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].start != other.runs_[i].start || runs_[i].length != other.runs_[i].length ||
            !(runs_[i].attributes == other.runs_[i].attributes))
            return false;
    return true;
}

// ---------------------------------------------------------------- layout

namespace {

struct Laid {
    QTextLayout layout;
    int lines = 0;
    bool truncated = false; // text left over, or the single line is wider than the box
    double width = 0;
    double height = 0;
};

Qt::Alignment qtAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    case TextAlignment::Natural:
        break;
    }
    // Natural: the leading edge of the layout direction (Qt's AlignLeading is plain left).
    return (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
           Qt::AlignAbsolute;
}

// The direction a text runs in: that of its first strongly directional character (an English text
// keeps its full stop on the right in a right-to-left layout); the layout's for a text with none.
Qt::LayoutDirection textDirection(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return QGuiApplication::layoutDirection();
}

bool truncates(LineBreakMode mode) {
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle ||
           mode == LineBreakMode::TruncateTail;
}

QString layoutText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    out.replace(u'\n', QChar::LineSeparator);
    out.replace(u'\r', QChar::LineSeparator);
    return out;
}

// Whether a token too wide for its line may break after `c`: the separators of paths, addresses and
// dotted names.
bool breaksAfter(QChar c) {
    return c == u'.' || c == u'/' || c == u':' || c == u'-';
}

// Ends `line`, which holds a token wider than `width` (lines break at word boundaries, and a word
// too wide for a line is given one of its own), within the token: after the last separator
// (breaksAfter) before the point where it stops fitting, else at the last whole character that fits
// (at least one), so that "org.freedesktop.DBus" or a folder's path breaks where it reads as broken.
// The line is laid out again breaking anywhere for it (a line laid out by word boundaries cannot end
// inside a word), then the layout's own option is back.
void breakWideToken(QTextLayout& layout, QTextLine& line, double width) {
    const QTextOption option = layout.textOption();
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(anywhere);
    line.setLineWidth(width); // as many characters as fit
    const QString& text = layout.text();
    const int start = line.textStart();
    const int fits = start + line.textLength();
    for (int at = fits; at > start; --at) {
        if (breaksAfter(text.at(at - 1))) {
            if (at != fits)
                line.setNumColumns(at - start, width);
            break;
        }
    }
    layout.setTextOption(option);
}

// The alignment of the style, or the last one a run of the text sets.
TextAlignment alignmentOf(const AttributedString& text, const TextStyle& style) {
    TextAlignment alignment = style.alignment;
    for (const auto& run : text.runs())
        if (run.attributes.alignment)
            alignment = *run.attributes.alignment;
    return alignment;
}

void lay(Laid& laid, const AttributedString& text, const TextStyle& style, const QSizeF& maxSize) {
    laid.layout.setText(layoutText(text.string()));
    laid.layout.setFont(style.font.qfont());
    const TextAlignment alignment = alignmentOf(text, style);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        QTextCharFormat format;
        bool any = false;
        if (a.font) {
            format.setFont(a.font->qfont());
            any = true;
        }
        if (a.foregroundColor.isValid()) {
            format.setForeground(a.foregroundColor);
            any = true;
        }
        if (a.backgroundColor.isValid()) {
            format.setBackground(a.backgroundColor);
            any = true;
        }
        if (a.underline != UnderlineStyle::None) {
            format.setFontUnderline(true);
            any = true;
        }
        if (a.strikethrough) {
            format.setFontStrikeOut(true);
            any = true;
        }
        if (any)
            formats.append({int(run.start), int(run.length), format});
    }
    laid.layout.setFormats(formats);
    QTextOption option(qtAlignment(alignment));
    option.setTextDirection(textDirection(text.string()));
    const bool singleLine = style.numberOfLines == 1;
    // Text that is cut with an ellipsis breaks its lines at word boundaries only: a word too long for
    // its line ends the shown text there (drawn cut with the ellipsis), never split in two lines.
    const bool wrapsWholeWords = !singleLine && truncates(style.lineBreakMode);
    // Text that wraps breaks its lines at word boundaries, and a word wider than its line only
    // after a separator where it has one (breakWideToken), never anywhere.
    const bool breaksWideTokens = style.lineBreakMode != LineBreakMode::CharWrap && !wrapsWholeWords &&
                                  (style.lineBreakMode == LineBreakMode::WordWrap || !singleLine);
    if (style.lineBreakMode == LineBreakMode::CharWrap)
        option.setWrapMode(QTextOption::WrapAnywhere);
    else if (wrapsWholeWords || breaksWideTokens)
        option.setWrapMode(QTextOption::WordWrap);
    else
        option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    laid.layout.setTextOption(option);

    const double width = maxSize.width() > 0 ? maxSize.width() : 1e7;
    const double maxHeight = maxSize.height() > 0 ? maxSize.height() : 1e9;
    laid.layout.beginLayout();
    double y = 0;
    int lastEnd = 0;
    for (;;) {
        if (style.numberOfLines > 0 && laid.lines >= style.numberOfLines)
            break;
        QTextLine line = laid.layout.createLine();
        if (!line.isValid())
            break;
        // An unwrapped line still takes the box's width, so that it is aligned within the box.
        line.setLineWidth(option.wrapMode() == QTextOption::NoWrap && maxSize.width() <= 0 ? 1e7 : width);
        if (breaksWideTokens && line.naturalTextWidth() > width + 0.01)
            breakWideToken(laid.layout, line, width);
        if (laid.lines > 0 && y + line.height() > maxHeight + 0.01) {
            // The line does not fit the box: it is left out.
            line.setPosition(QPointF(0, 1e9));
            laid.truncated = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        laid.width = std::max(laid.width, line.naturalTextWidth());
        lastEnd = line.textStart() + line.textLength();
        ++laid.lines;
        if (wrapsWholeWords && line.naturalTextWidth() > width + 0.01) {
            // A word wider than the box: the rest of the text is cut from this line on.
            laid.truncated = true;
            break;
        }
    }
    laid.layout.endLayout();
    if (lastEnd < laid.layout.text().size())
        laid.truncated = true;
    if (laid.width > width + 0.01) {
        laid.truncated = laid.truncated || truncates(style.lineBreakMode);
        laid.width = width;
    }
    laid.height = y;
}

// Whether a text laid out in one unwrapped line comes out the same in every box at least as wide as
// the line: drawn from the left edge (an unwrapped line is aligned within the line width it is laid
// out at, and the box decides that width), its direction left to right.
bool drawnTheSameInWiderBoxes(const AttributedString& text, const TextStyle& style) {
    return style.numberOfLines == 1 && style.lineBreakMode != LineBreakMode::WordWrap &&
           style.lineBreakMode != LineBreakMode::CharWrap &&
           (qtAlignment(alignmentOf(text, style)) & Qt::AlignLeft) &&
           textDirection(text.string()) == Qt::LeftToRight;
}

} // namespace

struct TextRendering::KeptLayout {
    Laid laid;
    AttributedString text;
    Font font;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    QSizeF maxSize; // the box it was measured in
};

namespace TextRendering {

QSizeF boundingSize(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize,
                    KeptLayoutPtr& kept) {
    if (text.isEmpty() || !drawnTheSameInWiderBoxes(text, style)) {
        kept.reset();
        return boundingSize(text, style, maxSize);
    }
    // The same text measured again in the same box and style (a cell lays its labels out once in
    // the row, then again beside its selector): the kept line is what a new layout would make.
    if (kept && kept->maxSize == maxSize && kept->font == style.font && kept->alignment == style.alignment &&
        kept->lineBreakMode == style.lineBreakMode && kept->laid.layout.font() == style.font.qfont() &&
        kept->text == text)
        return QSizeF(std::ceil(kept->laid.width), std::ceil(kept->laid.height));
    auto made = std::make_shared<KeptLayout>();
    lay(made->laid, text, style, maxSize);
    const QSizeF size(std::ceil(made->laid.width), std::ceil(made->laid.height));
    if (made->laid.truncated || made->laid.lines != 1) {
        kept.reset();
        return size;
    }
    made->text = text;
    made->font = style.font;
    made->alignment = style.alignment;
    made->lineBreakMode = style.lineBreakMode;
    made->maxSize = maxSize;
    kept = std::move(made);
    return size;
}

std::vector<LaidLine> laidLines(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize) {
    std::vector<LaidLine> lines;
    if (text.isEmpty())
        return lines;
    Laid laid;
    lay(laid, text, style, maxSize);
    for (int i = 0; i < laid.layout.lineCount(); ++i) {
        const QTextLine line = laid.layout.lineAt(i);
        if (line.y() < 1e8) // a line left out is placed far below
            lines.push_back(
                {line.textStart(), line.textStart() + line.textLength(), line.naturalTextWidth()});
    }
    return lines;
}

QSizeF boundingSize(const AttributedString& text, const TextStyle& style, const QSizeF& maxSize) {
    if (text.isEmpty())
        return {};
    Laid laid;
    lay(laid, text, style, maxSize);
    return QSizeF(std::ceil(laid.width), std::ceil(laid.height));
}

QSizeF boundingSize(const QString& text, const TextStyle& style, const QSizeF& maxSize) {
    return boundingSize(AttributedString(text), style, maxSize);
}

namespace {

// Draws text already laid out within `rect`'s size, from `rect`'s top.
void drawLaid(QPainter& painter, Laid& laid, const AttributedString& text, const TextStyle& style,
              const QRectF& rect) {
    painter.save();
    painter.setPen(style.color);
    painter.setFont(style.font.qfont());
    const int count = laid.layout.lineCount();
    for (int i = 0; i < count && i < laid.lines; ++i) {
        QTextLine line = laid.layout.lineAt(i);
        const bool last = i == laid.lines - 1;
        if (last && laid.truncated && truncates(style.lineBreakMode)) {
            // The last line shows the rest of the text, cut with an ellipsis.
            const QString rest = laid.layout.text().mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            Font font = text.attributesAtIndex(line.textStart()).font.value_or(style.font);
            QColor color = text.attributesAtIndex(line.textStart()).foregroundColor;
            const QFontMetricsF metrics(font.qfont());
            const Qt::TextElideMode mode = style.lineBreakMode == LineBreakMode::TruncateHead ? Qt::ElideLeft
                                           : style.lineBreakMode == LineBreakMode::TruncateMiddle
                                               ? Qt::ElideMiddle
                                               : Qt::ElideRight;
            QString elided = metrics.elidedText(rest, mode, rect.width());
            // A box too narrow for a letter and the ellipsis shows the text's start as far as it
            // fits, cut at the box's edge, rather than the ellipsis alone or nothing.
            const bool nothingLeft = elided.isEmpty() || elided == QString(QChar(0x2026));
            if (nothingLeft)
                elided = rest;
            const double w = metrics.horizontalAdvance(elided);
            double x = rect.left();
            // Alignments are absolute here (natural resolved to the layout direction's leading edge).
            const Qt::Alignment a = qtAlignment(style.alignment);
            if (a & Qt::AlignHCenter)
                x += (rect.width() - w) / 2;
            else if (a & Qt::AlignRight)
                x += rect.width() - w;
            painter.setFont(font.qfont());
            painter.setPen(color.isValid() ? color : style.color);
            painter.setLayoutDirection(textDirection(elided));
            if (nothingLeft) {
                x = textDirection(elided) == Qt::RightToLeft ? rect.right() - w : rect.left();
                painter.setClipRect(rect, Qt::IntersectClip);
            }
            painter.drawText(QPointF(x, rect.top() + line.y() + line.ascent()), elided);
            continue;
        }
        line.draw(&painter, rect.topLeft());
    }
    painter.restore();
}

} // namespace

void draw(QPainter& painter, const AttributedString& text, const TextStyle& style, const QRectF& rect) {
    if (text.isEmpty())
        return;
    Laid laid;
    lay(laid, text, style, rect.size());
    drawLaid(painter, laid, text, style, rect);
}

void drawCentredVertically(QPainter& painter, const AttributedString& text, const TextStyle& style,
                           const QRectF& rect) {
    if (text.isEmpty())
        return;
    // One layout for both: the lines that fit the whole box fit the part below the offset too.
    Laid laid;
    lay(laid, text, style, rect.size());
    const double y = rect.top() + std::max(0.0, (rect.height() - std::ceil(laid.height)) / 2);
    drawLaid(painter, laid, text, style, QRectF(rect.left(), y, rect.width(), rect.bottom() - y));
}

void drawCentredVertically(QPainter& painter, const AttributedString& text, const TextStyle& style,
                           const QRectF& rect, const KeptLayoutPtr& kept) {
    if (!kept || kept->laid.width > rect.width() + 0.01 || !(kept->font == style.font) ||
        kept->alignment != style.alignment || kept->lineBreakMode != style.lineBreakMode ||
        !drawnTheSameInWiderBoxes(text, style) || !(kept->text == text)) {
        drawCentredVertically(painter, text, style, rect);
        return;
    }
    const double y = rect.top() + std::max(0.0, (rect.height() - std::ceil(kept->laid.height)) / 2);
    drawLaid(painter, kept->laid, text, style, QRectF(rect.left(), y, rect.width(), rect.bottom() - y));
}

double fittingFontSize(const QString& text, const Font& font, double width, double minimumSize) {
    double size = font.pointSize();
    while (size > minimumSize) {
        if (QFontMetricsF(font.fontWithSize(size).qfont()).horizontalAdvance(text) <= width)
            return size;
        size = std::max(minimumSize, size - 0.5);
    }
    return minimumSize;
}

} // namespace TextRendering

} // namespace ui
