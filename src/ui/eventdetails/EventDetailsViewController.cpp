/*
 * Runs the event details screen: it holds one calendar item and keeps the header rows, toolbar,
 * notes page and attachment list in step with it. An item comes in through holdItem, and
 * reloadEventDetailsView then fills the views from it or shows the empty state. Cells and buttons
 * are kept and refilled, so configureHeaderCells has to run before the table asks for its rows.
 * Work that ends later, such as sheet actions, notes cleaning and composing, holds the screen
 * weakly and checks its state again. A sent answer or a saved delete ends in
 * closeEventDetailsView.
 */
#include "ui/eventdetails/EventDetailsViewController.h"

#include "calendar/CalendarUtils.h"
#include "calendar/ICalendar.h"
#include "calendar/NativeCalendarAccount.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "messagebody/EventNotes.h"
#include "messagebody/MessageLoader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentPreviewScreens.h"
#include "ui/calendar/PersonalCalendarThemes.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/AttendeesViewController.h"
#include "ui/meetings/EventMeetingJoinButtons.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/JavaScriptEventHandler.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ViewUtils.h"
#include "ui/toolkit/WebViewUtils.h"
#include "util/LocaleUtils.h"

#include <QtCore/QUuid>
#include <cmath>

using namespace Qt::StringLiterals;
using EventDetailsRows::Row;
using EventDetailsRows::ToolbarItem;

namespace {

// The summary row's values of an item.
EventSummary summaryOfItem(const CalendarItem& item) {
    // Both the summary cell and its height calculation take their values from here, so the height
    // fits the text that is shown. The display name of the meeting location wins; a missing
    // location or an empty name falls back to the item's plain location string.
    const auto location = item.meetingLocation();
    EventSummary summary;
    summary.location =
        location && !location->displayName().isEmpty() ? location->displayName() : item.location();
    summary.start = item.startDateConsideringAllDayEvent();
    summary.end = item.endDateConsideringAllDayEvent();
    summary.isAllDay = item.isAllDayEventValue();
    summary.isPrivate = item.sensitivity().toInt() == 2;
    summary.subject = item.subject();
    return summary;
}

bool isPad() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

} // namespace

// Takes the item as a stored one, so holdItem looks it up in the main context. A null item is
// allowed and leaves the screen in its empty state.
EventDetailsViewController::EventDetailsViewController(const CalendarItemPtr& item, DeletedCallback deleted,
                                                       EventDetailsServices services)
    : services_(std::move(services))
    , deleted_(std::move(deleted)) {
    holdItem(item, false);
}

// The constructor gets no item here, because it would look a temporary one up in the main context.
// The second step holds the passed object itself, before the view is loaded.
std::shared_ptr<EventDetailsViewController>
EventDetailsViewController::createWithTemporaryCalendarItem(const CalendarItemPtr& item,
                                                            EventDetailsServices services) {
    auto screen =
        std::make_shared<EventDetailsViewController>(nullptr, DeletedCallback{}, std::move(services));
    screen->holdItem(item, true);
    return screen;
}

EventDetailsViewController::~EventDetailsViewController() = default;

// Everything that belongs to the earlier item is cleared first, so each early return below leaves
// a consistent empty state. The parameter is a reference and item_ is reset before it is read: a
// caller must not pass item_ itself, or the item would be null by then.
void EventDetailsViewController::holdItem(const CalendarItemPtr& item, bool temporary) {
    ++generation_;
    temporary_ = temporary;
    notesZoomScale_ = 1.0;
    item_.reset();
    attachments_.clear();
    accountId_.clear();
    folderId_.clear();
    if (!item)
        return;
    // The two ids are kept as strings, so the sync after a delete can use them without touching
    // the deleted item.
    if (const auto account = item->exchangeAccount())
        accountId_ = account->accountId();
    if (const auto folder = item->parentFolder())
        folderId_ = folder->folderId();
    // A temporary item is used as it is, together with its own context; there is no lookup that
    // could fail because it was not saved.
    if (temporary) {
        item_ = item;
        context_ = item->managedObjectContext();
        return;
    }
    // A stored item is fetched again by its object ID, so the screen works on the main context's
    // instance even when the caller's came from another context. Without a context item_ stays
    // null and the empty state shows.
    context_ = services_.mainContext ? services_.mainContext() : nullptr;
    if (!context_)
        return;
    fnd::Error error;
    auto stored =
        std::dynamic_pointer_cast<CalendarItem>(context_->existingObjectWithID(item->objectID(), &error));
    // A re-target to an item deleted meanwhile (or marked for delete) shows the empty state.
    if (stored && !stored->isDeleted() && !stored->isMarkedForDeleteValue())
        item_ = std::move(stored);
}

void EventDetailsViewController::reloadWithCalendarItem(const CalendarItemPtr& item, DeletedCallback deleted,
                                                        bool isTemporaryCalendarItem) {
    // The handler of an answer to the earlier item is dropped together with that item's callback.
    // Code that runs inside the handler must therefore not call this method directly.
    deleted_ = std::move(deleted);
    responseHandler_.reset();
    // Another event starts with its files folded; the same one shown again keeps what the user chose.
    const bool sameEvent = item && item_ && item->objectID() == item_->objectID();
    // The comparison above has to come before holdItem, which replaces item_. It goes by object
    // ID, so another instance of the same event still counts as the same one.
    if (attachmentTable_ && !sameEvent)
        attachmentTable_->setShowAttachments(false);
    holdItem(item, isTemporaryCalendarItem);
    // Before the view is loaded there is nothing to fill; viewDidLoad does the same reload once
    // the views exist.
    if (isViewLoaded())
        reloadEventDetailsView();
}

// ---- Lifecycle ----

void EventDetailsViewController::loadView() {
    // The web view is the screen's whole view. The header table and the attachment table ride on
    // it, so header, files and notes scroll as one page.
    notes_ = std::make_shared<ui::WebEngineView>();
    notes_->setBackgroundColor(Qt::white);
    notes_->setDelegate(weakAs<ui::WebViewDelegate>());
    setView(notes_);
}

// Builds the fixed views and ends with the first reload. The header, the empty label and the
// attachment table have to exist by then, because the reload fills them or hides them for whatever
// item was held before loading.
void EventDetailsViewController::viewDidLoad() {
    navigationItem().setTitle(fnd::localized(u"Event Details"_s));
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    header_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
    header_->setAccessibilityIdentifier(u"EventDetailsHeaderTableViewIdentifier"_s);
    // The table gets a frame as high as its rows, and the page around it does the scrolling.
    header_->setScrollEnabled(false);
    header_->setBackgroundColor(Qt::white);
    header_->setSeparatorColor(ColorUtils::embossedLineColor());
    header_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    header_->setDataSource(weakAs<ui::TableViewDataSource>());
    header_->setDelegate(weakAs<ui::TableViewDelegate>());
    notes_->addRider(header_, 0, ui::WebEngineView::RiderDrags::ScrollPage);
    emptyLabel_ = std::make_shared<ui::Label>();
    emptyLabel_->setText(fnd::localized(u"No Event Selected"_s));
    emptyLabel_->setFont(FontUtils::helveticaNeueBody());
    emptyLabel_->setTextColor(ColorUtils::detailedTextColorEventDetailsViewCell());
    emptyLabel_->setTextAlignment(ui::TextAlignment::Center);
    emptyLabel_->setAccessibilityIdentifier(u"EventDetailsEmptyState"_s);
    notes_->addSubview(emptyLabel_);
    addAttachmentTableViewController();
    reloadEventDetailsView();
}

