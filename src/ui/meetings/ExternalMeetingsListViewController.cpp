/*
 * Runs the conference chooser: it asks the controller for its conference kind to list meetings,
 * shows a loading header until the answer comes, then fills a table from the model. Results return
 * through the delegate methods; a successful create, edit or delete starts a new listing. The
 * table's selected row is what gets marked and saved, while meetingId_ carries the marked key from
 * one listing to the next so the row can be selected again. MeetingsChooserScreens presents the
 * sign-in and details screens the controllers ask for, on top of the chooser. The object must be
 * owned by a shared_ptr before its view loads, because delegates and controllers are wired up
 * through self().
 */
#include "ui/meetings/ExternalMeetingsListViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/meetings/ExternalMeetingDetailsViewControllers.h"
#include "ui/meetings/TovrinAuthSettingsViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

// The controllers' screens, presented from the chooser (held weakly: the chooser owns the controllers,
// which own these).
class MeetingsChooserScreens : public PLNMeetingScreens, public CustomMeetingScreens {
public:
    explicit MeetingsChooserScreens(std::weak_ptr<ExternalMeetingsListViewController> chooser)
        : chooser_(std::move(chooser)) {}

    // If the chooser is already gone, no screen appears and neither callback runs. Otherwise
    // exactly what the user does on the screen decides which of the two is called.
    void presentSignIn(std::function<void(const std::shared_ptr<TovrinOAuth>&)> onToken,
                       std::function<void()> onCancel) override {
        auto chooser = chooser_.lock();
        if (!chooser)
            return;
        auto screen = std::make_shared<TovrinAuthSettingsViewController>(
            TovrinAuthSettingsViewController::applicationClientId());
        // Handed over before the screen is presented, so the list is complete when the screen
        // creates its web view, which picks the certificates up at that moment.
        for (const QByteArray& der : chooser->services_.trustedServiceCertificates)
            screen->trustServerCertificate(der);
        // Only drops the screen argument the controller has no use for. Closing the screen is left
        // to the screen itself, which does it after this block returns.
        screen->setAccessTokenBlock([onToken](TovrinAuthSettingsViewController&,
                                              const std::shared_ptr<TovrinOAuth>& reply) { onToken(reply); });
        screen->setAuthCancelledBlock(std::move(onCancel));
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::CurrentContext);
        present(*chooser, navigation);
    }

    // The unnamed flag is ignored here: this details screen gets the same four values and both
    // blocks whatever it says.
    void presentDetails(const PLNMeetingDetails& details, bool,
                        std::function<void(const PLNMeetingDetails&)> onSave,
                        std::function<void(const PLNMeetingDetails&)> onDelete) override {
        auto chooser = chooser_.lock();
        if (!chooser)
            return;
        auto screen = std::make_shared<PLNExternalMeetingDetailsViewController>();
        screen->setSubject(details.subject);
        screen->setMeetingId(details.meetingId);
        screen->setPassword(details.password);
        screen->setIsRecurring(details.isRecurring);
        // The screen stores the blocks set below, so a strong pointer inside them would make the
        // screen own itself and never be freed.
        std::weak_ptr<PLNExternalMeetingDetailsViewController> weak = screen;
        // Reads the fields when the block runs, not when the screen is built, so the callbacks
        // receive what the user has typed. The braces fill the struct by position: subject,
        // password, recurring, meeting id. A screen that no longer exists yields default details.
        const auto values = [weak] {
            auto shown = weak.lock();
            return shown ? PLNMeetingDetails{shown->subject(), shown->password(), shown->isRecurring(),
                                             shown->meetingId()}
                         : PLNMeetingDetails{};
        };
        screen->setSaveBlock([values, onSave] {
            if (onSave)
                onSave(values());
        });
        screen->setDeleteBlock([values, onDelete] {
            if (onDelete)
                onDelete(values());
        });
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        present(*chooser, navigation);
    }

    // Here allowDeletion also tells an existing conference from a new one, and so decides how the
    // screen is filled.
    void presentDetails(const CustomMeetingDetails& details, bool allowDeletion,
                        std::function<void(const CustomMeetingDetails&)> onSave,
                        std::function<void()> onDelete) override {
        auto chooser = chooser_.lock();
        if (!chooser)
            return;
        auto screen = std::make_shared<CustomExternalMeetingDetailsViewController>();
        // An existing conference brings both its subject and its details. A new one takes over
        // just the subject, and an empty subject is not set at all, so the screen keeps its own
        // initial state.
        if (allowDeletion)
            screen->setEditedConference(details.subject, details.details);
        else if (!details.subject.isEmpty())
            screen->setSubject(details.subject);
        screen->setAllowMeetingDeletion(allowDeletion);
        screen->setBecomeFirstResponderIndexPath(
            ui::IndexPath{CustomExternalMeetingDetailsViewController::Title, 0});
        std::weak_ptr<CustomExternalMeetingDetailsViewController> weak = screen;
        // The values are read at the moment of saving. Unlike the online meeting variant above,
        // nothing is reported when the screen is gone, so no empty conference can be saved that
        // way.
        screen->setSaveBlock([weak, onSave] {
            if (auto shown = weak.lock(); shown && onSave)
                onSave({shown->subject(), shown->details()});
        });
        // Deletion passes no values, so this block does not need the screen.
        screen->setDeleteBlock([onDelete] {
            if (onDelete)
                onDelete();
        });
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        present(*chooser, navigation);
    }

