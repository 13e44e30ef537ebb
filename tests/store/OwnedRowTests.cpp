// Rows owned by one parent: categories and the listener-service item.
#include "StoreTestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingException.h"
#include "mail/MessageItem.h"
#include "store/ListenerServiceItem.h"
#include "store/ManagedObjectCategory.h"

namespace owned_row_tests {

using namespace localstoretest;

// Three kinds of owner (a meeting exception, a message and a calendar item) hold categories, and
// the rows are counted after each save. Starting from four, removing one category leaves three and
// deleting the calendar item leaves two.
TEST_F(LocalStoreTest, CategoriesLiveAsLongAsAnOwnerHoldsThem) {
    const auto main = mainContext();
    // Nobody takes this category, so it is missing from the rows after the save even though it was
    // inserted into the context like the others.
    ManagedObjectCategory::createWithName(QStringLiteral("loose"), main);
    auto exception = _MeetingException::insertInManagedObjectContext(main);
    exception->addCategoriesObject(
        ManagedObjectCategory::createWithName(QStringLiteral("Exception only"), main));
    auto message = _MessageItem::insertInManagedObjectContext(main);
    // The pointer is kept so that exactly this "Red" can be removed later while the second one
    // stays.
    const auto held = ManagedObjectCategory::createWithName(QStringLiteral("Red"), main);
    message->addCategoriesObject(held);
    message->addCategoriesObject(
        ManagedObjectCategory::createWithName(QStringLiteral("Red"), main)); // not shared
    auto calendar = _CalendarItem::insertInManagedObjectContext(main);
    calendar->addCategoriesObject(ManagedObjectCategory::createWithName(QStringLiteral("Blue"), main));
    ASSERT_TRUE(main->save());
    // Two rows named Red are expected: a category belongs to one item, so an equal name does not
    // lead to a shared row, and removing one cannot affect another item's category.
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM ManagedObjectCategory ORDER BY name")),
              (std::vector<QStringList>{{QStringLiteral("Blue")},
                                        {QStringLiteral("Exception only")},
                                        {QStringLiteral("Red")},
                                        {QStringLiteral("Red")}}));

    // Removing a category from its item is enough to remove the row.
    message->removeCategoriesObject(held);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ManagedObjectCategory WHERE name = 'Red'")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));
    // An owner's deletion takes its categories along.
    main->deleteObject(calendar);
    ASSERT_TRUE(main->save());
    // Blue has gone with the calendar item. What is left is "Exception only" and the second "Red".
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ManagedObjectCategory")),
              (std::vector<QStringList>{{QStringLiteral("2")}}));
}

TEST_F(LocalStoreTest, TheListenerItemIsFoundThroughItsAccount) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    ASSERT_TRUE(main->save());
    const QString id = account->accountId();

    // A plain lookup gives null while there is no item, and creates nothing.
    EXPECT_FALSE(ListenerServiceItem::findWithAccountId(id, main));
    // Without a stored account there is nothing to attach an item to, so even the creating call
    // returns null. The check for changes below makes sure that no ownerless item stays behind in
    // the context.
    EXPECT_FALSE(ListenerServiceItem::findOrCreateWithWithAccountId(QStringLiteral("no-such-account"), main));
    EXPECT_FALSE(main->hasChanges());

    const auto item = ListenerServiceItem::findOrCreateWithWithAccountId(id, main);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->exchangeAccount(), account);
    // The item is still unsaved at this point and is found all the same, so repeated calls before
    // a save do not pile up items.
    EXPECT_EQ(ListenerServiceItem::findOrCreateWithWithAccountId(id, main), item);
    item->setListenerServiceToken(QStringLiteral("token"));
    item->setListenerServiceTokenExpiry(fnd::Date::fromTimeIntervalSince1970(1'800'000'000));
    // The save has to come before the second context is used, because that context sees what is
    // stored and not the pending changes of this one.
    ASSERT_TRUE(main->save());

    // Another thread's context finds it by the account id.
    const auto worker = ManagedObjectContextUtils::createContext();
    // Reading the token through another context shows that it went through the store, and that the
    // account id alone is enough to find the item.
    const auto found = ListenerServiceItem::findWithAccountId(id, worker);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->listenerServiceToken(), QStringLiteral("token"));
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ListenerServiceItem")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));
}

} // namespace owned_row_tests
