// Contacts and calendar folders in the sync cycle against the scripted stand-in: their requests
// carry the stored client changes, their replies are written by the contacts and calendar
// handlers (server commands, then the answers to the client's changes), the reminder and
// calendar-mail calls are made, and a refused edit of the user's own meeting is fetched again.
#include "ControllerTestSupport.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "calendar/CalendarItem.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/MessageEmailAddress.h"
#include "store/StoreStack.h"

namespace calendar_contacts_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

// The ids stand both in the stored folders and in the scripted replies; a reply is matched to its
// folder only if the two agree.
const QString kCalendarId = u"cal-1"_s;
const QString kContactsId = u"con-1"_s;

// "yyyyMMdd'T'HHmmss'Z'" of now plus `days`, at 09:00 UTC.
QString compact(int days, int hour = 9) {
    // The day is counted in UTC and the clock time is then set outright, so the time of the test
    // run does not show: hour 10 gives a text ending in T100000Z.
    QDateTime when = QDateTime::currentDateTimeUtc().addDays(days);
    when.setTime(QTime(hour, 0));
    return when.toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

// Gives the same instant as compact() for the same arguments, so stored items and events in server
// replies can be laid on the same time.
fnd::Date dateIn(int days, int hour = 9) {
    QDateTime when = QDateTime::currentDateTimeUtc().addDays(days);
    when.setTime(QTime(hour, 0));
    return fnd::Date::fromMSecsSinceEpoch(when.toMSecsSinceEpoch());
}

// The event lasts from 09:00 to 10:00 UTC on the given day. The extra text goes inside
// ApplicationData, as the last element, which is how a recurrence or a meeting status is added.
QString event(const QString& subject, const QString& uid, int days, const QString& extra = {}) {
    return u"<ApplicationData><cal:Subject>%1</cal:Subject><cal:StartTime>%2</cal:StartTime>"
           u"<cal:EndTime>%3</cal:EndTime><cal:UID>%4</cal:UID>%5</ApplicationData>"_s.arg(
               subject, compact(days), compact(days, 10), uid, extra);
}

// The day is sent as a bit mask with Sunday as bit 0. Qt counts Monday as 1 and Sunday as 7, so
// the remainder by 7 turns Sunday into 0: Sunday gives 1, Wednesday 1 << 3 = 8, Saturday 64.
// Tomorrow's weekday is used, so the series fits an event() made with days = 1.
QString weekly(int count) {
    return u"<cal:Recurrence><cal:Recurrence_Type>1</cal:Recurrence_Type><cal:Recurrence_Interval>1"
           u"</cal:Recurrence_Interval><cal:Recurrence_DayOfWeek>%1</cal:Recurrence_DayOfWeek>"
           u"<cal:Recurrence_Occurrences>%2</cal:Recurrence_Occurrences></cal:Recurrence>"_s.arg(
               QString::number(1 << (QDateTime::currentDateTimeUtc().addDays(1).date().dayOfWeek() % 7)),
               QString::number(count));
}

// The default key 2 follows the key 1 that addFolder() stores. A test with several rounds passes
// the next key itself.
easstub::Reply collectionReply(const QString& folderId, const QString& body, const QString& key = u"2"_s) {
    return wbxmlTemplateReply(u"Sync"_s, u"activesync_controller/sync-collection-body.xml"_s,
                              {{u"KEY"_s, key}, {u"ID"_s, folderId}, {u"BODY"_s, body}});
}

} // namespace

