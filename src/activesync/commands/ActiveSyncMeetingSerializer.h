// The writers of a calendar item's properties inside a Sync Add or Change command's ApplicationData
// (or inside one Exception element), chosen by the negotiated protocol version (a double: 2.5,
// 12.0, 12.1, 14.0, 14.1, 16.0, 16.1), and of the AirSyncBase body shared with the task writer.
//
// Stateless: they append to a writer positioned by the caller and open and close only the elements
// they write. An unset field is never written.
//
// From 16.0 on DtStamp, the plain Location, the organizer, UID and the Exceptions block are left
// out and the structured AirSyncBase Location is written instead; up to 14.1 the location travels
// as the plain Location carrying the location record's display name. All-day items from 16.0 on
// send their dates as the UTC midnight of their local calendar day, without a time zone.
#pragma once

#include "activesync/commands/ActiveSyncMeeting.h"

class Serializer;

namespace ActiveSyncBaseSerializer {
// Nothing when the body's data is null; else Body holding Type (a missing type as "0") and Data
// (an empty Data element for the empty text).
void serializeBodyWithSerializer(const std::optional<ActiveSyncBody>& body, Serializer& serializer);
void serializeNativeBodyTypeWithSerializer(std::optional<qint64> type, Serializer& serializer);
} // namespace ActiveSyncBaseSerializer

namespace ActiveSyncMeetingSerializer {
void serializeApplicationDataElementsWithSerializerForEASProtocolVersion(const ActiveSyncMeeting& meeting,
                                                                         Serializer& serializer,
                                                                         double version);
// The children of one Exception element.
void serializeExceptionWithSerializerForEASProtocolVersion(const ActiveSyncMeetingException& exception,
                                                           Serializer& serializer, double version);
void serializeExceptionsWithSerializerForEASProtocolVersion(
    const std::optional<QList<ActiveSyncMeetingException>>& exceptions, Serializer& serializer,
    double version);
// An attendee without an address is written without Email (logged as an error).
void serializeAttendeesWithSerializerForEASProtocolVersion(
    const std::optional<QList<ActiveSyncMeetingAttendee>>& attendees, Serializer& serializer, double version);
void serializeCategoriesWithSerializerForEASProtocolVersion(const std::optional<QStringList>& categories,
                                                            Serializer& serializer, double version);
void serializeRecurrenceWithSerializerForEASProtocolVersionIsAllDayEvent(
    const std::optional<ActiveSyncMeetingRecurrence>& recurrence, Serializer& serializer, double version,
    bool isAllDayEvent);
// 0 or more: the number; negative: an empty Reminder from 16.0 on (which clears the server's
// reminder), nothing below.
void serializeReminderWithSerializerForEASProtocolVersion(std::optional<qint64> reminder,
                                                          Serializer& serializer, double version);
// Written even when every field is unset (an empty Location).
void serializeMeetingLocationWithSerializerForEASProtocolVersion(
    const std::optional<ActiveSyncMeetingLocation>& location, Serializer& serializer, double version);
void serializeTimePropertiesForCalendarItemWithSerializerForEASProtocolVersion(
    const ActiveSyncMeeting& meeting, Serializer& serializer, double version);
void serializeTimePropertiesForExceptionWithSerializerForEASProtocolVersion(
    const ActiveSyncMeetingException& exception, Serializer& serializer, double version);
} // namespace ActiveSyncMeetingSerializer
