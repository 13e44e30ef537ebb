// The invitees of one calendar item in three sections (required, optional, resources), each sorted by
// name; the organiser also sees each invitee's answer as an icon. A tapped invitee opens the contact
// screen for that name and address, whose Save and Cancel come back here. The lists are read once,
// when the screen is made; a section without invitees shows no header.
// Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/ui/TableViewController.h"
#include "ui/eventdetails/EventDetailsRows.h"

#include <functional>

class ContactViewController;

class AttendeesViewController : public ui::TableViewController {
public:
    // Makes the contact screen an invitee opens (tests give their own).
    using ContactScreenFactory = std::function<std::shared_ptr<ContactViewController>()>;

    // `accountId`: the account the contact screen of a tapped invitee belongs to (the logged-on one).
    AttendeesViewController(const CalendarItemPtr& item, ContactScreenFactory contactScreen,
                            QString accountId);

    const EventDetailsRows::AttendeeSections& sections() const { return sections_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    const EventDetailsRows::Attendee* attendeeAt(const ui::IndexPath& indexPath) const;
    void configureTableView();
    void showToolBar(bool show);

    EventDetailsRows::AttendeeSections sections_;
    bool isSelfOrganizedMeeting_ = false;
    ContactScreenFactory contactScreen_;
    QString accountId_;
};
