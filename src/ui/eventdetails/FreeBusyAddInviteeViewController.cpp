/*
 * Runs the screen that edits a meeting's required and optional invitees and shows whether each is
 * free at the meeting's time. People come in through a token field or the contact picker, become
 * rows of the data source, and are asked about in look-ups whose answers are written back address
 * by address before the conflict row is recounted. The data source may be shared with a free/busy
 * controller, so changes made here show there at once. Call setCalendarItem before
 * setFreeBusyController, and both before the view loads. onClose hands the two lists back and ends
 * whatever is still running.
 */
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/RecipientDirectory.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/eventdetails/FreeBusyAvailabilityViewController.h"
#include "ui/eventdetails/FreeBusyController.h"
#include "ui/eventdetails/FreeBusyInviteeCell.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ViewUtils.h"

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kLookingUp = FreeBusyInviteeCell::kLookingUp;

bool sameAddress(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- set-up

FreeBusyAddInviteeViewController::FreeBusyAddInviteeViewController(FreeBusyServices services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , services_(std::move(services)) {}

// Covers a screen destroyed without onClose(), which otherwise has already cancelled the requests
// and emptied both members.
FreeBusyAddInviteeViewController::~FreeBusyAddInviteeViewController() {
    if (refreshHandle_)
        refreshHandle_->cancelOperation();
    for (const auto& lookup : lookups_)
        if (lookup.handle)
            lookup.handle->cancelOperation();
}

// Takes the times, account and organizer the look-ups need. A null item replaces item_ and leaves
// the other fields as they were.
void FreeBusyAddInviteeViewController::setCalendarItem(const CalendarItemPtr& item) {
    item_ = item;
    if (!item)
        return;
    start_ = item->start().value_or(fnd::Date::now());
    // An item without an end is treated as ending at its start, so its length is 0.
    end_ = item->end().value_or(start_);
    shouldShowAvailability_ = !item->isAllDayEventValue();
    const auto account = item->exchangeAccount();
    accountId_ = account ? account->accountId() : QString();
    // The account's own address is the starting value; an organizer stored in the item with a
    // non-empty address replaces it. addRecipient uses the result to keep the organizer out of the
    // lists.
    organizerEmail_ = account ? account->primarySMTPAddress() : QString();
    if (const auto organizer = item->organizer(); organizer && !organizer->emailAddress().isEmpty())
        organizerEmail_ = organizer->emailAddress();
    accountSupportsFreeBusyLookup_ = account && account->accountSupportsFreeBusyAvailability();
}

void FreeBusyAddInviteeViewController::setFreeBusyController(
    const std::shared_ptr<FreeBusyController>& controller) {
    controller_ = controller;
    // The controller's own data source is used, not a copy. With no controller this stays null
    // until viewDidLoad makes an empty one.
    dataSource_ = controller ? controller->inviteeDataSource() : nullptr;
    // Reads item_, hence the call order. Once the meeting's time has changed, replies people gave
    // for the old time no longer protect their status from being overwritten by a look-up.
    alwaysShowProgressOnRefresh_ = item_ && item_->haveTimePropertiesChanged();
}

// Each token cell is made on first use and then kept by the screen instead of being recycled by
// the table, so what is typed in it survives a reload.
TokenCell* FreeBusyAddInviteeViewController::requiredInviteeCell() {
    if (!requiredCell_)
        requiredCell_ = createTokenCell(u"kRequiredInviteeCellIdentifier"_s);
    return requiredCell_.get();
}

TokenCell* FreeBusyAddInviteeViewController::optionalInviteeCell() {
    if (!optionalCell_)
        optionalCell_ = createTokenCell(u"kOptionalInviteeCellIdentifier"_s);
    return optionalCell_.get();
}

TokenCell* FreeBusyAddInviteeViewController::tokenCellForSection(qsizetype section) {
    return section == OptionalSection ? optionalInviteeCell() : requiredInviteeCell();
}

std::shared_ptr<TokenCell> FreeBusyAddInviteeViewController::createTokenCell(const QString& identifier) {
    auto cell = TokenCell::create(accountId_, services_.directory, false, false, true);
    // shared_from_this() needs the screen to be owned by a shared_ptr already, so no token cell
    // can be created from the constructor.
    cell->setTokenDelegate(std::dynamic_pointer_cast<TokenCellDelegate>(shared_from_this()));
    cell->tokenFieldView()->setBounces(false);
    cell->tokenFieldView()->setScrollEnabled(false);
    if (isViewLoaded())
        cell->tokenFieldView()->setHeightForResultsTable(
            ViewControllerUtils::heightWithoutNavigationBar(*this));
    cell->tokenFieldView()->separator()->setHidden(true);
    // Leftover text stays plain text when the field loses focus. didSelectRowAtIndexPath relies on
    // this: it reads the text itself and adds it to the right list.
    cell->tokenField()->setShouldTokenizeOnEndEditing(false);
    cell->setAccessibilityIdentifier(identifier);
    cell->setObjectName(identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void FreeBusyAddInviteeViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    navigationItem().setTitle(fnd::localized(u"Invitees"_s));
    // The back button seen on this screen belongs to the navigation item of the screen below, so
    // its blank title has to be set there.
    if (auto* navigation = navigationController())
        if (auto* below = NavigationControllerUtils::nextToTopViewController(*navigation))
            below->navigationItem().setBackBarButtonItem(
                ui::BarButtonItem::withTitle(QString(), ui::BarButtonItemStyle::Plain, {}));
    auto refresh = std::make_shared<ui::RefreshControl>();
    refresh->setTintColor(ColorUtils::AppPrimaryActionColor());
    refresh->addAction(ui::ControlEventValueChanged,
                       ui::weakAction(this, [](FreeBusyAddInviteeViewController& self) { self.refresh(); }));
    table->setRefreshControl(refresh);
    table->setBackgroundColor(ColorUtils::UIColorFromRGB(0xEEEEEE));
    table->setTableFooterView(std::make_shared<ui::View>(QRectF()));
    table->setAccessibilityIdentifier(u"FreeBusyAddInviteeTable"_s);
    editingSection_ = RequiredSection;
    if (!dataSource_)
        dataSource_ = std::make_shared<FreeBusyInviteeDataSource>();
    updateInviteeTableView();
}

void FreeBusyAddInviteeViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    // The table does not recreate these two cells on a reload, so they have to be scaled by hand.
    for (const auto& cell : {requiredCell_, optionalCell_})
        if (cell)
            cell->scaleDynamicType();
    tableView()->reloadData();
}

void FreeBusyAddInviteeViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::TableViewController::viewWillTransitionToSize(size);
    // Once the screen has its new size.
    fnd::DispatchQueue::main()->async([weak = weak_from_this()] {
        if (const auto self = std::static_pointer_cast<FreeBusyAddInviteeViewController>(weak.lock()))
            self->handleInterfaceOrientationChanges();
    });
}

void FreeBusyAddInviteeViewController::handleInterfaceOrientationChanges() {
    if (!isViewLoaded())
        return;
    const double height = ViewControllerUtils::heightWithoutNavigationBar(*this);
    // Both cells are updated, including the one not on display, because it can come back later
    // with the same results table.
    for (const auto& cell : {requiredCell_, optionalCell_})
        if (cell) {
            cell->tokenFieldView()->setHeightForResultsTable(height);
            cell->tokenFieldView()->reloadResults();
        }
}

// Also runs on the way back from the availability screen, where the meeting time may have moved;
// the conflict row is therefore loaded again here.
void FreeBusyAddInviteeViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    tokenCellForSection(editingSection_)->tokenField()->becomeFirstResponder();
    if (accountSupportsFreeBusyLookup_)
        reloadConflictRow();
}