// The helpers write through the stack's context but read through a fresh one, so the tests see
// what was really saved and not objects still held in memory.
class CalendarContactsStub : public ControllerTest {
protected:
    // The assertion inside leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void addFolder(const QString& id, qint64 type, const QString& name) {
        const auto context = stack()->managedObjectContext();
        const auto owner = account(context);
        const auto folder = Folder::createFolderWithDisplayName(name, id, u"0"_s, type, u"1"_s, owner);
        folder->setFolderExistsOnServerValue(true);
        // With a key already stored, the folder counts as synced before, and the next request
        // carries client changes.
        folder->setFolderSyncKey(u"1"_s);
        ASSERT_TRUE(context->save().ok());
    }
    // Nothing is saved here: the caller makes its further changes and saves the context once. The
    // uid is built from the id (srv-keep gives uid-srv-keep), and replies that mean the same event
    // repeat it. Without an instance date the item is a base or single item.
    CalendarItemPtr item(const store::ManagedObjectContextPtr& context, const QString& itemId, int days = 2) {
        auto made = CalendarItem::insertInManagedObjectContext(context);
        made->setItemId(itemId);
        made->setUid(u"uid-"_s + itemId);
        made->setSubject(u"Subject of "_s + itemId);
        made->setStart(dateIn(days));
        made->setEnd(dateIn(days, 10));
        made->setMeetingStatus(0);
        made->setExchangeAccount(account(context));
        made->setFolder(folder(kCalendarId, context));
        return made;
    }
    // Collects the occurrences first and the base item last, so a series of five counts as six. An
    // empty result means that neither is stored under the id.
    std::vector<CalendarItemPtr> itemsWithId(const QString& itemId) {
        readContext_ = ManagedObjectContextUtils::createContext();
        const auto& context = readContext_;
        std::vector<CalendarItemPtr> found;
        for (const auto& stored :
             CalendarItem::findAllOccurrencesWithServerIdAccount(itemId, account(context)))
            found.push_back(stored);
        if (const auto base = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
                itemId, folder(kCalendarId, context), true))
            found.push_back(base);
        return found;
    }
    // In a fresh context that stays alive with the item.
    CalendarItemPtr stored(const QString& itemId, bool serverId = true) {
        // With serverId false the id is taken as a client id, which is how an item not yet known
        // to the server is found.
        readContext_ = ManagedObjectContextUtils::createContext();
        return CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            itemId, folder(kCalendarId, readContext_), serverId);
    }
    // Keeps the context of the latest read alive for the items handed out. The next call of
    // stored() or itemsWithId() replaces it, so finish with one result before asking for another.
    store::ManagedObjectContextPtr readContext_;
    bool sync(const QString& folderId) {
        // The expectation puts the error text into the test output; the returned value lets the
        // caller stop with its own assertion.
        fnd::Error error;
        const bool ok = ASController::sharedInstance().syncFolderContentForAccountId(accountId, {folderId},
                                                                                     nullptr, &error);
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }
    QString sentSync() {
        // Only the latest Sync request is decoded. With no request, or one that cannot be decoded,
        // the text is empty, so a check for an expected element fails cleanly.
        const auto sent = received(u"Sync"_s);
        if (sent.empty())
            return {};
        return testsupport::wbxmlToXml(sent.back().body).value_or(QString());
    }
};

