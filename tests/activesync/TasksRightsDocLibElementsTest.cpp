// The Tasks, rights-management, document-library and SMS element parsers, fed with replies encoded
// by libwbxml2.
#include "ElementTestSupport.h"
#include "activesync/elements/DocLibParser.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/elements/SMSParser.h"
#include "activesync/elements/TasksParser.h"

#include <gtest/gtest.h>

namespace tasks_rights_doc_lib_elements_test {

using namespace elementtests;

namespace {

// The fixture is encoded and read on the first call, and later calls return the same vector. Tests
// can therefore run alone or in any order, but must treat the items as read-only. If reading
// throws, the static stays uninitialised and the next call tries again.
const std::vector<SyncApplicationData>& tasks() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("task_items.xml")));
    return all;
}

// Read once and shared in the same way. The tests rely on the positions: item 0 has a full
// licence, item 1 a sparse one, item 2 two licences and item 3 the document, so a new item belongs
// at the end, together with a change to the size checks.
const std::vector<SyncApplicationData>& rightsAndDocuments() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("rights_and_documents.xml")));
    return all;
}

} // namespace

TEST(TaskElements, TaskWithRecurrenceAndCategories) {
    // The size is checked first because this test indexes both items.
    ASSERT_EQ(tasks().size(), 2u);
    const auto& item = tasks()[0];
    ASSERT_TRUE(item.tasks);
    const TasksParser& task = *item.tasks;
    EXPECT_EQ(task.subject, QStringLiteral("File the report"));
    EXPECT_EQ(task.importance, 2);
    EXPECT_EQ(task.complete, 1);
    EXPECT_EQ(task.sensitivity, 2);
    EXPECT_EQ(task.reminderSet, 1);
    // Start and due dates each come as a pair with different times, 07:00 in the utc field and
    // 00:00 in the plain one. If the parser mixed up the two elements of a pair, both comparisons
    // would fail.
    EXPECT_EQ(task.utcStartDate, utc("2024-05-01T07:00:00.000Z"));
    EXPECT_EQ(task.startDate, utc("2024-05-01T00:00:00.000Z"));
    EXPECT_EQ(task.utcDueDate, utc("2024-05-15T07:00:00.000Z"));
    EXPECT_EQ(task.dueDate, utc("2024-05-15T00:00:00.000Z"));
    EXPECT_EQ(task.dateCompleted, utc("2024-05-14T16:45:00.000Z"));
    EXPECT_EQ(task.reminderTime, utc("2024-05-14T08:00:00.000Z"));
    EXPECT_EQ(task.ordinalDate, utc("2024-05-01T09:00:00.000Z"));
    EXPECT_EQ(task.subOrdinalDate, QStringLiteral("2024-05-01T09:00:00.000Z")); // stays text
    // List equality depends on order, so the categories must be collected in the order in which
    // they were sent.
    EXPECT_EQ(task.categories,
              QStringList({QStringLiteral("Work"), QStringLiteral("Finance"), QStringLiteral("Board")}));

    // The second Recurrence replaces the first; DayOfMonth is token 0x15 and DayOfWeek 0x16 here.
    ASSERT_TRUE(task.recurrence);
    const TaskRecurrenceParser& recurrence = *task.recurrence;
    EXPECT_EQ(recurrence.type, 2);
    EXPECT_EQ(recurrence.start, utc("2024-05-15T00:00:00.000Z"));
    EXPECT_EQ(recurrence.until, utc("2024-12-15T00:00:00.000Z"));
    EXPECT_EQ(recurrence.occurrences, 8);
    EXPECT_EQ(recurrence.interval, 1);
    // 15 and 2 differ, so a parser that swapped the two tokens would fail on this line and on the
    // next.
    EXPECT_EQ(recurrence.dayOfMonth, 15);
    EXPECT_EQ(recurrence.dayOfWeek, 2);
    EXPECT_EQ(recurrence.weekOfMonth, 3);
    EXPECT_EQ(recurrence.monthOfYear, 5);
    EXPECT_EQ(recurrence.regenerate, 0);
    EXPECT_EQ(recurrence.deadOccur, 1);
    EXPECT_EQ(recurrence.calendarType, 1);
    EXPECT_EQ(recurrence.isLeapMonth, 0);
    EXPECT_EQ(recurrence.firstDayOfWeek, 1);

    // The AirSyncBase body between the task's elements goes to its own parser.
    ASSERT_TRUE(item.airSync && item.airSync->body);
    // The task's own parser has no part in the body; it lands in the item's airSync slot, next to
    // tasks, and is read from there.
    EXPECT_EQ(item.airSync->body->data, QStringLiteral("Quarterly report for the board."));

    // The second item is sparse, to show what a task looks like when optional elements bring
    // nothing: an empty list, a null recurrence and an unset date.
    const TasksParser& plain = *tasks()[1].tasks;
    EXPECT_EQ(plain.subject, QStringLiteral("Call back"));
    EXPECT_TRUE(plain.categories.isEmpty());
    EXPECT_FALSE(plain.recurrence);
    EXPECT_FALSE(plain.dueDate); // the compact calendar format is not read here
    // A parser built without a reader can also be used as a plain object and starts with no
    // categories.
    EXPECT_TRUE(TasksParser().categories.isEmpty());
}

