/*
 * Builds a picker from one turning wheel per component, with an overlay that draws the selection
 * band above them. The picker asks its data source and delegate for counts, sizes and row views,
 * lazily on first use after either is replaced. Each wheel turns drags, taps, wheel notches and
 * select() into a target position, moves its offset there and settles on a row. A user's turn that
 * ends on another row travels from settled() through wheelDidSettle() to the delegate. Positions
 * count on without wrapping, and wrapped() maps them to rows, so a repeating wheel can turn
 * endlessly either way.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VelocityTracker.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <cmath>
#include <deque>
#include <map>

namespace ui {

namespace {

constexpr double kSideMargin = 8;
constexpr double kComponentGap = 5;
// Movement up to and including this distance still counts as a tap.
constexpr double kTapSlop = 4;
// Speed is taken over the last 100 ms of the drag; a finger held still longer lets go at rest.
// How far a wheel runs on: its speed times this (seconds), as a decay of that time constant would.
constexpr double kDecelerationTime = 0.2;
constexpr double kSelectDuration = 0.3;
const QColor kBandLineColor(0xC8, 0xC7, 0xCC);

// The remainder in C++ takes the sign of the dividend, so it is shifted into range: position -1 of
// 5 rows gives 4. Without rows the result is -1, the same value as no selection.
qsizetype wrapped(long long position, qsizetype count) {
    if (count <= 0)
        return -1;
    const long long r = position % count;
    return qsizetype(r < 0 ? r + count : r);
}

// The colour behind the picker: the first opaque background up the view chain, else white.
QColor colourBehind(const View* view) {
    for (const View* v = view; v; v = v->superview())
        if (v->backgroundBrush().style() == Qt::SolidPattern && v->backgroundColor().alpha() == 255)
            return v->backgroundColor();
    return Qt::white;
}

} // namespace

// One component's wheel: row views stacked at the row height, moved by the wheel's offset (row r
// stands in the band when the offset is r times the row height).
class PickerView::Wheel : public View {
public:
    Wheel(PickerView* owner, qsizetype component)
        : owner_(owner)
        , component_(component) {
        setAccessibilityIdentifier(QStringLiteral("PickerViewComponent%1").arg(component));
        // Each value of the animation moves the offset, and its natural end settles the wheel.
        // Stopping it midway does not emit finished, so code that stops a turn must start another
        // or settle itself.
        animation_ = new QVariantAnimation(this);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation_, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { setOffset(value.toDouble()); });
        QObject::connect(animation_, &QVariantAnimation::finished, this, [this] { settled(); });
    }

    qsizetype component() const { return component_; }
    void setComponent(qsizetype component) {
        component_ = component;
        setAccessibilityIdentifier(QStringLiteral("PickerViewComponent%1").arg(component));
    }
    qsizetype rowCount() const { return rowCount_; }
    double rowHeight() const { return rowHeight_; }
    qsizetype selectedRow() const { return selected_; }

    // New counts and heights from the data source; the selection stays where it still exists. With
    // the same counts only the rows are asked again (a wheel turning keeps turning).
    void load(qsizetype rows, double rowHeight, bool repeats) {
        rows = std::max<qsizetype>(0, rows);
        rowHeight = rowHeight > 0 ? rowHeight : kDefaultRowHeight;
        if (rows != rowCount_ || rowHeight != rowHeight_ || repeats != repeats_) {
            animation_->stop();
            rowCount_ = rows;
            rowHeight_ = rowHeight;
            repeats_ = repeats;
            if (rowCount_ == 0) {
                selected_ = -1;
                position_ = 0;
            } else {
                // A wheel that had no rows starts at row 0; a selection beyond the new end moves
                // to the last row.
                selected_ = std::clamp<qsizetype>(selected_ < 0 ? 0 : selected_, 0, rowCount_ - 1);
                // A repeating wheel stays near its present turn instead of jumping back to the
                // first. At position 25 with row 5 selected, a change to 8 rows gives 25 - 1 + 5 =
                // 29, which again shows row 5.
                position_ = repeats_ ? position_ - wrapped(position_, rowCount_) + selected_ : selected_;
            }
            offset_ = double(position_) * rowHeight_;
        }
        // All views go back for reuse, so placeRows() asks the owner anew for each row in sight,
        // even when counts and heights are unchanged.
        for (auto& [position, view] : shown_)
            reuse_.push_back(view);
        shown_.clear();
        placeRows();
    }

    void select(qsizetype row, bool animated) {
        if (rowCount_ == 0)
            return;
        row = std::clamp<qsizetype>(row, 0, rowCount_ - 1);
        // Drops any pending report: a selection made by code is not announced to the delegate,
        // even when it interrupts a user's turn.
        reportFrom_.reset();
        long long position = row;
        if (repeats_) { // the nearest turn of the wheel that shows the row
            // Example with 10 rows: from position 9 to row 1 the delta is 2, giving position 11.
            // From position 0 to row 8 it is 8, more than half a turn, so it becomes -2 and the
            // wheel goes backwards to position -2.
            long long delta = wrapped(row - wrapped(position_, rowCount_), rowCount_);
            if (delta > rowCount_ / 2)
                delta -= rowCount_;
            position = position_ + delta;
        }
        turnTo(position, animated ? kSelectDuration : 0);
    }

    // Finds only rows that have a view now, else null. A short repeating wheel can show a row
    // twice; the view at the lowest position is returned.
    View* viewForRow(qsizetype row) const {
        for (const auto& [position, view] : shown_)
            if (wrapped(position, rowCount_) == row)
                return view.get();
        return nullptr;
    }

    // The band's middle depends on the height, so a new size means new places for the rows.
    void layoutSubviews() override { placeRows(); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || rowCount_ == 0) {
            event->ignore();
            return;
        }
        event->accept();
        // A press catches a turning wheel where it stands. The drag is then measured from this
        // offset and finger position.
        animation_->stop();
        beginUserTurn();
        pressed_ = true;
        moved_ = false;
        pressY_ = event->position().y();
        pressOffset_ = offset_;
        finger_.clear();
        finger_.add(qint64(event->timestamp()), QPointF(0, pressY_));
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_) {
            event->ignore();
            return;
        }
        const double y = event->position().y();
        if (!moved_ && std::abs(y - pressY_) <= kTapSlop)
            return;
        moved_ = true;
        finger_.add(qint64(event->timestamp()), QPointF(0, y));
        // The offset runs against the finger: dragging down by 30 lowers it by 30 and brings
        // earlier rows into the band.
        double wanted = pressOffset_ - (y - pressY_);
        if (!repeats_) { // the rubber band past either end
            // Beyond the ends the wheel follows at half speed. With 5 rows of height 40 the last
            // offset is 160, so a wanted 200 becomes 180 and a wanted -30 becomes -15.
            const double last = double(rowCount_ - 1) * rowHeight_;
            if (wanted < 0)
                wanted /= 2;
            else if (wanted > last)
                wanted = last + (wanted - last) / 2;
        }
        setOffset(wanted);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!pressed_) {
            event->ignore();
            return;
        }
        // Cleared before turnTo(), because settled() does nothing while the wheel is pressed.
        pressed_ = false;
        // turnTo() can settle at once and call the delegate, which may drop this wheel; the
        // pointer keeps it alive until the handler returns.
        const std::shared_ptr<View> keep = sharedView();
        if (!moved_) { // a tap: the row under it comes into the band
            // The distance of the tap from the band's middle. With height 200, row height 40 and
            // offset 80, a tap at y 145 is 45 below the middle: 125 / 40 rounds to row 3.
            const double fromBand = event->position().y() + bounds().top() - bounds().height() / 2;
            turnTo(std::llround((offset_ + fromBand) / rowHeight_), kSelectDuration);
            return;
        }
        // The offset's speed (points per second) over the finger's last moves, by the events' own
        // clock; a finger that rested before letting go has none.
        const double velocity = -finger_.velocity(qint64(event->timestamp())).y();
        // At offset 80 and speed 600 the wheel would run on to 200, which is row 5 at height 40.
        const double projected = offset_ + velocity * kDecelerationTime;
        long long position = std::llround(projected / rowHeight_);
        const double distance = std::abs(double(position) * rowHeight_ - offset_);
        double duration = 0.25;
        if (std::abs(velocity) > 50)
            duration = std::clamp(3 * distance / std::abs(velocity), 0.15, 1.2);
        turnTo(position, duration);
    }

    void wheelEvent(QWheelEvent* event) override {
        if (rowCount_ == 0) {
            event->ignore();
            return;
        }
        event->accept();
        // Qt reports 120 per notch of a common mouse wheel, so 240 gives two steps. Positive steps
        // lead to earlier rows.
        const int steps = event->angleDelta().y() / 120;
        if (steps == 0)
            return;
        beginUserTurn();
        // During a turn the steps count from its target, not from the offset of the moment, so
        // quick notches add up.
        turnTo(std::llround(animation_->state() == QAbstractAnimation::Running
                                ? animation_->endValue().toDouble() / rowHeight_
                                : offset_ / rowHeight_) -
                   steps,
               0.2);
    }

    // Ends the drag without a throw: the wheel goes to the nearest row, and a changed selection is
    // still reported.
    void touchesCancelled() override {
        if (!pressed_)
            return;
        pressed_ = false;
        turnTo(std::llround(offset_ / rowHeight_), 0.2);
    }

private:
    // Remembers the row selected before the user's first touch. A second press during the turn
    // leaves it unchanged, so a wheel caught and brought back to its starting row reports nothing.
    void beginUserTurn() {
        if (!reportFrom_)
            reportFrom_ = selected_;
    }

    // A repeating wheel has no ends, so its positions pass unchanged.
    long long clampedPosition(long long position) const {
        if (repeats_ || rowCount_ == 0)
            return position;
        return std::clamp<long long>(position, 0, rowCount_ - 1);
    }

    // Turns to the position (its row in the band) over `duration`, then settles.
    void turnTo(long long position, double duration) {
        position = clampedPosition(position);
        const double target = double(position) * rowHeight_;
        animation_->stop();
        // In this case the wheel settles before turnTo() returns, and the delegate may be called
        // from within it.
        if (duration <= 0 || !Animation::areAnimationsEnabled() || std::abs(target - offset_) < 0.01) {
            setOffset(target);
            settled();
            return;
        }
        animation_->setStartValue(offset_);
        animation_->setEndValue(target);
        animation_->setDuration(int(std::lround(duration * 1000)));
        animation_->start();
    }

    void settled() {
        // While a finger holds the wheel, the release or cancellation decides where it goes.
        if (pressed_ || rowCount_ == 0)
            return;
        const long long position = std::llround(offset_ / rowHeight_);
        if (std::abs(double(position) * rowHeight_ - offset_) > 0.01) { // not on a row (a stopped turn)
            turnTo(position, 0.2);
            return;
        }
        // Only here does a turn change the selection, so selectedRow() gives the old row until the
        // wheel has come to rest.
        position_ = position;
        selected_ = wrapped(position, rowCount_);
        // The exchange empties reportFrom_ before the delegate is called, so a reload or selection
        // made from there does not report the same turn again. The call comes last because the
        // delegate may change this wheel.
        if (const auto from = std::exchange(reportFrom_, std::nullopt); from && *from != selected_)
            owner_->wheelDidSettle(*this, selected_);
    }

    void setOffset(double offset) {
        offset_ = offset;
        placeRows();
    }

    // Shows the rows in sight (reusing the views of those that left) at their places.
    void placeRows() {
        if (rowCount_ == 0) {
            for (auto& [position, view] : shown_) {
                view->setHidden(true);
                reuse_.push_back(view);
            }
            shown_.clear();
            return;
        }
        const QRectF b = bounds();
        const double bandTop = b.height() / 2 - rowHeight_ / 2;
        // The range covers each position that touches the bounds. With height 200, row height 40
        // and offset 80 the band starts at 80, and the range is 0 to 5, where position 5 begins
        // exactly at the lower edge. On a repeating wheel the range may start below 0.
        long long first = static_cast<long long>(std::floor((offset_ - bandTop) / rowHeight_));
        long long last = static_cast<long long>(std::ceil((offset_ + b.height() - bandTop) / rowHeight_));
        if (!repeats_) {
            first = std::max<long long>(first, 0);
            last = std::min<long long>(last, rowCount_ - 1);
        }
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (it->first < first || it->first > last) {
                it->second->setHidden(true);
                reuse_.push_back(it->second);
                it = shown_.erase(it);
            } else {
                ++it;
            }
        }
        for (long long position = first; position <= last; ++position) {
            auto found = shown_.find(position);
            if (found == shown_.end()) {
                std::shared_ptr<View> reusing;
                if (!reuse_.empty()) {
                    reusing = reuse_.back();
                    reuse_.pop_back();
                }
                // The owner gets the wrapped row, while shown_ is keyed by position, so the same
                // row can have separate views on two turns of the wheel.
                auto view = owner_->makeRowView(component_, wrapped(position, rowCount_), reusing);
                if (!view)
                    continue;
                // The owner chose another view. The offered one has already left reuse_, so
                // nothing would ever use it again and it is taken out of the wheel.
                if (reusing && reusing != view && reusing->superview() == this)
                    reusing->removeFromSuperview();
                if (view->superview() != this)
                    addSubview(view);
                view->setHidden(false);
                found = shown_.emplace(position, view).first;
            }
            // A row whose position times the row height equals the offset lands exactly at
            // bandTop.
            const QRectF row(0, bandTop + double(position) * rowHeight_ - offset_, b.width(), rowHeight_);
            View& view = *found->second;
            QSizeF size = view.frame().size();
            // A view that fits keeps its own size and is centred in the row. Empty or oversized
            // views fill the row, as do those marked with pickerRowFills; without the mark a
            // reused label would keep its old, smaller size after the wheel grew.
            if (size.isEmpty() || size.width() > row.width() || size.height() > row.height() ||
                view.property("pickerRowFills").toBool())
                size = row.size();
            QRectF frame(QPointF(), size);
            frame.moveCenter(row.center());
            view.setFrame(frame);
        }
    }

    // A plain pointer, because the picker holds its wheels by shared pointers and an owning one
    // would form a cycle.
    PickerView* owner_;
    qsizetype component_;
    qsizetype rowCount_ = 0;
    double rowHeight_ = kDefaultRowHeight;
    bool repeats_ = false;
    // Where the wheel stands now, in points; it changes throughout drags and turns.
    double offset_ = 0;
    // The unwrapped position at which the wheel last settled or was loaded.
    long long position_ = 0;
    // The row for position_, or -1 without rows.
    qsizetype selected_ = -1;
    // Set only while a user's turn is waiting to settle; it holds the row selected before that
    // turn.
    std::optional<qsizetype> reportFrom_;
    std::map<long long, std::shared_ptr<View>> shown_;
    std::vector<std::shared_ptr<View>> reuse_;
    QVariantAnimation* animation_ = nullptr;
    bool pressed_ = false;
    bool moved_ = false;
    double pressY_ = 0;
    double pressOffset_ = 0;
    VelocityTracker finger_;
};

// Over the wheels: the band's two lines, and the rows fading towards the top and bottom edges.
class PickerView::Overlay : public View {
public:
    Overlay() {
        // The overlay covers the wheels, so it must let presses through to them.
        setUserInteractionEnabled(false);
        setAccessibilityIdentifier(QStringLiteral("PickerViewSelectionBand"));
    }
    // Set by reloadComponent() from the row height of the first component.
    double bandHeight = kDefaultRowHeight;
    void drawRect(QPainter& painter, const QRectF& rect) override {
        const QColor behind = colourBehind(superview());
        const double bandTop = rect.height() / 2 - bandHeight / 2;
        // The same colour with alpha 0, so the fade changes only in opacity; Qt::transparent is a
        // transparent black and would be a different end colour.
        QColor clear = behind;
        clear.setAlpha(0);
        QColor faint = behind;
        faint.setAlpha(235);
        QLinearGradient top(0, 0, 0, bandTop);
        top.setColorAt(0, faint);
        top.setColorAt(1, clear);
        painter.fillRect(QRectF(0, 0, rect.width(), bandTop), top);
        QLinearGradient bottom(0, bandTop + bandHeight, 0, rect.height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, faint);
        painter.fillRect(QRectF(0, bandTop + bandHeight, rect.width(), rect.height() - bandTop - bandHeight),
                         bottom);
        const double line = Screen::mainScreen().hairline();
        painter.fillRect(QRectF(0, bandTop, rect.width(), line), kBandLineColor);
        // Drawn upwards from the band's lower edge, so both lines lie within the band's height.
        painter.fillRect(QRectF(0, bandTop + bandHeight - line, rect.width(), line), kBandLineColor);
    }
};

// A frame with no width or no height keeps its origin and takes the default size.
PickerView::PickerView(const QRectF& frame)
    : View(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, kDefaultHeight)) : frame) {
    setAccessibilityIdentifier(QStringLiteral("PickerView"));
    overlay_ = std::make_shared<Overlay>();
    addSubview(overlay_);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(const std::weak_ptr<PickerViewDataSource>& dataSource) {
    // Only marks the content as stale; the next accessor reloads it through ensureLoaded(). The
    // source is held weakly, and one that is gone counts as having no components.
    dataSource_ = dataSource;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(const std::weak_ptr<PickerViewDelegate>& delegate) {
    delegate_ = delegate;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::ensureLoaded() {
    if (!loaded_)
        reloadAllComponents();
}

qsizetype PickerView::numberOfComponents() {
    ensureLoaded();
    return qsizetype(wheels_.size());
}

qsizetype PickerView::numberOfRowsInComponent(qsizetype component) {
    ensureLoaded();
    return component >= 0 && component < qsizetype(wheels_.size()) ? wheels_[size_t(component)]->rowCount()
                                                                   : 0;
}

QSizeF PickerView::rowSizeForComponent(qsizetype component) {
    ensureLoaded();
    if (component < 0 || component >= qsizetype(wheels_.size()))
        return {};
    View& wheel = *wheels_[size_t(component)];
    return QSizeF(wheel.frame().width(), wheels_[size_t(component)]->rowHeight());
}

// Without a delegate, an answer or a positive height the default applies, so wheels never divide
// by a zero row height.
double PickerView::rowHeightFor(qsizetype component) {
    auto delegate = delegate_.lock();
    const auto height = delegate ? delegate->rowHeightForComponent(*this, component) : std::nullopt;
    return height && *height > 0 ? *height : kDefaultRowHeight;
}

void PickerView::reloadAllComponents() {
    // Set before the data source is asked, so an accessor it calls in turn does not start another
    // reload.
    loaded_ = true;
    // The callbacks may release the last outside reference to the picker; this keeps it alive
    // until the reload is done.
    const std::shared_ptr<View> keep = sharedView();
    auto source = dataSource_.lock();
    const qsizetype count =
        source ? std::max<qsizetype>(0, source->numberOfComponentsInPickerView(*this)) : 0;
    // Wheels are added or removed only at the end, so the remaining components keep their
    // selections.
    while (qsizetype(wheels_.size()) > count) {
        wheels_.back()->removeFromSuperview();
        wheels_.pop_back();
    }
    while (qsizetype(wheels_.size()) < count) {
        auto wheel = std::make_shared<Wheel>(this, qsizetype(wheels_.size()));
        // Below the overlay, so the band and the fade are drawn over the rows.
        insertSubviewBelowSubview(wheel, overlay_.get());
        wheels_.push_back(wheel);
    }
    // Flags given before the first load are kept for components that exist; those past the count
    // are dropped.
    repeats_.resize(size_t(count), false);
    // The wheels need their frames first, because loading places rows by the wheel's bounds.
    layoutSubviews();
    for (qsizetype component = 0; component < count; ++component)
        reloadComponent(component);
}

void PickerView::reloadComponent(qsizetype component) {
    // A full reload marks the picker as loaded and then comes back here for each component.
    if (!loaded_) {
        reloadAllComponents();
        return;
    }
    if (component < 0 || component >= qsizetype(wheels_.size()))
        return;
    auto source = dataSource_.lock();
    const qsizetype rows = source ? source->numberOfRowsInComponent(*this, component) : 0;
    wheels_[size_t(component)]->load(rows, rowHeightFor(component), repeats_[size_t(component)]);
    // The band has one height across the picker, taken from component 0 whichever component is
    // reloaded.
    static_cast<Overlay*>(overlay_.get())->bandHeight = wheels_.empty() ? kDefaultRowHeight : rowHeightFor(0);
    overlay_->update();
}

// An unknown component is ignored, and the wheel limits the row to its range. The delegate is not
// told of the change.
void PickerView::selectRow(qsizetype row, qsizetype component, bool animated) {
    ensureLoaded();
    if (component >= 0 && component < qsizetype(wheels_.size()))
        wheels_[size_t(component)]->select(row, animated);
}

qsizetype PickerView::selectedRowInComponent(qsizetype component) {
    ensureLoaded();
    return component >= 0 && component < qsizetype(wheels_.size()) ? wheels_[size_t(component)]->selectedRow()
                                                                   : -1;
}

View* PickerView::viewForRow(qsizetype row, qsizetype component) {
    ensureLoaded();
    return component >= 0 && component < qsizetype(wheels_.size())
               ? wheels_[size_t(component)]->viewForRow(row)
               : nullptr;
}

View* PickerView::wheelForComponent(qsizetype component) {
    ensureLoaded();
    return component >= 0 && component < qsizetype(wheels_.size()) ? wheels_[size_t(component)].get()
                                                                   : nullptr;
}

void PickerView::setRepeatsRows(qsizetype component, bool repeats) {
    if (component < 0)
        return;
    // The flag may be set before the component exists, so the list grows as needed.
    if (qsizetype(repeats_.size()) <= component)
        repeats_.resize(size_t(component) + 1, false);
    repeats_[size_t(component)] = repeats;
    if (loaded_ && component < qsizetype(wheels_.size()))
        reloadComponent(component);
}

bool PickerView::repeatsRows(qsizetype component) const {
    return component >= 0 && component < qsizetype(repeats_.size()) && repeats_[size_t(component)];
}

std::shared_ptr<View> PickerView::makeRowView(qsizetype component, qsizetype row,
                                              const std::shared_ptr<View>& reusing) {
    auto delegate = delegate_.lock();
    if (delegate)
        if (auto view = delegate->viewForRow(*this, row, component, reusing))
            return view;
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    // A Label left over for reuse may be the delegate's own, so only one marked as made here is
    // given new text.
    if (!label || !label->property("pickerTitleLabel").toBool()) {
        label = std::make_shared<Label>();
        label->setProperty("pickerTitleLabel", true);
        label->setProperty("pickerRowFills", true);
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::systemFontOfSize(21));
        label->setLineBreakMode(LineBreakMode::TruncateTail);
    }
    // An attributed title wins over a plain one; a row with neither shows "?".
    std::optional<AttributedString> attributed =
        delegate ? delegate->attributedTitleForRow(*this, row, component) : std::nullopt;
    if (attributed) {
        label->setAttributedText(*attributed);
    } else {
        const auto title = delegate ? delegate->titleForRow(*this, row, component) : std::nullopt;
        label->setText(title.value_or(QStringLiteral("?")));
    }
    return label;
}

void PickerView::wheelDidSettle(Wheel& wheel, qsizetype row) {
    // The delegate may let go of the picker while handling the selection; this keeps it alive for
    // the call.
    const std::shared_ptr<View> keep = sharedView();
    if (auto delegate = delegate_.lock())
        delegate->didSelectRow(*this, row, wheel.component());
}

// The height is fixed; a width of 0 or less is replaced by the current one.
QSizeF PickerView::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width() > 0 ? size.width() : frame().width(), kDefaultHeight);
}

void PickerView::layoutSubviews() {
    const QRectF b = bounds();
    overlay_->setFrame(b);
    const qsizetype count = qsizetype(wheels_.size());
    if (count == 0)
        return;
    auto delegate = delegate_.lock();
    // Components without a width of their own share what is left. With width 320 and two
    // components, one of them 100 wide, 320 - 16 - 5 = 299 is available and the other gets 199.
    const double available = std::max(0.0, b.width() - 2 * kSideMargin - kComponentGap * double(count - 1));
    std::vector<double> widths(size_t(count), 0);
    double given = 0;
    qsizetype open = 0;
    for (qsizetype c = 0; c < count; ++c) {
        const auto width = delegate ? delegate->widthForComponent(*this, c) : std::nullopt;
        if (width && *width > 0) {
            widths[size_t(c)] = *width;
            given += *width;
        } else {
            ++open;
        }
    }
    for (auto& width : widths)
        if (width <= 0)
            width = open > 0 ? std::max(0.0, (available - given) / double(open)) : 0;
    // Summed again because given widths need not fill the picker: two of 100 make 205, and the
    // group starts at 57.5.
    double total = kComponentGap * double(count - 1);
    for (double width : widths)
        total += width;
    const bool rtl = Application::sharedApplication().isRightToLeft();
    double x = (b.width() - total) / 2;
    for (qsizetype c = 0; c < count; ++c) {
        const double width = widths[size_t(c)];
        // Mirrors the place right to left, so component 0 stands at the right: in a picker 320
        // wide, x 8 and width 100 give a left edge of 212.
        const double left = rtl ? b.width() - x - width : x;
        wheels_[size_t(c)]->setFrame(QRectF(left, 0, width, b.height()));
        x += width + kComponentGap;
    }
}

} // namespace ui