TEST_F(CalendarContactsStub, CalendarCommandsAreWrittenWithOccurrencesAndReminders) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    ASSERT_NO_FATAL_FAILURE(addFolder(kCalendarId, FolderTypeCalendar, u"Calendar"_s));
    {
        const auto context = stack()->managedObjectContext();
        item(context, u"srv-keep"_s);
        item(context, u"srv-del"_s);
        item(context, u"srv-soft"_s);
        // This item shares the server id of the one before it. The instance date makes it an
        // occurrence, so the SoftDelete has two stored items to remove.
        auto occurrence = item(context, u"srv-soft"_s, 3);
        occurrence->setInstanceIdAsDate(dateIn(3));
        ASSERT_TRUE(context->save().ok());
    }
    // The commands cover a new series, an Add for an id already stored, both kinds of deletion,
    // and a Change for an id that is not stored, which must not create an item.
    const QString body = u"<Commands>"
                         u"<Add><ServerId>srv-new</ServerId>%1</Add>"
                         u"<Add><ServerId>srv-keep</ServerId>%2</Add>"
                         u"<Delete><ServerId>srv-del</ServerId></Delete>"
                         u"<SoftDelete><ServerId>srv-soft</ServerId></SoftDelete>"
                         u"<Change><ServerId>srv-unknown</ServerId>%3</Change>"
                         u"</Commands>"_s.arg(event(u"Weekly"_s, u"uid-new"_s, 1, weekly(5)),
                                              event(u"Kept and changed"_s, u"uid-srv-keep"_s, 2),
                                              event(u"Nobody"_s, u"uid-unknown"_s, 4));
    easstub::enqueue(collectionReply(kCalendarId, body));
    ASSERT_TRUE(sync(kCalendarId));

    EXPECT_TRUE(sentSync().contains(u"<CollectionId>cal-1</CollectionId>"_s)) << sentSync().toStdString();
    // The series and its five occurrences.
    EXPECT_EQ(itemsWithId(u"srv-new"_s).size(), 6u);
    // The Add of a stored server id was applied as a Change, in place.
    const auto kept = itemsWithId(u"srv-keep"_s);
    // A count of one shows that the Add made no second item beside the stored one.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front()->subject(), u"Kept and changed"_s);
    EXPECT_TRUE(itemsWithId(u"srv-del"_s).empty());
    EXPECT_TRUE(itemsWithId(u"srv-soft"_s).empty()); // the base and its occurrence
    EXPECT_TRUE(itemsWithId(u"srv-unknown"_s).empty());
    const QStringList calls = services->calls();
    // The recorded word at the end tells the two apart: no for the item created by this reply, yes
    // for the one that was stored before.
    EXPECT_TRUE(calls.contains(u"schedule srv-new no"_s)) << calls.join(u", "_s).toStdString();
    EXPECT_TRUE(calls.contains(u"schedule srv-keep yes"_s));
    // Scheduled once saved: the reminders carry the items' permanent object ids.
    EXPECT_TRUE(services->unsavedSchedules().isEmpty())
        << services->unsavedSchedules().join(u", "_s).toStdString();
    EXPECT_TRUE(calls.contains(u"deleteNotifications srv-del"_s));
    EXPECT_TRUE(calls.contains(u"deleteNotifications srv-soft"_s));
    const auto context = ManagedObjectContextUtils::createContext();
    // The reply's key has replaced the stored 1. It is read in a new context, so it was saved
    // together with the items.
    EXPECT_EQ(folder(kCalendarId, context)->folderSyncKey(), u"2"_s);
}

TEST_F(CalendarContactsStub, BelowFourteenAnAddOfAKnownMeetingReplacesTheOlderItem) {
    // Each round stores an older series of three items, a base and two occurrences, and then
    // receives an Add with the same uid under a new server id.
    struct Case {
        const char16_t* version;
        bool cancelledSingle; // the new item is a cancelled single meeting, the old one a series
        int olderLeft;        // stored items of the older id afterwards
        int newStored;        // stored items of the new id
    };
    // In round one the three older items go and one new item stays. In round two the cancelled
    // single meeting is not stored and the series keeps its three. In round three, at 14.1, the
    // uid is not used for replacing, so both stay: three and one.
    const std::vector<Case> cases{
        {u"12.1", false, 0, 1},
        {u"12.1", true, 3, 0},
        {u"14.1", false, 3, 1},
    };
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"12.1"_s));
    ASSERT_NO_FATAL_FAILURE(addFolder(kCalendarId, FolderTypeCalendar, u"Calendar"_s));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.version).toStdString() + (c.cancelledSingle ? " cancelled" : ""));
        ++round;
        // Ids and uid carry the round number, so items left by one round cannot match in the next,
        // although all rounds share one account and folder.
        const QString olderId = u"old-%1"_s.arg(round);
        const QString newId = u"new-%1"_s.arg(round);
        const QString uid = u"uid-shared-%1"_s.arg(round);
        {
            const auto context = stack()->managedObjectContext();
            // The version is changed on the stored account, so one account serves all rounds.
            account(context)->setEasVersion(QString::fromUtf16(c.version));
            auto older = item(context, olderId);
            // The uid replaces the one set by item(). It is the only thing that links the older
            // item with the one in the reply.
            older->setUid(uid);
            auto recurrence = MeetingRecurrence::insertInManagedObjectContext(context);
            recurrence->setMeetingReccurrenceType(1);
            recurrence->setInterval(1);
            recurrence->setOccurences(2);
            older->setRecurrence(recurrence);
            auto exception = MeetingException::insertInManagedObjectContext(context);
            // The exception belongs to the second occurrence: a weekly series of two that starts
            // on day 2 falls on days 2 and 9.
            exception->setExceptionOriginalStartTime(dateIn(9));
            exception->setSubject(u"Moved"_s);
            older->addExceptionsObject(exception);
            for (int day : {2, 9}) {
                auto occurrence = item(context, olderId, day);
                occurrence->setInstanceIdAsDate(dateIn(day));
            }
            ASSERT_TRUE(context->save().ok());
        }
        // Status 5 marks the incoming meeting as cancelled, and as event() adds no recurrence by
        // itself it is a single one.
        const QString extra = c.cancelledSingle ? u"<cal:MeetingStatus>5</cal:MeetingStatus>"_s : QString();
        // The keys run on with the rounds, 2, 3 and 4, since the folder keeps the key of the round
        // before.
        easstub::enqueue(collectionReply(kCalendarId,
                                         u"<Commands><Add><ServerId>%1</ServerId>%2</Add></Commands>"_s.arg(
                                             newId, event(u"Replacement"_s, uid, 2, extra)),
                                         QString::number(round + 1)));
        ASSERT_TRUE(sync(kCalendarId));
        EXPECT_EQ(static_cast<int>(itemsWithId(olderId).size()), c.olderLeft);
        EXPECT_EQ(static_cast<int>(itemsWithId(newId).size()), c.newStored);
        // Only a replaced item hands anything on. The reply held no exceptions, so the one found
        // on the new item must come from the older one, whose reminders are removed.
        if (c.olderLeft == 0) {
            const auto replacement = stored(newId);
            ASSERT_TRUE(replacement);
            ASSERT_EQ(replacement->exceptions().size(), 1u);
            EXPECT_EQ(replacement->exceptions().front()->subject(), u"Moved"_s);
            EXPECT_TRUE(services->calls().contains(u"deleteNotifications "_s + olderId));
        }
    }
}

