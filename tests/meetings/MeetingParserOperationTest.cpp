// The meeting parser operation over events of a real store, run on an operation queue: which parsers
// it reports for which options and texts, and that it reports on the main thread to a delegate that
// still exists.
#include "meetings/MeetingParserOperation.h"

#include "../calendar/CalendarTestSupport.h"
#include "TestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingLocation.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/BodyItem.h"
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"
#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

namespace meeting_parser_operation_test {

using namespace Qt::StringLiterals;

namespace {
// Keeps the last report and counts all of them, so that a second report for one operation would
// show up in calls.
struct Recorder : MeetingParserOperationCompletionDelegate {
    void didCompleteParseWithMeetingParser(const std::shared_ptr<MeetingUrlParser>& meeting,
                                           const std::shared_ptr<GenericPhoneNumberParser>& phone) override {
        ++calls;
        onMain = fnd::DispatchQueue::isMainThread();
        meetingParser = meeting;
        phoneParser = phone;
    }
    int calls = 0;
    bool onMain = false;
    std::shared_ptr<MeetingUrlParser> meetingParser;
    std::shared_ptr<GenericPhoneNumberParser> phoneParser;
};

class MeetingParserOperationTest : public calendartest::CalendarStoreTest {
protected:
    void SetUp() override {
        // A fatal failure inside setUpStore leaves only that function; the wrapper makes SetUp
        // stop as well instead of going on without a store.
        ASSERT_NO_FATAL_FAILURE(setUpStore());
        ParlaneUrlParser::setJoinDomain(u"meet.example.test"_s);
        ParlaneMeUrlParser::setLinkDomain(u"room.test"_s);
        // One operation at a time keeps the reports in the order in which the operations were
        // queued.
        queue_.setMaxConcurrentOperationCount(1);
    }

    // Builds and saves an event. A null notes or location argument leaves that part off the event
    // altogether, which differs from passing an empty string.
    CalendarItemPtr event(const QString& subject, const QString& notesHtml, const QString& location) {
        auto item = CalendarItem::insertInManagedObjectContext(context_);
        // The server id is derived from the subject, so events made within one test should have
        // different subjects.
        item->setItemId(u"srv-"_s + subject);
        item->setSubject(subject);
        item->setStart(calendartest::utc("2024-03-05T09:00:00Z"));
        item->setEnd(calendartest::utc("2024-03-05T10:00:00Z"));
        if (!notesHtml.isNull())
            item->setMeetingNotes(BodyItem::createFromHtml(notesHtml, context_));
        if (!location.isNull()) {
            auto place = MeetingLocation::insertInManagedObjectContext(context_);
            place->setDisplayName(location);
            item->setMeetingLocation(place);
        }
        EXPECT_TRUE(context_->save().ok());
        return item;
    }

    // Runs an operation over the event and waits for its report.
    std::shared_ptr<Recorder> run(const CalendarItemPtr& item, quint32 options) {
        // The operation does not keep its delegate alive, as AGoneDelegateIsNotCalled shows, so
        // this function has to hold the recorder until the report has come.
        auto recorder = std::make_shared<Recorder>();
        auto operation = std::make_shared<MeetingParserOperation>(*item, options, recorder);
        queue_.addOperation(operation);
        EXPECT_TRUE(testsupport::waitUntil([&] { return recorder->calls > 0; }, 20.0));
        // The wait ends at the first report, and this then checks that there was just one.
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_TRUE(recorder->onMain);
        return recorder;
    }

    fnd::OperationQueue queue_;
};
} // namespace

TEST_F(MeetingParserOperationTest, ReportsTheParsersTheOptionsAskFor) {
    // The dial-in part uses no-break spaces and a dashed access code on purpose. The parser has to
    // join +44 20 7946 0000 into +442079460000 and strip the code to 123456789, giving the tel URL
    // expected below.
    const QString notes = u"<p>Join: <a href=\"https://meet.example.test/join/123456789\">meeting</a></p>"
                          u"<p>Dial&nbsp;in: +44&nbsp;20 7946 0000<br>Access Code: 123-456-789</p>"_s;
    // The subject carries a WebEx link and the notes a link of the product, so both parsers have
    // something to find and their precedence is tested.
    const auto meeting = event(u"Planning https://acme.webex.com/meet/jdoe"_s, notes, u"Room 4"_s);

    const auto both =
        run(meeting, MeetingParserOperation::kOptionJoinLink | MeetingParserOperation::kOptionDialIn);
    ASSERT_TRUE(both->meetingParser);
    EXPECT_EQ(both->meetingParser->meetingId(), u"123456789"_s) << "the product's link wins over WebEx";
    ASSERT_TRUE(both->phoneParser);
    ASSERT_TRUE(both->phoneParser->singlePhoneNumber());
    EXPECT_EQ(both->phoneParser->singlePhoneNumber()->url, u"tel://+442079460000,,,123456789,,,#"_s);

    const auto joinOnly = run(meeting, MeetingParserOperation::kOptionJoinLink);
    EXPECT_TRUE(joinOnly->meetingParser);
    EXPECT_FALSE(joinOnly->phoneParser);

    // With no option set the operation still reports, with two null parsers; otherwise run would
    // wait until its timeout.
    const auto none = run(meeting, 0);
    EXPECT_FALSE(none->meetingParser);
    EXPECT_FALSE(none->phoneParser);
}

TEST_F(MeetingParserOperationTest, SubjectAndLocationAreSearchedWithoutNotes) {
    const auto written =
        run(event(u"Weekly"_s, QString(), u"PLN: 111 222 333"_s), MeetingParserOperation::kOptionJoinLink);
    ASSERT_TRUE(written->meetingParser);
    EXPECT_EQ(written->meetingParser->meetingId(), u"111222333"_s);

    // The notes exist but hold no link, so the room has to be found in the subject.
    const auto room = run(event(u"1:1 in room.test/alice"_s, u"<p>no link</p>"_s, QString()),
                          MeetingParserOperation::kOptionJoinLink);
    // The assertion on the dynamic cast comes first, because the unchecked static cast after it
    // depends on the type being right.
    ASSERT_TRUE(dynamic_cast<ParlaneMeUrlParser*>(room->meetingParser.get()));
    EXPECT_EQ(static_cast<ParlaneMeUrlParser*>(room->meetingParser.get())->profileId, u"alice"_s);

    const auto webex =
        run(event(u"Vendor call"_s, u"<a href=\"https://acme.webex.com/meet/jdoe\">x</a>"_s, QString()),
            MeetingParserOperation::kOptionJoinLink);
    ASSERT_TRUE(dynamic_cast<WebExURLParser*>(webex->meetingParser.get()));
}

TEST_F(MeetingParserOperationTest, AGoneDelegateIsNotCalled) {
    auto recorder = std::make_shared<Recorder>();
    auto operation = std::make_shared<MeetingParserOperation>(
        *event(u"Gone"_s, QString(), u"PLN 111222333"_s), MeetingParserOperation::kOptionJoinLink, recorder);
    // The weak pointer shows whether the operation holds a strong reference, without adding one
    // itself.
    std::weak_ptr<Recorder> watcher = recorder;
    // The recorder is released before the operation is queued, so the delegate is gone before any
    // work starts and the outcome does not depend on timing.
    recorder.reset();
    queue_.addOperation(operation);
    // No report can arrive here, so the test waits for the operation's own finished state.
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 20.0));
    EXPECT_TRUE(watcher.expired());
    EXPECT_TRUE(operation->meetingUrlParser) << "the work is done all the same";
}

} // namespace meeting_parser_operation_test