void FreeBusyAddInviteeViewController::updateInviteeTableView() {
    QStringList unknown;
    // Asks about people whose status is not known yet. kLookingUp belongs here too: a screen
    // closed during a look-up leaves that status behind in a shared data source, and the request
    // behind it has been cancelled.
    for (const auto& person : dataSource_->allInvitees())
        if (person->inviteStatus == 0 || person->inviteStatus == 5 || person->inviteStatus == kLookingUp)
            unknown.append(person->emailAddress());
    if (!unknown.isEmpty()) {
        fnd::Error error;
        if (auto handle = requestFreeBusyInfoForInvitees(unknown, {}, &error)) {
            // The addresses are kept with the handle because the rows draw their progress from
            // this list, not from inviteStatus alone.
            lookups_.push_back({handle, unknown});
            TVN_LOG(TVNLOG_INFO, u"Issued request for free busy information to server, waiting for response");
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to issue resolve recipient request with errorDomain=%@, errorCode=%ld",
                    error.domain(), static_cast<long>(error.code()));
            // With no request running nothing would ever replace kLookingUp, so it becomes 5.
            // Status 0 is left at 0, and people who have replied to the meeting keep what they
            // have.
            for (const QString& address : unknown)
                if (const auto person = dataSource_->inviteeWithEmailAddress(address);
                    person && person->inviteStatus != 0 && !person->hasRespondedToMeeting())
                    person->inviteStatus = 5;
        }
    }
    tableView()->reloadData();
}

