// The meeting service's REST client against the python3 HTTPS stand-in of the service (the vendor's
// service cannot be reached here): what each request carries on the wire, how replies, error bodies,
// failure statuses, transport failures and cancellation reach the delegate, and the counted
// network-activity indicator.
#include "LogCapture.h"
#include "MeetingPeer.h"
#include "TestSupport.h"
#include "meetings/service/TovrinParlaneRestApiController.h"
#include "net/http/HQHTTPRequest.h"

#include <QtCore/QJsonArray>
#include <atomic>
#include <gtest/gtest.h>

namespace meeting_service_client_test {

using namespace Qt::StringLiterals;
using meetingpeer::MeetingPeer;

namespace {
// Every reply the client delivered, in order, with the error it carried.
struct Recorder : ParlaneResponseDelegate {
    // One delivered callback: which one it was, the response object, its error and whether it came
    // on the main thread.
    struct Reply {
        QString callback;
        std::shared_ptr<TovrinRestParser> object;
        std::optional<fnd::Error> error;
        bool onMain = false;
    };
    // Shared by every callback. A null object is recorded without an error, so the error is read
    // only when there is an object to ask.
    void add(const QString& callback, const std::shared_ptr<TovrinRestParser>& object) {
        replies.push_back(
            {callback, object, object ? object->error() : std::nullopt, fnd::DispatchQueue::isMainThread()});
    }
    void didReceiveCreateMeetingResponse(const std::shared_ptr<TovrinPLNCreateMeetingResponse>& r,
                                         const std::shared_ptr<TovrinPLNCreateMeetingRequest>&) override {
        add(u"create"_s, r);
    }
    void didReceiveDeleteMeetingResponse(const std::shared_ptr<TovrinPLNDeleteMeetingResponse>& r,
                                         const std::shared_ptr<TovrinPLNDeleteMeetingRequest>&) override {
        add(u"delete"_s, r);
    }
    void didReceiveGetMeetingResponse(const std::shared_ptr<TovrinPLNGetMeetingResponse>& r,
                                      const std::shared_ptr<TovrinPLNGetMeetingRequest>&) override {
        add(u"get"_s, r);
    }
    // Keeps the whole list in lists and puts an object into the reply only when the list has
    // exactly one element. A failed request arrives as such a one-element list, so its error
    // becomes visible through next(). A list of several meetings, or an empty one, is recorded
    // with a null object and no error.
    void didReceiveGetScheduledMeetingsResponseWithMeetings(
        const std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>& list,
        const std::shared_ptr<TovrinPLNGetMeetingsRequest>&) override {
        lists.push_back(list);
        add(u"list"_s, list.size() == 1 ? list.front() : nullptr);
    }
    void didReceiveMeetingIdFromProfileIdResponseWithResponse(
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdResponse>& r,
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>&) override {
        add(u"profile"_s, r);
    }
    void didReceiveUpdateMeetingResponse(const std::shared_ptr<TovrinPLNUpdateMeetingResponse>& r,
                                         const std::shared_ptr<TovrinPLNUpdateMeetingRequest>&) override {
        add(u"update"_s, r);
    }
    void didReceiveGetMeetingV2Response(const std::shared_ptr<TovrinPLNGetMeetings_v2_Response>& r,
                                        const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>&) override {
        add(u"dialin"_s, r);
    }
    // The next reply, waiting for it.
    Reply next() {
        // Replies are never removed; taken counts those already handed out. With two replies taken
        // the wait is for a third, and it returns at once if that one has already arrived.
        const std::size_t wanted = taken + 1;
        EXPECT_TRUE(testsupport::waitUntil([&] { return replies.size() >= wanted; }, 30.0));
        // After a timeout the expectation above has already failed the test. The empty reply
        // merely avoids reading past the end of the vector; it carries neither object nor error.
        if (replies.size() < wanted)
            return {};
        return replies[taken++];
    }

    // Holds the full history, so tests can check its size to prove that nothing extra was
    // delivered.
    std::vector<Reply> replies;
    std::vector<std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>> lists;
    std::size_t taken = 0;
};

class MeetingServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        MeetingPeer::shared().route();
        MeetingPeer::shared().clear();
        recorder = std::make_shared<Recorder>();
        // The client reports each start and end of network activity, and the lambda turns these
        // into a running count. It captures the fixture, so the fixture has to outlive any request
        // still running.
        client = TovrinParlaneRestApiController::create(meetingpeer::kSeededToken, recorder,
                                                        [this](bool on) { activity += on ? 1 : -1; });
    }
    // Undoes the certificate and connect-to settings, which are static. The host names in the URL
    // builder stay as they are, and the next SetUp sets them again.
    void TearDown() override { MeetingPeer::unroute(); }

