/*
 * Shows a message's or event's attachments as an embedded table that grows to its content, and
 * opens the one tapped. The delegate supplies the attachments, and each query asks it afresh, with
 * AttachmentTableRows turning counts and the fold flag into sections. A tap on a finished download
 * goes on to a preview or an import; a tap on another one is passed to its cell, whose completion
 * sends the attachment through the same path again. The last tapped id links those two passes.
 * Previews are presented from the controller of an enclosing view, not from this one.
 */
#include "ui/attachments/AttachmentTableViewController.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakAction.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentTableRows.h"
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/documentpreview/QLDocumentPreviewController.h"
#include "ui/security/AttachmentCertificateImport.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

using namespace Qt::StringLiterals;

namespace {
// Header and attachment cells are reused under separate identifiers, so a dequeued cell is of the
// class its row needs.
const QString kAttachmentCellIdentifier = u"AttachmentViewCell"_s;
const QString kHeaderCellIdentifier = u"ShowAttachmentCell"_s;
} // namespace

// ---- The header row ----

ShowAttachmentCell::ShowAttachmentCell(const QString& reuseIdentifier)
    : MessageAttachmentInviteBaseCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setAccessibilityIdentifier(u"attachmentsHeaderRow"_s);
}

// A count of 1 has a localized string of its own; other counts are put together, so 3 gives
// "Attachments (3)" in English. For Arabic the digits are replaced last, once the number is in the
// text.
QString ShowAttachmentCell::titleForAttachmentCount(qsizetype count) {
    QString title = count == 1 ? fnd::localized(u"Attachment (1)"_s)
                               : u"%1 (%2)"_s.arg(fnd::localized(u"Attachments"_s)).arg(count);
    if (LocaleUtils::isArabic())
        title = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(title);
    return title;
}

void ShowAttachmentCell::setAttachmentCount(qsizetype count) {
    textLabel()->setText(titleForAttachmentCount(count));
    textLabel()->setTextColor(ColorUtils::eventDetailsPrimaryTextColor());
    textLabel()->setFont(FontUtils::helveticaNeueBody());
}

// Sets a new arrow each time, since a reused header cell may still carry the one of the earlier
// fold state.
void ShowAttachmentCell::setShowAccessoryViewAsExpanded(bool expanded) {
    auto arrow =
        expanded ? ImageViewUtils::smallUpArrowImageView() : ImageViewUtils::smallDownArrowImageView();
    arrow->setAccessibilityIdentifier(expanded ? u"attachmentsHeaderArrowUp"_s
                                               : u"attachmentsHeaderArrowDown"_s);
    setAccessoryView(arrow);
}

double ShowAttachmentCell::scaleCellDefaultHeight(double defaultHeight) {
    return FileAttachmentDownloadCell::scaleCellDefaultHeight(defaultHeight);
}

// The base class lays out first, then the arrow and the title are moved to the cell's edges.
// Mirroring for right-to-left comes last because it has to start from the final left-to-right
// frames.
void ShowAttachmentCell::layoutSubviews() {
    MessageAttachmentInviteBaseCell::layoutSubviews();
    const auto accessory = accessoryView();
    if (accessory) {
        QRectF frame = accessory->frame();
        // Moves the frame without resizing it: an arrow 20 wide in a cell 320 wide ends up at x =
        // 300.
        frame.moveRight(bounds().width());
        accessory->setFrame(frame);
    }
    QRectF text = textLabel()->frame();
    text.moveLeft(0);
    textLabel()->setFrame(text);
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        if (accessory)
            ViewRTLSupport::makeRTL(*accessory);
        ViewRTLSupport::makeRTL(*textLabel());
    }
}

// ---- The list ----

