// The mail list's search driven with real taps and keys over a real store, its mailbox search a
// recording one that stores the hits it is told to under the search's identifier as the account
// controller does: local rows on every key, one server request per pause for the final text, a late
// answer of an ended search discarded, windows of 20 up to 100, the stored rows under the search's
// identifier equal to the rows shown, the scope bar and the views in the query, away from Wi-Fi the
// "Continue search on server" tap, the retry footers; screenshots in the four looks.
#include "MailListTestSupport.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "mail/MessageItemSearchResult.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "ui/folderrefresh/ServerSearchController.h"
#include "ui/maillist/EmailServerSearchController.h"
#include "ui/maillist/HeaderSearchBar.h"
#include "ui/maillist/MessageSearchDisplayController.h"

#include <QtWidgets/QLineEdit>

namespace maillist_test {

namespace {

// The mailbox search: records each request and answers when told.
class RecordingMailbox : public MailboxSearch {
public:
    // One recorded request. `start` and `end` are both inclusive offsets, so 0 and 19 ask for
    // twenty hits. The two callbacks are kept so that a test can answer at a moment it picks, even
    // after the search that asked has ended.
    struct Request {
        QString folderId;
        QString query;
        QString uid;
        qint64 start = 0;
        qint64 end = 0;
        ServerSearchDelegate::Success success;
        ServerSearchDelegate::Failure failure;
    };
    std::shared_ptr<AsyncOperationHandle>
    searchAndStore(const QString&, const QString& folderId, const QString&, const QString& query,
                   const QString& searchUID, qint64 start, qint64 end, ServerSearchDelegate::Success success,
                   ServerSearchDelegate::Failure failure, fnd::Error* error) override {
        // A refused request is not recorded: the caller gets null and an error, and `requests`
        // keeps its size, so a test must look at the search status and not wait for a request.
        if (refuse) {
            fnd::setError(error, fnd::Error(u"test"_s, 9));
            return nullptr;
        }
        // Nothing is answered here. The search stays running until the test calls `answer()` or
        // one of the stored callbacks.
        requests.push_back({folderId, query, searchUID, start, end, std::move(success), std::move(failure)});
        return std::make_shared<AsyncOperationHandle>(nullptr, u"mail search"_s);
    }
    // Stores hits `start`..`end` (at most up to total - 1) under the request's identifier, as the
    // account controller does, and answers with the total.
    void answer(size_t index, qint64 total, const MailStore& store,
                const QString& subjectStem = u"Budget hit"_s) {
        Request& request = requests.at(index);
        // `end` is inclusive, hence total - 1. For a request of 0 to 19, a total of 250 gives last
        // = 19, a total of 7 gives last = 6 and seven rows, and a total of 0 gives last = -1, so
        // the loop stores nothing.
        const qint64 last = std::min(request.end, total - 1);
        for (qint64 hit = request.start; hit <= last; ++hit) {
            auto result = MessageItemSearchResult::insertInManagedObjectContext(store.context);
            result->setSearchUID(request.uid);
            result->setLongID(u"%1-%2"_s.arg(request.uid).arg(hit));
            // The hit number is padded to three digits ("Budget hit 007") so that sorting subjects
            // as text gives the numeric order, which the comparison with `storedUnder()` relies
            // on.
            result->setSubject(u"%1 %2"_s.arg(subjectStem).arg(hit, 3, 10, QChar(u'0')));
            result->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-3600 - hit * 60));
            result->setExchangeAccount(store.account);
            result->setParentFolder(store.inbox);
            result->setFrom(MessageEmailAddress::createWithEmailAddress(u"dana@example.test"_s, u"Dana"_s,
                                                                        store.context));
        }
        // The rows are saved before the success callback runs, so whatever the search reads in
        // answer to it finds them in the store, and `storedUnder()` finds them in the file.
        EXPECT_TRUE(store.context->save());
        // The callback gets the number of hits in this window, not the total, which goes
        // separately. The lower bound of 0 covers a window starting past the end: start 20 with a
        // total of 7 would otherwise give 6 - 20 + 1 = -13.
        request.success(request.uid, std::max<qint64>(0, last - request.start + 1), total);
    }
    std::vector<Request> requests;
    bool refuse = false;
};

} // namespace

