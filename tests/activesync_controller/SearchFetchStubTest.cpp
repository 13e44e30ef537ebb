// Server search and the calendar item fetch against the scripted stand-in: the statuses a real
// server does not give on demand, the stored results of the directory and mailbox searches, the
// refusals made before anything is sent, and the calendar fetch's answers.
#include "ControllerTestSupport.h"
#include "ManagementTestSupport.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/engine/EasErrors.h"
#include "calendar/CalendarItem.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "mail/MessageItemSearchResult.h"
#include "store/StoreStack.h"

#include <atomic>

namespace search_fetch_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

// One hit for the RESULTS slot of the reply template. The LongId is what the tests use to
// recognise a hit across searches; the folder and date are the same for each hit. Both values are
// filled in by a single arg call, so a percent sign inside the first is not taken for a
// placeholder.
QString mailHit(const QString& longId, const QString& subject) {
    return u"<Result><airsync:Class>Email</airsync:Class><LongId>%1</LongId><airsync:CollectionId>inbox-1"
           u"</airsync:CollectionId><Properties><email:Subject>%2</email:Subject><email:DateReceived>"
           u"2026-12-01T10:00:00.000Z</email:DateReceived></Properties></Result>"_s.arg(longId, subject);
}

// A directory hit carries just a name and an address and no identifier of its own, unlike a
// mailbox hit.
QString galHit(const QString& name, const QString& address) {
    return u"<Result><Properties><gal:DisplayName>%1</gal:DisplayName><gal:EmailAddress>%2</gal:EmailAddress>"
           u"</Properties></Result>"_s.arg(name, address);
}

// The reply has two statuses, one for the whole command and one for the store searched, so a test
// can make either fail alone. The total is independent of the hits supplied: two hits with a total
// of 7 stand for a first page of a longer result. The range stays 0-9 whatever the number of hits.
easstub::Reply searchReply(qint64 status, qint64 storeStatus, const QString& results, qint64 total = 0) {
    return wbxmlTemplateReply(u"Search"_s, u"activesync_controller/search-reply.xml"_s,
                              {{u"STATUS"_s, QString::number(status)},
                               {u"STORESTATUS"_s, QString::number(storeStatus)},
                               {u"RESULTS"_s, results},
                               {u"RANGE"_s, u"0-9"_s},
                               {u"TOTAL"_s, QString::number(total)}});
}

// What a stored search handed to its caller.
struct Outcome {
    // Atomic because a callback may run on another thread than the waiting one. Both callbacks set
    // it last, so once it reads true the plain fields written before it can be read as well.
    std::atomic<bool> done{false};
    bool succeeded = false;
    QString uid;
    // Starts at -1 so that a reported count of 0 can be told from a callback that never ran.
    qint64 count = -1;
    qint64 total = -1;
    fnd::Error error;
    // The callback captures this object by address, so the Outcome has to outlive the search. That
    // is why the tests wait for it before it goes out of scope.
    ASController::StoredSearchSuccessCallback success() {
        return [this](const QString& u, qint64 c, qint64 t) {
            uid = u;
            count = c;
            total = t;
            succeeded = true;
            done = true;
        };
    }
    // Leaves succeeded at false. Since done is set on both paths, a test has to look at succeeded
    // to learn how the search ended.
    ASController::StoredSearchFailureCallback failure() {
        return [this](const fnd::Error& e) {
            error = e;
            done = true;
        };
    }
    // Work queued for the main thread is run on each pass, because the test occupies that thread
    // while it waits. Callbacks delivered there would otherwise not run before the wait gave up.
    // The result is false if neither callback came in time.
    bool wait() {
        return testsupport::waitUntil([this] {
            testsupport::drainMainQueue();
            return done.load();
        });
    }
};

} // namespace

