/*
 * Counts body bytes handed out and not yet released: a credit's life drives the count, and one
 * mutex guards it together with the waiting flag and the handler.
 */
#include "net/http/HQReceiveWindow.h"

#include <algorithm>

HQReceiveCredit::HQReceiveCredit(std::shared_ptr<HQReceiveWindow> window, qint64 bytes)
    : window_(std::move(window))
    , bytes_(bytes) {}

HQReceiveCredit::~HQReceiveCredit() {
    if (window_)
        window_->giveBack(bytes_);
}

std::shared_ptr<HQReceiveWindow> HQReceiveWindow::create(qint64 bytes) {
    return std::make_shared<HQReceiveWindow>(Private{}, bytes);
}

// At least 1, because a window of size 0 would be full with nothing in flight, and no credit would
// be left to reopen it.
HQReceiveWindow::HQReceiveWindow(Private, qint64 bytes)
    : size_(std::max<qint64>(bytes, 1)) {}

std::shared_ptr<HQReceiveCredit> HQReceiveWindow::take(qint64 bytes) {
    {
        std::lock_guard lock(mutex_);
        inFlight_ += bytes;
        peak_ = std::max(peak_, inFlight_);
    }
    return std::make_shared<HQReceiveCredit>(shared_from_this(), bytes);
}

bool HQReceiveWindow::waitIfFull() {
    std::lock_guard lock(mutex_);
    if (inFlight_ < size_)
        return false;
    waiting_ = true;
    return true;
}

qint64 HQReceiveWindow::bytesInFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

qint64 HQReceiveWindow::peakBytesInFlight() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void HQReceiveWindow::setReopenHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    reopen_ = std::move(handler);
}

void HQReceiveWindow::giveBack(qint64 bytes) {
    std::function<void()> reopen;
    {
        std::lock_guard lock(mutex_);
        inFlight_ -= bytes;
        // With a size of 1000, a reader stopped at 1000 reads on once 500 or fewer bytes remain,
        // not after each small release.
        if (!waiting_ || inFlight_ > size_ / 2)
            return;
        waiting_ = false;
        // Copied so that it runs after the lock is released and may call back into the window.
        reopen = reopen_;
    }
    if (reopen)
        reopen();
}
