#include "platform/ui/SegmentedControl.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace ui {

namespace {
// The room a title cut to its segment keeps from the segment's sides.
constexpr double kTitleSideMargin = 6;
} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles)
    : Control(QRectF(0, 0, 0, 29))
    , titles_(titles) {
    sizeToFit();
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, qsizetype index) {
    titles_.insert(std::clamp<qsizetype>(index, 0, titles_.size()), title);
    update();
}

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

Font SegmentedControl::fontFor(unsigned state) const {
    auto it = attributes_.find(state);
    if (it != attributes_.end() && it->second.font)
        return *it->second.font;
    it = attributes_.find(ControlStateNormal);
    return it != attributes_.end() && it->second.font ? *it->second.font : Font::systemFontOfSize(13);
}

QSizeF SegmentedControl::sizeThatFits(const QSizeF&) const {
    const Font font = fontFor(ControlStateNormal);
    double width = 0;
    for (const QString& title : titles_)
        width = std::max(width, font.metrics().horizontalAdvance(title) + 20);
    return QSizeF(std::ceil(width * double(titles_.size())), 29);
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const bool tracking = isTracking();
    const QPointF p = event->position() + bounds().topLeft();
    Control::mouseReleaseEvent(event);
    if (!tracking || titles_.isEmpty() || !bounds().contains(p))
        return;
    const qsizetype index = std::clamp<qsizetype>(
        qsizetype(p.x() / (bounds().width() / double(titles_.size()))), 0, titles_.size() - 1);
    if (index != selected_) {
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
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (titles_.isEmpty())
        return;
    const double w = rect.width() / double(titles_.size());
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        const QRectF segment(rect.left() + double(i) * w, rect.top(), w, rect.height());
        const unsigned state = i == selected_ ? unsigned(ControlStateSelected) : unsigned(ControlStateNormal);
        if (i == selected_)
            painter.fillRect(segment.adjusted(0.5, 0.5, -0.5, -0.5), tint);
        if (i > 0)
            painter.drawLine(segment.topLeft(), segment.bottomLeft());
        const TextAttributes attributes = titleTextAttributesForState(state);
        painter.setPen(attributes.foregroundColor.isValid() ? attributes.foregroundColor
                                                            : (i == selected_ ? QColor(Qt::white) : tint));
        // A title wider than its segment is cut with an ellipsis inside it, never drawn across the
        // segments beside it.
        const QFont font = fontFor(state).qfont();
        painter.setFont(font);
        const QString title = QFontMetricsF(font).elidedText(titles_[i], Qt::ElideRight,
                                                             std::max(0.0, w - 2 * kTitleSideMargin));
        painter.drawText(segment, Qt::AlignCenter, title);
        painter.setPen(QPen(tint, 1));
    }
}

} // namespace ui
