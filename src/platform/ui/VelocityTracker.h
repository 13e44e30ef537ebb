// A finger's velocity from the timestamps of its events (milliseconds), not from the clock when they
// are handled: on a busy machine a quick stroke handled late is still quick. The scroll view, the
// picker wheels and the pan recognizer measure with it.
#pragma once

#include <QtCore/QPointF>
#include <algorithm>
#include <deque>
#include <optional>

namespace ui {

class VelocityTracker {
public:
    // The velocity is measured over the last `windowMs` of samples.
    explicit VelocityTracker(qint64 windowMs = 100)
        : windowMs_(windowMs) {}

    void clear() { samples_.clear(); }
    bool empty() const { return samples_.empty(); }

    // A sample at `ms` (the event's timestamp). The last sample from before the window stays as a
    // base, so a slow event loop still measures the stroke instead of finding no movement at all.
    void add(qint64 ms, const QPointF& point) {
        samples_.push_back({ms, point});
        while (samples_.size() > 2 && ms - samples_[1].ms > windowMs_)
            samples_.pop_front();
    }

    // Points per second from the earliest sample within the window before the last one (or the
    // sample just before the last) to the last; none with fewer than two samples. Given the time of
    // letting go, a finger that rested longer than the window before it has none either.
    QPointF velocity(std::optional<qint64> releasedMs = std::nullopt) const {
        if (samples_.size() < 2)
            return {};
        const Sample& last = samples_.back();
        if (releasedMs && *releasedMs - last.ms > windowMs_)
            return {};
        const Sample* first = &samples_[samples_.size() - 2];
        for (const Sample& s : samples_)
            if (last.ms - s.ms <= windowMs_) {
                if (&s != &last)
                    first = &s;
                break;
            }
        const double seconds = double(std::max<qint64>(last.ms - first->ms, 1)) / 1000.0;
        return (last.point - first->point) / seconds;
    }

private:
    struct Sample {
        qint64 ms;
        QPointF point;
    };
    std::deque<Sample> samples_;
    qint64 windowMs_;
};

} // namespace ui
