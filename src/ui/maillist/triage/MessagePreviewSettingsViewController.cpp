/*
 * Builds two table screens that edit the stored gesture settings. The first reads Settings
 * whenever it makes a row and pushes a chooser for a swipe direction; the chooser holds its choice
 * in its own fields and reports it through a block, so storing is left to the first screen. Both
 * keep their cells in members, made on demand and handed out again at a reload, which is why a
 * change made while a cell exists has to be written into that cell. A change of text size drops
 * the cells, and the reload makes them anew from the current values.
 */
#include "ui/maillist/triage/MessagePreviewSettingsViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakAction.h"
#include "store/Settings.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/triage/MessagePreviewSwipeOperation.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/SwitchView.h"

using namespace Qt::StringLiterals;

namespace {

// The table's background: the navigation's (the triage view's grey), else the grouped look's own.
void takeNavigationBackground(ui::TableViewController& screen) {
    ui::TableView* table = screen.tableView();
    table->setBackgroundView(nullptr);
    // The navigation controller is looked up at each appearance, since a screen has none before it
    // is pushed. An unset or fully transparent colour is passed over, so the table keeps its own.
    if (ui::NavigationController* navigation = screen.navigationController())
        if (navigation->view()->backgroundColor().isValid() &&
            navigation->view()->backgroundColor().alpha() > 0)
            table->setBackgroundColor(navigation->view()->backgroundColor());
    table->setTableFooterView(std::make_shared<ui::View>());
}

} // namespace

// ---- The chooser of one direction

MessagePreviewSwipeSettings::MessagePreviewSwipeSettings(const MailListScreens& services,
                                                         store::ManagedObjectContextPtr context)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , services_(services)
    , context_(std::move(context)) {}

// Without an account callback in the services this gives an empty id, which the folder lookup and
// the selector then receive.
QString MessagePreviewSwipeSettings::loggedOnAccountId() const {
    return services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString();
}

// Looked up anew at each call; a cell that already shows the name keeps the old text until
// setMoveFolderId writes it again.
QString MessagePreviewSwipeSettings::folderName() const {
    return MessagePreviewSwipeOperations::folderNameForId(moveFolderId_, loggedOnAccountId(), context_);
}

// The first sizing goes through the same path as a later text size change, so row height, header
// height and cells are set in one place.
void MessagePreviewSwipeSettings::viewDidLoad() {
    scaleDynamicType();
}

void MessagePreviewSwipeSettings::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    takeNavigationBackground(*this);
}

void MessagePreviewSwipeSettings::scaleDynamicType() {
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    // The cells are made again in the new size, with the same tick.
    deleteCell_.reset();
    moveCell_.reset();
    markAsReadCell_.reset();
    // Has to follow the resets: cellForRowAtIndexPath hands out the cached cells, so an earlier
    // reload would show the old ones again.
    table->reloadData();
}

// Takes the tick and the folder name from operation_ and moveFolderId_ as they stand now. Later
// changes reach the finished cell through showCheck and setMoveFolderId.
std::shared_ptr<ui::TableViewCell> MessagePreviewSwipeSettings::makeCell(qint32 code) {
    const bool move = code == MessagePreviewSwipeOperationMove;
    auto cell = std::make_shared<ui::TableViewCell>(move ? ui::TableViewCellStyle::Value1
                                                         : ui::TableViewCellStyle::Default,
                                                    move ? u"complexCell"_s : QString());
    cell->textLabel()->setText(
        move ? fnd::localized(u"Move to"_s)
             : MessagePreviewSwipeOperations::stringFromPreviewMessageSwipeOperation(code));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::AppTitleColor());
    ImageViewUtils::setImageToCheckImage(*cell->imageView());
    // Every row carries the check image and merely hides it, so moving the tick is a matter of
    // switching visibility.
    cell->imageView()->setHidden(operation_ != code);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessibilityIdentifier(u"triageSwipeOperation%1"_s.arg(code));
    if (move) {
        ui::Label* detail = cell->detailTextLabel();
        detail->setText(folderName());
        detail->setFont(FontUtils::helveticaNeueBody());
        detail->setTextColor(ColorUtils::AppPrimaryActionColor());
        detail->setUserInteractionEnabled(true);
        detail->setAccessibilityIdentifier(u"triageMoveFolderName"_s);
        // The folder name has its own tap, which opens the selector even while another operation
        // is ticked. A tap elsewhere on the row goes through didSelectRowAtIndexPath, which may
        // choose Move with the folder already known.
        ui::TapGestureRecognizer::attach(
            *detail, ui::weakAction(this, &MessagePreviewSwipeSettings::selectMoveDestinationFolder));
    }
    return cell;
}