TEST_F(CalendarContactsStub, CalendarChangeAnswersCommitRetryOrReload) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    ASSERT_NO_FATAL_FAILURE(addFolder(kCalendarId, FolderTypeCalendar, u"Calendar"_s));
    {
        const auto context = stack()->managedObjectContext();
        // Five pending edits, one for each outcome: accepted, refused for the user's own meeting,
        // refused for another organizer's, to be retried, and left without an answer.
        for (const QString& id : {u"e-ok"_s, u"e-mine"_s, u"e-other"_s, u"e-retry"_s, u"e-silent"_s}) {
            auto edited = item(context, id);
            edited->setIsModifiedValue(true);
            if (id == u"e-other"_s) {
                // Status 3 and a different organizer make this somebody else's meeting. That alone
                // sets it apart from e-mine, which gets the same answer.
                edited->setMeetingStatus(3);
                edited->setOrganizer(
                    MessageEmailAddress::createWithEmailAddress(u"bob@example.test"_s, u"Bob"_s, context));
            }
        }
        for (const QString& id : {u"c-1"_s, u"c-2"_s}) {
            // An item created on the device has no server id yet; the client id is what the answer
            // refers to. Only c-1 gets an answer, c-2 stays open.
            auto added = item(context, QString());
            added->setClientId(id);
            added->setMeetingStatus(1);
            // With an attendee, the accepted add has somebody to inform, which leads to the
            // calendar-mail call checked further down.
            auto attendee = AttendeeItem::insertInManagedObjectContext(context);
            attendee->setAttendeeType(1);
            attendee->setEmailAddress(
                MessageEmailAddress::createWithEmailAddress(u"bob@example.test"_s, u"Bob"_s, context));
            added->addAttendeesObject(attendee);
        }
        // Of the two pending deletes, d-1 gets no answer and d-2 is refused with status 8.
        for (const QString& id : {u"d-1"_s, u"d-2"_s})
            item(context, id)->setIsMarkedForDeleteValue(true);
        ASSERT_TRUE(context->save().ok());
    }
    const QString body = u"<Responses>"
                         u"<Change><ServerId>e-ok</ServerId><Status>1</Status></Change>"
                         u"<Change><ServerId>e-mine</ServerId><Status>7</Status></Change>"
                         u"<Change><ServerId>e-other</ServerId><Status>7</Status></Change>"
                         u"<Change><ServerId>e-retry</ServerId><Status>5</Status></Change>"
                         u"<Add><ClientId>c-1</ClientId><ServerId>s-1</ServerId><Status>1</Status></Add>"
                         u"<Delete><ServerId>d-2</ServerId><Status>8</Status></Delete>"
                         u"</Responses>"_s;
    easstub::enqueue(collectionReply(kCalendarId, body));
    // The reply for the reload is queued before the sync starts, because the controller sends that
    // request by itself once it has read the refusal.
    easstub::enqueue(wbxmlTemplateReply(u"ItemOperations"_s,
                                        u"activesync_controller/itemoperations-calendar.xml"_s,
                                        {{u"STATUS"_s, u"1"_s},
                                         {u"FOLDER"_s, kCalendarId},
                                         {u"SERVERID"_s, u"e-mine"_s},
                                         {u"SUBJECT"_s, u"The server's copy"_s},
                                         {u"START"_s, compact(5)},
                                         {u"END"_s, compact(5, 10)}}));
    ASSERT_TRUE(sync(kCalendarId));
    const QString sent = sentSync();
    for (const char* expected :
         {"<ServerId>e-ok</ServerId>", "<ClientId>c-1</ClientId>", "<ServerId>d-1</ServerId>"})
        EXPECT_TRUE(sent.contains(QString::fromLatin1(expected))) << expected;

    // The expected state after the first sync: whether the id is a server id, whether the item is
    // still stored, and whether its edit is still pending.
    struct Case {
        const char16_t* id;
        bool serverId;
        bool exists;
        bool modified;
    };
    // Silence means different things. An unanswered change (e-silent) and an unanswered delete
    // (d-1) count as done, but an unanswered add (c-2) stays pending, as it has no server id yet.
    // A refused edit of another organizer's meeting is dropped, and only e-retry keeps its
    // modified flag.
    const std::vector<Case> cases{
        {u"e-ok", true, true, false},     {u"e-other", true, true, false}, {u"e-retry", true, true, true},
        {u"e-silent", true, true, false}, {u"s-1", true, true, false},     {u"c-2", false, true, false},
        {u"d-1", true, false, false},     {u"d-2", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString());
        const auto found = stored(QString::fromUtf16(c.id), c.serverId);
        // The assertion ends the test on a mismatch. The check below it is needed for d-1, which
        // is rightly gone.
        ASSERT_EQ(bool(found), c.exists);
        if (found) {
            EXPECT_EQ(found->isModifiedValue(), c.modified);
        }
    }
    // Once the server id is known the client id is cleared, so the item is no longer an open add.
    EXPECT_TRUE(stored(u"s-1"_s)->clientId().isEmpty());
    // The refused delete keeps its mark; that is what puts it into the next request.
    EXPECT_TRUE(stored(u"d-2"_s)->isMarkedForDeleteValue());
    // The refused edit of the user's own meeting is fetched once; the other organizer's is not.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The reload may finish after sync() has returned, so the item is polled. Each round reads
        // in a fresh context and can see what was saved meanwhile.
        const auto mine = stored(u"e-mine"_s);
        return mine && mine->subject() == u"The server's copy"_s;
    }));
    ASSERT_EQ(received(u"ItemOperations"_s).size(), 1u);
    EXPECT_TRUE(testsupport::wbxmlToXml(received(u"ItemOperations"_s).front().body)
                    .value_or(QString())
                    .contains(u"e-mine"_s));
    // The server's copy replaces the refused edit, so nothing is left to send for this item.
    EXPECT_FALSE(stored(u"e-mine"_s)->isModifiedValue());
    const QStringList calls = services->calls();
    for (const char* expected :
         {"schedule e-ok yes", "schedule s-1 no", "addMail s-1", "deleteNotifications d-1"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(expected)))
            << expected << calls.join(u", "_s).toStdString();
    // The item is still stored, so its reminders have to stay until the delete goes through.
    EXPECT_FALSE(calls.contains(u"deleteNotifications d-2"_s));

    // The next request sends again what is still pending: the retried edit, the unanswered add and
    // the refused delete.
    easstub::enqueue(collectionReply(kCalendarId, QString(), u"3"_s));
    ASSERT_TRUE(sync(kCalendarId));
    const QString again = sentSync();
    for (const char* expected :
         {"<ServerId>e-retry</ServerId>", "<ClientId>c-2</ClientId>", "<ServerId>d-2</ServerId>"})
        EXPECT_TRUE(again.contains(QString::fromLatin1(expected))) << expected << again.toStdString();
    // The accepted edit must not go out a second time.
    EXPECT_FALSE(again.contains(u"e-ok"_s));
}