private:
    // On the next turn of the main loop: a controller may ask while the chooser itself is still
    // being presented (its list is loaded when its view loads).
    static void present(ExternalMeetingsListViewController& chooser,
                        const std::shared_ptr<AppNavigationController>& navigation) {
        // The queued block holds the navigation controller strongly, as nothing else owns it until
        // it is presented, but the chooser only weakly: a chooser closed in the meantime is not
        // kept alive and the screen is dropped.
        std::weak_ptr<ExternalMeetingsListViewController> weak = chooser.self();
        fnd::DispatchQueue::main()->async([weak, navigation] {
            auto shown = weak.lock();
            if (!shown)
                return;
            // Measured inside the block, just before presenting, so the size is the chooser's
            // current one rather than the one it had when the controller asked.
            if (!navigation->viewControllers().empty())
                navigation->viewControllers().front()->setPreferredContentSize(
                    shown->view()->bounds().size());
            shown->presentViewController(navigation, true);
        });
    }

    std::weak_ptr<ExternalMeetingsListViewController> chooser_;
};

// Makes no controllers and no views: both need self(), which does not work while the constructor
// is still running.
ExternalMeetingsListViewController::ExternalMeetingsListViewController(int externalMeetingType,
                                                                       Services services)
    : model_(externalMeetingType)
    , services_(std::move(services)) {}

ExternalMeetingsListViewController::~ExternalMeetingsListViewController() = default;

// Throws std::bad_weak_ptr when no shared_ptr owns the object yet. The base class hands out a
// pointer to itself, hence the cast back.
std::shared_ptr<ExternalMeetingsListViewController> ExternalMeetingsListViewController::self() {
    return std::static_pointer_cast<ExternalMeetingsListViewController>(shared_from_this());
}

// The key is read once, here, so the block has to be set before the first listing arrives for the
// event's conference to be marked. The block is kept because saving and adding call it again for
// the event's values at that time. Setting an empty block leaves the present key alone.
void ExternalMeetingsListViewController::setGetExternalMeetingSettingBlock(GetBlock block) {
    getBlock_ = std::move(block);
    if (getBlock_)
        meetingId_ = getBlock_().conference.conferenceKey;
}

ExternalMeetingController* ExternalMeetingsListViewController::externalMeetingController() {
    // One screens object serves whichever controller is made below; it is created here, on first
    // use, because it needs self().
    if (!screens_)
        screens_ = std::make_shared<MeetingsChooserScreens>(self());
    if (model_.conferenceType() == kConferenceTypeCustom) {
        if (!customMeetingController_)
            customMeetingController_ =
                CustomMeetingsController::create(services_.accountId, self(), screens_);
        return customMeetingController_.get();
    }
    if (model_.conferenceType() == kConferenceTypeOnlineMeeting) {
        if (!plnMeetingsController_)
            plnMeetingsController_ = PLNMeetingsController::create(services_.zulUserName, self(), screens_,
                                                                   services_.networkActivity);
        return plnMeetingsController_.get();
    }
    // A conference type other than the two above has no controller, which is why the callers in
    // this class test the pointer before using it.
    return nullptr;
}