// Picks the member that caches the code's cell and fills it on first use, so this works before the
// table has asked for a row. The member keeps ownership: the returned pointer must not be held
// across scaleDynamicType, which releases the cells.
ui::TableViewCell* MessagePreviewSwipeSettings::cellForOperation(qint32 code) {
    std::shared_ptr<ui::TableViewCell>* slot = code == MessagePreviewSwipeOperationDelete ? &deleteCell_
                                               : code == MessagePreviewSwipeOperationMove ? &moveCell_
                                               : code == MessagePreviewSwipeOperationMarkAsRead
                                                   ? &markAsReadCell_
                                                   : nullptr;
    if (!slot)
        return nullptr;
    if (!*slot)
        *slot = makeCell(code);
    return slot->get();
}

void MessagePreviewSwipeSettings::showCheck(qint32 code, bool shown) {
    if (ui::TableViewCell* cell = cellForOperation(code)) {
        cell->imageView()->setHidden(!shown);
        cell->setNeedsLayout();
    }
}

// The old tick is cleared while operation_ still names the old row. Going from 1 to 3 hides the
// tick of Delete, stores 3, then shows that of Mark as Read; the same code again ends ticked, and
// the initial 0 has no row to clear. The selection block is not called, so stored values can be
// loaded through here without being reported as a choice.
void MessagePreviewSwipeSettings::setOperation(qint32 code) {
    showCheck(operation_, false);
    operation_ = code;
    showCheck(code, true);
}

// Neither ticks Move nor reports anything. If the Move cell does not exist yet, makeCell will read
// the new id when it is made.
void MessagePreviewSwipeSettings::setMoveFolderId(const QString& folderId) {
    moveFolderId_ = folderId;
    if (moveCell_) {
        moveCell_->detailTextLabel()->setText(folderName());
        moveCell_->setNeedsLayout();
    }
}

qsizetype MessagePreviewSwipeSettings::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 3;
}

std::shared_ptr<ui::TableViewCell>
MessagePreviewSwipeSettings::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Rows are the codes less one: row 0 is code 1 (Delete), row 1 is code 2 (Move), row 2 is code
    // 3 (Mark as Read). The switch in didSelectRowAtIndexPath relies on the same order.
    const qint32 code = qint32(indexPath.row) + 1;
    // Called to fill the cached member; the return below needs the shared pointer, not the raw one
    // this gives.
    cellForOperation(code);
    return code == MessagePreviewSwipeOperationDelete ? deleteCell_
           : code == MessagePreviewSwipeOperationMove ? moveCell_
                                                      : markAsReadCell_;
}

std::optional<double> MessagePreviewSwipeSettings::heightForRowAtIndexPath(ui::TableView&,
                                                                           const ui::IndexPath&) {
    return FontDynamicType::defaultScaledRowHeight();
}

