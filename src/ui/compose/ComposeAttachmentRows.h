// The compose screen's attachment rows without a window: the attachments shown, whether the rows
// are expanded, and each attachment's download started by a tap and its failed download. The state
// of a row is kept by its attachment (the object itself, never its row or its address) and goes
// with it: an attachment that leaves the list drops its failure, and its running download is handed
// back to be cancelled.
//
// Sections: one summary row and, expanded, one row each for several attachments (collapsed: the
// summary alone); a single attachment is its own row. Several start collapsed, one or none open;
// a list that grows from one to several closes again. Main thread only.
#pragma once

#include <QtCore/QtGlobal>
#include <map>
#include <memory>
#include <vector>

class FileAttachment;
class OutboxAttachmentDownload;

class ComposeAttachmentRows {
public:
    using AttachmentPtr = std::shared_ptr<FileAttachment>;
    using Attachments = std::vector<AttachmentPtr>;
    using DownloadPtr = std::shared_ptr<OutboxAttachmentDownload>;

    // Sections for n visible attachments, collapsed or expanded.
    static qsizetype numberOfSections(qsizetype visible, bool expanded);

    // Follows the screen's visible attachments, in their order. Whether the rows changed (the table
    // reloads); the running downloads of the attachments that left the list, to cancel.
    struct Followed {
        bool changed = false;
        std::vector<DownloadPtr> leftDownloads;
    };
    Followed follow(Attachments visible);

    const Attachments& shown() const { return shown_; }
    bool expanded() const { return expanded_; }
    void toggleExpanded() { expanded_ = !expanded_; }
    qsizetype numberOfSections() const;
    // The summary row's section (0 when there are several); -1 without one.
    qsizetype summarySection() const { return shown_.size() >= 2 ? 0 : -1; }
    // The attachment of a section's row; null for the summary row or a section past the rows.
    AttachmentPtr attachmentInSection(qsizetype section) const;

    // ---- Downloads (of shown attachments only) ----
    // A download started by a tap: it runs until it ends or is taken back; its earlier failure goes.
    void downloadStarted(const AttachmentPtr& attachment, DownloadPtr download);
    // The running download, taken out (a second tap cancels it); null when none runs.
    DownloadPtr takeDownload(const AttachmentPtr& attachment);
    // The download that `download` is ended: failed or not. An ended download that is no longer the
    // attachment's (taken back, or the attachment left) changes nothing.
    void downloadEnded(const AttachmentPtr& attachment, const OutboxAttachmentDownload* download,
                       bool failed);
    // A download that could not start.
    void downloadFailedToStart(const AttachmentPtr& attachment);
    bool isDownloading(const AttachmentPtr& attachment) const;
    bool downloadFailed(const AttachmentPtr& attachment) const;
    // Forgets the attachment's failure (it was removed by the user); its download stays.
    void forgetFailure(const AttachmentPtr& attachment);

private:
    struct RowState {
        DownloadPtr download;
        bool failed = false;
    };
    using Key = std::weak_ptr<FileAttachment>;
    bool isShown(const AttachmentPtr& attachment) const;

    Attachments shown_;
    bool expanded_ = true;
    bool started_ = false;
    std::map<Key, RowState, std::owner_less<Key>> states_;
};