AttachmentTableViewController::AttachmentTableViewController(
    std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
    std::shared_ptr<TKExchangeAccount> exchangeAccount, const AttachmentServices& services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , delegate_(std::move(delegate))
    , exchangeAccount_(std::move(exchangeAccount))
    , services_(services) {}

void AttachmentTableViewController::viewDidLoad() {
    ui::TableView* table = tableView();
    // The table does not scroll by itself, because viewWillLayoutSubviews makes the view as high
    // as all its rows.
    table->setScrollEnabled(false);
    setClearsSelectionOnViewWillAppear(true);
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setAccessibilityIdentifier(u"kAttachmentsTableViewIdentifier"_s);
    table->setUserInteractionEnabled(true);
    table->setBounces(false);
    table->setAllowsSelection(true);
    table->setBackgroundColor(Qt::white);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    table->setSeparatorColor(ColorUtils::embossedLineColor());
    table->setSeparatorInset({});
    // The line is made at the table's present width, which can still change after loading; the
    // flexible width set below lets it follow.
    auto topLine = std::make_shared<ui::View>(
        QRectF(0, 0, table->bounds().width(), ui::Screen::mainScreen().hairline()));
    topLine->setBackgroundColor(ColorUtils::separatorLineColor());
    topLine->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    table->addSubview(topLine);
}

// Adds up row 0 of each section, which is complete because a section has exactly one row and a
// header height of 0. Three attachments give one row height while folded and four when unfolded,
// the header row included.
double AttachmentTableViewController::contentHeight() {
    ui::TableView* table = tableView();
    double height = 0;
    for (qsizetype section = 0, n = numberOfSectionsInTableView(*table); section < n; ++section)
        height += heightForRowAtIndexPath(*table, ui::IndexPath::forRowInSection(0, section)).value_or(0);
    return height;
}

// Only the height is changed here; position and width stay as the surrounding layout set them.
void AttachmentTableViewController::viewWillLayoutSubviews() {
    QRectF frame = view()->frame();
    frame.setHeight(contentHeight());
    view()->setFrame(frame);
}

// Built anew on each call, so it follows the delegate's current count. Once the delegate is gone
// the count is 0, and the table has no sections.
AttachmentTableRows::Shape AttachmentTableViewController::shape() const {
    const auto delegate = delegate_.lock();
    return {delegate ? delegate->numberOfAttachments() : 0, showAttachments_};
}

qsizetype AttachmentTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    return AttachmentTableRows::sectionCount(shape());
}

// Finds where an attachment is shown now, or nothing if it has left the list or is folded away.
// Callers that wait for a download should keep the id and ask here, since a stored path can go
// stale.
std::optional<ui::IndexPath>
AttachmentTableViewController::indexPathOfAttachment(const store::ManagedObjectID& id) {
    const auto delegate = delegate_.lock();
    if (!delegate)
        return std::nullopt;
    std::vector<store::ManagedObjectID> ids;
    for (qsizetype index = 0, n = delegate->numberOfAttachments(); index < n; ++index) {
        const auto attachment = delegate->fileAttachmentAtIndex(index);
        // A missing attachment still adds an empty id, so that positions in the list of ids stay
        // equal to the delegate's indexes.
        ids.push_back(attachment ? attachment->objectID() : store::ManagedObjectID());
    }
    const auto section = AttachmentTableRows::sectionOfAttachment(shape(), ids, id);
    return section ? std::optional(ui::IndexPath::forRowInSection(0, *section)) : std::nullopt;
}

// With one row per section, the section alone identifies an attachment, and index paths are built
// with row 0 throughout.
qsizetype AttachmentTableViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 1;
}

// Answers null for the header row, for a section out of range and when the delegate is gone, so
// callers have to test the result.
std::shared_ptr<FileAttachment> AttachmentTableViewController::attachmentForSection(qsizetype section) {
    const auto delegate = delegate_.lock();
    const auto index = delegate ? AttachmentTableRows::attachmentIndex(shape(), section) : std::nullopt;
    return index ? delegate->fileAttachmentAtIndex(*index) : nullptr;
}

