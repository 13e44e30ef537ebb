/*
 * Runs the form in which one calendar event is created or changed, with the fields in a table and
 * the notes in a rich text page. An item enters through one of the two edit methods, is held by
 * model_ and is wired up by attachItem. Values from cells and option screens come back through
 * setValueForIndexPath, where the model applies them and answers which rows to redraw. Save checks
 * for a refusal, writes notes and exception, picks a path by kind of event, and the paths that
 * write meet in saveCalendarItem. The edits live in context_ until that point, so closing without
 * a save drops them.
 */
#include "ui/eventdetails/EditCalendarItemViewController.h"

#include "calendar/CalendarNotificationMails.h"
#include "calendar/MeetingLocation.h"
#include "calendar/StringParlaneHelper.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Escaping.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/EmailClassificationsViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EndRecurrenceViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/eventdetails/EventEditorOptions.h"
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"
#include "ui/eventdetails/FreeBusyAvailabilityViewController.h"
#include "ui/eventdetails/FreeBusyController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;
using namespace EventEditorRow;

namespace {

std::shared_ptr<MultiActionBarButtonItem> systemItem(ui::BarButtonSystemItem kind,
                                                     ui::BarButtonItem::Action action) {
    auto button = std::make_shared<MultiActionBarButtonItem>();
    button->configureSystemItem(kind, std::move(action));
    return button;
}

// A conference's invitation text as HTML for the notes: escaped, its line breaks kept, and a run of
// spaces kept by no-break spaces after its first (a single space stays breakable, so the lines wrap
// between words).
QString invitationHtml(const QString& text) {
    // Escaping has to come first: the <br> and &nbsp; put in below are markup and would show up as
    // text if the escaping ran after them.
    QString html = fnd::htmlEscaped(text);
    // The pair \r\n is folded before a lone \r, so one line end gives one break: "a\r\nb" becomes
    // "a<br>b". With the first two steps swapped it would become "a<br><br>b".
    html.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"<br>"_s);
    // Replaces pairs from left to right: three spaces become a space, a no-break space and a
    // space; four become that first pair twice. HTML would otherwise show each run as a single
    // space.
    html.replace(u"  "_s, u" &nbsp;"_s);
    return StringUtils::trim(html);
}

} // namespace

namespace EventEditorErrorBorder {

// The red border of a row in error lies over the cell's content: a clear view on top of the cell's
// subviews (the cell's own border would be drawn under them).
ui::View* of(ui::TableViewCell& cell) {
    // The border is recognised by its accessibility identifier, so no pointer has to be kept per
    // cell, and a reused cell brings its border along to be found here. The returned pointer is
    // owned by the cell's list of subviews; null means the cell has no border.
    for (const auto& view : cell.subviews())
        if (view->accessibilityIdentifier() == kIdentifier)
            return view.get();
    return nullptr;
}

// Can be called again and again with the same answer: hiding without a border does nothing, and
// showing reuses the view that of() finds, so a cell has at most one. Calls with false matter too,
// because a reused cell may still carry the border of the row it showed before.
void show(ui::TableViewCell& cell, bool shown) {
    ui::View* border = of(cell);
    if (!shown) {
        if (border)
            border->removeFromSuperview();
        return;
    }
    if (!border) {
        auto made = std::make_shared<ui::View>(cell.bounds());
        made->setBackgroundColor(Qt::transparent);
        // The view covers the whole cell, so it has to let touches through; otherwise it would
        // catch the taps meant for the text field or the value row below it.
        made->setUserInteractionEnabled(false);
        // Lets the border follow the cell when its size changes between two calls of show.
        made->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        made->setBorder(3.0, QColor(255, 59, 48)); // the system red
        made->setAccessibilityIdentifier(kIdentifier);
        cell.addSubview(made);
        // The local shared pointer ends with this block; the raw one stays valid because the cell
        // now holds the view as a subview.
        border = made.get();
    }
    // Done for a border that was already there as well: the cell may have another size by now, and
    // subviews added since then would lie on top of it.
    border->setFrame(cell.bounds());
    cell.bringSubviewToFront(border);
}

} // namespace EventEditorErrorBorder

// Starts without an item. Until editCalendarItem or editNewCalendarItemWithStartDate has set one,
// numberOfRowsInSection answers 0 and the form stays empty.
EditCalendarItemViewController::EditCalendarItemViewController(EventEditorServices services)
    : services_(std::move(services)) {}

EditCalendarItemViewController::~EditCalendarItemViewController() = default;

// ---------------------------------------------------------------- set-up

std::shared_ptr<EditCalendarItemViewController> EditCalendarItemViewController::presentEditor(
    ui::ViewController& presenter, const store::ManagedObjectID& item, EventEditorServices services) {
    // The editor gets a navigation controller of its own further down, because the invitee,
    // classification and option screens are pushed on navigationController() and have nowhere to
    // go without one.
    auto editor = std::make_shared<EditCalendarItemViewController>(std::move(services));
    editor->navigationItem().setTitle(fnd::localized(u"Edit Event"_s));
    // The item is handed over before presenting, which loads the view.
    editor->editCalendarItem(item);
    // The cancel button belongs to the editor and keeps this block, so a strong pointer in it
    // would make a cycle that holds the editor in memory.
    std::weak_ptr<ui::ViewController> weakEditor = editor;
    const auto close = [weakEditor](MultiActionBarButtonItem&) {
        if (const auto shown = weakEditor.lock())
            shown->dismissViewControllerAnimated(true);
    };
    // The block does not run on the tap itself. cancelButtonPressed first asks about unsaved
    // changes and then notifies the secondary targets, which is when close runs. Save needs no
    // such target here, since closeAfterSave dismisses the editor itself.
    editor->cancelButton()->addSecondaryTarget(presenter.weak_from_this(), u"dismissViewController"_s, close);
    auto wrapper = std::make_shared<AppNavigationController>(editor);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presenter.presentViewController(wrapper, true);
    return editor;
}

// Without an id this starts a new event at the present moment. With one, the stored item is loaded
// for editing and a second copy is taken for the model to compare against. If the item can't be
// loaded, the method returns before model_ is touched.
void EditCalendarItemViewController::editCalendarItem(const std::optional<store::ManagedObjectID>& id) {
    if (!id) {
        editNewCalendarItemWithStartDate(fnd::Date::now());
        return;
    }
    context_ = services_.createContext();
    // The pre-edit copy needs a context apart from context_. A copy made in context_ would be
    // stored by the next save as a second event, which is just what
    // convertCurrentEventToNonRecurringEvent makes use of.
    nonPersistedContext_ = services_.createContext();
    // The cast gives null for an object of another type too, which then takes the same way out as
    // one that no longer exists.
    const auto item = std::dynamic_pointer_cast<CalendarItem>(context_->existingObjectWithID(*id));
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"The calendar item to edit is no longer stored"_s);
        return;
    }
    if (!item->start() || !item->end())
        TVN_LOG(TVNLOG_WARNING, u"Calendar item being edited have empty start/end time"_s);
    // The default classification is set before the pre-edit copy is taken: it is no change of the
    // user's (else Cancel on an untouched event would ask "Don't Save").
    item->initializeClassificationHeader();
    // The copy can be null if it is not a CalendarItem; saveEditedEvent tests
    // itemBeforeModification() before using it.
    const auto copy =
        std::dynamic_pointer_cast<CalendarItem>(item->copyInManagedObjectContext(nonPersistedContext_));
    model_.editExisting(item, copy);
    // Account and folder ids are taken down now because saveCalendarItem passes them to
    // backgroundSync. They are empty strings when the item has no account or no folder.
    exchangeAccountId_ = item->exchangeAccount() ? item->exchangeAccount()->accountId() : QString();
    calendarFolderId_ = item->parentFolder() ? item->parentFolder()->folderId() : QString();
    attachItem(item);
}

// Makes the event in the calendar folder of the logged-on account. Each early return comes before
// model_ is touched, so a failure leaves the editor with whatever item it had, none in the usual
// case. No comparison copy is made on this path.
void EditCalendarItemViewController::editNewCalendarItemWithStartDate(fnd::Date start) {
    context_ = services_.createContext();
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context_);
    const auto folder = Folder::calendarFolderForCurrentAccountInManagedObjectContext(context_);
    if (!account || !folder) {
        TVN_LOG(TVNLOG_ERROR, u"No account or calendar folder for a new event"_s);
        return;
    }
    const auto item = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account, folder);
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"A new event could not be made in the store"_s);
        return;
    }
    model_.editNew(item, start);
    exchangeAccountId_ = account->accountId();
    calendarFolderId_ = folder->folderId();
    item->initializeClassificationHeader();
    attachItem(item);
}