void EventDetailsViewController::viewWillAppear(bool) {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // A device calendar event has no answers or actions, so its toolbar is hidden. The flag is set
    // both ways, which brings the bar back after such an event.
    navigation->setToolbarHidden(item_ && item_->nativeCalendarAccount() != nullptr, false);
    // The back button seen on this screen belongs to the navigation item of the screen below, so
    // that is where the caption is taken away as well.
    if (ui::ViewController* below = NavigationControllerUtils::nextToTopViewController(*navigation))
        below->navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
}

// Places the three parts of the page from the top down. With a width of 400, a header of 300 and
// attachments of 120, the attachment table is 368 wide and starts at 300, and the notes start at
// 300 + 120 + 8 = 428.
void EventDetailsViewController::viewWillLayoutSubviews() {
    if (!header_)
        return;
    const double width = view()->bounds().width();
    const double height = headerHeight();
    // The frame call sets the left edge and the size and keeps the current y; the vertical place
    // comes from setRiderPosition.
    header_->setFrame(QRectF(0, header_->frame().y(), width, height));
    notes_->setRiderPosition(*header_, 0);
    // The attachments right under the header, 16 points in on each side; the notes 8 points lower.
    double attachmentsHeight = 0;
    // Without an item the list takes no room, even though the table object stays alive.
    if (attachmentTable_ && item_) {
        attachmentsHeight = std::ceil(attachmentTable_->contentHeight());
        ui::View& table = *attachmentTable_->view();
        table.setFrame(QRectF(16, table.frame().y(), std::max(0.0, width - 32), attachmentsHeight));
        notes_->setRiderPosition(table, height);
    }
    notes_->setTopInset(height + attachmentsHeight + 8);
    emptyLabel_->setFrame(QRectF(16, 0, std::max(0.0, width - 32), view()->bounds().height()));
}

// Cells built for the old text size are thrown away and made again. The order matters:
// configureHeaderCells has to refill the pointers before reloadData, since cellForRowAtIndexPath
// hands them out as they are. Without an item it makes none, and the table then has no rows.
void EventDetailsViewController::scaleDynamicType() {
    if (!header_)
        return;
    // The text size is written into the head of the notes page, so the page has to be built again
    // to follow it.
    if (item_)
        setNotesText();
    header_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    summaryCell_.reset();
    organizerCell_.reset();
    attendeesCell_.reset();
    fastJoinCell_.reset();
    configureHeaderCells();
    header_->reloadData();
    view()->setNeedsLayout();
}

// The join work is cancelled before the display is told to close, because the screen may go away
// with that call.
void EventDetailsViewController::onClose() {
    if (meetingJoin_)
        meetingJoin_->cancel();
    if (const auto delegate = displayDelegate_.lock())
        delegate->closeEventDetails();
}

// ---- Configuration ----

void EventDetailsViewController::reloadEventDetailsView() {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", "reloadEventDetailsView");
    showEmptyState(!item_);
    // The empty state is set up in full rather than just covered: rows, toolbar and Edit button
    // go, the files are folded and hidden, and the notes page is blanked. Otherwise parts of the
    // earlier item would stay on screen.
    if (!item_) {
        rows_.clear();
        setToolbarItems({});
        navigationItem().setRightBarButtonItem(nullptr);
        header_->reloadData();
        if (attachmentTable_) {
            attachmentTable_->setShowAttachments(false);
            attachmentTable_->tableView()->reloadData();
            attachmentTable_->view()->setHidden(true);
        }
        // A pass still cleaning the earlier item's notes shows nothing.
        ++notesGeneration_;
        notes_->loadHTMLString(QString());
        return;
    }
    // This fills rows_ and the cells that the reload on the next line reads. The layout request
    // follows because the header height and the attachment height may both have changed.
    configureWithCurrentCalendarItem();
    header_->reloadData();
    if (attachmentTable_) {
        attachmentTable_->view()->setHidden(false);
        attachmentTable_->tableView()->reloadData();
    }
    view()->setNeedsLayout();
}

void EventDetailsViewController::showEmptyState(bool empty) {
    if (emptyLabel_)
        emptyLabel_->setHidden(!empty);
    if (header_)
        header_->setHidden(empty);
}

void EventDetailsViewController::configureWithCurrentCalendarItem() {
    // Set before the steps below, since the Edit button, the toolbar and the organiser row all
    // read it.
    selfOrganized_ = item_->isSelfOrganizedMeeting();
    // With this flag set, as on the preview of an event file, the screen offers neither Edit nor
    // toolbar. Both are cleared explicitly, because the screen may have shown another event
    // before.
    if (!item_->calendarItemDoesNotSupportResponseOptionsValue()) {
        configureNavigationItem();
        configureToolbar();
    } else {
        navigationItem().setRightBarButtonItem(nullptr);
        setToolbarItems({});
    }
    configureHeaderCells();
    // This has to follow configureHeaderCells, which makes meetingJoin_ and gives it the buttons.
    // In the other order the first item would get no join set-up.
    if (meetingJoin_)
        meetingJoin_->configureForItem(*item_);
    attachments_ = item_->nonInlineAttachments();
    setNotesText();
    // The braces fill ItemShape by position: Exchange account, device calendar account, attendees.
    // All three are bools, so a changed order would still compile. rows_ also decides the header
    // height, and so has to be set before the next layout.
    rows_ = EventDetailsRows::rowsForItem({item_->exchangeAccount() != nullptr,
                                           item_->nativeCalendarAccount() != nullptr,
                                           !item_->attendees().empty()});
}

// Edit appears only when an editor service exists and the event is stored, belongs to an Exchange
// account and was organised by the user. In the other cases the button is removed, since it may
// still be there from the item before.
void EventDetailsViewController::configureNavigationItem() {
    if (!services_.editEvent || !item_->exchangeAccount() || !selfOrganized_ || temporary_) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // The button is made once and kept. Its action looks at item_ when tapped, so it does not need
    // to be made again for another item.
    if (!editButton_) {
        editButton_ = ui::BarButtonItem::withSystemItem(
            ui::BarButtonSystemItem::Edit,
            ui::weakAction(this, [](EventDetailsViewController& self) { self.editCurrentCalendarItem(); }));
        editButton_->setAccessibilityIdentifier(u"kEditMeetingDetailsButtonIdentifier"_s);
    }
    // An own event without an itemId still shows the button, but disabled.
    editButton_->setEnabled(!item_->itemId().isEmpty());
    navigationItem().setRightBarButtonItem(editButton_);
}

