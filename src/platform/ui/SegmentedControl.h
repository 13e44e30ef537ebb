// A segmented control: a row of titled segments, one selected; a tap selects a segment and sends
// ValueChanged. Title text attributes (font, colour) are kept per control state.
//
// Segments share the control's width equally while every title fits its equal share; otherwise
// each segment is as wide as its title and the room left is shared out. When the titles do not fit
// the width even so, they shrink together down to minimumTitleScaleFactor times their font's size,
// and only what does not fit at that size is cut with an ellipsis, inside its own segment. Right to
// left the first segment stands at the right edge.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Text.h"

#include <map>
#include <vector>

namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr qsizetype kNoSegment = -1;
    // The room a title keeps from its segment's sides.
    static constexpr double kTitleSideMargin = 6;

    explicit SegmentedControl(const QStringList& titles = {});

    qsizetype numberOfSegments() const { return titles_.size(); }
    QString titleForSegmentAtIndex(qsizetype index) const { return titles_.value(index); }
    void insertSegmentWithTitle(const QString& title, qsizetype index);
    qsizetype selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(qsizetype index);
    TextAttributes titleTextAttributesForState(unsigned state) const;
    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    // How far titles may shrink before they are cut (0.5 unless set; 1 never shrinks them).
    double minimumTitleScaleFactor() const { return minimumScale_; }
    void setMinimumTitleScaleFactor(double factor);

    // A segment as it is drawn now: its rectangle in the bounds, its title in the font it is drawn
    // in (shrunk to fit where needed) and the text shown (the title, or the title cut with an
    // ellipsis).
    struct Segment {
        QRectF frame;
        QString title;
        Font font;
        QString shownTitle;
        bool cut = false;
    };
    std::vector<Segment> segments() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Font fontFor(unsigned state) const;

    QStringList titles_;
    std::map<unsigned, TextAttributes> attributes_;
    qsizetype selected_ = kNoSegment;
    double minimumScale_ = 0.5;
};

} // namespace ui
