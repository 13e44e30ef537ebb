// Conversations: grouping by key per folder, the newest message, the change counter, row values and
// the removal of empty conversations.
#include "StoreTestSupport.h"
#include "store/ManagedObjectConversation.h"

namespace conversation_tests {

using namespace localstoretest;

namespace {
// Message dates are given as seconds from this one fixed instant, so expected dates can be written
// as kBase plus an offset and do not depend on when the test runs.
const fnd::Date kBase = fnd::Date::fromTimeIntervalSince1970(1'700'000'000);
}

// Fixture with one account and two of its folders, which is what a conversation needs: a key and
// the folder it belongs to. Tests build messages with message(), put them into conversations with
// addMessagesObject and then compare the objects with the rows that a save leaves behind.
class ConversationTest : public LocalStoreTest {
protected:
    // The base class is set up first because mainContext() and makeAccount() work on the store it
    // prepares. The save at the end gives each test stored folders to start from, so rows counted
    // later come from the test's own steps.
    void SetUp() override {
        LocalStoreTest::SetUp();
        context_ = mainContext();
        account_ = makeAccount(context_);
        inbox_ = makeFolder(account_, QStringLiteral("inbox"), FolderTypeInbox);
        sent_ = makeFolder(account_, QStringLiteral("sent"), FolderTypeSentItems);
        ASSERT_TRUE(context_->save());
    }
    // Makes an unsaved message that is offset seconds younger than kBase and lies in the inbox
    // unless a folder is given. It joins no conversation here; the caller has to pass it to
    // addMessagesObject.
    std::shared_ptr<MessageItem> message(const QString& itemId, double offset,
                                         const FolderPtr& folder = nullptr) {
        auto m = _MessageItem::insertInManagedObjectContext(context_);
        m->setItemId(itemId);
        m->setSubject(QStringLiteral("Subject of ") + itemId);
        m->setDateTimeReceived(kBase.addingTimeInterval(offset));
        m->setParentFolder(folder ? folder : inbox_);
        m->setExchangeAccount(account_);
        return m;
    }
    // The account, both folders and the messages are created in this one context, so objects found
    // again can be compared with the fixture's by pointer.
    store::ManagedObjectContextPtr context_;
    TKExchangeAccountPtr account_;
    FolderPtr inbox_;
    FolderPtr sent_;
};

TEST_F(ConversationTest, AddsOfOneResponseShareAConversation) {
    // The sync code's way: load the folder's conversations for the keys, create what is missing and
    // keep it in the list for later messages of the same response.
    const QStringList keys = {QStringLiteral("k1"), QStringLiteral("k1")};
    // The key is asked for twice, as two messages of one response would do, and nothing is stored
    // for it yet. The result is copied into a list of the test's own, which the loop then extends.
    auto known = *ManagedObjectConversation::conversationsWithConversationIds(keys, inbox_);
    EXPECT_TRUE(known.empty());
    for (const auto& [id, offset] :
         std::vector<std::pair<QString, double>>{{QStringLiteral("m1"), 0}, {QStringLiteral("m2"), 60}}) {
        auto it = std::find_if(known.begin(), known.end(),
                               [](const auto& c) { return c->conversationId() == QStringLiteral("k1"); });
        ManagedObjectConversationPtr conversation = it != known.end() ? *it : nullptr;
        // For m1 the list is empty, so a conversation is created and appended. For m2 the search
        // finds that one, so nothing is created; without the append, m2 would get a second
        // conversation with the same key.
        if (!conversation) {
            conversation = ManagedObjectConversation::createWithConversationId(QStringLiteral("k1"), inbox_);
            known.push_back(conversation);
        }
        conversation->addMessagesObject(message(id, offset));
    }
    ASSERT_TRUE(context_->save());
    // Counted in SQL after the save, so a second row for the key would show up even if the objects
    // in memory looked right.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ManagedObjectConversation")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));
    const auto conversation = known.front();
    EXPECT_EQ(conversation->messageCount(), 2);
    // m2 lies 60 seconds after m1 and was added last, so it takes over as newest and its date
    // becomes the conversation's date.
    EXPECT_EQ(conversation->newestMessage()->itemId(), QStringLiteral("m2"));
    EXPECT_EQ(conversation->newestMessageDate(), kBase.addingTimeInterval(60));
    // createWithConversationId was given a folder but no account, and still the conversation ends
    // up with the account that inbox_ belongs to.
    EXPECT_EQ(conversation->exchangeAccount(), account_);
    // Adding messages to a new conversation and saving it leaves the change counter at 0.
    EXPECT_EQ(conversation->changeLevelValue(), 0);
    EXPECT_EQ(
        ManagedObjectConversation::conversationsWithConversationIds({QStringLiteral("k1")}, inbox_)->size(),
        1u);
}

TEST_F(ConversationTest, TheSameKeyInTwoFoldersGivesTwoConversations) {
    const auto inInbox =
        ManagedObjectConversation::findOrCreateWithConversationId(QStringLiteral("k"), inbox_, account_);
    inInbox->addMessagesObject(message(QStringLiteral("a"), 0));
    ASSERT_TRUE(context_->save());
    // With key, folder and account unchanged, the stored conversation comes back as the very same
    // object, not as a copy of it.
    EXPECT_EQ(
        ManagedObjectConversation::findOrCreateWithConversationId(QStringLiteral("k"), inbox_, account_),
        inInbox);
    // Only the folder differs from the call above, which is enough to get a new conversation. The
    // folder is therefore part of the identity, and a lookup by key alone would mix the inbox with
    // Sent Items.
    const auto inSent =
        ManagedObjectConversation::findOrCreateWithConversationId(QStringLiteral("k"), sent_, account_);
    EXPECT_NE(inSent, inInbox);
    EXPECT_EQ(inSent->folder(), sent_);
}

// The newest message is replaced by a strictly later one only. With first at 100, neither 50 nor
// another 100 takes its place, so the order of arrival decides between equal dates.
TEST_F(ConversationTest, OlderAndEqualMessagesLeaveTheNewestAlone) {
    const auto conversation =
        ManagedObjectConversation::createWithConversationId(QStringLiteral("k"), inbox_);
    const auto first = message(QStringLiteral("first"), 100);
    conversation->addMessagesObject(first);
    conversation->addMessagesObject(message(QStringLiteral("older"), 50));
    conversation->addMessagesObject(message(QStringLiteral("same"), 100));
    // Compared by pointer, because the date alone could not tell first from the message called
    // same.
    EXPECT_EQ(conversation->newestMessage(), first);
    EXPECT_EQ(conversation->newestMessageDate(), kBase.addingTimeInterval(100));

    // Set to nil, the newest is worked out from the messages (the first of equal dates found).
    conversation->setNewestMessage(nullptr);
    // Two messages now share the latest date, 100, and either may be picked. The test therefore
    // checks the date and not which message it is.
    ASSERT_TRUE(conversation->newestMessage());
    EXPECT_EQ(conversation->newestMessage()->dateTimeReceived(), kBase.addingTimeInterval(100));
    // A set without conversations has no newest one; the result is null.
    EXPECT_FALSE(ManagedObjectConversation::findNewestConversationInSet({}));
}

TEST_F(ConversationTest, AConversationLeftEmptyIsGoneAfterTheNextSave) {
    // This conversation is saved with one message first, so the later save has a stored row to
    // remove and not merely an unsaved object to drop.
    const auto conversation =
        ManagedObjectConversation::findOrCreateWithConversationId(QStringLiteral("k"), inbox_, account_);
    const auto only = message(QStringLiteral("only"), 0);
    conversation->addMessagesObject(only);
    ASSERT_TRUE(context_->save());

    // The message moves to Sent Items: it joins a conversation with the same key there.
    only->setParentFolder(sent_);
    // Changing the message's folder does not by itself change its conversation. The one for Sent
    // Items has to be fetched or created, and the message added to it, as the next steps do.
    const auto destination =
        ManagedObjectConversation::findOrCreateWithConversationId(QStringLiteral("k"), sent_, account_);
    destination->addMessagesObject(only);
    // Nobody removed the message from the old conversation: adding it to the destination took it
    // out, since a message belongs to one conversation at a time. The emptied object remains until
    // the save below.
    EXPECT_EQ(conversation->messageCount(), 0);
    ASSERT_TRUE(context_->save());
    // The join replaces the folder's row number by its folderId. A single row, "sent", shows both
    // that the inbox conversation is gone and that the new one was stored.
    EXPECT_EQ(query(QStringLiteral(
                  "SELECT f.folderId FROM ManagedObjectConversation c JOIN Folder f ON f._pk = c.folder")),
              (std::vector<QStringList>{{QStringLiteral("sent")}}));
    EXPECT_EQ(destination->newestMessage(), only);
}

TEST_F(ConversationTest, ReplyStatesCombineInAnyOrder) {
    struct Case {
        std::vector<qint32> states;
        qint32 combined;
    };
    // Equal states stay as they are, and 0 gives way to the other state, as in 0 and 3 giving 3. 1
    // and 2 give 2, while 3 together with 1 or 2 gives 4, and 4 stays 4 next to 1. The three-state
    // case agrees with the pairs: 1 and 2 give 2, and 2 with 3 gives 4. No states at all give 0.
    const Case cases[] = {{{1, 3}, 4}, {{3, 1}, 4}, {{1, 2}, 2}, {{2, 1}, 2}, {{1, 4}, 4},    {{4, 1}, 4},
                          {{2, 3}, 4}, {{0, 0}, 0}, {{0, 3}, 3}, {{2, 2}, 2}, {{1, 2, 3}, 4}, {{}, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ManagedObjectConversation::combinedReplyState(c.states), c.combined);
        // Each case is also run backwards, on a copy because the table is const. The result must
        // not depend on the order in which a conversation's messages happen to be listed.
        auto reversed = c.states;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(ManagedObjectConversation::combinedReplyState(reversed), c.combined);
    }
}

TEST_F(ConversationTest, RowValuesAndListActions) {
    const auto conversation =
        ManagedObjectConversation::createWithConversationId(QStringLiteral("k"), inbox_);
    for (int i = 0; i < 5; ++i) {
        auto m = message(QStringLiteral("m%1").arg(i), i * 10);
        // Only m2 is left unread. One unread message among five is enough to make the whole
        // conversation unread, while unreadCount still tells how many there are.
        m->setIsReadValue(i != 2);
        conversation->addMessagesObject(m);
    }
    EXPECT_TRUE(conversation->unread());
    EXPECT_EQ(conversation->unreadCount(), 1);
    EXPECT_FALSE(conversation->flagged());
    // Subject and sent date come from the newest message, m4, whose offset is 4 * 10 = 40 seconds.
    EXPECT_EQ(conversation->subject(), QStringLiteral("Subject of m4"));
    EXPECT_EQ(conversation->sentDate(), kBase.addingTimeInterval(40));
    EXPECT_EQ(conversation->itemIds().size(), 5);

    ASSERT_TRUE(context_->save());
    conversation->markAsRead(true);
    EXPECT_FALSE(conversation->unread());
    // The counter rises once for each of the five messages, although four of them were read
    // already. Flagging all five then takes it from 5 to 10.
    EXPECT_EQ(conversation->changeLevelValue(), 5);
    conversation->markAsFlagged(true);
    EXPECT_TRUE(conversation->flagged());
    EXPECT_EQ(conversation->changeLevelValue(), 10);
    ASSERT_TRUE(context_->save());
    // The counter is a stored value, so it has to reach the row with the save and not just the
    // object.
    EXPECT_EQ(query(QStringLiteral("SELECT changeLevel FROM ManagedObjectConversation")),
              (std::vector<QStringList>{{QStringLiteral("10")}}));
}

// Editing a message's date after it was added is followed by didChangeConversation, which works
// out the newest date again (from 0 to 500 seconds) and raises the counter by one.
TEST_F(ConversationTest, ChangingAMessageRefreshesTheConversationDate) {
    const auto conversation =
        ManagedObjectConversation::createWithConversationId(QStringLiteral("k"), inbox_);
    const auto m = message(QStringLiteral("m"), 0);
    conversation->addMessagesObject(m);
    ASSERT_TRUE(context_->save());
    m->setDateTimeReceived(kBase.addingTimeInterval(500));
    conversation->didChangeConversation();
    EXPECT_EQ(conversation->newestMessageDate(), kBase.addingTimeInterval(500));
    EXPECT_EQ(conversation->changeLevelValue(), 1);
    // The context was saved before the edit, so this shows that the refresh touched the
    // conversation itself and the next save will write it.
    EXPECT_TRUE(conversation->hasChanges());
}

} // namespace conversation_tests