// Shared last step of both edit methods, and of convertCurrentEventToNonRecurringEvent, which
// swaps the item in the middle of a save. Before the view is loaded it stops after the bar button;
// viewDidLoad then starts the observing and the availability request, and richTextEditorDidLoad
// fills in the notes.
void EditCalendarItemViewController::attachItem(const CalendarItemPtr& item) {
    meetingException_ =
        item && item->isOccurrence() ? MeetingException::meetingExceptionForOccurrence(item) : nullptr;
    if (item)
        item->setMeetingStatus(item->attendees().empty() ? 0 : 1);
    freeBusyController()->setCalendarItem(item);
    updateRightBarButton();
    if (!isViewLoaded())
        return;
    askForAvailability();
    observeOutsideChanges();
    // The item came after the view loaded: its notes replace what the page shows.
    setNotesContent();
    // setNotesContent has just cleared loadedNotes_. The new baseline is taken in
    // onInitialContentDidLoadForRichTextEditor, once the page reports that its content is in
    // place.
    richTextEditor().beginLoadingInitialContent();
    tableView().reloadData();
    view()->setNeedsLayout();
}

// One attendee is enough to turn Save into Send. Both buttons run saveButtonPressed, so the choice
// changes what the user reads and not what happens. Has to be called again whenever the attendee
// list changes.
void EditCalendarItemViewController::updateRightBarButton() {
    const auto& item = model_.item();
    navigationItem().setRightBarButtonItem(item && !item->attendees().empty() ? sendButton() : saveButton());
}

void EditCalendarItemViewController::richTextEditorDidLoad() {
    setNotesContent();
}

// Fills the page with the account's signature for a new event, with the stored notes for an
// existing one, and with nothing when there is no item. The old baseline is dropped first because
// it belongs to the old text; while it is missing, applyNotes leaves the stored notes of an
// existing event alone.
void EditCalendarItemViewController::setNotesContent() {
    loadedNotes_.reset();
    QString content;
    const auto& item = model_.item();
    if (item && model_.isNewEvent()) {
        const auto account = item->exchangeAccount();
        content = ComposeRules::htmlComposeSignatureForAccount(account.get());
        // What the helper returns without an account counts as having no signature. The content is
        // then emptied, so that the placeholder below appears.
        if (content == ComposeRules::htmlComposeSignatureForAccount(nullptr))
            content.clear();
    } else if (item) {
        const auto notes = item->meetingNotes();
        content = notes ? notes->bodyAsHtml() : QString();
    }
    richTextEditor().setContent(content);
    richTextEditor().setPlaceholder(content.isEmpty() ? fnd::localized(u"Notes"_s) : QString());
}

// The baseline is the HTML that the page gives back, not the string handed to setContent. A page
// may rewrite markup while loading it, and a comparison with the source would then take untouched
// notes for edited ones. If the page gives no content, the baseline stays unset.
void EditCalendarItemViewController::onInitialContentDidLoadForRichTextEditor(RichTextEditor& editor) {
    if (const auto content = editor.currentContent())
        loadedNotes_ = content->html;
}

// ---------------------------------------------------------------- view

void EditCalendarItemViewController::viewDidLoad() {
    // The item may be here already, as with presentEditor, or may follow later. For the first case
    // this method does what attachItem had to skip without a view: observing outside changes and
    // asking for availability.
    navigationItem().setLeftBarButtonItem(cancelButton());
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    updateRightBarButton();
    ui::TableView& table = tableView();
    table.setAccessibilityIdentifier(u"EventEditorTableIdentifier"_s);
    // The table doesn't scroll by itself; the notes' web view does, as the scroll block below
    // shows. A row that opens or closes therefore has to be followed by a new layout of the view.
    table.setScrollEnabled(false);
    table.setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    table.setSeparatorInset(ui::EdgeInsets{0, 16, 0, 16});
    table.setCellLayoutMarginsFollowReadableWidth(false);
    auto footer = std::make_shared<ui::View>(QRectF(0, 0, 0, 16));
    footer->setBackgroundColor(Qt::transparent);
    SeparatorLineView::addSeparatorToOutsideTopOfView(*footer, ColorUtils::AppDisabledActionColor());
    SeparatorLineView::addSeparatorToBottomOfView(*footer, ColorUtils::AppDisabledActionColor());
    table.setTableFooterView(footer);
    // datePickers_ is a member and keeps weak references to the table, the view and this
    // controller, so wiring it up creates no ownership cycle.
    datePickers_.setTableView(sharedTableView());
    datePickers_.setLayoutView(view()->shared_from_this());
    datePickers_.setDataController(weakAs<ViewControllerValueControllerProtocol>());
    datePickers_.setScrollToVisible(
        [web = QPointer<ui::WebEngineView>(richTextEditor().webView())](const QRectF& rect) {
            // The QPointer turns null when the web view is destroyed, so a late call ends here.
            if (!web)
                return;
            // Moves down just far enough for the rectangle's lower edge to meet that of the web
            // view. With a lower edge at 900 and a view 600 high the target is 300: a page at 100
            // moves to 300, one at 400 stays where it is.
            const double bottom = rect.bottom() - web->bounds().height();
            if (bottom > web->scrollPosition().y())
                web->setScrollPosition(QPointF(web->scrollPosition().x(), bottom));
        });
    // Consumed by the first viewDidAppear, which gives the title field the keyboard.
    shouldTitleFieldBecomeFirstResponder_ = true;
    observeOutsideChanges();
    // The formatters are cached, so they are dropped here and built anew on the next use; the
    // reload then writes the date and time texts again. It runs on the main queue because it
    // touches the table.
    timeZoneObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        u"ApplicationTimeZoneChanged"_s, nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, [](EditCalendarItemViewController& self) {
            self.dateFormatter_.reset();
            self.timeFormatter_.reset();
            self.endRepeatDateFormatter_.reset();
            self.tableView().reloadData();
        }));
    askForAvailability();
}

// Watches for saves by others that update or delete the edited item. A new event is not yet stored
// for anyone else to change, so nothing is watched. A repeated call, as after a series was turned
// into a single event, replaces the earlier observation with one for the present item.
void EditCalendarItemViewController::observeOutsideChanges() {
    const auto& item = model_.item();
    if (!item || model_.isNewEvent()) {
        outsideChangeObserver_.reset();
        return;
    }
    // Called on the saving thread: only ids are compared there.
    const store::ManagedObjectID id = item->objectID();
    // Kept purely as an address to compare with the notification's sender; it is not dereferenced
    // and doesn't keep the context alive. Without the comparison the editor's own save would raise
    // the alert.
    const void* own = context_.get();
    std::weak_ptr<ViewController> weak = weak_from_this();
    outsideChangeObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [id, own, weak](const fnd::Notification& notification) {
            if (notification.object == own)
                return;
            const auto changes = store::saveChanges(notification);
            if (!changes)
                return;
            const auto touches = [&](const std::vector<store::ManagedObjectID>& ids) {
                return std::find(ids.begin(), ids.end(), id) != ids.end();
            };
            if (!touches(changes->updated) && !touches(changes->deleted))
                return;
            TVN_LOG(TVNLOG_INFO,
                    u"Calendar item which is being edited is updated or deleted, informing user about it"_s);
            // The alert is user interface work and has to move to the main queue. The pointer is
            // locked there and not before, because the editor may be closed while the block waits.
            fnd::DispatchQueue::main()->async([weak] {
                if (auto self = std::static_pointer_cast<EditCalendarItemViewController>(weak.lock()))
                    self->displayResponseChangedAlert();
            });
        });
}

