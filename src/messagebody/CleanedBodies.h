// Cleaned copies of message bodies, held in memory for the last few messages, so that a body the
// list has shown the row of, or one opened before, is shown without being cleaned at the tap.
//
// - A copy is found by what it was made from: the body's HTML (`BodyItem::bodyAsHtml`, compared
//   whole), the cleaner's version (HtmlSanitizer::kVersion) and the loader's options. A body that
//   changed, in place or replaced, or other options, find nothing, and the body is cleaned anew.
// - Copies live in memory only, never in the store or a file, and go with the process: at most
//   kMaxCopies of them, and at most kMaxBytes of bodies and copies together, the copy used or made
//   last kept first. The body in the store stays what replies, forwards and S/MIME read.
// - Nothing is kept of a message that is S/MIME (signed or encrypted: its shown body is made by
//   the processing) or under rights management (mayKeep), nor of a body the cleaner refused or did
//   not end within its time limit.
// - cleanAhead cleans the bodies of messages the list shows: on a worker, one body at a time, each
//   message read in a context of its own from its id (no store object crosses a thread); a later
//   request replaces the part of an earlier one not yet started. What it makes is kept as above.
//
// The application's composition makes one, which the message screens' loaders and the mail list's
// rows share (MessageViewServices). Thread-safe; a worker on it keeps it alive.
#pragma once

#include "messagebody/HtmlSanitizer.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MessageItem;

namespace messagebody {

class CleanedBodies : public std::enable_shared_from_this<CleanedBodies> {
public:
    static constexpr int kMaxCopies = 8;
    static constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;

    CleanedBodies() = default;
    CleanedBodies(const CleanedBodies&) = delete;
    CleanedBodies& operator=(const CleanedBodies&) = delete;

    // Whether the body of the message may be cleaned ahead and kept: not S/MIME, not under rights
    // management. Any thread, with the message on its own context's thread.
    static bool mayKeep(const MessageItem& message);

    // The copy of `html` cleaned with the loader's `loaderOptions` by this cleaner; nothing when
    // none is kept (or copies are off).
    std::optional<SanitizedBody> find(const QString& html, unsigned loaderOptions);
    // Keeps the copy of `html` cleaned with `loaderOptions` (nothing when copies are off, or the
    // two alone pass kMaxBytes).
    void keep(const QString& html, unsigned loaderOptions, const SanitizedBody& cleaned);

    // Cleans the bodies of the messages ahead, in that order, with the loader's `loaderOptions`.
    void cleanAhead(std::vector<store::ManagedObjectID> messages, unsigned loaderOptions);

    // Off: nothing is found, kept or cleaned ahead (and what is kept goes); on again: as before.
    void setEnabled(bool enabled);
    // Everything kept goes.
    void clear();
    // How many bodies were cleaned ahead so far, and how many of the copies kept were found.
    quint64 cleanedAhead() const { return cleanedAhead_.load(); }
    quint64 found() const { return found_.load(); }

private:
    struct Copy {
        QString html;
        unsigned loaderOptions = 0;
        int cleanerVersion = 0;
        SanitizedBody cleaned;
        qsizetype bytes() const;
    };
    struct Ahead {
        std::vector<store::ManagedObjectID> messages;
        unsigned loaderOptions = 0;
    };
    // Whether a copy of `html` is kept (without moving it first).
    bool holds(const QString& html, unsigned loaderOptions) const;
    void cleanOneAhead(const store::ManagedObjectID& message, unsigned loaderOptions);
    void workAhead();

    mutable std::mutex mutex_;
    bool enabled_ = true;
    std::deque<Copy> copies_;
    qsizetype bytes_ = 0;
    // The request of cleanAhead not yet worked through, and whether a worker is on it.
    Ahead ahead_;
    bool aheadRunning_ = false;
    std::atomic<quint64> cleanedAhead_{0};
    std::atomic<quint64> found_{0};
};

} // namespace messagebody
