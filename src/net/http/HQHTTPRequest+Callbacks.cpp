// HQHTTPRequest: delivering callbacks to the delegate, the blocks and the queue, and progress.
#include "net/http/HQHTTPRequestInternal.h"

using namespace Qt::StringLiterals;

namespace {
// Carries a request's events and progress to its delegate, blocks and queue. An event method makes
// a closure that runs on the main thread, on the owner's callback queue, or in place for
// synchronous and PAC file requests. When it runs, the closure copies the receivers under
// cancelledLock_ and releases its hold before calling them, in the order delegate, block, queue
// where an event has all three. Progress methods work out amounts and totals under the lock, then
// hand them to notifyProgress and setProgressOf. Event closures keep the request alive; those two
// hold it weakly.
void callDelegate(const std::shared_ptr<HQHTTPRequestDelegate>& receiver, HQDelegateOperation operation,
                  const HQHTTPRequestPtr& request) {
    if (!receiver || !receiver->respondsTo(operation))
        return;
    switch (operation) {
    case HQDelegateOperation::RequestStarted:
        receiver->requestStarted(request);
        break;
    case HQDelegateOperation::RequestFinished:
        receiver->requestFinished(request);
        break;
    case HQDelegateOperation::RequestFailed:
        receiver->requestFailed(request);
        break;
    case HQDelegateOperation::RequestRedirected:
        receiver->requestRedirected(request);
        break;
    case HQDelegateOperation::AuthenticationNeededForRequest:
        receiver->authenticationNeededForRequest(request);
        break;
    case HQDelegateOperation::ProxyAuthenticationNeededForRequest:
        receiver->proxyAuthenticationNeededForRequest(request);
        break;
    default:
        break;
    }
}
} // namespace

void HQHTTPRequest::requestStarted() {
    std::unique_lock lock(cancelledLock_);
    // A request that has failed, or that works for a main request, does not announce its start.
    if (error_ || mainRequest_.lock())
        return;
    // Nobody to tell: no call is made for nothing (on the main thread, for a request of another one).
    if (delegate_.expired() && !queue_ && !(blocks_ && blocks_->startedBlock))
        return;
    // The strong pointer keeps the request alive until the main thread has run the closure.
    auto me = self();
    hqPerformOnMainThread([me] {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        // The delegate gets the operation named in the settings, while the queue gets
        // RequestStarted whatever they say. callDelegate drops an operation outside its six cases,
        // so a selector of another kind calls nothing.
        const auto operation = me->settings_.didStartSelector;
        auto block = me->blocks_ ? me->blocks_->startedBlock : Block();
        auto queue = me->queue_;
        // Released before calling out, so that a callback can take its time or use the request
        // from another thread without this closure holding the lock.
        guard.unlock();
        callDelegate(delegate, operation, me);
        if (block)
            block();
        callDelegate(queue, HQDelegateOperation::RequestStarted, me);
    });
}

void HQHTTPRequest::requestReceivedResponseHeaders() {
    std::unique_lock lock(cancelledLock_);
    if (error_ || mainRequest_.lock())
        return;
    // Nobody to tell: no call is made for nothing, nor the map made.
    if (delegate_.expired() && !queue_ && !(blocks_ && blocks_->headersReceivedBlock))
        return;
    // Copied now, so receivers see the headers of this response even if responseHeaders_ has
    // changed by the time the closure runs.
    const HQHeaderMap headers = responseHeaders_.asMap();
    auto me = self();
    auto deliver = [me, headers] {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        const auto operation = me->settings_.didReceiveResponseHeadersSelector;
        auto block = me->blocks_ ? me->blocks_->headersReceivedBlock : HeadersBlock();
        auto queue = me->queue_;
        guard.unlock();
        // The selector works as a switch here: the delegate is called just when it names this very
        // operation, and no other method is called in its place.
        if (delegate && delegate->respondsTo(operation) &&
            operation == HQDelegateOperation::RequestDidReceiveResponseHeaders)
            delegate->requestDidReceiveResponseHeaders(me, headers);
        if (block)
            block(headers);
        if (queue && queue->respondsTo(HQDelegateOperation::RequestDidReceiveResponseHeaders))
            queue->requestDidReceiveResponseHeaders(me, headers);
    };
    // The lock is let go first because it is recursive: the unlock inside the closure gives back
    // one level, and the callbacks would otherwise run with this method's level still held.
    if (isSynchronous_) {
        lock.unlock();
        deliver();
    } else {
        deliverToOwner(std::move(deliver));
    }
}

