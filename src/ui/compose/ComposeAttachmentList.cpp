/*
 * Shows the attachments of the message being written as a table that does not scroll, one row to a
 * section, with a summary row that folds and unfolds it. The screen owns the attachments;
 * heightForScreen() reads them, brings rows_ up to date and returns the height to lay out, so a
 * change of height made here ends in headerNeedsLayout(). A tap on an attachment starts or cancels
 * its download, parses an attached mail or opens the preview. Download outcomes return through the
 * main queue and parser results through the two emlFileParsing methods.
 */
#include "ui/compose/ComposeAttachmentList.h"

#include "activesync/services/OutboxAttachmentDownloads.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "util/StringUtilsPrivate.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kFooterLineColor = 0xDEDEDE;

} // namespace

// The table is connected here and not in the constructor, because it takes shared pointers to the
// list, and none exists until make_shared has returned. A list made without this method would have
// a table with no data source or delegate.
std::shared_ptr<ComposeAttachmentList> ComposeAttachmentList::create(NewMessageViewController& screen) {
    auto list = std::make_shared<ComposeAttachmentList>(screen);
    list->table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(list));
    list->table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(list));
    return list;
}

// The screen must already be owned by a shared_ptr, or weak_from_this() yields an empty pointer
// and each later lock() fails. It is held weakly, so every method that needs the screen locks it
// and copes with its absence.
ComposeAttachmentList::ComposeAttachmentList(NewMessageViewController& screen)
    : screen_(screen.weak_from_this())
    , table_(std::make_shared<ui::TableView>()) {
    setAccessibilityIdentifier(u"composeAttachmentList"_s);
    // The table is given its full height through heightForScreen(), so it has nothing to scroll by
    // itself.
    table_->setScrollEnabled(false);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setBackgroundColor(Qt::white);
    addSubview(table_);
}

ComposeAttachmentList::Attachments
ComposeAttachmentList::visibleLocalAttachments(const Attachments& attachments) {
    Attachments visible;
    // Null entries, inline attachments and those with the lowest flag bit set are left out, and
    // the rest keep their order. Flags of 3 drop an attachment (3 & 1 is 1), flags of 2 keep it (2
    // & 1 is 0).
    for (const auto& attachment : attachments)
        if (attachment && !attachment->isInlineValue() && (attachment->flagsValue() & 1) == 0)
            visible.push_back(attachment);
    return visible;
}

qsizetype ComposeAttachmentList::numberOfSections(qsizetype visible, bool expanded) {
    return ComposeAttachmentRows::numberOfSections(visible, expanded);
}

// This is more than a getter: it is where the rows learn of attachments added to or removed from
// the screen. A screen that is gone counts as having no attachments.
double ComposeAttachmentList::heightForScreen() {
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    Attachments visible = screen ? visibleLocalAttachments(screen->localMessageAttachments()) : Attachments{};
    if (auto followed = rows_.follow(std::move(visible)); followed.changed) {
        // An attachment taken out of the list takes its running download with it.
        for (const auto& download : followed.leftDownloads)
            download->cancel();
        table_->reloadData();
    }
    // Counted after follow(), so the height belongs to the new attachments. The sum must use the
    // same parts as the row, header and footer heights below: three sections of an expanded list
    // with one failed download give 3 × (rowHeight() + 2 × kSectionSpacing) + failureLineHeight().
    const qsizetype sections = rows_.numberOfSections();
    double height = static_cast<double>(sections) * (rowHeight() + 2 * kSectionSpacing);
    if (rows_.expanded())
        for (const auto& attachment : rows_.shown())
            if (showsFailedDownload(attachment))
                height += failureLineHeight();
    return height;
}

// Both conditions are needed: a remembered failure no longer counts once the attachment is marked
// as downloaded. Null gives false, so callers may pass the result of attachmentAtIndexPath()
// unchecked.
bool ComposeAttachmentList::showsFailedDownload(const std::shared_ptr<FileAttachment>& attachment) const {
    return attachment && !attachment->downloadDidCompleteSucessfullyValue() &&
           rows_.downloadFailed(attachment);
}

