// A calendar item (entity "CalendarItem"): a single event, the base item of a series (it has a
// recurrence) or one stored occurrence of a series (instanceIdAsDate set, itemId the series'
// server id). Values are in the ActiveSync encoding: busy status 0 free, 1 tentative, 2 busy,
// 3 out of office, 4 working elsewhere; response type 0 none, 1 organizer, 2 tentative,
// 3 accepted, 4 declined, 5 not responded; meeting status 0 an appointment, other values a meeting
// (1, 5, 9, 13: the user organizes it; 5, 7, 13, 15: cancelled). The reminder and the sensitivity
// are stored as decimal text ("15", "-1" for no reminder; "0" normal, "2" private).
//
// Categories of the item live in files named after them: CalendarItem+FetchUtils.cpp (queries),
// CalendarItem+Parser.cpp (filling from Sync and ItemOperations replies), CalendarItem+Changes.cpp
// (delete marks, change tests, validation, copies), CalendarItem+Occurrences.cpp (the stored
// occurrences of a series).
#pragma once

class Folder;
class TKExchangeAccount;

#include "calendar/AttendeeItem.h"
#include "calendar/MeetingException.h"
#include "calendar/MeetingLocation.h"
#include "calendar/MeetingRecurrence.h"
#include "store/_CalendarItem.h"

#include <QtCore/QList>
#include <vector>

class AirSyncAttachmentParser;
class AirSyncBodyParser;
class AirSyncMeetingLocationParser;
class BodyItem;
class FileAttachment;
class EasCalendarParser;
class MessageEmailAddress;
class MessageItem;
class NativeCalendarAccount;
class SyncCommands;
struct SyncApplicationData;
struct SyncCommandAdd;
struct SyncCommandChange;

class CalendarItem : public _CalendarItem {
public:
    using _CalendarItem::_CalendarItem;
    using ItemPtr = std::shared_ptr<CalendarItem>;
    using Items = std::vector<ItemPtr>;

    static constexpr double kDefaultDurationInSeconds = 1800;
    static constexpr int kDefaultReminderInMinutes = 15;
    static double defaultDurationInSeconds() { return kDefaultDurationInSeconds; }
    static int defaultReminderInMinutes() { return kDefaultReminderInMinutes; }
    // The notification posted after calendar data changed.
    static constexpr auto kRefreshCalendarUINotification = u"RefreshCalendarUI";

    // The folder the item is stored in.
    std::shared_ptr<Folder> parentFolder() const { return folder(); }
    void setParentFolder(const std::shared_ptr<Folder>& folder) { setFolder(folder); }

    // ---- values ----
    bool isOccurrence() const { return instanceIdAsDate().has_value(); }
    // The event's attendees. A stored occurrence holds no attendee rows of its own: it answers those
    // of its exception when the exception lists any, else those of its series, so a changed answer
    // on the series shows on every occurrence. Rows of its own (an occurrence stored before it had a
    // series, an occurrence whose attendees were edited, a copy) take their place. Read-only for an
    // occurrence: to change its attendees, use ownAttendeesForChange.
    std::vector<std::shared_ptr<AttendeeItem>> attendees() const override;
    // The attendee rows the item itself holds (none for an occurrence that reads its series').
    std::vector<std::shared_ptr<AttendeeItem>> ownAttendees() const { return _CalendarItem::attendees(); }
    // The item's own rows for an edit; an occurrence that reads another item's attendees first gets
    // copies of them, so that the edit stays on this occurrence.
    std::vector<std::shared_ptr<AttendeeItem>> ownAttendeesForChange();
    // The notes. A stored occurrence without notes of its own reads its exception's body when the
    // exception has one, else its series' notes (the same sources as its attendees).
    std::shared_ptr<BodyItem> meetingNotes() const override;
    // The notes row the item itself holds.
    std::shared_ptr<BodyItem> ownMeetingNotes() const { return _CalendarItem::meetingNotes(); }
    // instanceIdAsDate in the compact GMT form "yyyyMMdd'T'HHmmss'Z'", or null.
    QString instanceId() const;
    bool isAppointment() const;
    bool isCancelledMeeting() const;
    // end - start in seconds (0 when either is missing).
    double duration() const;
    // The account's owner organizes it: no meeting, an organizer status, or the organizer's address
    // is the account's; when so the response type becomes 1.
    bool isSelfOrganizedMeeting();
    // For a meeting with an organizer, the organizer's name or address; else "".
    QString organizerDisplayText() const;
    bool isEventTitleEmpty() const;
    bool isRecurringEventDurationValid() const;
    // For an all-day item, the stored start or end carried from the item's zone to the local one
    // keeping the calendar day (local midnight); otherwise the stored value.
    std::optional<fnd::Date> startDateConsideringAllDayEvent() const;
    std::optional<fnd::Date> endDateConsideringAllDayEvent() const;
    // 1 for the organizer, else the given type when non-zero, else one from the busy status
    // (1 tentative -> 2, 2 or 3 -> 3), else 0.
    void updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(std::optional<qint64> responseType,
                                                                    std::optional<qint64> busyStatus,
                                                                    bool selfOrganizer);
    // Makes the required (type 1) and optional (type 2) attendees those of the lists, changing only
    // what differs: a listed address keeps its row and recorded answer (its type follows the list it
    // is in), an unlisted one loses its row, a new one gets a row with status 0; resources stay.
    void updateWithRequiredRecipientsOptionalRecipients(
        const QList<std::shared_ptr<MessageEmailAddress>>& required,
        const QList<std::shared_ptr<MessageEmailAddress>>& optional);
    // "None" for no reminder, "%d minutes before", "1 hour before", ... as the event screens show it.
    QString reminderMinutesLabelText() const;
    // "Free", "Tentative", "Busy" (2 and 4), "Out of Office"; null for other values.
    static QString busyStatusString(qint64 status);

