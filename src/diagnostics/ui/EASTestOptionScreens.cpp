#include "diagnostics/ui/EASTestOptionScreens.h"

#include "diagnostics/ui/EASTestBarButtonItems.h"
#include "diagnostics/ui/EASTestLook.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

#include <utility>

namespace {

constexpr qint64 kRepeatCountRows = 6;

// The tool's back item, calling `action` on the screen while it lives.
template <class Screen>
std::shared_ptr<ui::BarButtonItem> makeBackItem(Screen& screen, void (Screen::*action)()) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    return EASTestExt::tvnCreateBarButtonItemWithImage(EASTestExt::backButtonImage(),
                                                       EASTestExt::backButtonImage(), [weak, action] {
                                                           if (auto self = weak.lock())
                                                               (static_cast<Screen*>(self.get())->*action)();
                                                       });
}

// The empty footer and the grouped look the three screens share.
void setUpOptionTable(ui::TableView& table) {
    table.setTableFooterView(std::make_shared<ui::View>());
}

// Moves the screen's one check mark from the old row's cell to the new row's.
void moveCheckmark(ui::TableView& table, const std::shared_ptr<ui::ImageView>& checkmark,
                   const std::optional<ui::IndexPath>& from, const ui::IndexPath& to) {
    if (from) {
        if (ui::TableViewCell* old = table.cellForRowAtIndexPath(*from))
            old->setAccessoryView(nullptr);
    }
    if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(to))
        cell->setAccessoryView(checkmark);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Repeat count

EASTestRepeatCountViewController::EASTestRepeatCountViewController(qint64 repeatCount, Completion completion)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , repeatCount_(repeatCount)
    , completion_(std::move(completion))
    , selectedIndex_(rowForRepeatCount(repeatCount)) {}

qint64 EASTestRepeatCountViewController::repeatCountForRow(qint64 row) {
    return row == 0 ? 1 : row * 5;
}
qint64 EASTestRepeatCountViewController::rowForRepeatCount(qint64 count) {
    return count / 5;
}

std::shared_ptr<ui::ImageView> EASTestRepeatCountViewController::checkmarkImageView() {
    if (!checkmark_)
        checkmark_ = EASTestExt::checkmarkImageView();
    return checkmark_;
}

void EASTestRepeatCountViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(fnd::localized(QStringLiteral("Repeat Count")));
    setUpOptionTable(*tableView());
    backItem_ = makeBackItem(*this, &EASTestRepeatCountViewController::onBack);
    if (backItem_)
        backItem_->setAccessibilityIdentifier(QStringLiteral("EASTestBack"));
    navigationItem().setLeftBarButtonItem(backItem_);
}

void EASTestRepeatCountViewController::onBack() {
    if (std::exchange(reported_, true))
        return;
    if (completion_)
        completion_(repeatCount_);
}

void EASTestRepeatCountViewController::onClose() {
    onBack();
}

qsizetype EASTestRepeatCountViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return kRepeatCountRows;
}

std::shared_ptr<ui::TableViewCell>
EASTestRepeatCountViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->textLabel()->setText(QString::number(repeatCountForRow(indexPath.row)));
    cell->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
    if (indexPath.row == selectedIndex_)
        cell->setAccessoryView(checkmarkImageView());
    return cell;
}

void EASTestRepeatCountViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    repeatCount_ = repeatCountForRow(indexPath.row);
    const std::optional<ui::IndexPath> previous =
        selectedIndex_ < kRepeatCountRows ? std::optional<ui::IndexPath>(ui::IndexPath{0, selectedIndex_})
                                          : std::nullopt;
    selectedIndex_ = indexPath.row;
    moveCheckmark(tableView, checkmarkImageView(), previous, indexPath);
}

// ---------------------------------------------------------------------------------------------
// Options list

EASTestOptionsViewController::EASTestOptionsViewController(const QString& title,
                                                           const QStringList& dataElements,
                                                           qint64 currentIndex)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , entries_(dataElements)
    , windowTitle_(title)
    , currentSelectedIndex_(currentIndex) {}

