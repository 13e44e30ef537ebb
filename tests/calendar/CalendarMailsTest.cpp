// The mails of a calendar item on a real store: the forward, the cancellation, the running-late
// notice and the replies with their recipients, subjects and bodies; the organiser's mails after an
// edit (through a recording hook in place of the mail services); the classification helpers.
#include "CalendarTestSupport.h"
#include "TestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mime/EmailClassificationsManager.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace calendar_mails_test {

namespace {

// Sorted for the same reason as the recorded mails below: the tests compare who gets a mail, not
// the order of the recipient rows.
QStringList addressesOf(const std::vector<std::shared_ptr<MessageEmailAddress>>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out.append(row->emailAddress());
    out.sort();
    return out;
}

// One call of the hook, reduced to what the edit tests compare.
struct RecordedMail {
    qint32 method = 0;
    qint32 detail = 0;
    QStringList to;
};

// Takes the place of the mail services while installed. Recipients are sorted within a mail, but
// the mails stay in the order in which they were posted, so the tests also pin that removed
// attendees are told before the update goes out.
class RecordingMails : public CalendarNotificationMails {
public:
    void postMeetingMailToRecipients(const CalendarItem&, CalendarOperationParam param,
                                     const QList<MeetingMailRecipient>& recipients) override {
        RecordedMail mail{param.method, param.detail, {}};
        for (const auto& recipient : recipients)
            mail.to.append(recipient.emailAddress);
        mail.to.sort();
        mails.push_back(mail);
    }
    std::vector<RecordedMail> mails;
};

// Starts each test with one saved meeting whose attendees include the user and the organiser. That
// makes the recipient rules visible: leaving out the user and not naming the organiser twice both
// have something to act on.
class CalendarMailsTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override {
        // The angle brackets in the signature let the body test see whether the signature is
        // escaped before it goes into the reply.
        ASSERT_NO_FATAL_FAILURE(setUpStore(u"Sent from <my> desk"_s));
        account_->setEasVersion(u"14.1"_s);
        item_ = CalendarItem::insertInManagedObjectContext(context_);
        item_->setItemId(u"srv-1"_s);
        item_->setUid(u"uid-1"_s);
        // The outer spaces and the angle brackets are deliberate input: subjects of new mails must
        // come out trimmed with the brackets kept, while a body must show them escaped.
        item_->setSubject(u"  Budget <review>  "_s);
        item_->setStart(calendartest::utc("2027-05-03T09:00:00Z"));
        item_->setEnd(calendartest::utc("2027-05-03T10:00:00Z"));
        item_->setExchangeAccount(account_);
        item_->setFolder(calendar_);
        item_->setMeetingStatus(3);
        item_->setOrganizer(
            MessageEmailAddress::createWithEmailAddress(u"boss@example.test"_s, u"Boss"_s, context_));
        item_->setMeetingNotes(BodyItem::createFromText(u"Bring figures"_s, context_));
        for (const char* address : {"me@example.test", "ann@example.test", "boss@example.test"}) {
            AttendeeItem::createWithAddress(QString::fromLatin1(address), {}, 1, 0, context_)
                ->setCalendarItem(item_);
        }
        ASSERT_TRUE(context_->save().ok());
        mails_ = std::make_shared<RecordingMails>();
        CalendarNotificationMails::install(mails_);
    }
    void TearDown() override {
        // The hook is shared by the whole process, so it is removed before the store goes down and
        // cannot catch the mails of a later test.
        CalendarNotificationMails::install(nullptr);
        CalendarStoreTest::TearDown();
    }

    CalendarItemPtr item_;
    std::shared_ptr<RecordingMails> mails_;
};

} // namespace

