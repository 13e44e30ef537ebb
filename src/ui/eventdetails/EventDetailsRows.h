// The rules of the event screens that need no window: which header rows the event details screen
// shows, the texts of its organiser and invitees rows, its toolbar's make-up and selected answer,
// and the attendees list's three sorted sections.
//
// Header rows, in their fixed order: summary, meeting buttons (join, dial in, running late),
// organiser, invitees (only with attendees), device calendar. An Exchange item shows summary,
// meeting buttons, organiser and - with attendees - invitees; a device-calendar event summary and
// device calendar; an item of neither kind all of them.
//
// Attendees: type 1 required, 3 resource, anything else optional; each section sorted by the shown
// name (the display name, else the address) with the locale's case-insensitive collation. Status is
// the ActiveSync attendee status (2 tentative, 3 accepted, 4 declined, others no answer).
#pragma once

#include "calendar/CalendarItem.h"

#include <QtCore/QString>
#include <array>
#include <vector>

namespace EventDetailsRows {

enum class Row { Summary = 0, FastJoin = 1, Organizer = 2, Attendees = 3, NativeCalendarAccount = 4 };

struct ItemShape {
    bool hasExchangeAccount = false;
    bool hasNativeCalendarAccount = false;
    bool hasAttendees = false;
};
std::vector<Row> rowsForItem(const ItemShape& item);

// "Me" for the user's own meeting, else the organiser's name, else the address.
QString organizerDisplayName(bool selfOrganized, const QString& name, const QString& address);
// "%d %@ " with "attendee" or "attendees" (Eastern Arabic digits under Arabic).
QString inviteesText(qint64 count);

// The toolbar of the screen, by the item's role.
enum class ToolbarItem { Accept, Tentative, Decline, Delete, Operations, FlexibleSpace };
struct ToolbarShape {
    bool selfOrganized = false;
    bool isMeeting = false; // meeting status not 0
    bool cancelled = false;
};
std::vector<ToolbarItem> toolbarForItem(const ToolbarShape& item);
// The answer button shown selected for a response type: 2 tentative, 3 accept, 4 decline, else none.
std::optional<ToolbarItem> selectedAnswerForResponseType(qint64 responseType);

struct Attendee {
    QString displayName;
    QString emailAddress;
    int status = 0;
    int attendeeType = 0;
    // The name the row shows and sorts by.
    QString shownName() const { return displayName.isEmpty() ? emailAddress : displayName; }
};
using AttendeeSections = std::array<std::vector<Attendee>, 3>;
AttendeeSections attendeeSections(std::vector<Attendee> attendees);
// "Required", "Optional", "Resource" in upper case; empty for other sections.
QString attendeeSectionTitle(qsizetype section);

// The attendees of the item as the screens list them (for an occurrence its series' rows).
std::vector<Attendee> attendeesOfItem(const CalendarItem& item);

} // namespace EventDetailsRows
