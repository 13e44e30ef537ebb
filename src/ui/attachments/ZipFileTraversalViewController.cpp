/*
 * Shows one level of a zip archive as a table and turns a tap into a pushed level or a document
 * preview. A tap on an item not yet extracted makes a directory for a folder, or unpacks a file on
 * a global queue after asking for a password if needed; the outcome returns to the main queue,
 * where the item learns its path on disk and is displayed. Items are shared pointers, so an
 * entered password and an extracted path stay with the item for later taps. Rows, nesting flag and
 * document pane must be set before a level is pushed, because loading its view reads the first
 * two.
 */
#include "ui/attachments/ZipFileTraversalViewController.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WeakAction.h"
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"
#include "ui/documentpreview/DocumentOpenInMenu.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"
#include "util/StringUtils.h"

#include <QtCore/QFileInfo>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Used both to dequeue and to construct cells; the two must agree, or a scrolled-off cell would
// not be found again for reuse.
const QString kZipPreviewCellIdentifier = u"ZipPreviewCell"_s;

// The weak pointers come from weak_from_this(), which is typed to the base class, so the result
// has to be cast back. The static cast holds because the callers in this file pass a pointer taken
// from this class. Null once the level is gone.
std::shared_ptr<ZipFileTraversalViewController> selfOf(const std::weak_ptr<ui::ViewController>& weak) {
    return std::static_pointer_cast<ZipFileTraversalViewController>(weak.lock());
}

// Drops just the last suffix and keeps the directory: "/t/a.tar.zip" gives "/t/a.tar". Both the
// directory made for a nested archive and the folder handed to its level come from here, so the
// two agree on the path.
QString withoutExtension(const QString& path) {
    const QFileInfo info(path);
    return fnd::Paths::join(info.path(), info.completeBaseName());
}
} // namespace

// ---- The row ----

ZipFolderViewTableCell::ZipFolderViewTableCell(const QString& reuseIdentifier)
    : SelectableTableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
    textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    detailTextLabel()->setTextColor(ColorUtils::AppTitleColor());
    detailTextLabel()->setFont(FontUtils::helveticaNeueCaption3());
    setSelectedBackgroundView(TableViewCellUtils::selectedCellBackgroundView());
    // Hidden until setPreviewItem decides otherwise. It sits in the content view because
    // layoutSubviews places it in that view's coordinates, next to the detail label.
    lock_ = ImageViewUtils::privateImageView();
    lock_->setHidden(true);
    lock_->setAccessibilityIdentifier(u"zipEntryLock"_s);
    contentView()->addSubview(lock_);
}

void ZipFolderViewTableCell::setPreviewItem(const ZipPreviewItemPtr& item) {
    item_ = item;
    if (!item)
        return;
    imageView()->setImage(item->image());
    textLabel()->setText(item->title);
    // A folder has no detail line. Hiding the label matters beyond the empty text: layoutSubviews
    // checks isHidden() to choose between a centred title and the two-line layout.
    detailTextLabel()->setText(item->folder ? QString() : item->detailText());
    detailTextLabel()->setHidden(item->folder);
    setLockIconVisible(item->passwordProtected && !item->isExtracted());
    setAccessibilityIdentifier(u"zipEntry:"_s + item->title);
    // The detail label's width and visibility may have changed with the item, and the positions of
    // the title and the lock depend on them.
    setNeedsLayout();
}

void ZipFolderViewTableCell::setLockIconVisible(bool visible) {
    lock_->setHidden(!visible);
}

// The sum mirrors the vertical layout in layoutSubviews: 10 above the title, 7 between the lines,
// 6 below the detail. With a title height of 20 and a detail height of 14 the row is 20 + 10 + 7 +
// 14 + 6 = 57; small fonts are held at 44. Change these gaps in both places.
double ZipFolderViewTableCell::heightForCell() {
    return std::max(44.0, FontUtils::viewHeight(FontUtils::helveticaNeueBody()) + 10 + 7 +
                              FontUtils::viewHeight(FontUtils::helveticaNeueCaption3()) + 6);
}

