/*
 * Shows the results of a search over an attachment list and lays out the search bar with its sort
 * button. Construction has two steps, both in create(): the object is made and set up, and only
 * then is the bar's tap handler connected. The list's offline filter, direction and sort key are
 * held here as well as in the fetch controller, so they can be set before or after the first
 * search. Cells reach the same binding code whether the table asks for one or a row is refreshed,
 * and that binding decides what happens when a download ends. Starting and ending a search change
 * the bar's height, so both finish by fitting the table header again.
 */
#include "ui/attachments/FileAttachmentSearchDisplayController.h"

#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WeakAction.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/fetchresults/TableViewFetchResults.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SearchBarUtils.h"

#include <QtCore/QPointer>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the bar

FileAttachmentSearchBar::FileAttachmentSearchBar(const QRectF& frame)
    : DynamicTypeSearchBar(frame) {
    // The closure holds the bar through a QPointer and does nothing once the bar is gone. It reads
    // sortButtonClicked at the moment of the tap, so the handler can be set after construction, as
    // create() does.
    sortButton_ = ButtonUtils::buttonWithImageHighlightedImageDisabledImage(
        ui::Image::imageNamed(u"ico_sort"_s), ui::Image::imageNamed(u"ico_sort_press"_s),
        // Made in the constructor, before the bar is shared: the button, a subview, never outlives it.
        ui::Image::imageNamed(u"ico_sort_disabled"_s),
        [bar = QPointer<FileAttachmentSearchBar>(this)](auto&&...) {
            if (bar && bar->sortButtonClicked)
                bar->sortButtonClicked(*bar);
        });
    // layoutSubviews() takes the button's size from its bounds and never computes one, so the size
    // has to be settled here.
    sortButton_->sizeToFit();
    sortButton_->setAccessibilityIdentifier(u"attachmentSortButton"_s);
    addSubview(sortButton_);
}

// The base class lays the bar out first; the text field is then narrowed from the left to make
// room for the button. All positions are worked out for a left-to-right bar and mirrored at the
// end where needed.
void FileAttachmentSearchBar::layoutSubviews() {
    const auto orientation = DeviceUtils::orientation();
    const bool landscape = orientation == ui::DeviceOrientation::LandscapeLeft ||
                           orientation == ui::DeviceOrientation::LandscapeRight;
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    DynamicTypeSearchBar::layoutSubviews();
    ui::TextField* field = textFieldForSearchBar();
    if (!field)
        return;
    // The field goes back to left-to-right before its frame is read, because the arithmetic below
    // assumes the button on the left. In right-to-left landscape neither this call nor the
    // mirroring at the end is made.
    if (!(landscape && rtl))
        ViewRTLSupport::makeLTR(*field);
    const QRectF fieldFrame = field->frame();
    QRectF button(QPointF(5, 0), sortButton_->bounds().size());
    // Centres the button on the field, not on the bar, whose height also covers the scope buttons
    // when they show. A field at top 8 with height 36 and a button 20 high give 8 + (36 - 20) *
    // 0.5 = 16.
    button.moveTop(fieldFrame.top() + (fieldFrame.height() - button.height()) * 0.5);
    sortButton_->setFrame(button);
    // A margin of 5, the button, then a gap of 6: a button 30 wide gives 41.
    const double left = 5 + button.width() + 6;
    if (fieldFrame.left() < left) {
        // setLeft() keeps the right edge, so the field shrinks instead of sliding: with left at
        // 41, a field from 8 to 312 becomes 41 to 312. A field that already starts further right
        // is left alone, so repeated layouts do not keep shrinking it.
        QRectF moved = fieldFrame;
        moved.setLeft(left);
        field->setFrame(moved);
    }
    // Mirroring comes last, once both frames are final.
    if (rtl && !landscape) {
        ViewRTLSupport::makeRTL(*field);
        ViewRTLSupport::makeRTL(*sortButton_);
    }
}

// ---------------------------------------------------------------- the search

std::shared_ptr<FileAttachmentSearchDisplayController> FileAttachmentSearchDisplayController::create(
    const std::shared_ptr<ui::ViewController>& contentsViewController,
    std::shared_ptr<AttachmentDownloads> downloads, std::shared_ptr<AttachmentChanges> changes) {
    // setUp() is called on the finished object: inside a constructor, virtual calls would not
    // reach this class's overrides and weak_from_this() would still be empty.
    auto search = std::make_shared<FileAttachmentSearchDisplayController>(
        contentsViewController, std::move(downloads), std::move(changes));
    search->setUp();
    search->searchLocalOnly = true;
    search->swipeSections = SwipeLocal;
    // The tap travels from the button to the bar, to this controller, and on to the controller's
    // own sortButtonClicked. The weak pointer keeps the bar from owning the controller.
    if (auto* bar = search->fileAttachmentSearchBar())
        bar->sortButtonClicked = [weak = std::weak_ptr<SearchDisplayAndDelegate>(search)](
                                     FileAttachmentSearchBar& tapped) {
            const auto self = std::static_pointer_cast<FileAttachmentSearchDisplayController>(weak.lock());
            if (self && self->sortButtonClicked)
                self->sortButtonClicked(tapped);
        };
    return search;
}