// The block that calls this was queued from another thread, and a save or an earlier alert may
// have reset the observer since; the message would then be out of date, so an inactive observer
// ends the call. Resetting it below also keeps several outside saves from stacking up alerts.
void EditCalendarItemViewController::displayResponseChangedAlert() {
    if (!outsideChangeObserver_.isActive() || !isViewLoaded())
        return;
    outsideChangeObserver_.reset();
    view()->endEditing(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto alert =
        AlertControllerUtils::alertControllerForCalendarResponseChangedNotificationWithCancelActionHandler(
            [weak](ui::AlertAction&) {
                // The edits are dropped: the editor's context is never saved.
                if (auto self = weak.lock())
                    self->dismissViewControllerAnimated(true);
            });
    logUserAlert(alert->title(), alert->message());
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

// Runs at each appearance, also on the way back from a pushed option screen. The flag makes the
// title take the keyboard the first time and not again. It is used up even if no title cell is on
// screen.
void EditCalendarItemViewController::viewDidAppear(bool) {
    if (!shouldTitleFieldBecomeFirstResponder_)
        return;
    shouldTitleFieldBecomeFirstResponder_ = false;
    if (auto* cell = dynamic_cast<TextFieldValueControllerCell*>(
            tableView().cellForRowAtIndexPath(path(Title, TitleLocation))))
        if (auto* field = cell->detailTextField())
            field->becomeFirstResponder();
}

// The flag reaches the rows through rowIsShown in heightForRowAtIndexPath. It changes heights and
// not the number of rows, so a new layout is what follows.
void EditCalendarItemViewController::setShowMoreOptions(bool show) {
    if (show == showMoreOptions_)
        return;
    showMoreOptions_ = show;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

// Built on first use and kept, since each redraw of the schedule rows asks for it. The template
// just names the fields; the user's locale decides their order and punctuation.
fnd::DateFormatter& EditCalendarItemViewController::dateFormatter() {
    if (!dateFormatter_) {
        dateFormatter_.emplace();
        dateFormatter_->setLocalizedDateFormatFromTemplate(u"EEE, MMM d"_s);
    }
    return *dateFormatter_;
}

// Differs from dateFormatter in showing the year, because a series can end years after it starts.
fnd::DateFormatter& EditCalendarItemViewController::endRepeatDateFormatter() {
    if (!endRepeatDateFormatter_) {
        endRepeatDateFormatter_.emplace();
        endRepeatDateFormatter_->setLocalizedDateFormatFromTemplate(u"EEE, MMM d, yyyy"_s);
    }
    return *endRepeatDateFormatter_;
}

fnd::DateFormatter& EditCalendarItemViewController::timeFormatter() {
    if (!timeFormatter_) {
        timeFormatter_.emplace();
        timeFormatter_->setDateStyle(fnd::DateFormatter::Style::None);
        timeFormatter_->setTimeStyle(fnd::DateFormatter::Style::Short);
    }
    return *timeFormatter_;
}

// ---------------------------------------------------------------- bar buttons

std::shared_ptr<MultiActionBarButtonItem> EditCalendarItemViewController::saveButton() {
    // One button is kept for the editor's whole life, so secondary targets added from outside stay
    // attached. The action holds the editor weakly because the editor owns the button.
    if (!save_) {
        save_ = systemItem(ui::BarButtonSystemItem::Save,
                           ui::weakAction(this, &EditCalendarItemViewController::saveButtonPressed));
        save_->setAccessibilityIdentifier(u"kMeetingSaveOrSendButtonIdentifier"_s);
    }
    return save_;
}

std::shared_ptr<MultiActionBarButtonItem> EditCalendarItemViewController::sendButton() {
    // Carries the same identifier as Save, so a lookup finds whichever of the two is shown.
    // Targets that want to hear of a finished save belong on saveButton(): closeAfterSave notifies
    // those, even when Send was the button pressed.
    if (!send_) {
        send_ = std::make_shared<MultiActionBarButtonItem>();
        send_->setTitle(fnd::localized(u"Send"_s));
        send_->setAction(ui::weakAction(this, &EditCalendarItemViewController::saveButtonPressed));
        send_->setAccessibilityIdentifier(u"kMeetingSaveOrSendButtonIdentifier"_s);
    }
    return send_;
}

std::shared_ptr<MultiActionBarButtonItem> EditCalendarItemViewController::cancelButton() {
    if (!cancel_) {
        cancel_ = systemItem(ui::BarButtonSystemItem::Cancel,
                             ui::weakAction(this, &EditCalendarItemViewController::cancelButtonPressed));
        cancel_->setAccessibilityIdentifier(u"EventEditorCancelButtonIdentifier"_s);
    }
    return cancel_;
}

// ---------------------------------------------------------------- values

void EditCalendarItemViewController::setValueForIndexPath(const QVariant& value,
                                                          const ui::IndexPath& indexPath) {
    // Common entry for values from text fields, switches, date pickers and option screens. The row
    // decides how the value is read: text, a truth value, a number, milliseconds for a date or a
    // map for a repeat pattern. After the model has applied it, the rows are redrawn, availability
    // is asked for again if the time moved, and rows in error are checked anew.
    if (!model_.item())
        return;
    EventEditorModel::Rows rows;
    switch (indexPath.section) {
    case TitleLocation:
        rows = indexPath.row == Title ? model_.applyTitle(value.toString())
                                      : model_.applyLocation(value.toString());
        // The text field shows the value already: reloading would end its editing. A meeting id in
        // the location shows in the Conference row.
        rows.clear();
        if (indexPath.row == Location)
            rows = {path(0, Conference)};
        break;
    case Schedule:
        if (indexPath.row == AllDay) {
            auto result = model_.applyAllDay(value.toBool());
            // The result is either a refusal text or the rows to redraw. After a refusal the
            // switch already stands in its new position, so its own row is reloaded to bring it
            // back to what the item says.
            if (auto* refusal = std::get_if<QString>(&result)) {
                showAllDayRefusal(*refusal);
                rows = {path(AllDay, Schedule)};
            } else {
                rows = std::get<EventEditorModel::Rows>(result);
            }
        } else if (indexPath.row == Starts) {
            // Dates travel as milliseconds since the epoch. A present-day value is around
            // 1700000000000, far above the 2147483647 that a 32-bit integer can hold, so it has to
            // be read with toLongLong.
            rows = model_.applyStart(fnd::Date::fromMSecsSinceEpoch(value.toLongLong()));
        } else if (indexPath.row == Ends) {
            rows = model_.applyEnd(fnd::Date::fromMSecsSinceEpoch(value.toLongLong()));
        }
        break;
    case Options:
        // For Repeat and EndRepeat an invalid QVariant is a real choice, meaning no repetition or
        // no end date, and reaches the model as nullopt. Senders must not use an invalid value
        // there to say that nothing changed.
        if (indexPath.row == Private)
            rows = model_.applyPrivate(value.toBool());
        else if (indexPath.row == Reminder)
            rows = model_.applyReminder(value.toString());
        else if (indexPath.row == ShowAs)
            rows = model_.applyBusyStatus(value.toInt());
        else if (indexPath.row == EndRepeat)
            rows = model_.applyRecurrenceEnd(
                value.isValid() ? std::optional(fnd::Date::fromMSecsSinceEpoch(value.toLongLong()))
                                : std::nullopt);
        else if (indexPath.row == Repeat)
            rows = model_.applyRecurrence(value.isValid() ? std::optional(value.toMap()) : std::nullopt);
        break;
    default:
        break;
    }
    reloadRows(rows);
    // The meeting's time or pattern moved: who is free is asked again.
    if ((indexPath.section == Schedule && indexPath.row != StartPicker && indexPath.row != EndPicker) ||
        (indexPath.section == Options && (indexPath.row == Repeat || indexPath.row == EndRepeat)))
        askForAvailability();
    // A row in error that changed (or whose neighbours did) is checked again.
    if (isRowInError(indexPath) ||
        std::any_of(rows.begin(), rows.end(), [this](const ui::IndexPath& row) { return isRowInError(row); }))
        highlightRowsInError(model_.rowsInError());
}

bool EditCalendarItemViewController::isRowInError(const ui::IndexPath& p) const {
    return std::find(rowsInError_.begin(), rowsInError_.end(), p) != rowsInError_.end();
}

// Takes the complete new list of rows in error. The loop visits the old and the new rows, so a
// border that is no longer due goes away: with Starts before and Ends now, both are visited and
// Starts loses its border. rowsInError_ has to be set before the loop, because willDisplayCell
// reads it. A row in both lists is visited twice, with the same result.
void EditCalendarItemViewController::highlightRowsInError(const EventEditorModel::Rows& rows) {
    EventEditorModel::Rows changed = rowsInError_;
    changed.insert(changed.end(), rows.begin(), rows.end());
    rowsInError_ = rows;
    if (!isViewLoaded())
        return;
    // The shown cells get their border at once (a reload would end the title's editing); others
    // get it when they are displayed.
    for (const auto& row : changed)
        if (ui::TableViewCell* cell = tableView().cellForRowAtIndexPath(row))
            willDisplayCell(tableView(), *cell, row);
}

// Redraws the given rows without animation, leaving out pickers that need no refresh. An empty
// list or a view that isn't loaded yet makes it a no-op, so callers can pass on the model's answer
// unchecked.
void EditCalendarItemViewController::reloadRows(const EventEditorModel::Rows& rows) {
    if (rows.empty() || !isViewLoaded())
        return;
    ui::TableView& table = tableView();
    std::vector<ui::IndexPath> reload;
    for (const auto& row : rows) {
        // A picker that already shows its date keeps its cell (reloading it would stop the wheel the
        // user turns); one left behind by a change elsewhere is reloaded.
        if (!(row.section == Schedule && (row.row == StartPicker || row.row == EndPicker) &&
              pickerShowsItsDate(row)))
            reload.push_back(row);
    }
    table.beginUpdates();
    table.reloadRowsAtIndexPaths(reload, ui::TableViewRowAnimation::None);
    table.endUpdates();
    // A reloaded row may have become visible or hidden. As the table doesn't scroll on its own, a
    // change in its height has to go through the view's layout.
    view()->setNeedsLayout();
}

// Answers whether a picker row can be left out of a reload. The end picker is compared with
// endDateForDisplay(), the value cellForRowAtIndexPath gives it; with end() it would look out of
// date whenever the two differ. An item without a date counts as shown too.
bool EditCalendarItemViewController::pickerShowsItsDate(const ui::IndexPath& row) {
    const auto& item = model_.item();
    auto* cell = dynamic_cast<DateSelectorCell*>(tableView().cellForRowAtIndexPath(row));
    if (!item || !cell)
        return true; // no picker cell on screen: nothing to bring up to date
    const auto date = row.row == StartPicker ? item->start() : item->endDateForDisplay();
    return !date || cell->datePicker().date() == *date;
}

void EditCalendarItemViewController::showAlert(const QString& title, const QString& message) {
    auto alert = AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message);
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

// An all-day change refused on an occurrence: one "OK" button of default style.
void EditCalendarItemViewController::showAllDayRefusal(const QString& message) {
    auto alert =
        ui::AlertController::alertControllerWithTitle(QString(), message, ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"OK"_s), ui::AlertActionStyle::Default));
    logUserAlert(QString(), message);
    ViewControllerAlertController::presentAlertFromViewController(*this, alert);
}

// ---------------------------------------------------------------- save

void EditCalendarItemViewController::saveButtonPressed() {
    // Editing is ended first so that anything a text field still reports on losing focus is in the
    // model before saveRefusal looks at it.
    view()->endEditing(true);
    const auto& item = model_.item();
    if (!item)
        return;
    // The check stands before subject, notes and exception are written. A refused save thus leaves
    // the item as it was, and the user can correct the marked rows and press the button again.
    if (const auto refusal = model_.saveRefusal()) {
        highlightRowsInError(model_.rowsInError());
        showAlert(refusal->title, refusal->message);
        return;
    }
    if (services_.classificationEnabled && services_.classificationEnabled())
        item->appendClassificationToSubject();
    applyNotes();
    // Comes after the subject and the notes, because the exception is brought in line with the
    // item as it stands at this moment.
    if (meetingException_)
        meetingException_->updateWithCalendarItem(*item);
    if (model_.isNewEvent())
        saveCalendarItemAndUpdate();
    else
        saveEditedEvent();
}

// Writes the page's notes to the item if the user changed them. An existing event without a
// baseline is left alone as well: the page may not have finished loading the stored notes, and its
// content could wipe them out. A new event without a baseline has nothing to lose, so its content
// is written.
void EditCalendarItemViewController::applyNotes() {
    const auto& item = model_.item();
    const auto content = richTextEditor().currentContent();
    // A page that did not answer, or notes the user left as they were, keep the stored notes.
    if (!content || (loadedNotes_ && content->html == *loadedNotes_))
        return;
    if (!loadedNotes_ && !model_.isNewEvent())
        return;
    // The page was filled from meetingNotes(), but writing asks for ownMeetingNotes(). When the
    // item has no body of its own, a new one is made in context_ and attached, instead of writing
    // into whatever body the other call returned.
    auto notes = item->ownMeetingNotes();
    if (!notes) {
        notes = BodyItem::insertInManagedObjectContext(context_);
        item->setMeetingNotes(notes);
    }
    const auto account = item->exchangeAccount();
    // Without an account the notes are stored as plain text, like those of an account that does
    // not allow HTML.
    if (account && account->allowsHtmlEmail())
        notes->setBodyAsHtmlWithContent(content->html.trimmed());
    else
        notes->setBodyAsTextWithContent(content->plainText.trimmed());
}

// Picks the way an existing event is saved. An appointment that was one before, or a change of
// nothing but reminder or busy status, is written at once. For other changes the account decides:
// either the user is asked who gets mail, or exceptions and attendee statuses are updated and the
// event is saved without asking.
void EditCalendarItemViewController::saveEditedEvent() {
    const auto& item = model_.item();
    item->setIsModified(true);
    if (meetingException_)
        meetingException_->setIsModified(true);
    const auto& before = model_.itemBeforeModification();
    // Both the present item and the copy from before the edit are tested. A meeting that has
    // turned into an appointment goes on to the branches below, where people taken off the list
    // can still be told.
    if (item->isAppointment() && before && before->isAppointment()) {
        if (item->modifiedFromRecurringToNonRecurring())
            convertCurrentEventToNonRecurringEvent();
        // saveCalendarItem fetches the item from the model again, so after a conversion it is the
        // new single event that gets written.
        saveCalendarItemAndUpdate();
        return;
    }
    if (item->onlyReminderOrBusyStatusChanged()) {
        saveCalendarItemAndUpdate();
        return;
    }
    const auto account = item->exchangeAccount();
    if (account && account->shouldOrganizerSendMeetingUpdateMails()) {
        showSendActionSheet();
        return;
    }
    // From 16.0 the server tells the attendees.
    prepareForOrganizerSave();
    saveCalendarItemAndUpdate();
}

// Updates exceptions and attendee statuses before an organizer's save. The answer says whether
// update mails still make sense; it is false just after a series was turned into a single event.
// sendUpdateAndSave uses the answer, while saveEditedEvent needs only the changes made here.
bool EditCalendarItemViewController::prepareForOrganizerSave() {
    const auto& item = model_.item();
    const auto account = item->exchangeAccount();
    // When the time of a series moves, its exceptions still refer to the old times, so they are
    // deleted with their occurrences. An edited occurrence is no series and is left out.
    const auto updateExceptions = [&] {
        if (!item->isOccurrence() && item->hasRecurrenceMeetingTimeChanged())
            item->deleteExceptionsAndCorrespondingOccurrences();
    };
    // For this kind of server the exceptions are handled and the attendee statuses stay as they
    // are.
    if (account && account->isLotusNotesServer()) {
        updateExceptions();
        return true;
    }
    // With nothing but the attendee list changed, the exceptions remain valid and are kept. This
    // test has to come before the steps that may delete them.
    if (model_.isOnlyAttendeesChanged()) {
        item->updateAttendeesStatusForRecurrenceChanged(item->hasRecurrenceMeetingTimeChanged());
        return true;
    }
    // The conversion puts a new event in the model and marks the series for deletion, so there is
    // no series left whose exceptions or statuses could be updated.
    if (item->modifiedFromRecurringToNonRecurring()) {
        convertCurrentEventToNonRecurringEvent();
        return false;
    }
    updateExceptions();
    item->updateAttendeesStatusForRecurrenceChanged(item->hasRecurrenceMeetingTimeChanged());
    return true;
}

// Fits the question to the edit: a changed attendee list offers all or just the changed people,
// other changes offer an update to all, and an unchanged event offers to go back or to send
// anyway. Nothing is saved here; that happens in sendUpdateAndSave once the user has chosen.
void EditCalendarItemViewController::showSendActionSheet() {
    const auto handler = [this](bool toAll) {
        // The inner block lives as long as the sheet, and the editor keeps the sheet in sheet_. A
        // weak pointer avoids the cycle and lets a choice made after the editor is gone do
        // nothing.
        return [weak = std::weak_ptr<ViewController>(weak_from_this()), toAll](CustomActionSheetAction&) {
            if (auto self = std::static_pointer_cast<EditCalendarItemViewController>(weak.lock()))
                self->sendUpdateAndSave(toAll);
        };
    };
    const auto action = [](const char16_t* title, CustomActionSheetAction::Handler run) {
        auto made = CustomActionSheetAction::actionWithTitle(
            fnd::localized(QString::fromUtf16(title)), CustomActionSheetAction::StyleDefault, std::move(run));
        // The choice may lead to an alert or close the editor. Running it after the sheet has gone
        // keeps those from colliding with a sheet that is still on screen.
        made->handleAfterDismiss = true;
        return made;
    };
    std::shared_ptr<CustomActionSheet> sheet;
    if (model_.isOnlyAttendeesChanged()) {
        sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
        sheet->addAction(action(u"Send To All", handler(true)));
        sheet->addAction(action(u"Send To Changed", handler(false)));
    } else if (model_.isCalendarItemFieldsModified()) {
        sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
        sheet->addAction(action(u"Send Update", handler(true)));
    } else {
        sheet = CustomActionSheet::alertControllerWithTitle(
            fnd::localized(u"You did not make changes to the event."_s), QString());
        // The empty handler is intended to do nothing: the sheet closes and the user is back in
        // the editor.
        sheet->addAction(action(u"Edit Event", {}));
        sheet->addAction(action(u"Send Anyway", handler(true)));
    }
    showSheet(sheet, navigationItem().rightBarButtonItem().get());
}

void EditCalendarItemViewController::sendUpdateAndSave(bool toAll) {
    const auto& item = model_.item();
    if (!item)
        return;
    // Who gets which mail is worked out now, against the attendees as the editor opened them; the
    // mails go out only once the save succeeded (a failed save sends nothing).
    const bool mails = prepareForOrganizerSave() && !item->onlyReminderOrBusyStatusChanged();
    // prepareForOrganizerSave stands first in the condition above, so its changes are made in
    // either case. After a conversion to a single event it answers false, both lists stay empty
    // and the save sends no mail.
    const EventEditorModel::UpdateMails recipients =
        mails ? model_.updateMails(toAll) : EventEditorModel::UpdateMails{};
    if (!saveCalendarItem())
        return;
    // The mail service is optional; without it the save stands and no mail goes out. Cancelled and
    // updated recipients are handled apart, each with its own operation, and an empty list posts
    // nothing.
    const auto& sender = services_.meetingMails;
    if (sender && !recipients.cancelled.isEmpty())
        sender->postMeetingMailToRecipients(*model_.item(), CalendarOperationParam{2, -1},
                                            recipients.cancelled);
    if (sender && !recipients.updated.isEmpty())
        sender->postMeetingMailToRecipients(*model_.item(), CalendarOperationParam{1, 4}, recipients.updated);
    closeAfterSave();
}

// Replaces the edited series with an independent single event in the same context. Used when the
// repeat pattern was taken away. If the copy can't be made, it returns early and the series stays
// the edited item.
void EditCalendarItemViewController::convertCurrentEventToNonRecurringEvent() {
    TVN_LOG(TVNLOG_INFO, u"Edit meeting - recurring event is converted to non recurring meeting"_s);
    const auto series = model_.item();
    const auto single = std::dynamic_pointer_cast<CalendarItem>(series->copyInManagedObjectContext(context_));
    if (!single)
        return;
    // The copy starts out with the ids of the series. Emptying the item id and drawing a new
    // client id and uid makes it an event of its own; with the old ids, two objects would claim to
    // be the same meeting.
    single->setItemId(QString());
    single->setClientId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    single->setUid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The rule is fetched before it is detached, because afterwards the event no longer leads to
    // it. Deleting it as well keeps a rule without an event from being stored.
    if (const auto rule = single->recurrence()) {
        single->setRecurrence(nullptr);
        context_->deleteObject(rule);
    }
    // The series is marked for deletion in the same save as the new single event: a failed save
    // leaves neither, never a duplicate meeting.
    series->prepareForDeleteCommit();
    // The copy from before the edit is passed on unchanged, so later comparisons still run against
    // the event as the user opened it, and the model still treats this as an edit.
    model_.editExisting(single, model_.itemBeforeModification());
    attachItem(single);
}

void EditCalendarItemViewController::saveCalendarItemAndUpdate() {
    if (saveCalendarItem())
        closeAfterSave();
}

// Writes the item through the writer and returns whether that worked. Callers must have made sure
// that the model holds an item, since it is dereferenced unchecked. On failure the observer stays
// active and no sync starts, so the user can go on editing and try again.
bool EditCalendarItemViewController::saveCalendarItem() {
    const auto& item = model_.item();
    if (const fnd::Status saved = services_.writer.saveEvent(*item); !saved) {
        // The edits stay in the editor; the user hears that nothing was saved, and sees the rows
        // in error.
        StoreLog::logSaveFailure(saved.error());
        highlightRowsInError(model_.rowsInError());
        showAlert(fnd::localized(u"Cannot Save Event"_s),
                  fnd::localized(u"The event could not be saved. Try again later."_s));
        return false;
    }
    // Saves that follow (the folder's sync) are no outside change of an open editor.
    outsideChangeObserver_.reset();
    // Started after the store has accepted the event, so that the sync finds it. The ids are those
    // noted when the item was opened.
    if (services_.backgroundSync)
        services_.backgroundSync(calendarFolderId_, exchangeAccountId_);
    return true;
}

void EditCalendarItemViewController::closeAfterSave() {
    // The button, the flag and the analytics function are copied because the completion runs after
    // the dismissal, when the editor may no longer exist. Nothing in that block may reach back
    // into the editor.
    const auto save = saveButton();
    // A series turned into one event is still an edit.
    const bool created = model_.isNewEvent();
    dismissViewControllerAnimated(true, [save, created, started = services_.analytics] {
        // Both the function and what it returns may be empty. In that case nothing is counted, but
        // the Save button's targets are still notified.
        if (const auto analytics = started ? started() : nullptr) {
            if (created)
                analytics->sendCalendarItemCreatedEvent();
            else
                analytics->sendCalendarItemEditedEvent();
        }
        save->notifySecondaryTargets();
    });
}

// ---------------------------------------------------------------- cancel

void EditCalendarItemViewController::cancelButtonPressed() {
    // Editing ends first so that a value still in a text field counts as a change. The editor
    // isn't dismissed here: the button's secondary targets do that, such as the one added in
    // presentEditor, either at once or after the user has confirmed that the changes may go.
    view()->endEditing(true);
    const auto cancel = cancelButton();
    if (!model_.item() || !model_.isCalendarItemFieldsModified()) {
        cancel->notifySecondaryTargets();
        return;
    }
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    auto dontSave = CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Don't Save"_s), CustomActionSheetAction::StyleDestructive,
        [cancel](CustomActionSheetAction&) { cancel->notifySecondaryTargets(); });
    dontSave->handleAfterDismiss = true;
    sheet->addAction(dontSave);
    showSheet(sheet, cancel.get());
}