// Places everything left to right first and mirrors at the end. The order counts: the detail label
// hangs from the title's bottom, and the lock from the detail label's right edge.
void ZipFolderViewTableCell::layoutSubviews() {
    SelectableTableViewCell::layoutSubviews();
    const QRectF box = contentView()->bounds();
    ui::ImageView* image = imageView();
    image->sizeToFit();
    QRectF frame = image->frame();
    // Icons are centred on x = 30 at their own size, so icons of different widths line up, and the
    // texts start at a fixed 52.
    frame.moveCenter(QPointF(30, box.center().y()));
    image->setFrame(frame);
    const double textHeight = FontUtils::viewHeight(textLabel()->font());
    const double detailHeight = FontUtils::viewHeight(detailTextLabel()->font());
    const bool detailHidden = detailTextLabel()->isHidden();
    // In a 57-point row with a 20-point title, a folder's title goes to round(37 / 2) = 19, while
    // a file's starts at 10 and leaves its detail line at 10 + 20 + 7 = 37.
    const double textY = detailHidden ? std::round((box.height() - textHeight) / 2) : 10;
    textLabel()->setFrame(QRectF(52, textY, std::max(0.0, box.width() - 52 - 16), textHeight));
    // The label is as wide as its text, not as the row, so that the lock can follow directly after
    // it. It is capped at the title's width, which is 320 - 52 - 16 = 252 in a 320-point row;
    // max() keeps a very narrow row from giving a negative width.
    const double detailWidth = std::min(std::ceil(detailTextLabel()->sizeThatFits(QSizeF(0, 0)).width()),
                                        std::max(0.0, box.width() - 52 - 16));
    detailTextLabel()->setFrame(QRectF(52, textLabel()->frame().bottom() + 7, detailWidth, detailHeight));
    QRectF lock = lock_->frame();
    // Half the lock's width is added because the centre is being moved; the gap between the text
    // and the lock's left edge is then 8.
    lock.moveCenter(QPointF(detailTextLabel()->frame().right() + 8 + lock.width() / 2,
                            detailTextLabel()->frame().center().y()));
    lock_->setFrame(lock);
    // Mirroring has to wait until the last frame is set, since the calculations above read each
    // other's left-to-right positions.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view :
             std::initializer_list<ui::View*>{textLabel(), detailTextLabel(), image, lock_.get()})
            ViewRTLSupport::makeRTL(*view);
}

// ---- The level ----

ZipFileTraversalViewController::ZipFileTraversalViewController(AttachmentPreviewItemPtr attachment,
                                                               bool unzipContents,
                                                               const DocumentPreviewServices& services,
                                                               ZipLimits limits)
    : ZipFileTraversalViewController(attachment, attachment ? attachment->attachmentUrl().path() : QString(),
                                     unzipContents, std::nullopt, 0, services, limits) {}

// Both ways of filling a level start here. With `unzipContents` and a zip extension the rows are
// read from the file at once, on the calling thread; otherwise the list stays empty until
// setPreviewItems is called, as happens for a folder level. hostFolderGiven_ is read from
// hostFolder_ after the move into it, which relies on hostFolder_ being declared first in the
// class.
ZipFileTraversalViewController::ZipFileTraversalViewController(AttachmentPreviewItemPtr attachment,
                                                               QString attachmentPath, bool unzipContents,
                                                               std::optional<fnd::Url> destinationFolder,
                                                               qint64 level,
                                                               const DocumentPreviewServices& services,
                                                               ZipLimits limits)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , attachment_(std::move(attachment))
    , previewFilePath_(std::move(attachmentPath))
    , currentLevel_(level)
    , hostFolder_(std::move(destinationFolder))
    , hostFolderGiven_(hostFolder_.has_value())
    , services_(services)
    , limits_(limits) {
    previewWindowTitle_ = attachment_ ? attachment_->displayName() : QString();
    if (!unzipContents || !StringUtils::hasZipFileExtension(previewFilePath_))
        return;
    // An archive that cannot be read at all is told apart from one that lists nothing.
    unreadable_ = !ZipReader::open(previewFilePath_, limits_).ok();
    // The encoding the names were read in goes to the logged-on account's analytics.
    const auto reportEncoding = [analytics = services_.analytics](fnd::StringEncoding encoding) {
        // The analytics source may be unset or may answer null; the encoding is then dropped and
        // reading the entries goes on.
        if (const auto manager = analytics ? analytics() : nullptr)
            manager->sendZIPStringEncoding(encoding);
    };
    previewItems_ =
        ZipPreviewItem::zipEntriesAtLevel(level, previewFilePath_, previewWindowTitle_, reportEncoding);
    // Entries inherit the permission of the attachment they came from, so a file inside a
    // protected archive cannot be shared more freely than the archive. Without an attachment
    // sharing is allowed.
    const bool share = !attachment_ || attachment_->shareInteractionsEnabled();
    for (const auto& item : previewItems_)
        item->shareInteractionsEnabled = share;
}

