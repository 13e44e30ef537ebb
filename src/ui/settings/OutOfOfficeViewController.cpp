/*
 * Runs one editing session on a private copy of the out-of-office settings, whose state field
 * decides how many sections the table shows and which checks Save makes. The master switch writes
 * that state directly, while a sub-screen returns a whole settings object that replaces the copy;
 * both then enable Save and reload the table, which refreshes the cached cells from the copy. Save
 * checks the copy, locks the screen and starts an asynchronous command. Its outcome either closes
 * the screen and passes the copy on, or unlocks the screen with the edits still in place.
 */
#include "ui/settings/OutOfOfficeViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/SettingsResponse.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/OutOfOfficeReplyViewControllers.h"
#include "ui/settings/OutOfOfficeTimeDurationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/StringUtils.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

QString onOffText(bool on) {
    return fnd::localized(on ? u"On" : u"Off");
}

// `message` is the untranslated text, which also serves as the localisation key; callers pass it
// raw because the lookup happens here.
void showOofAlert(const char16_t* message) {
    AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Teku Mail"), fnd::localized(message));
}

} // namespace

// Copies the settings, so edits never touch the caller's object. The controller is kept as a plain
// pointer, so it must outlive this screen.
OutOfOfficeViewController::OutOfOfficeViewController(const QString& accountId,
                                                     const OutOfOfficeWrapper& settings,
                                                     SaveCallback settingsWereSaved, ASController& controller)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , accountId_(accountId)
    , oooSettings_(std::make_unique<OutOfOfficeWrapper>(settings))
    , settingsWereSaved_(std::move(settingsWereSaved))
    , controller_(&controller) {}

// Returns the first problem found, so the order decides which alert the user sees. The dates are
// looked at only in state 2; in state 1 a stale or missing range does not matter. Messages are
// trimmed first, so with the inside reply on, a text of three spaces counts as empty and gives
// NoInternalMessage. The outside reply needs both its known and its unknown text; one of them
// alone gives NoExternalMessage.
OutOfOfficeProblem OutOfOfficeViewController::checkSettings(const OutOfOfficeWrapper& settings,
                                                            bool displayError) {
    if (settings.state == 0)
        return OutOfOfficeProblem::None;
    if (!settings.internalOn() && !settings.externalOn())
        return OutOfOfficeProblem::NoRecipients;
    if (settings.state == 2 && !OutOfOfficeTimeDurationController::checkOofDatesWithStartDate(
                                   settings.startTime, settings.endTime, displayError))
        return OutOfOfficeProblem::BadTimeRange;
    if (settings.internalOn() && StringUtils::trim(settings.internalReplyMessage()).isEmpty())
        return OutOfOfficeProblem::NoInternalMessage;
    if (settings.externalOn() && (StringUtils::trim(settings.externalKnownText()).isEmpty() ||
                                  StringUtils::trim(settings.externalUnknownText()).isEmpty()))
        return OutOfOfficeProblem::NoExternalMessage;
    return OutOfOfficeProblem::None;
}

// No reply at all counts as refused. A command status of 1 without an out-of-office block is
// accepted, while a command status of 1 with a block status of 2 is not.
bool OutOfOfficeViewController::replyAcceptedSettings(const SettingsResponse* reply) {
    if (!reply || reply->status() != 1)
        return false;
    return !reply->oof() || reply->oof()->status == 1;
}

// Static, so the reply screens can build the same cell without an instance of this one; the
// caller's `textView` pointer is overwritten with the new view.
std::shared_ptr<ui::TableViewCell>
OutOfOfficeViewController::buildMessageCell(std::shared_ptr<DynamicTypeTextView>& textView,
                                            ui::TableView& tableView) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, QString());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const QRectF bounds = cell->bounds();
    // A new cell has not been laid out by the table yet, so it is widened to the table first and
    // given at least 44 points of height. With a table 375 wide and a cell 320 wide, the cell
    // becomes 375 and the text view 375 - 32 = 343.
    const double width = std::max(bounds.width(), tableView.bounds().width());
    cell->setFrame(QRectF(bounds.topLeft(), QSizeF(width, std::max(bounds.height(), 44.0))));
    textView = std::make_shared<DynamicTypeTextView>(
        QRectF(16, 2, cell->bounds().width() - 32, cell->bounds().height()));
    // Both flexible flags let the text view follow later size changes of the cell, so the frame
    // above only has to be right for the starting size.
    textView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    textView->setEditable(true);
    textView->setBackgroundColor(Qt::transparent);
    textView->setFont(FontUtils::helveticaNeueCaption1());
    textView->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    // Puts the cursor at the beginning, so a long reply is shown from its first line.
    textView->editor()->moveCursor(QTextCursor::Start);
    textView->setCornerRadius(10);
    cell->contentView()->addSubview(textView);
    return cell;
}

