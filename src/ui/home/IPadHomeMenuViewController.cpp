/*
 * Builds the menu's five rows on demand and hands the table the same cells until the text size
 * changes. selected_ records the chosen row: taps on the named rows and the settings button go
 * through setSelectedIndexPath(), which recolours the cells, and the tap handlers then ask the
 * container for the pane. The unread count is put on the mail row each time that row is about to
 * be displayed, so a change of the list or of the selection only has to reload it. The container
 * is held weakly because it owns the menu.
 */
#include "ui/home/IPadHomeMenuViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakAction.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailPanes.h"
#include "ui/home/MenuSupport.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "util/LocaleUtils.h"
#include "util/NumberArabicSupport.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const fnd::IndexPath kMailRow{0, 0};

} // namespace

// ---------------------------------------------------------------- cells

IPadHomeMenuTableViewCell::IPadHomeMenuTableViewCell(ui::TableViewCellStyle style,
                                                     const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Named with its class because a constructor does not reach the overrides of derived classes.
    // The vertical cell therefore repeats the call in its own constructor, and settingsCell() does
    // so for the button cell.
    IPadHomeMenuTableViewCell::setSelected(false);
}

void IPadHomeMenuTableViewCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    const QColor text =
        selected ? ColorUtils::navBarCountSelectedStateColor() : ColorUtils::navBarTextNormalStateColor();
    const QColor background =
        selected ? ColorUtils::AppPrimaryActionColor() : ColorUtils::navBarNormalStateBackgroundColor();
    setBackgroundColor(background);
    contentView()->setBackgroundColor(background);
    textLabel()->setTextColor(text);
}

void IPadHomeMenuTableViewButtonCell::setSelected(bool selected, bool animated) {
    IPadHomeMenuTableViewCell::setSelected(selected, animated);
    if (button_)
        button_->setSelected(selected);
}

IPadHomeMenuTableViewVerticalCell::IPadHomeMenuTableViewVerticalCell(ui::TableViewCellStyle style,
                                                                     const QString& reuseIdentifier)
    : IPadHomeMenuTableViewCell(style, reuseIdentifier) {
    label_ = std::make_shared<homemenu::VerticalLabel>();
    separator_ = std::make_shared<ui::View>();
    contentView()->addSubview(label_);
    contentView()->addSubview(separator_);
    setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    textLabel()->setHidden(true);
    IPadHomeMenuTableViewVerticalCell::setSelected(false);
}

void IPadHomeMenuTableViewVerticalCell::setSelected(bool selected, bool animated) {
    IPadHomeMenuTableViewCell::setSelected(selected, animated);
    // Of the two labels the base class colours only the hidden one, so the visible one is coloured
    // here.
    if (label_)
        label_->setTextColor(selected ? ColorUtils::navBarCountSelectedStateColor()
                                      : ColorUtils::navBarTextNormalStateColor());
}

// Takes the old view out at once but only stores the new one; layoutSubviews() places it and adds
// it to the content view. Null clears the accessory.
void IPadHomeMenuTableViewVerticalCell::setAccessory(const std::shared_ptr<ui::View>& view) {
    if (accessory_ == view)
        return;
    if (accessory_)
        accessory_->removeFromSuperview();
    accessory_ = view;
    setNeedsLayout();
}

// Judges by the whole part and adds one full point, keeping the fraction: 61.5 has the odd whole
// part 61 and becomes 62.5, while 60.9 stays 60.9.
double IPadHomeMenuTableViewVerticalCell::evenedWidth(double fittedWidth) {
    const auto whole = static_cast<long long>(fittedWidth);
    return whole % 2 != 0 ? fittedWidth + 1 : fittedWidth;
}