class SearchFetchStub : public ControllerTest {
protected:
    // Starts a search for "figures" with the limits 0 and 9, which is sent as the range 0-9. A
    // null handle means that the call was refused at once and, if an error pointer was given, that
    // the reason is there. The outcome is only filled later, so callers wait on it.
    std::shared_ptr<AsyncOperationHandle> searchMail(Outcome& outcome, const QString& uid,
                                                     const QString& folderId = kInboxId,
                                                     fnd::Error* error = nullptr) {
        return ASController::sharedInstance().asyncSearchMailForAccount(
            accountId, folderId, QString(), u"figures"_s, uid, 0, 9, outcome.success(), outcome.failure(),
            error);
    }
    // The stored mail hits with that long id, as "uid:subject".
    QStringList mailRows(const QString& longId) {
        // A new context reads what the search saved. The rows of all searches are fetched and then
        // filtered by long id, so a row left behind under an older identifier would show up as an
        // extra entry.
        const auto context = ManagedObjectContextUtils::createContext();
        QStringList rows;
        auto request = store::FetchRequest::withEntityName(u"MessageItemSearchResult"_s);
        const auto fetched = context->executeFetchRequest(request);
        for (const auto& row : fetched.value()) {
            const auto hit = std::dynamic_pointer_cast<MessageItemSearchResult>(row);
            if (hit && hit->longID() == longId)
                rows.append(hit->searchUID() + u':' + hit->subject());
        }
        return rows;
    }
    // Counts by search identifier instead of by hit, since directory hits have no id to look for.
    // It too reads saved rows through a new context.
    int galRows(const QString& uid) {
        const auto context = ManagedObjectContextUtils::createContext();
        int count = 0;
        auto request = store::FetchRequest::withEntityName(u"ManagedObjectContactSearchResult"_s);
        const auto fetched = context->executeFetchRequest(request);
        for (const auto& row : fetched.value()) {
            const auto hit = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(row);
            if (hit && hit->searchUID() == uid)
                ++count;
        }
        return count;
    }
};

TEST_F(SearchFetchStub, MailboxSearchStoresHitsAndReportsStatuses) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // A first search stores two hits under "first".
    easstub::enqueue(searchReply(1, 1, mailHit(u"L1"_s, u"One"_s) + mailHit(u"L2"_s, u"Two"_s), 7));
    Outcome first;
    fnd::Error error;
    ASSERT_TRUE(searchMail(first, u"first"_s, kInboxId, &error)) << error.description().toStdString();
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(first.succeeded);
    EXPECT_EQ(first.uid, u"first"_s);
    // The count is the number of hits in this reply, while the total is the number the server
    // claims to have.
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.total, 7);
    EXPECT_EQ(mailRows(u"L1"_s), QStringList{u"first:One"_s});
    // The front entry is the first Search request of the test, so it has to be this one. The body
    // is turned back into XML to check what was really sent.
    const QString sent = testsupport::wbxmlToXml(received(u"Search"_s).front().body).value_or(QString());
    EXPECT_TRUE(sent.contains(u"<Range>0-9</Range>"_s)) << sent.toStdString();
    EXPECT_TRUE(sent.contains(u"figures"_s));
    // Unmanaged: no policy window, so no date condition.
    EXPECT_FALSE(sent.contains(u"DateReceived"_s));

    // A hit found again replaces the row stored under the other identifier.
    easstub::enqueue(searchReply(1, 1, mailHit(u"L1"_s, u"One again"_s), 1));
    Outcome second;
    ASSERT_TRUE(searchMail(second, u"second"_s));
    ASSERT_TRUE(second.wait());
    // The replacement goes by hit and not by search: L1 has moved to "second" and has no row left
    // under "first", while L2, which the second reply did not contain, stays where it was.
    EXPECT_EQ(mailRows(u"L1"_s), QStringList{u"second:One again"_s});
    EXPECT_EQ(mailRows(u"L2"_s), QStringList{u"first:Two"_s});

    struct Case {
        qint64 status;
        qint64 storeStatus;
        bool succeeds;
        qint64 errorCode; // the unexpected status carried by the error
    };
    // In the failing rows just one of the two statuses is bad, which shows that each is checked by
    // itself. Store status 12 counts as a success without hits, so not every value other than 1 is
    // a failure for the mailbox search.
    const std::vector<Case> cases{
        {1, 12, true, 0},
        {1, 1, true, 0}, // no hits
        {3, 1, false, 3},
        {1, 2, false, 2},
    };
    for (const auto& c : cases) {
        // Puts both statuses in one number for the test output: 1 and 12 give 112, 3 and 1 give
        // 301.
        SCOPED_TRACE(c.status * 100 + c.storeStatus);
        easstub::enqueue(searchReply(c.status, c.storeStatus, QString()));
        // A new Outcome for each case, so that the done flag of the case before cannot end this
        // wait early.
        Outcome outcome;
        ASSERT_TRUE(searchMail(outcome, u"case"_s));
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.succeeded, c.succeeds);
        if (c.succeeds) {
            // An empty success still has to report real zeros, not the -1 the fields start with.
            EXPECT_EQ(outcome.count, 0);
            EXPECT_EQ(outcome.total, 0);
        } else {
            EXPECT_TRUE(ErrorEasErrors::isUnexpectedStatusError(outcome.error))
                << outcome.error.description().toStdString();
        }
    }

    // A folder the store does not know: code 3 after the server answered, nothing stored.
    easstub::enqueue(searchReply(1, 1, mailHit(u"L9"_s, u"Nine"_s), 1));
    Outcome unknown;
    // The call is accepted and returns a handle, so an unknown folder is not refused up front as
    // an unknown account is. The failure arrives through the callback. The reply does contain a
    // hit, which gives the check for an absent L9 row its meaning.
    ASSERT_TRUE(searchMail(unknown, u"unknown"_s, u"no-such-folder"_s));
    ASSERT_TRUE(unknown.wait());
    EXPECT_FALSE(unknown.succeeded);
    EXPECT_EQ(unknown.error.code(), 3);
    EXPECT_TRUE(mailRows(u"L9"_s).isEmpty());
}