QString OutOfOfficeViewController::titleForSection(qsizetype section) {
    switch (section) {
    case 0:
        return fnd::localized(u"Send Automatic Replies").toUpper();
    case 2:
        return fnd::localized(u"Time Duration").toUpper();
    default:
        return {};
    }
}

void OutOfOfficeViewController::displayNoMessageError() {
    showOofAlert(u"Please enter your reply message.");
}

void OutOfOfficeViewController::displayNoInternalMessageError() {
    showOofAlert(u"Please enter a reply message for Inside My Organization.");
}

void OutOfOfficeViewController::displayNoExternalMessageError() {
    showOofAlert(u"Please enter your reply message for Outside My Organization.");
}

// Save disables Cancel while the command runs, so it is turned on again here before the alert. The
// button exists only after viewDidLoad, hence the null check.
void OutOfOfficeViewController::showSaveFailedError() {
    if (cancelBarBtnItem_)
        cancelBarBtnItem_->setEnabled(true);
    AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Failed to save Out of Office settings"),
                                                  QString());
}

void OutOfOfficeViewController::showConflictingOrganizationError() {
    AlertViewUtils::showAlertViewWithTitleMessage(
        fnd::localized(u"Select Recipients"),
        fnd::localized(u"Please select recipients for your reply message (Inside My Organization or Outside "
                       u"My Organization)."));
}

// Blocks or frees the table and the master switch together. The switch is missing until the table
// has asked for its cell, and again right after dropCells, so it is checked first. The bar buttons
// are not covered; the save methods handle them separately.
void OutOfOfficeViewController::setUserInteractionEnabled(bool enabled) {
    if (masterSwitch_)
        masterSwitch_->enabledSwitch()->setEnabled(enabled);
    tableView()->setUserInteractionEnabled(enabled);
}

void OutOfOfficeViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    table->setSectionFooterHeight(0);
    navigationItem().setTitle(fnd::localized(u"Out of Office"));
    saveBarBtnItem_ = BarButtonItemUtils::saveBarButton(
        ui::weakAction(this, &OutOfOfficeViewController::onSaveButtonPressed));
    // Nothing has been edited yet; subScreenSaved and onMasterSwitchChanged enable the button.
    saveBarBtnItem_->setEnabled(false);
    saveBarBtnItem_->setAccessibilityIdentifier(QString::fromUtf16(kSaveButtonIdentifier));
    cancelBarBtnItem_ = BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &OutOfOfficeViewController::onCancelButtonPressed));
    // Built in advance so that Save can swap it into the right bar position and saveFailed can
    // swap the save button back.
    activityIndicatorBarButtonItem_ = BarButtonItemUtils::activityIndicatorBarButton();
    navigationItem().setRightBarButtonItem(saveBarBtnItem_);
    navigationItem().setLeftBarButtonItem(cancelBarBtnItem_);
    // Sets the row and header heights and does the first reload, so the setup here and a later
    // text size change share one path.
    scaleDynamicType();
}

// The cells are cached in members and reused on each reload. Clearing the pointers makes
// cellForRowAtIndexPath build new ones, which is how they pick up a new text size.
void OutOfOfficeViewController::dropCells() {
    masterSwitch_.reset();
    insideCell_.reset();
    outsideCell_.reset();
    timeDurationCell_.reset();
}

void OutOfOfficeViewController::scaleDynamicType() {
    dropCells();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// The recipient and time sections exist only while replies are on. Turning the switch off takes
// the table from three sections to one, so each change of the state has to be followed by a
// reload.
qsizetype OutOfOfficeViewController::numberOfSectionsInTableView(ui::TableView&) {
    return oooSettings_->state == 1 || oooSettings_->state == 2 ? 3 : 1;
}

qsizetype OutOfOfficeViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return section == 1 ? 2 : 1;
}