void EditCalendarItemViewController::showSheet(const std::shared_ptr<CustomActionSheet>& sheet,
                                               ui::BarButtonItem* from) {
    // Storing the sheet keeps it alive while it is shown. On an iPad it is anchored to the bar
    // button if there is one. Elsewhere it goes into the navigation controller's view, or into the
    // editor's own view when there is no navigation controller.
    sheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    if (from && DeviceUtils::iPad()) {
        sheet->showFromBarButtonItem(*from, true);
        return;
    }
    sheet->showInView(navigation ? *navigation->view() : *view());
}

// ---------------------------------------------------------------- table

qsizetype EditCalendarItemViewController::numberOfSectionsInTableView(ui::TableView&) {
    return kSectionCount;
}

qsizetype EditCalendarItemViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    // cellForRowAtIndexPath uses the item without a null check and relies on this: no item, no
    // rows, no cells to build.
    if (!model_.item())
        return 0;
    // The two features are asked for at each call, and a function that isn't set counts as
    // switched off. Rows hidden for other reasons are still counted and get a height of 0 instead.
    return model_.numberOfRowsInSection(section,
                                        services_.classificationEnabled && services_.classificationEnabled(),
                                        services_.attachmentsEnabled && services_.attachmentsEnabled());
}

void EditCalendarItemViewController::configureValueTableViewCell(ui::TableViewCell& cell, const QString& text,
                                                                 const QString& detail) {
    // Text, font and colour are set each time because all value rows share one reuse identifier. A
    // reused cell may come from the availability row, which gives its detail text a colour of its
    // own.
    cell.textLabel()->setText(text);
    cell.textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell.textLabel()->setTextColor(ColorUtils::AppTitleColor());
    if (ui::Label* label = cell.detailTextLabel()) {
        label->setText(detail);
        label->setFont(FontUtils::helveticaNeueBody());
        label->setTextColor(ColorUtils::AppPrimaryActionColor());
    }
}

