/*
 * Lists the attendees of a calendar item in a table of three sections and opens a contact screen
 * for the one tapped. The constructor reads the sections from the item once, and the table methods
 * work from that result alone. Row access goes through attendeeAt, which turns an index outside
 * the lists into null. The contact screen comes from a factory given by the caller, and this
 * controller takes it off the navigation stack again.
 */
#include "ui/eventdetails/AttendeesViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/eventdetails/FreeBusyInviteeCell.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

namespace {
constexpr auto kCellIdentifier = u"AttendeesViewCell";
}

AttendeesViewController::AttendeesViewController(const CalendarItemPtr& item,
                                                 ContactScreenFactory contactScreen, QString accountId)
    : contactScreen_(std::move(contactScreen))
    , accountId_(std::move(accountId)) {
    // Without an item no attendees are read, and sections_ keeps its initial state.
    if (!item)
        return;
    isSelfOrganizedMeeting_ = item->isSelfOrganizedMeeting();
    sections_ = EventDetailsRows::attendeeSections(EventDetailsRows::attendeesOfItem(*item));
}

void AttendeesViewController::viewDidLoad() {
    configureTableView();
}

void AttendeesViewController::configureTableView() {
    ui::TableView* table = tableView();
    setClearsSelectionOnViewWillAppear(true);
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setSeparatorColor(ColorUtils::embossedLineColor());
    table->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    table->setSeparatorInset({0, 15, 0, 15});
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setAccessibilityIdentifier(u"kAttendeesTableViewIdentifier"_s);
    // The identifier must be the one cellForRowAtIndexPath dequeues with, and the factory must
    // make a FreeBusyInviteeCell, because the cast there gives null for any other type.
    table->registerCellFactory(QString::fromUtf16(kCellIdentifier), [] {
        return std::make_shared<FreeBusyInviteeCell>(QString::fromUtf16(kCellIdentifier));
    });
}

void AttendeesViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    showToolBar(false);
}

void AttendeesViewController::viewWillDisappear(bool) {
    showToolBar(false);
}

// Does nothing when the screen is not inside a navigation controller.
void AttendeesViewController::showToolBar(bool show) {
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(!show);
}

// The table holds the heights as plain numbers, so they are computed again for the new text size
// before the reload lays out the rows.
void AttendeesViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// Checks the section before using it as an index, then the row. With three attendees in section 1,
// row 2 gives the last one and row 3 gives null. The pointer leads into sections_ and is valid
// only while that stays unchanged.
const EventDetailsRows::Attendee* AttendeesViewController::attendeeAt(const ui::IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section > 2)
        return nullptr;
    const auto& list = sections_[indexPath.section];
    return indexPath.row >= 0 && indexPath.row < qsizetype(list.size()) ? &list[indexPath.row] : nullptr;
}

qsizetype AttendeesViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    // The section limits must match those in attendeeAt.
    return section >= 0 && section <= 2 ? qsizetype(sections_[section].size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
AttendeesViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FreeBusyInviteeCell>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(QString::fromUtf16(kCellIdentifier),
                                                                indexPath));
    const auto* attendee = attendeeAt(indexPath);
    // A cell without an attendee is returned unconfigured; a failed cast returns null.
    if (!cell || !attendee)
        return cell;
    cell->configureCellWithNameActiveSyncAttendeeResponseType(attendee->shownName(), attendee->status,
                                                              isSelfOrganizedMeeting_);
    cell->setAccessibilityIdentifier(attendee->emailAddress);
    return cell;
}

std::optional<double> AttendeesViewController::heightForHeaderInSection(ui::TableView& tableView,
                                                                        qsizetype section) {
    // A section without attendees gets a header of height 0, so its title takes up no room.
    return numberOfRowsInSection(tableView, section) > 0 ? TableSectionHeader::heightForStandardHeader()
                                                         : 0.0;
}

std::shared_ptr<ui::View> AttendeesViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                          qsizetype section) {
    auto header =
        std::make_shared<TableSectionHeader>(&tableView, EventDetailsRows::attendeeSectionTitle(section));
    header->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    return header;
}

// Opens the contact screen filled with the attendee's name and address. Nothing happens if the row
// is out of range, there is no navigation controller, or the factory is unset or returns null.
void AttendeesViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto* attendee = attendeeAt(indexPath);
    ui::NavigationController* navigation = navigationController();
    auto contact = contactScreen_ ? contactScreen_() : nullptr;
    if (!attendee || !navigation || !contact)
        return;
    // The contact screen's buttons keep this closure, so it holds the list weakly and does not
    // prolong its life. The navigation controller is looked up at the time of the tap, as the list
    // may have left it by then.
    const auto pop = [weak = weak_from_this()](MultiActionBarButtonItem&) {
        if (const auto self = weak.lock())
            if (ui::NavigationController* nav = self->navigationController())
                nav->popViewControllerAnimated(true);
    };
    // Save and Cancel both lead back to the list, so they share the closure.
    contact->saveButton().addSecondaryTarget(weak_from_this(), u"popContactViewController"_s, pop);
    contact->cancelButton().addSecondaryTarget(weak_from_this(), u"popContactViewController"_s, pop);
    // The contact is filled in before the push, so the screen has its data when it appears.
    contact->setContactWithDisplayName(attendee->shownName(), attendee->emailAddress, accountId_);
    contact->setPreferredContentSize(preferredContentSize());
    navigation->pushViewController(contact, true);
}