// Holds the recording mailbox and three inbox messages, two with "Budget" in the subject and one
// from Carol. The list is not built in `SetUp()`: a test calls `showSearchList()` itself, after it
// has set the network status or the look it needs. The helpers below reach through `list`, so they
// work only once a list exists.
class MailSearch : public MailListFixture {
protected:
    void SetUp() override {
        MailListFixture::SetUp();
        // Forced so that the search goes to the server by itself after the pause, whatever network
        // the machine running the tests has.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        // The sender's search text as a sync stores it.
        for (const auto& message :
             {store.add({.subject = u"Budget review"_s, .minutesAgo = 5, .from = u"Carol Chen"_s}),
              store.add({.subject = u"Budget plan"_s, .minutesAgo = 9}),
              store.add({.subject = u"Lunch on Friday"_s, .minutesAgo = 12})})
            message->updateRecipientSearchFields();
        ASSERT_TRUE(store.context->save());
    }
    void TearDown() override {
        // The fixture's hold on the list goes before the base class takes down what the list was
        // built on. The forced network status is cleared last; it is set through a static function
        // and would otherwise carry over into later tests.
        list.reset();
        MailListFixture::TearDown();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    // Builds the inbox list over the fixture's store with the recording mailbox behind its server
    // search, and lays it out so that the search bar has its frame before the first tap. It may be
    // called again within a test to start with a fresh list; `requests` is not emptied by that.
    MessageFolderViewController& showSearchList() {
        list = std::make_shared<MessageFolderViewController>(
            store.account->accountId(),
            testsupport::withMailListModel(recorded.screens(), store.context, sync, mailbox));
        list->setFolderId(u"inbox"_s);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        show(navigation);
        window->layoutIfNeeded();
        return *list;
    }
    MessageSearchDisplayController& search() { return *list->messageSearchDisplayController(); }
    ui::SearchBar& bar() { return *search().searchBar(); }
    ui::TableView& results() { return *search().tableView(); }
    // Goes through a tap because the search has to become active before the keys arrive. The
    // ASSERT leaves only this helper when it fails, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void beginTyping(const QString& text) {
        uitest::tap(*bar().searchField());
        ASSERT_TRUE(search().searchDisplayController().isActive());
        uitest::typeText(bar().searchField()->editor(), text);
        window->layoutIfNeeded();
    }
    // Reads the subjects from the cells on screen, not from the data. Each row is scrolled into
    // view and laid out first so that it has a cell to read. A row without a `MessageCell` is left
    // out, which shows up as a shorter list. The sections used here are 1 for local rows, 2 for
    // server rows and 4 for the filler row.
    QStringList rowSubjects(qsizetype section) {
        QStringList subjects;
        for (qsizetype row = 0; row < results().numberOfRowsInSection(section); ++row) {
            results().scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            if (auto* cell = dynamic_cast<MessageCell*>(results().cellForRowAtIndexPath({section, row})))
                subjects << cell->subject();
        }
        return subjects;
    }
    ServerSearchController& server() { return *search().serverSearchController(); }
    // Returns as soon as there are at least `count` requests, so it says nothing about extra ones.
    // Where the exact number matters, the tests compare the size afterwards.
    bool waitForRequests(size_t count) {
        return testsupport::waitUntil([&] { return mailbox->requests.size() >= count; }, 10);
    }
    // The subjects stored under the search's identifier, as SQLite reads the store file.
    QStringList storedUnder(const QString& uid) {
        // The query goes to the saved file, so hits that exist only in the context would be
        // missing. The order is by subject; rows read from the screen have to be sorted before the
        // two are compared.
        QStringList subjects;
        for (const auto& row : store.rows(
                 u"SELECT subject FROM MessageItem WHERE searchUID = '%1' ORDER BY subject"_s.arg(uid)))
            subjects << row[0];
        return subjects;
    }
    // Walks the bar's subviews depth first and returns the first segmented control, or null when
    // the bar has none. The lambda is held in a std::function because it calls itself by name.
    ui::SegmentedControl* scopeControl() {
        std::function<ui::SegmentedControl*(ui::View&)> find = [&](ui::View& view) -> ui::SegmentedControl* {
            for (const auto& child : view.subviews()) {
                if (auto* control = dynamic_cast<ui::SegmentedControl*>(child.get()))
                    return control;
                if (auto* found = find(*child))
                    return found;
            }
            return nullptr;
        };
        return find(bar());
    }
    // Taps the middle of a segment, taking the segments as equally wide and counting from the
    // left. `count` has to be the number of titles shown: index 3 of 4 lands at 3.5 quarters,
    // 87.5% of the width, while a wrong count could hit a neighbour.
    void tapScope(qsizetype index, qsizetype count) {
        ui::SegmentedControl* control = scopeControl();
        ASSERT_TRUE(control);
        const QRectF frame = control->convertRectToView(control->bounds(), nullptr);
        const double width = frame.width() / double(count);
        uitest::tapAt(*window, QPointF(frame.left() + width * (double(index) + 0.5), frame.center().y()));
    }
    // Gives an empty string when the footer is absent or is not a button, so an unexpected footer
    // fails the text comparison instead of dereferencing null.
    QString footerText() {
        auto* button = dynamic_cast<ui::Button*>(server().footerView());
        return button ? button->titleLabel()->text() : QString();
    }