TEST_F(SearchFetchStub, DirectorySearchesAnswerOrStoreTheirHits) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // The plain search hands the reply over; limit 9 from 0 is the range 0-9.
    easstub::enqueue(searchReply(1, 1, galHit(u"Ada"_s, u"ada@example.test"_s), 1));
    std::atomic<bool> done{false};
    std::shared_ptr<GalResponse> answer;
    fnd::Error error;
    // The callbacks write to locals by reference, so the test has to wait before it returns. The
    // failure callback sets done too: a failed search then ends the wait at once and is caught by
    // the check for an answer, instead of using up the whole waiting time.
    ASSERT_TRUE(ASController::sharedInstance().asyncSearchGalForAccountId(
        accountId, u"ad"_s, 0, 9, false,
        [&](const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<GalResponse>& reply) {
            answer = reply;
            done = true;
        },
        [&](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&) { done = true; }, &error));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    ASSERT_TRUE(answer);
    // This search gives its caller the parsed reply, where the one hit sits in a single store
    // result.
    ASSERT_EQ(answer->storeResults().size(), 1);
    const QString sent = testsupport::wbxmlToXml(received(u"Search"_s).front().body).value_or(QString());
    EXPECT_TRUE(sent.contains(u"<Range>0-9</Range>"_s)) << sent.toStdString();

    // The stored search: twice under one identifier keeps both sets; a store status other than 1
    // fails.
    for (int round = 0; round < 2; ++round) {
        // The same reply is served in both rounds, so the second one brings people who are already
        // stored under the same identifier.
        easstub::enqueue(searchReply(
            1, 1, galHit(u"Ada"_s, u"ada@example.test"_s) + galHit(u"Bob"_s, u"bob@example.test"_s), 5));
        Outcome outcome;
        ASSERT_TRUE(ASController::sharedInstance().asyncSearchGalPersistentWithAccountId(
            accountId, u"a"_s, u"people"_s, 0, 9, false, outcome.success(), outcome.failure(), &error));
        ASSERT_TRUE(outcome.wait());
        EXPECT_TRUE(outcome.succeeded);
        // The count covers this reply only. In the second round it is still 2, although four rows
        // are stored by then.
        EXPECT_EQ(outcome.count, 2);
        EXPECT_EQ(outcome.total, 5);
    }
    // Two rounds of two hits give 2 + 2 = 4 rows. Directory hits are added without looking for
    // duplicates, unlike mailbox hits, where a repeated long id replaces the older row.
    EXPECT_EQ(galRows(u"people"_s), 4);
    easstub::enqueue(searchReply(1, 1, QString()));
    Outcome empty;
    ASSERT_TRUE(ASController::sharedInstance().asyncSearchGalPersistentWithAccountId(
        accountId, u"zz"_s, u"nobody"_s, 0, 9, false, empty.success(), empty.failure(), &error));
    ASSERT_TRUE(empty.wait());
    // No hits is a success with a count of 0 here as well, and no row is written for the
    // identifier.
    EXPECT_TRUE(empty.succeeded);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(galRows(u"nobody"_s), 0);
    // The command status is 1, so the failure below comes from the store status alone.
    easstub::enqueue(searchReply(1, 3, QString()));
    Outcome refused;
    ASSERT_TRUE(ASController::sharedInstance().asyncSearchGalPersistentWithAccountId(
        accountId, u"zz"_s, u"refused"_s, 0, 9, false, refused.success(), refused.failure(), &error));
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(ErrorEasErrors::isUnexpectedStatusError(refused.error));
}