// Builds each cell on first request and keeps it in its member. What depends on the settings is
// written again on every call, so a plain reload is enough to show an edit.
std::shared_ptr<ui::TableViewCell>
OutOfOfficeViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const bool on = oooSettings_->state == 1 || oooSettings_->state == 2;
    if (indexPath.section == 0) {
        if (!masterSwitch_) {
            masterSwitch_ = SwitchCell::settingsSwitchCellWithText(
                fnd::localized(u"Send Automatic Replies"), on,
                ui::weakAction(this, [](OutOfOfficeViewController& self, SwitchView& view) {
                    self.onMasterSwitchChanged(view.isOn());
                }));
            masterSwitch_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            masterSwitch_->enabledSwitch()->setAccessibilityIdentifier(
                QString::fromUtf16(kMasterSwitchIdentifier));
        }
        // A cached switch was created with an earlier state, so it is set from the copy each time.
        masterSwitch_->enabledSwitch()->setOn(on);
        return masterSwitch_;
    }
    // Takes the member pointer by reference, so a cell created here is stored in the member and
    // the returns below can use that member directly.
    auto pushCell = [](std::shared_ptr<ui::TableViewCell>& cell, const char16_t* text,
                       const char16_t* identifier) {
        if (!cell) {
            cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(fnd::localized(text),
                                                                                   QString());
            cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
            cell->setAccessibilityIdentifier(QString::fromUtf16(identifier));
        }
        return cell;
    };
    if (indexPath.section == 1 && indexPath.row == 0) {
        pushCell(insideCell_, u"Inside My Organization", kInsideCellIdentifier)
            ->detailTextLabel()
            ->setText(onOffText(oooSettings_->internalOn()));
        return insideCell_;
    }
    if (indexPath.section == 1) {
        pushCell(outsideCell_, u"Outside My Organization", kOutsideCellIdentifier)
            ->detailTextLabel()
            ->setText(onOffText(oooSettings_->externalOn()));
        return outsideCell_;
    }
    pushCell(timeDurationCell_, u"Set Time Duration", kTimeDurationCellIdentifier)
        ->detailTextLabel()
        ->setText(onOffText(oooSettings_->isTimeBased()));
    return timeDurationCell_;
}

// Section 1 gets the standard height too, although viewForHeaderInSection gives it no view, so a
// gap separates it from the switch.
std::optional<double> OutOfOfficeViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> OutOfOfficeViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                            qsizetype section) {
    if (section == 1)
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, titleForSection(section));
}

// Each sub-screen is handed the current copy, and its result comes back through subScreenSaved.
// Section 0 opens nothing, since its row is worked by the switch itself.
void OutOfOfficeViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                        const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0)
        return;
    auto saved =
        ui::weakAction(this, [](OutOfOfficeViewController& self, const OutOfOfficeWrapper& settings) {
            self.subScreenSaved(settings);
        });
    std::shared_ptr<ui::ViewController> screen;
    if (indexPath.section == 1 && indexPath.row == 0)
        screen = std::make_shared<OutOfOfficeInsideOrgViewController>(*oooSettings_, saved);
    else if (indexPath.section == 1)
        screen = std::make_shared<OutOfOfficeOutsideOrgViewController>(*oooSettings_, saved);
    else
        screen = std::make_shared<OutOfOfficeTimeDurationController>(*oooSettings_, saved);
    presentInOwnNavigation(*this, screen);
}

// Replaces the whole object, so a reference obtained earlier from oooSettings() is no longer valid
// after this call.
void OutOfOfficeViewController::subScreenSaved(const OutOfOfficeWrapper& settings) {
    oooSettings_ = std::make_unique<OutOfOfficeWrapper>(settings);
    saveBarBtnItem_->setEnabled(true);
    tableView()->reloadData();
}

// Only the state changes; recipients, texts and times stay in the copy. Turning the replies on
// always gives state 1, so going from state 2 to off and on again ends in 1, without a time range.
void OutOfOfficeViewController::onMasterSwitchChanged(bool on) {
    oooSettings_->state = on ? 1 : 0;
    saveBarBtnItem_->setEnabled(true);
    tableView()->reloadData();
}