FileAttachmentSearchDisplayController::FileAttachmentSearchDisplayController(
    const std::shared_ptr<ui::ViewController>& contentsViewController,
    std::shared_ptr<AttachmentDownloads> downloads, std::shared_ptr<AttachmentChanges> changes)
    : SearchDisplayAndDelegate(contentsViewController)
    , downloads_(std::move(downloads))
    , changes_(std::move(changes)) {}

// A title's position is its meaning: the tapped index is passed on as the search qualifier, so
// "From" is 2. Reordering the titles changes what each button searches.
QStringList FileAttachmentSearchDisplayController::fileAttachmentSearchScopeBarTitles() {
    return {fnd::localized(u"All"_s), fnd::localized(u"File Name"_s), fnd::localized(u"From"_s),
            fnd::localized(u"Subject"_s)};
}

// The bar has to be a FileAttachmentSearchBar: fileAttachmentSearchBar() finds it by a dynamic
// cast, and with another type create() would leave the sort button unconnected.
std::shared_ptr<ui::SearchBar> FileAttachmentSearchDisplayController::makeSearchBar() {
    auto bar = SearchBarUtils::stockSearchBarWithDelegate<FileAttachmentSearchBar>();
    bar->setPlaceholder(fnd::localized(u"Search"_s));
    bar->setAccessibilityIdentifier(u"attachmentSearchBar"_s);
    return bar;
}

FileAttachmentSearchBar* FileAttachmentSearchDisplayController::fileAttachmentSearchBar() const {
    return dynamic_cast<FileAttachmentSearchBar*>(searchBar());
}

// Notes that the results have been asked for, then leaves the work to the base class. The flag is
// not reset afterwards.
FetchResultsControllerAndDelegate* FileAttachmentSearchDisplayController::localFetchController() {
    localLoaded_ = true;
    return SearchDisplayAndDelegate::localFetchController();
}

// Looks up the existing controller and does not create one, so the setters below can call it
// without starting a search.
FileAttachmentFetchController* FileAttachmentSearchDisplayController::localFileAttachmentFetchController() {
    return localLoaded_ ? dynamic_cast<FileAttachmentFetchController*>(existingLocalFetchController())
                        : nullptr;
}

// The value is stored first and then passed to a controller that already exists; without one,
// loadLocalFetchController() picks it up later. setAscending() and setSortKey() work the same way.
void FileAttachmentSearchDisplayController::setOfflineState(std::optional<bool> offlineState) {
    offlineState_ = offlineState;
    if (auto* local = localFileAttachmentFetchController())
        local->setOfflineState(offlineState);
}

void FileAttachmentSearchDisplayController::setAscending(bool ascending) {
    ascending_ = ascending;
    if (auto* local = localFileAttachmentFetchController())
        local->setAscending(ascending);
}

void FileAttachmentSearchDisplayController::setSortKey(const QString& sortKey) {
    sortKey_ = sortKey;
    if (auto* local = localFileAttachmentFetchController())
        local->setSortKey(sortKey);
}

std::unique_ptr<FetchResultsControllerAndDelegate>
FileAttachmentSearchDisplayController::loadLocalFetchController() {
    auto local = std::make_unique<FileAttachmentFetchController>(
        u"localFileAttachmentSearchControllerCacheName"_s, account, resultsItemsView(), managedObjectContext);
    // The stored settings go in before the controller is returned, so its first fetch already
    // matches the browser's list.
    local->setOfflineState(offlineState_);
    local->setAscending(ascending_);
    local->setSortKey(sortKey_);
    // shared_from_this() throws unless a shared_ptr owns this object, which is one more reason to
    // make it through create().
    local->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(shared_from_this()));
    return local;
}

store::ManagedObjectPtr
FileAttachmentSearchDisplayController::localObjectAtIndexPath(const ui::IndexPath& indexPath) {
    FetchResultsControllerAndDelegate* local = existingLocalFetchController();
    return local ? local->objectAtIndexPath(indexPath) : nullptr;
}

std::shared_ptr<ui::TableViewCell>
FileAttachmentSearchDisplayController::cellForLocalIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) {
    // The object is looked up before a cell is taken, so an index path without one uses up no
    // reusable cell.
    const auto object = localObjectAtIndexPath(indexPath);
    if (!object)
        return nullptr;
    const QString identifier = QString::fromUtf16(FileAttachmentTableCell::kReuseIdentifier);
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<FileAttachmentTableCell>(downloads_, changes_, identifier);
    // New and reused cells are bound alike, which replaces the attachment and completion block
    // left from an earlier row.
    bindCell(cell.get(), object);
    return cell;
}