void HQHTTPRequest::requestRedirected() {
    std::unique_lock lock(cancelledLock_);
    if (error_ || mainRequest_.lock())
        return;
    auto me = self();
    // Posted without first looking for receivers, unlike the start and header events. The delegate
    // and the block are told; the queue is not.
    hqPerformOnMainThread([me] {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        auto block = me->blocks_ ? me->blocks_->requestRedirectedBlock : Block();
        guard.unlock();
        callDelegate(delegate, HQDelegateOperation::RequestRedirected, me);
        if (block)
            block();
    });
}

void HQHTTPRequest::requestWillRedirectToURL(const fnd::Url& url) {
    std::unique_lock lock(cancelledLock_);
    if (error_ || mainRequest_.lock())
        return;
    auto me = self();
    // The address is captured by value, so it stays the one announced even if the request moves
    // on. This event has no block; the delegate and the queue get it.
    hqPerformOnMainThread([me, url] {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        const auto operation = me->settings_.willRedirectSelector;
        auto queue = me->queue_;
        guard.unlock();
        if (delegate && delegate->respondsTo(operation))
            delegate->requestWillRedirectToURL(me, url);
        if (queue && queue->respondsTo(HQDelegateOperation::RequestWillRedirectToURL))
            queue->requestWillRedirectToURL(me, url);
    });
}

void HQHTTPRequest::reportOutcome(Outcome outcome) {
    // One completion or failure per request, whatever its callbacks do.
    if (reportedOutcome_.exchange(true))
        return;
    const bool finished = outcome == Outcome::Finished;
    {
        // Nobody to tell: no call is made for nothing (a synchronous request read by its caller).
        std::lock_guard lock(cancelledLock_);
        if (delegate_.expired() && !queue_ &&
            !(blocks_ && (finished ? blocks_->completionBlock : blocks_->failureBlock)))
            return;
    }
    auto me = self();
    auto deliver = [me, finished] {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        // The outcome was fixed at the call, but the selector and the receivers are read at
        // delivery, so a delegate cleared in between is not called.
        const auto operation = finished ? me->settings_.didFinishSelector : me->settings_.didFailSelector;
        Block block;
        if (me->blocks_)
            block = finished ? me->blocks_->completionBlock : me->blocks_->failureBlock;
        auto queue = me->queue_;
        guard.unlock();
        callDelegate(delegate, operation, me);
        if (block)
            block();
        callDelegate(
            queue, finished ? HQDelegateOperation::RequestFinished : HQDelegateOperation::RequestFailed, me);
    };
    // A PAC file request reports on its own thread: its parent waits there.
    bool pacFileRequest = false;
    {
        // Read in a scope of its own, so that this method no longer holds the lock when the
        // closure runs in place below.
        std::lock_guard lock(cancelledLock_);
        pacFileRequest = isPACFileRequest_;
    }
    if (pacFileRequest)
        deliver();
    else
        deliverToOwner(std::move(deliver));
}

// Uses the callback queue from the settings if there is one, and the main thread otherwise. The
// queue is copied under the lock and the work is posted after it is released.
void HQHTTPRequest::deliverToOwner(std::function<void()> deliver) {
    std::shared_ptr<fnd::DispatchQueue> queue;
    {
        std::lock_guard lock(cancelledLock_);
        queue = settings_.callbackQueue;
    }
    if (queue)
        queue->async(std::move(deliver));
    else
        hqPerformOnMainThread(std::move(deliver));
}

// Null until receiveWindowForPassingOn has made a window.
std::shared_ptr<HQReceiveWindow> HQHTTPRequest::receiveWindow() const {
    std::lock_guard lock(cancelledLock_);
    return receiveWindow_;
}