    // The meeting starts 86400 seconds, one day, from now and lasts 1800 seconds, so it lies in
    // the future whenever the test is run.
    static std::shared_ptr<TovrinPLNCreateMeetingRequest> newMeeting(const QString& subject) {
        const fnd::Date start = fnd::Date::now().addingTimeInterval(86400);
        return std::make_shared<TovrinPLNCreateMeetingRequest>(
            subject, PLNRequestMeetingTypeScheduled, PLNConferenceCallTypeHybrid, QString(), QString(), start,
            start.addingTimeInterval(1800));
    }
    static QString unique(const QString& what) {
        return what + u" "_s + QString::number(fnd::Date::now().msecsSinceEpoch());
    }
    // Gives -1 when there is no error, so a comparison with an expected code fails cleanly instead
    // of reading an empty optional.
    static qint64 code(const std::optional<fnd::Error>& error) { return error ? error->code() : -1; }

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<TovrinParlaneRestApiController> client;
    std::atomic<int> activity{0};
};
} // namespace

TEST_F(MeetingServiceClient, ScheduleListReadChangeAndDeleteAMeeting) {
    const QString subject = unique(u"Client round trip"_s);
    ASSERT_TRUE(client->createMeeting(newMeeting(subject)));
    const Recorder::Reply created = recorder->next();
    // The message dereferences the error, which works because it is evaluated only when the
    // assertion has failed, that is, when an error is present.
    ASSERT_FALSE(created.error) << created.error->description().toStdString();
    EXPECT_TRUE(created.onMain);
    // The recorder stores the base type. The unchecked cast is right only because the reply just
    // taken belongs to the create call.
    const auto meeting = std::static_pointer_cast<TovrinPLNCreateMeetingResponse>(created.object);
    const QString id = meeting->meetingid();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(meeting->joinURL().toString(), u"https://meet.meetings.test/join/"_s + id);

    // Takes the newest record of this kind, so it has to be read before another create request is
    // sent.
    const QJsonObject post = MeetingPeer::shared().last(u"create"_s);
    EXPECT_EQ(post.value(u"method"_s).toString(), u"POST"_s);
    EXPECT_EQ(post.value(u"host"_s).toString(), meetingpeer::kApiHost);
    EXPECT_EQ(post.value(u"json"_s).toObject().value(u"subject"_s).toString(), subject);
    EXPECT_EQ(post.value(u"json"_s).toObject().value(u"meetingtype"_s).toString(), u"Scheduled"_s);
    const QJsonObject headers = post.value(u"headers"_s).toObject();
    EXPECT_EQ(headers.value(u"authorization"_s).toString(),
              u"OAuth oauth_token="_s + meetingpeer::kSeededToken);
    EXPECT_EQ(headers.value(u"accept"_s).toString(), u"application/json"_s);
    EXPECT_EQ(headers.value(u"content-type"_s).toString(), u"application/json"_s);

    // Every meeting with type 0; only the scheduled ones (in any case) with type 2.
    auto list = std::make_shared<TovrinPLNGetMeetingsRequest>();
    client->getMeetings(list);
    // The reply has to be awaited before lists is read, because the callback fills both.
    recorder->next();
    auto subjects = [](const auto& meetings) {
        QStringList texts;
        for (const auto& m : meetings)
            texts << m->subject();
        return texts;
    };
    EXPECT_TRUE(subjects(recorder->lists.back()).contains(subject));
    EXPECT_TRUE(subjects(recorder->lists.back()).contains(u"Seeded weekly sync"_s));
    EXPECT_EQ(MeetingPeer::shared().last(u"list"_s).value(u"raw_query"_s).toString(), u"scheduled=true"_s);
    list = std::make_shared<TovrinPLNGetMeetingsRequest>();
    list->meetingType = PLNResponseMeetingTypeScheduled;
    client->getMeetings(list);
    recorder->next();
    const QStringList scheduled = subjects(recorder->lists.back());
    EXPECT_TRUE(scheduled.contains(subject));
    EXPECT_TRUE(scheduled.contains(u"Seeded planning"_s)); // "scheduled" in lower case
    EXPECT_FALSE(scheduled.contains(u"Seeded weekly sync"_s));

    // The id is sent with a space before it and a line break after it. The request has to strip
    // them, or the meeting would not be found under its id.
    client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u" "_s + id + u"\n"_s));
    const Recorder::Reply read = recorder->next();
    ASSERT_FALSE(read.error);
    EXPECT_EQ(std::static_pointer_cast<TovrinPLNGetMeetingResponse>(read.object)->meetingId(), id);

    // Dividing by 1000 drops the milliseconds. For example 1700000000123 becomes 1700000000, plus
    // 90000 is 1700090000, and times 1000 gives 1700090000000: a whole second, 25 hours ahead.
    const fnd::Date start =
        fnd::Date::fromMSecsSinceEpoch((fnd::Date::now().msecsSinceEpoch() / 1000 + 90000) * 1000);
    client->updateMeeting(std::make_shared<TovrinPLNUpdateMeetingRequest>(
        id, subject + u" (moved)"_s, PLNRequestMeetingTypeScheduled, PLNConferenceCallTypeHybrid, QString(),
        QString(), start, start.addingTimeInterval(600)));
    const Recorder::Reply updated = recorder->next();
    EXPECT_FALSE(updated.error) << "a 204 without a body is success";
    const QJsonObject put = MeetingPeer::shared().last(u"update"_s);
    EXPECT_EQ(put.value(u"path"_s).toString(), u"/P2N/rest/meetings/"_s + id);
    // The expected text comes from the client's own serializer, so this checks that the start time
    // reaches the right field, not how a date is written.
    EXPECT_EQ(put.value(u"json"_s).toObject().value(u"starttime"_s).toString(),
              TovrinRestSerializer::serializeDate(start));

    // The same request object is sent twice. The first time it deletes the meeting, and the second
    // time the service no longer knows the id.
    auto remove = std::make_shared<TovrinPLNDeleteMeetingRequest>(id);
    client->deleteMeeting(remove);
    EXPECT_FALSE(recorder->next().error);
    EXPECT_EQ(MeetingPeer::shared()
                  .last(u"delete"_s)
                  .value(u"headers"_s)
                  .toObject()
                  .value(u"content-type"_s)
                  .toString(),
              u"application/json"_s);
    client->deleteMeeting(remove);
    EXPECT_EQ(code(recorder->next().error), TovrinRestErrorNoSuchMeeting);
    // Each request has to give back its count, whether it succeeded or failed as the second delete
    // did. A missed one would leave the indicator on.
    EXPECT_EQ(activity, 0);

    // The token travelled in the headers of all these requests, and none of the captured log lines
    // may contain it.
    EXPECT_TRUE(testsupport::loggedLinesContaining(meetingpeer::kSeededToken).empty());
}

