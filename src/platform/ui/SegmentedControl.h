// A segmented control: a row of titled segments, one selected; a tap selects a segment and sends
// ValueChanged. Title text attributes (font, colour) are kept per control state.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Text.h"

#include <map>

namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr qsizetype kNoSegment = -1;

    explicit SegmentedControl(const QStringList& titles = {});

    qsizetype numberOfSegments() const { return titles_.size(); }
    QString titleForSegmentAtIndex(qsizetype index) const { return titles_.value(index); }
    void insertSegmentWithTitle(const QString& title, qsizetype index);
    qsizetype selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(qsizetype index);
    TextAttributes titleTextAttributesForState(unsigned state) const;
    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Font fontFor(unsigned state) const;

    QStringList titles_;
    std::map<unsigned, TextAttributes> attributes_;
    qsizetype selected_ = kNoSegment;
};

} // namespace ui