std::shared_ptr<ui::ImageView> EASTestOptionsViewController::checkmarkImageView() {
    if (!checkmark_)
        checkmark_ = EASTestExt::checkmarkImageView();
    return checkmark_;
}

void EASTestOptionsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(windowTitle_);
    setUpOptionTable(*tableView());
    backItem_ = makeBackItem(*this, &EASTestOptionsViewController::back);
    if (backItem_)
        backItem_->setAccessibilityIdentifier(QStringLiteral("EASTestBack"));
    navigationItem().setLeftBarButtonItem(backItem_);
    if (addNewEntries_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        addItem_ = EASTestExt::tvnCreateBarButtonItemWithImage(
            EASTestExt::addButtonImage(), EASTestExt::addButtonImage(), [weak] {
                if (auto self = weak.lock())
                    static_cast<EASTestOptionsViewController*>(self.get())->add();
            });
        if (addItem_)
            addItem_->setAccessibilityIdentifier(QStringLiteral("EASTestOptionsAdd"));
        navigationItem().setRightBarButtonItem(addItem_);
    }
}

void EASTestOptionsViewController::back() {
    if (std::exchange(reported_, true))
        return;
    if (auto target = delegate_.lock())
        target->easTestOptionsViewControllerDidSelectedIndex(*this, currentSelectedIndex_, entries_);
}

void EASTestOptionsViewController::onClose() {
    back();
}

qsizetype EASTestOptionsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return entries_.size();
}

std::shared_ptr<ui::TableViewCell>
EASTestOptionsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->textLabel()->setText(entries_.value(indexPath.row));
    cell->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
    if (indexPath.row == currentSelectedIndex_)
        cell->setAccessoryView(checkmarkImageView());
    return cell;
}

void EASTestOptionsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row == currentSelectedIndex_)
        return;
    const std::optional<ui::IndexPath> previous =
        currentSelectedIndex_ >= 0 && currentSelectedIndex_ < entries_.size()
            ? std::optional<ui::IndexPath>(ui::IndexPath{0, currentSelectedIndex_})
            : std::nullopt;
    currentSelectedIndex_ = indexPath.row;
    moveCheckmark(tableView, checkmarkImageView(), previous, indexPath);
}

bool EASTestOptionsViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return addNewEntries_ && indexPath.row != currentSelectedIndex_;
}

void EASTestOptionsViewController::commitEditingStyle(ui::TableView& tableView,
                                                      ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(tableView, indexPath) ||
        indexPath.row >= entries_.size())
        return;
    tableView.beginUpdates();
    entries_.removeAt(indexPath.row);
    if (indexPath.row < currentSelectedIndex_)
        --currentSelectedIndex_;
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
    tableView.endUpdates();
}