std::shared_ptr<ui::TableViewCell>
AttachmentTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) {
    const auto delegate = delegate_.lock();
    const qsizetype n = delegate ? delegate->numberOfAttachments() : 0;
    // The same test for the header as AttachmentTableRows::isHeader; heightForRowAtIndexPath and
    // didSelectRowAtIndexPath repeat it, and all of them have to agree on which section is the
    // header.
    if (n > 1 && indexPath.section == 0) {
        auto header = std::dynamic_pointer_cast<ShowAttachmentCell>(
            tableView.dequeueReusableCellWithIdentifier(kHeaderCellIdentifier));
        if (!header)
            header = std::make_shared<ShowAttachmentCell>(kHeaderCellIdentifier);
        header->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        header->setAttachmentCount(n);
        header->setShowAccessoryViewAsExpanded(showAttachments_);
        return header;
    }
    auto cell = std::dynamic_pointer_cast<FileAttachmentDownloadCell>(
        tableView.dequeueReusableCellWithIdentifier(kAttachmentCellIdentifier));
    if (!cell)
        cell = std::make_shared<FileAttachmentDownloadCell>(services_.downloads, services_.changes,
                                                            kAttachmentCellIdentifier);
    const auto attachment = attachmentForSection(indexPath.section);
    // The preview opens by itself when the download ends, only while this is still the attachment
    // tapped last; its row is looked up then, by the attachment's id.
    auto completion = [weak = weak_from_this(), attachment] {
        const auto strong = std::static_pointer_cast<AttachmentTableViewController>(weak.lock());
        // If A is tapped and then B, the end of A's download finds B's id here and opens nothing.
        // Folding or unfolding the list clears the id, so a download that ends afterwards opens
        // nothing either.
        if (!strong || !attachment || !strong->selectedAttachmentID_ ||
            *strong->selectedAttachmentID_ != attachment->objectID())
            return;
        // Repeats the tap in code: didSelectAttachmentInTableView now finds the download complete
        // and goes on to the preview. No path means that the attachment has no visible row, and
        // nothing opens.
        if (const auto path = strong->indexPathOfAttachment(attachment->objectID()))
            strong->didSelectAttachmentInTableView(*strong->tableView(), *path);
    };
    cell->configureCellWithFileAttachment(attachment, {}, std::move(completion),
                                          ui::TableViewCellSelectionStyle::None);
    cell->setImageViewOffsetMode(n > 1 ? 1 : 0);
    return cell;
}

// Both kinds of row scale the same base of 44, and the header's scaling forwards to that of the
// download cell, so they come out equally high. contentHeight calls this directly to size the
// view.
std::optional<double> AttachmentTableViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                             const ui::IndexPath& indexPath) {
    const auto delegate = delegate_.lock();
    const bool header = delegate && delegate->numberOfAttachments() > 1 && indexPath.section == 0;
    return header ? ShowAttachmentCell::scaleCellDefaultHeight(44)
                  : FileAttachmentDownloadCell::scaleCellDefaultHeight(44);
}

// contentHeight adds up rows only, so a height other than 0 here would leave the view too short
// for its sections.
std::optional<double> AttachmentTableViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return 0;
}

void AttachmentTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& indexPath) {
    const auto delegate = delegate_.lock();
    // Without a delegate, or while it forbids interaction, the tap is dropped before any state
    // changes; this covers the header row too.
    if (!delegate || !delegate->isUserInteractionAllowedWithAttachments())
        return;
    if (delegate->numberOfAttachments() > 1 && indexPath.section == 0) {
        showAttachments_ = !showAttachments_;
        // Forgets the last tap, so a download still running does not open its preview after the
        // list has been folded or unfolded.
        selectedAttachmentID_.reset();
        // Reloads before the delegate lays out, so the table already has its new sections when the
        // surrounding views are arranged around its new height.
        tableView.reloadData();
        delegate->layoutViews();
        return;
    }
    didSelectAttachmentInTableView(tableView, indexPath);
}

void AttachmentTableViewController::didSelectAttachmentInTableView(ui::TableView& tableView,
                                                                   const ui::IndexPath& indexPath) {
    const auto attachment = attachmentForSection(indexPath.section);
    if (!attachment)
        return;
    // Recorded before the download state is looked at, because the cell's completion compares
    // against this id when a download started below ends.
    selectedAttachmentID_ = attachment->objectID();
    // Both are needed: the flag says that the download succeeded, the path that there is a file to
    // open. Otherwise the tap goes to the cell, if the row has one at present.
    if (attachment->downloadDidCompleteSucessfullyValue() && !attachment->absoluteFilePath().isEmpty()) {
        showPreviewForAttachment(attachment, tableView, indexPath);
        return;
    }
    if (auto* cell = dynamic_cast<FileAttachmentDownloadCell*>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->didSelectCell();
}

// Climbs from the parent of this view to the first view that has a controller; starting at the
// view itself could find this controller instead. The result is null while the view is not loaded
// or sits in no such hierarchy, and callers then present nothing. Testing isViewLoaded first
// avoids asking for a view that does not exist yet.
ui::ViewController* AttachmentTableViewController::host() const {
    if (!isViewLoaded())
        return nullptr;
    for (const ui::View* view = const_cast<AttachmentTableViewController*>(this)->view()->superview(); view;
         view = view->superview())
        if (ui::ViewController* controller = view->viewController())
            return controller;
    return nullptr;
}

// Picks one way to open the file, and the first match wins: the delegate's own handling, the
// import of a settings file, the import of a certificate, the alert for a forbidden preview, then
// the ordinary preview. The order matters, because settings and certificate files are settled
// before previewAllowed is asked.
void AttachmentTableViewController::showPreviewForAttachment(
    const std::shared_ptr<FileAttachment>& attachment, ui::TableView& tableView,
    const ui::IndexPath& indexPath) {
    const auto delegate = delegate_.lock();
    if (delegate && delegate->canHandlePreviewForAttachment(*attachment)) {
        delegate->handlePreviewForAttachment(attachment, tableView, indexPath);
        return;
    }
    if (attachment->isTekuSettingsFile()) {
        if (ui::ViewController* on = host())
            AttachmentCertificateImport(on->shared_from_this(), services_.importSettings)
                .handleTekuSettingsImportUsingAttachment(attachment, attachment->senderEmailAddress());
        return;
    }
    // The certificate import is offered only while ZulManager reports no S/MIME certificate
    // source; with one, the file is treated like any other attachment below.
    if (attachment->isValidCertFileForImport() && !ZulManager::sMimeCertificateSource()) {
        ui::ViewController* on = host();
        if (!on)
            return;
        auto import =
            std::make_shared<AttachmentCertificateImport>(on->shared_from_this(), services_.importSettings);
        import->promptForCertPasswordFromIndexPath(
            indexPath, &tableView, attachment,
            [weak = weak_from_this(), attachment, import]() mutable {
                if (const auto strong = std::static_pointer_cast<AttachmentTableViewController>(weak.lock()))
                    strong->presentAttachment(attachment);
        import.reset();
    });
    return;
}
if (!attachment->previewAllowed()) {
    TVN_LOG(TVNLOG_ERROR, u"Attachment preview not allowed.");
    if (ui::ViewController* on = host())
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*on);
    return;
}
presentAttachment(attachment);
}