// Makes the window on first need and returns the same one afterwards. A size of zero or less, or a
// synchronous request, gives null, and passOnReceivedData then delivers without counting.
std::shared_ptr<HQReceiveWindow> HQHTTPRequest::receiveWindowForPassingOn() {
    std::lock_guard lock(cancelledLock_);
    if (receiveWindow_ || settings_.receiveWindowBytes <= 0 || isSynchronous_)
        return receiveWindow_;
    receiveWindow_ = HQReceiveWindow::create(settings_.receiveWindowBytes);
    // The owner is done with enough chunks: the stream is read on, on its own thread.
    const std::weak_ptr<HQHTTPRequest> weak = self();
    // The request owns the window and the window owns this handler, so a strong pointer here would
    // be a cycle that keeps both alive. The inner closure is weak as well, so work waiting for the
    // request's thread does not prolong the request's life.
    receiveWindow_->setReopenHandler([weak] {
        if (const auto request = weak.lock())
            request->performOnRequestThread([weak] {
                if (const auto strong = weak.lock())
                    strong->readOnAfterWindowReopened();
            });
    });
    return receiveWindow_;
}

void HQHTTPRequest::passOnReceivedData(const QByteArray& data) {
    auto me = self();
    // The chunk counts against the window until the delivery below is over.
    const auto window = receiveWindowForPassingOn();
    // The credit is moved into the closure and so lives as long as the closure does; without a
    // window it is null.
    auto credit = window ? window->take(data.size()) : nullptr;
    // A piece nobody kept goes back to the stream to be filled again.
    std::shared_ptr<net::PiecePool> pool = readStream_ ? readStream_->piecePool() : nullptr;
    // Mutable because the piece is moved out at the end. QByteArray shares its data, so capturing
    // it does not copy the bytes.
    auto deliver = [me, piece = data, credit = std::move(credit), pool = std::move(pool)]() mutable {
        std::unique_lock guard(me->cancelledLock_);
        auto delegate = me->delegate_.lock();
        const auto operation = me->settings_.didReceiveDataSelector;
        auto block = me->blocks_ ? me->blocks_->dataReceivedBlock : DataBlock();
        guard.unlock();
        if (delegate && delegate->respondsTo(operation))
            delegate->requestDidReceiveData(me, piece);
        if (block)
            block(piece);
        // Has to come last: the move gives the piece away, and both receivers above still read it.
        if (pool)
            pool->giveBack(std::move(piece));
    };
    if (isSynchronous())
        deliver();
    else
        deliverToOwner(std::move(deliver));
}

// Progress ----------------------------------------------------------------------------

void HQHTTPRequest::notifyProgress(HQDelegateOperation operation, bool upload, qint64 amount) {
    {
        // The queue hears about both directions, while only the progress delegate of the direction
        // asked for counts here.
        std::lock_guard lock(cancelledLock_);
        if (!queue_ && (upload ? uploadProgressDelegate_ : downloadProgressDelegate_).expired())
            return; // nobody to tell
    }
    auto me = self();
    std::weak_ptr<HQHTTPRequest> weak = me;
    // The receivers are read again on the main thread: one cleared meanwhile is not called.
    hqPerformOnMainThread([weak, operation, upload, amount] {
        auto request = weak.lock();
        if (!request)
            return;
        std::unique_lock lock(request->cancelledLock_);
        auto queue = request->queue_;
        auto progress =
            upload ? request->uploadProgressDelegate_.lock() : request->downloadProgressDelegate_.lock();
        lock.unlock();
        // The queue comes first, then the indicator's delegate; either may be null and is skipped.
        // The raw pointers stay valid because the two shared pointers above live until the closure
        // ends.
        for (HQProgressDelegate* receiver : {static_cast<HQProgressDelegate*>(queue.get()), progress.get()}) {
            if (!receiver || !receiver->respondsTo(operation))
                continue;
            switch (operation) {
            case HQDelegateOperation::RequestDidReceiveBytes:
                receiver->requestDidReceiveBytes(request, amount);
                break;
            case HQDelegateOperation::RequestDidSendBytes:
                receiver->requestDidSendBytes(request, amount);
                break;
            case HQDelegateOperation::RequestIncrementDownloadSizeBy:
                receiver->requestIncrementDownloadSizeBy(request, amount);
                break;
            case HQDelegateOperation::RequestIncrementUploadSizeBy:
                receiver->requestIncrementUploadSizeBy(request, amount);
                break;
            default:
                break;
            }
        }
    });
}

