/*
 * Walks a detached meeting once, in a fixed order, and emits its set fields as tagged elements.
 * The top-level function writes the scalar fields itself, hands the nested blocks to the other
 * functions, and ends with a split on the protocol version. The exception writer goes through the
 * same body, reminder, category, attendee and location functions, so a change to one of these
 * alters meetings and exceptions alike. A function that opens a container closes it itself, and
 * its early returns come before the opening tag, so the tags balance whichever fields are unset.
 * The version is handed down unchanged and tested where an element depends on it.
 */
#include "activesync/commands/ActiveSyncMeetingSerializer.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "util/DateCategory.h"

namespace {

constexpr double kMeetingVersion14_0 = 14.0;
// Used as an inclusive bound, so the caller's value must be the same double as this literal. A
// version that had passed through a float would be about 14.1000004, fail the "up to 14.1" tests
// and take the newer branch.
constexpr double kMeetingVersion14_1 = 14.1;
constexpr double kMeetingVersion16_0 = 16.0;

// Unset and 0 both give false, and a non-zero value, even a negative one, gives true. Callers that
// must tell unset from 0 test the optional itself.
bool isTrue(std::optional<qint64> number) {
    return number && *number != 0;
}

// From 16.0 on an all-day date travels as the UTC midnight of its local calendar day.
std::optional<fnd::Date> allDayDateForVersion(std::optional<fnd::Date> date, double version, bool allDay) {
    // Timed items and versions below 16.0 keep the exact instant, and an unset date stays unset,
    // so callers can test the result directly.
    if (!date || !allDay || version < kMeetingVersion16_0)
        return date;
    // Only year, month and day are carried over. In a zone two hours ahead of UTC, an all-day item
    // on 5 March starts at 4 March 22:00 UTC; this makes it 5 March 00:00 UTC, where the untouched
    // instant would name the 4th.
    return DateCategory::transposeLocalDateToUTCByRetainingCalendarUnits(
        *date, fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day);
}

} // namespace

namespace ActiveSyncBaseSerializer {

void serializeBodyWithSerializer(const std::optional<ActiveSyncBody>& body, Serializer& s) {
    // The test is for null, not empty: a default-constructed ActiveSyncBody holds a non-null empty
    // text and so still produces a Body with Type 1.
    if (!body || body->data.isNull())
        return;
    s.startTag(astag::BaseBody);
    s.serializeIntNumberWithTag(body->type.value_or(0), astag::BaseType);
    // isEmpty() is also true for a null string, so this choice relies on the null check above
    // having returned already.
    if (body->data.isEmpty())
        s.addEmptyTag(astag::BaseData);
    else
        s.serializeStringWithTag(body->data, astag::BaseData);
    s.endTag();
}

void serializeNativeBodyTypeWithSerializer(std::optional<qint64> type, Serializer& s) {
    // Independent of the body writer: a meeting built from a body with type 2 and null data sends
    // no Body but still sends the native type 2.
    if (type)
        s.serializeIntNumberWithTag(type, astag::BaseNativeBodyType);
}

} // namespace ActiveSyncBaseSerializer

