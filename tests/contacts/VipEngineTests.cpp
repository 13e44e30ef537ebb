// The VIP engine on a real store: messages and conversations linked to the VIP of their sender as
// other contexts save, existing mail linked when a contact becomes a VIP, relinked when the contact's
// address changes; the unread counts read those links; senders of synced messages become suggestions.
#include "ContactsTestSupport.h"
#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ContactsServices.h"
#include "contacts/ManagedVIPContact.h"
#include "contacts/VIPContactEngine.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreStack.h"

#include <atomic>

namespace vip_engine_tests {

using namespace contactstest;
using namespace Qt::StringLiterals;

namespace {

class VipEngineTest : public ContactsTest {
protected:
    void TearDown() override {
        VIPContactEngine::resetInstance();
        ContactsTest::TearDown();
    }

    MessageItemPtr message(const QString& id, const QString& from,
                           const std::shared_ptr<ManagedObjectConversation>& conversation) {
        auto m = MessageItem::insertInManagedObjectContext(context_);
        m->setItemId(id);
        m->setParentFolder(inbox_);
        m->setExchangeAccount(account_);
        m->setIsReadValue(false);
        m->setFrom(MessageEmailAddress::createWithEmailAddress(from, QString(), context_));
        if (conversation)
            conversation->addMessagesObject(m);
        return m;
    }
    // Waits until the engine has handled every save so far; a new context that reads its results.
    store::ManagedObjectContextPtr settled() {
        VIPContactEngine::instance()->waitForBlockOnQueue([] {});
        return ManagedObjectContextUtils::createContext();
    }
};

} // namespace

TEST_F(VipEngineTest, LinksMessagesConversationsAndVips) {
    auto conversation = ManagedObjectConversation::createWithConversationId(u"conv-1"_s, inbox_);
    message(u"m1"_s, u"vera@example.test"_s, conversation);
    ASSERT_TRUE(context_->save());
    auto engine = VIPContactEngine::instance();

    // A contact becomes a VIP: its existing mail is linked.
    auto vera = contact(u"Vera"_s, u"Important"_s);
    vera->setEmail1Address(u"vera@example.test"_s);
    vera->setCategoriesWithStringArray({u"VIP"_s});
    ASSERT_TRUE(context_->save());
    const auto vipId = vera->vipContact()->objectID();
    auto reader = settled();
    auto vip = std::dynamic_pointer_cast<ManagedVIPContact>(reader->objectWithID(vipId));
    ASSERT_TRUE(vip);
    const auto account = TKExchangeAccount::findWithAccountId(account_->accountId(), reader);
    EXPECT_EQ(vip->messageItems().size(), 1u);
    EXPECT_EQ(vip->conversations().size(), 1u);
    EXPECT_EQ(ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(account), 1u);
    EXPECT_EQ(ManagedVIPContact::numberOfInboxConversationUnreadMessagesForAccount(account), 1u);

    // New mail from the VIP (any case) is linked; mail from others and from no one is not.
    auto second = message(u"m2"_s, u"VERA@example.test"_s, conversation);
    auto other = message(u"m3"_s, u"someone@example.test"_s, nullptr);
    auto nobody = message(u"m4"_s, QString(), nullptr);
    ASSERT_TRUE(context_->save());
    reader = settled();
    const auto read = [&reader](const auto& object) {
        return std::dynamic_pointer_cast<MessageItem>(reader->objectWithID(object->objectID()));
    };
    ASSERT_TRUE(read(second)->vipContact());
    EXPECT_EQ(read(second)->vipContact()->objectID(), vipId);
    EXPECT_FALSE(read(other)->vipContact());
    EXPECT_FALSE(read(nobody)->vipContact());
    const auto account2 = TKExchangeAccount::findWithAccountId(account_->accountId(), reader);
    EXPECT_EQ(ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(account2), 2u);
    EXPECT_EQ(ManagedVIPContact::numberOfInboxConversationUnreadMessagesForAccount(account2), 2u);
    const auto readConversation =
        std::dynamic_pointer_cast<ManagedObjectConversation>(reader->objectWithID(conversation->objectID()));
    EXPECT_EQ(readConversation->vipContacts().size(), 1u);

    // The contact's address changes on another context: its mail is recomputed.
    auto worker = ManagedObjectContextUtils::createContext();
    auto workerVera = std::dynamic_pointer_cast<ManagedObjectContact>(worker->objectWithID(vera->objectID()));
    ASSERT_TRUE(workerVera);
    workerVera->setEmail1Address(u"someone@example.test"_s);
    ASSERT_TRUE(worker->save());
    reader = settled();
    const auto relinked = std::dynamic_pointer_cast<ManagedVIPContact>(reader->objectWithID(vipId));
    ASSERT_TRUE(relinked);
    const auto linked = relinked->messageItems();
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked.front()->itemId(), u"m3"_s);
}

// With save merges registered (as the application runs), the main context sees the links the
// engine saved in its own context: the VIP's messages and conversations, and the counts read from them.
TEST_F(VipEngineTest, TheMainContextSeesTheEnginesLinks) {
    stack_->registerForSaveMerges();
    // The engine's saves wait for the main thread's merge: stop merging, then let the engine finish
    // while this thread serves events, before the engine is ended.
    struct Unregister {
        std::shared_ptr<StoreStack> stack;
        ~Unregister() {
            stack->unregisterForSaveMerges();
            auto idle = std::make_shared<std::atomic_bool>(false);
            VIPContactEngine::instance()->addBlockToQueue([idle] { *idle = true; });
            EXPECT_TRUE(testsupport::waitUntil([idle] { return idle->load(); }));
        }
    } unregister{stack_};
    auto conversation = ManagedObjectConversation::createWithConversationId(u"conv-main"_s, inbox_);
    message(u"mm1"_s, u"vera@example.test"_s, conversation);
    ASSERT_TRUE(context_->save());
    auto engine = VIPContactEngine::instance();
    auto vera = contact(u"Vera"_s, u"Important"_s);
    vera->setEmail1Address(u"vera@example.test"_s);
    vera->setCategoriesWithStringArray({u"VIP"_s});
    ASSERT_TRUE(context_->save());
    const auto vip = vera->vipContact();
    ASSERT_TRUE(vip);

    // The engine's save reaches the store; a fresh context counts the link.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto fresh = ManagedObjectContextUtils::createContext();
        return ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(
                   TKExchangeAccount::findWithAccountId(account_->accountId(), fresh)) == 1;
    }));
    // The main context, which merged that save, agrees.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(account_) == 1;
    })) << "the main context counts "
        << ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(account_);
    EXPECT_EQ(vip->messageItems().size(), 1u);
    EXPECT_EQ(vip->conversations().size(), 1u);
    EXPECT_EQ(ManagedVIPContact::numberOfInboxConversationUnreadMessagesForAccount(account_), 1u);
}

TEST_F(VipEngineTest, SendersOfSyncedMessagesBecomeSuggestions) {
    ContactsServices::installMailModelServices();
    auto m = message(u"s1"_s, u"sender@example.test"_s, nullptr);
    m->from()->setDisplayName(u"Sender Name"_s);
    MailModelServices::vip().messageDidChange(*m);
    MailModelServices::setVip(nullptr);
    const auto found = AutoSuggestListEntry::findAllWithEmailAddresses({u"sender@example.test"_s}, account_);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front()->displayName(), u"Sender Name"_s);
    context_->rollback();
}

} // namespace vip_engine_tests