// Builds the preview for a file already on disk and shows it in the way the device and the kind of
// controller call for: pushed on the navigation outside the Pad, presented modally on it.
void AttachmentTableViewController::presentAttachment(const std::shared_ptr<FileAttachment>& attachment) {
    ui::ViewController* on = host();
    if (!on)
        return;
    const auto delegate = delegate_.lock();
    // Sharing needs the consent of both the delegate and the attachment; without a delegate it is
    // off.
    const bool share =
        delegate && delegate->isSharingAttachmentsWithOtherAppsAllowed() && attachment->actionEnabled();
    auto item = std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(attachment->absoluteFilePath()), attachment->sha256(),
        attachment->displayName(), attachment->mimeType(), share, attachment->objectID(), nullptr,
        AttachmentPreviewItem::handOverCopyBlock(), AttachmentPreviewItem::handOverCopyDeleteBlock());
    const auto preview = DocumentPreviewViewControllerFactory::previewControllerForAttachmentPreviewItem(
        item, DocumentPreviewDispositionAttachmentList, services_.previews);
    // The factory can answer null, and the user then sees the cannot-open alert instead of an
    // empty screen.
    if (!preview) {
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*on);
        return;
    }
    // Outside the Pad the preview joins the host's navigation, so no Done button is added; a host
    // without navigation shows nothing.
    if (ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad) {
        if (ui::NavigationController* navigation = on->navigationController())
            navigation->pushViewController(preview, true);
        return;
    }
    // Shared by the split preview and the wrapped one, as both are modal and need a button that
    // closes them.
    const auto done = ui::weakAction(this, &AttachmentTableViewController::dismissViewController);
    if (const auto split = std::dynamic_pointer_cast<ui::SplitViewController>(preview)) {
        DocumentPreviewViewControllerFactory::addDoneButtonToSplitPreview(*split, done);
        presentedFrom_ = on->weak_from_this();
        on->presentViewController(split, true);
        return;
    }
    // Remembers who presents, because dismissViewController has to ask that same controller later.
    // The reference is weak, so it does not keep a closed screen alive.
    presentedFrom_ = on->weak_from_this();
    // This kind is presented as it is, with no navigation around it and no Done button added here.
    if (std::dynamic_pointer_cast<QLDocumentPreviewController>(preview)) {
        preview->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        on->presentViewController(preview, true);
        return;
    }
    preview->navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, done));
    // A bar button shows only inside a navigation bar, so the remaining previews are wrapped in a
    // navigation controller before they are presented.
    auto navigation = std::make_shared<AppNavigationController>(preview);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    on->presentViewController(navigation, true);
}

// Runs when Done is tapped, and does nothing if the presenting screen has gone in the meantime.
void AttachmentTableViewController::dismissViewController() {
    if (const auto from = presentedFrom_.lock())
        from->dismissViewControllerAnimated(true);
}