// An injected check takes precedence over the device's own status. The result only chooses between
// alerts; it does not stop a request from being sent.
bool ExternalMeetingsListViewController::networkReachable() const {
    if (services_.networkReachable)
        return services_.networkReachable();
    return fnd::Reachability::forInternetConnection()->currentStatus() !=
           fnd::Reachability::Status::NotReachable;
}

// Creates the table on first use, so methods such as scaleDynamicType() may ask for it before the
// view has loaded.
ui::TableView* ExternalMeetingsListViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
        tableView_->setAllowsSelection(true);
        tableView_->setBackgroundColor(Qt::transparent);
        tableView_->setBackgroundView(nullptr);
        tableView_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->setCellLayoutMarginsFollowReadableWidth(false);
        // Stays hidden until showMeetingsLoadingView(false) reveals it, once a listing or an
        // operation has ended.
        tableView_->setHidden(true);
        tableView_->setAccessibilityIdentifier(u"ExternalMeetingsTable"_s);
        tableView_->setDataSource(self());
        tableView_->setDelegate(self());
    }
    return tableView_.get();
}

// Builds the header, the table and the bar buttons in that order, and only then starts the first
// listing.
void ExternalMeetingsListViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ColorUtils::conferenceMeetingsTableViewBackgroundColor());

    headerView_ = std::make_shared<ui::View>();
    headerView_->setBackgroundColor(Qt::white);
    headerView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // The font is scaled for the first display and the category is stored on the label along with
    // it; later text size changes go through the label's own scaleDynamicType().
    const auto makeLabel = [](const QString& text, const ui::Font& font, const char16_t* category,
                              const QColor& color) {
        auto label = std::make_shared<DynamicTypeLabel>();
        label->setText(text);
        label->setTypeCategory(QString::fromUtf16(category));
        label->setFont(FontDynamicType::scaledPointSizeForTypeCategory(font, QString::fromUtf16(category)));
        label->setTextColor(color);
        return label;
    };
    meetingTypeLabel_ = makeLabel(
        model_.isOnlineMeetings() ? fnd::localized(u"Parlane") : fnd::localized(u"Other Conference"),
        FontUtils::helveticaNeueLightHeadline(), DynamicTypeHeadline, ColorUtils::AppPrimaryActionColor());
    loadingMeetingLabel_ =
        makeLabel(fnd::localized(u"Loading meetings..."), FontUtils::helveticaNeueCaption1(),
                  DynamicTypeCaption1, ColorUtils::listTextH2Color());
    selectMeetingLabel_ = makeLabel(fnd::localized(u"Select a meeting"), FontUtils::helveticaNeueCaption1(),
                                    DynamicTypeCaption1, ColorUtils::listTextH2Color());
    // Shares its place with the loading label; showMeetingsLoadingView() shows one and hides the
    // other.
    selectMeetingLabel_->setHidden(true);
    loadingMeetingProgressIndicator_ = std::make_shared<IndeterminateProgressView>(1);
    for (const auto& subview : std::vector<std::shared_ptr<ui::View>>{
             meetingTypeLabel_, loadingMeetingProgressIndicator_, loadingMeetingLabel_, selectMeetingLabel_})
        headerView_->addSubview(subview);
    view()->addSubview(headerView_);
    // Called for its effect: it creates tableView_, which the next line uses directly and which
    // could otherwise still be null.
    tableView();
    view()->addSubview(tableView_);

    setTitle(fnd::localized(u"Conference"));
    auto cancel = BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &ExternalMeetingsListViewController::onCancelButtonPressed));
    cancel->setAccessibilityIdentifier(u"ConferenceCancel"_s);
    auto save = BarButtonItemUtils::saveBarButton(
        ui::weakAction(this, &ExternalMeetingsListViewController::onSaveButtonPressed));
    save->setAccessibilityIdentifier(u"ConferenceSave"_s);
    navigationItem().setLeftBarButtonItem(cancel);
    navigationItem().setRightBarButtonItem(save);
    // Has to come last, since it switches the header's labels and indicator that were made above.
    // If the controller asks for a sign-in during this call, the screen is put off to the next
    // turn of the main loop.
    loadMeetingList();
}

void ExternalMeetingsListViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // The header is made in viewDidLoad(), and the rest of this method relies on the labels,
    // indicator and table made there with it.
    if (!headerView_)
        return;
    const double width = view()->bounds().width();
    const double imageHeight = loadingMeetingProgressIndicator_->bounds().height();
    // The header has two rows: a is the height of the first (kind and indicator), b of the second
    // (loading or select text), each taken from its taller item. With heights 22 and 20 above and
    // 16 and 16 below, a is 22, b is 16 and the header is 22 + 16 + 10 = 48. The first row then
    // spans 5 to 27 and the second 27 to 43, which leaves 5 at the top and bottom.
    const double a = std::max(FontUtils::viewHeight(meetingTypeLabel_->font()), imageHeight);
    const double b = std::max(FontUtils::viewHeight(loadingMeetingLabel_->font()),
                              FontUtils::viewHeight(selectMeetingLabel_->font()));
    const double headerHeight = a + b + 10;
    headerView_->setFrame(QRectF(0, 0, width, headerHeight));
    tableView_->setFrame(QRectF(0, headerHeight, width, view()->bounds().height() - headerHeight));
    // The kind label is only as wide as its text, limited to the width without the 16 point
    // margins, because the indicator follows directly after it.
    const double typeWidth = meetingTypeLabel_->sizeThatFits(QSizeF(width - 32, a)).width();
    meetingTypeLabel_->setFrame(QRectF(16, 5, typeWidth, a));
    const QSizeF imageSize = loadingMeetingProgressIndicator_->bounds().size();
    // Sits 8 points after the label and is centred in the first row: with a = 22 and an indicator
    // 20 high, its top is (22 - 20) * 0.5 + 5 = 6.
    loadingMeetingProgressIndicator_->setFrame(QRectF(meetingTypeLabel_->frame().right() + 8,
                                                      (a - imageSize.height()) * 0.5 + 5, imageSize.width(),
                                                      imageSize.height()));
    // Both labels get the same frame, as only one of them is visible at a time.
    for (const auto& label : {loadingMeetingLabel_, selectMeetingLabel_})
        label->setFrame(QRectF(16, meetingTypeLabel_->frame().bottom(), width - 32, b));
    // The frames above are always computed left to right, so the conversion has to follow them. As
    // each layout pass sets them afresh, it starts from unconverted positions every time.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (ui::View* placed :
             std::initializer_list<ui::View*>{meetingTypeLabel_.get(), loadingMeetingProgressIndicator_.get(),
                                              loadingMeetingLabel_.get(), selectMeetingLabel_.get()}) {
            ViewRTLSupport::makeRTL(*placed);
            // The indicator goes through the same loop; the cast makes sure that only labels are
            // given a text alignment.
            if (auto* label = dynamic_cast<ui::Label*>(placed))
                label->setTextAlignment(ui::TextAlignment::Right);
        }
    }
}

// The labels are null until the view has loaded, hence the test. The reload configures the cells
// again at the new size, and the layout is requested because the header's height is computed from
// the label fonts.
void ExternalMeetingsListViewController::scaleDynamicType() {
    for (const auto& label : {meetingTypeLabel_, loadingMeetingLabel_, selectMeetingLabel_})
        if (label)
            label->scaleDynamicType();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
    view()->setNeedsLayout();
}

void ExternalMeetingsListViewController::showMeetingsLoadingView(bool loading) {
    // Recorded before the early return, so isShowingLoading() gives the right answer even while
    // there are no views to switch.
    showingLoading_ = loading;
    if (!headerView_)
        return;
    loadingMeetingProgressIndicator_->setHidden(!loading);
    loadingMeetingLabel_->setHidden(!loading);
    selectMeetingLabel_->setHidden(loading);
    tableView()->setHidden(loading);
    if (loading)
        loadingMeetingProgressIndicator_->startAnimating();
    else
        loadingMeetingProgressIndicator_->stopAnimating();
}