TEST_F(CalendarContactsStub, ContactsCommandsAndAnswersAreWritten) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    ASSERT_NO_FATAL_FAILURE(addFolder(kContactsId, FolderTypeContacts, u"Contacts"_s));
    const auto base = fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000);
    {
        const auto context = stack()->managedObjectContext();
        const auto owner = account(context);
        const auto contacts = folder(kContactsId, context);
        // The first name starts out equal to the id, so a name written by the reply can be told
        // from an untouched one.
        const auto make = [&](const QString& itemId, bool onServer) {
            auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
            contact->setItemId(itemId);
            contact->setFolder(contacts);
            contact->setExchangeAccount(owner);
            contact->setFirstName(itemId);
            contact->setServerContactExistsValue(onServer);
            return contact;
        };
        make(u"k-del"_s, true);
        make(u"k-change"_s, true);
        // A change time marks the contact as edited on the device and waiting to be sent; k-del
        // and k-change have none.
        make(u"k-edited"_s, true)->setClientModifiedTime(base);
        make(u"k-refused"_s, true)->setClientModifiedTime(base);
        // Not yet on the server, so it is sent as an Add, with its item id serving as the client
        // id.
        make(u"client-1"_s, false);
        // The contact itself is gone; this record is what lets the request still carry a Delete
        // for it.
        ManagedObjectDeletedContact::insertForContactServerId(u"k-gone"_s, kContactsId, owner);
        ASSERT_TRUE(context->save().ok());
    }
    // The id k-new is added twice in one reply, so the second Add meets a contact that the same
    // reply has just created. No answer is given for the deleted k-gone.
    const QString body =
        u"<Commands>"
        u"<Add><ServerId>k-new</ServerId><ApplicationData><con:FirstName>First</con:FirstName></"
        u"ApplicationData></Add>"
        u"<Add><ServerId>k-new</ServerId><ApplicationData><con:FirstName>Second</con:FirstName></"
        u"ApplicationData></Add>"
        u"<Delete><ServerId>k-del</ServerId></Delete>"
        u"<Change><ServerId>k-change</ServerId><ApplicationData><con:FirstName>Changed</con:FirstName></"
        u"ApplicationData></Change>"
        u"<Change><ServerId>k-missing</ServerId><ApplicationData><con:FirstName>X</con:FirstName></"
        u"ApplicationData></Change>"
        u"</Commands><Responses>"
        u"<Add><ClientId>client-1</ClientId><ServerId>k-added</ServerId><Status>1</Status></Add>"
        u"<Change><ServerId>k-edited</ServerId><Status>1</Status></Change>"
        u"<Change><ServerId>k-refused</ServerId><Status>6</Status></Change>"
        u"</Responses>"_s;
    easstub::enqueue(collectionReply(kContactsId, body));
    ASSERT_TRUE(sync(kContactsId));
    const QString sent = sentSync();
    for (const char* expected :
         {"<ClientId>client-1</ClientId>", "<ServerId>k-gone</ServerId>", "<ServerId>k-edited</ServerId>"})
        EXPECT_TRUE(sent.contains(QString::fromLatin1(expected))) << expected << sent.toStdString();

    const auto context = ManagedObjectContextUtils::createContext();
    const auto contacts = folder(kContactsId, context);
    const auto find = [&](const char16_t* id) {
        return ManagedObjectContact::findContactInFolder(contacts, QString::fromUtf16(id));
    };
    // Asks for all contacts with the id, because a lookup that returns a single contact would hide
    // a duplicate.
    const auto added = ManagedObjectContact::existingContactsWithServerIds({u"k-new"_s}, contacts);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1u);
    // The second Add was applied to the contact made by the first, so the later name wins.
    EXPECT_EQ(added->front()->firstName(), u"Second"_s);
    EXPECT_TRUE(added->front()->serverContactExistsValue());
    EXPECT_FALSE(find(u"k-del"));
    EXPECT_EQ(find(u"k-change")->firstName(), u"Changed"_s);
    EXPECT_FALSE(find(u"k-missing"));
    // The contact created on the device now goes by the server's id, and its client id no longer
    // finds it.
    ASSERT_TRUE(find(u"k-added"));
    EXPECT_TRUE(find(u"k-added")->serverContactExistsValue());
    EXPECT_FALSE(find(u"client-1"));
    EXPECT_FALSE(find(u"k-edited")->clientModifiedTime());
    // A refusal with status 6 also clears the change time, so this edit is given up and not sent
    // again.
    EXPECT_FALSE(find(u"k-refused")->clientModifiedTime());
    const auto tombstones = ManagedObjectDeletedContact::deletedContactServerIdsWithAccount(
        account(context), kContactsId, context);
    ASSERT_TRUE(tombstones);
    // The delete record is removed although the reply said nothing about it: silence counts as
    // success here too.
    EXPECT_TRUE(tombstones->isEmpty());
}