std::shared_ptr<ui::AlertController> EASTestOptionsViewController::add() {
    auto alert = ui::AlertController::alertControllerWithTitle(QStringLiteral("Add ") + windowTitle_,
                                                               QString(), ui::AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler();
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->addAction(
        ui::AlertAction::actionWithTitle(QStringLiteral("Cancel"), ui::AlertActionStyle::Cancel));
    alert->addAction(ui::AlertAction::actionWithTitle(
        QStringLiteral("OK"), ui::AlertActionStyle::Default, [weak, weakAlert](ui::AlertAction&) {
            auto self = weak.lock();
            auto shown = weakAlert.lock();
            if (!self || !shown || shown->textFields().empty())
                return;
            static_cast<EASTestOptionsViewController*>(self.get())
                ->appendEntry(shown->textFields().front()->text());
        }));
    presentViewController(alert, true);
    return alert;
}

void EASTestOptionsViewController::appendEntry(const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return;
    ui::TableView* table = tableView();
    table->beginUpdates();
    entries_.append(entry);
    table->insertRowsAtIndexPaths({ui::IndexPath{0, entries_.size() - 1}},
                                  ui::TableViewRowAnimation::Automatic);
    table->endUpdates();
}

// ---------------------------------------------------------------------------------------------
// Client settings

namespace {
enum ClientDetailRow : qsizetype { ClientDetailOS = 0, ClientDetailVersion = 1, ClientDetailDeviceType = 2 };
} // namespace

EASTestClientOSSelectionViewController::EASTestClientOSSelectionViewController(
    std::shared_ptr<EASTestSettings> testSettings,
    const std::weak_ptr<EASTestClientOSSelectionViewControllerDelegate>& delegate)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , delegate_(delegate)
    , testSettings_(testSettings ? std::move(testSettings) : std::make_shared<EASTestSettings>()) {}

std::shared_ptr<ui::ImageView> EASTestClientOSSelectionViewController::checkmarkImageView() {
    if (!checkmark_)
        checkmark_ = EASTestExt::checkmarkImageView();
    return checkmark_;
}

void EASTestClientOSSelectionViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(fnd::localized(QStringLiteral("Client Settings")));
    setUpOptionTable(*tableView());
    backItem_ = makeBackItem(*this, &EASTestClientOSSelectionViewController::back);
    if (backItem_)
        backItem_->setAccessibilityIdentifier(QStringLiteral("EASTestBack"));
    navigationItem().setLeftBarButtonItem(backItem_);
}

void EASTestClientOSSelectionViewController::back() {
    if (std::exchange(reported_, true))
        return;
    if (auto target = delegate_.lock())
        target->clientOSSelectionViewControllerDidFinishWithSettings(*this, testSettings_);
}

void EASTestClientOSSelectionViewController::onClose() {
    back();
}

QString EASTestClientOSSelectionViewController::osValue() const {
    if (!customMode())
        return EASTestSettings::defaultOS();
    return testSettings_->clientPlatformType == 1 ? QStringLiteral("Android") : QStringLiteral("iOS");
}

QString EASTestClientOSSelectionViewController::versionValue() const {
    if (!customMode())
        return EASTestSettings::defaultVersion();
    const EASTestSettings& s = *testSettings_;
    if (s.clientPlatformType == 0)
        return s.iOSVersionsList.value(s.currentiOSVersionIndex);
    if (s.clientPlatformType == 1)
        return s.androidVersionsList.value(s.currentAndroidVersionIndex);
    return {};
}

QString EASTestClientOSSelectionViewController::deviceTypeValue() const {
    if (!customMode())
        return EASTestSettings::defaultDeviceType();
    const EASTestSettings& s = *testSettings_;
    if (s.clientPlatformType == 0)
        return s.iOSDeviceList.value(s.currentiOSDeviceIndex);
    if (s.clientPlatformType == 1)
        return s.androidDeviceList.value(s.currentAndroidDeviceIndex);
    return {};
}

qsizetype EASTestClientOSSelectionViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

qsizetype EASTestClientOSSelectionViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return section == 0 ? 2 : 3;
}

void EASTestClientOSSelectionViewController::configureDetailCell(ui::TableViewCell& cell,
                                                                 qsizetype row) const {
    static const char16_t* const kTitles[] = {u"OS", u"Version", u"Device Type"};
    cell.textLabel()->setText(QString::fromUtf16(kTitles[row]));
    cell.textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
    const QString value = row == ClientDetailOS        ? osValue()
                          : row == ClientDetailVersion ? versionValue()
                                                       : deviceTypeValue();
    cell.detailTextLabel()->setText(value);
    cell.detailTextLabel()->setFont(EASTestExt::easTestTableViewCellFont());
    cell.setAccessoryType(customMode() ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                       : ui::TableViewCellAccessoryType::None);
    cell.setSelectionStyle(customMode() ? ui::TableViewCellSelectionStyle::Default
                                        : ui::TableViewCellSelectionStyle::None);
    cell.setNeedsLayout();
}

