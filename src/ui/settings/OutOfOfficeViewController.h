// The out-of-office screen: the account's automatic replies turned on or off, who receives them
// (the inside and outside reply screens) and when (the time range screen). The screen edits its
// own copy of the settings; Save checks it and sends the whole state in one Settings command, and
// only once the server has answered with success is the copy handed to the caller and the screen
// dismissed. Cancel throws the copy away. Also the class-wide pieces the reply screens share: the
// reply-text cell, the section titles and the three message alerts.
//
// `presentOutOfOfficeScreen` is the one way in: it wraps the screen in its own navigation
// controller and presents it as a page sheet. Main thread only.
#pragma once

#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>

class ASController;
class AsyncOperationHandle;
class DynamicTypeTextView;
class SettingsResponse;
class SwitchCell;

namespace ui {
class BarButtonItem;
}

// What makes a working copy unfit to send; the screen shows the matching alert.
enum class OutOfOfficeProblem { None, NoRecipients, BadTimeRange, NoInternalMessage, NoExternalMessage };

class OutOfOfficeViewController : public ui::TableViewController {
public:
    using SaveCallback = std::function<void(const OutOfOfficeWrapper& saved)>;

    static constexpr auto kSaveButtonIdentifier = u"kOutOfOfficeSaveButtonIdentifier";
    static constexpr auto kMasterSwitchIdentifier = u"kOutofOfficeSendAutomaticRepliesIdentifier";
    static constexpr auto kInsideCellIdentifier = u"kInsideOrganisationCellIdentifier";
    static constexpr auto kOutsideCellIdentifier = u"kOutsideOrganisationCellIdentifier";
    static constexpr auto kTimeDurationCellIdentifier = u"kOutOfOfficeTimeDurationCellIdentifier";

    // `controller` sends the Settings command.
    OutOfOfficeViewController(const QString& accountId, const OutOfOfficeWrapper& settings,
                              SaveCallback settingsWereSaved, ASController& controller);

    const OutOfOfficeWrapper& oooSettings() const { return *oooSettings_; }

    // The checks of Save in their order (nothing is checked with the replies off). With
    // `displayError` the time check shows its own alert.
    static OutOfOfficeProblem checkSettings(const OutOfOfficeWrapper& settings, bool displayError);
    // Whether a Settings reply says the server took the settings: the command's status and the
    // out-of-office block's status (when the block came) are both 1.
    static bool replyAcceptedSettings(const SettingsResponse* reply);

    // The reply-text cell (an editable text view inset 16 points on each side, 2 from the top,
    // resizing with the cell, corner radius 10); the text view is handed back through `textView`.
    static std::shared_ptr<ui::TableViewCell> buildMessageCell(std::shared_ptr<DynamicTypeTextView>& textView,
                                                               ui::TableView& tableView);
    // Section 0 "SEND AUTOMATIC REPLIES", section 2 "TIME DURATION", localised and upper-cased;
    // empty for the others.
    static QString titleForSection(qsizetype section);
    static void displayNoMessageError();
    static void displayNoInternalMessageError();
    static void displayNoExternalMessageError();
    void showSaveFailedError();
    void showConflictingOrganizationError();
    void setUserInteractionEnabled(bool enabled);

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void onMasterSwitchChanged(bool on);
    void onSaveButtonPressed();
    void onCancelButtonPressed();

private:
    void subScreenSaved(const OutOfOfficeWrapper& settings);
    void saveSucceeded(const std::shared_ptr<SettingsResponse>& reply);
    void saveFailed();
    void dropCells();

    QString accountId_;
    std::unique_ptr<OutOfOfficeWrapper> oooSettings_;
    SaveCallback settingsWereSaved_;
    ASController* controller_;
    std::shared_ptr<SwitchCell> masterSwitch_;
    std::shared_ptr<ui::TableViewCell> insideCell_;
    std::shared_ptr<ui::TableViewCell> outsideCell_;
    std::shared_ptr<ui::TableViewCell> timeDurationCell_;
    std::shared_ptr<ui::BarButtonItem> saveBarBtnItem_;
    std::shared_ptr<ui::BarButtonItem> cancelBarBtnItem_;
    std::shared_ptr<ui::BarButtonItem> activityIndicatorBarButtonItem_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
};

// Presents the out-of-office screen for the account's settings (as last read from the server) in
// its own navigation controller, page sheet, animated, from `presenter`; `settingsWereSaved` hears
// the settings the server took. Returns the screen.
std::shared_ptr<OutOfOfficeViewController>
presentOutOfOfficeScreen(ui::ViewController& presenter, const QString& accountId,
                         const OutOfOfficeWrapper& settings,
                         OutOfOfficeViewController::SaveCallback settingsWereSaved, ASController& controller);

// Opens `screen` in a new navigation controller, page sheet, animated, from `presenter`'s
// navigation controller (else from `presenter`): how the out-of-office screens open their
// sub-screens.
void presentInOwnNavigation(ui::ViewController& presenter, const std::shared_ptr<ui::ViewController>& screen);