// Ends a running hand-over of the archive, then schedules removal of the level's folder. It uses
// hostFolder_ directly: hostFolderURL() would make up a folder name for a level that never
// extracted anything.
ZipFileTraversalViewController::~ZipFileTraversalViewController() {
    if (openIn_)
        openIn_->endHandOver();
    asyncClearItemsAtUrl(hostFolder_);
}

// Settles the path on first use and keeps it, so that later extractions of this level land in the
// same folder. It just names the folder; the directory is created when an item is extracted.
// "report.zip" gives a name such as "report-" followed by a UUID.
const std::optional<fnd::Url>& ZipFileTraversalViewController::hostFolderURL() {
    if (!hostFolder_ && !hostFolderGiven_) {
        const QString name = QFileInfo(previewFilePath_).completeBaseName();
        // A folder of this level's own: two browsers of one archive never delete each other's files.
        if (!name.isEmpty())
            hostFolder_ = fnd::Url::fromFilePath(fnd::Paths::join(
                fnd::Paths::temporaryDirectory(), fnd::format(u"%@-%@", name, fnd::createUuidString())));
    }
    return hostFolder_;
}

// The path is copied into the task, which refers to no controller, so the destructor can call this
// while the object is going away. No folder, or one that was never created, means nothing to do.
void ZipFileTraversalViewController::asyncClearItemsAtUrl(const std::optional<fnd::Url>& folder) {
    if (!folder)
        return;
    const QString path = folder->path();
    fnd::DispatchQueue::global()->async([path] {
        if (!QFileInfo::exists(path))
            return;
        const auto removed = fnd::FileManager::removeItem(path);
        // A folder level's folder may go with its parent's first.
        if (!removed && QFileInfo::exists(path))
            TVN_LOG(
                TVNLOG_WARNING,
                u"removeItemAtPath failed removing folder at URL=%@ with error.domain=%@, error.code=%ld, "
                u"error.userInfo=%@",
                path, removed.error().domain(), removed.error().code(), removed.error().description());
    });
}

QString ZipFileTraversalViewController::statusMessage() const {
    // Gives "0 items" for an empty level and "1 item" for a single one; the size part is left out
    // when no total is available.
    const qint64 count = qint64(previewItems_.size());
    const auto size = ZipPreviewItems::sizeAsString(previewItems_);
    QString text = fnd::format(u"%ld %@%@", count, fnd::localized(count == 1 ? u"item"_s : u"items"_s),
                               size ? fnd::format(u", %@", *size) : QString());
    // Runs on the finished text so that the digits of the count and those of the size are both
    // converted.
    if (LocaleUtils::isArabic())
        text = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text);
    return text;
}

// Created once and kept, because the same object is placed in the navigation bar and later serves
// as the anchor the open-in menu is presented from. The weak action keeps the button from holding
// its controller alive.
std::shared_ptr<ui::BarButtonItem> ZipFileTraversalViewController::shareBarButtonItem() {
    if (!shareButton_) {
        shareButton_ = BarButtonItemUtils::documentShareButton(
            ui::weakAction(this, &ZipFileTraversalViewController::onShareButtonTapped));
        shareButton_->setAccessibilityIdentifier(u"zipShareButton"_s);
    }
    return shareButton_;
}

