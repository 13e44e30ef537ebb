// The event editor's row model over a real store: the new event's set-up, the couplings between
// start, end, duration and the all-day switch, the recurrence following the start, the save rules
// and the change tests against the pre-edit copy.
#include "ui/eventdetails/EventEditorModel.h"

#include "EventDetailsTestSupport.h"
#include "platform/foundation/TimeZone.h"
#include "store/StoreStack.h"
#include "ui/eventdetails/EventEditorOptions.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateDovoAdditions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using calendar_ui_test_support::CalendarStore;
using calendar_ui_test_support::localTime;

namespace {

// GoogleTest builds a new fixture for each test, so rows and items don't leak between tests;
// inside a test the table loops reuse one model. Members are destroyed in reverse order: the
// copies' context goes first, then the model, then the store.
struct EventEditorModelTest : ::testing::Test {
    CalendarStore store;
    EventEditorModel model;
    // The pre-edit copies' context (never saved), kept as long as the case.
    store::ManagedObjectContextPtr copies;

    // A new event starting at the next half hour of `start`, in the store's context.
    CalendarItemPtr newEvent(fnd::Date start) {
        auto item =
            CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(store.account, store.calendar);
        // The item must already exist in the store's account and calendar, because the model fills
        // it in place. A start already on a half hour stays there: 14:00 remains 14:00, while
        // 10:20 becomes 10:30.
        model.editNew(item, start);
        return item;
    }
    // An existing event with its pre-edit copy in a context never saved.
    CalendarItemPtr existing(const CalendarItemPtr& stored) {
        // Assigning here drops the fixture's hold on the previous case's context, so a second call
        // within one test starts from a fresh one.
        copies = ManagedObjectContextUtils::createContext();
        auto copy = std::dynamic_pointer_cast<CalendarItem>(stored->copyInManagedObjectContext(copies));
        // The copy is taken before the model gets the event, so edits made to the event afterwards
        // show up as differences from it.
        model.editExisting(stored, copy);
        return stored;
    }
};

// Length in minutes, from the seconds between the two dates. Both must be set, since they are
// dereferenced unchecked; an end before the start gives a negative number.
double minutes(const CalendarItemPtr& item) {
    return item->end()->timeIntervalSinceDate(*item->start()) / 60;
}

} // namespace

TEST_F(EventEditorModelTest, NewEventStartsAtTheNextHalfHourAndCountsAsChanged) {
    const auto item = newEvent(localTime(1, 10, 20));
    EXPECT_EQ(*item->start(), localTime(1, 10, 30));
    // The default length is half an hour: the start rounds to 10:30 and the end follows at 11:00.
    EXPECT_EQ(*item->end(), localTime(1, 11));
    EXPECT_EQ(item->reminderMinutesBeforeStart(), u"15"_s);
    EXPECT_EQ(item->busyStatus(), 2);
    EXPECT_EQ(item->timeZoneId(), fnd::TimeZone::localTimeZone().name());
    EXPECT_TRUE(model.isNewEvent());
    // A new event reports modified fields although nothing was typed, unlike an untouched existing
    // event, which reports none. It still doesn't count as a change of attendees alone.
    EXPECT_TRUE(model.isCalendarItemFieldsModified());
    EXPECT_FALSE(model.isOnlyAttendeesChanged());
    EXPECT_EQ(model.inviteesDetailText(), u"None"_s);
}