void OutOfOfficeViewController::onSaveButtonPressed() {
    switch (checkSettings(*oooSettings_, true)) {
    case OutOfOfficeProblem::NoRecipients:
        showConflictingOrganizationError();
        return;
    // No alert here: checkSettings was called with `displayError` true, so the date check has
    // already shown its own.
    case OutOfOfficeProblem::BadTimeRange:
        return;
    case OutOfOfficeProblem::NoInternalMessage:
        displayNoInternalMessageError();
        return;
    case OutOfOfficeProblem::NoExternalMessage:
        displayNoExternalMessageError();
        return;
    case OutOfOfficeProblem::None:
        break;
    }
    // From here until the outcome arrives the screen is locked, so the copy that saveSucceeded
    // hands on is the one that was serialised below.
    navigationItem().setRightBarButtonItem(activityIndicatorBarButtonItem_);
    saveBarBtnItem_->setEnabled(false);
    cancelBarBtnItem_->setEnabled(false);
    setUserInteractionEnabled(false);
    fnd::Error error;
    asyncOperationHandle_ = controller_->setOutOfOfficeAsync(
        oooSettings_->serializeToWireObject(),
        ui::weakAction(this,
                       [](OutOfOfficeViewController& self, const std::shared_ptr<AsyncOperationRequest>&,
                          const std::shared_ptr<SettingsResponse>& reply) { self.saveSucceeded(reply); }),
        ui::weakAction(this, [](OutOfOfficeViewController& self) { self.saveFailed(); }), accountId_, &error);
    // No handle means the command was not started, so the failure path is run directly to unlock
    // the screen.
    if (!asyncOperationHandle_) {
        TVN_LOG(TVNLOG_ERROR, u"Out of office settings were not sent: %@", error.localizedDescription());
        saveFailed();
    }
}

void OutOfOfficeViewController::saveSucceeded(const std::shared_ptr<SettingsResponse>& reply) {
    TVN_LOG(TVNLOG_INFO, u"%s success callback", "OutOfOfficeViewController::saveSucceeded");
    asyncOperationHandle_.reset();
    // A reply is a success only when it says so: any other status keeps the screen and its copy.
    if (!replyAcceptedSettings(reply.get())) {
        // A 0 in this log line can also stand for a missing reply or a missing out-of-office
        // block.
        TVN_LOG(TVNLOG_ERROR, u"Out of office settings refused: status %ld, out of office status %ld",
                static_cast<long>(reply ? reply->status() : 0),
                static_cast<long>(reply && reply->oof() ? reply->oof()->status : 0));
        saveFailed();
        return;
    }
    setUserInteractionEnabled(true);
    // The callback and the settings are copied to locals before the dismissal, so the call at the
    // end reads no member of a screen that may be going away.
    const auto callback = settingsWereSaved_;
    const OutOfOfficeWrapper saved(*oooSettings_);
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    if (callback)
        callback(saved);
}

// Shared by a failed command, a refused reply and a command that never started. The working copy
// is left as it was, so the user can press Save again without re-entering anything; Cancel is
// re-enabled by showSaveFailedError.
void OutOfOfficeViewController::saveFailed() {
    asyncOperationHandle_.reset();
    setUserInteractionEnabled(true);
    navigationItem().setRightBarButtonItem(saveBarBtnItem_);
    saveBarBtnItem_->setEnabled(true);
    showSaveFailedError();
}

void OutOfOfficeViewController::onCancelButtonPressed() {
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void presentInOwnNavigation(ui::ViewController& presenter,
                            const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = std::make_shared<AppNavigationController>(screen);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    if (auto* own = presenter.navigationController())
        own->presentViewController(navigation, true);
    else
        presenter.presentViewController(navigation, true);
}

// Presents straight from `presenter`, unlike presentInOwnNavigation, which prefers the presenter's
// navigation controller.
std::shared_ptr<OutOfOfficeViewController> presentOutOfOfficeScreen(
    ui::ViewController& presenter, const QString& accountId, const OutOfOfficeWrapper& settings,
    OutOfOfficeViewController::SaveCallback settingsWereSaved, ASController& controller) {
    auto screen = std::make_shared<OutOfOfficeViewController>(accountId, settings,
                                                              std::move(settingsWereSaved), controller);
    auto navigation = std::make_shared<AppNavigationController>(screen);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presenter.presentViewController(navigation, true);
    return screen;
}
