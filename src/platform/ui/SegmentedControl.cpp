/*
 * Lays out a row of titled segments on demand, draws them and turns taps into selection. Drawing
 * and hit testing both call segments(), so a tap lands on the segment that is seen. No layout is
 * cached: setters store their value and ask for a repaint, and the next call measures the titles
 * afresh. Setting the selection from code sends no event; only a release on another segment does.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Application.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>
#include <numeric>

namespace ui {

namespace {
// Titles shrink in steps of this many points.
constexpr double kShrinkStep = 0.5;

// Each width includes the margin on both sides: a title 40 wide counts as 52. The result has one
// entry per title, in order.
std::vector<double> titleWidths(const QStringList& titles, const Font& font) {
    const QFontMetricsF metrics(font.qfont());
    std::vector<double> widths;
    for (const QString& title : titles)
        widths.push_back(metrics.horizontalAdvance(title) + 2 * SegmentedControl::kTitleSideMargin);
    return widths;
}

double sum(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}
} // namespace

// titles_ is set before the body runs, so sizeThatFits can already measure the titles during
// sizeToFit.
SegmentedControl::SegmentedControl(const QStringList& titles)
    : Control(QRectF(0, 0, 0, 29))
    , titles_(titles) {
    sizeToFit();
}

// The index is clamped, so a negative one inserts at the front and one past the end appends.
void SegmentedControl::insertSegmentWithTitle(const QString& title, qsizetype index) {
    titles_.insert(std::clamp<qsizetype>(index, 0, titles_.size()), title);
    update();
}

// An index outside the present titles clears the selection. No ValueChanged is sent from here.
void SegmentedControl::setSelectedSegmentIndex(qsizetype index) {
    selected_ = index >= 0 && index < titles_.size() ? index : kNoSegment;
    update();
}

TextAttributes SegmentedControl::titleTextAttributesForState(unsigned state) const {
    auto it = attributes_.find(state);
    return it == attributes_.end() ? TextAttributes{} : it->second;
}

void SegmentedControl::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    attributes_[state] = attributes;
    update();
}

// At 1 the smallest size equals the font's own, so the shrinking loop in segments() never runs.
void SegmentedControl::setMinimumTitleScaleFactor(double factor) {
    minimumScale_ = std::clamp(factor, 0.01, 1.0);
    update();
}

// A state without a font of its own borrows the normal state's, then the 13-point system font.
// Attributes that set only a colour for the selected state therefore keep the normal font.
Font SegmentedControl::fontFor(unsigned state) const {
    auto it = attributes_.find(state);
    if (it != attributes_.end() && it->second.font)
        return *it->second.font;
    it = attributes_.find(ControlStateNormal);
    return it != attributes_.end() && it->second.font ? *it->second.font : Font::systemFontOfSize(13);
}

std::vector<SegmentedControl::Segment> SegmentedControl::segments() const {
    std::vector<Segment> out;
    const qsizetype count = titles_.size();
    if (count == 0)
        return out;
    const QRectF b = bounds();
    const double width = b.width();
    const Font font = fontFor(ControlStateNormal);
    double size = font.pointSize();
    std::vector<double> natural = titleWidths(titles_, font);
    std::vector<double> widths(size_t(count), width / double(count));
    // max_element needs a non-empty list, which the early return for no titles ensures. The 0.01
    // slack here and below keeps rounding from counting as a misfit.
    const double widest = *std::max_element(natural.begin(), natural.end());
    if (widest > width / double(count) + 0.01) {
        // Sized by their titles; shrunk together while they do not fit.
        const double minimum = font.pointSize() * minimumScale_;
        // The titles are measured again at each step because text widths need not scale evenly
        // with size. With a 13-point font and a scale of 0.5 the size goes 12.5, 12 and so on, and
        // stops at 6.5 at the latest.
        while (sum(natural) > width + 0.01 && size > minimum + 0.01) {
            size = std::max(minimum, size - kShrinkStep);
            natural = titleWidths(titles_, font.fontWithSize(size));
        }
        // Either way the widths add up to the control's width. In 200 points, titles needing 40
        // and 120 leave 40 over and become 60 and 140; titles still needing 150 and 250 are scaled
        // to 75 and 125.
        const double total = sum(natural);
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] =
                total <= width ? natural[i] + (width - total) / double(count) : natural[i] * width / total;
    }
    const bool rightToLeft = Application::sharedApplication().isRightToLeft();
    double x = b.left();
    for (qsizetype i = 0; i < count; ++i) {
        const double w = widths[size_t(i)];
        // x advances left to right in both directions and only the finished frame is mirrored. In
        // bounds from 0 to 200, a first segment 60 wide moves from 0 to 140.
        QRectF frame(x, b.top(), w, b.height());
        if (rightToLeft)
            frame.moveLeft(b.left() + b.right() - frame.right());
        x += w;
        const unsigned state = i == selected_ ? unsigned(ControlStateSelected) : unsigned(ControlStateNormal);
        const Font stateFont = fontFor(state);
        // The fitting is done with the normal font, so another state's font shrinks by the same
        // ratio: at 6.5 of 13 points, a 15-point selected font is drawn at 7.5.
        const Font drawn = size < font.pointSize()
                               ? stateFont.fontWithSize(stateFont.pointSize() * size / font.pointSize())
                               : stateFont;
        const QString shown =
            QFontMetricsF(drawn.qfont())
                .elidedText(titles_[i], Qt::ElideRight, std::max(0.0, w - 2 * kTitleSideMargin));
        out.push_back({frame, titles_[i], drawn, shown, shown != titles_[i]});
    }
    return out;
}

// Every segment gets the widest title's width plus 20, more than the 12 points of margins that
// segments() adds, so at this size the normal font needs no shrinking. Without titles the width is
// 0.
QSizeF SegmentedControl::sizeThatFits(const QSizeF&) const {
    const Font font = fontFor(ControlStateNormal);
    double width = 0;
    for (const QString& title : titles_)
        width = std::max(width, font.metrics().horizontalAdvance(title) + 20);
    return QSizeF(std::ceil(width * double(titles_.size())), 29);
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    // Tracking and the point are read before the base handler runs, so the decision rests on the
    // state at the release.
    const bool tracking = isTracking();
    const QPointF p = event->position() + bounds().topLeft();
    Control::mouseReleaseEvent(event);
    if (!tracking || titles_.isEmpty() || !bounds().contains(p))
        return;
    const std::vector<Segment> shown = segments();
    qsizetype index = kNoSegment;
    // Frames are half open, so a tap on a shared edge belongs to one segment only.
    for (qsizetype i = 0; i < qsizetype(shown.size()); ++i)
        if (p.x() >= shown[size_t(i)].frame.left() && p.x() < shown[size_t(i)].frame.right())
            index = i;
    // A tap on the segment already selected sends nothing.
    if (index != kNoSegment && index != selected_) {
        selected_ = index;
        update();
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

void SegmentedControl::drawRect(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintColor();
    painter.setPen(QPen(tint, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-point outline wholly inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const std::vector<Segment> shown = segments();
    for (qsizetype i = 0; i < qsizetype(shown.size()); ++i) {
        const Segment& segment = shown[size_t(i)];
        const unsigned state = i == selected_ ? unsigned(ControlStateSelected) : unsigned(ControlStateNormal);
        if (i == selected_)
            painter.fillRect(segment.frame.adjusted(0.5, 0.5, -0.5, -0.5), tint);
        // The line on the side towards the previous segment (its right right to left).
        if (i > 0) {
            // Right to left, a second segment at 60 to 140 follows one at 140 to 200; its left
            // edge is the smaller, so its right edge, 140, is the shared one.
            const double x = segment.frame.left() > shown[size_t(i - 1)].frame.left() ? segment.frame.left()
                                                                                      : segment.frame.right();
            painter.drawLine(QPointF(x, segment.frame.top()), QPointF(x, segment.frame.bottom()));
        }
        const TextAttributes attributes = titleTextAttributesForState(state);
        // Without a colour of its own a title is white on the filled segment and tinted on the
        // others.
        painter.setPen(attributes.foregroundColor.isValid() ? attributes.foregroundColor
                                                            : (i == selected_ ? QColor(Qt::white) : tint));
        // A title that does not fit even shrunk is cut with an ellipsis inside its segment, never
        // drawn across the segments beside it.
        painter.setFont(segment.font.qfont());
        painter.drawText(segment.frame, Qt::AlignCenter, segment.shownTitle);
        // The title's colour replaced the pen, and the next segment's dividing line needs the tint
        // again.
        painter.setPen(QPen(tint, 1));
    }
}

} // namespace ui
