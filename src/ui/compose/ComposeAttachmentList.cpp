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
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kFooterLineColor = 0xDEDEDE;

} // namespace

std::shared_ptr<ComposeAttachmentList> ComposeAttachmentList::create(NewMessageViewController& screen) {
    auto list = std::make_shared<ComposeAttachmentList>(screen);
    list->table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(list));
    list->table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(list));
    return list;
}

ComposeAttachmentList::ComposeAttachmentList(NewMessageViewController& screen)
    : screen_(screen.weak_from_this())
    , table_(std::make_shared<ui::TableView>()) {
    setAccessibilityIdentifier(u"composeAttachmentList"_s);
    table_->setScrollEnabled(false);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setBackgroundColor(Qt::white);
    addSubview(table_);
}

ComposeAttachmentList::Attachments
ComposeAttachmentList::visibleLocalAttachments(const Attachments& attachments) {
    Attachments visible;
    for (const auto& attachment : attachments)
        if (attachment && !attachment->isInlineValue() && (attachment->flagsValue() & 1) == 0)
            visible.push_back(attachment);
    return visible;
}

qsizetype ComposeAttachmentList::numberOfSections(qsizetype visible, bool expanded) {
    if (!expanded)
        return visible == 0 ? 0 : 1;
    return visible < 2 ? visible : visible + 1;
}

double ComposeAttachmentList::heightForScreen() {
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    Attachments visible = screen ? visibleLocalAttachments(screen->localMessageAttachments()) : Attachments{};
    if (!started_ || visible != shown_) {
        // Several start collapsed, one or none open; a list that grows past one closes again.
        if (!started_ || (shown_.size() < 2 && visible.size() >= 2))
            expanded_ = visible.size() < 2;
        started_ = true;
        shown_ = std::move(visible);
        table_->reloadData();
    }
    const qsizetype sections = numberOfSections(static_cast<qsizetype>(shown_.size()), expanded_);
    double height = static_cast<double>(sections) * (rowHeight() + 2 * kSectionSpacing);
    if (expanded_)
        for (const auto& attachment : shown_)
            if (showsFailedDownload(*attachment))
                height += failureLineHeight();
    return height;
}

bool ComposeAttachmentList::showsFailedDownload(const FileAttachment& attachment) const {
    return !attachment.downloadDidCompleteSucessfullyValue() && failedDownloads_.count(&attachment) > 0 &&
           !isDownloading(attachment);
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
    const auto n = static_cast<qsizetype>(shown_.size());
    const qsizetype index = n >= 2 ? indexPath.section - 1 : indexPath.section;
    return index >= 0 && index < n ? shown_[static_cast<size_t>(index)] : nullptr;
}

qsizetype ComposeAttachmentList::numberOfSectionsInTableView(ui::TableView&) {
    return numberOfSections(static_cast<qsizetype>(shown_.size()), expanded_);
}

qsizetype ComposeAttachmentList::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 1;
}

std::shared_ptr<ui::TableViewCell>
ComposeAttachmentList::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto n = static_cast<qsizetype>(shown_.size());
    if (n >= 2 && indexPath.section == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
        cell->setAccessibilityIdentifier(u"composeAttachmentSummary"_s);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(fnd::localized(u"%1 Attachments"_s).arg(n));
        cell->textLabel()->setTextColor(ColorUtils::showAttachmentButtonColor());
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->setAccessoryType(expanded_ ? ui::TableViewCellAccessoryType::None
                                         : ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    const auto attachment = attachmentAtIndexPath(indexPath);
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (!attachment)
        return cell;
    cell->setAccessibilityIdentifier(u"composeAttachment:"_s + attachment->displayName());
    cell->textLabel()->setText(fnd::isolatedOutsideText(attachment->displayName()));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    const qint64 size = attachment->downloadDidCompleteSucessfullyValue()
                            ? attachment->clientSizeValue()
                            : attachment->estimatedDataSizeValue();
    QString detail = fnd::ByteCountFormatter::stringFromByteCount(size);
    // A download after a tap that failed says why in the size's place (the store's reason when the
    // server gave one), on up to two lines.
    const bool failed = showsFailedDownload(*attachment);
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
    cell->detailTextLabel()->setNumberOfLines(failed ? 2 : 1);
    if (const QByteArray thumbnail = attachment->thumbNailImageData(); !thumbnail.isEmpty())
        cell->imageView()->setImage(ui::Image::imageWithData(thumbnail));

    auto remove = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(0, 0, 80, 44));
    remove->setTitle(fnd::localized(u"Remove"_s));
    remove->setTitleColor(ColorUtils::UIColorFromRGB(0xFF3B30));
    remove->setAccessibilityIdentifier(u"composeAttachmentRemove:"_s + attachment->displayName());
    std::weak_ptr<FileAttachment> weakAttachment = attachment;
    remove->addAction(ui::ControlEventTouchUpInside,
                      [weak = std::weak_ptr<ui::View>(sharedView()), weakAttachment](ui::Control&) {
                          auto self = std::static_pointer_cast<ComposeAttachmentList>(weak.lock());
                          if (const auto one = weakAttachment.lock(); self && one)
                              self->remove(one);
                      });
    cell->setAccessoryView(remove);
    return cell;
}