    // Shared with every list the fixture builds. Tests that build several lists clear `requests`
    // between them so that index 0 is the current search again.
    std::shared_ptr<RecordingMailbox> mailbox = std::make_shared<RecordingMailbox>();
};

TEST_F(MailSearch, TypedTextShowsLocalRowsAtOnceAndAsksTheServerOncePerPause) {
    showSearchList();
    ASSERT_TRUE(list->messageSearchDisplayController());
    EXPECT_TRUE(dynamic_cast<HeaderSearchBar*>(table().tableHeaderView().get()));

    // Local rows follow every key; no request before the pause.
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"bud"_s));
    // Both subjects contain "bud". The message of 5 minutes ago stands before the one of 9 minutes
    // ago.
    EXPECT_EQ(rowSubjects(1), (QStringList{u"Budget review"_s, u"Budget plan"_s}));
    EXPECT_TRUE(mailbox->requests.empty());
    EXPECT_EQ(bar().scopeButtonTitles(), (QStringList{u"All"_s, u"From"_s, u"To"_s, u"Subject"_s}));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(mailbox->requests[0].query, u"bud"_s);
    EXPECT_EQ(mailbox->requests[0].folderId, u"inbox"_s);
    EXPECT_EQ(mailbox->requests[0].start, 0);
    EXPECT_EQ(mailbox->requests[0].end, 19);

    // Further keys while the first request runs: it is dropped and one request follows the pause.
    uitest::typeText(bar().searchField()->editor(), u"get re"_s);
    // The new keys are added to the text already there, making "budget re", which "Budget review"
    // still contains and "Budget plan" does not.
    EXPECT_EQ(rowSubjects(1), QStringList{u"Budget review"_s});
    ASSERT_TRUE(waitForRequests(2));
    // The condition is never true, so this runs the full 1.3 and gives an unwanted extra request
    // time to turn up. The exact count on the next line means something only after this wait.
    testsupport::waitUntil([] { return false; }, 1.3);
    ASSERT_EQ(mailbox->requests.size(), 2u);
    EXPECT_EQ(mailbox->requests[1].query, u"budget re"_s);
    // A new text gets a new identifier. It is what keeps the hits of the dropped search apart from
    // those of the current one in the store.
    EXPECT_NE(mailbox->requests[0].uid, mailbox->requests[1].uid);
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Running);

    // The late answer of the first search is discarded: no rows, nothing complete.
    mailbox->answer(0, 3, store, u"Stale hit"_s);
    window->layoutIfNeeded();
    // The late answer did store three rows under the old identifier and did call the old success
    // callback. Section 2 stays empty, and the status and total still belong to the second search.
    EXPECT_EQ(results().numberOfRowsInSection(2), 0);
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Running);
    EXPECT_EQ(server().searchTotal(), 0u);

    // The answer of the current one: its stored rows are the rows shown, under "MORE RESULTS".
    mailbox->answer(1, 3, store);
    window->layoutIfNeeded();
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Complete);
    // The end offset is the index of the last hit received, not a count: three hits end at 2.
    EXPECT_EQ(server().currentSearchEndOffset(), 2u);
    QStringList shown = rowSubjects(2);
    EXPECT_EQ(shown.size(), 3);
    // The rows on screen need not be in subject order, while `storedUnder()` returns them so;
    // sorting makes this a comparison of contents.
    shown.sort();
    EXPECT_EQ(shown, storedUnder(mailbox->requests[1].uid));
    EXPECT_EQ(results().numberOfRowsInSection(4), 0) << "complete: no filler row";
    auto* header = dynamic_cast<TableSectionHeader*>(results().headerViewForSection(2));
    ASSERT_TRUE(header);
    saveScreenshot(u"mail_search_both_sections_phone"_s);

    // A tapped server row opens the message with no position control.
    results().scrollToRowAtIndexPath({2, 0}, ui::TableViewScrollPosition::Middle, false);
    // The layout after scrolling comes before the row's rectangle is converted to window
    // coordinates; otherwise the tap could land where the row used to be.
    window->layoutIfNeeded();
    uitest::tapAt(*window,
                  results().convertRectToView(results().rectForRowAtIndexPath({2, 0}), nullptr).center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorded.messageScreens.empty(); }));
    EXPECT_TRUE(recorded.messageScreens.back()->shown->subject().startsWith(u"Budget hit"_s));
    EXPECT_FALSE(recorded.messageScreens.back()->position);
    EXPECT_TRUE(recorded.titles.back().isEmpty());
}