TEST_F(MeetingServiceClient, LookupsWithoutATokenAndAfterANewOne) {
    // A null token makes the client leave the authorization header out altogether rather than send
    // an empty one.
    client->setAccessToken(QString());
    client->resolveMeetingIdFromProfileIdWithRequest(
        std::make_shared<TovrinPLNResolveMeetingIDUsingProfileIdRequest>(u"alice"_s));
    const Recorder::Reply room = recorder->next();
    ASSERT_FALSE(room.error);
    EXPECT_EQ(
        std::static_pointer_cast<TovrinPLNResolveMeetingIDUsingProfileIdResponse>(room.object)->meetingId(),
        u"123456789"_s);
    EXPECT_FALSE(
        MeetingPeer::shared().last(u"profile"_s).value(u"headers"_s).toObject().contains(u"authorization"_s));

    client->resolveMeetingIdFromProfileIdWithRequest(
        std::make_shared<TovrinPLNResolveMeetingIDUsingProfileIdRequest>(u"nobody"_s));
    EXPECT_EQ(code(recorder->next().error), TovrinRestErrorProfileNotFound);

    // This request type goes through the same client method and the same callback as the ordinary
    // dial-in request, but it is sent to the global host and needs no token.
    client->getMeetingsV2WithRequest(
        std::make_shared<TovrinPLNGetMeetings_v2_Request_UndocumentedEndpoint>(u"123456789"_s));
    const Recorder::Reply global = recorder->next();
    ASSERT_FALSE(global.error);
    const QJsonObject globalRecord = MeetingPeer::shared().last(u"dialin_global"_s);
    EXPECT_EQ(globalRecord.value(u"host"_s).toString(), meetingpeer::kGlobalHost);
    EXPECT_FALSE(globalRecord.value(u"headers"_s).toObject().contains(u"authorization"_s));
    EXPECT_EQ(
        std::static_pointer_cast<TovrinPLNGetMeetings_v2_Response>(global.object)->phoneNumbers().size(), 3U);

    // Without a token the service refuses its own API; with a new one the next request carries it.
    client->getMeetingsV2WithRequest(std::make_shared<TovrinPLNGetMeetings_v2_Request>(u"123456789"_s));
    EXPECT_EQ(code(recorder->next().error), TovrinRestErrorInvalidToken);
    // The new token applies to the existing client from the next request on; no new client is
    // needed.
    client->setAccessToken(meetingpeer::kSeededToken);
    client->getMeetingsV2WithRequest(std::make_shared<TovrinPLNGetMeetings_v2_Request>(u"123456789"_s));
    EXPECT_FALSE(recorder->next().error);
    EXPECT_EQ(MeetingPeer::shared()
                  .last(u"dialin"_s)
                  .value(u"headers"_s)
                  .toObject()
                  .value(u"authorization"_s)
                  .toString(),
              u"OAuth oauth_token="_s + meetingpeer::kSeededToken);
}