// ---------------------------------------------------------------- look-ups

std::shared_ptr<AsyncOperationHandle> FreeBusyAddInviteeViewController::requestFreeBusyInfoForInvitees(
    const QStringList& addresses, std::function<void()> completion, fnd::Error* error) {
    // Null means that no request is running and completion will not be called. An account without
    // look-up support also sets the error; an empty address list returns null and leaves the error
    // untouched.
    if (!accountSupportsFreeBusyLookup_) {
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    if (addresses.isEmpty())
        return nullptr;
    const auto [from, to] = FreeBusyController::lookupWindow(start_, end_);
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    return services_.resolveRecipients(
        accountId_, addresses, from, to,
        [this, weak, addresses, completion](const std::shared_ptr<AsyncOperationRequest>&,
                                            const std::shared_ptr<Parser>& reply) {
            // The callbacks hold a plain `this`, so the weak pointer is tested first. closed_ is
            // needed as well: the screen can outlive onClose(), and by then the lists have been
            // handed over.
            if (weak.expired() || closed_)
                return;
            TVN_LOG(TVNLOG_DETAIL, u"SuccessCallback entry");
            handleAnswer(addresses, std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply));
            // Comes after all addresses are updated, so that the conflicts are counted from the
            // complete answer.
            reloadConflictRow();
            if (completion)
                completion();
        },
        [this, weak, addresses, completion](const std::shared_ptr<AsyncOperationRequest>&,
                                            const fnd::Error& failed) {
            if (weak.expired() || closed_)
                return;
            TVN_LOG(TVNLOG_ERROR,
                    u"Inside failure block for resolve recipients. errorDomain=%@, errorCode=%ld",
                    failed.domain(), static_cast<long>(failed.code()));
            // A failed request is settled address by address like an answer, which also removes it
            // from lookups_. Without that the rows would go on showing progress.
            for (const QString& address : addresses)
                updateAddress(address, 5, nullptr);
            reloadConflictRow();
            if (completion)
                completion();
        },
        error);
}

// Success is status 1 at three levels: the whole reply, the element for one address, and the
// availability of its first recipient. A failure at any level ends in updateAddress without a
// recipient, so each address asked about is settled in some way.
void FreeBusyAddInviteeViewController::handleAnswer(const QStringList& asked,
                                                    const std::shared_ptr<ResolveRecipientsResponse>& reply) {
    if (!reply || reply->status() != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get free-busy information");
        for (const QString& address : asked)
            updateAddress(address, 5, nullptr);
        return;
    }
    QStringList answered;
    for (const auto& element : reply->responses()) {
        if (!element)
            continue;
        // Noted before the status is checked, so an address answered with an error is not handled
        // a second time by the loop at the end.
        answered.append(element->to);
        if (element->status != 1) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to get free-busy information");
            updateAddress(element->to, element->status, nullptr);
            continue;
        }
        const auto recipient = element->recipients().isEmpty() ? nullptr : element->recipients().first();
        // Just the first recipient of an element is used; further matches for the same address are
        // ignored.
        if (recipient && recipient->availability && recipient->availability->status == 1)
            updateAddress(element->to, 1, recipient);
        else
            updateAddress(element->to,
                          recipient && recipient->availability ? recipient->availability->status : 5,
                          nullptr);
    }
    // Whoever the answer left out is not known to be free.
    for (const QString& address : asked)
        if (!answered.contains(address, Qt::CaseInsensitive))
            updateAddress(address, 5, nullptr);
}