std::shared_ptr<ui::TableViewCell>
EditCalendarItemViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    const auto& item = model_.item();
    const qsizetype row = p.row;
    // Builds the plain rows that show a title and a value. The accessibility identifier is set
    // after the dequeue because a reused cell still has the one of its former row.
    const auto valueCell = [&](const QString& identifier, const QString& text, const QString& detail) {
        auto cell = TableViewCellUtils::dequeForTableView<ui::TableViewCell>(table, u"UITableViewCell"_s,
                                                                             ui::TableViewCellStyle::Value1);
        configureValueTableViewCell(*cell, text, detail);
        cell->setAccessibilityIdentifier(identifier);
        return std::static_pointer_cast<ui::TableViewCell>(cell);
    };
    switch (p.section) {
    case TitleLocation: {
        auto cell = TableViewCellUtils::dequeForTableView<SimpleTextFieldValueControllerCell>(
            table, u"SimpleTextFieldValueControllerCell"_s, ui::TableViewCellStyle::Value1);
        cell->setReturnKeyController(nullptr);
        // The cell hands this index path back with its value, so it must be set again on each
        // dequeue. A reused cell with the old path would write the location's text into the title.
        cell->setDataController(sharedAs<ViewControllerValueControllerProtocol>(), p);
        if (row == Title) {
            cell->configureWithLabel(fnd::localized(u"Title"_s), item->subjectForEditEvent());
            cell->setAccessibilityIdentifier(u"TitleCellIdentifier"_s);
        } else {
            const auto location = item->meetingLocation();
            cell->configureWithLabel(fnd::localized(u"Location"_s),
                                     location ? location->displayName() : QString());
            cell->setAccessibilityIdentifier(u"LocationCellIdentifier"_s);
        }
        if (auto* field = cell->detailTextField())
            field->setAccessibilityIdentifier(cell->accessibilityIdentifier() + u"Field"_s);
        return cell;
    }
    case Classification: {
        // The marking's name; a header no marking has shows as it is stored.
        const QString header = item->classificationHeader();
        const auto marking = services_.markings ? services_.markings->classificationForHeader(header)
                                                : std::optional<EmailClassification>();
        return valueCell(u"ClassificationCellIdentifier"_s, fnd::localized(u"Classification"_s),
                         marking ? marking->name : header);
    }
    case Conference:
        return valueCell(u"ConferenceCellIdentifier"_s, fnd::localized(u"Conference"_s),
                         conferenceDetailText());
    case Attendees:
        if (row == Invitees)
            return valueCell(u"InviteeCellIdentifier"_s, fnd::localized(u"Invitees"_s),
                             model_.inviteesDetailText());
        {
            auto cell = valueCell(u"ItemAttendeesAvailabilityCellIdentifier"_s,
                                  fnd::localized(u"Availability"_s), availabilityDetailText());
            // Only an answered lookup changes the colour: one for no conflict and another from the
            // first conflict on. In other states the detail keeps the colour that
            // configureValueTableViewCell gave it.
            if (ui::Label* detail = cell->detailTextLabel();
                detail && freeBusyController()->freeBusyStatus() == FreeBusyController::Answered)
                detail->setTextColor(freeBusyController()->conflictCount() < 1
                                         ? ColorUtils::functionColor()
                                         : ColorUtils::freeBusyInviteeConflictColor());
            return cell;
        }
    case Schedule:
        switch (row) {
        case AllDay: {
            auto cell = TableViewCellUtils::dequeForTableView<SwitchValueControllerCell>(
                table, u"SwitchValueControllerCell"_s, ui::TableViewCellStyle::Value1);
            cell->setDataController(sharedAs<ViewControllerValueControllerProtocol>(), p);
            cell->configureWithLabel(fnd::localized(u"All Day"_s), item->isAllDayEventValue());
            cell->enabledSwitch()->setAccessibilityIdentifier(u"AllDaySwitchIdentifier"_s);
            return cell;
        }
        case Starts:
            return valueCell(u"StartTimeCellIdentifier"_s, fnd::localized(u"Start"_s),
                             model_.startsDetailText(dateFormatter(), timeFormatter()));
        case Ends:
            return valueCell(u"EndTimeCellIdentifier"_s, fnd::localized(u"Ends"_s),
                             model_.endsDetailText(dateFormatter(), timeFormatter()));
        default: {
            // The two picker rows end up here. The cell is tied to the value row above it, Starts
            // or Ends, because setValueForIndexPath reads dates under those rows and has no branch
            // for the picker rows themselves. Neither picker gets a minimum date.
            const bool start = row == StartPicker;
            auto cell = datePickers_.dateSelectorCellForDataIndexPath(
                path(start ? Starts : Ends, Schedule), std::nullopt,
                start ? item->start() : item->endDateForDisplay());
            cell->setAccessibilityIdentifier(start ? u"kStartDatePickerCellIdentifier"_s
                                                   : u"kEndDatePickerCellIdentifier"_s);
            return cell;
        }
        }
    case Options:
        switch (row) {
        case MoreOptions:
            return valueCell(u"ShowMoreCellIdentifier"_s,
                             fnd::localized(showMoreOptions_ ? u"Show Less"_s : u"Show More"_s), QString());
        case Repeat:
            return valueCell(u"RepeatCellIdentifier"_s, fnd::localized(u"Repeat"_s),
                             item->recurrence()
                                 ? MeetingRecurrenceFormatter::stringForMeetingRecurrence(*item->recurrence())
                                 : fnd::localized(u"Never"_s));
        case EndRepeat:
            // A hidden row is still a row of the table, so this cell can be asked for while the
            // event has no repeat rule; the detail is then empty.
            return valueCell(u"EndRepeatCellIdentifier"_s, fnd::localized(u"End Repeat"_s),
                             item->recurrence() ? item->recurrence()->endRecurrenceWithDateFormatter(
                                                      endRepeatDateFormatter())
                                                : QString());
        case Reminder:
            return valueCell(u"ReminderCellIdentifier"_s, fnd::localized(u"Reminder"_s),
                             item->reminderMinutesLabelText());
        case ShowAs:
            return valueCell(u"AvailabilityCellIdentifier"_s, fnd::localized(u"Show As"_s),
                             item->busyStatusString());
        default: {
            auto cell = TableViewCellUtils::dequeForTableView<SwitchValueControllerCell>(
                table, u"SwitchValueControllerCell"_s, ui::TableViewCellStyle::Value1);
            cell->setDataController(sharedAs<ViewControllerValueControllerProtocol>(), p);
            cell->configureWithLabel(fnd::localized(u"Private"_s), item->sensitivity().toInt() == 2);
            cell->enabledSwitch()->setAccessibilityIdentifier(u"kPrivacySwitchIdentifier"_s);
            cell->setAccessibilityIdentifier(u"PrivateCellIdentifier"_s);
            return cell;
        }
        }
    default:
        return valueCell(u"AttachmentsCellIdentifier"_s, fnd::localized(u"Attachments"_s), QString());
    }
}