    // Start and end on the same local calendar day.
    bool isEventStartsAndEndsOnSameDay() const;
    // The end of a timed event; for an all-day event the last day it covers.
    std::optional<fnd::Date> endDateForDisplay() const;
    // Appends " [header]" to the subject when a classification header is set.
    void appendClassificationToSubject();
    // Attendees whose address is empty or none of the account's own.
    qint64 attendeeCountNotIncludingOwnAccount() const;
    // YES with a prepared cancellation mail, or for the user's own meeting up to protocol 14.1.
    bool shouldSendMailForCancelledMeeting();
    std::vector<std::shared_ptr<FileAttachment>> nonInlineAttachments() const;
    QString busyStatusString() const;
    // Appends, in source order, the items that start in [from, to], timed items ending in (from, to],
    // and items longer than a day overlapping either end. Nothing when either list is missing.
    static void copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(const Items* source,
                                                                                         Items* destination,
                                                                                         fnd::Date from,
                                                                                         fnd::Date to);
    // Appends the all-day items on the date's day, or containing it and ending more than a day after.
    static void copyAllDayCalendarItemsFromSourceContainerToDestinationContainerForDate(const Items* source,
                                                                                        Items* destination,
                                                                                        fnd::Date date);

    // ---- factories ----
    // A new meeting organized by the account's owner: busy, new client id and uid, reminder "15",
    // response type 1, empty notes and location.
    static ItemPtr
    createMeetingAsOrganizerWithAccountParentFolder(const std::shared_ptr<TKExchangeAccount>& account,
                                                    const std::shared_ptr<Folder>& folder);
    // A new item with the Add's server id in the folder, filled from its Calendar and AirSyncBase
    // elements; null without a calendar part.
    static ItemPtr createCalendarItemFromActiveSyncAddCommandFolder(const SyncCommandAdd& add,
                                                                    const std::shared_ptr<Folder>& folder);
    // A copy in another context with every attribute, the location, recurrence, organizer,
    // attendees and notes, the account and folder looked up there.
    ItemPtr copyInManagedObjectContext(const store::ManagedObjectContextPtr& context) const;

    // A new item of the context from a meeting-request mail (times, location, subject, organiser or
    // sender, To and Cc as attendees, busy status, response type, notes, ids, folder, account, uid,
    // response request, the instance of a single occurrence); null when the mail carries no meeting
    // request. Not saved.
    static ItemPtr
    calendarItemFromMessageItemManagedObjectContext(const MessageItem& message,
                                                    const store::ManagedObjectContextPtr& context);

    // ---- messages (unsent mails in the item's context) ----
    // A reply to the organiser, to the attendees, or to both: the item's account and
    // classification, the account's signature above a reply header and the notes.
    std::shared_ptr<MessageItem> createReplyToOrganizerMessage();
    std::shared_ptr<MessageItem> createReplyToAttendeesMessage();
    std::shared_ptr<MessageItem> createReplyToOrganizerAndAttendeesMessage();
    // The forward of the event: account, item id, folder, subject, classification, received date =
    // start, body from the notes, meetingResponseType 5, From = the organiser, the attendees as To.
    std::shared_ptr<MessageItem> createForwardMessage();
    // A reply to the attendees with the subject "Canceled: <subject>", meetingResponseType 6, kept
    // as the item's associatedMessageItemForDelete; its associatedCalendarItemToBeDeleted is the item.
    std::shared_ptr<MessageItem> createCancelMessageItem();
    // To the attendees (the user's own meeting) or to the organiser and the attendees, subject
    // "Running late: <subject>", the text above the body joined by "<br>".
    std::shared_ptr<MessageItem> createRunningLateMessage();
    std::shared_ptr<MessageItem> createRunningLateMessageWithRunningLateText(const QString& text);
    // The organiser's mails after an edit, before the save: on a Lotus Notes server only a
    // cancellation to the attendees removed since the last save; otherwise nothing when only the
    // reminder or the busy status changed, else a cancellation to the removed attendees and an
    // update to every attendee (toAll) or to the added ones only. Queued as meeting mails with an
    // iCalendar part (through CalendarNotificationMails).
    void sendUpdateToAll(bool toAll);
    // Sets the default classification's header when none is set.
    void initializeClassificationHeader();
    // The subject without its " [marking]" when classifications are on, else the subject.
    QString subjectForEditEvent() const;
    // The subject with a trailing " [header]" of a known classification removed.
    QString subjectByRemovingClassification() const;