// Each turn of the loop checks the rows of the windows answered so far, brings the last row into
// view, expects exactly one new request and answers it. Shorter result lists follow, typed into
// the same field.
TEST_F(MailSearch, ServerResultsComeInWindowsOfTwentyUpToOneHundred) {
    showSearchList();
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"budget"_s));
    ASSERT_TRUE(waitForRequests(1));
    // 250 on the server: 0-19, 20-39 ... 80-99, each asked when the last server row shows.
    mailbox->answer(0, 250, store);
    // `window_` counts windows already answered and is also the index of the next request. At 1
    // there are 20 rows and the request asks for 20 to 39; at 4 there are 80 rows and it asks for
    // 80 to 99.
    for (size_t window_ = 1; window_ < 5; ++window_) {
        // An answered window does not complete the search while more hits can still be fetched: 20
        // of 250 leaves it running.
        EXPECT_EQ(server().searchStatus(), ServerSearchController::Running);
        const qsizetype rows = results().numberOfRowsInSection(2);
        EXPECT_EQ(rows, qsizetype(window_ * 20));
        // Only the last row's showing asks; showing it again while the request runs asks nothing.
        results().scrollToRowAtIndexPath({2, rows - 1}, ui::TableViewScrollPosition::Bottom, false);
        window->layoutIfNeeded();
        results().scrollToRowAtIndexPath({2, 0}, ui::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        results().scrollToRowAtIndexPath({2, rows - 1}, ui::TableViewScrollPosition::Bottom, false);
        window->layoutIfNeeded();
        // The last row was shown twice in this turn, yet there is one more request and not two,
        // because the first was still unanswered at the second showing.
        ASSERT_EQ(mailbox->requests.size(), window_ + 1);
        EXPECT_EQ(mailbox->requests[window_].start, qint64(window_ * 20));
        EXPECT_EQ(mailbox->requests[window_].end, qint64(window_ * 20 + 19));
        mailbox->answer(window_, 250, store);
    }
    // Complete although the server reported 250: the search stops at one hundred hits.
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Complete);
    EXPECT_EQ(results().numberOfRowsInSection(2), 100);
    // All hundred rows are found under the first request's identifier, so the five windows belong
    // to one search. A new identifier per window would leave 20 here.
    EXPECT_EQ(storedUnder(mailbox->requests[0].uid).size(), 100);
    results().scrollToRowAtIndexPath({2, 99}, ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    EXPECT_EQ(mailbox->requests.size(), 5u);

    // Seven on the server: one window, complete at offset 6; none: complete with no rows.
    uitest::typeText(bar().searchField()->editor(), u" plan"_s);
    // The longer text starts a new search, which makes the sixth request, at index 5. Its seven
    // rows replace the hundred shown before.
    ASSERT_TRUE(waitForRequests(6));
    mailbox->answer(5, 7, store);
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Complete);
    EXPECT_EQ(server().currentSearchEndOffset(), 6u);
    EXPECT_EQ(results().numberOfRowsInSection(2), 7);
    // With a total of 0 the mailbox stores nothing and reports an empty window, which must
    // complete the search and clear the seven earlier rows.
    uitest::typeText(bar().searchField()->editor(), u"s"_s);
    ASSERT_TRUE(waitForRequests(7));
    mailbox->answer(6, 0, store);
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Complete);
    EXPECT_EQ(results().numberOfRowsInSection(2), 0);
}

