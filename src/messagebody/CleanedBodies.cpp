/*
 * Keeps cleaned bodies in a short deque, newest use first, and refills it from callers or from a
 * worker on a serial queue. One mutex guards the deque, its byte count, the switch and the list of
 * waiting messages, and cleaning runs with it released. Copies enter through keep alone, which
 * applies the limits. cleanAhead hands message ids to workAhead, which takes them one by one into
 * cleanOneAhead, and that ends in keep again.
 */
#include "messagebody/CleanedBodies.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageItem.h"
#include "messagebody/MessageLoader.h"
#include "platform/foundation/Dispatch.h"
#include "store/StoreStack.h"

#include <QtCore/QDeadlineTimer>
#include <cstring>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

// Whether the two texts are the same, unit for unit (a body of a megabyte compared as its bytes).
bool sameText(const QString& a, const QString& b) {
    // Equal sizes come first, so memcmp stays within both texts; strings that share their data are
    // settled by the pointer without reading it.
    return a.size() == b.size() &&
           (a.constData() == b.constData() ||
            std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}

} // namespace

// Sizes count UTF-16 units, two bytes each: 1000 units of HTML, 900 cleaned and a colour of 7 make
// 3814 bytes.
qsizetype CleanedBodies::Copy::bytes() const {
    return (html.size() + cleaned.innerHtml.size() + cleaned.backgroundColor.size()) *
           qsizetype(sizeof(QChar));
}

bool CleanedBodies::mayKeep(const MessageItem& message) {
    return !message.isSMimeMessage() && !message.isIRMProtected();
}

std::optional<SanitizedBody> CleanedBodies::find(const QString& html, unsigned loaderOptions) {
    const std::lock_guard lock(mutex_);
    if (!enabled_)
        return std::nullopt;
    for (auto copy = copies_.begin(); copy != copies_.end(); ++copy) {
        if (copy->cleanerVersion != HtmlSanitizer::kVersion || copy->loaderOptions != loaderOptions ||
            !sameText(copy->html, html))
            continue;
        if (copy != copies_.begin()) {
            Copy used = std::move(*copy);
            // The erase invalidates the iterator, so the copy is moved out before it and read back
            // through front() after it.
            copies_.erase(copy);
            copies_.push_front(std::move(used));
        }
        ++found_;
        return copies_.front().cleaned;
    }
    return std::nullopt;
}

bool CleanedBodies::holds(const QString& html, unsigned loaderOptions) const {
    const std::lock_guard lock(mutex_);
    for (const Copy& copy : copies_)
        if (copy.cleanerVersion == HtmlSanitizer::kVersion && copy.loaderOptions == loaderOptions &&
            sameText(copy.html, html))
            return true;
    return false;
}

void CleanedBodies::keep(const QString& html, unsigned loaderOptions, const SanitizedBody& cleaned) {
    Copy copy{html, loaderOptions, HtmlSanitizer::kVersion, cleaned};
    // Measured before the lock and before the copy is moved into the deque, which would leave its
    // strings empty.
    const qsizetype bytes = copy.bytes();
    if (bytes > kMaxBytes)
        return;
    const std::lock_guard lock(mutex_);
    if (!enabled_)
        return;
    // A copy of the same body made before (by the list's cleaning and a screen's at once) goes.
    for (auto old = copies_.begin(); old != copies_.end(); ++old) {
        if (old->cleanerVersion == copy.cleanerVersion && old->loaderOptions == loaderOptions &&
            sameText(old->html, html)) {
            // Subtracted before the erase, while the old copy can still be measured; bytes_ has to
            // stay the sum over the deque.
            bytes_ -= old->bytes();
            copies_.erase(old);
            break;
        }
    }
    copies_.push_front(std::move(copy));
    bytes_ += bytes;
    // Drops from the least recently used end. The new copy alone is within kMaxBytes, so the loop
    // ends with it still kept.
    while (copies_.size() > size_t(kMaxCopies) || bytes_ > kMaxBytes) {
        bytes_ -= copies_.back().bytes();
        copies_.pop_back();
    }
}

void CleanedBodies::cleanAhead(std::vector<store::ManagedObjectID> messages, unsigned loaderOptions) {
    static const fnd::DispatchQueuePtr queue = fnd::DispatchQueue::createSerial(
        u"com.tovrin.vesquor.messagebody.ahead"_s, fnd::DispatchQoS::Utility);
    const std::lock_guard lock(mutex_);
    if (!enabled_)
        return;
    // Replaces what is waiting even when a worker runs; an empty list thus ends that worker after
    // its present message.
    ahead_ = Ahead{std::move(messages), loaderOptions};
    if (aheadRunning_ || ahead_.messages.empty())
        return;
    aheadRunning_ = true;
    queue->async([self = shared_from_this()] { self->workAhead(); });
}

void CleanedBodies::workAhead() {
    while (true) {
        store::ManagedObjectID message;
        unsigned loaderOptions = 0;
        {
            const std::lock_guard lock(mutex_);
            // The empty check and the clearing of aheadRunning_ share one lock, so a request made
            // meanwhile is either seen here or starts a new worker.
            if (!enabled_ || ahead_.messages.empty()) {
                ahead_ = {};
                aheadRunning_ = false;
                return;
            }
            message = ahead_.messages.front();
            ahead_.messages.erase(ahead_.messages.begin());
            loaderOptions = ahead_.loaderOptions;
        }
        // Called without the lock: holds and keep take the same mutex, which is not recursive, and
        // find need not wait for a cleaning.
        cleanOneAhead(message, loaderOptions);
    }
}

void CleanedBodies::cleanOneAhead(const store::ManagedObjectID& messageId, unsigned loaderOptions) {
    // A context of its own for each message: what it read goes with it.
    const auto context = ManagedObjectContextUtils::createContext();
    if (!context)
        return;
    const auto message = std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(messageId));
    if (!message || !mayKeep(*message))
        return;
    const auto body = message->itemBody();
    if (!body)
        return;
    const QString html = body->bodyAsHtml();
    if (html.isEmpty() || holds(html, loaderOptions))
        return;
    // As the loader cleans it, within its time limit: a body it would show as text is not kept.
    HtmlSanitizer sanitizer(html, MessageLoader::sanitizerOptions(loaderOptions));
    if (!sanitizer.advance(QDeadlineTimer(MessageLoader::kDefaultTimeLimit)) || sanitizer.error())
        return;
    keep(html, loaderOptions, sanitizer.result());
    ++cleanedAhead_;
}

void CleanedBodies::setEnabled(bool enabled) {
    const std::lock_guard lock(mutex_);
    enabled_ = enabled;
    // aheadRunning_ is left to the worker, which clears it when it next looks; clearing it here
    // would let a second worker start beside the first.
    if (!enabled) {
        copies_.clear();
        bytes_ = 0;
        ahead_ = {};
    }
}

void CleanedBodies::clear() {
    const std::lock_guard lock(mutex_);
    copies_.clear();
    bytes_ = 0;
}

} // namespace messagebody
