// The row of the attachments browser and of its search results: a download row
// (FileAttachmentDownloadCell, with all its download states) laid out in five lines - the file name,
// the sender, the message's subject, the received time (top right) and the size, which for an
// offline file under a time-bound offline policy starts with the time left before the file expires
// (red under 15 days). Offline files carry the offline badge on their icon. Main thread only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/Text.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"

#include <optional>

class DynamicTypeLabel;
namespace fnd {
class DateFormatter;
}

class FileAttachmentTableCell : public FileAttachmentDownloadCell {
public:
    static constexpr auto kReuseIdentifier = u"FileAttachmentTableCell";

    FileAttachmentTableCell(std::shared_ptr<AttachmentDownloads> downloads,
                            std::shared_ptr<AttachmentChanges> changes,
                            const QString& reuseIdentifier = QString::fromUtf16(kReuseIdentifier));

    void configureCellWithFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                         std::weak_ptr<AttachmentDeleteDelegate> deleteDelegate,
                                         CompletionBlock downloadCompletionBlock,
                                         ui::TableViewCellSelectionStyle selectionStyle);

    ui::Label* fileNameLabel() const { return fileName_.get(); }
    ui::Label* senderLabel() const { return sender_.get(); }
    ui::Label* subjectLabel() const { return subject_.get(); }
    ui::Label* timeLabel() const { return time_.get(); }
    ui::Label* fileSizeLabel() const { return size_.get(); }

    // The row height at the present text size: the four lines and their 48 points of spacing.
    static double attachmentCellHeight();
    // " " without a date; the short time today, "Yesterday", else the short date.
    QString attachmentReceivedStringFromDate(std::optional<fnd::Date> date);
    // "<time> left" (the largest whole unit) under a time-bound policy, red under 15 days left;
    // nothing without a time bound. `cutOff` is the policy's expiration date.
    static std::optional<ui::AttributedString>
    attachmentExpirationDateAttributedStringFromDateReceived(std::optional<fnd::Date> received,
                                                             fnd::Date cutOff, bool timeBound);
    // The shared formatters are made again (the browser calls it on a locale or clock change).
    static void onLocaleOrSignificantTimeChanged();

    void moveToUiDownloadState(UiDownloadState state) override;
    void setImageForAttachment(const FileAttachment& attachment) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> makeLabel(ui::LineBreakMode mode, const QColor& color);
    void applyFonts();

    std::shared_ptr<ui::Label> fileName_, sender_, subject_, time_, size_;
    std::shared_ptr<fnd::DateFormatter> timeFormatter_, dateFormatter_;
};