std::optional<double> EditCalendarItemViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                              const ui::IndexPath& p) {
    // Rows are hidden by a height of 0 and stay in the table, which keeps the row constants valid
    // as index paths whatever is shown at the moment.
    if (!model_.item())
        return 0.0;
    // A picker row directly follows its value row, so one less names the row whose picker is
    // meant: StartPicker leads to Starts, EndPicker to Ends.
    if (p.section == Schedule && (p.row == StartPicker || p.row == EndPicker))
        return datePickers_.datePickerCellHeightForDataRow(p.row - 1, Schedule);
    // The availability row shows while an invitee has a conflict, or the lookup failed, on an
    // account whose server answers availability lookups.
    const bool shown =
        model_.rowIsShown(p, showMoreOptions_, std::nullopt,
                          p.section == Attendees && p.row == Availability && isAvailabilityRowShown());
    return shown ? FontDynamicType::defaultScaledRowHeight() : 0.0;
}

std::optional<double> EditCalendarItemViewController::heightForHeaderInSection(ui::TableView& table,
                                                                               qsizetype section) {
    // These two sections can be switched off and have no rows then. Their header shrinks to almost
    // nothing, so that no gap of normal size is left in the form.
    if (numberOfRowsInSection(table, section) == 0 && (section == Classification || section == Attachments))
        return 0.1;
    return TableSectionHeader::heightForStandardHeader() / 2;
}

std::shared_ptr<ui::View> EditCalendarItemViewController::viewForHeaderInSection(ui::TableView& table,
                                                                                 qsizetype section) {
    auto header = std::make_shared<ui::View>();
    header->setBackgroundColor(Qt::transparent);
    // The first section has no rows above it, so its header needs no line at the top.
    if (section == TitleLocation)
        SeparatorLineView::addSeparatorToOutsideBottomOfView(*header, table.separatorColor());
    else
        SeparatorLineView::addSeparatorToOutsideTopAndBottomOfView(*header, table.separatorColor());
    return header;
}

void EditCalendarItemViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                     const ui::IndexPath& p) {
    // Switch cells are passed over and keep their accessory view. For the others it is set or
    // cleared at each display, since an arrow or a spinner would otherwise wander to another row
    // with a reused cell. highlightRowsInError calls this method for cells already on screen too,
    // so a second run has to give the same result.
    if (!dynamic_cast<SwitchValueControllerCell*>(&cell)) {
        if (p.section == Options && p.row == MoreOptions) {
            cell.setAccessoryView(showMoreOptions_ ? ImageViewUtils::smallUpArrowImageView()
                                                   : ImageViewUtils::smallDownArrowImageView());
        } else if (p.section == Attendees && p.row == Availability &&
                   freeBusyController()->freeBusyStatus() == FreeBusyController::Running) {
            auto spinner = std::make_shared<IndeterminateProgressView>(IndeterminateProgressViewStyleNormal);
            spinner->startAnimating();
            cell.setAccessoryView(spinner);
        } else
            cell.setAccessoryView(nullptr);
    }
    if (auto* picker = dynamic_cast<DateSelectorCell*>(&cell)) {
        // Set at display time because the all-day switch can change between two displays of the
        // same picker cell; an all-day event lets the user pick days without a time.
        picker->datePicker().setDatePickerMode(model_.item() && model_.item()->isAllDayEventValue()
                                                   ? ui::DatePickerMode::Date
                                                   : ui::DatePickerMode::DateAndTime);
        picker->datePicker().setMinuteInterval(5);
    }
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    EventEditorErrorBorder::show(cell, isRowInError(p));
}

void EditCalendarItemViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, false);
    // Leaves before endEditing below: the tap belongs to a text field in this section, and ending
    // the editing would take the keyboard away from it.
    if (p.section == TitleLocation)
        return;
    view()->endEditing(true);
    switch (p.section) {
    case Classification:
        if (ui::NavigationController* navigation = navigationController())
            if (const auto screen = classificationScreen())
                navigation->pushViewController(screen, true);
        break;
    case Attachments:
        // Links to files of the file-sharing application: its answer comes back to
        // didReceiveOmbrelLinks.
        OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(*this, weakAs<OmbrelManagerProtocol>());
        break;
    case Conference:
        // A nonzero policy leaves no choice to offer, so the list of custom conferences opens
        // directly. With 0, or with no policy function, the user is asked first.
        if (services_.webAndAudioOptionsPolicy && services_.webAndAudioOptionsPolicy() != 0)
            presentExternalMeetingViewControllerWithExternalMeetingType(kConferenceTypeCustom);
        else
            showActionSheetForWebAndAudioChoiceAtIndexPath(p);
        break;
    case Schedule:
        if (p.row == Starts || p.row == Ends)
            datePickers_.setDatePickerDataIndexPath(p);
        break;
    case Attendees:
        if (p.row == Invitees) {
            if (auto* navigation = navigationController())
                navigation->pushViewController(attendeesViewController(), true);
        } else if (isAvailabilityRowShown()) {
            // An answer opens the availability screen, and a running lookup ignores the tap
            // because its result is still to come. A failed or offline lookup is started again, so
            // the tap serves as a retry.
            const int status = freeBusyController()->freeBusyStatus();
            if (status == FreeBusyController::Answered) {
                if (auto* navigation = navigationController())
                    if (auto screen = freeBusyController()->freeBusyAvailabilityViewController(
                            [weak = weak_from_this(), this](fnd::Date start) {
                                // The captured this may be used only while the weak pointer has
                                // not expired; the availability screen could call back after the
                                // editor is gone.
                                if (!weak.expired())
                                    meetingStartPicked(start);
                            }))
                        navigation->pushViewController(screen, true);
            } else if (status != FreeBusyController::Running) {
                askForAvailability();
            }
        }
        break;
    case Options:
        if (p.row == MoreOptions) {
            showMoreOptions_ = !showMoreOptions_;
            // The whole section is reloaded because the flag affects more than the tapped row: its
            // title and arrow change, and so do the heights of the rows that it shows or hides.
            table.reloadSections({Options}, ui::TableViewRowAnimation::None);
            view()->setNeedsLayout();
        } else if (p.row != Private) {
            pushOptionScreen(p.row);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- invitees and availability

const std::shared_ptr<FreeBusyController>& EditCalendarItemViewController::freeBusyController() {
    // Created on first use and not in the constructor. There weak_from_this() would still be
    // empty, the observer would find the pointer expired and every status change would be ignored.
    // The capture is weak because the editor owns the controller.
    if (!freeBusy_) {
        freeBusy_ = std::make_shared<FreeBusyController>(services_.freeBusy);
        freeBusy_->setStatusObserver([weak = weak_from_this(), this](int, int) {
            if (!weak.expired())
                freeBusyStatusChanged();
        });
    }
    return freeBusy_;
}

void EditCalendarItemViewController::askForAvailability() {
    freeBusyController()->requestAttendeesFreeBusyInfoFromServerAfterDelay(
        FreeBusyController::kDefaultInvocationDelay);
}

bool EditCalendarItemViewController::isAvailabilityRowShown() {
    // Height, detail text and the tap all ask this one method, so they can't disagree. Two
    // conflicts show the row, and an answered lookup with none hides it. With no conflict and an
    // offline lookup the row shows if there is at least one invitee, otherwise it stays hidden.
    const auto& item = model_.item();
    const auto account = item ? item->exchangeAccount() : nullptr;
    if (!account || !account->accountSupportsFreeBusyAvailability())
        return false;
    FreeBusyController& lookup = *freeBusyController();
    if (lookup.conflictCount() != 0)
        return true;
    // A lookup that failed stays in sight: hidden, it would read as a meeting without conflicts.
    const int status = lookup.freeBusyStatus();
    return (status == FreeBusyController::Failed || status == FreeBusyController::Offline) &&
           lookup.inviteeDataSource()->inviteesCount() > 0;
}

// Text exists for an answer and for the two failures. A running lookup falls into the default and
// has no text; willDisplayCell puts a spinner in the row instead.
QString EditCalendarItemViewController::availabilityDetailText() {
    if (!isAvailabilityRowShown())
        return QString();
    switch (freeBusyController()->freeBusyStatus()) {
    case FreeBusyController::Answered:
        return CalendarStrings::inviteeConflictLabelTextForConflictCount(
            freeBusyController()->conflictCount());
    case FreeBusyController::Failed:
        return fnd::localized(u"Unavailable"_s);
    case FreeBusyController::Offline:
        return fnd::localized(u"Offline"_s);
    default:
        return QString();
    }
}

// The row's height, text, colour and spinner all depend on the status, and reloading this one row
// works them out together.
void EditCalendarItemViewController::freeBusyStatusChanged() {
    reloadRows({path(Availability, Attendees)});
}

// Used when another screen picks the start, so there is no index path to report under and the
// model is called directly. A picker among the returned rows that shows an older date is refreshed
// by reloadRows.
void EditCalendarItemViewController::meetingStartPicked(fnd::Date start) {
    reloadRows(model_.applyStart(start));
    askForAvailability();
}

std::shared_ptr<FreeBusyAddInviteeViewController> EditCalendarItemViewController::attendeesViewController() {
    // The screen works on the editor's own item and shares its FreeBusyController, so both see the
    // same lookup instead of starting two. Changes come back through the callbacks while the
    // screen is open, not when it closes.
    auto screen = std::make_shared<FreeBusyAddInviteeViewController>(services_.freeBusy);
    screen->setCalendarItem(model_.item());
    screen->setFreeBusyController(freeBusyController());
    const std::weak_ptr<void> weak = weak_from_this();
    screen->setRecipientsChangedCallback(
        [weak, this](const QList<std::shared_ptr<MessageEmailAddress>>& required,
                     const QList<std::shared_ptr<MessageEmailAddress>>& optional) {
            const auto& item = model_.item();
            if (weak.expired() || !item)
                return;
            // The item has to be updated first: the model works out the affected rows from it, the
            // bar button reads its attendee list to choose between Save and Send, and the new
            // lookup is for the new list.
            item->updateWithRequiredRecipientsOptionalRecipients(required, optional);
            reloadRows(model_.attendeesChanged());
            updateRightBarButton();
            askForAvailability();
        });
    screen->setMeetingTimeChangedCallback([weak, this](fnd::Date, fnd::Date start) {
        if (!weak.expired())
            meetingStartPicked(start);
    });
    return screen;
}

// ---------------------------------------------------------------- conference

QString EditCalendarItemViewController::conferenceDetailText() const {
    // Tries the sources in a fixed order: under a nonzero policy the label alone, then the key of
    // the chosen conference, then a key found in the event's location, and last the label. The
    // label reads "None" when nothing was chosen. A key that yields no meeting id falls back to
    // the label as well.
    const TeleconferenceData& chosen = teleconferenceData_;
    const QString label =
        chosen.conferenceLabel.isEmpty() ? fnd::localized(u"None"_s) : chosen.conferenceLabel;
    if (services_.webAndAudioOptionsPolicy && services_.webAndAudioOptionsPolicy() != 0)
        return label;
    if (chosen.isPLN() && !chosen.conferenceKey.isEmpty()) {
        const QString id = StringPLN::meetingIDWithPLNPrefix(chosen.conferenceKey);
        return id.isEmpty() ? label : id;
    }
    const QString fromLocation = model_.item() ? model_.item()->plnKeyFromLocation() : QString();
    if (!fromLocation.isEmpty()) {
        const QString id = StringPLN::meetingIDWithPLNPrefix(fromLocation);
        return id.isEmpty() ? label : id;
    }
    return label;
}

// Lets the user choose between the two kinds of conference, each leading to the same list screen
// with another type. The blocks hold the editor weakly because the sheet is kept in sheet_.
// Backing out only takes the selection off the row.
void EditCalendarItemViewController::showActionSheetForWebAndAudioChoiceAtIndexPath(
    const ui::IndexPath& indexPath) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto opens = [weak](int type) {
        return [weak, type](CustomActionSheetAction&) {
            if (auto self = std::static_pointer_cast<EditCalendarItemViewController>(weak.lock()))
                self->presentExternalMeetingViewControllerWithExternalMeetingType(type);
        };
    };
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak;
    for (const auto& [title, type] : {std::pair{u"Parlane"_s, kConferenceTypeOnlineMeeting},
                                      std::pair{u"Other Conference"_s, kConferenceTypeCustom}}) {
        auto action = CustomActionSheetAction::actionWithTitle(
            fnd::localized(title), CustomActionSheetAction::StyleDefault, opens(type));
        // Both choices present another screen, which has to wait until the sheet has left.
        action->handleAfterDismiss = true;
        action->animateDismiss = !DeviceUtils::iPad();
        sheet->addAction(action);
    }
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        QString(), CustomActionSheetAction::StyleCancel, [weak, indexPath](CustomActionSheetAction&) {
            if (auto self = std::static_pointer_cast<EditCalendarItemViewController>(weak.lock());
                self && self->isViewLoaded())
                self->tableView().deselectRowAtIndexPath(indexPath, true);
        }));
    sheet_ = sheet;
    if (DeviceUtils::iPad()) {
        sheet->showFromIndexPath(indexPath, tableView(), 3, true);
        return;
    }
    ui::NavigationController* navigation = navigationController();
    sheet->showInView(navigation ? *navigation->view() : *view());
}

std::shared_ptr<ExternalMeetingsListViewController>
EditCalendarItemViewController::conferenceListViewControllerForExternalConferenceType(int type) {
    // Returns null without an item, and the caller then presents nothing. The services are made
    // for this very item; without a factory the chooser gets default ones.
    const auto& item = model_.item();
    if (!item)
        return nullptr;
    ExternalMeetingsListViewController::Services services;
    if (services_.conferenceServices)
        services = services_.conferenceServices(*item);
    auto chooser = std::make_shared<ExternalMeetingsListViewController>(type, std::move(services));
    // Both blocks hold the editor weakly: the editor presents the chooser.
    std::weak_ptr<EditCalendarItemViewController> weak =
        std::static_pointer_cast<EditCalendarItemViewController>(shared_from_this());
    chooser->setSetExternalMeetingSettingBlock([weak](const std::optional<TeleconferenceData>& conference) {
        if (const auto editor = weak.lock())
            editor->applyConference(conference);
    });
    // The values are read when the chooser asks, not when it is opened, so it sees the item's
    // present title and times. If the editor or its item is gone, it gets an empty description.
    chooser->setGetExternalMeetingSettingBlock([weak] {
        ConferenceEventInfo info;
        const auto editor = weak.lock();
        if (!editor || !editor->model_.item())
            return info;
        const auto& edited = editor->model_.item();
        info.conference = editor->teleconferenceData_;
        info.subject = edited->subject();
        info.start = edited->start();
        info.end = edited->end();
        info.recurs = edited->recurrence() != nullptr;
        info.allDay = edited->isAllDayEventValue();
        return info;
    });
    return chooser;
}