TEST_F(EventEditorModelTest, InviteesTextCountsEachTypeApartAndLeavesResourcesOut) {
    struct Case {
        int required;
        int optional;
        const char16_t* text;
    } cases[] = {
        {0, 0, u"None"}, {2, 0, u"2 Required"}, {0, 3, u"3 Optional"}, {2, 3, u"2 Required, 3 Optional"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // A new item per case keeps the earlier case's invitees out of the count.
        const auto item = newEvent(localTime(1, 9));
        int n = 0;
        // The counter n runs on across the calls, so addresses stay distinct within an item: with
        // 2 required and 3 optional they are a0 to a4, and the resource is a5.
        const auto add = [&](int type, int count) {
            for (int i = 0; i < count; ++i, ++n)
                AttendeeItem::createWithAddress(u"a%1@example.test"_s.arg(n), u"A%1"_s.arg(n), type, 0,
                                                store.context)
                    ->setCalendarItem(item);
        };
        add(1, c.required);
        add(2, c.optional);
        // One resource (type 3) is present in each case, so the first case proves that an event
        // with just a resource still reads None.
        add(3, 1);
        EXPECT_EQ(model.inviteesDetailText(), QString::fromUtf16(c.text));
    }
}

TEST_F(EventEditorModelTest, StartEndAndAllDayKeepTheDurationsTheyShould) {
    // A 45-minute event: moving the start moves the end; an end before the start takes the start
    // along by 45 minutes; a later end sets the new duration.
    const auto item = newEvent(localTime(2, 14, 0));
    // The start stays at 14:00, so this end makes the 45 minutes that the next steps must carry
    // along.
    model.applyEnd(localTime(2, 14, 45));
    EXPECT_EQ(minutes(item), 45);
    model.applyStart(localTime(2, 16, 0));
    EXPECT_EQ(*item->end(), localTime(2, 16, 45));
    // 09:00 lies before the 16:00 start, so the start becomes 09:00 minus 45 minutes, 08:15,
    // rather than leaving a negative length.
    model.applyEnd(localTime(2, 9, 0));
    EXPECT_EQ(*item->start(), localTime(2, 8, 15));
    EXPECT_EQ(*item->end(), localTime(2, 9, 0));
    // 10:15 is after the 08:15 start, so the start holds and the length grows to 120 minutes.
    model.applyEnd(localTime(2, 10, 15));
    EXPECT_EQ(minutes(item), 120);

    // All day on: midnight to midnight with a 900-minute reminder; off: the old times, reminder 15.
    model.applyStart(localTime(2, 14, 30));
    // Moving the start to 14:30 carried the end to 16:30; this sets it to 15:30. These are the
    // times that switching all-day off has to bring back.
    model.applyEnd(localTime(2, 15, 30));
    // The result is a variant: rows when the switch was applied, or a text when it was refused.
    ASSERT_TRUE(std::holds_alternative<EventEditorModel::Rows>(model.applyAllDay(true)));
    EXPECT_EQ(*item->start(), localTime(2, 0));
    EXPECT_EQ(*item->end(), localTime(3, 0));
    // 900 minutes before midnight is 09:00 on the day before.
    EXPECT_EQ(item->reminderMinutesBeforeStart(), u"900"_s);
    // The last day picked for an all-day event is stored as the midnight after it.
    model.applyEnd(localTime(4, 0));
    EXPECT_EQ(*item->end(), localTime(5, 0));
    // The longer all-day span picked above is dropped too: the event returns to 14:30 to 15:30 on
    // day 2, not to an end on day 4 or 5.
    model.applyAllDay(false);
    EXPECT_EQ(*item->start(), localTime(2, 14, 30));
    EXPECT_EQ(*item->end(), localTime(2, 15, 30));
    EXPECT_EQ(item->reminderMinutesBeforeStart(), u"15"_s);
}

TEST_F(EventEditorModelTest, AllDayOfAnOccurrenceIsRefusedFromProtocolSixteen) {
    struct Case {
        const char16_t* version;
        bool refused;
    } cases[] = {{u"14.1", false}, {u"16.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.version).toStdString());
        store.account->setEasVersion(QString::fromUtf16(c.version));
        const auto item = store.addEvent(u"Occurrence"_s, localTime(3, 9), localTime(3, 10));
        // The instance date is what makes this stored event an occurrence of a series; the version
        // set on its account then decides the outcome.
        item->setInstanceIdAsDate(localTime(3, 9));
        existing(item);
        const auto result = model.applyAllDay(true);
        EXPECT_EQ(std::holds_alternative<QString>(result), c.refused);
        // A refusal must leave the event as it was, so the all-day flag is checked along with the
        // returned text.
        EXPECT_EQ(item->isAllDayEventValue(), !c.refused);
        if (c.refused)
            EXPECT_EQ(std::get<QString>(result),
                      u"You can't change a single event in a recurring meeting to an all-day event."_s);
    }
}

TEST_F(EventEditorModelTest, RecurrenceFollowsTheStart) {
    struct Case {
        qint32 type;
        int moveDays;
    } cases[] = {{1, 2}, {2, 4}, {5, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto item = newEvent(localTime(7, 9));
        const fnd::Date until = localTime(60, 0);
        // The rule starts out on weekday bit 2. In the weekly case the start then moves by two
        // days, so a rule that failed to follow would keep the wrong day.
        model.applyRecurrence(
            QVariantMap{{u"meetingReccurrenceType"_s, c.type}, {u"interval"_s, 1}, {u"dayOfWeek"_s, 2}});
        ASSERT_TRUE(item->recurrence());
        // Set at midnight on purpose: the check below can then tell that the end took over 11:30
        // from the moved start while staying on day 60.
        item->recurrence()->setUntil(until);
        const fnd::Date moved = localTime(7 + c.moveDays, 11, 30);
        model.applyStart(moved);
        const fnd::DateComponents parts = CalendarSharedCalendar::sharedCalendar().components(
            fnd::CalendarUnit::Month | fnd::CalendarUnit::Day | fnd::CalendarUnit::Weekday, moved);
        const auto& rule = *item->recurrence();
        // Weekly rules hold the day as a bit, with calendar weekdays counted from 1: weekday 4
        // gives 1 << 3 = 8. The monthly and yearly rules hold the day of the month instead.
        if (c.type == 1)
            EXPECT_EQ(rule.dayOfWeek(), 1 << (*parts.weekday - 1));
        else
            EXPECT_EQ(rule.dayOfMonth(), parts.day);
        if (c.type == 5)
            EXPECT_EQ(rule.monthOfYear(), parts.month);
        // The repeat end keeps its day and takes the new start's time.
        EXPECT_EQ(*rule.until(), localTime(60, 11, 30));
        // An empty option removes the rule from the item altogether.
        model.applyRecurrence(std::nullopt);
        EXPECT_FALSE(item->recurrence());
    }
}

TEST_F(EventEditorModelTest, SaveRulesInOrder) {
    // Each repeat is tried at its exact limit and one second beyond: 86400 seconds pass for a
    // daily event and 86401 don't. Without a repeat, three days are accepted. The blank title has
    // a valid length, so the title alone causes that refusal.
    struct Case {
        const char16_t* title;
        std::optional<qint32> recurrence;
        double seconds;
        const char16_t* refusal; // null: saves
    } cases[] = {
        {u"   \n", std::nullopt, 1800, u"Please Enter an Event Title"},
        {u"Daily", 0, 86400, nullptr},
        {u"Daily", 0, 86401, u"Invalid Event Duration"},
        {u"Weekly", 1, 7 * 86400, nullptr},
        {u"Weekly", 1, 7 * 86400 + 1, u"Invalid Event Duration"},
        {u"Plain", std::nullopt, 3 * 86400, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        const auto item = newEvent(localTime(5, 9));
        item->setSubject(QString::fromUtf16(c.title));
        if (c.recurrence)
            model.applyRecurrence(
                QVariantMap{{u"meetingReccurrenceType"_s, *c.recurrence}, {u"interval"_s, 1}});
        // The end is written straight to the item, bypassing the model's coupling of start and
        // end, so the length is exactly the case's seconds.
        item->setEnd(item->start()->addingTimeInterval(c.seconds));
        // An empty result means the event may be saved; otherwise it carries the title of the
        // message.
        const auto refusal = model.saveRefusal();
        if (!c.refusal)
            EXPECT_FALSE(refusal) << refusal->title.toStdString();
        else
            EXPECT_EQ(refusal ? refusal->title : QString(), QString::fromUtf16(c.refusal));
    }
}

TEST_F(EventEditorModelTest, ChangeTestsAgainstThePreEditCopy) {
    const auto stored = store.addEvent(u"Review"_s, localTime(4, 9), localTime(4, 10));
    stored->setReminderMinutesBeforeStart(u"15"_s);
    stored->setBusyStatus(2);
    stored->setSensitivity(u"0"_s);
    auto location = MeetingLocation::insertInManagedObjectContext(store.context);
    location->setDisplayName(u"Room 1"_s);
    stored->setMeetingLocation(location);
    AttendeeItem::createWithAddress(u"zed@example.test"_s, u"Zed"_s, 1, 3, store.context)
        ->setCalendarItem(stored);
    // The cases fetch the event by its object ID in contexts of their own, so it has to be saved
    // before the loop.
    ASSERT_TRUE(store.context->save());

    struct Case {
        const char* name;
        std::function<void(CalendarItem&)> change;
        bool modified;
        bool onlyAttendees;
    } cases[] = {
        {"nothing", [](CalendarItem&) {}, false, false},
        {"title in another case", [](CalendarItem& item) { item.setSubject(u"REVIEW"_s); }, false, false},
        {"location in another case",
         [](CalendarItem& item) { item.meetingLocation()->setDisplayName(u"room 1"_s); }, false, false},
        {"reminder", [](CalendarItem& item) { item.setReminderMinutesBeforeStart(u"30"_s); }, true, false},
        {"private", [](CalendarItem& item) { item.setSensitivity(u"2"_s); }, true, false},
        {"invitee address in another case",
         [](CalendarItem& item) {
             // Addresses are compared without regard to case, as the title and location are in the
             // cases above.
             item.attendees().front()->emailAddress()->setEmailAddress(u"ZED@example.test"_s);
         },
         false, false},
        {"invitee added with a new title",
         [](CalendarItem& item) {
             // A changed title doesn't stop the change from counting as attendees only, whereas
             // the moved start in the next case does.
             item.setSubject(u"Review 2"_s);
             // The invitee is created in the item's own context, not the fixture's, because each
             // case edits an item loaded elsewhere.
             AttendeeItem::createWithAddress(u"amy@example.test"_s, u"Amy"_s, 2, 0,
                                             item.managedObjectContext())
                 ->setCalendarItem(std::dynamic_pointer_cast<CalendarItem>(item.shared_from_this()));
         },
         true, true},
        {"invitee added and moved",
         [](CalendarItem& item) {
             item.setStart(item.start()->addingTimeInterval(3600));
             AttendeeItem::createWithAddress(u"amy@example.test"_s, u"Amy"_s, 2, 0,
                                             item.managedObjectContext())
                 ->setCalendarItem(std::dynamic_pointer_cast<CalendarItem>(item.shared_from_this()));
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits stay in this unsaved context, so each case starts again from the event as stored.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item =
            std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(stored->objectID()));
        ASSERT_TRUE(item);
        copies = ManagedObjectContextUtils::createContext();
        auto copy = std::dynamic_pointer_cast<CalendarItem>(item->copyInManagedObjectContext(copies));
        model.editExisting(item, copy);
        // This has to come after the copy is taken, or the copy would contain the change and
        // nothing would differ.
        c.change(*item);
        EXPECT_EQ(model.isCalendarItemFieldsModified(), c.modified);
        EXPECT_EQ(model.isOnlyAttendeesChanged(), c.onlyAttendees);
    }
}

TEST_F(EventEditorModelTest, OptionListsShowStoredValuesAndBuildRules) {
    const auto context = store.context;
    // Row 0 stands both for no rule and for a rule that no option describes. For example, a daily
    // rule with day mask 62 (2+4+8+16+32, Monday to Friday) gives 0, as does a weekly rule with
    // interval 3, while intervals 1 and 2 have rows 2 and 3.
    struct RuleCase {
        std::optional<qint32> type, interval, dayOfWeek;
        qint64 row;
    } rules[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0},
        {0, 1, 0, 1},
        {0, 1, 62, 0},
        {1, 1, 2, 2},
        {1, 2, 2, 3},
        {1, 3, 2, 0},
        {2, 1, std::nullopt, 4},
        {3, 1, 2, 0},
        {5, 1, std::nullopt, 5},
        {6, 1, 2, 0},
    };
    for (const auto& c : rules) {
        auto rule = MeetingRecurrence::createWithAttributes({}, context);
        rule->setMeetingReccurrenceType(c.type);
        rule->setInterval(c.interval);
        rule->setDayOfWeek(c.dayOfWeek);
        EXPECT_EQ(EventEditorOptions::recurrenceOptionIndex(rule.get()), c.row)
            << c.type.value_or(-1) << " every " << c.interval.value_or(-1);
    }
    // A null rule is accepted and reads as no repeat.
    EXPECT_EQ(EventEditorOptions::recurrenceOptionIndex(nullptr), 0);

    // A Wednesday, 14 March: weekly on bit 8, yearly on 14/3.
    fnd::DateComponents parts;
    parts.year = 2029;
    parts.month = 3;
    parts.day = 14;
    parts.hour = 9;
    const fnd::Date wednesday = *CalendarSharedCalendar::sharedCalendar().dateFromComponents(parts);
    EXPECT_EQ(EventEditorOptions::recurrenceAttributesForOption(2, wednesday)->value(u"dayOfWeek"_s).toInt(),
              8);
    const auto yearly = *EventEditorOptions::recurrenceAttributesForOption(5, wednesday);
    EXPECT_EQ(yearly.value(u"dayOfMonth"_s).toInt(), 14);
    EXPECT_EQ(yearly.value(u"monthOfYear"_s).toInt(), 3);
    // Option 0 yields no attributes at all, the empty value that applyRecurrence takes as a
    // request to remove the rule.
    EXPECT_FALSE(EventEditorOptions::recurrenceAttributesForOption(0, wednesday));

    // Reminder values without a row of their own, such as 10, fall back to row 0 together with -1
    // and the empty text. Zero minutes is a real choice with its own row, 1.
    struct ReminderCase {
        const char16_t* minutes;
        qint64 row;
    } reminders[] = {{u"-1", 0}, {u"10", 0}, {u"", 0}, {u"0", 1}, {u"900", 7}, {u"2880", 9}};
    for (const auto& c : reminders)
        EXPECT_EQ(EventEditorOptions::reminderOptionIndex(QString::fromUtf16(c.minutes)), c.row)
            << QString::fromUtf16(c.minutes).toStdString();
    // Status 4 is displayed as 2, while 3 passes through unchanged.
    EXPECT_EQ(EventEditorOptions::busyStatusForDisplay(4), 2);
    EXPECT_EQ(EventEditorOptions::busyStatusForDisplay(3), 3);
}

TEST_F(EventEditorModelTest, RowsInErrorFollowTheItemsConsistencyRules) {
    // Each consistency rule's rows, as a refused save marks them.
    using namespace EventEditorRow;
    // Builds a daily rule (type 0) that repeats after the given number of days.
    const auto series = [](qint32 interval) {
        return QVariantMap{{u"meetingReccurrenceType"_s, 0}, {u"interval"_s, interval}};
    };
    struct Case {
        const char* name;
        std::function<void(CalendarItem&)> spoil;
        EventEditorModel::Rows rows;
    } cases[] = {
        {"sound", [](CalendarItem&) {}, {}},
        {"no title", [](CalendarItem& item) { item.setSubject(u" "_s); }, {path(Title, TitleLocation)}},
        {"end before start",
         [](CalendarItem& item) { item.setEnd(item.start()->addingTimeInterval(-60)); },
         {path(Ends, Schedule)}},
        {"longer than its repeat",
         [&](CalendarItem& item) {
             // Three days is longer than the one-day gap of the daily rule. Either the end or the
             // repeat could resolve this, so both rows are marked.
             item.setEnd(item.start()->addingTimeInterval(3 * 86400));
             item.setRecurrence(
                 MeetingRecurrence::createWithAttributes(series(1), item.managedObjectContext()));
         },
         {path(Ends, Schedule), path(Repeat, Options)}},
        {"repeat ends before the start",
         [&](CalendarItem& item) {
             auto rule = MeetingRecurrence::createWithAttributes(series(1), item.managedObjectContext());
             // One day before the start, so the series would end before its first event.
             rule->setUntil(item.start()->addingTimeInterval(-86400));
             item.setRecurrence(rule);
         },
         {path(EndRepeat, Options)}},
        {"no title and no end: the first error",
         [](CalendarItem& item) {
             item.setSubject(QString());
             // The missing end is a second error, yet the expected rows hold the title alone:
             // checking stops at the first rule broken.
             item.setEnd(std::nullopt);
         },
         {path(Title, TitleLocation)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = newEvent(localTime(6, 9));
        // A valid title comes first, so a case fails the title rule just when its own change
        // spoils it.
        item->setSubject(u"Checked"_s);
        c.spoil(*item);
        EXPECT_EQ(model.rowsInError(), c.rows);
    }
}