// Writes one result to wherever the address occurs: the required list, the optional list and the
// organizer. Every failure is stored as 5, whatever number came in: status 7 without a recipient
// gives the same result as 5.
void FreeBusyAddInviteeViewController::updateAddress(const QString& address, qint64 status,
                                                     const std::shared_ptr<Recipient>& recipient) {
    const bool available =
        status == 1 && recipient && recipient->availability && recipient->availability->status == 1;
    const QString merged = available ? recipient->availability->mergedFreeBusy : QString();
    // Number of characters of the free/busy string that count for the meeting. The invitee stores
    // the whole string, but the status comes from the front part: with 2 slots, "0022" is judged
    // by "00".
    const qsizetype slots =
        FreeBusyInviteeDataSource::slotsNeededForDuration(end_.timeIntervalSinceDate(start_));
    for (const quint32 type :
         {quint32(FreeBusyInviteeDataSource::Required), quint32(FreeBusyInviteeDataSource::Optional)}) {
        const auto index = dataSource_->indexOfInviteeWithEmailAddress(address, type);
        if (!index)
            continue;
        const auto invitee = dataSource_->inviteeAtIndex(*index, type);
        // Someone who has replied to the meeting keeps that status unless the meeting time has
        // changed. The free/busy string is stored in either case.
        const bool mayChange = !invitee->hasRespondedToMeeting() || alwaysShowProgressOnRefresh_;
        if (available) {
            invitee->mergedFreeBusy = merged;
            if (mayChange)
                invitee->setInviteStatusWithMergedFreeBusy(merged.left(slots));
        } else if (mayChange) {
            invitee->inviteStatus = 5;
        }
        // Has to come before the row is reloaded: cellForRowAtIndexPath shows progress for as long
        // as a look-up still lists the address.
        clearOperationHandleForRecipient(address);
        if (isViewLoaded())
            tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRowInSection(*index, qsizetype(type))},
                                                ui::TableViewRowAnimation::None);
    }
    // The organizer is updated separately from the two invitee lists, so no row is reloaded. After
    // a failed look-up the earlier status and string stay.
    if (const auto& organizer = dataSource_->organizer();
        organizer && sameAddress(organizer->emailAddress(), address)) {
        if (available) {
            organizer->mergedFreeBusy = merged;
            organizer->setInviteStatusWithMergedFreeBusy(merged.left(slots));
        }
        clearOperationHandleForRecipient(address);
    }
}

// Every lookup that asked for `address` (in any letter case: the answer may spell it otherwise)
// forgets it; one left with nobody to ask about ends.
void FreeBusyAddInviteeViewController::clearOperationHandleForRecipient(const QString& address) {
    // A request for two people runs on when the first is settled and is dropped with the second.
    // This is also reached from within the answer's own callback, when the last address of that
    // request has been written.
    for (auto it = lookups_.begin(); it != lookups_.end();) {
        it->addresses.removeIf([&](const QString& asked) { return sameAddress(asked, address); });
        if (!it->addresses.isEmpty()) {
            ++it;
            continue;
        }
        if (it->handle)
            it->handle->cancelOperation();
        // erase() returns the next entry, which is why the loop head does not advance the
        // iterator.
        it = lookups_.erase(it);
    }
}

bool FreeBusyAddInviteeViewController::isRequestingStatusForRecipient(const QString& address) const {
    for (const auto& lookup : lookups_)
        if (lookup.addresses.contains(address, Qt::CaseInsensitive))
            return true;
    return false;
}

bool FreeBusyAddInviteeViewController::doesInviteeEmailMatchOrganizerEmail(const QString& address) const {
    // An empty address on either side is no match; otherwise an unknown organizer would equal a
    // recipient without an address.
    return !organizerEmail_.isEmpty() && !address.isEmpty() &&
           sameAddress(organizerEmail_.trimmed(), address.trimmed());
}

// Asks about every address the data source returns, known or not, unlike updateInviteeTableView.
// The pull-down indicator has to be stopped on each way out: no addresses, no request, or a
// finished request through the completion.
void FreeBusyAddInviteeViewController::refresh() {
    auto* control = isViewLoaded() ? tableView()->refreshControl() : nullptr;
    const QStringList addresses = dataSource_->emailAddressForInvitees();
    if (addresses.isEmpty()) {
        if (control)
            control->endRefreshing();
        return;
    }
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Error error;
    refreshHandle_ = requestFreeBusyInfoForInvitees(
        addresses,
        [this, weak] {
            if (weak.expired())
                return;
            refreshHandle_.reset();
            if (auto* c = tableView()->refreshControl())
                c->endRefreshing();
        },
        &error);
    if (refreshHandle_) {
        // The handle is held twice: here so that the rows show progress, and in refreshHandle_ to
        // mark the running refresh.
        lookups_.push_back({refreshHandle_, addresses});
        TVN_LOG(TVNLOG_INFO, u"Issued request for free busy information to server, waiting for response");
    } else {
        TVN_LOG(TVNLOG_ERROR, u"Failed to issue resolve recipient request with errorDomain=%@, errorCode=%ld",
                error.domain(), static_cast<long>(error.code()));
        // The completion does not run when no request was issued, so the indicator is stopped
        // here.
        if (control)
            control->endRefreshing();
    }
    tableView()->reloadData();
}

