// The contact list's company-directory search on the shared server search, over a recording
// directory and a real store: the pause before the first request, windows of 100 entries up to the
// total the directory reports, nothing asked once complete, the answer of a search that has ended
// dropped, and a failure told to the display without a new request.
#include "TestSupport.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactSearchDisplayController.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace contact_directory_search_test {

using namespace Qt::StringLiterals;

// Every request kept with its callbacks, answered by the test.
class RecordingDirectory : public ContactDirectory {
public:
    struct Request {
        QString accountId, text, searchUID;
        qint64 start = 0, end = 0;
        Stored stored;
        Failed failed;
    };
    std::vector<Request> requests;

    std::shared_ptr<AsyncOperationHandle> lookUp(const QString&, const QString&, qint64, qint64, bool, Found,
                                                 Failed, fnd::Error*) override {
        return nullptr;
    }
    std::shared_ptr<AsyncOperationHandle> searchAndStore(const QString& accountId, const QString& text,
                                                         const QString& searchUID, qint64 start, qint64 end,
                                                         bool, Stored stored, Failed failed,
                                                         fnd::Error*) override {
        requests.push_back({accountId, text, searchUID, start, end, std::move(stored), std::move(failed)});
        return std::make_shared<AsyncOperationHandle>(nullptr, u"directory search"_s);
    }
};

class ContactDirectorySearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"me"_s, QString(), QString(), false, context_);
        ASSERT_TRUE(context_->save());
        search_ = std::make_unique<ContactServerSearchController>(account_->accountId(), directory_, nullptr,
                                                                  2, context_);
        search_->onChange = [this] { ++changes_; };
    }
    void TearDown() override {
        search_.reset();
        account_.reset();
        context_.reset();
        stack_.reset();
    }
    // Waits for the request of that number (counting from 1).
    bool waitForRequests(size_t count) {
        return testsupport::waitUntil([&] { return directory_->requests.size() >= count; });
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<RecordingDirectory> directory_ = std::make_shared<RecordingDirectory>();
    std::unique_ptr<ContactServerSearchController> search_;
    int changes_ = 0;
};

TEST_F(ContactDirectorySearch, WindowsOfAHundredUpToTheTotalThenNothingMore) {
    search_->setSearchString(u"  pia "_s);
    // Nothing before the pause, whatever the network.
    EXPECT_TRUE(directory_->requests.empty());
    ASSERT_TRUE(waitForRequests(1));
    const auto first = directory_->requests[0];
    EXPECT_EQ(first.accountId, account_->accountId());
    EXPECT_EQ(first.text, u"pia"_s);
    EXPECT_EQ(first.searchUID, search_->searchUid());
    EXPECT_FALSE(first.searchUID.isEmpty());
    EXPECT_EQ(search_->searchStatus(), ContactServerSearchController::Running);

    // (answered count, the request the next window asks for: start, end; -1 for none)
    struct Step {
        qint64 count, nextStart, nextEnd;
    };
    const Step steps[] = {{100, 100, 199}, {100, 200, 249}, {50, -1, -1}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const int changesBefore = changes_;
        const auto answer = directory_->requests.back();
        answer.stored(answer.searchUID, steps[i].count, 250);
        EXPECT_GT(changes_, changesBefore);
        const size_t asked = directory_->requests.size();
        search_->fetchNextSearchWindowFromServer();
        if (steps[i].nextStart < 0) {
            EXPECT_EQ(search_->searchStatus(), ContactServerSearchController::Complete);
            EXPECT_EQ(directory_->requests.size(), asked);
            continue;
        }
        EXPECT_NE(search_->searchStatus(), ContactServerSearchController::Complete);
        ASSERT_EQ(directory_->requests.size(), asked + 1);
        EXPECT_EQ(directory_->requests.back().start, steps[i].nextStart);
        EXPECT_EQ(directory_->requests.back().end, steps[i].nextEnd);
        EXPECT_EQ(directory_->requests.back().searchUID, first.searchUID);
    }
}

TEST_F(ContactDirectorySearch, AnEndedSearchsAnswerIsDroppedAndAFailureIsToldWithoutANewRequest) {
    search_->setSearchString(u"pia"_s);
    ASSERT_TRUE(waitForRequests(1));
    const auto ended = directory_->requests[0];
    // A new text: a new search after its own pause, with a search id of its own.
    search_->setSearchString(u"pi"_s);
    ASSERT_TRUE(waitForRequests(2));
    const auto current = directory_->requests[1];
    EXPECT_EQ(current.text, u"pi"_s);
    EXPECT_NE(current.searchUID, ended.searchUID);
    ended.stored(ended.searchUID, 3, 3);
    EXPECT_EQ(search_->searchStatus(), ContactServerSearchController::Running);

    const int changesBefore = changes_;
    current.failed(fnd::Error(u"com.tovrin.test"_s, 7, {}));
    EXPECT_EQ(search_->searchStatus(), ContactServerSearchController::Failed);
    EXPECT_GT(changes_, changesBefore);
    EXPECT_EQ(directory_->requests.size(), 2u);
    // An empty text ends the search without asking.
    search_->setSearchString(u"  "_s);
    EXPECT_EQ(search_->searchStatus(), ContactServerSearchController::Idle);
    EXPECT_EQ(directory_->requests.size(), 2u);
}

} // namespace contact_directory_search_test
