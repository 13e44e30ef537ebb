// A changed or deleted occurrence of a series (entity "MeetingException"), named by the start the
// occurrence has in the series' pattern (exceptionOriginalStartTime).
#pragma once

class Folder;
class TKExchangeAccount;

#include "store/_MeetingException.h"

class CalendarExceptionParser;
class CalendarItem;

class MeetingException : public _MeetingException {
public:
    using _MeetingException::_MeetingException;
    using ExceptionPtr = std::shared_ptr<MeetingException>;

    // The exception of the series `itemId` in the folder with that original start, or null.
    static ExceptionPtr
    fetchMeetingExceptionWithOriginalStartTimeItemIdInFolder(fnd::Date originalStart, const QString& itemId,
                                                             const std::shared_ptr<Folder>& folder);
    // The series' exception for that original start, or a new one linked to it carrying the
    // series' subject, times moved to the occurrence, busy status, meeting status and all-day flag.
    static ExceptionPtr
    findOrCreateWithOriginalStartDateForBaseMeeting(fnd::Date originalStart,
                                                    const std::shared_ptr<CalendarItem>& series);
    // A new exception of the series from a synced Exception element.
    static ExceptionPtr createFromParser(const CalendarExceptionParser& parser,
                                         const std::shared_ptr<CalendarItem>& series);

    // Copies an edited occurrence (body, subject, classification, location, start, end, all-day,
    // attendees, reminder, busy and meeting status) and marks the exception and the series modified.
    void updateWithCalendarItem(const CalendarItem& occurrence);

    // The exception of the occurrence in its series (found by item id in the occurrence's folder),
    // made when missing; null (logged) when the series is not found or the item is no occurrence.
    static ExceptionPtr meetingExceptionForOccurrence(const std::shared_ptr<CalendarItem>& occurrence);
    // Every exception of the context whose location text is not empty.
    static std::vector<ExceptionPtr>
    allExceptionsWithNonEmptyLocationInManagedObjectContext(const store::ManagedObjectContextPtr& context);
};

using MeetingExceptionPtr = std::shared_ptr<MeetingException>;
