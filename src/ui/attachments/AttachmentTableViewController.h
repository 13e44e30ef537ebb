// The short, non-scrolling list of a message's or an event's attachments that those screens embed
// under their headers. One attachment is one row; two or more start folded under a header row
// ("Attachments (3)") that a tap opens and shuts. Every attachment row is a download row: a tap on
// an attachment not yet on the device downloads it, and the preview opens by itself when that
// download ends, but only while it is still the attachment tapped last (a tap on another row or a
// fold in between opens nothing); a tap on a downloaded attachment opens it at once. Opening asks
// the host first (kinds it shows itself), then the document previews through the factory: pushed
// on the phone, presented full screen with a Done button on the tablet.
#pragma once

#include "platform/store/ObjectID.h"
#include "platform/ui/TableViewController.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/AttachmentTableRows.h"
#include "ui/toolkit/SettingsCells.h"

#include <memory>
#include <optional>

class FileAttachment;
class TKExchangeAccount;

// What the host says and does; everything is asked on the main thread.
class AttachmentTableViewControllerDelegate {
public:
    virtual ~AttachmentTableViewControllerDelegate() = default;
    virtual bool isUserInteractionAllowedWithAttachments() = 0;
    virtual qsizetype numberOfAttachments() = 0;
    virtual std::shared_ptr<FileAttachment> fileAttachmentAtIndex(qsizetype index) = 0;
    virtual bool isSharingAttachmentsWithOtherAppsAllowed() = 0;
    virtual bool canHandlePreviewForAttachment(const FileAttachment& attachment) = 0;
    virtual void handlePreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                            ui::TableView& tableView, const ui::IndexPath& indexPath) = 0;
    // The list opened or closed: the host lays itself out again.
    virtual void layoutViews() = 0;
};

// The header row of a folded list.
class ShowAttachmentCell : public MessageAttachmentInviteBaseCell {
public:
    explicit ShowAttachmentCell(const QString& reuseIdentifier = {});
    void setAttachmentCount(qsizetype count);
    void setShowAccessoryViewAsExpanded(bool expanded);
    static double scaleCellDefaultHeight(double defaultHeight);
    // "Attachment (1)", else "Attachments (n)" (Eastern Arabic digits in Arabic).
    static QString titleForAttachmentCount(qsizetype count);
    void layoutSubviews() override;
};

class AttachmentTableViewController : public ui::TableViewController {
public:
    AttachmentTableViewController(std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
                                  std::shared_ptr<TKExchangeAccount> exchangeAccount,
                                  const AttachmentServices& services);

    bool showAttachments() const { return showAttachments_; }
    void setShowAttachments(bool show) { showAttachments_ = show; }
    const std::optional<store::ManagedObjectID>& selectedAttachmentID() const {
        return selectedAttachmentID_;
    }
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return exchangeAccount_; }
    // The height the rows take (0 without attachments).
    double contentHeight();
    // Dismisses whatever this controller presented (the Done buttons of the tablet's previews).
    void dismissViewController();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The attachment of a section; null for the header row.
    std::shared_ptr<FileAttachment> attachmentForSection(qsizetype section);
    // The row that shows the attachment of that id now; nothing while it is folded away or gone.
    std::optional<ui::IndexPath> indexPathOfAttachment(const store::ManagedObjectID& id);
    void didSelectAttachmentInTableView(ui::TableView& tableView, const ui::IndexPath& indexPath);

private:
    void showPreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment, ui::TableView& tableView,
                                  const ui::IndexPath& indexPath);
    void presentAttachment(const std::shared_ptr<FileAttachment>& attachment);
    ui::ViewController* host() const;
    AttachmentTableRows::Shape shape() const;

    std::weak_ptr<AttachmentTableViewControllerDelegate> delegate_;
    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
    AttachmentServices services_;
    bool showAttachments_ = false;
    std::optional<store::ManagedObjectID> selectedAttachmentID_;
    std::weak_ptr<ui::ViewController> presentedFrom_;
};