// Starts a fresh listing and allows one retry for it. The loading state is set before the
// controller is called, so an answer that arrives during the call is not covered up again
// afterwards.
void ExternalMeetingsListViewController::loadMeetingList() {
    showMeetingsLoadingView(true);
    meetingsReloaded_ = false;
    if (ExternalMeetingController* controller = externalMeetingController())
        controller->listMeetings();
}

// Lets the controller list again, but once per loadMeetingList(): the first call sets the flag and
// lists, a second returns at once, and the next full load clears the flag. The loading view is not
// touched, as the listing it stands for has not finished.
void ExternalMeetingsListViewController::retryMeetingList() {
    if (meetingsReloaded_)
        return;
    meetingsReloaded_ = true;
    if (ExternalMeetingController* controller = externalMeetingController())
        controller->listMeetings();
}

void ExternalMeetingsListViewController::listMeetingDone(
    const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries, int,
    const std::optional<fnd::Error>& error) {
    // An error only adds an alert. The method carries on below, so the loading state ends and the
    // model and table take whatever entries came with it.
    if (error) {
        if (networkReachable())
            AlertViewUtils::showAlertViewWithTitleMessage(
                fnd::localized(u"Sorry, Teku Mail Could Not Retrieve Your Meetings"), QString());
        else
            AlertViewUtils::showNetworkUnavailableAlert();
    }
    showMeetingsLoadingView(false);
    // Must precede the reload, since the table's row counts and texts come from the model.
    model_.setEntries(entries);
    tableView()->reloadData();
    // Restores the mark by key rather than by position, because a new listing may have moved the
    // entry. When the key is not listed nothing is selected here.
    if (const auto marked = model_.indexPathForKey(meetingId_))
        tableView()->selectRowAtIndexPath(marked, true, ui::TableViewScrollPosition::None);
    // The check marks are drawn from the table's selection, so they are brought up to date after
    // it has been restored.
    refreshCheckMarks();
}

// Common end of create, edit and delete. Success lists everything again instead of patching the
// rows, which turns the loading view back on; failure keeps the present list and shows the alert
// for the operation's number.
void ExternalMeetingsListViewController::operationDone(bool result, int operation) {
    showMeetingsLoadingView(false);
    if (result)
        loadMeetingList();
    else
        showExternalMeetingOperationFailedWithOperation(operation);
}

void ExternalMeetingsListViewController::createMeetingDoneWithResult(bool result) {
    operationDone(result, 1);
}

void ExternalMeetingsListViewController::editMeetingDoneWithError(bool result) {
    operationDone(result, 2);
}

void ExternalMeetingsListViewController::deleteMeetingDoneWithResult(bool result) {
    operationDone(result, 3);
}

void ExternalMeetingsListViewController::showExternalMeetingOperationFailedWithOperation(int operation) {
    // Indexed by the operation number: operationDone(false, 3), for example, leads to the delete
    // text. The strings are translated only when the alert is shown.
    static const char16_t* const titles[] = {u"Sorry, Teku Mail Could Not Retrieve Your Meetings",
                                             u"Sorry, Teku Mail Could Not Create Your Meeting",
                                             u"Sorry, Teku Mail Could Not Edit Your Meeting",
                                             u"Sorry, Teku Mail Could Not Delete Your Meeting"};
    // Keeps the index within the four titles; any other number shows nothing.
    if (operation < 0 || operation > 3)
        return;
    // When the network is down that is reported instead of the operation's own title, so the user
    // sees one alert and not two.
    if (!networkReachable()) {
        AlertViewUtils::showNetworkUnavailableAlert();
        return;
    }
    AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(titles[operation]), QString());
}

// Giving up the sign-in closes the whole chooser, just as its Cancel button does, and the event
// keeps its conference.
void ExternalMeetingsListViewController::externalMeetingAuthenticationCancelled() {
    onCancelButtonPressed();
}