void IPadHomeMenuTableViewVerticalCell::layoutSubviews() {
    const double w = frame().width();
    const double h = frame().height();
    ui::View* content = contentView();
    // Starts again from the cell's own size, since the end of an earlier pass may have made the
    // content view taller.
    content->setFrame(QRectF(0, 0, w, h));
    // Measured in the turned box: the text's own width and height.
    const QSizeF fitted = label_->sizeThatFits(QSizeF(h, w));
    const double textLength = evenedWidth(fitted.width());
    // The measured sides are swapped because the text runs vertically: its height becomes the
    // frame's width and its length the frame's height.
    label_->setFrame(QRectF(0, 0, fitted.height(), textLength));
    label_->setCenter(content->bounds().center());
    QRectF labelFrame = label_->frame();
    // Of the centring only the horizontal position is kept; the top is fixed at 16. A text length
    // of 62 then ends at 78, and the accessory starts at 84.
    labelFrame.moveTop(16);
    label_->setFrame(labelFrame);
    if (accessory_) {
        const double top = labelFrame.bottom() + 6;
        // A label is stretched over the row's width and relies on its own text alignment for
        // centring; another view keeps its size and is centred by its frame.
        if (dynamic_cast<ui::Label*>(accessory_.get())) {
            accessory_->setFrame(QRectF(0, top, w, accessory_->frame().height()));
        } else {
            QRectF frame = accessory_->frame();
            frame.moveCenter(QPointF(content->bounds().center().x(), frame.center().y()));
            frame.moveTop(top);
            accessory_->setFrame(frame);
        }
        if (accessory_->superview() != content)
            content->addSubview(accessory_);
    }
    separator_->setFrame(QRectF(0, h - 1, w, 1));
    separator_->setBackgroundColor(ColorUtils::navBarSeparatorColor());
    // The content view keeps the cell's height at least: here a view clips what it holds, so a content
    // view as short as its accessory would hide the name and the line.
    QRectF contentFrame = content->frame();
    contentFrame.setHeight(std::max(h, accessory_ ? accessory_->frame().bottom() : 0.0));
    content->setFrame(contentFrame);
}

// ---------------------------------------------------------------- the menu

IPadHomeMenuViewController::IPadHomeMenuViewController(store::ManagedObjectContextPtr context,
                                                       HomeServices services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , account_(std::move(context), std::move(services)) {
    // The selection marks the chosen pane, so it has to survive the menu appearing again.
    setClearsSelectionOnViewWillAppear(false);
}

IPadHomeMenuViewController::~IPadHomeMenuViewController() = default;

void IPadHomeMenuViewController::loadView() {
    auto table = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Weak pointers, because the controller owns the table through its view; strong ones back
    // would keep both alive.
    table->setDataSource(weakAs<ui::TableViewDataSource>());
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setScrollEnabled(false);
    table->setBounces(false);
    table->setAutoresizesSubviews(true);
    table->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    table->setAccessibilityIdentifier(u"IpadNavigationTableIdentifier"_s);
    table->setBackgroundColor(ColorUtils::navBarNormalStateBackgroundColor());
    setView(table);
}

void IPadHomeMenuViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    // Set here, not in the constructor: the weak action needs the menu's own shared pointer.
    account_.setOnUnreadChange(ui::weakAction(this, &IPadHomeMenuViewController::updateMailCell));
    selected_ = kMailRow;
    // The mail row follows its list; the sync notices only stop the refresh button.
    auto& center = fnd::NotificationCenter::defaultCenter();
    // One handler follows all the names and is given the name, as only the stopped notice ends the
    // turning of the button. It runs on the main queue because it touches a view.
    for (const QString& name : homemenu::MenuAccount::syncNotifications())
        observations_.push_back(
            center.addObserverForName(name, nullptr, fnd::DispatchQueue::main(),
                                      ui::weakAction(this, [name](IPadHomeMenuViewController& menu) {
                                          menu.onSyncWindowCompletedForFolder(name);
                                      })));
}

std::shared_ptr<IPadHomeMenuTableViewVerticalCell>
IPadHomeMenuViewController::allocAndInitCellWithText(const QString& text) {
    // The text doubles as the reuse identifier. The font is read only here, so a new text size
    // needs a new cell; see scaleDynamicType().
    auto cell = std::make_shared<IPadHomeMenuTableViewVerticalCell>(ui::TableViewCellStyle::Default, text);
    cell->verticalLabel()->setText(text);
    cell->verticalLabel()->setFont(FontUtils::helveticaNeueLightBody());
    cell->textLabel()->setText(text);
    return cell;
}

std::shared_ptr<IPadHomeMenuTableViewVerticalCell> IPadHomeMenuViewController::mailCell() {
    if (!mailCell_) {
        mailCell_ = allocAndInitCellWithText(fnd::localized(u"MAIL"_s));
        mailCell_->setAccessibilityIdentifier(u"IpadMailCellIdentifier"_s);
    }
    return mailCell_;
}

std::shared_ptr<IPadHomeMenuTableViewVerticalCell> IPadHomeMenuViewController::calendarCell() {
    if (!calendarCell_) {
        calendarCell_ = allocAndInitCellWithText(fnd::localized(u"CALENDAR"_s));
        calendarCell_->setAccessibilityIdentifier(u"IpadCalendarCellIdentifier"_s);
    }
    return calendarCell_;
}