void EventDetailsViewController::editCurrentCalendarItem() {
    if (!item_ || !services_.editEvent)
        return;
    // Unsaved changes of this screen's context go; the editor reads the stored item.
    context_->refreshObject(item_, false);
    // The refresh can reveal that the event was deleted meanwhile. The screen then closes instead
    // of opening an editor on nothing.
    if (ManagedObjectUtilities::isDeletedFromPersistentStore(item_)) {
        closeEventDetailsView();
        return;
    }
    if (!item_->isOccurrence()) {
        editCalendarItemWithObjectId(item_->objectID());
        return;
    }
    // One occurrence of a series: the occurrence alone, or the whole series.
    auto sheet = std::make_shared<CustomActionSheet>();
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Edit Event"_s), CustomActionSheetAction::StyleDefault,
        ui::weakAction(this, [](EventDetailsViewController& self) {
            if (self.item_)
                self.editCalendarItemWithObjectId(self.item_->objectID());
        })));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Edit series"_s), CustomActionSheetAction::StyleDefault,
        ui::weakAction(this, [](EventDetailsViewController& self) {
            // The sheet can stay open while the screen is given another item or none, so item_ is
            // read again at the tap.
            if (!self.item_)
                return;
            // The series is found by the uid that the occurrence shares with it, within the same
            // account. If none is found the tap is logged and nothing opens.
            const auto series = CalendarItem::findBaseOrNormalMeetingForUidAccount(
                self.item_->uid(), self.item_->exchangeAccount());
            if (!series) {
                TVN_LOG(TVNLOG_ERROR, u"Editing a series that does not exists in DB!!!");
                return;
            }
            self.editCalendarItemWithObjectId(series->objectID());
        })));
    showSheet(sheet, editButton_.get());
}

// The editor outlives this call, so its callback holds the screen weakly; if the screen is gone by
// the time of the save, nothing is done.
void EventDetailsViewController::editCalendarItemWithObjectId(const store::ManagedObjectID& objectId) {
    services_.editEvent(*this, objectId, [weak = weakAs<EventDetailsViewController>()] {
        if (const auto self = weak.lock())
            self->closeAfterEdit();
    });
}

void EventDetailsViewController::closeAfterEdit() {
    // Saved: back to the root of the navigation, and the display (a tablet's pane) closes the details.
    ui::NavigationController* navigation = navigationController();
    // Worked out before the pop, which shortens the stack. With a list and this screen on it the
    // size is 2 and the pop goes back to the list; alone on the stack the size is 1 and there is
    // nothing to pop. A null navigation gives false, which also protects the access to the front
    // controller further down.
    const bool pushed = navigation && navigation->viewControllers().size() > 1;
    if (pushed)
        navigation->popToRootViewControllerAnimated(true);
    if (const auto delegate = displayDelegate_.lock()) {
        delegate->closeEventDetails();
        return;
    }
    // Still shown (the root of its navigation, with no display to close it): the stored item again.
    if (!pushed || navigation->viewControllers().front().get() == this)
        reloadAfterEdit();
}

void EventDetailsViewController::reloadAfterEdit() {
    if (!item_)
        return;
    // The editor saved in its own context: the screen reads the item again from the store. A series
    // the save turned into a single event is gone from here: the screen closes.
    const auto edited = item_;
    context_->refreshObject(edited, false);
    // Both forms of deletion count: the row is gone from the store, or it is still there and
    // marked to be deleted.
    if (ManagedObjectUtilities::isDeletedFromPersistentStore(edited) || edited->isMarkedForDeleteValue()) {
        closeEventDetailsView();
        return;
    }
    // The local pointer is passed on purpose. holdItem resets item_ before it reads its parameter,
    // so passing item_ would end in the empty state.
    reloadWithCalendarItem(edited, deleted_, false);
}

// Makes the buttons on the first call, then puts together the list that toolbarForItem chooses for
// the item's role. The buttons are shared by all items the screen shows, so their enabled and
// selected states are set again on each pass that uses them.
void EventDetailsViewController::configureToolbar() {
    if (item_->nativeCalendarAccount()) {
        setToolbarItems({});
        return;
    }
    if (!acceptButton_) {
        // The numbers are answer statuses: 1 accept, 2 tentative, 3 decline. They are not the
        // response types of selectButtonForResponse, where 3 means accept and 4 decline;
        // responseTypeFromMeetingResponseStatus converts between the two.
        const auto answer = [this](qint64 status) {
            return ui::weakAction(this, [status](EventDetailsViewController& self, ui::BarButtonItem& item) {
                self.respond(status, &item);
            });
        };
        acceptButton_ = BarButtonItemUtils::acceptButton(answer(1));
        tentativeButton_ = BarButtonItemUtils::tentativeButton(answer(2));
        declineButton_ = BarButtonItemUtils::declineButton(answer(3));
        deleteButton_ = BarButtonItemUtils::trashButton(
            ui::weakAction(this, [](EventDetailsViewController& self, ui::BarButtonItem& item) {
                self.confirmAndProcessDelete(&item);
            }));
        operationsButton_ = BarButtonItemUtils::replyButton(
            ui::weakAction(this, [](EventDetailsViewController& self, ui::BarButtonItem& item) {
                self.onMeetingReplyForwardButtonPressed(&item);
            }));
        acceptButton_->setAccessibilityIdentifier(u"EventDetailsAcceptButton"_s);
        tentativeButton_->setAccessibilityIdentifier(u"EventDetailsTentativeButton"_s);
        declineButton_->setAccessibilityIdentifier(u"EventDetailsDeclineButton"_s);
        deleteButton_->setAccessibilityIdentifier(u"EventDetailsDeleteButton"_s);
        operationsButton_->setAccessibilityIdentifier(u"EventDetailsOperationsButton"_s);
        for (const auto& item : {acceptButton_, tentativeButton_, declineButton_, deleteButton_})
            BarButtonItemUtils::alignLeading(*item);
        BarButtonItemUtils::alignTrailing(*operationsButton_);
    }
    const bool hasItemId = !item_->itemId().isEmpty();
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    // The shape is filled by position: self-organised, is a meeting, cancelled. A missing meeting
    // status counts as 0 and so as a plain appointment.
    for (const ToolbarItem kind : EventDetailsRows::toolbarForItem(
             {selfOrganized_, item_->meetingStatus().value_or(0) != 0, item_->isCancelledMeeting()})) {
        switch (kind) {
        case ToolbarItem::Accept:
            items.push_back(acceptButton_);
            break;
        case ToolbarItem::Tentative:
            items.push_back(tentativeButton_);
            break;
        case ToolbarItem::Decline:
            items.push_back(declineButton_);
            break;
        case ToolbarItem::Delete:
            // An own event needs an itemId before it can be deleted. On a cancelled meeting of
            // somebody else the button is enabled either way.
            deleteButton_->setEnabled(!selfOrganized_ || hasItemId);
            items.push_back(deleteButton_);
            break;
        case ToolbarItem::Operations:
            operationsButton_->setEnabled(!selfOrganized_ || hasItemId);
            items.push_back(operationsButton_);
            break;
        case ToolbarItem::FlexibleSpace:
            // Each gap gets a space item of its own, as one list can hold several of them.
            items.push_back(ui::BarButtonItem::flexibleSpace());
            break;
        }
    }
    setToolbarItems(items);
    // Comes after the buttons exist. An item without a response type counts as 0, which leaves all
    // three answers unselected.
    selectButtonForResponse(item_->responseType().value_or(0));
}

void EventDetailsViewController::selectButtonForResponse(qint64 responseType) {
    // The buttons are missing until a toolbar has been configured, for instance when the first
    // item is a device calendar event.
    if (!acceptButton_)
        return;
    // An empty optional equals none of the three values, so an unknown response type clears the
    // selection on every button. Setting all three each time also removes the mark of the previous
    // answer.
    const auto chosen = EventDetailsRows::selectedAnswerForResponseType(responseType);
    BarButtonItemUtils::selected(*acceptButton_, chosen == ToolbarItem::Accept);
    BarButtonItemUtils::selected(*tentativeButton_, chosen == ToolbarItem::Tentative);
    BarButtonItemUtils::selected(*declineButton_, chosen == ToolbarItem::Decline);
}