// Ends a listing that may still be running, then closes. The set block is not called, so marks
// changed in the chooser do not reach the event.
void ExternalMeetingsListViewController::onCancelButtonPressed() {
    if (ExternalMeetingController* controller = externalMeetingController())
        controller->cancelListMeeting();
    // When the chooser is wrapped in a navigation controller, it is the wrapper that was presented
    // and has to be dismissed.
    if (ui::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void ExternalMeetingsListViewController::onSaveButtonPressed() {
    if (ExternalMeetingController* controller = externalMeetingController())
        controller->cancelListMeeting();
    // Without a set block, Save only closes the chooser.
    if (setBlock_) {
        // Decided from the row selected now together with the type of the conference the event
        // already has, which is empty when there is no get block. The model answers Set to store
        // its data or Clear to remove the conference; for any other answer the block is not called
        // and the event stays unchanged.
        const QString currentType = getBlock_ ? getBlock_().conference.conferenceType : QString();
        const auto result = model_.saveResult(tableView()->indexPathForSelectedRow(), currentType);
        if (result.action == ExternalMeetingsListModel::SaveAction::Set)
            setBlock_(result.data);
        else if (result.action == ExternalMeetingsListModel::SaveAction::Clear)
            setBlock_(std::nullopt);
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

qsizetype ExternalMeetingsListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 3;
}

// The model decides the count, placeholder rows included, so it has to agree with kindAt() and
// rowText() used for the cells.
qsizetype ExternalMeetingsListViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return model_.numberOfRows(section);
}

// Two kinds of cells are recycled under separate identifiers: a plain one for adding, and a check
// mark cell shared by entries and placeholders. A recycled cell still carries its last row's look,
// so everything that differs between rows is set again on each call.
std::shared_ptr<ui::TableViewCell>
ExternalMeetingsListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) {
    const auto kind = model_.kindAt(indexPath);
    const QString text = model_.rowText(indexPath);
    if (kind == ExternalMeetingsListModel::RowKind::AddNew) {
        const QString identifier = u"addMeeting"_s;
        auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->textLabel()->setText(text);
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
        cell->setAccessibilityIdentifier(QString::fromUtf16(kAddNewPLNMeetingCellIdentifier));
        return cell;
    }
    const QString identifier = u"meetingEntry"_s;
    // The result is null both when there is nothing to reuse and when the cell is of another
    // class; a new one is made in either case.
    auto cell =
        std::dynamic_pointer_cast<CheckMarkCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<CheckMarkCell>(identifier);
    // Stays empty for a placeholder, which therefore has no information action.
    std::function<void()> info;
    if (kind == ExternalMeetingsListModel::RowKind::Entry) {
        // The chooser is held weakly and the cell as a plain pointer, because the cell is given
        // this function and should not keep itself or the chooser alive. Passing the cell instead
        // of the index path lets accessoryTapped() find the row the cell shows when it is tapped.
        std::weak_ptr<ExternalMeetingsListViewController> weak = self();
        info = [weak, shown = cell.get()] {
            if (auto chooser = weak.lock())
                chooser->accessoryTapped(shown);
        };
    }
    cell->configureCellWithName(text, info);
    // The information button above the row's contents (a tap on it must reach it).
    if (const auto accessory = cell->accessoryView())
        cell->bringSubviewToFront(accessory.get());
    cell->textLabel()->setTextColor(kind == ExternalMeetingsListModel::RowKind::Entry
                                        ? ColorUtils::appPrimaryBlackColor()
                                        : ColorUtils::AppTitleColor());
    cell->setBackgroundColor(ColorUtils::AppBackgroundColor());
    // Placeholders do not react to touches; willSelectRowAtIndexPath() refuses them as well.
    cell->setUserInteractionEnabled(kind == ExternalMeetingsListModel::RowKind::Entry);
    cell->setSeparatorInset(ui::EdgeInsets{0, 16, 0, 16});
    cell->setAccessibilityIdentifier(text);
    // Needed in addition to refreshCheckMarks(), which reaches visible cells only: a row scrolled
    // into view later gets its mark here.
    const auto selected = tableView.indexPathForSelectedRow();
    cell->showSelected(selected && *selected == indexPath);
    return cell;
}

std::optional<double> ExternalMeetingsListViewController::heightForHeaderInSection(ui::TableView&,
                                                                                   qsizetype section) {
    // The section for adding has a gap even without a title, half a standard header high: 15 if
    // the standard is 30. Other sections without a title take no space.
    if (section == ExternalMeetingsListModel::AddNew)
        return TableSectionHeader::heightForStandardHeader() / 2;
    return model_.sectionTitle(section).isEmpty() ? 0.0 : TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> ExternalMeetingsListViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                     qsizetype section) {
    const QString title = model_.sectionTitle(section);
    // Goes with the heights above: the untitled section for adding gets an empty view to fill its
    // gap, other untitled sections get none.
    if (title.isEmpty())
        return section == ExternalMeetingsListModel::AddNew ? std::make_shared<ui::View>() : nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, title);
}