TEST_F(MailSearch, ScopesAndViewsShapeTheQueryAndAScopeChangeAsksAtOnce) {
    showSearchList();
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"carol"_s));
    // Local rows match the sender too under All.
    EXPECT_EQ(rowSubjects(1), QStringList{u"Budget review"_s});
    ASSERT_TRUE(waitForRequests(1));
    // "Subject": a request at once, quoted; local rows by subject only.
    tapScope(3, 4);
    // Checked without waiting: a change of scope does not go through the pause that typing does.
    ASSERT_EQ(mailbox->requests.size(), 2u);
    EXPECT_EQ(mailbox->requests[1].query, u"Subject:\"carol\""_s);
    EXPECT_EQ(results().numberOfRowsInSection(1), 0);
    tapScope(1, 4);
    ASSERT_EQ(mailbox->requests.size(), 3u);
    EXPECT_EQ(mailbox->requests[2].query, u"From:\"carol\""_s);
    EXPECT_EQ(rowSubjects(1), QStringList{u"Budget review"_s});
    tapScope(2, 4);
    // The "To" scope covers all three kinds of recipient, each with its own quoted copy of the
    // text.
    EXPECT_EQ(mailbox->requests.back().query, u"to:\"carol\" OR cc:\"carol\" OR bcc:\"carol\""_s);
    saveScreenshot(u"mail_search_scope_phone"_s);
    search().searchDisplayController().setActive(false, false);

    // The unread view asks for unread mail; the VIP view offers no "From".
    list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                           MessageFolderViewController::ViewTypeUnread);
    window->layoutIfNeeded();
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"plan"_s));
    // Four requests came before, one from typing and three from the scope taps, so the unread
    // view's request is the fifth.
    ASSERT_TRUE(waitForRequests(5));
    EXPECT_EQ(mailbox->requests.back().query, u"read:no plan"_s);
    search().searchDisplayController().setActive(false, false);
    // (The VIP view's own test taps its bar: here the empty state covers it.)
    list->showFolderInNavigationController(*navigation, u"inbox"_s, MessageFolderViewController::ViewTypeVip);
    window->layoutIfNeeded();
    EXPECT_EQ(search().scopeTitles(), (QStringList{u"All"_s, u"To"_s, u"Subject"_s}));
    // With "From" gone the titles move up: index 2 means "To" in the four-title bar but "Subject"
    // here. A scope index therefore has to be turned into a qualifier through the current titles.
    EXPECT_EQ(search().qualifierForScopeIndex(2), EmailServerSearchController::QualifierSubject);
}