double ComposeAttachmentList::failureLineHeight() {
    // A failed download's reason takes a second line under the name.
    return std::ceil(FontUtils::helveticaNeueCaption1().lineHeight());
}

void ComposeAttachmentList::layoutSubviews() {
    table_->setFrame(bounds());
}

std::shared_ptr<FileAttachment>
ComposeAttachmentList::attachmentAtIndexPath(const ui::IndexPath& indexPath) const {
    return rows_.attachmentInSection(indexPath.section);
}

qsizetype ComposeAttachmentList::numberOfSectionsInTableView(ui::TableView&) {
    return rows_.numberOfSections();
}

// One row per section lets the section's header and footer make the space around each attachment.
// The section number alone therefore identifies an attachment, and the row number is not used.
qsizetype ComposeAttachmentList::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 1;
}

// A new cell is built for every request and none is reused, so reloadData() is enough to show a
// changed attachment, and no state of an earlier row has to be cleared.
std::shared_ptr<ui::TableViewCell>
ComposeAttachmentList::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto n = static_cast<qsizetype>(rows_.shown().size());
    if (indexPath.section == rows_.summarySection()) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
        cell->setAccessibilityIdentifier(u"composeAttachmentSummary"_s);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(fnd::localized(u"%1 Attachments"_s).arg(n));
        cell->textLabel()->setTextColor(ColorUtils::showAttachmentButtonColor());
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        // The disclosure arrow appears only while the list is folded, as a sign that a tap unfolds
        // it.
        cell->setAccessoryType(rows_.expanded() ? ui::TableViewCellAccessoryType::None
                                                : ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    const auto attachment = attachmentAtIndexPath(indexPath);
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // An index path without an attachment still gets a cell, though an empty one, because the
    // table must be handed something to show.
    if (!attachment)
        return cell;
    cell->setAccessibilityIdentifier(u"composeAttachment:"_s + attachment->displayName());
    cell->textLabel()->setText(fnd::isolatedOutsideText(attachment->displayName()));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    // Before the download only the estimated size is available; afterwards the size of the local
    // copy is shown. An estimate formatted as "2 MB" ends up as "2 MB, not downloaded".
    const qint64 size = attachment->downloadDidCompleteSucessfullyValue()
                            ? attachment->clientSizeValue()
                            : attachment->estimatedDataSizeValue();
    QString detail = fnd::ByteCountFormatter::stringFromByteCount(size);
    // A download after a tap that failed says why in the size's place (the store's reason when the
    // server gave one), on up to two lines.
    const bool failed = showsFailedDownload(attachment);
    // The failure is tested first, because a failed attachment is also one that is not downloaded
    // and would otherwise fall into the second branch.
    if (failed)
        detail = attachment->lastDownloadErrorValue() != AttachmentDownloadErrorNone
                     ? attachment->lastDownloadErrorAsString()
                     : fnd::localized(u"A problem occurred with the download."_s);
    else if (!attachment->downloadDidCompleteSucessfullyValue())
        detail = fnd::localized(u"%1, not downloaded"_s).arg(detail);
    cell->detailTextLabel()->setText(detail);
    cell->detailTextLabel()->setFont(FontUtils::helveticaNeueCaption1());
    cell->detailTextLabel()->setTextColor(failed ? ColorUtils::UIColorFromRGB(0xFF3B30)
                                                 : ColorUtils::UIColorFromRGB(0x8E8E93));
    // The second line is the one that failureLineHeight() makes room for, so the two have to
    // change together.
    cell->detailTextLabel()->setNumberOfLines(failed ? 2 : 1);
    // The picture's thumbnail, else the file type's icon, as every attachment row shows it.
    ui::Image icon;
    if (const QByteArray thumbnail = attachment->thumbNailImageData(); !thumbnail.isEmpty())
        icon = ui::Image::imageWithData(thumbnail);
    // Reached both when there is no thumbnail and when its bytes do not make an image, so a
    // damaged thumbnail still leaves the row with an icon.
    if (icon.isNull())
        icon = ImageUtils::imageForFileWithExtension(
            StringUtils::detail::pathExtension(attachment->displayName()));
    cell->imageView()->setImage(icon);

    // The attachment rows' delete button (the cross of "ico_m_x"), named "Remove" for a reader.
    std::weak_ptr<FileAttachment> weakAttachment = attachment;
    // The button sits in a cell of the list's own table, so a strong pointer to the list here
    // would form a cycle and keep it alive. Both pointers are locked at the tap, and nothing
    // happens if either object is gone.
    auto remove = ButtonUtils::accessoryViewDeleteButtonWithTarget(
        [weak = std::weak_ptr<ui::View>(sharedView()), weakAttachment] {
            auto self = std::static_pointer_cast<ComposeAttachmentList>(weak.lock());
            if (const auto one = weakAttachment.lock(); self && one)
                self->remove(one);
        });
    remove->setAccessibilityIdentifier(u"composeAttachmentRemove:"_s + attachment->displayName());
    remove->setAccessibilityLabel(fnd::localized(u"Remove"_s));
    // A finger's room around the cross.
    const QSizeF cross = remove->frame().size();
    // Each side grows to at least 44 but never shrinks: a cross of 20 × 30 gets a frame of 44 ×
    // 44, one of 50 × 30 a frame of 50 × 44.
    remove->setFrame(QRectF(0, 0, std::max(44.0, cross.width()), std::max(44.0, cross.height())));
    cell->setAccessoryView(remove);
    return cell;
}