// A result that finishes downloading opens when it is still in the results and the result tapped last.
void FileAttachmentSearchDisplayController::bindCell(QObject* cell, const store::ManagedObjectPtr& object) {
    auto* row = dynamic_cast<FileAttachmentTableCell*>(cell);
    const auto attachment = std::dynamic_pointer_cast<FileAttachment>(object);
    if (!row || !attachment)
        return;
    std::weak_ptr<SearchDisplayAndDelegate> weak = weak_from_this();
    // The completion block keeps the identifier and a weak controller, not the attachment, and
    // looks the object up again when the download ends, as it may have been deleted by then.
    const store::ManagedObjectID id = attachment->objectID();
    row->configureCellWithFileAttachment(
        attachment, {},
        [weak, id] {
            const auto self = std::static_pointer_cast<FileAttachmentSearchDisplayController>(weak.lock());
            // The selection is compared when the download ends, not when the row is bound. If A is
            // tapped and then B, the end of A's download opens nothing and the end of B's opens B.
            if (!self || !(self->selectedAttachmentID == id) || !self->rowSelectedForObject)
                return;
            FetchResultsControllerAndDelegate* local = self->existingLocalFetchController();
            const auto current =
                self->managedObjectContext ? self->managedObjectContext->existingObjectWithID(id) : nullptr;
            // The attachment can still exist and yet have dropped out of the results, for instance
            // after the search text changed; it is not opened then.
            if (local && current && local->indexPathForObject(current))
                self->rowSelectedForObject(current);
        },
        ui::TableViewCellSelectionStyle::Default);
}

void FileAttachmentSearchDisplayController::configureCell(QObject* cell,
                                                          const store::ManagedObjectPtr& object,
                                                          FetchResultsControllerAndDelegate&) {
    bindCell(cell, object);
}

void FileAttachmentSearchDisplayController::didLoadSearchResultsTableView(
    ui::SearchDisplayController& controller, ui::TableView& table) {
    SearchDisplayAndDelegate::didLoadSearchResultsTableView(controller, table);
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setAccessibilityIdentifier(u"attachmentSearchResults"_s);
}

void FileAttachmentSearchDisplayController::selectedScopeButtonIndexDidChange(ui::SearchBar& bar,
                                                                              qsizetype selectedScope) {
    // Unlike the setters, this asks for the controller through localFetchController(), which marks
    // the results as loaded, so the chosen scope has somewhere to go.
    if (FetchResultsControllerAndDelegate* list = localFetchController())
        if (auto* local = dynamic_cast<FileAttachmentFetchController*>(list)) {
            // A negative index, meaning no selection, counts as scope 0; converted directly, -1
            // would become 18446744073709551615.
            local->setSearchQualifier(quint64(std::max<qsizetype>(0, selectedScope)));
            // With blank text the scope is only remembered and no fetch is run here.
            if (!bar.text().trimmed().isEmpty())
                (void)local->performFetch();
        }
    if (clearPreview)
        clearPreview();
}

// The table showing the bar as its header takes the bar's new height (with or without its scopes).
void FileAttachmentSearchDisplayController::refitHeader(ui::SearchBar& bar) {
    // Climbs to the nearest enclosing table and stops there even if the bar is not its header, so
    // an outer table is never touched.
    for (ui::View* view = bar.superview(); view; view = view->superview())
        if (auto* table = dynamic_cast<ui::TableView*>(view)) {
            if (table->tableHeaderView().get() == &bar)
                table->setTableHeaderView(sharedSearchBar());
            return;
        }
}

void FileAttachmentSearchDisplayController::willBeginSearch(ui::SearchDisplayController& controller) {
    SearchDisplayAndDelegate::willBeginSearch(controller);
    if (clearPreview)
        clearPreview();
    if (ui::SearchBar* bar = searchBar()) {
        bar->setSelectedScopeButtonIndex(0);
        bar->setScopeButtonTitles(fileAttachmentSearchScopeBarTitles());
        bar->setScopeBarBackgroundImage(ImageUtils::backgroundImageWithColor(bar->backgroundColor()));
        bar->setShowsScopeBar(true);
        // The order matters: the scope bar is shown first, the bar is then measured with it, and
        // the header takes that height last.
        bar->sizeToFit();
        refitHeader(*bar);
    }
}

void FileAttachmentSearchDisplayController::willEndSearch(ui::SearchDisplayController& controller) {
    SearchDisplayAndDelegate::willEndSearch(controller);
    if (ui::SearchBar* bar = searchBar()) {
        // The same order as at the start of a search, now measuring the bar without its scopes.
        bar->setShowsScopeBar(false);
        bar->sizeToFit();
        refitHeader(*bar);
    }
    if (clearPreview)
        clearPreview();
}
