/*
 * Measures the span between two clock marks and formats it. Call start(), then capture(), then
 * read; a mark of 0 means unset. capture() leaves the start mark alone, so repeated captures
 * measure from the same start.
 */
#include "util/PerfTimer.h"

#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"

#include <cmath>
#include <ctime>

PerfTimer::PerfTimer()
    : factor_(1.0) {} // CLOCK_MONOTONIC counts nanoseconds

std::uint64_t PerfTimer::now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}

void PerfTimer::start() {
    started_ = now();
    capture_ = 0;
}

void PerfTimer::capture() {
    if (started_ != 0)
        capture_ = now();
}

std::uint64_t PerfTimer::nsElapsed() const {
    // The order test matters because the marks are unsigned: an end before the start would wrap to
    // a huge span.
    if (started_ == 0 || capture_ == 0 || capture_ < started_)
        return 0;
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(capture_ - started_) * factor_));
}

std::uint32_t PerfTimer::msElapsed() const {
    if (started_ == 0 || capture_ == 0 || capture_ < started_)
        return 0;
    return static_cast<std::uint32_t>(
        std::llround(static_cast<double>(capture_ - started_) * factor_ / 1000000.0));
}

QString PerfTimer::stringWithElapsedTime() const {
    const fnd::NumberFormatter formatter(fnd::NumberFormatter::Style::Decimal);
    const std::uint64_t ns = nsElapsed();
    const QString nsText = formatter.stringFromNumber(static_cast<qint64>(ns));
    // 999,999 ns shows nanoseconds only; 1,500,000 ns also shows 2 ms, since msElapsed rounds.
    if (ns > 999999) {
        const QString msText = formatter.stringFromNumber(static_cast<qint64>(msElapsed()));
        return fnd::format(u"[%@ ms] [%@ ns]", msText, nsText);
    }
    return fnd::format(u"[%@ ns]", nsText);
}