TEST_F(CalendarContactsStub, AContactEditedAgainKeepsItsNewChangeTime) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    ASSERT_NO_FATAL_FAILURE(addFolder(kContactsId, FolderTypeContacts, u"Contacts"_s));
    const auto sentTime = fnd::Date::fromMSecsSinceEpoch(1'700'000'000'000);
    // The two times lie 100 seconds apart, so the later edit clearly differs from the one that was
    // sent.
    const auto laterTime = fnd::Date::fromMSecsSinceEpoch(1'700'000'100'000);
    {
        const auto context = stack()->managedObjectContext();
        auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
        contact->setItemId(u"k-1"_s);
        contact->setFolder(folder(kContactsId, context));
        contact->setExchangeAccount(account(context));
        contact->setServerContactExistsValue(true);
        contact->setClientModifiedTime(sentTime);
        ASSERT_TRUE(context->save().ok());
    }
    // The request is built; before the answer is applied the user edits the contact again.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto contacts = folder(kContactsId, context);
    // The request is built while the contact still has sentTime. It is passed on to the response
    // handling below, which needs it to tell the sent edit from a later one.
    const auto request = std::dynamic_pointer_cast<SyncContactsRequest>(
        ControllerServices().buildSyncRequestForContactsFolder(contacts, 100, 200, nullptr));
    ASSERT_TRUE(request);
    const auto contact = ManagedObjectContact::findContactInFolder(contacts, u"k-1"_s);
    // From here on the contact's change time no longer matches the edit in the request.
    contact->setClientModifiedTime(laterTime);
    SyncCollection collection;
    collection.responses = std::make_shared<SyncResponses>();
    // Status 1 accepts the edit made at sentTime. Clearing the change time now would lose the
    // newer edit, so it has to survive for the next sync.
    collection.responses->addChangedResponseToChanges({QString(), u"k-1"_s, 1, QString()});
    ControllerServices().processSyncContactsResponse(collection, *request, contacts);
    EXPECT_EQ(contact->clientModifiedTime(), laterTime);

    // Without a Responses element every sent change counts as accepted.
    SyncCollection silent;
    // The time is set back to the one that was sent, so the only difference from the case above is
    // the missing Responses element.
    contact->setClientModifiedTime(sentTime);
    ControllerServices().processSyncContactsResponse(silent, *request, contacts);
    // The times match and no refusal came, so the edit is finished and its mark is cleared.
    EXPECT_FALSE(contact->clientModifiedTime());
}

} // namespace calendar_contacts_stub_test