// ---------------------------------------------------------------- adding

void FreeBusyAddInviteeViewController::addRecipient(const EasRecipient& recipient, qsizetype section) {
    // The token field is just the way in: a person added becomes a row of the list. The tokens are
    // therefore removed on every path, also when the recipient is turned down.
    const auto clearTokens = [&] {
        if (auto* cell = tokenCellForSection(section))
            cell->tokenField()->removeAllTokens();
    };
    if (dataSource_->inviteeWithEmailAddress(recipient.emailAddress())) {
        TVN_LOG(TVNLOG_DETAIL, u"Recipient with email address already added to the invitee list");
        clearTokens();
        return;
    }
    // The organizer takes part anyway and is left out without a message. The comparison ignores
    // letter case and outer spaces.
    if (doesInviteeEmailMatchOrganizerEmail(recipient.emailAddress())) {
        clearTokens();
        return;
    }
    const quint32 type = section == OptionalSection ? FreeBusyInviteeDataSource::Optional
                                                    : FreeBusyInviteeDataSource::Required;
    if (const auto invitee = dataSource_->addInviteeWithDisplayNameAndEmail(recipient, type)) {
        fnd::Error error;
        // Set before the request goes out and replaced by the answer. If no request can be issued,
        // for instance because the account has no look-up support, it becomes 5 below.
        invitee->inviteStatus = kLookingUp;
        if (auto handle = requestFreeBusyInfoForInvitees({invitee->emailAddress()}, {}, &error)) {
            lookups_.push_back({handle, {invitee->emailAddress()}});
            TVN_LOG(TVNLOG_INFO, u"Issued request for free busy information to server, waiting for response");
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to issue resolve recipient request with errorDomain=%@, errorCode=%ld",
                    error.domain(), static_cast<long>(error.code()));
            invitee->inviteStatus = 5;
        }
        if (isViewLoaded())
            tableView()->reloadData();
    }
    clearTokens();
}

void FreeBusyAddInviteeViewController::didAddToken(TokenCell& cell, RXToken& token) {
    // The cell is recognised by its address in memory; whatever is not the optional cell counts as
    // required.
    addRecipient(token.recipient(), &cell == optionalCell_.get() ? OptionalSection : RequiredSection);
}

void FreeBusyAddInviteeViewController::addTokenButtonPressed(TokenCell& cell) {
    // The picker reports just a recipient, so the cell whose button was pressed is remembered to
    // choose the list. didSelectContact compares this pointer and does not follow it.
    addingContactsCell_ = &cell;
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    picker_ = GALContactsViewController::presentRecipientPicker(
        navigationController() ? *static_cast<ui::ViewController*>(navigationController()) : *this,
        [this, weak](const EasRecipient& recipient) {
            if (!weak.expired())
                didSelectContact(recipient);
        },
        services_.contacts);
}

void FreeBusyAddInviteeViewController::didSelectContact(const EasRecipient& recipient) {
    addRecipient(recipient, addingContactsCell_ == optionalCell_.get() ? OptionalSection : RequiredSection);
}

// ---------------------------------------------------------------- table

qsizetype FreeBusyAddInviteeViewController::conflictCount() const {
    return dataSource_ ? dataSource_->inviteeAvailabilityConflictCount() : 0;
}

void FreeBusyAddInviteeViewController::reloadConflictRow() {
    // Without look-up support the table has two sections, and there is no conflict section to
    // reload.
    if (accountSupportsFreeBusyLookup_ && isViewLoaded())
        tableView()->reloadSections({ConflictSection}, ui::TableViewRowAnimation::None);
}

qsizetype FreeBusyAddInviteeViewController::numberOfSectionsInTableView(ui::TableView&) {
    return accountSupportsFreeBusyLookup_ ? 3 : 2;
}

qsizetype FreeBusyAddInviteeViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section == ConflictSection)
        return 1;
    // Section numbers double as the data source's invitee types, here and in the other table
    // methods, so the two sets of values must stay equal. The extra row is for adding: with 3
    // invitees, rows 0 to 2 are people and row 3 is the entry.
    return dataSource_->inviteesWithType(quint32(section)).size() + 1;
}