TEST_F(CalendarMailsTest, EachMailHasItsRecipientsSubjectAndBody) {
    // Invited (meeting status 3): replies never go to the user, nor twice to the organiser.
    const auto toOrganizer = item_->createReplyToOrganizerMessage();
    EXPECT_EQ(addressesOf(toOrganizer->toRecipients()), QStringList{u"boss@example.test"_s});
    const auto toAll = item_->createReplyToOrganizerAndAttendeesMessage();
    EXPECT_EQ(addressesOf(toAll->toRecipients()),
              (QStringList{u"ann@example.test"_s, u"boss@example.test"_s}));
    const auto toAttendees = item_->createReplyToAttendeesMessage();
    EXPECT_EQ(addressesOf(toAttendees->toRecipients()),
              (QStringList{u"ann@example.test"_s, u"boss@example.test"_s}));
    // The body: the signature above the quoted event and the notes, every value escaped.
    const QString body = toOrganizer->itemBody()->body();
    EXPECT_EQ(toOrganizer->itemBody()->bodyTypeValue(), 2);
    EXPECT_LT(body.indexOf(u"Sent from &lt;my&gt; desk"_s), body.indexOf(u"Budget &lt;review&gt;"_s))
        << body.toStdString();
    EXPECT_GT(body.indexOf(u"Bring figures"_s), body.indexOf(u"Budget &lt;review&gt;"_s));
    EXPECT_FALSE(body.contains(u"<review>"_s));
    EXPECT_EQ(toOrganizer->exchangeAccount(), account_);

    const auto forward = item_->createForwardMessage();
    // The forward refers to the meeting itself: it takes the event's item id, its folder, and its
    // start as the received date. The notes are its whole body, without the signature or quoted
    // event that a reply has, and its recipients still include the user.
    EXPECT_EQ(forward->meetingResponseTypeValue(), 5);
    EXPECT_EQ(forward->itemId(), u"srv-1"_s);
    EXPECT_EQ(forward->parentFolder(), calendar_);
    EXPECT_EQ(forward->dateTimeReceived(), item_->start());
    EXPECT_EQ(forward->from()->emailAddress(), u"boss@example.test"_s);
    EXPECT_EQ(forward->itemBody()->body(), u"Bring figures"_s);
    EXPECT_EQ(addressesOf(forward->toRecipients()).size(), 3);

    const auto late = item_->createRunningLateMessage();
    EXPECT_EQ(late->subject(), u"Running late: Budget <review>"_s);
    EXPECT_TRUE(late->itemBody()->body().startsWith(u"I am running late for this meeting.<br>"_s));
    EXPECT_EQ(addressesOf(late->toRecipients()),
              (QStringList{u"ann@example.test"_s, u"boss@example.test"_s}));

    // The user's own meeting: the cancellation goes to the attendees and is kept for the delete.
    item_->setMeetingStatus(1);
    const auto cancel = item_->createCancelMessageItem();
    EXPECT_EQ(cancel->subject(), u"Canceled: Budget <review>"_s);
    EXPECT_EQ(cancel->meetingResponseTypeValue(), 6);
    // Item and mail point at each other after this call, and the item now reports that a
    // cancellation mail is due.
    EXPECT_EQ(item_->associatedMessageItemForDelete(), cancel);
    // The mail knows the meeting it cancels (compose's Cancel reads it); the other mails name none.
    EXPECT_EQ(cancel->associatedCalendarItemToBeDeleted(), item_);
    EXPECT_FALSE(forward->associatedCalendarItemToBeDeleted());
    EXPECT_FALSE(late->associatedCalendarItemToBeDeleted());
    EXPECT_TRUE(item_->shouldSendMailForCancelledMeeting());
    EXPECT_EQ(addressesOf(cancel->toRecipients()),
              (QStringList{u"ann@example.test"_s, u"boss@example.test"_s}));
    // A missing subject leaves the bare prefix with its trailing space.
    item_->setSubject({});
    EXPECT_EQ(item_->createRunningLateMessageWithRunningLateText(u"Ten minutes"_s)->subject(),
              u"Running late: "_s);
}

