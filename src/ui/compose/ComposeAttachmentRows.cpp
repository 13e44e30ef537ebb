/*
 * Maps table sections to attachments and remembers, per attachment, a running download or a failed
 * one. follow() is the entry point: it stores the new list, settles the expanded flag and prunes
 * the states, and the other calls work against the list it stored. A state entry exists only while
 * a download is held or a failure is remembered, so a missing entry means idle. Each call that
 * ends either condition therefore erases the entry.
 */
#include "ui/compose/ComposeAttachmentRows.h"

#include <algorithm>

qsizetype ComposeAttachmentRows::numberOfSections(qsizetype visible, bool expanded) {
    if (!expanded)
        return visible == 0 ? 0 : 1;
    // Three attachments give 4 sections expanded and 1 collapsed. A single one gives 1 either way,
    // so a collapsed flag left over from a longer list does no harm.
    return visible < 2 ? visible : visible + 1;
}

ComposeAttachmentRows::Followed ComposeAttachmentRows::follow(Attachments visible) {
    Followed followed;
    // The comparison is by pointer and order, so a reordered list counts as changed. Until
    // started_ is set, even an empty list passes through and reports a change.
    if (started_ && visible == shown_)
        return followed;
    // Several start collapsed, one or none open; a list that grows past one closes again.
    if (!started_ || (shown_.size() < 2 && visible.size() >= 2))
        expanded_ = visible.size() < 2;
    started_ = true;
    // Stored before the pruning below, because isShown() searches shown_.
    shown_ = std::move(visible);
    followed.changed = true;
    for (auto state = states_.begin(); state != states_.end();) {
        const auto attachment = state->first.lock();
        if (attachment && isShown(attachment)) {
            ++state;
            continue;
        }
        // Moved out before the erase, which would otherwise drop the reference the caller needs
        // for cancelling. This also covers an attachment that has already been destroyed.
        if (state->second.download)
            followed.leftDownloads.push_back(std::move(state->second.download));
        state = states_.erase(state);
    }
    return followed;
}

qsizetype ComposeAttachmentRows::numberOfSections() const {
    return numberOfSections(static_cast<qsizetype>(shown_.size()), expanded_);
}

ComposeAttachmentRows::AttachmentPtr ComposeAttachmentRows::attachmentInSection(qsizetype section) const {
    const auto n = static_cast<qsizetype>(shown_.size());
    // With three attachments, section 0 becomes -1 and yields null for the summary, while section
    // 2 becomes index 1.
    const qsizetype index = n >= 2 ? section - 1 : section;
    return index >= 0 && index < n ? shown_[static_cast<size_t>(index)] : nullptr;
}

bool ComposeAttachmentRows::isShown(const AttachmentPtr& attachment) const {
    return attachment && std::find(shown_.begin(), shown_.end(), attachment) != shown_.end();
}

void ComposeAttachmentRows::downloadStarted(const AttachmentPtr& attachment, DownloadPtr download) {
    if (!isShown(attachment) || !download)
        return;
    states_[attachment] = RowState{std::move(download), false};
}

ComposeAttachmentRows::DownloadPtr ComposeAttachmentRows::takeDownload(const AttachmentPtr& attachment) {
    const auto state = states_.find(attachment);
    if (state == states_.end() || !state->second.download)
        return nullptr;
    DownloadPtr download = std::move(state->second.download);
    states_.erase(state);
    return download;
}

void ComposeAttachmentRows::downloadEnded(const AttachmentPtr& attachment,
                                          const OutboxAttachmentDownload* download, bool failed) {
    const auto state = states_.find(attachment);
    // The null test matters: an entry holding only a failure has a null download, which a null
    // argument would match.
    if (state == states_.end() || !download || state->second.download.get() != download)
        return;
    state->second.download.reset();
    state->second.failed = failed;
    if (!failed)
        states_.erase(state);
}

void ComposeAttachmentRows::downloadFailedToStart(const AttachmentPtr& attachment) {
    if (isShown(attachment))
        states_[attachment] = RowState{nullptr, true};
}

bool ComposeAttachmentRows::isDownloading(const AttachmentPtr& attachment) const {
    const auto state = states_.find(attachment);
    return state != states_.end() && state->second.download != nullptr;
}

bool ComposeAttachmentRows::downloadFailed(const AttachmentPtr& attachment) const {
    const auto state = states_.find(attachment);
    return state != states_.end() && state->second.failed && !state->second.download;
}

void ComposeAttachmentRows::forgetFailure(const AttachmentPtr& attachment) {
    const auto state = states_.find(attachment);
    // A running download keeps its entry, since erasing it would lose the reference.
    if (state != states_.end() && !state->second.download)
        states_.erase(state);
}