TEST_F(MeetingServiceClient, FailuresReachTheDelegateAsErrors) {
    struct Case {
        const char* name;
        QJsonObject plan;
        std::function<void()> send;
        QString domain;
        // A negative value means that only the domain is checked, because the code of a transport
        // failure may differ from run to run.
        qint64 code;
    };
    // The lambdas capture this by reference, so it has to be declared before the table and outlive
    // it.
    auto meetingId = u"100000001"_s;
    // The same empty failure reply ends differently by request. Reading a meeting needs a body, so
    // a bare 500 becomes the no-data error of the REST domain. Update, delete and list report the
    // HTTP status itself in the request domain. A reply that does carry an error body is judged by
    // that body, and a dropped connection keeps the network layer's domain.
    const Case cases[] = {
        {"error body on create",
         {{u"create"_s, QJsonObject{{u"json"_s, QJsonObject{{u"err"_s, u"InvalidToken"_s}}}}}},
         [&] { client->createMeeting(newMeeting(u"x"_s)); },
         QString::fromUtf16(kTovrinRestErrorDomain),
         2},
        {"body that is no JSON",
         {{u"get"_s, QJsonObject{{u"body"_s, u"<html>oops</html>"_s}}}},
         [&] { client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(meetingId)); },
         QString::fromUtf16(kTovrinRestErrorDomain),
         TovrinRestErrorInvalidJson},
        {"failure status without body on read",
         {{u"get"_s, QJsonObject{{u"status"_s, 500}, {u"body"_s, u""_s}}}},
         [&] { client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(meetingId)); },
         QString::fromUtf16(kTovrinRestErrorDomain),
         TovrinRestErrorNoData},
        {"failure status without body on update",
         {{u"update"_s, QJsonObject{{u"status"_s, 503}, {u"body"_s, u""_s}}}},
         [&] {
             client->updateMeeting(std::make_shared<TovrinPLNUpdateMeetingRequest>(
                 meetingId, u"x"_s, 1, 0, QString(), QString(), std::nullopt, std::nullopt));
         },
         QString::fromUtf16(kTovrinOnlineRequestErrorDomain),
         kTovrinOnlineRequestErrorHttpStatus},
        {"failure status without body on delete",
         {{u"delete"_s, QJsonObject{{u"status"_s, 500}, {u"body"_s, u""_s}}}},
         [&] { client->deleteMeeting(std::make_shared<TovrinPLNDeleteMeetingRequest>(meetingId)); },
         QString::fromUtf16(kTovrinOnlineRequestErrorDomain),
         kTovrinOnlineRequestErrorHttpStatus},
        {"failure status without body on list",
         {{u"list"_s, QJsonObject{{u"status"_s, 502}, {u"body"_s, u""_s}}}},
         [&] { client->getMeetings(std::make_shared<TovrinPLNGetMeetingsRequest>()); },
         QString::fromUtf16(kTovrinOnlineRequestErrorDomain),
         kTovrinOnlineRequestErrorHttpStatus},
        {"connection dropped",
         {{u"dialin"_s, QJsonObject{{u"drop"_s, true}}}},
         [&] {
             client->getMeetingsV2WithRequest(std::make_shared<TovrinPLNGetMeetings_v2_Request>(meetingId));
         },
         QString::fromUtf16(NetworkRequestErrorDomain),
         -1},
    };
    for (const Case& c : cases) {
        // Each plan replaces the one before, so a row is not affected by the answers set for
        // earlier rows. It has to be written before the request is sent.
        MeetingPeer::shared().setPlan(c.plan);
        c.send();
        const Recorder::Reply reply = recorder->next();
        // Has to be fatal, because the next lines dereference the error.
        ASSERT_TRUE(reply.error) << c.name;
        EXPECT_EQ(reply.error->domain(), c.domain) << c.name;
        if (c.code >= 0)
            EXPECT_EQ(reply.error->code(), c.code) << c.name;
    }
    // All the failure paths above have to give back their count as well.
    EXPECT_EQ(activity, 0);

    // A failed list with a type filter still passes its one failed reply on.
    MeetingPeer::shared().setPlan(
        {{u"list"_s, QJsonObject{{u"json"_s, QJsonObject{{u"err"_s, u"InvalidToken"_s}}}}}});
    auto filtered = std::make_shared<TovrinPLNGetMeetingsRequest>();
    // The failed response is not a recurring meeting. If the filter were applied to it, the list
    // would come out empty and the error would be lost.
    filtered->meetingType = PLNResponseMeetingTypeRecurring;
    client->getMeetings(filtered);
    EXPECT_EQ(code(recorder->next().error), TovrinRestErrorInvalidToken);
    ASSERT_EQ(recorder->lists.back().size(), 1U);
}

