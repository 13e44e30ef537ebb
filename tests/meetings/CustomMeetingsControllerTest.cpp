// The controller of user-defined conferences over a real store, its details screen played by a
// recording fake: listing before the call returns, Add New, edit and delete saved and seen from
// another context.
#include "meetings/CustomMeetingsController.h"

#include "../calendar/CalendarTestSupport.h"
#include "StoreWriteLock.h"
#include "TestSupport.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <gtest/gtest.h>

namespace custom_meetings_controller_test {

using namespace Qt::StringLiterals;

namespace {
// Stands in for the details screen. Presenting it only records what was asked for and keeps the
// two callbacks; a test then calls save or remove to act as the user. Each new presentation
// replaces the callbacks of the one before.
struct Screens : CustomMeetingScreens {
    void presentDetails(const CustomMeetingDetails& details, bool allowDeletion,
                        std::function<void(const CustomMeetingDetails&)> onSave,
                        std::function<void()> onDelete) override {
        shown = details;
        deletable = allowDeletion;
        save = std::move(onSave);
        remove = std::move(onDelete);
    }
    CustomMeetingDetails shown;
    bool deletable = false;
    std::function<void(const CustomMeetingDetails&)> save;
    std::function<void()> remove;
};

// Records what the controller reports. The results of create, edit and delete go into one list, so
// a test checks their order as well as their outcome.
struct Chooser : ExternalMeetingControllerDelegate {
    void listMeetingDone(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& list, int type,
                         const std::optional<fnd::Error>& error) override {
        ++lists;
        // A missing list and an empty one look the same in entries; lastError is what tells a
        // failure from an account without conferences.
        entries = list.value_or(std::vector<std::shared_ptr<ExternalMeeting>>{});
        lastType = type;
        lastError = error;
    }
    void createMeetingDoneWithResult(bool result) override {
        results << u"create:"_s + (result ? u"yes"_s : u"no"_s);
    }
    void editMeetingDoneWithError(bool result) override {
        results << u"edit:"_s + (result ? u"yes"_s : u"no"_s);
    }
    void deleteMeetingDoneWithResult(bool result) override {
        results << u"delete:"_s + (result ? u"yes"_s : u"no"_s);
    }
    void retryMeetingList() override {}
    void externalMeetingAuthenticationCancelled() override {}
    int lists = 0, lastType = 0;
    std::vector<std::shared_ptr<ExternalMeeting>> entries;
    std::optional<fnd::Error> lastError;
    QStringList results;
};

class CustomMeetingsControllerTest : public calendartest::CalendarStoreTest {
protected:
    // A fatal failure inside setUpStore() would only leave that function. The macro passes it on
    // to SetUp, so the test body does not run on a half-built store.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(setUpStore()); }