// A refusal is reported by a null handle and the error argument only. The callbacks stay silent,
// so a caller that gets null must not wait for one of them.
TEST_F(SearchFetchStub, RefusedCallsSendNothingAndCallNoCallback) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    // Shared by all the cases and looked at once at the end: if any refused call had used one of
    // its callbacks, done would be true.
    Outcome outcome;
    // These callbacks do nothing but are not null. A missing callback is itself a reason for
    // refusal, so the cases that test something else need to pass real ones.
    const auto galSuccess = [](const std::shared_ptr<AsyncOperationRequest>&,
                               const std::shared_ptr<GalResponse>&) {};
    const auto failure = [](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&) {};
    const auto fetchSuccess = [](const std::shared_ptr<AsyncOperationRequest>&,
                                 const std::shared_ptr<Parser>&) {};
    struct Case {
        const char* name;
        // Each case wraps its call so that the loop can hand in a new error. The lambdas hold
        // references to the test's locals and must not outlive it.
        std::function<std::shared_ptr<AsyncOperationHandle>(fnd::Error*)> call;
        qint64 code;
    };
    // Each row spoils a single argument, so the code can be traced to it. A missing callback or
    // folder gives 7, and an account that is not registered gives 2.
    const std::vector<Case> cases{
        {"directory without failure callback",
         [&](fnd::Error* e) {
             return controller.asyncSearchGalForAccountId(accountId, u"a"_s, 0, 9, false, galSuccess, nullptr,
                                                          e);
         },
         7},
        {"stored directory without success callback",
         [&](fnd::Error* e) {
             return controller.asyncSearchGalPersistentWithAccountId(accountId, u"a"_s, u"u"_s, 0, 9, false,
                                                                     nullptr, outcome.failure(), e);
         },
         7},
        {"mailbox without failure callback",
         [&](fnd::Error* e) {
             return controller.asyncSearchMailForAccount(accountId, kInboxId, {}, u"a"_s, u"u"_s, 0, 9,
                                                         outcome.success(), nullptr, e);
         },
         7},
        {"mailbox of an unknown account",
         [&](fnd::Error* e) {
             return controller.asyncSearchMailForAccount(u"nobody"_s, kInboxId, {}, u"a"_s, u"u"_s, 0, 9,
                                                         outcome.success(), outcome.failure(), e);
         },
         2},
        {"calendar fetch without folder",
         [&](fnd::Error* e) {
             return controller.asyncFetchCalendarItemForAccount(accountId, u"s1"_s, QString(), fetchSuccess,
                                                                failure, e);
         },
         7},
        {"calendar fetch of an unknown account",
         [&](fnd::Error* e) {
             return controller.asyncFetchCalendarItemForAccount(u"nobody"_s, u"s1"_s, kInboxId, fetchSuccess,
                                                                failure, e);
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a code left by the case before cannot satisfy the
        // check.
        fnd::Error error;
        EXPECT_FALSE(c.call(&error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.domain(), u"ascontroller"_s);
    }
    // In authentication lockdown every entry point refuses with 10.
    controller.reportAuthFailedErrorForAccountId(accountId);
    fnd::Error lockdown;
    EXPECT_FALSE(controller.asyncSearchMailForAccount(accountId, kInboxId, {}, u"a"_s, u"u"_s, 0, 9,
                                                      outcome.success(), outcome.failure(), &lockdown));
    EXPECT_EQ(lockdown.code(), 10);
    EXPECT_FALSE(controller.asyncSearchGalForAccountId(accountId, u"a"_s, 0, 9, false, galSuccess, failure,
                                                       &lockdown));
    EXPECT_EQ(lockdown.code(), 10);
    // Any callback still queued for the main thread gets its chance to run here. Without this
    // step, a late one would go unnoticed by the check on done.
    testsupport::drainMainQueue();
    // Covers the table and the lockdown calls together: none of them may have reached the server.
    EXPECT_TRUE(received(u"Search"_s).empty());
    EXPECT_TRUE(received(u"ItemOperations"_s).empty());
    EXPECT_FALSE(outcome.done.load());
}

TEST_F(SearchFetchStub, CalendarFetchFailsCleanlyOnEmptyOrUnknownAnswers) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    const QString calendarId = u"cal-1"_s;
    {
        // Stores the item that the fetches are meant to update. The save is needed because the
        // fetch and the checks below work through other contexts, which do not see unsaved
        // objects. The folder is set as well, since the item is later looked up by its id within
        // that folder.
        const auto context = stack()->managedObjectContext();
        const auto owner = account(context);
        const auto calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, calendarId, u"0"_s,
                                                                  FolderTypeCalendar, u"1"_s, owner);
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"s1"_s);
        item->setSubject(u"Before"_s);
        item->setExchangeAccount(owner);
        item->setFolder(calendar);
        ASSERT_TRUE(context->save().ok());
    }
    // The values shared by all the calendar replies. The server id is left out because the cases
    // differ in it.
    const QMap<QString, QString> fetched{{u"STATUS"_s, u"1"_s},
                                         {u"FOLDER"_s, calendarId},
                                         {u"SUBJECT"_s, u"After"_s},
                                         {u"START"_s, u"20270105T090000Z"_s},
                                         {u"END"_s, u"20270105T100000Z"_s}};
    struct Case {
        const char* name;
        easstub::Reply reply;
        QString serverId;
        qint64 code;            // 0: success
        const char16_t* domain; // of the failure
    };
    // Three variants of the reply, each with one decisive value: "known" names the stored item,
    // "gone" names an id the store does not have, and "itemFailed" is "known" with the item's own
    // status changed from 1 to 6.
    auto known = fetched;
    known.insert(u"SERVERID"_s, u"s1"_s);
    auto gone = fetched;
    gone.insert(u"SERVERID"_s, u"s-gone"_s);
    auto itemFailed = known;
    itemFailed.insert(u"STATUS"_s, u"6"_s);
    // The successful case has to stay last. It changes the stored subject to "After", while each
    // failing case checks that the subject is still "Before". The item is stored only once, ahead
    // of the loop, and is not reset between cases.
    const std::vector<Case> cases{
        {"no fetched items",
         wbxmlTemplateReply(u"ItemOperations"_s, u"activesync_controller/itemoperations-no-items.xml"_s),
         u"s1"_s, 13, u"ascontroller"},
        {"item answered 6",
         wbxmlTemplateReply(u"ItemOperations"_s, u"activesync_controller/itemoperations-calendar.xml"_s,
                            itemFailed),
         u"s1"_s, 3, u"ascontroller"},
        {"item no longer stored",
         wbxmlTemplateReply(u"ItemOperations"_s, u"activesync_controller/itemoperations-calendar.xml"_s,
                            gone),
         u"s-gone"_s, 3, u"ascontroller"},
        {"stored item updated",
         wbxmlTemplateReply(u"ItemOperations"_s, u"activesync_controller/itemoperations-calendar.xml"_s,
                            known),
         u"s1"_s, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::enqueue(c.reply);
        std::atomic<bool> done{false};
        bool succeeded = false;
        fnd::Error failed;
        fnd::Error error;
        // The call itself is accepted in each case, so even an answer without items is reported
        // through the failure callback and not through the error argument.
        ASSERT_TRUE(ASController::sharedInstance().asyncFetchCalendarItemForAccount(
            accountId, c.serverId, calendarId,
            [&](const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&) {
                succeeded = true;
                done = true;
            },
            [&](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& e) {
                failed = e;
                done = true;
            },
            &error));
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
        // Checks that the right callback ran: code 0 in the table stands for success, any other
        // value for failure.
        EXPECT_EQ(succeeded, c.code == 0);
        const auto context = ManagedObjectContextUtils::createContext();
        // Looks up s1 even when the fetch asked for s-gone, which shows that a failed fetch leaves
        // the other items alone. The new context makes sure that the saved state is read.
        const auto stored = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            u"s1"_s, folder(calendarId, context), true);
        ASSERT_TRUE(stored);
        if (c.code != 0) {
            // Code 3 covers both an item status other than success and an item that is missing
            // from the store. Only a reply without any items has a code of its own, 13.
            EXPECT_EQ(failed.code(), c.code);
            // The domain is null in the successful row, so it is converted on this branch only.
            EXPECT_EQ(failed.domain(), QString::fromUtf16(c.domain));
            EXPECT_EQ(stored->subject(), u"Before"_s);
        } else {
            EXPECT_EQ(stored->subject(), u"After"_s);
        }
        // The text is checked just for the answer without items, the one case here that has its
        // own code.
        if (c.code == 13) {
            EXPECT_EQ(
                failed.localizedDescription(),
                u"No responses were returned for the ItemOperations fetch command to return the calendar item"_s);
        }
    }
}

} // namespace search_fetch_stub_test