double ComposeAttachmentList::rowHeight() {
    // The name and the size line with room above, between and below.
    return std::max(kMinimumRowHeight, std::ceil(FontUtils::helveticaNeueBody().lineHeight() +
                                                 FontUtils::helveticaNeueCaption1().lineHeight() + 14));
}

// The extra line must be added under the same test as in cellForRowAtIndexPath(), or a two-line
// reason would not fit its row.
std::optional<double> ComposeAttachmentList::heightForRowAtIndexPath(ui::TableView&,
                                                                     const ui::IndexPath& indexPath) {
    const auto attachment = attachmentAtIndexPath(indexPath);
    return rowHeight() + (showsFailedDownload(attachment) ? failureLineHeight() : 0);
}

// Header and footer take kSectionSpacing each, which is the 2 * kSectionSpacing per section in
// heightForScreen().
std::optional<double> ComposeAttachmentList::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return kSectionSpacing;
}

std::optional<double> ComposeAttachmentList::heightForFooterInSection(ui::TableView&, qsizetype) {
    return kSectionSpacing;
}

std::shared_ptr<ui::View> ComposeAttachmentList::viewForHeaderInSection(ui::TableView&, qsizetype) {
    auto header = std::make_shared<ui::View>();
    header->setBackgroundColor(Qt::transparent);
    return header;
}

// The line lies on the bottom edge of the footer: with a spacing of 8 and a hairline of 0.5 it
// starts at 7.5. Its flexible width keeps it reaching across when the footer is resized.
std::shared_ptr<ui::View> ComposeAttachmentList::viewForFooterInSection(ui::TableView& tableView, qsizetype) {
    auto footer = std::make_shared<ui::View>(QRectF(0, 0, tableView.bounds().width(), kSectionSpacing));
    auto line =
        std::make_shared<ui::View>(QRectF(0, kSectionSpacing - ui::Screen::mainScreen().hairline(),
                                          tableView.bounds().width(), ui::Screen::mainScreen().hairline()));
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    line->setBackgroundColor(ColorUtils::UIColorFromRGB(kFooterLineColor));
    footer->addSubview(line);
    return footer;
}

