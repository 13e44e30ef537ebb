// The "Conference" chooser of the event editor, for one conference kind: online meetings of the
// meeting service or the user's own conferences. It lists the kind's entries through the kind's
// controller (which may first ask for a sign-in), marks the event's current conference, lets the
// user mark another, add one ("Add New") or open one for change or deletion (its information
// button), and on Save hands the marked conference back through the set block. The rows come from
// ExternalMeetingsListModel; the controllers' screens (sign-in, details) are presented from here.
//
// The editor wraps it in an AppNavigationController with the page-sheet style. Main thread only.
#pragma once

#include "meetings/CustomMeetingsController.h"
#include "meetings/PLNMeetingsController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/meetings/ExternalMeetingsListModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <functional>
#include <memory>

class DynamicTypeLabel;
class IndeterminateProgressView;
class MeetingsChooserScreens;

inline constexpr auto kAddNewPLNMeetingCellIdentifier = u"AddNewPLNMeetingCellIdentifier";

class ExternalMeetingsListViewController : public ui::ViewController,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate,
                                           public ExternalMeetingControllerDelegate {
public:
    // The event's choice and facts.
    using GetBlock = std::function<ConferenceEventInfo()>;
    // The chosen conference's four values; nothing: the event's conference is removed.
    using SetBlock = std::function<void(const std::optional<TeleconferenceData>& conference)>;

    struct Services {
        // The account whose user-defined conferences are listed.
        QString accountId;
        // The management user whose meeting-service token is used and stored.
        QString zulUserName;
        // Whether the network can be reached (failures then show their own alert, else the
        // network-unavailable one); none: the device's internet reachability.
        std::function<bool()> networkReachable;
        // Server certificates (DER) the sign-in pages may have beyond the system's anchors.
        QList<QByteArray> trustedServiceCertificates;
        TovrinParlaneRestApiController::NetworkActivity networkActivity;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4, _5] = *this;
            list(u"networkReachable", networkReachable);
            list(u"networkActivity", networkActivity);
            // Not hooks: `accountId`, `zulUserName`, `trustedServiceCertificates` (values).
        }
    };

    ExternalMeetingsListViewController(int externalMeetingType, Services services);
    ~ExternalMeetingsListViewController() override;

    int externalMeetingType() const { return model_.conferenceType(); }
    void setSetExternalMeetingSettingBlock(SetBlock block) { setBlock_ = std::move(block); }
    // Stores the block and takes the event's conference key from it as the marked key.
    void setGetExternalMeetingSettingBlock(GetBlock block);
    const QString& meetingId() const { return meetingId_; }
    const ExternalMeetingsListModel& model() const { return model_; }
    // The controller of the kind shown (made on first use).
    ExternalMeetingController* externalMeetingController();
    ui::TableView* tableView();
    bool isShowingLoading() const { return showingLoading_; }

    void onCancelButtonPressed();
    void onSaveButtonPressed();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;

    // ExternalMeetingControllerDelegate
    void listMeetingDone(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries,
                         int conferenceType, const std::optional<fnd::Error>& error) override;
    void createMeetingDoneWithResult(bool result) override;
    void editMeetingDoneWithError(bool result) override;
    void deleteMeetingDoneWithResult(bool result) override;
    void retryMeetingList() override;
    void externalMeetingAuthenticationCancelled() override;

    // Table
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The alert of a failed operation: 0 list, 1 create, 2 edit, 3 delete.
    void showExternalMeetingOperationFailedWithOperation(int operation);

private:
    friend class MeetingsChooserScreens;
    void loadMeetingList();
    void showMeetingsLoadingView(bool loading);
    void accessoryTapped(ui::TableViewCell* cell);
    void refreshCheckMarks();
    void operationDone(bool result, int operation);
    bool networkReachable() const;
    std::shared_ptr<ExternalMeetingsListViewController> self();

    ExternalMeetingsListModel model_;
    Services services_;
    GetBlock getBlock_;
    SetBlock setBlock_;
    QString meetingId_;
    bool meetingsReloaded_ = false;
    bool showingLoading_ = false;
    std::shared_ptr<MeetingsChooserScreens> screens_;
    std::shared_ptr<PLNMeetingsController> plnMeetingsController_;
    std::shared_ptr<CustomMeetingsController> customMeetingController_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<DynamicTypeLabel> meetingTypeLabel_, loadingMeetingLabel_, selectMeetingLabel_;
    std::shared_ptr<IndeterminateProgressView> loadingMeetingProgressIndicator_;
    std::shared_ptr<ui::TableView> tableView_;
};
