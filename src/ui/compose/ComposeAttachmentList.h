// The compose screen's attachment list, the header's row below the subject: the visible attachments
// of the screen's list (inline pictures, shown in the body, and the calendar file of a meeting mail
// go with the mail unseen), each in a row of its own.
// Several attachments start collapsed into one summary row ("3 Attachments") that a tap opens into
// the summary and one row each, and a second tap closes; one attachment shows as its row. A row shows
// the picture's thumbnail or the file type's icon, the name, the size and the attachment rows'
// delete button (the "ico_m_x" cross). Every section holds one row between a 5-point header and a
// 5-point footer with a hairline.
//
// Tapping an attachment's row: one not on the device yet is downloaded (a second tap cancels the
// download); an attached mail (.eml) is read by the mail-file parser and opens in the message screen,
// which deletes the parsed message when it closes ("Error" when it cannot be read); any other
// attachment is opened by the screen's attachment preview (ComposeServices::attachmentPreview: a
// contact card's contact screen, a document's preview, or the alert that says why not).
//
// Removing a row takes the attachment out of the screen's list (an attachment that nothing else
// holds is deleted with its file, NewMessageViewController::removeLocalMessageAttachment). The list
// follows the screen's list at every layout of the header. Main thread only.
#pragma once

#include "mail/EMLFileParser.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "ui/compose/ComposeAttachmentRows.h"

#include <memory>
#include <vector>

class FileAttachment;
class NewMessageViewController;

class ComposeAttachmentList : public ui::View,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public EMLFileParserProtocol {
public:
    using Attachments = std::vector<std::shared_ptr<FileAttachment>>;
    // A row's height: at least 50 points, more when the text size setting needs it.
    static constexpr double kMinimumRowHeight = 50;
    static double rowHeight();
    static constexpr double kSectionSpacing = 5;

    static std::shared_ptr<ComposeAttachmentList> create(NewMessageViewController& screen);
    explicit ComposeAttachmentList(NewMessageViewController& screen);

    // The attachments shown: neither inline nor the meeting's calendar file (flag bit 1).
    static Attachments visibleLocalAttachments(const Attachments& attachments);
    // Sections for n visible attachments, collapsed or expanded.
    static qsizetype numberOfSections(qsizetype visible, bool expanded);

    // Follows the screen's list (reloading when it changed) and answers the height the rows need.
    double heightForScreen();
    bool showAttachmentsAsExpandedList() const { return rows_.expanded(); }
    ui::TableView* tableView() const { return table_.get(); }
    const Attachments& shownAttachments() const { return rows_.shown(); }
    // The attachment of a row; null for the summary row.
    std::shared_ptr<FileAttachment> attachmentAtIndexPath(const ui::IndexPath& indexPath) const;

    void layoutSubviews() override;

    // ui::TableViewDataSource
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // ui::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // EMLFileParserProtocol (main thread)
    void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                const QVariant& context) override;
    void emlFileParsingFailedWithError(const fnd::Error& error, const QVariant& context) override;
    // Whether a download started by a tap is still running for the attachment.
    bool isDownloading(const FileAttachment& attachment) const;

private:
    void remove(const std::shared_ptr<FileAttachment>& attachment);
    void openAttachment(NewMessageViewController& screen, const std::shared_ptr<FileAttachment>& attachment);
    void startOrCancelDownload(NewMessageViewController& screen,
                               const std::shared_ptr<FileAttachment>& attachment);
    void showCannotOpenAlert(NewMessageViewController& screen);
    bool showsFailedDownload(const std::shared_ptr<FileAttachment>& attachment) const;
    static double failureLineHeight();
    void headerNeedsLayout();

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<ui::TableView> table_;
    // The rows, and each attachment's download and failed download (until the next tap).
    ComposeAttachmentRows rows_;
    std::shared_ptr<EMLFileParser> emlFileParser_;
};