// The status text is worked out once, here, from the rows present at that moment. A later
// setPreviewItems refreshes neither it nor the table.
void ZipFileTraversalViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(ZipFolderViewTableCell::heightForCell());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setAllowsSelection(true);
    table->setBackgroundColor(ColorUtils::AppBackgroundColor());
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setAccessibilityIdentifier(u"zipLevelTable"_s);
    setTitle(previewWindowTitle_);
    // Level 0 alone does not identify the archive the user opened, as a nested archive starts
    // again at 0; the flag tells the two apart. Folders inside a nested archive are excluded by
    // their level, which is above 0.
    if (currentLevel_ == 0 && !insideNestedZip_) {
        shareBarButtonItem()->setEnabled(!attachment_ || attachment_->shareInteractionsEnabled());
        navigationItem().setRightBarButtonItem(shareBarButtonItem());
    }
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    statusToolbar_ = std::make_shared<FolderStatusToolbarController>();
    if (ui::NavigationController* navigation = navigationController()) {
        statusToolbar_->setNavigationController(
            std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
        navigation->setToolbarHidden(false);
        if (ui::View* toolbar = navigation->toolbar())
            toolbar->setBackgroundColor(ColorUtils::AppBackgroundColor());
    }
    statusToolbar_->setStatusSyncMessage(statusMessage());
    setToolbarItems(statusToolbar_->toolbarItems());
}

// Reports an archive that could not be opened, and does so once: the view also appears again when
// a pushed screen is popped, and the flag keeps the alert from coming back then.
void ZipFileTraversalViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    if (!unreadable_ || unreadableShown_)
        return;
    unreadableShown_ = true;
    TVN_LOG(TVNLOG_ERROR, u"The zip file %@ cannot be read", previewFilePath_);
    // Once the appearance is over: a presentation started during it would be refused.
    fnd::DispatchQueue::main()->async([weak = weak_from_this()] {
        if (const auto self = selfOf(weak))
            self->lastAlert_ =
                ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*self);
    });
}

// The height is calculated from the current fonts, and the reload makes the table ask for rows and
// heights again.
void ZipFileTraversalViewController::scaleDynamicType() {
    tableView()->setRowHeight(ZipFolderViewTableCell::heightForCell());
    tableView()->reloadData();
}

qsizetype ZipFileTraversalViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return qsizetype(previewItems_.size());
}

std::shared_ptr<ui::TableViewCell>
ZipFileTraversalViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                      const ui::IndexPath& indexPath) {
    // The cast gives null both for an empty reuse pool and for a cell of another type; either way
    // a new cell is made.
    auto cell = std::dynamic_pointer_cast<ZipFolderViewTableCell>(
        tableView.dequeueReusableCellWithIdentifier(kZipPreviewCellIdentifier));
    if (!cell)
        cell = std::make_shared<ZipFolderViewTableCell>(kZipPreviewCellIdentifier);
    // An index outside the list yields a cell without an item instead of reading past the end of
    // the vector.
    if (indexPath.row >= 0 && indexPath.row < qsizetype(previewItems_.size())) {
        const auto& item = previewItems_[size_t(indexPath.row)];
        cell->setPreviewItem(item);
        cell->setLockIconVisible(item->passwordProtected);
    }
    return cell;
}

std::optional<double> ZipFileTraversalViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                              const ui::IndexPath&) {
    return ZipFolderViewTableCell::heightForCell();
}

void ZipFileTraversalViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= qsizetype(previewItems_.size()))
        return;
    // Held by value, so the item outlives any change to previewItems_ while it is being handled.
    const auto item = previewItems_[size_t(indexPath.row)];
    if (item->isExtracted())
        displayPreviewItem(item);
    else
        extractAndDisplayPreviewItem(item);
}