std::shared_ptr<ui::TableViewCell>
FreeBusyAddInviteeViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    if (p.section == ConflictSection) {
        auto cell = TableViewCellUtils::dequeForTableView(table, u"AvailabilityCellReuseIdentifier"_s,
                                                          ui::TableViewCellStyle::Default);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(
            CalendarStrings::inviteeConflictLabelTextForConflictCount(conflictCount()));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setTextColor(ColorUtils::freeBusyInviteeConflictColor());
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->setAccessibilityIdentifier(u"kInviteeConflictCellIdentifier"_s);
        return cell;
    }
    const quint32 type = quint32(p.section);
    const auto& invitees = dataSource_->inviteesWithType(type);
    if (p.row >= invitees.size()) {
        // One section at a time has the live token field as its last row; the other shows a grey
        // prompt that didSelectRowAtIndexPath turns into the field.
        if (p.section == editingSection_) {
            auto cell = std::static_pointer_cast<ui::TableViewCell>(
                p.section == OptionalSection ? optionalCell_ : requiredCell_);
            if (!cell) {
                // Called for its effect of creating the member. It returns a plain pointer, while
                // the table needs the shared one, which is read again on the next line.
                tokenCellForSection(p.section);
                cell = p.section == OptionalSection ? optionalCell_ : requiredCell_;
            }
            return cell;
        }
        auto cell = TableViewCellUtils::dequeForTableView(table, u"AddNewInviteeCellReuseIdentifier"_s,
                                                          ui::TableViewCellStyle::Default);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessibilityIdentifier(u"kAddNewInviteesCellIdentifier"_s);
        cell->textLabel()->setText(
            fnd::localized(p.section == OptionalSection ? u"Add Optional"_s : u"Add Required"_s));
        cell->textLabel()->setTextColor(ColorUtils::textColorEmptyTableViewCell());
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Natural);
        return cell;
    }
    const auto& invitee = invitees.at(p.row);
    auto cell = TableViewCellUtils::dequeForTableView<FreeBusyInviteeCell>(table, u"FreeBusyInviteeCell"_s,
                                                                           ui::TableViewCellStyle::Default);
    // The same condition as mayChange in updateAddress: someone whose reply will not be
    // overwritten shows that reply during a look-up instead of progress.
    const bool lookingUp = (!invitee->hasRespondedToMeeting() || alwaysShowProgressOnRefresh_) &&
                           isRequestingStatusForRecipient(invitee->emailAddress());
    cell->configureCellWithName(invitee->displayName(), lookingUp ? kLookingUp : invitee->inviteStatus,
                                accountSupportsFreeBusyLookup_);
    cell->setAccessibilityIdentifier(invitee->emailAddress());
    return cell;
}

std::optional<double> FreeBusyAddInviteeViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& p) {
    // The conflict row is always counted and is hidden by its height, so a change in the number of
    // conflicts needs no row inserted or deleted. All-day events keep it at 0.
    if (p.section == ConflictSection)
        return shouldShowAvailability_ && conflictCount() > 0 ? table.rowHeight() : 0.0;
    return table.rowHeight();
}

std::optional<double> FreeBusyAddInviteeViewController::heightForHeaderInSection(ui::TableView&,
                                                                                 qsizetype section) {
    // Follows the same condition as the row height, so that no empty gap remains above a hidden
    // conflict row.
    if (section == ConflictSection)
        return shouldShowAvailability_ && conflictCount() > 0 ? 16.0 : 0.0;
    return 32.0;
}

std::shared_ptr<ui::View> FreeBusyAddInviteeViewController::viewForHeaderInSection(ui::TableView& table,
                                                                                   qsizetype section) {
    if (section == ConflictSection)
        return std::make_shared<ui::View>();
    return std::make_shared<TableSectionHeader>(
        &table, fnd::localized(section == OptionalSection ? u"Optional"_s : u"Required"_s).toUpper());
}

void FreeBusyAddInviteeViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, false);
    if (p.section == ConflictSection) {
        view()->endEditing(true);
        showAvailability();
        return;
    }
    // People's rows do nothing when tapped, and neither does the entry row that is already open.
    // What remains is the prompt of the other section.
    if (p.row < dataSource_->inviteesWithType(quint32(p.section)).size() || p.section == editingSection_)
        return;
    const qsizetype other = editingSection_;
    // The section is switched and the table reloaded before the focus moves, because the reload is
    // what puts the token cell in place of the prompt.
    editingSection_ = p.section;
    table.reloadData();
    tokenCellForSection(p.section)->tokenField()->becomeFirstResponder();
    // Text left typed in the other list becomes a recipient of that list.
    const QString typed = tokenCellForSection(other)->tokenField()->text().trimmed();
    if (!typed.isEmpty()) {
        // addRecipient removes tokens, and this text is not one yet, so it is cleared here. The
        // text then serves as both name and address.
        tokenCellForSection(other)->tokenField()->setText(QString());
        addRecipient(EasRecipient(typed, typed), other);
    }
}

bool FreeBusyAddInviteeViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    return p.section != ConflictSection && p.row < dataSource_->inviteesWithType(quint32(p.section)).size();
}

void FreeBusyAddInviteeViewController::commitEditingStyle(ui::TableView& table,
                                                          ui::TableViewCellEditingStyle style,
                                                          const ui::IndexPath& p) {
    // The row is checked again because the add row and the conflict row have no invitee behind
    // them to remove.
    if (style != ui::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(table, p))
        return;
    // The address must be read before the removal, since afterwards the index points to the next
    // person. A request that asked about this person alone is cancelled; a shared one goes on for
    // the others.
    if (const auto invitee = dataSource_->inviteeAtIndex(p.row, quint32(p.section)))
        clearOperationHandleForRecipient(invitee->emailAddress());
    dataSource_->removeInviteeOfType(quint32(p.section), p.row);
    table.reloadData();
    reloadConflictRow();
}

void FreeBusyAddInviteeViewController::showAvailability() {
    auto* navigation = navigationController();
    if (!navigation)
        return;
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto screen = std::make_shared<FreeBusyAvailabilityViewController>(
        start_, end_, accountId_, dataSource_,
        [this, weak](fnd::Date oldStart, fnd::Date newStart) {
            if (weak.expired() || oldStart == newStart)
                return;
            // Taken before start_ is overwritten, so the meeting keeps its length: 10:00 to 11:30
            // moved to 14:00 ends at 15:30.
            const double length = end_.timeIntervalSinceDate(start_);
            start_ = newStart;
            end_ = newStart.addingTimeInterval(length);
            // Replies were given for the old time, so from now on a look-up may replace them too.
            alwaysShowProgressOnRefresh_ = true;
            if (isViewLoaded())
                tableView()->reloadData();
            // An owner that registered a callback applies the move itself; the item is written
            // directly just when there is none.
            if (timeChanged_)
                timeChanged_(oldStart, newStart);
            else if (item_)
                item_->setStart(newStart);
        },
        services_);
    navigation->pushViewController(screen, true);
}

// ---------------------------------------------------------------- close

void FreeBusyAddInviteeViewController::onClose() {
    if (closed_)
        return;
    // Set first, so that an answer arriving from here on is ignored, and a second call returns at
    // once.
    closed_ = true;
    if (isViewLoaded())
        view()->endEditing(true);
    const auto context = item_ ? item_->managedObjectContext() : nullptr;
    // The lists travel as rows created in the item's context, so without an item or context
    // nothing is handed back.
    if (context) {
        const auto required =
            dataSource_->messageEmailAddressForInviteesWithType(FreeBusyInviteeDataSource::Required, context);
        const auto optional =
            dataSource_->messageEmailAddressForInviteesWithType(FreeBusyInviteeDataSource::Optional, context);
        // The receiver has to take what it needs from the rows during this call, because they are
        // deleted right after it.
        if (recipientsChanged_)
            recipientsChanged_(required, optional);
        else if (item_)
            item_->updateWithRequiredRecipientsOptionalRecipients(required, optional);
        // The rows only carried the lists across.
        for (const auto& row : required + optional)
            context->deleteObject(row);
    }
    if (refreshHandle_) {
        TVN_LOG(TVNLOG_DETAIL, u"Cancelling request for free-busy information");
        refreshHandle_->cancelOperation();
        refreshHandle_.reset();
    }
    for (const auto& lookup : lookups_)
        if (lookup.handle)
            lookup.handle->cancelOperation();
    // Invitees still at kLookingUp keep that status in the data source; a later screen sharing it
    // asks about them again in updateInviteeTableView.
    lookups_.clear();
}