// Makes whichever cells are missing and fills them from the item. It runs for each new item and
// again after a change of text size, when some cells have been dropped. The values are written on
// every call, since a kept cell still shows the item before.
void EventDetailsViewController::configureHeaderCells() {
    if (!item_)
        return;
    if (!summaryCell_)
        summaryCell_ = std::make_shared<EventDetailsViewHeaderCell>(
            weakAs<TextCheckingActionHandlerProtocol>(), weakAs<CustomActionSheetMessageComposeProtocol>());
    summaryCell_->setHeaderView(summaryOfItem(*item_));

    if (!organizerCell_)
        organizerCell_ = makeCaptionCell(u"From:"_s, u"EventDetailsOrganizerCell"_s);
    const auto organizer = item_->organizer();
    organizerCell_->detailTextLabel()->setText(fnd::isolatedOutsideText(
        EventDetailsRows::organizerDisplayName(selfOrganized_,
                                               organizer ? organizer->displayName() : QString(),
                                               organizer ? organizer->emailAddress() : QString())));

    if (!attendeesCell_)
        attendeesCell_ = makeCaptionCell(u"Invitees:"_s, u"EventDetailsAttendeesCellIdentifier"_s);
    attendeesCell_->detailTextLabel()->setText(
        EventDetailsRows::inviteesText(item_->attendeeCountwithManagedContext(context_)));

    // The buttons are kept apart from the cell that shows them. After a change of text size a new
    // cell is made around the same three buttons, so the join object stays attached to the ones on
    // screen.
    if (!joinMeetingButton_) {
        const auto stacked = [](ButtonUtils::IconButtonKind kind, ButtonUtils::Action action) {
            auto button = std::make_shared<StackedButton>();
            ButtonUtils::configureIconButton(*button, kind, std::move(action));
            return button;
        };
        // Join and dial-in start without an action and disabled; the join object receives both
        // buttons below. Running late has its own action from the start.
        joinMeetingButton_ = stacked(ButtonUtils::IconButtonKind::Meeting, {});
        joinMeetingButton_->setAccessibilityIdentifier(u"kJoinMeetingButtonIdentifier"_s);
        dialInButton_ = stacked(ButtonUtils::IconButtonKind::Call, {});
        dialInButton_->setAccessibilityIdentifier(u"kCallButtonIdentifier"_s);
        runningLateButton_ =
            stacked(ButtonUtils::IconButtonKind::Late,
                    ui::weakAction(this, &EventDetailsViewController::onRunningLateForMeetingButtonPressed));
        runningLateButton_->setAccessibilityIdentifier(u"kRunningLateButtonIdentifier"_s);
        for (ui::Button* button : {joinMeetingButton_.get(), dialInButton_.get(), runningLateButton_.get()})
            EventDetailsViewFastJoinCell::styleFastButton(*button);
        joinMeetingButton_->setEnabled(false);
        dialInButton_->setEnabled(false);
    }
    // The factory may be absent or return null. In the second case it is asked again on the next
    // pass, and until then the two buttons stay disabled.
    if (!meetingJoin_ && services_.meetingJoin) {
        meetingJoin_ = services_.meetingJoin(*this);
        if (meetingJoin_)
            meetingJoin_->attachButtons(joinMeetingButton_, dialInButton_);
    }
    // A new cell takes the existing buttons into its row, so they have to be made before this
    // point.
    if (!fastJoinCell_) {
        fastJoinCell_ = std::make_shared<EventDetailsViewFastJoinCell>(joinMeetingButton_, dialInButton_,
                                                                       runningLateButton_);
        fastJoinCell_->setSeparatorInset(ui::EdgeInsets{0, 15, 0, 15});
    }

    if (!nativeCalendarCell_)
        nativeCalendarCell_ = std::make_shared<EventDetailsViewNativeCalendarAccountCell>();
    // The row names the calendar's source when there is one, else the calendar account itself.
    // Without a theme the dot keeps the colour it had. For other items the cell is made but left
    // unfilled.
    if (const auto native = item_->nativeCalendarAccount()) {
        const auto source = native->source();
        nativeCalendarCell_->detailTextLabel()->setText(source ? source->title() : native->title());
        if (const auto theme = services_.themes ? services_.themes->currentTheme() : nullptr)
            nativeCalendarCell_->setCalendarAccountDotColor(theme->barColor());
    }
}

QString EventDetailsViewController::notesHtml(const QString& body, bool isHtml) {
    return messagebody::EventNotes::notesHtml(body, isHtml);
}

// Starts an asynchronous pass that cleans the notes and then shows them. An item without notes
// goes the same way with an empty text, so the page of the item before is replaced as well.
void EventDetailsViewController::setNotesText() {
    const auto notes = item_->meetingNotes();
    const QString html = notes ? notesHtml(notes->body(), notes->bodyTypeValue() == BodyTypeHtml) : QString();
    // The notes go through the mail body's cleaner first, with its bounds; the page comes when
    // the pass ends (a pass for an earlier item shows nothing).
    if (!notesLoader_)
        notesLoader_ = std::make_unique<messagebody::MessageLoader>(
            messagebody::MessageLoader::MessageLoaderOptionRemoveContentEditable);
    // Each pass gets a new number, and a result counts only while its number is still the latest.
    // If pass 4 belongs to the earlier event and pass 5 to the present one, a late result of pass
    // 4 finds 5 here and is dropped. The empty state raises the number too.
    const quint64 generation = ++notesGeneration_;
    std::weak_ptr<EventDetailsViewController> weakSelf =
        std::static_pointer_cast<EventDetailsViewController>(shared_from_this());
    // The callbacks may run after the screen is gone, so both take the weak pointer and lock it
    // before they compare the pass number.
    notesLoader_->startBodyLoadWithHtml(
        html, 0,
        [weakSelf, generation](const QString& innerHtml,
                               const std::optional<messagebody::MessageLoader::DocumentAttributes>&) {
            auto self = weakSelf.lock();
            if (self && self->notesGeneration_ == generation)
                self->showNotesPage(innerHtml);
        },
        [weakSelf, generation](const fnd::Error& error) {
            auto self = weakSelf.lock();
            if (!self || self->notesGeneration_ != generation)
                return;
            // Notes the cleaner cannot read are shown as their text, never as they came.
            TVN_LOG(TVNLOG_WARNING,
                    u"The event's notes could not be cleaned; showing their text: domain=%@, code=%ld",
                    error.domain(), static_cast<long>(error.code()));
            self->showNotesPage(
                u"<div dir=\"auto\">"_s +
                error.userInfo().value(messagebody::kMessageLoaderFallbackHtmlKey).toString() + u"</div>"_s);
        });
}

// Puts the cleaned notes into a page with the application's style and loads it. The item is
// checked again, because the pass ended later than it was started.
void EventDetailsViewController::showNotesPage(const QString& html) {
    if (!item_ || !notes_)
        return;
    // At a text size of 120 the head reads html{font-size:120%;}. Both values go through a single
    // arg call, which fills the markers in one pass, so a percent sign inside the page style is
    // not taken for a marker.
    ui::OutsideContent content;
    content.html = html;
    content.messageKey = item_->objectID().uriRepresentation();
    // The application's page style and the text size of the user's setting, under the note's own.
    content.head = u"<style>%1html{font-size:%2%;}body{margin:0 16px;word-wrap:break-word;}</style>"_s.arg(
        WebViewUtils::applicationPageStyle(), QString::number(WebViewUtils::currentTextSizeAdjust()));
    notes_->loadOutsideContent(std::move(content));
}