TEST(RightsManagementElements, LicencesInItems) {
    ASSERT_EQ(rightsAndDocuments().size(), 4u);
    {
        // Each block looks at one item, which lets the short names be used again without mixing up
        // the licences.
        const auto& item = rightsAndDocuments()[0];
        ASSERT_TRUE(item.rightsMgmtLic);
        const RightsMgmtLic& licence = *item.rightsMgmtLic;
        EXPECT_TRUE(licence.editAllowed);
        EXPECT_TRUE(licence.replyAllowed);
        EXPECT_TRUE(licence.replyAllAllowed);
        // The one right that this licence denies. With the others granted, a parser that stored a
        // value in the wrong field would be noticed here.
        EXPECT_FALSE(licence.forwardAllowed);
        EXPECT_TRUE(licence.modifyRecipientsAllowed);
        EXPECT_TRUE(licence.extractAllowed);
        EXPECT_TRUE(licence.printAllowed); // any non-zero number
        EXPECT_TRUE(licence.exportAllowed);
        EXPECT_TRUE(licence.programmaticAccessAllowed);
        EXPECT_TRUE(licence.owner);
        EXPECT_EQ(licence.contentExpiryDate, utc("2024-12-31T23:59:59.000Z"));
        EXPECT_EQ(licence.templateID, QStringLiteral("6ff2a5e8-1c9d-4f3e-9a51-0d7c1c3b1f42"));
        EXPECT_EQ(licence.templateName, QStringLiteral("Do Not Forward"));
        EXPECT_EQ(licence.templateDescription,
                  QStringLiteral("Recipients can read this message, but cannot forward it."));
        EXPECT_EQ(licence.contentOwner, QStringLiteral("owner@example.org"));
        // The Email element after the licence still belongs to the item.
        ASSERT_TRUE(item.email);
        EXPECT_EQ(item.email->read, 1);
    }
    {
        // Rights the licence does not name are denied; an expiry in the compact format is nil.
        const RightsMgmtLic& licence = *rightsAndDocuments()[1].rightsMgmtLic;
        EXPECT_TRUE(licence.editAllowed);
        // The nine rights besides editAllowed are gathered in an array so that one loop can check
        // them. A right added to the licence type has to be added here by hand.
        const bool others[] = {licence.replyAllowed,   licence.replyAllAllowed,
                               licence.forwardAllowed, licence.modifyRecipientsAllowed,
                               licence.extractAllowed, licence.printAllowed,
                               licence.exportAllowed,  licence.programmaticAccessAllowed,
                               licence.owner};
        for (bool allowed : others)
            EXPECT_FALSE(allowed);
        // A date that can't be read leaves the field unset and raises no exception, so the rest of
        // the licence and the item remain usable. Code using the licence must check for a value
        // first.
        EXPECT_FALSE(licence.contentExpiryDate);
        EXPECT_TRUE(licence.contentOwner.isNull());
    }
    {
        // A second licence in the item replaces the first with a newly read one.
        const RightsMgmtLic& licence = *rightsAndDocuments()[2].rightsMgmtLic;
        // Had the second licence been read into the existing object, rights or texts set just by
        // the first one could linger.
        EXPECT_EQ(licence.contentOwner, QStringLiteral("second@example.org"));
        EXPECT_FALSE(licence.printAllowed);
    }
    // A licence can also be built from an owner alone, without a reply.
    EXPECT_EQ(RightsMgmtLic(QStringLiteral("me@example.org")).contentOwner, QStringLiteral("me@example.org"));
}