void EditCalendarItemViewController::presentExternalMeetingViewControllerWithExternalMeetingType(int type) {
    const auto chooser = conferenceListViewControllerForExternalConferenceType(type);
    if (!chooser)
        return;
    auto navigation = std::make_shared<AppNavigationController>(chooser);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(navigation, true);
}

// An absent conference resets the stored data to its defaults, so the Conference row falls back to
// a key from the location or to "None".
void EditCalendarItemViewController::applyConference(const std::optional<TeleconferenceData>& conference) {
    teleconferenceData_ = conference.value_or(TeleconferenceData{});
    const QString invite = teleconferenceData_.conferenceInvite;
    if (!invite.isEmpty()) {
        // The invitation is plain text, so it is escaped here before it is placed inside markup.
        // In an existing event a horizontal rule follows it and sets it apart from notes already
        // written; a new event gets none.
        const QString text = invitationHtml(invite);
        insertHTMLToNotesSection(model_.isNewEvent()
                                     ? fnd::format(uR"(<div dir="auto"><p>%@</p></div>)"_s, text)
                                     : fnd::format(uR"(<div dir="auto"><p>%@</p><hr></div>)"_s, text));
        if (isViewLoaded())
            richTextEditor().restoreCaretPosition();
    }
    EventEditorModel::Rows rows{path(Location, TitleLocation), path(0, Conference)};
    // The location is overwritten for this kind of conference alone; others leave the user's text
    // as it is. Unlike in setValueForIndexPath, the Location row is reloaded too, because the new
    // text did not come from its own text field.
    if (teleconferenceData_.isPLN())
        model_.applyLocation(StringPLN::meetingIDWithPLNPrefix(teleconferenceData_.conferenceKey));
    reloadRows(rows);
}

// The placeholder goes first so that it doesn't remain over the new text. The caret is restored
// before inserting, because a sheet or another screen has had the focus since and the insertion
// happens at the current caret.
void EditCalendarItemViewController::insertHTMLToNotesSection(const QString& html) {
    if (html.isEmpty() || !isViewLoaded())
        return;
    richTextEditor().hidePlaceholderText();
    richTextEditor().restoreCaretPosition();
    richTextEditor().insertHtmlAtCurrentInsertionPoint(html);
}

void EditCalendarItemViewController::didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) {
    // The links go into the notes where the caret was (escaped by the helper); Save writes them.
    insertHTMLToNotesSection(OmbrelHelper::htmlStringFromAttachmentLinksReturnedByOmbrelApp(links));
}

// ---------------------------------------------------------------- option screens

std::shared_ptr<ui::ViewController> EditCalendarItemViewController::classificationScreen() {
    // Without a marking service there is no list to show; the null result makes the tap on the row
    // do nothing.
    if (!services_.markings)
        return nullptr;
    auto& markings = *services_.markings;
    const auto& item = model_.item();
    std::weak_ptr<ViewController> weak = weak_from_this();
    return std::make_shared<EmailClassificationsViewController>(
        markings.emailClassifications(),
        markings.classificationForHeader(item ? item->classificationHeader() : QString()),
        markings.minimumClassificationForMeetingOrganizer(),
        [weak](const std::optional<EmailClassification>& chosen) {
            auto self = std::static_pointer_cast<EditCalendarItemViewController>(weak.lock());
            if (!self || !chosen || !self->model_.item())
                return;
            // The header is what gets stored, while the row shows the marking's name, which
            // cellForRowAtIndexPath looks up from the header again.
            self->model_.item()->setClassificationHeader(chosen->header);
            self->reloadRows({path(0, Classification)});
        });
}

std::shared_ptr<SelectOptionsViewController>
EditCalendarItemViewController::optionList(const QString& title, std::vector<RowOption> options,
                                           qint64 selected, const QString& header, qsizetype row) {
    // Builds the list screen used for Reminder and ShowAs. The chosen value is passed to
    // setValueForIndexPath when the list is left, under the row given here, so the model handles
    // it like a value from a cell.
    auto list = std::make_shared<SelectOptionsViewController>();
    list->navigationItem().setTitle(title);
    list->setRowOptions(std::move(options));
    list->setSelectedIndex(selected);
    list->setOptionsHeaderText(header);
    // Only a choice the user moved is written back: leaving untouched keeps a stored value the list
    // cannot show (a 10-minute reminder, a pattern outside the six).
    list->setPopTarget(weak_from_this(),
                       ui::weakAction(this, [selected, row](EditCalendarItemViewController& self,
                                                            SelectOptionsViewController& screen) {
                           // Positions are compared, not values: a list opened at index 3 and left
                           // at index 3 writes nothing, even if the user had tapped other options
                           // in between.
                           if (screen.selectedIndex() != selected)
                               self.setValueForIndexPath(screen.valueForSelectedIndex(), path(row, Options));
                       }));
    return list;
}

std::shared_ptr<ui::ViewController> EditCalendarItemViewController::optionScreenForRow(qsizetype row) {
    const auto& item = model_.item();
    // A null result here, as for a row without a screen of its own, makes pushOptionScreen do
    // nothing.
    if (!item)
        return nullptr;
    // The note is meant for events that already exist and is shown by the Reminder and ShowAs
    // lists; the two repeat screens don't take it.
    const QString note = model_.isNewEvent() ? QString() : EventEditorOptions::organizerNote();
    switch (row) {
    case Repeat: {
        auto list = std::make_shared<SelectOptionsViewController>();
        const qint64 selected = EventEditorOptions::recurrenceOptionIndex(item->recurrence().get());
        list->navigationItem().setTitle(fnd::localized(u"Repeat"_s));
        list->setRowOptions(EventEditorOptions::recurrenceOptions());
        list->setSelectedIndex(selected);
        list->setPopTarget(weak_from_this(),
                           ui::weakAction(this, [selected](EditCalendarItemViewController& self,
                                                           SelectOptionsViewController& screen) {
                               if (screen.selectedIndex() == selected || !self.model_.item())
                                   return;
                               // The list yields an option number, which is turned into the rule's
                               // attributes with the help of the start date. The start is read
                               // now, not when the list was opened. No attributes means no
                               // repetition and is sent on as an invalid QVariant.
                               const auto attributes = EventEditorOptions::recurrenceAttributesForOption(
                                   screen.valueForSelectedIndex().toLongLong(),
                                   self.model_.item()->start().value_or(fnd::Date::now()));
                               self.setValueForIndexPath(attributes ? QVariant(*attributes) : QVariant(),
                                                         path(Repeat, Options));
                           }));
        return list;
    }
    case EndRepeat: {
        const auto rule = item->recurrence();
        // The end of a repetition can be edited only if there is a repetition.
        if (!rule)
            return nullptr;
        // A missing start is replaced by the present moment, and below a missing end by the start,
        // since the screen takes plain dates and not optional ones.
        const fnd::Date start = item->start().value_or(fnd::Date::now());
        return std::make_shared<EndRecurrenceViewController>(
            rule, start, item->end().value_or(start),
            ui::weakAction(this, [](EditCalendarItemViewController& self, std::optional<fnd::Date> until) {
                // The date is packed the way setValueForIndexPath reads it, as a 64-bit count of
                // milliseconds: one minute after the epoch is 60000. No date becomes an invalid
                // QVariant, which stands for a series without an end.
                self.setValueForIndexPath(until ? QVariant::fromValue(qint64(until->msecsSinceEpoch()))
                                                : QVariant(),
                                          path(EndRepeat, Options));
            }));
    }
    case Reminder:
        return optionList(fnd::localized(u"Reminder"_s), EventEditorOptions::reminderOptions(),
                          EventEditorOptions::reminderOptionIndex(item->reminderMinutesBeforeStart()), note,
                          Reminder);
    case ShowAs:
        return optionList(fnd::localized(u"Show As"_s), EventEditorOptions::busyStatusOptions(),
                          EventEditorOptions::busyStatusForDisplay(item->busyStatus()), note, ShowAs);
    default:
        return nullptr;
    }
}

void EditCalendarItemViewController::pushOptionScreen(qsizetype row) {
    ui::NavigationController* navigation = navigationController();
    // Does nothing if the row has no screen or the editor isn't inside a navigation controller.
    if (const auto screen = optionScreenForRow(row); screen && navigation)
        navigation->pushViewController(screen, true);
}