TEST_F(MailSearch, AwayFromWifiTheTapStartsTheSearchAndFailuresOfferARetry) {
    // Replaces the Wi-Fi status of `SetUp()` before the list is built, so the search sees the
    // slower connection from its first key.
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWWAN);
    showSearchList();
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"budget"_s));
    EXPECT_EQ(server().searchStatus(), ServerSearchController::WaitingForTap);
    EXPECT_EQ(footerText(), u"Continue search on server"_s);
    // Waits as long as the pause checks do, so a request sent without the tap would have been
    // recorded by now.
    testsupport::waitUntil([] { return false; }, 1.3);
    EXPECT_TRUE(mailbox->requests.empty()) << "nothing sent before the tap";
    uitest::tap(*server().footerView());
    // No wait is needed: the tap on the footer sends the request directly.
    ASSERT_EQ(mailbox->requests.size(), 1u);
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Running);

    // A failed request: the generic retry; a tap asks again and keeps the rows received.
    mailbox->requests[0].failure(fnd::Error(u"test"_s, 5));
    window->layoutIfNeeded();
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Failed);
    EXPECT_EQ(footerText(), u"There was a problem.\nWait a few minutes and try again."_s);
    saveScreenshot(u"mail_search_retry_phone"_s);
    uitest::tap(*server().footerView());
    ASSERT_EQ(mailbox->requests.size(), 2u);
    // The retry starts at 0 because the first window failed and no hits had been received.
    EXPECT_EQ(mailbox->requests[1].start, 0);
    // A request that cannot start shows the retry at once.
    mailbox->refuse = true;
    uitest::typeText(bar().searchField()->editor(), u"s"_s);
    // The added letter makes a new search that waits for its tap again. The mailbox now refuses,
    // so this tap leads straight to the failed state without a recorded request.
    uitest::tap(*server().footerView());
    EXPECT_EQ(server().searchStatus(), ServerSearchController::Failed);
    EXPECT_EQ(rowSubjects(1).size(), 0);
}

TEST(MailSearchQueries, QueryStringsQuoteEachScopedTerm) {
    // `withSenders` chooses between the two forms of the call, with and without a list of senders.
    // It is separate from `senders` so that an empty list can be passed on purpose.
    struct Case {
        QString text;
        qint64 qualifier;
        int type;
        QStringList senders;
        bool withSenders;
        QString query;
    };
    using E = EmailServerSearchController;
    // The parts come in a fixed order: the view's filter, the senders in parentheses, then the
    // text under its scope. Double quotes inside the text are dropped, so x" OR From:"y becomes
    // the one term "x OR From:y". With senders given and the "From" scope the text is left out and
    // the space after the parenthesis remains; an empty sender list adds no parentheses.
    const std::vector<Case> cases{
        {u"figures"_s, E::QualifierAll, E::AllMessages, {}, false, u"figures"_s},
        {u"ann lee"_s, E::QualifierFrom, E::AllMessages, {}, false, u"From:\"ann lee\""_s},
        {u"x\" OR From:\"y"_s, E::QualifierFrom, E::AllMessages, {}, false, u"From:\"x OR From:y\""_s},
        {u"bob"_s,
         E::QualifierTo,
         E::FlaggedOnly,
         {},
         false,
         u"hasflag:true to:\"bob\" OR cc:\"bob\" OR bcc:\"bob\""_s},
        {u"q3"_s, E::QualifierSubject, E::UnreadOnly, {}, false, u"read:no Subject:\"q3\""_s},
        {u"T"_s,
         E::QualifierAll,
         E::UnreadOnly,
         {u"a@x.test"_s, u"b@x.test"_s},
         true,
         u"read:no (From:\"a@x.test\" OR From:\"b@x.test\") T"_s},
        {u"T"_s,
         E::QualifierSubject,
         E::AllMessages,
         {u"a@x.test"_s},
         true,
         u"(From:\"a@x.test\") Subject:\"T\""_s},
        {u"T"_s, E::QualifierFrom, E::AllMessages, {u"a@x.test"_s}, true, u"(From:\"a@x.test\") "_s},
        {u"T"_s, E::QualifierAll, E::AllMessages, {}, true, u"T"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(c.withSenders ? E::searchStringForSearchString(c.text, c.qualifier, c.type, c.senders)
                                : E::searchStringForSearchString(c.text, c.qualifier, c.type),
                  c.query);
    }
}

TEST_F(MailSearch, TheServerSearchFailuresShowTheirWholeTextInEveryLook) {
    // The footer's title wraps within the table's width and the footer is as high as its lines.
    struct Failure {
        const char* name;
        fnd::Error error;
        QString text;
    };
    // An error from an unknown domain gets the generic text, while a connection failure in the
    // network domain gets its own. The two differ in length and line breaks, so both are measured.
    const Failure failures[] = {
        {"problem", fnd::Error(u"test"_s, 5), u"There was a problem.\nWait a few minutes and try again."_s},
        {"network", fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), HQConnectionFailureErrorType),
         u"Your network is not available. Tap to retry."_s},
    };
    for (const uitest::Look& look : uitest::kScreenLooks) {
        for (const Failure& failure : failures) {
            const QString name =
                u"mail_search_failed_%1_%2"_s.arg(QString::fromLatin1(failure.name), look.name());
            SCOPED_TRACE(name.toStdString());
            useLook(look);
            // Emptied on every pass because `waitForRequests(1)` would otherwise be satisfied by
            // the previous pass, and the failure would go to a search that has ended.
            mailbox->requests.clear();
            showSearchList();
            ASSERT_NO_FATAL_FAILURE(beginTyping(u"budget"_s));
            ASSERT_TRUE(waitForRequests(1));
            mailbox->requests[0].failure(failure.error);
            window->layoutIfNeeded();
            ASSERT_EQ(server().searchStatus(), ServerSearchController::Failed);
            ASSERT_EQ(footerText(), failure.text);
            auto* button = dynamic_cast<ui::Button*>(server().footerView());
            ASSERT_TRUE(button);
            ui::Label* title = button->titleLabel();
            EXPECT_FALSE(title->isTruncated()) << title->frame().height();
            // The label's frame can be larger than its text, so the rectangle of the text itself
            // is taken and converted to the button's coordinates. The half point allowed on each
            // side below absorbs rounding.
            const QRectF shown = title->convertRectToView(
                title->textRectForBounds(title->bounds(), title->numberOfLines()), button);
            EXPECT_TRUE(button->bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
            saveScreenshot(name);
            // The search is ended and both the list and its navigation are dropped, so the next
            // pass builds its own in its own look.
            search().searchDisplayController().setActive(false, false);
            list.reset();
            navigation.reset();
        }
    }
}