std::optional<ui::IndexPath>
ExternalMeetingsListViewController::willSelectRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    // Returning no path refuses the selection, so a placeholder can never become the marked row.
    if (model_.kindAt(indexPath) == ExternalMeetingsListModel::RowKind::Placeholder)
        return std::nullopt;
    // A tap on the marked entry unmarks it.
    if (model_.kindAt(indexPath) == ExternalMeetingsListModel::RowKind::Entry &&
        tableView.indexPathForSelectedRow() == indexPath) {
        // Deselects and then runs the deselection handler directly, so that meetingId_ is cleared
        // and the mark disappears. Returning no path afterwards keeps the same tap from selecting
        // the row again.
        tableView.deselectRowAtIndexPath(indexPath, true);
        didDeselectRowAtIndexPath(tableView, indexPath);
        return std::nullopt;
    }
    return indexPath;
}

void ExternalMeetingsListViewController::didSelectRowAtIndexPath(ui::TableView&,
                                                                 const ui::IndexPath& indexPath) {
    switch (model_.kindAt(indexPath)) {
    case ExternalMeetingsListModel::RowKind::Entry:
        // The dereference relies on kindAt() having just reported an entry at this path.
        meetingId_ = model_.entryAt(indexPath)->idKey();
        break;
    case ExternalMeetingsListModel::RowKind::AddNew:
        if (ExternalMeetingController* controller = externalMeetingController()) {
            // Asks for the event's facts now, so edits made since the chooser opened are passed
            // on; without a get block the new meeting starts from default values. The outcome
            // arrives in createMeetingDoneWithResult().
            const ConferenceEventInfo info = getBlock_ ? getBlock_() : ConferenceEventInfo{};
            controller->createMeeting(info.subject, info.start, info.end, info.allDay, info.recurs);
        }
        break;
    case ExternalMeetingsListModel::RowKind::Placeholder:
        break;
    }
    refreshCheckMarks();
}

void ExternalMeetingsListViewController::didDeselectRowAtIndexPath(ui::TableView&,
                                                                   const ui::IndexPath& indexPath) {
    // Only an entry has a key to forget. Leaving the row for adding does not touch meetingId_.
    if (model_.kindAt(indexPath) == ExternalMeetingsListModel::RowKind::Entry)
        meetingId_.clear();
    refreshCheckMarks();
}

void ExternalMeetingsListViewController::refreshCheckMarks() {
    const auto selected = tableView()->indexPathForSelectedRow();
    // The cast skips the row for adding, which has no check mark. Testing selected first matters:
    // with nothing selected, a cell the table cannot place would compare empty with empty and be
    // marked.
    for (ui::TableViewCell* shown : tableView()->visibleCells())
        if (auto* cell = dynamic_cast<CheckMarkCell*>(shown))
            cell->showSelected(selected && tableView()->indexPathForCell(cell) == selected);
}

void ExternalMeetingsListViewController::accessoryTapped(ui::TableViewCell* cell) {
    // The row is looked up at the time of the tap, as the cell may have been recycled since it was
    // configured. No path means the cell is no longer in the table, and the tap is ignored.
    const auto path = tableView()->indexPathForCell(cell);
    if (!path)
        return;
    // Opens the entry without selecting it, so looking at the details leaves the marked conference
    // as it was.
    if (const auto entry = model_.entryAt(*path))
        if (ExternalMeetingController* controller = externalMeetingController())
            controller->editMeeting(entry);
}