void MessagePreviewSwipeSettings::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    switch (indexPath.row) {
    case 0:
        // moveFolderId_ is left alone though the block gets an empty id, so a later tap on Move
        // can take the same folder again.
        setOperation(MessagePreviewSwipeOperationDelete);
        if (selected_)
            selected_(MessagePreviewSwipeOperationDelete, {});
        break;
    case 2:
        setOperation(MessagePreviewSwipeOperationMarkAsRead);
        if (selected_)
            selected_(MessagePreviewSwipeOperationMarkAsRead, {});
        break;
    case 1:
        // With a folder known and Delete ticked, the first tap on Move chooses it at once with
        // that folder; a second tap finds Move already chosen and opens the selector to change the
        // folder.
        if (!moveFolderId_.isEmpty() && operation_ != MessagePreviewSwipeOperationMove) {
            setOperation(MessagePreviewSwipeOperationMove);
            if (selected_)
                selected_(MessagePreviewSwipeOperationMove, moveFolderId_);
        } else {
            // The tick stays where it was until a folder is picked, so going back from the
            // selector leaves the former choice in force.
            selectMoveDestinationFolder();
        }
        break;
    default:
        break;
    }
}

void MessagePreviewSwipeSettings::selectMoveDestinationFolder() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto selector = std::make_shared<FolderSelectorViewController>(FolderSelectorViewController::MoveTarget,
                                                                   loggedOnAccountId(),
                                                                   fnd::localized(u"Move to"_s), services_);
    selector->setHighlightedFolderId(moveFolderId_);
    // Bound weakly, so the selector's block does not keep this chooser alive.
    selector->setSelectedFolderBlock(
        ui::weakAction(this, [](MessagePreviewSwipeSettings& self, const QString& folderId) {
            // Folder and operation are both set before the block is told, so a receiver that reads
            // this chooser sees the new pair. The pop comes last and returns from the selector to
            // the chooser.
            self.setMoveFolderId(folderId);
            self.setOperation(MessagePreviewSwipeOperationMove);
            if (self.selected_)
                self.selected_(MessagePreviewSwipeOperationMove, folderId);
            if (ui::NavigationController* ownNavigation = self.navigationController())
                ownNavigation->popViewControllerAnimated(true);
        }));
    navigation->pushViewController(selector, true);
}

// ---- "Fast Sort"

MessagePreviewSettingsViewController::MessagePreviewSettingsViewController(
    const MailListScreens& services, store::ManagedObjectContextPtr context)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , services_(services)
    , context_(std::move(context)) {
    setTitle(fnd::localized(u"Fast Sort"_s));
}

void MessagePreviewSettingsViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    takeNavigationBackground(*this);
}

// Nothing is lost with the cells: swipe details and switch positions are read back from Settings,
// where changes were already stored.
void MessagePreviewSettingsViewController::scaleDynamicType() {
    swipeUpCell_.reset();
    swipeDownCell_.reset();
    singleTapCell_.reset();
    doubleTapCell_.reset();
    tableView()->reloadData();
}

// Reads the stored code and folder id at each call, so a caller that has just changed them must
// store first and ask afterwards.
QString MessagePreviewSettingsViewController::swipeDetail(bool up) const {
    const qint32 code =
        up ? Settings::messagePreviewSwipeUpOperation() : Settings::messagePreviewSwipeDownOperation();
    const QString folderId =
        up ? Settings::messagePreviewSwipeUpMoveFolderId() : Settings::messagePreviewSwipeDownMoveFolderId();
    return MessagePreviewSwipeOperations::stringFromPreviewMessageSwipeOperationWithObject(
        code, folderId, services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString(), context_);
}

std::shared_ptr<ui::TableViewCell> MessagePreviewSettingsViewController::gestureCell(bool up) {
    auto cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
        fnd::localized(up ? u"Swipe Up"_s : u"Swipe Down"_s), swipeDetail(up));
    cell->setAccessibilityIdentifier(up ? u"triageSwipeUpCell"_s : u"triageSwipeDownCell"_s);
    return cell;
}

qsizetype MessagePreviewSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

qsizetype MessagePreviewSettingsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 2;
}