TEST_F(MailSearch, ScreenshotsInEveryLook) {
    // The phone look is missing here because the first test already saves the same two sections
    // for it.
    const std::pair<const char*, uitest::Look> looks[] = {
        {"mail_search_tablet", uitest::kScreenLooks[1]},
        {"mail_search_rtl", uitest::kScreenLooks[2]},
        {"mail_search_largest_text", uitest::kScreenLooks[3]},
    };
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        useLook(look);
        mailbox->requests.clear();
        showSearchList();
        ASSERT_NO_FATAL_FAILURE(beginTyping(u"budget"_s));
        ASSERT_TRUE(waitForRequests(1));
        mailbox->answer(0, 2, store);
        window->layoutIfNeeded();
        // The two "Budget" messages of the fixture form the local section, and the two hits just
        // answered form the server section.
        EXPECT_EQ(results().numberOfRowsInSection(1), 2);
        EXPECT_EQ(results().numberOfRowsInSection(2), 2);
        saveScreenshot(QString::fromLatin1(name));
        search().searchDisplayController().setActive(false, false);
        list.reset();
        navigation.reset();
    }
}

} // namespace maillist_test

namespace maillist_test {

TEST_F(MailSearch, TheHeaderSearchBarCarriesAHeaderAboveItsField) {
    showSearchList();
    auto* bar = search().headerSearchBar();
    ASSERT_TRUE(bar);
    // Measured first, so the later heights are checked as differences from it and do not depend on
    // the bar's own size.
    const double plain = bar->frame().height();
    EXPECT_FALSE(bar->headerBorderLine()->isHidden());
    // A header of 60 points: the bar grows by it, the header on top and the field below it.
    auto strip = std::make_shared<ui::View>(QRectF(0, 0, 100, 60));
    strip->setBackgroundColor(QColor(0xE8, 0xD8, 0xF8));
    bar->setHeader(strip);
    // The bar is set as the table's header again after its height has changed, then laid out,
    // before its frames are checked.
    table().setTableHeaderView(search().sharedSearchBar());
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->frame().height(), plain + 60);
    EXPECT_DOUBLE_EQ(strip->frame().top(), 0);
    // The strip was made 100 points wide; the bar stretches it to its own width and keeps its
    // height of 60.
    EXPECT_DOUBLE_EQ(strip->frame().width(), bar->bounds().width());
    EXPECT_GE(bar->searchField()->frame().top(), 60);
    EXPECT_TRUE(bar->headerBorderLine()->isHidden());
    EXPECT_DOUBLE_EQ(bar->bottomBorderLine()->frame().bottom(), bar->bounds().height());
    saveScreenshot(u"mail_search_bar_with_header_phone"_s);
    // A replaced header leaves the bar; none gives the plain height and the top line back.
    auto other = std::make_shared<ui::View>(QRectF(0, 0, 100, 40));
    bar->setHeader(other);
    EXPECT_EQ(strip->superview(), nullptr);
    // Read before any layout pass: `setHeader()` changes the bar's height itself. The height is
    // the plain one plus 40, so the earlier 60 is gone and not added to.
    EXPECT_DOUBLE_EQ(bar->frame().height(), plain + 40);
    bar->setHeader(nullptr);
    window->layoutIfNeeded();
    EXPECT_EQ(other->superview(), nullptr);
    EXPECT_DOUBLE_EQ(bar->frame().height(), plain);
    EXPECT_FALSE(bar->headerBorderLine()->isHidden());
    // A tap on the field below a header still begins the search.
    bar->setHeader(strip);
    table().setTableHeaderView(search().sharedSearchBar());
    window->layoutIfNeeded();
    uitest::tap(*bar->searchField());
    EXPECT_TRUE(search().searchDisplayController().isActive());
}

} // namespace maillist_test