TEST_F(CalendarMailsTest, EditMailsFollowTheAttendeeChangesSinceTheLastSave) {
    // Swaps one attendee for another. The old row is both taken off the meeting and deleted, and
    // the new one has no saved counterpart, so the comparison with the last save sees one removal
    // and one addition.
    const auto edit = [this] {
        for (const auto& attendee : item_->attendees()) {
            if (attendee->emailAddress()->emailAddress() == u"ann@example.test"_s) {
                item_->removeAttendeesObject(attendee);
                context_->deleteObject(attendee);
            }
        }
        AttendeeItem::createWithAddress(u"new@example.test"_s, {}, 2, 0, context_)->setCalendarItem(item_);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool toAll;
        bool lotus;
        std::vector<std::pair<qint32, QStringList>> expected; // (method, recipients)
    };
    // Written in sorted order to match the recorder. The user is on it: unlike the replies, the
    // edit mails reach the hook with the user's own address.
    const QStringList everyone{u"boss@example.test"_s, u"me@example.test"_s, u"new@example.test"_s};
    // Method 2 goes to the removed attendee and method 1 carries the invitation or update. With
    // the swap and no wish to mail everyone, method 1 reaches the new attendee alone; with the
    // wish it reaches the three current ones. A Lotus Notes server gets just the removal mail, and
    // a changed reminder causes no mail even when all were asked for.
    const std::vector<Case> cases = {
        {"added only", edit, false, false, {{2, {u"ann@example.test"_s}}, {1, {u"new@example.test"_s}}}},
        {"to all", edit, true, false, {{2, {u"ann@example.test"_s}}, {1, everyone}}},
        {"Lotus Notes", edit, true, true, {{2, {u"ann@example.test"_s}}}},
        {"only the reminder", [this] { item_->setReminderMinutesBeforeStart(u"30"_s); }, true, false, {}},
        {"subject only, to all",
         [this] { item_->setSubject(u"Renamed"_s); },
         true,
         false,
         {{1, {u"ann@example.test"_s, u"boss@example.test"_s, u"me@example.test"_s}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mails_->mails.clear();
        // Set ahead of the save, so the server type belongs to the saved state and not to the edit
        // under test.
        account_->setServerType(c.lotus ? u"Lotus Notes Traveler"_s : u"Exchange"_s);
        // This save is the baseline that sendUpdateToAll compares with, so it has to come before
        // the change. A save between the change and the call would hide the change.
        ASSERT_TRUE(context_->save().ok());
        c.change();
        item_->sendUpdateToAll(c.toAll);
        // Fatal on purpose: the loop below indexes the recorded mails by the expected count.
        ASSERT_EQ(mails_->mails.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(mails_->mails[i].method, c.expected[i].first);
            EXPECT_EQ(mails_->mails[i].detail, c.expected[i].first == 1 ? 4 : -1);
            EXPECT_EQ(mails_->mails[i].to, c.expected[i].second);
        }
        // Drops the unsaved edit, so the next case begins with the original attendees and subject.
        context_->rollback();
    }
}

TEST_F(CalendarMailsTest, ClassificationHeaderAndEditSubject) {
    const auto markings = EmailClassificationsManager::sharedInstance().emailClassifications();
    ASSERT_FALSE(markings.isEmpty());
    // Taken from the configured markings, so the test holds whichever marking comes first.
    const QString header = markings.front().header;
    // A missing header is filled with the default marking; one that is already set must survive
    // the same call.
    item_->setClassificationHeader({});
    item_->initializeClassificationHeader();
    EXPECT_EQ(item_->classificationHeader(),
              EmailClassificationsManager::sharedInstance().defaultClassification()->header);
    item_->setClassificationHeader(u"KEEP"_s);
    item_->initializeClassificationHeader();
    EXPECT_EQ(item_->classificationHeader(), u"KEEP"_s);

    // The marking goes together with its brackets and the space in front of it, which leaves
    // "Budget". The last check shows that bracketed text which is not a known marking stays in the
    // subject.
    item_->setSubject(u"Budget ["_s + header + u']');
    EXPECT_EQ(item_->subjectByRemovingClassification(), u"Budget"_s);
    // Markings off (the default policy): the subject as it is.
    EXPECT_EQ(item_->subjectForEditEvent(), u"Budget ["_s + header + u']');
    item_->setSubject(u"Budget [not a marking]"_s);
    EXPECT_EQ(item_->subjectByRemovingClassification(), u"Budget [not a marking]"_s);
}

} // namespace calendar_mails_test