void ComposeAttachmentList::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath) {
    // The selection is cleared before anything else, so the row is ready for another tap whichever
    // way the method returns.
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    if (!screen)
        return;
    // Folding changes the number of sections, so the table needs a full reload and the screen has
    // to ask for the height again.
    if (indexPath.section == rows_.summarySection()) {
        rows_.toggleExpanded();
        table_->reloadData();
        headerNeedsLayout();
        return;
    }
    if (const auto attachment = attachmentAtIndexPath(indexPath))
        openAttachment(*screen, attachment);
}

// Called after each change made here that can alter the height. Before the screen's view is loaded
// there is nothing to place again, and view() is not touched.
void ComposeAttachmentList::headerNeedsLayout() {
    // The screen places its header again with the list's new height.
    if (const auto screen = screen_.lock(); screen && screen->isViewLoaded())
        screen->view()->setNeedsLayout();
}

void ComposeAttachmentList::openAttachment(NewMessageViewController& screen,
                                           const std::shared_ptr<FileAttachment>& attachment) {
    // An attachment marked as downloaded but without a file path is treated as not downloaded, so
    // the code below can count on a path.
    if (!attachment->downloadDidCompleteSucessfullyValue() || attachment->absoluteFilePath().isEmpty()) {
        startOrCancelDownload(screen, attachment);
        return;
    }
    // An attached mail is parsed first, and the result arrives in one of the two emlFileParsing
    // methods. The parser is kept in a member so that it outlives this call.
    if (attachment->isEmailMessage()) {
        const auto account = screen.account();
        emlFileParser_ = EMLFileParser::create(
            attachment->absoluteFilePath(), attachment->sha256(), account ? account->accountId() : QString(),
            std::static_pointer_cast<ComposeAttachmentList>(sharedView()), QVariant());
        // Taps are blocked before parsing begins, since a second one would replace emlFileParser_
        // while it is in use. Both result methods unblock them, so the order also holds if a
        // result comes at once.
        table_->setUserInteractionEnabled(false);
        emlFileParser_->beginParsingEMLFile();
        return;
    }
    // The attachments area opens it (or tells why it cannot).
    if (const auto& preview = screen.services().attachmentPreview)
        preview(screen, attachment);
    else
        TVN_LOG(TVNLOG_INFO, u"No preview of attachments in this build");
}

// A tap works as a switch: with a download running it cancels it, otherwise it starts one. The
// running download is taken out of the rows before it is cancelled, so the next tap starts a new
// one.
void ComposeAttachmentList::startOrCancelDownload(NewMessageViewController& screen,
                                                  const std::shared_ptr<FileAttachment>& attachment) {
    if (const auto running = rows_.takeDownload(attachment)) {
        running->cancel();
        return;
    }
    const auto account = screen.account();
    const std::weak_ptr<ui::View> weak = sharedView();
    const std::weak_ptr<FileAttachment> weakAttachment = attachment;
    // The download this row started, known once it has (its outcome comes later, on the main queue).
    const auto started = std::make_shared<std::weak_ptr<OutboxAttachmentDownload>>();
    // The download's outcome, on the main queue: the row shows the attachment as the store has it
    // now (the download wrote it in a context of its own), and a failure's reason.
    const auto ended = [weak, weakAttachment, started](bool failed) {
        // The hop to the main queue also gives this method time to fill `started` when a callback
        // runs before downloadAttachment has returned.
        fnd::DispatchQueue::main()->async([weak, weakAttachment, started, failed] {
            auto self = std::static_pointer_cast<ComposeAttachmentList>(weak.lock());
            const auto one = weakAttachment.lock();
            if (!self || !one)
                return;
            // The pointer tells the rows which download has ended, as the attachment may have
            // started another one since. It is null if the download no longer exists.
            self->rows_.downloadEnded(one, started->lock().get(), failed);
            // The object is refreshed before the reload, because the new cells read its completion
            // state, size and error. An attachment without a context has nothing to be read again
            // from.
            if (one->managedObjectContext())
                one->managedObjectContext()->refreshObject(one, true);
            self->table_->reloadData();
            self->headerNeedsLayout();
        });
    };
    // Stays empty when there is no account or no download service, since the request is then never
    // made; the method goes on as for a download that did not start.
    fnd::Error error;
    const auto& downloadAttachment = screen.services().downloadAttachment;
    // Only the middle callback reports a failure. The other two end the download with `failed`
    // false, so they do not mark the row as failed.
    auto download = account && downloadAttachment
                        ? downloadAttachment(
                              account->accountId(), attachment, [ended] { ended(false); },
                              [ended](const fnd::Error& failure) {
                                  TVN_LOG(TVNLOG_WARNING, u"The attachment download failed: %@ %ld",
                                          failure.domain(), static_cast<long>(failure.code()));
                                  ended(true);
                              },
                              [ended] { ended(false); }, &error)
                        : nullptr;
    if (!download) {
        TVN_LOG(TVNLOG_WARNING, u"The attachment download did not start: %@", error.localizedDescription());
        // Recorded in the rows so that the tap has a visible result. The row may now need its
        // second line, hence the reload and the new layout.
        rows_.downloadFailedToStart(attachment);
        table_->reloadData();
        headerNeedsLayout();
        return;
    }
    *started = download;
    // `started` must get its reference before this line, because the move empties `download` and
    // hands it over to the rows.
    rows_.downloadStarted(attachment, std::move(download));
}