    // The account's conferences as a fresh context reads them from the store.
    QStringList stored() const {
        // A new context holds no unsaved objects of the controller's context, so only changes that
        // were really saved show up.
        auto context = ManagedObjectContextUtils::createContext();
        auto account = TKExchangeAccount::findWithAccountId(account_->accountId(), context);
        QStringList list;
        for (const auto& meeting : account->customMeetings())
            list << meeting->title() + u"|"_s + meeting->details();
        // Sorted so that the comparisons do not depend on the order in which the account hands out
        // its meetings.
        list.sort();
        return list;
    }
};
} // namespace

TEST_F(CustomMeetingsControllerTest, ListAddEditAndDelete) {
    auto screens = std::make_shared<Screens>();
    auto chooser = std::make_shared<Chooser>();
    auto controller = CustomMeetingsController::create(account_->accountId(), chooser, screens);

    controller->listMeetings();
    ASSERT_EQ(chooser->lists, 1) << "before the call returns";
    EXPECT_TRUE(chooser->entries.empty());
    EXPECT_EQ(chooser->lastType, kConferenceTypeCustom);
    EXPECT_FALSE(chooser->lastError);

    for (int i = 0; i < 2; ++i) {
        // Creating brings up the details screen with the subject filled in and no deletion on
        // offer. The result comes once the save callback has run, one for each round of this loop.
        controller->createMeeting(u"Bridge"_s, std::nullopt, std::nullopt, false, false);
        EXPECT_EQ(screens->shown.subject, u"Bridge"_s);
        EXPECT_FALSE(screens->deletable);
        screens->save({u"Bridge"_s, u"Dial +44 20 7946 0000, code 4242#"_s});
    }
    EXPECT_EQ(chooser->results, (QStringList{u"create:yes"_s, u"create:yes"_s}));
    EXPECT_EQ(stored(), (QStringList{u"Bridge|Dial +44 20 7946 0000, code 4242#"_s,
                                     u"Bridge|Dial +44 20 7946 0000, code 4242#"_s}))
        << "two with the same texts are both kept";

    controller->listMeetings();
    ASSERT_EQ(chooser->entries.size(), 2U);
    // Both entries have the same texts, so it does not matter which of the two comes first. The
    // copy of the pointer keeps the entry usable after the chooser's list is replaced.
    const auto entry = chooser->entries.front();
    EXPECT_EQ(entry->idKey(), u"Bridge"_s);
    EXPECT_TRUE(entry->matchKey(u"Bridge"_s));
    // A null key matches nothing, even though the entry's key is simply its title.
    EXPECT_FALSE(entry->matchKey(QString()));
    EXPECT_EQ(entry->invite(), u"Dial +44 20 7946 0000, code 4242#"_s);

    controller->editMeeting(entry);
    EXPECT_TRUE(screens->deletable);
    EXPECT_EQ(screens->shown.details, u"Dial +44 20 7946 0000, code 4242#"_s);
    screens->save({u"Board bridge"_s, u"Room 4"_s});
    // The edit changes one of the twins and leaves the other alone. In the sorted list "Board
    // bridge" comes before "Bridge", as 'o' sorts before 'r'.
    EXPECT_EQ(stored(),
              (QStringList{u"Board bridge|Room 4"_s, u"Bridge|Dial +44 20 7946 0000, code 4242#"_s}));

    // The entry was listed as "Bridge" and its meeting has been renamed since. Deleting through it
    // must still reach the renamed meeting, so the link between them cannot be the title.
    controller->editMeeting(entry);
    screens->remove();
    EXPECT_EQ(stored(), QStringList{u"Bridge|Dial +44 20 7946 0000, code 4242#"_s});
    // The first two results belong to the creations checked above; mid(2) leaves the edit and the
    // delete.
    EXPECT_EQ(chooser->results.mid(2), (QStringList{u"edit:yes"_s, u"delete:yes"_s}));
}

TEST_F(CustomMeetingsControllerTest, AFailedSaveIsRolledBackAndTheNextSaveStoresOnlyItsOwnChange) {
    // A save waits half a second for a write lock held elsewhere, then fails.
    auto coordinator = store::PersistentStoreCoordinator::create(stack_->managedObjectModel());
    auto options = PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions();
    // Half a second keeps the blocked save below short, while the lock is held by the same test
    // that waits for it.
    options.busyTimeoutMilliseconds = 500;
    ASSERT_TRUE(coordinator->addPersistentStore(stack_->storePath(), options));
    // Swapped in before the controller is created, so that the saves below go through the
    // coordinator with the short wait.
    stack_->setPersistentStoreCoordinator(coordinator);
    auto screens = std::make_shared<Screens>();
    auto chooser = std::make_shared<Chooser>();
    auto controller = CustomMeetingsController::create(account_->accountId(), chooser, screens);
    controller->createMeeting(u"Kept"_s, std::nullopt, std::nullopt, false, false);
    screens->save({u"Kept"_s, u"Room 1"_s});
    ASSERT_EQ(stored(), QStringList{u"Kept|Room 1"_s});
    controller->listMeetings();
    ASSERT_EQ(chooser->entries.size(), 1U);
    // Listed before the lock is taken, so the only step that meets the lock with something to
    // write is the save.
    const auto kept = chooser->entries.front();

    // Another writer holds the store: the change is said to have failed and is rolled back out of
    // the controller's context.
    {
        // The lock lasts until the closing brace. The save has to run inside this block to fail,
        // and the checks follow after it, when the store is free again.
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        controller->editMeeting(kept);
        screens->save({u"Renamed"_s, u"Room 3"_s});
    }
    // mid(1) skips the "create:yes" of the meeting stored at the start.
    EXPECT_EQ(chooser->results.mid(1), QStringList{u"edit:no"_s});
    // This reads through a fresh context and so proves only that the store is unchanged. Whether
    // the controller's own context still carries the rename is seen from the list it gives next.
    EXPECT_EQ(stored(), QStringList{u"Kept|Room 1"_s});
    // The controller's own list shows the store as it is: the failed changes were rolled back.
    controller->listMeetings();
    ASSERT_EQ(chooser->entries.size(), 1U);
    EXPECT_EQ(chooser->entries.front()->labelText(), u"Kept"_s);
    EXPECT_EQ(chooser->entries.front()->invite(), u"Room 1"_s);

    // Once the store is free, the next save writes its own change and none of the failed ones.
    controller->createMeeting(u"Later"_s, std::nullopt, std::nullopt, false, false);
    // If the failed edit were still pending in the context, this save would write it too, and the
    // store would then hold "Renamed|Room 3" in place of "Kept|Room 1".
    screens->save({u"Later"_s, u"Room 4"_s});
    EXPECT_EQ(chooser->results.last(), u"create:yes"_s);
    EXPECT_EQ(stored(), (QStringList{u"Kept|Room 1"_s, u"Later|Room 4"_s}));
}

} // namespace custom_meetings_controller_test