// Sends a fraction, not an amount: 250 of 1000 gives 0.25, and a total of zero gives 0 instead of
// a division by zero. The value is worked out now, while the indicator is looked up again on the
// main thread.
void HQHTTPRequest::setProgressOf(bool upload, quint64 progress, quint64 total) {
    {
        std::lock_guard lock(cancelledLock_);
        if ((upload ? uploadProgressDelegate_ : downloadProgressDelegate_).expired())
            return; // no indicator
    }
    const float value = total == 0 ? 0.0f : static_cast<float>(progress) / static_cast<float>(total);
    std::weak_ptr<HQHTTPRequest> weak = self();
    hqPerformOnMainThread([weak, upload, value] {
        auto request = weak.lock();
        if (!request)
            return;
        auto indicator = upload ? request->uploadProgressDelegate() : request->downloadProgressDelegate();
        if (indicator && indicator->respondsTo(HQDelegateOperation::SetProgress)) {
            // This lock is shared by all requests, so two of them do not enter setProgress at once
            // through here.
            std::lock_guard lock(hqState().progressLock);
            indicator->setProgress(value);
        }
    });
}

// Takes no lock, so the caller has to hold cancelledLock_, as its callers here do. It covers both
// directions: an upload delegate alone lets download progress go on, and notifyProgress then
// checks the direction itself.
bool HQHTTPRequest::hasProgressReceivers() const {
    return queue_ || !uploadProgressDelegate_.expired() || !downloadProgressDelegate_.expired() ||
           (blocks_ && (blocks_->bytesReceivedBlock || blocks_->bytesSentBlock ||
                        blocks_->downloadSizeIncrementedBlock || blocks_->uploadSizeIncrementedBlock));
}