// The rows are asked by shared pointer, so the listed one with the same address is looked up
// first. An attachment that is not listed counts as not downloading.
bool ComposeAttachmentList::isDownloading(const FileAttachment& attachment) const {
    const auto& shown = rows_.shown();
    const auto found =
        std::find_if(shown.begin(), shown.end(), [&](const auto& one) { return one.get() == &attachment; });
    return found != shown.end() && rows_.isDownloading(*found);
}

void ComposeAttachmentList::emlFileParsingCompletedWithMessageItem(
    const std::shared_ptr<MessageItem>& message, const QVariant&) {
    // The parser is released and taps are allowed again before any early return, otherwise the
    // list would stay blocked when there is no message or no navigation controller.
    emlFileParser_.reset();
    table_->setUserInteractionEnabled(true);
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    ui::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation || !message)
        return;
    const auto& attachedMailScreen = screen->services().attachedMailScreen;
    if (!attachedMailScreen) {
        TVN_LOG(TVNLOG_INFO, u"No message screen for attached mail in this build");
        return;
    }
    // The mail opens in the draft screen's object context but with the message's own account.
    // Nothing is pushed when the service returns no screen.
    if (auto shown = attachedMailScreen(message, screen->managedObjectContext(), message->exchangeAccount()))
        navigation->pushViewController(shown, true);
}

void ComposeAttachmentList::emlFileParsingFailedWithError(const fnd::Error& error, const QVariant&) {
    // The same clean-up as after a success, done first so that the list can be used again even if
    // the screen is gone and no alert can be shown.
    emlFileParser_.reset();
    table_->setUserInteractionEnabled(true);
    TVN_LOG(TVNLOG_WARNING, u"The attached mail could not be read: %@", error.localizedDescription());
    if (const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock()))
        showCannotOpenAlert(*screen);
}

void ComposeAttachmentList::showCannotOpenAlert(NewMessageViewController& screen) {
    const QString title = fnd::localized(u"Error"_s);
    const QString message = fnd::localized(u"Teku Mail could not open this attachment."_s);
    auto alert = AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message);
    // The log gets the same localized title and message that the user sees.
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(screen, alert);
}

// The list does not drop the row itself. It forgets the failure and asks the screen to remove the
// attachment; the row goes, and a running download is cancelled, when heightForScreen() next
// compares the rows with the screen's attachments.
void ComposeAttachmentList::remove(const std::shared_ptr<FileAttachment>& attachment) {
    rows_.forgetFailure(attachment);
    if (auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock()))
        screen->removeLocalMessageAttachment(attachment);
}