// Adds up the same heights the table is given, so the frame holds all rows without scrolling. A
// summary of 120.4, meeting buttons of 70 and an organiser row of 44 make 234.4, rounded up to 235
// so that the last row is not cut.
double EventDetailsViewController::headerHeight() {
    if (!header_ || !item_)
        return 0;
    double height = 0;
    for (qsizetype row = 0; row < qsizetype(rows_.size()); ++row)
        height += heightForRowAtIndexPath(*header_, {0, row}).value_or(header_->rowHeight());
    return std::ceil(height);
}

// ---- Header table ----

qsizetype EventDetailsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return item_ ? qsizetype(rows_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
EventDetailsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The table needs a cell in every case, so an index outside rows_ gets a blank one rather than
    // null.
    if (indexPath.row < 0 || indexPath.row >= qsizetype(rows_.size()))
        return std::make_shared<ui::TableViewCell>();
    // The kept cells are returned without being filled here. configureHeaderCells has to have run
    // since they were last dropped, or the pointer handed out would be null.
    switch (rows_[indexPath.row]) {
    case Row::Summary:
        return summaryCell_;
    case Row::Organizer:
        return organizerCell_;
    case Row::Attendees:
        return attendeesCell_;
    case Row::NativeCalendarAccount:
        return nativeCalendarCell_;
    case Row::FastJoin:
        return fastJoinCell_;
    }
    return std::make_shared<ui::TableViewCell>();
}

std::optional<double> EventDetailsViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= qsizetype(rows_.size()) || !item_)
        return tableView.rowHeight();
    switch (rows_[indexPath.row]) {
    case Row::Summary:
        // Measured from the item's values and the present width rather than from the cell, so it
        // works before the cell has been laid out.
        return EventDetailsViewHeaderCell::heightForCell(summaryOfItem(*item_), view()->bounds().width());
    case Row::FastJoin:
        return 70.0;
    case Row::Attendees:
        // An item that is neither Exchange nor device calendar lists this row whatever its
        // attendees are. With a count of 0 the height of 0 makes the row disappear.
        return item_->attendeeCountwithManagedContext(context_) == 0 ? 0.0 : tableView.rowHeight();
    default:
        return tableView.rowHeight();
    }
}

void EventDetailsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                         const ui::IndexPath& indexPath) {
    // Deselected first, so the row is not still highlighted when the user comes back from the
    // pushed screen.
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row < 0 || indexPath.row >= qsizetype(rows_.size()))
        return;
    if (rows_[indexPath.row] == Row::Organizer)
        showOrganizerDetails();
    else if (rows_[indexPath.row] == Row::Attendees)
        showAttendeesDetails();
}

// Opens a new contact screen with the organiser filled in. Without a navigation, an organiser or
// the contact service the tap does nothing.
void EventDetailsViewController::showOrganizerDetails() {
    ui::NavigationController* navigation = navigationController();
    const auto organizer = item_ ? item_->organizer() : nullptr;
    if (!navigation || !organizer || !services_.contactScreen)
        return;
    auto contact = services_.contactScreen();
    // Save and Cancel share this pop. It looks up the navigation when it runs, as the screen may
    // have been moved or taken out by then.
    const auto pop = ui::weakAction(this, [](EventDetailsViewController& self) {
        if (ui::NavigationController* nav = self.navigationController())
            nav->popViewControllerAnimated(true);
    });
    contact->saveButton().addSecondaryTarget(weak_from_this(), u"popContactViewController"_s, pop);
    contact->cancelButton().addSecondaryTarget(weak_from_this(), u"popContactViewController"_s, pop);
    contact->setContactWithDisplayName(organizer->displayName(), organizer->emailAddress(), accountId_);
    contact->setPreferredContentSize(preferredContentSize());
    navigation->pushViewController(contact, true);
}

void EventDetailsViewController::showAttendeesDetails() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !item_)
        return;
    // The list gets the item object itself, not its ID, so it also works for a temporary item that
    // cannot be looked up in the store.
    auto attendees = std::make_shared<AttendeesViewController>(
        item_, services_.contactScreen,
        services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString());
    attendees->navigationItem().setTitle(fnd::localized(u"Attendees"_s));
    attendees->navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    attendees->setPreferredContentSize(preferredContentSize());
    navigation->pushViewController(attendees, true);
}

// ---- Notes links ----

bool EventDetailsViewController::shouldStartLoadWithRequest(ui::WebView&, const fnd::Url& url,
                                                            ui::WebViewNavigationType type) {
    // Loads that no tap started go ahead only under the scheme of the outside document; with
    // another scheme they are refused.
    if (type != ui::WebViewNavigationType::LinkClicked)
        return url.scheme().value_or(QString()).toLower() == ui::RequestInterceptors::outsideDocumentScheme();
    // A tapped link is never followed inside the notes: each path from here returns false, so the
    // event's page stays. The treatment decides whether the link is ignored, offered in a sheet
    // that shows its full address, or handed to the request handler.
    const auto treatment = DetectedTextActions::treatmentForUrl(url);
    if (treatment == DetectedTextActions::Treatment::Never)
        return false;
    if (treatment == DetectedTextActions::Treatment::AskFirst) {
        showSheet(DetectedTextActions::actionSheetForContentLink(
                      url, url.absoluteString(), sharedAs<CustomActionSheetMessageComposeProtocol>()),
                  nullptr);
        return false;
    }
    const int action = WebViewRequestHandler::loadRequestActionForRequest(url, type);
    ViewControllerURLErrors::showOptionalFailureMessageForURL(
        *this, url, action, ViewControllerURLErrors::kNavigationTypeLinkClicked);
    return false;
}

void EventDetailsViewController::textCheckingActionHandlerShowActionSheetForAddressActions(
    TextCheckingActionHandler&, const std::shared_ptr<CustomActionSheet>& sheet) {
    if (!sheet)
        return;
    // The member keeps the sheet alive after this call returns; the next sheet takes its place.
    sheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    // These sheets come from the location in the summary row and have no bar button, so a tablet
    // popover points at the summary cell instead.
    if (isPad() && navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation) &&
        summaryCell_) {
        sheet->showFromCenterOfView(*summaryCell_, 12, true);
        return;
    }
    sheet->showInView(navigation ? *navigation->view() : *view());
}

void EventDetailsViewController::presentMFMessageComposeViewControllerForRecipient(const QString& recipient) {
    ui::MessageComposer::composeMessageToRecipient(recipient);
}

// ---- Sheets and closing ----

void EventDetailsViewController::showSheet(const std::shared_ptr<CustomActionSheet>& sheet,
                                           ui::BarButtonItem* sender) {
    if (!sheet)
        return;
    sheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    // A popover needs a bar button to point at. A null sender, as for a link in the notes,
    // therefore gets the plain form even on a tablet.
    if (sender && isPad() && navigation &&
        NavigationControllerActionSheets::actionSheetsInPopover(*navigation)) {
        sheet->showFromBarButtonItem(*sender, true);
        return;
    }
    sheet->showInView(navigation ? *navigation->view() : *view());
}