namespace ActiveSyncMeetingSerializer {

void serializeApplicationDataElementsWithSerializerForEASProtocolVersion(const ActiveSyncMeeting& m,
                                                                         Serializer& s, double version) {
    // Presence decides, not the value, so a stored 0 is sent as an explicit false while an unset
    // flag sends nothing.
    if (m.allDayEvent)
        s.serializeBoolNumberWithTag(m.allDayEvent, astag::CalendarAllDayEvent);
    serializeTimePropertiesForCalendarItemWithSerializerForEASProtocolVersion(m, s, version);
    s.optionallyAddStringWithTag(m.subject, astag::CalendarSubject);
    ActiveSyncBaseSerializer::serializeBodyWithSerializer(m.body, s);
    serializeReminderWithSerializerForEASProtocolVersion(m.reminder, s, version);
    // The recurrence record has no all-day flag of its own, so the meeting's is passed in; the
    // Until date needs it to be converted the same way as the start and end.
    serializeRecurrenceWithSerializerForEASProtocolVersionIsAllDayEvent(m.recurrence, s, version,
                                                                        isTrue(m.allDayEvent));
    serializeCategoriesWithSerializerForEASProtocolVersion(m.categories, s, version);
    serializeAttendeesWithSerializerForEASProtocolVersion(m.attendees, s, version);
    if (m.busyStatus)
        s.serializeIntNumberWithTag(m.busyStatus, astag::CalendarBusyStatus);
    if (m.meetingStatus)
        s.serializeIntNumberWithTag(m.meetingStatus, astag::CalendarMeetingStatus);
    if (m.sensitivity)
        s.serializeIntNumberWithTag(m.sensitivity, astag::CalendarSensitivity);
    if (m.responseRequested)
        s.serializeIntNumberWithTag(m.responseRequested, astag::CalendarResponseRequested);
    if (m.disallowNewTimeProposal)
        s.serializeIntNumberWithTag(m.disallowNewTimeProposal, astag::CalendarDisallowNewTimeProposal);
    ActiveSyncBaseSerializer::serializeNativeBodyTypeWithSerializer(m.nativeBodyType, s);
    // The two branches exclude each other, so a meeting never carries both forms of location. The
    // exceptions function is reached from here only up to 14.1; its 16.0 conditions matter only
    // when it is called directly.
    if (version <= kMeetingVersion14_1) {
        if (m.dtStamp)
            s.serializeCalendarStyleDateWithTag(m.dtStamp, astag::CalendarDTStamp);
        if (m.meetingLocation)
            s.optionallyAddStringWithTag(m.meetingLocation->displayName, astag::CalendarLocation);
        s.optionallyAddStringWithTag(m.organizerEmail, astag::CalendarOrganizerEmail);
        s.optionallyAddStringWithTag(m.organizerName, astag::CalendarOrganizerName);
        s.optionallyAddStringWithTag(m.uID, astag::CalendarUID);
        serializeExceptionsWithSerializerForEASProtocolVersion(m.exceptions, s, version);
    } else if (m.meetingLocation) {
        serializeMeetingLocationWithSerializerForEASProtocolVersion(m.meetingLocation, s, version);
    }
}

void serializeTimePropertiesForCalendarItemWithSerializerForEASProtocolVersion(const ActiveSyncMeeting& m,
                                                                               Serializer& s,
                                                                               double version) {
    const bool allDay = isTrue(m.allDayEvent);
    const auto start = allDayDateForVersion(m.startTime, version, allDay);
    const auto end = allDayDateForVersion(m.endTime, version, allDay);
    // A null zone makes the call at the end write nothing. The converted dates already stand for
    // calendar days, while timed items and older versions keep the stored zone.
    const QString zone = (allDay && version >= kMeetingVersion16_0) ? QString() : m.timezone;
    if (start)
        s.serializeCalendarStyleDateWithTag(start, astag::CalendarStartTime);
    if (end)
        s.serializeCalendarStyleDateWithTag(end, astag::CalendarEndTime);
    s.optionallyAddStringWithTag(zone, astag::CalendarTimeZone);
}

void serializeTimePropertiesForExceptionWithSerializerForEASProtocolVersion(
    const ActiveSyncMeetingException& e, Serializer& s, double version) {
    // The exception's own flag is used, not the parent meeting's: with it unset, the dates go out
    // as exact instants.
    const bool allDay = isTrue(e.allDayEvent);
    if (const auto start = allDayDateForVersion(e.startTime, version, allDay))
        s.serializeCalendarStyleDateWithTag(start, astag::CalendarStartTime);
    if (const auto end = allDayDateForVersion(e.endTime, version, allDay))
        s.serializeCalendarStyleDateWithTag(end, astag::CalendarEndTime);
}

void serializeExceptionWithSerializerForEASProtocolVersion(const ActiveSyncMeetingException& e, Serializer& s,
                                                           double version) {
    if (e.deleted)
        s.serializeBoolNumberWithTag(e.deleted, astag::CalendarExceptionDeleted);
    if (e.dtStamp)
        s.serializeCalendarStyleDateWithTag(e.dtStamp, astag::CalendarDTStamp);
    s.optionallyAddStringWithTag(e.subject, astag::CalendarSubject);
    ActiveSyncBaseSerializer::serializeBodyWithSerializer(e.body, s);
    serializeReminderWithSerializerForEASProtocolVersion(e.reminder, s, version);
    serializeCategoriesWithSerializerForEASProtocolVersion(e.categories, s, version);
    if (e.busyStatus)
        s.serializeIntNumberWithTag(e.busyStatus, astag::CalendarBusyStatus);
    if (e.sensitivity)
        s.serializeIntNumberWithTag(e.sensitivity, astag::CalendarSensitivity);
    if (e.allDayEvent)
        s.serializeBoolNumberWithTag(e.allDayEvent, astag::CalendarAllDayEvent);
    serializeTimePropertiesForExceptionWithSerializerForEASProtocolVersion(e, s, version);
    // Attendees of an exception need 14.0 or later, whereas the meeting's own attendees are
    // written at any version.
    if (version >= kMeetingVersion14_0)
        serializeAttendeesWithSerializerForEASProtocolVersion(e.attendees, s, version);
    // This range and the next one overlap at exactly 14.1, where an exception carries its plain
    // Location, its original start and its MeetingStatus. At 14.0 the status is left out; at 16.0
    // the status stays and the original start is dropped.
    if (version <= kMeetingVersion14_1) {
        if (e.meetingLocation)
            s.optionallyAddStringWithTag(e.meetingLocation->displayName, astag::CalendarLocation);
        if (e.exceptionStartTime)
            s.serializeCalendarStyleDateWithTag(e.exceptionStartTime, astag::CalendarExceptionStartTime);
    }
    if (version >= kMeetingVersion14_1 && e.meetingStatus)
        s.serializeIntNumberWithTag(e.meetingStatus, astag::CalendarMeetingStatus);
    if (version >= kMeetingVersion16_0 && e.meetingLocation)
        serializeMeetingLocationWithSerializerForEASProtocolVersion(e.meetingLocation, s, version);
}

void serializeExceptionsWithSerializerForEASProtocolVersion(
    const std::optional<QList<ActiveSyncMeetingException>>& exceptions, Serializer& s, double version) {
    // An empty list is treated like an unset one, so no empty container is sent and the output
    // does not tell the two apart.
    if (!exceptions || exceptions->isEmpty())
        return;
    s.startTag(astag::CalendarExceptions);
    for (const ActiveSyncMeetingException& exception : *exceptions) {
        s.startTag(astag::CalendarException);
        serializeExceptionWithSerializerForEASProtocolVersion(exception, s, version);
        s.endTag();
    }
    s.endTag();
}

void serializeAttendeesWithSerializerForEASProtocolVersion(
    const std::optional<QList<ActiveSyncMeetingAttendee>>& attendees, Serializer& s, double version) {
    if (!attendees || attendees->isEmpty())
        return;
    s.startTag(astag::CalendarAttendees);
    for (const ActiveSyncMeetingAttendee& attendee : *attendees) {
        s.startTag(astag::CalendarAttendee);
        // Only a null address is skipped; an empty non-null one still goes to the serializer. The
        // attendee's remaining fields and closing tag follow either way, so one bad entry does not
        // stop the list.
        if (attendee.email.isNull())
            TVN_LOG(TVNLOG_ERROR, u"attendee email can not be nil.");
        else
            s.serializeStringWithTag(attendee.email, astag::CalendarAttendeeEmail);
        s.optionallyAddStringWithTag(attendee.name, astag::CalendarAttendeeName);
        if (attendee.attendeeType)
            s.serializeIntNumberWithTag(attendee.attendeeType, astag::CalendarAttendeeType);
        // An accepted attendee (status 3) is sent with that status at 14.1 and without it at 16.0.
        if (version < kMeetingVersion16_0 && attendee.attendeeStatus)
            s.serializeIntNumberWithTag(attendee.attendeeStatus, astag::CalendarAttendeeStatus);
        s.endTag();
    }
    s.endTag();
}

void serializeCategoriesWithSerializerForEASProtocolVersion(const std::optional<QStringList>& categories,
                                                            Serializer& s, double /*version*/) {
    if (!categories || categories->isEmpty())
        return;
    s.startTag(astag::CalendarCategories);
    // Names are written in list order, with duplicates kept and no upper limit, unlike the 300
    // allowed for a contact.
    for (const QString& category : *categories)
        s.serializeStringWithTag(category, astag::CalendarCategory);
    s.endTag();
}

void serializeRecurrenceWithSerializerForEASProtocolVersionIsAllDayEvent(
    const std::optional<ActiveSyncMeetingRecurrence>& r, Serializer& s, double version, bool isAllDayEvent) {
    if (!r)
        return;
    // Opened as soon as a record exists, so a record with no field set yields an empty Recurrence
    // element.
    s.startTag(astag::CalendarRecurrence);
    // Tests presence rather than value because 0 is meaningful here: type 0 is a daily recurrence
    // and must be written.
    const auto integer = [&s](std::optional<qint64> value, qint64 tag) {
        if (value)
            s.serializeIntNumberWithTag(value, tag);
    };
    integer(r->type, astag::CalendarRecurrenceType);
    integer(r->occurrences, astag::CalendarRecurrenceOccurrences);
    integer(r->interval, astag::CalendarRecurrenceInterval);
    integer(r->weekOfMonth, astag::CalendarRecurrenceWeekOfMonth);
    integer(r->dayOfWeek, astag::CalendarRecurrenceDayOfWeek);
    integer(r->monthOfYear, astag::CalendarRecurrenceMonthOfYear);
    if (const auto until = allDayDateForVersion(r->until, version, isAllDayEvent))
        s.serializeCalendarStyleDateWithTag(until, astag::CalendarRecurrenceUntil);
    integer(r->dayOfMonth, astag::CalendarRecurrenceDayOfMonth);
    // The version steps build on each other: 12.1 gets none of these three fields, 14.0 gets the
    // calendar type and leap month, and 14.1 adds the first day of the week.
    if (version >= kMeetingVersion14_0) {
        integer(r->calendarType, astag::CalendarCalendarType);
        if (r->isLeapMonth)
            s.serializeBoolNumberWithTag(r->isLeapMonth, astag::CalendarIsLeapMonth);
    }
    if (version >= kMeetingVersion14_1)
        integer(r->firstDayOfWeek, astag::CalendarFirstDayOfWeek);
    s.endTag();
}

void serializeReminderWithSerializerForEASProtocolVersion(std::optional<qint64> reminder, Serializer& s,
                                                          double version) {
    if (!reminder)
        return;
    // Zero counts as a real reminder, at the start itself. A value of 15 is written at any
    // version; -1 writes nothing at 14.1 and an empty element at 16.0.
    if (*reminder >= 0)
        s.serializeIntNumberWithTag(reminder, astag::CalendarReminder);
    else if (version >= kMeetingVersion16_0)
        s.addEmptyTag(astag::CalendarReminder);
}

void serializeMeetingLocationWithSerializerForEASProtocolVersion(
    const std::optional<ActiveSyncMeetingLocation>& location, Serializer& s, double /*version*/) {
    if (!location)
        return;
    const ActiveSyncMeetingLocation& l = *location;
    // A coordinate of 0.0 is valid, on the equator or the prime meridian, so only an unset value
    // is skipped.
    const auto real = [&s](std::optional<double> value, qint64 tag) {
        if (value)
            s.serializeDoubleNumberWithTag(value, tag);
    };
    s.startTag(astag::BaseLocation);
    real(l.accuracy, astag::BaseAccuracy);
    real(l.altitude, astag::BaseAltitude);
    real(l.altitudeAccuracy, astag::BaseAltitudeAccuracy);
    s.optionallyAddStringWithTag(l.annotation, astag::BaseAnnotation);
    s.optionallyAddStringWithTag(l.city, astag::BaseCity);
    s.optionallyAddStringWithTag(l.country, astag::BaseCountry);
    s.optionallyAddStringWithTag(l.displayName, astag::BaseDisplayName);
    real(l.latitude, astag::BaseLatitude);
    s.optionallyAddStringWithTag(l.locationUri, astag::BaseLocationUri);
    real(l.longitude, astag::BaseLongitude);
    s.optionallyAddStringWithTag(l.postalCode, astag::BasePostalCode);
    s.optionallyAddStringWithTag(l.state, astag::BaseState);
    s.optionallyAddStringWithTag(l.street, astag::BaseStreet);
    s.endTag();
}

} // namespace ActiveSyncMeetingSerializer