// Folders and files part here. A folder needs no unpacking: its directory is made at once and its
// level pushed. A file goes through the asynchronous extraction. Without a host folder there is
// nowhere to write and the tap has no effect.
void ZipFileTraversalViewController::extractAndDisplayPreviewItem(const ZipPreviewItemPtr& item) {
    const auto& host = hostFolderURL();
    if (!host)
        return;
    const fnd::Url target = fnd::Url::fromFilePath(fnd::Paths::join(host->path(), item->obfuscatedTitle()));
    if (item->folder) {
        const auto made = fnd::FileManager::createDirectory(target.path());
        if (!made) {
            TVN_LOG(TVNLOG_ERROR,
                    u"createDirectoryAtURL failed with error.domain=%@, error.code=%ld, error.userInfo=%@",
                    made.error().domain(), made.error().code(), made.error().description());
            showFileExtractionError();
            return;
        }
        // Must come before the push, which returns early for an item without a path and passes
        // this one on as the new level's folder.
        item->extractedFilePath = target;
        pushZipTraversalViewControllerWithPreviewItem(item);
        return;
    }
    extractThenDisplayPreviewItem(item, target);
}

void ZipFileTraversalViewController::extractThenDisplayPreviewItem(const ZipPreviewItemPtr& item,
                                                                   const fnd::Url& target) {
    // A nested archive gets a directory beside it named after it, where its own level will
    // extract; another file just needs its parent. For "/t/x/A.zip" that is "/t/x/A", for
    // "/t/x/A.pdf" it is "/t/x".
    const QString directory =
        item->zipFile ? withoutExtension(target.path()) : QFileInfo(target.path()).path();
    if (const auto made = fnd::FileManager::createDirectory(directory); !made)
        TVN_LOG(TVNLOG_ERROR,
                u"createDirectoryAtURL failed with error.domain=%@, error.code=%ld, error.userInfo=%@",
                made.error().domain(), made.error().code(), made.error().description());
    if (item->passwordProtected) {
        extractPasswordProtectedPreviewItem(item, target);
        return;
    }
    // The callback uses `self` without a null check: runExtraction calls it on the main queue
    // while holding the level alive, and not at all once the level is gone.
    runExtraction(item, target, false, [weak = weak_from_this(), item](const fnd::Status& result) {
        const auto self = selfOf(weak);
        if (!result) {
            TVN_LOG(TVNLOG_ERROR, u"Writing data to %@ failed with error:%@", item->title,
                    result.error().description());
            self->showFileExtractionError();
            return;
        }
        self->displayPreviewItem(item);
    });
}

// Call on the main queue. pending_ is a plain int, raised here and lowered in the main-queue block
// below, so it needs no lock. `done` runs after the item has been updated and can display it
// straight away.
void ZipFileTraversalViewController::runExtraction(const ZipPreviewItemPtr& item, const fnd::Url& target,
                                                   bool withPassword,
                                                   std::function<void(const fnd::Status&)> done) {
    ++pending_;
    // The worker extracts into its own copy of the item; the main queue takes the outcome over.
    auto work = std::make_shared<ZipPreviewItem>(*item);
    const ZipLimits limits = limits_;
    const auto queue =
        fnd::DispatchQueue::global(withPassword ? fnd::DispatchQoS::Background : fnd::DispatchQoS::Default);
    queue->async([weak = weak_from_this(), item, work, target, withPassword, limits, done = std::move(done)] {
        // Stays a success unless set. The password variant answers with a bool and an error, the
        // plain one with a status; both end up in `result`, so `done` has a single form to deal
        // with.
        fnd::Status result;
        if (withPassword) {
            fnd::Error error;
            if (!work->extractPasswordProtectedContentsToURL(target, &error, limits))
                result = error;
        } else {
            result = work->extractContentsToURL(target, limits);
        }
        // The item is shared with the table, so its fields are changed here and not on the worker.
        // The strong `self` keeps the level alive until `done` returns.
        fnd::DispatchQueue::main()->async([weak, item, work, target, result, done] {
            const auto self = selfOf(weak);
            if (!self) {
                // The level went while this ran: what it wrote goes too.
                (void)fnd::FileManager::removeItem(target.path());
                return;
            }
            --self->pending_;
            // displayPreviewItem needs the path for pushing a nested archive, hence the copy back
            // before `done` is called.
            item->extractedFilePath = work->extractedFilePath;
            item->sha256 = work->sha256;
            done(result);
        });
    });
}