TEST(RightsManagementElements, TemplatesOfTheSettingsReply) {
    const QByteArray reply = encodedFixture(QStringLiteral("rights_templates.xml"));
    // The pointer lives outside the callback, since the reader is available just inside it while
    // the parsed fields are checked afterwards.
    std::shared_ptr<RightsMgmtParser> rights;
    const auto after = readAt(reply, astag::RightsRightsManagementTemplates, [&](Parser& reader) {
        rights = std::make_shared<RightsMgmtParser>(&reader);
        rights->parseElement(astag::RightsRightsManagementTemplates);
    });
    // The returned tags are those met after the callback is done. Getting these two in this order
    // shows that the parser consumed its own element to the end and left the following ones to its
    // caller; reading too little or too much would change the list.
    EXPECT_EQ(after, (std::vector<qint64>{astag::SettingsDeviceInformation, astag::SettingsStatus}));
    ASSERT_TRUE(rights);
    // One parser type serves both licences and template lists, and the tag passed to
    // parseElement() decides which result is filled. The other stays null, so callers have to
    // check the one they want.
    EXPECT_FALSE(rights->rightsMgmtLic);
    ASSERT_TRUE(rights->rightsMgmtTemplates);
    const auto& templates = rights->rightsMgmtTemplates->rightsMngmtTemplate;
    ASSERT_EQ(templates.size(), 3);
    EXPECT_EQ(templates[0]->templateID, QStringLiteral("cf5cf348-a8d7-40d5-91ef-a600b88a395d"));
    EXPECT_EQ(templates[0]->templateName, QStringLiteral("Do Not Forward"));
    EXPECT_EQ(
        templates[0]->templateDescription,
        QStringLiteral("Recipients can read this message, but cannot forward, print, or copy content."));
    EXPECT_EQ(templates[1]->templateID, QStringLiteral("2a3b4c5d-0000-4000-8000-000000000002"));
    EXPECT_EQ(templates[1]->templateName, QStringLiteral("Confidential"));
    EXPECT_EQ(templates[1]->templateDescription, QStringLiteral("Internal use only."));
    EXPECT_EQ(templates[2]->templateName, QStringLiteral("Read Only"));
    // QString's == treats a null and an empty string as equal, so this check accepts a description
    // that was sent empty as well as one that was never set.
    EXPECT_EQ(templates[2]->templateDescription, QStringLiteral(""));

    // Called with a tag it does not read, the parser skips the element.
    std::shared_ptr<RightsMgmtParser> other;
    // Here reading stops at a single template, one level below the list that the parser knows.
    // parseElement() must still move past the element, or the caller would go on reading inside
    // it.
    const auto afterOther = readAt(reply, astag::RightsRightsManagementTemplate, [&](Parser& reader) {
        other = std::make_shared<RightsMgmtParser>(&reader);
        other->parseElement(astag::RightsRightsManagementTemplate);
    });
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->rightsMgmtTemplates);
    EXPECT_FALSE(other->rightsMgmtLic);
    // front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(afterOther.empty());
    EXPECT_EQ(afterOther.front(), astag::RightsTemplateName); // the unlisted sibling comes next
}

TEST(DocumentLibraryElements, DocumentProperties) {
    ASSERT_EQ(rightsAndDocuments().size(), 4u);
    const auto& item = rightsAndDocuments()[3];
    ASSERT_TRUE(item.docLib);
    const DocLibParser& document = *item.docLib;
    // Each pair of backslashes in the literal is one character, so the expected link starts with
    // two backslashes and has single ones between its parts.
    EXPECT_EQ(document.linkId, QStringLiteral("\\\\fileserver\\share\\plans\\budget.xlsx"));
    EXPECT_EQ(document.displayName, QStringLiteral("budget-2024.xlsx")); // the second replaces the first
    EXPECT_EQ(document.isFolder, 0);
    EXPECT_EQ(document.isHidden, 1);
    EXPECT_EQ(document.creationDate, QStringLiteral("2024-01-10T08:00:00.000Z"));
    // Both dates of a document are kept as text. A value that is no date is therefore passed on
    // unchanged, and it is up to the code using it to cope with that.
    EXPECT_EQ(document.lastModifiedDate, QStringLiteral("not a date at all"));
    EXPECT_EQ(document.contentLength, 2048);
    EXPECT_EQ(document.contentType,
              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    // Slots are filled by the elements that occur, so an item made of document properties has no
    // mail parser.
    EXPECT_FALSE(item.email);
}

TEST(SmsElements, EmailFieldsOfAnSmsItem) {
    // A caller reading the item by hand: Email elements to the SMS parser, the rest skipped.
    std::shared_ptr<SMSParser> sms;
    readAt(encodedFixture(QStringLiteral("sms_item.xml")), astag::SyncApplicationData, [&](Parser& reader) {
        sms = std::make_shared<SMSParser>(&reader);
        // The loop runs until the end of the item. Each child must be consumed completely in the
        // body, by parseElement() or by skipTag(); otherwise the next call to nextTag() would
        // start inside that child and not at its sibling.
        while (reader.nextTag(astag::SyncApplicationData) != Parser::kEnd) {
            // The page number decides who reads the element, because the SMS parser takes over the
            // Email page alone.
            if (Tags::pageOf(reader.tag()) == 2)
                sms->parseElement(reader.tag());
            else
                reader.skipTag();
        }
    });
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->to, QStringLiteral("\"+15550100\" [MOBILE:+15550100]"));
    EXPECT_EQ(sms->from, QStringLiteral("\"+15550199\" [MOBILE:+15550199]"));
    EXPECT_EQ(sms->dateReceived, QStringLiteral("2024-03-15T09:30:05.250Z")); // stays text
    EXPECT_EQ(sms->importance, 1);
    EXPECT_EQ(sms->read, true);
    // The code page is text although it looks like a number, so it is compared as a string.
    EXPECT_EQ(sms->internetCPID, QStringLiteral("65001"));
    ASSERT_TRUE(sms->flag);
    // The flag is an element with children of its own, read into a nested object; status and
    // subject here belong to the flag and not to the message.
    EXPECT_EQ(sms->flag->status, 1);
    EXPECT_EQ(sms->flag->subject, QStringLiteral("Answer"));
}

TEST(TasksRightsDocLibElements, DamagedRepliesEndInParserException) {
    // The two fixtures are damaged separately, which takes the damage through nested recurrences
    // and categories in one and through licences and document properties in the other.
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("task_items.xml")));
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("rights_and_documents.xml")));
}

} // namespace tasks_rights_doc_lib_elements_test