namespace search_fetch_stub_test {

// The search-window policy needs the management library, which stays loaded once installed: these
// cases run in a process of their own.
using SearchWindowPolicy = SearchFetchStub;

// Checks the policy in two steps: first the date worked out from each value, then that such a date
// really ends up in the request.
TEST_F(SearchWindowPolicy, LimitsTheMailboxSearchByItsValue) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    mgmttest::ManagementBundle bundle;
    // The library has to be in place before the first value is set, as the policy is read through
    // it.
    bundle.install();
    // Turns the date into its age in days, with 86400 seconds to a day. No date gives -1, which
    // cannot be confused with a date in the past.
    const auto daysAgo = [](const std::optional<fnd::Date>& date) {
        return date ? (fnd::Date::now().timeIntervalSince1970() - date->timeIntervalSince1970()) / 86400.0
                    : -1.0;
    };
    struct Case {
        const char16_t* value;
        double minDays; // -1: no date condition
        double maxDays;
    };
    // The first window is 90 days, give or take 0.1 day, or 2.4 hours. The next two are wider
    // because half a year and a year differ in length: 181 to 184 days for six calendar months,
    // and 365 or 366 for a year. Where both bounds are -1, only the absence of a date passes.
    const std::vector<Case> cases{
        {u"1", 89.9, 90.1}, {u"2", 180, 185}, {u"3", 364, 367}, {u"4", -1, -1}, {u"", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
        // Each pass sets a new value without installing the library again, so the date function
        // has to read the current policy on every call and must not keep an earlier one.
        bundle.setData(
            QJsonObject{{u"policies"_s, QJsonObject{{u"maxSearchWindow"_s, QString::fromUtf16(c.value)}}}});
        const double days = daysAgo(ASController::emailDateReceivedFromMaxEmailSearchWindow());
        EXPECT_GE(days, c.minDays);
        EXPECT_LE(days, c.maxDays);
    }

    // A limited search asks only for mail received after the date.
    bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"maxSearchWindow"_s, u"2"_s}}}});
    // An empty reply is enough, as only the request is examined.
    easstub::enqueue(searchReply(1, 1, QString()));
    Outcome outcome;
    ASSERT_TRUE(searchMail(outcome, u"window"_s));
    ASSERT_TRUE(outcome.wait());
    // The front entry is this search's request, because the loop above only worked out dates and
    // sent nothing.
    const QString sent = testsupport::wbxmlToXml(received(u"Search"_s).front().body).value_or(QString());
    // The counterpart of the mailbox search test without a policy, where DateReceived must not
    // appear in the request at all.
    EXPECT_TRUE(sent.contains(u"GreaterThan"_s)) << sent.toStdString();
    EXPECT_TRUE(sent.contains(u"DateReceived"_s));
}

} // namespace search_fetch_stub_test