double ComposeAttachmentList::rowHeight() {
    // The name and the size line with room above, between and below.
    return std::max(kMinimumRowHeight, std::ceil(FontUtils::helveticaNeueBody().lineHeight() +
                                                 FontUtils::helveticaNeueCaption1().lineHeight() + 14));
}

std::optional<double> ComposeAttachmentList::heightForRowAtIndexPath(ui::TableView&,
                                                                     const ui::IndexPath& indexPath) {
    const auto attachment = attachmentAtIndexPath(indexPath);
    return rowHeight() + (attachment && showsFailedDownload(*attachment) ? failureLineHeight() : 0);
}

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
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    if (!screen)
        return;
    if (shown_.size() >= 2 && indexPath.section == 0) {
        expanded_ = !expanded_;
        table_->reloadData();
        headerNeedsLayout();
        return;
    }
    if (const auto attachment = attachmentAtIndexPath(indexPath))
        openAttachment(*screen, attachment);
}

void ComposeAttachmentList::headerNeedsLayout() {
    // The screen places its header again with the list's new height.
    if (const auto screen = screen_.lock(); screen && screen->isViewLoaded())
        screen->view()->setNeedsLayout();
}

void ComposeAttachmentList::openAttachment(NewMessageViewController& screen,
                                           const std::shared_ptr<FileAttachment>& attachment) {
    if (!attachment->downloadDidCompleteSucessfullyValue() || attachment->absoluteFilePath().isEmpty()) {
        startOrCancelDownload(screen, attachment);
        return;
    }
    if (attachment->isEmailMessage()) {
        const auto account = screen.account();
        emlFileParser_ = EMLFileParser::create(
            attachment->absoluteFilePath(), attachment->sha256(), account ? account->accountId() : QString(),
            std::static_pointer_cast<ComposeAttachmentList>(sharedView()), QVariant());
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

void ComposeAttachmentList::startOrCancelDownload(NewMessageViewController& screen,
                                                  const std::shared_ptr<FileAttachment>& attachment) {
    if (const auto running = downloads_.find(attachment.get()); running != downloads_.end()) {
        const auto download = running->second;
        downloads_.erase(running);
        if (download)
            download->cancel();
        return;
    }
    const FileAttachment* key = attachment.get();
    failedDownloads_.erase(key);
    const auto account = screen.account();
    const std::weak_ptr<ui::View> weak = sharedView();
    const std::weak_ptr<FileAttachment> weakAttachment = attachment;
    // The download's outcome, on the main queue: the row shows the attachment as the store has it
    // now (the download wrote it in a context of its own), and a failure's reason.
    const auto ended = [weak, weakAttachment, key](bool failed) {
        fnd::DispatchQueue::main()->async([weak, weakAttachment, key, failed] {
            auto self = std::static_pointer_cast<ComposeAttachmentList>(weak.lock());
            if (!self)
                return;
            self->downloads_.erase(key);
            if (failed)
                self->failedDownloads_.insert(key);
            if (const auto one = weakAttachment.lock(); one && one->managedObjectContext())
                one->managedObjectContext()->refreshObject(one, true);
            self->table_->reloadData();
            self->headerNeedsLayout();
        });
    };
    fnd::Error error;
    auto download = account ? OutboxAttachmentDownloads::shared()->downloadAttachment(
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
        failedDownloads_.insert(key);
        table_->reloadData();
        headerNeedsLayout();
        return;
    }
    downloads_[key] = std::move(download);
}

bool ComposeAttachmentList::isDownloading(const FileAttachment& attachment) const {
    return downloads_.count(&attachment) > 0;
}

void ComposeAttachmentList::emlFileParsingCompletedWithMessageItem(
    const std::shared_ptr<MessageItem>& message, const QVariant&) {
    emlFileParser_.reset();
    table_->setUserInteractionEnabled(true);
    const auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock());
    ui::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation || !message)
        return;
    const auto& attachedMail = screen->services().attachedMailScreen;
    if (auto shown = attachedMail
                         ? attachedMail(message, screen->managedObjectContext(), message->exchangeAccount())
                         : nullptr)
        navigation->pushViewController(shown, true);
}

void ComposeAttachmentList::emlFileParsingFailedWithError(const fnd::Error& error, const QVariant&) {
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
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(screen, alert);
}

void ComposeAttachmentList::remove(const std::shared_ptr<FileAttachment>& attachment) {
    failedDownloads_.erase(attachment.get());
    if (auto screen = std::static_pointer_cast<NewMessageViewController>(screen_.lock()))
        screen->removeLocalMessageAttachment(attachment);
}