// Asks first if no password is stored, otherwise tries the stored one. The prompt's OK calls this
// method again, so prompt and attempt alternate until the extraction succeeds, the user cancels or
// another kind of error occurs.
void ZipFileTraversalViewController::extractPasswordProtectedPreviewItem(const ZipPreviewItemPtr& item,
                                                                         const fnd::Url& target) {
    if (item->password.isEmpty()) {
        showPasswordPromptForPreviewItem(item, false);
        return;
    }
    runExtraction(item, target, true, [weak = weak_from_this(), item](const fnd::Status& result) {
        const auto self = selfOf(weak);
        if (result) {
            self->displayPreviewItem(item);
            return;
        }
        const fnd::Error& error = result.error();
        if (error.domain() == kZipArchiveErrorDomain &&
            (error.code() == ZipErrorWrongPassword || error.code() == ZipErrorPasswordRequired)) {
            // Has to be cleared: a rejected password left on the item would be tried again on the
            // next tap instead of asking for one. Other failures leave it in place, since they say
            // nothing against the password.
            item->password.clear();
            self->showPasswordPromptForPreviewItem(item, true);
            return;
        }
        TVN_LOG(TVNLOG_ERROR, u"Unarchiving failed with error.domain=%@, error.code=%ld, error.userInfo=%@",
                error.domain(), error.code(), error.description());
        self->showFileExtractionError();
    });
}

// The flag changes only the wording: a first prompt has no title and asks for the password, a
// repeated one says that the last was invalid.
void ZipFileTraversalViewController::showPasswordPromptForPreviewItem(const ZipPreviewItemPtr& item,
                                                                      bool invalidPasswordDetected) {
    const QString title = invalidPasswordDetected ? fnd::localized(u"Invalid password"_s) : QString();
    const QString message = invalidPasswordDetected ? fnd::localized(u"Try entering your password again"_s)
                                                    : fnd::localized(u"Enter your password"_s);
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](ui::TextField& field) { field.setSecureTextEntry(true); });
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Cancel"_s), ui::AlertActionStyle::Cancel));
    // The alert owns its actions and they own this handler, so a strong pointer captured here
    // would form a cycle and the alert would not be freed.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"OK"_s), ui::AlertActionStyle::Default,
        [weak = weak_from_this(), weakAlert, item](ui::AlertAction&) {
            const auto self = selfOf(weak);
            const auto shown = weakAlert.lock();
            if (!self || !shown)
                return;
            const auto fields = shown->textFields();
            const QString entered = fields.empty() ? QString() : fields.front()->text();
            // Nothing was tried, so the prompt returns in its first wording and not as an invalid
            // password.
            if (entered.isEmpty()) {
                self->showPasswordPromptForPreviewItem(item, false);
                return;
            }
            // Stored before the retry, which reads it from the item; the worker then gets it as
            // part of its copy of the item.
            item->password = entered;
            const auto& host = self->hostFolderURL();
            if (!host)
                return;
            self->extractPasswordProtectedPreviewItem(
                item, fnd::Url::fromFilePath(fnd::Paths::join(host->path(), item->obfuscatedTitle())));
        }));
    logUserAlert(title, message);
    lastAlert_ = alert;
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

// The common end of every path once the item is on disk: folders and nested archives open as
// another level, other files in a preview.
void ZipFileTraversalViewController::displayPreviewItem(const ZipPreviewItemPtr& item) {
    if (item->folder || item->zipFile) {
        pushZipTraversalViewControllerWithPreviewItem(item);
        return;
    }
    if (item->passwordProtected) {
        // The row is looked up by pointer identity because only the item is known here. The table
        // may have no cell for it at the moment; the cast then gives null and the lock is left
        // alone.
        const auto it = std::find(previewItems_.begin(), previewItems_.end(), item);
        if (it != previewItems_.end())
            if (auto* cell = dynamic_cast<ZipFolderViewTableCell*>(tableView()->cellForRowAtIndexPath(
                    ui::IndexPath::forRowInSection(qsizetype(it - previewItems_.begin()), 0))))
                cell->setLockIconVisible(false);
    }
    showPreviewForItem(item);
}