std::shared_ptr<ui::TableViewCell>
MessagePreviewSettingsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        // A reference to the member, so the assignment below fills the cache and not a local copy.
        auto& cell = indexPath.row == 0 ? swipeUpCell_ : swipeDownCell_;
        if (!cell)
            cell = gestureCell(indexPath.row == 0);
        return cell;
    }
    const bool single = indexPath.row == 0;
    auto& cell = single ? singleTapCell_ : doubleTapCell_;
    if (!cell) {
        cell = SwitchCell::settingsSwitchCellWithText(
            fnd::localized(single ? u"Single Tap To Read"_s : u"Double Tap To Flag"_s),
            single ? Settings::messagePreviewTapToRead() : Settings::messagePreviewDoubleTapToFlag(),
            [single](SwitchView& view) {
                // The handler captures just the flag and writes to Settings directly, so it does
                // not depend on this screen's lifetime.
                if (single)
                    Settings::setMessagePreviewTapToRead(view.isOn());
                else
                    Settings::setMessagePreviewDoubleTapToFlag(view.isOn());
            });
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppTitleColor());
        if (cell->enabledSwitch())
            cell->enabledSwitch()->setAccessibilityIdentifier(
                QString::fromUtf16(single ? kSingleTapCellIdentifier : kDoubleTapCellIdentifier));
    }
    return cell;
}

std::optional<double> MessagePreviewSettingsViewController::heightForHeaderInSection(ui::TableView&,
                                                                                     qsizetype section) {
    if (section == 0)
        return TableSectionHeader::heightForStandardHeader();
    // The switches' section has no title of its own; a header of half height, given a single space
    // as text, serves as the gap between the two groups.
    if (section == 1)
        return TableSectionHeader::heightForStandardHeader() / 2;
    return 0.0;
}

std::shared_ptr<ui::View>
MessagePreviewSettingsViewController::viewForHeaderInSection(ui::TableView& tableView, qsizetype section) {
    if (section > 1)
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView,
                                                section == 0 ? fnd::localized(u"GESTURE"_s) : u" "_s);
}

void MessagePreviewSettingsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                   const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The switch rows act through their switches; selecting one does no more than clear the
    // selection.
    if (indexPath.section != 0)
        return;
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(swipeFunctionViewControllerForDirection(indexPath.row), true);
}

// Direction 0 is up and any other value is taken as down, matching the rows of the first section.
std::shared_ptr<MessagePreviewSwipeSettings>
MessagePreviewSettingsViewController::swipeFunctionViewControllerForDirection(qsizetype direction) {
    const bool up = direction == 0;
    auto chooser = std::make_shared<MessagePreviewSwipeSettings>(services_, context_);
    chooser->setTitle(fnd::localized(up ? u"Swipe Up"_s : u"Swipe Down"_s));
    chooser->setOperation(up ? Settings::messagePreviewSwipeUpOperation()
                             : Settings::messagePreviewSwipeDownOperation());
    // If the stored operation is Move, setOperation above has already made the Move cell with an
    // empty folder; this call then writes the name into it.
    chooser->setMoveFolderId(up ? Settings::messagePreviewSwipeUpMoveFolderId()
                                : Settings::messagePreviewSwipeDownMoveFolderId());
    // Runs on each choice in the chooser. The weak binding lets the chooser outlive this screen,
    // in which case a choice is no longer stored.
    chooser->setOperationSelectedBlock(ui::weakAction(
        this, [up](MessagePreviewSettingsViewController& self, qint32 code, const QString& folderId) {
            if (up)
                Settings::setMessagePreviewSwipeUpFunction(code, folderId);
            else
                Settings::setMessagePreviewSwipeDownFunction(code, folderId);
            // Comes after the store, because swipeDetail reads Settings. Without a cached cell
            // there is nothing to update: gestureCell will read the stored values when the row is
            // next made.
            if (auto& cell = up ? self.swipeUpCell_ : self.swipeDownCell_) {
                cell->detailTextLabel()->setText(self.swipeDetail(up));
                cell->setNeedsLayout();
            }
        }));
    return chooser;
}