void HQHTTPRequest::updateProgressIndicators() {
    std::lock_guard lock(cancelledLock_);
    if (mainRequest_.lock())
        return;
    // With accurate progress each call reports; without it, the request reports once, when it is
    // complete. The test stands before both updates, so the upload's setting of updatedProgress_
    // does not keep the download from reporting in the same pass.
    if (settings_.showAccurateProgress || (complete_ && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void HQHTTPRequest::updateDownloadProgress() {
    std::lock_guard lock(cancelledLock_);
    // Bytes of a response that will be redirected are not counted. Without a known length,
    // progress waits until the request is complete.
    if (!hasResponseHeaders_ || needsRedirect_ || !(status_.contentLength > 0 || complete_))
        return;
    const quint64 bytesSoFar = status_.totalBytesRead + status_.partialDownloadSize;
    // One unit stands for the whole request when progress is not accurate or the length is
    // unknown.
    qint64 amount = 1;
    if (settings_.showAccurateProgress && status_.contentLength > 0) {
        // Both counts are made signed before subtracting, so a count that went down gives a
        // negative amount and not a huge one. From 300 to 500 bytes the amount is 200.
        amount = static_cast<qint64>(bytesSoFar) - static_cast<qint64>(lastBytesRead_);
        if (amount == 0)
            return;
    } else {
        updatedProgress_ = true;
    }
    if (hasProgressReceivers()) {
        notifyProgress(HQDelegateOperation::RequestDidReceiveBytes, false, amount);
        // A resumed download counts the part already on disk on both sides: 200 bytes read, 1000
        // on disk and a content length of 4000 give 1200 of 5000, or 0.24.
        setProgressOf(false, status_.totalBytesRead + status_.partialDownloadSize,
                      status_.contentLength + status_.partialDownloadSize);
        if (blocks_ && blocks_->bytesReceivedBlock) {
            auto block = blocks_->bytesReceivedBlock;
            const quint64 total = status_.contentLength + status_.partialDownloadSize;
            hqPerformOnMainThread([block, amount, total] { block(static_cast<quint64>(amount), total); });
        }
    }
    // Moved on even when nobody listens, so that a receiver added later gets just the bytes since
    // this call.
    lastBytesRead_ = bytesSoFar;
}

void HQHTTPRequest::updateUploadProgress() {
    std::lock_guard lock(cancelledLock_);
    if (cancelled_ || status_.totalBytesSent == 0)
        return;
    // What is reported first, while the body is not yet fully sent, is taken as bytes that merely
    // filled a buffer, and is taken off the expected size. With 1000 to send and 128 reported
    // first, the size shrinks by 128; at 628 the indicator shows 500 of 872.
    if (uploadBufferSize_ == 0 && status_.totalBytesSent != status_.postLength) {
        uploadBufferSize_ = status_.totalBytesSent;
        incrementUploadSizeBy(-static_cast<qint64>(uploadBufferSize_));
    }
    qint64 amount = 1;
    if (settings_.showAccurateProgress) {
        // The buffered bytes are not reported as sent. A body that went out in one go passes this
        // test and is reported whole.
        if (status_.totalBytesSent != status_.postLength && lastBytesSent_ == 0)
            return;
        // lastBytesSent_ is read here but not moved on, unlike lastBytesRead_ in the download's
        // counterpart.
        amount = static_cast<qint64>(status_.totalBytesSent) - static_cast<qint64>(lastBytesSent_);
        if (amount == 0)
            return;
    } else {
        updatedProgress_ = true;
    }
    notifyProgress(HQDelegateOperation::RequestDidSendBytes, true, amount);
    setProgressOf(true, status_.totalBytesSent - uploadBufferSize_, status_.postLength - uploadBufferSize_);
    if (blocks_ && blocks_->bytesSentBlock) {
        auto block = blocks_->bytesSentBlock;
        const quint64 total = status_.postLength;
        hqPerformOnMainThread([block, amount, total] { block(static_cast<quint64>(amount), total); });
    }
}

// Reports a change in the expected size, not bytes sent. The amount is signed:
// updateUploadProgress passes a negative one to take the buffered bytes off.
void HQHTTPRequest::incrementUploadSizeBy(qint64 amount) {
    std::lock_guard lock(cancelledLock_);
    if (!hasProgressReceivers())
        return; // nobody to tell
    notifyProgress(HQDelegateOperation::RequestIncrementUploadSizeBy, true, amount);
    if (blocks_ && blocks_->uploadSizeIncrementedBlock) {
        auto block = blocks_->uploadSizeIncrementedBlock;
        hqPerformOnMainThread([block, amount] { block(amount); });
    }
}

// The download's counterpart, with the same signed amount; the block is called after
// notifyProgress has posted its own call.
void HQHTTPRequest::incrementDownloadSizeBy(qint64 amount) {
    std::lock_guard lock(cancelledLock_);
    if (!hasProgressReceivers())
        return; // nobody to tell
    notifyProgress(HQDelegateOperation::RequestIncrementDownloadSizeBy, false, amount);
    if (blocks_ && blocks_->downloadSizeIncrementedBlock) {
        auto block = blocks_->downloadSizeIncrementedBlock;
        hqPerformOnMainThread([block, amount] { block(amount); });
    }
}

// Takes back what was reported: after 600 bytes of 1000 the receivers get -600 and the indicator
// returns to 0. totalBytesSent itself is not reset here.
void HQHTTPRequest::removeUploadProgressSoFar() {
    std::lock_guard lock(cancelledLock_);
    const qint64 amount = -static_cast<qint64>(status_.totalBytesSent);
    notifyProgress(HQDelegateOperation::RequestDidSendBytes, true, amount);
    if (blocks_ && blocks_->bytesSentBlock) {
        auto block = blocks_->bytesSentBlock;
        const quint64 total = status_.postLength;
        hqPerformOnMainThread([block, amount, total] { block(static_cast<quint64>(amount), total); });
    }
    setProgressOf(true, 0, status_.postLength);
}