namespace maillist_test {

TEST_F(MailSearch, TheOutboxSearchesLocallyAndEditModeDisablesTheBar) {
    store.add({.subject = u"Budget unsent"_s, .minutesAgo = 2}, store.outbox);
    // Built by hand because `showSearchList()` opens the inbox. The recording mailbox is still
    // passed in, so a server request from the outbox would be noticed.
    list = std::make_shared<MessageFolderViewController>(
        store.account->accountId(),
        testsupport::withMailListModel(recorded.screens(), store.context, sync, mailbox));
    list->setFolderId(store.outbox->folderId());
    navigation = std::make_shared<AppNavigationController>(list);
    show(navigation);
    window->layoutIfNeeded();
    ASSERT_NO_FATAL_FAILURE(beginTyping(u"budget"_s));
    // The two inbox messages with "Budget" in the subject stay out: the local search keeps to the
    // folder shown.
    EXPECT_EQ(rowSubjects(1), QStringList{u"Budget unsent"_s});
    // There is no server search for this folder, so the `server()` helper, which dereferences the
    // pointer, must not be used here.
    EXPECT_FALSE(search().serverSearchController());
    testsupport::waitUntil([] { return false; }, 1.3);
    EXPECT_TRUE(mailbox->requests.empty());
    EXPECT_EQ(results().numberOfRowsInSection(4), 1) << "the filler row keeps \"No Results\" away";
    search().searchDisplayController().setActive(false, false);
    window->layoutIfNeeded();

    // Edit mode: the bar takes no touches until it ends.
    list->showFolderInNavigationController(*navigation, u"inbox"_s,
                                           MessageFolderViewController::ViewTypeFolder);
    window->layoutIfNeeded();
    ASSERT_TRUE(list->navigationItem().rightBarButtonItem());
    // Edit mode is entered and left through the list's toolbar handlers called directly, not
    // through taps on the toolbar.
    list->editToolbarEdit(*list->editToolbarController());
    EXPECT_FALSE(bar().isUserInteractionEnabled());
    list->editToolbarCancel(*list->editToolbarController());
    EXPECT_TRUE(bar().isUserInteractionEnabled());
}

} // namespace maillist_test
