// HQReceiveWindow: flow control of a response body that a request hands on chunk by chunk.
//
// A request that passes its body on (a data block or a delegate) takes a credit on its window for
// every chunk it passes on; the credit travels with the chunk and is given back when it goes, that
// is when whoever the chunk was delivered to is done with it. While the bytes in flight fill the
// window the request reads no more of its stream: the stream then fills up to its own bound and
// pauses the transfer, so that the server waits instead of memory growing. Once the bytes in flight
// have fallen to half the window, the reopen handler runs (on the thread that gave the credit back)
// and the request reads on.
#pragma once

#include <QtCore/QtGlobal>
#include <functional>
#include <memory>
#include <mutex>

class HQReceiveWindow;

// A hold on part of a window, given back when the last copy of it goes.
class HQReceiveCredit {
public:
    HQReceiveCredit(std::shared_ptr<HQReceiveWindow> window, qint64 bytes);
    ~HQReceiveCredit();
    HQReceiveCredit(const HQReceiveCredit&) = delete;
    HQReceiveCredit& operator=(const HQReceiveCredit&) = delete;
    qint64 bytes() const { return bytes_; }

private:
    std::shared_ptr<HQReceiveWindow> window_;
    qint64 bytes_;
};

class HQReceiveWindow : public std::enable_shared_from_this<HQReceiveWindow> {
public:
    static std::shared_ptr<HQReceiveWindow> create(qint64 bytes);
    qint64 size() const { return size_; }

    // Counts `bytes` in flight until the credit goes.
    std::shared_ptr<HQReceiveCredit> take(qint64 bytes);
    // Whether the window is full; when it is, the reader is marked as waiting and the reopen handler
    // runs once the window has room again.
    bool waitIfFull();
    qint64 bytesInFlight() const;
    // The most bytes that were in flight at once.
    qint64 peakBytesInFlight() const;
    // Run, outside the window's lock, each time a waiting reader may read on.
    void setReopenHandler(std::function<void()> handler);

    struct Private {};
    HQReceiveWindow(Private, qint64 bytes);

private:
    friend class HQReceiveCredit;
    void giveBack(qint64 bytes);

    const qint64 size_;
    mutable std::mutex mutex_;
    qint64 inFlight_ = 0;
    qint64 peak_ = 0;
    bool waiting_ = false;
    std::function<void()> reopen_;
};