// Leaves the screen in the way that fits its place. On top of a stack of two or more it is popped.
// If it is alone, or another screen lies above it, it drops its item and shows the empty state,
// and then tells the display. Since that path clears item_, the ids and the answer handler,
// callers should treat this as their last step.
void EventDetailsViewController::closeEventDetailsView() {
    if (ui::NavigationController* navigation = navigationController();
        navigation && navigation->viewControllers().size() > 1 && navigation->topViewController() == this) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    // In a pane of its own (the tablet's calendar): nothing to pop; the pane shows the empty state.
    reloadWithCalendarItem(nullptr, {}, false);
    if (const auto delegate = displayDelegate_.lock())
        delegate->closeEventDetails();
}

// ---- Answers ----

void EventDetailsViewController::respond(qint64 status, ui::BarButtonItem* sender) {
    if (!item_)
        return;
    // The handler goes on working after the tap, so a member holds it. A second answer replaces
    // it, and a reload drops it.
    responseHandler_ = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item_, !temporary_, weakAs<CalendarResponseOptionHandlerDelegate>(), deleted_, item_->instanceId(),
        services_.responses);
    // The button's custom view is passed as the place the answer came from; without a sender it is
    // null.
    responseHandler_->processMeetingResponseFromView(sender ? sender->customView().get() : nullptr, status);
}

// Marks the chosen answer before it has been sent, so the toolbar reacts at once. The status is
// converted first: a decline arrives as status 3, and 3 as a response type would mark Accept.
void EventDetailsViewController::willSendMeetingResponseWithStatus(qint64 status) {
    selectButtonForResponse(CalendarUtils::responseTypeFromMeetingResponseStatus(status));
}

// Closing can reach reloadWithCalendarItem, which drops responseHandler_. Done directly from here
// it could destroy the handler in the middle of its own call.
void EventDetailsViewController::didSendMeetingResponseWithStatus(qint64) {
    // The handler runs on after telling; the screen closes on the next turn.
    fnd::DispatchQueue::main()->async(
        ui::weakAction(this, &EventDetailsViewController::closeEventDetailsView));
}

void EventDetailsViewController::onRunningLateForMeetingButtonPressed() {
    if (!item_ || !services_.composeMessage)
        return;
    // If the item yields no message, nothing is opened.
    if (const auto message = item_->createRunningLateMessage())
        services_.composeMessage(*this, message, {});
}

// ---- Reply and forward ----

void EventDetailsViewController::onMeetingReplyForwardButtonPressed(ui::BarButtonItem* sender) {
    if (!item_)
        return;
    auto sheet = std::make_shared<CustomActionSheet>();
    // Takes the member function that makes the message, not the message. It is thus created at the
    // tap, from the item held at that moment, and a dismissed sheet leaves no message behind.
    const auto compose = [this](std::shared_ptr<MessageItem> (CalendarItem::*make)()) {
        return ui::weakAction(this, [make](EventDetailsViewController& self) {
            if (!self.item_ || !self.services_.composeMessage)
                return;
            if (const auto message = ((*self.item_).*make)())
                self.services_.composeMessage(self, message, {});
        });
    };
    if (!selfOrganized_)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Reply"_s), CustomActionSheetAction::StyleDefault,
            compose(&CalendarItem::createReplyToOrganizerMessage)));
    // For an own meeting one attendee is enough. For somebody else's the user is not counted: if
    // the user is the sole invitee the count is 0 and Reply All is left out, as it would reach
    // nobody but the organiser.
    const bool replyAll =
        selfOrganized_ ? !item_->attendees().empty() : item_->attendeeCountNotIncludingOwnAccount() > 0;
    if (replyAll)
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Reply All"_s), CustomActionSheetAction::StyleDefault,
            compose(selfOrganized_ ? &CalendarItem::createReplyToAttendeesMessage
                                   : &CalendarItem::createReplyToOrganizerAndAttendeesMessage)));
    // Forward needs an itemId and is not offered for a cancelled meeting.
    if (!item_->itemId().isEmpty() && !item_->isCancelledMeeting()) {
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Forward"_s), CustomActionSheetAction::StyleDefault,
            ui::weakAction(this, [sender = std::weak_ptr<ui::BarButtonItem>(operationsButton_)](
                                     EventDetailsViewController& self) {
                if (!self.item_ || !self.services_.composeForward)
                    return;
                if (!self.item_->isOccurrence()) {
                    // The last argument picks what is forwarded: an instance date means that one
                    // occurrence, no value means the whole item. A single event takes this path
                    // without a question.
                    self.services_.composeForward(self, self.item_, std::nullopt);
                    return;
                }
                auto choose = CustomActionSheet::alertControllerWithTitle(
                    fnd::localized(u"Do you want to forward this occurrence or the entire series?"_s),
                    QString());
                choose->addAction(CustomActionSheetAction::actionWithTitle(
                    fnd::localized(u"Just this occurence"_s), CustomActionSheetAction::StyleDefault,
                    ui::weakAction(&self, [](EventDetailsViewController& s) {
                        if (s.item_)
                            s.services_.composeForward(s, s.item_, s.item_->instanceIdAsDate());
                    })));
                choose->addAction(CustomActionSheetAction::actionWithTitle(
                    fnd::localized(u"Whole series"_s), CustomActionSheetAction::StyleDefault,
                    ui::weakAction(&self, [](EventDetailsViewController& s) {
                        if (s.item_)
                            s.services_.composeForward(s, s.item_, std::nullopt);
                    })));
                // The second sheet opens from the same toolbar button, which the action holds
                // weakly; if the button is gone the sheet shows without a popover.
                self.showSheet(choose, sender.lock().get());
            })));
    }
    showSheet(sheet, sender);
}

// ---- Delete ----

bool EventDetailsViewController::treatAsAppointmentForDelete(CalendarItem& item) const {
    // For these two kinds the delete skips the choice of adding a comment to a cancellation.
    return item.isAppointment() || item.isCancelledMeeting();
}

void EventDetailsViewController::confirmAndProcessDelete(ui::BarButtonItem* sender) {
    // Deleting is limited to own events and cancelled meetings; for another invitation the call
    // does nothing.
    if (!item_ || !(selfOrganized_ || item_->isCancelledMeeting()))
        return;
    // Asked before the appointment test, so a recurring appointment also offers the choice between
    // this event and the series.
    if (item_->isOccurrence()) {
        handleDeletionOfOccurrence(sender);
        return;
    }
    if (treatAsAppointmentForDelete(*item_)) {
        ui::NavigationController* navigation = navigationController();
        // A single appointment gets one confirmation, and the delete follows directly from it. The
        // sender is passed only when sheets open in a popover.
        sheet_ = CustomActionSheet::showDeleteActionSheetFromButton(
            QString(),
            navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation) ? sender
                                                                                               : nullptr,
            navigation ? *navigation->view() : *view(), fnd::localized(u"Delete Event"_s),
            ui::weakAction(this, [](EventDetailsViewController& self) {
                self.deleteCommitAndUpdateUIForCalendarItem(self.item_);
            }));
        return;
    }
    // What remains is an own meeting that is not cancelled, where the next sheet is both the
    // confirmation and the choice of a comment.
    handleDeletionOfEvent(item_, sender);
}