// A nested archive is opened as an archive of its own: its extracted file, level 0, rows read by
// the constructor. A folder stays in the same archive one level deeper, with its rows taken from
// the item. Tapping a folder at level 0 therefore gives level 1, and a zip found there starts at 0
// again.
void ZipFileTraversalViewController::pushZipTraversalViewControllerWithPreviewItem(
    const ZipPreviewItemPtr& item) {
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !item->extractedFilePath)
        return;
    std::shared_ptr<ZipFileTraversalViewController> next;
    if (item->zipFile) {
        const QString archive = item->extractedFilePath->path();
        next = std::make_shared<ZipFileTraversalViewController>(
            item->documentPreviewItem(), archive, true, fnd::Url::fromFilePath(withoutExtension(archive)), 0,
            services_, limits_);
        // Set before the push because viewDidLoad consults it when deciding on the share button.
        next->setInsideNestedZip(true);
    } else {
        auto folderItem = std::make_shared<AttachmentPreviewItem>(
            *item->extractedFilePath, QString(), item->title, QString(), item->shareInteractionsEnabled,
            std::nullopt, nullptr, nullptr, nullptr);
        // `false` keeps the constructor from reading the archive again; the children come from the
        // item two steps below. The new level also takes over the item's directory and removes it
        // when it goes.
        next = std::make_shared<ZipFileTraversalViewController>(folderItem, previewFilePath_, false,
                                                                item->extractedFilePath, currentLevel_ + 1,
                                                                services_, limits_);
        next->setPreviewItems(item->childItemsAtLevel(currentLevel_ + 1));
    }
    // Passed down at each push, so a file tapped at any depth can still find the pane.
    next->setDocumentViewNavigationController(documentPane_);
    navigation->pushViewController(next, true);
}

void ZipFileTraversalViewController::showPreviewForItem(const ZipPreviewItemPtr& item) {
    const auto preview = DocumentPreviewViewControllerFactory::previewControllerForAttachmentPreviewItem(
        item->documentPreviewItem(), DocumentPreviewDispositionAttachmentList, services_);
    if (!preview) {
        showAlert(fnd::localized(u"Sorry, Teku Mail Could\u00A0Not Open the attachment"_s), QString());
        return;
    }
    // A pane that is not part of a parent controller is not on screen in a split view, so the
    // preview is pushed onto this level's navigation stack instead. In the pane it replaces what
    // was shown and the list stays where it is.
    if (documentPane_ && documentPane_->parentViewController()) {
        documentPane_->setViewControllers({preview}, false);
        return;
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(preview, true);
}

void ZipFileTraversalViewController::showFileExtractionError() {
    showAlert(fnd::localized(u"Error"_s), fnd::localized(u"An error occurred while extracting the file."_s));
}

// Keeps the alert in lastAlert_, as the password prompt does, so lastAlert() answers whichever of
// them came last.
void ZipFileTraversalViewController::showAlert(const QString& title, const QString& message) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    AlertControllerUtils::addDefaultOKAction(*alert);
    logUserAlert(title, message);
    lastAlert_ = alert;
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

void ZipFileTraversalViewController::dismissViewController() {
    if (ui::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}

// Repeats the conditions that govern the button, so a direct call cannot offer a folder level, a
// nested archive or a protected attachment.
void ZipFileTraversalViewController::onShareButtonTapped() {
    if (currentLevel_ != 0 || insideNestedZip_ || !attachment_ || !attachment_->shareInteractionsEnabled())
        return;
    // The previous menu's hand-over is ended before its object is replaced; the destructor deals
    // with just the latest one.
    if (openIn_)
        openIn_->endHandOver();
    // Hands over the archive's own file, not anything extracted from it.
    openIn_ = std::make_shared<DocumentOpenInMenu>(attachment_, previewFilePath_);
    openIn_->presentFromBarButtonItem(*shareBarButtonItem());
}