    // ---- parser ----
    // Overwrites the item's fields from the parsed Calendar, body, location and attachment elements.
    void populateWithCalendarParser(const EasCalendarParser& calendar,
                                    const std::shared_ptr<AirSyncBodyParser>& body,
                                    const std::shared_ptr<AirSyncMeetingLocationParser>& location,
                                    const QList<std::shared_ptr<AirSyncAttachmentParser>>& attachments);
    // Applies a Change command's elements and deletes or regenerates the stored occurrences.
    void updateUsingSyncChangeCommand(const SyncCommandChange& change);

    // ---- fetches (each limited to the account and folder; empty on a failed fetch, logged) ----
    static Items fetchEditedBaseOrNormalCalendarItemsWithAccountAndFolder(
        const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder);
    static Items
    fetchAddedBaseOrNormalCalendarItemsWithAccountAndFolder(const std::shared_ptr<TKExchangeAccount>& account,
                                                            const std::shared_ptr<Folder>& folder);
    static Items fetchDeletableBaseOrNormalCalendarItemsWithAccountAndFolder(
        const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder);
    static Items
    fetchDeletableExceptionOccurrencesWithAccountAndFolder(const std::shared_ptr<TKExchangeAccount>& account,
                                                           const std::shared_ptr<Folder>& folder);
    static ItemPtr
    fetchDeletableOccurrenceWithItemIdInstanceIdAsDateFolder(const QString& itemId, fnd::Date instance,
                                                             const std::shared_ptr<Folder>& folder);
    // The folder's non-occurrence item with that server id (flag true) or client id, or null.
    static ItemPtr findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
        const QString& itemId, const std::shared_ptr<Folder>& folder, bool isServerId);
    static ItemPtr findBaseOrNormalMeetingForUidAccount(const QString& uid,
                                                        const std::shared_ptr<TKExchangeAccount>& account);
    static ItemPtr
    findOccurrenceWithInstanceIdAsDateUidAccount(fnd::Date instance, const QString& uid,
                                                 const std::shared_ptr<TKExchangeAccount>& account);
    static Items findAllOccurrencesWithServerIdAccount(const QString& itemId,
                                                       const std::shared_ptr<TKExchangeAccount>& account);
    static Items findAllMarkedForDeletedOccurrencesWithItemIdFolder(const QString& itemId,
                                                                    const std::shared_ptr<Folder>& folder);
    static Items findAllOccurrencesWithClientIdFolder(const QString& clientId,
                                                      const std::shared_ptr<Folder>& folder);
    static Items findAllOccurrencesInclusiveFromDateToDateWithItemIdAccount(
        fnd::Date from, fnd::Date to, const QString& itemId,
        const std::shared_ptr<TKExchangeAccount>& account);
    // The account's base and normal items in those folders that are modified, added on the device or
    // marked for delete.
    static Items touchedMeetingsWithAccountFolderIds(const std::shared_ptr<TKExchangeAccount>& account,
                                                     const QStringList& folderIds);
    // The folder's base or normal item with that uid and another item id, or null.
    static ItemPtr findExpiredNonOccurrenceCalendarItemWithUidWhileNewItemIdIsAndParentFolderIdIsAccount(
        const QString& uid, const QString& newItemId, const QString& folderId,
        const std::shared_ptr<TKExchangeAccount>& account);
    static Items findAllEditedOccurrencesWithItemIdFolder(const QString& itemId,
                                                          const std::shared_ptr<Folder>& folder);
    // The account's items without recurrence starting in [from, to] (single events and occurrences).
    static Items findAllNonBaseMeetingsInclusiveFromDateToDateForAccount(
        fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account);
    // The earliest shown event starting in [from, to]: not marked for delete, no series base, not
    // declined, not cancelled; null when none.
    static ItemPtr
    findNextEventInclusiveFromDateToDateAccount(fnd::Date from, fnd::Date to,
                                                const std::shared_ptr<TKExchangeAccount>& account);
    // The events to show in a range sorted by start: not marked for delete, no series base, not
    // declined, starting in or overlapping the range.
    static Items
    findDisplayableCalendarItemsFromToDateAccount(fnd::Date from, fnd::Date to,
                                                  const std::shared_ptr<TKExchangeAccount>& account);
    // The stored occurrence starts of the series in the folder, ascending.
    static std::vector<fnd::Date>
    sortedOccurrenceDatesForBaseMeetingWithItemIdFolder(const QString& itemId,
                                                        const std::shared_ptr<Folder>& folder);
    // The folder's base and normal items whose itemId is the server id of any Add, Change, Delete or
    // SoftDelete of the commands.
    static Items existingCalendarItemForCommandsFolder(const SyncCommands& commands,
                                                       const std::shared_ptr<Folder>& folder);

    // ---- delete ----
    // Deletes every item of the folder with that itemId (base item, occurrences, exceptions).
    static void deleteAllCalendarItemsWithServerIdFolder(const QString& itemId,
                                                         const std::shared_ptr<Folder>& folder);
    // Marks the item for deletion by the next sync: an occurrence gets a deleted-occurrence
    // exception and is marked modified, for delete and as exception (and its series modified up to
    // protocol 14.1); any other item marks its series or normal item for delete, with every stored
    // occurrence. Does not save.
    void prepareForDeleteCommit();
    // Removes the exceptions and marks the exceptional occurrences for delete.
    void deleteExceptionsAndCorrespondingOccurrences();

    // ---- change tests over the committed values ----
    bool haveTimePropertiesChanged() const;
    bool hasRecurrenceMeetingTimeChanged() const;
    bool modifiedFromRecurringToNonRecurring() const;
    bool onlyReminderOrBusyStatusChanged() const;
    // The consistency rules, in the domain "CalendarItemErrorDomain": 1 missing title, 2 missing
    // start, 3 missing end, 4 start after end, 5 too long for its recurrence, 6 recurrence end
    // before the start; several errors are wrapped in code 1560. Nothing when the item is sound.
    std::optional<fnd::Error> validateConsistency() const;

    // ---- occurrences ----
    // Stores the occurrences of a series for the occurrence window (now - 6 months .. now + 12
    // months): one item per start, with the series' values, instanceIdAsDate and the series as
    // `series`; exceptions applied (deleted ones left out, changed ones with their values). The
    // attendees and notes are not copied: an occurrence reads them from its series or exception.
    void generateOccurrences();
    // Deletes the stored occurrences of the series and stores them again.
    void regenerateAllOccurrences();
    // Regenerates the occurrences and saves the context; posts "RefreshCalendarUI" on success.
    fnd::Status saveAndUpdate();

    // ---- attendees, occurrences by instance id, locations (CalendarItem+Attendees.cpp) ----
    // The attendees of the event as `context` holds them: an occurrence's own, or when it has none
    // those of the occurrence with the same start, item id, uid and account; for any other item
    // those of its series (same start, item id and account), else of the matching single event,
    // else its own.
    std::vector<std::shared_ptr<AttendeeItem>>
    actualAttendeeArrayWithManagedContext(const store::ManagedObjectContextPtr& context) const;
    // The size of actualAttendeeArrayWithManagedContext, or of the item's own attendees when that is 0.
    qint64 attendeeCountwithManagedContext(const store::ManagedObjectContextPtr& context) const;
    // YES: every attendee's status becomes 0 (the time changed: answers are void). NO: each attendee
    // gets back the saved status of the saved attendee with the same address (any case).
    void updateAttendeesStatusForRecurrenceChanged(bool recurrenceChanged);
    // The first item of the context whose instance date is the instance id (compact GMT form) and
    // whose uid and item id match; null when none.
    static ItemPtr calendarItemWithInstanceIdUidItemId(const QString& instanceId, const QString& uid,
                                                       const QString& itemId,
                                                       const store::ManagedObjectContextPtr& context);
    // The events to show in a range, in the context given: not marked for delete, no series base, not
    // declined, starting in or overlapping the range, of the account or of one of the device
    // calendars given; sorted by start.
    static Items findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
        fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account,
        const store::ManagedObjectContextPtr& context,
        const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts);
    // The same events as faults (but the first) that hold what a month's tiles and its day lists
    // read of them: start, end, whether all-day and the time zone, the instance, uid, subject,
    // meeting status and response; reading anything else reads the item's row (fire the faults of
    // the items shown in one go: store::ManagedObjectContext::fireFaults).
    static Items findDisplayableCalendarItemsHoldingTheirMarksFromToDate(
        fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account,
        const store::ManagedObjectContextPtr& context,
        const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts);
    // Every item of the context whose location text is not empty.
    static Items
    allCalendarItemsWithNonEmptyLocationInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // The online-meeting id ParlaneUrlParser finds in the location's display name, or null.
    QString plnKeyFromLocation() const;
};

using CalendarItemPtr = std::shared_ptr<CalendarItem>;