void EventDetailsViewController::handleDeletionOfOccurrence(ui::BarButtonItem* sender) {
    auto sheet = std::make_shared<CustomActionSheet>();
    // A raw sender pointer cannot be held weakly, so the weak pointer is taken from deleteButton_,
    // the button this path starts from. The sender itself only tells whether there is a button to
    // point at.
    std::weak_ptr<ui::BarButtonItem> weakSender =
        sender ? std::static_pointer_cast<ui::BarButtonItem>(deleteButton_) : nullptr;
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Delete Event"_s), CustomActionSheetAction::StyleDestructive,
        ui::weakAction(this, [weakSender](EventDetailsViewController& self) {
            self.handleDeletionOfEvent(self.item_, weakSender.lock().get());
        })));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Delete Series"_s), CustomActionSheetAction::StyleDestructive,
        ui::weakAction(this, [weakSender](EventDetailsViewController& self) {
            if (!self.item_)
                return;
            // The lookup waits for the tap, so it uses the item held at that time and the store as
            // it is then.
            const auto series = CalendarItem::findBaseOrNormalMeetingForUidAccount(
                self.item_->uid(), self.item_->exchangeAccount());
            if (!series) {
                // Nothing to delete: say so rather than closing as if the series were gone.
                TVN_LOG(TVNLOG_ERROR, u"Deleting a series that does not exist in the store");
                ViewControllerAlertController::presentAlertFromViewController(
                    self, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                              fnd::localized(u"Cannot Delete Event"_s),
                              fnd::localized(u"The series of this event could not be found."_s)));
                return;
            }
            // From here the series is treated like a single event: a series of appointments is
            // deleted at once, a series of meetings asks about the comment first.
            self.handleDeletionOfEvent(series, weakSender.lock().get());
        })));
    showSheet(sheet, sender);
}

void EventDetailsViewController::handleDeletionOfEvent(const CalendarItemPtr& item,
                                                       ui::BarButtonItem* sender) {
    if (!item)
        return;
    // No further question here: an appointment gets this far from the occurrence sheet, where the
    // user has already chosen a delete.
    if (treatAsAppointmentForDelete(*item)) {
        deleteCommitAndUpdateUIForCalendarItem(item);
        return;
    }
    auto sheet = std::make_shared<CustomActionSheet>();
    // The open sheet does not keep the item alive. If it is gone at the tap, the lock gives null
    // and the delete returns without doing anything.
    std::weak_ptr<CalendarItem> weakItem = item;
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Delete"_s), CustomActionSheetAction::StyleDestructive,
        ui::weakAction(this, [weakItem](EventDetailsViewController& self) {
            self.deleteCommitAndUpdateUIForCalendarItem(weakItem.lock());
        })));
    const QString word = fnd::localized(u"Delete"_s);
    const QString comment = fnd::localized(u"& Comment"_s);
    // Chinese joins the two parts directly; other languages get a space between them, as in
    // "Delete & Comment".
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        LocaleUtils::isChinese() ? QString(word + comment) : QString(word + u' ' + comment),
        CustomActionSheetAction::StyleDestructive,
        ui::weakAction(this, [weakItem](EventDetailsViewController& self) {
            const auto target = weakItem.lock();
            if (!target)
                return;
            const auto message = target->createCancelMessageItem();
            // With no message, no recipients or no compose service there is nobody or no way to
            // write to, so the event is deleted without a comment.
            if (!message || message->uniqueRecipients().empty() || !self.services_.composeMessage) {
                self.deleteCommitAndUpdateUIForCalendarItem(target);
                return;
            }
            // Sent: the mail with the comment takes the place of the prepared cancellation, and
            // the delete is committed (the cancellation goes when the server has taken it).
            const std::weak_ptr<MessageItem> weakPrepared = message;
            self.services_.composeMessage(
                self, message,
                [weakScreen = std::weak_ptr<EventDetailsViewController>(
                     std::static_pointer_cast<EventDetailsViewController>(self.shared_from_this())),
                 weakItem, weakPrepared](const std::shared_ptr<MessageItem>& built) {
                    const auto screen = weakScreen.lock();
                    const auto calendarItem = weakItem.lock();
                    if (!screen || !calendarItem)
                        return;
                    // The built mail is attached only if it is a different object from the
                    // prepared one and lives in the calendar item's context. In the other cases
                    // the item keeps the cancellation it already has. The delete follows either
                    // way.
                    const auto prepared = weakPrepared.lock();
                    // (Compose removes the prepared one when it closes.)
                    if (built && built != prepared &&
                        built->managedObjectContext() == calendarItem->managedObjectContext())
                        calendarItem->setAssociatedMessageItemForDelete(built);
                    screen->deleteCommitAndUpdateUIForCalendarItem(calendarItem);
                });
        })));
    showSheet(sheet, sender);
}

// The one place where a delete is carried out; the sheets above all lead here. The steps are
// ordered: save, tell the calendar, start the sync, close. A failed save stops before the later
// ones, so nothing reports a delete that did not happen.
void EventDetailsViewController::deleteCommitAndUpdateUIForCalendarItem(const CalendarItemPtr& item) {
    if (!item || !context_)
        return;
    if (const fnd::Status saved = services_.writer.deleteEvent(*item); !saved) {
        // The writer dropped the marks and the screen stays: the event was not deleted.
        StoreLog::logSaveFailure(saved.error());
        ViewControllerAlertController::presentAlertFromViewController(
            *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(
                       fnd::localized(u"Cannot Delete Event"_s),
                       fnd::localized(u"The event could not be deleted. Try again later."_s)));
        return;
    }
    // Sent after the save, so that a calendar refreshing on it no longer finds the event.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification));
    // Has to run before the close, which may clear folderId_ and accountId_ through holdItem.
    if (services_.backgroundSync)
        services_.backgroundSync(folderId_, accountId_);
    // Last on purpose: the item parameter can be a reference to item_, which the close may reset,
    // so it must not be used after this line.
    closeEventDetailsView();
}

// ---- Notes zoom ----

void EventDetailsViewController::notesViewDidEndZooming(double scale) {
    // The scale is relative to the zoom so far. At 2.0 a pinch of 1.5 gives 3.0; at 8.0 a pinch of
    // 2.0 gives 16 and is held at 10; pinching in stops at 1.0. A new item starts at 1.0 again.
    notesZoomScale_ = std::clamp(notesZoomScale_ * scale, 1.0, 10.0);
    if (notes_)
        notes_->setZoomScale(notesZoomScale_);
}

void EventDetailsViewController::didFinishLoad(ui::WebView&) {
    // A page that is built again for the same event, as after a change of text size, gets back the
    // zoom the user had chosen.
    if (notes_ && notes_->zoomScale() != notesZoomScale_)
        notes_->setZoomScale(notesZoomScale_);
}

// ---- Attachments ----

void EventDetailsViewController::addAttachmentTableViewController() {
    // The attachment list is optional. Without the service attachmentTable_ stays null, which is
    // why the other methods test it before use.
    if (!services_.attachmentTable)
        return;
    attachmentTable_ = services_.attachmentTable(weakAs<AttachmentTableViewControllerDelegate>(),
                                                 item_ ? item_->exchangeAccount() : nullptr);
    if (!attachmentTable_)
        return;
    // The order is that of view controller containment: add the child, put its view in place, then
    // tell the child that the move is done.
    addChildViewController(attachmentTable_);
    notes_->addRider(attachmentTable_->sharedView(), 0, ui::WebEngineView::RiderDrags::ScrollPage);
    attachmentTable_->didMoveToParentViewController(this);
}