std::shared_ptr<IPadHomeMenuTableViewVerticalCell> IPadHomeMenuViewController::contactsCell() {
    if (!contactsCell_) {
        contactsCell_ = allocAndInitCellWithText(fnd::localized(u"CONTACTS"_s));
        contactsCell_->setAccessibilityIdentifier(u"IpadContactCellIdentifier"_s);
    }
    return contactsCell_;
}

std::shared_ptr<homemenu::SpinningButton> IPadHomeMenuViewController::syncButton() {
    if (!syncButton_)
        syncButton_ =
            homemenu::makeSyncButton(ui::weakAction(this, &IPadHomeMenuViewController::onSyncButtonPressed),
                                     u"IpadSyncButtonIdentifier"_s);
    return syncButton_;
}

std::shared_ptr<ui::Button> IPadHomeMenuViewController::settingsButton() {
    if (!settingsButton_)
        settingsButton_ = homemenu::makeSettingsButton(
            ui::weakAction(this, &IPadHomeMenuViewController::onSettingsButtonPressed),
            u"IpadSettingsButtonIdentifier"_s);
    return settingsButton_;
}

std::shared_ptr<ui::TableViewCell> IPadHomeMenuViewController::syncCell() {
    if (!syncCell_) {
        syncCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, QString());
        syncCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        syncCell_->setBackgroundColor(ColorUtils::navBarNormalStateBackgroundColor());
        auto button = syncButton();
        button->setFrame(QRectF(QPointF(0, 0), button->frame().size()));
        syncCell_->contentView()->addSubview(button);
    }
    return syncCell_;
}

std::shared_ptr<IPadHomeMenuTableViewButtonCell> IPadHomeMenuViewController::settingsCell() {
    if (!settingsCell_) {
        settingsCell_ =
            std::make_shared<IPadHomeMenuTableViewButtonCell>(ui::TableViewCellStyle::Default, QString());
        settingsCell_->setAccessibilityIdentifier(u"IpadSettingCellIdentifier"_s);
        auto button = settingsButton();
        button->setFrame(QRectF(QPointF(0, 0), button->frame().size()));
        settingsCell_->contentView()->addSubview(button);
        settingsCell_->setSelectableButton(button);
        // Comes after the button is handed over, so that the button takes the unselected state
        // too; the cell's constructor ran without it.
        settingsCell_->setSelected(false);
    }
    return settingsCell_;
}

std::shared_ptr<ui::TableViewCell>
IPadHomeMenuViewController::cellForRowAtIndexPath(ui::TableView&, const fnd::IndexPath& path) {
    // These row numbers are repeated as literals in the height, selection and settings-button
    // methods, so moving a row means changing all of them.
    switch (path.row) {
    case 0:
        return mailCell();
    case 1:
        return calendarCell();
    case 2:
        return contactsCell();
    case 3:
        return syncCell();
    case 4:
        return settingsCell();
    default:
        return nullptr;
    }
}

std::optional<double> IPadHomeMenuViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                          const fnd::IndexPath& path) {
    if (path.row == 4)
        return kSettingsRowHeight;
    // The four rows above settings share the rest equally: a table 748 high gives (748 - 44) *
    // 0.25 = 176 each, and 4 * 176 + 44 fills the 748 again.
    return (table.frame().height() - kSettingsRowHeight) * 0.25;
}

// Makes a new label for each positive count, since the cell's setSelected() does not recolour the
// accessory: the colour is chosen here from selected_, which must be up to date by then. A count
// of 0 takes the label away.
void IPadHomeMenuViewController::showUnreadCount(IPadHomeMenuTableViewCell& cell) {
    auto* vertical = dynamic_cast<IPadHomeMenuTableViewVerticalCell*>(&cell);
    if (!vertical)
        return;
    const qint64 count = account_.unreadCount();
    if (count <= 0) {
        vertical->setAccessory(nullptr);
        return;
    }
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(LocaleUtils::isArabic() ? NumberArabicSupport::covertIndoArabicNumberToEasternArabic(count)
                                           : QString::number(count));
    label->setTextColor(selected_ == kMailRow ? ColorUtils::navBarCountSelectedStateColor()
                                              : ColorUtils::AppPrimaryActionColor());
    label->setFont(FontUtils::helveticaNeueLightBody());
    // Follows the text and the font, as layoutSubviews() keeps the label's fitted height and
    // replaces only its width and position.
    label->sizeToFit();
    label->setAccessibilityIdentifier(u"IpadMailCountLabel"_s);
    vertical->setAccessory(label);
}

void IPadHomeMenuViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                 const fnd::IndexPath& path) {
    cell.setSelected(path == selected_);
    if (path == kMailRow)
        if (auto* menuCell = dynamic_cast<IPadHomeMenuTableViewCell*>(&cell))
            showUnreadCount(*menuCell);
}

std::optional<fnd::IndexPath>
IPadHomeMenuViewController::willSelectRowAtIndexPath(ui::TableView&, const fnd::IndexPath& path) {
    // Refusing the refresh row leaves the earlier row selected, as this row has no pane; its
    // button works through its own action.
    if (path.row == 3)
        return std::nullopt;
    return path;
}

void IPadHomeMenuViewController::didSelectRowAtIndexPath(ui::TableView&, const fnd::IndexPath& path) {
    if (path.row == 3)
        return;
    ui::Application::sharedApplication().endEditing();
    setSelectedIndexPath(path);
    auto container = container_.lock();
    switch (path.row) {
    case 0:
        if (container)
            container->didTapMailButton();
        break;
    case 1:
        // The calendar sync is asked for before the pane is shown, and also when there is no
        // container.
        if (const auto panes = account_.panes())
            panes->triggerCalendarSyncFromServer();
        if (container)
            container->didTapCalendarButton();
        break;
    case 2:
        if (container)
            container->didTapContactsButton();
        break;
    default:
        break;
    }
}

void IPadHomeMenuViewController::setSelectedIndexPath(const fnd::IndexPath& path) {
    const fnd::IndexPath previous = selected_;
    if (isViewLoaded()) {
        // The old cell is cleared first: when the same row is chosen again, both calls reach one
        // cell, and it must end up selected.
        if (ui::TableViewCell* old = tableView()->cellForRowAtIndexPath(previous))
            old->setSelected(false);
        if (ui::TableViewCell* now = tableView()->cellForRowAtIndexPath(path))
            now->setSelected(true);
        tableView()->selectRowAtIndexPath(path, false, ui::TableViewScrollPosition::None);
    }
    // Stored before updateMailCell(), because the redraw reads selected_ for the row and for the
    // count's colour. Going from mail to calendar reloads the mail row; going from calendar to
    // contacts leaves it alone.
    selected_ = path;
    if (previous == kMailRow || path == kMailRow)
        updateMailCell();
}

void IPadHomeMenuViewController::selectMenuWithIndex(qsizetype row) {
    setSelectedIndexPath(fnd::IndexPath{0, row});
}

void IPadHomeMenuViewController::updateMailCell() {
    if (!isViewLoaded())
        return;
    // The cell object stays the same; the reload matters because it brings the row back through
    // willDisplayCell(), where the count is read anew.
    tableView()->reloadRowsAtIndexPaths({kMailRow}, ui::TableViewRowAnimation::None);
}

void IPadHomeMenuViewController::reloadTableViewAndSelectionOnRotation() {
    if (!isViewLoaded())
        return;
    // The reload asks again for the row heights, which depend on the table's height, and drops the
    // table's own selection, so the row is selected again afterwards.
    tableView()->reloadData();
    tableView()->selectRowAtIndexPath(selected_, false, ui::TableViewScrollPosition::None);
    if (ui::TableViewCell* cell = tableView()->cellForRowAtIndexPath(selected_))
        cell->setSelected(true);
}

void IPadHomeMenuViewController::onSyncButtonPressed() {
    account_.syncAutoUpdateFolders();
    syncButton()->setRotating(true);
}

void IPadHomeMenuViewController::onSettingsButtonPressed() {
    // The button's action does not pass through didSelectRowAtIndexPath(), so its row is selected
    // here.
    setSelectedIndexPath(fnd::IndexPath{0, 4});
    if (auto container = container_.lock())
        container->didTapSettingsButton();
    if (const auto panes = account_.panes())
        panes->updateSettings();
}

void IPadHomeMenuViewController::onSyncWindowCompletedForFolder(const QString& name) {
    if (homemenu::MenuAccount::isSyncStopped(name))
        syncButton()->setRotating(false);
}

void IPadHomeMenuViewController::scaleDynamicType() {
    // Only the cells are dropped. The two buttons stay and go into the new cells, so a refresh
    // button that is turning is not replaced. The resets come before the reload, or the table
    // would be given the old cells again.
    mailCell_.reset();
    calendarCell_.reset();
    contactsCell_.reset();
    settingsCell_.reset();
    syncCell_.reset();
    if (isViewLoaded())
        tableView()->reloadData();
}