std::shared_ptr<ui::TableViewCell>
EASTestClientOSSelectionViewController::cellForRowAtIndexPath(ui::TableView&,
                                                              const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
        cell->textLabel()->setText(fnd::localized(indexPath.row == 0
                                                      ? QStringLiteral("EASClientModeAutoDetect")
                                                      : QStringLiteral("EASClientModeCustom")));
        cell->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
        if (indexPath.row == testSettings_->clientSelectionMode)
            cell->setAccessoryView(checkmarkImageView());
        return cell;
    }
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
    configureDetailCell(*cell, indexPath.row);
    return cell;
}

bool EASTestClientOSSelectionViewController::shouldHighlightRowAtIndexPath(ui::TableView&,
                                                                           const ui::IndexPath& indexPath) {
    return indexPath.section == 0 || customMode();
}

void EASTestClientOSSelectionViewController::refreshDetailRows() {
    // The rows are made anew (accessory, highlight and value follow the settings); a reload also
    // reaches rows whose cells are off screen while an options list is on top.
    tableView()->reloadSections({1}, ui::TableViewRowAnimation::None);
}

void EASTestClientOSSelectionViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    currentIndexPath_ = indexPath;
    EASTestSettings& s = *testSettings_;
    if (indexPath.section == 0) {
        if (indexPath.row == s.clientSelectionMode)
            return;
        moveCheckmark(tableView, checkmarkImageView(), ui::IndexPath{0, s.clientSelectionMode}, indexPath);
        s.clientSelectionMode = indexPath.row;
        refreshDetailRows();
        return;
    }
    if (!customMode())
        return;
    std::shared_ptr<EASTestOptionsViewController> list;
    const bool iOS = s.clientPlatformType == 0;
    switch (indexPath.row) {
    case ClientDetailOS:
        list = std::make_shared<EASTestOptionsViewController>(
            QStringLiteral("OS"), QStringList{QStringLiteral("iOS"), QStringLiteral("Android")},
            s.clientPlatformType != 0 ? 1 : 0);
        break;
    case ClientDetailVersion:
        list = std::make_shared<EASTestOptionsViewController>(
            QStringLiteral("Version"), iOS ? s.iOSVersionsList : s.androidVersionsList,
            iOS ? s.currentiOSVersionIndex : s.currentAndroidVersionIndex);
        list->setAddNewEntries(true);
        break;
    default:
        list = std::make_shared<EASTestOptionsViewController>(
            QStringLiteral("Device"), iOS ? s.iOSDeviceList : s.androidDeviceList,
            iOS ? s.currentiOSDeviceIndex : s.currentAndroidDeviceIndex);
        list->setAddNewEntries(true);
        break;
    }
    list->setDelegate(weakAs<EASTestOptionsViewControllerDelegate>());
    if (auto* navigation = navigationController())
        navigation->pushViewController(list, true);
}

void EASTestClientOSSelectionViewController::easTestOptionsViewControllerDidSelectedIndex(
    EASTestOptionsViewController&, qint64 index, const QStringList& entries) {
    EASTestSettings& s = *testSettings_;
    const QString chosen = entries.value(index);
    if (currentIndexPath_ && currentIndexPath_->section == 1) {
        switch (currentIndexPath_->row) {
        case ClientDetailOS: {
            // A changed OS changes all three values; an unchanged one leaves them as they were.
            s.clientPlatformType = chosen == u"iOS" ? 0 : 1;
            refreshDetailRows();
            break;
        }
        case ClientDetailVersion:
            if (s.clientPlatformType == 0) {
                s.iOSVersionsList = entries;
                s.currentiOSVersionIndex = index;
            } else {
                s.androidVersionsList = entries;
                s.currentAndroidVersionIndex = index;
            }
            refreshDetailRows();
            break;
        default:
            if (s.clientPlatformType == 0) {
                s.iOSDeviceList = entries;
                s.currentiOSDeviceIndex = index;
            } else {
                s.androidDeviceList = entries;
                s.currentAndroidDeviceIndex = index;
            }
            refreshDetailRows();
            break;
        }
    }
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