std::shared_ptr<FileAttachment> EventDetailsViewController::fileAttachmentAtIndex(qsizetype index) {
    // An index outside the list gives null, so a request that comes after the attachments were
    // cleared is harmless.
    return index >= 0 && index < qsizetype(attachments_.size()) ? attachments_[size_t(index)] : nullptr;
}

// These are the three kinds handlePreviewForAttachment opens itself. A kind added here needs a
// branch there, or its tap would do nothing.
bool EventDetailsViewController::canHandlePreviewForAttachment(const FileAttachment& attachment) {
    return attachment.isEmailMessage() || attachment.isCalendarIcsFile() || attachment.isContactVCardFile();
}

void EventDetailsViewController::handlePreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                                            ui::TableView& tableView,
                                                            const ui::IndexPath& indexPath) {
    if (!attachment)
        return;
    if (attachment->isEmailMessage()) {
        // The table takes no taps until the parse has ended.
        tableView.setUserInteractionEnabled(false);
        // The parser works on after this call, so a member holds it until one of the two callbacks
        // arrives. The tapped place travels along as a point with the row in x and the section in
        // y: row 2 of section 0 becomes (2, 0).
        emlFileParser_ = EMLFileParser::create(
            attachment->absoluteFilePath(), attachment->sha256(), accountId_, weakAs<EMLFileParserProtocol>(),
            QVariant::fromValue(QPoint(int(indexPath.row), int(indexPath.section))));
        emlFileParser_->beginParsingEMLFile();
        return;
    }
    if (attachment->isCalendarIcsFile()) {
        showPreviewForCalendarICSAttachment(*attachment);
        return;
    }
    if (attachment->isContactVCardFile())
        pushContactViewControllerForContactVCardFile(*attachment);
}

// Asks for a new layout pass, in which the height of the attachment list is read again and the
// notes move up or down to match.
void EventDetailsViewController::layoutViews() {
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void EventDetailsViewController::emlFileParsingCompletedWithMessageItem(
    const std::shared_ptr<MessageItem>& message, const QVariant&) {
    // The parser is released and taps are allowed again before the early returns, so the list
    // stays usable even when no mail can be shown.
    emlFileParser_.reset();
    if (attachmentTable_)
        attachmentTable_->tableView()->setUserInteractionEnabled(true);
    ui::NavigationController* navigation = navigationController();
    if (!message || !navigation)
        return;
    // The parsed mail opens in the screen's context and account when there are any, else in its
    // own. A missing service or a screen of another type gives null and ends here.
    const auto shown = services_.attachedMailScreen
                           ? std::dynamic_pointer_cast<MessageViewController>(services_.attachedMailScreen(
                                 message, context_ ? context_ : message->managedObjectContext(),
                                 item_ ? item_->exchangeAccount() : message->exchangeAccount()))
                           : nullptr;
    if (!shown)
        return;
    // The message exists just for this view, so it is deleted together with the screen that shows
    // it.
    shown->setDeleteMessageOnDealloc(true);
    shown->setUseSentMailLayout(true);
    if (!isPad()) {
        navigation->pushViewController(shown, true);
        return;
    }
    // The tablet: full screen in a navigation controller of its own, closed by Done.
    shown->setShowLeftBarButtonItem(true);
    shown->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Done, ui::weakAction(this, [](EventDetailsViewController& self) {
            // Done is handled by this screen, because it presented the container and is the one to
            // dismiss it.
            self.dismissViewControllerAnimated(true);
        })));
    auto container = std::make_shared<AppNavigationController>(shown);
    container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(container, true);
}

void EventDetailsViewController::emlFileParsingFailedWithError(const fnd::Error& error, const QVariant&) {
    emlFileParser_.reset();
    // The failure path has to allow taps again too, or the list would stay dead after one
    // unreadable mail.
    if (attachmentTable_)
        attachmentTable_->tableView()->setUserInteractionEnabled(true);
    TVN_LOG(TVNLOG_WARNING, u"The attached mail could not be read: %@", error.localizedDescription());
    presentAttachmentAlert(fnd::localized(u"Error"_s),
                           fnd::localized(u"Teku Mail could not open this attachment."_s));
}

CalendarItemPtr
EventDetailsViewController::createCalendarItemFromICSAttachment(const FileAttachment& attachment) {
    // The context is made on the first event file and kept for later ones. Being separate from
    // context_, it keeps the previewed event out of what the screen saves there.
    if (!nonPersistedContext_)
        nonPersistedContext_ = services_.createContext ? services_.createContext() : nullptr;
    if (!nonPersistedContext_)
        return nullptr;
    std::shared_ptr<Folder> folder;
    std::shared_ptr<TKExchangeAccount> account;
    // Managed objects belong to their context, so folder and account are fetched again by ID in
    // the new one rather than passed over directly. Without an item, or when a lookup finds
    // nothing, they stay null.
    if (item_) {
        if (const auto parent = item_->parentFolder())
            folder = std::dynamic_pointer_cast<Folder>(
                nonPersistedContext_->existingObjectWithID(parent->objectID()));
        if (const auto own = item_->exchangeAccount())
            account = std::dynamic_pointer_cast<TKExchangeAccount>(
                nonPersistedContext_->existingObjectWithID(own->objectID()));
    }
    // Each call makes a new identifier, so opening the same file twice does not produce two events
    // with the same one.
    return ICSFileParser::createCalendarItemFromICSFileAtFilePath(
        attachment.absoluteFilePath(), QUuid::createUuid().toString(QUuid::WithoutBraces), folder, account,
        nonPersistedContext_);
}

void EventDetailsViewController::showPreviewForCalendarICSAttachment(const FileAttachment& attachment) {
    // Builds an event from the file and shows it in a second screen of this class. The flag that
    // turns off answers and Edit is set before the push, since configureWithCurrentCalendarItem
    // reads it when the new screen fills itself.
    const auto item = createCalendarItemFromICSAttachment(attachment);
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to create the calendar item from the ICS file");
        presentAttachmentAlert(fnd::localized(u"Cannot Open Event"_s),
                               fnd::localized(u"This event cannot be opened."_s));
        return;
    }
    // A preview: no answers, no Edit, nothing saved.
    item->setCalendarItemDoesNotSupportResponseOptions(true);
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // The preview works with a copy of this screen's services, so contacts and attachments open
    // there in the same way.
    auto services = services_;
    navigation->pushViewController(
        EventDetailsViewController::createWithTemporaryCalendarItem(item, std::move(services)), true);
}

void EventDetailsViewController::pushContactViewControllerForContactVCardFile(
    const FileAttachment& attachment) {
    // The attachment lists' own contact screen (saving or cancelling pops it), sized for the pane.
    const auto contact = AttachmentPreviewScreens::contactViewControllerForDisplayingVCardAttachment(
        attachment, services_.contactScreen ? services_.contactScreen() : nullptr);
    ui::NavigationController* navigation = navigationController();
    // A card that gives no contact and a missing navigation end in the same alert, so the tap does
    // not go unanswered.
    if (!contact || !navigation) {
        AttachmentPreviewScreens::presentCannotPreviewVCardAlertView(*this);
        return;
    }
    contact->setPreferredContentSize(preferredContentSize());
    navigation->pushViewController(contact, true);
}

// Shared by the failures of attached mails and event files, so that each alert is logged with the
// words the user sees.
void EventDetailsViewController::presentAttachmentAlert(const QString& title, const QString& message) {
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}