TEST_F(MeetingServiceClient, NothingIsSentWithoutAUsableUrl) {
    // Empties a static setting; the routing in the next SetUp restores it.
    TovrinOnlineURLBuilder::setApiHost(QString());
    EXPECT_FALSE(client->createMeeting(newMeeting(u"x"_s)));
    // The failure is delivered inside the call, so the replies are read directly without waiting.
    // The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(recorder->replies.size(), 1U) << "told before the call returns";
    EXPECT_EQ(code(recorder->replies[0].error), kTovrinOnlineRequestErrorNoURL);
    // Only the API host was emptied above; the profile host is still set, and the profile id has a
    // slash in it.
    EXPECT_FALSE(client->resolveMeetingIdFromProfileIdWithRequest(
        std::make_shared<TovrinPLNResolveMeetingIDUsingProfileIdRequest>(u"a/b"_s)));
    ASSERT_EQ(recorder->replies.size(), 2U);
    EXPECT_EQ(code(recorder->replies[1].error), kTovrinOnlineRequestErrorNoURL);
    EXPECT_EQ(activity, 0);
    // Without a minimum count the log is read once and not waited for, which is enough since both
    // calls have already failed.
    EXPECT_TRUE(MeetingPeer::shared().records().empty());
}

TEST_F(MeetingServiceClient, CancellingAndTheCountedIndicator) {
    // The delay of two seconds keeps the requests open long enough to be counted and cancelled. It
    // stays in force for every read in this test.
    MeetingPeer::shared().setPlan({{u"get"_s, QJsonObject{{u"delay"_s, 2}}}});
    auto first = client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u"100000001"_s));
    auto second = client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u"100000003"_s));
    ASSERT_TRUE(first && second);
    // The count goes up while the request is being sent, so both are counted before any reply can
    // come.
    EXPECT_EQ(activity, 2);
    // This kind of cancel delivers a cancelled error to the delegate, unlike the plain one further
    // down.
    first->cancelOperationWithCancelDelegateInvoked();
    const Recorder::Reply cancelled = recorder->next();
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(cancelled.error->code(), HQRequestCancelledErrorType);
    EXPECT_EQ(activity, 1) << "on until the second one ends";
    // The reply of the second request. Cancelling the first must not disturb it.
    EXPECT_FALSE(recorder->next().error);
    EXPECT_EQ(activity, 0);

    auto silent = client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u"100000001"_s));
    silent->cancelOperation();
    // This request serves as a marker: once its reply is in, a reply from the silently cancelled
    // one would have shown up as an extra entry.
    auto after = client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u"100000003"_s));
    EXPECT_FALSE(recorder->next().error);
    // The three are the cancelled first request, the second one and the marker.
    EXPECT_EQ(recorder->replies.size(), 3U) << "a plain cancel delivers nothing";
    // Waits here instead of comparing at once, because the cancelled request may give its count
    // back later than the marker's reply arrives.
    EXPECT_TRUE(testsupport::waitUntil([&] { return activity == 0; })) << "and gives its count back";
}

TEST_F(MeetingServiceClient, RepliesAfterTheClientIsGoneAreDropped) {
    MeetingPeer::shared().setPlan({{u"get"_s, QJsonObject{{u"delay"_s, 1}}}});
    // The handle is kept so that the request itself is not released together with the client.
    auto handle = client->getMeeting(std::make_shared<TovrinPLNGetMeetingRequest>(u"100000001"_s));
    // Drops the fixture's reference while the reply is still held back by the one-second delay.
    client.reset();
    // The count still returns to zero without the client, and that is the sign that the request
    // has ended.
    ASSERT_TRUE(testsupport::waitUntil([&] { return activity == 0; }, 20.0));
    // The recorder is still alive, so an empty history means that the reply was dropped and not
    // that there was nobody to receive it.
    EXPECT_TRUE(recorder->replies.empty());
}

} // namespace meeting_service_client_test
